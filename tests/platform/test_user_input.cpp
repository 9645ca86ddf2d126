// Keyboard and mouse input: key messages and their lParam, the key state,
// the numeric keypad and Num Lock, translation to characters with the us and
// us-intl layouts, and mouse routing, clicks and activation.
#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

// Input injected by a test stays queued until something pumps it. A test therefore injects keys or
// mouse events first and then calls chars(), text() or keys(), which pump, filter the recorded
// messages and empty the log. Two of these calls in a row share nothing: what the first one read
// is gone for the second.
class InputTest : public UserTest {
 protected:
  HWND w;
  void SetUp() override {
    UserTest::SetUp();
    w = top("in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    // Creating and showing the window produces messages of its own; they are drained and forgotten
    // so that the tests count from an empty log.
    test::pump_messages();
    log().clear();
  }
  // Translates and dispatches what is queued; the characters that arrived.
  std::vector<std::pair<UINT, unsigned char>> chars() {
    test::pump_messages();
    std::vector<std::pair<UINT, unsigned char>> out;
    // Dead and system characters are kept together with their message number, so a test can tell a
    // pending accent or an Alt character from ordinary text. The wParam is cut to a byte, which
    // makes a code such as 0xE9 compare as unsigned.
    for (const Rec& r : log())
      if (r.msg == WM_CHAR || r.msg == WM_SYSCHAR || r.msg == WM_DEADCHAR || r.msg == WM_SYSDEADCHAR)
        out.push_back({r.msg, static_cast<unsigned char>(r.wp)});
    log().clear();
    return out;
  }
  // Keeps WM_CHAR alone, so an accent still waiting and Alt characters don't show up in the
  // string, yet they are removed from the log all the same.
  std::string text() {
    std::string s;
    for (auto& [m, c] : chars())
      if (m == WM_CHAR) s += static_cast<char>(c);
    return s;
  }
  // The range runs from 0x100 to 0x105 and has two character messages in its middle, 0x102 and
  // 0x103, which are filtered out. What remains is key-down, key-up and their two system forms.
  std::vector<Rec> keys() {
    test::pump_messages();
    std::vector<Rec> out;
    for (const Rec& r : log())
      if (r.msg >= WM_KEYDOWN && r.msg <= WM_SYSKEYUP && r.msg != WM_CHAR && r.msg != WM_DEADCHAR)
        out.push_back(r);
    log().clear();
    return out;
  }
};

// LPARAM is signed and can be wider than 32 bits, so a key-up with bit 31 set could be
// sign-extended. Cutting it to 32 unsigned bits lets it compare with a constant such as
// 0xC01E0001.
uint32_t lp32(const Rec& r) {
  return static_cast<uint32_t>(r.lp);
}

}  // namespace

TEST_F(InputTest, KeyMessagesHaveTheWindowsLParamLayout) {
  test::key_event('A', true);
  test::key_event('A', true);  // auto-repeat
  test::key_event('A', false);
  auto k = keys();
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].msg, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(k[0].hwnd, w);
  EXPECT_EQ(k[0].wp, 'A');
  // The low word is the repeat count, 1, and bits 16 to 23 hold the scan code, 0x1E for A.
  EXPECT_EQ(lp32(k[0]), 0x001E0001u);
  // Bit 30 says that the key was already down, which is how a repeat differs from a first press:
  // 0x001E0001 + 0x40000000.
  EXPECT_EQ(lp32(k[1]), 0x401E0001u);
  EXPECT_EQ(k[2].msg, static_cast<UINT>(WM_KEYUP));
  // A release sets bit 30 (was down) and bit 31 (going up), hence the leading C.
  EXPECT_EQ(lp32(k[2]), 0xC01E0001u);

  // Alt makes system keys, with the context bit.
  test::key_event(VK_MENU, true);
  test::key_press('X');
  test::key_event(VK_MENU, false);
  k = keys();
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[0].msg, static_cast<UINT>(WM_SYSKEYDOWN));
  // 0x20000000 is the context bit, 29, and 0x38 the scan code of Alt.
  EXPECT_EQ(lp32(k[0]), 0x20380001u);
  EXPECT_EQ(k[1].msg, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_TRUE(lp32(k[1]) & (1u << 29));
  EXPECT_EQ(k[2].msg, static_cast<UINT>(WM_SYSKEYUP));
  EXPECT_EQ(k[3].msg, static_cast<UINT>(WM_SYSKEYUP));
  // By the time Alt comes up it no longer counts as held: bits 31 and 30 are set and bit 29 is
  // clear, though the message is still a system one.
  EXPECT_EQ(lp32(k[3]), 0xC0380001u);

  // F10 is a system key even without Alt. Three presses give six messages, so the key-downs are at
  // 0, 2 and 4.
  test::key_press(VK_F10);
  test::key_press(VK_CONTROL, true);  // right Ctrl
  test::key_press(VK_HOME);           // the dedicated key
  k = keys();
  ASSERT_EQ(k.size(), 6u);
  EXPECT_EQ(k[0].msg, static_cast<UINT>(WM_SYSKEYDOWN));
  // The right Ctrl arrives under the general key code; the extended bit, 24, is what tells it from
  // the left one.
  EXPECT_EQ(k[2].wp, VK_CONTROL);
  EXPECT_TRUE(lp32(k[2]) & (1u << 24));
  EXPECT_EQ(k[4].wp, VK_HOME);
  EXPECT_TRUE(lp32(k[4]) & (1u << 24));
}

