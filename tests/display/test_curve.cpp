// Motion paths: the geometry of straight runs and arcs, walking the path,
// nearest points, hit testing, bounds, stored points and their byte order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/curve.h"
#include "display_test_util.h"
#include "frame/fixed.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/iconprop.h"
#include "store/ndswap.h"
#include "win/user_testing.h"

namespace {

// Checks motion paths from points to queries: points go in by hand or as stored 32-byte records,
// the module derives the segments' geometry, and positions, nearest points, hits, bounds and
// drawing are compared with figures worked out by hand. Points and segments count from 1, and
// fractions of a path run from 0 to 0x10000. Edits mark the geometry as changed, so curve_update
// has to run before lengths or arcs are read. Import keeps stored geometry unless it is damaged.
struct P {
  int x, y, curve;
};

// A path of the given points, its geometry brought up to date.
struct Path {
  MotionPath path{};
  explicit Path(const std::vector<P>& points) {
    EXPECT_EQ(curve_init(&path), 1);
    for (const P& p : points) EXPECT_EQ(curve_insert_point(&path, path.count + 1, p.x, p.y, p.curve), 1);
    curve_update(&path);
  }
  ~Path() { curve_free(&path); }
  // Points count from 1, so point 2 starts 32 bytes in. Fetch the address again after an edit
  // instead of keeping it.
  const uint8_t* point(int index) const {
    return static_cast<const uint8_t*>(mem_deref(path.points)) + (index - 1) * CURVE_POINT_SIZE;
  }
  // A segment's geometry sits in the record of the point it starts at, so the last record
  // describes no segment. The fields are signed 16-bit values at fixed byte offsets.
  int straight(int i) const { return le_get16s(point(i) + 6); }
  int cx(int i) const { return le_get16s(point(i) + 16); }
  int cy(int i) const { return le_get16s(point(i) + 18); }
  int radius(int i) const { return le_get16s(point(i) + 20); }
  int length(int i) const { return le_get16s(point(i) + 30); }
};

double dist(win::POINT a, int x, int y) {
  return std::hypot(a.x - x, a.y - y);
}

TEST(MotionPath, StraightPathsMeasureTheirPointDistances) {
  Path p({{0, 0, 0}, {100, 0, 0}, {100, 50, 0}});
  EXPECT_EQ(+p.path.length, 150);
  EXPECT_EQ(p.straight(1), 1);
  EXPECT_EQ(+p.length(2), 50);
  const win::POINT half = curve_point_at(&p.path, 0x8000);
  EXPECT_EQ(half.x, 75);
  EXPECT_EQ(half.y, 0);
  const win::POINT end = curve_point_at(&p.path, 0x10000);
  EXPECT_EQ(end.x, 100);
  EXPECT_EQ(end.y, 50);
  // The 100 of segment 1 plus 25 into segment 2 make 125 of 150, or 54613 after the division drops
  // its remainder.
  EXPECT_EQ(curve_fraction_in_segment(&p.path, 100, 25, 2), (125 * 65536) / 150);
  EXPECT_EQ(curve_fraction_in_segment(&p.path, 50, 0, 0), (50 * 65536) / 150) << "segment 0 counts as 1";
}

// At -60 degrees the circle gives x = 100 - 86.6 and y = 100 + 50, stored as (13, 150); that
// rounding is why the checks allow a tolerance. Only the middle point has the curve flag, yet the
// segments on both sides bend.
TEST(MotionPath, ACurvePointBetweenCornersOnACircleGivesTwoArcsOfIt) {
  // Centre (100, 100), radius 100, at -60, 0 and 60 degrees (0 is down).
  Path p({{13, 150, 0}, {100, 200, 1}, {187, 150, 0}});
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(p.straight(i), 0) << i;
    EXPECT_NEAR(p.radius(i), 100, 3) << i;
    EXPECT_NEAR(p.cx(i), 100, 3) << i;
    EXPECT_NEAR(p.cy(i), 100, 3) << i;
  }
  // A sixth of the circle's length, twice.
  EXPECT_NEAR(+p.path.length, 2 * M_PI * 100 / 3, 4);
  // Walking the path stays on the circle and passes the middle point halfway.
  for (int32_t t = 0; t <= 0x10000; t += 0x1000) {
    const win::POINT at = curve_point_at(&p.path, t);
    EXPECT_NEAR(dist(at, 100, 100), 100, 3) << t;
  }
  const win::POINT half = curve_point_at(&p.path, 0x8000);
  EXPECT_NEAR(half.x, 100, 2);
  EXPECT_NEAR(half.y, 200, 2);
  // The fraction at a point of the second arc reads back.
  const win::POINT at = curve_point_at(&p.path, 0xC000);
  // 0xC000 is the middle of the second arc. The point was rounded to whole pixels, so the fraction
  // may miss by 0x300, about 2.5 pixels here.
  EXPECT_NEAR(curve_fraction_in_segment(&p.path, at.x, at.y, 2), 0xC000, 0x300);
}

