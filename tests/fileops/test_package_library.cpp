// Packaged pieces that stand alone: icons linked to a library whose content
// is packaged with the piece get the library icon's picture, texts and code,
// the library variables that code uses become the piece's (a name already
// there, in any letter case, is the piece's variable), and the packaged
// piece no longer names the library. A library packaged separately keeps
// its links. The source is only read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/cursfile.h"
#include "display/pig_test_util.h"
#include "fileops/flwopt.h"
#include "fileops/open.h"
#include "host/ucdesc.h"
#include "libraries_fixture.h"
#include "store/fgroup.h"
#include "store/itext.h"
#include "store/ref.h"
#include "store/ref_test_util.h"
#include "store/tag.h"
#include "store/utils.h"
#include "text/tstyle.h"

namespace {

// The library icon's picture: one rectangle.
win::HGLOBAL library_picture() {
  pig_test::Recorder rec;
  const win::RECT r{1, 2, 30, 40};
  EXPECT_EQ(pig_record_rect(&rec.c, &r), 0);
  return rec.close();
}

using store_test::Bytes;

// Compiled code as the store's tests stand it in: {function, number, icon}.
using ref_test::put_code;
std::vector<std::vector<int>> code_of(IconId icon, int16_t tag) {
  std::vector<uint8_t> b(nd_get_len(icon, tag));
  nd_get_block(icon, tag, b.data(), static_cast<uint16_t>(b.size()));
  std::vector<std::vector<int>> out;
  for (size_t i = 0; i + 6 <= b.size(); i += 6)
    out.push_back({le_get16s(&b[i]), le_get16s(&b[i + 2]), le_get16s(&b[i + 4])});
  return out;
}

// The styles of a display's text as the display subsystem reports them,
// stood in for by a list of style numbers under tag 2500 of the icon.
constexpr int16_t kTextStyles = 2500;
int fake_display_text_refs(IconId icon, RefVisit visit, void* user) {
  std::vector<uint8_t> b(nd_get_len(icon, kTextStyles));
  if (b.empty()) return 0;
  nd_get_block(icon, kTextStyles, b.data(), static_cast<uint16_t>(b.size()));
  bool changed = false;
  for (size_t i = 0; i + 2 <= b.size(); i += 2) {
    RefRecord r;
    ref_key_init_file(&r, REF_STYLE, nd_id_file(icon), le_get16s(&b[i]));
    if (!visit(&r, user)) return 1;
    if (r.sub != le_get16s(&b[i])) {
      le_put16(&b[i], static_cast<uint16_t>(r.sub));
      changed = true;
    }
  }
  if (changed && nd_put_block(icon, kTextStyles, b.data(), static_cast<uint16_t>(b.size())) != 0) return 4;
  return 0;
}
std::vector<uint16_t> styles_of(IconId icon) {
  std::vector<uint8_t> b(nd_get_len(icon, kTextStyles));
  nd_get_block(icon, kTextStyles, b.data(), static_cast<uint16_t>(b.size()));
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 2 <= b.size(); i += 2) out.push_back(le_get16(&b[i]));
  return out;
}

struct PackageLibraryTest : LibrariesTest {
  const uint8_t bonus_cell[16] = {0, 1, 0, 0, 42, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 0};
  uint16_t alpha = 0;  // the library icons' numbers
  uint16_t beta = 0;
  int hot = 0;                 // the library's style
  bool broken_cursor = false;  // the style names a cursor the library lacks
  // An entry of Alpha's list made to run past its end: in the library's
  // file, or in its page as held in memory once the piece has opened it.
  enum class Damage { kNone, kStored, kHeld } damage = Damage::kNone;
  // How Alpha and Beta use Bonus: as in every test, or only through the
  // copy of Alpha first (Beta then the only plain use), or only so.
  enum class BonusUse { kPlainFirst, kInstanceFirst, kInstanceOnly } bonus_use = BonusUse::kPlainFirst;
  Bytes cursor_item;

  void SetUp() override {
    LibrariesTest::SetUp();
    ASSERT_EQ(txtstyle_init(), 1);
    ref_hooks().code_refs = ref_test::fake_code_refs;
    ref_hooks().display_text_refs = fake_display_text_refs;
  }
  void TearDown() override {
    ref_hooks() = RefHooks{};
    LibrariesTest::TearDown();
    for (int f = 1; f < ND_FILE_COUNT; ++f) ts_close_table(f);
    txtstyle_shutdown();
  }

