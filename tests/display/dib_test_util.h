// BitmapBlocks for the bitmap and mask tests: made from rows of colour
// indices or of colours, top row first.
#pragma once

#include <cstring>
#include <vector>

#include "display/dib.h"
#include "frame/mem32_w.h"

namespace display_test {

// An 8-bit block of the given colours (0x00BBGGRR) and rows of indices.
inline win::HGLOBAL indexed_block(const std::vector<win::COLORREF>& colours,
                                  const std::vector<std::vector<uint8_t>>& rows) {
  int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  uint32_t stride = dib_row_bytes(w, 8);
  uint32_t table = 4 * static_cast<uint32_t>(colours.size());
  win::HGLOBAL b = mem_alloc(40 + table + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, 8, 0, 0, 0, 0, static_cast<uint32_t>(colours.size()), 0};
  std::memcpy(p, &hd, 40);
  for (size_t i = 0; i < colours.size(); ++i) dib_rgb_to_quad(colours[i], p + 40 + 4 * i);
  for (int32_t y = 0; y < h; ++y) std::memcpy(p + 40 + table + (h - 1 - y) * stride, rows[y].data(), w);
  mem_unlock(b);
  return b;
}

// A 24-bit block of rows of colours.
inline win::HGLOBAL rgb_block(const std::vector<std::vector<win::COLORREF>>& rows) {
  int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  uint32_t stride = dib_row_bytes(w, 24);
  win::HGLOBAL b = mem_alloc(40 + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, 24, 0, 0, 0, 0, 0, 0};
  std::memcpy(p, &hd, 40);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* px = p + 40 + (h - 1 - y) * stride + 3 * x;
      px[0] = static_cast<uint8_t>(rows[y][x] >> 16);
      px[1] = static_cast<uint8_t>(rows[y][x] >> 8);
      px[2] = static_cast<uint8_t>(rows[y][x]);
    }
  mem_unlock(b);
  return b;
}

// A 1-bit block (black, white) of rows of 0 and 1.
inline win::HGLOBAL mono_block(const std::vector<std::vector<uint8_t>>& rows) {
  int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  uint32_t stride = dib_row_bytes(w, 1);
  win::HGLOBAL b = mem_alloc(48 + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, 1, 0, 0, 0, 0, 2, 0};
  std::memcpy(p, &hd, 40);
  dib_rgb_to_quad(0xFFFFFF, p + 44);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[y][x]) p[48 + (h - 1 - y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  mem_unlock(b);
  return b;
}

inline DibHeader header_of(win::HGLOBAL b) {
  DibHeader h;
  std::memcpy(&h, mem_lock(b), 40);
  mem_unlock(b);
  return h;
}

// The value of pixel (x, y), top row first, of a 1-bit block.
inline int mono_pixel(win::HGLOBAL b, int x, int y) {
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader h;
  std::memcpy(&h, p, 40);
  uint32_t stride = dib_row_bytes(h.width, 1);
  const uint8_t* bits = p + h.size + dib_color_table_size(&h);
  int row = h.height > 0 ? h.height - 1 - y : y;
  int v = (bits[row * stride + x / 8] >> (7 - x % 8)) & 1;
  mem_unlock(b);
  return v;
}

}  // namespace display_test
