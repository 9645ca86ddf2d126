// Shared pieces of the drawing tests: a fresh state per test, memory
// surfaces of a chosen depth, and pixels read back as text grids.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace gdi_test {

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { win::test::reset_user(); }
  void TearDown() override { win::test::reset_user(); }
};

// A memory DC holding a w x h bitmap of bits bits per pixel, filled white.
struct Canvas {
  win::HDC dc;
  win::HBITMAP bm;
  win::HGDIOBJ old;
  int w, h;
  Canvas(int width, int height, int bits = 32) : w(width), h(height) {
    dc = win::CreateCompatibleDC(win::HDC());
    bm = win::CreateBitmap(w, h, 1, static_cast<win::UINT>(bits), nullptr);
    old = win::SelectObject(dc, bm);
    win::RECT r{0, 0, w, h};
    win::FillRect(dc, &r, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  }
  ~Canvas() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
  win::COLORREF at(int x, int y) const { return win::GetPixel(dc, x, y); }
  std::vector<win::COLORREF> pixels() const {
    std::vector<win::COLORREF> v;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v.push_back(at(x, y));
    return v;
  }
  // '#' for pixels that are not white.
  std::string grid() const {
    std::string s;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) s += at(x, y) == win::RGB(255, 255, 255) ? '.' : '#';
      s += '\n';
    }
    return s;
  }
  // The box of non-white pixels as left, top, right, bottom (exclusive).
  win::RECT ink() const {
    win::RECT b{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != win::RGB(255, 255, 255)) {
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
};

inline bool same_rect(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string str(const win::RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace gdi_test
