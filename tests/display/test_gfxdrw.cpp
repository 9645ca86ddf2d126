// The drawing primitives in pixels: every mode on small surfaces, two-pass
// fills that leave pattern holes alone, inverse drawing that undoes itself,
// pen insets, straight, thin and thick lines and arrowheads, and a
// display's picture cached for drawing at any size.
#include <gtest/gtest.h>

#include <cstring>

#include "../store/test_icon_util.h"
#include "display/gfxdrw_w.h"
#include "display/pigapi.h"
#include "display_test_util.h"
#include "pig_test_util.h"
#include "store/record.h"

namespace {

using display_test::Canvas;
using display_test::str;

constexpr win::COLORREF kRed = 0x0000FF;
constexpr win::COLORREF kGreen = 0x00FF00;
constexpr win::COLORREF kBlue = 0xFF0000;
constexpr win::COLORREF kBlack = 0x000000;
constexpr win::COLORREF kWhite = 0xFFFFFF;
const uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

ShapeStyle style(uint8_t mode = GFX_MODE_COPY) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = mode;
  return s;
}

class GfxDraw : public ::testing::Test {
 protected:
  void SetUp() override { win::test::reset_user(); }
};

TEST_F(GfxDraw, RectanglesKeepTheirOutlineInsideTheBounds) {
  struct Case {
    int16_t line_on, pen;
    win::RECT ink;
  } cases[] = {
      {1, 1, {0, 0, 10, 10}}, {0, 1, {0, 0, 10, 10}}, {1, 4, {0, 0, 10, 10}}, {1, 3, {0, 0, 10, 10}}};
  for (const Case& c : cases) {
    Canvas cv(16, 16);
    ShapeStyle s = style();
    s.fill_fg = kRed;
    s.line_on = c.line_on;
    s.pen_width = s.pen_height = c.pen;
    gfx_draw_shape_rect(cv.dc, &s, 0, 0, 10, 10, 0);
    EXPECT_EQ(str(cv.ink()), str(c.ink)) << c.line_on << " " << c.pen << "\n" << cv.grid();
    EXPECT_EQ(cv.at(5, 5), kRed);
    EXPECT_EQ(cv.at(0, 0), c.line_on ? kBlack : kRed);
    EXPECT_EQ(cv.at(9, 9), c.line_on ? kBlack : kRed);
  }
}

TEST_F(GfxDraw, InverseDrawingTwiceRestoresTheSurface) {
  for (auto shape : {0, 1, 2}) {
    Canvas cv(20, 20, kGreen);
    win::RECT a{2, 2, 12, 9};
    cv.clear(kGreen);
    win::HBRUSH red = win::CreateSolidBrush(kRed);
    win::FillRect(cv.dc, &a, red);
    win::DeleteObject(red);
    auto before = cv.count(kGreen);
    ShapeStyle s = style(GFX_MODE_INVERSE);
    win::RECT r{1, 1, 17, 15};
    for (int i = 0; i < 2; ++i) {
      if (shape == 0) gfx_draw_shape_rect(cv.dc, &s, r.left, r.top, r.right, r.bottom, 0);
      if (shape == 1) gfx_draw_shape_oval(cv.dc, &s, &r, 0);
      if (shape == 2) gfx_draw_shape_roundrect(cv.dc, &s, &r, 6, 6, 0);
      if (i == 0) {
        EXPECT_NE(cv.count(kGreen), before) << shape;
      }
    }
    EXPECT_EQ(cv.count(kGreen), before) << shape << "\n" << cv.grid();
    EXPECT_EQ(cv.count(kRed), 70) << shape;
  }
}

TEST_F(GfxDraw, ClearLinePatternDrawsWhiteOutlines) {
  Canvas cv(12, 12, kBlue);
  ShapeStyle s = style();
  std::memset(s.line_pattern, 0xFF, 8);
  s.fill_fg = kRed;
  gfx_draw_shape_rect(cv.dc, &s, 0, 0, 10, 10, 0);
  EXPECT_EQ(cv.at(0, 0), kWhite);
  EXPECT_EQ(cv.at(9, 4), kWhite);
  EXPECT_EQ(cv.at(4, 4), kRed);
}

TEST_F(GfxDraw, TransparentWithSolidFillDrawsAsCopyAndKeepsItsMode) {
  Canvas a(14, 14, kGreen), b(14, 14, kGreen);
  ShapeStyle s1 = style(GFX_MODE_TRANSPARENT), s4 = style(GFX_MODE_COPY);
  s1.fill_fg = s4.fill_fg = kRed;
  win::RECT r{1, 1, 12, 12};
  gfx_draw_shape_oval(a.dc, &s1, &r, 0);
  gfx_draw_shape_oval(b.dc, &s4, &r, 0);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
  EXPECT_EQ(s1.mode, GFX_MODE_TRANSPARENT);
}