TEST(MotionPath, ATurnUnderThreeDegreesStaysStraight) {
  // Rising 2 over 100 is 1.15 degrees, so up and down again turns by 2.3 and the curve flag has no
  // effect. With 8 over 100 the turn is about 9.1 degrees.
  Path gentle({{0, 0, 0}, {100, 2, 1}, {200, 0, 0}});
  EXPECT_EQ(gentle.straight(1), 1);
  EXPECT_EQ(gentle.straight(2), 1);
  Path sharper({{0, 0, 0}, {100, 8, 1}, {200, 0, 0}});
  EXPECT_EQ(sharper.straight(1), 0);
}

TEST(MotionPath, ShortPathsAnswerWhatTheyHave) {
  Path empty({});
  EXPECT_EQ(curve_point_at(&empty.path, 0x8000).x, 0);
  win::RECT b{1, 1, 1, 1};
  curve_bounds(&empty.path, &b);
  EXPECT_TRUE(b.left == 0 && b.right == 0);
  Path one({{30, 40, 0}});
  for (int32_t t : {0, 0x4000, 0x10000}) {
    const win::POINT at = curve_point_at(&one.path, t);
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);
  }
  Path zero({{10, 10, 0}, {10, 10, 0}});
  EXPECT_EQ(+zero.path.length, 0);
  // With no length to divide by, the answer is the end of the path, 0x10000. A single point and a
  // segment number past the last get the same.
  EXPECT_EQ(curve_fraction_in_segment(&zero.path, 10, 10, 1), 0x10000);
  EXPECT_EQ(curve_fraction_in_segment(&one.path, 30, 40, 1), 0x10000);
  Path two({{0, 0, 0}, {10, 0, 0}});
  EXPECT_EQ(curve_fraction_in_segment(&two.path, 5, 0, 2), 0x10000) << "no segment 2";
}

TEST(MotionPath, HitsOnPointsWithinFiveAndOnSegmentsWithinThree) {
  Path p({{0, 0, 0}, {100, 0, 0}});
  // Result 0 is a point, 1 a segment and 2 a miss. Both limits are strict: (3, 3) has squared
  // distance 18, under 25, while (3, 4) reaches 25 and is also 4 away from the line.
  struct {
    int x, y, result, index;
  } cases[] = {
      {3, 3, 0, 1},    // squared distance 18
      {3, 4, 2, 0},    // exactly 5 from the point, 4 from the line
      {97, -4, 2, 0},  // likewise from the end
      {50, 2, 1, 1},   // 2 from the segment
      {50, 3, 2, 0},   // exactly 3
      {-6, 0, 2, 0},
  };
  for (const auto& c : cases) {
    int index = 0;
    win::POINT at{};
    EXPECT_EQ(curve_hit(&p.path, c.x, c.y, &index, &at), c.result) << c.x << "," << c.y;
    if (c.result != 2) {
      EXPECT_EQ(index, c.index) << c.x << "," << c.y;
    }
    if (c.result == 1) {
      EXPECT_EQ(at.x, 50);
    }
  }
}

