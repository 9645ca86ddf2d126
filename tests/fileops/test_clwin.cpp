// The library window driven by messages on library files on disk: opening
// and placing it, its controls, the rows and the item count as painted,
// sorting by the header buttons, selection and editing by the mouse, Enter
// and Tab moving the editing, the comment and link-name edits as undoable
// actions, and closing with and without links to the library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../display/pig_test_util.h"
#include "display/pigfmt.h"
#include "expr/ev_extrn.h"
#include "fileops/clcmd.h"
#include "fileops/cllibs.h"
#include "fileops/clwin.h"
#include "fileops/clwnd.h"
#include "libraries_fixture.h"
#include "media/mvicon.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/cmddisp.h"
#include "shell/mapprev.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/palette.h"
#include "shell/wlistctl.h"
#include "store/iconprop.h"
#include "store/ndhooks.h"
#include "store/ndswap.h"
#include "store/record.h"
#include "store/ref.h"
#include "toolbox/te_w.h"
#include "win/user_testing.h"

namespace {

struct LibraryWindowUiTest : LibrariesTest {
  void SetUp() override {
    LibrariesTest::SetUp();
    ASSERT_EQ(wlist_register_class(win::HINSTANCE()), 1);
    win::ShowWindow(main_, win::SW_SHOW);
  }
  void TearDown() override {
    cmd_forget_undo();
    LibrariesTest::TearDown();
  }

  // A piece beside a library of display icons, its window open.
  win::HWND open_window(const std::vector<std::pair<const char*, const char*>>& icons, int* entry) {
    make_library("A.Q5L", icons);
    EXPECT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    *entry = open_library("A.Q5L");
    win::HWND w = clwnd_open(*entry, win::HWND());
    win::test::pump_messages();
    return w;
  }
  static std::vector<std::string> shown_titles(win::HWND w) {
    std::vector<std::string> out;
    win::HWND list = clwnd_list_of(w);
    for (int i = 1; i <= wlist_count(list); ++i) {
      WlistItem it;
      wlist_get_item(list, i, &it);
      out.push_back(title(static_cast<IconId>(it.value)));
    }
    return out;
  }
  // Pixels of a window that differ from a colour within a rectangle.
  static int ink_in(win::HWND w, const win::RECT& r, uint32_t background) {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    if (!win::test::window_pixels(w, &px, &width, &height)) return -1;
    int n = 0;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x)
        n += px[static_cast<size_t>(y * width + x)] != background;
    return n;
  }
  static uint32_t rgb_of(int sys_colour) {
    const win::COLORREF c = win::GetSysColor(sys_colour);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  // A click in the list at a row's part.
  static void click_row(win::HWND w, int position, int x, int y_in_row, bool shift = false) {
    win::HWND list = clwnd_list_of(w);
    const int y = wlist_item_top(list, position) + y_in_row;
    const win::LPARAM lp = static_cast<win::LPARAM>((x & 0xFFFF) | (y << 16));
    win::SendMessageA(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON | (shift ? win::MK_SHIFT : 0), lp);
    win::SendMessageA(list, win::WM_LBUTTONUP, shift ? win::MK_SHIFT : 0, lp);
  }
  static int text_x() { return clwnd_layout().column_left[CLWND_COL_TITLE] + 5; }
  static int text_y() { return clwnd_layout().text_top[0] + 1; }
  static void press_key(win::HWND target, win::UINT vk) { win::SendMessageA(target, win::WM_KEYDOWN, vk, 0); }
};

TEST_F(LibraryWindowUiTest, OpensWithItsControlsAndPaintsRowsAndTheCount) {
  int entry = 0;
  win::HWND w = open_window({{"Beta", "b"}, {"Alpha", "a"}}, &entry);
  ASSERT_TRUE(w);
  const ClwndLayout& l = clwnd_layout();
  EXPECT_EQ(wl_window_kind(w), WK_LIBRARY);
  EXPECT_EQ(clwnd_entry(w), entry);
  EXPECT_EQ(cl_window_file_id(w), cl_open_file_id(entry));
  EXPECT_EQ(clwnd_window_of_file(cl_open_file_id(entry)), w);
  EXPECT_TRUE(cl_entry_has_flag(entry, CL_WINDOW_OPEN));
  // The header buttons with their texts; the sort column's is pressed.
  const char* headers[] = {"", "Link", "Icon", "Title", "Date", "Link Name"};
  for (int c = 1; c <= CLWND_COLUMNS; ++c) {
    char text[32] = "";
    win::GetWindowTextA(win::GetDlgItem(w, c), text, sizeof text);
    EXPECT_STREQ(text, headers[c]);
    EXPECT_EQ(win::SendMessageA(win::GetDlgItem(w, c), BMPBUTT_GET_STATE, 0, 0), c == CLWND_COL_TITLE) << c;
  }
  for (int id : {7, 8, 9, 10}) EXPECT_TRUE(win::GetDlgItem(w, id)) << id;
  EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(w, CLWND_COL_LINK))) << "no icon is linked";
  // The default client size and the list under the header.
  const win::SIZE size = wnd_get_client_size(w);
  EXPECT_EQ(size.cx, l.default_width);
  EXPECT_EQ(size.cy, l.default_height);
  win::RECT lr{};
  win::GetWindowRect(clwnd_list_of(w), &lr);
  win::POINT top_left{lr.left, lr.top};
  win::ScreenToClient(w, &top_left);
  EXPECT_EQ(top_left.y, l.list_top);
  EXPECT_EQ(wlist_item_height(clwnd_list_of(w)), l.row_height[0]);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Alpha", "Beta"}));

  // Rows: the titles in the title column, nothing in the empty date column,
  // the comment mark on the second line; past the rows only window colour.
  win::HWND list = clwnd_list_of(w);
  const uint32_t window_rgb = rgb_of(win::COLOR_WINDOW);
  auto column = [&](int c, int row) {
    win::RECT r = clwnd_column_rect(l, c, false);
    r.top += (row - 1) * l.row_height[0];
    r.bottom += (row - 1) * l.row_height[0];
    r.right += 2;
    return r;
  };
  EXPECT_GT(ink_in(list, column(CLWND_COL_TITLE, 1), window_rgb), 10);
  EXPECT_GT(ink_in(list, column(CLWND_COL_ICON, 1), window_rgb), 10) << "the icon's symbol";
  EXPECT_EQ(ink_in(list, column(CLWND_COL_LINK, 1), window_rgb), 0) << "not linked";
  EXPECT_EQ(ink_in(list, column(CLWND_COL_DATE, 1), window_rgb), 0) << "the fixture's icons have no date";
  win::RECT mark = l.comment;
  EXPECT_GT(ink_in(list, mark, window_rgb), 0) << "the comment's mark";
  const win::RECT below{0, 2 * l.row_height[0], 300, 4 * l.row_height[0]};
  EXPECT_EQ(ink_in(list, below, window_rgb), 0);
  // A linked library icon shows the link mark, and its column button wakes.
  nd_set_attr(library_icon(entry, "Alpha"), 6, 1);
  clwnd_refresh(w);
  win::test::pump_messages();
  EXPECT_GT(ink_in(list, column(CLWND_COL_LINK, 1), window_rgb), 0);
  EXPECT_EQ(ink_in(list, column(CLWND_COL_LINK, 2), window_rgb), 0);
  EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(w, CLWND_COL_LINK)));
  // A selected symbol is drawn otherwise than an unselected one.
  const int plain = ink_in(list, column(CLWND_COL_ICON, 1), window_rgb);
  map_set_selection_library(cl_open_file_id(entry));
  clwnd_select_entry(library_icon(entry, "Alpha"));
  win::test::pump_messages();
  EXPECT_NE(ink_in(list, column(CLWND_COL_ICON, 1), window_rgb), plain);

  // The count in the header band: "1 item" is drawn narrower than "2 items".
  const uint32_t face = rgb_of(win::COLOR_BTNFACE);
  const win::RECT band{l.header_band, 0, size.cx - l.scroll_width, l.header_band};
  const int two = ink_in(w, band, face);
  EXPECT_GT(two, 0);
  const int slot = cl_open_file_id(entry);
  // Beta leaves the library and its row goes.
  const IconId beta = library_icon(entry, "Beta");
  nd_unlink_icon(beta);
  clwnd_remove_icon(entry, beta);
  nd_free_icon(beta);
  win::test::pump_messages();
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Alpha"}));
  const int one = ink_in(w, band, face);
  EXPECT_GT(one, 0);
  EXPECT_LT(one, two) << "\"1 item\" is narrower than \"2 items\"";
  // A new icon arrives at its sorted place.
  const IconId made = clcmd_make_library_icon(entry, ND_DISPLAY, "Aardvark", 0, false);
  ASSERT_TRUE(made);
  ASSERT_EQ(nd_file_is_library(slot), true);
  clwnd_add_icon(entry, made);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Aardvark", "Alpha"}));
}