TEST_F(GfxDraw, TransparentAndTintedPatternsLeaveTheirHolesAlone) {
  struct Case {
    uint8_t mode;
    win::COLORREF expected_set;
  } cases[] = {{GFX_MODE_TRANSPARENT, kRed}, {GFX_MODE_TINTED, kBlue}};
  for (const Case& c : cases) {
    Canvas cv(12, 12, kGreen);
    ShapeStyle s = style(c.mode);
    s.fill_fg = kRed;
    s.line_on = 0;
    std::memcpy(s.fill_pattern, kChecker, 8);
    gfx_draw_shape_rect(cv.dc, &s, 0, 0, 8, 8, kBlue);
    // Pattern rows 0xAA, 0x55: a set bit is a hole that keeps the green.
    int set = 0, holes = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool hole = (kChecker[y] >> (7 - x)) & 1;
        win::COLORREF p = cv.at(x, y);
        if (hole) {
          holes += p == kGreen;
        } else {
          set += p == c.expected_set;
        }
      }
    EXPECT_EQ(set, 32) << int(c.mode) << "\n" << cv.grid();
    EXPECT_EQ(holes, 32) << int(c.mode);
    EXPECT_EQ(cv.at(9, 9), kGreen);
  }
}

TEST_F(GfxDraw, OpaquePatternsPaintBothColours) {
  Canvas cv(10, 10, kGreen);
  ShapeStyle s = style(GFX_MODE_OPAQUE);
  s.line_on = 0;
  s.fill_fg = kRed;
  s.fill_bg = kBlue;
  std::memcpy(s.fill_pattern, kChecker, 8);
  gfx_draw_shape_rect(cv.dc, &s, 0, 0, 8, 8, 0);
  EXPECT_EQ(cv.count(kRed), 32);
  EXPECT_EQ(cv.count(kBlue), 32);
}

TEST_F(GfxDraw, StraightLinesAreFilledRectangles) {
  Canvas cv(30, 20);
  ShapeStyle s = style();
  s.pen_width = s.pen_height = 3;
  gfx_draw_line(cv.dc, &s, {10, 10}, {20, 10}, 0);
  EXPECT_EQ(str(cv.ink()), "9,9,22,12");
  EXPECT_EQ(cv.count(kBlack), 13 * 3);
}

TEST_F(GfxDraw, ThinSlantedLinesIncludeTheirLastPixel) {
  Canvas cv(20, 20);
  ShapeStyle s = style();
  gfx_draw_line(cv.dc, &s, {2, 3}, {12, 8}, 0);
  EXPECT_EQ(cv.at(2, 3), kBlack);
  EXPECT_EQ(cv.at(12, 8), kBlack);
  EXPECT_EQ(str(cv.ink()), "2,3,13,9");
  // Nothing at all with the line off or a zero pen.
  Canvas empty(20, 20);
  s.pen_width = 0;
  gfx_draw_line(empty.dc, &s, {2, 3}, {12, 8}, 0);
  EXPECT_EQ(empty.count(kBlack), 0);
}

TEST_F(GfxDraw, ThickSlantedLinesSweepThePen) {
  Canvas cv(40, 40);
  ShapeStyle s = style();
  s.pen_width = s.pen_height = 4;
  s.line_color = kRed;
  gfx_draw_line(cv.dc, &s, {5, 5}, {30, 25}, 0);
  win::RECT ink = cv.ink();
  EXPECT_EQ(ink.left, 3);
  EXPECT_EQ(ink.top, 3);
  EXPECT_GE(ink.right, 32);
  EXPECT_GE(ink.bottom, 27);
  EXPECT_EQ(cv.at(17, 15), kRed);  // on the line's middle
  EXPECT_EQ(cv.at(30, 5), kWhite);
}

TEST_F(GfxDraw, ArrowheadsWidenTheLineNearItsEnd) {
  Canvas plain(60, 30), arrow(60, 30);
  ShapeStyle s = style();
  gfx_draw_line(plain.dc, &s, {5, 15}, {50, 15}, 0);
  s.arrowheads = GFX_ARROW_END;
  gfx_draw_line(arrow.dc, &s, {5, 15}, {50, 15}, 0);
  EXPECT_EQ(str(plain.ink()), "5,15,51,16");
  win::RECT ink = arrow.ink();
  EXPECT_EQ(ink.left, 5);
  EXPECT_GE(ink.right, 49);  // the tip is the end point (a filled polygon leaves out its right edge)
  EXPECT_LE(ink.right, 51);
  EXPECT_LE(ink.top, 12);  // the head's corners, 4 to either side
  EXPECT_GE(ink.bottom, 18);
  EXPECT_EQ(arrow.at(40, 12), kBlack);
  EXPECT_EQ(arrow.at(10, 12), kWhite);  // the shaft stays thin
}

