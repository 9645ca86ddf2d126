// Cursor test helpers: the cursor files made at build time, their planes
// read straight from the bytes, and a cursor handle's planes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace curs_test {

using Bytes = std::vector<uint8_t>;

inline Bytes cursor_file(const std::string& name) {
  std::ifstream in(std::string(Q5_TEST_CURSORS) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The AND mask then the XOR image, top row first, of a 32 by 32 1-bit cursor
// file's first image, read without the reader under test.
inline Bytes file_planes(const Bytes& f) {
  const uint32_t offset = f[18] | f[19] << 8 | f[20] << 16 | static_cast<uint32_t>(f[21]) << 24;
  const uint8_t* bits = f.data() + offset + 40 + 8;  // head and two colours
  Bytes out;
  for (int r = 0; r < 32; ++r) out.insert(out.end(), bits + 128 + 4 * (31 - r), bits + 128 + 4 * (32 - r));
  for (int r = 0; r < 32; ++r) out.insert(out.end(), bits + 4 * (31 - r), bits + 4 * (32 - r));
  return out;
}

// A monochrome cursor handle's planes, AND above XOR, rows of width / 8 bytes.
inline Bytes handle_planes(win::HCURSOR h) {
  win::ICONINFO info{};
  if (!h || !win::GetIconInfo(h, &info)) return {};
  win::BITMAP bm{};
  win::GetObjectA(info.hbmMask, sizeof bm, &bm);
  Bytes raw(static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
  win::GetBitmapBits(info.hbmMask, static_cast<win::LONG>(raw.size()), raw.data());
  Bytes out;
  const size_t row = static_cast<size_t>(bm.bmWidth) / 8;
  for (int y = 0; y < bm.bmHeight; ++y)
    out.insert(
        out.end(), raw.begin() + static_cast<std::ptrdiff_t>(bm.bmWidthBytes) * y,
        raw.begin() + static_cast<std::ptrdiff_t>(bm.bmWidthBytes) * y + static_cast<std::ptrdiff_t>(row));
  win::DeleteObject(info.hbmMask);
  if (info.hbmColor) win::DeleteObject(info.hbmColor);
  return out;
}

}  // namespace curs_test
