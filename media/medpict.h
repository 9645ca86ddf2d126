// The program's own picture media: when the viewer services are not there,
// a picture is decoded by their decoders in the program and made an asset
// of the same shape as their viewer media, with a sprite actor that draws
// it by the draw request (its part of the medium and its ink) and hit-tests
// its pixels, so that a media element attaches and draws it all the same.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// A new picture asset (one reference) over the bytes in the named picture
// format: 0, 8 when memory fails, 8013 when the bytes are no picture the
// decoders read.
int med_picture_asset(const uint8_t* bytes, uint32_t size, uint16_t format, VokInterface** out);
// The live picture assets the program made (tests).
int med_picture_asset_count();
