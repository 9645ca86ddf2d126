// The icon store: new pieces, creating, growing, freeing and retyping icon
// slots, stamps, and the slot tables of the pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "test_icon_util.h"
#include "win/kernel_testing.h"

namespace {

using icon_test::IconStoreTest;
using store_test::Bytes;
using store_test::get16;
using store_test::get32;

RecordId page_record(int file, int page, int data) {
  return rm_make_id(file, nd_index_slot(file, ND_IX_PAGES + 4 * page + data));
}

TEST_F(IconStoreTest, ANewPieceHasOnePageThreeMapsAndFormat32) {
  ASSERT_EQ(create(1, "new.q5"), 0);
  EXPECT_EQ(nd_slot_count(1), 256);
  EXPECT_EQ(nd_index_format(1), 32);
  EXPECT_TRUE(nd_file_is_temporary(1));
  EXPECT_FALSE(nd_file_is_library(1));
  for (uint32_t n = 1; n <= 6; ++n) EXPECT_EQ(nd_icon_type(icon(1, n)), n <= 3 ? ND_MAP : ND_FREE) << n;
  EXPECT_EQ(nd_count_icons(1), 0);
  EXPECT_EQ(rm_record_size(page_record(1, 0, 0), 1), ND_HEADER_PAGE_NEW_SIZE);
  EXPECT_EQ(rm_record_size(page_record(1, 0, 1), 1), ND_DATA_PAGE_NEW_SIZE);
  EXPECT_EQ(rm_record_size(rm_make_id(1, nd_index_slot(1, ND_IX_STAMPS)), 1), 256u * 8);
  EXPECT_EQ(rm_record_size(rm_make_id(1, nd_index_slot(1, ND_IX_TITLE_HASHES)), 1), 256u * 2);
  // The root's header carries the 20-byte root area.
  EXPECT_EQ(nd_header_entry_size(icon(1, 1)), 30);
  EXPECT_EQ(nd_header_entry_size(icon(1, 2)), 10);
  // Icon number 0 is no icon.
  EXPECT_EQ(nd_icon_type(icon(1, 0)), 0);
  EXPECT_EQ(nd_header_link(icon(1, 0), 0), 0);
  EXPECT_FALSE(nd_is_valid_icon(icon(1, 0)));
  EXPECT_TRUE(nd_is_valid_icon(icon(1, 1)));
  EXPECT_FALSE(nd_is_valid_icon(icon(1, 256)));

  ASSERT_EQ(create(2, "new.lib", RM_SIG_LIBRARY), 0);
  EXPECT_TRUE(nd_file_is_library(2));
  EXPECT_EQ(nd_index_slot(2, ND_IX_TITLE_HASHES), 0u);  // a library keeps no title hashes
}

TEST_F(IconStoreTest, TheFirstPageHoldsIcons7To255ThenASecondPageIsMade) {
  ASSERT_EQ(create(1, "grow.q5"), 0);
  for (uint32_t n = 7; n <= 255; ++n) ASSERT_EQ(nd_create_icon(1, ND_CALC, "", 0), icon(1, n));
  EXPECT_EQ(nd_slot_count(1), 256);
  EXPECT_EQ(nd_index_slot(1, ND_IX_PAGES + 4), 0u);
  EXPECT_EQ(nd_create_icon(1, ND_CALC, "", 0), icon(1, 256));
  EXPECT_EQ(nd_slot_count(1), 512);
  EXPECT_EQ(rm_record_size(page_record(1, 1, 0), 1), 3074u);
  EXPECT_EQ(rm_record_size(page_record(1, 1, 1), 1), 1540u);
  EXPECT_EQ(rm_record_size(rm_make_id(1, nd_index_slot(1, ND_IX_STAMPS)), 1), 512u * 8);
  EXPECT_EQ(nd_count_icons(1), 250);
  // A given slot far out grows the store to its page; a used one is refused.
  EXPECT_EQ(nd_create_icon(1, ND_WAIT, "", 1000), icon(1, 1000));
  EXPECT_EQ(nd_slot_count(1), 1024);
  EXPECT_EQ(nd_create_icon(1, ND_WAIT, "", 1000), 0u);
  EXPECT_FALSE(nd_grow_slots(1, 32768));
  EXPECT_EQ(nd_slot_count(1), 1024);
  EXPECT_EQ(nd_create_icon(1, ND_WAIT, "", 32767), 0u);  // past the last icon number
}

TEST_F(IconStoreTest, FreedSlotsAreTakenAgainAndTheSearchWrapsOnceTo7) {
  ASSERT_EQ(create(1, "free.q5"), 0);
  for (uint32_t n = 7; n <= 255; ++n) ASSERT_EQ(nd_create_icon(1, ND_DISPLAY, "", 0), icon(1, n));
  nd_file_entry(1)->free_hint = 90;
  nd_free_icon(icon(1, 40));
  EXPECT_EQ(nd_icon_type(icon(1, 40)), ND_FREE);
  EXPECT_EQ(nd_file_entry(1)->free_hint, 40);
  EXPECT_EQ(nd_create_icon(1, ND_MOTION, "", 0), icon(1, 40));

  nd_free_icon(icon(1, 10));
  nd_file_entry(1)->free_hint = 200;  // nothing free from 200 to 255: the search starts again at 7
  EXPECT_EQ(nd_create_icon(1, ND_ERASE, "", 0), icon(1, 10));
  EXPECT_EQ(nd_slot_count(1), 256);
}

TEST_F(IconStoreTest, FreeingEmptiesTheIconsDataAndHeader) {
  ASSERT_EQ(create(1, "f.q5"), 0);
  IconId d = nd_create_icon(1, ND_DISPLAY, "", 0);
  ASSERT_EQ(nd_put_block(d, 1001, "code", 4), 0);
  RecordId pic = nd_new_graphics_record(d);
  ASSERT_NE(pic, 0u);
  EXPECT_EQ(nd_graphics_record(d), pic);
  nd_set_header_link(d, 0, 1);
  nd_free_icon(d);
  EXPECT_EQ(nd_icon_type(d), ND_FREE);
  EXPECT_EQ(nd_header_link(d, 0), 0);
  EXPECT_EQ(nd_get_len(d, 1001), 0);
  EXPECT_FALSE(rm_record_info(pic, nullptr));  // the graphics record went with it
}

TEST_F(IconStoreTest, SubtypeChangesRebuildTheHeaderAroundTheTypeArea) {
  ASSERT_EQ(create(1, "s.q5"), 0);
  IconId m = nd_create_icon(1, ND_MAP, "", 0);  // map: empty type area
  IconId c = nd_create_icon(1, ND_DISPLAY, "", 0);
  const uint8_t type_area[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(nd_set_attr_bytes(c, 0x4000007, type_area));
  ASSERT_TRUE(nd_set_subtype(c, 3));  // hot spot: 12 bytes
  EXPECT_EQ(nd_icon_subtype(c), 3);
  EXPECT_EQ(nd_icon_type(c), ND_DISPLAY);
  EXPECT_EQ(nd_header_entry_size(c), 30);  // 10 + 12 + 7, padded
  uint8_t back[7] = {};
  ASSERT_TRUE(nd_get_attr_bytes(c, 0x4000007, back));
  EXPECT_EQ(std::memcmp(back, type_area, 7), 0);
  EXPECT_EQ(nd_icon_type(m), ND_MAP);  // the neighbour is intact after the page moved

  uint8_t area[16] = {7, 0, 9, 9, 9};  // subtype 7, its area starting 9 9 9
  ASSERT_TRUE(nd_set_subtype_area(c, area));
  uint8_t got[16];
  nd_get_subtype_area(c, got);
  EXPECT_EQ(got[0], 7);
  EXPECT_EQ(got[2], 9);
  EXPECT_EQ(got[4], 9);
  ASSERT_TRUE(nd_get_attr_bytes(c, 0x4000007, back));
  EXPECT_EQ(std::memcmp(back, type_area, 7), 0);

  win::HGLOBAL snap = nd_snapshot_header(c);
  ASSERT_TRUE(snap);
  ASSERT_TRUE(nd_set_subtype(c, 0));
  EXPECT_EQ(nd_header_entry_size(c), 18);  // 17 padded
  EXPECT_TRUE(nd_restore_header(c, snap));
  EXPECT_EQ(nd_icon_subtype(c), 7);
  nd_set_header_link(c, 1, 5);  // links moved since: the snapshot no longer applies
  EXPECT_FALSE(nd_restore_header(c, snap));
  mem_free(snap);
}

TEST_F(IconStoreTest, StampsAndTheChangedMark) {
  ASSERT_EQ(create(1, "t.q5"), 0);
  IconId a = nd_create_icon(1, ND_WAIT, "", 0);
  uint32_t when = 0;
  ASSERT_TRUE(nd_get_mod_time(a, &when));
  EXPECT_NE(when, 0u);
  nd_set_mod_time(a, 1234);
  ASSERT_TRUE(nd_get_mod_time(a, &when));
  EXPECT_EQ(when, 1234u);
  EXPECT_FALSE(nd_file_is_changed(1));
  nd_mark_changed(a);
  EXPECT_TRUE(nd_file_is_changed(1));
  ASSERT_TRUE(nd_get_mod_time(a, &when));
  EXPECT_NE(when, 1234u);
  EXPECT_FALSE(nd_get_mod_time(icon(1, 5000), &when));
}

// ---- Slot tables ----

// A growing table takes an eighth more room than it needs when it can, and
// just what it needs when memory is short: shortage fails no later than it
// would without the spare room.
TEST(SlotTable, GrowingTakesSpareRoomOnlyWhenMemoryAllowsIt) {
  const std::vector<uint8_t> entry(1000, 9);
  const uint32_t before = 1028 + 256 * 200, end = 1028 + 255 * 200 + 1000;
  // Whether entry 10 grew to 1000 bytes with `available` bytes of memory;
  // the table's end and soundness checked either way.
  auto grow_with = [&entry, before, end](uint64_t available, uint32_t* block) {
    win::HGLOBAL t = slot_table_new32(256, 256, 200);
    EXPECT_TRUE(t);
    if (!t) return false;
    win::test::set_available_memory(available);
    const bool ok = slot_table_replace(t, 4, 10, entry.data(), 1000) != 0;
    win::test::clear_available_memory();
    const uint8_t* p = static_cast<const uint8_t*>(mem_deref(t));
    *block = mem_get_size(t);
    EXPECT_EQ(slot_table_check(p, *block, 4, 256), 0);
    EXPECT_EQ(get32(Bytes(p, p + 1028), 4 * 256), ok ? end : before);
    mem_free(t);
    return ok;
  };
  uint32_t block = 0;
  ASSERT_TRUE(grow_with(1u << 20, &block));
  EXPECT_EQ(block, end + end / 8);
  // Room for the growth but not for the spare: it grows to the byte.
  ASSERT_TRUE(grow_with(end - before + 64, &block));
  EXPECT_EQ(block, end);
  // No room for the growth: the table stays as it was.
  EXPECT_FALSE(grow_with(end - before - 64, &block));
  EXPECT_EQ(block, before);
}

TEST(SlotTable, EntriesMoveTheOffsetsBehindThemOnly) {
  win::HGLOBAL t = slot_table_new32(256, 256, 0);
  ASSERT_TRUE(t);
  auto off = [&](int i) {
    return get32(Bytes(static_cast<uint8_t*>(mem_deref(t)), static_cast<uint8_t*>(mem_deref(t)) + 1028),
                 4 * i);
  };
  EXPECT_EQ(mem_get_size(t), 1028u);
  EXPECT_EQ(off(0), 1028u);
  EXPECT_EQ(off(256), 1028u);
  EXPECT_FALSE(slot_table_get32(t, 3));  // empty: null, not an empty block

  win::HGLOBAL five = mem_new_copy("abcde", 5);
  win::HGLOBAL six = mem_new_copy("ABCDEF", 6);
  ASSERT_EQ(slot_table_set32(t, 255, five, 5), t);  // the last entry: only the end moves
  EXPECT_EQ(off(255), 1028u);
  EXPECT_EQ(off(256), 1034u);
  ASSERT_EQ(slot_table_set32(t, 3, five, 5), t);
  EXPECT_EQ(off(3), 1028u);
  EXPECT_EQ(off(4), 1034u);
  EXPECT_EQ(off(256), 1040u);
  ASSERT_EQ(slot_table_set32(t, 3, six, 6), t);  // 5 and 6 both pad to 6
  EXPECT_EQ(off(4), 1034u);
  win::HGLOBAL got = slot_table_get32(t, 3);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::memcmp(mem_deref(got), "ABCDEF", 6), 0);
  mem_free(got);
  const uint32_t block = mem_get_size(t);
  ASSERT_EQ(slot_table_set32(t, 3, win::HGLOBAL(), 0), t);  // emptied: later entries move down
  EXPECT_EQ(off(4), 1028u);
  EXPECT_EQ(off(256), 1034u);
  EXPECT_EQ(mem_get_size(t), block);  // the block does not shrink
  got = slot_table_get32(t, 255);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::memcmp(mem_deref(got), "abcde\0", 6), 0);  // padded with a zero byte
  mem_free(got);
  mem_free(five);
  mem_free(six);
  mem_free(t);