  // Library A: "Alpha" with a picture, a shared text and code using the
  // library's variables Score (1) and Bonus (2, with a value), the latter
  // also as the copy of Alpha itself; "Beta" using Bonus too.
  void make_library_a() {
    CurrentPieceRecord record;
    record.path = path_of(win_path("A.Q5L"));
    record.file = 20;
    ASSERT_EQ(open_create_record_file(&record, 1), 0);
    const IconId root = nd_make_id(20, CLIB_ROOT_ICON);
    const IconId a = nd_create_icon(20, ND_DISPLAY, "Alpha", 0);
    nd_link_at(a, root, ND_LIST_MAIN, 1);
    nd_set_alt_name(a, "alpha");
    const IconId b = nd_create_icon(20, ND_DISPLAY, "Beta", 0);
    nd_link_at(b, root, ND_LIST_MAIN, 2);
    nd_set_alt_name(b, "beta");
    alpha = nd_id_number(a);
    beta = nd_id_number(b);
    ASSERT_EQ(ut_create_variable(nd_make_id(20, 0), "Score", nullptr, nullptr), 1);
    ASSERT_EQ(ut_create_variable(nd_make_id(20, 0), "Bonus", reinterpret_cast<const ExprValue*>(bonus_cell),
                                 nullptr),
              2);
    const RecordId g = nd_new_graphics_record(a);
    ASSERT_NE(g, 0u);
    win::HGLOBAL pict = library_picture();
    ASSERT_EQ(rm_put_record(g, 52, pict, mem_get_size(pict)), 0);
    rm_release_record(g, 0);
    win::HGLOBAL text = mem_new_copy("libtext", 7);
    ASSERT_EQ(itext_put(a, text, 7, 0), 1);
    mem_free(text);
    ASSERT_EQ(ucd_new_function(20, "Half"), 1);
    ASSERT_EQ(ucd_new_function(20, "Twice"), 2);
    ASSERT_EQ(ucd_set_signature(20, 2, 'I', "I"), 0);
    const auto bonus_of_alpha = RefCodeItem{0, 2, static_cast<int16_t>(alpha)};
    switch (bonus_use) {
      case BonusUse::kPlainFirst:
        put_code(a, 2000, {{0, 1, 0}, {0, 2, 0}, bonus_of_alpha, {1, 1, 0}, {1, 2, 0}});
        put_code(b, 2000, {{0, 2, 0}});
        break;
      case BonusUse::kInstanceFirst:
        put_code(a, 2000, {bonus_of_alpha, {0, 1, 0}});
        put_code(b, 2000, {{0, 2, 0}});
        break;
      case BonusUse::kInstanceOnly:
        put_code(a, 2000, {bonus_of_alpha});
        put_code(b, 2000, {{0, 1, 0}});
        break;
    }
    // Both show their text in the library's style "Hot".
    hot = ts_new_style(TS_KIND_PROGRAM, 20);
    ASSERT_GT(hot, 0);
    ts_set_name(hot, 20, "Hot");
    ts_set_color(hot, 20, 0xABCDEF);
    // Its custom cursor is the library's.
    std::vector<uint8_t> bits(2 * 32 * 4);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7);
    auto length = static_cast<uint32_t>(bits.size());
    win::HGLOBAL item = curs_make_item(3, 4, 32, 32, 1, bits.data(), &length);
    ASSERT_NE(item, nullptr);
    const auto* p = static_cast<const uint8_t*>(mem_lock(item));
    cursor_item.assign(p, p + length);
    const CursorRef ref = curs_import(20, p, length);
    mem_unlock(item);
    mem_free(item);
    ASSERT_EQ(ref.kind, 1);
    ts_set_cursor(hot, 20,
                  broken_cursor ? CURS_CUSTOM_BASE + 9 : curs_number_from_index(ref.kind, ref.value));
    const uint8_t styles[2] = {static_cast<uint8_t>(hot), 0};
    for (IconId x : {a, b}) ASSERT_EQ(nd_put_block(x, kTextStyles, styles, 2), 0);
    if (damage != Damage::kNone) {
      ASSERT_EQ(nd_put_block(a, kDamageTag, kMarker, sizeof kMarker), 0);
    }
    if (damage == Damage::kStored) {
      damage_list(a);
      win::HGLOBAL page = nd_data_page(a);
      const RecordId id = rm_make_id(20, nd_index_slot(20, ND_IX_PAGES + 4 * nd_id_page(a) + 1));
      const auto* p = static_cast<const uint8_t*>(mem_deref(page));
      ASSERT_EQ(rm_put_record(id, ND_TYPE_DATA_PAGE, page, le_get32(p + 4 * ND_PAGE_SLOTS)), 0);
    }
    ASSERT_EQ(nd_file_save(20, 0), 0);
    cl_close_file_record(&record);
  }

  static constexpr int16_t kDamageTag = 2700;
  static constexpr uint8_t kMarker[8] = {'D', 'A', 'M', 'A', 'G', 'E', '!', '!'};
  // The length of the marker's entry in the icon's list, in its held data
  // page, made to run past the end of the list.
  static void damage_list(IconId icon) {
    win::HGLOBAL page = nd_data_page(icon);
    ASSERT_NE(page, nullptr);
    auto* p = static_cast<uint8_t*>(mem_deref(page));
    const int slot = nd_id_slot(icon);
    const uint32_t from = le_get32(p + 4 * slot), to = le_get32(p + 4 * slot + 4);
    uint8_t* at = std::search(p + from, p + to, kMarker, kMarker + sizeof kMarker);
    ASSERT_NE(at, p + to);
    le_put16(at - 2, static_cast<uint16_t>(to - from));
  }

  // The piece: "one" and "two" linked to Alpha and Beta of A, "three" to
  // Gamma of B; its own variables as given.
  int a_ = 0, b_ = 0;
  uint16_t gamma_ = 0;
  void make_piece(const std::vector<std::pair<int, const char*>>& variables, bool a_internal,
                  const std::vector<const char*>& functions = {}) {
    make_library_a();
    make_library("B.Q5L", {{"Gamma", "gamma"}});
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    for (auto [number, name] : variables) ASSERT_EQ(ut_set_name_plain(1, number, name), 0) << name;
    for (const char* name : functions) ASSERT_NE(ucd_new_function(1, name), 0) << name;
    // An icon that is not packaged, so that the packaged icons move down.
    const IconId hidden = nd_create_icon(1, ND_CALC, "Hidden", 0);
    nd_link_at(hidden, nd_make_id(1, 2), ND_LIST_MAIN, 1);
    a_ = open_library("A.Q5L");
    b_ = open_library("B.Q5L");
    if (a_internal) cl_entry_set_flag(a_, CL_INTERNAL_TO_PIECE, 1);
    linked_icon("one", a_, library_icon(a_, "Alpha"));
    linked_icon("two", a_, library_icon(a_, "Beta"));
    gamma_ = nd_id_number(library_icon(b_, "Gamma"));
    linked_icon("three", b_, library_icon(b_, "Gamma"));
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  }

  int package(int mode) {
    std::error_code ec;
    store_test::fs::remove(host("OUT.Q5R"), ec);
    FilePath* p = path_of(win_path("OUT.Q5R"));
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PACKAGED_PIECE,
                           1};
    EXPECT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    const int r = package_file(FLW_MODE_PACKAGE | mode, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    return r;
  }

  // The packaged piece opened in slot 2, after the piece and its libraries
  // were closed.
  void open_packaged() {
    cl_close_current_piece(0);
    clib_close_all();
    FilePath* p = path_of(win_path("OUT.Q5R"));
    RecordFileOpen request{p, 2, 0, ut_record_file_header, RM_SIG_PACKAGED_PIECE, 0};
    ASSERT_EQ(nd_file_open(2, &request, false, ut_record_file_header, RM_SIG_PACKAGED_PIECE), 0);
    fsp_free(p);
  }
  static IconId child(int file, int n) { return nd_nth_child_in(n, nd_make_id(file, 1), ND_LIST_MAIN); }
  static std::string name_of(int file, int number) {
    char name[64] = "";
    ut_stored_name(nd_make_id(file, 0), number, name, sizeof name);
    return name;
  }
  // The source's records that packaging takes copies of.
  std::vector<Bytes> source_records() {
    std::vector<Bytes> out;
    for (int word : {UT_IX_NAMES, UT_IX_VALUES, CL_IX_LINKS, CL_IX_LIST, 13, 14, 15, 16, 17}) {
      const uint32_t n = nd_index_slot(1, word);
      out.push_back(n ? get(rm_make_id(1, n)) : Bytes{});
    }
    return out;
  }
};

