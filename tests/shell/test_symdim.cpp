// Icon symbols: the dimension table against the symbol bitmaps, the variant
// chosen at each depth with variants missing, placement by hot spot, the
// blit modes, masked drawing, tinting and plug-in symbols missing from the
// registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/pending.h"
#include "shell/scrpal.h"
#include "shell/symdim.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/user.h"

namespace {

using namespace win;

// A drawing surface of the display's depth filled with one colour.
struct Canvas {
  HDC screen{}, dc{};
  HBITMAP bitmap{};
  HGDIOBJ old{};
  Canvas(int w, int h, COLORREF fill) {
    screen = GetDC(HWND{});
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    old = SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(HWND{}, screen);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

// The pixels of a bitmap resource as the display draws it (copy mode).
std::vector<COLORREF> pixels_of(int bitmap, int* w, int* h) {
  HDC screen = GetDC(HWND{});
  sym_bitmap_size(screen, bitmap, w, h);
  ReleaseDC(HWND{}, screen);
  Canvas c(*w, *h, RGB(1, 2, 3));
  sym_blit(c.dc, bitmap, 0, 0, SYM_MODE_COPY);
  std::vector<COLORREF> out;
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x) out.push_back(c.at(x, y));
  return out;
}

class Symbols : public ::testing::Test {
 protected:
  void TearDown() override { test::set_display(32); }
};

// Height, hot-spot x and hot-spot y of every symbol, by runs.
struct Dims {
  int first, last, h, x, y;
};
constexpr Dims kDims[] = {
    {0, 0, 4, 3, 4},     {1, 1, 4, 3, 0},      {2, 2, 16, 6, 0},     {3, 3, 18, 6, 2},
    {4, 4, 16, 6, 0},    {5, 5, 21, 9, 0},     {6, 9, 20, 9, 0},     {10, 10, 16, 9, 0},
    {11, 11, 18, 9, 0},  {12, 12, 12, 9, 0},   {13, 13, 17, 9, 0},   {14, 15, 16, 9, 0},
    {16, 16, 5, 3, 2},   {17, 17, 5, 4, 2},    {18, 18, 5, 3, 2},    {19, 19, 8, 4, 3},
    {20, 20, 6, 3, 2},   {21, 21, 5, 4, 2},    {22, 22, 3, 2, 1},    {23, 23, 7, 3, 3},
    {24, 24, 5, 2, 2},   {25, 25, 7, 3, 3},    {26, 26, 4, 0, 2},    {27, 27, 4, 8, 2},
    {28, 28, 6, 3, 2},   {29, 29, 4, 3, 1},    {30, 30, 4, 3, 4},    {31, 31, 1, 0, 0},
    {32, 32, 8, 0, 3},   {33, 33, 6, 2, 5},    {34, 34, 1, 0, 0},    {35, 35, 6, 3, 2},
    {36, 36, 1, 17, 0},  {37, 37, 16, 23, 9},  {38, 38, 16, 17, 13}, {39, 40, 17, 23, 14},
    {41, 42, 5, 2, 2},   {43, 43, 5, 2, 0},    {44, 44, 31, 9, 4},   {45, 47, 8, 4, 3},
    {48, 50, 8, 4, 2},   {51, 51, 30, 13, 17}, {52, 53, 30, 3, 3},   {54, 54, 30, 10, 4},
    {55, 55, 8, 7, 7},   {56, 56, 10, 5, 5},   {57, 57, 5, 3, 0},    {58, 58, 20, 9, 0},
    {59, 73, 12, 9, 0},  {74, 74, 3, 0, 4},    {75, 76, 0, 0, 0},    {77, 77, 18, 8, 0},
    {78, 78, 7, 3, 3},   {79, 79, 7, 2, 3},    {80, 81, 10, 5, 5},   {82, 83, 0, 0, 0},
    {84, 84, 17, 9, 0},  {85, 85, 20, 9, 0},   {86, 87, 20, 10, 0},  {88, 88, 22, 11, 0},
    {89, 89, 26, 13, 0}, {90, 90, 14, 14, 0},  {91, 91, 24, 14, 0},  {92, 92, 27, 13, 0},
    {93, 93, 16, 12, 0}, {94, 94, 20, 12, 0},  {95, 95, 23, 12, 0},  {96, 97, 20, 12, 0},
    {98, 98, 21, 12, 0}, {99, 99, 22, 11, 0},
};

// Every symbol's table entry, and every drawn symbol's bitmap is as high as
// the table says with its hot spot inside it.
TEST_F(Symbols, TableOfAllHundredMatchesTheBitmaps) {
  int seen = 0;
  HDC screen = GetDC(HWND{});
  for (const Dims& d : kDims) {
    for (int s = d.first; s <= d.last; ++s, ++seen) {
      EXPECT_EQ(sym_height(s), d.h) << s;
      EXPECT_EQ(sym_hotspot_x(s), d.x) << s;
      EXPECT_EQ(sym_hotspot_y(s), d.y) << s;
      EXPECT_EQ(sym_dims(s) & 0x8000, 0) << s;
      int w = 0, h = 0;
      sym_bitmap_size(screen, SYM_BITMAP_BASE + s, &w, &h);
      if (d.h == 0) {
        EXPECT_EQ(w, 0) << s;  // no picture: nothing drawn, measures 0
        continue;
      }
      EXPECT_EQ(h, d.h) << s;
      // A flowline mark is its rectangle beside the flowline, whose point
      // is its hot spot; every other symbol holds its hot spot.
      if (s >= 37 && s <= 40)
        EXPECT_EQ(w, d.h + 1) << s;
      else
        EXPECT_GT(w, d.x) << s;
    }
  }
  ReleaseDC(HWND{}, screen);
  EXPECT_EQ(seen, SYM_COUNT);
  EXPECT_EQ(sym_height(SYM_COUNT), 0);
  EXPECT_EQ(sym_height(-1 & 0x7FFFFFFF), 0);
}

// Symbol 38 has all three variants, 95 no 256-colour one, the flowline
// symbol 7 only the monochrome one (it is drawn tinted), 75 none.
TEST_F(Symbols, VariantByDepthWithVariantsMissing) {
  struct Case {
    int bits, symbol, variant;
  };
  const Case cases[] = {
      {1, 38, 538},   {4, 38, 1538}, {8, 38, 2538}, {24, 38, 2538}, {4, 95, 1595}, {8, 95, 1595},
      {24, 95, 1595}, {1, 95, 595},  {8, 7, 507},   {24, 7, 507},   {8, 75, 0},    {1, 75, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::set_display(c.bits));
    EXPECT_EQ(sym_variant_for_depth(SYM_BITMAP_BASE + c.symbol, pal_screen_bits()), c.variant)
        << c.bits << " bits, symbol " << c.symbol;
    HDC screen = GetDC(HWND{});
    bool owned = false;
    HBITMAP b = sym_load_bitmap(screen, SYM_BITMAP_BASE + c.symbol, &owned);
    EXPECT_EQ(static_cast<bool>(b), c.variant != 0);
    EXPECT_TRUE(owned);
    if (b) DeleteObject(b);
    ReleaseDC(HWND{}, screen);
  }
}

// The bounds of what was drawn (pixels not of the background colour).
RECT drawn_bounds(const Canvas& c, int w, int h, COLORREF background) {
  RECT r{w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c.at(x, y) != background) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

TEST_F(Symbols, DrawPlacesTheHotSpotAndKeepsWhatTheMaskLeaves) {
  const COLORREF grey = RGB(128, 128, 128);
  Canvas c(200, 100, grey);
  int w = 0, h = 0;
  const std::vector<COLORREF> image = pixels_of(SYM_BITMAP_BASE + 6, &w, &h);
  sym_draw(c.dc, 6, 100, 50);
  const RECT b = drawn_bounds(c, 200, 100, grey);
  EXPECT_EQ(b.left, 91);
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.right, 91 + w);
  EXPECT_EQ(b.bottom, 50 + h);
  // The cut corner is outside the mask: the background stays there; inside
  // the figure the image stands.
  EXPECT_EQ(c.at(91, 50), grey);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF got = c.at(91 + x, 50 + y);
      if (got != grey) {
        EXPECT_EQ(got, image[y * w + x]) << x << "," << y;
      }
    }
  EXPECT_EQ(c.at(91 + w / 2, 50 + h / 2), image[(h / 2) * w + w / 2]);
}

// The four modes over a grey background, pixel by pixel.
TEST_F(Symbols, BlitModes) {
  int w = 0, h = 0;
  const int bitmap = SYM_BITMAP_BASE + 38;
  const std::vector<COLORREF> src = pixels_of(bitmap, &w, &h);
  const COLORREF dst = RGB(0x80, 0x40, 0xC0);
  struct Case {
    int mode;
    COLORREF (*expect)(COLORREF s, COLORREF d);
  };
  const Case cases[] = {
      {SYM_MODE_AND, [](COLORREF s, COLORREF d) { return s & d; }},
      {SYM_MODE_MERGEPAINT, [](COLORREF s, COLORREF d) { return (~s | d) & 0xFFFFFF; }},
      {SYM_MODE_XNOR, [](COLORREF s, COLORREF d) { return ~(s ^ d) & 0xFFFFFF; }},
      {SYM_MODE_COPY, [](COLORREF s, COLORREF) { return s; }},
      {9, [](COLORREF s, COLORREF) { return s; }},
  };
  for (const Case& k : cases) {
    Canvas c(w + 4, h + 4, dst);
    sym_blit(c.dc, bitmap, 2, 2, k.mode);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(c.at(x + 2, y + 2), k.expect(src[y * w + x], dst)) << k.mode;
    EXPECT_EQ(c.at(1, 1), dst);
  }
}

// Without a mask the blit uses the mode; with one it does not.
TEST_F(Symbols, MissingMaskFallsBackToTheMode) {
  const COLORREF dst = RGB(0x80, 0x40, 0xC0);
  int w = 0, h = 0;
  pixels_of(SYM_BITMAP_BASE + 26, &w, &h);  // no mask
  Canvas plain(w, h, dst);
  sym_blit_masked(plain.dc, SYM_BITMAP_BASE + 26, 0, 0, SYM_MODE_AND);
  Canvas anded(w, h, dst);
  sym_blit(anded.dc, SYM_BITMAP_BASE + 26, 0, 0, SYM_MODE_AND);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(plain.at(x, y), anded.at(x, y));
}

TEST_F(Symbols, TintedSwapsInkAndBackground) {
  const COLORREF tint = RGB(255, 0, 0);  // a colour of the program palette
  int w = 0, h = 0;
  const std::vector<COLORREF> mono = pixels_of(SYM_BITMAP_BASE + 26, &w, &h);  // monochrome only
  for (int swap : {0, 1}) {
    Canvas c(w + 10, h + 10, RGB(255, 255, 255));
    sym_draw_tinted(c.dc, 26, swap, 5 + sym_hotspot_x(26), 5 + sym_hotspot_y(26), tint);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool ink = mono[y * w + x] == 0;
        const COLORREF want = ink == (swap != 0) ? tint : RGB(0, 0, 0);
        EXPECT_EQ(c.at(5 + x, 5 + y), want) << swap << " " << x << "," << y;
      }
    EXPECT_EQ(GetTextColor(c.dc) & 0xFFFFFF, RGB(0, 0, 0));  // restored
    EXPECT_EQ(GetBkColor(c.dc) & 0xFFFFFF, RGB(255, 255, 255));
  }
}

