// Update lists: merging within the margin, joining, copying, coalescing,
// bounds, splitting and the pool's limits.
#include <gtest/gtest.h>

#include <vector>

#include "display/rlist.h"

namespace {

// Each call writes the rectangle of the entry at hand and returns the next one, so the rectangle
// is stored before moving on; 0 ends the list. The list itself is left as it was.
std::vector<win::RECT> rects_of(UpdateList list) {
  std::vector<win::RECT> out;
  win::RECT r;
  UpdateList at = list;
  while (at) {
    UpdateList next = rl_first_rect(at, &r);
    out.push_back(r);
    at = next;
  }
  return out;
}

bool same(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class UpdateListTest : public ::testing::Test {
 protected:
  // The pool is shared by all lists and outlives a test, so it is freed on both sides. The offsets
  // and byte counts expected below hold only for a fresh pool.
  void SetUp() override { rl_free_pool(); }
  void TearDown() override { rl_free_pool(); }
};

// The margin is 20 pixels and open: the first rectangle grown by it ends at 120, which overlaps a
// second one starting at 119 but only touches one starting at 120.
TEST_F(UpdateListTest, SecondRectangleMergesOnlyWhenWithinTheOpenMargin) {
  struct Case {
    win::RECT second;
    int entries;
  } cases[] = {
      {{110, 0, 200, 100}, 1},                           // 10 pixels apart
      {{119, 0, 200, 100}, 1}, {{120, 0, 200, 100}, 2},  // the grown rectangle only touches
      {{121, 0, 200, 100}, 2}, {{0, 121, 100, 200}, 2}, {{50, 50, 60, 60}, 1},  // inside
  };
  for (const Case& c : cases) {
    rl_free_pool();
    win::RECT a{0, 0, 100, 100};
    UpdateList list = rl_add_rect(0, &a);
    list = rl_add_rect(list, &c.second);
    EXPECT_EQ(rl_count(list), c.entries) << c.second.left << "," << c.second.top;
    // Coalescing uses the same margin, so it finds nothing more to merge here.
    EXPECT_EQ(rl_count(rl_coalesce(list)), c.entries);
  }
  rl_free_pool();
  win::RECT a{0, 0, 100, 100}, b{110, 0, 200, 100};
  UpdateList list = rl_add_rect(rl_add_rect(0, &a), &b);
  EXPECT_TRUE(same(rects_of(list)[0], win::RECT{0, 0, 200, 100}));
}

TEST_F(UpdateListTest, MergingGivesTheEntryBackAndZeroRectanglesTakeNone) {
  win::RECT a{0, 0, 100, 100}, near{105, 5, 120, 50}, zero{0, 0, 0, 0}, thin{0, 0, 0, 5};
  UpdateList list = rl_add_rect(0, &a);
  // The first entry sits at offset 2, which leaves 0 free to stand for the empty list.
  EXPECT_EQ(list, 2);
  uint32_t used = rl_pool_info().used;
  list = rl_add_rect(list, &near);
  EXPECT_EQ(rl_pool_info().used, used);
  EXPECT_EQ(rl_add_rect(list, &zero), list);
  EXPECT_EQ(rl_pool_info().used, used);
  // A new entry begins where the used part ends: one entry makes that 2 + 18 = 20, and the next
  // moves it to 38.
  EXPECT_EQ(rl_add_rect(0, &thin), used);  // an empty but non-zero rectangle takes an entry
  EXPECT_EQ(rl_pool_info().used, used + 18);
}

TEST_F(UpdateListTest, JoinPutsTheFirstListBehindTheSecond) {
  win::RECT a{0, 0, 10, 10}, b{100, 100, 110, 110}, c{300, 300, 310, 310};
  UpdateList la = rl_add_rect(0, &a);
  UpdateList lb = rl_add_rect(rl_add_rect(0, &b), &c);
  EXPECT_EQ(rl_join(0, lb), lb);
  EXPECT_EQ(rl_join(lb, 0), lb);
  // The result starts at the head of the second list, and the first is hung on its end, giving the
  // order b, c, a.
  UpdateList joined = rl_join(la, lb);
  EXPECT_EQ(joined, lb);
  auto rs = rects_of(joined);
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_TRUE(same(rs[0], b));
  EXPECT_TRUE(same(rs[1], c));
  EXPECT_TRUE(same(rs[2], a));
}

TEST_F(UpdateListTest, CopyKeepsOrderInFreshConsecutiveEntries) {
  win::RECT rs[] = {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}};
  UpdateList list = 0;
  for (auto& r : rs) list = rl_add_rect(list, &r);
  UpdateList copy = rl_copy(list);
  ASSERT_NE(copy, 0);
  EXPECT_NE(copy, list);
  auto got = rects_of(copy);
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(got[i], rs[i]));
  // Changing the copy leaves the original alone.
  win::RECT touch{215, 0, 220, 10};
  // At x 215 it is within the margin of the copy's last entry, which ends at 210, so it merges
  // there and would alter the original if entries were shared.
  rl_add_rect(copy, &touch);
  EXPECT_TRUE(same(rects_of(list)[2], rs[2]));
  EXPECT_EQ(rl_copy(0), 0);
}

