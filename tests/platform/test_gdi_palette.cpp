// Palettes on the emulated 8-bit display: static colours, realisation
// counts, nearest colours, palette colours in drawing, animation, the
// palette-change message and the device capabilities.
#include <cstring>

#include "test_gdi_util.h"
#include "test_user_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiPalette = GdiTest;

// The fields follow the layout of LOGPALETTE: a version word, an entry count, then the entries.
// LOGPALETTE declares room for one entry, so this gives storage for a full 256 and is passed by
// casting its address. The order and sizes of the fields must therefore stay as they are; n says
// how many of the entries count.
struct Pal {
  WORD ver = 0x300, n = 0;
  PALETTEENTRY e[256]{};
};

// Entry i is (base + i, 100 + i, 7 * i), so each entry has a red of its own and a test can work
// out which one it hit. With base 10, entry 5 is (15, 105, 35). The blue byte wraps from entry 37
// on (7 * 37 = 259 gives 3). n may not exceed the 256 entries of Pal, and the caller deletes the
// palette.
HPALETTE make_palette(int n, BYTE flags, int base) {
  Pal p;
  p.n = static_cast<WORD>(n);
  for (int i = 0; i < n; ++i)
    p.e[i] = {static_cast<BYTE>(base + i), static_cast<BYTE>(100 + i), static_cast<BYTE>(7 * i), flags};
  return CreatePalette(reinterpret_cast<LOGPALETTE*>(&p));
}

TEST_F(GdiPalette, DeviceCapsFollowTheDisplay) {
  // Only the 8-bit display reports RC_PALETTE and reserved colours. The 4-bit one has a size of 16
  // but no palette that can be realised.
  struct Case {
    int bits, raster_palette, size, reserved;
  } cases[] = {{8, RC_PALETTE, 256, 20}, {32, 0, 0, 0}, {4, 0, 16, 0}, {16, 0, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(test::set_display(c.bits, 120));
    HDC dc = GetDC(HWND());
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, c.raster_palette);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.size);
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), c.reserved);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    ReleaseDC(HWND(), dc);
  }
  // A depth the emulated display does not offer is refused.
  EXPECT_FALSE(test::set_display(12));
}

TEST_F(GdiPalette, RealisingCountsChangedEntriesAndKeepsTheStaticColours) {
  ASSERT_TRUE(test::set_display(8));
  HDC dc = GetDC(HWND());
  PALETTEENTRY sys[256];
  // Read before any palette is realised, this is the baseline the static entries are compared with
  // further down.
  ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, sys), 256u);
  EXPECT_EQ(sys[0].peRed, 0);
  EXPECT_EQ(sys[255].peRed, 255);
  EXPECT_EQ(sys[7].peRed, 0xC0);
  HPALETTE a = make_palette(40, 0, 10);
  SelectPalette(dc, a, FALSE);
  // None of the 40 colours equals a static one, so each needs an entry of its own.
  EXPECT_EQ(RealizePalette(dc), 40u);
  EXPECT_EQ(RealizePalette(dc), 0u);  // already there
  // A palette holding a static colour maps it without a new entry.
  Pal p;
  p.n = 2;
  p.e[0] = {255, 255, 255, 0};
  p.e[1] = {1, 2, 3, 0};
  HPALETTE b = CreatePalette(reinterpret_cast<LOGPALETTE*>(&p));
  SelectPalette(dc, b, TRUE);
  // White is found among the static colours; only (1, 2, 3) needs a new entry.
  EXPECT_EQ(RealizePalette(dc), 1u);
  PALETTEENTRY after[256];
  GetSystemPaletteEntries(dc, 0, 256, after);
  // These indices lie in the ten static entries at either end of the table. Comparing 3 bytes
  // leaves peFlags out, since only the colour has to stay.
  for (int i : {0, 1, 9, 246, 254, 255}) EXPECT_EQ(std::memcmp(&after[i], &sys[i], 3), 0) << i;
  // PC_NOCOLLAPSE takes an entry of its own even for a colour present.
  Pal q;
  q.n = 1;
  q.e[0] = {255, 255, 255, PC_NOCOLLAPSE};
  HPALETTE c = CreatePalette(reinterpret_cast<LOGPALETTE*>(&q));
  SelectPalette(dc, c, TRUE);
  EXPECT_EQ(RealizePalette(dc), 1u);
  // Nearest colours.
  EXPECT_EQ(GetNearestPaletteIndex(a, RGB(15, 105, 36)), 5u);
  EXPECT_EQ(GetNearestColor(dc, RGB(250, 250, 250)), RGB(255, 255, 255));
  // The palette c is still selected here. It has to leave the DC before it can be deleted below.
  SelectPalette(dc, HPALETTE(GetStockObject(DEFAULT_PALETTE).v), FALSE);
  ReleaseDC(HWND(), dc);
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(c);
}

