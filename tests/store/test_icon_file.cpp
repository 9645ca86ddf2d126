// Pieces through real files: built, saved, closed and reopened with their
// tree, icon data and attributes; and files whose pages cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "test_icon_util.h"
#include "win/kernel_testing.h"

namespace {

using icon_test::IconStoreTest;
using store_test::Bytes;

namespace fs = std::filesystem;

fs::path data_dir() {
  return fs::path(__FILE__).parent_path() / "data";
}

struct Piece {
  IconId a, d, i, r1, r2, f, p1, e1, x1, far;
};

// A small piece: map A on the root's flowline holding a display, an
// interaction with two responses and a framework with a page and both panes;
// icon 300 on the second page sits last on A's flowline.
Piece build(int file) {
  Piece p{};
  const IconId root = nd_make_id(file, 1);
  p.a = nd_create_icon(file, ND_MAP, "A", 0);
  p.d = nd_create_icon(file, ND_DISPLAY, "D", 0);
  p.i = nd_create_icon(file, ND_INTERACTION, "I", 0);
  p.r1 = nd_create_icon(file, ND_MAP, "R1", 0);
  p.r2 = nd_create_icon(file, ND_CALC, "R2", 0);
  p.f = nd_create_icon(file, ND_FRAMEWORK, "F", 0);
  p.p1 = nd_create_icon(file, ND_DISPLAY, "P1", 0);
  p.e1 = nd_create_icon(file, ND_WAIT, "E1", 0);
  p.x1 = nd_create_icon(file, ND_ERASE, "X1", 0);
  p.far = nd_create_icon(file, ND_SOUND, "far", 300);
  nd_link_icon(p.a, root, ND_LIST_MAIN);
  nd_link_icon(p.d, p.a, ND_LIST_MAIN);
  nd_link_icon(p.i, p.d, 1);
  nd_link_icon(p.f, p.i, 1);
  nd_link_icon(p.far, p.f, 1);
  nd_link_icon(p.r1, p.i, ND_LIST_MAIN);
  nd_link_icon(p.r2, p.r1, 1);
  nd_set_subtype(p.r1, 7);  // a button response
  nd_set_subtype(p.r2, 2);
  nd_link_icon(p.p1, p.f, ND_LIST_MAIN);
  nd_link_icon(p.e1, p.f, ND_LIST_ENTRY);
  nd_link_icon(p.x1, p.f, ND_LIST_EXIT);
  return p;
}

TEST_F(IconStoreTest, APieceSurvivesSaveCloseAndReopen) {
  ASSERT_EQ(create(1, "round.q5"), 0);
  Piece p = build(1);
  ASSERT_NE(p.far, 0u);
  std::vector<uint8_t> big(60000);
  for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<uint8_t>(k * 7);
  ASSERT_EQ(nd_put_block(p.d, 1001, big.data(), static_cast<uint16_t>(big.size())), 0);
  ASSERT_EQ(nd_put_str(p.d, 29, "library text"), 0);
  NdPoint at{-32768, 32767};
  ASSERT_EQ(nd_put_point(p.far, 12, &at), 0);
  ASSERT_EQ(nd_put_long(p.i, 1700, -5), 0);
  nd_set_attr(p.d, 5, 9);   // positioning code
  nd_set_attr(p.d, 8, 11);  // flowline colour
  nd_set_attr(p.i, 1, 1);   // attached calculation
  NdRect area{10, 20, 300, 400};
  nd_set_response_rect(p.r1, &area);
  nd_set_attr(nd_make_id(1, 1), 0x2000102, 1);  // a bit of the root area
  EXPECT_EQ(nd_get_attr(nd_make_id(1, 1), 0x2000102), 1);

  save_and_reopen(1, "round.q5");

  EXPECT_EQ(nd_slot_count(1), 512);
  EXPECT_EQ(nd_index_format(1), 32);
  EXPECT_EQ(nd_icon_type(p.far), ND_SOUND);
  EXPECT_EQ(nd_icon_subtype(p.r1), 7);
  EXPECT_EQ(nd_first_child(nd_make_id(1, 1)), p.a);
  std::vector<IconId> flow;
  for (IconId m = nd_first_child(p.a); m; m = nd_next_sibling(m)) flow.push_back(m);
  EXPECT_EQ(flow, (std::vector<IconId>{p.d, p.i, p.f, p.far}));
  EXPECT_EQ(nd_first_child_in(p.f, ND_LIST_ENTRY), p.e1);
  EXPECT_EQ(nd_first_child_in(p.f, ND_LIST_EXIT), p.x1);
  EXPECT_EQ(nd_parent(p.x1), p.f);
  EXPECT_EQ(nd_parent(p.far), p.a);
  EXPECT_EQ(nd_last_child(p.i), p.r2);

  std::vector<uint8_t> back(60000);
  EXPECT_EQ(nd_get_block(p.d, 1001, back.data(), static_cast<uint16_t>(back.size())), 60000);
  EXPECT_EQ(back, big);
  char text[32];
  EXPECT_EQ(nd_get_entry_text(p.d, text, sizeof text), 12);
  EXPECT_STREQ(text, "library text");
  NdPoint pt{};
  ASSERT_EQ(nd_get_point(p.far, 12, &pt), 1);
  EXPECT_EQ(pt.x, -32768);
  EXPECT_EQ(pt.y, 32767);
  int32_t v = 0;
  ASSERT_EQ(nd_get_long(p.i, 1700, &v), 1);
  EXPECT_EQ(v, -5);
  EXPECT_EQ(nd_get_attr(p.d, 5), 9);
  EXPECT_EQ(nd_get_attr(p.d, 8), 11);
  EXPECT_EQ(nd_get_attr(p.i, 1), 1);
  NdRect r{};
  ASSERT_NE(nd_get_response_rect(p.r1, &r), 0);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 400);
  EXPECT_EQ(nd_get_attr(nd_make_id(1, 1), 0x2000102), 1);

