// Window utilities: capture, geometry, reachability below the toolbar,
// z-order and focus, the active authoring child window and the common
// handling of child windows' messages, monitors and palette metrics.
#include "frame/wnd_w.h"

#include <cstring>

#include "frame/str.h"
#include "frame/version.h"
#include "win/kernel.h"

namespace {

using namespace win;

// Entry points for outside behaviour. The code here tests a hook for null before calling it, so
// with no hooks installed there is no toolbar and window kinds come out as 0.
WndHooks g_hooks;
HWND g_main{};
// The window the program last gave the mouse capture to. It is kept apart from the system's own
// capture so that wnd_restore_capture can take it back after an activation change.
HWND g_capture{};
// The active authoring child. It can name a destroyed window until wnd_active_child checks it and
// clears it.
HWND g_active{};
HWND g_presentation{};
// Depth of the system move, size, minimize, maximize and restore commands now running in
// wnd_child_common_proc. Positions are limited below the toolbar only while it is above 0.
int g_system_move_size = 0;
int g_small_caption = 0;

constexpr int kReachMargin = 6;
constexpr int kMoveRetries = 5;
constexpr int kCloseText = 6885;
constexpr WPARAM kIconSmall = 0;

HWND toolbar_window() {
  return g_hooks.toolbar ? g_hooks.toolbar() : HWND{};
}

int kind_of(HWND w) {
  return g_hooks.window_kind ? g_hooks.window_kind(w) : 0;
}

bool is_child_style(HWND w) {
  return (static_cast<uint32_t>(GetWindowLongA(w, GWL_STYLE)) & WS_CHILD) != 0;
}

// The windows from the active child window down the z-order, before
// `stop`, are asked in turn; the first non-zero answer.
LRESULT ask_from_active(HWND stop, WPARAM wp, LPARAM lp) {
  // If the active child is `stop`, nobody is asked and the answer is 0. If the active child lies
  // below `stop`, the walk never meets it and runs to the bottom of the z-order.
  for (HWND h = g_active; h && h != stop; h = GetWindow(h, GW_HWNDNEXT)) {
    LRESULT r = SendMessageA(h, WM_Q5_MOUSE_QUERY, wp, lp);
    if (r) return r;
  }
  return 0;
}

// The multi-monitor functions, bound by name, all or none.
struct MonitorFunctions {
  bool tried = false;
  bool bound = false;
  bool available = false;
  int (*metrics)(int) = nullptr;
  HMONITOR (*from_window)(HWND, DWORD) = nullptr;
  HMONITOR (*from_rect)(const RECT*, DWORD) = nullptr;
  HMONITOR (*from_point)(POINT, DWORD) = nullptr;
  BOOL (*enum_monitors)(HDC, const RECT*, MONITORENUMPROC, LPARAM) = nullptr;
  BOOL (*monitor_info)(HMONITOR, MONITORINFO*) = nullptr;
  BOOL (*enum_devices)(LPCSTR, DWORD, DISPLAY_DEVICEA*, DWORD) = nullptr;
};
MonitorFunctions g_monitors;

// Stores the address even when it is null. The caller must discard the whole table when a binding
// fails.
template <typename F>
bool bind(HMODULE module, const char* name, F* out) {
  FARPROC p = GetProcAddress(module, name);
  *out = reinterpret_cast<F>(p);
  return p != nullptr;
}

// Binds on the first call and returns the kept table afterwards. A failed attempt is remembered
// too, so a system lacking a function isn't searched again on each query.
MonitorFunctions& monitor_functions() {
  MonitorFunctions& m = g_monitors;
  if (m.tried) return m;
  m.tried = true;
  HMODULE user = LoadLibraryA("USER32");
  if (!user) return m;
  // The chain stops at the first missing name and leaves the table half filled. It is therefore
  // wiped below and only `tried` is set again.
  bool all = bind(user, "GetSystemMetrics", &m.metrics) && bind(user, "MonitorFromWindow", &m.from_window) &&
             bind(user, "MonitorFromRect", &m.from_rect) && bind(user, "MonitorFromPoint", &m.from_point) &&
             bind(user, "EnumDisplayMonitors", &m.enum_monitors) &&
             bind(user, "GetMonitorInfoA", &m.monitor_info) &&
             bind(user, "EnumDisplayDevicesA", &m.enum_devices);
  if (!all) {
    m = MonitorFunctions{};
    m.tried = true;
    return m;
  }
  m.bound = true;
  // An index the system doesn't know gives 0, which is less than the primary screen's size. The
  // one-screen answers are then used even though the names were bound.
  m.available = m.metrics(SM_CXVIRTUALSCREEN) >= m.metrics(SM_CXSCREEN) &&
                m.metrics(SM_CYVIRTUALSCREEN) >= m.metrics(SM_CYSCREEN);
  return m;
}

}  // namespace