TEST_F(PackageLibraryTest, MergedContentStandsAloneWithTheLibrarysVariables) {
  make_piece({{1, "SCORE"}, {2, "Other"}}, true, {"HALF", "Other"});
  const std::vector<Bytes> before = source_records();
  ASSERT_EQ(package(0), 0);
  EXPECT_EQ(source_records(), before) << "the source's records are only read";
  EXPECT_EQ(nd_library_link(piece_child(1)), 1) << "the source's icon stays linked";

  store_test::fs::rename(host("A.Q5L"), host("gone.Q5L"));
  open_packaged();
  const IconId one = child(2, 1), two = child(2, 2), three = child(2, 3);
  ASSERT_EQ(title(one), "one");
  ASSERT_EQ(title(three), "three");
  // The library's content is the icons' own.
  EXPECT_EQ(nd_library_link(one), 0);
  EXPECT_EQ(nd_library_link(two), 0);
  const RecordId g = nd_graphics_record(one);
  ASSERT_NE(rm_id_number(g), 0);
  win::HGLOBAL want = library_picture();
  EXPECT_EQ(get(g), pig_test::bytes_of(want));
  mem_free(want);
  uint32_t length = 0;
  win::HGLOBAL text = itext_get(one, &length, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_deref(text)), 7), "libtext");
  mem_free(text);
  // Score is the piece's SCORE; Bonus is added once as 3, its value with it;
  // the copy of Alpha names the icon it became.
  const int16_t now_one = static_cast<int16_t>(nd_id_number(one));
  // Half is the piece's HALF, Twice joins its functions as 3.
  EXPECT_EQ(code_of(one, 2000),
            (std::vector<std::vector<int>>{{0, 1, 0}, {0, 3, 0}, {0, 3, now_one}, {1, 1, 0}, {1, 3, 0}}));
  EXPECT_EQ(code_of(two, 2000), (std::vector<std::vector<int>>{{0, 3, 0}}));
  char function[UCD_NAME_MAX + 1] = "";
  ucd_get_function_name(2, 3, function, sizeof function);
  EXPECT_EQ(std::string(function), "Twice");
  char signature[UCD_SIGNATURE_MAX] = "";
  EXPECT_EQ(ucd_stored_signature(2, 3, signature, sizeof signature), 0);
  EXPECT_EQ(std::string(signature), "II");
  EXPECT_EQ(ucd_highest_number(2), 3);
  EXPECT_EQ(name_of(2, 1), "SCORE");
  EXPECT_EQ(name_of(2, 2), "Other");
  EXPECT_EQ(name_of(2, 3), "Bonus");
  EXPECT_EQ(ut_max_number(nd_make_id(2, 0)), 3);
  const Bytes values = get(rm_make_id(2, nd_index_slot(2, UT_IX_VALUES)));
  uint16_t n = 0;
  const uint8_t* cell = tag_locate(values.data(), static_cast<uint32_t>(values.size()), 3, &n);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Bytes(cell, cell + n), Bytes(bonus_cell, bonus_cell + 16));
  // B, packaged separately, is still linked and still listed; A is not.
  LibraryLink link;
  ASSERT_TRUE(clib_get_link(2, nd_library_link(three), &link));
  EXPECT_TRUE(link.flags & CLIB_LINK_USED);
  EXPECT_EQ(link.icon, gamma_);
  const Bytes list = get(rm_make_id(2, nd_index_slot(2, CL_IX_LIST)));
  int listed = 0, internal = 0;
  for (size_t at = CL_ENTRY_SIZE; at + CL_ENTRY_SIZE <= list.size(); at += CL_ENTRY_SIZE) {
    const uint16_t flags = store_test::get16(list, at);
    if (!(flags & CL_IN_USE)) continue;
    if (flags & CL_INTERNAL) {
      ++internal;
    } else {
      ++listed;
    }
  }
  EXPECT_EQ(listed, 1) << "only the separately packaged library is looked for";
  EXPECT_EQ(internal, 1) << "the piece's own entry";
  nd_file_close(2);
}