TEST_F(InputTest, KeypadFollowsNumLockWithoutTheExtendedFlag) {
  // One keypad key with the virtual key it gives while Num Lock is off and while it is on.
  struct Case {
    char key;
    UINT off;
    UINT on;
  };
  const Case cases[] = {
      {'0', VK_INSERT, VK_NUMPAD0}, {'1', VK_END, VK_NUMPAD1},   {'2', VK_DOWN, VK_NUMPAD2},
      {'3', VK_NEXT, VK_NUMPAD3},   {'4', VK_LEFT, VK_NUMPAD4},  {'5', VK_CLEAR, VK_NUMPAD5},
      {'6', VK_RIGHT, VK_NUMPAD6},  {'7', VK_HOME, VK_NUMPAD7},  {'8', VK_UP, VK_NUMPAD8},
      {'9', VK_PRIOR, VK_NUMPAD9},  {'.', VK_DELETE, VK_DECIMAL}};
  // The first loop compares with the off column, so it depends on the light being off at the
  // start.
  ASSERT_FALSE(GetKeyState(VK_NUMLOCK) & 1);
  for (const Case& c : cases) {
    test::keypad_press(c.key);
    auto k = keys();
    ASSERT_EQ(k.size(), 2u) << c.key;
    EXPECT_EQ(k[0].wp, c.off) << c.key;
    EXPECT_FALSE(lp32(k[0]) & (1u << 24)) << c.key;
  }
  test::key_press(VK_NUMLOCK);
  // Called for its side effect: it pumps the lock key's own messages, which updates the key state,
  // and drops them from the log.
  keys();
  EXPECT_TRUE(GetKeyState(VK_NUMLOCK) & 1);
  for (const Case& c : cases) {
    test::keypad_press(c.key);
    // keys() would clear the log and lose the character, so this loop pumps and reads the records
    // itself, then clears them at its end.
    test::pump_messages();
    auto k = records(WM_KEYDOWN, w);
    ASSERT_EQ(k.size(), 1u) << c.key;
    EXPECT_EQ(k[0].wp, c.on) << c.key;
    EXPECT_FALSE(lp32(k[0]) & (1u << 24)) << c.key;
    auto ch = records(WM_CHAR, w);
    ASSERT_EQ(ch.size(), 1u) << c.key;
    EXPECT_EQ(ch[0].wp, static_cast<WPARAM>(c.key)) << c.key;
    log().clear();
  }
  // The dedicated Page Down key is extended whatever Num Lock says.
  test::key_press(VK_NEXT);
  auto k = keys();
  EXPECT_EQ(k[0].wp, VK_NEXT);
  EXPECT_TRUE(lp32(k[0]) & (1u << 24));
}