WndHooks& wnd_hooks() {
  return g_hooks;
}

HWND wnd_main_window() {
  return g_main;
}

// The active child and the capture belonged to the previous main window, so both records are
// dropped. The presentation window's record stays as it is.
void wnd_set_main_window(HWND main_window) {
  g_main = main_window;
  g_active = HWND{};
  g_capture = HWND{};
}

// ---------------------------------------------------------------------------
// Capture

void wnd_set_capture(HWND window) {
  SetCapture(window);
  g_capture = window;
}

// Clearing the record matters as much as releasing: otherwise the next WM_NCACTIVATE would take
// the capture back.
void wnd_release_capture() {
  ReleaseCapture();
  g_capture = HWND{};
}

void wnd_restore_capture() {
  if (g_capture && IsWindow(g_capture)) SetCapture(g_capture);
}

// ---------------------------------------------------------------------------
// Geometry

HWND wnd_parent_if_child(HWND window) {
  return window && is_child_style(window) ? GetParent(window) : HWND{};
}

POINT wnd_get_origin(HWND window) {
  RECT r{};
  wnd_get_rect(window, &r);
  return POINT{r.left, r.top};
}

// A child's screen corners are mapped as two points into its parent's client terms, the terms
// SetWindowPos expects for a child. If the window has no rectangle, the result is all zeros.
void wnd_get_rect(HWND window, RECT* out) {
  *out = RECT{};
  if (!GetWindowRect(window, out)) return;
  if (HWND parent = wnd_parent_if_child(window))
    MapWindowPoints(HWND{}, parent, reinterpret_cast<POINT*>(out), 2);
}

void wnd_get_client_rect(HWND window, RECT* out) {
  *out = RECT{};
  GetClientRect(window, out);
}

SIZE wnd_get_client_size(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Measures the frame of the live window, so a menu counts in the top and scroll bars in the right
// and bottom. With an outer rect of 100,100,300,250, a client origin at 104,123 and a client of
// 192 by 123, the result is 4, 23, 4, 4. On failure it stays zero.
void wnd_get_frame_sizes(HWND window, RECT* out) {
  *out = RECT{};
  RECT outer{};
  RECT inner{};
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &inner)) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  out->left = origin.x - outer.left;
  out->top = origin.y - outer.top;
  out->right = outer.right - (origin.x + inner.right);
  out->bottom = outer.bottom - (origin.y + inner.bottom);
}

uint32_t wnd_get_style(HWND window) {
  return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
}

// Puts the outer corner at (x, y). If the adjustment gives left -4 and top -23, a request for
// 10,10 shifts by 14 and 33, and the client starts at 14,33.
void wnd_rect_for_client(uint32_t style, int has_menu, int x, int y, int width, int height, RECT* out) {
  *out = RECT{0, 0, width, height};
  AdjustWindowRect(out, style, has_menu ? TRUE : FALSE);
  OffsetRect(out, x - out->left, y - out->top);
}

// Puts the client origin at (x, y) instead of the outer corner. With an adjustment of -4 and -23,
// a request for 10,10 gives an outer corner at 6,-13.
void wnd_rect_for_client_offset(uint32_t style, int has_menu, int x, int y, int width, int height,
                                RECT* out) {
  *out = RECT{0, 0, width, height};
  AdjustWindowRect(out, style, has_menu ? TRUE : FALSE);
  OffsetRect(out, x, y);
}

void wnd_outer_rect(uint32_t style, int has_menu, int x, int y, int width, int height, RECT* out) {
  wnd_rect_for_client(style, has_menu, x, y, width, height, out);
  // The style's adjustment leaves the scroll bars out; without them a
  // window would come out smaller than its stored client size each time.
  if (style & WS_VSCROLL) out->right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) out->bottom += GetSystemMetrics(SM_CYHSCROLL);
}

