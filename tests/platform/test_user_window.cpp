// Window classes, creation and destruction, window longs, geometry, show
// states, activation and focus.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

// Drives the window service through its API and through injected input, then compares the messages
// that recording_proc put in the shared log() with the expected order and parameters. The fixture
// adds nothing to UserTest, so a test begins with an empty log, no hook and a freshly registered
// kClass. Creation already fills the log, so a test that looks at one later action clears it
// first. A hook sees a message before DefWindowProcA and can answer it instead, which is how
// creation gets refused. Return values, GetLastError and geometry are checked beside the log.
class WindowTest : public UserTest {};

// The result counts from the start of `v`, also when `from` skips some entries. A missing message
// gives the largest size_t, which compares as later than any real position, so a chain of
// EXPECT_LT also needs a check that its last member was found.
size_t index_of(const std::vector<UINT>& v, UINT msg, size_t from = 0) {
  auto it = std::find(v.begin() + static_cast<long>(from), v.end(), msg);
  return it == v.end() ? static_cast<size_t>(-1) : static_cast<size_t>(it - v.begin());
}

// Differs from recording_proc only in not logging, so a class lookup can tell by address which of
// the two was registered.
LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

// The fixture has already registered kClass, and the name here differs from it only in case, so
// this registration must collide.
TEST_F(WindowTest, ClassesAreRegisteredOnceAndFoundWithoutRegardToCase) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "recordingCLASS";
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  // The refused registration must leave the first class as it was: recording_proc and CS_DBLCLKS
  // come back, not plain_proc and the zero style of `wc`.
  WNDCLASSA info{};
  ASSERT_TRUE(GetClassInfoA(HINSTANCE(), "RECORDINGclass", &info));
  EXPECT_EQ(info.lpfnWndProc, &recording_proc);
  EXPECT_EQ(info.style, CS_DBLCLKS);

  HWND w = top();
  ASSERT_TRUE(w);
  char name[64];
  // The returned length leaves out the terminating null, 14 for "RecordingClass", and the name
  // comes back in the spelling used at registration.
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), static_cast<int>(std::strlen(kClass)));
  EXPECT_STREQ(name, kClass);
  // A class stays registered while a window of it exists. The same call succeeds below once the
  // window is destroyed, and creating by that name then fails.
  EXPECT_FALSE(UnregisterClassA(kClass, HINSTANCE()));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("recordingclass", HINSTANCE()));
  EXPECT_FALSE(CreateWindowExA(0, kClass, "", 0, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

namespace {
// The procedure super_proc passes messages on to. It must be set before the first window of the
// superclass is created, because messages arrive while CreateWindowExA is still running.
WNDPROC g_base_proc = nullptr;
// What super_proc received, including what it answers itself. The log() holds only what was passed
// on to the base, so the difference between the two shows what was held back.
std::vector<UINT> g_super_seen;
LRESULT super_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  g_super_seen.push_back(m);
  if (m == WM_USER + 1) return 77;  // answered here, never reaches the base
  return CallWindowProcA(g_base_proc, w, m, wp, lp);
}
}  // namespace

TEST_F(WindowTest, SuperclassRunsItsProcedureBeforeTheBaseClass) {
  WNDCLASSA base{};
  ASSERT_TRUE(GetClassInfoA(HINSTANCE(), kClass, &base));
  g_base_proc = base.lpfnWndProc;
  g_super_seen.clear();
  // Starting from a copy keeps the style and the other fields of the base class; only the
  // procedure, the name and the extra bytes change.
  WNDCLASSA sup = base;
  sup.lpfnWndProc = super_proc;
  sup.lpszClassName = "Super";
  // The recording class has no extra bytes by default, so this leaves 4: room for exactly one LONG
  // at offset 0, which the end of the test writes and reads.
  sup.cbWndExtra = base.cbWndExtra + 4;
  ASSERT_TRUE(RegisterClassA(&sup));

  // The class was registered as "Super" and is found as "super".
  HWND w = CreateWindowExA(0, "super", "s", WS_POPUP, 0, 0, 50, 50, HWND(), HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(g_super_seen.front(), WM_NCCREATE);
  EXPECT_EQ(messages(w).front(), WM_NCCREATE);  // and the base saw it too
  log().clear();
  // The 77 comes from super_proc, and the empty log shows that recording_proc was not called. The
  // next message, WM_USER + 2, is passed on and does appear.
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 77);
  EXPECT_TRUE(messages(w).empty());
  SendMessageA(w, WM_USER + 2, 0, 0);
  EXPECT_EQ(messages(w), std::vector<UINT>{WM_USER + 2});

  // The extra bytes the superclass added are there.
  EXPECT_EQ(SetWindowLongA(w, 0, 0x12345678), 0);
  EXPECT_EQ(GetWindowLongA(w, 0), 0x12345678);
  DestroyWindow(w);
}

TEST_F(WindowTest, CreationSendsItsMessagesInWindowsOrder) {
  int param = 0;
  CREATESTRUCTA seen{};
  // Copies the creation parameters out while the message is being handled, and returns false so
  // that the default handling still runs and the creation goes on.
  hook() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
    if (m == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCTA*>(lp);
    return false;
  };
  HWND w = CreateWindowExA(0, kClass, "Hello", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, HWND(),
                           HMENU(), HINSTANCE(), &param);
  ASSERT_TRUE(w);
  std::vector<UINT> m = messages(w);
  // The first six messages are fixed one by one. Those after them are checked only by their order
  // relative to each other, so other messages may come in between.
  std::vector<UINT> first(m.begin(), m.begin() + 6);
  EXPECT_EQ(first,
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // Checking show < act < focus and then that focus was found proves all three present, since a
  // missing one would be the largest size_t and could not be less than the next.
  size_t show = index_of(m, WM_SHOWWINDOW), act = index_of(m, WM_ACTIVATE), focus = index_of(m, WM_SETFOCUS);
  EXPECT_LT(index_of(m, WM_ACTIVATEAPP), act);
  EXPECT_LT(show, act);
  EXPECT_LT(act, focus);
  EXPECT_NE(focus, static_cast<size_t>(-1));
  // Compared by address: the pointer given to CreateWindowExA has to arrive unchanged.
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.cy, 200);
  EXPECT_STREQ(seen.lpszName, "Hello");
  char text[16];
  EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5);
  EXPECT_STREQ(text, "Hello");
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(WindowTest, ChildWindowsCarryTheirIdAndNotifyTheParent) {
  HWND p = top();
  HWND c = child(p, 42, 5, 6, 50, 40);
  ASSERT_TRUE(c);
  EXPECT_EQ(GetWindowLongA(c, GWL_ID), 42);
  EXPECT_EQ(GetParent(c), p);
  EXPECT_TRUE(IsChild(p, c));
  EXPECT_EQ(GetAncestor(c, GA_ROOT), p);
  // The parent hears of the child's creation once. The low word of wp is the event, the high word
  // the child's id (42), and lp is the child's handle.
  auto notes = records(WM_PARENTNOTIFY, p);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(LOWORD(notes[0].wp), WM_CREATE);
  EXPECT_EQ(HIWORD(notes[0].wp), 42);
  EXPECT_EQ(static_cast<uint32_t>(notes[0].lp), c.v);
}

TEST_F(WindowTest, RefusedCreationGivesNullAndCleansUp) {
  // Answering WM_CREATE with -1 refuses the window at a point where it already exists, so it has
  // to go through both WM_DESTROY and WM_NCDESTROY.
  hook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_FALSE(top());
  ASSERT_FALSE(log().empty());
  // The caller only gets null, so the handle of the refused window is taken from the first message
  // it received.
  HWND gone = log().front().hwnd;
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(messages(gone, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));

  log().clear();
  // Refusing at WM_NCCREATE is earlier: WM_CREATE is not sent, and neither is WM_DESTROY, which
  // leaves WM_NCDESTROY as the only one of the three.
  hook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_NCCREATE) return false;
    *r = FALSE;
    return true;
  };
  EXPECT_FALSE(top());
  EXPECT_EQ(messages(HWND(), {WM_CREATE, WM_DESTROY, WM_NCDESTROY}), std::vector<UINT>{WM_NCDESTROY});
  hook() = nullptr;
  EXPECT_TRUE(UnregisterClassA(kClass, HINSTANCE()));  // no window of the class is left
}

