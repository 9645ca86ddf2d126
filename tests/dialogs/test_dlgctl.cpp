// The framework's control classes, driven by the messages the system would
// send them: the calculation field's keys, the single-line field's Enter,
// the list box that passes button presses on, and the tooltip relays.
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_util.h"
#include "dialogs/dlgctl.h"
#include "dialogs/dlgitems.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user_messages.h"

namespace {

using namespace win;

// Sends raw key, mouse and dialog messages to the registered control classes and reads the outcome
// from the control's text, the messages its parent recorded, or a toolbar counter. The fixture
// resets the user state, registers the classes and makes the parent before each test. Commands
// posted by a control reach the parent only once the queue is run, so checks on them follow
// pump_posted() or a PeekMessageA loop. The constant is the extended-key bit of a key message's
// lParam, which sets the keypad's Enter apart from the main one.
constexpr LPARAM kExtended = 1 << 24;

class DlgCtl : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    // A fatal failure here makes the test body be skipped, so no test creates a control from an
    // unregistered class.
    ASSERT_TRUE(dlgctl_register_classes());
    parent_ = make_recording_parent(300, 200);
  }
  void TearDown() override { test::reset_user(); }
  std::string text(HWND w) {
    char buffer[64] = "";
    GetWindowTextA(w, buffer, sizeof buffer);
    return buffer;
  }
  // Commands from no control (the edits' own notices left out).
  std::vector<int> commands() {
    std::vector<int> ids;
    for (const ParentMessage& m : parent_messages())
      if (m.msg == WM_COMMAND && !m.lp) ids.push_back(static_cast<int>(m.wp));
    // The whole wParam is kept, so a command equals IDOK or IDCANCEL only when its high word is
    // zero.
    return ids;
  }
  // Everything but WM_COMMAND is let through, so an unexpected message of another kind changes the
  // count the list box test asserts.
  std::vector<ParentMessage> mouse() {
    std::vector<ParentMessage> out;
    for (const ParentMessage& m : parent_messages())
      if (m.msg != WM_COMMAND) out.push_back(m);
    return out;
  }
  HWND parent_{};
};

TEST_F(DlgCtl, EveryClassIsRegisteredOnItsSystemClass) {
  for (const char* name : {"calcedit", "sedit", "prompt", "buttonlistbox", "QNttBUTTON", "QNttCOMBOBOX"}) {
    HWND w = make_item(name, parent_, 10, 0, 0, 0, 50, 20);
    ASSERT_TRUE(w) << name;
    char got[32] = "";
    // The name read back must be the class's own, not that of the system class it is built on.
    GetClassNameA(w, got, sizeof got);
    EXPECT_STREQ(got, name);
  }
  EXPECT_TRUE(dlg_is_edit_class(make_item("calcedit", parent_, 11, 0, 0, 0, 50, 20)));
  EXPECT_TRUE(dlg_is_edit_class(make_item("sedit", parent_, 12, 0, 0, 0, 50, 20)));
  // The base classes' behaviour is there: a list box takes entries.
  HWND list = make_item("buttonlistbox", parent_, 13, 0, 0, 0, 50, 60);
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
  // Registering again keeps what is there.
  EXPECT_TRUE(dlgctl_register_classes());
  EXPECT_TRUE(dlg_register_tt_combobox());
}

