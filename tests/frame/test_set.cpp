// Tests of key sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "frame/set.h"
#include "win/kernel_testing.h"

namespace {

class KeySetTest : public ::testing::Test {
 protected:
  void SetUp() override { set_ = set_create(); }
  void TearDown() override {
    win::test::fail_next_allocations(0);
    set_free(set_);
  }
  std::vector<int> keys16() const {
    std::vector<int> v;
    for (int i = 1; i <= set_entry_count(set_); ++i) v.push_back(set16_get(set_, i));
    return v;
  }
  std::vector<int32_t> values32() const {
    std::vector<int32_t> v;
    for (int i = 1; i <= set_entry_count(set_); ++i) v.push_back(set32_get(set_, i));
    return v;
  }
  const unsigned char* bytes() const { return static_cast<const unsigned char*>(mem_deref(set_)); }
  KeySet set_{};
};

TEST_F(KeySetTest, NewSetIs128ZeroBytes) {
  ASSERT_TRUE(set_);
  EXPECT_EQ(mem_get_size(set_), 128u);
  EXPECT_EQ(set_entry_count(set_), 0);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(bytes()[i], 0) << i;
  EXPECT_EQ(set_entry_count(KeySet{}), 0);
  EXPECT_EQ(set16_data_size(KeySet{}), 0u);
  EXPECT_EQ(set16_contains(KeySet{}, 1), 0);
}

TEST_F(KeySetTest, SixteenBitSetGrowsIn128ByteSteps) {
  struct Step {
    int keys;
    uint32_t size;
  };
  // 2 + 2 * 63 = 128 still fits; the 64th key needs 130 bytes.
  int added = 0;
  for (Step s : {Step{63, 128}, Step{64, 256}, Step{127, 256}, Step{128, 384}}) {
    while (added < s.keys) ASSERT_EQ(set16_add(set_, static_cast<int16_t>(++added)), 1);
    EXPECT_EQ(mem_get_size(set_), s.size) << s.keys;
  }
  EXPECT_EQ(set16_data_size(set_), 2u + 2u * 128u);
}

TEST_F(KeySetTest, ThirtyTwoBitSetGrowsIn128ByteSteps) {
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(set32_add(set_, i * 1000), 1);
  EXPECT_EQ(mem_get_size(set_), 128u);
  ASSERT_EQ(set32_add(set_, 32000), 1);  // 4 + 32 * 4 = 132
  EXPECT_EQ(mem_get_size(set_), 256u);
  EXPECT_EQ(set32_data_size(set_), 132u);
  EXPECT_EQ(set32_get(set_, 32), 32000);
}

TEST_F(KeySetTest, StoredFormIsLittleEndian) {
  set16_add(set_, 0x1234);
  set16_add(set_, -2);
  const unsigned char want16[] = {2, 0, 0x34, 0x12, 0xFE, 0xFF};
  EXPECT_EQ(std::memcmp(bytes(), want16, sizeof(want16)), 0);

  KeySet s32 = set_create();
  set32_add(s32, 0x01020304);
  const unsigned char want32[] = {1, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(mem_deref(s32), want32, sizeof(want32)), 0);
  set_free(s32);
}

TEST_F(KeySetTest, AddIgnoresKeysAlreadyPresent) {
  EXPECT_EQ(set16_add(set_, 5), 1);
  EXPECT_EQ(set16_add(set_, 5), 1);
  EXPECT_EQ(set_entry_count(set_), 1);
  EXPECT_EQ(set16_contains(set_, 5), 1);
  EXPECT_EQ(set16_contains(set_, 6), 0);
}

TEST_F(KeySetTest, InsertAtIndexes) {
  struct Case {
    int index;
    int16_t key;
    int result;
    std::vector<int> after;
  };
  const Case cases[] = {
      {1, 10, 1, {10}},
      {1, 20, 1, {20, 10}},
      {9, 30, 1, {20, 10, 30}},
      {2, 40, 1, {20, 40, 10, 30}},
      {0, 50, 0, {20, 40, 10, 30}},
      {4, 20, 1, {20, 40, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set16_insert_at(set_, c.index, c.key), c.result) << c.key;
    EXPECT_EQ(keys16(), c.after) << c.key;
  }
  EXPECT_EQ(set16_get(set_, 0), 0);
  EXPECT_EQ(set16_get(set_, 6), 0);
}

TEST_F(KeySetTest, RemoveTakesTheFirstOccurrence) {
  for (int16_t k : {1, 2, 3, 2, 4}) set16_insert_at(set_, 99, k);
  set16_remove(set_, 2);
  EXPECT_EQ(keys16(), (std::vector<int>{1, 3, 2, 4}));
  set16_remove(set_, 9);
  EXPECT_EQ(keys16(), (std::vector<int>{1, 3, 2, 4}));

  KeySet other = set_create();
  for (int16_t k : {4, 2, 8}) set16_add(other, k);
  set16_remove_set(set_, other);
  EXPECT_EQ(keys16(), (std::vector<int>{1, 3}));
  set16_remove_set(set_, set_);
  EXPECT_EQ(set_entry_count(set_), 0);
  set_free(other);
}

TEST_F(KeySetTest, ForEachWalksEitherWayAndStops) {
  for (int16_t k : {5, 6, 7}) set16_add(set_, k);
  struct Walk {
    std::vector<int> seen;
  } w;
  auto stop_at_6 = [](int16_t key, void* u) {
    static_cast<Walk*>(u)->seen.push_back(key);
    return key == 6 ? 0 : 1;
  };
  EXPECT_EQ(set16_for_each(set_, 0, stop_at_6, &w), 2);
  EXPECT_EQ(w.seen, (std::vector<int>{7, 6}));
  w.seen.clear();
  EXPECT_EQ(set16_for_each(set_, 1, stop_at_6, &w), 2);
  EXPECT_EQ(w.seen, (std::vector<int>{5, 6}));
  w.seen.clear();
  auto all = [](int16_t key, void* u) { return static_cast<Walk*>(u)->seen.push_back(key), 1; };
  EXPECT_EQ(set16_for_each(set_, 1, all, &w), 0);
  EXPECT_EQ(w.seen.size(), 3u);
}

TEST_F(KeySetTest, SearchSortedFindsAddsAndRemoves) {
  for (int16_t k : {40, -3, 17, 8}) set16_add(set_, k);
  set16_sort(set_, nullptr);
  ASSERT_EQ(keys16(), (std::vector<int>{-3, 8, 17, 40}));
  struct Case {
    int mode;
    int16_t key;
    int result;
    std::vector<int> after;
  };
  const Case cases[] = {
      {0, 17, 3, {-3, 8, 17, 40}},                                             // found: the index
      {0, 9, 0, {-3, 8, 17, 40}},         {1, 17, 1, {-3, 8, 17, 40}},         // present: unchanged
      {1, 9, 1, {-3, 8, 9, 17, 40}},                                           // absent: added in order
      {1, -5, 1, {-5, -3, 8, 9, 17, 40}}, {2, 30, 0, {-5, -3, 8, 9, 17, 40}},  // absent: unchanged
      {2, 8, 0, {-5, -3, 9, 17, 40}},                                          // removed
      {7, 40, 1, {-5, -3, 9, 17, 40}},                                         // any other mode: 1 when found
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set16_search_sorted(set_, c.mode, c.key, nullptr), c.result) << c.mode << " " << c.key;
    EXPECT_EQ(keys16(), c.after) << c.mode << " " << c.key;
  }
}

TEST_F(KeySetTest, SortAndSearchWithACompareFunction) {
  for (int16_t k : {1, 4, 2, 3}) set16_add(set_, k);
  auto descending = [](int16_t a, int16_t b) { return static_cast<int>(b) - static_cast<int>(a); };
  set16_sort(set_, descending);
  EXPECT_EQ(keys16(), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(set16_search_sorted(set_, 0, 2, descending), 3);
  EXPECT_EQ(set16_search_sorted(set_, 1, 0, descending), 1);
  EXPECT_EQ(keys16(), (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST_F(KeySetTest, ThirtyTwoBitDefaultSortOrdersValuesFarApart) {
  for (int32_t v : {0, INT32_MAX, -1, INT32_MIN, 1000000, INT32_MIN + 1}) ASSERT_EQ(set32_add(set_, v), 1);
  set32_sort(set_, nullptr);
  EXPECT_EQ(values32(), (std::vector<int32_t>{INT32_MIN, INT32_MIN + 1, -1, 0, 1000000, INT32_MAX}));
}

TEST_F(KeySetTest, ThirtyTwoBitOperations) {
  EXPECT_EQ(set32_put(set_, 0, 1), 0);
  EXPECT_EQ(set32_put(set_, 5, 77), 1);
  EXPECT_EQ(set_entry_count(set_), 5);
  EXPECT_EQ(set32_get(set_, 5), 77);
  EXPECT_EQ(set32_put(set_, 2, 22), 1);
  EXPECT_EQ(set_entry_count(set_), 5);
  EXPECT_EQ(set32_insert_at(set_, 1, -9), 1);
  EXPECT_EQ(values32(), (std::vector<int32_t>{-9, 0, 22, 0, 0, 77}));
  EXPECT_EQ(set32_contains(set_, 22), 1);
  set32_remove(set_, 0);
  EXPECT_EQ(values32(), (std::vector<int32_t>{-9, 22, 0, 0, 77}));
  std::vector<int32_t> seen;
  auto visit = [](int32_t v, void* u) {
    return static_cast<std::vector<int32_t>*>(u)->push_back(v), v != 0 ? 1 : 0;
  };
  EXPECT_EQ(set32_for_each(set_, 0, visit, &seen), 4);
  EXPECT_EQ(seen, (std::vector<int32_t>{77, 0}));
  set_remove_all(set_);
  EXPECT_EQ(set_entry_count(set_), 0);
  EXPECT_EQ(mem_get_size(set_), 128u);
}

TEST_F(KeySetTest, CopyIsIndependent) {
  set16_add(set_, 3);
  KeySet c = set_copy(set_);
  ASSERT_TRUE(c);
  set16_add(c, 4);
  EXPECT_EQ(set_entry_count(set_), 1);
  EXPECT_EQ(set_entry_count(c), 2);
  set_free(c);
  EXPECT_FALSE(set_copy(KeySet{}));
}

TEST_F(KeySetTest, ReserveAndCompact) {
  EXPECT_EQ(set16_reserve(set_, 200), 1);  // 402 bytes rounded
  EXPECT_EQ(mem_get_size(set_), 512u);
  set16_add(set_, 1);
  EXPECT_EQ(set16_compact(set_), 1);
  EXPECT_EQ(mem_get_size(set_), 128u);
  EXPECT_EQ(set16_compact(KeySet{}), 1);
  for (int i = 0; i < 10; ++i) set16_add(set_, static_cast<int16_t>(i + 10));
  // A reserve below the count keeps every entry.
  EXPECT_EQ(set16_reserve(set_, 0), 1);
  EXPECT_EQ(set_entry_count(set_), 11);
  EXPECT_EQ(set16_get(set_, 11), 19);
  KeySet s32 = set_create();
  EXPECT_EQ(set32_reserve(s32, 100), 1);
  EXPECT_EQ(mem_get_size(s32), 512u);  // 404 rounded
  EXPECT_EQ(set_entry_count(s32), 0);
  set_free(s32);
}

TEST_F(KeySetTest, FailedGrowthLeavesTheSetUnchanged) {
  for (int i = 1; i <= 63; ++i) set16_add(set_, static_cast<int16_t>(i));
  win::test::fail_next_allocations(1);
  EXPECT_EQ(set16_add(set_, 64), 0);
  EXPECT_EQ(set_entry_count(set_), 63);
  EXPECT_EQ(mem_get_size(set_), 128u);
  EXPECT_EQ(set16_contains(set_, 64), 0);
}

TEST_F(KeySetTest, CapacityIsBoundByTheResizeLimit) {
  ASSERT_EQ(set16_reserve(set_, SET16_MAX_KEYS), 1);
  EXPECT_EQ(mem_get_size(set_), 65408u);
  for (int i = 1; i <= SET16_MAX_KEYS; ++i) ASSERT_EQ(set16_insert_at(set_, i, static_cast<int16_t>(i)), 1);
  EXPECT_EQ(set16_insert_at(set_, 1, 0), 0);
  EXPECT_EQ(set16_add(set_, -1), 0);
  EXPECT_EQ(set_entry_count(set_), SET16_MAX_KEYS);
  EXPECT_EQ(set16_get(set_, 1), 1);
  EXPECT_EQ(set16_reserve(set_, SET16_MAX_KEYS + 1), 0);

  KeySet s32 = set_create();
  EXPECT_EQ(set32_put(s32, SET32_MAX_KEYS, 5), 1);
  EXPECT_EQ(mem_get_size(s32), 65408u);
  EXPECT_EQ(set32_add(s32, 6), 0);
  EXPECT_EQ(set32_put(s32, SET32_MAX_KEYS + 1, 5), 0);
  EXPECT_EQ(set_entry_count(s32), SET32_MAX_KEYS);
  set_free(s32);
}

TEST_F(KeySetTest, DamagedCountStaysWithinTheBlock) {
  // A stored set whose count claims more keys than its bytes hold.
  auto* p = static_cast<unsigned char*>(mem_deref(set_));
  p[0] = 0xE8;  // 1000
  p[1] = 0x03;
  EXPECT_EQ(set_entry_count(set_), 63);
  EXPECT_EQ(set16_get(set_, 1000), 0);
  EXPECT_EQ(set16_data_size(set_), 128u);
  EXPECT_EQ(set16_add(set_, 5), 1);  // appended behind the 63 keys the block holds
  EXPECT_EQ(set_entry_count(set_), 64);
  p = static_cast<unsigned char*>(mem_deref(set_));
  p[1] = 0x80;  // negative
  EXPECT_EQ(set_entry_count(set_), 0);
}

}  // namespace