TEST_F(WindowTest, DestructionGoesParentsFirstThenChildrenFirst) {
  HWND p = top();
  HWND c1 = child(p, 1, 0, 0, 10, 10);
  HWND c2 = child(p, 2, 20, 0, 10, 10);
  HWND g = child(c1, 3, 0, 0, 5, 5);
  // For a WS_POPUP window the parent argument names an owner. It is therefore not in p's child
  // tree, yet it is destroyed along with p.
  HWND owned = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, p, HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), p);
  log().clear();
  ASSERT_TRUE(DestroyWindow(p));

  // Index of the first `m` that `w` received, or -1. Unlike index_of, a missing message sorts
  // before all others, so the check for WM_DESTROY >= 0 and the check that WM_NCDESTROY is greater
  // together prove that both arrived.
  auto pos = [&](HWND w, UINT m) {
    for (size_t i = 0; i < log().size(); ++i)
      if (log()[i].hwnd == w && log()[i].msg == m) return static_cast<long>(i);
    return -1L;
  };
  for (HWND w : {p, c1, c2, g, owned}) {
    EXPECT_GE(pos(w, WM_DESTROY), 0);
    EXPECT_LT(pos(w, WM_DESTROY), pos(w, WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(w));
  }
  EXPECT_LT(pos(owned, WM_NCDESTROY), pos(p, WM_DESTROY));  // owned windows go first
  // WM_DESTROY runs down the tree (p, c1, g) and WM_NCDESTROY comes back up it (g, c1, p), so a
  // parent can still reach its children in the first and outlives them in the second.
  EXPECT_LT(pos(p, WM_DESTROY), pos(c1, WM_DESTROY));
  EXPECT_LT(pos(c1, WM_DESTROY), pos(g, WM_DESTROY));
  EXPECT_LT(pos(g, WM_NCDESTROY), pos(c1, WM_NCDESTROY));
  EXPECT_LT(pos(c1, WM_NCDESTROY), pos(p, WM_NCDESTROY));
  EXPECT_LT(pos(c2, WM_NCDESTROY), pos(p, WM_NCDESTROY));
  EXPECT_FALSE(DestroyWindow(p));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, StaleHandlesStayInvalidWhenTheirSlotIsReused) {
  // Each window is destroyed before the next is created, so all of these handles are stale by the
  // time the second hundred is made.
  std::vector<HWND> old;
  for (int i = 0; i < 100; ++i) {
    HWND w = top();
    ASSERT_TRUE(w);
    old.push_back(w);
    DestroyWindow(w);
  }
  std::vector<HWND> fresh;
  for (int i = 0; i < 100; ++i) fresh.push_back(top());
  for (HWND w : old) {
    EXPECT_FALSE(IsWindow(w));
    // Whole handles are compared here: a new window must not get the value of an old handle, or
    // the old one would become valid again.
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), w), 0);
  }
  // Some of the new windows did take over old slots.
  int reused = 0;
  // The low 16 bits are compared as the slot. Handles such as 0x10005 and 0x20005 would share slot
  // 5 and still differ as a whole. Without at least one such match the checks above would not have
  // tried reuse at all.
  for (HWND f : fresh)
    for (HWND o : old) reused += (f.v & 0xFFFF) == (o.v & 0xFFFF);
  EXPECT_GT(reused, 0);
}