TEST_F(LibraryWindowUiTest, SecondWindowMovesOffATakenPlaceAndPlacementIsKept) {
  make_library("B.Q5L", {{"Other", ""}});
  int entry = 0;
  win::HWND first = open_window({{"One", ""}}, &entry);
  ASSERT_TRUE(first);
  const int second_entry = open_library("B.Q5L");
  win::HWND second = clwnd_open(second_entry, win::HWND());
  ASSERT_TRUE(second);
  const win::POINT a = wnd_get_origin(first), b = wnd_get_origin(second);
  EXPECT_EQ(b.x, a.x - 8);
  EXPECT_EQ(b.y, a.y + 19);
  // Opening again shows the same window.
  EXPECT_EQ(clwnd_open(entry, win::HWND()), first);
  // Moved and closed while the piece links the library: only the window goes,
  // and it comes back at its place.
  linked_icon("Uses", entry, library_icon(entry, "One"));
  cl_add_use(entry, 1);
  win::SetWindowPos(first, win::HWND(), 30, 40, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  const win::POINT moved = wnd_get_origin(first);
  win::SendMessageA(first, win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(clwnd_window_of_entry(entry));
  EXPECT_TRUE(cl_open_file_id(entry)) << "the library stays open for its links";
  EXPECT_FALSE(cl_entry_has_flag(entry, CL_WINDOW_OPEN));
  win::HWND again = clwnd_open(entry, win::HWND());
  ASSERT_TRUE(again);
  const win::POINT back = wnd_get_origin(again);
  EXPECT_EQ(back.x, moved.x);
  EXPECT_EQ(back.y, moved.y);
  // A library nothing links closes with its window.
  win::SendMessageA(second, win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(cl_entry(second_entry));
  EXPECT_FALSE(win::IsWindow(second));
}

TEST_F(LibraryWindowUiTest, HeaderButtonsSortFlipAndChangeTheRowLayout) {
  int entry = 0;
  win::HWND w = open_window({{"b", "z"}, {"c", "x"}, {"a", "y"}}, &entry);
  ASSERT_TRUE(w);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"a", "b", "c"}));
  // A click on the Link Name header sorts by it and presses only its button.
  win::HWND name_button = win::GetDlgItem(w, CLWND_COL_LINK_NAME);
  win::SendMessageA(name_button, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 0);
  win::SendMessageA(name_button, win::WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(win::SendMessageA(name_button, BMPBUTT_GET_STATE, 0, 0), 1);
  EXPECT_EQ(win::SendMessageA(win::GetDlgItem(w, CLWND_COL_TITLE), BMPBUTT_GET_STATE, 0, 0), 0);
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_SORT), CLWND_COL_LINK_NAME);
  // The direction button turns the order round.
  win::SendMessageA(w, win::WM_COMMAND, CLWND_ID_SORT_DIRECTION, 0);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(cl_entry_has_flag(entry, CL_SORT_DESCENDING));
  // The row-height button gives the one-line rows.
  win::SendMessageA(w, win::WM_COMMAND, CLWND_ID_ROW_HEIGHT, 0);
  EXPECT_TRUE(cl_entry_has_flag(entry, CL_ONE_LINE));
  EXPECT_EQ(wlist_item_height(clwnd_list_of(w)), clwnd_layout().row_height[1]);
  win::SendMessageA(w, win::WM_COMMAND, CLWND_ID_ROW_HEIGHT, 0);
  EXPECT_EQ(wlist_item_height(clwnd_list_of(w)), clwnd_layout().row_height[0]);
}

