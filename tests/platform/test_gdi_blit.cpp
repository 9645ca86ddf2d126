// Raster operations and transfers: all 256 ternary operations against a
// bit-by-bit reference, mono and colour conversions, stretching, overlap
// and scrolling.
#include <random>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiBlit = GdiTest;

uint32_t px(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TEST_F(GdiBlit, EveryTernaryOperationMatchesTheBitReference) {
  const int W = 11, H = 9;
  std::mt19937 rng(42);
  std::vector<COLORREF> src(W * H), dst(W * H), pat(64);
  for (auto& c : src) c = rng() & 0xFFFFFF;
  for (auto& c : dst) c = rng() & 0xFFFFFF;
  for (auto& c : pat) c = rng() & 0xFFFFFF;
  // An 8x8 colour pattern brush.
  Canvas pc(8, 8);
  for (int i = 0; i < 64; ++i) SetPixel(pc.dc, i % 8, i / 8, pat[static_cast<size_t>(i)]);
  HBRUSH brush = CreatePatternBrush(pc.bm);
  Canvas s(W, H);
  for (int i = 0; i < W * H; ++i) SetPixel(s.dc, i % W, i / W, src[static_cast<size_t>(i)]);
  for (uint32_t idx = 0; idx < 256; ++idx) {
    Canvas d(W + 2, H + 2);
    for (int i = 0; i < W * H; ++i) SetPixel(d.dc, 1 + i % W, 1 + i / W, dst[static_cast<size_t>(i)]);
    SelectObject(d.dc, brush);
    SetBrushOrgEx(d.dc, 1, 1, nullptr);
    DWORD rop = (idx << 16) | 0x20;  // the low word does not choose the operation
    ASSERT_TRUE(BitBlt(d.dc, 1, 1, W, H, s.dc, 0, 0, rop));
    for (int i = 0; i < W * H; ++i) {
      int x = i % W, y = i / W;
      uint32_t P = px(pat[static_cast<size_t>((y % 8) * 8 + x % 8)]), S = px(src[static_cast<size_t>(i)]),
               D = px(dst[static_cast<size_t>(i)]), want = 0;
      for (int bit = 0; bit < 24; ++bit) {
        int k = static_cast<int>((((P >> bit) & 1) << 2) | (((S >> bit) & 1) << 1) | ((D >> bit) & 1));
        want |= ((idx >> k) & 1u) << bit;
      }
      ASSERT_EQ(px(d.at(1 + x, 1 + y)), want) << "rop index " << idx << " at " << x << "," << y;
    }
    // Outside the target nothing changes.
    ASSERT_EQ(d.at(0, 0), RGB(255, 255, 255));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(brush);
}

TEST_F(GdiBlit, MonoAndColourConversions) {
  Canvas mono(4, 1, 1), colour(4, 1);
  SetPixel(mono.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(mono.dc, 1, 0, RGB(255, 255, 255));
  // Mono to colour: 0 takes the text colour, 1 the background colour.
  SetTextColor(colour.dc, RGB(255, 0, 0));
  SetBkColor(colour.dc, RGB(0, 255, 0));
  BitBlt(colour.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(colour.at(1, 0), RGB(0, 255, 0));
  // Colour to mono: the source's background colour becomes 1 (white).
  Canvas c2(3, 1), m2(3, 1, 1);
  SetPixel(c2.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(c2.dc, 1, 0, RGB(255, 255, 255));
  SetPixel(c2.dc, 2, 0, RGB(0, 0, 0));
  SetBkColor(c2.dc, RGB(10, 20, 30));
  BitBlt(m2.dc, 0, 0, 3, 1, c2.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(m2.at(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(m2.at(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(m2.at(2, 0), RGB(0, 0, 0));
  // The usual mask trick: SRCINVERT, SRCAND with the mask, SRCINVERT again
  // paints the image where the mask is 0 and keeps the background elsewhere.
  Canvas bg(2, 1), img(2, 1), mask(2, 1, 1);
  SetPixel(bg.dc, 0, 0, RGB(1, 2, 3));
  SetPixel(bg.dc, 1, 0, RGB(4, 5, 6));
  SetPixel(img.dc, 0, 0, RGB(200, 100, 50));
  SetPixel(mask.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(mask.dc, 1, 0, RGB(255, 255, 255));
  SetTextColor(bg.dc, RGB(0, 0, 0));
  SetBkColor(bg.dc, RGB(255, 255, 255));
  BitBlt(bg.dc, 0, 0, 2, 1, img.dc, 0, 0, SRCINVERT);
  BitBlt(bg.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(bg.dc, 0, 0, 2, 1, img.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(bg.at(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(bg.at(1, 0), RGB(4, 5, 6) ^ RGB(255, 255, 255) ^ RGB(255, 255, 255));
}

TEST_F(GdiBlit, StretchModes) {
  // Doubling repeats each pixel.
  Canvas s(2, 1), d(4, 2);
  SetPixel(s.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(s.dc, 1, 0, RGB(0, 0, 255));
  SetStretchBltMode(d.dc, COLORONCOLOR);
  StretchBlt(d.dc, 0, 0, 4, 2, s.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(d.at(2, 0), RGB(0, 0, 255));
  // Mirroring by a negative width.
  StretchBlt(d.dc, 3, 0, -4, 1, s.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(d.at(3, 0), RGB(255, 0, 0));
  // Halving a one-pixel black line: BLACKONWHITE keeps it, WHITEONBLACK
  // and COLORONCOLOR may drop it.
  Canvas line(8, 8, 1);
  for (int x = 0; x < 8; ++x) SetPixel(line.dc, x, 3, RGB(0, 0, 0));
  for (int mode : {BLACKONWHITE, WHITEONBLACK}) {
    Canvas half(4, 4, 1);
    SetStretchBltMode(half.dc, mode);
    StretchBlt(half.dc, 0, 0, 4, 4, line.dc, 0, 0, 8, 8, SRCCOPY);
    EXPECT_EQ(half.count(RGB(0, 0, 0)), mode == BLACKONWHITE ? 4 : 0) << mode;
  }
}

TEST_F(GdiBlit, OverlappingCopyOnOneSurface) {
  Canvas c(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(c.dc, x, 0, RGB(x, 0, 0));
  BitBlt(c.dc, 1, 0, 4, 1, c.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.at(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.at(4, 0), RGB(3, 0, 0));
  EXPECT_EQ(c.at(5, 0), RGB(5, 0, 0));
}

TEST_F(GdiBlit, PatBltAndClipping) {
  Canvas c(10, 10);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  IntersectClipRect(c.dc, 2, 2, 8, 8);
  ExcludeClipRect(c.dc, 4, 4, 6, 6);
  PatBlt(c.dc, 0, 0, 10, 10, PATCOPY);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(str(box), "2,2,8,8");
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the clipping region
  SelectClipRgn(c.dc, HRGN());
  EXPECT_EQ(str(c.ink()), "2,2,8,8");
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 32);
  PatBlt(c.dc, 0, 0, 10, 10, DSTINVERT);
  EXPECT_EQ(c.count(RGB(255, 255, 255)), 32);
  // A source operation is refused by PatBlt.
  EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY));
}

TEST_F(GdiBlit, ScrollDcAnswersTheUncoveredArea) {
  Canvas c(10, 10);
  for (int y = 0; y < 10; ++y) SetPixel(c.dc, 0, y, RGB(y, 0, 0));
  RECT all{0, 0, 10, 10}, upd;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(ScrollDC(c.dc, 0, 3, &all, &all, rgn, &upd));
  EXPECT_EQ(str(upd), "0,0,10,3");
  EXPECT_EQ(c.at(0, 5), RGB(2, 0, 0));
  EXPECT_TRUE(PtInRegion(rgn, 5, 2));
  EXPECT_FALSE(PtInRegion(rgn, 5, 3));
  DeleteObject(rgn);
}

}  // namespace

#include "test_user_util.h"

namespace {

class GdiScrollWindow : public user_test::UserTest {};

TEST_F(GdiScrollWindow, UncoveredAreaIsAnsweredAndInvalidated) {
  HWND w = top("s", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  ASSERT_TRUE(w);
  test::pump_messages();
  HDC dc = GetDC(w);
  for (int y = 0; y < 30; ++y) SetPixel(dc, 3, y, RGB(y, 0, 0));
  ReleaseDC(w, dc);
  RECT upd;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ScrollWindowEx(w, 0, 5, nullptr, nullptr, rgn, &upd, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(str(upd), "0,0,40,5");
  RECT pending;
  ASSERT_TRUE(GetUpdateRect(w, &pending, FALSE));
  EXPECT_EQ(str(pending), "0,0,40,5");
  std::vector<uint32_t> px;
  int cx, cy;
  test::window_pixels(w, &px, &cx, &cy);
  EXPECT_EQ(px[static_cast<size_t>(12 * cx + 3)], 7u << 16);  // row 7 moved to row 12
  DeleteObject(rgn);
  // InvalidateRgn takes the region's box.
  ValidateRect(w, nullptr);
  HRGN e = CreateEllipticRgn(10, 10, 20, 16);
  InvalidateRgn(w, e, FALSE);
  GetUpdateRect(w, &pending, FALSE);
  EXPECT_EQ(str(pending), "10,10,19,15");
  DeleteObject(e);
}

}  // namespace
