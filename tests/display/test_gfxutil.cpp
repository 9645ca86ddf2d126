// Shape geometry: insets for the pen, line and polygon bounds, arrowhead
// lengths, placement and thresholds, and the areas that lines cover.
#include <gtest/gtest.h>

#include <cstring>

#include "display/gfxutil.h"

namespace {

// Compares the four edges exactly and returns a plain bool, so a failing EXPECT_TRUE shows no
// coordinates unless the caller streams them itself, as the pen inset test does.
bool same(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ShapeStyle, DefaultsOfANewStyle) {
  ShapeStyle s;
  // Filling the style with a non-zero byte first makes a field that gfx_shape_init leaves unset
  // show up as garbage; on zeroed memory the fields expected to be 0 would pass by chance.
  std::memset(&s, 0xAB, sizeof s);
  gfx_shape_init(&s);
  EXPECT_EQ(s.mode, 4);
  EXPECT_EQ(s.attr_a, 1);
  EXPECT_EQ(s.attr_b, 0);
  EXPECT_EQ(s.arrowheads, 0);
  EXPECT_EQ(s.fill_on, 1);
  EXPECT_EQ(uint32_t{s.fill_fg}, 0u);
  EXPECT_EQ(uint32_t{s.fill_bg}, 0xFFFFFFu);
  EXPECT_TRUE(gfx_pattern_is_solid(s.fill_pattern));
  EXPECT_EQ(s.line_on, 1);
  EXPECT_EQ(s.pen_width, 1);
  EXPECT_EQ(s.pen_height, 1);
  EXPECT_EQ(uint32_t{s.line_color}, 0u);
  EXPECT_EQ(s.line_bg, 0xFFFFFFu);
  EXPECT_FALSE(gfx_pattern_is_clear(s.line_pattern));
}

TEST(ShapeGeometry, InsetForThePen) {
  struct Case {
    int16_t line_on, pen_height;
    win::RECT out;
  } cases[] = {
      {1, 1, {0, 0, 10, 10}}, {0, 1, {0, 0, 11, 11}}, {1, 4, {2, 2, 9, 9}},
      {1, 3, {1, 1, 9, 9}},   {1, 2, {1, 1, 10, 10}}, {0, 7, {0, 0, 11, 11}},
  };
  // The pen width keeps its default of 1 throughout, so the height alone drives the inset on both
  // axes. With the line on, left and top move in by height / 2 and right and bottom by (height -
  // 1) / 2: height 4 turns 0,0,10,10 into 2,2,9,9. With the line off the height is ignored, and
  // right and bottom grow by 1.
  for (const Case& c : cases) {
    ShapeStyle s;
    gfx_shape_init(&s);
    s.line_on = c.line_on;
    s.pen_height = c.pen_height;
    win::RECT r{0, 0, 10, 10};
    gfx_inset_for_pen(&s, &r);
    EXPECT_TRUE(same(r, c.out)) << c.line_on << " " << c.pen_height << ": " << r.left << "," << r.top << ","
                                << r.right << "," << r.bottom;
  }
}

TEST(ShapeGeometry, LineAndPolygonBounds) {
  win::RECT r;
  // End points may come in either order. The smaller coordinates move out by pen / 2 and the
  // larger by (pen + 1) / 2, so pen 1 gives right 20 + 1 = 21 and pen 4 gives 20 + 2 = 22.
  gfx_line_bounds(&r, {20, 30}, {10, 5}, 1, 0);
  EXPECT_TRUE(same(r, {10, 5, 21, 31}));
  gfx_line_bounds(&r, {10, 10}, {20, 10}, 4, 0);
  EXPECT_TRUE(same(r, {8, 8, 22, 12}));
  gfx_line_bounds(&r, {10, 10}, {20, 10}, 1, GFX_ARROW_END);
  EXPECT_TRUE(same(r, {5, 5, 26, 16}));  // grown again by 20 / 4
  gfx_line_bounds(&r, {10, 10}, {20, 10}, 4, GFX_ARROW_START);
  EXPECT_TRUE(same(r, {-2, -2, 32, 22}));  // and by (4 * 5 + 20) / 4
  win::POINT pts[] = {{5, 7}, {-3, 2}, {8, 12}};
  // The third argument is the point count and the last the pen. Pen 3 takes x from -3..8 to
  // -4..10, and pen 2 to -4..9.
  gfx_poly_bounds(&r, pts, 3, 3);
  EXPECT_TRUE(same(r, {-4, 1, 10, 14}));
  gfx_poly_bounds(&r, pts, 3, 2);
  EXPECT_TRUE(same(r, {-4, 1, 9, 13}));
}

TEST(ShapeArrows, LengthsByPenWidth) {
  // Pairs of pen width and arrow length. The steps are uneven (19 to 21, then 21 to 24), so a
  // simple linear formula would not reproduce them.
  const int32_t expected[][2] = {{1, 10}, {2, 13}, {3, 16}, {4, 19}, {5, 21}, {6, 24}, {10, 34}};
  for (const auto& e : expected) EXPECT_EQ(gfx_arrow_length(e[0]), e[1]) << e[0];
}

TEST(ShapeArrows, DrawnOnlyOnLinesLongEnough) {
  struct Case {
    int32_t length;
    uint8_t arrows;
    int drawn;
  } cases[] = {
      {10, GFX_ARROW_END, 0},
      {11, GFX_ARROW_END, GFX_ARROW_END},
      {10, GFX_ARROW_START, 0},
      {11, GFX_ARROW_START, 1},
      {20, 3, 0},
      {21, 3, 3},
  };
  for (const Case& c : cases) {
    // At pen width 1 an arrow is 10 long, and the line must be strictly longer than its heads
    // together: 11 for one, 21 for two. At 20 with both requested neither is drawn, rather than
    // one of them.
    LinePlan p = gfx_plan_line({0, 0}, {c.length, 0}, 1, c.arrows);
    EXPECT_EQ(p.arrows, c.drawn) << c.length << " " << int(c.arrows);
  }
  // A slanted line is measured by its rounded length: 7,7 is 9.9, so 10.
  EXPECT_EQ(gfx_plan_line({0, 0}, {7, 7}, 1, GFX_ARROW_END).arrows, 0);
  // 8,8 measures 11.3, rounded to 11, which is just over the limit of 10.
  EXPECT_EQ(gfx_plan_line({0, 0}, {8, 8}, 1, GFX_ARROW_END).arrows, GFX_ARROW_END);
}

TEST(ShapeArrows, HeadsAndShortenedEnds) {
  LinePlan p = gfx_plan_line({0, 0}, {100, 0}, 1, GFX_ARROW_START | GFX_ARROW_END);
  ASSERT_EQ(p.arrows, 3);
  // Arrow length 10: the ends move in by 7 pixels.
  EXPECT_EQ(p.start.x, 7);
  EXPECT_EQ(p.end.x, 93);
  EXPECT_EQ(p.end.y, 0);
  // The head: tip at the end, base 11 back, corners 4 to either side.
  const win::POINT end_head[4] = {{100, 0}, {89, 4}, {89, -4}, {100, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.end_head.points[i].x, end_head[i].x) << i;
    EXPECT_EQ(p.end_head.points[i].y, end_head[i].y) << i;
  }
  EXPECT_EQ(p.start_head.points[0].x, 0);
  EXPECT_EQ(p.start_head.points[1].x, 11);
  // A steep line shortens along its major axis.
  win::POINT off = gfx_bresenham_offset({0, 0}, {10, -40}, 7);
  // The 7 steps are counted along y, the longer axis; x follows in proportion, 7 * 10 / 40 = 1.75,
  // rounded to 2.
  EXPECT_EQ(off.y, -7);
  EXPECT_EQ(off.x, 2);
  off = gfx_bresenham_offset({0, 0}, {3, 1}, 10);  // stops at the end point
  EXPECT_EQ(off.x, 3);
  EXPECT_EQ(off.y, 1);
}

TEST(ShapeLines, StraightLinesAreRectangles) {
  // Left and top move back by half the pen, rounded down, while right and bottom lie 3 past the
  // larger coordinate for pen 3 and 2 past it for pen 1. A line of no length therefore still gets
  // a 2 by 2 rectangle.
  win::RECT r = gfx_straight_line_rect({10, 10}, {20, 10}, 3, 3);
  EXPECT_TRUE(same(r, {9, 9, 23, 13}));
  r = gfx_straight_line_rect({5, 30}, {5, 10}, 1, 1);
  EXPECT_TRUE(same(r, {5, 10, 7, 32}));
  r = gfx_straight_line_rect({5, 30}, {5, 30}, 1, 1);  // the single end pixel of a thin line
  EXPECT_TRUE(same(r, {5, 30, 7, 32}));
}

TEST(ShapeLines, ThickLinesSweepTheirPen) {
  win::POINT p[6];
  gfx_thick_line_polygon({20, 20}, {0, 0}, 4, 2, p);  // swapped to go left to right, down
  // Three points around the pen at the upper left end, then three around it at the lower right.
  // The long sides run from 2,-1 to 22,19 and from 19,21 back to -2,0.
  const win::POINT down[6] = {{-2, 0}, {-2, -1}, {2, -1}, {22, 19}, {22, 21}, {19, 21}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p[i].x, down[i].x) << i;
    EXPECT_EQ(p[i].y, down[i].y) << i;
  }
  gfx_thick_line_polygon({0, 20}, {20, 0}, 4, 2, p);
  const win::POINT up[6] = {{1, 21}, {-2, 21}, {-2, 19}, {18, -1}, {22, -1}, {22, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p[i].x, up[i].x) << i;
    EXPECT_EQ(p[i].y, up[i].y) << i;
  }
}

}  // namespace
