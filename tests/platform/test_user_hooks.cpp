// Hooks of the thread (keyboard and mouse hooks that swallow input, the
// get-message hook that rewrites messages, the message filter chain) and
// window properties.
#include "test_user_util.h"
#include "win/dialogs.h"

using namespace win;
using namespace user_test;

namespace {

// Hook procedures are plain functions without a context argument, so their state lives in globals
// of this type. A test must store the handle in self, which the procedure passes to
// CallNextHookEx.
struct HookLog {
  std::vector<std::pair<int, WPARAM>> calls;
  HHOOK self;
  bool swallow = false;
};
// g_first serves both getmsg_hook and filter_first, so one test should not install the two
// together.
HookLog g_kb, g_mouse, g_first, g_second;

// A non-zero answer discards the key. wParam is the key code for press and release alike, so both
// halves of an 'X' vanish.
LRESULT keyboard_hook(int code, WPARAM wp, LPARAM lp) {
  g_kb.calls.push_back({code, wp});
  if (g_kb.swallow && wp == 'X') return 1;
  return CallNextHookEx(g_kb.self, code, wp, lp);
}

// Only the right button's press is swallowed, and only over a window; its release goes on to the
// program.
LRESULT mouse_hook(int code, WPARAM wp, LPARAM lp) {
  g_mouse.calls.push_back({code, wp});
  auto* mh = reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
  if (g_mouse.swallow && wp == WM_RBUTTONDOWN && mh->hwnd) return 1;
  return CallNextHookEx(g_mouse.self, code, wp, lp);
}

// A get-message hook that turns double clicks into a message of the
// program's own, as a running piece's menu bar does.
LRESULT getmsg_hook(int code, WPARAM wp, LPARAM lp) {
  // lParam points to the very message about to be handed out, so changing it in place changes what
  // PeekMessageA returns.
  auto* m = reinterpret_cast<MSG*>(lp);
  if (m->message == WM_LBUTTONDBLCLK) m->message = 0x464;
  return CallNextHookEx(g_first.self, code, wp, lp);
}

LRESULT filter_first(int code, WPARAM wp, LPARAM lp) {
  g_first.calls.push_back({code, reinterpret_cast<MSG*>(lp)->message});
  return CallNextHookEx(g_first.self, code, wp, lp);
}
// Answering 1 for a key press ends the chain here, so hooks installed earlier never see that
// message.
LRESULT filter_second(int code, WPARAM wp, LPARAM lp) {
  g_second.calls.push_back({code, reinterpret_cast<MSG*>(lp)->message});
  if (reinterpret_cast<MSG*>(lp)->message == WM_KEYDOWN) return 1;
  return CallNextHookEx(g_second.self, code, wp, lp);
}

class HookTest : public UserTest {
 protected:
  // The logs are globals and outlast a test; without this reset, old calls, handles and swallow
  // flags would leak into the next one.
  void SetUp() override {
    UserTest::SetUp();
    g_kb = g_mouse = g_first = g_second = HookLog{};
  }
  // Empties the whole thread queue but reports only messages for w. Nothing is dispatched, so the
  // window procedure does not handle them.
  std::vector<UINT> taken(HWND w) {
    std::vector<UINT> out;
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
      if (m.hwnd == w) out.push_back(m.message);
    return out;
  }
};

}  // namespace

TEST_F(HookTest, KeyboardHookSeesKeysAndThrowsAwayThoseItAnswers) {
  HWND w = top("k", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(w);
  // Leaves nothing to repaint, so no WM_PAINT turns up in the exact lists compared below.
  ValidateRect(w, nullptr);
  g_kb.swallow = true;
  g_kb.self = SetWindowsHookExA(WH_KEYBOARD, keyboard_hook, HINSTANCE(), GetCurrentThreadId());
  ASSERT_TRUE(g_kb.self);
  test::key_press('X');
  test::key_press('Y');
  // Looking without removing calls the hook with HC_NOREMOVE; a swallowed
  // key is gone either way.
  MSG m;
  // The peek drops both halves of 'X' and stops at the press of 'Y', which stays queued for
  // taken() to remove.
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, WPARAM('Y'));
  EXPECT_EQ(g_kb.calls.front(), (std::pair<int, WPARAM>{HC_NOREMOVE, 'X'}));
  EXPECT_EQ(taken(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(g_kb.calls.back().first, HC_ACTION);

  ASSERT_TRUE(UnhookWindowsHookEx(g_kb.self));
  EXPECT_FALSE(UnhookWindowsHookEx(g_kb.self));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
  // swallow is still true, so 'X' arriving now shows that the hook is really gone.
  test::key_press('X');
  EXPECT_EQ(taken(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

TEST_F(HookTest, MouseHookSwallowsClicksAndGetMessageHookRewrites) {
  HWND w = top("m", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  ValidateRect(w, nullptr);
  g_mouse.swallow = true;
  g_mouse.self = SetWindowsHookExA(WH_MOUSE, mouse_hook, HINSTANCE(), GetCurrentThreadId());
  g_first.self = SetWindowsHookExA(WH_GETMESSAGE, getmsg_hook, HINSTANCE(), GetCurrentThreadId());
  test::mouse_click(50, 50, 1);
  test::mouse_click(50, 50, 0);
  // The second left click at the same point makes the double click that getmsg_hook turns into
  // 0x464.
  test::mouse_click(50, 50, 0);
  std::vector<UINT> got = taken(w);
  EXPECT_EQ(std::count(got.begin(), got.end(), WM_RBUTTONDOWN), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), WM_RBUTTONUP), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), 0x464u), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), WM_LBUTTONDBLCLK), 0);
}

