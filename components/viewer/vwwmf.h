// Placeable metafiles (kVokCfFormat_WMF) for the picture decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/viewer/vwmedia.h"

// The picture's size at 96 pixels an inch, from its 22-byte head.
int vw_wmf_header(const uint8_t* data, size_t size, VwImage* out);
// Played at its own size.
int vw_wmf_decode(const uint8_t* data, size_t size, VwImage* out);
// Played at the size given, so that a picture drawn larger stays sharp.
int vw_wmf_draw(const uint8_t* data, size_t size, uint32_t width, uint32_t height, VwImage* out);