// Top and left are corrected last, so a rect larger than the screen keeps its upper left corner
// visible. On a screen 600 high, 100 to 800 first becomes -100 to 600 and then 0 to 700.
void wnd_fit_on_screen(RECT* r) {
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  if (r->bottom > height) OffsetRect(r, 0, height - r->bottom);
  if (r->right > width) OffsetRect(r, width - r->right, 0);
  if (r->top < 0) OffsetRect(r, 0, -r->top);
  if (r->left < 0) OffsetRect(r, -r->left, 0);
}

// Moves the rect without resizing it until at least a 6 pixel strip can be grabbed. With a work
// area of 0,40,800,600, a top of 700 becomes 594 and a top of 10 becomes 40. The top edge is
// tested after the bottom edge, so it wins when the area is very low. With `fit`, a rect wholly
// outside the area is first brought onto the screen.
void wnd_keep_reachable(RECT* r, int fit) {
  RECT area{};
  wnd_work_area(&area);
  RECT meet{};
  if (fit && !IntersectRect(&meet, r, &area)) wnd_fit_on_screen(r);
  if (r->top > area.bottom - kReachMargin) OffsetRect(r, 0, area.bottom - kReachMargin - r->top);
  if (r->top < area.top) OffsetRect(r, 0, area.top - r->top);
  if (r->left > area.right - kReachMargin) OffsetRect(r, area.right - kReachMargin - r->left, 0);
  if (r->right < area.left + kReachMargin) OffsetRect(r, area.left + kReachMargin - r->right, 0);
}