TEST_F(LibraryWindowUiTest, ClicksSelectOrEditAndEnterAndTabMoveTheEditingWithWrap) {
  int entry = 0;
  win::HWND w = open_window({{"One", ""}, {"Two", ""}}, &entry);
  ASSERT_TRUE(w);
  const ClwndLayout& l = clwnd_layout();
  const IconId one = library_icon(entry, "One"), two = library_icon(entry, "Two");
  // The symbol selects; Shift adds; a plain click keeps only its icon.
  const int symbol_x = l.column_left[CLWND_COL_ICON] + 10, symbol_y = l.symbol_top[0] + 12;
  click_row(w, 1, symbol_x, symbol_y);
  EXPECT_TRUE(map_icon_selected(one));
  click_row(w, 2, symbol_x, symbol_y, true);
  EXPECT_TRUE(map_icon_selected(one) && map_icon_selected(two));
  EXPECT_EQ(cl_library_single_selection(w), 0u);
  click_row(w, 2, symbol_x, symbol_y);
  EXPECT_FALSE(map_icon_selected(one));
  EXPECT_EQ(cl_library_single_selection(w), two);
  // The date and the link mark start no editing.
  click_row(w, 1, l.column_left[CLWND_COL_DATE] + 5, text_y());
  click_row(w, 1, l.column_left[CLWND_COL_LINK] + 5, text_y());
  EXPECT_FALSE(clwnd_edit_control());
  // The title starts editing with its text; Enter moves to the comment of
  // the same row (two lines), which is stored as the title was.
  click_row(w, 1, text_x(), text_y());
  ASSERT_TRUE(clwnd_edit_control());
  EXPECT_EQ(clwnd_edit_icon(), one);
  EXPECT_EQ(clwnd_edit_field(), CLWND_FIELD_TITLE);
  char text[64] = "";
  te_get_text(clwnd_edit_control(), text, sizeof text);
  EXPECT_STREQ(text, "One");
  EXPECT_EQ(cl_library_title_editing(w), 1);
  te_set_text(clwnd_edit_control(), "First");
  te_set_modified(clwnd_edit_control(), true);
  press_key(clwnd_edit_control(), win::VK_RETURN);
  EXPECT_EQ(title(one), "First");
  EXPECT_EQ(clwnd_edit_icon(), one);
  EXPECT_EQ(clwnd_edit_field(), CLWND_FIELD_COMMENT);
  te_set_text(clwnd_edit_control(), "a note");
  te_set_modified(clwnd_edit_control(), true);
  // Tab from the comment goes to the next row's title; Shift+Tab from a title
  // to the previous row's, wrapping before the first.
  press_key(clwnd_edit_control(), win::VK_TAB);
  char note[64] = "";
  nd_get_str(one, 29, note, sizeof note);
  EXPECT_STREQ(note, "a note");
  EXPECT_EQ(cmd_last_action().kind, ACT_LIB_RENAME);
  EXPECT_EQ(clwnd_edit_icon(), two);
  EXPECT_EQ(clwnd_edit_field(), CLWND_FIELD_TITLE);
  // From the last row's comment Tab wraps to the first row's title.
  press_key(clwnd_edit_control(), win::VK_RETURN);
  EXPECT_EQ(clwnd_edit_field(), CLWND_FIELD_COMMENT);
  press_key(clwnd_edit_control(), win::VK_TAB);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"First", "Two"})) << "a renamed row keeps its place";
  EXPECT_EQ(clwnd_edit_icon(), one);
  EXPECT_EQ(clwnd_edit_field(), CLWND_FIELD_TITLE);
  // Undo puts the comment back as it was.
  ASSERT_TRUE(clwnd_end_edit());
  cmd_undo();
  note[0] = 0;
  nd_get_str(one, 29, note, sizeof note);
  EXPECT_STREQ(note, "");
  // Undo while editing puts the stored text back in the edit.
  cl_begin_title_edit(w, one, CLWND_FIELD_TITLE);
  te_set_text(clwnd_edit_control(), "Changed");
  te_set_modified(clwnd_edit_control(), true);
  EXPECT_EQ(cl_library_title_modified(w), 1);
  clwnd_edit_revert();
  te_get_text(clwnd_edit_control(), text, sizeof text);
  EXPECT_STREQ(text, "First");
  EXPECT_TRUE(map_end_title_edit(nullptr)) << "ending through the map's service";
  EXPECT_FALSE(clwnd_edit_control());
  EXPECT_EQ(title(one), "First");
}

TEST_F(LibraryWindowUiTest, RubberBandFromBelowTheRowsSelectsTheSymbolsItCrosses) {
  int entry = 0;
  win::HWND w = open_window({{"One", ""}, {"Two", ""}, {"Three", ""}}, &entry);
  ASSERT_TRUE(w);
  const ClwndLayout& l = clwnd_layout();
  win::HWND list = clwnd_list_of(w);
  ASSERT_EQ(wlist_first_visible(list), 1);
  const IconId one = library_icon(entry, "One"), two = library_icon(entry, "Two"),
               three = library_icon(entry, "Three");
  const win::RECT symbol = clwnd_column_rect(l, CLWND_COL_ICON, false);
  auto band = [&](int x0, int y0, int x1, int y1) {
    win::SendMessageA(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, x0 | (y0 << 16));
    win::SendMessageA(list, win::WM_MOUSEMOVE, win::MK_LBUTTON, x1 | (y1 << 16));
    win::SendMessageA(list, win::WM_LBUTTONUP, 0, x1 | (y1 << 16));
  };
  // Past the last row, up into the first row below its symbol: the second
  // and third rows' symbols are crossed, the first's is not.
  const int below = 3 * l.row_height[0] + 4;
  ASSERT_LT(symbol.bottom + 2, l.row_height[0]);
  band(symbol.right + 40, below, symbol.left + 2, symbol.bottom + 2);
  EXPECT_FALSE(map_icon_selected(one));
  EXPECT_TRUE(map_icon_selected(two));
  EXPECT_TRUE(map_icon_selected(three));
  EXPECT_EQ(map_selection_library(), cl_open_file_id(entry));
  // A band right of the symbols clears the selection and selects nothing.
  band(symbol.right + 60, below, symbol.right + 5, 1);
  EXPECT_FALSE(map_icon_selected(one) || map_icon_selected(two) || map_icon_selected(three));
}

