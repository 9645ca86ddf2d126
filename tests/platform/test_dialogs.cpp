// The dialog manager on compiled templates, driven by keys on the headless
// backend: the tab and group orders, the default button, Escape,
// mnemonics, the modal loop and the item helpers.
#include <gtest/gtest.h>

#include <vector>

#include "test_user_util.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/gdi_text.h"
#include "win/resource.h"

namespace {

using namespace win;

// Opens dialogs from compiled templates, drives them with made-up keys and checks the focus, the
// button styles and the commands sent. DialogTest makes the owner window and empties the shared
// event list, which CALLBACK_proc fills before it ends the dialog on OK or Cancel. For a modeless
// dialog, key and alt make the input and run works through the queue, so a test can check the
// outcome straight after. A modal dialog blocks in its own loop, so there an idle hook supplies
// the keys, and it has to be removed before the locals it refers to are gone.
struct Event {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
// The list is made on first use and outlives each test, which is why SetUp clears it.
std::vector<Event>& events() {
  static std::vector<Event> e;
  return e;
}

// Records first and acts second, so the command that ends the dialog is in the list too.
INT_PTR CALLBACK_proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG || msg == WM_COMMAND) events().push_back({msg, wp, lp});
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) && HIWORD(wp) == BN_CLICKED) {
    // OK gives 100 plus the length of the text in item 11, so the result proves that the typed
    // text was there when the dialog ended.
    EndDialog(d, LOWORD(wp) == IDOK ? 100 + GetWindowTextLengthA(GetDlgItem(d, 11)) : IDCANCEL);
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets the dialog manager place the focus; FALSE for the rest leaves them
  // to its default handling.
  return msg == WM_INITDIALOG;
}

class DialogTest : public user_test::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    events().clear();
    owner_ = top("Owner");
    ShowWindow(owner_, SW_SHOW);
  }
  HWND open() {
    // The 42 comes back as the lParam of WM_INITDIALOG.
    HWND d = CreateDialogParamA(HINSTANCE(), MAKEINTRESOURCE(300), owner_, CALLBACK_proc, 42);
    EXPECT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    return d;
  }
  // The loop of a modeless dialog.
  void run(HWND d) {
    MSG m;
    // PeekMessageA returns FALSE on an empty queue, so this ends where GetMessageA would wait for
    // more input. A message that IsDialogMessageA has taken must not be dispatched again, or a Tab
    // would move the focus and reach the control as well.
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
      if (!IsDialogMessageA(d, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
  }
  void key(UINT vk, HWND d) {
    test::key_press(vk);
    run(d);
  }
  // The letter falls between the press and the release of Alt. Letter key codes equal the capital
  // letters, so callers pass 'B', not 'b'.
  void alt(char c, HWND d) {
    test::key_event(VK_MENU, true);
    test::key_press(static_cast<UINT>(c));
    test::key_event(VK_MENU, false);
    run(d);
  }
  // Gives the wParams in the order they came: the item id in the low word, the notification code
  // in the high word.
  std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    for (const Event& e : events())
      if (e.msg == WM_COMMAND) out.push_back(e.wp);
    return out;
  }
  HWND owner_;
};

TEST_F(DialogTest, InitDialogGetsTheValueAndFocusGoesToTheFirstTabStop) {
  HWND d = open();
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events()[0].msg, WM_INITDIALOG);
  EXPECT_EQ(events()[0].lp, 42);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 11));
  char cls[32];
  GetClassNameA(d, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  char title[32];
  GetWindowTextA(d, title, sizeof title);
  EXPECT_STREQ(title, "Test Dialog");
  // Item 10 is the first child, yet the focus went to 11, so an item that is no tab stop was
  // passed over.
  EXPECT_EQ(GetWindow(d, GW_CHILD), GetDlgItem(d, 10));  // template order
}