TEST_F(GfxDraw, OpenPolygonsFillButOutlineOnlyTheirDrawnEdges) {
  const win::POINT open[] = {{2, 2}, {15, 2}, {15, 15}};
  const win::POINT closed[] = {{2, 2}, {15, 2}, {15, 15}, {2, 2}};
  Canvas a(20, 20), b(20, 20);
  ShapeStyle s = style();
  s.fill_fg = kRed;
  gfx_draw_shape_poly(a.dc, &s, open, 3, 0);
  gfx_draw_shape_poly(b.dc, &s, closed, 4, 0);
  EXPECT_GT(a.count(kRed), 0);
  // The closing diagonal is outlined only in the closed form.
  int diag_a = 0, diag_b = 0;
  for (int i = 4; i < 13; ++i) {
    diag_a += a.at(i, i) == kBlack;
    diag_b += b.at(i, i) == kBlack;
  }
  EXPECT_EQ(diag_a, 0) << a.grid();
  EXPECT_GT(diag_b, 6) << b.grid();
}

TEST_F(GfxDraw, ShapesLeaveTheStockPenAndBrushSelected) {
  Canvas cv(10, 10);
  ShapeStyle s = style();
  s.fill_fg = kRed;
  gfx_draw_shape_rect(cv.dc, &s, 0, 0, 5, 5, 0);
  EXPECT_EQ(win::GetCurrentObject(cv.dc, win::OBJ_PEN).v, win::GetStockObject(win::BLACK_PEN).v);
  EXPECT_EQ(win::GetCurrentObject(cv.dc, win::OBJ_BRUSH).v, win::GetStockObject(win::WHITE_BRUSH).v);
}

TEST_F(GfxDraw, PatternBrushUsesTheTextColourForClearBits) {
  Canvas cv(8, 8);
  win::HBRUSH b = gfx_pattern_brush(kChecker);
  ASSERT_TRUE(b);
  win::SetTextColor(cv.dc, kRed);
  win::SetBkColor(cv.dc, kBlue);
  win::RECT r{0, 0, 8, 8};
  win::FillRect(cv.dc, &r, b);
  win::DeleteObject(b);
  EXPECT_EQ(cv.at(0, 0), kBlue);  // 0xAA: the first bit set
  EXPECT_EQ(cv.at(1, 0), kRed);
  EXPECT_EQ(cv.at(0, 1), kRed);
}

}  // namespace

namespace {

TEST(GfxDissolve, FourStepsEndWithTheWholeSource) {
  win::test::reset_user();
  display_test::Canvas src(16, 16, 0x0000FF), dst(16, 16);
  win::RECT r{2, 2, 14, 14};
  EXPECT_EQ(gfx_dissolve(dst.dc, src.dc, &r, 0), 1);
  EXPECT_EQ(dst.count(0x0000FF), 144);
  EXPECT_EQ(display_test::str(dst.ink()), "2,2,14,14");
}

}  // namespace

namespace {

TEST(GfxArcs, PiesAndArcsStayInTheirBoundsInEveryMode) {
  win::test::reset_user();
  const win::RECT bounds{2, 2, 22, 18};
  for (uint8_t mode :
       {GFX_MODE_OPAQUE, GFX_MODE_TRANSPARENT, GFX_MODE_INVERSE, GFX_MODE_TINTED, GFX_MODE_COPY}) {
    for (int shape = 0; shape < 2; ++shape) {
      display_test::Canvas cv(30, 30, 0x00FF00);
      ShapeStyle s;
      gfx_shape_init(&s);
      s.mode = mode;
      s.fill_fg = 0x0000FF;
      s.line_color = 0xFF0000;
      win::POINT a{22, 10}, b{12, 2};  // a quarter, counter-clockwise from the right to the top
      auto draw = [&] {
        if (shape == 0)
          gfx_draw_shape_pie(cv.dc, &s, &bounds, a, b, 0x00FFFF);
        else
          gfx_draw_shape_arc(cv.dc, &s, &bounds, a, b, 0x00FFFF);
      };
      draw();
      win::RECT ink = cv.ink(0x00FF00);
      EXPECT_GE(ink.left, bounds.left) << int(mode) << " " << shape;
      EXPECT_GE(ink.top, bounds.top);
      EXPECT_LE(ink.right, bounds.right);
      EXPECT_LE(ink.bottom, bounds.bottom);
      EXPECT_LT(ink.left, ink.right);
      // Only the top-right quarter is drawn.
      EXPECT_EQ(cv.at(5, 15), 0x00FF00u) << int(mode) << " " << shape;
      if (mode == GFX_MODE_INVERSE) {
        draw();
        EXPECT_EQ(cv.count(0x00FF00), 900) << shape;
      } else if (mode == GFX_MODE_TINTED) {
        EXPECT_EQ(cv.at(17, 7), 0x00FFFFu) << shape;  // fill and outline in the tint
      } else {
        EXPECT_EQ(cv.at(17, 7), 0x0000FFu) << int(mode) << " " << shape;
      }
    }
  }
}

}  // namespace

