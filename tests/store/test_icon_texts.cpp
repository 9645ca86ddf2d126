// Icon text records: texts kept per page and kind, created on first need,
// redirected to the library icon for shared texts, and keyword lists with
// their character-set marker.
#include <cstring>

#include "frame/charmap.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/itext.h"
#include "store/ndhooks.h"
#include "test_icon_util.h"

namespace {

using namespace icon_test;
using store_test::Bytes;

win::HGLOBAL block_of(const void* data, uint32_t n) {
  return mem_new_copy(data, n);
}
// Copies the first n bytes and leaves the block with the caller. With n at 0 the handle is not
// dereferenced.
Bytes bytes_of(win::HGLOBAL h, uint32_t n) {
  Bytes b(n);
  if (n) std::memcpy(b.data(), mem_deref(h), n);
  return b;
}
// Reads through itext_get and frees the block it hands back. An absent text and a refused read
// both come out as empty bytes, so tests that must tell them apart look at itext_error() straight
// afterwards.
Bytes text_of(IconId icon, int kind) {
  uint32_t n = 0;
  win::HGLOBAL h = itext_get(icon, &n, kind);
  if (!h) return {};
  Bytes b = bytes_of(h, n);
  mem_free(h);
  return b;
}
// The block stays the caller's: it is freed here whether itext_put succeeds (1) or fails (0).
int store_text(IconId icon, const char* text, uint32_t n, int kind) {
  win::HGLOBAL h = block_of(text, n);
  int r = itext_put(icon, h, n, kind);
  mem_free(h);
  return r;
}

// The library_icon hook below is a lambda without captures, so it finds its two icon ids here.
IconId g_link_from = 0, g_link_to = 0;

struct IconTextsTest : IconStoreTest {
  void TearDown() override {
    // The hook lives in a table outside the fixture. Left set, it would redirect an icon of a
    // later test that happens to get the same id as g_link_from.
    nd_file_hooks().library_icon = nullptr;
    IconStoreTest::TearDown();
  }
};

TEST_F(IconTextsTest, TextsArePaddedKeptPerPageAndSurviveReopening) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId a = nd_create_icon(1, ND_DISPLAY, "A", 0);
  const IconId b = nd_create_icon(1, ND_DISPLAY, "B", 0);
  ASSERT_TRUE(a && b);
  // No record yet: absent, with 5002.
  EXPECT_EQ(text_of(a, 1), Bytes{});
  EXPECT_EQ(itext_error(), RM_ERR_MISSING);
  EXPECT_EQ(itext_record_id(a, 1), 0u);

  ASSERT_EQ(store_text(a, "abc", 3, 1), 1);
  const RecordId record = itext_record_id(a, 1);
  ASSERT_NE(record, 0u);
  EXPECT_GE(rm_id_number(record), 2);
  // 1028 is 257 offsets of 4 bytes, the last one marking the end. The 3 bytes of "abc" pad to 4,
  // which makes 1032.
  EXPECT_EQ(rm_record_size(record, 1), ITEXT_NEW_RECORD_SIZE + 4) << "1028 bytes plus the padded text";
  EXPECT_EQ(text_of(a, 1), (Bytes{'a', 'b', 'c', 0})) << "an odd text comes back with one more zero";
  EXPECT_EQ(itext_size(a, 1), 4u);
  // Icon b has no text yet. A non-zero record id therefore only says that the page has a record,
  // not that the icon has a text in it.
  EXPECT_EQ(itext_record_id(b, 1), record) << "one record per page and kind";
  EXPECT_EQ(itext_record_id(a, 0), 0u) << "the other kind has its own record";

  ASSERT_EQ(store_text(b, "xy", 2, 1), 1);
  ASSERT_EQ(store_text(a, "shared", 6, 0), 1);
  EXPECT_NE(itext_record_id(a, 0), record);
  // The ids of a and b stay good across this because the piece comes back in the same slot, and an
  // id is made of slot and icon number.
  save_and_reopen(1, "a.q5");
  EXPECT_EQ(text_of(a, 1), (Bytes{'a', 'b', 'c', 0}));
  EXPECT_EQ(text_of(b, 1), (Bytes{'x', 'y'}));
  EXPECT_EQ(text_of(a, 0), (Bytes{'s', 'h', 'a', 'r', 'e', 'd'}));

