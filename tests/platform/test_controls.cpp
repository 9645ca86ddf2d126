// The standard controls through their messages: buttons, edits, list
// boxes, combo boxes and scroll bars, with the notifications they send.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_user_util.h"
#include "win/dialogs.h"

namespace {

using namespace win;
using user_test::records;

// Each test starts with a fresh, shown parent window and puts its controls in it as children. The
// controls report to that parent through WM_COMMAND, and the tests read those reports back from
// the log in user_test with notes() and count_of(). The log keeps growing during a test, so a test
// that counts the reports of one step clears it just before that step.
class ControlTest : public user_test::UserTest {
 protected:
  // The base set-up comes first, since top() relies on what it prepares. The parent must be shown:
  // a child of a hidden window is not visible, gets no paint and takes no mouse clicks.
  void SetUp() override {
    UserTest::SetUp();
    parent_ = top("Parent");
    ShowWindow(parent_, SW_SHOW);
  }
  // Every control lands at 5,5 in the parent, so two made in one test overlap unless one is moved
  // or destroyed. The id travels in the menu argument, as it does for child windows, and the
  // default 7 matches the default of notes() and count_of().
  HWND make(const char* cls, DWORD style, int id = 7, const char* text = "", int cx = 120, int cy = 80) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 5, 5, cx, cy, parent_,
                           child_id_menu(id), HINSTANCE(), nullptr);
  }
  // Repeated codes count separately, so two clicks give 2 for BN_CLICKED.
  size_t count_of(WORD code, int id = 7) {
    std::vector<WORD> n = notes(id);
    return static_cast<size_t>(std::count(n.begin(), n.end(), code));
  }
  // The notification codes the parent got from control `id`.
  std::vector<WORD> notes(int id = 7) {
    std::vector<WORD> out;
    // WM_COMMAND carries the control's id in the low word of wParam and the notification code in
    // the high word. The codes come out in the order the parent got them.
    for (const auto& r : records(WM_COMMAND, parent_))
      if (LOWORD(r.wp) == id) out.push_back(HIWORD(r.wp));
    return out;
  }
  std::string text(HWND w) {
    // Text longer than 255 characters would come back cut, as the last byte is for the terminator.
    char buf[256];
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
  }
  HWND parent_;
};

// The table gives the check state after two clicks from unchecked. An automatic check box goes 0,
// 1, 0; a three-state one goes 0, 1, 2, which is BST_INDETERMINATE; a radio button stays checked
// at the second click. The kinds that are not automatic keep 0, as only the program changes them.
TEST_F(ControlTest, ButtonKindsAnswerChecksAndClicks) {
  struct Case {
    DWORD style;
    WPARAM after_two_clicks;
    LRESULT dlg_code;
  } cases[] = {
      {BS_PUSHBUTTON, 0, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, 0, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_CHECKBOX, BST_UNCHECKED, DLGC_BUTTON},  // checks only when told to
      {BS_AUTOCHECKBOX, BST_UNCHECKED, DLGC_BUTTON},
      {BS_AUTO3STATE, BST_INDETERMINATE, DLGC_BUTTON},
      {BS_AUTORADIOBUTTON, BST_CHECKED, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_GROUPBOX, 0, DLGC_STATIC},
  };
  for (const Case& c : cases) {
    // All cases use id 7, so clicks of the previous kind would be counted again without this.
    user_test::log().clear();
    HWND b = make("Button", c.style, 7, "&Go");
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.dlg_code) << c.style;
    SendMessageA(b, BM_CLICK, 0, 0);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(static_cast<WPARAM>(SendMessageA(b, BM_GETCHECK, 0, 0)), c.after_two_clicks) << c.style;
    // A group box is only a frame with a title: it answers as a static and reports no clicks.
    size_t clicks = c.style == BS_GROUPBOX ? 0 : 2;
    EXPECT_EQ(count_of(BN_CLICKED), clicks) << c.style;
    DestroyWindow(b);
  }
}

TEST_F(ControlTest, MouseClickNeedsReleaseInsideAndDisabledButtonsDoNothing) {
  HWND b = make("Button", BS_AUTOCHECKBOX, 7, "x", 60, 20);
  // Press without release: the button must look pushed while the mouse is held inside it, before
  // anything is reported.
  test::mouse_button(0, true, test::client_to_screen_point(b, 5, 5).x,
                     test::client_to_screen_point(b, 5, 5).y);
  test::pump_messages();
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // The button is 60 wide, so x 200 is well outside. The release still reaches it because a
  // pressed button captures the mouse, and it has to cancel the click.
  POINT out = test::client_to_screen_point(b, 200, 5);
  test::mouse_move(out.x, out.y);
  test::mouse_button(0, false, out.x, out.y);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);  // released outside
  test::mouse_click_client(b, 5, 5);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The box is checked at this point, so a disabled button that still took BM_CLICK would show up
  // as unchecked.
  EnableWindow(b, FALSE);
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  // One click in all: neither the release outside nor the click while disabled may be reported.
  EXPECT_EQ(count_of(BN_CLICKED), 1u);
}

TEST_F(ControlTest, AutoRadioButtonsUncheckTheirGroupOnly) {
  // WS_GROUP marks where a group begins: a and b form the first one, and c starts the next. An
  // automatic radio button looks for its partners along the order of the siblings, so that order
  // matters here.
  HWND a = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 1);
  HWND b = make("Button", BS_AUTORADIOBUTTON, 2);
  HWND c = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 3);
  // Children are listed top first: put them in creation order.
  SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // b already follows a and c follows b, so with a on top the order is a, b, c.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // c is checked first, so that the later clicks on a and b could clear it if the search ran past
  // the group's end. The click on b has to clear a alone.
  SendMessageA(c, BM_CLICK, 0, 0);
  SendMessageA(a, BM_CLICK, 0, 0);
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
}

TEST_F(ControlTest, OwnerDrawnButtonAsksItsParentToDraw) {
  std::vector<DRAWITEMSTRUCT> draws;
  // The hook sees the messages sent to the test's windows. It answers the ones it knows by setting
  // *r and returning true, and returns false to leave a message to its usual handling.
  user_test::hook() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg != WM_DRAWITEM) return false;
    // The structure is copied because the pointer is good only while the message is being handled.
    draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    *r = TRUE;
    return true;
  };
  HWND b = make("Button", BS_OWNERDRAW, 9);
  // Painting at once puts a draw of the released state on record before the state changes.
  UpdateWindow(b);
  // BM_SETSTATE changes only the pushed look, without a click. The next draw has to carry
  // ODS_SELECTED.
  SendMessageA(b, BM_SETSTATE, TRUE, 0);
  UpdateWindow(b);
  // At least two, since a control may draw more often than it is asked to. Hence the checks on the
  // first and the last draw only.
  ASSERT_GE(draws.size(), 2u);
  EXPECT_EQ(draws[0].CtlType, ODT_BUTTON);
  EXPECT_EQ(draws[0].CtlID, 9u);
  EXPECT_EQ(draws[0].hwndItem, b);
  EXPECT_FALSE(draws[0].itemState & ODS_SELECTED);
  EXPECT_TRUE(draws.back().itemState & ODS_SELECTED);
}