TEST_F(HookTest, MessageFilterChainRunsNewestFirstAndRefusesOtherKinds) {
  g_first.self = SetWindowsHookExA(WH_MSGFILTER, filter_first, HINSTANCE(), GetCurrentThreadId());
  g_second.self = SetWindowsHookExA(WH_MSGFILTER, filter_second, HINSTANCE(), GetCurrentThreadId());
  MSG key{HWND(), WM_KEYDOWN, 0, 0, 0, {}};
  MSG move{HWND(), WM_MOUSEMOVE, 0, 0, 0, {}};
  // True means that some hook answered non-zero. The key stops at filter_second; the move passes
  // through both and comes out false.
  EXPECT_TRUE(CallMsgFilterA(&key, MSGF_MENU));
  EXPECT_FALSE(CallMsgFilterA(&move, MSGF_DIALOGBOX));
  EXPECT_EQ(g_second.calls.size(), 2u);
  // The newer hook answered the key itself: the first saw only the move.
  ASSERT_EQ(g_first.calls.size(), 1u);
  EXPECT_EQ(g_first.calls[0], (std::pair<int, WPARAM>{MSGF_DIALOGBOX, WM_MOUSEMOVE}));

  EXPECT_FALSE(SetWindowsHookExA(WH_CBT, filter_first, HINSTANCE(), GetCurrentThreadId()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_FILTER);
  // Thread id 0 asks for a hook on all threads, which is refused with an error of its own.
  EXPECT_FALSE(SetWindowsHookExA(WH_MOUSE, filter_first, HINSTANCE(1u), 0));
  EXPECT_EQ(GetLastError(), ERROR_GLOBAL_ONLY_HOOK);
}

TEST_F(HookTest, WindowPropertiesByNameAndAtomLiveWithTheWindow) {
  HWND w = top("p");
  EXPECT_TRUE(SetPropA(w, "Windoid", HANDLE(7u)));
  EXPECT_TRUE(SetPropA(w, "Height", HANDLE(120u)));
  EXPECT_TRUE(SetPropA(w, MAKEINTATOM(300), HANDLE(3u)));
  EXPECT_EQ(GetPropA(w, "WINDOID"), HANDLE(7u));  // names match without regard to case
  // "#300" is the text form of the integer atom 300, so it finds the property set through
  // MAKEINTATOM.
  EXPECT_EQ(GetPropA(w, "#300"), HANDLE(3u));
  // Setting a name again replaces its value: the list below still has three entries, with
  // "Windoid" first and in its first spelling.
  EXPECT_TRUE(SetPropA(w, "windoid", HANDLE(8u)));
  EXPECT_EQ(GetPropA(w, "Windoid"), HANDLE(8u));

  std::vector<std::string> names;
  // The callback must be a lambda without captures to become a function pointer, so it reaches the
  // local list through this static.
  static std::vector<std::string>* seen;
  seen = &names;
  EXPECT_EQ(EnumPropsA(w,
                       [](HWND, LPCSTR name, HANDLE) -> BOOL {
                         // An atom arrives as a small number in place of a pointer; building a
                         // string from it would read memory at address 300.
                         seen->push_back(IS_INTRESOURCE(name) ? "atom" : name);
                         return TRUE;
                       }),
            TRUE);
  EXPECT_EQ(names, (std::vector<std::string>{"Windoid", "Height", "atom"}));

  // Removal hands back the stored value, and null once the name is gone.
  EXPECT_EQ(RemovePropA(w, "Height"), HANDLE(120u));
  EXPECT_EQ(RemovePropA(w, "Height"), HANDLE());
  EXPECT_EQ(GetPropA(w, "Active"), HANDLE());
  DestroyWindow(w);
  EXPECT_EQ(GetPropA(w, "Windoid"), HANDLE());
  EXPECT_FALSE(SetPropA(w, "Windoid", HANDLE(1u)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(HookTest, ModalDialogLoopsTellTheOwnerWhenIdleAndPassTheFilterHooks) {
  HWND owner = top("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  static std::vector<int>* codes;
  std::vector<int> seen;
  codes = &seen;
  static HHOOK filter;
  filter = SetWindowsHookExA(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        codes->push_back(code);
        return CallNextHookEx(filter, code, wp, lp);
      },
      HINSTANCE(), GetCurrentThreadId());
  int step = 0;
  // The dialog loop runs inside DialogBoxParamA, so the Escape has to come from within it: the
  // first idle call presses the key. From the tenth call on the hook returns false.
  test::set_idle_hook([&](WPARAM*) {
    if (step++ == 0) test::key_press(VK_ESCAPE);
    return step < 10;
  });
  INT_PTR r = DialogBoxParamA(
      HINSTANCE(), MAKEINTRESOURCE(300), owner,
      [](HWND d, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        // The dialog loop turns Escape into WM_COMMAND with IDCANCEL. The 7 given to EndDialog
        // becomes the result of DialogBoxParamA, distinct from its failure values 0 and -1.
        if (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
          EndDialog(d, 7);
          return TRUE;
        }
        return FALSE;
      },
      0);
  // The idle hook refers to the local step and the filter to the local seen, so both are removed
  // before the test returns.
  test::set_idle_hook({});
  UnhookWindowsHookEx(filter);
  EXPECT_EQ(r, 7);
  auto idle = records(WM_ENTERIDLE, owner);
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(idle[0].wp, static_cast<WPARAM>(MSGF_DIALOGBOX));
  EXPECT_NE(std::find(seen.begin(), seen.end(), MSGF_DIALOGBOX), seen.end());
}
