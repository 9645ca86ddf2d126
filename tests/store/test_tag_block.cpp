// Tagged data blocks in memory, and the tagged entries of whole records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "store/fgroup.h"
#include "store/tag.h"
#include "store_test_util.h"

namespace {

using store_test::Bytes;

Bytes bytes_of(win::HGLOBAL h) {
  uint32_t n = tag_hand_size(h);
  const uint8_t* p = static_cast<const uint8_t*>(mem_deref(h));
  return Bytes(p, p + n);
}

struct TagBlockTest : ::testing::Test {
  win::HGLOBAL list = nullptr;
  void SetUp() override {
    g_tag_error = 0;
    list = tag_new_list();
    ASSERT_TRUE(list);
  }
  void TearDown() override { tag_free_list(list); }
};

TEST_F(TagBlockTest, EntriesAreAppendedInFirstWriteOrderAndPaddedToEvenLength) {
  EXPECT_TRUE(tag_is_empty(list));
  EXPECT_EQ(tag_hand_size(list), 2u);
  ASSERT_TRUE(tag_put(list, 12, "abc", 3));
  ASSERT_TRUE(tag_put(list, 1001, "wxyz", 4));
  EXPECT_EQ(bytes_of(list), (Bytes{12, 0, 3, 0, 'a', 'b', 'c', 0, 0xE9, 3, 4, 0, 'w', 'x', 'y', 'z', 0, 0}));
  ASSERT_TRUE(tag_put(list, 12, "DEFG", 4));  // same padded size: only the length field changes
  EXPECT_EQ(tag_hand_size(list), 18u);
  EXPECT_EQ(tag_nth(static_cast<uint8_t*>(mem_deref(list)), 18, 1), 12);
  EXPECT_EQ(tag_nth(static_cast<uint8_t*>(mem_deref(list)), 18, 2), 1001);
  EXPECT_EQ(tag_nth(static_cast<uint8_t*>(mem_deref(list)), 18, 3), 0);
  ASSERT_TRUE(tag_put(list, 12, "0123456789", 10));  // grows in place, the later entry moves
  uint8_t buf[10];
  const uint8_t* p = static_cast<uint8_t*>(mem_deref(list));
  EXPECT_EQ(tag_read(p, tag_hand_size(list), 1001, buf, 4), 4);
  EXPECT_EQ(std::memcmp(buf, "wxyz", 4), 0);
  ASSERT_TRUE(tag_put(list, 12, "q", 1));  // shrinks
  EXPECT_EQ(tag_hand_size(list), 2u + 6 + 8);
  ASSERT_TRUE(tag_put(list, 12, nullptr, 0));  // length 0 deletes
  ASSERT_TRUE(tag_delete(list, 1001));
  EXPECT_EQ(bytes_of(list), (Bytes{0, 0}));
  EXPECT_FALSE(tag_put(list, 0, "x", 1));  // tag 0 is the end mark
}

// A list assembled byte by byte: tag -3 with one byte (its pad byte is not
// zero), tag 1001 with four, the end tag, then bytes that are no part of it.
TEST_F(TagBlockTest, AHandAssembledListReadsEntryByEntry) {
  const Bytes hand = {0xFD, 0xFF, 1, 0, 'q', 0x7F, 0xE9, 0x03, 4, 0, 'w', 'x', 'y', 'z', 0, 0, 0x55, 0x55};
  const uint8_t* p = hand.data();
  const uint32_t n = static_cast<uint32_t>(hand.size());
  EXPECT_EQ(tag_check(p, n), 0);
  EXPECT_EQ(tag_list_size(p, n), 16u);
  EXPECT_EQ(tag_end(p, n), p + 14);
  EXPECT_EQ(tag_nth(p, n, 1), -3);
  EXPECT_EQ(tag_nth(p, n, 2), 1001);
  EXPECT_EQ(tag_nth(p, n, 3), 0);
  EXPECT_EQ(tag_length(p, n, -3), 1);
  EXPECT_EQ(tag_find(p, n, 1001), p + 6);
  uint8_t buf[4] = {};
  EXPECT_EQ(tag_read(p, n, 1001, buf, 4), 4);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{'w', 'x', 'y', 'z'}));
  // Rewritten through a handle, the first entry grows and the second moves
  // behind it whole.
  tag_free_list(list);
  list = mem_new_copy(hand.data(), n);
  ASSERT_TRUE(list);
  EXPECT_EQ(tag_hand_size(list), 16u);
  ASSERT_TRUE(tag_put(list, -3, "abc", 3));
  EXPECT_EQ(bytes_of(list),
            (Bytes{0xFD, 0xFF, 3, 0, 'a', 'b', 'c', 0, 0xE9, 0x03, 4, 0, 'w', 'x', 'y', 'z', 0, 0}));
}