// A plug-in symbol's registry index past the registry's end: it measures 0
// and draws nothing rather than reading past the registry.
TEST_F(Symbols, PluginSymbolNotInTheRegistry) {
  xreg_symbol_add(7, 3, 3, HBITMAP{});
  const int symbol = SYM_PLUGIN_BIT | 5;
  EXPECT_EQ(sym_height(symbol), 0);
  EXPECT_EQ(sym_hotspot_x(symbol), 0);
  EXPECT_EQ(sym_hotspot_y(symbol), 0);
  Canvas c(40, 40, RGB(9, 9, 9));
  sym_draw(c.dc, symbol, 20, 20);
  int w = 1, h = 1;
  sym_bitmap_size(c.dc, symbol + SYM_BITMAP_BASE, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(drawn_bounds(c, 40, 40, RGB(9, 9, 9)).right, -1);
  xreg_symbol_clear();
}

// A registered plug-in symbol: measured by the registry, drawn from its
// bitmap (which stays the registry's) through the shared mask 3578.
TEST_F(Symbols, PluginSymbolDrawnThroughTheSharedMask) {
  int mw = 0, mh = 0;
  const std::vector<COLORREF> mask = pixels_of(SYM_PLUGIN_MASK, &mw, &mh);
  ASSERT_GT(mw, 0);
  HDC screen = GetDC(HWND{});
  HBITMAP image = CreateCompatibleBitmap(screen, mw, mh);
  ReleaseDC(HWND{}, screen);
  {
    Canvas fill(1, 1, 0);
    HGDIOBJ old = SelectObject(fill.dc, image);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, mw, mh};
    FillRect(fill.dc, &r, red);
    DeleteObject(red);
    SelectObject(fill.dc, old);
  }
  const int index = xreg_symbol_add(mh, 3, 3, image);
  const int symbol = SYM_PLUGIN_BIT | index;
  EXPECT_EQ(sym_height(symbol), mh);
  EXPECT_EQ(sym_hotspot_x(symbol), 3);
  const COLORREF grey = RGB(128, 128, 128);
  Canvas c(40, 40, grey);
  sym_draw(c.dc, symbol, 20, 20);
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x)
      EXPECT_EQ(c.at(17 + x, 17 + y), mask[y * mw + x] == 0 ? RGB(255, 0, 0) : grey) << x << "," << y;
  BITMAP info{};
  EXPECT_TRUE(GetObjectA(image, sizeof info, &info));  // not deleted after drawing
  xreg_symbol_clear();
}