TEST(MotionPath, FollowingWalksFromSegmentToSegment) {
  Path p({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
  int segment = 1;
  win::POINT at{};
  // The segment is both input and output: the search starts there and walks on. On segment 1 the
  // point projects to x = 110, past the end at 100, so segment 2 answers with y = 60. The result
  // is 1 on the path, 0 before its start and 2 beyond its end.
  EXPECT_EQ(curve_nearest_point(&p.path, 110, 60, &segment, &at), 1);
  EXPECT_EQ(segment, 2);
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 60);
  EXPECT_EQ(curve_nearest_point(&p.path, -20, 130, &segment, &at), 2) << "beyond the end";
  EXPECT_EQ(segment, 3);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 100);
  // Walking back from the last segment to the joint where the point turns.
  segment = 3;
  // The point lies before the start of segments 3 and 2 but past the end of segment 1. Neither
  // side of the joint takes it, so the joint (100, 0) is the answer and the result stays 1.
  EXPECT_EQ(curve_nearest_point(&p.path, 120, -20, &segment, &at), 1);
  EXPECT_EQ(segment, 1);
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(curve_nearest_point(&p.path, -20, -5, &segment, &at), 0) << "before the start";
  EXPECT_EQ(segment, 1);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  segment = 9;  // clamped to the last segment
  EXPECT_EQ(curve_nearest_point(&p.path, 50, 110, &segment, &at), 1);
  EXPECT_EQ(segment, 3);
  Path one({{5, 5, 0}});
  EXPECT_EQ(curve_nearest_point(&one.path, 7, 8, &segment, &at), 2);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(segment, 1);
  // The nearest point of the whole path, and the nearest vertex.
  EXPECT_EQ(curve_nearest_on_path(&p.path, 40, 90, &at), 3);
  EXPECT_EQ(at.y, 100);
  EXPECT_EQ(curve_nearest_vertex(&p.path, 90, 95), 3);
}

TEST(MotionPath, BoundsHoldThePointSquaresAndTheWholeCircleOfArcs) {
  Path straight({{20, 30, 0}, {60, 35, 0}});
  win::RECT b{};
  curve_bounds(&straight.path, &b);
  // Each point counts as a square reaching 10 to every side, so 20 to 60 across becomes 10 to 70.
  EXPECT_EQ(+b.left, 10);
  EXPECT_EQ(+b.top, 20);
  EXPECT_EQ(+b.right, 70);
  EXPECT_EQ(+b.bottom, 45);
  Path arc({{13, 150, 0}, {100, 200, 1}, {187, 150, 0}});
  curve_bounds(&arc.path, &b);
  // The arcs themselves never rise above y = 150, but the bounds take in the full circle, whose
  // top is near 0.
  EXPECT_LE(+b.top, 100 - 97);
  EXPECT_GE(+b.bottom, 200);
}

TEST(MotionPath, SegmentsDrawAsLinesAndArcs) {
  win::test::reset_user();
  Path p({{2, 5, 0}, {30, 5, 0}});
  display_test::Canvas cv(220, 220);
  win::SelectObject(cv.dc, win::GetStockObject(win::BLACK_PEN));
  curve_draw_segments(cv.dc, &p.path);
  EXPECT_EQ(cv.at(10, 5), 0u);
  EXPECT_EQ(cv.at(10, 6), 0xFFFFFFu);
  cv.clear(0xFFFFFF);
  Path arc({{13, 150, 0}, {100, 200, 1}, {187, 150, 0}});
  curve_draw_segments(cv.dc, &arc.path);
  // The arcs run through the bottom of the circle, not across its chord.
  const win::RECT ink = cv.ink();
  EXPECT_GE(+ink.bottom, 198);
  EXPECT_EQ(cv.at(100, 150), 0xFFFFFFu);
  int dark_near_bottom = 0;
  // The computed arc may be a few pixels off the true circle, so any black pixel in a small window
  // around (100, 200) will do.
  for (int x = 95; x <= 105; ++x)
    for (int y = 196; y <= 202; ++y) dark_near_bottom += cv.at(x, y) == 0;
  EXPECT_GT(dark_near_bottom, 0);
}