  // The reopened piece takes further icons and saves again.
  IconId more = nd_create_icon(1, ND_DISPLAY, "", 0);
  EXPECT_EQ(nd_id_number(more), 16u);
  nd_link_icon(more, p.far, 1);
  save_and_reopen(1, "round.q5");
  EXPECT_EQ(nd_next_sibling(p.far), more);
  EXPECT_EQ(nd_get_len(p.d, 1001), 60000);
}

TEST_F(IconStoreTest, IconDataEntriesAndTheirLimits) {
  ASSERT_EQ(create(1, "data.q5"), 0);
  IconId c = nd_create_icon(1, ND_CALC, "", 0);
  NdPoint far{40000, 0};
  EXPECT_EQ(nd_put_point(c, 12, &far), ND_ERR_RANGE);
  EXPECT_EQ(nd_get_len(c, 12), 0);
  NdRect wide{0, -40000, 0, 0};
  EXPECT_EQ(nd_put_rect(c, 13, &wide), ND_ERR_RANGE);
  ASSERT_EQ(nd_put_block(c, 1700, "a", 1), 0);
  ASSERT_EQ(nd_put_block(c, 1701, "b", 1), 0);
  int16_t tag = 0;
  ASSERT_TRUE(nd_find_free_tag(c, &tag));
  EXPECT_EQ(tag, 1702);
  KeySet tags = nd_data_tags(c);
  EXPECT_EQ(set_entry_count(tags), 2);
  EXPECT_EQ(set16_get(tags, 2), 1701);
  set_free(tags);
  int32_t v = 7;
  ASSERT_EQ(nd_put_block(c, 20, "12345", 5), 0);
  EXPECT_EQ(nd_get_long(c, 20, &v), 0);  // not 4 bytes
  EXPECT_EQ(v, 0);
  // An icon's whole list stays below the block limit: the largest single
  // entry of 65498 bytes does not fit beside the others.
  std::vector<uint8_t> big(65498, 1);
  EXPECT_EQ(nd_put_block(c, 30, big.data(), 65498), RM_ERR_MEMORY);
  EXPECT_EQ(nd_get_len(c, 30), 0);
  ASSERT_EQ(nd_data_store(c, win::HGLOBAL()), 0);  // null stores the empty list
  EXPECT_EQ(nd_get_len(c, 1700), 0);
  uint32_t n = 0;
  nd_data_ptr(c, &n);
  EXPECT_EQ(n, 2u);
  IconId other = nd_create_icon(1, ND_CALC, "", 0);
  ASSERT_EQ(nd_put_str(c, 29, "copied"), 0);
  ASSERT_EQ(nd_data_copy_to(c, other), 0);
  char s[16];
  EXPECT_EQ(nd_get_entry_text(other, s, sizeof s), 6);
  uint16_t len = 0;
  uint8_t* p = nd_lock_block(other, 29, &len);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(len, 7);
  p[0] = 'C';
  EXPECT_EQ(nd_unlock_block(other, 29, 1, p), 0);
  nd_get_entry_text(other, s, sizeof s);
  EXPECT_STREQ(s, "Copied");
}

