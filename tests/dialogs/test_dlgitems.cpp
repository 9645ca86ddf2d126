// The item helpers: which items are edits and whether the focus is in one,
// and placing windows in the main window's client coordinates.
#include <gtest/gtest.h>

#include "dialog_test_util.h"
#include "dialogs/dlgitems.h"
#include "frame/wnd_w.h"

namespace {

using namespace win;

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
  EXPECT_EQ(dlg_item_rect_in_main(in_main).left, 10);
  EXPECT_EQ(dlg_item_rect_in_main(in_main).top, 20);
  EXPECT_EQ(dlg_item_rect_in_main(in_main).right, 50);
  // A child of a child is moved in its own parent's terms.
  HWND nested = child("DlgTestPlain", in_main, 0, 0);
  dlg_move_in_main(nested, 30, 35);
  RECT r = dlg_item_rect_in_main(nested);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 35);
  EXPECT_EQ(r.right - r.left, 40);
  // A top-level window is moved in screen terms.
  HWND popup = make_plain_window(0, 0, 60, 30);
  dlg_move_in_main(popup, 5, 7);
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 55);
  EXPECT_EQ(r.top, 67);
  EXPECT_EQ(dlg_item_rect_in_main(popup).left, 5);
}

}  // namespace