TEST_F(LibraryWindowUiTest, RefusedLinkNameKeepsEditingAndALinkedIconAsks) {
  int entry = 0;
  win::HWND w = open_window({{"Alpha", "alpha"}, {"Beta", "beta"}}, &entry);
  ASSERT_TRUE(w);
  const IconId alpha = library_icon(entry, "Alpha");
  // The default width shows no Link Name column to edit in.
  cl_begin_title_edit(w, alpha, CLWND_FIELD_LINK_NAME);
  EXPECT_FALSE(clwnd_edit_control());
  win::SetWindowPos(w, win::HWND(), 0, 0, clwnd_layout().max_track_width + 20, 300,
                    win::SWP_NOMOVE | win::SWP_NOZORDER);
  auto edit_name = [&](const char* name) {
    cl_begin_title_edit(w, alpha, CLWND_FIELD_LINK_NAME);
    EXPECT_TRUE(clwnd_edit_control());
    te_set_text(clwnd_edit_control(), name);
    te_set_modified(clwnd_edit_control(), true);
    bool shown = false;
    const bool ended = clwnd_end_edit(&shown);
    return std::make_pair(ended, shown);
  };
  // A name another icon carries: message 62, the edit stays open.
  win::test::clear_message_boxes();
  auto [ended, shown] = edit_name("BETA");
  EXPECT_FALSE(ended);
  EXPECT_TRUE(shown);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("is used for another icon"), std::string::npos);
  EXPECT_TRUE(clwnd_edit_control());
  clwnd_edit_revert();
  EXPECT_TRUE(clwnd_end_edit());
  // Linked: Cancel keeps the old name in the edit; Break stores the name as
  // an undoable kind 25.
  const IconId user = linked_icon("User", entry, alpha);
  nd_set_attr(alpha, 6, 1);
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({3});
  std::tie(ended, shown) = edit_name("gamma");
  EXPECT_FALSE(ended);
  char text[64] = "";
  te_get_text(clwnd_edit_control(), text, sizeof text);
  EXPECT_STREQ(text, "alpha");
  clwnd_edit_revert();
  ASSERT_TRUE(clwnd_end_edit());
  win::test::answer_message_boxes({2});
  std::tie(ended, shown) = edit_name("gamma");
  EXPECT_TRUE(ended);
  char name[64] = "";
  nd_get_alt_name(alpha, name, sizeof name);
  EXPECT_STREQ(name, "gamma");
  EXPECT_EQ(cmd_last_action().kind, ACT_LIB_LINK_NAME);
  EXPECT_EQ(cl_resolve_library_link(user), 0u) << "Break leaves the piece's link unresolved";
  cmd_undo();
  nd_get_alt_name(alpha, name, sizeof name);
  EXPECT_STREQ(name, "alpha");
}

TEST_F(LibraryWindowUiTest, NewLibraryIconIsSelectedEditedAndUndone) {
  int entry = 0;
  win::HWND w = open_window({{"Kept", ""}}, &entry);
  ASSERT_TRUE(w);
  const IconId made = clcmd_new_library_icon(w, ND_DISPLAY);
  ASSERT_TRUE(made);
  EXPECT_EQ(title(made), "Untitled");
  EXPECT_EQ(cl_library_single_selection(w), made);
  EXPECT_EQ(clwnd_edit_icon(), made);
  EXPECT_EQ(clwnd_edit_field(), CLWND_FIELD_TITLE);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Kept", "Untitled"}));
  EXPECT_EQ(cmd_last_action().kind, 19);
  ASSERT_TRUE(clwnd_end_edit());
  cmd_undo();
  EXPECT_FALSE(nd_is_valid_icon(made));
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Kept"}));
  // A type libraries do not take: message 63, nothing made.
  win::test::clear_message_boxes();
  EXPECT_EQ(clcmd_new_library_icon(w, ND_WAIT), 0u);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Kept"}));
  // Named, as an import makes it, and given back when the import fails.
  const IconId imported = clcmd_new_library_icon_named(w, ND_SOUND, "Chime");
  ASSERT_TRUE(imported);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Chime", "Kept"}));
  EXPECT_TRUE(map_icon_selected(imported));
  clcmd_delete_library_icon(w, imported);
  EXPECT_FALSE(nd_is_valid_icon(imported));
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(cl_library_single_selection(w), 0u);
}