TEST_F(DialogTest, TabAndShiftTabWalkTheTabStopsAndWrap) {
  HWND d = open();
  // Starts from item 11. Item 14 is left out: it shares a radio group with 13 and is reached with
  // the arrows. The last step, from 2 to 11, is the wrap.
  const int forward[] = {12, 13, 15, 1, 2, 11};
  for (int id : forward) {
    key(VK_TAB, d);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, id)) << "to " << id;
  }
  // Shift has to stay down while key() runs the loop, as the direction is decided when the Tab is
  // handled. The later run clears the release from the queue.
  test::key_event(VK_SHIFT, true);
  key(VK_TAB, d);
  test::key_event(VK_SHIFT, false);
  run(d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 2));
}

TEST_F(DialogTest, EnterPressesTheDefaultOrTheFocusedButtonAndEscapeCancels) {
  HWND d = open();
  key(VK_RETURN, d);  // from the edit: the default button
  // With TRUE as lParam the wParam is the window to focus, not a direction. Unlike a bare
  // SetFocus, this message also brings the default button up to date.
  SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, 2).v), TRUE);
  key(VK_RETURN, d);  // the focused push button
  SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, 11).v), TRUE);
  key(VK_ESCAPE, d);
  std::vector<WPARAM> want = {MAKEWPARAM(IDOK, BN_CLICKED), MAKEWPARAM(IDCANCEL, BN_CLICKED),
                              MAKEWPARAM(IDCANCEL, BN_CLICKED)};
  std::vector<WPARAM> got;
  // Leaves out other notifications, so that only the three key presses are compared: OK from the
  // edit, Cancel from the focused button, Cancel from Escape.
  for (WPARAM c : commands())
    if (LOWORD(c) == IDOK || LOWORD(c) == IDCANCEL) got.push_back(c);
  EXPECT_EQ(got, want);
}

TEST_F(DialogTest, TheFocusedPushButtonLooksDefaultUntilFocusLeaves) {
  HWND d = open();
  HWND ok = GetDlgItem(d, 1), cancel = GetDlgItem(d, 2);
  EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELONG(1, DC_HASDEFID));
  SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(cancel.v), TRUE);
  // The button's kind is a value in the low style bits, not a flag, so it is masked out and
  // compared whole.
  EXPECT_EQ(GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
  // An edit is no push button, so the look goes back to the button with the default id.
  SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, 11).v), TRUE);
  EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
  // A new default id moves the look and what Enter presses.
  SendMessageA(d, DM_SETDEFID, 2, 0);
  EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELONG(2, DC_HASDEFID));
  key(VK_RETURN, d);
  std::vector<WPARAM> c = commands();
  // Searches the list rather than comparing all of it, because the edit and the buttons may send
  // other notifications.
  EXPECT_NE(std::find(c.begin(), c.end(), MAKEWPARAM(IDCANCEL, BN_CLICKED)), c.end());
  EXPECT_EQ(std::find(c.begin(), c.end(), MAKEWPARAM(IDOK, BN_CLICKED)), c.end());
}

TEST_F(DialogTest, MnemonicsClickButtonsAndStaticsPassTheFocusOn) {
  HWND d = open();
  alt('B', d);
  EXPECT_EQ(IsDlgButtonChecked(d, 12), BST_CHECKED);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 12));
  // back() on an empty vector is undefined, so the test has to stop here if nothing was sent.
  ASSERT_FALSE(commands().empty());
  EXPECT_EQ(commands().back(), MAKEWPARAM(12, BN_CLICKED));
  alt('N', d);  // "&Name:" is a static: the edit after it gets the focus
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 11));
  alt('R', d);
  EXPECT_EQ(IsDlgButtonChecked(d, 14), BST_CHECKED);
  // Without Alt, a letter on a button is a mnemonic too; in an edit it is typed.
  SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, 1).v), TRUE);
  key('L', d);
  EXPECT_EQ(IsDlgButtonChecked(d, 13), BST_CHECKED);
  // Checking 13 clears 14, since both are automatic radio buttons of one group.
  EXPECT_EQ(IsDlgButtonChecked(d, 14), BST_UNCHECKED);
}