// With the v4 shell the move is repeated, up to five times, until the origin reads back as
// requested. The comparison works for children because wnd_get_origin answers in the parent's
// client terms.
void wnd_move(HWND window, int x, int y) {
  int tries = ut_has_v4_shell() ? kMoveRetries : 1;
  for (int i = 0; i < tries; ++i) {
    SetWindowPos(window, HWND{}, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    POINT at = wnd_get_origin(window);
    if (at.x == x && at.y == y) break;
  }
}

void wnd_resize(HWND window, int width, int height) {
  SetWindowPos(window, HWND{}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void wnd_main_client_rect(RECT* out) {
  *out = RECT{};
  if (g_main) GetClientRect(g_main, out);
}

// Returns 0 for a missing or hidden toolbar, which makes the work area the whole client area.
// Without a toolbar_shown hook an existing toolbar counts as shown.
int wnd_toolbar_height() {
  HWND toolbar = toolbar_window();
  if (!toolbar || (g_hooks.toolbar_shown && !g_hooks.toolbar_shown())) return 0;
  RECT r{};
  GetWindowRect(toolbar, &r);
  return r.bottom - r.top;
}

void wnd_work_area(RECT* out) {
  wnd_main_client_rect(out);
  out->top += wnd_toolbar_height();
}

// The work area is in main-client terms, so a screen point is converted to those first. With a
// toolbar 40 high, the client point 100,90 becomes 100,50.
POINT wnd_point_to_work_area(POINT p, int screen) {
  if (screen && g_main) ScreenToClient(g_main, &p);
  RECT area{};
  wnd_work_area(&area);
  return {p.x - area.left, p.y - area.top};
}

POINT wnd_point_from_work_area(POINT p, int screen) {
  RECT area{};
  wnd_work_area(&area);
  POINT q{p.x + area.left, p.y + area.top};
  if (screen && g_main) ClientToScreen(g_main, &q);
  return q;
}

int wnd_main_maximized() {
  return g_main && IsWindow(g_main) && IsZoomed(g_main) ? 1 : 0;
}

// Places the window beside its peers, meaning siblings of the same kind. On an 800 by 600 screen,
// a 300 by 200 window next to a peer at 0,40,300,240 goes to 300,40. With a second peer at
// 300,40,600,240 the right edge would be 900, so it starts a new row at 0,240. It returns 0
// without moving when `on` is 0, there is no peer, or the chosen spot runs past the bottom.
int wnd_tile_next(HWND window, int on) {
  HWND parent = wnd_parent_if_child(window);
  int kind = kind_of(window);
  RECT lowest_top{};
  RECT lowest_bottom{};
  bool found = false;
  HWND first = parent ? GetWindow(parent, GW_CHILD) : GetWindow(window, GW_HWNDFIRST);
  for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h == window || kind_of(h) != kind) continue;
    RECT r{};
    wnd_get_rect(h, &r);
    // The right end of the lowest row: the greatest top, and among equal tops the greatest right
    // edge.
    if (!found || r.top > lowest_top.top || (r.top == lowest_top.top && r.right > lowest_top.right))
      lowest_top = r;
    if (!found || r.bottom > lowest_bottom.bottom ||
        (r.bottom == lowest_bottom.bottom && r.left < lowest_bottom.left))
      lowest_bottom = r;
    found = true;
  }
  if (!on || !found) return 0;
  RECT self{};
  wnd_get_rect(window, &self);
  int width = self.right - self.left;
  int height = self.bottom - self.top;
  int screen_width = GetSystemMetrics(SM_CXSCREEN);
  int screen_height = GetSystemMetrics(SM_CYSCREEN);
  if (lowest_top.right + width <= screen_width) {
    // A spot that fits in width but not in height ends the search. No new row is tried, as it
    // would start lower still or at best no higher.
    if (lowest_top.top + height >= screen_height) return 0;
    wnd_move(window, lowest_top.right, lowest_top.top);
    return 1;
  }
  if (lowest_bottom.bottom + height >= screen_height) return 0;
  wnd_move(window, 0, lowest_bottom.bottom);
  return 1;
}

// ---------------------------------------------------------------------------
// Z-order, focus and activation

void wnd_register_and_raise(HWND window, int kind, intptr_t data) {
  if (g_hooks.register_window) g_hooks.register_window(window, kind, data);
  wnd_bring_to_front(window);
}

int wnd_is_palette_kind(HWND window) {
  int kind = kind_of(window);
  return (kind >= 6 && kind <= 10) || kind == 13 ? 1 : 0;
}

// Raises a child of the main window while keeping the toolbar above it; other windows simply go to
// the top. In both cases the window ends up enabled, which also undoes an earlier wnd_enable_below
// for it.
void wnd_bring_to_front(HWND window) {
  HWND toolbar = toolbar_window();
  if (g_main && GetParent(window) == g_main && is_child_style(window)) {
    bool done = false;
    constexpr UINT kStay = SWP_NOMOVE | SWP_NOSIZE;
    if (!wnd_is_palette_kind(window) && toolbar) {
      // The two changes go in one batch so the window isn't drawn over the toolbar in between.
      // Each deferral can return a new handle or null, hence the reassignment and the tests.
      HDWP d = BeginDeferWindowPos(2);
      if (d) d = DeferWindowPos(d, window, HWND_TOP, 0, 0, 0, 0, kStay);
      if (d) d = DeferWindowPos(d, toolbar, HWND_TOP, 0, 0, 0, 0, kStay | SWP_NOACTIVATE);
      done = d && EndDeferWindowPos(d);
    }
    // Reached for palettes, without a toolbar, or when the batch failed. The toolbar must be
    // raised second, or the window would cover it.
    if (!done) {
      SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kStay);
      if (toolbar) SetWindowPos(toolbar, HWND_TOP, 0, 0, 0, 0, kStay | SWP_NOACTIVATE);
    }
  } else {
    BringWindowToTop(window);
  }
  EnableWindow(window, TRUE);
}