TEST_F(UpdateListTest, CoalesceMergesChainsAndKeepsTheFirstEntry) {
  // Added far apart, then a bridge arrives that the first entry swallows:
  // the others come within reach only after the first merge.
  win::RECT rs[] = {{0, 0, 10, 10}, {200, 0, 210, 10}, {100, 0, 110, 10}, {25, 0, 95, 10}, {120, 0, 185, 10}};
  UpdateList list = 0;
  for (auto& r : rs) list = rl_add_rect(list, &r);
  // Makes sure that adding alone has not merged everything, so there is work left for rl_coalesce.
  ASSERT_GT(rl_count(list), 1);
  UpdateList first = list;
  // The head stays the same, so a caller may go on using the handle it already has.
  EXPECT_EQ(rl_coalesce(list), first);
  EXPECT_EQ(rl_count(list), 1);
  // From left to right the gaps are 15, 5, 10 and 15 pixels, all under 20, so the chain closes
  // into one rectangle.
  EXPECT_TRUE(same(rects_of(list)[0], win::RECT{0, 0, 210, 10}));
}

TEST_F(UpdateListTest, BoundsAndIntersectionBounds) {
  win::RECT a{0, 0, 10, 10}, b{100, 50, 150, 80};
  UpdateList list = rl_add_rect(rl_add_rect(0, &a), &b);
  win::RECT out;
  EXPECT_EQ(rl_bounds(list, &out), 1);
  EXPECT_TRUE(same(out, win::RECT{0, 0, 150, 80}));
  win::RECT clip{5, 5, 120, 60};
  // The result spans both entries: the first supplies the corner at (5, 5), the second the one at
  // (120, 60).
  EXPECT_EQ(rl_intersect_bounds(list, &clip, &out), 1);
  EXPECT_TRUE(same(out, win::RECT{5, 5, 120, 60}));
  win::RECT away{500, 500, 600, 600};
  // With no overlap the answer is 0 and the output is cleared, whereas rl_first_rect on an empty
  // list leaves its output alone.
  EXPECT_EQ(rl_intersect_bounds(list, &away, &out), 0);
  EXPECT_TRUE(same(out, win::RECT{}));
  EXPECT_EQ(rl_bounds(0, &out), 0);
  win::RECT r{7, 7, 7, 7};
  EXPECT_EQ(rl_first_rect(0, &r), 0);
  EXPECT_EQ(r.left, 7);  // untouched for the empty list
}

TEST_F(UpdateListTest, SplitSortsEntriesByTheRectangle) {
  win::RECT a{0, 0, 10, 10}, b{100, 0, 110, 10}, c{300, 0, 310, 10};
  UpdateList list = rl_add_rect(rl_add_rect(rl_add_rect(0, &a), &b), &c);
  win::RECT area{0, 0, 200, 200};
  // Both start as 0, the empty list, and receive their entries from the split.
  UpdateList inside = 0, outside = 0;
  rl_split(list, &area, &inside, &outside);
  EXPECT_EQ(rl_count(inside), 2);
  EXPECT_EQ(rl_count(outside), 1);
  EXPECT_TRUE(same(rects_of(outside)[0], c));
}

TEST_F(UpdateListTest, PoolHoldsAtMost3626Entries) {
  EXPECT_EQ(rl_reserve(3626), 2);
  UpdatePoolInfo info = rl_pool_info();
  EXPECT_EQ(info.capacity, 65280u);
  // That is 65270 bytes of 65280; one more entry of 18 bytes would not fit.
  EXPECT_EQ(info.used, 2u + 3626u * 18u);
  EXPECT_EQ(rl_reserve(1), 0);
  // Adding to a list when no entry is left empties the caller's list.
  win::RECT far{1000, 1000, 1010, 1010};
  EXPECT_EQ(rl_add_rect(0, &far), 0);
  // Releasing from the first entry on takes the used part back to the 2 bytes before it.
  rl_release(2);
  EXPECT_EQ(rl_pool_info().used, 2u);
  rl_free_pool();
  EXPECT_FALSE(rl_pool_info().exists);
  EXPECT_EQ(rl_add_rect(0, &far), 2);  // a fresh pool's first entry
}

TEST_F(UpdateListTest, PoolGrowsInSteps) {
  for (int i = 0; i < 14; ++i) ASSERT_NE(rl_reserve(1), 0);
  EXPECT_EQ(rl_pool_info().capacity, 256u);  // 2 + 14 * 18 = 254
  // The fifteenth entry needs 272 bytes, so the pool grows by one step of 256.
  ASSERT_NE(rl_reserve(1), 0);
  EXPECT_EQ(rl_pool_info().capacity, 512u);
  // The need is 2072 bytes, 1560 more than the 512 at hand, and rounding up to whole steps of 256
  // gives 7 * 256 = 1792.
  ASSERT_NE(rl_reserve(100), 0);  // 272 + 1800 bytes: grown by 1792
  EXPECT_EQ(rl_pool_info().capacity, 512u + 1792u);
}

}  // namespace