// The icon's list as stored, and a list given as {tag, bytes} entries.
std::vector<uint8_t> stored_list(IconId icon) {
  uint32_t n = 0;
  const uint8_t* p = nd_data_ptr(icon, &n);
  return std::vector<uint8_t>(p, p + tag_list_size(p, n));
}
win::HGLOBAL list_of(const std::vector<std::pair<int16_t, std::string>>& entries) {
  win::HGLOBAL h = tag_new_list();
  std::vector<uint8_t> b;
  for (const auto& [tag, text] : entries) {
    const size_t at = b.size();
    b.resize(at + 4 + tag_padded(static_cast<uint32_t>(text.size())), 0);
    le_put16(&b[at], static_cast<uint16_t>(tag));
    le_put16(&b[at + 2], static_cast<uint16_t>(text.size()));
    std::memcpy(&b[at + 4], text.data(), text.size());
  }
  b.resize(b.size() + 2, 0);
  mem_realloc(h, static_cast<uint32_t>(b.size()), MEM_MOVABLE);
  std::memcpy(mem_deref(h), b.data(), b.size());
  return h;
}

// Each put gives the list the by-handle editor makes of a copy of it: the
// first entry of the tag edited in place, new tags before the end, padding
// zeroed, a delete of an absent tag and refused edits leaving it alone.
TEST_F(IconStoreTest, PutsEditTheListAsTheListEditorDoes) {
  ASSERT_EQ(create(1, "edit.q5"), 0);
  const IconId c = nd_create_icon(1, ND_CALC, "", 0);
  // Two entries of tag 5: only the first is ever the one edited.
  win::HGLOBAL start = list_of({{5, "first"}, {7, "seven"}, {5, "again"}});
  ASSERT_EQ(nd_data_store(c, start), 0);
  win::HGLOBAL expect = start;
  const std::vector<uint8_t> big(TAG_MAX_ENTRY, 2);
  struct Edit {
    int16_t tag;
    const void* data;
    uint16_t length;
    int result;
  } edits[] = {
      {9, "abc", 3, 0},                                // new, odd length
      {5, "fifth", 5, 0},                              // same padded size
      {5, "a longer fifth", 14, 0},                    // grows
      {7, "7", 1, 0},                                  // shrinks
      {9, nullptr, 0, 0},                              // deleted
      {9, nullptr, 0, 0},                              // absent: the list is stored as it is
      {5, nullptr, 0, 0},                              // the first of two goes, the second stays
      {0, "x", 1, RM_ERR_MEMORY},                      // no such tag
      {11, big.data(), TAG_MAX_ENTRY, RM_ERR_MEMORY},  // past the block limit
      {12, "", 1, 0},
  };
  for (const Edit& e : edits) {
    EXPECT_EQ(nd_put_block(c, e.tag, e.data, e.length), e.result) << e.tag << " " << e.length;
    if (e.result == 0) {
      ASSERT_TRUE(tag_write(expect, e.tag, e.data, e.length, false)) << e.tag;
    }
    EXPECT_EQ(stored_list(c), Bytes(static_cast<uint8_t*>(mem_deref(expect)),
                                    static_cast<uint8_t*>(mem_deref(expect)) + tag_hand_size(expect)))
        << e.tag << " " << e.length;
  }
  mem_free(expect);
  // Data read from the icon's own page is put whole, though the page moves
  // under the put.
  uint16_t n = 0;
  const uint8_t* own = nd_lock_block(c, 7, &n);
  ASSERT_NE(own, nullptr);
  nd_unlock_block(c, 7, 0, const_cast<uint8_t*>(own));
  const std::string seven(reinterpret_cast<const char*>(own), n);
  ASSERT_EQ(nd_put_block(c, 40, own, n), 0);
  char text[8] = {};
  EXPECT_EQ(nd_get_block(c, 40, text, sizeof text), n);
  EXPECT_EQ(std::string(text, n), seven);
}

