// Free space: best-fit holes, joining holes, where rewritten and deleted
// records go, and compaction in both modes.
#include <algorithm>

#include "store/rmhole.h"
#include "store_test_util.h"

namespace {

using namespace store_test;

struct RecordSpaceTest : StoreTest {
  static std::vector<std::pair<uint32_t, uint32_t>> holes(int slot) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < rm_hole_count(slot); ++i) {
      uint32_t p = 0, n = 0;
      rm_hole_at(slot, i, &p, &n);
      out.emplace_back(p, n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static uint32_t position(RecordId id) {
    RecordInfo info{};
    EXPECT_TRUE(rm_record_info(id, &info));
    return info.position;
  }
};

TEST_F(RecordSpaceTest, BestFitTakesTheSmallestHoleThatFits) {
  ASSERT_EQ(open(1, "b.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 1), -1, noise(10, 1)), 0);  // places the directory
  ASSERT_EQ(rm_extend_end(1, 3000), 0);
  ASSERT_EQ(rm_reset_free_list(1), 0);
  rm_add_hole(1, 2000, 50);
  rm_add_hole(1, 2200, 120);
  rm_add_hole(1, 2400, 500);
  ASSERT_EQ(put(rm_make_id(1, 2), -1, noise(100, 2)), 0);
  EXPECT_EQ(position(rm_make_id(1, 2)), 2200u);
  EXPECT_EQ(holes(1), (std::vector<std::pair<uint32_t, uint32_t>>{{2000, 50}, {2300, 20}, {2400, 500}}));
  // The list stays in size order.
  uint32_t p = 0, n = 0;
  rm_hole_at(1, 0, &p, &n);
  EXPECT_EQ(n, 20u);
  // Nothing fits 600: the record goes to the end.
  uint32_t end_before = rm_committed_length(1);
  ASSERT_EQ(put(rm_make_id(1, 3), -1, noise(600, 3)), 0);
  EXPECT_GE(position(rm_make_id(1, 3)), end_before);
  EXPECT_EQ(rm_take_hole(1, 501), 0u);
}

TEST_F(RecordSpaceTest, TouchingHolesJoin) {
  ASSERT_EQ(open(1, "j.qcr"), 0);
  ASSERT_EQ(rm_extend_end(1, 1000), 0);
  ASSERT_EQ(rm_reset_free_list(1), 0);
  rm_add_hole(1, 100, 20);
  rm_add_hole(1, 140, 30);
  rm_add_hole(1, 120, 20);
  EXPECT_EQ(holes(1), (std::vector<std::pair<uint32_t, uint32_t>>{{100, 70}}));
  rm_add_hole(1, 170, 0);
  rm_add_hole(1, 60, 40);
  EXPECT_EQ(holes(1), (std::vector<std::pair<uint32_t, uint32_t>>{{60, 110}}));
}

TEST_F(RecordSpaceTest, WhereRewrittenAndDeletedRecordsGo) {
  ASSERT_EQ(open(1, "w.qcr"), 0);
  const RecordId a = rm_make_id(1, 2), b = rm_make_id(1, 3);
  ASSERT_EQ(put(a, -1, noise(300, 1)), 0);
  uint32_t first = position(a);
  // Changed since the last commit: the same size keeps its place...
  ASSERT_EQ(put(a, -1, noise(300, 2)), 0);
  EXPECT_EQ(position(a), first);
  // ...another size moves, and the old place becomes a hole.
  ASSERT_EQ(put(a, -1, noise(310, 3)), 0);
  EXPECT_NE(position(a), first);
  auto h = holes(1);
  EXPECT_NE(std::find(h.begin(), h.end(), std::make_pair(first, 300u)), h.end());

  ASSERT_EQ(put(b, -1, noise(200, 4)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  const uint32_t committed_a = position(a), committed_b = position(b);
  // Unchanged since the commit: even the same size takes new space.
  ASSERT_EQ(put(a, -1, noise(310, 5)), 0);
  EXPECT_NE(position(a), committed_a);
  h = holes(1);
  for (auto [p, n] : h)
    EXPECT_FALSE(p < committed_a + 310 && committed_a < p + n) << "committed space listed";
  // A deleted committed record keeps its space until the next commit.
  ASSERT_EQ(rm_delete_record(b), 0);
  for (auto [p, n] : holes(1)) EXPECT_FALSE(p < committed_b + 200 && committed_b < p + n);
  ASSERT_EQ(rm_commit(1, 0), 0);
  bool freed = false;
  for (auto [p, n] : holes(1)) freed = freed || (p <= committed_b && committed_b + 200 <= p + n);
  EXPECT_TRUE(freed);
}

TEST_F(RecordSpaceTest, CompactingNewSpaceLeavesTheCommittedBytesAlone) {
  ASSERT_EQ(open(1, "m1.qcr"), 0);
  for (int n = 1; n <= 8; ++n) ASSERT_EQ(put(rm_make_id(1, n), -1, noise(500, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes before = file_bytes("m1.qcr");
  ASSERT_EQ(open(1, "m1.qcr"), 0);
  const uint32_t committed = static_cast<uint32_t>(rm_committed_length(1));
  ASSERT_GT(committed, 5000u);
  ASSERT_EQ(put(rm_make_id(1, 20), -1, noise(300, 20)), 0);
  ASSERT_EQ(put(rm_make_id(1, 21), -1, noise(400, 21)), 0);
  ASSERT_EQ(put(rm_make_id(1, 22), -1, noise(500, 22)), 0);
  ASSERT_EQ(rm_delete_record(rm_make_id(1, 21)), 0);
  ASSERT_EQ(rm_commit(1, 1), 0);
  for (auto [p, n] : holes(1)) EXPECT_LT(p, committed) << "a hole was left in the new space";
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes after = file_bytes("m1.qcr");
  // Below the committed length only the header may change.
  const uint32_t data = 32 + 74;
  EXPECT_TRUE(std::equal(after.begin() + data, after.begin() + committed, before.begin() + data));
  EXPECT_LE(after.size(), committed + 300 + 500 + 4096u);
  ASSERT_EQ(open(2, "m1.qcr", 0), 0);
  EXPECT_EQ(get(rm_make_id(2, 20)), noise(300, 20));
  EXPECT_EQ(get(rm_make_id(2, 22)), noise(500, 22));
  EXPECT_EQ(get(rm_make_id(2, 8)), noise(500, 8));
}

TEST_F(RecordSpaceTest, FullCompactionLeavesNoHoles) {
  ASSERT_EQ(open(1, "m2.qcr"), 0);
  for (int n = 1; n <= 30; ++n)
    ASSERT_EQ(put(rm_make_id(1, n), n % 2 ? 35 : -1, compressible(700 + n, n)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  for (int n = 1; n <= 30; n += 3) ASSERT_EQ(rm_delete_record(rm_make_id(1, n)), 0);
  ASSERT_EQ(put(rm_make_id(1, 31), -1, noise(900, 31)), 0);
  ASSERT_EQ(rm_commit(1, 2), 0);
  EXPECT_EQ(rm_hole_count(1), 0u);
  ASSERT_EQ(rm_close_file(1), 0);
  Bytes f = file_bytes("m2.qcr");
  uint64_t stored = 0;
  uint32_t dir_at = get32(f, 32 + 20), count = get32(f, 32 + 16);
  for (uint32_t i = 0; i < count; ++i) stored += get32(f, dir_at + 30 * i + 8);
  EXPECT_EQ(f.size(), 32 + 74 + stored + get32(f, 32 + 12));
  EXPECT_EQ(get32(f, 32 + 24), 0u);  // free bytes
  EXPECT_EQ(get32(f, 32 + 28), get32(f, 32 + 8));
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{'Q', 'C', 'R', 'S'}));
  ASSERT_EQ(open(2, "m2.qcr", 0), 0);
  for (int n = 1; n <= 30; ++n) {
    bool ok = false;
    Bytes got = get(rm_make_id(2, n), &ok);
    EXPECT_EQ(ok, n % 3 != 1) << n;
    if (ok) {
      EXPECT_EQ(got, compressible(700 + n, n)) << n;
    }
  }
  EXPECT_EQ(get(rm_make_id(2, 31)), noise(900, 31));
  // The slot goes on working on the new file.
  rm_close_file(2);
  ASSERT_EQ(open(1, "m2.qcr"), 0);
  ASSERT_EQ(put(rm_make_id(1, 32), -1, noise(50, 32)), 0);
  ASSERT_EQ(rm_commit(1, 2), 0);
  ASSERT_EQ(put(rm_make_id(1, 33), -1, noise(50, 33)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  rm_close_file(1);
  ASSERT_EQ(open(2, "m2.qcr", 0), 0);
  EXPECT_EQ(get(rm_make_id(2, 32)), noise(50, 32));
  EXPECT_EQ(get(rm_make_id(2, 33)), noise(50, 33));
  EXPECT_EQ(get(rm_make_id(2, 31)), noise(900, 31));
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
