// Windows bitmaps for the picture decoder: BMP files and the packed form
// (kVokCfFormat_DIB and kVokCfFormat_BITMAP).
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/viewer/vwmedia.h"

int vw_dib_header(uint16_t format, const uint8_t* data, size_t size, VwImage* out);
int vw_dib_decode(uint16_t format, const uint8_t* data, size_t size, VwImage* out);