// A put without data keeps what the entry held, to the new length, and
// gives the rest of the room as zeros, not the bytes that happened to lie
// behind the entry.
TEST_F(IconStoreTest, APutWithoutDataGivesZerosPastWhatTheEntryHeld) {
  ASSERT_EQ(create(1, "reserve.q5"), 0);
  const IconId c = nd_create_icon(1, ND_CALC, "", 0);
  ASSERT_EQ(nd_put_block(c, 5, "abc", 3), 0);
  ASSERT_EQ(nd_put_block(c, 7, "\xFF\xFF\xFF\xFF\xFF\xFF", 6), 0);
  struct Case {
    int16_t tag;
    uint16_t length;
    Bytes data;
  } cases[] = {
      {5, 9, {'a', 'b', 'c', 0, 0, 0, 0, 0, 0}},  // grown past its padding
      {5, 2, {'a', 'b'}},                         // cut
      {9, 5, {0, 0, 0, 0, 0}},                    // new
  };
  for (const Case& k : cases) {
    ASSERT_EQ(nd_put_block(c, k.tag, nullptr, k.length), 0) << k.tag << " " << k.length;
    Bytes got(k.length + 1, 0xEE);
    ASSERT_EQ(nd_get_block(c, k.tag, got.data(), k.length), k.length);
    got.resize(k.length);
    EXPECT_EQ(got, k.data) << k.tag << " " << k.length;
  }
  uint8_t seven[6] = {};
  EXPECT_EQ(nd_get_block(c, 7, seven, 6), 6);
  EXPECT_EQ(Bytes(seven, seven + 6), Bytes(6, 0xFF));
}

// A copy that leaves tags out stores what copying and then deleting each of
// them gives.
TEST_F(IconStoreTest, ACopyWithoutSomeTagsIsTheCopyWithThemDeleted) {
  ASSERT_EQ(create(1, "without.q5"), 0);
  const IconId source = nd_create_icon(1, ND_CALC, "", 0);
  const IconId one_step = nd_create_icon(1, ND_CALC, "", 0);
  const IconId by_deletes = nd_create_icon(1, ND_CALC, "", 0);
  const int16_t drop[] = {14, 88, 86};
  const std::vector<std::vector<std::pair<int16_t, std::string>>> sources = {
      {{14, "back"}, {20, "kept"}, {14, "second"}, {86, "long"}, {3, "odd"}},
      {{20, "none dropped"}},
      {{88, "vars"}},
      {},
  };
  for (size_t k = 0; k < sources.size(); ++k) {
    win::HGLOBAL list = list_of(sources[k]);
    ASSERT_EQ(nd_data_store(source, list), 0);
    mem_free(list);
    ASSERT_EQ(nd_put_str(one_step, 50, "the target's own"), 0);
    ASSERT_EQ(nd_data_copy_to_without(source, one_step, drop, 3), 0) << k;
    ASSERT_EQ(nd_data_copy_to(source, by_deletes), 0);
    for (int16_t t : drop) ASSERT_EQ(nd_delete_block(by_deletes, t), 0);
    EXPECT_EQ(stored_list(one_step), stored_list(by_deletes)) << k;
  }
  EXPECT_EQ(nd_get_len(one_step, 50), 0);
}

// ---- Damaged files ----
// The fixtures under data/ are written by DISABLED_WriteFixtures below: a
// piece made by this store, then one page of it replaced by damaged bytes.

enum Damage { kGood, kRootHeaderPage, kSecondHeaderPage, kDataEntryOverrun, kMissingDataPage };

void damage_record(RecordId id, const std::function<void(Bytes&)>& change) {
  Bytes b = store_test::StoreTest::get(id);
  change(b);
  ASSERT_EQ(store_test::StoreTest::put(id, RM_TYPE_ANY, b), 0);
}

void write_fixture(IconStoreTest& t, const std::string& name, Damage how) {
  ASSERT_EQ(t.create(1, name), 0);
  Piece p = build(1);
  ASSERT_EQ(nd_put_block(p.d, 1001, "compiled", 8), 0);
  ASSERT_EQ(nd_put_block(p.far, 1001, "far data", 8), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const RecordId h0 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES));
  const RecordId d0 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 1));
  const RecordId h1 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 4));
  const RecordId d1 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 5));
  nd_file_release(1);
  switch (how) {
    case kGood:
      break;
    case kRootHeaderPage:  // offset[0] no longer 514
      damage_record(h0, [](Bytes& b) { store_test::put16(b, 0, 600); });
      break;
    case kSecondHeaderPage:  // the end offset runs past the record
      damage_record(h1, [](Bytes& b) { store_test::put16(b, 512, static_cast<uint16_t>(b.size() + 40)); });
      break;
    case kDataEntryOverrun:  // icon 8's first entry claims more than its list holds
      damage_record(d0, [](Bytes& b) {
        uint32_t at = store_test::get32(b, 4 * 8);
        store_test::put16(b, at + 2, 3000);
      });
      break;
    case kMissingDataPage:
      ASSERT_EQ(rm_delete_record(d1), 0);
      break;
  }
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
}