TEST_F(TagBlockTest, ReadsZeroFillAndRefuseEntriesLargerThanTheBuffer) {
  ASSERT_TRUE(tag_put(list, 5, "12345678", 8));
  const uint8_t* p = static_cast<uint8_t*>(mem_deref(list));
  uint8_t six[6];
  std::memset(six, 0x55, sizeof six);
  EXPECT_EQ(tag_read(p, 14, 5, six, 6), 0);
  EXPECT_EQ(Bytes(six, six + 6), Bytes(6, 0));
  uint8_t ten[10];
  EXPECT_EQ(tag_read(p, 14, 5, ten, 10), 8);
  EXPECT_EQ(ten[8], 0);
  EXPECT_EQ(tag_read(p, 14, 99, ten, 10), 0);  // absent
  EXPECT_EQ(tag_read(nullptr, 0, 5, ten, 10), 0);

  ASSERT_TRUE(tag_put_str(list, 29, "hello"));
  p = static_cast<uint8_t*>(mem_deref(list));
  char s[4];
  EXPECT_EQ(tag_read_str(p, tag_hand_size(list), 29, s, sizeof s), 3u);  // cut to size - 1
  EXPECT_STREQ(s, "hel");
  ASSERT_TRUE(tag_put_str(list, 29, ""));  // empty deletes
  p = static_cast<uint8_t*>(mem_deref(list));
  EXPECT_EQ(tag_read_str(p, tag_hand_size(list), 29, s, sizeof s), 0u);
  EXPECT_STREQ(s, "");

  win::HGLOBAL copy = tag_get_hand(list, 5);
  ASSERT_TRUE(copy);
  EXPECT_EQ(std::memcmp(mem_deref(copy), "12345678", 8), 0);
  mem_free(copy);
  EXPECT_FALSE(tag_get_hand(list, 6));
}

TEST_F(TagBlockTest, TheLargestEntryNeedsTheLargeBlockAllowance) {
  std::vector<uint8_t> big(65499, 0xAB);
  EXPECT_FALSE(tag_write(list, 7, big.data(), 65498, false));  // the list would reach 65504
  EXPECT_EQ(tag_hand_size(list), 2u);
  EXPECT_TRUE(tag_write(list, 7, big.data(), 65498, true));
  EXPECT_EQ(tag_hand_size(list), 65504u);
  EXPECT_FALSE(tag_write(list, 8, big.data(), 65499, true));  // never more than 65498 bytes an entry
  EXPECT_TRUE(tag_write(list, 7, big.data(), 65497, false));  // same padded size: in place
  EXPECT_FALSE(tag_write(list, 9, big.data(), 1, false));     // adding to a full block
  tag_reset_list(list);
  EXPECT_FALSE(tag_write(list, 7, big.data(), 65497, false));  // 2 + 4 + 65498 = 65504
  EXPECT_TRUE(tag_write(list, 7, big.data(), 65496, false));   // 65502
}

TEST_F(TagBlockTest, AWalkStopsWhereTheCallbackSaysAndReportsChanges) {
  for (int16_t t = 1; t <= 5; ++t) ASSERT_TRUE(tag_put(list, t, "ab", 2));
  struct Count {
    int calls = 0;
  } c;
  auto stop_at_third = [](int16_t, uint8_t* data, uint16_t, void* user, TagEnumContext* ctx) -> int {
    auto* count = static_cast<Count*>(user);
    data[0] = 'X';
    ctx->changed = 1;
    return ++count->calls < 3;
  };
  int changed = 0;
  EXPECT_EQ(tag_enum_hand(list, stop_at_third, &c, &changed), 3);
  EXPECT_EQ(c.calls, 3);
  EXPECT_EQ(changed, 1);
  auto go_on = [](int16_t, uint8_t*, uint16_t, void*, TagEnumContext*) -> int { return 1; };
  EXPECT_EQ(tag_enum_hand(list, go_on, nullptr, &changed), 0);
  EXPECT_EQ(changed, 0);
}