// The steps run on one edit and build on each other, so a row can't be moved or dropped alone.
// Each gives the text and the selection expected after it; equal ends mean a bare caret. Pasting
// two lines into this single-line edit keeps only the part before the break: "Goodbye " and "all".
// In the last row 11 characters stand under a limit of 12, so just one of the three marks fits, at
// 3, and the caret ends at 4.
TEST_F(ControlTest, EditSelectionReplaceAndLimit) {
  HWND e = make("Edit", ES_AUTOHSCROLL, 7, "Hello world");
  struct Step {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    const char* text_after;
    DWORD sel_start, sel_end;
  } steps[] = {
      {EM_SETSEL, 0, 5, "Hello world", 0, 5},
      {EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("Goodbye"), "Goodbye world", 7, 7},
      {EM_SETSEL, 8, static_cast<LPARAM>(-1), "Goodbye world", 8, 13},
      {EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("all\r\nthe rest"), "Goodbye all", 11, 11},
      {EM_SETSEL, 20, 3, "Goodbye all", 3, 11},                      // clamped, either order
      {EM_SETSEL, static_cast<WPARAM>(-1), 0, "Goodbye all", 3, 3},  // the caret stays where it was
      {EM_LIMITTEXT, 12, 0, "Goodbye all", 3, 3},
      {EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("!!!"), "Goo!dbye all", 4, 4},
  };
  for (const Step& s : steps) {
    SendMessageA(e, s.msg, s.wp, s.lp);
    DWORD a = 0, b = 0;
    // EM_GETSEL writes both ends through the pointers; its return value has only 16 bits for each.
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(text(e), s.text_after) << s.msg;
    EXPECT_EQ(a, s.sel_start) << s.msg;
    EXPECT_EQ(b, s.sel_end) << s.msg;
  }
  std::vector<WORD> n = notes();
  // Sent when the limit cut the last replacement short.
  EXPECT_NE(std::find(n.begin(), n.end(), EN_MAXTEXT), n.end());
  // The replacements set the modified flag. It stays up until the program clears it.
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  SendMessageA(e, EM_SETMODIFY, FALSE, 0);
  EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
}

TEST_F(ControlTest, EditUndoAndClipboardRoundTrip) {
  HWND e = make("Edit", ES_AUTOHSCROLL, 7, "");
  // Typed keys go to the window with the focus, so without this the text would not reach the edit.
  SetFocus(e);
  ASSERT_TRUE(test::type_text("abc def"));
  test::pump_messages();
  EXPECT_EQ(text(e), "abc def");
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  // Typing is one step to undo; undoing again puts it back.
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text(e), "");
  // There is one level of undo, and undoing is itself a step that can be undone.
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text(e), "abc def");
  // Cutting 0 to 3 puts "abc" on the clipboard and leaves " def", 4 characters long, so the paste
  // at 4 appends it.
  SendMessageA(e, EM_SETSEL, 0, 3);
  SendMessageA(e, WM_CUT, 0, 0);
  EXPECT_EQ(text(e), " def");
  SendMessageA(e, EM_SETSEL, 4, 4);
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), " defabc");
  // Now the clipboard holds a single blank. It is pasted in front, which gives two blanks, and
  // WM_UNDO takes it away again. The password check below relies on this blank still being there.
  SendMessageA(e, EM_SETSEL, 0, 1);
  SendMessageA(e, WM_COPY, 0, 0);
  SendMessageA(e, EM_SETSEL, 0, 0);
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), "  defabc");
  SendMessageA(e, WM_UNDO, 0, 0);
  EXPECT_EQ(text(e), " defabc");
  // Read-only and password edits keep their text and copy nothing.
  SendMessageA(e, EM_SETREADONLY, TRUE, 0);
  // Neither a paste nor a clear may change the text while the edit is read-only.
  SendMessageA(e, WM_PASTE, 0, 0);
  SendMessageA(e, WM_CLEAR, 0, 0);
  EXPECT_EQ(text(e), " defabc");
  HWND p = make("Edit", ES_PASSWORD | ES_AUTOHSCROLL, 8, "secret");
  SendMessageA(p, EM_SETSEL, 0, -1);
  SendMessageA(p, WM_COPY, 0, 0);
  // The edit must be writable again, or the paste that shows what the clipboard holds would do
  // nothing.
  SendMessageA(e, EM_SETREADONLY, FALSE, 0);
  SendMessageA(e, EM_SETSEL, 0, 0);
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), "  defabc");  // the earlier copy, not the password
  // ES_PASSWORD alone sets the star; no message set it here.
  EXPECT_EQ(SendMessageA(p, EM_GETPASSWORDCHAR, 0, 0), '*');
}

TEST_F(ControlTest, EditKeysMoveAndSelect) {
  HWND e = make("Edit", ES_AUTOHSCROLL, 7, "one two three");
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, 0);
  // End puts the caret at 13, and Ctrl+Left with Shift held moves it back to the start of "three",
  // at 8. The selection is then 8 to 13.
  test::key_press(VK_END);
  test::key_event(VK_SHIFT, true);
  test::key_event(VK_CONTROL, true);
  test::key_press(VK_LEFT);
  // The modifiers are let go before the next keys, which would mean something else with Ctrl or
  // Shift down.
  test::key_event(VK_CONTROL, false);
  test::key_event(VK_SHIFT, false);
  test::pump_messages();
  DWORD a = 0, b = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 8u);
  EXPECT_EQ(b, 13u);
  // With a selection, Backspace deletes just that, not the character before it too.
  test::key_press(VK_BACK);
  test::pump_messages();
  EXPECT_EQ(text(e), "one two ");
  test::key_press(VK_HOME);
  // Delete at the start removes the "o" after the caret.
  test::key_press(VK_DELETE);
  test::pump_messages();
  EXPECT_EQ(text(e), "ne two ");
}

TEST_F(ControlTest, MultiLineEditLinesAndScrolling) {
  // The height is given as four lines of 13 pixels, which is what the visibility check below
  // counts on.
  HWND e = make("Edit", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 7, "", 200, 13 * 4);
  std::string all;
  for (int i = 0; i < 50; ++i) all += "line " + std::to_string(i) + (i < 49 ? "\r\n" : "");
  SetWindowTextA(e, all.c_str());
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 50);
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 2, 0), 16);  // "line 0\r\n" is 8, "line 1\r\n" 8
  EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 16, 0), 6);
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 17, 0), 2);
  // EM_GETLINE reads the size of the buffer from its first word, so that has to be set before the
  // call. It adds no terminator, which is why the text is compared by its length.
  char line[16] = {};
  *reinterpret_cast<WORD*>(line) = sizeof line;
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 10, reinterpret_cast<LPARAM>(line)), 7);
  EXPECT_EQ(std::string(line, 7), "line 10");
  EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Moving the caret to line 30 scrolls it into view.
  LRESULT at = SendMessageA(e, EM_LINEINDEX, 30, 0);
  SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(at), at);
  // Setting the selection alone does not scroll a multi-line edit; this message brings the caret
  // into view.
  SendMessageA(e, EM_SCROLLCARET, 0, 0);
  LRESULT first = SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_LE(first, 30);
  EXPECT_GT(first + 4, 30);
  // Scrolling back by more lines than there are stops at the first.
  SendMessageA(e, EM_LINESCROLL, 0, -100);
  EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Enter in a multi-line edit types a line break.
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, 0);
  test::key_press(VK_RETURN);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 51);
}