TEST_F(WindowTest, CloseAndSystemCloseDestroyThroughTheDefaultProcedure) {
  HWND w = top();
  // The default procedure turns SC_CLOSE into WM_CLOSE, and WM_CLOSE into the destruction of the
  // window. The log keeps the handle, so its messages can be read after the window is gone.
  SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(messages(w, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
            (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

TEST_F(WindowTest, WindowLongsExtraBytesAndProcedureTokens) {
  // The fixture's class has no extra bytes, so it is replaced by one with 12. That works here
  // because no window of it exists yet.
  UnregisterClassA(kClass, HINSTANCE());
  ASSERT_TRUE(register_recording_class(0, 12));
  HWND w = top();
  // Offset 8 is the last at which a 4-byte long fits: 8 + 4 = 12. At offset 9 it would end at 13,
  // hence the invalid index below.
  EXPECT_EQ(SetWindowLongA(w, 8, 5), 0);
  EXPECT_EQ(GetWindowLongA(w, 8), 5);
  // A result of 0 can also be a stored value, so the error is cleared first and then tells the two
  // apart.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongA(w, 9), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  // The 8-byte value fills offsets 0 to 7 and leaves the long at 8 untouched.
  EXPECT_EQ(SetWindowLongPtrA(w, 0, static_cast<LONG_PTR>(0x1122334455667788LL)), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, 0), static_cast<LONG_PTR>(0x1122334455667788LL));
  // The word at 10 is the upper half of the long at 8. That long holds 5, which lies wholly in its
  // lower half, so the word reads 0 before it is written.
  EXPECT_EQ(GetWindowWord(w, 10), 0);
  SetWindowWord(w, 10, 0xBEEF);
  EXPECT_EQ(GetWindowWord(w, 10), 0xBEEF);

  int local = 0;
  // An address needs the full pointer width, so this would fail if the user data were kept as 32
  // bits.
  SetWindowLongPtrA(w, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&local));
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&local));

  log().clear();
  // Changing the style from outside announces itself before and after, and sends nothing else.
  SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(GetWindowLongA(w, GWL_STYLE) | WS_VSCROLL));
  EXPECT_EQ(messages(w), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);

  // Subclassing through the 32-bit form: the procedure comes back as a
  // token that CallWindowProcA and SetWindowLongA understand.
  static LONG old_token;
  // These are static because a member function of a local class cannot use the automatic variables
  // around it. The counter is set to 0 explicitly, since a static would keep its count if the test
  // ran again in the same process.
  static int sub_calls;
  sub_calls = 0;
  struct Sub {
    static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
      ++sub_calls;
      return CallWindowProcA(reinterpret_cast<WNDPROC>(static_cast<intptr_t>(old_token)), h, m, wp, lp);
    }
  };
  // The token has to be stored before the new procedure goes in, because Sub::proc uses it from
  // the first message on.
  old_token = GetWindowLongA(w, GWL_WNDPROC);
  // Installed through the pointer-wide form, as the address of a function need not fit in 32 bits.
  SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Sub::proc));
  log().clear();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(sub_calls, 1);
  EXPECT_EQ(messages(w), std::vector<UINT>{WM_USER});
  // Restoring by token must bring back the real procedure: the pointer-wide read gives the address
  // of recording_proc, not the token.
  SetWindowLongA(w, GWL_WNDPROC, old_token);
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&recording_proc));
}