TEST_F(DialogTest, ArrowsMoveWithinTheGroupAndCheckAutoRadioButtons) {
  HWND d = open();
  // The arguments are the first and last id of the group and then the one to check.
  CheckRadioButton(d, 13, 14, 13);
  SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, 13).v), TRUE);
  key(VK_DOWN, d);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 14));
  EXPECT_EQ(IsDlgButtonChecked(d, 14), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 13), BST_UNCHECKED);
  key(VK_DOWN, d);  // the group wraps
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 13));
}

TEST_F(DialogTest, TypingGoesToTheEditWithItsNotifications) {
  HWND d = open();
  // No focus call is needed: open() leaves the focus in item 11, the edit.
  ASSERT_TRUE(test::type_text("Hello"));
  run(d);
  char text[32];
  EXPECT_EQ(GetDlgItemTextA(d, 11, text, sizeof text), 5u);
  EXPECT_STREQ(text, "Hello");
  int changes = 0;
  for (WPARAM c : commands())
    if (c == MAKEWPARAM(11, EN_CHANGE)) ++changes;
  // One EN_CHANGE for each letter: five for "Hello".
  EXPECT_EQ(changes, 5);
}

TEST_F(DialogTest, ModalLoopDisablesTheOwnerAndReturnsTheResult) {
  std::vector<bool> owner_enabled;
  int step = 0;
  // Called when the modal loop has nothing left to do. Round 0 types and round 1 presses Enter, so
  // the letters are already in the edit when OK reads its length. The count keeps a dialog that
  // does not close from being fed without end.
  test::set_idle_hook([&](WPARAM*) {
    // Taken inside the loop, the only time at which the owner is expected to be disabled.
    owner_enabled.push_back(IsWindowEnabled(owner_) != FALSE);
    if (step == 0) test::type_text("abc");
    if (step == 1) test::key_press(VK_RETURN);
    return ++step < 10;
  });
  INT_PTR r = DialogBoxParamA(HINSTANCE(), MAKEINTRESOURCE(300), owner_, CALLBACK_proc, 0);
  test::set_idle_hook(nullptr);
  EXPECT_EQ(r, 103);  // 100 + the length typed
  ASSERT_FALSE(owner_enabled.empty());
  EXPECT_FALSE(owner_enabled[0]);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  // There is no template 999. The failure gives -1 and must not leave the owner disabled.
  EXPECT_EQ(DialogBoxParamA(HINSTANCE(), MAKEINTRESOURCE(999), owner_, CALLBACK_proc, 0), -1);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, DialogUnitsFollowTheTemplateFont) {
  HWND d = open();
  // The dialog's font is the template's face at its size; the units are
  // its cell height and the rounded average width of the 52 letters.
  HFONT font(static_cast<uint32_t>(SendMessageA(d, WM_GETFONT, 0, 0)));
  ASSERT_TRUE(font);
  HDC dc = GetDC(d);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  SIZE letters{};
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  char face[32] = "";
  GetTextFaceA(dc, sizeof face, face);
  // The old font goes back in before the context is released, so the dialog's font is not left
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(d, dc);
  EXPECT_STREQ(face, "Helv");
  // Dividing the width of 52 letters by 26 gives twice the average; adding 1 and halving rounds
  // it. A width of 338 gives 13, then 14 / 2 = 7, for an average of 6.5.
  int bx = (letters.cx / 26 + 1) / 2, by = tm.tmHeight;
  // Scales v by n / dd and rounds to the nearest, halves upwards: md(190, 7, 4) is 1332 / 4 = 333
  // for an exact 332.5.
  auto md = [](int v, int n, int dd) { return (v * n + dd / 2) / dd; };
  // 4 by 8 dialog units are one base unit each way, so the mapped corner is the base units
  // themselves.
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(d, &r));
  EXPECT_EQ(r.right, bx);
  EXPECT_EQ(r.bottom, by);
  // Each edge is mapped on its own, rounded: OK at (140, 60) sized 50 by 14.
  RECT ok;
  GetWindowRect(GetDlgItem(d, 1), &ok);
  POINT at{ok.left, ok.top};
  ScreenToClient(d, &at);
  EXPECT_EQ(at.x, md(140, bx, 4));
  EXPECT_EQ(at.y, md(60, by, 8));
  EXPECT_EQ(ok.right - ok.left, md(190, bx, 4) - md(140, bx, 4));
  // The height is the difference of two rounded edges, not a rounded 14. With by = 13 that is 120
  // - 98 = 22, while md(14, 13, 8) would give 23.
  EXPECT_EQ(ok.bottom - ok.top, md(74, by, 8) - md(60, by, 8));
  RECT c;
  GetClientRect(d, &c);
  EXPECT_EQ(c.right, md(200, bx, 4));
  EXPECT_EQ(c.bottom, md(100, by, 8));
  // The controls were given the dialog's font.
  EXPECT_EQ(SendDlgItemMessageA(d, 11, WM_GETFONT, 0, 0), static_cast<LRESULT>(font.v));
  // This call takes no dialog, so its answer does not depend on the template's font: 8 wide in the
  // low word, 16 high in the high word.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
}