TEST_F(InputTest, KeyStateFollowsTheMessagesTakenAndTogglesLocks) {
  test::key_event(VK_SHIFT, true);
  // The high bit means down and makes the SHORT negative. The async state changes with the input
  // itself, while GetKeyState changes as the thread takes the messages.
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not taken from the queue yet
  test::pump_messages();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  // A Shift injected without a side counts as the left one.
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  test::key_event(VK_SHIFT, false);
  test::pump_messages();
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);

  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  test::key_press(VK_CAPITAL);
  test::pump_messages();
  // The low bit is the toggle. It flips on the press and stays after the release, so one full
  // press leaves it at 1 and the next returns it to 0.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  test::key_press(VK_CAPITAL);
  test::key_press(VK_SCROLL);
  test::pump_messages();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 1);

  BYTE state[256];
  GetKeyboardState(state);
  EXPECT_EQ(state[VK_SCROLL] & 1, 1);
  // The whole table is read, changed in one entry and written back, so the other keys keep their
  // state. Num Lock is now on without any key message.
  state[VK_NUMLOCK] = 1;
  SetKeyboardState(state);
  EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
  log().clear();
  test::keypad_press('7');
  EXPECT_EQ(keys()[0].wp, VK_NUMPAD7);  // the keypad follows the new light
}

TEST_F(InputTest, TranslateMakesCharactersFromLettersShiftCapsCtrlAndAlt) {
  test::key_press('A');
  test::key_event(VK_SHIFT, true);
  test::key_press('A');
  test::key_press('1');
  test::key_press(VK_OEM_7);
  test::key_event(VK_SHIFT, false);
  test::key_press(VK_OEM_7);
  test::key_press(VK_SPACE);
  // In order: A, Shift+A, Shift+1, Shift with the quote key, the quote key alone, and Space.
  EXPECT_EQ(text(), "aA!\"' ");

  test::key_press(VK_CAPITAL);
  test::key_press('B');
  test::key_event(VK_SHIFT, true);
  test::key_press('B');
  test::key_event(VK_SHIFT, false);
  test::key_press(VK_CAPITAL);
  // Caps Lock alone gives the capital; Caps Lock and Shift cancel out and give the small letter.
  EXPECT_EQ(text(), "Bb");

  test::key_event(VK_CONTROL, true);
  test::key_press('C');
  test::key_press(VK_OEM_4);
  test::key_event(VK_CONTROL, false);
  test::key_event(VK_MENU, true);
  test::key_press('F');
  test::key_event(VK_MENU, false);
  auto c = chars();
  ASSERT_EQ(c.size(), 3u);
  // Ctrl with a letter gives its place in the alphabet, so C is 3. The bracket key follows the
  // same pattern: '[' is 0x5B, and 0x5B & 0x1F is 27.
  EXPECT_EQ(c[0], std::make_pair(static_cast<UINT>(WM_CHAR), static_cast<unsigned char>(3)));
  EXPECT_EQ(c[1].second, 27);
  EXPECT_EQ(c[2], std::make_pair(static_cast<UINT>(WM_SYSCHAR), static_cast<unsigned char>('f')));

  // Keys without a character post nothing.
  test::key_event(VK_LEFT, true);
  MSG m;
  // The message is taken by hand because the return value of TranslateMessage is what is being
  // tested.
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_FALSE(TranslateMessage(&m));
  EXPECT_FALSE(PeekMessageA(&m, HWND(), WM_CHAR, WM_CHAR, PM_NOREMOVE));
  test::key_event('Q', true);
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_TRUE(TranslateMessage(&m));
  // Q was pressed and not released, so the next message in the queue is the character that
  // TranslateMessage posted.
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(m.wParam, 'q');
  EXPECT_EQ(static_cast<uint32_t>(m.lParam), 0x00100001u);  // the key-down's lParam
}