// Edit > Undo while a library title is typed puts the stored title back
// (all of it selected) and forgets the last action; Save with the library
// window in front saves that library, not the piece.
TEST_F(LibraryWindowUiTest, UndoAndSaveFromTheMenuActOnTheLibraryWindowInFront) {
  int entry = 0;
  win::HWND w = open_window({{"One", ""}}, &entry);
  ASSERT_TRUE(w);
  const IconId one = library_icon(entry, "One");
  cl_begin_title_edit(w, one, CLWND_FIELD_TITLE);
  te_set_text(clwnd_edit_control(), "First");
  te_set_modified(clwnd_edit_control(), true);
  ASSERT_TRUE(clwnd_end_edit());
  ASSERT_EQ(title(one), "First");
  ASSERT_EQ(cmd_last_action().kind, ACT_RENAME);
  cl_begin_title_edit(w, one, CLWND_FIELD_TITLE);
  te_set_text(clwnd_edit_control(), "Changed");
  te_set_modified(clwnd_edit_control(), true);
  win::SetWindowPos(w, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
  ASSERT_EQ(wnd_top_child(), w);
  EXPECT_EQ(cmd_dispatch(CMD_UNDO), 0);
  ASSERT_TRUE(clwnd_edit_control()) << "the edit stays open";
  char text[64] = "";
  te_get_text(clwnd_edit_control(), text, sizeof text);
  EXPECT_STREQ(text, "First");
  int16_t start = -1, end = -1;
  te_get_selection(clwnd_edit_control(), &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(cmd_last_action().kind, 0) << "the rename can no longer be undone";
  // A second Undo finds nothing to take back: the rename stays.
  EXPECT_EQ(cmd_dispatch(CMD_UNDO), 1);
  EXPECT_EQ(title(one), "First");
  ASSERT_TRUE(clwnd_end_edit());

  const int library = cl_open_file_id(entry);
  ASSERT_TRUE(nd_file_is_changed(library));
  nd_file_set_changed(1, true);
  EXPECT_EQ(cmd_dispatch(CMD_SAVE), 1);
  EXPECT_FALSE(nd_file_is_changed(library));
  EXPECT_TRUE(nd_file_is_changed(1)) << "the piece is not saved by the library's Save";
}

// Edit > Paste with the library window in front puts the copied icons in
// the library, not in the map last active behind it; Undo takes them out.
TEST_F(LibraryWindowUiTest, EditPasteGoesIntoTheLibraryWindowInFront) {
  int entry = 0;
  win::HWND w = open_window({{"Kept", ""}}, &entry);
  ASSERT_TRUE(w);
  ASSERT_EQ(cb_startup(), 1);
  const IconId root = nd_make_id(cur_piece_file(), 1);
  const IconId banner = nd_create_icon(cur_piece_file(), ND_DISPLAY, "Banner", 0);
  nd_link_at(banner, root, ND_LIST_MAIN, 1);
  ASSERT_TRUE(map_open_window(root, win::HWND()));
  EditAction copy;
  copy.kind = ACT_COPY;
  copy.first_map = root;
  copy.saved = set_create();
  set32_add(copy.saved, static_cast<int32_t>(banner));
  ASSERT_EQ(cb_copy_selection(&copy), 1);
  set_free(copy.saved);
  win::SetWindowPos(w, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
  ASSERT_EQ(wnd_top_child(), w);
  win::test::clear_message_boxes();
  ASSERT_EQ(cmd_dispatch(CMD_PASTE), 1);
  EXPECT_TRUE(win::test::message_boxes().empty()) << win::test::message_boxes().front().text;
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Banner", "Kept"}));
  EXPECT_EQ(nd_child_list_count(root, ND_LIST_MAIN), 1) << "nothing pasted into the piece";
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(nd_child_list_count(root, ND_LIST_MAIN), 1);
  cmd_forget_undo();
  cb_drop_caches();
  if (win::OpenClipboard(win::HWND())) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
}

// With the library window in front, Edit > Select All, Copy, Cut and Clear
// act on the library's icons and leave the map behind it alone, and the
// Edit menu offers Cut for the library's selection.
TEST_F(LibraryWindowUiTest, EditCommandsActOnTheLibraryWindowInFront) {
  int entry = 0;
  win::HWND w = open_window({{"Alpha", ""}, {"Beta", ""}}, &entry);
  ASSERT_TRUE(w);
  ASSERT_EQ(cb_startup(), 1);
  const IconId root = nd_make_id(cur_piece_file(), 1);
  const IconId banner = nd_create_icon(cur_piece_file(), ND_DISPLAY, "Banner", 0);
  nd_link_at(banner, root, ND_LIST_MAIN, 1);
  const win::HWND map = map_open_window(root, win::HWND());
  ASSERT_TRUE(map);
  map_select_icon(banner);
  win::SetWindowPos(w, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
  ASSERT_EQ(wnd_top_child(), w);
  const int library = cl_open_file_id(entry);
  EXPECT_FALSE(cl_window_can_copy(w)) << "nothing of the library selected yet";

  ASSERT_EQ(cmd_dispatch(CMD_SELECT_ALL), 1);
  EXPECT_TRUE(map_icon_selected(library_icon(entry, "Alpha")));
  EXPECT_TRUE(map_icon_selected(library_icon(entry, "Beta")));
  EXPECT_TRUE(cl_window_can_copy(w));
  map_deselect_icon(library_icon(entry, "Alpha"));

  win::test::clear_message_boxes();
  ASSERT_EQ(cmd_dispatch(CMD_COPY), 1);
  EXPECT_EQ(cb_clipboard_cache().file, library);
  ASSERT_EQ(cmd_dispatch(CMD_CUT), 1);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(nd_child_list_count(root, ND_LIST_MAIN), 1) << "the map's selected icon stays";
  EXPECT_TRUE(win::test::message_boxes().empty()) << win::test::message_boxes().front().text;
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Alpha", "Beta"}));

  map_deselect_icon(library_icon(entry, "Beta"));
  map_select_icon(library_icon(entry, "Alpha"));
  ASSERT_EQ(cmd_dispatch(CMD_CLEAR), 1);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Beta"}));
  EXPECT_TRUE(nd_is_valid_icon(banner));
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Alpha", "Beta"}));
  cmd_forget_undo();
  cb_drop_caches();
  if (win::OpenClipboard(win::HWND())) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
}

TEST_F(LibraryWindowUiTest, SymbolDragsPastNinePixelsKeysAndTheAccessButton) {
  int entry = 0;
  win::HWND w = open_window({{"Pic", ""}, {"Song", ""}}, &entry);
  ASSERT_TRUE(w);
  const ClwndLayout& l = clwnd_layout();
  win::HWND list = clwnd_list_of(w);
  const IconId pic = library_icon(entry, "Pic");
  char tip[64] = "";
  clwnd_tip_text(pic, tip, sizeof tip);
  EXPECT_STREQ(tip, "Display");
  // A press on the symbol makes a drag pending; 9 pixels do not start it,
  // 10 hand the icon to the icon drag with the library window as source.
  pal_reset();
  const int x = l.column_left[CLWND_COL_ICON] + 10, y = l.symbol_top[0] + 12;
  win::SendMessageA(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, x | (y << 16));
  EXPECT_TRUE(map_icon_selected(pic));
  win::SendMessageA(list, win::WM_MOUSEMOVE, win::MK_LBUTTON, (x + 9) | (y << 16));
  EXPECT_FALSE(pal_dragging());
  win::SendMessageA(list, win::WM_MOUSEMOVE, win::MK_LBUTTON, (x + 10) | (y << 16));
  ASSERT_TRUE(pal_dragging());
  EXPECT_EQ(pal_drag_state().icon, pic);
  EXPECT_EQ(pal_drag_state().source_kind, WK_LIBRARY);
  pal_cancel_drag();
  // The access button reopens the library read-only in the same window.
  const int slot = cl_open_file_id(entry);
  ASSERT_FALSE(rm_is_read_only(slot));
  win::SendMessageA(w, win::WM_COMMAND, CLWND_ID_ACCESS, 0);
  EXPECT_EQ(clwnd_window_of_entry(entry), w);
  ASSERT_TRUE(cl_open_file_id(entry));
  EXPECT_TRUE(rm_is_read_only(cl_open_file_id(entry)));
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Pic", "Song"}));
  win::SendMessageA(w, win::WM_COMMAND, CLWND_ID_ACCESS, 0);
  EXPECT_FALSE(rm_is_read_only(cl_open_file_id(entry)));
  // Activated, its library's selection is the current one (the piece's
  // goes) and the maps lose the paste hand.
  map_set_selection_library(0);
  const IconId picked = nd_create_icon(1, ND_DISPLAY, "picked", 0);
  nd_link_at(picked, nd_make_id(1, 1), ND_LIST_MAIN, 1);
  map_select_icon(picked);
  mark_set_place(MARK_PASTE, nd_make_id(1, 1), 1, 1);
  win::SendMessageA(w, WM_Q5_ACTIVATE_CHILD, 1, 0);
  EXPECT_EQ(map_selection_library(), cl_open_file_id(entry));
  EXPECT_FALSE(map_icon_selected(picked));
  IconId on = 0;
  int paste_list = 0;
  mark_get_place(MARK_PASTE, &on, &paste_list);
  EXPECT_EQ(on, 0u);
}

TEST_F(LibraryWindowUiTest, WindowComesBackWithThePieceAtItsPlaceWithItsSortAndComment) {
  int entry = 0;
  win::HWND w = open_window({{"Zed", ""}, {"Amy", ""}}, &entry);
  ASSERT_TRUE(w);
  linked_icon("uses", entry, library_icon(entry, "Zed"));
  cl_add_use(entry, 1);
  win::SetWindowPos(w, win::HWND(), 30, 40, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  const win::POINT placed = wnd_get_origin(w);
  win::SendMessageA(w, win::WM_COMMAND, CLWND_COL_LINK_NAME, 0);
  win::SendMessageA(w, win::WM_COMMAND, CLWND_ID_SORT_DIRECTION, 0);
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Zed", "Amy"}));
  cl_begin_title_edit(w, library_icon(entry, "Amy"), CLWND_FIELD_COMMENT);
  ASSERT_TRUE(clwnd_edit_control());
  te_set_text(clwnd_edit_control(), "kept");
  te_set_modified(clwnd_edit_control(), true);
  ASSERT_TRUE(clwnd_end_edit());
  ASSERT_EQ(nd_file_save(cl_open_file_id(entry), 0), 0);
  save_and_close();
  EXPECT_FALSE(win::IsWindow(w)) << "closing the piece closed the library and its window";

  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  const int again = clib_link_entry(1, nd_library_link(piece_child(1)));
  ASSERT_GT(again, 0);
  win::HWND back = clwnd_window_of_entry(again);
  ASSERT_TRUE(back) << "the window was open when the piece was saved";
  const win::POINT at = wnd_get_origin(back);
  EXPECT_EQ(at.x, placed.x);
  EXPECT_EQ(at.y, placed.y);
  EXPECT_EQ(clwnd_sort_key(again), CLWND_COL_LINK_NAME | CLWND_KEY_DESCENDING);
  EXPECT_EQ(shown_titles(back), (std::vector<std::string>{"Zed", "Amy"}));
  EXPECT_EQ(win::SendMessageA(win::GetDlgItem(back, CLWND_COL_LINK_NAME), BMPBUTT_GET_STATE, 0, 0), 1);
  char note[32] = "";
  nd_get_str(library_icon(again, "Amy"), 29, note, sizeof note);
  EXPECT_STREQ(note, "kept");
}

}  // namespace

namespace {

// Icons dragged by the mouse between a real library window and the piece's
// map window, each drop decided by the window under the pointer and
// carried out by the command layer: a library icon dropped on the map
// becomes a linked icon there (with Control an unlinked copy); a map icon
// dropped on the library becomes a library icon it is linked to; Undo takes
// each back.
TEST_F(LibraryWindowUiTest, DragsCarryIconsBetweenTheLibraryAndAMap) {
  int entry = 0;
  win::HWND lib = open_window({{"Pic", ""}}, &entry);
  ASSERT_TRUE(lib);
  ASSERT_EQ(cb_startup(), 1);
  ASSERT_EQ(pal_init(), 1);
  const IconId root = nd_make_id(cur_piece_file(), 1);
  win::HWND map = map_open_window(root, win::HWND());
  ASSERT_TRUE(map);
  win::MoveWindow(map, 40, 10, 300, 260, 1);
  win::MoveWindow(lib, 380, 10, 300, 260, 1);
  win::ShowWindow(lib, win::SW_SHOW);
  win::test::pump_messages();
  const IconId pic = library_icon(entry, "Pic");
  ASSERT_TRUE(pic);
  win::HWND list = clwnd_list_of(lib);
  const ClwndLayout& l = clwnd_layout();
  // The palette window holds the capture once a drag runs: moves and the
  // release go to it, at the screen point given.
  auto to_palette = [](win::UINT msg, win::WPARAM keys, win::HWND over, win::POINT p) {
    win::ClientToScreen(over, &p);
    ASSERT_EQ(win::GetCapture(), pal_window(0));
    win::ScreenToClient(pal_window(0), &p);
    win::SendMessageA(pal_window(0), msg, keys, win::MAKELPARAM(p.x, p.y));
  };
  auto drag_library_icon = [&](win::WPARAM keys) {
    const int x = l.column_left[CLWND_COL_ICON] + 10, y = l.symbol_top[0] + 12;
    win::SendMessageA(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, x | (y << 16));
    win::SendMessageA(list, win::WM_MOUSEMOVE, win::MK_LBUTTON, (x + 12) | (y << 16));
    ASSERT_TRUE(pal_dragging());
    to_palette(win::WM_MOUSEMOVE, win::MK_LBUTTON | keys, map, {120, 60});
    to_palette(win::WM_LBUTTONUP, keys, map, {120, 60});
  };
  auto icons_in_map = [&] { return nd_child_list_count(root, ND_LIST_MAIN); };

  drag_library_icon(0);
  EXPECT_FALSE(pal_dragging());
  ASSERT_EQ(icons_in_map(), 1);
  const IconId placed = piece_child(1);
  EXPECT_EQ(title(placed), "Pic");
  EXPECT_NE(nd_library_link(placed), 0) << "linked to the library icon";
  EXPECT_EQ(cmd_last_action().kind, 17);
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(icons_in_map(), 0);

  drag_library_icon(win::MK_CONTROL);
  ASSERT_EQ(icons_in_map(), 1);
  EXPECT_EQ(nd_library_link(piece_child(1)), 0) << "Control: an unlinked copy";
  EXPECT_EQ(cmd_last_action().kind, 21);
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(icons_in_map(), 0);

  // A map icon dragged out of its window onto the library's empty rows.
  const IconId banner = nd_create_icon(cur_piece_file(), ND_DISPLAY, "Banner", 0);
  nd_link_at(banner, root, ND_LIST_MAIN, 1);
  win::InvalidateRect(map, nullptr, 1);
  win::test::pump_messages();
  pal_begin_drag(map, pal_drag_cell_for_type(ND_DISPLAY), banner);
  const int below = l.list_top + 4 * l.row_height[0];
  to_palette(win::WM_MOUSEMOVE, win::MK_LBUTTON, lib, {60, below});
  to_palette(win::WM_LBUTTONUP, 0, lib, {60, below});
  EXPECT_EQ(cmd_last_action().kind, 16);
  EXPECT_EQ(shown_titles(lib), (std::vector<std::string>{"Banner", "Pic"}));
  EXPECT_EQ(nd_parent(banner), root) << "the map icon stays";
  EXPECT_NE(nd_library_link(banner), 0) << "linked to its new library icon";
  cmd_dispatch(CMD_UNDO);
  EXPECT_EQ(shown_titles(lib), (std::vector<std::string>{"Pic"}));
  EXPECT_EQ(nd_library_link(banner), 0);
  cmd_forget_undo();
  pal_shutdown();
  cb_drop_caches();
  if (win::OpenClipboard(win::HWND())) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
  cb_shutdown();
}

}  // namespace
namespace {

// A press in a library window behind a map brings it to the front as the
// active child: its library's selection is the current one and the menus
// act on it.
TEST_F(LibraryWindowUiTest, APressBringsTheWindowToTheFrontAsTheActiveChild) {
  int entry = 0;
  win::HWND w = open_window({{"One", ""}}, &entry);
  ASSERT_TRUE(w);
  win::HWND map = map_open_window(nd_make_id(cur_piece_file(), 1), win::HWND());
  ASSERT_TRUE(map);
  wnd_bring_to_front(map);
  ASSERT_EQ(wnd_top_child(), map);
  map_set_selection_library(0);
  win::SendMessageA(clwnd_list_of(w), win::WM_MOUSEACTIVATE, static_cast<win::WPARAM>(main_.v),
                    win::HTCLIENT | (win::WM_LBUTTONDOWN << 16));
  EXPECT_EQ(wnd_top_child(), w);
  EXPECT_EQ(map_selection_library(), cl_open_file_id(entry));
}

// The services other modules call: the window's entry and library path,
// and a linked icon's library icon shown selected in its window.
TEST_F(LibraryWindowUiTest, ServicesNameTheLibraryAndShowALinkedIconsTarget) {
  int entry = 0;
  win::HWND w = open_window({{"Zed", "z"}, {"Amy", "a"}}, &entry);
  ASSERT_TRUE(w);
  EXPECT_EQ(clwnd_entry_number(w), entry);
  char path[260] = "";
  ASSERT_TRUE(clwnd_library_path(w, path, sizeof path));
  EXPECT_NE(std::string(path).find("A.Q5L"), std::string::npos) << path;
  EXPECT_FALSE(clwnd_library_path(main_, path, sizeof path)) << "not a library window";
  const IconId zed = library_icon(entry, "Zed");
  const IconId uses = linked_icon("uses", entry, zed);
  clwnd_show_library_icon(uses, win::HWND());
  EXPECT_EQ(cl_library_single_selection(w), zed);
}

// Delete in the list clears the library's selected icons, not those of the
// map behind it; Undo puts them back.
TEST_F(LibraryWindowUiTest, DeleteClearsTheLibrarysSelectionAndIsUndone) {
  int entry = 0;
  win::HWND w = open_window({{"Gone", ""}, {"Kept", ""}}, &entry);
  ASSERT_TRUE(w);
  ASSERT_EQ(cb_startup(), 1);
  const IconId root = nd_make_id(cur_piece_file(), 1);
  const IconId stay = nd_create_icon(cur_piece_file(), ND_DISPLAY, "Stay", 0);
  nd_link_at(stay, root, ND_LIST_MAIN, 1);
  ASSERT_TRUE(map_open_window(root, win::HWND()));
  win::SetWindowPos(w, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
  win::SendMessageA(w, WM_Q5_ACTIVATE_CHILD, 1, 0);
  map_set_selection_library(0);  // a stale selection in the piece as well
  map_select_icon(stay);
  map_set_selection_library(cl_open_file_id(entry));
  map_select_icon(library_icon(entry, "Gone"));
  win::SendMessageA(clwnd_list_of(w), win::WM_KEYDOWN, win::VK_DELETE, 0);
  EXPECT_EQ(shown_titles(w), std::vector<std::string>{"Kept"});
  EXPECT_EQ(nd_child_list_count(root, ND_LIST_MAIN), 1) << "the map's icon stays";
  cmd_undo();
  EXPECT_EQ(shown_titles(w), (std::vector<std::string>{"Gone", "Kept"}));
  cmd_forget_undo();
  cb_drop_caches();
}

// A library icon previews from its window as from a map: a right-click on
// its symbol opens the proxy; arrow keys leave it, a letter typed in the
// list closes it; the click that closes it starts no editing and its
// double-click opens nothing.
TEST_F(LibraryWindowUiTest, ARightClickPreviewsAnIconUntilALetterOrClickInTheList) {
  int entry = 0;
  win::HWND w = open_window({{"A picture", ""}, {"B other", ""}}, &entry);
  ASSERT_TRUE(w);
  const IconId pic = library_icon(entry, "A picture");
  {
    // A red 120 by 80 rectangle as the icon's picture.
    pig_test::Bytes fill = {PIG_FILL_COLOR, 0};
    pig_test::add32(fill, 0x0000FF);
    pig_test::add16(fill, 0);
    pig_test::Bytes on = {PIG_FILL_ON, 0}, off = {PIG_LINE_OFF, 0}, r = {PIG_RECT, 0};
    pig_test::add_rect(r, 0, 0, 120, 80);
    win::HGLOBAL block = pig_test::block_of(pig_test::picture({fill, on, off, r}));
    const win::RECT bounds{0, 0, 120, 80};
    pig_set_recorded_bounds(block, nd_id_file(pic), &bounds);
    const RecordId id = nd_new_graphics_record(pic);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, block, uint32_t(mem_get_size(block))), 0);
    rm_release_record(id, 0);
  }
  ASSERT_TRUE(map_can_preview(pic));
  const ClwndLayout& l = clwnd_layout();
  win::HWND list = clwnd_list_of(w);
  const int x = l.column_left[CLWND_COL_ICON] + 10, y = l.symbol_top[0] + 12;
  auto right_click = [&] {
    win::SendMessageA(list, win::WM_RBUTTONDOWN, win::MK_RBUTTON, x | (y << 16));
    win::SendMessageA(list, win::WM_RBUTTONUP, 0, x | (y << 16));
  };
  right_click();
  ASSERT_EQ(map_previewed_icon(), pic);
  win::HWND proxy = map_preview_window();
  ASSERT_TRUE(proxy);
  char cls[32] = "";
  win::GetClassNameA(proxy, cls, sizeof cls);
  EXPECT_STREQ(cls, MAP_PROXY_CLASS);
  for (win::UINT vk : {win::VK_UP, win::VK_F2}) press_key(list, vk);
  EXPECT_EQ(map_previewed_icon(), pic) << "arrow and function keys leave it";
  press_key(list, 'K');
  EXPECT_EQ(map_previewed_icon(), 0u);
  win::test::pump_messages();
  EXPECT_FALSE(win::IsWindow(proxy));
  // Closed by a click on a title, which would otherwise start its editing.
  right_click();
  ASSERT_EQ(map_previewed_icon(), pic);
  const int ty = wlist_item_top(list, 2) + text_y();
  win::SendMessageA(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, text_x() | (ty << 16));
  win::SendMessageA(list, win::WM_LBUTTONUP, 0, text_x() | (ty << 16));
  EXPECT_EQ(map_previewed_icon(), 0u);
  EXPECT_FALSE(clwnd_edit_control()) << "the closing click does nothing else";
  EXPECT_FALSE(map_icon_selected(library_icon(entry, "B other")));
  win::SendMessageA(list, win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, text_x() | (ty << 16));
  EXPECT_FALSE(clwnd_edit_control()) << "nor its double-click";
  win::test::pump_messages();
  // The library closed another way than from its window (a menu command)
  // takes a preview of its picture with it: one of its icon, and one of a
  // piece's icon linked to it.
  const IconId piece_root = nd_make_id(1, 1);
  const IconId linked = nd_create_icon(1, ND_DISPLAY, "A picture", 0);
  nd_link_at(linked, piece_root, ND_LIST_MAIN, nd_child_list_count(piece_root, ND_LIST_MAIN) + 1);
  LibraryLink link;
  link.flags = CLIB_LINK_RESOLVED;
  link.library = static_cast<uint16_t>(entry);
  link.icon = static_cast<uint16_t>(nd_id_number(pic));
  link.type = ND_DISPLAY;
  const int n = clib_add_link(1, link, "A picture");
  ASSERT_GT(n, 0);
  nd_set_library_link(linked, static_cast<uint16_t>(n));
  ASSERT_TRUE(map_preview_icon(win::HWND(), linked));
  proxy = map_preview_window();
  ASSERT_EQ(clib_close_library(entry, 0, 0, 0), 1);
  EXPECT_EQ(map_previewed_icon(), 0u);
  win::test::pump_messages();
  EXPECT_FALSE(win::IsWindow(proxy));
}

// A movie icon linked to a library keeps its movie in the library's icon:
// the preview looks there (and finds nothing once the link is gone).
TEST_F(LibraryWindowUiTest, ALinkedMovieIconPreviewsItsLibraryIconsMovie) {
  int entry = 0;
  ASSERT_TRUE(open_window({{"Pic", ""}}, &entry));
  // The stored location is an expression: the expression hooks for this
  // test only.
  struct Hooks {
    IpropHooks props = iprop_hooks();
    IpropListHooks lists = iprop_list_hooks();
    RefHooks refs = ref_hooks();
    NdSwapHooks swap = nd_swap_hooks();
    NdFileHooks files = nd_file_hooks();
    TitleHooks titles = title_hooks();
    ~Hooks() {
      iprop_hooks() = props;
      iprop_list_hooks() = lists;
      ref_hooks() = refs;
      nd_swap_hooks() = swap;
      nd_file_hooks() = files;
      title_install_hooks(titles);
    }
  } saved;
  ev_install_store_hooks();
  const int library = cl_open_file_id(entry);
  const IconId clip = nd_create_icon(library, ND_MOVIE, "Clip", 0);
  const IconId root = nd_make_id(library, CLIB_ROOT_ICON);
  nd_link_at(clip, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
  const uint8_t record[16] = {0x00, 0x20, 10, 0, 0, 0, 10, 0, 40, 0, 30, 0, 0, 0, 0, 0};
  nd_put_block(clip, MAP_TAG_MOVIE_RECORD, record, sizeof record);
  ASSERT_EQ(mv_store_file_location(clip, 1700, "C:\\clips\\walk.tmv"), 0);
  ASSERT_TRUE(map_can_preview(clip));
  const IconId piece_root = nd_make_id(1, 1);
  const IconId movie = nd_create_icon(1, ND_MOVIE, "Clip", 0);
  nd_link_at(movie, piece_root, ND_LIST_MAIN, nd_child_list_count(piece_root, ND_LIST_MAIN) + 1);
  EXPECT_FALSE(map_can_preview(movie)) << "nothing of its own";
  LibraryLink l;
  l.flags = CLIB_LINK_RESOLVED;
  l.library = static_cast<uint16_t>(entry);
  l.icon = static_cast<uint16_t>(nd_id_number(clip));
  l.type = ND_MOVIE;
  const int n = clib_add_link(1, l, "Clip");
  ASSERT_GT(n, 0);
  nd_set_library_link(movie, static_cast<uint16_t>(n));
  EXPECT_TRUE(map_can_preview(movie));
  nd_set_library_link(movie, 0);
  EXPECT_FALSE(map_can_preview(movie));
}

}  // namespace