  win::HGLOBAL s = slot_table_new16(256, 256, 10);
  ASSERT_TRUE(s);
  EXPECT_EQ(mem_get_size(s), 3074u);
  const uint8_t* p = static_cast<uint8_t*>(mem_deref(s));
  EXPECT_EQ(get16(Bytes(p, p + 514), 2 * 1), 524);
  EXPECT_EQ(slot_table_check(p, 3074, 2, 256), 0);
  EXPECT_EQ(slot_table_check(p, 3000, 2, 256), TAG_ERR_DAMAGED);  // ends past the record
  EXPECT_EQ(slot_table_set16(s, 0, "x", 1), 1);
  EXPECT_EQ(slot_table_set16(s, 256, "x", 1), 0);  // no such entry
  mem_free(s);
}

// Tables as big as a page, of both widths, with one offset falling behind
// the one before it at each place in turn, the first and last included: the
// check refuses every one and passes the sound table.
TEST(SlotTable, AFallingOffsetIsFoundWhereverItIs) {
  for (int width : {2, 4}) {
    win::HGLOBAL t = width == 4 ? slot_table_new32(256, 256, 2) : slot_table_new16(256, 256, 2);
    ASSERT_TRUE(t);
    uint8_t* p = static_cast<uint8_t*>(mem_deref(t));
    const uint32_t size = mem_get_size(t);
    ASSERT_EQ(slot_table_check(p, size, width, 256), 0) << width;
    auto put = [&](uint32_t i, uint32_t v) {
      for (int b = 0; b < width; ++b) p[width * i + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    for (uint32_t i = 1; i <= 256; ++i) {
      const uint32_t was = slot_table_offset(p, width, i);
      put(i, slot_table_offset(p, width, i - 1) - 1);
      EXPECT_EQ(slot_table_check(p, size, width, 256), TAG_ERR_DAMAGED) << width << " at " << i;
      put(i, was);
    }
    EXPECT_EQ(slot_table_check(p, size, width, 256), 0) << width;
    mem_free(t);
  }
}

// A table read from a file is checked against its block before any entry is
// read or moved: a bad first offset or one past the block fails cleanly.
TEST(SlotTable, ATableWithBadOffsetsIsRefusedNotUsed) {
  auto bad32 = [](uint32_t at, uint32_t value) {
    win::HGLOBAL t = slot_table_new32(4, 4, 2);  // offsets 20 22 24 26 28, 28 bytes
    uint8_t* p = static_cast<uint8_t*>(mem_deref(t));
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return t;
  };
  struct Case {
    const char* what;
    uint32_t at, value;
  } cases[] = {
      {"first offset 0", 0, 0},
      {"first offset not a whole entry", 0, 21},
      {"end past the block", 16, 400},
      {"an offset running backwards", 8, 21},
      {"first offset past the block", 0, 4000},
  };
  for (const Case& c : cases) {
    win::HGLOBAL t = bad32(c.at, c.value);
    ASSERT_TRUE(t);
    const Bytes before(static_cast<uint8_t*>(mem_deref(t)), static_cast<uint8_t*>(mem_deref(t)) + 28);
    win::HGLOBAL data = mem_new_copy("abcd", 4);
    EXPECT_EQ(slot_table_get32(t, 1), win::HGLOBAL()) << c.what;
    EXPECT_EQ(slot_table_set32(t, 1, data, 4), win::HGLOBAL()) << c.what;
    EXPECT_EQ(slot_table_replace(t, 4, 0, "ab", 2), 0) << c.what;
    // A loaded page's replacement checks what it reads and moves.
    EXPECT_EQ(slot_table_replace_checked(t, 4, 1, "ab", 2), 0) << c.what;
    EXPECT_EQ(mem_get_size(t), 28u) << c.what;
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(mem_deref(t)), static_cast<uint8_t*>(mem_deref(t)) + 28), before)
        << c.what;
    mem_free(data);
    mem_free(t);
  }
  win::HGLOBAL s = slot_table_new16(4, 4, 2);
  ASSERT_TRUE(s);
  static_cast<uint8_t*>(mem_deref(s))[0] = 0;
  EXPECT_EQ(slot_table_set16(s, 1, "x", 1), 0);
  mem_free(s);
  win::HGLOBAL good = slot_table_new32(4, 4, 2);
  EXPECT_EQ(slot_table_replace(good, 4, 3, "ab", 2), 1);  // the sound table still takes entries
  EXPECT_EQ(slot_table_replace_checked(good, 4, 1, "abcd", 4), 1);
  EXPECT_EQ(slot_table_check(static_cast<uint8_t*>(mem_deref(good)), mem_get_size(good), 4, 4), 0);
  mem_free(good);
}

}  // namespace