// Stored points: their byte order, and geometry that cannot be trusted.
TEST(StoredPath, ByteOrderSwapsEachFieldAsItsUnit) {
  uint8_t block[64];
  // Each byte holds its own offset, so a value after the swap tells where it came from: 19 at
  // offset 16 means bytes 16 to 19 were reversed as one unit.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i);
  uint8_t swapped[64];
  std::memcpy(swapped, block, 64);
  curve_swap_points(swapped, 64);
  // The x/y pair is one 4-byte unit; the flags are 2 bytes each.
  const uint8_t head[8] = {3, 2, 1, 0, 5, 4, 7, 6};
  EXPECT_EQ(std::memcmp(swapped, head, 8), 0);
  EXPECT_EQ(swapped[16], 19) << "the centre pair too";
  EXPECT_EQ(swapped[30], 31);
  EXPECT_EQ(swapped[32 + 0], 35) << "every point";
  curve_swap_points(swapped, 64);
  EXPECT_EQ(std::memcmp(swapped, block, 64), 0);
}

TEST(StoredPath, DamagedGeometryIsComputedAgainOnImport) {
  Path good({{13, 150, 0}, {100, 200, 1}, {187, 150, 0}});
  uint32_t size = 0;
  win::HGLOBAL stored = curve_export_points(&good.path, &size);
  ASSERT_EQ(size, 96u);
  struct {
    const char* what;
    int point, at;
    int16_t value;
  } damage[] = {
      {"a negative length", 1, 30, -400},
      {"an arc of radius 0", 2, 20, 0},
      {"an arc of a negative radius", 1, 20, -5},
  };
  for (const auto& d : damage) {
    win::HGLOBAL copy = mem_dup(stored);
    auto* p = static_cast<uint8_t*>(mem_deref(copy));
    le_put16(p + (d.point - 1) * CURVE_POINT_SIZE + d.at, static_cast<uint16_t>(d.value));
    // Taken after the damage, to show that the repair leaves the block passed in alone. That block
    // stays with the caller, who frees it separately from the path.
    std::vector<uint8_t> before(p, p + size);
    MotionPath m{};
    ASSERT_EQ(curve_init(&m), 1);
    ASSERT_EQ(curve_import_points(&m, copy, size), 1);
    EXPECT_EQ(+m.length, good.path.length) << d.what;
    for (int32_t t = 0; t <= 0x10000; t += 0x2000)
      EXPECT_NEAR(dist(curve_point_at(&m, t), 100, 100), 100, 3) << d.what << " " << t;
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), before) << "the stored form is left as it was";
    curve_free(&m);
    mem_free(copy);
  }
  // Sound geometry is kept as stored.
  MotionPath m{};
  ASSERT_EQ(curve_init(&m), 1);
  ASSERT_EQ(curve_import_points(&m, stored, size), 1);
  EXPECT_EQ(+m.changed, 0);
  EXPECT_EQ(+m.length, good.path.length);
  curve_free(&m);
  mem_free(stored);
}

TEST(MotionPath, EditingMarksTheGeometryChanged) {
  Path p({{0, 0, 0}, {100, 0, 0}});
  EXPECT_EQ(curve_insert_point(&p.path, 4, 5, 5, 0), 0) << "beyond count + 1";
  ASSERT_EQ(curve_insert_point(&p.path, 2, 50, 40, 1), 1);
  EXPECT_EQ(+p.path.changed, 1);
  EXPECT_EQ(curve_get_curve_flag(&p.path, 2), 1);
  EXPECT_TRUE(curve_update(&p.path));
  EXPECT_FALSE(curve_update(&p.path));
  EXPECT_EQ(p.straight(1), 0);
  curve_set_curve_flag(&p.path, 2, 0);
  curve_set_point(&p.path, 2, 50, 0);
  curve_update(&p.path);
  EXPECT_EQ(+p.path.length, 100);
  // Deleting point 2 moves the last point down into its place, so x = 100 is then read at index 2.
  curve_delete_point(&p.path, 2);
  EXPECT_EQ(+p.path.count, 2);
  EXPECT_EQ(curve_get_point(&p.path, 2).x, 100);
  EXPECT_EQ(curve_get_point(&p.path, 3).x, 0) << "beyond count";
}

}  // namespace