const char* fixture_name(Damage how) {
  static const char* names[] = {"icons_good.q5", "icons_bad_root_page.q5", "icons_bad_page1.q5",
                                "icons_bad_entry.q5", "icons_missing_page.q5"};
  return names[how];
}

// A data page that cannot be put (here the file cannot grow for it) leaves
// the icon's entries as they were: the failure is not half visible.
TEST_F(IconStoreTest, AFailedPutLeavesTheIconsDataAsItWas) {
  ASSERT_EQ(create(1, "put.q5"), 0);
  IconId c = nd_create_icon(1, ND_CALC, "", 0);
  ASSERT_EQ(nd_put_str(c, 20, "old"), 0);
  const std::vector<uint8_t> big(20000, 7);
  win::test::cut_power_now();
  EXPECT_NE(nd_put_block(c, 30, big.data(), static_cast<uint16_t>(big.size())), 0);
  win::test::clear_write_faults();
  EXPECT_EQ(nd_get_len(c, 30), 0);
  char text[8] = {};
  EXPECT_EQ(nd_get_str(c, 20, text, sizeof text), 3);
  EXPECT_STREQ(text, "old");
  // Once the disk takes writes again the same put goes through.
  ASSERT_EQ(nd_put_block(c, 30, big.data(), static_cast<uint16_t>(big.size())), 0);
  EXPECT_EQ(nd_get_len(c, 30), big.size());
  EXPECT_EQ(nd_get_str(c, 20, text, sizeof text), 3);
}

TEST_F(IconStoreTest, DISABLED_WriteFixtures) {
  for (Damage how : {kGood, kRootHeaderPage, kSecondHeaderPage, kDataEntryOverrun, kMissingDataPage}) {
    write_fixture(*this, fixture_name(how), how);
    fs::copy_file(host(fixture_name(how)), data_dir() / fixture_name(how),
                  fs::copy_options::overwrite_existing);
  }
}

struct DamagedFileTest : IconStoreTest {
  void use(Damage how) {
    fs::copy_file(data_dir() / fixture_name(how), host(fixture_name(how)),
                  fs::copy_options::overwrite_existing);
    original = file_bytes(fixture_name(how));
    ASSERT_FALSE(original.empty());
  }
  Bytes original;
};

TEST_F(DamagedFileTest, TheGoodFixtureOpensWithItsIcons) {
  use(kGood);
  ASSERT_EQ(reopen(1, fixture_name(kGood)), 0);
  EXPECT_EQ(nd_file_fault(1), 0);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 300)), ND_SOUND);
  char s[16];
  EXPECT_EQ(nd_get_block(nd_make_id(1, 300), 1001, s, 8), 8);
  EXPECT_EQ(nd_get_block(nd_make_id(1, 8), 1001, s, 8), 8);
}

TEST_F(DamagedFileTest, AnUnreadableRootPageKeepsTheFileClosed) {
  use(kRootHeaderPage);
  EXPECT_EQ(reopen(1, fixture_name(kRootHeaderPage)), TAG_ERR_DAMAGED);
  EXPECT_FALSE(nd_file_is_open(1));
}

TEST_F(DamagedFileTest, AnUnreadablePageMakesTheFileReadOnlyInsteadOfFreeSlots) {
  use(kSecondHeaderPage);
  ASSERT_EQ(reopen(1, fixture_name(kSecondHeaderPage)), 0);
  // Known at once, before any icon of the damaged page was touched: no edit
  // is taken that could not be saved.
  EXPECT_EQ(nd_file_fault(1), TAG_ERR_DAMAGED);
  EXPECT_NE(nd_put_block(nd_make_id(1, 8), 5, "x", 1), 0);
  EXPECT_EQ(nd_get_len(nd_make_id(1, 8), 5), 0);
  const RecordId page1 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 4));
  const Bytes stored = get(page1);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 7)), ND_MAP);     // the first page is sound
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 300)), ND_FREE);  // unreadable, not made up
  // Nothing may be written over the icons that could not be read.
  EXPECT_EQ(nd_create_icon(1, ND_CALC, "", 300), 0u);
  EXPECT_EQ(nd_create_icon(1, ND_CALC, "", 0), 0u);
  EXPECT_NE(nd_put_block(nd_make_id(1, 8), 5, "x", 1), 0);
  EXPECT_EQ(nd_file_save(1, 0), TAG_ERR_DAMAGED);
  ASSERT_EQ(nd_file_close(1), 0);
  ASSERT_EQ(reopen(1, fixture_name(kSecondHeaderPage)), 0);
  EXPECT_EQ(get(page1), stored);  // the damaged page was left as it was
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 7)), ND_MAP);
}

