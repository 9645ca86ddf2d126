// The library window's list: row layouts and field rectangles, editing
// moved by Enter and Tab, the rows' order, the default place of a new
// window and the switch of a library's access, on library files on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "display/pig_test_util.h"
#include "display/pigfmt.h"
#include "display/screen_w.h"
#include "engine/exeval.h"
#include "engine/exobj.h"
#include "expr/ev_extrn.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/clcmd.h"
#include "fileops/clwnd.h"
#include "host/ucdesc.h"
#include "libraries_fixture.h"
#include "store/backref.h"
#include "store/ndchunk.h"
#include "store/ndhooks.h"
#include "store/ndswap.h"
#include "store/ref.h"
#include "store/rmlru.h"
#include "store/utils.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"

namespace {

struct LibraryWindowTest : LibrariesTest {};

bool same_rect(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(LibraryWindowLayout, RowsHeaderAndFieldsFollowTheFontAndScrollBar) {
  struct Case {
    int h, s;
    int two_line, one_line, one_line_text_top, list_top, default_w, default_h, max_track;
  };
  // A font lower than the 25-pixel symbol centres its text in the one-line
  // row; a taller one sets the row's height.
  const Case cases[] = {
      {16, 17, 40, 29, 6, 35, 194, 195, 389},
      {30, 15, 68, 34, 2, 47, 192, 319, 387},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    const ClwndLayout l = clwnd_layout_make(c.h, c.s);
    EXPECT_EQ(l.row_height[0], c.two_line);
    EXPECT_EQ(l.row_height[1], c.one_line);
    EXPECT_EQ(l.text_top[1], c.one_line_text_top);
    EXPECT_EQ(l.list_top, c.list_top);
    EXPECT_EQ(l.default_width, c.default_w);
    EXPECT_EQ(l.default_height, c.default_h);
    EXPECT_EQ(l.max_track_width, c.max_track);
    // The symbol stays 25 high, centred in either row.
    for (bool one : {false, true}) {
      const win::RECT sym = clwnd_column_rect(l, CLWND_COL_ICON, one);
      EXPECT_EQ(sym.bottom - sym.top, 25);
      EXPECT_LE(std::abs(sym.top - (l.row_height[one] - sym.bottom)), 1);
    }
  }
  EXPECT_EQ(clwnd_layout_make(16, 17, true).column_width[CLWND_COL_DATE], 119);
}

TEST(LibraryWindowLayout, FieldRectanglesSitInTheirRowAndTheList) {
  const ClwndLayout l = clwnd_layout_make(16, 17);
  struct Case {
    bool one_line;
    int field, row_top, list_width;
    win::RECT want;
  };
  const Case cases[] = {
      // Title: column 3 (x 56 to 175) two pixels right, on the first line.
      {false, CLWND_FIELD_TITLE, 0, 500, {58, 4, 177, 20}},
      {false, CLWND_FIELD_TITLE, 80, 500, {58, 84, 177, 100}},
      // Link name: column 5 (x 242 to 361), cut by a narrow list.
      {false, CLWND_FIELD_LINK_NAME, 0, 300, {244, 4, 300, 20}},
      {true, CLWND_FIELD_LINK_NAME, 29, 500, {244, 35, 363, 51}},
      // Comment: the second line after ">" (7 wide) and a pixel.
      {false, CLWND_FIELD_COMMENT, 40, 1000, {64, 61, 459, 77}},
      {false, CLWND_FIELD_COMMENT, 0, 200, {64, 21, 200, 37}},
      // A one-line row has no comment line.
      {true, CLWND_FIELD_COMMENT, 0, 500, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " at " << c.row_top << (c.one_line ? " one-line" : ""));
    const win::RECT r = clwnd_field_rect(l, c.one_line, c.field, c.row_top, c.list_width, 7);
    EXPECT_TRUE(same_rect(r, c.want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(LibraryWindowLayout, OnlyTitleLinkNameAndCommentAreFieldsUnderTheMouse) {
  const ClwndLayout l = clwnd_layout_make(16, 17);
  struct Case {
    bool one_line;
    int x, y, part;
  };
  const Case cases[] = {
      {false, 5, 8, CLWND_COL_LINK},
      {false, 30, 10, CLWND_COL_ICON},
      {false, 60, 8, CLWND_COL_TITLE},
      {false, 200, 8, CLWND_COL_DATE},
      {false, 250, 8, CLWND_COL_LINK_NAME},
      {false, 100, 25, 12},  // the comment line
      {false, 21, 8, 0},     // the gap between columns
      {true, 250, 25, CLWND_COL_LINK_NAME},
      {true, 100, 25, CLWND_COL_TITLE},  // no comment line in one-line rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(clwnd_row_part(l, c.one_line, c.x, c.y), c.part);
  }
}

TEST(LibraryWindowEditing, EnterAndTabMoveBetweenFieldsAndWrap) {
  constexpr int T = CLWND_FIELD_TITLE, N = CLWND_FIELD_LINK_NAME, C = CLWND_FIELD_COMMENT;
  struct Case {
    bool one_line, shift;
    ClwndEditPlace from, to;
  };
  const int rows = 3;
  const Case cases[] = {
      {false, false, {T, 0}, {C, 0}},                                  // title to the comment below it
      {false, false, {C, 1}, {T, 2}},                                  // comment to the next title
      {false, false, {C, 2}, {T, 0}},                                  // past the last row: the first
      {false, true, {T, 0}, {T, 2}},                                   // before the first row: the last
      {false, true, {T, 2}, {T, 1}},  {false, true, {C, 1}, {T, 1}},   // back to the same row's title
      {false, true, {N, 1}, {T, 1}},  {false, false, {N, 1}, {C, 1}},  // a link name goes on as a title does
      {true, false, {T, 1}, {T, 2}},                                   // one-line rows: title to title
      {true, false, {T, 2}, {T, 0}},  {true, false, {N, 2}, {T, 0}},
      {true, true, {T, 0}, {T, 2}},   {true, true, {N, 0}, {T, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.field << "/" << c.from.row << (c.shift ? " shift" : "")
                                    << (c.one_line ? " one-line" : ""));
    const ClwndEditPlace to = clwnd_next_edit_place(c.from, c.shift, c.one_line, rows);
    EXPECT_EQ(to.field, c.to.field);
    EXPECT_EQ(to.row, c.to.row);
  }
}

TEST(LibraryWindowPlace, NewWindowMovesWhileAnotherHoldsItsPlace) {
  const win::RECT work{0, 0, 1000, 700};
  const win::RECT first = clwnd_default_place(work, 200, 150, {});
  EXPECT_TRUE(same_rect(first, {788, 4, 988, 154}));
  const win::RECT second = clwnd_default_place(work, 200, 150, {first});
  EXPECT_TRUE(same_rect(second, {780, 23, 980, 173}));
  // A window elsewhere takes nothing; one taken place after another moves on.
  EXPECT_TRUE(same_rect(clwnd_default_place(work, 200, 150, {{0, 0, 50, 50}}), first));
  EXPECT_TRUE(same_rect(clwnd_default_place(work, 200, 150, {first, second}), {772, 42, 972, 192}));
  // The moves stop after twenty.
  std::vector<win::RECT> all;
  for (int i = 0; i <= 25; ++i) all.push_back({788 - 8 * i, 4 + 19 * i, 988 - 8 * i, 154 + 19 * i});
  EXPECT_TRUE(same_rect(clwnd_default_place(work, 200, 150, all), all[20]));
}

TEST_F(LibraryWindowTest, ComparisonBreaksTiesByTitleTypeLinkNameAndNumber) {
  make_library("A.Q5L", {{"b", "n1"}, {"B", "n2"}, {"b", "n1"}, {"a", "z"}, {"c", ""}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int slot = cl_open_file_id(entry);
  const IconId root = nd_make_id(slot, CLIB_ROOT_ICON);
  std::vector<IconId> icon;
  for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) icon.push_back(i);
  ASSERT_EQ(icon.size(), 5u);
  // A sound icon titled "b", with the first icon's link name.
  const IconId sound = nd_create_icon(slot, ND_SOUND, "b", 0);
  nd_link_at(sound, root, ND_LIST_MAIN, 6);
  nd_set_alt_name(sound, "n1");
  nd_set_mod_time(icon[0], 500);
  nd_set_mod_time(icon[1], 500);
  nd_set_mod_time(icon[3], 100);
  for (IconId undated : {icon[2], icon[4], sound}) nd_set_mod_time(undated, 0);
  nd_set_attr(icon[4], 6, 1);  // linked
  ASSERT_LT(nd_id_number(icon[0]), nd_id_number(icon[2]));

  struct Case {
    IconId a, b;
    int key, sign;
  };
  const int desc = CLWND_KEY_DESCENDING;
  const Case cases[] = {
      // Same title (any case), type and link name: the icon number decides.
      {icon[0], icon[2], CLWND_COL_TITLE, -1},
      {icon[2], icon[0], CLWND_COL_TITLE, 1},
      {icon[0], icon[0], CLWND_COL_TITLE, 1},  // the same icon is not "equal"
      {icon[2], icon[0], CLWND_COL_TITLE | desc, -1},
      // Same title: the type, then the link name.
      {icon[0], sound, CLWND_COL_TITLE, -1},
      {icon[1], icon[0], CLWND_COL_TITLE, 1},
      // Sorting by type skips the type among the ties; by link name, the name.
      {sound, icon[2], CLWND_COL_ICON, 1},
      {icon[1], icon[0], CLWND_COL_LINK_NAME, 1},
      {icon[3], icon[1], CLWND_COL_LINK_NAME, 1},
      // Dates: undated icons (0) come first; equal dates fall back to the title.
      {icon[2], icon[3], CLWND_COL_DATE, -1},
      {icon[3], icon[0], CLWND_COL_DATE, -1},
      {icon[0], icon[1], CLWND_COL_DATE, -1},
      {icon[1], icon[0], CLWND_COL_DATE, 1},
      {icon[3], icon[0], CLWND_COL_DATE | desc, 1},
      // The Link column puts linked icons after the others.
      {icon[4], icon[3], CLWND_COL_LINK, 1},
      {icon[3], icon[4], CLWND_COL_LINK | desc, 1},
      // The id key is 0 only for the same icon.
      {icon[0], icon[0], CLWND_KEY_ICON_ID, 0},
      {icon[0], icon[2], CLWND_KEY_ICON_ID, -1},
      {icon[0], icon[2], CLWND_KEY_ICON_ID | desc, 1},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(n);
    const int r = clwnd_compare(cases[n].a, cases[n].b, cases[n].key);
    EXPECT_EQ((r > 0) - (r < 0), cases[n].sign);
  }

  auto titles_of = [](const std::vector<IconId>& rows) {
    std::string s;
    for (IconId i : rows) s += title(i) + (nd_icon_type(i) == ND_SOUND ? "~ " : " ");
    return s;
  };
  EXPECT_EQ(titles_of(clwnd_sorted_icons(root, CLWND_COL_TITLE)), "a b b B b~ c ");
  EXPECT_EQ(titles_of(clwnd_sorted_icons(root, CLWND_COL_DATE)), "b b~ c a b B ");
  EXPECT_EQ(titles_of(clwnd_sorted_icons(root, CLWND_COL_TITLE | desc)), "c b~ B b b a ");
  // Rows sorted with one key take a new icon at its sorted place.
  const std::vector<IconId> rows = clwnd_sorted_icons(root, CLWND_COL_TITLE);
  const IconId added = nd_create_icon(slot, ND_DISPLAY, "ba", 0);
  EXPECT_EQ(clwnd_insert_position(rows, added, CLWND_COL_TITLE), 5u);
  EXPECT_EQ(clwnd_insert_position(rows, icon[3], CLWND_COL_TITLE), 0u);
}

// Each case: the library's access before, a title changed or not, the
// answers of the boxes shown (in order), and what the switch left.
struct AccessCase {
  const char* name;
  bool start_read_only;
  bool change;
  std::vector<int> answers;
  int result;
  bool read_only_after;
  bool change_kept;
  std::vector<const char*> boxes;  // a part of each box's text, in order
};

TEST_F(LibraryWindowTest, AccessSwitchReopensWithTheOtherAccessOrAsItWas) {
  const char* kDiscard = "remove changes made to it";
  const char* kSave = "before re-opening as read-only";
  const char* kLocked = "this file is locked";
  const AccessCase cases[] = {
      // Opening for reading only says so, as every such opening does.
      {"writable, unchanged", false, false, {1}, 1, true, false, {kLocked}},
      {"read-only, unchanged", true, false, {}, 1, false, false, {}},
      // Turning the reading-only opening down falls back to the former access.
      {"writable, read-only refused", false, false, {2}, 1, false, false, {kLocked}},
      // Changes of a read-only library can only be dropped.
      {"read-only, changed, cancel", true, true, {2}, 0, true, true, {kDiscard}},
      {"read-only, changed, discard", true, true, {1}, 1, false, false, {kDiscard}},
      // A writable one asks to save first; Cancel keeps it open as it was.
      // The save question's answers: 1 Yes, 2 Cancel, 3 No.
      {"writable, changed, cancel", false, true, {2}, 0, false, true, {kSave}},
      {"writable, changed, no", false, true, {3, 1}, 1, true, false, {kSave, kLocked}},
      {"writable, changed, yes", false, true, {1, 1}, 1, true, true, {kSave, kLocked}},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", ""}});
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const int entry = open_library("A.Q5L");
    linked_icon("one", entry, library_icon(entry, "Alpha"));
    if (c.start_read_only) {
      win::test::answer_message_boxes({1});
      ASSERT_EQ(clwnd_toggle_read_only(entry), 1);
      ASSERT_TRUE(rm_is_read_only(cl_open_file_id(entry)));
    }
    if (c.change) {
      nd_set_title(library_icon(entry, "Beta"), "Gamma");
      nd_file_set_changed(cl_open_file_id(entry), true);
    }
    win::test::clear_message_boxes();
    win::test::answer_message_boxes(c.answers);
    EXPECT_EQ(clwnd_toggle_read_only(entry), c.result);
    const auto& shown = win::test::message_boxes();
    ASSERT_EQ(shown.size(), c.boxes.size());
    for (size_t n = 0; n < shown.size(); ++n)
      EXPECT_NE(shown[n].text.find(c.boxes[n]), std::string::npos) << shown[n].text;
    ASSERT_NE(cl_entry(entry), nullptr);
    ASSERT_GT(cl_open_file_id(entry), 0);
    EXPECT_EQ(rm_is_read_only(cl_open_file_id(entry)) != 0, c.read_only_after);
    EXPECT_EQ(library_icon(entry, "Gamma") != 0, c.change_kept);
    EXPECT_NE(library_icon(entry, "Alpha"), 0u);
    // The piece's link found the reopened library's icon again.
    EXPECT_EQ(cl_library_link_state(piece_child(1)), 1);
    cl_close_current_piece(0);
    clib_close_all();
  }
}

TEST_F(LibraryWindowTest, AccessSwitchThatCannotReopenClosesTheLibraryAndBreaksItsLinks) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const IconId linked = linked_icon("one", entry, library_icon(entry, "Alpha"));
  ASSERT_EQ(cl_library_link_state(linked), 1);
  std::filesystem::remove(host("A.Q5L"));
  EXPECT_EQ(clwnd_toggle_read_only(entry), -1);
  EXPECT_EQ(cl_entry(entry), nullptr);
  EXPECT_EQ(cl_library_link_state(linked), -1);
}

TEST_F(LibraryWindowTest, RowsFollowTheEntrysSortAndCountTheIcons) {
  make_library("A.Q5L", {{"Mid", "m"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int slot = cl_open_file_id(entry);
  ASSERT_EQ(clwnd_fill(entry), 1);
  EXPECT_EQ(clwnd_sort_key(entry), CLWND_COL_TITLE) << "no stored column sorts by title";
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_ITEMS), 1);
  // Icons added go to their sorted place and are counted.
  const IconId last = nd_create_icon(slot, ND_DISPLAY, "zed", 0);
  const IconId first = nd_create_icon(slot, ND_DISPLAY, "Alpha", 0);
  EXPECT_EQ(clwnd_add_icon(entry, last), 1);
  EXPECT_EQ(clwnd_add_icon(entry, first), 0);
  EXPECT_EQ(clwnd_add_icon(entry, first), 0) << "an icon is shown once";
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_ITEMS), 3);
  EXPECT_EQ(title(clwnd_icon_at_row(entry, 1)), "Mid");
  // Descending by link name, kept in the entry for the next filling.
  nd_set_alt_name(first, "z");
  nd_set_alt_name(last, "a");
  clwnd_set_sort(entry, CLWND_COL_LINK_NAME, true);
  EXPECT_EQ(clwnd_rows(entry), (std::vector<IconId>{first, clwnd_icon_at_row(entry, 1), last}));
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_SORT), CLWND_COL_LINK_NAME);
  EXPECT_TRUE(cl_entry_has_flag(entry, CL_SORT_DESCENDING));
  // A changed value of another column leaves the order fresh; of this one, stale.
  clwnd_sort_stale(entry, CLWND_COL_TITLE);
  EXPECT_FALSE(clwnd_is_sort_stale(entry));
  clwnd_sort_stale(entry, CLWND_COL_LINK_NAME);
  EXPECT_TRUE(clwnd_is_sort_stale(entry));
  clwnd_remove_icon(entry, first);
  EXPECT_EQ(clwnd_row_of_icon(entry, first), -1);
  EXPECT_EQ(clwnd_row_of_icon(entry, last), 1);
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_ITEMS), 2);
  // The library's root lists only the first icon: filling shows what it holds.
  ASSERT_EQ(clwnd_fill(entry), 1);
  EXPECT_EQ(clwnd_rows(entry).size(), 1u);
  EXPECT_FALSE(clwnd_is_sort_stale(entry));
  clwnd_forget(entry);
}

TEST_F(LibraryWindowTest, LinkNameCheckRefusesUsedNamesAndAsksForLinkedIcons) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const IconId alpha = library_icon(entry, "Alpha");
  const IconId beta = library_icon(entry, "Beta");
  linked_icon("one", entry, alpha);
  ASSERT_NE(nd_get_attr(alpha, 6), 0);
  struct Case {
    IconId icon;
    const char* name;
    std::vector<int> answers;
    int accepted;
    bool relink;
    const char* name_after;  // null: any non-empty name
    const char* box;         // part of the box's text; "" for none
  };
  const Case cases[] = {
      // Another icon of the type has it (in any case).
      {alpha, "BETA", {}, 0, false, "BETA", "is used for another icon"},
      // An icon no file links to takes a free name without a question.
      {beta, "gamma", {}, 1, false, "gamma", ""},
      // A linked icon: the same name in another case asks nothing.
      {alpha, "ALPHA", {}, 1, false, "ALPHA", ""},
      {alpha, "delta", {1}, 1, true, "delta", "re-link the icons"},
      {alpha, "delta", {2}, 1, false, "delta", "re-link the icons"},
      {alpha, "delta", {3}, 0, false, "alpha", "re-link the icons"},
      // Relinking to no name gives the icon a unique one.
      {alpha, "", {1}, 1, true, nullptr, "re-link the icons"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << (c.answers.empty() ? 0 : c.answers[0]));
    win::test::clear_message_boxes();
    win::test::answer_message_boxes(c.answers);
    char name[128];
    std::snprintf(name, sizeof name, "%s", c.name);
    bool relink = !c.relink;
    EXPECT_EQ(clwnd_check_link_name(c.icon, name, sizeof name, &relink), c.accepted);
    EXPECT_EQ(relink, c.relink);
    if (c.name_after)
      EXPECT_STREQ(name, c.name_after);
    else
      EXPECT_NE(name[0], '\0');
    const auto& shown = win::test::message_boxes();
    if (*c.box) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].text.find(c.box), std::string::npos) << shown[0].text;
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
  // The check changes no name itself.
  char stored[64] = "";
  nd_get_alt_name(alpha, stored, sizeof stored);
  EXPECT_STREQ(stored, "alpha");
}

