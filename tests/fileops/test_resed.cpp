// Counted resource entries in memory and in a record: the lowest free id
// after deletes, counts falling to 0, replacement with another length, the
// walks; and the fill-pattern lookup order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fileops/resed_w.h"
#include "frame/mem32_w.h"
#include "store/fgroup.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/test_icon_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes carry no terminating zero, so "six" makes three bytes and the lengths the tests check
// are plain character counts.
Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Gives each test a new record in file 1 whose kType block starts as an empty tag list, so the
// first id handed out is 1. The helpers go through the record functions; a test that needs a list
// in memory makes its own.
struct ResedTest : icon_test::IconStoreTest {
  RecordId record{};
  static constexpr uint16_t kType = 24;

  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "res.q5"), 0);
    const uint16_t n = rm_new_record(rm_make_id(1, 2), kType);
    ASSERT_NE(n, 0);
    record = rm_make_id(1, n);
    win::HGLOBAL empty = tag_new_list();
    ASSERT_EQ(rm_put_record(record, kType, empty, tag_hand_size(empty)), 0);
    rm_release_record(record, 0);
  }
  int add(const std::string& s, int16_t count = 1) {
    const Bytes b = text(s);
    return resed_add_to_record(record, kType, b.data(), static_cast<uint32_t>(b.size()), count);
  }
  std::vector<std::pair<int, std::string>> entries() {
    std::vector<std::pair<int, std::string>> out;
    // The lambda captures nothing so that it can pass as a plain function pointer; the output
    // vector travels through the user argument instead. Returning 1 lets the walk go on to the
    // next entry.
    resed_for_each(
        record,
        [](int id, const uint8_t* bytes, uint32_t length, void* user) {
          static_cast<std::vector<std::pair<int, std::string>>*>(user)->emplace_back(
              id, std::string(bytes, bytes + length));
          return 1;
        },
        &out);
    return out;
  }
};

TEST_F(ResedTest, TheLowestFreeIdIsTakenAfterDeletes) {
  for (const char* s : {"one", "two", "three", "four", "five"}) add(s);
  ASSERT_EQ(resed_change_count(record, 3, -1), 1) << "a count of 1 lowered by 1 deletes";
  EXPECT_EQ(resed_use_count(record, 3), 0);
  EXPECT_EQ(resed_entry_length(record, 3), 0u);
  EXPECT_EQ(add("six"), 3);
  // With 3 filled again, ids 1 to 5 are all in use, so the next add gets 6.
  EXPECT_EQ(add("seven"), 6);
  EXPECT_EQ(resed_find_equal_in_record(record, "six", 3), 3);
  EXPECT_EQ(resed_find_equal_in_record(record, "si", 2), 0) << "lengths differ";
  EXPECT_EQ(resed_change_count(record, 42, 1), 0) << "no such entry";
}

TEST_F(ResedTest, CountsRiseAndFallToDeletion) {
  const int id = add("cursor", 2);
  struct Step {
    int delta;
    int ok;
    int count;
  };
  // The steps share one entry, so their order matters: 2 + 3 = 5, 5 - 4 = 1, then 1 - 2 falls
  // below 0, which deletes the entry and still reports success. The last step finds nothing to
  // raise and returns 0.
  for (const Step& s : {Step{+3, 1, 5}, Step{-4, 1, 1}, Step{-2, 1, 0}, Step{+1, 0, 0}}) {
    SCOPED_TRACE(s.delta);
    EXPECT_EQ(resed_change_count(record, id, s.delta), s.ok);
    EXPECT_EQ(resed_use_count(record, id), s.count);
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(ResedTest, ReplacingKeepsTheIdOnlyForTheSameLength) {
  add("aaaa");
  const int b = add("bbbb", 7);
  add("cccc");
  // The entries hold ids 1, 2 and 3; freeing 1 leaves a gap below b, so a move to the lowest free
  // id can be told from staying put.
  ASSERT_EQ(resed_change_count(record, 1, -1), 1);  // id 1 free
  EXPECT_EQ(resed_replace_entry(record, kType, b, "BBBB", 4), b);
  EXPECT_EQ(resed_use_count(record, b), 7);
  // Going from 4 bytes to 6 changes the id from 2 to 1, so a caller has to keep the returned id;
  // the old one no longer finds an entry.
  const int moved = resed_replace_entry(record, kType, b, "longer", 6);
  EXPECT_EQ(moved, 1) << "another length goes to the lowest free id";
  EXPECT_EQ(resed_use_count(record, moved), 7) << "with its count";
  EXPECT_EQ(resed_entry_length(record, b), 0u);
  // The walk follows the order of the list, not of the ids: the moved entry comes after 3 although
  // its id is 1.
  EXPECT_EQ(entries(), (std::vector<std::pair<int, std::string>>{{3, "cccc"}, {1, "longer"}}));
  EXPECT_EQ(resed_write_entry(record, 3, "dd", 2), 0) << "in place only at the same length";
  EXPECT_EQ(resed_write_entry(record, 3, "dddd", 4), 1);
  uint32_t length = 0;
  uint8_t* p = resed_lock_entry(record, 3, &length);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, p + length), "dddd");
  resed_unlock_entry(record, 3, 0, p);
}