namespace {

TEST(GfxLines, InverseLinesDrawnTwiceRestoreTheSurface) {
  win::test::reset_user();
  struct Case {
    win::POINT a, b;
    int16_t pen;
  } cases[] = {{{3, 10}, {25, 10}, 1}, {{3, 10}, {25, 10}, 3}, {{3, 3}, {25, 20}, 1}, {{3, 20}, {25, 3}, 4}};
  for (const Case& c : cases) {
    display_test::Canvas cv(30, 30, 0x00FF00);
    ShapeStyle s;
    gfx_shape_init(&s);
    s.mode = GFX_MODE_INVERSE;
    s.pen_width = s.pen_height = c.pen;
    gfx_draw_line(cv.dc, &s, c.a, c.b, 0);
    EXPECT_LT(cv.count(0x00FF00), 900) << c.pen;
    gfx_draw_line(cv.dc, &s, c.a, c.b, 0);
    EXPECT_EQ(cv.count(0x00FF00), 900) << c.a.x << "," << c.a.y << " pen " << c.pen;
  }
}

}  // namespace

namespace {

// A display icon whose picture is a red and a blue square side by side,
// recorded with the bounds they cover (20 by 10 at 10, 10).
struct PicCacheTest : icon_test::IconStoreTest {
  IconId icon = 0;
  RecordId record = 0;
  win::HGLOBAL picture() {
    pig_test::Recorder r(1);
    pig_set_line_off(&r.c);
    pig_set_fill_color(&r.c, kRed);
    win::RECT a{10, 10, 20, 20}, b{20, 10, 30, 20}, bounds{10, 10, 30, 20};
    pig_record_rect(&r.c, &a);
    pig_set_fill_color(&r.c, kBlue);
    pig_record_rect(&r.c, &b);
    win::HGLOBAL h = r.close();
    pig_set_recorded_bounds(h, 1, &bounds);
    return h;
  }
  void SetUp() override {
    win::test::reset_user();
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "pictures.q5"), 0);
    icon = nd_create_icon(1, ND_DISPLAY, "d", 0);
    record = nd_new_graphics_record(icon);
    ASSERT_NE(record, 0u);
    win::HGLOBAL h = picture();
    ASSERT_EQ(put(record, 52, pig_test::bytes_of(h)), 0);
    mem_free(h);
  }
  // Draws the cache twice the picture's size at (4, 4): red on the left
  // half, blue on the right, nothing outside. Played back, a filled shape
  // without an outline may reach one pixel further right and down (its
  // fill is one logical pixel wider, the null pen's fill one device pixel
  // short).
  static void expect_drawn(GfxPicCache* cache, const char* what, int spill = 0) {
    // On a device whose own window origin moves its drawing (a scrolled
    // stage), both forms land where the rectangle is in its terms.
    for (const win::POINT o : {win::POINT{0, 0}, win::POINT{-6, -3}}) {
      display_test::Canvas cv(60, 40);
      const win::RECT at{4, 4, 44, 24};
      win::SetWindowOrgEx(cv.dc, o.x, o.y, nullptr);
      gfx_pic_cache_draw(cv.dc, &at, cache);
      win::POINT kept{};
      win::GetWindowOrgEx(cv.dc, &kept);
      EXPECT_EQ(kept.y, o.y) << what << ": the device's origin is put back";
      win::SetWindowOrgEx(cv.dc, 0, 0, nullptr);
      const int dx = -o.x, dy = -o.y;
      const win::RECT ink = cv.ink();
      EXPECT_EQ(ink.left, at.left + dx) << what << " " << dx << "\n" << cv.grid();
      EXPECT_EQ(ink.top, at.top + dy) << what << " " << dx;
      EXPECT_GE(ink.right, at.right + dx) << what << " " << dx;
      EXPECT_LE(ink.right, at.right + dx + spill) << what << " " << dx;
      EXPECT_GE(ink.bottom, at.bottom + dy) << what << " " << dx;
      EXPECT_LE(ink.bottom, at.bottom + dy + spill) << what << " " << dx;
      EXPECT_EQ(cv.at(5 + dx, 5 + dy), kRed) << what << " " << dx;
      EXPECT_EQ(cv.at(23 + dx, 23 + dy), kRed) << what << " " << dx;
      EXPECT_EQ(cv.at(24 + dx, 4 + dy), kBlue) << what << " " << dx;
      EXPECT_EQ(cv.at(43 + dx, 23 + dy), kBlue) << what << " " << dx;
      win::POINT origin{};
      win::GetViewportOrgEx(cv.dc, &origin);
      EXPECT_EQ(origin.x, 0) << what;  // the mapping is put back
      EXPECT_EQ(win::GetMapMode(cv.dc), win::MM_TEXT) << what;
    }
  }
};