TEST(LibraryWindowCount, OneItemIsSingular) {
  char text[32];
  const std::pair<int, const char*> cases[] = {{0, "0 items"}, {1, "1 item"}, {2, "2 items"}};
  for (auto [count, want] : cases) {
    clwnd_count_text(count, text, sizeof text);
    EXPECT_STREQ(text, want);
  }
}

}  // namespace

namespace {

// Icons dragged between a map and a library window, carried out and undone
// through the edit actions.
struct LibraryCommandTest : LibrariesTest {
  win::HWND library_window_ = nullptr;
  win::HWND other_window_ = nullptr;

  win::HWND show_library(int entry) {
    win::HWND w = clwnd_open(entry, win::HWND());
    EXPECT_TRUE(w);
    (library_window_ ? other_window_ : library_window_) = w;
    return w;
  }
  void TearDown() override {
    cmd_forget_undo();
    LibrariesTest::TearDown();
  }
  IconId map_icon(int16_t type, const char* title) {
    const IconId root = nd_make_id(1, 1);
    const IconId icon = nd_create_icon(1, type, title, 0);
    nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    return icon;
  }
  int drag_to_library(int16_t kind, IconId icon) {
    EditAction a;
    a.kind = kind;
    a.icon = icon;
    a.window2 = library_window_;
    a.flags = ACT_FLAG_FILLED;
    return cmd_do_action(&a);
  }
  static std::vector<std::string> library_titles(int entry) {
    std::vector<std::string> out;
    const IconId root = nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON);
    for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) out.push_back(title(i));
    return out;
  }
};