// A record from a file may hold blocks too short for a count, and ids
// outside 1 to 2047: none is read past, counted or handed to a walk, and
// the ids they take stay taken.
TEST_F(ResedTest, BlocksTooShortOrOutOfRangeAreNeverRead) {
  const uint8_t one = 9;
  ASSERT_EQ(fg_put_block(record, kType, 1, &one, 1), 0);
  ASSERT_EQ(fg_put_block(record, kType, 2, &one, 1), 0);
  // A count of 1, low byte first, then "xy". The block is well formed, so its id alone keeps it
  // out of the search and the walk.
  const uint8_t far[4] = {1, 0, 'x', 'y'};
  ASSERT_EQ(fg_put_block(record, kType, 3000, far, sizeof far), 0);
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(resed_use_count(record, id), 0);
    EXPECT_EQ(resed_entry_length(record, id), 0u);
    EXPECT_EQ(resed_change_count(record, id, 1), 0);
    EXPECT_EQ(resed_replace_entry(record, kType, id, "abc", 3), 0);
    // Starts at a value other than 0 to prove that a failed lock clears it.
    uint32_t length = 7;
    EXPECT_EQ(resed_lock_entry(record, id, &length), nullptr);
    EXPECT_EQ(length, 0u);
  }
  EXPECT_EQ(resed_use_count(record, 3000), 0);
  EXPECT_EQ(resed_find_equal_in_record(record, "xy", 2), 0) << "id 3000 is not an entry";
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(add("new"), 3) << "the short blocks keep their ids";
}

TEST_F(ResedTest, AListInMemoryHasNoIdPast2047) {
  win::HGLOBAL list = tag_new_list();
  for (int i = 1; i <= RESED_MAX_ID; ++i) {
    // Each entry's content is its own id, which makes all of them distinct and lets the search for
    // 1000 confirm the id it returns.
    const uint16_t v = static_cast<uint16_t>(i);
    ASSERT_EQ(resed_add(list, &v, 2, 1), i);
  }
  const uint16_t extra = 0xFFFF;
  EXPECT_EQ(resed_add(list, &extra, 2, 1), 0) << "every id used";
  const uint16_t v = 1000;
  EXPECT_EQ(resed_find_equal(list, &v, 2), 1000);
  uint32_t length = 0;
  // The caller owns the returned handle and frees it apart from the list.
  win::HGLOBAL got = resed_entry_bytes(list, 1000, &length);
  ASSERT_TRUE(got);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(*static_cast<const uint16_t*>(mem_deref(got)), 1000);
  mem_free(got);
  EXPECT_FALSE(resed_entry_bytes(list, 2048, &length));
  tag_free_list(list);
}

TEST_F(ResedTest, FillPatternNumbersComeFromTheLastEqualPattern) {
  uint8_t ones[8], zero[8];
  ASSERT_EQ(resed_fill_pattern(0, ones), 1);
  ASSERT_EQ(resed_fill_pattern(6, zero), 1);
  EXPECT_EQ(Bytes(ones, ones + 8), Bytes(8, 0xFF));
  // Numbers are the pattern index plus 1, which leaves 0 to mean no match. Patterns 0 and 3 are
  // equal and the later one wins, so the answer is 3 + 1 = 4, not 1.
  EXPECT_EQ(resed_fill_pattern_number(ones), 4) << "pattern 3 is found before pattern 0";
  EXPECT_EQ(resed_fill_pattern_number(zero), 7);
  const uint8_t none[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(resed_fill_pattern_number(none), 0);
  uint8_t out[8];
  EXPECT_EQ(resed_fill_pattern(36, out), 0);
  EXPECT_EQ(resed_fill_pattern(-1, out), 0);
}

}  // namespace
