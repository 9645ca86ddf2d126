// BitmapBlocks on device contexts: stretched drawing clipped to the bitmap,
// device bitmaps both ways, monochrome bitmaps one row taller, palettes from
// colour tables and cursor planes.
#include <gtest/gtest.h>

#include "dib_test_util.h"
#include "display/dib_w.h"
#include "display/dibrle.h"
#include "display_test_util.h"
#include "frame/version.h"
#include "win/user.h"

namespace {

using display_test::Canvas;
using display_test::header_of;
using display_test::indexed_block;
using display_test::mono_pixel;
using display_test::str;

constexpr win::COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

class DibDraw : public ::testing::Test {
 protected:
  void SetUp() override { win::test::reset_user(); }
  // 4 by 3: red, green, blue, black rows of four different columns.
  win::HGLOBAL sample() {
    return indexed_block({kRed, kGreen, kBlue, kBlack}, {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}});
  }
};

TEST_F(DibDraw, SourceRectanglesAreClippedToTheBitmap) {
  win::HGLOBAL b = sample();
  Canvas cv(10, 10);
  win::RECT src{2, 1, 10, 10}, dst{0, 0, 8, 9};  // runs past the right and bottom edges
  ASSERT_EQ(dib_draw(cv.dc, b, &src, &dst, win::SRCCOPY), 1);
  // Only the 2 by 2 part inside the bitmap, stretched over the destination.
  EXPECT_EQ(str(cv.ink()), "0,0,8,9");
  EXPECT_EQ(cv.at(0, 0), kBlack);  // row 1, column 2
  EXPECT_EQ(cv.at(7, 8), kGreen);  // row 2, column 3
  win::RECT clipped{2, 1, 4, 3};
  Canvas exact(10, 10);
  win::RECT dst2{0, 0, 2, 2};
  ASSERT_EQ(dib_draw(exact.dc, b, &clipped, &dst2, win::SRCCOPY), 1);
  EXPECT_EQ(exact.at(0, 0), kBlack);
  EXPECT_EQ(exact.at(1, 0), kRed);
  EXPECT_EQ(exact.at(0, 1), kRed);
  EXPECT_EQ(exact.at(1, 1), kGreen);
  EXPECT_EQ(str(exact.ink()), "0,0,2,2");
  mem_free(b);
}

TEST_F(DibDraw, StretchingAndInvisibleDestinations) {
  win::HGLOBAL b = sample();
  Canvas cv(16, 16);
  win::RECT all{0, 0, 4, 3}, twice{0, 0, 8, 6};
  ASSERT_EQ(dib_draw(cv.dc, b, &all, &twice, win::SRCCOPY), 1);
  EXPECT_EQ(cv.at(0, 0), kRed);
  EXPECT_EQ(cv.at(1, 1), kRed);
  EXPECT_EQ(cv.at(2, 0), kGreen);
  EXPECT_EQ(cv.at(7, 5), kGreen);  // row 2, column 3
  win::RECT away{100, 100, 108, 106};
  EXPECT_EQ(dib_draw(cv.dc, b, &all, &away, win::SRCCOPY), 1);  // nothing visible is success
  EXPECT_EQ(dib_draw(cv.dc, nullptr, &all, &twice, win::SRCCOPY), 0);
  mem_free(b);
}

TEST_F(DibDraw, DeviceBitmapsBothWays) {
  win::HGLOBAL b = sample();
  auto* h = static_cast<DibHeader*>(mem_lock(b));
  win::HBITMAP ddb = dib_to_ddb(h, 0, 0, win::HPALETTE());
  mem_unlock(b);
  ASSERT_TRUE(ddb);
  win::HGLOBAL back = dib_from_bitmap(ddb, 0, 8, win::HPALETTE());
  ASSERT_TRUE(back);
  DibHeader bh = header_of(back);
  EXPECT_EQ(bh.width, 4);
  EXPECT_EQ(bh.height, 3);
  EXPECT_EQ(bh.bit_count, 8);
  EXPECT_EQ(bh.colors_used, 256u);
  Canvas a(4, 3), c(4, 3);
  win::RECT r{0, 0, 4, 3};
  dib_draw(a.dc, b, &r, &r, win::SRCCOPY);
  dib_draw(c.dc, back, &r, &r, win::SRCCOPY);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a.at(x, y), c.at(x, y)) << x << "," << y;
  // Asked for run-length coding, an 8-bit result comes compressed when that is smaller.
  win::HBITMAP flat = win::CreateBitmap(64, 16, 1, 32, nullptr);
  win::HGLOBAL packed = dib_from_bitmap(flat, 1, 8, win::HPALETTE());
  ASSERT_TRUE(packed);
  EXPECT_EQ(header_of(packed).compression, DIB_RLE8);
  // The bitmap's own depth: 24 bits from a 32-bit screen bitmap.
  win::HGLOBAL deep = dib_from_bitmap(ddb, 0, 0, win::HPALETTE());
  EXPECT_EQ(header_of(deep).bit_count, 24);
  EXPECT_EQ(dib_from_bitmap(win::HBITMAP(), 0, 0, win::HPALETTE()), nullptr);
  for (win::HGLOBAL g : {b, back, packed, deep}) mem_free(g);
  win::DeleteObject(ddb);
  win::DeleteObject(flat);
}

