// Reading a window's pixels back and writing them as a PNG file (tests).
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"

namespace win::test {

namespace {

// Reads a window's client pixels as 0xRRGGBB values and encodes such an array as an RGB PNG using
// zlib. save_window_png joins the two halves: window_pixels fills the array and its size, and
// write_png assembles the whole file in memory before opening the target. The chunk helpers write
// numbers with the high byte first, as PNG requires.
void put32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// empty IEND thus has length 0 and a checksum over its four letters.
void chunk(std::vector<unsigned char>& out, const char type[4], const std::vector<unsigned char>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool window_pixels(HWND h, std::vector<uint32_t>* rgb, int* width, int* height) {
  user::Window* w = user::wnd(h);
  if (!w || !rgb || h == user::desktop()) return false;
  // The pixels belong to the top-level window's surface, so a child is read as a part of it.
  user::Window* top = user::top_level_of(w);
  if (!top || !top->surface) return false;
  const gdi::Surface& s = *top->surface;
  RECT area = user::surface_client(w);
  int cw = area.right - area.left, ch = area.bottom - area.top;
  // A negative extent counts as zero here. Pixels that lie outside the surface keep the initial 0,
  // black.
  rgb->assign(static_cast<size_t>(cw > 0 ? cw : 0) * static_cast<size_t>(ch > 0 ? ch : 0), 0);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      int sx = area.left + x, sy = area.top + y;
      if (sx >= 0 && sy >= 0 && sx < s.width && sy < s.height)
        (*rgb)[static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x)] =
            s.to_rgb(s.px[static_cast<size_t>(sy) * static_cast<size_t>(s.width) + static_cast<size_t>(sx)]);
    }
  if (width) *width = cw;
  if (height) *height = ch;
  return true;
}

bool write_png(const char* path, const uint32_t* rgb, int width, int height) {
  if (!path || width <= 0 || height <= 0 || !rgb) return false;
  std::vector<unsigned char> raw;
  // Each row takes one filter byte plus three per pixel, so a 2 by 2 image needs 14 bytes.
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      uint32_t p = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      raw.push_back(static_cast<unsigned char>(p >> 16));
      raw.push_back(static_cast<unsigned char>(p >> 8));
      raw.push_back(static_cast<unsigned char>(p));
    }
  }
  // The bound covers the worst case for this input. compress2 then overwrites packed_size with the
  // real length, and the buffer is cut to it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return false;
  packed.resize(packed_size);

  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Closing may flush buffered data and fail, so its result counts too. It stands first in the
  // condition so that the file is closed even after a short write.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool save_window_png(HWND h, const char* path) {
  std::vector<uint32_t> px;
  int w = 0, hh = 0;
  if (!window_pixels(h, &px, &w, &hh)) return false;
  return write_png(path, px.data(), w, hh);
}

}  // namespace win::test
