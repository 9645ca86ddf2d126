// The style state array through which the display editor reports how the
// selection uses each style.
#include <gtest/gtest.h>

#include "style_test_util.h"
#include "text/stylelist.h"

namespace {

using style_test::StyleTest;

TEST_F(StyleTest, StyleStateArraysCompareGrowAndMarkMixedStyles) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int slots = ts_slot_count(1);
  win::HGLOBAL a = ssa_new(1);
  win::HGLOBAL b = ssa_new(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ssa_count(a), slots);
  EXPECT_EQ(ssa_get(a, slots + 5), 0);  // beyond the count reads as 0
  EXPECT_EQ(ssa_get(a, 0), 0);
  ssa_set(a, slots + 5, 1);  // and cannot be written
  EXPECT_EQ(ssa_count(a), slots);

  ASSERT_EQ(ssa_resize(b, slots + 10), 1);
  ssa_set(b, slots + 10, SSA_APPLIED);
  ssa_set(a, 1, SSA_APPLIED);
  EXPECT_EQ(ssa_next_diff(a, b, 0), 1);
  EXPECT_EQ(ssa_next_diff(a, b, 1), slots + 10);  // past a's count a byte reads 0
  EXPECT_EQ(ssa_next_diff(a, b, slots + 10), 0);

  // Mixed: every differing position up to a's count becomes 2.
  ssa_set(b, 2, SSA_APPLIED);
  ssa_mark_mixed(a, b);
  EXPECT_EQ(ssa_get(a, 1), SSA_PARTLY);
  EXPECT_EQ(ssa_get(a, 2), SSA_PARTLY);
  EXPECT_EQ(ssa_get(a, 3), SSA_NOT_APPLIED);
  EXPECT_EQ(ssa_count(a), slots);

  ASSERT_EQ(ssa_copy(a, b), 1);
  EXPECT_EQ(ssa_count(a), slots + 10);
  EXPECT_EQ(ssa_next_diff(a, b, 0), 0);
  ASSERT_EQ(ssa_resize(a, 1), 1);  // shrinks
  EXPECT_EQ(ssa_get(a, 2), 0);
  ASSERT_EQ(ssa_resize(a, 3), 1);  // and grows with zeros
  EXPECT_EQ(ssa_get(a, 2), 0);
  ASSERT_EQ(ssa_reset(1, a), 1);
  EXPECT_EQ(ssa_count(a), slots);
  win::HGLOBAL fresh = ssa_new(1);
  EXPECT_EQ(ssa_next_diff(a, fresh, 0), 0);
  ssa_free(fresh);
  ssa_free(a);
  ssa_free(b);
}

}  // namespace