TEST_F(TagBlockTest, AnEntryRunningPastTheBlockIsDamageNotReadOn) {
  // Tag 4 claims 200 bytes in a block of 12.
  const uint8_t bad[12] = {3, 0, 2, 0, 'o', 'k', 4, 0, 200, 0, 0, 0};
  g_tag_error = 0;
  EXPECT_EQ(tag_check(bad, sizeof bad), TAG_ERR_DAMAGED);
  EXPECT_EQ(tag_list_size(bad, sizeof bad), 0u);
  EXPECT_EQ(tag_find(bad, sizeof bad, 9), nullptr);
  EXPECT_EQ(g_tag_error, TAG_ERR_DAMAGED);
  EXPECT_EQ(tag_length(bad, sizeof bad, 3), 2);  // entries before the damage still read
  // The overrunning entry itself gives nothing, through every reader.
  uint8_t buf[4] = {9, 9, 9, 9};
  uint16_t located = 7;
  EXPECT_EQ(tag_find(bad, sizeof bad, 4), nullptr);
  EXPECT_EQ(tag_length(bad, sizeof bad, 4), 0);
  EXPECT_EQ(tag_read(bad, sizeof bad, 4, buf, sizeof buf), 0);
  EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
  EXPECT_EQ(tag_locate(bad, sizeof bad, 4, &located), nullptr);
  EXPECT_EQ(located, 0);
  EXPECT_EQ(tag_copy_out(bad, sizeof bad, 4), nullptr);
  // An entry that fits but leaves no room for the end tag runs past too.
  const uint8_t no_room[8] = {4, 0, 2, 0, 'o', 'k', 0, 0};
  EXPECT_EQ(tag_length(no_room, 6, 4), 0);
  EXPECT_EQ(tag_length(no_room, sizeof no_room, 4), 2);
  const uint8_t no_end[6] = {3, 0, 2, 0, 'o', 'k'};  // no end tag inside the bytes
  EXPECT_EQ(tag_check(no_end, sizeof no_end), TAG_ERR_DAMAGED);
  const uint8_t zero_length[6] = {3, 0, 0, 0, 0, 0};
  EXPECT_EQ(tag_check(zero_length, sizeof zero_length), TAG_ERR_DAMAGED);
}

// ---- Whole records ----

struct RecordTagTest : store_test::StoreTest {
  const RecordId rec = rm_make_id(1, 9);
  void SetUp() override {
    store_test::StoreTest::SetUp();
    ASSERT_EQ(open(1, "tags.rec"), 0);
  }
};

TEST_F(RecordTagTest, AWriteCreatesTheRecordWithItsTypeAndOneEntry) {
  EXPECT_EQ(fg_get_len(rec, 5), 0);
  ASSERT_EQ(fg_put_block(rec, 19, 5, "abc", 3), 0);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rec, &info));
  EXPECT_EQ(info.type, 19);
  EXPECT_EQ(get(rec), (Bytes{5, 0, 3, 0, 'a', 'b', 'c', 0, 0, 0}));
  ASSERT_EQ(fg_put_block(rec, 19, 5, "wxyz", 4), 0);  // same padded length: same size
  EXPECT_EQ(rm_record_size(rec, 1), 10u);
  char s[8];
  ASSERT_EQ(fg_put_str(rec, 19, 6, "hi"), 0);
  EXPECT_EQ(fg_get_str(rec, 6, s, sizeof s), 2);
  EXPECT_STREQ(s, "hi");
  ASSERT_EQ(fg_put_str(rec, 19, 6, ""), 0);
  EXPECT_EQ(fg_get_str(rec, 6, s, sizeof s), 0);
  EXPECT_STREQ(s, "");
  ASSERT_EQ(fg_delete_block(rec, 5), 0);  // the last entry: the record keeps no data
  EXPECT_EQ(rm_record_size(rec, 1), 0u);
  EXPECT_TRUE(rm_record_info(rec, nullptr));
  // A missing record reads as absent everywhere.
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(fg_get_block(rm_make_id(1, 40), 5, buf, 4), 0);
  EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
  EXPECT_FALSE(fg_get_hand_g(rm_make_id(1, 40), 5));
  EXPECT_EQ(rm_last_error(), 0);
}