// An added variable brings its value (and with it its name can be found)
// whichever of its uses is met first, also when it is only used as the copy
// of an icon.
struct AddedVariableTest : PackageLibraryTest, testing::WithParamInterface<PackageLibraryTest::BonusUse> {};

TEST_P(AddedVariableTest, KeepsItsValueWhicheverUseComesFirst) {
  bonus_use = GetParam();
  make_piece({{1, "SCORE"}, {2, "Other"}}, true);
  ASSERT_EQ(package(0), 0);
  open_packaged();
  const IconId one = child(2, 1);
  ASSERT_EQ(code_of(one, 2000).at(0), (std::vector<int>{0, 3, static_cast<int16_t>(nd_id_number(one))}));
  EXPECT_EQ(name_of(2, 3), "Bonus");
  const Bytes values = get(rm_make_id(2, nd_index_slot(2, UT_IX_VALUES)));
  uint16_t n = 0;
  const uint8_t* cell = tag_locate(values.data(), static_cast<uint32_t>(values.size()), 3, &n);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Bytes(cell, cell + n), Bytes(bonus_cell, bonus_cell + 16));
  EXPECT_EQ(ut_find_user_variable(nd_make_id(2, 0), "bonus"), 3);
  nd_file_close(2);
}

INSTANTIATE_TEST_SUITE_P(PackageLibrary, AddedVariableTest,
                         testing::Values(PackageLibraryTest::BonusUse::kInstanceFirst,
                                         PackageLibraryTest::BonusUse::kInstanceOnly));

TEST_F(PackageLibraryTest, NamesEqualInOtherLetterCaseAreThePiecesVariables) {
  make_piece({{1, "score"}, {2, "BONUS"}}, true);
  const Bytes names = get(rm_make_id(1, nd_index_slot(1, UT_IX_NAMES)));
  ASSERT_EQ(package(0), 0);
  open_packaged();
  const IconId one = child(2, 1);
  const int16_t now_one = static_cast<int16_t>(nd_id_number(one));
  EXPECT_EQ(code_of(one, 2000),
            (std::vector<std::vector<int>>{{0, 1, 0}, {0, 2, 0}, {0, 2, now_one}, {1, 1, 0}, {1, 2, 0}}));
  EXPECT_EQ(get(rm_make_id(2, nd_index_slot(2, UT_IX_NAMES))), names) << "no variable was added";
  nd_file_close(2);
}

TEST_F(PackageLibraryTest, TheVariablePastTheLimitFailsThePackaging) {
  make_piece({{UT_MAX_USER, "Last"}}, true);
  const std::vector<Bytes> before = source_records();
  EXPECT_EQ(package(0), 8);
  EXPECT_EQ(source_records(), before);
  EXPECT_EQ(ut_max_number(nd_make_id(1, 0)), UT_MAX_USER);
}