TEST_F(InputTest, InternationalDeadKeysComposeOrFallBackToTwoCharacters) {
  ASSERT_TRUE(test::set_keyboard_layout("us-intl"));
  // One key press of a sequence, with Shift held around it if asked.
  struct Step {
    UINT vk;
    bool shift;
  };
  struct Case {
    std::vector<Step> keys;
    std::string want;  // code page 1252
  };
  const Case cases[] = {
      {{{VK_OEM_7, false}, {'E', false}}, "\xE9"},  // acute e
      {{{VK_OEM_7, false}, {'E', true}}, "\xC9"},   // acute E
      {{{VK_OEM_3, false}, {'A', false}}, "\xE0"},  // grave a
      {{{'6', true}, {'O', false}}, "\xF4"},        // circumflex o
      {{{VK_OEM_3, true}, {'N', false}}, "\xF1"},   // tilde n
      {{{VK_OEM_7, true}, {'U', false}}, "\xFC"},   // diaeresis u
      {{{VK_OEM_7, true}, {'Y', true}}, "\x9F"},    // diaeresis Y
      {{{VK_OEM_7, false}, {'B', false}}, "'b"},    // no composition
      {{{'6', true}, {'1', false}}, "^1"},
      {{{VK_OEM_7, false}, {VK_SPACE, false}}, "'"},  // the accent alone
      {{{VK_OEM_7, false}, {VK_OEM_7, false}}, "''"},
  };
  for (const Case& c : cases) {
    for (const Step& s : c.keys) {
      // Shift is released again after its step, so a shifted accent doesn't turn the following
      // letter into a capital.
      if (s.shift) test::key_event(VK_SHIFT, true);
      test::key_press(s.vk);
      if (s.shift) test::key_event(VK_SHIFT, false);
    }
    auto got = chars();
    std::string typed;
    int dead = 0;
    for (auto& [m, ch] : got) {
      if (m == WM_CHAR) typed += static_cast<char>(ch);
      // Adds 1 for a dead character and 0 for anything else.
      dead += m == WM_DEADCHAR;
    }
    EXPECT_EQ(typed, c.want);
    // One dead character is expected even for the accent typed twice: the second press finishes
    // the pending accent, giving two plain quotes, and doesn't start a new one.
    EXPECT_EQ(dead, 1) << c.want;
  }

  // The composed character comes with the letter's key-down.
  test::key_press(VK_OEM_7);
  test::key_event('A', true);
  // Read while A is still down, which shows that the character doesn't wait for the release.
  EXPECT_EQ(text(), "\xE1");
  test::key_event('A', false);

  // The plain layout has no dead keys.
  ASSERT_TRUE(test::set_keyboard_layout("us"));
  test::key_press(VK_OEM_7);
  test::key_press('E');
  EXPECT_EQ(text(), "'e");
  EXPECT_FALSE(test::set_keyboard_layout("dvorak-x"));
}

TEST_F(InputTest, TypedTextAndTheLayoutQueries) {
  ASSERT_TRUE(test::type_text("Hi, 1+1=2!"));
  EXPECT_EQ(text(), "Hi, 1+1=2!");
  ASSERT_TRUE(test::set_keyboard_layout("us-intl"));
  ASSERT_TRUE(test::type_text("d\xE9j\xE0 'x' \xF1"));
  // The accented letters need a dead key first; text() leaves those out, so the finished
  // characters compare equal to the input.
  EXPECT_EQ(text(), "d\xE9j\xE0 'x' \xF1");
  test::set_keyboard_layout("us");
  // The plain layout has no key sequence for this character, so typing it is refused.
  EXPECT_FALSE(test::type_text("\xE9"));

  EXPECT_EQ(VkKeyScanA('a'), 'A');
  // The high byte holds the modifiers, where 1 is Shift, and the low byte the key: 0x100 | 0x41 is
  // 0x141.
  EXPECT_EQ(VkKeyScanA('A'), 0x100 | 'A');
  EXPECT_EQ(VkKeyScanA('!'), 0x100 | '1');
  EXPECT_EQ(VkKeyScanA('\xE9'), -1);
  EXPECT_EQ(MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x1Eu);
  EXPECT_EQ(MapVirtualKeyA(0x1E, MAPVK_VSC_TO_VK), static_cast<UINT>('A'));
  // The plain mapping gives the general Shift for scan code 0x2A; the _EX form below tells the
  // sides apart.
  EXPECT_EQ(MapVirtualKeyA(0x2A, MAPVK_VSC_TO_VK), VK_SHIFT);
  EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK_EX), VK_RSHIFT);
  BYTE state[256] = {};
  // 0x80 marks a key as down. ToAscii works from this array, so no key has to be pressed.
  state[VK_SHIFT] = 0x80;
  WORD out = 0;
  EXPECT_EQ(ToAscii('2', 0x03, state, &out, 0), 1);
  EXPECT_EQ(out, '@');
  test::set_keyboard_layout("us-intl");
  // Bit 31 of the result marks a dead key.
  EXPECT_TRUE(MapVirtualKeyA(VK_OEM_7, MAPVK_VK_TO_CHAR) & 0x80000000u);
  // With Shift still set, the next call would give the tilde accent and not the grave.
  state[VK_SHIFT] = 0;
  // The result -1 means a dead key. The accent is remembered between the calls, so the O that
  // follows comes out as one composed character, 0xF2.
  EXPECT_EQ(ToAscii(VK_OEM_3, 0x29, state, &out, 0), -1);
  EXPECT_EQ(ToAscii('O', 0x18, state, &out, 0), 1);
  EXPECT_EQ(out, 0xF2);
}

