// The services framework dialogs share: keeping check states, hiding
// items off-screen, tooltips over items, click trackers, the double-byte
// font and owner-drawn items, seen through the events the dialog gets.
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_util.h"
#include "dialogs/dlgctl.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgsvc.h"
#include "frame/str.h"
#include "shell/tooltip.h"
#include "win/controls.h"
#include "win/gdi_text.h"
#include "win/user_messages.h"

namespace {

using namespace win;

constexpr int kKind = 151;

// Tests the services on a bare dialog whose handler only records, so that the events they cause
// can be read back. Controls are added by each test with make_item().
class DlgSvc : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    reset_recording();
    ASSERT_TRUE(dlgctl_register_classes());
    dlg_set_handler(kKind, recording_handler);
    dialog_ = make_record_dialog(kKind, 300, 200);
    ASSERT_TRUE(dialog_);
    // Drops the events of creating the dialog, so that tests can compare whole sequences from an
    // empty recording.
    reset_recording();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    dlg_set_handler(kKind, nullptr);
    // The font test ends with another language set, which would otherwise reach later tests.
    str_init_text("E");
    test::reset_user();
  }
  // The (item, notify) of each event 10 seen.
  std::vector<std::pair<int, int>> commands() {
    std::vector<std::pair<int, int>> out;
    for (const SeenEvent& s : seen_events())
      if (s.event == DLGE_COMMAND) out.emplace_back(s.record.item, s.record.notify);
    return out;
  }
  HWND dialog_{};
};

TEST_F(DlgSvc, DisablingACheckedButtonKeepsItsStateForEnabling) {
  make_item("Button", dialog_, 30, BS_AUTOCHECKBOX, 0, 0, 80, 20);
  dlg_check_button(dialog_, 30, true);
  // Starts at a value that is neither checked nor unchecked, so that the 1 below is known to have
  // been written by the call.
  int remembered = -1;
  // Disabling stores the check state in the caller's variable, clears the check and then leaves
  // the item disabled. Enabling reads the variable back, so the same one must be passed both
  // times.
  dlg_keep_button_state(false, dialog_, 30, &remembered);
  EXPECT_EQ(remembered, 1);
  EXPECT_FALSE(dlg_button_checked(dialog_, 30));
  EXPECT_FALSE(dlg_item_enabled(dialog_, 30));
  dlg_keep_button_state(true, dialog_, 30, &remembered);
  EXPECT_TRUE(dlg_button_checked(dialog_, 30));
  EXPECT_TRUE(dlg_item_enabled(dialog_, 30));
  // One click for the clearing and one for the restoring. The initial dlg_check_button() sent
  // none.
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{30, 2}, {30, 2}}));  // each change a click
  // An unchecked button stays unchecked both ways, with no click.
  reset_recording();
  dlg_check_button(dialog_, 30, false);
  dlg_keep_button_state(false, dialog_, 30, &remembered);
  EXPECT_EQ(remembered, 0);
  dlg_keep_button_state(true, dialog_, 30, &remembered);
  EXPECT_FALSE(dlg_button_checked(dialog_, 30));
  EXPECT_TRUE(commands().empty());
}

TEST_F(DlgSvc, HidingOffScreenMirrorsTheRectangle) {
  make_item("Edit", dialog_, 31, 0, 10, 20, 50, 15);
  dlg_hide_item_offscreen(dialog_, 31, false, false, false);
  RECT r = dlg_get_item_rect(dialog_, 31);
  // Each edge is negated and swapped with its opposite: the item spans 10 to 60 across and 20 to
  // 35 down, and so ends at -60 to -10 and -35 to -20. Doing the same again gives the old place,
  // so no copy of it has to be kept.
  EXPECT_EQ(r.left, -60);
  EXPECT_EQ(r.top, -35);
  EXPECT_EQ(r.right, -10);
  EXPECT_EQ(r.bottom, -20);
  EXPECT_FALSE(dlg_item_enabled(dialog_, 31));
  // A repeated hide must not mirror again, since that would bring the item back into view at 10.
  dlg_hide_item_offscreen(dialog_, 31, false, true, false);  // already hidden: stays
  EXPECT_EQ(dlg_get_item_rect(dialog_, 31).left, -60);
  dlg_hide_item_offscreen(dialog_, 31, true, false, true);  // back, but not enabled
  r = dlg_get_item_rect(dialog_, 31);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_FALSE(dlg_item_enabled(dialog_, 31));
  // Showing an item that is already in place must likewise leave it there and only enable it.
  dlg_hide_item_offscreen(dialog_, 31, true, true, true);
  EXPECT_EQ(dlg_get_item_rect(dialog_, 31).left, 10);
  EXPECT_TRUE(dlg_item_enabled(dialog_, 31));
}