// Unmarked, A is packaged separately and keeps its links; with all
// libraries internal both A and B come with the piece.
TEST_F(PackageLibraryTest, SeparateLibrariesKeepTheirLinksUnlessAllAreInternal) {
  make_piece({{1, "SCORE"}, {2, "Other"}, {3, "Third"}}, false);
  ASSERT_EQ(package(FLW_MODE_ALL_INTERNAL), 0);
  store_test::fs::copy_file(host("OUT.Q5R"), host("ALL.Q5R"));
  ASSERT_EQ(package(0), 0);
  open_packaged();
  for (int i = 1; i <= 3; ++i) EXPECT_NE(nd_library_link(child(2, i)), 0) << i;
  EXPECT_EQ(nd_get_len(child(2, 1), 2000), 0) << "the code stays the library's";
  EXPECT_EQ(rm_id_number(nd_graphics_record(child(2, 1))), 0u);
  nd_file_close(2);
  store_test::fs::rename(host("ALL.Q5R"), host("OUT.Q5R"));
  store_test::fs::rename(host("A.Q5L"), host("gone-a.Q5L"));
  store_test::fs::rename(host("B.Q5L"), host("gone-b.Q5L"));
  FilePath* p = path_of(win_path("OUT.Q5R"));
  RecordFileOpen request{p, 2, 0, ut_record_file_header, RM_SIG_PACKAGED_PIECE, 0};
  ASSERT_EQ(nd_file_open(2, &request, false, ut_record_file_header, RM_SIG_PACKAGED_PIECE), 0);
  fsp_free(p);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(nd_library_link(child(2, i)), 0) << i;
  EXPECT_EQ(code_of(child(2, 2), 2000), (std::vector<std::vector<int>>{{0, 4, 0}}));
  EXPECT_EQ(name_of(2, 4), "Bonus");
  const Bytes list = get(rm_make_id(2, nd_index_slot(2, CL_IX_LIST)));
  for (size_t at = CL_ENTRY_SIZE; at + CL_ENTRY_SIZE <= list.size(); at += CL_ENTRY_SIZE) {
    const uint16_t flags = store_test::get16(list, at);
    EXPECT_TRUE(!(flags & CL_IN_USE) || (flags & CL_INTERNAL)) << "no library is looked for";
  }
  nd_file_close(2);
}

// The packaged piece's styles are the piece's, not the empty table the new
// file was made with.
TEST_F(PackageLibraryTest, PackagedPieceKeepsThePiecesStyles) {
  make_piece({{1, "SCORE"}}, true);
  const int style = ts_new_style(TS_KIND_PROGRAM, 1);
  ASSERT_GT(style, 0);
  ts_set_name(style, 1, "Heading");
  ts_set_color(style, 1, 0x123456);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  ASSERT_EQ(package(0), 0);
  open_packaged();
  ASSERT_TRUE(ts_style_exists(style, 2));
  EXPECT_EQ(ts_style_color(style, 2), 0x123456u);
  StyleSlot* slot = ts_lock_slot(style, 2);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::string(slot->name), "Heading");
  ts_unlock(2);
  nd_file_close(2);
}

// Two library icons sharing a style bring it once, as a style of the piece;
// a style of the piece linked to an icon follows the icon's new number.
// The piece's icons move down in the packaged file past the one left out.
TEST_F(PackageLibraryTest, LibraryStylesComeOnceAndStyleLinksFollowTheirIcons) {
  make_piece({}, true);
  const int mine = ts_new_style(TS_KIND_PROGRAM, 1);
  ASSERT_GT(mine, 0);
  ts_set_name(mine, 1, "Mine");
  // Hot text links to a navigate icon kept under icon 3.
  const IconId go = nd_create_icon(1, ND_NAVIGATE, "Go", 0);
  nd_link_at(go, nd_make_id(1, 3), ND_LIST_MAIN, 1);
  const uint16_t old_go = nd_id_number(go);
  ts_set_style_icon(mine, 1, old_go);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  const int piece_styles = ts_style_count(1);
  ASSERT_EQ(package(0), 0);
  EXPECT_EQ(ts_style_icon(mine, 1), old_go) << "the source's style is not changed";
  open_packaged();
  const IconId one = child(2, 1), two = child(2, 2);
  const IconId go_now = nd_first_child_in(nd_make_id(2, 3), ND_LIST_MAIN);
  ASSERT_EQ(title(go_now), "Go");
  ASSERT_NE(nd_id_number(go_now), old_go);
  const std::vector<uint16_t> used = styles_of(one);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(styles_of(two), used) << "one copy of the shared style";
  EXPECT_EQ(ts_style_count(2), piece_styles + 1);
  EXPECT_EQ(ts_style_color(used[0], 2), 0xABCDEFu);
  StyleSlot* slot = ts_lock_slot(used[0], 2);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::string(slot->name), "Hot");
  ts_unlock(2);
  EXPECT_EQ(ts_style_icon(mine, 2), nd_id_number(go_now));
  // The copy's custom cursor is the library's item, now in the piece.
  const int cursor = ts_style_cursor(used[0], 2);
  ASSERT_GT(cursor, CURS_CUSTOM_BASE);
  struct Found {
    int index;
    Bytes item;
  } found{cursor - CURS_CUSTOM_BASE, {}};
  curs_for_each_item(
      2,
      [](int index, const uint8_t* item, uint32_t length, uint16_t, void* user) {
        auto* f = static_cast<Found*>(user);
        if (index == f->index) f->item.assign(item, item + length);
        return 1;
      },
      &found);
  EXPECT_EQ(found.item, cursor_item);
  nd_file_close(2);
}