namespace {

// Found by the stored-path fuzz target: stored arc angles near the ends of
// their range overflowed the nearest-point arithmetic.
TEST(StoredPath, ArcAnglesAtTheEndsOfTheirRangeAreSafe) {
  // Two records, (0, 0) and (30, 40), which lie 50 apart. The zero at offset 6 declares the first
  // segment an arc although its points have no curve flag.
  std::vector<uint8_t> stored(64, 0);
  uint8_t* p = stored.data();
  le_put16(p, 0);
  le_put16(p + 2, 0);
  le_put16(p + 20, 100);          // radius
  // This is 15 below the largest signed 32-bit value, so adding even a small angle to it leaves
  // the range.
  le_put32(p + 22, 0x7FFFFFF0u);  // start
  le_put32(p + 26, 0x7FFFFFF0u);  // sweep of many turns
  le_put16(p + 30, 50);
  le_put16(p + 32, 30);
  le_put16(p + 34, 40);
  win::HGLOBAL h = mem_new_copy(stored.data(), 64);
  MotionPath m{};
  ASSERT_EQ(curve_init(&m), 1);
  ASSERT_EQ(curve_import_points(&m, h, 64), 1);
  EXPECT_EQ(le_get16(static_cast<const uint8_t*>(mem_deref(m.points)) + 6), 1)
      << "a sweep beyond a whole turn is damage: computed again as a line";
  EXPECT_EQ(+m.length, 50);
  int index = 0, segment = 1;
  win::POINT at{};
  EXPECT_EQ(curve_hit(&m, 15, 20, &index, &at), 1);
  EXPECT_EQ(curve_nearest_point(&m, 15, 20, &segment, &at), 1);
  // A sound sweep with a start at the end of the range is followed as stored.
  le_put32(p + 26, static_cast<uint32_t>(-FX_HALF_PI));
  le_put32(p + 22, 0x7FFFFFF0u);
  win::HGLOBAL h2 = mem_new_copy(stored.data(), 64);
  ASSERT_EQ(curve_import_points(&m, h2, 64), 1);
  // Unchanged means the extreme start angle is still in use, so the four queries below work on the
  // stored arc. Their results are deliberately not compared.
  EXPECT_EQ(+m.changed, 0);
  curve_hit(&m, 500, -300, &index, &at);
  curve_nearest_point(&m, -400, 20, &segment, &at);
  curve_point_at(&m, 0x8000);
  curve_fraction_in_segment(&m, 10, 10, 1);
  curve_free(&m);
  mem_free(h);
  mem_free(h2);
}

}  // namespace

namespace {

TEST(StoredPath, TheStoresByteOrderHookSwapsTag15) {
  // The hook tables are shared by the whole process. Copies are put back at the end so later tests
  // find them as they were.
  const NdSwapHooks saved = nd_swap_hooks();
  const IpropListHooks saved_list = iprop_list_hooks();
  curve_install_hooks();
  ASSERT_TRUE(nd_swap_hooks().curve);
  uint8_t point[32] = {1, 2, 3, 4};
  EXPECT_EQ(nd_swap_hooks().curve(point, 32, 1), 0);
  EXPECT_EQ(point[0], 4);
  EXPECT_EQ(point[3], 1);
  // The path properties' geometry is this module's, arcs included.
  std::vector<uint8_t> pts(96, 0);
  const int16_t xy[3][3] = {{13, 150, 0}, {100, 200, 1}, {187, 150, 0}};
  for (int i = 0; i < 3; ++i) {
    le_put16(&pts[32 * i], static_cast<uint16_t>(xy[i][0]));
    le_put16(&pts[32 * i + 2], static_cast<uint16_t>(xy[i][1]));
    le_put16(&pts[32 * i + 4], static_cast<uint16_t>(xy[i][2]));
  }
  // Takes the number of records, not bytes. The flag at offset 6 was 0 beforehand, so the radius
  // is what shows that the geometry was computed.
  iprop_list_hooks().path_geometry(pts.data(), 3);
  EXPECT_EQ(le_get16(&pts[6]), 0);
  EXPECT_NEAR(le_get16s(&pts[20]), 100, 3);
  nd_swap_hooks() = saved;
  iprop_list_hooks() = saved_list;
}

}  // namespace