TEST_F(Symbols, ScaledDrawingStretchesByTheMapping) {
  int w = 0, h = 0;
  pixels_of(SYM_BITMAP_BASE + 6, &w, &h);
  Canvas c(200, 200, RGB(255, 255, 255));
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 1, 1, nullptr);
  SetViewportExtEx(c.dc, 2, 2, nullptr);
  sym_draw_scaled(c.dc, 6, 20, 10, 1);
  EXPECT_EQ(GetMapMode(c.dc), MM_ANISOTROPIC);  // restored afterwards
  SetMapMode(c.dc, MM_TEXT);
  const RECT b = drawn_bounds(c, 200, 200, RGB(255, 255, 255));
  EXPECT_EQ(b.left, 2 * (20 - 9));
  EXPECT_EQ(b.top, 2 * 10);
  EXPECT_EQ(b.right, 2 * (20 - 9 + w));
  EXPECT_EQ(b.bottom, 2 * (10 + h));
}

}  // namespace

// The icon palette's picture: the variant by depth, and with a logical
// palette its colours matched to that palette's entries on screens of 8 bits.
TEST(SymbolDib, PaletteVariantsAndColoursMatchedToALogicalPalette) {
  struct Case {
    int bits, height;
  };
  for (const Case& c : {Case{1, 350}, Case{4, 389}, Case{8, 389}, Case{24, 389}}) {
    SCOPED_TRACE(c.bits);
    ASSERT_TRUE(test::set_display(c.bits));
    HBITMAP b = sym_load_dib(38);
    ASSERT_TRUE(b);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(b, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 29);
    EXPECT_EQ(info.bmHeight, c.height);
    DeleteObject(b);
  }
  // Two entries, black and white: the display cell's red box comes out as
  // one of them.
  struct {
    WORD version = 0x300, count = 2;
    PALETTEENTRY entries[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  } two;
  HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&two));
  ASSERT_TRUE(palette);
  auto cell_colour = [](HBITMAP b) {
    HDC screen = GetDC(HWND{});
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, b);
    const COLORREF c = GetPixel(dc, 10, 8) & 0xFFFFFF;
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(HWND{}, screen);
    return c;
  };
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    ASSERT_TRUE(test::set_display(bits));
    HBITMAP plain = sym_load_dib(38), matched = sym_load_dib(38, palette);
    ASSERT_TRUE(plain && matched);
    const COLORREF c = cell_colour(matched);
    if (bits == 8) {
      EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
    } else {
      EXPECT_EQ(c, cell_colour(plain)) << "no palette to match on a true-colour screen";
    }
    DeleteObject(plain);
    DeleteObject(matched);
  }
  DeleteObject(palette);
  test::set_display(32);
}