// The texts mix upper and lower case to check that sorting ignores case, and each item's data
// holds its creation number to check that data moves with its item as later ones are inserted
// around it.
TEST_F(ControlTest, SortedListBoxOfTenThousandItems) {
  HWND l = make("ListBox", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, "", 120, 13 * 10);
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "%s%05d", (i % 3 == 0 ? "b" : i % 3 == 1 ? "A" : "c"), (i * 7919) % 10000);
    // 7919 shares no factor with 10000, so each number from 0 to 9999 comes up once, in scattered
    // order. The texts are thus all different and have a single sorted order.
    texts.push_back(t);
    // In a sorted list the item goes where it belongs, not to the end, and the index returned is
    // the one to use for its data. It holds only until the next insertion.
    LRESULT at = SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    ASSERT_GE(at, 0);
    SendMessageA(l, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  ASSERT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 10000);
  // The expected order is worked out apart from the control, ignoring case as the list does: all
  // of "A", then "b", then "c".
  std::sort(texts.begin(), texts.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  for (int i : {0, 1, 4999, 9999}) {
    char buf[32];
    EXPECT_EQ(SendMessageA(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf)), 6);
    EXPECT_EQ(buf, texts[static_cast<size_t>(i)]);
  }
  // Data stays with its item; finding and selecting.
  LRESULT at =
      SendMessageA(l, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a07919"));
  // Looking for "a07919" has to find "A07919", made at i = 1, whose data is therefore 1.
  ASSERT_GE(at, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, static_cast<WPARAM>(at), 0), 1);
  EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, static_cast<WPARAM>(at), 0), at);
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), at);
  // The list shows ten rows, so the selected one must be within ten of the top.
  LRESULT top = SendMessageA(l, LB_GETTOPINDEX, 0, 0);
  EXPECT_LE(top, at);
  EXPECT_GT(top + 10, at);
  // The search takes a beginning of the text and ignores case. There are 3333 items with "A" and
  // 3334 with "b", so the first "c" is at 6667.
  EXPECT_EQ(SendMessageA(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("C")), 6667);
  // Deleting before the selection moves it along.
  EXPECT_EQ(SendMessageA(l, LB_DELETESTRING, 0, 0), 9999);
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), at - 1);
  // The index is out of range, so the list must fail before it touches the null buffer.
  EXPECT_EQ(SendMessageA(l, LB_GETTEXT, 99999, 0), LB_ERR);
  // Keys move the selection and tell the parent.
  SetFocus(l);
  user_test::log().clear();
  test::key_press(VK_DOWN);
  // After the deletion 9999 items are left, and End selects the last, at 9998. Down and End each
  // report one change; the log was cleared because selecting by message is not what is counted.
  test::key_press(VK_END);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 9998);
  EXPECT_EQ(count_of(LBN_SELCHANGE), 2u);
}

TEST_F(ControlTest, ExtendedAndMultipleSelection) {
  HWND l = make("ListBox", LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, "", 120, 13 * 20);
  for (int i = 0; i < 10; ++i)
    SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
  EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 1, 0), LB_ERR);  // not for multiple selection
  // Rows are 13 high, so these clicks land in row 2 and, with Shift, in row 5. Shift extends from
  // the first click: items 2, 3, 4 and 5.
  test::mouse_click_client(l, 5, 13 * 2 + 3);
  test::key_event(VK_SHIFT, true);
  test::mouse_button(0, true, test::client_to_screen_point(l, 5, 13 * 5 + 3).x,
                     test::client_to_screen_point(l, 5, 13 * 5 + 3).y);
  test::mouse_button(0, false, test::client_to_screen_point(l, 5, 13 * 5 + 3).x,
                     test::client_to_screen_point(l, 5, 13 * 5 + 3).y);
  test::key_event(VK_SHIFT, false);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), 4);
  int items[10] = {};
  // The 10 is the room in the array; the answer is how many were written, in rising order.
  EXPECT_EQ(SendMessageA(l, LB_GETSELITEMS, 10, reinterpret_cast<LPARAM>(items)), 4);
  EXPECT_EQ(items[0], 2);
  EXPECT_EQ(items[3], 5);
  // An index of -1 stands for every item.
  SendMessageA(l, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), 0);
  // Both ends are included: 7, 8 and 9.
  SendMessageA(l, LB_SELITEMRANGEEX, 7, 9);
  EXPECT_EQ(SendMessageA(l, LB_GETSELCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(l, LB_GETSEL, 8, 0), 1);

  // A list for single selection refuses the count, which only makes sense for multiple selection.
  // LB_GETCURSEL gives the same value for another reason: nothing is selected.
  HWND single = make("ListBox", LBS_NOTIFY, 8);
  EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlTest, OwnerDrawnListMeasuresComparesDrawsAndDeletes) {
  std::vector<UINT> msgs;
  UINT measured_height = 0;
  std::vector<UINT> drawn;
  // Set before the list is made, because a fixed-height list asks for its item height once, while
  // it is being created.
  user_test::hook() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    switch (msg) {
      case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        mi->itemHeight = 20;
        measured_height = mi->itemHeight;
        *r = TRUE;
        return true;
      }
      case WM_COMPAREITEM: {
        // The list has no LBS_HASSTRINGS, so what LB_ADDSTRING passes is the item's data itself
        // and the parent alone decides the order. A negative answer puts the first item before the
        // second.
        auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(lp);
        *r = ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
        msgs.push_back(msg);
        return true;
      }
      case WM_DRAWITEM:
        drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->itemID);
        *r = TRUE;
        return true;
      case WM_DELETEITEM:
        msgs.push_back(msg);
        // Only noted; the usual handling goes on.
        return false;
      default:
        return false;
    }
  };
  HWND l = make("ListBox", LBS_OWNERDRAWFIXED | LBS_SORT | LBS_NOINTEGRALHEIGHT, 7, "", 100, 100);
  EXPECT_EQ(measured_height, 20u);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMHEIGHT, 0, 0), 20);
  // Added as 30, 10, 20 and kept as 10, 20, 30. The indexes below are those of the sorted order.
  for (LPARAM v : {30, 10, 20}) SendMessageA(l, LB_ADDSTRING, 0, v);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 0, 0), 10);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 2, 0), 30);
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), static_cast<UINT>(WM_COMPAREITEM)), msgs.end());
  EXPECT_EQ(SendMessageA(l, LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 1);  // by data
  UpdateWindow(l);
  // All three rows of 20 fit in the 100 pixels, and each is drawn once, from the top down.
  EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2}));
  RECT r;
  // Item 1 begins one row height down: 20 to 40.
  SendMessageA(l, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 40);
  // Emptying the list announces each item's end to the parent, so that it can free what the data
  // points to.
  SendMessageA(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), static_cast<UINT>(WM_DELETEITEM)), 3);
}