TEST_F(DamagedFileTest, AnEntryRunningPastItsListIsDamageNotData) {
  use(kDataEntryOverrun);
  ASSERT_EQ(reopen(1, fixture_name(kDataEntryOverrun)), 0);
  EXPECT_EQ(nd_file_fault(1), TAG_ERR_DAMAGED);  // found at open
  char s[16];
  EXPECT_EQ(nd_get_block(nd_make_id(1, 8), 1001, s, 8), 0);  // read as empty, not read on
  EXPECT_EQ(nd_file_fault(1), TAG_ERR_DAMAGED);
  EXPECT_EQ(nd_get_block(nd_make_id(1, 300), 1001, s, 8), 8);  // the other page still reads
  EXPECT_EQ(nd_file_save(1, 0), TAG_ERR_DAMAGED);
}

TEST_F(DamagedFileTest, AMissingPageIsReportedAtOpen) {
  use(kMissingDataPage);
  ASSERT_EQ(reopen(1, fixture_name(kMissingDataPage)), 0);
  EXPECT_EQ(nd_file_fault(1), RM_ERR_MISSING);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 300)), ND_SOUND);  // its header page is there
  EXPECT_EQ(nd_put_block(nd_make_id(1, 300), 5, "x", 1), RM_ERR_MISSING);
  EXPECT_EQ(nd_file_save(1, 0), RM_ERR_MISSING);
}

// ---- Pages assembled byte by byte ----

// A header page: 257 16-bit offsets, then each slot's entry (a word with the
// type in its top four bits and the subtype below them, then the rest of
// the header).
Bytes hand_header_page(const std::vector<std::pair<int, Bytes>>& entries) {
  Bytes page(2 * 257, 0);
  std::vector<Bytes> by_slot(256);
  for (const auto& [slot, bytes] : entries) by_slot[slot] = bytes;
  for (int i = 0; i < 256; ++i) {
    store_test::put16(page, 2 * i, static_cast<uint16_t>(page.size()));
    page.insert(page.end(), by_slot[i].begin(), by_slot[i].end());
  }
  store_test::put16(page, 2 * 256, static_cast<uint16_t>(page.size()));
  return page;
}

// A data page: 257 32-bit offsets, then each slot's tagged list.
Bytes hand_data_page(const std::vector<std::pair<int, Bytes>>& lists) {
  Bytes page(4 * 257, 0);
  std::vector<Bytes> by_slot(256);
  for (const auto& [slot, bytes] : lists) by_slot[slot] = bytes;
  for (int i = 0; i < 256; ++i) {
    store_test::put32(page, 4 * i, static_cast<uint32_t>(page.size()));
    page.insert(page.end(), by_slot[i].begin(), by_slot[i].end());
  }
  store_test::put32(page, 4 * 256, static_cast<uint32_t>(page.size()));
  return page;
}

// Icons 299 (a display, subtype 0: 10 + 7 bytes of header) and 300 (an erase
// icon: 10 + 2) on the second page, written by hand over what the writer made.
struct HandPageTest : IconStoreTest {
  RecordId header1 = 0, data1 = 0;
  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "hand.q5"), 0);
    ASSERT_NE(nd_create_icon(1, ND_SOUND, "far", 300), 0u);
    ASSERT_EQ(nd_file_save(1, 0), 0);
    header1 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 4));
    data1 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 5));
    nd_file_release(1);
  }
  static Bytes display_header() {
    Bytes h(18, 0);
    h[3] = 0x10;  // type 1, subtype 0
    return h;
  }
  static Bytes erase_header() {
    Bytes h(12, 0);
    h[3] = 0x30;
    return h;
  }
  static Bytes display_list() {
    return {0xE9, 0x03, 8, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',  // tag 1001, 8 bytes
            0xEA, 0x03, 3, 0, 'x', 'y', 'z', 0,                        // tag 1002, 3 bytes padded
            0,    0};
  }
  void install(const Bytes& header, const Bytes& data) {
    ASSERT_EQ(put(header1, ND_TYPE_HEADER_PAGE, header), 0);
    ASSERT_EQ(put(data1, ND_TYPE_DATA_PAGE, data), 0);
  }
};

