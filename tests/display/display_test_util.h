// Drawing fixtures of the display tests: a memory surface of a chosen depth,
// filled white or another colour, with its pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/user_testing.h"

namespace display_test {

struct Canvas {
  win::HDC dc;
  win::HBITMAP bm;
  win::HGDIOBJ old;
  int w, h;
  Canvas(int width, int height, win::COLORREF fill = 0xFFFFFF, int bits = 32) : w(width), h(height) {
    dc = win::CreateCompatibleDC(win::HDC());
    bm = win::CreateBitmap(w, h, 1, static_cast<win::UINT>(bits), nullptr);
    old = win::SelectObject(dc, bm);
    clear(fill);
  }
  ~Canvas() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
  void clear(win::COLORREF c) {
    win::RECT r{0, 0, w, h};
    win::HBRUSH b = win::CreateSolidBrush(c);
    win::FillRect(dc, &r, b);
    win::DeleteObject(b);
  }
  win::COLORREF at(int x, int y) const { return win::GetPixel(dc, x, y); }
  // The box of pixels other than `background`, right and bottom exclusive.
  win::RECT ink(win::COLORREF background = 0xFFFFFF) const {
    win::RECT b{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != background) {
          b.left = std::min<win::LONG>(b.left, x);
          b.top = std::min<win::LONG>(b.top, y);
          b.right = std::max<win::LONG>(b.right, x + 1);
          b.bottom = std::max<win::LONG>(b.bottom, y + 1);
        }
    return b;
  }
  int count(win::COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += at(x, y) == c;
    return n;
  }
  std::string grid() const {
    std::string s;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) s += at(x, y) == 0xFFFFFF ? '.' : (at(x, y) == 0 ? '#' : 'o');
      s += '\n';
    }
    return s;
  }
};

// The pixels in which two canvases of one size differ.
inline int differing(const Canvas& a, const Canvas& b) {
  int n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

// Vertical stripes `width` pixels wide in the colours given, in turn: ground
// that shows whether a drawing keeps, covers or inverts what lies under it.
inline void stripes(Canvas& c, std::initializer_list<win::COLORREF> colours, int width) {
  const std::vector<win::COLORREF> cs(colours);
  for (int x = 0; x < c.w; ++x) {
    win::RECT r{x, 0, x + 1, c.h};
    win::HBRUSH b = win::CreateSolidBrush(cs[static_cast<size_t>(x / width) % cs.size()]);
    win::FillRect(c.dc, &r, b);
    win::DeleteObject(b);
  }
}

inline std::string str(const win::RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace display_test