TEST_F(WindowTest, OverlappedWindowsHaveFrameCaptionAndMenuOutsideTheClientArea) {
  HWND w = top("t", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
  RECT r, c;
  GetWindowRect(w, &r);
  GetClientRect(w, &c);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 220);
  // The expected values follow the metrics instead of fixed pixels. With a frame of 4 and a
  // caption of 19, say, the client area would be 292 by 173 and start at (14, 43) on the screen.
  int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(c.right, 300 - 2 * frame);
  EXPECT_EQ(c.bottom, 200 - 2 * frame - caption);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  EXPECT_EQ(o.x, 10 + frame);
  EXPECT_EQ(o.y, 20 + frame + caption);

  // The reverse way: a client rectangle grown by AdjustWindowRect must give the 300 by 200 window
  // again. Only width and height are compared, since the frame moves the left and top edges below
  // 0.
  RECT want{0, 0, c.right, c.bottom};
  AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, FALSE);
  EXPECT_EQ(want.right - want.left, 300);
  EXPECT_EQ(want.bottom - want.top, 200);

  HMENU m = CreateMenu();
  AppendMenuA(m, MF_STRING, 1, "&File");
  SetMenu(w, m);
  RECT c2;
  GetClientRect(w, &c2);
  // The menu takes its height from the client area while the window itself keeps its size.
  EXPECT_EQ(c2.bottom, c.bottom - GetSystemMetrics(SM_CYMENU));

  // Hit testing follows the same geometry.
  auto hit = [&](int x, int y) {
    return SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  };
  // Half way down the caption, so the three caption hits differ only in x. The right edge of the
  // window is 10 + 300 = 310, and the close box lies just inside the frame there.
  int cap_y = 20 + frame + caption / 2;
  EXPECT_EQ(hit(150, cap_y), HTCAPTION);
  EXPECT_EQ(hit(310 - frame - 2, cap_y), HTCLOSE);
  EXPECT_EQ(hit(10 + frame + 2, cap_y), HTSYSMENU);
  EXPECT_EQ(hit(150, 20 + frame + caption + 3), HTMENU);
  EXPECT_EQ(hit(150, 150), HTCLIENT);
  EXPECT_EQ(hit(10, 120), HTLEFT);
  EXPECT_EQ(hit(10, 20), HTTOPLEFT);
  // Right and bottom edges are exclusive: the window ends at (310, 220), so its last pixel is
  // (309, 219).
  EXPECT_EQ(hit(309, 219), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(5, 5), HTNOWHERE);
}