TEST_F(ControlTest, DropDownListComboSelectsAndNotifies) {
  HWND c = make("ComboBox", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_BORDER, 7, "", 120, 100);
  // The bar and border of the style go to the list: the field has none.
  RECT client;
  GetClientRect(c, &client);
  EXPECT_EQ(client.right, 120);
  // The vertical bar asked for is the list's, so the combo box's own style must not show it.
  EXPECT_FALSE(GetWindowLongA(c, GWL_STYLE) & WS_VSCROLL);
  // Sorted without regard to case: Apple 0, fig 1, pear 2.
  for (const char* t : {"pear", "Apple", "fig"})
    SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(text(c), "");
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(text(c), "fig");
  SendMessageA(c, CB_SETITEMDATA, 2, 99);
  EXPECT_EQ(SendMessageA(c, CB_GETITEMDATA, 2, 0), 99);
  RECT wr;
  GetWindowRect(c, &wr);
  // The height given at creation covers the opened list as well, so the closed box must be lower
  // than the 100 asked for.
  EXPECT_LT(wr.bottom - wr.top, 100);  // the field only; the list drops below
  SetFocus(c);
  user_test::log().clear();
  test::key_press(VK_DOWN);
  test::pump_messages();
  EXPECT_EQ(text(c), "pear");
  // Exactly one code: Down in the closed box changes the choice and must not open the list.
  EXPECT_EQ(notes(), (std::vector<WORD>{CBN_SELCHANGE}));
  SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
  // The log is not cleared again, so these notes still begin with the change above; only the
  // presence of the two codes is checked.
  std::vector<WORD> n = notes();
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_DROPDOWN), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_CLOSEUP), n.end());
  // The list is a window of its own, outside the combo box, so it is found among the top-level
  // windows even while closed.
  HWND list = FindWindowA("ComboLBox", nullptr);
  EXPECT_TRUE(list);
}

TEST_F(ControlTest, SimpleComboEditsItsText) {
  HWND c = make("ComboBox", CBS_SIMPLE, 7, "", 120, 100);
  HWND edit = GetDlgItem(c, COMBO_EDIT_ID);
  ASSERT_TRUE(edit);
  // Text set on the combo box goes to its edit, and the edit's change is passed on to the parent
  // as the combo box's own code.
  SetWindowTextA(c, "typed");
  EXPECT_EQ(text(c), "typed");
  std::vector<WORD> n = notes();
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_EDITCHANGE), n.end());
  // There are no items, so nothing can match.
  EXPECT_EQ(SendMessageA(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")), CB_ERR);
}

TEST_F(ControlTest, ScrollInfoKeepsThePositionInRange) {
  HWND w = top("Scrolled", WS_OVERLAPPEDWINDOW | WS_VSCROLL);
  // Range 0 to 99 and a page of 10 with position 200: the last position that still shows a full
  // page is 99 - 10 + 1 = 90.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, FALSE), 90);  // max - page + 1
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
  EXPECT_EQ(got.nMax, 99);
  EXPECT_EQ(got.nPage, 10u);
  EXPECT_EQ(got.nPos, 90);
  // The answer is the position before the call, 90; the new one, -5, is held at the lower end, 0.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, FALSE), 90);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  // The window has no horizontal bar in its style, yet range values for it are kept.
  EXPECT_TRUE(SetScrollRange(w, SB_HORZ, 10, 20, FALSE));
  int mn = 0, mx = 0;
  EXPECT_TRUE(GetScrollRange(w, SB_HORZ, &mn, &mx));
  EXPECT_EQ(mn, 10);
  EXPECT_EQ(mx, 20);
  EXPECT_FALSE(GetScrollInfo(HWND(0x1234), SB_VERT, &got));

  HWND bar = make("ScrollBar", SBS_VERT, 7, "", 16, 100);
  // Like the next message, this answers with the earlier position, which is 0 both times.
  EXPECT_EQ(SendMessageA(bar, SBM_SETRANGE, 0, 50), 0);
  EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 30, FALSE), 0);
  EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 30);
  test::mouse_click_client(bar, 8, 2);  // the up arrow
  test::pump_messages();
  // A scroll bar control puts its own handle in lParam, which tells it from a window's built-in
  // bar. Only the first message is looked at, as the end of scrolling is reported too.
  auto scrolls = records(WM_VSCROLL, parent_);
  ASSERT_FALSE(scrolls.empty());
  EXPECT_EQ(LOWORD(scrolls[0].wp), SB_LINEUP);
  EXPECT_EQ(HWND(static_cast<uint32_t>(scrolls[0].lp)), bar);
}

// Copies the Edit class under a new name with a procedure that counts characters and hands
// everything on.
TEST_F(ControlTest, ClassesCanBeSuperclassed) {
  // Static, since a lambda used as a window procedure can't capture anything.
  static WNDPROC base = nullptr;
  static int seen = 0;
  WNDCLASSA wc{};
  // Starting from the class's own data keeps the extra window bytes that the original procedure
  // may need; only the procedure, name and instance are replaced.
  ASSERT_TRUE(GetClassInfoA(HINSTANCE(), "Edit", &wc));
  base = wc.lpfnWndProc;
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_CHAR) ++seen;
    return CallWindowProcA(base, w, m, wp, lp);
  };
  wc.lpszClassName = "sedit";
  wc.hInstance = HINSTANCE();
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND e = make("sedit", ES_AUTOHSCROLL, 7, "");
  SetFocus(e);
  test::type_text("ok");
  test::pump_messages();
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(text(e), "ok");
  // The answer comes from the original procedure, so the copy still behaves as an edit in a
  // dialog.
  EXPECT_EQ(SendMessageA(e, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, DLGC_HASSETSEL);
}