TEST_F(GdiPalette, DrawingOnThePaletteDisplayGoesThroughThePalette) {
  ASSERT_TRUE(test::set_display(8));
  ASSERT_TRUE(user_test::register_recording_class());
  HWND w = CreateWindowExA(0, user_test::kClass, "p", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  HDC dc = GetDC(w);
  // AnimatePalette changes only entries marked PC_RESERVED. With base 50, entry 2 is (52, 102, 14)
  // and entry 3 is (53, 103, 21), the colours used below.
  HPALETTE pal = make_palette(4, PC_RESERVED, 50);
  SelectPalette(dc, pal, FALSE);
  RealizePalette(dc);
  // PALETTEINDEX and PALETTERGB reach the realised colour; a plain RGB
  // takes the nearest static colour.
  SetPixel(dc, 0, 0, PALETTEINDEX(2));
  SetPixel(dc, 1, 0, PALETTERGB(53, 103, 21));
  SetPixel(dc, 2, 0, RGB(52, 102, 14));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(52, 102, 14));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(53, 103, 21));
  EXPECT_NE(GetPixel(dc, 2, 0), RGB(52, 102, 14));
  // Animating a reserved entry changes what is on the screen at once.
  PALETTEENTRY ne{9, 8, 7, PC_RESERVED};
  // Nothing is drawn between this call and the next read, so the pixel at (0, 0) can change only
  // through its palette entry.
  EXPECT_TRUE(AnimatePalette(pal, 2, 1, &ne));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(9, 8, 7));
  std::vector<uint32_t> pixels;
  int cx, cy;
  ASSERT_TRUE(test::window_pixels(w, &pixels, &cx, &cy));
  // The window's pixels hold red in the high byte, the reverse of a COLORREF, where RGB(9, 8, 7)
  // is 0x070809.
  EXPECT_EQ(pixels[0], 0x090807u);
  ReleaseDC(w, dc);
  DestroyWindow(w);
  DeleteObject(pal);
}

TEST_F(GdiPalette, ForegroundChangesTellEveryTopLevelWindow) {
  ASSERT_TRUE(test::set_display(8));
  ASSERT_TRUE(user_test::register_recording_class());
  HWND w = CreateWindowExA(0, user_test::kClass, "p", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
  // Messages from creating the window are dropped, so the count covers the realisation alone.
  user_test::log().clear();
  HDC dc = GetDC(w);
  HPALETTE pal = make_palette(8, 0, 30);
  SelectPalette(dc, pal, FALSE);
  EXPECT_EQ(RealizePalette(dc), 8u);
  int heard = 0;
  // wParam names the window whose palette was realised, here w itself, which is told as well.
  for (const auto& r : user_test::log())
    if (r.msg == WM_PALETTECHANGED && r.hwnd == w && r.wp == static_cast<WPARAM>(w.v)) ++heard;
  EXPECT_EQ(heard, 1);
  // A window becoming active on the palette display is asked first.
  HWND other = CreateWindowExA(0, user_test::kClass, "q", WS_POPUP | WS_VISIBLE, 30, 0, 20, 10, HWND(),
                               HMENU(), HINSTANCE(), nullptr);
  // With w made active first, activating the other window is a real change, whichever was active
  // after creation.
  SetActiveWindow(w);
  user_test::log().clear();
  SetActiveWindow(other);
  int asked = 0;
  for (const auto& r : user_test::log()) asked += r.msg == WM_QUERYNEWPALETTE && r.hwnd == other;
  EXPECT_EQ(asked, 1);
  DestroyWindow(other);
  ReleaseDC(w, dc);
  DestroyWindow(w);
  DeleteObject(pal);
}

TEST_F(GdiPalette, PaletteEntriesAndSystemUse) {
  ASSERT_TRUE(test::set_display(8));
  HPALETTE p = make_palette(3, 0, 0);
  PALETTEENTRY e[3];
  // Five entries are asked for from index 1 but only two are left, so the count is cut to 2 and
  // e[0] receives entry 1, whose green is 100 + 1.
  EXPECT_EQ(GetPaletteEntries(p, 1, 5, e), 2u);
  EXPECT_EQ(e[0].peGreen, 101);
  PALETTEENTRY n{1, 1, 1, 0};
  EXPECT_EQ(SetPaletteEntries(p, 2, 1, &n), 1u);
  // Without a buffer the call answers the number of entries in the palette.
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 3u);
  WORD count = 0;
  // For a palette, GetObject stores just the entry count, as a WORD, hence the 2 bytes.
  EXPECT_EQ(GetObjectA(p, sizeof count, &count), 2);
  EXPECT_EQ(count, 3);
  HDC dc = GetDC(HWND());
  EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_STATIC);
  // The setter answers the previous use, not the new one.
  EXPECT_EQ(SetSystemPaletteUse(dc, SYSPAL_NOSTATIC), SYSPAL_STATIC);
  PALETTEENTRY sys[2];
  // Index 1 is a static dark red while the static colours are in force, so a red of 0 shows that
  // it was given up.
  GetSystemPaletteEntries(dc, 1, 1, sys);
  EXPECT_EQ(sys[0].peRed, 0);  // only black and white stay reserved
  ReleaseDC(HWND(), dc);
  DeleteObject(p);
}

}  // namespace