// A style whose custom cursor its library does not hold fails the copy.
TEST_F(PackageLibraryTest, AStylesCursorMissingInItsLibraryFailsWith5002) {
  broken_cursor = true;
  make_piece({}, true);
  EXPECT_EQ(package(0), RM_ERR_MISSING);
}

// The libraries are only read: the walk over a library icon's references
// leaves even a flag it would recompute as it was found.
TEST_F(PackageLibraryTest, LibraryIconsAreLeftAsFound) {
  make_piece({{1, "SCORE"}}, true);
  const IconId alpha_icon = library_icon(a_, "Alpha");
  // Alpha's display text holds no icon reference, yet says it does.
  nd_set_attr(alpha_icon, 0x2030102, 1);
  ASSERT_EQ(package(0), 0);
  EXPECT_EQ(nd_get_attr(alpha_icon, 0x2030102), 1);
  EXPECT_EQ(nd_get_attr(alpha_icon, 2), 1);
}

// A library's entry in the packaged list counts only the links kept: a
// second link to B, from an icon that is not packaged, is cleared, and the
// packaged piece, once closed, must not go on holding B for it.
TEST_F(PackageLibraryTest, KeptLibrariesCountOnlyTheKeptLinks) {
  make_piece({{1, "SCORE"}}, true);
  LibraryLink l;
  l.flags = CLIB_LINK_RESOLVED;
  l.library = static_cast<uint16_t>(b_);
  l.icon = gamma_;
  l.type = ND_DISPLAY;
  const int second = clib_new_link(1, l, 0);
  ASSERT_GT(second, 0);
  const IconId aside = nd_create_icon(1, ND_DISPLAY, "Aside", 0);
  nd_link_at(aside, nd_make_id(1, 2), ND_LIST_MAIN, 2);
  nd_set_library_link(aside, static_cast<uint16_t>(second));
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  auto uses = [](int file) {
    std::vector<int> out;
    const Bytes list = get(rm_make_id(file, nd_index_slot(file, CL_IX_LIST)));
    for (size_t at = CL_ENTRY_SIZE; at + CL_ENTRY_SIZE <= list.size(); at += CL_ENTRY_SIZE) {
      const uint16_t flags = store_test::get16(list, at);
      if ((flags & CL_IN_USE) && !(flags & CL_INTERNAL))
        out.push_back(store_test::get16(list, at + CL_OFF_USE));
    }
    return out;
  };
  ASSERT_EQ(uses(1), (std::vector<int>{2, 2})) << "A and B, two links each";
  ASSERT_EQ(package(0), 0);
  open_packaged();
  EXPECT_EQ(uses(2), (std::vector<int>{1})) << "B, linked by three alone";
  nd_file_close(2);
}

// Link names go into a packaged piece only when kept, and then only for the
// links the author's file resolves; without them the piece still opens and
// its icons keep their links.
TEST_F(PackageLibraryTest, LinkNamesComeOnlyWhenKeptAndOnlyForResolvedLinks) {
  make_piece({{1, "SCORE"}}, false);
  LibraryLink l;
  l.library = static_cast<uint16_t>(b_);
  l.icon = gamma_;
  l.type = ND_CALC;  // a link of another type: the library no longer has it
  const int lost = clib_add_link(1, l, "lost");
  ASSERT_GT(lost, 0);
  const IconId aside = nd_create_icon(1, ND_CALC, "Aside", 0);
  nd_link_at(aside, nd_make_id(1, 1), ND_LIST_MAIN, 4);
  nd_set_library_link(aside, static_cast<uint16_t>(lost));
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  char lost_name[16] = "";
  clib_get_link_name(1, lost, lost_name, sizeof lost_name);
  ASSERT_STREQ(lost_name, "lost");
  ASSERT_EQ(cl_library_link_state(aside), -1) << "linked but not resolved";
  auto names = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 4; ++i) {
      char name[64] = "?";
      clib_get_link_name(2, nd_library_link(child(2, i)), name, sizeof name);
      out.push_back(name);
    }
    return out;
  };
  const Bytes before = get(rm_make_id(1, nd_index_slot(1, CL_IX_LINK_NAMES)));

  ASSERT_EQ(package(FLW_MODE_KEEP_LINK_NAMES), 0);
  store_test::fs::copy_file(host("OUT.Q5R"), host("KEPT.Q5R"));
  ASSERT_EQ(package(0), 0);
  EXPECT_EQ(get(rm_make_id(1, nd_index_slot(1, CL_IX_LINK_NAMES))), before);
  open_packaged();
  EXPECT_EQ(nd_index_slot(2, CL_IX_LINK_NAMES), 0u);
  for (int i = 1; i <= 4; ++i) EXPECT_NE(nd_library_link(child(2, i)), 0) << i;
  EXPECT_EQ(names(), (std::vector<std::string>{"", "", "", ""}));
  nd_file_close(2);

  store_test::fs::rename(host("KEPT.Q5R"), host("OUT.Q5R"));
  FilePath* p = path_of(win_path("OUT.Q5R"));
  RecordFileOpen request{p, 2, 0, ut_record_file_header, RM_SIG_PACKAGED_PIECE, 0};
  ASSERT_EQ(nd_file_open(2, &request, false, ut_record_file_header, RM_SIG_PACKAGED_PIECE), 0);
  fsp_free(p);
  EXPECT_NE(nd_index_slot(2, CL_IX_LINK_NAMES), 0u);
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma", ""}));
  nd_file_close(2);
}