TEST_F(ControlTest, StaticIsTransparentUnlessNotifyAndGivesClicks) {
  HWND s = make("Static", SS_LEFT, 7, "label");
  // Transparent to the mouse: a click on a plain label goes to the window beneath. SS_NOTIFY makes
  // it take clicks itself and report them.
  EXPECT_EQ(SendMessageA(s, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageA(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  HWND n = make("Static", SS_NOTIFY, 8, "click");
  EXPECT_EQ(SendMessageA(n, WM_NCHITTEST, 0, 0), HTCLIENT);
  SendMessageA(n, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(notes(8), (std::vector<WORD>{STN_CLICKED}));
  // A text of the form "#number" names the icon by its resource number.
  HWND icon = make("Static", SS_ICON, 9, "#32512");
  EXPECT_TRUE(SendMessageA(icon, STM_GETICON, 0, 0));
}

TEST_F(ControlTest, OwnScrollBarsScrollWhenClickedAndFollowTheContents) {
  // Five rows of 13 and one pixel of border above and below, so a page is 5 items and the 20 items
  // give a range up to 19.
  HWND l = make("ListBox", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, 7, "", 120, 13 * 5 + 2);
  for (int i = 0; i < 20; ++i)
    SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(si.nPage, 5u);
  // The down arrow at the bottom of the bar, just right of the client area.
  RECT c, wr;
  GetClientRect(l, &c);
  GetWindowRect(l, &wr);
  POINT arrow = test::client_to_screen_point(l, c.right + 3, c.bottom - 3);
  // One click on the arrow moves the contents by one line, and the bar's position must follow.
  test::mouse_click(arrow.x, arrow.y);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 1);
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 1);
  // The border is drawn in the frame colour.
  HDC dc = GetWindowDC(l);
  // A window DC starts at the outer corner, frame included, so x 0 is the border itself.
  EXPECT_EQ(GetPixel(dc, 0, 5), GetSysColor(COLOR_WINDOWFRAME));
  ReleaseDC(l, dc);

  HWND e = make("Edit", ES_MULTILINE | WS_VSCROLL, 8, "", 120, 13 * 4);
  SetWindowTextA(e, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  // Eight lines with four showing can scroll down by up to 4, so 3 is taken as it is.
  SendMessageA(e, EM_LINESCROLL, 0, 3);
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 7);
  EXPECT_EQ(si.nPos, 3);
}

TEST_F(ControlTest, ClickingInTheDroppedListChoosesAndCloses) {
  HWND c = make("ComboBox", CBS_DROPDOWNLIST, 7, "", 120, 120);
  for (const char* t : {"one", "two", "three"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SetFocus(c);
  test::mouse_click_client(c, 60, 5);  // the field opens the list
  test::pump_messages();
  ASSERT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = FindWindowA("ComboLBox", nullptr);
  ASSERT_TRUE(list);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT item;
  // The list is asked where item 1 lies, so the click does not depend on the row height.
  SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  // Opening the list has reported already; from here on only the choice is logged.
  user_test::log().clear();
  test::mouse_click_client(list, 5, item.top + 2);
  test::pump_messages();
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(text(c), "two");
  std::vector<WORD> n = notes();
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_SELCHANGE), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_CLOSEUP), n.end());
  EXPECT_EQ(GetFocus(), c);  // the list took no focus or activation
}

// A bordered control with the sunken client edge (a field of a tab page)
// has three rings of frame: every one is drawn, none keeps what lay
// below the control before.
TEST_F(ControlTest, ABorderAndAClientEdgeDrawTheWholeFrame) {
  HDC pd = GetDC(parent_);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT below{0, 0, 200, 60};
  // Red is laid under the place of the control first, so any frame pixel left undrawn would show
  // it.
  FillRect(pd, &below, red);
  ReleaseDC(parent_, pd);
  HWND e = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "x", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 120, 24,
                           parent_, child_id_menu(7), HINSTANCE(), nullptr);
  UpdateWindow(e);
  POINT client{0, 0};
  ClientToScreen(e, &client);
  RECT wr;
  GetWindowRect(e, &wr);
  // One pixel of border and two of client edge.
  ASSERT_EQ(client.x - wr.left, 3);
  HDC dc = GetWindowDC(e);
  const COLORREF rings[] = {GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_3DSHADOW),
                            GetSysColor(COLOR_3DDKSHADOW)};
  for (int k = 0; k < 3; ++k) {
    // Ring k is the k-th pixel inwards, tested on the left side at row 12 and on the top side at
    // column 30, both away from the corners.
    EXPECT_EQ(GetPixel(dc, k, 12), rings[k]) << "left ring " << k;
    EXPECT_EQ(GetPixel(dc, 30, k), rings[k]) << "top ring " << k;
  }
  ReleaseDC(e, dc);
  DeleteObject(red);
}

// Without a window manager the host hands the keyboard to every window it
// shows, the dropped list too: the list stays open, the combo box keeps the
// keyboard, and the arrows and Return choose in it.
TEST_F(ControlTest, TheDroppedListStaysOpenWhenTheHostGivesItTheKeyboard) {
  HWND c = make("ComboBox", CBS_DROPDOWNLIST, 7, "", 120, 120);
  for (const char* t : {"one", "two", "three"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  // Starting from "one", a single Down must end at "two".
  SendMessageA(c, CB_SETCURSEL, 0, 0);
  SetFocus(c);
  test::mouse_click_client(c, 60, 5);
  test::pump_messages();
  HWND list = FindWindowA("ComboLBox", nullptr);
  ASSERT_TRUE(list);
  // The keyboard goes to the list and straight back, and neither move may close the list or shift
  // the focus.
  test::host_gives_keyboard(list);
  test::host_gives_keyboard(parent_);  // given back to the active window
  test::pump_messages();
  EXPECT_EQ(GetActiveWindow(), parent_);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  user_test::log().clear();
  test::key_press(VK_DOWN, true);
  test::key_press(VK_RETURN);
  test::pump_messages();
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(text(c), "two");
  std::vector<WORD> n = notes();
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_SELCHANGE), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), CBN_CLOSEUP), n.end());
}

TEST_F(ControlTest, TenThousandOwnerDrawnItemsDrawOnlyWhatShows) {
  std::vector<UINT> drawn;
  user_test::hook() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 16;
      *r = TRUE;
      return true;
    }
    if (msg == WM_DRAWITEM) {
      drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->itemID);
      *r = TRUE;
      return true;
    }
    return false;
  };
  // With LBS_HASSTRINGS the list sorts by its texts and need not ask the parent, so the hook has
  // no answer for WM_COMPAREITEM.
  HWND l = make("ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
                7, "", 120, 16 * 8);
  // Added from the last to the first, so that sorting has work to do. The zero-padded numbers make
  // row i end at index i.
  for (int i = 9999; i >= 0; --i) {
    char t[16];
    std::snprintf(t, sizeof t, "row %05d", i);
    SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  // Only the drawing caused by the selection is to be counted.
  drawn.clear();
  SendMessageA(l, LB_SETCURSEL, 5000, 0);
  UpdateWindow(l);
  ASSERT_FALSE(drawn.empty());
  EXPECT_LE(drawn.size(), 9u);  // the eight rows that show, and a part of the next
  // Item 5000 is scrolled into view, so no row far above it may be drawn.
  EXPECT_GE(*std::min_element(drawn.begin(), drawn.end()), 4992u);
  char buf[16];
  SendMessageA(l, LB_GETTEXT, 5000, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "row 05000");

  HWND c = make("ComboBox", CBS_DROPDOWNLIST | CBS_SORT, 8, "", 120, 120);
  for (int i = 0; i < 10000; ++i) {
    char t[16];
    // 37 shares no factor with 10000, so every four-digit text occurs once, and once sorted its
    // index equals its number: "0123" is at 123.
    std::snprintf(t, sizeof t, "%04d", (i * 37) % 10000);
    SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 10000);
  EXPECT_EQ(SendMessageA(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("0123")), 123);
  EXPECT_EQ(text(c), "0123");
  EXPECT_EQ(SendMessageA(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("9999")),
            9999);
}