TEST_F(DlgCtl, CalculationFieldKeys) {
  HWND calc = make_item("calcedit", parent_, 20, ES_MULTILINE | ES_WANTRETURN, 0, 0, 200, 80);
  SetFocus(calc);
  SendMessageA(calc, WM_CHAR, 'a', 1);
  // Alt+Enter: the continuation mark, then a new line.
  SendMessageA(calc, WM_SYSCHAR, '\r', 1 << 29);
  EXPECT_EQ(text(calc), "a\xAC\r\n");
  // The main Enter is typed as a new line; nothing is posted for it.
  SendMessageA(calc, WM_KEYDOWN, VK_RETURN, 1);
  SendMessageA(calc, WM_CHAR, '\r', 1);
  EXPECT_EQ(text(calc), "a\xAC\r\n\r\n");
  // Without this run of the queue, a command posted by mistake would go unseen and the next check
  // would prove nothing.
  pump_posted();
  EXPECT_TRUE(commands().empty());
  // The keypad's Enter is OK, Escape is Cancel; neither is typed.
  SendMessageA(calc, WM_KEYDOWN, VK_RETURN, 1 | kExtended);
  SendMessageA(calc, WM_CHAR, '\r', 1 | kExtended);
  SendMessageA(calc, WM_KEYDOWN, VK_ESCAPE, 1);
  SendMessageA(calc, WM_CHAR, 27, 1);
  pump_posted();
  EXPECT_EQ(commands(), (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(text(calc), "a\xAC\r\n\r\n");
  // Mnemonics go to the dialog.
  SendMessageA(calc, WM_SYSCHAR, 'x', 1 << 29);
  // Nothing is pumped after the WM_SYSCHAR, so the parent must have received it during the send
  // itself. The assertion keeps back() off an empty vector.
  ASSERT_FALSE(parent_messages().empty());
  EXPECT_EQ(parent_messages().back().msg, WM_SYSCHAR);
  EXPECT_EQ(parent_messages().back().wp, static_cast<WPARAM>('x'));
}

TEST_F(DlgCtl, CalculationFieldKeysFromTheKeyboard) {
  HWND calc = make_item("calcedit", parent_, 21, ES_MULTILINE | ES_WANTRETURN, 0, 0, 200, 80);
  SetActiveWindow(parent_);
  SetFocus(calc);
  // TranslateMessage makes the character messages out of key presses, which the previous test
  // supplied by hand. The loop also delivers what the control posts meanwhile, since it ends only
  // when the queue is empty.
  auto run = [] {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  };
  test::type_text("x");
  // Alt stays down across the Return press, so that Return arrives as a system character.
  test::key_event(VK_MENU, true);
  test::key_press(VK_RETURN);
  test::key_event(VK_MENU, false);
  run();
  EXPECT_EQ(text(calc), "x\xAC\r\n");
  test::key_press(VK_RETURN);  // the main Enter: a new line
  run();
  EXPECT_EQ(text(calc), "x\xAC\r\n\r\n");
  EXPECT_TRUE(commands().empty());
  test::keypad_press('\r');
  test::key_press(VK_ESCAPE);
  run();
  EXPECT_EQ(commands(), (std::vector<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(text(calc), "x\xAC\r\n\r\n");
}

TEST_F(DlgCtl, CalculationFieldDialogCodeAndToolbarRefresh) {
  HWND calc = make_item("calcedit", parent_, 20, ES_MULTILINE, 0, 0, 200, 80);
  // WM_GETDLGCODE carries the pending message in lParam, so the control can answer according to
  // the key being asked about.
  MSG enter{calc, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  const LRESULT code = SendMessageA(calc, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter));
  EXPECT_EQ(code & DLGC_HASSETSEL, 0);  // the focus never selects all of it
  EXPECT_NE(code & DLGC_WANTALLKEYS, 0);
  // The counter is compared with its value here, so refreshes counted earlier don't matter.
  const int before = tbar_stale_count();
  // A release with another queued refreshes nothing yet.
  PostMessageA(calc, WM_KEYUP, 'B', 0);
  SendMessageA(calc, WM_KEYUP, 'A', 0);
  EXPECT_EQ(tbar_stale_count(), before);
  pump_posted();
  EXPECT_EQ(tbar_stale_count(), before + 1);
  SendMessageA(calc, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(tbar_stale_count(), before + 2);
}

TEST_F(DlgCtl, SingleLineFieldEnterActsAsAButton) {
  HWND field = make_item("sedit", parent_, 30, 0, 0, 0, 200, 20);
  MSG key{field, WM_KEYDOWN, 'A', 1, 0, {}};
  EXPECT_EQ(SendMessageA(field, WM_GETDLGCODE, 'A', reinterpret_cast<LPARAM>(&key)) & DLGC_WANTALLKEYS, 0);
  pump_posted();
  EXPECT_TRUE(commands().empty());
  // For Enter the query itself has a side effect: it claims the key and posts the notice. The
  // query for A above does neither.
  MSG enter{field, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  EXPECT_NE(
      SendMessageA(field, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS, 0);
  pump_posted();
  ASSERT_FALSE(parent_messages().empty());
  EXPECT_EQ(parent_messages().back().msg, WM_COMMAND);
  EXPECT_EQ(parent_messages().back().wp, MAKEWPARAM(DLG_SEDIT_ENTER_ITEM, DLG_SEDIT_ENTER_NOTIFY));
  EXPECT_EQ(parent_messages().back().lp, static_cast<LPARAM>(field.v));
}

TEST_F(DlgCtl, ButtonListBoxPassesPressesInTheDialogsTerms) {
  HWND list = make_item("buttonlistbox", parent_, 40, 0, 30, 40, 100, 80);
  // The list stands at (30, 40) in the parent, so its point (5, 6) becomes (35, 46) and (7, 8)
  // becomes (37, 48).
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(7, 8));
  SendMessageA(list, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9));  // moves stay its own
  const std::vector<ParentMessage> seen = mouse();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(seen[0].lp, MAKELPARAM(35, 46));
  EXPECT_EQ(seen[1].msg, WM_LBUTTONUP);
  EXPECT_EQ(seen[1].lp, MAKELPARAM(37, 48));
}

// Answers false when there is no manager, so it can be called before startup or after shutdown.
bool overriding() {
  return tt_manager() && (tt_manager()->flags() & TooltipManager::Override);
}
// -1 means no move has arrived, 0 a move without the override flag, 1 a move with it.
int g_relays_open_seen = -1;
// The flag has to be sampled while the dialog handles the move, because it is cleared again by the
// time SendMessageA returns to the test.
LRESULT relay_watch_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEMOVE) g_relays_open_seen = overriding() ? 1 : 0;
  return recording_parent_proc(w, msg, wp, lp);
}

TEST_F(DlgCtl, TooltipControlsRelayMouseMovesToTheDialog) {
  ASSERT_EQ(tt_startup(), 0);
  WNDCLASSA wc{};
  wc.lpfnWndProc = relay_watch_proc;
  wc.lpszClassName = "DlgTestRelayWatch";
  RegisterClassA(&wc);
  HWND dialog = CreateWindowExA(0, "DlgTestRelayWatch", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, HWND(),
                                HMENU(), HINSTANCE(), nullptr);
  for (const char* cls : {"QNttBUTTON", "QNttCOMBOBOX"}) {
    // Drops what the previous pass left, so that exactly one message is expected below.
    parent_messages().clear();
    g_relays_open_seen = -1;
    HWND control = make_item(cls, dialog, 50, 0, 20, 10, 80, 24);
    // With the control at (20, 10), the point (3, 4) reaches the dialog as (23, 14).
    SendMessageA(control, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    ASSERT_EQ(parent_messages().size(), 1u) << cls;
    EXPECT_EQ(parent_messages()[0].lp, MAKELPARAM(23, 14)) << cls;
    EXPECT_EQ(g_relays_open_seen, 1) << cls;  // the tip stays the control's while the dialog sees it
    EXPECT_FALSE(overriding()) << cls;        // and goes back after
    DestroyWindow(control);
  }
  tt_shutdown();
}

}  // namespace