TEST_F(WindowTest, ChildCoordinatesAreRelativeToTheParentClientArea) {
  // Without a frame the parent's client area starts at its own corner, (100, 50). The child at (5,
  // 6) is therefore at (105, 56) on the screen.
  HWND p = top("p", WS_POPUP | WS_VISIBLE, 100, 50, 200, 200);
  HWND c = child(p, 1, 5, 6, 50, 40, WS_CHILD | WS_VISIBLE | WS_BORDER);
  RECT r, cr;
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 105);
  EXPECT_EQ(r.top, 56);
  GetClientRect(c, &cr);
  // The border takes one pixel on each side: 50 - 2 = 48. For the same reason the child's client
  // origin maps to (6, 7) in the parent and not to (5, 6).
  EXPECT_EQ(cr.right, 48);
  POINT pt{0, 0};
  MapWindowPoints(c, p, &pt, 1);
  EXPECT_EQ(pt.x, 6);
  EXPECT_EQ(pt.y, 7);
  // This call takes screen coordinates: (110, 60) is (10, 10) in the parent, inside the child.
  EXPECT_EQ(WindowFromPoint(POINT{110, 60}), c);
  EXPECT_EQ(WindowFromPoint(POINT{180, 180}), p);
  // This one takes coordinates of the parent's client area. A point beside the child gives the
  // parent itself, and a point outside the 200-wide parent gives null.
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{10, 10}), c);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{150, 150}), p);
  EXPECT_FALSE(ChildWindowFromPoint(p, POINT{250, 10}));
  EnableWindow(c, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{110, 60}), p);  // disabled children are passed over
}

TEST_F(WindowTest, MaximizeFillsTheWorkAreaAndReportsItsSizeKind) {
  // The work area is 30 lower than the screen, so filling the screen by mistake would show as 600
  // instead of 570.
  RECT work{0, 0, 800, 570};
  test::set_screen(800, 600, &work);
  HWND w = top("m", WS_OVERLAPPEDWINDOW, 30, 40, 300, 200);
  log().clear();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(w));
  RECT r, c;
  GetWindowRect(w, &r);
  int frame = GetSystemMetrics(SM_CXFRAME);
  // The frame hangs over the work area on all sides, which lets the client area use the full width
  // of 800.
  EXPECT_EQ(r.left, -frame);
  EXPECT_EQ(r.top, -frame);
  EXPECT_EQ(r.right, 800 + frame);
  EXPECT_EQ(r.bottom, 570 + frame);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  GetClientRect(w, &c);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(o.y + c.bottom, 570);  // the client area ends at the work area's bottom
  auto sizes = records(WM_SIZE, w);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wp, SIZE_MAXIMIZED);
  EXPECT_EQ(LOWORD(sizes.back().lp), 800);
  EXPECT_EQ(HIWORD(sizes.back().lp), c.bottom);
  // The log was cleared after the creation, so this question about the limits comes from
  // maximizing.
  EXPECT_NE(index_of(messages(w), WM_GETMINMAXINFO), static_cast<size_t>(-1));

  log().clear();
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(records(WM_SIZE, w).back().wp, SIZE_MINIMIZED);
  ShowWindow(w, SW_RESTORE);  // back to maximized: it was maximized when minimized
  EXPECT_TRUE(IsZoomed(w));
  // The second restore leaves the maximized state for the rectangle the window was created with:
  // left 30, bottom 40 + 200 = 240.
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_EQ(records(WM_SIZE, w).back().wp, SIZE_RESTORED);
  WINDOWPLACEMENT wp{};
  GetWindowPlacement(w, &wp);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(wp.rcNormalPosition.left, 30);
}

