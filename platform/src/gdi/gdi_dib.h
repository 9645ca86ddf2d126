// Inside the drawing layer: DIB headers checked against their bytes, and
// DIB pixels decoded into surfaces and encoded from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi_internal.h"

namespace win::gdi {

struct DibFormat {
  int width = 0;
  int height = 0;  // rows, positive
  bool top_down = false;
  int bpp = 0;
  DWORD compression = 0;
  uint32_t masks[3] = {0, 0, 0};
  std::vector<uint32_t> colors;  // 0x00RRGGBB
  size_t header_size = 0;        // header, masks and colour table
  size_t stride = 0;
  size_t image_size = 0;  // of uncompressed rows; for RLE biSizeImage
};

// Reads a BITMAPINFO (core, info or later headers) of at most avail bytes.
// DIB_PAL_COLORS tables are resolved through the DC's palette. False when
// any field is out of range or the table runs past the bytes.
bool parse_dib(const void* info, size_t avail, UINT usage, Dc* d, DibFormat* f);
// As parse_dib for a packed DIB, whose bits follow its table: false too
// when the bits the header claims run past avail. size gets the bytes of
// header, table and bits.
bool parse_packed_dib(const void* packed, size_t avail, UINT usage, Dc* d, DibFormat* f, size_t* size);
// A pattern brush from a packed DIB of at most avail bytes; none when the
// DIB is unsound or does not fit.
HBRUSH dib_pattern_brush(const void* packed, size_t avail, UINT usage);
// Decodes rows [first, first + count) counted from the DIB's first stored
// row out of bits (bits_size bytes) into out (a surface of the DIB's
// width and count rows, top row first). For 1, 4 and 8 bits out is indexed
// by f.colors; otherwise out is 32-bit. RLE skips leave valid at 0.
bool decode_dib(const DibFormat& f, const uint8_t* bits, size_t bits_size, int first, int count, Surface* out,
                std::vector<uint8_t>* valid);
// Encodes rows of s (top row first) into DIB rows of f's format.
void encode_rows(const DibFormat& f, const Surface& s, int y0, int y1, uint8_t* bits, bool top_down);
// Bytes of one row and of the image.
size_t dib_stride(int width, int bpp);
// A surface to hold f's pixels.
Surface surface_for_dib(const DibFormat& f, int w, int h);

}  // namespace win::gdi
