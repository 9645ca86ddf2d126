// Tests of rectangles, points and resize handles.
#include <gtest/gtest.h>

#include "frame/rect.h"

namespace {

using win::POINT;
using win::RECT;

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult is_rect(const RECT& got, const RECT& want) {
  if (same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom << ")";
}

TEST(RectTest, CentreTruncatesTowardZero) {
  RECT r{-3, -3, 0, 0};
  POINT c;
  rect_get_center(&r, &c);
  EXPECT_EQ(c.x, -1);
  EXPECT_EQ(c.y, -1);
  RECT s{0, 0, 11, 5};
  POINT p{100, 50};
  rect_center_on(&p, &s);
  EXPECT_TRUE(is_rect(s, {95, 48, 106, 53}));
  rect_move_to(-1, 2, &s);
  EXPECT_TRUE(is_rect(s, {-1, 2, 10, 7}));
}

TEST(RectTest, FromPointsNormalises) {
  RECT r;
  rect_from_points(10, 3, -2, 8, &r);
  EXPECT_TRUE(is_rect(r, {-2, 3, 10, 8}));
}

TEST(RectTest, InsideEmptyTouching) {
  RECT b{0, 0, 100, 100};
  RECT a{0, 0, 100, 100};
  RECT c{10, 10, 101, 20};
  EXPECT_EQ(rect_is_inside(&a, &b), 1);
  EXPECT_EQ(rect_is_inside(&c, &b), 0);
  RECT e1{5, 5, 5, 10};
  RECT e2{5, 10, 6, 9};
  EXPECT_EQ(rect_is_empty(&e1), 1);
  EXPECT_EQ(rect_is_empty(&e2), 1);
  EXPECT_EQ(rect_is_empty(&c), 0);
  RECT t1{0, 0, 10, 10};
  RECT t2{10, 10, 20, 20};
  RECT t3{11, 0, 20, 10};
  EXPECT_EQ(rect_touches(&t1, &t2), 1);
  EXPECT_EQ(rect_touches(&t2, &t1), 1);
  EXPECT_EQ(rect_touches(&t1, &t3), 0);
}

TEST(RectTest, KeepInsideMovesInOrPinsTheTopLeft) {
  struct Case {
    RECT in, want;
  };
  const RECT bounds{0, 0, 100, 100};
  const Case cases[] = {
      {{90, 10, 110, 20}, {80, 10, 100, 20}}, {{-10, 0, 200, 10}, {0, 0, 210, 10}},
      {{-5, -5, 5, 5}, {0, 0, 10, 10}},       {{40, 95, 50, 300}, {40, 0, 50, 205}},
      {{20, 20, 30, 30}, {20, 20, 30, 30}},
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    rect_keep_inside(&r, &bounds);
    EXPECT_TRUE(is_rect(r, c.want));
  }
}

TEST(RectTest, ClipClampsEveryEdge) {
  RECT b{0, 0, 50, 40};
  RECT r{-10, 30, 60, 90};
  EXPECT_EQ(rect_clip_to(&b, &r), &r);
  EXPECT_TRUE(is_rect(r, {0, 30, 50, 40}));
  RECT out{70, -20, 80, -10};
  rect_clip_to(&b, &out);
  EXPECT_TRUE(is_rect(out, {50, 0, 50, 0}));
}

TEST(RectTest, MapScalesBetweenFrames) {
  const RECT src{0, 0, 100, 100};
  const RECT dst{200, 100, 400, 150};
  struct Case {
    RECT in;
    uint32_t flags;
    RECT want;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, 0, {200, 100, 400, 150}},
      {{0, 0, 100, 100}, RECT_MAP_MIRROR_X, {200, 100, 400, 150}},  // the destination itself
      {{0, 0, 100, 100}, RECT_MAP_MIRROR_X | RECT_MAP_MIRROR_Y, {200, 100, 400, 150}},
      {{10, 20, 30, 40}, 0, {220, 110, 260, 120}},
      {{10, 20, 30, 40}, RECT_MAP_MIRROR_X, {340, 110, 380, 120}},
      {{10, 20, 30, 40}, RECT_MAP_MIRROR_Y, {220, 130, 260, 140}},
      {{1, 1, 3, 3}, 0, {202, 100, 206, 102}},  // truncation toward zero
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    rect_map(&r, &src, &dst, c.flags);
    EXPECT_TRUE(is_rect(r, c.want)) << c.flags;
  }
  POINT p{10, 20};
  rect_map_point(&p, &src, &dst, 0);
  EXPECT_EQ(p.x, 220);
  EXPECT_EQ(p.y, 110);
  POINT q{10, 20};
  rect_map_point(&q, &src, &dst, RECT_MAP_MIRROR_X);
  EXPECT_EQ(q.x, 380);
}

TEST(RectTest, MapBetweenZeroSizedFramesKeepsOffsets) {
  const RECT src{50, 50, 50, 50};
  const RECT dst{10, 20, 10, 20};
  RECT r{53, 48, 57, 60};
  rect_map(&r, &src, &dst, 0);
  EXPECT_TRUE(is_rect(r, {13, 18, 17, 30}));
  // A zero-width source onto a wide destination scales by the destination.
  const RECT wide{0, 20, 10, 20};
  RECT s{51, 50, 51, 50};
  rect_map(&s, &src, &wide, 0);
  EXPECT_TRUE(is_rect(s, {10, 20, 20, 20}));
}

TEST(RectTest, HandleRules) {
  struct Quadrant {
    int x2, y2, want;
  };
  for (Quadrant q : {Quadrant{5, 5, 1}, Quadrant{5, -5, 7}, Quadrant{-5, 5, 3}, Quadrant{-5, -5, 5},
                     Quadrant{0, 0, 1}, Quadrant{-1, 0, 3}})
    EXPECT_EQ(rect_line_quadrant(0, 0, q.x2, q.y2), q.want) << q.x2 << "," << q.y2;

  const int opposite[] = {0, 5, 6, 7, 8, 1, 2, 3, 4, 0};
  for (int h = 0; h <= 9; ++h) EXPECT_EQ(rect_opposite_handle(h), opposite[h]) << h;

  struct Delta {
    int handle, x, y;
  };
  // dx 1, dy 2, second dx 30, second dy 40.
  for (Delta d : {Delta{1, 1, 2}, Delta{2, 0, 2}, Delta{3, 30, 2}, Delta{4, 30, 0}, Delta{5, 30, 40},
                  Delta{6, 0, 40}, Delta{7, 1, 40}, Delta{8, 1, 0}, Delta{0, 0, 0}, Delta{9, 0, 0}}) {
    POINT p = rect_handle_delta(1, 2, 30, 40, d.handle);
    EXPECT_EQ(p.x, d.x) << d.handle;
    EXPECT_EQ(p.y, d.y) << d.handle;
  }
}

TEST(RectTest, HandleFlipFlags) {
  struct Case {
    int a, b, handle, c, d, want;
  };
  const Case cases[] = {
      {10, 0, 1, 5, 0, 1},                           // right-side handle dragged left of a
      {10, 0, 1, 10, 0, 0},  {10, 0, 4, 10, 0, 1},   // left-side handle at or right of a
      {10, 0, 4, 9, 0, 0},   {0, 0, 1, -5, 0, 0},    // a = 0: never horizontally
      {0, 10, 6, 0, 20, 2},                          // top handle: b < d
      {0, 10, 2, 0, 10, 2},                          // bottom handle: b >= d
      {0, 10, 2, 0, 11, 0},  {10, 10, 7, 5, 20, 3},  // the corner flips both ways
      {10, 10, 5, 5, 20, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(rect_handle_flip(c.a, c.b, c.handle, c.c, c.d), c.want) << c.handle;
}

}  // namespace