  // Copying, also a missing text (no error), and clearing.
  const IconId c = nd_create_icon(1, ND_DISPLAY, "C", 0);
  // itext_copy and itext_clear return 0 for success, whereas itext_put and itext_write return 1.
  EXPECT_EQ(itext_copy(a, c, 1), 0);
  EXPECT_EQ(text_of(c, 1), text_of(a, 1));
  EXPECT_EQ(itext_copy(c, a, 0), 0) << "a missing text is no error";
  EXPECT_EQ(text_of(a, 0).size(), 6u) << "and leaves the target's as it was";
  EXPECT_EQ(itext_clear(a, 1), 0);
  EXPECT_EQ(text_of(a, 1), Bytes{});
  EXPECT_EQ(text_of(b, 1), (Bytes{'x', 'y'}));
  // The page's last text going takes its record with it.
  const RecordId keywords = itext_record_id(b, 1);
  // Icon c must be cleared as well, since it got a copy above; a is empty already. The record id
  // was fetched first because the lookup gives 0 once the record is gone.
  EXPECT_EQ(itext_clear(b, 1), 0);
  EXPECT_EQ(itext_clear(c, 1), 0);
  EXPECT_EQ(itext_record_id(b, 1), 0u);
  EXPECT_EQ(rm_record_size(keywords, 1), 0u);
}

TEST_F(IconTextsTest, IconsOnAnotherPageGetTheirOwnRecord) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId low = nd_create_icon(1, ND_DISPLAY, "L", 0);
  // Pages hold 256 icon numbers, so number 300 falls on page 1 and the store grows to reach it.
  const IconId high = nd_create_icon(1, ND_DISPLAY, "H", 300);
  ASSERT_TRUE(low && high);
  ASSERT_EQ(nd_id_page(high), 1);
  ASSERT_EQ(store_text(low, "one", 3, 1), 1);
  ASSERT_EQ(store_text(high, "two", 3, 1), 1);
  EXPECT_NE(itext_record_id(low, 1), itext_record_id(high, 1));
  // The number of a text record is kept in the file's index, in a slot chosen by page and kind;
  // both are 1 here.
  EXPECT_EQ(itext_table_get(high, 1), nd_index_slot(1, itext_index_slot(1, 1)));
  EXPECT_EQ(text_of(high, 1), (Bytes{'t', 'w', 'o', 0}));
}

TEST_F(IconTextsTest, SharedTextOfALinkedIconIsTheLibraryIcons) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  g_link_from = nd_create_icon(1, ND_DISPLAY, "Linked", 0);
  g_link_to = nd_create_icon(2, ND_DISPLAY, "Original", 0);
  // Returning 0 means no library icon, so g_link_to and all others use their own texts.
  nd_file_hooks().library_icon = [](uint32_t icon) -> uint32_t {
    return icon == g_link_from ? g_link_to : 0;
  };
  ASSERT_EQ(store_text(g_link_to, "lib", 3, 0), 1);
  EXPECT_EQ(text_of(g_link_from, 0), (Bytes{'l', 'i', 'b', 0}));
  EXPECT_EQ(rm_id_slot(itext_record_id(g_link_from, 0)), 2);
  EXPECT_EQ(itext_clear(g_link_from, 0), 0);
  EXPECT_EQ(text_of(g_link_to, 0), (Bytes{'l', 'i', 'b', 0})) << "clearing from the linked icon does nothing";
  // Keywords are the icon's own.
  ASSERT_EQ(store_text(g_link_from, "kw", 2, 1), 1);
  // The hook is still set, yet the record lies in file 1: only kind 0 is redirected.
  EXPECT_EQ(rm_id_slot(itext_record_id(g_link_from, 1)), 1);
}

TEST_F(IconTextsTest, DamagedTextRecordIsReportedNotRead) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId a = nd_create_icon(1, ND_DISPLAY, "A", 0);
  ASSERT_EQ(store_text(a, "abcd", 4, 1), 1);
  const RecordId record = itext_record_id(a, 1);
  // The last offset points past the record.
  win::HGLOBAL bad = mem_alloc(1028, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_deref(bad));
  // With every offset at 1028 this would be a sound table of empty entries. Only the end is then
  // spoiled, so the entry of icon a is itself in order and the refusal comes from checking beyond
  // it.
  for (int i = 0; i <= 256; ++i) le_put32(p + 4 * i, 1028);
  le_put32(p + 4 * 256, 5000);
  ASSERT_EQ(rm_put_record(record, ITEXT_TYPE_KEYWORDS, bad, 1028), 0);
  rm_release_record(record, 0);
  EXPECT_EQ(text_of(a, 1), Bytes{});
  EXPECT_EQ(itext_error(), RM_ERR_DAMAGED);
  // Writing has to read the same table first, so it is refused too.
  EXPECT_EQ(store_text(a, "x", 1, 1), 0);
  EXPECT_EQ(itext_error(), RM_ERR_DAMAGED);
}