TEST_F(ControlTest, TheParentChoosesTheBackgroundAndTextColours) {
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  // Keeps this value if the parent is not asked at all, which the check below would catch.
  COLORREF text_seen = CLR_INVALID;
  user_test::hook() = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
    if (msg != WM_CTLCOLORSTATIC) return false;
    HDC dc(static_cast<uint32_t>(wp));
    text_seen = GetTextColor(dc);  // the default the control set
    SetTextColor(dc, RGB(255, 0, 0));
    *r = static_cast<LRESULT>(yellow.v);
    return true;
  };
  HWND s = make("Static", SS_LEFT, 7, "", 40, 20);
  UpdateWindow(s);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(s, &px, &w, &h));
  // Row 10, column 20, the middle of the 40 by 20 control; it has no text that could cover the
  // point. These pixels have red in the high byte, unlike a COLORREF.
  EXPECT_EQ(px[static_cast<size_t>(w) * 10 + 20], 0xFFFF00u);
  EXPECT_EQ(text_seen, GetSysColor(COLOR_BTNTEXT));
  DeleteObject(yellow);
}

TEST_F(ControlTest, TheEditsOwnMenuPastesAndSelects) {
  HWND e = make("Edit", ES_AUTOHSCROLL, 7, "one two", 200, 20);
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, 3);
  SendMessageA(e, WM_COPY, 0, 0);
  // The caret goes to the end, and the right click at x 10 must leave it there: "one" is expected
  // after the text.
  SendMessageA(e, EM_SETSEL, 7, 7);
  // The right button opens the menu; P chooses Paste.
  int rounds = 0;
  test::set_idle_hook([&](WPARAM*) {
    // An open menu runs its own message loop, so the test gets its turn only through the idle
    // hook. The key is pressed on the first call; from the tenth on the hook answers false, so
    // that a menu that stays open does not wait for ever.
    if (rounds++ == 0) test::key_press('P');
    return rounds < 10;
  });
  test::mouse_click_client(e, 10, 5, 1);
  test::pump_messages();
  EXPECT_EQ(text(e), "one twoone");
  rounds = 0;
  test::set_idle_hook([&](WPARAM*) {
    if (rounds++ == 0) test::key_press('A');
    return rounds < 10;
  });
  SendMessageA(e, WM_CONTEXTMENU, static_cast<WPARAM>(e.v), -1);  // as from the keyboard
  // The hook refers to a local variable and must not outlive this test.
  test::set_idle_hook(nullptr);
  DWORD a = 0, b = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  // "one twoone" has 10 characters, all selected.
  EXPECT_EQ(b, 10u);
}

TEST_F(ControlTest, MultiLineEditWrapsAtBlanksWithoutHorizontalScrolling) {
  // Whatever the font: the lines hold the whole text in order, break only
  // after a blank (or at a line break), and a line never ends where its next
  // word would still have fitted.
  HWND e = make("Edit", ES_MULTILINE, 7, "", 122, 13 * 4);
  const std::string para = "the quick brown fox jumps over the lazy dog and runs far away from here";
  SetWindowTextA(e, (para + "\r\nend").c_str());
  RECT f;
  SendMessageA(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&f));
  HDC dc = GetDC(e);
  // Widths are measured in the font the edit is expected to draw with; the old font goes back
  // before the DC is released.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  auto width = [&](const std::string& t) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    return static_cast<int>(sz.cx);
  };
  LRESULT count = SendMessageA(e, EM_GETLINECOUNT, 0, 0);
  ASSERT_GT(count, 2);  // the paragraph needs more than one line at this width
  std::vector<std::string> lines;
  for (LRESULT i = 0; i < count; ++i) {
    char buf[128] = {};
    *reinterpret_cast<WORD*>(buf) = sizeof buf;
    LRESULT n = SendMessageA(e, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    lines.emplace_back(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(lines.back(), "end");
  std::string joined;
  // The last line, "end", is left out. Wrapped lines keep the blank they break after, so joining
  // them gives the paragraph back unchanged.
  for (size_t i = 0; i + 1 < lines.size(); ++i) joined += lines[i];
  EXPECT_EQ(joined, para);
  // Stops before the paragraph's last line too, as that one ends with the text and not with a
  // blank.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    const std::string& l = lines[i];
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), ' ') << i;
    // Blanks at the end may hang over the edge, so only the part before them has to fit.
    std::string trimmed = l.substr(0, l.find_last_not_of(' ') + 1);
    EXPECT_LE(width(trimmed), f.right - f.left) << l;
    std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
    // Had the next word fitted, the line was broken too early.
    EXPECT_GT(width(l + next_word), f.right - f.left) << l;
    // Line indexes follow the wrapped lines.
    LRESULT start = SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(i + 1), 0);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(start), 0), static_cast<LRESULT>(i + 1));
  }
  SelectObject(dc, old);
  ReleaseDC(e, dc);
  // A word longer than the line is cut inside; with ES_AUTOHSCROLL nothing wraps.
  SetWindowTextA(e, std::string(60, 'x').c_str());
  EXPECT_GE(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 2);
  // The same paragraph at the same width, so the flag alone makes the difference.
  HWND h = make("Edit", ES_MULTILINE | ES_AUTOHSCROLL, 8, "", 122, 13 * 4);
  SetWindowTextA(h, para.c_str());
  EXPECT_EQ(SendMessageA(h, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(ControlTest, ArrowsInADropDownFieldChooseItems) {
  HWND c = make("ComboBox", CBS_DROPDOWN, 7, "", 120, 100);
  for (const char* t : {"alpha", "beta", "gamma"})
    SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SetFocus(c);
  EXPECT_EQ(GetFocus(), GetDlgItem(c, COMBO_EDIT_ID));  // the field takes the focus
  // Nothing is selected at first, so the first Down takes "alpha" and the second "beta".
  test::key_press(VK_DOWN);
  test::key_press(VK_DOWN);
  test::pump_messages();
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(text(c), "beta");
  test::key_press(VK_F4);
  test::pump_messages();
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ControlTest, DrawingOffKeepsAListStillUntilItIsOnAgain) {
  HWND l = make("ListBox", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, "", 120, 13 * 5);
  // Painting now clears what creation left to be redrawn; otherwise the check for an empty update
  // area would fail.
  UpdateWindow(l);
  SendMessageA(l, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < 30; ++i) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  RECT u;
  EXPECT_FALSE(GetUpdateRect(l, &u, FALSE));
  SendMessageA(l, WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(GetUpdateRect(l, &u, FALSE));
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &si));
  // The items added while drawing was off count for the bar as well: 30 items, 0 to 29.
  EXPECT_EQ(si.nMax, 29);
}

TEST_F(ControlTest, BitmapStaticsAndButtonsShowTheirBitmap) {
  HDC screen = GetDC(HWND());
  HBITMAP bm = CreateCompatibleBitmap(screen, 8, 6);
  ReleaseDC(HWND(), screen);
  HDC mem = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, 8, 6};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  // The bitmap is taken out of the memory DC before the controls get it, since a bitmap can be
  // selected into only one DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
  HWND s = make("Static", SS_BITMAP | SS_CENTERIMAGE, 7, "", 20, 20);
  SendMessageA(s, STM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(bm.v));
  HWND b = make("Button", BS_PUSHBUTTON | BS_BITMAP, 8, "", 30, 20);
  // make() places both at 5,5, where the button would cover the static.
  MoveWindow(b, 60, 5, 30, 20, TRUE);  // beside the static
  SendMessageA(b, BM_SETIMAGE, IMAGE_BITMAP, static_cast<LPARAM>(bm.v));
  UpdateWindow(s);
  UpdateWindow(b);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(s, &px, &w, &h));
  EXPECT_EQ(px[static_cast<size_t>(w) * 10 + 10], 0xFF0000u);  // centred: 6..13 across, 7..12 down
  EXPECT_NE(px[static_cast<size_t>(w) * 2 + 2], 0xFF0000u);
  ASSERT_TRUE(test::window_pixels(b, &px, &w, &h));
  // Centred in 30 by 20, the 8 by 6 bitmap covers 11 to 18 across and 7 to 12 down.
  EXPECT_EQ(px[static_cast<size_t>(w) * 10 + 15], 0xFF0000u);
  EXPECT_EQ(SendMessageA(b, BM_GETIMAGE, IMAGE_BITMAP, 0), static_cast<LRESULT>(bm.v));
  // The controls still use the bitmap, so they go first.
  DestroyWindow(s);
  DestroyWindow(b);
  DeleteObject(bm);
  DeleteObject(red);
}