TEST_F(DialogTest, ItemIntegersAndTexts) {
  HWND d = open();
  // Spaces around the number are allowed, other characters after it are not. The range follows
  // is_signed: 2147483648 is one too many when signed, 4294967295 still fits when unsigned, and a
  // minus sign is refused there. A refused text gives 0.
  struct Case {
    const char* text;
    BOOL is_signed;
    BOOL ok;
    UINT value;
  } cases[] = {
      {"42", TRUE, TRUE, 42},         {"  -7 ", TRUE, TRUE, static_cast<UINT>(-7)},
      {"-7", FALSE, FALSE, 0},        {"12a", TRUE, FALSE, 0},
      {"", TRUE, FALSE, 0},           {"4294967295", FALSE, TRUE, 4294967295u},
      {"2147483648", TRUE, FALSE, 0}, {"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  for (const Case& c : cases) {
    SetDlgItemTextA(d, 11, c.text);
    // Neither TRUE nor FALSE, so a call that never writes the flag fails the comparison.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(d, 11, &ok, c.is_signed), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(d, 11, static_cast<UINT>(-12), TRUE);
  char t[16];
  GetDlgItemTextA(d, 11, t, sizeof t);
  EXPECT_STREQ(t, "-12");
  // The answer is the index of the new entry, 0 in a list that was empty.
  EXPECT_EQ(SendDlgItemMessageA(d, 15, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 77, LB_GETCOUNT, 0, 0), 0);  // no such item
  EXPECT_FALSE(GetDlgItem(d, 77));
}

TEST_F(DialogTest, ExtendedTemplateWithAClassNamedControlAndACombo) {
  HWND d = CreateDialogParamA(HINSTANCE(), MAKEINTRESOURCE(301), owner_, CALLBACK_proc, 0);
  ASSERT_TRUE(d);
  HWND combo = GetDlgItem(d, 20);
  ASSERT_TRUE(combo);
  EXPECT_FALSE(GetWindowLongA(combo, GWL_STYLE) & WS_TABSTOP);
  char cls[32];
  GetClassNameA(combo, cls, sizeof cls);
  EXPECT_STREQ(cls, "ComboBox");
  ShowWindow(d, SW_SHOW);  // the focus goes in when the dialog is activated
  // The combo is no tab stop, so the focus goes to item 1.
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 1));
  DestroyWindow(d);
  // Destroying the dialog takes its child windows with it.
  EXPECT_FALSE(IsWindow(combo));
}