TEST_F(WindowTest, WindowsCanBeCreatedMaximizedShownOrNot) {
  // Without WS_VISIBLE the window takes its maximized state and size at once, but is neither shown
  // nor activated.
  HWND hidden = top("h", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(hidden));
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_FALSE(GetActiveWindow());
  RECT r;
  GetWindowRect(hidden, &r);
  EXPECT_EQ(r.right - r.left, 1024 + 2 * GetSystemMetrics(SM_CXFRAME));
  HWND shown = top("s", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE);
  EXPECT_TRUE(IsZoomed(shown));
  EXPECT_TRUE(IsWindowVisible(shown));
  EXPECT_EQ(records(WM_SIZE, shown).back().wp, SIZE_MAXIMIZED);
  EXPECT_EQ(GetActiveWindow(), shown);
}

TEST_F(WindowTest, ActivationAndFocusMessagesFollowEachOther) {
  HWND a = top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(records(WM_ACTIVATEAPP, a).size(), 1u);
  HWND b = top("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);
  // Both windows have already been active once, so only the switch back to `a` is logged from
  // here.
  log().clear();
  SetActiveWindow(a);
  std::vector<Rec> l = log();
  std::vector<std::pair<HWND, UINT>> seq;
  for (const Rec& r : l)
    if (r.msg == WM_NCACTIVATE || r.msg == WM_ACTIVATE || r.msg == WM_KILLFOCUS || r.msg == WM_SETFOCUS)
      seq.push_back({r.hwnd, r.msg});
  // The old window is deactivated before the new one is activated, and the focus moves only after
  // both.
  std::vector<std::pair<HWND, UINT>> want = {{b, WM_NCACTIVATE}, {b, WM_ACTIVATE},  {a, WM_NCACTIVATE},
                                             {a, WM_ACTIVATE},   {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}};
  EXPECT_EQ(seq, want);
  EXPECT_TRUE(records(WM_ACTIVATEAPP).empty());  // the program stayed active
  EXPECT_EQ(records(WM_ACTIVATE, b)[0].wp, static_cast<WPARAM>(WA_INACTIVE));
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);  // activation raised it

  HWND c = child(a, 1, 0, 0, 20, 20);
  log().clear();
  EXPECT_EQ(SetFocus(c), a);
  // Each focus message names the other window: the loser is told who gets the focus, the winner
  // who had it.
  EXPECT_EQ(records(WM_KILLFOCUS, a).at(0).wp, static_cast<WPARAM>(c.v));
  EXPECT_EQ(records(WM_SETFOCUS, c).at(0).wp, static_cast<WPARAM>(a.v));
  DestroyWindow(c);
  EXPECT_EQ(GetFocus(), a);  // the focus goes back to the parent

  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
}

// Without a window manager the host hands the keyboard to every window it
// shows, then back to the active window. A pop-up shown without activation
// (a preview beside the window with the keyboard) is not activated by it:
// the child that had the focus keeps it, and keys reach that child. Once
// activated by a click, the host's keyboard activates it as before.
TEST_F(WindowTest, TheHostsKeyboardDoesNotActivateAWindowShownWithoutActivation) {
  HWND main = top("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND c = child(main, 1, 0, 0, 100, 100);
  SetFocus(c);
  HWND pop = CreateWindowExA(WS_EX_TOOLWINDOW, kClass, "pop", WS_POPUP | WS_BORDER, 400, 300, 50, 50, main,
                             HMENU(), HINSTANCE(), nullptr);
  for (int how : {SW_SHOWNOACTIVATE, SW_SHOWNA}) {
    // The second round finds the pop-up still visible from the first. Hiding it makes ShowWindow
    // really show it again in the way under test.
    ShowWindow(pop, SW_HIDE);
    ShowWindow(pop, how);
    log().clear();
    test::host_gives_keyboard(pop);
    test::host_gives_keyboard(main);
    test::pump_messages();
    EXPECT_EQ(GetActiveWindow(), main) << how;
    EXPECT_EQ(GetFocus(), c) << how;
    EXPECT_TRUE(records(WM_KILLFOCUS, c).empty()) << how;
    test::key_press('X');
    test::pump_messages();
    EXPECT_EQ(records(WM_KEYDOWN, c).size(), 1u) << how;
    EXPECT_TRUE(records(WM_KEYDOWN, pop).empty()) << how;
  }
  // The pop-up covers 400 to 450 by 300 to 350, so this click lands in it and activates it.
  test::mouse_click(420, 320);
  test::pump_messages();
  EXPECT_EQ(GetActiveWindow(), pop);
  test::host_gives_keyboard(main);
  EXPECT_EQ(GetActiveWindow(), main);
  test::host_gives_keyboard(pop);
  EXPECT_EQ(GetActiveWindow(), pop);
}

TEST_F(WindowTest, OwnedAndTopmostWindowsKeepTheirPlaceInTheZOrder) {
  HWND owner = top("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND pop = CreateWindowExA(0, kClass, "pop", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner, HMENU(),
                             HINSTANCE(), nullptr);
  HWND other = top("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND tm = CreateWindowExA(WS_EX_TOPMOST, kClass, "tm", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, HWND(), HMENU(),
                            HINSTANCE(), nullptr);
  // Raising the owner takes its pop-up along and keeps it in front, while the topmost window stays
  // ahead of both although it is not touched.
  BringWindowToTop(owner);
  std::vector<HWND> order;
  for (HWND w = GetTopWindow(HWND()); w; w = GetWindow(w, GW_HWNDNEXT)) order.push_back(w);
  EXPECT_EQ(order, (std::vector<HWND>{tm, pop, owner, other}));
  EXPECT_EQ(GetParent(pop), owner);  // a pop-up's parent is its owner
  EXPECT_EQ(GetLastActivePopup(owner), pop);
  // HWND_TOP means the top of the ordinary windows, so `other` ends up directly behind the topmost
  // one.
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(tm, GW_HWNDNEXT), other);
}

