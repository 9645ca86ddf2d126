// The item helpers: which items are edits and whether the focus is in one,
// and placing windows in the main window's client coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_test_util.h"
#include "dialogs/dlgctl.h"
#include "dialogs/dlgitems.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "shell/custbutt.h"
#include "win/controls.h"

namespace {

using namespace win;

// Exercises the helpers that address a dialog's items by window and item number. Each test builds
// a small dialog, calls a helper and reads the effect back through another helper or a plain
// window call. Most dialogs are plain windows; the focus item needs one with a framework record,
// from make_record_dialog. Several tests also ask for an item that does not exist and expect zero,
// false or empty text. Window state is reset around every test, and the main window is cleared
// because one test sets it.
class DlgItems : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_user(); }
  void TearDown() override {
    wnd_set_main_window(HWND{});
    test::reset_user();
  }
  static HWND child(LPCSTR cls, HWND parent, int x, int y) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE, x, y, 40, 20, parent, HMENU(), HINSTANCE(),
                           nullptr);
  }
};

TEST_F(DlgItems, EditItemsAndTheFocus) {
  HWND dialog = make_plain_window(0, 0, 200, 100);
  HWND edit = child("Edit", dialog, 5, 5);
  HWND button = child("Button", dialog, 5, 40);
  EXPECT_TRUE(dlg_is_edit_class(edit));
  EXPECT_FALSE(dlg_is_edit_class(button));
  EXPECT_FALSE(dlg_is_edit_class(HWND{}));
  SetFocus(edit);
  EXPECT_TRUE(dlg_focus_is_edit(dialog));
  EXPECT_FALSE(dlg_focus_is_edit(make_plain_window(0, 0, 10, 10)));  // not its child
  SetFocus(button);
  EXPECT_FALSE(dlg_focus_is_edit(dialog));
  EXPECT_FALSE(dlg_focus_item_is_edit(dialog));  // no record: not a framework dialog
}

TEST_F(DlgItems, RectanglesAndMovesAreInMainWindowClientTerms) {
  HWND main = make_plain_window(50, 60, 400, 300);
  wnd_set_main_window(main);
  HWND in_main = child("DlgTestPlain", main, 10, 20);
  // The child was made at 10, 20 and child() makes windows 40 wide, so its right edge is 50.
  EXPECT_EQ(dlg_item_rect_in_main(in_main).left, 10);
  EXPECT_EQ(dlg_item_rect_in_main(in_main).top, 20);
  EXPECT_EQ(dlg_item_rect_in_main(in_main).right, 50);
  // A child of a child is moved in its own parent's terms.
  HWND nested = child("DlgTestPlain", in_main, 0, 0);
  // The parent's corner is at 10, 20 in the main window, so reaching 30, 35 means placing the
  // child at 20, 15 within its parent.
  dlg_move_in_main(nested, 30, 35);
  RECT r = dlg_item_rect_in_main(nested);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 35);
  EXPECT_EQ(r.right - r.left, 40);
  // A top-level window is moved in screen terms.
  HWND popup = make_plain_window(0, 0, 60, 30);
  // The main window stands at 50, 60 on the screen, so 5, 7 in its terms becomes 55, 67; reading
  // it back takes the 50 off again.
  dlg_move_in_main(popup, 5, 7);
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 55);
  EXPECT_EQ(r.top, 67);
  EXPECT_EQ(dlg_item_rect_in_main(popup).left, 5);
}

TEST_F(DlgItems, ClampingAnIntegerField) {
  HWND dialog = make_plain_window(0, 0, 200, 100);
  make_item("Edit", dialog, 7, 0, 0, 0, 80, 20);
  struct Case {
    const char* typed;
    const char* after;
    bool changed;
  };
  // The range is 1 to 100. "abc" goes to the lower limit like any number below it. An empty field
  // is left alone, and " 100 " is in range, so its blanks stay. A number too long to read ends at
  // 1, not at 100.
  for (const Case& c : {Case{"abc", "1", true}, Case{"0", "1", true}, Case{"250", "100", true},
                        Case{"50", "50", false}, Case{"", "", false}, Case{"-7", "1", true},
                        Case{" 100 ", " 100 ", false}, Case{"99999999999", "1", true}}) {
    dlg_set_item_text(dialog, 7, c.typed);
    // The selection is emptied first, so what is selected afterwards comes from the clamp: the
    // whole new text after a change ("100" gives 3), nothing otherwise.
    dlg_select_item_text(dialog, 7, 0, 0);
    EXPECT_EQ(dlg_clamp_item_int(dialog, 7, 1, 100), c.changed) << c.typed;
    char text[32];
    dlg_get_item_text(dialog, 7, text, sizeof text);
    EXPECT_STREQ(text, c.after) << c.typed;
    int start = -1, end = -1;
    dlg_get_item_selection(dialog, 7, &start, &end);
    EXPECT_EQ(end - start, c.changed ? static_cast<int>(strlen(c.after)) : 0) << c.typed;
  }
  dlg_set_item_text(dialog, 7, "  -42 ");
  EXPECT_EQ(dlg_get_item_int(dialog, 7), -42);
  // One stray character makes the whole text count as no number: the result is 0, not 4.
  dlg_set_item_text(dialog, 7, "4x");
  EXPECT_EQ(dlg_get_item_int(dialog, 7), 0);
  EXPECT_FALSE(dlg_clamp_item_int(dialog, 99, 1, 100));  // no such item
}