// Enter and Escape in a dropped list close the list only: the choice is
// kept, the dialog stays. With the list closed they press OK and Cancel.
TEST_F(DialogTest, EnterAndEscapeInADroppedListCloseOnlyTheList) {
  HWND d = CreateDialogParamA(HINSTANCE(), MAKEINTRESOURCE(301), owner_, CALLBACK_proc, 0);
  ASSERT_TRUE(d);
  ShowWindow(d, SW_SHOW);
  HWND combo = GetDlgItem(d, 20);
  for (const char* t : {"one", "two"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SetFocus(combo);
  // Reads the whole event list anew at each call. Nothing clears the list during the test, so a
  // stray OK or Cancel from an earlier key would still be seen later.
  auto ok_cancel = [&] {
    std::vector<WPARAM> out;
    for (WPARAM c : commands())
      if (LOWORD(c) == IDOK || LOWORD(c) == IDCANCEL) out.push_back(c);
    return out;
  };
  for (UINT vk : {VK_RETURN, VK_ESCAPE}) {
    // Opened again in each round, since the key of the round before has closed it.
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    key(vk, d);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) << vk;
    EXPECT_TRUE(ok_cancel().empty()) << vk;
    EXPECT_EQ(GetFocus(), combo) << vk;
  }
  // The same key with the list closed now reaches the dialog, and exactly one Cancel is expected
  // over the whole test.
  key(VK_ESCAPE, d);
  EXPECT_EQ(ok_cancel(), std::vector<WPARAM>{MAKEWPARAM(IDCANCEL, BN_CLICKED)});
  DestroyWindow(d);
}

}  // namespace

namespace {

// Templates from outside: every prefix of a real template is refused
// without reading past it; the whole one makes the dialog.
TEST_F(DialogTest, TruncatedTemplatesAreRefused) {
  for (WORD id : {300, 301}) {
    HRSRC res = FindResourceA(HMODULE(), MAKEINTRESOURCE(id), RT_DIALOG);
    ASSERT_TRUE(res);
    DWORD size = SizeofResource(HMODULE(), res);
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(HMODULE(), res)));
    ASSERT_TRUE(p);
    // Starts at 0, where the buffer is empty and data() may be null, and stops one byte short of
    // the full template.
    for (DWORD k = 0; k < size; ++k) {
      std::vector<BYTE> part(p, p + k);  // a copy of its own, so that a read past it is caught
      HWND d = test::create_dialog_from_bytes(part.data(), part.size(), owner_);
      EXPECT_FALSE(d) << id << " cut at " << k;
      if (d) DestroyWindow(d);
    }
    // The full template, copied the same way, must work; this shows that the refusals came from
    // the cut and not from the copying.
    std::vector<BYTE> whole(p, p + size);
    HWND d = test::create_dialog_from_bytes(whole.data(), whole.size(), owner_);
    EXPECT_TRUE(d) << id;
    DestroyWindow(d);
  }
}

INT_PTR focus_proc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetFocus(GetDlgItem(d, 12));
    // TRUE would let the dialog manager move the focus to the first tab stop, item 11.
    return FALSE;  // the procedure chose the focus itself
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) EndDialog(d, IDCANCEL);
  return FALSE;
}

TEST_F(DialogTest, AFocusChosenInInitDialogIsKept) {
  int focused_id = -1;
  int rounds = 0;
  // Serves the DialogBoxParamA call below. Its first round notes the focused item before Escape is
  // pressed, because the window is gone once the call returns.
  test::set_idle_hook([&](WPARAM*) {
    if (rounds == 0) {
      focused_id = GetDlgCtrlID(GetFocus());
      test::key_press(VK_ESCAPE);
    }
    return ++rounds < 10;
  });
  HWND d = CreateDialogParamA(HINSTANCE(), MAKEINTRESOURCE(300), owner_, focus_proc, 0);
  ShowWindow(d, SW_SHOW);
  // Showing the dialog activates it, and that must not move the focus to the first tab stop
  // either.
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 12));
  DestroyWindow(d);
  EXPECT_EQ(DialogBoxParamA(HINSTANCE(), MAKEINTRESOURCE(300), owner_, focus_proc, 0), IDCANCEL);
  test::set_idle_hook(nullptr);
  EXPECT_EQ(focused_id, 12);
}

}  // namespace