TEST_F(InputTest, KeysWithoutFocusGoToTheActiveWindowAsSystemKeys) {
  // The window stays active but no window has the focus, the case in which keys are turned into
  // system keys.
  SetFocus(HWND());
  test::key_press('K');
  auto k = keys();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].hwnd, w);
  EXPECT_EQ(k[0].msg, static_cast<UINT>(WM_SYSKEYDOWN));
}

TEST_F(InputTest, AltF4ClosesTheWindow) {
  test::key_event(VK_MENU, true);
  test::key_press(VK_F4);
  test::key_event(VK_MENU, false);
  test::pump_messages();
  // The default procedure turns the system key into a close command, which sends WM_CLOSE and in
  // the end destroys the window.
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(records(WM_CLOSE).empty());
}

TEST_F(InputTest, ClientClicksAndDoubleClicks) {
  POINT s = test::client_to_screen_point(w, 10, 20);
  test::mouse_click(s.x, s.y);
  test::pump_messages();
  auto m = messages(w, {WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE});
  // The click is a move, a press and a release, and WM_SETCURSOR comes before each of the three.
  EXPECT_EQ(m, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_SETCURSOR,
                                  WM_LBUTTONUP}));
  auto down = records(WM_LBUTTONDOWN, w)[0];
  EXPECT_EQ(down.wp, MK_LBUTTON);
  EXPECT_EQ(GET_X_LPARAM(down.lp), 10);
  EXPECT_EQ(GET_Y_LPARAM(down.lp), 20);
  // The flags describe the buttons after the event, so MK_LBUTTON is set for the press and gone
  // for the release.
  EXPECT_EQ(records(WM_LBUTTONUP, w)[0].wp, 0u);
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x80, 0);

  log().clear();
  // 200 ms and one pixel are within the limits for a double click.
  test::advance_tick(200);
  test::mouse_click(s.x + 1, s.y);
  test::pump_messages();
  EXPECT_EQ(records(WM_LBUTTONDBLCLK, w).size(), 1u);
  log().clear();
  // The first wait parts this click from the double click above, the second parts the two clicks
  // from each other.
  test::advance_tick(600);
  test::mouse_click(s.x, s.y);
  test::advance_tick(600);
  test::mouse_click(s.x, s.y);
  test::pump_messages();
  EXPECT_EQ(records(WM_LBUTTONDOWN, w).size(), 2u);  // too slow for a double click

  // Without CS_DBLCLKS a quick second click is a plain click.
  UnregisterClassA("NoDbl", HINSTANCE());
  WNDCLASSA wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "NoDbl";
  RegisterClassA(&wc);
  HWND nd = CreateWindowExA(0, "NoDbl", "", WS_POPUP | WS_VISIBLE, 500, 500, 50, 50, HWND(), HMENU(),
                            HINSTANCE(), nullptr);
  test::pump_messages();
  log().clear();
  test::mouse_click(510, 510);
  test::mouse_click(510, 510);
  test::pump_messages();
  EXPECT_EQ(records(WM_LBUTTONDOWN, nd).size(), 2u);
  EXPECT_TRUE(records(WM_LBUTTONDBLCLK, nd).empty());
}