// A link the author's file no longer resolves (its library icon became
// another one since the piece was saved) goes into the packaged piece as
// broken as the author sees it: without its name the learner's copy could
// otherwise only go by the icon's number, and show the other icon.
TEST_F(PackageLibraryTest, ALinkTheAuthorsFileCannotResolveStaysBroken) {
  make_piece({{1, "SCORE"}}, false);
  const IconId gamma = library_icon(b_, "Gamma");
  nd_set_alt_name(gamma, "delta");
  ASSERT_EQ(nd_file_save(cl_open_file_id(b_), 0), 0);
  clib_relink(1, b_);
  ASSERT_EQ(cl_library_link_state(piece_child(3)), -1);
  ASSERT_EQ(cl_library_link_state(piece_child(1)), 1);
  ASSERT_EQ(package(0), 0);
  open_packaged();
  // What the packaged piece's links lead to when it opens beside the
  // libraries: the number of an icon, or none.
  auto leads_to = [](IconId icon) {
    LibraryLink l;
    EXPECT_TRUE(clib_get_link(2, nd_library_link(icon), &l));
    return l.icon;
  };
  EXPECT_EQ(leads_to(child(2, 1)), alpha) << "a resolved link still leads to its icon";
  EXPECT_EQ(leads_to(child(2, 3)), 0) << "not to the icon now at Gamma's number";
  nd_file_close(2);
}

// A library icon whose list is damaged is not merged as no content at all:
// packaging answers the damage and leaves the source as it was.
struct DamagedLibraryTest : PackageLibraryTest, testing::WithParamInterface<PackageLibraryTest::Damage> {};

TEST_P(DamagedLibraryTest, FailsThePackaging) {
  damage = GetParam();
  make_piece({{1, "SCORE"}, {2, "Other"}}, true);
  if (damage == Damage::kHeld) damage_list(library_icon(a_, "Alpha"));
  const std::vector<Bytes> before = source_records();
  EXPECT_EQ(package(0), RM_ERR_DAMAGED);
  EXPECT_EQ(source_records(), before);
}

INSTANTIATE_TEST_SUITE_P(PackageLibrary, DamagedLibraryTest,
                         testing::Values(PackageLibraryTest::Damage::kStored,
                                         PackageLibraryTest::Damage::kHeld));

// An icon of the piece linked to an icon of the piece's own library (kept
// under icon 2) is merged too, its content keeping the piece's numbers.
TEST_F(PackageLibraryTest, ContentOfThePiecesOwnLibraryKeepsThePiecesNumbers) {
  make_piece({{1, "SCORE"}, {2, "Other"}}, false);
  // The piece's own entry in the open-files table, as the library commands
  // make it when a piece first links to itself.
  int own_entry = cl_find_open_file(1);
  if (!own_entry) {
    own_entry = cl_new_entry(0, 0, nullptr);
    cl_init_internal_entry(1, cl_entry(own_entry));
  }
  ASSERT_EQ(cl_open_file_id(own_entry), 1);
  const IconId own = nd_create_icon(1, ND_CALC, "Own", 0);
  nd_link_at(own, nd_make_id(1, 2), ND_LIST_MAIN, 2);
  // The piece's Other, Other as the copy of Own itself, and Score as the
  // copy of "one", which is written as an icon of its own.
  const auto own_number = static_cast<int16_t>(nd_id_number(own));
  const auto old_one = static_cast<int16_t>(nd_id_number(piece_child(1)));
  put_code(own, 2000, {{0, 2, 0}, {0, 2, own_number}, {0, 1, old_one}});
  const IconId four = linked_icon("four", own_entry, own);
  ASSERT_EQ(cl_resolve_library_link(four), own);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  ASSERT_EQ(package(0), 0);
  open_packaged();
  const IconId now = child(2, 4);
  ASSERT_EQ(title(now), "four");
  EXPECT_EQ(nd_library_link(now), 0);
  const auto now_four = static_cast<int16_t>(nd_id_number(now));
  const auto now_one = static_cast<int16_t>(nd_id_number(child(2, 1)));
  ASSERT_EQ(title(child(2, 1)), "one");
  EXPECT_EQ(code_of(now, 2000),
            (std::vector<std::vector<int>>{{0, 2, 0}, {0, 2, now_four}, {0, 1, now_one}}));
  nd_file_close(2);
}

}  // namespace