TEST_F(DlgItems, TextsByHandleAndBlankness) {
  HWND dialog = make_plain_window(0, 0, 200, 100);
  make_item("Edit", dialog, 3, 0, 0, 0, 80, 20);
  EXPECT_FALSE(dlg_get_item_text_handle(dialog, 3));  // empty: no block
  dlg_set_item_text(dialog, 3, "   ");
  EXPECT_FALSE(dlg_item_has_text(dialog, 3));
  dlg_set_item_text(dialog, 3, " x ");
  EXPECT_TRUE(dlg_item_has_text(dialog, 3));
  // The block belongs to the caller, who unlocks and frees it. Its size of 4 is the three
  // characters and the ending zero.
  HGLOBAL h = dlg_get_item_text_handle(dialog, 3);
  ASSERT_TRUE(h);
  EXPECT_EQ(mem_get_size(h), 4u);
  EXPECT_STREQ(static_cast<const char*>(mem_lock(h)), " x ");
  mem_unlock(h);
  mem_free(h);
  // A block without an end is read only to its size.
  HGLOBAL unended = mem_new_copy("abcd", 4);
  dlg_set_item_text_handle(dialog, 3, unended);
  // Freed before the item is read: the item must hold its own copy of the four characters.
  mem_free(unended);
  EXPECT_EQ(dlg_get_item_text_length(dialog, 3), 4);
  dlg_set_item_text_handle(dialog, 3, HGLOBAL{});
  EXPECT_EQ(dlg_get_item_text_length(dialog, 3), 0);
  // Filled beforehand to show that a missing item empties the buffer instead of leaving old text
  // in it.
  char text[8] = "junk";
  EXPECT_EQ(dlg_get_item_text(dialog, 42, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(dlg_get_item_text_handle(dialog, 42));
}

TEST_F(DlgItems, AppendingToALogDropsTheOldestLines) {
  HWND dialog = make_plain_window(0, 0, 200, 100);
  make_item("Edit", dialog, 4, ES_MULTILINE, 0, 0, 150, 80);
  auto log = [&] {
    char text[64] = "";
    dlg_get_item_text(dialog, 4, text, sizeof text);
    return std::string(text);
  };
  dlg_append_item_line(dialog, 4, "one\r\n", 100, 0);
  dlg_append_item_line(dialog, 4, "two\r\n", 100, 0);
  dlg_append_item_line(dialog, 4, "three\r\n", 100, 0);
  EXPECT_EQ(log(), "one\r\ntwo\r\nthree\r\n");
  // Over the limit: everything up to the line after the one holding
  // character 6 (in "two") goes.
  dlg_append_item_line(dialog, 4, "four\r\n", 24, 6);
  EXPECT_EQ(log(), "three\r\nfour\r\n");
  // A position in the last line leaves no line after it: all of it goes.
  dlg_append_item_line(dialog, 4, "five", 14, 15);
  EXPECT_EQ(log(), "five");
}

TEST_F(DlgItems, DefaultButtons) {
  HWND dialog = make_plain_window(0, 0, 200, 100);
  make_item("Button", dialog, 1, BS_PUSHBUTTON, 0, 0, 50, 20);
  make_item("Button", dialog, 5, BS_DEFPUSHBUTTON, 0, 30, 50, 20);
  make_item("Button", dialog, 6, BS_PUSHBUTTON, 0, 60, 50, 20);
  EXPECT_EQ(dlg_default_button(dialog), 5);
  EXPECT_TRUE(dlg_set_default_button(dialog, 6));
  // The queue is run before the result is read, so that any part of the switch that was posted has
  // taken effect.
  pump_posted();
  EXPECT_EQ(dlg_default_button(dialog), 6);
  // The old default has to become an ordinary button again, or the dialog would show two defaults.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 5), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(dlg_default_button(make_plain_window(0, 0, 10, 10)), 0);
}

TEST_F(DlgItems, ChecksRadiosAndTheFocusItem) {
  ASSERT_TRUE(dlgctl_register_classes());
  HWND dialog = make_record_dialog(150, 200, 100);
  ASSERT_TRUE(dialog);
  for (int id : {10, 11, 12}) make_item("Button", dialog, id, BS_RADIOBUTTON, 0, id * 10, 50, 10);
  // Checks 11, clears the others from 10 to 12 and also moves the focus to 11, as the lines below
  // expect.
  EXPECT_TRUE(dlg_check_radio(dialog, 10, 12, 11));
  EXPECT_TRUE(dlg_button_checked(dialog, 11));
  EXPECT_FALSE(dlg_button_checked(dialog, 10));
  EXPECT_EQ(dlg_focus_item_id(dialog), 11);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 11));
  // This class counts as an edit although its name is not "Edit".
  make_item("calcedit", dialog, 20, 0, 100, 0, 80, 20);
  dlg_focus_item(dialog, 20);
  EXPECT_TRUE(dlg_focus_item_is_edit(dialog));
  // Destroyed while it is the focus item: the answer has to become 0, not stay at the old number
  // 20.
  DestroyWindow(GetDlgItem(dialog, 20));
  EXPECT_EQ(dlg_focus_item_id(dialog), 0);  // gone
  EXPECT_FALSE(dlg_focus_item_is_edit(dialog));
  EXPECT_FALSE(dlg_focus_item(dialog, 99));
  DestroyWindow(dialog);
}