TEST_F(LibraryCommandTest, IconAddedLinkedIsUndoneToItsFormerContent) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  const IconId icon = map_icon(ND_DISPLAY, "Picture");
  // Its own content: a comment and a tag the library owns once linked.
  ASSERT_EQ(nd_put_str(icon, 29, "my comment"), 0);
  ASSERT_EQ(nd_put_str(icon, 1600, "owned"), 0);
  auto text = [](IconId i, int16_t tag) {
    char t[64] = "";
    nd_get_str(i, tag, t, sizeof t);
    return std::string(t);
  };

  ASSERT_EQ(drag_to_library(16, icon), 1);
  const IconId made = cmd_last_action().icon2;
  ASSERT_NE(made, 0u);
  EXPECT_EQ(library_titles(entry), (std::vector<std::string>{"Picture", "Old"}));
  EXPECT_EQ(text(made, 29), "my comment") << "the library icon has the map icon's content";
  EXPECT_EQ(text(made, 1600), "owned");
  EXPECT_EQ(nd_get_len(icon, 1600), 0) << "the linked icon leaves it to the library";
  EXPECT_EQ(cl_library_link_state(icon), 1);
  EXPECT_EQ(cl_linked_library_icon(icon), made);
  EXPECT_NE(nd_get_attr(made, 6), 0) << "linked";
  char name[64] = "";
  nd_get_alt_name(made, name, sizeof name);
  EXPECT_STREQ(name, "Picture") << "the link is named by the title";
  EXPECT_EQ(clib_link_use_count(1, nd_library_link(icon)), 1);
  EXPECT_EQ(cl_entry_use_count(entry), 1);
  EXPECT_EQ(clwnd_row_of_icon(entry, made), 1) << "in sorted place after Old";
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_ITEMS), 2);

  cmd_undo();
  EXPECT_EQ(library_titles(entry), (std::vector<std::string>{"Old"}));
  EXPECT_EQ(cl_library_link_state(icon), 0);
  EXPECT_EQ(nd_library_link(icon), 0);
  EXPECT_EQ(title(icon), "Picture");
  EXPECT_EQ(text(icon, 29), "my comment");
  EXPECT_EQ(text(icon, 1600), "owned");
  EXPECT_EQ(cl_entry_use_count(entry), 0);
  EXPECT_EQ(clib_count_links(1, 3, 0), 0);
  EXPECT_EQ(clwnd_row_of_icon(entry, made), -1);
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_ITEMS), 1);
}

// A display icon that goes into a library linked shows the library icon's
// content from then on: the presentation window no longer shows its own
// objects and its own loaded picture leaves memory, while the record stays
// in the piece for Undo. A copy into the library leaves both as they were.
TEST_F(LibraryCommandTest, ALinkedAddDropsTheShownObjectsAndReleasesTheOwnPicture) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "LibraryCommandStage";
  win::RegisterClassA(&wc);
  win::HWND stage = win::CreateWindowExA(0, "LibraryCommandStage", "", win::WS_OVERLAPPED, 0, 0, 320, 240,
                                         win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(stage);
  auto put = [](IconId icon, int number) {
    DisplayObject r{};
    r.length = sizeof r;
    r.message = dobj_default_message;
    r.bounds = ObjRect{0, 0, 10, 10};
    return ex_add_object(&r, 1, icon, number, 0, 1);
  };
  const IconId bystander = map_icon(ND_DISPLAY, "Bystander");
  ASSERT_NE(put(bystander, 0), 0u);
  for (const int16_t kind : {int16_t{20}, int16_t{16}}) {
    SCOPED_TRACE(kind);
    const IconId icon = map_icon(ND_DISPLAY, kind == 16 ? "Linked" : "Copied");
    pig_test::Recorder recorder(1);
    win::HGLOBAL picture = recorder.close();
    ASSERT_TRUE(picture);
    const RecordId record = nd_new_graphics_record(icon);
    ASSERT_EQ(rm_put_record(record, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(record, 0);
    // Saved, then loaded as drawing it on the presentation window leaves it.
    ASSERT_EQ(rm_commit(1, 0), 0);
    ASSERT_TRUE(rm_get_record(record));
    rm_release_record(record, 0);
    ASSERT_NE(put(icon, 0), 0u);
    ASSERT_NE(put(icon, 3), 0u);
    ASSERT_EQ(drag_to_library(kind, icon), 1);
    const bool linked = kind == 16;
    EXPECT_EQ(cl_library_link_state(icon), linked ? 1 : 0);
    EXPECT_EQ(ex_object_exists(icon, 0) != 0, !linked);
    EXPECT_EQ(ex_object_exists(icon, 3) != 0, !linked);
    EXPECT_EQ(rm_cache_find(record, nullptr) != 0, !linked) << "the own picture leaves memory";
    RecordInfo info{};
    EXPECT_TRUE(rm_record_info(record, &info)) << "but stays in the file";
    EXPECT_EQ(nd_graphics_record(icon), record);
    EXPECT_TRUE(ex_object_exists(bystander, 0)) << "another icon's objects stay";
    cmd_forget_undo();
  }
  scr_reset_for_test();
  win::DestroyWindow(stage);
}

// A sound icon linked into a library gives its chunks to the library icon:
// the piece keeps no records of them, and Undo brings them back as the
// library icon's, without a record left over.
TEST_F(LibraryCommandTest, ALinkedSoundLeavesNoChunkRecordsInThePiece) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int library = cl_open_file_id(entry);
  show_library(entry);
  const IconId sound = map_icon(ND_SOUND, "Chime");
  win::HGLOBAL data = mem_alloc(420, 0);
  std::memset(mem_deref(data), 'C', 420);
  ASSERT_EQ(nd_chunks_store_data(sound, 53, data, 0, 420, 100, 1, 0), 1);
  mem_free(data);
  ASSERT_EQ(nd_chunk_count(sound), 5);
  const uint32_t records = rm_record_count(1), library_records = rm_record_count(library);
  ASSERT_EQ(drag_to_library(16, sound), 1);
  const IconId made = cmd_last_action().icon2;
  EXPECT_EQ(nd_chunk_count(made), 5);
  EXPECT_EQ(nd_chunk_count(sound), 0);
  EXPECT_EQ(rm_record_count(1), records - 5) << "the piece keeps records nothing names";
  EXPECT_GE(rm_record_count(library), library_records + 5);
  cmd_undo();
  EXPECT_EQ(nd_chunk_count(sound), 5);
  EXPECT_EQ(rm_record_count(1), records);
  ChunkList list = nd_chunks_get(sound);
  win::HGLOBAL back = list ? chunk_list_read_all(list, 1, nullptr) : nullptr;
  chunk_list_free(list);
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<const char*>(mem_deref(back))[419], 'C');
  mem_free(back);
}

