// Window utilities on the headless backend: superclass chains, geometry,
// reachability below the toolbar, z-order, the active child window, the
// common child message handling and the one-screen monitor answers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/str.h"
#include "frame/suprcls_.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Drives the window utilities through a real message flow on a headless user backend and checks
// the handles, rectangles and messages that come out. The Windows fixture builds an 800 x 600 main
// window with a 30 pixel toolbar child, then installs hooks that answer from the globals below.
// Child windows made by the fixture run child_proc, which offers a message to the common child
// handling before it answers anything itself. The globals carry answers into the hooks and window
// procedures and carry records back out, so SetUp clears them before a test body starts.
std::vector<std::string> g_calls;
std::map<uint32_t, LRESULT> g_query_answers;  // by window: the answer to WM_USER+111
// By window handle value: the kind that the window_kind hook reports. A window without an entry
// has kind 0.
std::map<uint32_t, int> g_kinds;
// Kept at namespace scope because the toolbar hook is a lambda without captures and has to reach
// the handle.
HWND g_toolbar{};
// Counts WM_Q5_ACTIVATE_CHILD messages with a nonzero wParam that the common handling left to
// child_proc.
int g_activations = 0;

// The common procedure returns nonzero when it has dealt with the message, and then r holds the
// result to return. On zero, r is ignored and the message goes on to the code below.
LRESULT child_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (wnd_child_common_proc(w, msg, wp, lp, &r)) return r;
  if (msg == WM_Q5_MOUSE_QUERY) {
    auto it = g_query_answers.find(w.v);
    return it == g_query_answers.end() ? 0 : it->second;
  }
  // The message is counted but still falls through to the default procedure, so the window does
  // not claim to have handled its activation. ClosingTheActiveChildActivatesTheTopmostRemaining
  // relies on this when it expects the focus to be set for the window.
  if (msg == WM_Q5_ACTIVATE_CHILD && wp) ++g_activations;
  return DefWindowProcA(w, msg, wp, lp);
}

// Gives a test body a visible main window, a toolbar as its first child, and hooks for the toolbar
// and the window kinds. The other hooks stay at their defaults until a test sets them.
struct Windows : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    win::test::set_screen(800, 600);
    str_init_text("E");
    g_calls.clear();
    g_query_answers.clear();
    g_kinds.clear();
    g_activations = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WndTestMain";
    RegisterClassA(&wc);
    wc.lpfnWndProc = child_proc;
    wc.lpszClassName = "WndTestChild";
    RegisterClassA(&wc);
    main = CreateWindowA("WndTestMain", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, HWND{}, HMENU{},
                         HINSTANCE{}, nullptr);
    // A fatal failure here leaves SetUp at once, and the test body is then not run with a null
    // main window.
    ASSERT_TRUE(main);
    wnd_set_main_window(main);
    g_toolbar = CreateWindowA("WndTestMain", "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 30, main, child_id_menu(1),
                              HINSTANCE{}, nullptr);
    // Cleared first, so that the two hooks set next are the whole set and nothing that a test
    // adds, such as toolbar_shown, carries over.
    wnd_hooks() = WndHooks{};
    wnd_hooks().toolbar = [] { return g_toolbar; };
    wnd_hooks().window_kind = [](HWND w) {
      auto it = g_kinds.find(w.v);
      return it == g_kinds.end() ? 0 : it->second;
    };
  }
  // The hooks and the stored main window handle are dropped before the backend is reset, so
  // neither refers to a window that is gone. The monitor state goes back to 0 because one test
  // switches it to 1.
  void TearDown() override {
    wnd_hooks() = WndHooks{};
    wnd_set_main_window(HWND{});
    monitors_reset_for_test(0);
    win::test::reset_user();
  }
  // Creates a visible child of the main window, with x and y in the main window's client
  // coordinates and w and h as the outer size. The default style has a caption and a sizing frame,
  // so the client area is smaller than w x h.
  HWND child(int x, int y, int w, int h, DWORD style = WS_CAPTION | WS_THICKFRAME) {
    return CreateWindowA("WndTestChild", "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, main,
                         child_id_menu(2), HINSTANCE{}, nullptr);
  }
  HWND main{};
};

