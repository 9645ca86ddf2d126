// Hit geometry: the tolerance square against lines, rectangles, ellipses and
// polygons at the edge of a hit, and the distance helpers.
#include <gtest/gtest.h>

#include "display/dist.h"
#include "display/hittest.h"

namespace {

// The 4 by 4 square the objects use, centred on (x, y).
win::RECT square_at(int32_t x, int32_t y) {
  return win::RECT{x - 2, y - 2, x + 2, y + 2};
}

TEST(HitSegment, TheToleranceSquareReachesThreePixels) {
  struct Case {
    win::POINT centre;
    int hit;
  } cases[] = {
      {{50, 0}, -1},
      {{50, -3}, -1},
      {{50, -4}, 0},
      {{50, -10}, 0},
      // Below, the band's edge itself still counts (the test is k < k2).
      {{50, 3}, -1},
      {{50, 4}, -1},
      {{50, 5}, 0},
      {{130, 0}, 0},
  };
  for (const Case& c : cases) {
    win::RECT sq = square_at(c.centre.x, c.centre.y);
    EXPECT_EQ(hit_segment(&sq, {0, 0}, {100, 0}, 1), c.hit) << c.centre.x << "," << c.centre.y;
  }
  // A vertical segment runs the test along its own axis.
  win::RECT left_of = square_at(-3, 50), far_left = square_at(-4, 50);
  EXPECT_EQ(hit_segment(&left_of, {0, 0}, {0, 100}, 1), -1);
  EXPECT_EQ(hit_segment(&far_left, {0, 0}, {0, 100}, 1), 0);
  // A thicker pen widens the band by half its width.
  win::RECT above5 = square_at(50, -5);
  EXPECT_EQ(hit_segment(&above5, {0, 0}, {100, 0}, 4), -1);
}

TEST(HitRect, OutlineBandAndFill) {
  win::RECT r{0, 0, 100, 60};
  struct Case {
    win::POINT centre;
    int filled;
    int hit;
  } cases[] = {
      {{50, 30}, 1, 1},                                       // inside, filled
      {{50, 30}, 0, 0},                                       // inside, outline only
      {{0, 30}, 0, 1},                                        // on the left edge
      {{99, 30}, 0, 1},  {{50, 1}, 0, 1}, {{104, 30}, 0, 0},  // beyond the right edge
      {{102, 30}, 0, 1},                                      // the square still touches the edge
  };
  for (const Case& c : cases) {
    win::RECT sq = square_at(c.centre.x, c.centre.y);
    EXPECT_EQ(hit_rect(&sq, &r, 1, 1, c.filled), c.hit) << c.centre.x << "," << c.centre.y << " " << c.filled;
  }
}

TEST(HitEllipse, EdgePointsCountAsInside) {
  win::RECT r{0, 0, 100, 50};
  struct Case {
    win::POINT p;
    int inside;
  } cases[] = {
      {{50, 25}, -1}, {{100, 25}, -1}, {{0, 25}, -1}, {{50, 0}, -1},
      {{50, 50}, -1}, {{101, 25}, 0},  {{95, 45}, 0}, {{-1000000, 25}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hit_in_ellipse(c.p, &r), c.inside) << c.p.x << "," << c.p.y;
  // Large ellipses are scaled down without their products wrapping.
  win::RECT big{0, 0, 512, 512};
  EXPECT_EQ(hit_in_ellipse({256, 256}, &big), -1);
  EXPECT_EQ(hit_in_ellipse({0, 0}, &big), 0);
  win::RECT huge{-100000, -100000, 100000, 100000};
  EXPECT_EQ(hit_in_ellipse({0, 99000}, &huge), -1);
  EXPECT_EQ(hit_in_ellipse({80000, 80000}, &huge), 0);
}

TEST(HitOval, BandAndFill) {
  win::RECT b{0, 0, 100, 100};
  win::RECT centre = square_at(50, 50), edge = square_at(1, 50), out = square_at(-10, 50);
  EXPECT_EQ(hit_oval(&centre, &b, 1, 1, 1), 1);
  EXPECT_EQ(hit_oval(&centre, &b, 1, 1, 0), 0);
  EXPECT_EQ(hit_oval(&edge, &b, 1, 1, 0), 1);
  EXPECT_EQ(hit_oval(&out, &b, 1, 1, 1), 0);
}

TEST(HitPolygon, ClosedIsHitInsideOpenOnlyNearItsEdges) {
  win::POINT sq[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  win::RECT bounds{0, 0, 100, 100};
  int edge = -1;
  win::RECT middle = square_at(50, 50);
  EXPECT_EQ(hit_polygon(&middle, 4, sq, &bounds, 1, 1, &edge), 1);
  EXPECT_EQ(edge, 0);
  EXPECT_EQ(hit_polygon(&middle, 4, sq, &bounds, 1, 0, &edge), 0);
  // Near the closing edge (point 3 back to point 0): only the closed form has it.
  win::RECT left = square_at(1, 50);
  EXPECT_EQ(hit_polygon(&left, 4, sq, &bounds, 1, 1, &edge), 1);
  EXPECT_EQ(edge, 3);
  EXPECT_EQ(hit_polygon(&left, 4, sq, &bounds, 1, 0, &edge), 0);
  win::RECT right = square_at(99, 50);
  EXPECT_EQ(hit_polygon(&right, 4, sq, &bounds, 1, 0, &edge), 1);
  EXPECT_EQ(edge, 1);
  win::RECT outside = square_at(150, 50);
  EXPECT_EQ(hit_polygon(&outside, 4, sq, &bounds, 1, 1, &edge), 0);
  // A concave polygon: the notch is outside.
  win::POINT u[] = {{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}};
  win::RECT notch = square_at(50, 30), body = square_at(50, 85);
  EXPECT_EQ(hit_polygon(&notch, 8, u, &bounds, 1, 1, &edge), 0);
  EXPECT_EQ(hit_polygon(&body, 8, u, &bounds, 1, 1, &edge), 1);
}

TEST(HitOrientation, TurnsAndCollinearCases) {
  struct Case {
    win::POINT p, q, r;
    int expected;
  } cases[] = {
      {{0, 0}, {10, 0}, {5, 5}, 1},    {{0, 0}, {10, 0}, {5, -5}, -1},   {{0, 0}, {10, 0}, {-5, 0}, -1},
      {{0, 0}, {10, 0}, {20, 0}, 1},   {{0, 0}, {10, 0}, {0, 0}, 0},     {{0, 0}, {10, 10}, {5, 5}, 0},
      {{0, 0}, {10, 10}, {20, 20}, 1}, {{0, 0}, {10, 10}, {-1, -1}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(hit_orientation(c.p, c.q, c.r), c.expected);
  EXPECT_EQ(hit_segments_cross({0, 0}, {10, 10}, {10, 10}, {20, 0}), 1);  // shared end point
  EXPECT_EQ(hit_segments_cross({0, 0}, {10, 10}, {0, 10}, {10, 0}), 1);
  EXPECT_EQ(hit_segments_cross({0, 0}, {10, 0}, {0, 5}, {10, 5}), 0);
}

TEST(HitHelpers, TopPointSlopeAndTouch) {
  win::POINT pts[] = {{5, 3}, {2, 1}, {1, 1}, {9, 4}};
  EXPECT_EQ(hit_top_point(pts, 4), 2);
  EXPECT_EQ(hit_top_point(pts, 0), 0x7FFF);
  EXPECT_EQ(hit_slope({0, 0}, {2, 1}), 32768);
  EXPECT_EQ(hit_slope({3, 0}, {3, 9}), 0);
  EXPECT_EQ(hit_slope({0, 0}, {1, 100000}), INT32_MAX);
  win::RECT sq{10, 10, 14, 14}, edge{14, 0, 20, 10}, apart{15, 0, 20, 9};
  EXPECT_EQ(hit_touch(&sq, &edge), 1);
  EXPECT_EQ(hit_touch(&sq, &apart), 0);
  // A rectangle symmetric about y = 0 is hit only where it lies.
  win::RECT sym{100, -5, 110, 5};
  EXPECT_EQ(hit_touch(&sq, &sym), 0);
}

TEST(Distances, BetweenSquaredAndFoot) {
  EXPECT_EQ(dist_between(0, 0, 3, 4), 5);
  EXPECT_EQ(dist_between(0, 0, 1, 1), 1);
  EXPECT_EQ(dist_between(7, 7, 7, 7), 0);
  EXPECT_EQ(dist_between(-2000000000, 0, 2000000000, 0), INT32_MAX);
  EXPECT_EQ(dist_squared(1, 2, 4, 6), 25);
  EXPECT_EQ(dist_squared(-2000000000, -2000000000, 2000000000, 2000000000), INT64_MAX);  // saturates
  struct Case {
    win::POINT a, b, p, foot;
  } cases[] = {
      {{0, 0}, {10, 10}, {5, 5}, {5, 5}},
      {{0, 2}, {10, 2}, {5, 5}, {5, 2}},
      {{3, 0}, {3, 10}, {8, 4}, {3, 4}},
      {{0, 0}, {10, 10}, {10, 0}, {5, 5}},
  };
  for (const Case& c : cases) {
    win::POINT f = dist_foot(c.a, c.b, c.p);
    EXPECT_EQ(f.x, c.foot.x);
    EXPECT_EQ(f.y, c.foot.y);
  }
}

}  // namespace
