// Pictures as metafiles, device bitmaps, bitmap blocks and stretched copies,
// each compared pixel for pixel with the direct drawing of the same picture;
// offscreen images and mapping modes.
#include <gtest/gtest.h>

#include "dib_test_util.h"
#include "display/color.h"
#include "display/dib_w.h"
#include "display/dibmsk_w.h"
#include "display/pigdraw.h"
#include "display/pigform.h"
#include "display_test_util.h"
#include "pig_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;
using display_test::Canvas;
using display_test::differing;

// The size of the sample's origin rectangle, 110 - 10 by 70 - 20, so canvases of this size hold
// the drawing at scale 1.
constexpr int W = 100, H = 50;

// A picture whose origin rectangle is (10, 20, 110, 70): shapes in several
// modes and patterns, a masked colour bitmap and a two-colour bitmap.
win::HGLOBAL sample_picture() {
  Recorder r;
  // Every later shape's rectangle lies inside this frame, so it alone decides the origin rectangle
  // checked at the end of this function. A shape reaching outside would change the picture's size
  // and break W and H.
  win::RECT frame{10, 20, 110, 70};
  pig_set_fill_color(&r.c, 0xE0C080);
  pig_set_line_color(&r.c, 0x204080);
  pig_record_rect(&r.c, &frame);
  pig_set_pen_size(&r.c, 3, 3);
  pig_set_fill_pattern(&r.c, GFX_PATTERN_CLEAR);
  win::RECT oval{14, 24, 60, 60};
  pig_record_oval(&r.c, &oval);
  const uint8_t checks[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  pig_set_fill_pattern(&r.c, checks);
  pig_set_fill_color(&r.c, 0x00A000);
  const win::POINT poly[4] = {{62, 22}, {106, 30}, {96, 66}, {70, 50}};
  win::RECT pb{62, 22, 107, 67};
  pig_record_polygon(&r.c, &pb, 4, poly);
  pig_set_mode(&r.c, 2);
  pig_record_line(&r.c, 12, 68, 108, 22);
  // A colour bitmap over its mask in mode 0, doubled.
  pig_set_mode(&r.c, 0);
  win::HGLOBAL bm = display_test::rgb_block(
      {{0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00}, {0xFFFFFF, 0x123456, 0xFFFFFF, 0x000000}});
  win::HGLOBAL mask = nullptr;
  EXPECT_EQ(dib_color_mask(bm, &mask, COLOR_WHITE, DIB_MASK_POLARITY_WHITE), 0);
  win::RECT src{0, 0, 4, 2}, dst{20, 40, 28, 44};
  EXPECT_EQ(pig_record_bitmap(&r.c, bm, mask, &src, &dst), 0);
  // A two-colour bitmap in the fill colours, opaque.
  pig_set_mode(&r.c, 4);
  pig_set_fill_color(&r.c, 0x8000FF);
  pig_set_fill_back_color(&r.c, 0x00FFFF);
  win::HGLOBAL mono = display_test::indexed_block({0x000000, 0xFFFFFF}, {{0, 1, 1, 0}, {1, 0, 0, 1}});
  win::RECT mdst{80, 56, 88, 60};
  EXPECT_EQ(pig_record_bitmap(&r.c, mono, nullptr, &src, &mdst), 0);
  // The blocks are freed before the picture is closed, so the recorded items have to carry the
  // pixels themselves.
  mem_free(bm);
  mem_free(mask);
  mem_free(mono);
  win::HGLOBAL h = r.close();
  // This function returns a value, so it can use only gtest's EXPECT checks; the fatal ASSERT
  // forms need a void function.
  EXPECT_TRUE(h);
  win::RECT origin{};
  EXPECT_TRUE(pig_get_recorded_bounds(h, 0, &origin));
  EXPECT_TRUE(win::EqualRect(&origin, &frame));
  return h;
}

// The picture drawn directly with its origin rectangle's top-left at (0, 0).
void draw_direct(win::HGLOBAL picture, Canvas& c) {
  win::RECT place{0, 0, W, H};
  // A failed ASSERT leaves only this helper; the calling test goes on and compares whatever the
  // canvas holds.
  ASSERT_EQ(pig_draw_to_dc(picture, 0, c.dc, 0, 0, 0, &place), 0);
}

class PigForm : public ::testing::Test {
 protected:
  void SetUp() override { win::test::reset_user(); }
};

TEST_F(PigForm, MetafilePlaysBackAsTheDirectDrawing) {
  win::HGLOBAL h = sample_picture();
  Canvas direct(W, H), played(W, H);
  draw_direct(h, direct);
  // Two blank canvases would compare equal, so the direct drawing must first be shown to be
  // neither all white nor without white.
  ASSERT_GT(direct.count(0xFFFFFF), 0);
  ASSERT_LT(direct.count(0xFFFFFF), W * H);

  win::HGLOBAL block = pig_to_metafile(h, 0, 0, 0);
  ASSERT_TRUE(block);
  ASSERT_EQ(mem_get_size(block), sizeof(win::METAFILEPICT));
  auto* p = static_cast<win::METAFILEPICT*>(mem_lock(block));
  EXPECT_EQ(p->mm, win::MM_TEXT);
  EXPECT_EQ(p->xExt, W);
  EXPECT_EQ(p->yExt, H);
  // The metafile handle is read while the block is locked, and it is played before the block goes
  // to pig_metafile_free.
  win::HMETAFILE mf = p->hMF;
  mem_unlock(block);
  ASSERT_TRUE(win::PlayMetaFile(played.dc, mf));
  EXPECT_EQ(differing(direct, played), 0);
  EXPECT_EQ(pig_metafile_free(block), 1);
  EXPECT_EQ(pig_metafile_free(nullptr), 1);
  mem_free(h);
}

TEST_F(PigForm, DeviceBitmapAndBitmapBlockHoldTheDirectDrawing) {
  win::HGLOBAL h = sample_picture();
  Canvas direct(W, H);
  draw_direct(h, direct);

  win::HBITMAP bitmap = pig_to_device_bitmap(h, 0, 0, 0, win::HPALETTE{});
  ASSERT_TRUE(bitmap);
  win::BITMAP bm{};
  ASSERT_TRUE(win::GetObjectA(bitmap, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, W);
  EXPECT_EQ(bm.bmHeight, H);
  // The canvas starts black, so pixels that the copy misses differ from the white parts of the
  // direct drawing.
  Canvas from_bitmap(W, H, 0x000000);
  win::HDC src = win::CreateCompatibleDC(win::HDC{});
  win::HGDIOBJ old = win::SelectObject(src, bitmap);
  win::BitBlt(from_bitmap.dc, 0, 0, W, H, src, 0, 0, win::SRCCOPY);
  // The old bitmap goes back into the context first, because a bitmap that is still selected
  // cannot be deleted.
  win::SelectObject(src, old);
  win::DeleteDC(src);
  win::DeleteObject(bitmap);
  EXPECT_EQ(differing(direct, from_bitmap), 0);

  win::HGLOBAL dib = pig_to_dib(h, 0, 0, 0, win::HPALETTE{});
  ASSERT_TRUE(dib);
  DibHeader dh = display_test::header_of(dib);
  EXPECT_EQ(dh.width, W);
  EXPECT_EQ(dh.height, H);
  Canvas from_dib(W, H, 0x000000);
  win::RECT all{0, 0, W, H};
  ASSERT_NE(dib_draw(from_dib.dc, dib, &all, &all, win::SRCCOPY), 0);
  EXPECT_EQ(differing(direct, from_dib), 0);
  mem_free(dib);
  mem_free(h);
}

TEST_F(PigForm, StretchedCopyOfTheDirectDrawing) {
  win::HGLOBAL h = sample_picture();
  Canvas direct(W, H);
  draw_direct(h, direct);
  // The picture's own coordinates: its origin rectangle at (10, 20).
  win::RECT src{10, 20, 110, 70}, same{0, 0, W, H};
  Canvas copy(W, H, 0x000000);
  ASSERT_EQ(pig_draw_stretched(copy.dc, h, 0, &src, &same), 0);
  EXPECT_EQ(differing(direct, copy), 0);
  // Doubled: every pixel of the direct drawing becomes a 2 by 2 square.
  Canvas twice(2 * W, 2 * H, 0x000000);
  win::RECT big{0, 0, 2 * W, 2 * H};
  ASSERT_EQ(pig_draw_stretched(twice.dc, h, 0, &src, &big), 0);
  // Mismatches are summed so that a wrong scale gives one failure, not up to 200 * 100 = 20000 of
  // them. Integer halving finds the source pixel: (7, 4) and (6, 5) both come from (3, 2).
  int wrong = 0;
  for (int y = 0; y < 2 * H; ++y)
    for (int x = 0; x < 2 * W; ++x) wrong += twice.at(x, y) != direct.at(x / 2, y / 2);
  EXPECT_EQ(wrong, 0);
  mem_free(h);
}

TEST_F(PigForm, PicturesThatCannotBeMadeGiveNothing) {
  // A bitmap record without a file: the drawing fails with 15.
  Bytes item;
  add16(item, PIG_BITMAP_RECORD);
  // Only the low half of the 32-bit length is written here; the resize below fills the high half
  // with zeros.
  add16(item, PIG_BITMAP_RECORD_HEAD);
  item.resize(PIG_BITMAP_RECORD_HEAD, 0);
  le_put32(&item[6], 0);
  le_put32(&item[42], 0xFFFFFFFF);
  Bytes b = picture({item});
  // The rectangles must not be empty, or the conversions below would fail for that reason, as the
  // end of this test shows, and not because of the record.
  pig_put_rect(&b[PIG_HDR_ORIGIN], win::RECT{0, 0, 10, 10});
  pig_put_rect(&b[PIG_HDR_BOUNDS], win::RECT{0, 0, 10, 10});
  win::HGLOBAL h = block_of(b);
  Canvas c(10, 10);
  PigDrawRequest q{};
  q.device = c.dc;
  q.picture = h;
  // The direct drawing is checked first to pin down the cause: the three makers can only answer
  // with a null handle, while pig_draw_stretched passes the code on.
  ASSERT_EQ(pig_draw(&q), PIG_ERR_RECORD);
  EXPECT_FALSE(pig_to_metafile(h, 0, 0, 0));
  EXPECT_FALSE(pig_to_device_bitmap(h, 0, 0, 0, win::HPALETTE{}));
  EXPECT_FALSE(pig_to_dib(h, 0, 0, 0, win::HPALETTE{}));
  win::RECT r{0, 0, 10, 10};
  EXPECT_EQ(pig_draw_stretched(c.dc, h, 0, &r, &r), PIG_ERR_RECORD);
  mem_free(h);
  // No picture, or an empty origin rectangle.
  EXPECT_FALSE(pig_to_metafile(nullptr, 0, 0, 0));
  // A bare header walks without error but has nothing to draw; pig_draw_stretched reports its
  // empty origin rectangle as PIG_ERR_MEMORY.
  win::HGLOBAL empty = block_of(picture({}));
  EXPECT_FALSE(pig_to_metafile(empty, 0, 0, 0));
  EXPECT_EQ(pig_draw_stretched(c.dc, empty, 0, &r, &r), PIG_ERR_MEMORY);
  mem_free(empty);
}

TEST_F(PigForm, OffscreenImagesAndMappingModes) {
  PigOffscreen off{};
  EXPECT_FALSE(pig_offscreen_open(&off, 0, 5));
  win::HDC dc = pig_offscreen_open(&off, 6, 4);
  ASSERT_TRUE(dc);
  EXPECT_EQ(win::GetPixel(dc, 5, 3), 0xFFFFFFu);
  win::SetPixel(dc, 1, 2, 0x0000FF);
  Canvas c(8, 8, 0x000000);
  pig_offscreen_blit(&off, c.dc, 2, 3, 4, 2, 0, 1);
  EXPECT_EQ(c.at(3, 4), 0x0000FFu);  // (1, 2) lands at (2 + 1, 3 + 2 - 1)
  EXPECT_EQ(c.at(2, 3), 0xFFFFFFu);
  EXPECT_EQ(c.at(6, 3), 0x000000u);  // past the blit's width
  // Both rectangles are given by their edges: the one pixel from (1, 2) to (2, 3) is spread over
  // the square from (0, 0) to (2, 2).
  pig_offscreen_stretch(&off, c.dc, 1, 2, 2, 3, 0, 0, 2, 2);
  EXPECT_EQ(c.at(0, 0), 0x0000FFu);
  EXPECT_EQ(c.at(1, 1), 0x0000FFu);
  win::HGLOBAL dib = pig_offscreen_to_dib(&off, win::HPALETTE{});
  ASSERT_TRUE(dib);
  EXPECT_EQ(display_test::header_of(dib).width, 6);
  Canvas back(6, 4, 0x000000);
  win::RECT all{0, 0, 6, 4};
  dib_draw(back.dc, dib, &all, &all, win::SRCCOPY);
  EXPECT_EQ(back.at(1, 2), 0x0000FFu);
  EXPECT_EQ(back.at(0, 0), 0xFFFFFFu);
  mem_free(dib);
  // The image is still the context's after the block was taken.
  EXPECT_EQ(win::GetPixel(dc, 1, 2), 0x0000FFu);
  // Closing also clears off.dc, so a closed struct can be told from an open one.
  pig_offscreen_close(&off);
  EXPECT_FALSE(off.dc);

  // Viewport (10, 10)-(110, 60) shows window (0, 0)-(50, 25): twice the size.
  win::RECT vp{10, 10, 110, 60}, wn{0, 0, 50, 25}, v{}, w{};
  pig_dc_set_mapping(c.dc, &vp, &wn);
  EXPECT_EQ(win::GetMapMode(c.dc), win::MM_ANISOTROPIC);
  pig_dc_get_mapping(c.dc, &v, &w);
  EXPECT_TRUE(win::EqualRect(&v, &vp));
  EXPECT_TRUE(win::EqualRect(&w, &wn));
  win::POINT pt{5, 5};
  win::LPtoDP(c.dc, &pt, 1);
  // The window's 50 units cover 100 pixels and the viewport's corner is added after scaling: 5 *
  // 100 / 50 + 10 = 20. The y axis gives 5 * 50 / 25 + 10 = 20.
  EXPECT_EQ(pt.x, 20);
  EXPECT_EQ(pt.y, 20);
  pig_dc_reset_mapping(c.dc);
  EXPECT_EQ(win::GetMapMode(c.dc), win::MM_TEXT);
  pig_dc_get_mapping(c.dc, &v, &w);
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(w.top, 0);
  pt = win::POINT{5, 5};
  win::LPtoDP(c.dc, &pt, 1);
  // Had the viewport's corner survived the reset, this would be 15; had the scale survived too,
  // 20.
  EXPECT_EQ(pt.x, 5);
}

}  // namespace