// The tip's region follows the item under the mouse; the entries name the
// tip as string and value, as the tooltip manager takes them.
TEST_F(DlgSvc, TooltipsFollowTheItemUnderTheMouse) {
  ASSERT_EQ(tt_startup(), 0);
  make_item("Button", dialog_, 40, 0, 10, 10, 40, 20);
  make_item("Button", dialog_, 41, 0, 100, 10, 40, 20);
  // Entries for items the dialog does not have, such as 99, are passed over. The string -1 ends
  // the table.
  const DlgTooltip table[] = {{99, 55, 0}, {40, 55, 0}, {41, 56, 1}, {0, -1, 0}};
  // The point 110, 15 lies in item 41, which spans 100 to 140 across, and 12, 12 lies in item 40,
  // which spans 10 to 50. The region's edges show which of them was found.
  dlg_item_tooltips(dialog_, table, 110, 15, false);
  ASSERT_TRUE(tt_manager());
  EXPECT_TRUE(tt_manager()->flags() & TooltipManager::Registered);
  EXPECT_EQ(tt_manager()->region().left, 100);
  dlg_item_tooltips(dialog_, table, 12, 12, false);
  EXPECT_EQ(tt_manager()->region().left, 10);
  EXPECT_EQ(tt_manager()->region().right, 50);
  tt_shutdown();
}

TEST_F(DlgSvc, ClickTrackersNoteAPressAndPutTheProcedureBack) {
  HWND ok = make_item("Button", dialog_, IDOK, 0, 0, 0, 40, 20);
  HWND other = make_item("Button", dialog_, 45, 0, 0, 30, 40, 20);
  // Taken before the trackers replace the procedure, to compare with after their removal.
  const LONG_PTR ok_proc = GetWindowLongPtrA(ok, GWLP_WNDPROC);
  dlg_ok_tracker_install(dialog_);
  dlg_item_tracker_install(dialog_, 45);
  EXPECT_FALSE(dlg_ok_tracker_pressed());
  SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageA(ok, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_TRUE(dlg_ok_tracker_pressed());
  // The trackers keep separate flags: a press on OK leaves the one for item 45 alone.
  EXPECT_FALSE(dlg_item_tracker_pressed());
  EXPECT_FALSE(dlg_cancel_tracker_pressed());  // none installed
  // The button still works underneath: the press made its click.
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{}));
  SendMessageA(other, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  // The press alone sets the flag; no release is needed. It then stays set until it is cleared or
  // the tracker is installed anew.
  EXPECT_TRUE(dlg_item_tracker_pressed());
  dlg_item_tracker_clear();
  EXPECT_FALSE(dlg_item_tracker_pressed());
  dlg_ok_tracker_remove();
  dlg_item_tracker_remove();
  EXPECT_EQ(GetWindowLongPtrA(ok, GWLP_WNDPROC), ok_proc);
  dlg_ok_tracker_install(dialog_);  // installing clears the flag
  EXPECT_FALSE(dlg_ok_tracker_pressed());
  dlg_ok_tracker_remove();
}