TEST_F(InputTest, NonClientClicksAndClickActivation) {
  // Created last, this window takes the activation, so the click on the first window has something
  // to change.
  HWND other = top("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 200, 150);
  test::pump_messages();
  ASSERT_EQ(GetActiveWindow(), other);
  log().clear();
  RECT r;
  GetWindowRect(w, &r);
  // Half a caption height below the top frame is the middle of the title bar.
  int cy = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  test::mouse_click(r.left + 100, cy);
  test::pump_messages();
  auto ma = records(WM_MOUSEACTIVATE, w);
  ASSERT_EQ(ma.size(), 1u);
  EXPECT_EQ(LOWORD(ma[0].lp), HTCAPTION);
  EXPECT_EQ(HIWORD(ma[0].lp), WM_LBUTTONDOWN);  // the client form, as Windows gives it
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(LOWORD(records(WM_ACTIVATE, w).at(0).wp), WA_CLICKACTIVE);
  auto nc = records(WM_NCLBUTTONDOWN, w);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].wp, static_cast<WPARAM>(HTCAPTION));
  // Non-client messages carry screen coordinates, unlike the client messages in the previous test.
  EXPECT_EQ(GET_X_LPARAM(nc[0].lp), r.left + 100);
  EXPECT_TRUE(records(WM_LBUTTONDOWN, w).empty());

  // A window that eats the activating click.
  hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* res) {
    if (h != other || m != WM_MOUSEACTIVATE) return false;
    *res = MA_ACTIVATEANDEAT;
    return true;
  };
  log().clear();
  POINT p = test::client_to_screen_point(other, 5, 5);
  test::mouse_click(p.x, p.y);
  test::pump_messages();
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_TRUE(records(WM_LBUTTONDOWN, other).empty());
  // Eating the click drops the press alone; the release is still delivered.
  EXPECT_EQ(records(WM_LBUTTONUP, other).size(), 1u);

  // The close box closes.
  hook() = nullptr;
  GetWindowRect(other, &r);
  test::mouse_click(r.right - GetSystemMetrics(SM_CXFRAME) - 3, r.top + GetSystemMetrics(SM_CYFRAME) + 5);
  test::pump_messages();
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(InputTest, CaptureTakesAllMouseInputAndTheWheelGoesToTheFocus) {
  SetCapture(w);
  test::mouse_move(5, 5);  // far outside the window
  test::pump_messages();
  auto mv = records(WM_MOUSEMOVE, w);
  ASSERT_EQ(mv.size(), 1u);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  // The position is relative to the client area even when outside it, so here it is negative;
  // GET_X_LPARAM keeps the sign.
  EXPECT_EQ(GET_X_LPARAM(mv[0].lp), 5 - o.x);
  // With the capture set, the target is known and no hit test is needed.
  EXPECT_TRUE(records(WM_NCHITTEST).empty());
  ReleaseCapture();

  HWND c = child(w, 1, 0, 0, 50, 50);
  SetFocus(c);
  log().clear();
  // The point is outside the window, so the focus and not the position decides who gets the wheel.
  test::mouse_wheel(-WHEEL_DELTA, 900, 700);
  test::pump_messages();
  auto wh = records(WM_MOUSEWHEEL, c);
  ASSERT_EQ(wh.size(), 1u);
  // The distance is a signed number in the high word; without the cast -120 would read as 65416.
  EXPECT_EQ(static_cast<SHORT>(HIWORD(wh[0].wp)), -WHEEL_DELTA);
  EXPECT_EQ(records(WM_MOUSEWHEEL, w).size(), 1u);  // passed up by the default procedure

  // Transparent children let the mouse through to their parent.
  hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (h != c || m != WM_NCHITTEST) return false;
    *r = HTTRANSPARENT;
    return true;
  };
  log().clear();
  POINT p = test::client_to_screen_point(c, 3, 3);
  test::mouse_click(p.x, p.y);
  test::pump_messages();
  EXPECT_TRUE(records(WM_LBUTTONDOWN, c).empty());
  EXPECT_EQ(records(WM_LBUTTONDOWN, w).size(), 1u);
}