TEST_F(PicCacheTest, IconPictureDrawnScaledAsBitmapOrPlayedBack) {
  for (int as_bitmap : {1, 0}) {
    GfxPicCache cache;
    ASSERT_EQ(gfx_pic_cache_open(icon, &cache, as_bitmap), 1);
    // A bitmap needs the record no more; a kept picture holds it.
    EXPECT_EQ(rm_record_held(record), !as_bitmap) << as_bitmap;
    expect_drawn(&cache, as_bitmap ? "bitmap" : "played back", as_bitmap ? 0 : 1);
    gfx_pic_cache_close(&cache);
    EXPECT_FALSE(rm_record_held(record));
    gfx_pic_cache_close(&cache);  // closing twice does nothing
  }
  // The bitmap keeps the picture when the record goes.
  GfxPicCache cache;
  ASSERT_EQ(gfx_pic_cache_open(icon, &cache, 1), 1);
  ASSERT_EQ(rm_delete_record(record), 0);
  expect_drawn(&cache, "record deleted");
  gfx_pic_cache_close(&cache);
}

TEST_F(PicCacheTest, PictureAtHandCachedLikeAnIcons) {
  win::HGLOBAL h = picture();
  for (int as_bitmap : {1, 0}) {
    GfxPicCache cache;
    ASSERT_EQ(gfx_pic_cache_load(h, 1, 0, &cache, as_bitmap), 1);
    expect_drawn(&cache, as_bitmap ? "bitmap" : "played back", as_bitmap ? 0 : 1);
    gfx_pic_cache_close(&cache);
  }
  mem_free(h);
}

TEST_F(PicCacheTest, NothingToDrawLeavesTheCacheEmptyAndNothingHeld) {
  GfxPicCache cache;
  const IconId bare = nd_create_icon(1, ND_DISPLAY, "no picture", 0);
  const IconId damaged = nd_create_icon(1, ND_DISPLAY, "damaged", 0);
  const RecordId bad = nd_new_graphics_record(damaged);
  ASSERT_EQ(put(bad, 52, pig_test::Bytes(40, 0x5A)), 0);
  for (int as_bitmap : {1, 0}) {
    EXPECT_EQ(gfx_pic_cache_open(0, &cache, as_bitmap), 0);
    EXPECT_EQ(gfx_pic_cache_open(bare, &cache, as_bitmap), 0);
    EXPECT_EQ(gfx_pic_cache_open(damaged, &cache, as_bitmap), 0);
    EXPECT_FALSE(rm_record_held(bad));
    EXPECT_EQ(gfx_pic_cache_load(win::HGLOBAL(), 1, 0, &cache, as_bitmap), 0);
    EXPECT_EQ(cache.bitmap, win::HBITMAP());
    EXPECT_EQ(cache.picture, win::HGLOBAL());
    // Drawing an empty cache draws nothing.
    display_test::Canvas cv(20, 20);
    const win::RECT at{0, 0, 20, 20};
    gfx_pic_cache_draw(cv.dc, &at, &cache);
    EXPECT_EQ(cv.count(0xFFFFFF), 400);
    gfx_pic_cache_close(&cache);
  }
  // A picture with empty recorded bounds has nothing to show.
  win::HGLOBAL h = picture();
  const win::RECT empty{10, 10, 10, 30};
  pig_set_recorded_bounds(h, 1, &empty);
  EXPECT_EQ(gfx_pic_cache_load(h, 1, 0, &cache, 1), 0);
  mem_free(h);
}

}  // namespace