TEST_F(DlgSvc, ASecondInstallGivesTheFirstItemItsProcedureBack) {
  HWND first = make_item("Button", dialog_, 46, 0, 0, 0, 40, 20);
  HWND second = make_item("Button", dialog_, 47, 0, 0, 30, 40, 20);
  const LONG_PTR own = GetWindowLongPtrA(first, GWLP_WNDPROC);
  dlg_item_tracker_install(dialog_, 46);
  // There is one item tracker at a time. Installing it on 47 has to release 46 first, or the first
  // button's own procedure would be lost.
  dlg_item_tracker_install(dialog_, 47);
  EXPECT_EQ(GetWindowLongPtrA(first, GWLP_WNDPROC), own);
  // The first button still works; only the second is tracked.
  SendMessageA(first, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_FALSE(dlg_item_tracker_pressed());
  // The pushed state shows that the press reached the button's own procedure.
  EXPECT_NE(SendMessageA(first, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  SendMessageA(first, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  SendMessageA(second, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_TRUE(dlg_item_tracker_pressed());
  EXPECT_NE(SendMessageA(second, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);  // passed on underneath
  SendMessageA(second, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  dlg_item_tracker_remove();
}

TEST_F(DlgSvc, DoubleByteFontOnlyOffJapanese) {
  HWND edit = make_item("Edit", dialog_, 50, 0, 0, 0, 80, 20);
  // The handle is compared, so even an identical font set anew would be noticed in the two cases
  // that must change nothing.
  const WPARAM before = static_cast<WPARAM>(SendMessageA(edit, WM_GETFONT, 0, 0));
  dlg_set_dbcs_font(dialog_);  // single-byte: nothing
  EXPECT_EQ(static_cast<WPARAM>(SendMessageA(edit, WM_GETFONT, 0, 0)), before);
  str_init_text("J2");
  dlg_set_dbcs_font(dialog_);
  EXPECT_EQ(static_cast<WPARAM>(SendMessageA(edit, WM_GETFONT, 0, 0)), before);
  // This case has to come last, because the font it sets stays on the edit and would spoil the
  // comparisons with the old handle.
  str_init_text("K2");
  dlg_set_dbcs_font(dialog_);
  const HFONT font(static_cast<uint32_t>(SendMessageA(edit, WM_GETFONT, 0, 0)));
  ASSERT_TRUE(font);
  LOGFONTA lf{};
  ASSERT_GT(GetObjectA(font, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_STREQ(lf.lfFaceName, "");
}

TEST_F(DlgSvc, OwnerDrawnItemsAskTheDialog) {
  HWND list = make_item("ListBox", dialog_, 60, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0, 0, 100, 100);
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
  // At 300 characters the string exceeds the 255 that the draw record passes on. The list box
  // copies it, so the temporary may go at once.
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(300, 'x').c_str()));
  std::vector<DlgDrawRecord> drawn;
  // Notify 9 asks the dialog to draw an item and brings a DlgDrawRecord in data. Notify 8 asks for
  // the item height.
  recorded_answer() = [&](int event, DialogEvent* e) -> int32_t {
    if (event == DLGE_COMMAND && e->notify == 9) drawn.push_back(*static_cast<DlgDrawRecord*>(e->data));
    return event == DLGE_COMMAND && e->notify == 8 ? 17 : 0;
  };
  HDC dc = GetDC(list);
  DRAWITEMSTRUCT d{ODT_LISTBOX,     60, 0, ODA_DRAWENTIRE, ODS_SELECTED | ODS_FOCUS, list, dc,
                   {0, 0, 100, 16}, 0};
  const COLORREF corner = GetPixel(dc, 0, 0);
  dlg_draw_owner_item(dialog_, &d);
  EXPECT_NE(GetPixel(dc, 0, 0), corner);                // the focus rectangle, inverted
  EXPECT_EQ(GetPixel(dc, 50, 8), GetPixel(dc, 50, 9));  // nothing inside it
  d.itemID = 1;
  d.itemState = 0;
  dlg_draw_owner_item(dialog_, &d);
  ASSERT_EQ(drawn.size(), 2u);
  // Positions count from 1, so itemID 0 is reported as 1 and itemID 1 as 2.
  EXPECT_EQ(drawn[0].position, 1);
  EXPECT_EQ(drawn[0].selected, 1);
  EXPECT_STREQ(drawn[0].text, "first");
  EXPECT_EQ(drawn[1].position, 2);
  // Text that is too long arrives empty and is not cut off.
  EXPECT_STREQ(drawn[1].text, "");  // longer than 255
  // A list box draws its focus itself: only the two drawing events came.
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{60, 9}, {60, 9}}));
  ReleaseDC(list, dc);

  reset_recording();
  HWND button = make_item("Button", dialog_, 61, BS_OWNERDRAW, 0, 120, 60, 20);
  dc = GetDC(button);
  DRAWITEMSTRUCT b{ODT_BUTTON, 61, 0, ODA_DRAWENTIRE, ODS_FOCUS, button, dc, {0, 0, 60, 20}, 0};
  dlg_draw_owner_item(dialog_, &b);
  // A focus action without ODS_FOCUS means that the focus was lost. It sends only notify 6, while
  // the first call, drawing the entire item with the focus, sent 9 and then 5.
  b.itemAction = ODA_FOCUS;
  b.itemState = 0;
  dlg_draw_owner_item(dialog_, &b);
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{61, 9}, {61, 5}, {61, 6}}));
  // For a button's focus notices, data holds the device context itself and not a draw record.
  EXPECT_EQ(seen_events()[1].record.data, reinterpret_cast<void*>(static_cast<uintptr_t>(dc.v)));
  ReleaseDC(button, dc);

  // The height is preset to 13, so the 17 below can only come from the dialog's answer to notify
  // 8.
  MEASUREITEMSTRUCT m{ODT_LISTBOX, 60, 0, 0, 13, 0};
  recorded_answer() = [](int event, DialogEvent* e) -> int32_t {
    return event == DLGE_COMMAND && e->notify == 8 ? 17 : 0;
  };
  dlg_measure_owner_item(dialog_, &m);
  EXPECT_EQ(m.itemHeight, 17u);
}

}  // namespace