// Sits at the end of the chain: it records the call and does not pass it to sc_call_next.
LRESULT base_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER) g_calls.push_back("base");
  return DefWindowProcA(w, msg, wp, lp);
}
LRESULT p1(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER) g_calls.push_back("p1");
  return sc_call_next(w, msg, wp, lp);
}
// Records itself before it looks at wp, so a stopped chain still shows "p2" in g_calls, and
// nothing after it.
LRESULT p2(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER) {
    g_calls.push_back("p2");
    if (wp == 1) return 7;  // stops the chain
  }
  return sc_call_next(w, msg, wp, lp);
}

// The procedures are given in the order p1, p2 and run in the reverse order, with the base class's
// own procedure last. The order is read from g_calls after a WM_USER message.
TEST_F(Windows, SuperclassRunsTheLastProcedureFirstAndEndsInTheBase) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = base_proc;
  wc.cbClsExtra = 4;
  wc.cbWndExtra = 8;
  wc.lpszClassName = "WndTestBase";
  ASSERT_TRUE(RegisterClassA(&wc));
  // Class data can be written only through a window of the class, so a short-lived window sets it.
  // The bytes belong to the class and outlast that window.
  HWND probe = CreateWindowA("WndTestBase", "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  SetClassLongA(probe, 0, 0x12345678);
  DestroyWindow(probe);

  // The null pointer ends the variable-length list of procedures and must not be left out.
  ASSERT_EQ(sc_register_superclass(HINSTANCE{}, "WndTestSuper", "WndTestBase", p1, p2, nullptr), 1);
  WNDCLASSA got{};
  ASSERT_TRUE(GetClassInfoA(HINSTANCE{}, "WndTestSuper", &got));
  // The base's 4 class bytes, 4 for each of the two procedures, and 8 more make 20. The window
  // bytes grow from 8 to 10.
  EXPECT_EQ(got.cbClsExtra, 4 + 2 * 4 + 8);
  EXPECT_EQ(got.cbWndExtra, 8 + 2);

  HWND w = CreateWindowA("WndTestSuper", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(GetClassLongA(w, 0), 0x12345678u);  // the base's data bytes were copied
  g_calls.clear();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p2", "p1", "base"}));
  g_calls.clear();
  // With wp 1, p2 returns 7 without calling sc_call_next, so neither p1 nor base_proc sees the
  // message and the 7 reaches the sender unchanged.
  EXPECT_EQ(SendMessageA(w, WM_USER, 1, 0), 7);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p2"}));
  // The position was put back: the chain runs whole again.
  g_calls.clear();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(g_calls.size(), 3u);
  DestroyWindow(w);
  // An unknown base class makes the registration fail with 0.
  EXPECT_EQ(sc_register_superclass(HINSTANCE{}, "WndTestOther", "NoSuchClass", p1, nullptr), 0);
}

// A rectangle that hangs over an edge is shifted back by the overhang and keeps its size. In the
// first row the left edge is 20 outside and the bottom is 150 below 600, so {-20, 700, 80, 750}
// becomes {0, 550, 100, 600}.
TEST_F(Windows, FitOnScreenMovesWithoutResizing) {
  struct Case {
    RECT in, out;
  } cases[] = {
      {{-20, 700, 80, 750}, {0, 550, 100, 600}}, {{750, 10, 850, 60}, {700, 10, 800, 60}},
      {{10, -5, 110, 45}, {10, 0, 110, 50}},     {{100, 100, 200, 150}, {100, 100, 200, 150}},
      {{-10, -10, 900, 700}, {0, 0, 910, 710}},  // larger than the screen: top and left win
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    wnd_fit_on_screen(&r);
    EXPECT_TRUE(EqualRect(&r, &c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// The rectangle may leave the area partly, but 6 pixels must stay inside at the left, right and
// bottom, and the top may not go above the area. For {-300, 100, -200, 150} the right edge is
// brought to 6, which puts the left edge at 6 - 100 = -94.
TEST_F(Windows, KeepReachableWithinTheAreaBelowTheToolbar) {
  RECT client{};
  wnd_main_client_rect(&client);
  RECT area{};
  wnd_work_area(&area);
  EXPECT_EQ(area.top, client.top + 30);
  EXPECT_EQ(wnd_toolbar_height(), 30);
  struct Case {
    RECT in;
    // Nonzero asks for the rectangle to be fitted on the screen first. The last row then goes from
    // {-300, 900} to {0, 550}, where without it the left edge would end at -94.
    int fit;
    int left, top;
  } cases[] = {
      {{10, 5, 110, 55}, 0, 10, 30},  // up in the toolbar: moved down
      {{10, client.bottom, 110, client.bottom + 50}, 0, 10, client.bottom - 6},  // below: pulled up
      {{client.right, 100, client.right + 50, 150}, 0, client.right - 6, 100},   // right: pulled left
      {{-300, 100, -200, 150}, 0, -94, 100},                                     // left: right edge 6 inside
      {{-300, 900, -200, 950}, 1, 0, 550 - 0},                                   // fitted on the screen first
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    wnd_keep_reachable(&r, c.fit);
    EXPECT_EQ(r.left, c.left);
    // The client area is shorter than the screen by the main window's caption and frame. The
    // expected top is therefore capped at the lowest reachable one, whatever the system metrics
    // are.
    EXPECT_EQ(r.top, std::min(c.top, static_cast<int>(area.bottom - 6)));
    EXPECT_EQ(r.right - r.left, c.in.right - c.in.left);
  }
  // A toolbar that is reported as not shown takes no height, although its window still exists and
  // still has 30 pixels.
  wnd_hooks().toolbar_shown = [] { return 0; };
  EXPECT_EQ(wnd_toolbar_height(), 0);
}

// Width and height passed to wnd_outer_rect are client sizes, while 20, 30 is the outer corner and
// stays put. A vertical scroll bar widens the result and a horizontal one makes it taller.
TEST_F(Windows, OuterRectCountsScrollBarsAndWorkAreaPointsRoundTrip) {
  const uint32_t plain = WS_CHILD | WS_CAPTION | WS_THICKFRAME;
  RECT bare{}, scrolled{};
  wnd_outer_rect(plain, 0, 20, 30, 200, 100, &bare);
  wnd_outer_rect(plain | WS_VSCROLL | WS_HSCROLL, 0, 20, 30, 200, 100, &scrolled);
  EXPECT_EQ(bare.left, 20);
  EXPECT_EQ(bare.top, 30);
  EXPECT_GT(bare.right - bare.left, 200);
  EXPECT_EQ(scrolled.right - scrolled.left, bare.right - bare.left + GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(scrolled.bottom - scrolled.top, bare.bottom - bare.top + GetSystemMetrics(SM_CYHSCROLL));
  RECT area{};
  wnd_work_area(&area);
  // With the second argument 0 the point is in the main window's client coordinates and just the
  // area's corner is subtracted. If the area starts at y 30, then y 70 becomes 40 and converts
  // back to 70.
  const POINT w = wnd_point_to_work_area({50, 70}, 0);
  EXPECT_EQ(w.x, 50 - area.left);
  EXPECT_EQ(w.y, 70 - area.top);
  const POINT back = wnd_point_from_work_area(w, 0);
  EXPECT_EQ(back.x, 50);
  EXPECT_EQ(back.y, 70);
  // With 1 the outside point is in screen coordinates, so it differs from the client one. The
  // check is that the two directions undo each other.
  const POINT s = wnd_point_from_work_area(w, 1);
  const POINT ws = wnd_point_to_work_area(s, 1);
  EXPECT_EQ(ws.x, w.x);
  EXPECT_EQ(ws.y, w.y);
}

TEST_F(Windows, GeometryOfChildAndTopLevelWindows) {
  HWND c = child(40, 60, 200, 100);
  POINT o = wnd_get_origin(c);
  EXPECT_EQ(o.x, 40);
  EXPECT_EQ(o.y, 60);
  EXPECT_EQ(wnd_parent_if_child(c), main);
  EXPECT_FALSE(wnd_parent_if_child(main));
  RECT frame{};
  wnd_get_frame_sizes(c, &frame);
  // Adjusting an empty rectangle leaves the bare frame: left and top come out negative and right
  // and bottom positive. That is why the comparisons below change the sign for left and top only.
  RECT adjusted{0, 0, 0, 0};
  AdjustWindowRect(&adjusted, wnd_get_style(c), FALSE);
  EXPECT_EQ(frame.left, -adjusted.left);
  EXPECT_EQ(frame.top, -adjusted.top);
  EXPECT_EQ(frame.bottom, adjusted.bottom);
  SIZE s = wnd_get_client_size(c);
  EXPECT_EQ(s.cx, 200 - frame.left - frame.right);

  RECT want{};
  // The two variants read 5, 7 differently. This one takes it as the outer corner, and the one
  // with offset takes it as the client corner, so there the outer corner lies further left and up
  // by the frame.
  wnd_rect_for_client(wnd_get_style(c), 0, 5, 7, 300, 200, &want);
  EXPECT_EQ(want.left, 5);
  EXPECT_EQ(want.top, 7);
  EXPECT_EQ(want.right - want.left, 300 + frame.left + frame.right);
  wnd_rect_for_client_offset(wnd_get_style(c), 0, 5, 7, 300, 200, &want);
  EXPECT_EQ(want.left, 5 - frame.left);
  EXPECT_EQ(want.top, 7 - frame.top);

  wnd_move(c, 70, 80);
  wnd_resize(c, 150, 90);
  RECT r{};
  wnd_get_rect(c, &r);
  // std::data points into a temporary array that lives to the end of this full expression, which
  // is long enough for the comparison. The pointer must not be kept in a variable.
  EXPECT_TRUE(EqualRect(&r, std::data({RECT{70, 80, 220, 170}})));
}

// Raising a child puts it directly below the toolbar, not at the very top. wnd_top_child leaves
// the toolbar out, whereas wnd_prev_window does return it.
TEST_F(Windows, ZOrderKeepsTheToolbarOnTop) {
  HWND a = child(10, 40, 100, 100);
  HWND b = child(20, 50, 100, 100);
  wnd_bring_to_front(a);
  EXPECT_EQ(GetWindow(main, GW_CHILD), g_toolbar);
  EXPECT_EQ(wnd_top_child(), a);
  EXPECT_EQ(wnd_next_window(a), b);
  EXPECT_EQ(wnd_prev_window(a), g_toolbar);
  EXPECT_EQ(wnd_bottom_child(), b);
  g_kinds[b.v] = 7;  // a floating palette
  EXPECT_EQ(wnd_is_palette_kind(b), 1);
  EXPECT_EQ(wnd_is_palette_kind(a), 0);
  wnd_bring_to_front(b);
  EXPECT_EQ(GetWindow(main, GW_CHILD), g_toolbar);
  EXPECT_EQ(wnd_top_child(), b);
  wnd_place_behind(b, a);
  EXPECT_EQ(wnd_top_child(), a);
  // The order is now toolbar, a, b. Window a lies between the two arguments and is disabled, while
  // b, the second argument, keeps its state.
  wnd_enable_below(g_toolbar, b, 0);
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_TRUE(IsWindowEnabled(b));
  wnd_bring_to_front(a);  // brings it back enabled
  EXPECT_TRUE(IsWindowEnabled(a));
}

// A new window goes to the right of the lowest window of its kind, or under a window if its right
// edge would pass the main window's. First try: b ends at 600, and 600 + 300 is more than 800, so
// c goes under a at 0, 240.
TEST_F(Windows, TileNextPlacesBesideTheLowestWindowOfItsKind) {
  HWND a = child(0, 40, 300, 200);
  HWND b = child(300, 40, 300, 200);
  // Its top at 400 is lower than those of a and b, but its kind is 5, so it must not count as the
  // lowest window for c.
  HWND other_kind = child(0, 400, 100, 100);
  HWND c = child(500, 500, 300, 200);
  for (HWND w : {a, b, c}) g_kinds[w.v] = 4;
  g_kinds[other_kind.v] = 5;
  EXPECT_EQ(wnd_tile_next(c, 0), 0);
  // Beside b (lowest top, rightmost): its right edge would pass 800, so below a.
  ASSERT_EQ(wnd_tile_next(c, 1), 1);
  POINT at = wnd_get_origin(c);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 240);
  wnd_move(b, 100, 40);
  wnd_resize(b, 100, 200);  // now b ends at 200: c fits beside the lowest top
  // With a at top 30, b at top 40 is the lowest window by itself. It ends at 200, and 200 + 300
  // fits in 800, so c lands at 200, 40.
  wnd_move(a, 0, 30);
  ASSERT_EQ(wnd_tile_next(c, 1), 1);
  at = wnd_get_origin(c);
  EXPECT_EQ(at.x, 200);
  EXPECT_EQ(at.y, 40);
  // No room below the lowest either: it stays.
  wnd_resize(c, 700, 500);
  wnd_move(c, 50, 50);
  EXPECT_EQ(wnd_tile_next(c, 1), 0);
  at = wnd_get_origin(c);
  EXPECT_EQ(at.x, 50);
}

TEST_F(Windows, ClosingTheActiveChildActivatesTheTopmostRemaining) {
  // Static so that the hooks, which are lambdas without captures, can use it. A static keeps its
  // contents between runs, hence the clear.
  static std::vector<uint32_t> registered;
  registered.clear();
  wnd_hooks().register_window = [](HWND w, int, intptr_t) { registered.push_back(w.v); };
  wnd_hooks().unregister_window = [](HWND w) { std::erase(registered, w.v); };
  HWND a = child(10, 40, 100, 100);
  HWND b = child(20, 50, 100, 100);
  HWND c = child(30, 60, 100, 100);
  for (HWND w : {a, b, c}) wnd_register_and_raise(w, 2, 0);
  EXPECT_EQ(registered.size(), 3u);
  wnd_bring_to_front(b);  // order: b, c, a
  wnd_activate_child(c, 1);
  EXPECT_EQ(wnd_active_child(), c);
  EXPECT_EQ(GetFocus(), c);  // it did not answer the activation itself
  // Window c is active and is taken out of the registration as well as destroyed. The next active
  // window is b because it is the topmost one left, not because it was active before.
  wnd_destroy_child(c);
  EXPECT_EQ(wnd_active_child(), b);
  EXPECT_EQ(registered.size(), 2u);
  wnd_child_activated(a);
  EXPECT_EQ(wnd_active_child(), a);
  int before = g_activations;
  wnd_child_activated(a);  // already active: nothing happens
  EXPECT_EQ(g_activations, before);
}

// A click on a window below the active one is first put to the active window through child_proc's
// answer. Answer 0 lets the click activate, 1 eats it and turns the hit test into HTERROR, and 2
// refuses the activation but leaves the hit test at HTCLIENT.
TEST_F(Windows, MouseActivationAndHitTestsAskFromTheActiveWindowDown) {
  HWND under = child(10, 40, 100, 100);
  HWND active = child(20, 50, 100, 100);
  struct Case {
    LRESULT answer, activate, hit;
  } cases[] = {{0, MA_ACTIVATE, HTCLIENT}, {1, MA_NOACTIVATEANDEAT, HTERROR}, {2, MA_NOACTIVATE, HTCLIENT}};
  for (const Case& c : cases) {
    // An activating click brings the clicked window up and activates it, so
    // each case starts from the same order.
    wnd_bring_to_front(active);
    wnd_child_activated(active);
    ASSERT_EQ(wnd_next_window(active), under);
    g_query_answers[active.v] = c.answer;
    EXPECT_EQ(SendMessageA(under, WM_MOUSEACTIVATE, static_cast<WPARAM>(main.v), 0), c.activate);
    // WM_NCHITTEST carries screen coordinates, so a client point of the window has to be converted
    // first.
    POINT p = win::test::client_to_screen_point(under, 5, 5);
    LRESULT hit = SendMessageA(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(hit, c.hit) << c.answer;
    if (c.activate == MA_ACTIVATE) {
      EXPECT_EQ(wnd_top_child(), under);
      EXPECT_EQ(wnd_active_child(), under);
    }
  }
  // The active window itself is not asked about its own clicks.
  g_query_answers[active.v] = 1;
  EXPECT_EQ(wnd_mouse_activate_answer(active), MA_ACTIVATE);
}

TEST_F(Windows, SystemDragStopsBelowTheToolbarAndSizingShrinks) {
  HWND palette = child(100, 100, 120, 80);
  RECT frame{};
  wnd_get_frame_sizes(palette, &frame);
  int limit = 30 - frame.top + 8;
  // Outside a system move or size the position is left alone.
  WINDOWPOS pos{palette, HWND{}, 100, 0, 120, 80, SWP_NOSIZE};
  LRESULT unused = 0;
  EXPECT_EQ(wnd_child_common_proc(palette, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos), &unused),
            0);
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(pos.flags, SWP_NOSIZE);
  // Inside one: maximizing the child through its system command puts its
  // top below the toolbar and keeps the bottom where it would be.
  RECT client{};
  GetClientRect(main, &client);
  LRESULT r = 0;
  EXPECT_EQ(wnd_child_common_proc(palette, WM_SYSCOMMAND, SC_MAXIMIZE, 0, &r), 1);
  RECT now{};
  wnd_get_rect(palette, &now);
  EXPECT_EQ(now.top, limit);
  // A maximized child normally extends past the parent's client area by its own frame. The bottom
  // stays there and the top is moved down, so the window gets shorter instead of shifting.
  EXPECT_EQ(now.bottom, client.bottom + frame.bottom);
  // Restoring moves it back down where it was: no correction is needed.
  EXPECT_EQ(wnd_child_common_proc(palette, WM_SYSCOMMAND, SC_RESTORE, 0, &r), 1);
  wnd_get_rect(palette, &now);
  EXPECT_EQ(now.top, 100);
  EXPECT_EQ(now.bottom, 180);
}

TEST_F(Windows, SystemMenuIsTrimmedAndKeysGoToTheMainWindow) {
  HWND w = child(10, 40, 100, 100, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  HMENU menu = GetSystemMenu(w, FALSE);
  ASSERT_TRUE(menu);
  // GetMenuState answers 0xFFFFFFFF for an item that does not exist. The window has a minimize box
  // but no maximize box, so Minimize and Restore stay in the menu and Maximize is gone.
  EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_NE(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_NE(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND), 0xFFFFFFFFu);
  char text[64];
  GetMenuStringA(menu, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Close\tCtrl+F4");

  static int main_keys = 0;
  main_keys = 0;
  // Replaces the main window's procedure to count what the child passes on. The plus sign turns
  // the lambda into a plain function pointer, which the cast needs.
  SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) {
                      if (m == WM_SYSKEYDOWN || m == WM_SYSCOMMAND) ++main_keys;
                      return DefWindowProcA(h, m, wp, lp);
                    }));
  LRESULT r = 0;
  EXPECT_EQ(wnd_child_common_proc(w, WM_SYSKEYDOWN, 'F', 0, &r), 1);
  EXPECT_EQ(wnd_child_common_proc(w, WM_SYSCOMMAND, SC_KEYMENU, 0, &r), 1);
  EXPECT_EQ(main_keys, 2);
}

// Mouse messages of an inactive child are offered to the active window under private message
// numbers, with the child's handle in wParam. If the active window returns nonzero, the common
// procedure reports the message as handled.
TEST_F(Windows, ChildMouseMessagesGoToTheActiveWindowFirst) {
  static std::vector<UINT> forwarded;
  forwarded.clear();
  static HWND swallow_for{};
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg >= WM_Q5_CHILD_MOUSE_FIRST && msg < WM_Q5_CHILD_MOUSE_FIRST + 10) {
      forwarded.push_back(msg);
      return HWND(static_cast<uint32_t>(wp)) == swallow_for ? 1 : 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
  };
  wc.lpszClassName = "WndTestActive";
  RegisterClassA(&wc);
  HWND active = CreateWindowA("WndTestActive", "", WS_CHILD | WS_VISIBLE, 0, 40, 50, 50, main,
                              child_id_menu(3), HINSTANCE{}, nullptr);
  HWND other = child(100, 100, 100, 100);
  wnd_activate_child(active, 1);
  LRESULT r = 0;
  EXPECT_EQ(wnd_child_common_proc(other, WM_LBUTTONDOWN, 0, 0, &r), 0);
  swallow_for = other;
  EXPECT_EQ(wnd_child_common_proc(other, WM_NCRBUTTONUP, 0, 0, &r), 1);
  // WM_LBUTTONDOWN arrives as WM_USER + 102 and WM_NCRBUTTONUP as WM_USER + 106. The record holds
  // both, as a message is offered whether or not it is then swallowed.
  EXPECT_EQ(forwarded, (std::vector<UINT>{WM_USER + 102, WM_USER + 106}));
  // The active window's own click is not offered to itself, so the record stays at two entries.
  EXPECT_EQ(wnd_child_common_proc(active, WM_LBUTTONDOWN, 0, 0, &r), 0);
  EXPECT_EQ(forwarded.size(), 2u);
}

TEST_F(Windows, FocusCaptureAndTheSmallIcon) {
  static std::vector<uint32_t> told;
  static int sprite = 0;
  told.clear();
  sprite = 0;
  wnd_hooks().engine_targets_sprite = [] { return sprite; };
  wnd_hooks().engine_focus_changed = [](HWND w) { told.push_back(w.v); };
  HWND a = child(10, 40, 100, 100);
  HWND b = child(20, 50, 100, 100);
  wnd_set_focus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_TRUE(told.empty());
  sprite = 1;  // a running piece targets a sprite icon: the engine is told
  EXPECT_EQ(wnd_set_focus(b), a);
  EXPECT_EQ(told, (std::vector<uint32_t>{b.v}));

  // The capture window is remembered apart from the system's capture. That lets WM_NCACTIVATE take
  // the capture back after a plain ReleaseCapture, while wnd_release_capture also forgets the
  // window and leaves nothing to restore.
  wnd_set_capture(a);
  EXPECT_EQ(GetCapture(), a);
  ReleaseCapture();  // lost, say, to an activation change
  SendMessageA(a, WM_NCACTIVATE, 1, 0);
  EXPECT_EQ(GetCapture(), a);
  wnd_release_capture();
  EXPECT_FALSE(GetCapture());
  wnd_restore_capture();
  EXPECT_FALSE(GetCapture());

  EXPECT_EQ(wnd_set_small_icon(a, 1), 1);  // the program's icon 1
  EXPECT_EQ(wnd_set_small_icon(a, 999), 0);
}

// Passing 1 to the reset makes the monitor functions count as absent. The answers must then
// describe a single primary monitor with handle 66 that covers the 800 x 600 screen.
TEST_F(Windows, MonitorsWithoutTheFunctionsAnswerForOneScreen) {
  monitors_reset_for_test(1);
  EXPECT_EQ(monitors_available(), 0);
  EXPECT_EQ(main_get_system_metrics(SM_CXVIRTUALSCREEN), 800);
  EXPECT_EQ(main_get_system_metrics(SM_YVIRTUALSCREEN), 0);
  EXPECT_EQ(main_get_system_metrics(SM_CMONITORS), 1);
  EXPECT_EQ(main_get_system_metrics(SM_CYSCREEN), 600);
  struct Case {
    RECT r;
    uint32_t flags;
    uint32_t monitor;
  } cases[] = {
      {{10, 10, 20, 20}, MONITOR_DEFAULTTONULL, 66},
      {{-50, -50, -10, -10}, MONITOR_DEFAULTTONULL, 0},
      {{900, 10, 950, 20}, MONITOR_DEFAULTTONULL, 0},
      {{900, 10, 950, 20}, MONITOR_DEFAULTTONEAREST, 66},
      {{-50, -50, -10, -10}, MONITOR_DEFAULTTOPRIMARY, 66},
  };
  for (const Case& c : cases) EXPECT_EQ(main_monitor_from_rect(&c.r, c.flags).v, c.monitor);
  EXPECT_EQ(main_monitor_from_window(main, MONITOR_DEFAULTTONULL).v, 66u);

  MONITORINFOEXA info{};
  info.cbSize = sizeof info;
  ASSERT_EQ(main_get_monitor_info(HMONITOR(66), reinterpret_cast<MONITORINFO*>(&info)), 1);
  EXPECT_TRUE(EqualRect(&info.rcMonitor, std::data({RECT{0, 0, 800, 600}})));
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(EqualRect(&info.rcWork, &work));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_STREQ(info.szDevice, "DISPLAY");
  // One byte less than the 40 of a plain MONITORINFO, so the structure is too small and the call
  // is refused.
  info.cbSize = 39;
  EXPECT_EQ(main_get_monitor_info(HMONITOR(66), reinterpret_cast<MONITORINFO*>(&info)), 0);
  EXPECT_EQ(main_get_monitor_info(HMONITOR(67), reinterpret_cast<MONITORINFO*>(&info)), 0);

  monitors_reset_for_test(0);
  EXPECT_EQ(monitors_available(), 1);  // this system has them
  EXPECT_EQ(main_get_system_metrics(SM_CXVIRTUALSCREEN), 800);
}

TEST_F(Windows, PaletteMetrics) {
  EXPECT_EQ(wnd_palette_side_border(), GetSystemMetrics(SM_CXBORDER) + 2);
  EXPECT_EQ(wnd_palette_bottom_border(), GetSystemMetrics(SM_CYBORDER) + 3);
  EXPECT_EQ(wnd_small_caption_height(), GetSystemMetrics(SM_CYSMCAPTION));
  EXPECT_EQ(wnd_menu_bar_height(), GetSystemMetrics(SM_CYMENU) + 1);
  OsVersion nt351{};
  nt351.nt = 1;
  nt351.major = 3;
  nt351.minor = 51;
  // From here on the metrics follow the older system: the side border is 1 and the caption height
  // is the hook's font height plus 1, so 13 gives 14.
  ut_os_version_set_for_test(&nt351);
  wnd_hooks().font8_height = [] { return 13; };
  EXPECT_EQ(wnd_palette_side_border(), 1);
  EXPECT_EQ(wnd_small_caption_height(), 14);
  // The version override is global and TearDown does not undo it, so it has to be lifted here.
  ut_os_version_reset();
}

}  // namespace
