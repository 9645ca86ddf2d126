// A 32-bit top-down DIB section selected into a memory context, for tests
// that paint into a device context and read its pixels back.
#pragma once

#include <cstdint>
#include <cstring>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"

struct Surface {
  win::HDC dc;
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  uint8_t* bits = nullptr;
  int w, h;
  Surface(int width, int height) : w(width), h(height) {
    dc = win::CreateCompatibleDC(win::HDC{});
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &p, win::HANDLE{}, 0);
    bits = static_cast<uint8_t*>(p);
    old = win::SelectObject(dc, bitmap);
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  void fill(uint32_t bgra) {
    for (int i = 0; i < w * h; ++i) std::memcpy(bits + 4 * i, &bgra, 4);
  }
  // The pixel's colour without its fourth byte.
  uint32_t at(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, bits + 4 * (static_cast<size_t>(y) * w + x), 4);
    return v & 0xFFFFFF;
  }
};