namespace {

// The request's own settings for each library: A merged into the piece, B
// kept separate under its packaged name; the author's table, list and
// references are left as they were.
TEST_F(PackageLibraryTest, EachLibraryPackagedAsTheRequestSays) {
  make_piece({{1, "SCORE"}}, false);
  const std::vector<Bytes> before = source_records();
  const uint32_t refs_number = nd_index_slot(1, CL_IX_REFS);
  const Bytes refs_before = refs_number ? get(rm_make_id(1, refs_number)) : Bytes{};
  const uint16_t flags_a = cl_entry_flags(a_), flags_b = cl_entry_flags(b_);
  flw_set_library_packaging({FlwLibraryPackaging{static_cast<uint16_t>(a_), true, ""},
                             FlwLibraryPackaging{static_cast<uint16_t>(b_), false, "shapes.q5e"}});
  const int r = package(0);
  flw_set_library_packaging({});
  ASSERT_EQ(r, 0);
  EXPECT_EQ(source_records(), before);
  EXPECT_EQ(refs_number ? get(rm_make_id(1, refs_number)) : Bytes{}, refs_before);
  EXPECT_EQ(cl_entry_flags(a_), flags_a);
  EXPECT_EQ(cl_entry_flags(b_), flags_b);
  open_packaged();
  EXPECT_EQ(nd_library_link(child(2, 1)), 0) << "A's content is in the piece";
  EXPECT_EQ(nd_library_link(child(2, 2)), 0);
  const uint16_t link = nd_library_link(child(2, 3));
  ASSERT_NE(link, 0) << "B stays separate";
  const Bytes refs = get(rm_make_id(2, nd_index_slot(2, CL_IX_REFS)));
  const Bytes list = get(rm_make_id(2, nd_index_slot(2, CL_IX_LIST)));
  // The one library entry still in use (besides the piece's own) is B's,
  // and its reference names the packaged file.
  int named = 0;
  for (uint32_t i = 1; (i + 1) * CL_ENTRY_SIZE <= list.size(); ++i) {
    const uint16_t flags = store_test::get16(list, i * CL_ENTRY_SIZE);
    if (!(flags & CL_IN_USE) || (flags & CL_INTERNAL)) continue;
    uint16_t length = 0;
    const uint8_t* at =
        tag_locate(refs.data(), static_cast<uint32_t>(refs.size()), static_cast<int16_t>(i), &length);
    ASSERT_NE(at, nullptr) << i;
    int error = 0;
    FileRef* ref = fsp_new_ref_from_bytes(at, length, &error);
    ASSERT_NE(ref, nullptr) << error;
    char text[300] = "";
    fsp_ref_get_display_text(ref, text, sizeof text, 0);
    fsp_free_ref(ref);
    EXPECT_NE(std::string(text).find("shapes.q5e"), std::string::npos) << text;
    ++named;
  }
  EXPECT_EQ(named, 1);
  nd_file_close(2);
}

// A library packaged on its own opens with the packaged piece, by the name
// the piece lists, when the author's libraries are gone: the piece's icon
// linked to it finds its library icon there.
TEST_F(PackageLibraryTest, ASeparatelyPackagedLibraryOpensWithThePackagedPiece) {
  make_piece({{1, "SCORE"}}, false);
  const int b_file = cl_open_file_id(b_);
  ASSERT_GT(b_file, 0);
  FilePath* p = path_of(win_path("shapes.q5e"));
  RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PACKAGED_LIBRARY,
                         1};
  ASSERT_EQ(rm_open_file(&request), 0);
  fsp_free(p);
  ASSERT_EQ(package_file(FLW_MODE_PACKAGE, b_file, FLW_DESTINATION), 0);
  if (nd_file_is_open(FLW_DESTINATION)) {
    nd_file_close(FLW_DESTINATION);
  } else {
    rm_close_file(FLW_DESTINATION);
  }
  nd_clear_file_entry(FLW_DESTINATION);
  flw_set_library_packaging({FlwLibraryPackaging{static_cast<uint16_t>(a_), true, ""},
                             FlwLibraryPackaging{static_cast<uint16_t>(b_), false, "shapes.q5e"}});
  const int r = package(0);
  flw_set_library_packaging({});
  ASSERT_EQ(r, 0);
  cl_close_current_piece(0);
  clib_close_all();
  store_test::fs::rename(host("A.Q5L"), host("gone-a.Q5L"));
  store_test::fs::rename(host("B.Q5L"), host("gone-b.Q5L"));

  // The runtime works in the packaged piece's folder.
  char saved[win::MAX_PATH] = "";
  win::GetCurrentDirectoryA(sizeof saved, saved);
  std::string folder = win_path("OUT.Q5R");
  folder.resize(folder.rfind('\\'));
  win::SetCurrentDirectoryA(folder.c_str());
  open_set_presentation_only(1);
  const int opened = open_path(win_path("OUT.Q5R").c_str());
  open_set_presentation_only(0);
  win::SetCurrentDirectoryA(saved);
  ASSERT_EQ(opened, 1);
  const int file = cur_piece_file();
  const IconId three = child(file, 3);
  ASSERT_NE(nd_library_link(three), 0);
  EXPECT_EQ(cl_library_link_state(three), 1) << "resolved in the packaged library";
  const IconId gamma = cl_linked_library_icon(three);
  ASSERT_NE(gamma, 0u);
  char title[64] = "";
  nd_get_title(gamma, title, sizeof title);
  EXPECT_STREQ(title, "Gamma");
  EXPECT_TRUE(nd_file_is_library(nd_id_file(gamma)));
  cl_close_current_piece(0);
  clib_close_all();
}

}  // namespace