TEST_F(HandPageTest, IconsReadAsTheirPagesSay) {
  install(hand_header_page({{43, display_header()}, {44, erase_header()}}),
          hand_data_page({{43, display_list()}, {44, {0, 0}}}));
  ASSERT_EQ(nd_file_attach(1, false), 0);
  EXPECT_EQ(nd_file_fault(1), 0);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 299)), ND_DISPLAY);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 300)), ND_ERASE);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 298)), ND_FREE);
  char s[16] = {};
  EXPECT_EQ(nd_get_block(nd_make_id(1, 299), 1001, s, 8), 8);
  EXPECT_EQ(std::string(s, 8), "ABCDEFGH");
  EXPECT_EQ(nd_get_len(nd_make_id(1, 299), 1002), 3);
  EXPECT_EQ(nd_get_len(nd_make_id(1, 300), 1001), 0);
  // Saved again, the pages keep those icons.
  ASSERT_EQ(nd_put_block(nd_make_id(1, 300), 1003, "zz", 2), 0);
  save_and_reopen(1, "hand.q5");
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 299)), ND_DISPLAY);
  EXPECT_EQ(nd_get_len(nd_make_id(1, 299), 1001), 8);
  EXPECT_EQ(nd_get_len(nd_make_id(1, 300), 1003), 2);
}

TEST_F(HandPageTest, DamagedHandMadePagesMakeTheFileReadOnly) {
  struct Case {
    const char* what;
    Bytes header, data;
  };
  Bytes falling = hand_header_page({{43, display_header()}});
  store_test::put16(falling, 2 * 44, static_cast<uint16_t>(store_test::get16(falling, 2 * 43) - 2));
  Bytes overrun = display_list();
  overrun[2] = 40;  // tag 1001 claims 40 bytes of a 22-byte list
  Bytes short_header = display_header();
  short_header.resize(16);
  const Case cases[] = {
      {"offsets that fall back", falling, hand_data_page({})},
      {"a header shorter than its word needs", hand_header_page({{43, short_header}}), hand_data_page({})},
      {"a tagged entry past its list", hand_header_page({{43, display_header()}}),
       hand_data_page({{43, overrun}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install(c.header, c.data);
    ASSERT_EQ(nd_file_attach(1, false), 0);
    EXPECT_EQ(nd_file_fault(1), TAG_ERR_DAMAGED);
    EXPECT_EQ(nd_get_len(nd_make_id(1, 299), 1001), 0);
    EXPECT_EQ(nd_file_save(1, 0), TAG_ERR_DAMAGED);
    nd_file_release(1);
  }
}

TEST_F(IconStoreTest, AFileWhoseRootIsFreeOrWhoseStampsAreMissingDoesNotOpen) {
  ASSERT_EQ(create(1, "r.q5"), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const RecordId h0 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES));
  const RecordId stamps = rm_make_id(1, nd_index_slot(1, ND_IX_STAMPS));
  nd_file_release(1);
  damage_record(
      h0, [](Bytes& b) { std::memset(b.data() + store_test::get16(b, 2), 0, 4); });  // icon 1 becomes free
  EXPECT_EQ(nd_file_attach(1, false), RM_ERR_MEMORY);
  EXPECT_FALSE(nd_file_is_open(1));
  damage_record(h0, [](Bytes& b) { b[store_test::get16(b, 2) + 3] = 0x60; });  // a map again
  ASSERT_EQ(rm_delete_record(stamps), 0);
  EXPECT_EQ(nd_file_attach(1, false), RM_ERR_MISSING);
  EXPECT_FALSE(nd_file_is_open(1));
}

TEST_F(IconStoreTest, AShortIndexIsExtendedWithZeros) {
  ASSERT_EQ(create(1, "short.q5"), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  nd_file_release(1);
  damage_record(rm_make_id(1, 1), [](Bytes& b) {
    b.resize(1000);
    b[998] = 0x34;  // the last slot the short index still holds
    b[999] = 0x12;
  });
  ASSERT_EQ(nd_file_attach(1, false), 0);
  ASSERT_GE(mem_get_size(nd_file_entry(1)->index), ND_INDEX_SIZE);
  EXPECT_EQ(nd_index_slot(1, 499), 0x1234u);
  EXPECT_EQ(nd_index_slot(1, 500), 0u);
  EXPECT_EQ(nd_index_slot(1, 605), 0u);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 2)), ND_MAP);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  EXPECT_EQ(rm_record_size(rm_make_id(1, 1), 1), ND_INDEX_SIZE);
  const Bytes stored = get(rm_make_id(1, 1));
  ASSERT_EQ(stored.size(), ND_INDEX_SIZE);
  EXPECT_EQ(store_test::get16(stored, 998), 0x1234);
  EXPECT_EQ(store_test::get16(stored, 1000), 0);
}