TEST_F(DlgItems, IconsAndCustomButtonRequests) {
  HWND dialog = make_plain_window(0, 0, 200, 100);
  make_item("Static", dialog, 9, SS_ICON, 0, 0, 32, 32);
  EXPECT_TRUE(dlg_set_item_icon(dialog, 9, 30));
  EXPECT_NE(SendDlgItemMessageA(dialog, 9, STM_GETICON, 0, 0), 0);
  EXPECT_FALSE(dlg_set_item_icon(dialog, 9, 29999));  // no such resource
  ASSERT_TRUE(custbutt_register(HINSTANCE()));
  make_item(CUSTBUTT_CLASS, dialog, 12, 0, 40, 0, 40, 20);
  EXPECT_TRUE(dlg_set_button_style(dialog, 12, 0x12345));  // the number is 16-bit
  int16_t number = 0;
  // The number comes back twice, as the result and through the pointer. Of 0x12345 only the low 16
  // bits, 0x2345, are left.
  EXPECT_EQ(dlg_get_button_number(dialog, 12, &number), 0x2345);
  EXPECT_EQ(number, 0x2345);
  EXPECT_TRUE(dlg_set_button_visual(dialog, 12, 3));
  EXPECT_EQ(custbutt_state(GetDlgItem(dialog, 12)), 3);
  EXPECT_TRUE(dlg_reset_button_state(dialog, 12));
  EXPECT_EQ(custbutt_state(GetDlgItem(dialog, 12)), 0);
  EXPECT_EQ(dlg_get_button_number(dialog, 13, &number), 0);  // no such item: out value kept
  EXPECT_EQ(number, 0x2345);
}

TEST_F(DlgItems, RectanglesInTheDialogsTerms) {
  HWND dialog = make_plain_window(40, 50, 300, 200);
  make_item("Static", dialog, 8, 0, 12, 14, 30, 10);
  RECT r = dlg_get_item_rect(dialog, 8);
  // Measured from the dialog, not the screen: the dialog's own place at 40, 50 does not enter, and
  // the right edge is 12 + 30.
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 14);
  EXPECT_EQ(r.right, 42);
  // The rectangle gives edges, not a size: from 5 to 25 is the width of 20 that the client
  // rectangle reports below.
  EXPECT_TRUE(dlg_set_item_rect(dialog, 8, RECT{5, 6, 25, 16}));
  r = dlg_get_item_rect(dialog, 8);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 16);
  EXPECT_EQ(dlg_item_position(dialog, 8).y, 6);
  EXPECT_EQ(dlg_item_client_rect(dialog, 8).right, 20);
  // A missing item gives an empty rectangle.
  EXPECT_EQ(dlg_get_item_rect(dialog, 9).right, 0);
  EXPECT_TRUE(dlg_item_visible(dialog, 8));
  dlg_show_item(dialog, 8, false);
  EXPECT_FALSE(dlg_item_visible(dialog, 8));
  dlg_enable_item(dialog, 8, false);
  EXPECT_FALSE(dlg_item_enabled(dialog, 8));
}

}  // namespace