TEST_F(ControlTest, TooltipKeepsToolsTextsAndShowsWhenTracked) {
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 80, 20,
                             parent_, HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(tip);
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  // A tracking tool shows when the program says so and where it says so, not by the pointer.
  ti.uFlags = TTF_TRACK;
  ti.hwnd = parent_;
  ti.uId = 5;
  ti.rect = {0, 0, 10, 10};
  ti.lpszText = const_cast<LPSTR>("Play the movie");
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.uId = 6;
  // Stands for a text to be asked of the owner when it is needed, so there is none to keep yet.
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  char text[80] = "";
  TOOLINFOA q{};
  q.cbSize = sizeof q;
  // A tool is known by its window and id together. The text is copied to the buffer that lpszText
  // points to.
  q.hwnd = parent_;
  q.uId = 5;
  q.lpszText = text;
  EXPECT_TRUE(SendMessageA(tip, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&q)));
  EXPECT_STREQ(text, "Play the movie");
  // ti still describes tool 6, so the id goes back to 5 for the update and for the tracking and
  // deletion below.
  ti.uId = 5;
  ti.lpszText = const_cast<LPSTR>("Stop");
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageA(tip, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&q));
  EXPECT_STREQ(text, "Stop");
  // Screen coordinates, x in the low word and y in the high one.
  SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(100, 120));
  SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 400);
  // The automatic setting derives all delays from one value: ten times 400 for how long a tip
  // stays, a fifth of it for moving between tools.
  EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 4000);
  EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 80);
  DestroyWindow(tip);
}

// A tip shows by itself once relayed mouse moves rest on a tool for the
// initial delay: a pop-up of its own below the pointer, sized to its text,
// taken down by leaving the tool, a click (not again until another tool)
// and the automatic pop, and shown quickly when the pointer moves on to
// another tool while it is up.
TEST_F(ControlTest, TooltipShowsItselfWhereThePointerRests) {
  // Asked for as the program does: no WS_POPUP, owned by the main window.
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", TTS_ALWAYSTIP, -20, -20, 10, 10, parent_,
                             HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(tip);
  const DWORD style = static_cast<DWORD>(GetWindowLongA(tip, GWL_STYLE));
  // Without WS_POPUP a window would get a caption, so the control has to settle its own style.
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, 0u);
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = parent_;
  ti.uId = 1;
  ti.rect = {10, 10, 40, 40};
  ti.lpszText = const_cast<LPSTR>("Play the movie");
  ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.uId = 2;
  ti.rect = {40, 10, 70, 40};
  ti.lpszText = const_cast<LPSTR>("Stop");
  ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  // Moves the pointer and relays the message as well, because the tip uses both: the relayed
  // position to find the tool and the real pointer to notice that it has left.
  auto move = [&](int x, int y, UINT m = WM_MOUSEMOVE) {
    const POINT p = test::client_to_screen_point(parent_, x, y);
    test::mouse_move(p.x, p.y);
    MSG msg{};
    msg.hwnd = parent_;
    msg.message = m;
    msg.lParam = MAKELPARAM(x, y);
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    test::pump_messages();
  };
  // The test's clock is moved on instead of sleeping; pumping then lets the timers that are due
  // fire.
  auto wait = [&](DWORD ms) {
    test::advance_tick(ms);
    test::pump_messages();
  };
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_RESHOW, 100);
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 5000);

  move(20, 20);
  // One millisecond short of the initial delay. The move that follows must not restart the count,
  // so 1 more is enough.
  wait(499);
  EXPECT_FALSE(IsWindowVisible(tip));
  move(25, 22);  // moving on the same tool keeps the count
  wait(1);
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT r;
  GetWindowRect(tip, &r);
  POINT at = test::client_to_screen_point(parent_, 25, 22);  // where it last moved
  EXPECT_EQ(r.left, at.x);
  EXPECT_EQ(r.top, at.y + 20);
  const int text_px = r.right - r.left;
  EXPECT_GT(text_px, 40);  // fourteen characters and margins
  // Drawn: the info colour with dark text inside its frame.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(tip, &px, &w, &h));
  ASSERT_EQ(w, text_px);
  const COLORREF bk = GetSysColor(COLOR_INFOBK);
  // Turns the colour round, since a COLORREF has red in the low byte and the pixels have it in the
  // high one.
  const uint32_t back = (uint32_t{GetRValue(bk)} << 16) | (uint32_t{GetGValue(bk)} << 8) | GetBValue(bk);
  EXPECT_EQ(px[0], 0x000000u);  // the frame
  size_t info = 0, inked = 0;
  // Inside the one-pixel frame, each pixel that is not exactly the background counts as text.
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) (px[static_cast<size_t>(y) * w + x] == back ? info : inked)++;
  EXPECT_GT(inked, 20u);  // the text
  EXPECT_GT(info, inked);

  // On to the next tool while the tip is up: the short delay, the new text.
  move(50, 20);
  EXPECT_FALSE(IsWindowVisible(tip));
  // The short delay applies because a tip was showing when the pointer moved on.
  wait(100);
  ASSERT_TRUE(IsWindowVisible(tip));
  GetWindowRect(tip, &r);
  EXPECT_LT(r.right - r.left, text_px);  // "Stop" is shorter

  // Leaving every tool takes it down; coming back waits the whole delay.
  move(100, 100);
  EXPECT_FALSE(IsWindowVisible(tip));
  move(20, 20);
  // No tip was up on return, so 100 is not enough; with the next 400 the full 500 is reached.
  wait(100);
  EXPECT_FALSE(IsWindowVisible(tip));
  wait(400);
  EXPECT_TRUE(IsWindowVisible(tip));

  // A click takes it down for good on this tool.
  move(20, 20, WM_LBUTTONDOWN);
  EXPECT_FALSE(IsWindowVisible(tip));
  // Still the clicked tool, so even four times the delay brings nothing.
  move(21, 21);
  wait(2000);
  EXPECT_FALSE(IsWindowVisible(tip));

  // The automatic pop.
  move(50, 20);
  // Another tool ends the silence after the click, but with the full delay, as no tip was showing.
  wait(500);
  EXPECT_TRUE(IsWindowVisible(tip));
  wait(5000);
  EXPECT_FALSE(IsWindowVisible(tip));

  // Deactivated, a relayed move shows nothing; activated again with the
  // pointer resting on a tool, its tip comes without another move.
  move(100, 100);
  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  move(20, 20);
  wait(1000);
  EXPECT_FALSE(IsWindowVisible(tip));
  SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
  wait(500);
  EXPECT_TRUE(IsWindowVisible(tip));
  // A tip must not take the activation from the window in use.
  EXPECT_NE(GetActiveWindow(), tip);

  // The pointer leaving the window, with no move relayed: gone at the next
  // look at where the pointer is.
  const POINT away = test::client_to_screen_point(parent_, 500, 500);
  test::mouse_move(away.x, away.y);
  wait(100);
  EXPECT_FALSE(IsWindowVisible(tip));

  // A tool deleted under the tip takes it down.
  move(20, 20);
  wait(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  // ti was last filled for tool 2, while the pointer rests on tool 1.
  ti.uId = 1;
  SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
}