// With no `other`, the full raise is used rather than a plain move to the top, because it also
// puts the toolbar back above.
void wnd_place_behind(HWND window, HWND other) {
  if (!other) {
    wnd_bring_to_front(window);
    return;
  }
  SetWindowPos(window, other, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Changes the siblings beneath `window` in the z-order. The window itself, those above it and
// `except` keep their state.
void wnd_enable_below(HWND window, HWND except, int on) {
  for (HWND h = GetWindow(window, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h != except) EnableWindow(h, on ? TRUE : FALSE);
  }
}

// Skips the toolbar, which wnd_bring_to_front keeps uppermost and which must not become the active
// child when wnd_destroy_child looks for a successor.
HWND wnd_top_child() {
  if (!g_main) return HWND{};
  HWND toolbar = toolbar_window();
  for (HWND h = GetWindow(g_main, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h != toolbar) return h;
  }
  return HWND{};
}

HWND wnd_bottom_child() {
  HWND first = g_main ? GetWindow(g_main, GW_CHILD) : HWND{};
  return first ? GetWindow(first, GW_HWNDLAST) : HWND{};
}

HWND wnd_next_window(HWND window) {
  return GetWindow(window, GW_HWNDNEXT);
}

HWND wnd_prev_window(HWND window) {
  return GetWindow(window, GW_HWNDPREV);
}

void wnd_enable(HWND window, int on) {
  EnableWindow(window, on ? TRUE : FALSE);
}

// The engine hears of the change after the focus has moved, and only while its target is a sprite.
// Returns the window that had the focus before.
HWND wnd_set_focus(HWND window) {
  HWND before = SetFocus(window);
  if (g_hooks.engine_targets_sprite && g_hooks.engine_targets_sprite() && g_hooks.engine_focus_changed)
    g_hooks.engine_focus_changed(window);
  return before;
}

// Forgets a child that no longer exists, so a caller gets either null or an existing window.
HWND wnd_active_child() {
  if (g_active && !IsWindow(g_active)) g_active = HWND{};
  return g_active;
}

// Switches one window on or off and doesn't switch off the previous one; wnd_child_activated does
// both in order.
void wnd_activate_child(HWND window, int on) {
  if (!window) return;
  if (on) {
    // A caret of its own takes the caret away from the window that had it.
    CreateCaret(window, HBITMAP{}, 1, 1);
    // A non-zero answer means the window has taken care of the focus itself. The record is updated
    // before the fallback focus change, so code run by that change already sees the new active
    // child.
    LRESULT answered = SendMessageA(window, WM_Q5_ACTIVATE_CHILD, 1, 0);
    SendMessageA(window, WM_NCACTIVATE, 1, 0);
    g_active = window;
    if (!answered) wnd_set_focus(window);
  } else {
    SendMessageA(window, WM_Q5_ACTIVATE_CHILD, 0, 0);
    SendMessageA(window, WM_NCACTIVATE, 0, 0);
    // The messages above may have made another window active, so the record is cleared only if it
    // still names this one.
    if (g_active == window) g_active = HWND{};
  }
}

// Unregisters, deactivates and destroys in that order, then activates the topmost remaining child.
// The successor is chosen after the destruction so it can't be the same window.
void wnd_destroy_child(HWND window) {
  if (g_hooks.unregister_window) g_hooks.unregister_window(window);
  // Must be noted now, because deactivating clears g_active and the test below would fail.
  bool was_active = window == g_active;
  if (was_active) wnd_activate_child(window, 0);
  if (window == g_presentation) g_presentation = HWND{};
  DestroyWindow(window);
  if (was_active) {
    if (HWND top = wnd_top_child()) wnd_activate_child(top, 1);
  }
}

void wnd_child_activated(HWND window) {
  // A repeated activation is ignored, which also stops recursion when activating causes another
  // WM_CHILDACTIVATE. The presentation window is the exception and is activated again.
  if (window == g_active && window != g_presentation) return;
  if (g_active && g_active != window) wnd_activate_child(g_active, 0);
  wnd_activate_child(window, 1);
}

// The windows from the active child down to this one can veto the click: answer 1 also swallows
// it, answer 2 lets it through without activation.
LRESULT wnd_mouse_activate_answer(HWND window) {
  LRESULT r = ask_from_active(window, static_cast<WPARAM>(window.v), 0);
  if (r == 1) return MA_NOACTIVATEANDEAT;
  if (r == 2) return MA_NOACTIVATE;
  return MA_ACTIVATE;
}

// Only peeks: the key message stays in the queue for the normal loop.
int wnd_key_down_waiting(HWND window) {
  MSG msg;
  return PeekMessageA(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) ? 1 : 0;
}

void wnd_trim_system_menu(HWND window) {
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  uint32_t style = wnd_get_style(window);
  DeleteMenu(menu, SC_TASKLIST, MF_BYCOMMAND);
  // Positions count from 0, so 7 is the eighth entry after the task list entry is gone. This has
  // to come before the removals below, which would shift the positions.
  DeleteMenu(menu, 7, MF_BYPOSITION);
  if (!(style & WS_MINIMIZEBOX)) DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
  if (!(style & WS_MAXIMIZEBOX)) DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  // Restore is of use after either minimizing or maximizing, so it goes only when both boxes are
  // missing.
  if (!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
  char text[64];
  // The entry keeps its SC_CLOSE command and changes only its text. If the text doesn't load, the
  // system's label stays.
  if (str_load_resource(text, sizeof text, kCloseText, 0))
    ModifyMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, text);
}

int wnd_set_small_icon(HWND window, int icon_resource) {
  if (!ut_has_v4_shell()) return 0;
  HICON icon = LoadIconA(str_instance(), MAKEINTRESOURCE(static_cast<uintptr_t>(icon_resource)));
  if (!icon) return 0;
  SendMessageA(window, WM_SETICON, kIconSmall, static_cast<LPARAM>(icon.v));
  return 1;
}

void wnd_set_presentation_window(HWND window) {
  g_presentation = window;
}

HWND wnd_presentation_window() {
  if (g_presentation && !IsWindow(g_presentation)) g_presentation = HWND{};
  return g_presentation;
}

// Returning 0 doesn't mean nothing happened: several cases do their part and leave the message for
// the window's own handling. The help filter sees each message first and can end it there.
int wnd_child_common_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  LRESULT scratch = 0;
  if (!result) result = &scratch;
  *result = 0;
  if (g_hooks.help_filter && g_hooks.help_filter(window, msg, wp, lp, result)) return 1;
  switch (msg) {
    case WM_CREATE:
      wnd_trim_system_menu(window);
      return 0;
    case WM_MOUSEACTIVATE:
      *result = wnd_mouse_activate_answer(window);
      // Only a plain activation raises the window; with a veto it keeps its place.
      if (*result == MA_ACTIVATE) wnd_bring_to_front(window);
      return 1;
    case WM_CHILDACTIVATE:
      wnd_child_activated(window);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // Moves made by the program pass unchanged. Only positions that arise while a system command
      // runs are corrected.
      if (g_system_move_size <= 0 || !pos) return 0;
      pos->flags |= SWP_NOZORDER;
      if (pos->flags & SWP_NOMOVE) return 0;
      RECT frame{};
      wnd_get_frame_sizes(window, &frame);
      // Keeps the client area 8 pixels below the toolbar. With a toolbar 40 high and a top frame
      // of 23, the limit is 25, so the client starts no higher than 48.
      int limit = wnd_toolbar_height() - frame.top + 8;
      if (pos->y < limit) {
        int delta = limit - pos->y;
        pos->y = limit;
        RECT now{};
        GetWindowRect(window, &now);
        // When the top edge is being dragged, the height shrinks by the shift so the bottom edge
        // stays put: y 10 with height 200 becomes y 25 with height 185, both ending at 210. A
        // plain move carries the old size in cx and cy, so they are compared with the current
        // rect.
        bool resizing = !(pos->flags & SWP_NOSIZE) &&
                        (pos->cx != now.right - now.left || pos->cy != now.bottom - now.top);
        if (resizing) pos->cy -= delta;
      }
      return 0;
    }
    case WM_NCHITTEST: {
      // Answer 1 makes the whole window dead to the mouse. Answer 2 leaves the client area live
      // but blocks the frame, so the window can't be dragged or sized.
      LRESULT answer = ask_from_active(window, static_cast<WPARAM>(window.v), lp);
      if (answer == 1) {
        *result = HTERROR;
        return 1;
      }
      if (answer == 2) {
        *result = DefWindowProcA(window, msg, wp, lp) == HTCLIENT ? HTCLIENT : HTERROR;
        return 1;
      }
      return 0;
    }
    case WM_NCACTIVATE:
      if (wp) wnd_restore_capture();
      return 0;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits for its own details: sizing by the right border arrives
      // as 0xF002 and must match SC_SIZE, 0xF000.
      WPARAM sc = wp & 0xFFF0;
      if (sc == SC_SIZE || sc == SC_MOVE || sc == SC_MINIMIZE || sc == SC_MAXIMIZE || sc == SC_RESTORE) {
        // The default handling runs the whole drag loop before it returns, so the position
        // messages arrive while the count is raised. A count rather than a flag lets such commands
        // nest.
        ++g_system_move_size;
        *result = DefWindowProcA(window, msg, wp, lp);
        --g_system_move_size;
        return 1;
      }
      // Menu keys go to the main window, since the menus they open are there and not in the child.
      if (sc == SC_KEYMENU && g_main) {
        *result = SendMessageA(g_main, msg, wp, lp);
        return 1;
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
      if (!g_main) return 0;
      *result = SendMessageA(g_main, msg, wp, lp);
      return 1;
    default:
      break;
  }
  UINT client = msg;
  // Shifts the non-client mouse messages onto the client ones, which run in the same order:
  // WM_NCLBUTTONDOWN, 0xA1, becomes WM_LBUTTONDOWN, 0x201.
  if (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) client = msg - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
  if (client >= WM_MOUSEMOVE && client <= WM_MBUTTONDBLCLK) {
    HWND active = wnd_active_child();
    // The active child may take mouse messages meant for other children. WM_LBUTTONDOWN reaches it
    // as WM_USER + 102, with the struck window in wp in place of the key flags. A non-zero answer
    // ends the message.
    if (active && active != window &&
        SendMessageA(active, WM_Q5_CHILD_MOUSE_FIRST + (client - WM_MOUSEMOVE), static_cast<WPARAM>(window.v),
                     lp))
      return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Monitors

int monitors_available() {
  return monitor_functions().available ? 1 : 0;
}

void monitors_reset_for_test(int none) {
  g_monitors = MonitorFunctions{};
  // Marking an empty table as tried prevents binding and leaves `available` false, which selects
  // the one-screen answers.
  g_monitors.tried = none != 0;
}

// Without the monitor functions the virtual screen is the primary screen at 0,0, and the monitor
// count is 1.
int main_get_system_metrics(int index) {
  MonitorFunctions& m = monitor_functions();
  if (m.available) return m.metrics(index);
  switch (index) {
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVIRTUALSCREEN:
      return GetSystemMetrics(SM_CXSCREEN);
    case SM_CYVIRTUALSCREEN:
      return GetSystemMetrics(SM_CYSCREEN);
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
      return 1;
    default:
      return GetSystemMetrics(index);
  }
}

HMONITOR main_monitor_from_rect(const RECT* r, uint32_t flags) {
  MonitorFunctions& m = monitor_functions();
  if (m.available) return m.from_rect(r, flags);
  if (flags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) return HMONITOR(WND_SINGLE_MONITOR);
  // The comparisons are strict, so a rect that merely touches a screen edge, such as one with
  // right equal to 0, is on no monitor.
  if (r && r->right > 0 && r->bottom > 0 && r->left < GetSystemMetrics(SM_CXSCREEN) &&
      r->top < GetSystemMetrics(SM_CYSCREEN))
    return HMONITOR(WND_SINGLE_MONITOR);
  return HMONITOR{};
}

HMONITOR main_monitor_from_window(HWND window, uint32_t flags) {
  MonitorFunctions& m = monitor_functions();
  if (m.available) return m.from_window(window, flags);
  if (flags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) return HMONITOR(WND_SINGLE_MONITOR);
  // If the window has no rectangle, the zero rect fails the overlap test and the answer is null.
  RECT r{};
  GetWindowRect(window, &r);
  return main_monitor_from_rect(&r, flags);
}

// The caller must set cbSize first, as it tells which structure was passed. In the one-screen case
// only WND_SINGLE_MONITOR is accepted.
int main_get_monitor_info(HMONITOR monitor, MONITORINFO* info) {
  MonitorFunctions& m = monitor_functions();
  if (m.available) return m.monitor_info(monitor, info) ? 1 : 0;
  if (!info || monitor.v != WND_SINGLE_MONITOR || info->cbSize < sizeof(MONITORINFO)) return 0;
  info->rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &info->rcWork, 0)) info->rcWork = info->rcMonitor;
  info->dwFlags = MONITORINFOF_PRIMARY;
  // A size of 72 or more means the extended structure: 40 bytes of MONITORINFO and 32 for the
  // device name.
  if (info->cbSize > 71) {
    auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
    str_copy_bounded(ex->szDevice, "DISPLAY", sizeof ex->szDevice);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Floating palettes

int wnd_palette_side_border() {
  return ut_has_v4_shell() ? GetSystemMetrics(SM_CXBORDER) + 2 : 1;
}

int wnd_palette_bottom_border() {
  return ut_has_v4_shell() ? GetSystemMetrics(SM_CYBORDER) + 3 : 1;
}

int wnd_small_caption_height() {
  if (ut_has_v4_shell()) return GetSystemMetrics(SM_CYSMCAPTION);
  // Worked out once and kept, so later changes of font or language mode don't alter it. A font
  // height of 8 gives 9, or 11 in Japanese mode.
  if (g_small_caption == 0) {
    int font = g_hooks.font8_height ? g_hooks.font8_height() : GetSystemMetrics(SM_CYSMCAPTION) - 1;
    g_small_caption = font + (str_japanese_mode() ? 3 : 1);
  }
  return g_small_caption;
}

int wnd_menu_bar_height() {
  return GetSystemMetrics(SM_CYMENU) + 1;
}