// Records of older versions carry no type: their text tables are written as
// any other. A table naming a record the store holds (here the page's data
// page, which has a table's shape) is refused, whatever its type says, and
// its holder keeps its block.
TEST_F(IconTextsTest, UntypedTablesAreWrittenAndHeldRecordsRefused) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId a = nd_create_icon(1, ND_DISPLAY, "A", 0);
  ASSERT_EQ(store_text(a, "abcd", 4, 1), 1);
  const RecordId record = itext_record_id(a, 1);
  RecordRequest untyped{1, RM_TYPE_ANY, record};
  ASSERT_EQ(rm_set_record_type(&untyped, 0), 0);
  EXPECT_EQ(store_text(a, "xy", 2, 1), 1) << itext_error();
  EXPECT_EQ(text_of(a, 1), (Bytes{'x', 'y'}));
  RecordRequest q{1, -1, record};
  EXPECT_FALSE(rm_cached_block(&q)) << "no hold is left on the table";

  const RecordId page = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 1));
  // The open-file table keeps this block for the data page of page 0, and the cache must go on
  // giving the same one after each refusal.
  win::HGLOBAL held = nd_file_entry(1)->data_pages[0];
  RecordRequest held_q{1, -1, page};
  ASSERT_EQ(rm_cached_block(&held_q), held);
  // Once with its proper type and once with none, so the refusal cannot rest on the type.
  for (int16_t type : {static_cast<int16_t>(ND_TYPE_DATA_PAGE), RM_TYPE_ANY}) {
    RecordRequest retype{1, type, page};
    ASSERT_EQ(rm_set_record_type(&retype, 0), 0);
    itext_table_set(a, rm_id_number(page), 1);
    EXPECT_EQ(store_text(a, "zz", 2, 1), 0) << type;
    EXPECT_EQ(itext_error(), RM_ERR_DAMAGED) << type;
    EXPECT_EQ(rm_cached_block(&held_q), held) << type;
    EXPECT_TRUE(mem_deref(held)) << type;
  }
  // The page's type and the table's record number are put back before the fixture closes the file.
  RecordRequest back{1, ND_TYPE_DATA_PAGE, page};
  ASSERT_EQ(rm_set_record_type(&back, 0), 0);
  itext_table_set(a, rm_id_number(record), 1);
}

TEST_F(IconTextsTest, ListEndAndFit) {
  const uint8_t list[] = {'a', 0, 'b', 0, 0, 7};
  const uint8_t open[] = {'a', 0, 'b', 0};
  // The result is the index of the second NUL of the pair: bytes 3 and 4 are zero, giving 4. The 7
  // behind it is where a marker would stand.
  EXPECT_EQ(itext_list_end(list, 0, sizeof list), 4u);
  EXPECT_EQ(itext_list_end(open, 0, sizeof open), 3u) << "no double NUL: the limit (block size - 1)";
  EXPECT_EQ(itext_list_end(open, 4, sizeof open), 4u);
  win::HGLOBAL h = block_of(open, sizeof open);
  // Four bytes grow to six: one NUL to close the list at index 4 and a zero marker at index 5.
  ASSERT_EQ(itext_fit(h, 4), h);
  EXPECT_GE(mem_get_size(h), 6u);
  EXPECT_EQ(bytes_of(h, 6), (Bytes{'a', 0, 'b', 0, 0, 0}));
  mem_free(h);
}

TEST_F(IconTextsTest, KeywordsCarryTheirCharacterSet) {
  ASSERT_EQ(charmap_init(), 0);
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId a = nd_create_icon(1, ND_DISPLAY, "A", 0);
  // Written here: plain text gets marker 0; the list is closed.
  const char plain[] = {'a', 0, 'b', 0};
  win::HGLOBAL h = block_of(plain, sizeof plain);
  ASSERT_EQ(itext_write(a, h, sizeof plain), 1);
  mem_free(h);
  EXPECT_EQ(text_of(a, 1), (Bytes{'a', 0, 'b', 0, 0, 0}));

  // A list written by the other system: its high bytes are mapped on reading
  // and the marker becomes 1; the stored record is unchanged.
  cmap_set_keywords(g_charmap, 1);
  g_charmap->tables[0][0xC0] = 0xD0;
  // The list closes at index 5, the marker stands at 6, and a zero makes the length even. It is
  // stored with itext_put, as itext_write sets a marker of its own.
  const char other[] = {'a', static_cast<char>(0xC0), 0, 'b', 0, 0, CMAP_MAC, 0};
  ASSERT_EQ(store_text(a, other, sizeof other, 1), 1);
  uint32_t n = 0;
  h = itext_read(a, &n);
  ASSERT_TRUE(h);
  EXPECT_EQ(bytes_of(h, n), (Bytes{'a', 0xD0, 0, 'b', 0, 0, 1, 0}));
  mem_free(h);
  // itext_get returns the stored bytes unmapped, unlike itext_read.
  EXPECT_EQ(text_of(a, 1)[1], 0xC0);

  // Written here with a high byte: marker 1.
  const char high[] = {static_cast<char>(0xE9), 0, 0};
  h = block_of(high, sizeof high);
  ASSERT_EQ(itext_write(a, h, sizeof high), 1);
  mem_free(h);
  EXPECT_EQ(text_of(a, 1), (Bytes{0xE9, 0, 0, 1}));
  charmap_shutdown();
}

}  // namespace