// Near the screen's bottom right corner the tip stays on the screen, above
// the pointer.
TEST_F(ControlTest, TooltipStaysOnTheScreen) {
  test::set_screen(640, 480);
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", TTS_ALWAYSTIP, 0, 0, 10, 10, parent_, HMENU(),
                             HINSTANCE(), nullptr);
  ASSERT_TRUE(tip);
  // A 40 by 20 window filling the corner of the 640 by 480 screen, so the relayed point 30,10 is
  // 630,470 on the screen.
  HWND low = top("Low", WS_POPUP | WS_VISIBLE, 600, 460, 40, 20);
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = low;
  ti.uId = 1;
  ti.rect = {0, 0, 40, 20};
  ti.lpszText = const_cast<LPSTR>("A tip too wide for the corner");
  ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  MSG msg{};
  msg.hwnd = low;
  msg.message = WM_MOUSEMOVE;
  msg.lParam = MAKELPARAM(30, 10);
  test::mouse_move(630, 470);
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  // No delay is set here, so this has to outlast the default one.
  test::advance_tick(600);
  test::pump_messages();
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.right, 640);
  // Twenty pixels below the pointer would be 490, already off the screen, so the tip has to move
  // above it.
  EXPECT_LE(r.bottom, 470);  // above the pointer at y 470
  EXPECT_GE(r.left, 0);
  DestroyWindow(tip);
  DestroyWindow(low);
}

TEST_F(ControlTest, AlignedEditsPlaceTheirTextAndTakeClicksThere) {
  // 62 pixels of field (60 for text): "abcd" is 24 pixels wide.
  struct Case {
    DWORD style;
    // Text begins one pixel in. Centred: (60 - 24) / 2 = 18. Right: 60 - 24 = 36, less one pixel,
    // gives 35.
    int left;  // where character 0 starts
  } cases[] = {{ES_LEFT, 1}, {ES_CENTER, 1 + 18}, {ES_RIGHT, 1 + 35}};
  for (const Case& c : cases) {
    HWND e = make("Edit", c.style | ES_AUTOHSCROLL, 7, "abcd", 62, 20);
    LRESULT at = SendMessageA(e, EM_POSFROMCHAR, 0, 0);
    EXPECT_EQ(GET_X_LPARAM(at), c.left) << c.style;
    // A click at the middle of the third character puts the caret after it.
    test::mouse_click_client(e, c.left + 2 * 6 + 4, 5);
    test::pump_messages();
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    // Characters are 6 wide, so the third covers 12 to 17 from the text's start. The click at 16
    // is in its right half, which puts the caret behind it, at 3.
    EXPECT_EQ(a, 3u) << c.style;
    DestroyWindow(e);
  }
}

TEST_F(ControlTest, IconStaticsDrawTheirIcon) {
  HWND s = make("Static", SS_ICON, 7, "#32514", 10, 10);  // IDI_QUESTION, sized to the icon
  RECT r;
  GetClientRect(s, &r);
  // Made 10 by 10, the static takes the icon's size instead.
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
  UpdateWindow(s);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(s, &px, &w, &h));
  uint32_t face = GetSysColor(COLOR_3DFACE);
  // Red and blue change places to match the order of the pixels.
  uint32_t face_rgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  size_t other =
      static_cast<size_t>(std::count_if(px.begin(), px.end(), [&](uint32_t p) { return p != face_rgb; }));
  EXPECT_GT(other, px.size() / 10);  // the icon's pixels, not only the background
}

TEST_F(ControlTest, AListsBarShowsOnlyWhileItemsAreHidden) {
  HWND l = make("ListBox", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 7, "", 120, 13 * 5);
  // LBS_DISABLENOSCROLL keeps the bar in place even when there is nothing to scroll.
  HWND k = make("ListBox", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL, 8, "", 120, 13 * 5);
  RECT before, after;
  GetClientRect(l, &before);
  EXPECT_FALSE(GetWindowLongA(l, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(GetWindowLongA(k, GWL_STYLE) & WS_VSCROLL);
  for (int i = 0; i < 20; ++i) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
  EXPECT_TRUE(GetWindowLongA(l, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(l, &after);
  // The bar takes its width from the client area when it appears.
  EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
  SendMessageA(l, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLongA(l, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ControlTest, SelectedEditTextIsDrawnInTheHighlightColours) {
  HWND e = make("Edit", ES_AUTOHSCROLL, 7, "WWWWWWWW", 120, 20);
  // An edit without the focus hides its selection by default, so nothing would be highlighted.
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, -1);
  UpdateWindow(e);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(e, &px, &w, &h));
  auto rgb = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  // The box the highlight covers holds letters in the highlight text colour
  // and none in the plain one.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y * w + x)] == rgb(GetSysColor(COLOR_HIGHLIGHT))) {
        // The box starts inside out, so if no highlighted pixel is found x1 stays below x0 and the
        // check after the loops stops the test.
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  ASSERT_GE(x1, x0);
  size_t light_text = 0, dark_text = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      uint32_t p = px[static_cast<size_t>(y * w + x)];
      // Each comparison adds 1 or 0. Only exact matches of the two text colours count.
      light_text += p == rgb(GetSysColor(COLOR_HIGHLIGHTTEXT));
      dark_text += p == rgb(GetSysColor(COLOR_WINDOWTEXT));
    }
  EXPECT_GT(light_text, 0u);
  EXPECT_EQ(dark_text, 0u);
}

}  // namespace