TEST_F(DibDraw, MonochromeBitmapsAreOneRowTaller) {
  std::vector<std::vector<uint8_t>> rows(16, std::vector<uint8_t>(16, 0));
  for (int i = 0; i < 16; ++i) rows[i][i] = 1;  // a black diagonal on white
  win::HGLOBAL b = indexed_block({kWhite, kBlack}, rows);
  win::HBITMAP mono = dib_to_mono_bitmap(b, 0);
  ASSERT_TRUE(mono);
  win::BITMAP bm{};
  win::GetObjectA(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 17);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  win::HGLOBAL back = dib_from_bitmap(mono, DIB_DROP_LAST_ROW, 1, win::HPALETTE());
  ASSERT_TRUE(back);
  DibHeader h = header_of(back);
  EXPECT_EQ(h.width, 16);
  EXPECT_EQ(h.height, 16);
  EXPECT_EQ(h.bit_count, 1);
  EXPECT_EQ(mono_pixel(back, 0, 0), 0);  // black: 0
  EXPECT_EQ(mono_pixel(back, 1, 0), 1);  // white: 1
  EXPECT_EQ(mono_pixel(back, 15, 15), 0);
  EXPECT_EQ(mono_pixel(back, 0, 15), 1);
  win::HBITMAP inverted = dib_to_mono_bitmap(b, 1);
  win::HGLOBAL inv = dib_from_bitmap(inverted, DIB_DROP_LAST_ROW, 1, win::HPALETTE());
  EXPECT_EQ(mono_pixel(inv, 0, 0), 1);
  EXPECT_EQ(mono_pixel(inv, 1, 0), 0);
  for (win::HGLOBAL g : {b, back, inv}) mem_free(g);
  win::DeleteObject(mono);
  win::DeleteObject(inverted);
}

TEST_F(DibDraw, BitmapOfAMemoryContextInItsOwnDepth) {
  Canvas cv(5, 4, kBlue);
  win::HGLOBAL b = dib_from_dc_bitmap(cv.dc);
  ASSERT_TRUE(b);
  DibHeader h = header_of(b);
  EXPECT_EQ(h.width, 5);
  EXPECT_EQ(h.height, 4);
  EXPECT_EQ(h.bit_count, 32);
  EXPECT_EQ(cv.at(2, 2), kBlue);  // the bitmap went back into the context
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  EXPECT_EQ(p[40], 0xFF);  // blue, green, red, 0
  EXPECT_EQ(p[41], 0);
  mem_unlock(b);
  mem_free(b);
  EXPECT_EQ(dib_from_dc_bitmap(win::HDC()), nullptr);
}

TEST_F(DibDraw, PalettesAndIndexMapsFromTheColourTable) {
  win::HGLOBAL b = sample();
  auto* h = static_cast<DibHeader*>(mem_lock(b));
  win::HPALETTE p = dib_create_palette(h);
  ASSERT_TRUE(p);
  EXPECT_EQ(win::GetPaletteEntries(p, 0, 0, nullptr), 4u);
  // Blue, green, red: the table's colours in another order.
  win::HPALETTE other = win::CreatePalette(reinterpret_cast<const win::LOGPALETTE*>(
      std::vector<uint8_t>{0x00, 0x03, 3, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}.data()));
  uint8_t map[4] = {9, 9, 9, 9};
  dib_palette_index_map(h, map, other);
  EXPECT_EQ(map[0], 2);  // red is the third entry of the other palette
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 0);
  dib_palette_index_map(h, map, win::HPALETTE());  // nothing without a palette
  EXPECT_EQ(map[0], 2);
  mem_unlock(b);
  DibHeader deep{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(dib_create_palette(&deep));
  win::DeleteObject(p);
  win::DeleteObject(other);
  mem_free(b);
}