TEST_F(WindowTest, CaptureAndEnumeration) {
  HWND a = top("alpha");
  HWND b = top("beta");
  HWND c = child(a, 1, 0, 0, 5, 5);
  // SetCapture returns the previous holder, null the first time. The window that loses the capture
  // is told who took it, and a plain release notifies it as well.
  EXPECT_FALSE(SetCapture(a));
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(records(WM_CAPTURECHANGED, a).at(0).lp, static_cast<LPARAM>(b.v));
  ReleaseCapture();
  EXPECT_FALSE(GetCapture());
  EXPECT_EQ(records(WM_CAPTURECHANGED, b).size(), 1u);

  // Class and title both match without regard to case. A null class, as in the next call, leaves
  // only the title to match.
  EXPECT_EQ(FindWindowA("recordingclass", "BETA"), b);
  EXPECT_FALSE(FindWindowA(nullptr, "gamma"));
  std::vector<HWND> seen;
  // The callback is a plain function pointer and cannot capture, so the vector travels through the
  // LPARAM. Top-level windows come front to back, the newer first, even though neither is shown,
  // and the child is not among them.
  EnumWindows(
      [](HWND w, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{b, a}));
  seen.clear();
  EnumChildWindows(
      a,
      [](HWND w, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, std::vector<HWND>{c});
}

TEST_F(WindowTest, SystemColoursAndMetrics) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(GetSystemMetrics(SM_DEBUG), 0);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, 1024);
  HWND w = top();
  int idx = COLOR_BTNFACE;
  COLORREF red = RGB(255, 0, 0);
  // Fetched before the change, to show that a brush a program already holds stays the system's
  // brush for that colour.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  log().clear();
  EXPECT_TRUE(SetSysColors(1, &idx, &red));
  EXPECT_EQ(records(WM_SYSCOLORCHANGE, w).size(), 1u);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), red);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);  // the same brush, now red
}

// The window system is a module loaded only when its backend is chosen: a
// program that runs headless never maps it.
TEST_F(WindowTest, HeadlessWindowsLoadNoWindowSystem) {
  HWND w = top();
  ASSERT_TRUE(w);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  // Dispatches whatever showing the window has posted, so that the check below comes after real
  // window work.
  MSG msg;
  while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // Linux lists here each file mapped into the process. That covers the whole process, so a
  // library still mapped from an earlier test would be found too.
  std::ifstream maps("/proc/self/maps");
  ASSERT_TRUE(maps.good());
  std::string line;
  size_t lines = 0;
  while (std::getline(maps, line)) {
    ++lines;
    EXPECT_EQ(line.find("libSDL2"), std::string::npos) << line;
    EXPECT_EQ(line.find("libq5sdl"), std::string::npos) << line;
  }
  // With nothing read, the loop would have passed without checking anything.
  EXPECT_GT(lines, 0u);
}