// A stored stamp table shorter than the slot count reads as zeros and is
// saved whole, keeping the stamps it held.
TEST_F(IconStoreTest, AShortStampTableIsExtendedWithZeros) {
  ASSERT_EQ(create(1, "stamps.q5"), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const RecordId stamps = rm_make_id(1, nd_index_slot(1, ND_IX_STAMPS));
  nd_file_release(1);
  damage_record(stamps, [](Bytes& b) {
    b.resize(100);
    store_test::put32(b, 8 * 3, 0xABCD1234u);
  });
  ASSERT_EQ(nd_file_attach(1, false), 0);
  uint32_t t = 1;
  EXPECT_TRUE(nd_get_mod_time(nd_make_id(1, 200), &t));
  EXPECT_EQ(t, 0u);
  ASSERT_TRUE(nd_get_mod_time(nd_make_id(1, 3), &t));
  EXPECT_EQ(t, 0xABCD1234u);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const Bytes stored = get(stamps);
  ASSERT_EQ(stored.size(), 8u * nd_slot_count(1));
  EXPECT_EQ(store_test::get32(stored, 8 * 3), 0xABCD1234u);
  EXPECT_EQ(store_test::get32(stored, 8 * 200), 0u);
}

// A header entry too short for its word is damage, found without reading
// past the page: here the last entry of page 1 is two bytes at the record's end.
TEST_F(IconStoreTest, AHeaderEntryTooShortForItsWordIsDamage) {
  ASSERT_EQ(create(1, "shortentry.q5"), 0);
  ASSERT_NE(nd_create_icon(1, ND_CALC, "", 300), 0u);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const RecordId h1 = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 4));
  nd_file_release(1);
  damage_record(h1, [](Bytes& b) {
    const uint16_t last = store_test::get16(b, 2 * 255);
    b.resize(last + 2u);
    store_test::put16(b, 2 * 256, static_cast<uint16_t>(last + 2));
  });
  ASSERT_EQ(nd_file_attach(1, false), 0);
  EXPECT_EQ(nd_file_fault(1), TAG_ERR_DAMAGED);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 300)), ND_FREE);
  EXPECT_EQ(nd_icon_type(nd_make_id(1, 2)), ND_MAP);
}

}  // namespace

namespace {

TEST_F(IconStoreTest, AFileWithRecordsButNoIndexIsDamagedNotNew) {
  ASSERT_EQ(create(1, "noindex.q5"), 0);
  ASSERT_NE(nd_create_icon(1, ND_CALC, "kept", 0), 0u);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  nd_file_release(1);
  ASSERT_EQ(rm_delete_record(rm_make_id(1, 1)), 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);
  const Bytes before = file_bytes("noindex.q5");
  ASSERT_FALSE(before.empty());

  EXPECT_EQ(reopen(1, "noindex.q5"), TAG_ERR_DAMAGED);
  EXPECT_FALSE(nd_file_is_open(1));
  EXPECT_FALSE(nd_file_is_temporary(1));
  EXPECT_EQ(file_bytes("noindex.q5"), before);  // neither rebuilt nor deleted

  // A record file holding nothing becomes a new piece, but not a temporary one.
  ASSERT_EQ(open(2, "empty.q5"), 0);
  ASSERT_EQ(rm_record_count(2), 0u);
  ASSERT_EQ(nd_file_attach(2, false), 0);
  EXPECT_EQ(nd_icon_type(nd_make_id(2, 1)), ND_MAP);
  EXPECT_FALSE(nd_file_is_temporary(2));
}

}  // namespace