// A linked add of a sound that runs out of memory at any step either gives
// the sound whole to the library icon, leaving no record in the piece, or
// refuses with the piece's chunks all still there: never the piece's
// records gone before the library icon holds copies of them.
TEST_F(LibraryCommandTest, ALinkedSoundShortOfMemoryKeepsItsChunksSomewhere) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  auto whole = [](IconId icon) {
    ChunkList list = nd_chunks_get(icon);
    uint32_t length = 0;
    win::HGLOBAL all = list ? chunk_list_read_all(list, 1, &length) : nullptr;
    chunk_list_free(list);
    bool same = all && length == 420;
    for (uint32_t i = 0; same && i < length; ++i) same = static_cast<const char*>(mem_deref(all))[i] == 'C';
    if (all) mem_free(all);
    return same;
  };
  int done = 0, refused = 0;
  auto add_with = [&](uint64_t budget) {
    SCOPED_TRACE(budget);
    const IconId sound = map_icon(ND_SOUND, "Chime");
    win::HGLOBAL data = mem_alloc(420, 0);
    std::memset(mem_deref(data), 'C', 420);
    EXPECT_EQ(nd_chunks_store_data(sound, 53, data, 0, 420, 100, 1, 0), 1);
    mem_free(data);
    const uint32_t records = rm_record_count(1);
    win::test::clear_message_boxes();
    win::test::set_available_memory(budget);
    const int r = drag_to_library(16, sound);
    win::test::clear_available_memory();
    const bool carried_out = r == 1;
    if (carried_out) {
      ++done;
      EXPECT_TRUE(whole(cmd_last_action().icon2)) << "the library icon holds the sound";
      EXPECT_EQ(nd_chunk_count(sound), 0);
      EXPECT_EQ(rm_record_count(1), records - 5);
      cmd_undo();
      EXPECT_TRUE(whole(sound)) << "Undo brings it back";
    } else {
      ++refused;
      EXPECT_FALSE(nd_library_link(sound));
      EXPECT_TRUE(whole(sound)) << "a refused add keeps the piece's chunks";
      EXPECT_EQ(rm_record_count(1), records);
      EXPECT_EQ(library_titles(entry), std::vector<std::string>{"Old"});
    }
    cmd_forget_undo();
    clcmd_delete_icon(sound);
    return carried_out;
  };
  uint64_t enough = 0;
  while (enough < 1000000 && !add_with(enough)) enough += 4096;
  for (uint64_t budget = enough >= 4096 ? enough - 4096 : 0; budget < enough && !HasFailure(); budget += 16)
    add_with(budget);
  EXPECT_GT(done, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(LibraryCommandTest, CopyLeavesTheMapIconAndRefusalsChangeNothing) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  // A plain copy: the map icon stays unlinked; Undo clears the copy.
  const IconId copied = map_icon(ND_CALC, "Sum");
  map_select_icon(copied);  // dragged from the map, so selected there
  ASSERT_EQ(drag_to_library(20, copied), 1);
  EXPECT_EQ(library_titles(entry), (std::vector<std::string>{"Sum", "Old"}));
  EXPECT_EQ(nd_library_link(copied), 0);
  EXPECT_EQ(nd_get_attr(cmd_last_action().icon2, 6), 0);
  cmd_undo();
  EXPECT_EQ(library_titles(entry), (std::vector<std::string>{"Old"}));
  EXPECT_TRUE(nd_is_valid_icon(copied)) << "the dragged map icon is not what Undo clears";
  EXPECT_EQ(nd_parent(copied), nd_make_id(1, 1));
  ASSERT_EQ(drag_to_library(20, copied), 1);
  cmd_forget_undo();

  struct Case {
    const char* name;
    int16_t type;
    bool linked;
    const char* box;
  };
  const Case cases[] = {
      {"Wait", ND_WAIT, false, "Content libraries support display"},
      {"Shown", ND_DISPLAY, true, "is already linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IconId icon = map_icon(c.type, c.name);
    if (c.linked) linked_icon("Shown", entry, library_icon(entry, "Old"));
    const IconId dragged = c.linked ? piece_child(nd_child_list_count(nd_make_id(1, 1), ND_LIST_MAIN)) : icon;
    const int uses = cl_entry_use_count(entry);
    win::test::clear_message_boxes();
    EXPECT_EQ(drag_to_library(16, dragged), 0);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(win::test::message_boxes()[0].text.find(c.box), std::string::npos);
    EXPECT_NE(win::test::message_boxes()[0].text.find(c.name), std::string::npos);
    EXPECT_EQ(library_titles(entry), (std::vector<std::string>{"Sum", "Old"}));
    EXPECT_EQ(cl_entry_use_count(entry), uses);
    EXPECT_FALSE(cmd_can_undo()) << "a refused action is forgotten";
  }
}

TEST_F(LibraryCommandTest, LinkNamesComeFromTitlesOrUntitledAndAreUnique) {
  make_library("A.Q5L", {{"", ""}, {"", ""}, {"Pic", ""}, {"Pic", "pic"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const IconId root = nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON);
  auto link_name = [](IconId i) {
    char n[64] = "";
    nd_get_alt_name(i, n, sizeof n);
    return std::string(n);
  };
  std::vector<std::string> names;
  for (int n = 1; n <= 4; ++n) {
    const IconId target = nd_nth_child_in(n, root, ND_LIST_MAIN);
    const IconId icon = map_icon(ND_DISPLAY, "user");
    EXPECT_GT(clib_link_icon(entry, icon, target, true), 0);
    names.push_back(link_name(target));
  }
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "Untitled");
  EXPECT_NE(names[1], "Untitled");
  EXPECT_EQ(names[1].rfind("Untitled", 0), 0u) << names[1];
  // The title is taken by another icon's link name ("pic"): made unique.
  EXPECT_NE(names[2], "Pic");
  EXPECT_NE(names[2], "pic");
  EXPECT_EQ(names[3], "pic");
  EXPECT_EQ(cl_entry_use_count(entry), 4);
}

TEST_F(LibraryCommandTest, IconMovedToAnotherLibraryTakesItsLinksAndMovesBack) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Keep", "keep"}});
  make_library("B.Q5L", {{"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const int b = open_library("B.Q5L");
  win::HWND wa = show_library(a);
  win::HWND wb = show_library(b);
  const IconId user = linked_icon("user", a, library_icon(a, "Alpha"));
  ASSERT_EQ(cl_entry_use_count(a), 1);

  EditAction act;
  act.kind = 18;
  act.icon = library_icon(a, "Alpha");
  act.window = wa;
  act.window2 = wb;
  act.flags = ACT_FLAG_FILLED;
  win::test::answer_message_boxes({1});  // the piece's links follow it
  ASSERT_EQ(cmd_do_action(&act), 1);
  EXPECT_EQ(library_titles(a), std::vector<std::string>{"Keep"});
  EXPECT_EQ(library_titles(b), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(cl_linked_library_icon(user), library_icon(b, "Alpha"));
  EXPECT_EQ(cl_library_link_state(user), 1);
  EXPECT_EQ(cl_entry_use_count(a), 0);
  EXPECT_EQ(cl_entry_use_count(b), 1);
  EXPECT_EQ(clwnd_row_of_icon(b, library_icon(b, "Alpha")), 0);

  win::test::answer_message_boxes({1});
  cmd_undo();
  EXPECT_EQ(library_titles(a), (std::vector<std::string>{"Alpha", "Keep"}));
  EXPECT_EQ(library_titles(b), std::vector<std::string>{"Beta"});
  EXPECT_EQ(cl_linked_library_icon(user), library_icon(a, "Alpha"));
  EXPECT_EQ(cl_library_link_state(user), 1);
  EXPECT_EQ(cl_entry_use_count(a), 1);
  EXPECT_EQ(cl_entry_use_count(b), 0);
  char name[64] = "";
  nd_get_alt_name(library_icon(a, "Alpha"), name, sizeof name);
  EXPECT_STREQ(name, "alpha");
}

TEST_F(LibraryCommandTest, MoveRefusedByTheLinkLimitLeavesBothLibrariesAndThePiece) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Gamma", "gamma"}});
  make_library("B.Q5L", {{"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const int b = open_library("B.Q5L");
  win::HWND wa = show_library(a);
  win::HWND wb = show_library(b);
  const IconId one = linked_icon("one", a, library_icon(a, "Alpha"));
  // A second link to the library, so that moving Alpha keeps A linked.
  const IconId two = linked_icon("two", a, library_icon(a, "Gamma"));
  // Sixteen more libraries in use: the seventeenth linked is the last allowed.
  for (int i = 0; i < 16; ++i) cl_new_entry(1, 0, nullptr);
  ASSERT_EQ(cl_count_entries(1), CL_MAX_LINKED);
  const IconId alpha = library_icon(a, "Alpha");
  const int uses_a = cl_entry_use_count(a);
  ASSERT_EQ(uses_a, 2);

  EditAction act;
  act.kind = 18;
  act.icon = alpha;
  act.window = wa;
  act.window2 = wb;
  act.flags = ACT_FLAG_FILLED;
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({1});
  EXPECT_EQ(cmd_do_action(&act), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 2u);
  EXPECT_NE(win::test::message_boxes()[1].text.find("exceed limit"), std::string::npos);
  EXPECT_EQ(library_titles(a), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(library_titles(b), std::vector<std::string>{"Beta"}) << "no copy is left in the target";
  EXPECT_EQ(clwnd_rows(b).size(), 1u);
  EXPECT_EQ(cl_linked_library_icon(one), alpha);
  EXPECT_EQ(cl_library_link_state(one), 1);
  EXPECT_EQ(cl_linked_library_icon(two), library_icon(a, "Gamma"));
  EXPECT_NE(nd_get_attr(alpha, 6), 0);
  EXPECT_EQ(cl_entry_use_count(a), uses_a);
  EXPECT_EQ(cl_entry_use_count(b), 0);
  EXPECT_FALSE(cmd_can_undo());
}

TEST_F(LibraryCommandTest, LibraryIconDroppedOnTheMapIsLinkedOrCopiedAndUndone) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  win::HWND map = map_open_window(nd_make_id(1, 1), win::HWND());
  ASSERT_TRUE(map);
  const IconId alpha = library_icon(entry, "Alpha");
  ASSERT_EQ(nd_put_str(alpha, 29, "from the library"), 0);
  const int children = nd_child_list_count(nd_make_id(1, 1), ND_LIST_MAIN);
  for (int16_t kind : {int16_t{17}, int16_t{21}}) {
    SCOPED_TRACE(kind);
    EditAction act;
    act.kind = kind;
    act.icon = alpha;
    act.window = map;
    act.window2 = library_window_;
    act.point = {40, 40};
    act.flags = ACT_FLAG_FILLED;
    ASSERT_EQ(cmd_do_action(&act), 1);
    const IconId placed = cmd_last_action().icon2;
    ASSERT_NE(placed, 0u);
    EXPECT_EQ(nd_id_file(placed), 1);
    EXPECT_EQ(nd_parent(placed), nd_make_id(1, 1));
    EXPECT_EQ(title(placed), "Alpha");
    char comment[64] = "";
    nd_get_str(placed, 29, comment, sizeof comment);
    EXPECT_STREQ(comment, "from the library");
    EXPECT_EQ(cl_library_link_state(placed), kind == 17 ? 1 : 0);
    EXPECT_EQ(cl_entry_use_count(entry), kind == 17 ? 1 : 0);
    cmd_undo();
    EXPECT_EQ(nd_child_list_count(nd_make_id(1, 1), ND_LIST_MAIN), children);
    EXPECT_EQ(cl_entry_use_count(entry), 0) << "the link went with its icon";
    EXPECT_EQ(library_titles(entry), std::vector<std::string>{"Alpha"});
  }
}

// Seventeen libraries linked: a link into an eighteenth is refused, naming
// it; a further link into one already linked is made.
TEST_F(LibraryCommandTest, LinkIntoAnEighteenthLibraryIsRefused) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  win::HWND map = map_open_window(nd_make_id(1, 1), win::HWND());
  ASSERT_TRUE(map);
  for (int i = 0; i < CL_MAX_LINKED; ++i) cl_new_entry(1, 0, nullptr);
  auto drop = [&](const char* title) {
    EditAction act;
    act.kind = 17;
    act.icon = library_icon(entry, title);
    act.window = map;
    act.window2 = library_window_;
    act.point = {40, 40};
    act.flags = ACT_FLAG_FILLED;
    return cmd_do_action(&act);
  };
  const int children = nd_child_list_count(nd_make_id(1, 1), ND_LIST_MAIN);
  win::test::clear_message_boxes();
  EXPECT_EQ(drop("Alpha"), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text,
            "Cannot link library \"A.Q5L\" because that would exceed limit of 17 linked libraries.");
  EXPECT_EQ(nd_child_list_count(nd_make_id(1, 1), ND_LIST_MAIN), children);
  EXPECT_EQ(cl_entry_use_count(entry), 0);
  // One of the others no longer linked: A becomes the seventeenth, and a
  // second link into it is allowed with seventeen linked.
  cl_add_use(cl_entry_count(), -1);
  ASSERT_EQ(drop("Alpha"), 1);
  ASSERT_EQ(cl_count_entries(1), CL_MAX_LINKED);
  win::test::clear_message_boxes();
  EXPECT_EQ(drop("Beta"), 1);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(cl_entry_use_count(entry), 2);
}

TEST_F(LibraryCommandTest, NewLinkNameRelinksOrBreaksThePiecesLinksAndIsUndone) {
  for (bool relink : {true, false}) {
    SCOPED_TRACE(relink ? "relink" : "break");
    make_library("A.Q5L", {{"Alpha", "alpha"}});
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const int entry = open_library("A.Q5L");
    const IconId alpha = library_icon(entry, "Alpha");
    const IconId user = linked_icon("user", entry, alpha);
    const int link = nd_library_link(user);
    auto link_name = [&] {
      char n[64] = "";
      clib_get_link_name(1, link, n, sizeof n);
      return std::string(n);
    };
    EditAction act;
    act.kind = ACT_LIB_LINK_NAME;
    act.icon = alpha;
    act.flags = relink ? 1 : 0;
    std::snprintf(act.old_text, sizeof act.old_text, "%s", "omega");
    ASSERT_EQ(cmd_do_action(&act), 1);
    char now[64] = "";
    nd_get_alt_name(alpha, now, sizeof now);
    EXPECT_STREQ(now, "omega");
    EXPECT_EQ(cl_library_link_state(user), relink ? 1 : -1);
    EXPECT_EQ(link_name(), relink ? "omega" : "alpha");
    EXPECT_EQ(nd_get_attr(alpha, 6) != 0, relink);
    cmd_undo();
    nd_get_alt_name(alpha, now, sizeof now);
    EXPECT_STREQ(now, "alpha");
    EXPECT_EQ(cl_library_link_state(user), 1);
    EXPECT_EQ(cl_linked_library_icon(user), alpha);
    EXPECT_EQ(link_name(), "alpha");
    EXPECT_NE(nd_get_attr(alpha, 6), 0);
    cmd_forget_undo();
    cl_close_current_piece(0);
    clib_close_all();
  }
}

}  // namespace

namespace {

TEST_F(LibraryCommandTest, RelinkOneOrAllIconsOfALinkAndUndoGivesTheFormerLinksBack) {
  make_library("A.Q5L", {{"Old", "old"}, {"New", "new"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  win::HWND w = show_library(entry);
  const IconId old_icon = library_icon(entry, "Old"), new_icon = library_icon(entry, "New");
  const IconId first = linked_icon("first", entry, old_icon);
  const uint16_t old_link = nd_library_link(first);
  const IconId second = map_icon(ND_DISPLAY, "second");
  nd_set_library_link(second, old_link);
  clib_add_link_use(1, old_link, 1, false);
  ASSERT_EQ(clib_link_use_count(1, old_link), 2);
  auto relink = [&] {
    EditAction a;
    a.kind = ACT_RELINK;
    a.icon = new_icon;
    a.icon2 = first;
    a.window2 = w;
    a.flags = ACT_FLAG_FILLED;
    return cmd_do_action(&a);
  };

  // Two icons share the link: message 76; Cancel changes nothing.
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({2});
  EXPECT_EQ(relink(), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Relink icon \"first\" to icon \"New\""),
            std::string::npos);
  EXPECT_EQ(nd_library_link(first), old_link);
  EXPECT_EQ(cmd_last_action().kind, 0);

  // Link All, confirmed by message 77: both icons follow; Undo puts both back.
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({3, 1});
  ASSERT_EQ(relink(), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 2u);
  EXPECT_NE(win::test::message_boxes()[1].text.find("Relink 2 icons using icon \"New\", link name \"new\""),
            std::string::npos);
  EXPECT_EQ(cl_linked_library_icon(first), new_icon);
  EXPECT_EQ(cl_linked_library_icon(second), new_icon);
  EXPECT_EQ(nd_library_link(first), nd_library_link(second));
  EXPECT_EQ(clib_link_use_count(1, nd_library_link(first)), 2);
  EXPECT_EQ(nd_get_attr(new_icon, 6), 1);
  cmd_undo();
  EXPECT_EQ(nd_library_link(first), old_link);
  EXPECT_EQ(nd_library_link(second), old_link);
  EXPECT_EQ(clib_link_use_count(1, old_link), 2);
  EXPECT_EQ(cl_linked_library_icon(first), old_icon);
  EXPECT_EQ(clib_find_link_to_icon(1, entry, new_icon), 0) << "the new link went with its last use";
  EXPECT_EQ(nd_get_attr(new_icon, 6), 0);
  // Undo again relinks them without asking.
  win::test::clear_message_boxes();
  cmd_undo();
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(cl_linked_library_icon(second), new_icon);
  cmd_undo();

  // Link alone relinks only the dropped-on icon.
  win::test::answer_message_boxes({1});
  ASSERT_EQ(relink(), 1);
  EXPECT_EQ(cl_linked_library_icon(first), new_icon);
  EXPECT_EQ(nd_library_link(second), old_link);
  EXPECT_EQ(clib_link_use_count(1, old_link), 1);
  cmd_undo();
  EXPECT_EQ(nd_library_link(first), old_link);
  EXPECT_EQ(clib_link_use_count(1, old_link), 2);
}

}  // namespace

namespace {

// Icons holding references, carried into a library and out of it.
struct LibraryRefsTest : LibraryCommandTest {
  void SetUp() override {
    // The store reaches the language through hooks, installed as at
    // start-up and put back afterwards for the tests of this program that
    // run without them.
    saved_refs_ = ref_hooks();
    saved_files_ = nd_file_hooks();
    saved_swap_ = nd_swap_hooks();
    saved_titles_ = title_hooks();
    // The language's tables live for the whole run, made before the
    // fixture counts memory blocks.
    static const bool made = [] {
      list_tables_init();
      sysfunc_table_init();
      sysvar_table_init();
      win::HGLOBAL code{};
      int position = 0, length = 0;
      ev_compile(0, "Beep()", &code, nullptr, 1, '.', ',', 0, &position, &length);
      if (code) mem_free(code);
      sysvar_lookup("IconID");
      return true;
    }();
    (void)made;
    ev_install_store_hooks();
    LibraryCommandTest::SetUp();
    ASSERT_EQ(txtstyle_init(), 1);
  }
  void TearDown() override {
    cmd_forget_undo();
    if (open_piece_is_open()) {
      vars_release_file(1);
      cl_close_current_piece(0);
    }
    clib_close_all();
    txtstyle_shutdown();
    LibraryCommandTest::TearDown();
    ref_hooks() = saved_refs_;
    nd_file_hooks() = saved_files_;
    nd_swap_hooks() = saved_swap_;
    title_set_hooks(saved_titles_);
    ut_set_hooks(UtHooks{});  // the program's other tests run without the language
  }
  RefHooks saved_refs_;
  NdFileHooks saved_files_;
  NdSwapHooks saved_swap_;
  TitleHooks saved_titles_;
  IconId calc(const char* title, const char* text) {
    const IconId c = map_icon(ND_CALC, title);
    EXPECT_EQ(ex_store_icon_expr(c, 1001, text, 1), 0) << text;
    EXPECT_TRUE(bk_refresh_icon_refs(c, nullptr));
    return c;
  }
  // The references an icon holds, as "kind:target" words: the target's
  // title (or "self"), and a variable's or function's name in its file.
  static std::string refs(IconId icon) {
    struct Out {
      IconId icon;
      std::string text;
    } out{icon, ""};
    ref_read_icon_refs(
        icon,
        [](RefRecord* r, void* u) {
          auto* o = static_cast<Out*>(u);
          const int file = nd_id_file(o->icon);
          const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
          std::string word = std::to_string(r->kind) + ":";
          if (slot) word += slot == nd_id_number(o->icon) ? "self" : "#" + std::to_string(slot);
          char name[64] = "";
          if (r->kind == REF_VARIABLE && ut_variable_kind(r->sub) == 1)
            ut_stored_name(nd_make_id(file, 0), r->sub, name, sizeof name);
          if (r->kind == REF_FUNCTION) ucd_get_function_name(file, r->sub, name, sizeof name);
          if (*name) word += std::string("/") + name;
          o->text += word + " ";
          return 1;
        },
        &out);
    return out.text;
  }
  static int users(int16_t kind, int file, int number) {
    RefRecord key;
    ref_key_init_file(&key, kind, file, static_cast<int16_t>(number));
    return bk_count_referrers(&key);
  }
};

// A calculation naming a variable, a user function and itself goes into a
// library and back out as a copy: each file gets the variable and the
// function under its own numbers, the self reference names each copy, and
// the users are counted where the copies live.
TEST_F(LibraryRefsTest, VariablesFunctionsAndSelfReferencesComeAlong) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int library = cl_open_file_id(entry);
  show_library(entry);
  // Numbers that differ between the files: the library has its own first.
  ASSERT_GT(ut_create_variable(nd_make_id(library, 0), "level", nullptr, nullptr), 0);
  ASSERT_GT(ucd_new_function(library, "Mean"), 0);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const int tally = ucd_new_function(1, "Tally");
  ASSERT_EQ(ucd_set_signature(1, tally, 'L', "LL"), 0);
  const IconId sum = calc("Sum", "score := Tally(2, 3) + IconID@\"Sum\"");
  const std::string before = refs(sum);
  ASSERT_NE(before.find("2:/score"), std::string::npos) << before;
  ASSERT_NE(before.find("3:/Tally"), std::string::npos) << before;
  ASSERT_NE(before.find("5:self"), std::string::npos) << before;

  ASSERT_EQ(drag_to_library(20, sum), 1);
  const IconId made = cmd_last_action().icon2;
  ASSERT_EQ(nd_id_file(made), library);
  EXPECT_EQ(refs(made), before);
  const int lib_score = ut_find_user_variable(nd_make_id(library, 0), "score");
  const int lib_tally = ucd_find_function(library, "Tally");
  ASSERT_GT(lib_score, 0);
  ASSERT_GT(lib_tally, 0);
  EXPECT_NE(lib_tally, tally) << "the library's own function came first";
  EXPECT_EQ(users(REF_FUNCTION, library, lib_tally), 1);
  EXPECT_EQ(users(REF_VARIABLE, library, lib_score), 1);
  EXPECT_EQ(refs(sum), before) << "the map icon is left as it was";
  cmd_forget_undo();

  win::HWND map = map_open_window(nd_make_id(1, 1), win::HWND());
  ASSERT_TRUE(map);
  EditAction act;
  act.kind = 21;
  act.icon = made;
  act.window = map;
  act.window2 = library_window_;
  act.point = {40, 120};
  act.flags = ACT_FLAG_FILLED;
  ASSERT_EQ(cmd_do_action(&act), 1);
  const IconId placed = cmd_last_action().icon2;
  ASSERT_EQ(nd_id_file(placed), 1);
  EXPECT_EQ(refs(placed), before);
  EXPECT_EQ(ucd_find_function(1, "Tally"), tally) << "the piece's own function is used";
  EXPECT_EQ(users(REF_FUNCTION, 1, tally), 2);
  cmd_forget_undo();

  // Put into the library linked, and undone: the map icon's own content
  // comes back from the library with the piece's numbers.
  ASSERT_EQ(drag_to_library(16, sum), 1);
  EXPECT_NE(nd_library_link(sum), 0);
  cmd_undo();
  EXPECT_EQ(nd_library_link(sum), 0);
  EXPECT_EQ(refs(sum), before);
  EXPECT_EQ(users(REF_FUNCTION, 1, tally), 2);
}

// Refusals come before anything is copied: the library gains no icon,
// variable or function, and nothing is left to undo.
TEST_F(LibraryRefsTest, AnIconNamingAnotherOrAConflictingFunctionIsRefused) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int library = cl_open_file_id(entry);
  show_library(entry);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const int tally = ucd_new_function(1, "Tally");
  ASSERT_EQ(ucd_set_signature(1, tally, 'L', "LL"), 0);
  const int own = ucd_new_function(library, "Tally");
  ASSERT_EQ(ucd_set_signature(library, own, 'L', "L"), 0);
  map_icon(ND_DISPLAY, "Other");
  struct Case {
    const char* title;
    const char* code;
    const char* box;
  };
  const Case cases[] = {
      {"Named", "score := IconID@\"Other\"", "@ expressions are not allowed"},
      {"Conflict", "score := Tally(1, 2)", "user function \"Tally\" has a conflicting definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const IconId icon = calc(c.title, c.code);
    for (int16_t kind : {int16_t{16}, int16_t{20}}) {
      win::test::clear_message_boxes();
      EXPECT_EQ(drag_to_library(kind, icon), 0);
      ASSERT_EQ(win::test::message_boxes().size(), 1u);
      EXPECT_NE(win::test::message_boxes()[0].text.find(c.box), std::string::npos)
          << win::test::message_boxes()[0].text;
      EXPECT_EQ(library_titles(entry), std::vector<std::string>{"Old"});
      EXPECT_EQ(ut_find_user_variable(nd_make_id(library, 0), "score"), 0);
      EXPECT_EQ(nd_library_link(icon), 0);
      EXPECT_FALSE(cmd_can_undo());
    }
  }
  EXPECT_EQ(ucd_count_functions(library), 1);
}

// A display's text in a style whose hot text jumps to a navigate icon:
// the style comes into the library under its own number there and the
// navigate icon with it, under the library's icon 3 and with no target of
// its own; a style jumping to any other icon loses its link.
TEST_F(LibraryRefsTest, ATextsStyleBringsItsHotTextNavigateIcon) {
  const RefHooks saved = ref_hooks();
  ed_stored_install_hooks();
  hyper_install_hooks();
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int library = cl_open_file_id(entry);
  show_library(entry);
  const int other = ts_new_style(TS_KIND_DEFINED, library);
  ASSERT_GT(other, 0);
  ts_set_name(other, library, "Other");
  const IconId goal = map_icon(ND_DISPLAY, "Goal");
  const IconId nav = nd_create_icon(1, ND_NAVIGATE, "", 0);
  nd_link_at(nav, nd_make_id(1, 3), ND_LIST_MAIN, 1);
  ASSERT_TRUE(ref_hooks().set_navigate_target(nav, nd_id_number(goal)));
  const int jump = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_name(jump, 1, "Jump");
  ts_set_style_icon(jump, 1, nd_id_number(nav));
  const int aside = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_name(aside, 1, "Aside");
  ts_set_style_icon(aside, 1, nd_id_number(goal));
  ASSERT_EQ(jump, other) << "the piece's number means another style in the library";

  const std::string chars = "Go over there";
  const IconId page = map_icon(ND_DISPLAY, "Page");
  {
    const win::RECT layout{20, 30, 420, 32000}, frame{20, 30, 420, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&frame, &layout, 1, win::HWND{});
    ASSERT_TRUE(t);
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    ed_set_selection(t, win::HDC{}, 0, 2);
    ed_add_selection_style(t, jump);
    ed_set_selection(t, win::HDC{}, 3, static_cast<int>(chars.size()));
    ed_add_selection_style(t, aside);
    ed_set_selection(t, win::HDC{}, 0, 0);
    ed_mark_styles_changed(t);
    win::RECT box = layout;
    box.bottom = ed_layout(t, win::HDC{}, nullptr, 0, 1, 0);
    uint32_t size = 0;
    win::HGLOBAL text = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    ASSERT_TRUE(text);
    pig_test::Recorder r(1);
    EXPECT_EQ(pig_record_text(&r.c, &box, mem_lock(text), size), 0);
    mem_unlock(text);
    mem_free(text);
    win::HGLOBAL picture = r.close();
    ASSERT_TRUE(picture);
    const RecordId id = nd_new_graphics_record(page);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(id, 0);
  }
  ASSERT_TRUE(bk_refresh_icon_refs(page, nullptr));
  auto styles_of = [](IconId icon) {
    const RecordId id = nd_graphics_record(icon);
    win::HGLOBAL h = rm_get_record(id);
    std::vector<pig_test::Seen> seen;
    if (h) {
      EXPECT_EQ(pig_test::trace(h, &seen, nd_id_file(icon)), 0);
    }
    rm_release_record(id, 0);
    std::set<int16_t> styles;
    for (const pig_test::Seen& item : seen) {
      std::vector<int16_t> ranges;
      if (item.opcode == PIG_TEXT && item.item.size() > PIG_TEXT_HEAD) {
        EXPECT_TRUE(ed_stored_range_styles(item.item.data() + PIG_TEXT_HEAD,
                                           static_cast<uint32_t>(item.item.size() - PIG_TEXT_HEAD), &ranges));
      }
      styles.insert(ranges.begin(), ranges.end());
    }
    styles.erase(1);
    return styles;
  };
  ASSERT_EQ(styles_of(page), (std::set<int16_t>{static_cast<int16_t>(jump), static_cast<int16_t>(aside)}));

  ASSERT_EQ(drag_to_library(20, page), 1);
  const IconId made = cmd_last_action().icon2;
  const int lib_jump = ts_find_by_name(library, "Jump", 0), lib_aside = ts_find_by_name(library, "Aside", 0);
  ASSERT_GT(lib_jump, 0);
  ASSERT_GT(lib_aside, 0);
  EXPECT_EQ(styles_of(made),
            (std::set<int16_t>{static_cast<int16_t>(lib_jump), static_cast<int16_t>(lib_aside)}));
  EXPECT_EQ(ts_style_icon(lib_aside, library), 0) << "a display cannot be followed into the library";
  const IconId copy = nd_make_id(library, static_cast<uint16_t>(ts_style_icon(lib_jump, library)));
  ASSERT_NE(nd_id_number(copy), 0);
  EXPECT_EQ(nd_icon_type(copy), ND_NAVIGATE);
  EXPECT_EQ(nd_parent(copy), nd_make_id(library, 3));
  EXPECT_EQ(ref_hooks().navigate_target(copy), 0) << "its destination was in the piece";
  EXPECT_EQ(ts_style_icon(jump, 1), nd_id_number(nav)) << "the piece's style is untouched";
  EXPECT_EQ(ref_hooks().navigate_target(nav), nd_id_number(goal));
  ref_hooks() = saved;
}

// A move between libraries refused by the link limit after the copy was
// made leaves the target as it was: the function the copy brought goes
// with it.
TEST_F(LibraryRefsTest, AMoveRefusedByTheLinkLimitLeavesTheTargetsFunctions) {
  make_library("A.Q5L", {{"Gamma", "gamma"}});
  make_library("B.Q5L", {{"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const int b = open_library("B.Q5L");
  win::HWND wa = show_library(a);
  win::HWND wb = show_library(b);
  const int la = cl_open_file_id(a), lb = cl_open_file_id(b);
  const int tally = ucd_new_function(la, "Tally");
  ASSERT_EQ(ucd_set_signature(la, tally, 'L', "LL"), 0);
  const IconId sum = nd_create_icon(la, ND_CALC, "Sum", 0);
  nd_link_at(sum, nd_make_id(la, CLIB_ROOT_ICON), ND_LIST_MAIN, 1);
  ASSERT_EQ(ex_store_icon_expr(sum, 1001, "Tally(1, 2)", 1), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(sum, nullptr));
  nd_set_alt_name(sum, "sum");
  const IconId one = linked_icon("one", a, sum);
  nd_set_attr(sum, 6, 1);  // what the piece links to is marked linked
  linked_icon("two", a, library_icon(a, "Gamma"));
  for (int i = 0; i < 16; ++i) cl_new_entry(1, 0, nullptr);
  ASSERT_EQ(cl_count_entries(1), CL_MAX_LINKED);
  ASSERT_EQ(ucd_count_functions(lb), 0);

  EditAction act;
  act.kind = 18;
  act.icon = sum;
  act.window = wa;
  act.window2 = wb;
  act.flags = ACT_FLAG_FILLED;
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({1});
  EXPECT_EQ(cmd_do_action(&act), 0);
  EXPECT_EQ(library_titles(b), std::vector<std::string>{"Beta"});
  EXPECT_EQ(ucd_count_functions(lb), 0) << "the copy's function stayed in the target";
  EXPECT_EQ(cl_linked_library_icon(one), sum);
  EXPECT_EQ(users(REF_FUNCTION, la, tally), 1);
}

// Undo of a linked add (kind 27) with memory running out at any step
// either gives the map icon the library icon's content, unlinked and
// selected, or leaves it as it was, linked: never half the library's. The
// library icon names a function the piece does not have yet, whose copy
// comes after the content's.
TEST_F(LibraryRefsTest, AnUndoneLinkedAddFailingAtAnyStepLeavesTheMapIconWhole) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int library = cl_open_file_id(entry);
  show_library(entry);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const int tally = ucd_new_function(1, "Tally");
  ASSERT_EQ(ucd_set_signature(1, tally, 'L', "LL"), 0);
  const IconId sum = calc("Sum", "score := Tally(2, 3) + IconID@\"Sum\"");
  auto shape = [&] {
    std::string out = refs(sum) + "|" + std::to_string(nd_library_link(sum)) + "|" + title(sum) + "|";
    if (win::HGLOBAL d = nd_data_copy(sum)) {
      out.append(static_cast<const char*>(mem_lock(d)), mem_get_size(d));
      mem_unlock(d);
      mem_free(d);
    }
    return out;
  };
  int done = 0, refused = 0;
  // One Undo with the memory given; true when it was carried out.
  auto undo_with = [&](uint64_t budget) {
    SCOPED_TRACE(budget);
    EXPECT_EQ(drag_to_library(16, sum), 1);
    const IconId made = cmd_last_action().icon2;
    const std::string extra = "Extra" + std::to_string(done + refused);
    const int function = ucd_new_function(library, extra.c_str());
    EXPECT_GT(function, 0);
    EXPECT_EQ(ucd_set_signature(library, function, 'L', "LL"), 0);
    const std::string text = "score := Tally(2, 3) + " + extra + "(1, 2) + IconID@\"Sum\"";
    EXPECT_EQ(ex_store_icon_expr(made, 1001, text.c_str(), 1), 0);
    EXPECT_TRUE(bk_refresh_icon_refs(made, nullptr));
    const std::string linked = shape();
    win::test::clear_message_boxes();
    win::test::set_available_memory(budget);
    cmd_undo();
    win::test::clear_available_memory();
    const bool carried_out = !nd_library_link(sum);
    if (carried_out) {
      ++done;
      EXPECT_NE(refs(sum).find("/" + extra), std::string::npos) << refs(sum);
      EXPECT_TRUE(map_icon_selected(sum)) << "the map icon is the selection";
      EXPECT_EQ(cl_library_single_selection(library_window_), 0u);
    } else {
      ++refused;
      EXPECT_EQ(shape(), linked);
      // Undone again with memory, for the next round.
      EditAction a;
      a.kind = 27;
      a.icon = sum;
      EXPECT_EQ(clcmd_unlink_from_library(&a), 1);
    }
    EXPECT_EQ(users(REF_FUNCTION, 1, tally), 1);
    EXPECT_EQ(library_titles(entry), std::vector<std::string>{"Old"});
    return carried_out;
  };
  // The least memory it takes, in coarse steps; then every step below it
  // where a failure can come after the content was copied.
  uint64_t enough = 0;
  while (enough < 1000000 && !undo_with(enough)) enough += 4096;
  for (uint64_t budget = enough >= 4096 ? enough - 4096 : 0; budget < enough && !HasFailure(); budget += 16)
    undo_with(budget);
  EXPECT_GT(done, 0);
  EXPECT_GT(refused, 0);
}

// Undo of a linked add, carried out or refused for memory at any step,
// leaves the map icon whole as the piece knows it: the icons that name it
// still do (its lists of who refers to it stay), and its picture takes no
// more records of the piece than before.
TEST_F(LibraryRefsTest, AnUndoneLinkedAddKeepsWhoNamesTheMapIconAndItsRecords) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  show_library(entry);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId banner = map_icon(ND_DISPLAY, "Banner");
  {
    pig_test::Recorder r(1);
    win::HGLOBAL picture = r.close();
    ASSERT_TRUE(picture);
    const RecordId id = nd_new_graphics_record(banner);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(id, 0);
  }
  calc("Other", "score := IconID@\"Banner\"");
  RefRecord key;
  ref_key_init(&key, REF_NAMED_ICON, banner);
  ASSERT_EQ(bk_count_referrers(&key), 1);
  const uint32_t records = rm_record_count(1);
  int done = 0, refused = 0;
  auto undo_with = [&](uint64_t budget) {
    SCOPED_TRACE(budget);
    EXPECT_EQ(drag_to_library(16, banner), 1);
    win::test::clear_message_boxes();
    win::test::set_available_memory(budget);
    cmd_undo();
    win::test::clear_available_memory();
    const bool carried_out = !nd_library_link(banner);
    EXPECT_EQ(bk_count_referrers(&key), 1);
    if (!carried_out) {
      ++refused;
      EXPECT_EQ(rm_record_count(1), records);
      EditAction a;
      a.kind = 27;
      a.icon = banner;
      EXPECT_EQ(clcmd_unlink_from_library(&a), 1);
      EXPECT_EQ(bk_count_referrers(&key), 1);
    } else {
      ++done;
    }
    EXPECT_EQ(rm_record_count(1), records);
    EXPECT_NE(rm_id_number(nd_graphics_record(banner)), 0);
    return carried_out;
  };
  uint64_t enough = 0;
  while (enough < 1000000 && !undo_with(enough)) enough += 4096;
  for (uint64_t budget = enough >= 4096 ? enough - 4096 : 0; budget < enough && !HasFailure(); budget += 64)
    undo_with(budget);
  EXPECT_GT(done, 0);
  EXPECT_GT(refused, 0);
}

// A linked icon leaves the code the library now owns (its display's
// expressions) to its library icon: the variables that code names no longer
// count the map icon among their users, and Undo counts it again.
TEST_F(LibraryRefsTest, ALinkedAddLeavesTheUsersOfTheCodeItGaveUp) {
  make_library("A.Q5L", {{"Old", "old"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  const int library = cl_open_file_id(entry);
  show_library(entry);
  const int score = ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr);
  ASSERT_GT(score, 0);
  const IconId shown = map_icon(ND_DISPLAY, "Shown");
  ASSERT_EQ(ex_store_icon_expr(shown, 2000, "score + 1", 0), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(shown, nullptr));
  ASSERT_EQ(users(REF_VARIABLE, 1, score), 1);
  ASSERT_EQ(drag_to_library(16, shown), 1);
  EXPECT_EQ(nd_get_len(shown, 2000), 0);
  EXPECT_EQ(users(REF_VARIABLE, 1, score), 0) << "the map icon no longer holds the code";
  const int copied = ut_find_user_variable(nd_make_id(library, 0), "score");
  ASSERT_GT(copied, 0);
  EXPECT_EQ(users(REF_VARIABLE, library, copied), 1) << "the library icon does";
  cmd_undo();
  EXPECT_GT(nd_get_len(shown, 2000), 0);
  EXPECT_EQ(users(REF_VARIABLE, 1, score), 1);
}

// A library that took variables with its icons is closed: the next file
// opened in its place (as packaging opens its files) finds its own
// variables, not the names the closed one had.
TEST_F(LibraryRefsTest, AClosedLibrarysVariableNamesGoWithIt) {
  make_library("A.Q5L", {{"Old", "old"}});
  make_library("B.Q5L", {{"Other", "other"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int b = open_library("B.Q5L");
  const int b_slot = cl_open_file_id(b);
  ASSERT_GT(ut_create_variable(nd_make_id(b_slot, 0), "bonus", nullptr, nullptr), 0);
  ASSERT_EQ(nd_file_save(b_slot, 0), 0);
  ASSERT_EQ(clib_close_library(b, 0, 0, 0), 1);
  const int a = open_library("A.Q5L");
  const int slot = cl_open_file_id(a);
  show_library(a);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  ASSERT_EQ(drag_to_library(20, calc("Sum", "score := 1")), 1);
  ASSERT_GT(ut_find_user_variable(nd_make_id(slot, 0), "score"), 0);
  cmd_forget_undo();
  ASSERT_EQ(clib_close_library(a, 0, 0, 0), 1);
  ASSERT_FALSE(nd_file_is_open(slot));
  FilePath* p = path_of(win_path("B.Q5L"));
  RecordFileOpen request{p, static_cast<int16_t>(slot), 0, ut_record_file_header, RM_SIG_LIBRARY, 0};
  ASSERT_EQ(nd_file_open(slot, &request, false, ut_record_file_header, RM_SIG_LIBRARY), 0);
  fsp_free(p);
  EXPECT_GT(ut_find_user_variable(nd_make_id(slot, 0), "bonus"), 0);
  EXPECT_EQ(ut_find_user_variable(nd_make_id(slot, 0), "score"), 0);
  nd_file_close(slot);
}

}  // namespace