TEST_F(DibDraw, CursorPlanesOpaqueOverTheImageOnly) {
  int cw = win::GetSystemMetrics(win::SM_CXCURSOR), ch = win::GetSystemMetrics(win::SM_CYCURSOR);
  std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(8, 0));
  rows[0][0] = 1;  // one black pixel; the rest white
  win::HGLOBAL b = indexed_block({kWhite, kBlack}, rows);
  win::HGLOBAL and_plane, xor_plane;
  int w = 0, h = 0;
  ASSERT_EQ(dib_cursor_planes(b, &and_plane, &xor_plane, &w, &h), 1);
  EXPECT_EQ(w, cw);
  EXPECT_EQ(h, ch);
  auto* a = static_cast<uint8_t*>(mem_lock(and_plane));
  auto* x = static_cast<uint8_t*>(mem_lock(xor_plane));
  int row = ((cw + 15) / 16) * 2;
  EXPECT_EQ(a[0], 0x00);        // opaque over the image's 8 columns
  EXPECT_EQ(a[1], 0xFF);        // transparent beside it
  EXPECT_EQ(a[4 * row], 0xFF);  // and below it
  EXPECT_EQ(x[0], 0x7F);        // white pixels white, the black one black
  EXPECT_EQ(x[row], 0xFF);
  EXPECT_EQ(x[1], 0x00);
  mem_unlock(and_plane);
  mem_unlock(xor_plane);
  mem_free(and_plane);
  mem_free(xor_plane);
  mem_free(b);
  // An image larger than the cursor gives none.
  std::vector<std::vector<uint8_t>> big(ch + 1, std::vector<uint8_t>(4, 0));
  win::HGLOBAL large = indexed_block({kWhite, kBlack}, big);
  EXPECT_EQ(dib_cursor_planes(large, &and_plane, &xor_plane, &w, &h), 0);
  EXPECT_EQ(and_plane, nullptr);
  mem_free(large);
}

TEST_F(DibDraw, CursorFromBlockCarriesBothPlanes) {
  int cw = win::GetSystemMetrics(win::SM_CXCURSOR), ch = win::GetSystemMetrics(win::SM_CYCURSOR);
  std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(8, 0));
  rows[1][7] = 1;  // one black pixel at the right end of the second row
  win::HGLOBAL b = indexed_block({kWhite, kBlack}, rows);
  win::HCURSOR c = dib_to_cursor(b);
  ASSERT_TRUE(c);
  win::ICONINFO info;
  ASSERT_TRUE(win::GetIconInfo(c, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 0u);
  EXPECT_EQ(info.yHotspot, 0u);
  EXPECT_FALSE(info.hbmColor);
  int row = ((cw + 15) / 16) * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(row) * ch * 2);
  ASSERT_EQ(win::GetBitmapBits(info.hbmMask, static_cast<win::LONG>(bits.size()), bits.data()),
            static_cast<win::LONG>(bits.size()));
  const uint8_t* a = bits.data();
  const uint8_t* x = bits.data() + static_cast<size_t>(row) * ch;  // the XOR plane sits below the AND plane
  EXPECT_EQ(a[0], 0x00);
  EXPECT_EQ(a[row], 0x00);
  EXPECT_EQ(a[1], 0xFF);
  EXPECT_EQ(a[2 * row], 0xFF);
  EXPECT_EQ(x[0], 0xFF);
  EXPECT_EQ(x[row], 0xFE);
  EXPECT_EQ(x[2 * row], 0x00);
  win::DeleteObject(info.hbmMask);
  win::DestroyCursor(c);
  // Too large for a cursor, or no block at all: no cursor.
  std::vector<std::vector<uint8_t>> big(2, std::vector<uint8_t>(cw + 1, 0));
  win::HGLOBAL wide = indexed_block({kWhite, kBlack}, big);
  EXPECT_FALSE(dib_to_cursor(wide));
  EXPECT_FALSE(dib_to_cursor(nullptr));
  mem_free(wide);
  mem_free(b);
}

}  // namespace

namespace {

TEST(DibDriverTest, TheFlagStaysClearOnTheNtLine) {
  win::test::reset_user();
  g_dib_driver_rle = 1;
  dib_rle_driver_test();
  // This system reports the NT line, so the flag is clear whatever the
  // driver renders.
  ASSERT_NE(ut_is_windows_nt(), 0);
  EXPECT_EQ(g_dib_driver_rle, 0);
}

}  // namespace