TEST_F(RecordTagTest, PointsAndRectanglesAreSixteenBitsAndRangeChecked) {
  EXPECT_EQ(fg_put_point(rec, 19, 7, 32768, 0), FG_ERR_RANGE);
  EXPECT_FALSE(rm_record_info(rec, nullptr));  // nothing stored
  ASSERT_EQ(fg_put_point(rec, 19, 7, -32768, 5), 0);
  int32_t x = 0, y = 0;
  ASSERT_EQ(fg_get_point(rec, 7, &x, &y), 1);
  EXPECT_EQ(x, -32768);
  EXPECT_EQ(y, 5);
  FgRect r{-5, 6, 700, -8};
  ASSERT_EQ(fg_put_rect(rec, 19, 8, &r), 0);
  FgRect back{};
  ASSERT_EQ(fg_get_rect(rec, 8, &back), 1);
  EXPECT_EQ(back.left, -5);
  EXPECT_EQ(back.bottom, -8);
  FgRect wide{0, 0, 0, 40000};
  EXPECT_EQ(fg_put_rect(rec, 19, 8, &wide), FG_ERR_RANGE);
  ASSERT_EQ(fg_put_block(rec, 19, 9, "123456", 6), 0);  // 6 and 10 bytes are no rectangles
  back = FgRect{1, 1, 1, 1};
  EXPECT_EQ(fg_get_rect(rec, 9, &back), 0);
  EXPECT_EQ(back.left | back.top | back.right | back.bottom, 0);
}

TEST_F(RecordTagTest, LockedEntriesAndWalksWriteBackOnlyWhenChanged) {
  ASSERT_EQ(fg_put_block(rec, 19, 5, "abcd", 4), 0);
  ASSERT_EQ(fg_put_block(rec, 19, 6, "efgh", 4), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  EXPECT_FALSE(rm_slot_flags(1) & RM_SLOT_CHANGED);
  auto look = [](int16_t, uint8_t*, uint16_t, void*, TagEnumContext*) -> int { return 1; };
  EXPECT_EQ(fg_enum_blocks(rec, look, nullptr), 0);
  EXPECT_FALSE(rm_slot_flags(1) & RM_SLOT_CHANGED);  // nothing written back

  uint16_t n = 0;
  uint8_t* p = fg_lock_block(rec, 6, &n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 4);
  p[0] = 'E';
  EXPECT_EQ(fg_unlock_block(rec, 6, 1, p), 0);
  EXPECT_EQ(fg_overwrite_block(rec, 5, "AB", 2), 0);
  uint8_t buf[4];
  fg_get_block(rec, 6, buf, 4);
  EXPECT_EQ(std::memcmp(buf, "Efgh", 4), 0);
  fg_get_block(rec, 5, buf, 4);
  EXPECT_EQ(std::memcmp(buf, "ABcd", 4), 0);
  EXPECT_EQ(fg_lock_block(rec, 77, &n), nullptr);
  // An error left by an earlier call is not the unlock's answer.
  for (int changed : {0, 1}) {
    SCOPED_TRACE(changed);
    p = fg_lock_block(rec, 6, &n);
    ASSERT_NE(p, nullptr);
    g_rm_error = RM_ERR_READ;
    EXPECT_EQ(fg_unlock_block(rec, 6, changed, p), 0);
  }
}

TEST_F(RecordTagTest, ADamagedRecordIsNeitherReadOnNorRewritten) {
  ASSERT_EQ(put(rec, 19, Bytes{5, 0, 2, 0, 'o', 'k', 6, 0, 0x10, 0x27, 1, 2}), 0);
  EXPECT_EQ(fg_get_len(rec, 5), 2);  // before the damage
  EXPECT_EQ(fg_get_len(rec, 7), 0);
  // Entry 6 claims 10,000 bytes of a 12-byte record: asked for, it gives
  // nothing.
  uint8_t buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(fg_get_len(rec, 6), 0);
  EXPECT_EQ(fg_get_block(rec, 6, buf, sizeof buf), 0);
  EXPECT_EQ(Bytes(buf, buf + 8), Bytes(8, 0));
  EXPECT_FALSE(fg_get_hand_g(rec, 6));
  uint16_t n = 5;
  EXPECT_EQ(fg_lock_block(rec, 6, &n), nullptr);
  EXPECT_EQ(fg_put_block(rec, 19, 7, "x", 1), TAG_ERR_DAMAGED);
  EXPECT_EQ(get(rec), (Bytes{5, 0, 2, 0, 'o', 'k', 6, 0, 0x10, 0x27, 1, 2}));
  EXPECT_EQ(fg_delete_block(rec, 7), TAG_ERR_DAMAGED);
}

}  // namespace
