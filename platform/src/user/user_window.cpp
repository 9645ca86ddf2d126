// Windows: creation and destruction, the window tree, window longs and texts.
#include <algorithm>
#include <cstring>

#include "backends/backend.h"
#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::user {

// Keeps one table of windows, reached by handle, under a desktop window that is made on first use,
// and builds the window calls on it: creation, destruction, stacking, longs, texts and searches.
// Each window lists its children front to back, and that one list serves as stacking order,
// clipping order and search order. Messages go out through send, and a window procedure may
// destroy windows while it runs, so code that continues after a send looks the handle up again.
// Creation links the window into the tree before its first message; destruction sends WM_DESTROY
// from the top down, then WM_NCDESTROY and the freeing from the bottom up.
State& st() {
  static State* s = [] {
    auto* state = new State;
    auto desk = std::make_unique<Window>();
    desk->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    desk->rect = {0, 0, 1024, 768};
    desk->client = desk->rect;
    desk->normal = desk->rect;
    desk->proc = DefWindowProcA;
    desk->alive = true;
    desk->text = "";
    uint32_t h = state->windows.add(std::move(desk));
    state->desktop = HWND(h);
    // The handle exists only once the table has taken the window, so it is filled in afterwards.
    // This goes through state because wnd() would call st() again while its static is still being
    // initialised.
    state->windows.get(h)->hwnd = state->desktop;
    return state;
  }();
  return *s;
}

HWND desktop() {
  return st().desktop;
}

// Gives a borrowed pointer, since the table owns the window; it dangles once free_window has
// removed the entry. A null result is the test used throughout for a window that died during a
// message.
Window* wnd(HWND h) {
  if (!h) return nullptr;
  return st().windows.get(h.v);
}

Window* win_or_error(HWND h) {
  Window* w = wnd(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

bool is_top_level(const Window* w) {
  return w && w->parent == st().desktop;
}

// Climbs until the parent is the desktop. The desktop itself gives null, and so does a chain in
// which a parent handle no longer resolves.
Window* top_level_of(Window* w) {
  while (w && w->parent && w->parent != st().desktop) w = wnd(w->parent);
  return w && w->hwnd != st().desktop ? w : nullptr;
}

// A window counts as visible only if it and each ancestor up to and including the desktop carry
// WS_VISIBLE, so a shown child of a hidden parent is not visible. A chain that breaks off before
// the desktop also gives false.
bool visible(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->hwnd == st().desktop) return true;
    w = wnd(w->parent);
  }
  return false;
}

// Works in turn with screen_rect, one tree level per pair of calls. A window's rect is relative to
// its parent's client area and its client is relative to its own corner: with a top-level window
// at left 100, client.left 4 and a child at left 10, the child's screen left is 100 + 4 + 10 =
// 114.
POINT client_origin_screen(const Window* w) {
  if (!w || w->hwnd == st().desktop) return {0, 0};
  RECT r = screen_rect(w);
  return {r.left + w->client.left, r.top + w->client.top};
}

RECT screen_rect(const Window* w) {
  if (!w) return {};
  if (!w->parent || w->parent == st().desktop || w->hwnd == st().desktop) return w->rect;
  POINT o = client_origin_screen(wnd(w->parent));
  return gdi::rect_offset(w->rect, o.x, o.y);
}

RECT screen_client(const Window* w) {
  RECT r = screen_rect(w);
  return gdi::rect_offset(w->client, r.left, r.top);
}

// Surface coordinates start at the corner of the top-level window, whose surface its whole tree
// shares. A child at screen left 114 in a top-level window at left 100 gets surface left 14.
RECT surface_rect(const Window* w) {
  Window* top = top_level_of(const_cast<Window*>(w));
  if (!top) return {};
  RECT r = screen_rect(w);
  return gdi::rect_offset(r, -top->rect.left, -top->rect.top);
}

RECT surface_client(const Window* w) {
  RECT r = surface_rect(w);
  return gdi::rect_offset(w->client, r.left, r.top);
}

// Only the upper bound is applied here, so a window may be larger than its surface. visible_region
// therefore cuts to the surface's own width and height.
void size_surface(gdi::Surface* s, int cx, int cy) {
  s->resize(std::min(cx, kMaxSurfaceSide), std::min(cy, kMaxSurfaceSide));
}

gdi::Surface* surface_for(HWND top) {
  Window* w = wnd(top);
  return w ? w->surface.get() : nullptr;
}

gdi::Region visible_region(Window* w, bool whole_window) {
  if (!w || !visible(w) || w->hwnd == st().desktop) return {};
  Window* top = top_level_of(w);
  if (!top || !top->surface) return {};
  RECT area = whole_window ? surface_rect(w) : surface_client(w);
  RECT bounds{0, 0, top->surface->width, top->surface->height};
  // The region is in surface coordinates. For a top-level window the loop below does not run, so
  // other top-level windows never cut into it; each has a surface of its own.
  gdi::Region rgn = gdi::Region::of(gdi::rect_intersect(area, bounds));
  // Clipped by every ancestor's client area, and by the siblings above
  // where the window (or an ancestor) clips its siblings.
  for (Window* c = w; c && c != top; c = wnd(c->parent)) {
    Window* p = wnd(c->parent);
    if (!p) break;
    rgn.intersect(surface_client(p));
    if (c->style & WS_CLIPSIBLINGS) {
      for (HWND s : p->children) {
        // Children are listed front to back, so those before c lie above it and the walk can stop
        // at c itself.
        if (s == c->hwnd) break;
        Window* sw = wnd(s);
        if (sw && (sw->style & WS_VISIBLE)) rgn.subtract(surface_rect(sw));
      }
    }
  }
  if (w->style & WS_CLIPCHILDREN) {
    for (HWND c : w->children) {
      Window* cw = wnd(c);
      if (cw && (cw->style & WS_VISIBLE)) rgn.subtract(surface_rect(cw));
    }
  }
  return rgn;
}

// The border kinds exclude each other and the first match wins: sizing frame, then dialog frame,
// then thin border. The two edge styles are independent and add up.
NcMetrics nc_metrics(DWORD style, DWORD exstyle, bool has_menu) {
  NcMetrics m;
  if (style & WS_THICKFRAME)
    m.border = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME))
    m.border = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    m.border = GetSystemMetrics(SM_CXBORDER);
  if (exstyle & WS_EX_CLIENTEDGE) m.edge += GetSystemMetrics(SM_CXEDGE);
  if (exstyle & WS_EX_STATICEDGE) m.edge += GetSystemMetrics(SM_CXBORDER);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A plain
  // nonzero test would give a caption to a window with only a thin border.
  if ((style & WS_CAPTION) == WS_CAPTION)
    m.caption = GetSystemMetrics((exstyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (has_menu && !(style & WS_CHILD)) m.menu = GetSystemMetrics(SM_CYMENU);
  return m;
}

// Corrects the menu height for a bar that wraps: three rows give three times the single-row
// height. A negative window_width means the window's current width; a caller trying out another
// size passes that width instead.
NcMetrics nc_metrics(Window* w, int window_width) {
  NcMetrics m = nc_metrics(w->style, w->exstyle, has_menu_bar(w));
  if (m.menu) {
    int width = window_width >= 0 ? window_width : static_cast<int>(w->rect.right - w->rect.left);
    int rows = 1;
    menu_bar_rows(w->menu, 0, 0, width - 2 * m.border, &rows);
    m.menu *= std::max(rows, 1);
  }
  return m;
}

bool has_menu_bar(const Window* w) {
  return w && !(w->style & WS_CHILD) && w->menu;
}

// The window procedure edits r in place, in the coordinates of wnd_rect, and the result is then
// made relative to the window's corner: a window from 100 to 300 whose procedure leaves 104 to 296
// gets a client from 4 to 196. A frame larger than the window gives an empty client, not an
// inverted one. The window is not touched after the send, as it may be gone.
RECT calc_client(Window* w, const RECT& wnd_rect) {
  RECT r = wnd_rect;
  send(w->hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return gdi::rect_offset(r, -wnd_rect.left, -wnd_rect.top);
}

LRESULT call_proc(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC p = w->proc;
  HWND h = w->hwnd;
  return p ? p(h, msg, wp, lp) : DefWindowProcA(h, msg, wp, lp);
}

// A handle that no longer resolves gives 0, which a caller cannot tell from a procedure that
// returned 0.
LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = wnd(h);
  if (!w) return 0;
  return call_proc(w, msg, wp, lp);
}

// Returns a copy of the list, so loops over it stay valid while their bodies destroy or restack
// windows. Entries can die in the meantime, which is why the loops check each handle.
std::vector<HWND> top_levels() {
  return wnd(st().desktop)->children;
}

void zorder_remove(Window* parent, HWND h) {
  auto& v = parent->children;
  v.erase(std::remove(v.begin(), v.end(), h), v.end());
}

// Topmost windows stay above the others; owned top-level windows above
// their owner.
void zorder_insert(Window* parent, HWND h, HWND after) {
  // Taking h out first makes a repeated insert a move and not a duplicate, and the positions below
  // are worked out on a list without h.
  zorder_remove(parent, h);
  auto& v = parent->children;
  Window* w = wnd(h);
  bool top_level = parent->hwnd == st().desktop;
  bool topmost = top_level && (w->exstyle & WS_EX_TOPMOST);
  auto is_topmost = [&](HWND x) {
    Window* xw = wnd(x);
    return top_level && xw && (xw->exstyle & WS_EX_TOPMOST);
  };
  // Counts the leading topmost windows, which gives the border between the two groups: topmost
  // windows may go in at 0 to first_plain, the others from first_plain on. Below any parent but
  // the desktop it stays 0.
  size_t first_plain = 0;
  while (first_plain < v.size() && is_topmost(v[first_plain])) ++first_plain;
  size_t pos;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    pos = topmost ? 0 : first_plain;
  } else if (after == HWND_BOTTOM) {
    pos = topmost ? first_plain : v.size();
  } else {
    // The place is just behind the named window, then pulled into the right group. In the list T1,
    // T2, A, B with T1 and T2 topmost, first_plain is 2: a plain window after T1 moves from 1 to
    // 2, and a topmost one after B from 4 to 2. A name not in the list counts as the top.
    auto it = std::find(v.begin(), v.end(), after);
    pos = it == v.end() ? (topmost ? 0 : first_plain) : static_cast<size_t>(it - v.begin()) + 1;
    if (topmost && pos > first_plain) pos = first_plain;
    if (!topmost && pos < first_plain) pos = first_plain;
  }
  // An owned window may not go below its owner.
  if (top_level && w->owner) {
    // This comes after the group limits and overrides them, so a plain window with a topmost owner
    // still lands above that owner.
    auto oit = std::find(v.begin(), v.end(), w->owner);
    if (oit != v.end() && pos > static_cast<size_t>(oit - v.begin()))
      pos = static_cast<size_t>(oit - v.begin());
  }
  v.insert(v.begin() + static_cast<long>(pos), h);
  if (!top_level) return;
  // Windows owned by this one are lifted right above it, keeping their order.
  std::vector<HWND> owned;
  // The handles are gathered first because the next loop changes the list. Windows already above h
  // are left where they are.
  for (HWND x : v) {
    Window* xw = wnd(x);
    if (xw && x != h && xw->owner == h) owned.push_back(x);
  }
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    auto cur = std::find(v.begin(), v.end(), *it);
    auto self = std::find(v.begin(), v.end(), h);
    if (cur > self) {
      HWND x = *cur;
      v.erase(cur);
      self = std::find(v.begin(), v.end(), h);
      v.insert(self, x);
    }
  }
}

// ---------------------------------------------------------------------------
// Creation

namespace {

// Climbs while the ancestors are themselves child windows that allow the notice; the first one
// that is not still receives it, then the climb ends. The handle and id are copied first because a
// parent may destroy the child in reply. The id travels in the high word, so only its low 16 bits
// arrive.
void notify_parents(Window* w, UINT event) {
  if (!(w->style & WS_CHILD) || (w->exstyle & WS_EX_NOPARENTNOTIFY)) return;
  HWND child = w->hwnd;
  UINT_PTR id = w->id;
  HWND p = w->parent;
  while (p && p != st().desktop) {
    send(p, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(id)),
         static_cast<LPARAM>(child.v));
    Window* pw = wnd(p);
    if (!pw || !(pw->style & WS_CHILD) || (pw->exstyle & WS_EX_NOPARENTNOTIFY)) break;
    p = pw->parent;
  }
}

// Sends no window messages and leaves the children alone; free_tree has dealt with them before it
// gets here. The pointer is dead on return.
void free_window(Window* w) {
  State& s = st();
  HWND h = w->hwnd;
  kill_timers_of(h);
  remove_messages_of(h);
  if (w->menu && !(w->style & WS_CHILD)) DestroyMenu(w->menu);
  if (w->sysmenu) DestroyMenu(w->sysmenu);
  // The backend is told while the window still has its parent link and its surface; is_top_level
  // depends on that link.
  if (is_top_level(w) && w->surface) backend::current().window_destroyed(h);
  if (w->cls) w->cls->windows--;
  if (Window* p = wnd(w->parent)) zorder_remove(p, h);
  if (s.active == h) s.active = HWND();
  if (s.focus == h) s.focus = HWND();
  if (s.capture == h) s.capture = HWND();
  // Handles to this window held by other top-level windows are cleared, so that none names an
  // entry that has left the table.
  for (HWND t : top_levels())
    if (Window* tw = wnd(t)) {
      if (tw->owner == h) tw->owner = HWND();
      if (tw->last_active_popup == h) tw->last_active_popup = HWND();
    }
  s.windows.remove(h.v);
}

// The parent hears WM_DESTROY before its children do. The child list is copied afterwards, since
// handlers may destroy children themselves; those are then skipped by the lookup.
void send_destroy(HWND h) {
  Window* w = wnd(h);
  if (!w) return;
  w->destroying = true;
  send(h, WM_DESTROY, 0, 0);
  w = wnd(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) send_destroy(c);
}

// Children go first, so a window gets WM_NCDESTROY when its subtree is already freed. A window
// that is not yet alive has had no messages and is freed silently.
void free_tree(HWND h) {
  Window* w = wnd(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) free_tree(c);
  w = wnd(h);
  if (!w) return;
  if (w->alive) send(h, WM_NCDESTROY, 0, 0);
  w = wnd(h);
  if (w) free_window(w);
}

// The root counts as part of its own tree. SetParent relies on this to refuse the window itself as
// well as its descendants.
bool is_in_tree(HWND root, HWND x) {
  for (Window* w = wnd(x); w; w = wnd(w->parent)) {
    if (w->hwnd == root) return true;
    if (w->hwnd == st().desktop) break;
  }
  return false;
}

}  // namespace

}  // namespace win::user

namespace win {
using namespace win::user;

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  State& s = st();
  WndClass* cls = find_class(class_name, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return HWND();
  }
  // HWND_MESSAGE is treated as no parent at all: the window becomes an ordinary top-level one, and
  // with WS_CHILD the call fails just below.
  if (parent == HWND_MESSAGE) parent = HWND();
  Window* pw = nullptr;
  if (parent) {
    pw = win_or_error(parent);
    if (!pw) return HWND();
  }
  if ((style & WS_CHILD) && !pw) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return HWND();
  }
  bool child = (style & WS_CHILD) != 0;
  if (!child && !(style & WS_POPUP)) {
    style |= WS_CLIPSIBLINGS | WS_CAPTION;
    ex_style |= WS_EX_WINDOWEDGE;
  }
  if (child) ex_style &= ~WS_EX_TOPMOST;

  int show = SW_SHOW;
  const Screen& scr = screen();
  if (!child && !(style & WS_POPUP)) {
    // When x is the default, y is no position but may hold a show command, used at the end if in
    // range. The cascade has eight places: with a step of 20 and a work area at 0,0 the fourth
    // window opens at 60,60 and the ninth at 0,0 again.
    if (x == CW_USEDEFAULT) {
      if (y != CW_USEDEFAULT && y >= 0 && y <= SW_FORCEMINIMIZE) show = y;
      int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
      int n = s.cascade++ % 8;
      x = scr.work.left + n * step;
      y = scr.work.top + n * step;
    }
    // A default width replaces the height too, whatever cy holds. A work area of 1024 by 728 gives
    // 768 by 546.
    if (cx == CW_USEDEFAULT) {
      cx = (scr.work.right - scr.work.left) * 3 / 4;
      cy = (scr.work.bottom - scr.work.top) * 3 / 4;
    }
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = cy = 0;
  }
  if (y == CW_USEDEFAULT) y = 0;
  if (cy == CW_USEDEFAULT) cy = 0;

  auto obj = std::make_unique<Window>();
  obj->cls = cls;
  obj->proc = cls->proc;
  // The window starts hidden and in its normal state; the local style keeps the three bits for the
  // CREATESTRUCT and for the last steps of the call.
  obj->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  obj->exstyle = ex_style;
  obj->instance = instance;
  obj->extra.assign(static_cast<size_t>(std::max(0, cls->wnd_extra)), 0);
  obj->parent = child ? parent : s.desktop;
  if (!child && pw) {
    // An owner has to be a top-level window, so a child given as parent is replaced by its root.
    // The desktop as parent means no owner.
    Window* root = pw;
    while (root && root->parent != s.desktop && root->hwnd != s.desktop) root = wnd(root->parent);
    obj->owner = root && root->hwnd != s.desktop ? root->hwnd : HWND();
  }
  // For a child window the menu argument carries the control id.
  if (child) obj->id = menu.v;
  uint32_t hv = s.windows.add(std::move(obj));
  if (!hv) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return HWND();
  }
  HWND h(hv);
  Window* w = wnd(h);
  w->hwnd = h;
  cls->windows++;
  zorder_insert(wnd(w->parent), h, HWND_TOP);

  if (!child) {
    if (menu)
      w->menu = menu;
    else if (cls->has_menu)
      w->menu = LoadMenuA(cls->instance, cls->menu_name_ptr());
  }

  // The maximum is applied before the minimum, so the minimum wins if they conflict. Popups
  // without a sizing frame and plain children keep the size they asked for.
  if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO mmi{};
    minmax_info(w, &mmi);
    cx = std::min<int>(cx, mmi.ptMaxTrackSize.x);
    cy = std::min<int>(cy, mmi.ptMaxTrackSize.y);
    if (style & WS_THICKFRAME) {
      cx = std::max<int>(cx, mmi.ptMinTrackSize.x);
      cy = std::max<int>(cy, mmi.ptMinTrackSize.y);
    }
    w = wnd(h);
    if (!w) return HWND();
  }
  cx = std::max(cx, 0);
  cy = std::max(cy, 0);
  w->rect = {x, y, x + cx, y + cy};
  w->normal = w->rect;
  // The whole window serves as the client area until WM_NCCALCSIZE has been answered, which
  // happens after WM_NCCREATE.
  w->client = {0, 0, cx, cy};
  if (!child) {
    w->surface = std::make_unique<gdi::Surface>();
    size_surface(w->surface.get(), cx, cy);
  }
  if (!child) backend::ensure_started();

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = child ? menu : w->menu;
  cs.hwndParent = parent;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  // Set before WM_NCCREATE, so that free_tree sends WM_NCDESTROY even to a window that refuses
  // this first message.
  w->alive = true;
  if (!send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Refused before WM_CREATE: only WM_NCDESTROY follows.
    if (Window* gone = wnd(h)) gone->destroying = true;
    free_tree(h);
    return HWND();
  }
  w = wnd(h);
  if (!w) return HWND();
  w->client = calc_client(w, w->rect);
  w = wnd(h);
  if (!w) return HWND();
  // The backend hears of the window once its client area is known and before WM_CREATE, whose
  // handler may already draw or show it.
  if (!child) backend::current().window_created(h);
  if (send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return HWND();
  }
  w = wnd(h);
  // A handler may have begun destroying the window during WM_CREATE without the entry being gone
  // yet; the flag catches that case.
  if (!w || w->destroying) return HWND();
  notify_parents(w, WM_CREATE);
  w = wnd(h);
  if (!w) return HWND();
  send(h, WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                  static_cast<WORD>(w->client.bottom - w->client.top)));
  w = wnd(h);
  if (!w) return HWND();
  {
    RECT r = w->rect;
    send(h, WM_MOVE, 0,
         MAKELPARAM(static_cast<WORD>(r.left + w->client.left), static_cast<WORD>(r.top + w->client.top)));
  }
  w = wnd(h);
  if (!w) return HWND();
  // A visible window is minimised or maximised by the ShowWindow below, overriding a show command
  // taken from y. A hidden one only takes on the state. Minimise wins if both bits are set.
  if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
    int cmd = (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED;
    if (style & WS_VISIBLE)
      show = cmd;
    else
      take_state_hidden(w, (style & WS_MINIMIZE) ? SW_MINIMIZE : SW_MAXIMIZE);
  }
  if ((style & WS_VISIBLE) && wnd(h)) ShowWindow(h, show);
  return wnd(h) ? h : HWND();
}

BOOL DestroyWindow(HWND h) {
  State& s = st();
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  if (h == s.desktop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Handlers often call this again during destruction; the flag ends such nested calls at once and
  // counts them as success.
  if (w->destroying) return TRUE;
  if (is_top_level(w)) {
    // Owned windows go first, by recursion. Their handlers can destroy the owner, hence the new
    // lookup after the loop.
    for (HWND t : top_levels()) {
      Window* tw = wnd(t);
      if (tw && tw->owner == h && !tw->destroying) DestroyWindow(t);
    }
    w = wnd(h);
    if (!w || w->destroying) return TRUE;
  }
  w->destroying = true;
  clipboard_tree_destroyed(h);
  w = wnd(h);
  if (!w) return TRUE;
  // Hiding, focus and capture are dealt with while the tree is still whole, before the first
  // WM_DESTROY. Each step can run window procedures, so the handle is checked again after it.
  if (w->style & WS_VISIBLE) {
    set_window_pos_internal(w, HWND(), 0, 0, 0, 0,
                            SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    w = wnd(h);
    if (!w) return TRUE;
  }
  notify_parents(w, WM_DESTROY);
  if (!wnd(h)) return TRUE;
  focus_cleanup_for_destroy(wnd(h));
  if (s.capture && is_in_tree(h, s.capture)) ReleaseCapture();
  if (!wnd(h)) return TRUE;
  send_destroy(h);
  free_tree(h);
  return TRUE;
}

BOOL IsWindow(HWND h) {
  if (is_remote(h)) return remote_alive(h) ? TRUE : FALSE;
  return wnd(h) != nullptr;
}

HWND GetDesktopWindow() {
  return st().desktop;
}

// ---------------------------------------------------------------------------
// Window longs

namespace {

// The negative test comes first because the cast would turn such an index into a huge number. With
// 8 extra bytes a LONG at index 4 fits (4 + 4 = 8) and one at 5 does not (9). The copy goes
// through memcpy because the index need not be aligned.
template <class T>
bool extra_read(Window* w, int index, T* out) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  std::memcpy(out, w->extra.data() + index, sizeof(T));
  return true;
}

// Reading the old value also does the bounds check, so a bad index changes nothing.
template <class T>
bool extra_write(Window* w, int index, T value, T* old) {
  if (!extra_read(w, index, old)) return false;
  std::memcpy(w->extra.data() + index, &value, sizeof(T));
  return true;
}

// The handler of WM_STYLECHANGING may edit ss.styleNew, so the value stored is taken from the
// struct and not from the argument. The old style is read again because that handler may have
// changed it.
void set_style(Window* w, int index, DWORD value) {
  HWND h = w->hwnd;
  STYLESTRUCT ss{index == GWL_STYLE ? w->style : w->exstyle, value};
  send(h, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  w = wnd(h);
  if (!w) return;
  if (index == GWL_STYLE) {
    ss.styleOld = w->style;
    w->style = ss.styleNew;
  } else {
    ss.styleOld = w->exstyle;
    w->exstyle = ss.styleNew;
  }
  send(h, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND h, int index) {
  Window* w = win_or_error(h);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE:
      return static_cast<LONG_PTR>(w->instance.v);
    case GWL_HWNDPARENT:
      return static_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent.v : w->owner.v);
    case GWL_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE:
      // Passing through the signed LONG extends the sign: a style with the top bit set, such as
      // WS_POPUP, comes back negative where LONG_PTR is 64 bits wide.
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exstyle));
    case GWL_USERDATA:
      return w->userdata;
    default: {
      LONG_PTR v = 0;
      return extra_read(w, index, &v) ? v : 0;
    }
  }
}

LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  Window* w = win_or_error(h);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(h, index);
  switch (index) {
    case GWL_WNDPROC:
      w->proc = proc_from_value(static_cast<uintptr_t>(value));
      break;
    case GWL_HINSTANCE:
      w->instance = HINSTANCE(static_cast<uint32_t>(value));
      break;
    case GWL_HWNDPARENT:
      if (!(w->style & WS_CHILD)) w->owner = HWND(static_cast<uint32_t>(value));
      break;
    case GWL_ID:
      w->id = static_cast<UINT_PTR>(value);
      break;
    case GWL_STYLE:
    case GWL_EXSTYLE:
      // The style messages may destroy the window, so w is not used after this; the result was
      // read beforehand.
      set_style(w, index, static_cast<DWORD>(value));
      break;
    case GWL_USERDATA:
      w->userdata = value;
      break;
    default: {
      LONG_PTR prev = 0;
      if (!extra_write(w, index, value, &prev)) return 0;
      return prev;
    }
  }
  return old;
}

LONG GetWindowLongA(HWND h, int index) {
  Window* w = win_or_error(h);
  if (!w) return 0;
  // A procedure pointer may not fit into a LONG, so a token stands for it here; SetWindowLongA
  // turns such a value back through proc_from_value.
  if (index == GWL_WNDPROC) return proc_token(w->proc);
  // Extra bytes are read at LONG width. With 4 extra bytes index 0 works here, while an 8-byte
  // LONG_PTR read at the same index would fail.
  if (index >= 0) {
    LONG v = 0;
    return extra_read(w, index, &v) ? v : 0;
  }
  return static_cast<LONG>(GetWindowLongPtrA(h, index));
}

LONG SetWindowLongA(HWND h, int index, LONG value) {
  Window* w = win_or_error(h);
  if (!w) return 0;
  if (index == GWL_WNDPROC) {
    LONG old = proc_token(w->proc);
    w->proc = proc_from_value(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
    return old;
  }
  if (index >= 0) {
    LONG prev = 0;
    return extra_write(w, index, value, &prev) ? prev : 0;
  }
  // Handled apart so that the value keeps its sign: -1 is stored as -1, whereas the call at the
  // end widens through uint32_t without sign.
  if (index == GWL_USERDATA) {
    LONG old = static_cast<LONG>(w->userdata);
    w->userdata = value;
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrA(h, index, static_cast<LONG_PTR>(static_cast<uint32_t>(value))));
}

WORD GetWindowWord(HWND h, int index) {
  Window* w = win_or_error(h);
  if (!w) return 0;
  WORD v = 0;
  return extra_read(w, index, &v) ? v : 0;
}

WORD SetWindowWord(HWND h, int index, WORD value) {
  Window* w = win_or_error(h);
  if (!w) return 0;
  WORD prev = 0;
  return extra_write(w, index, value, &prev) ? prev : 0;
}

// ---------------------------------------------------------------------------
// Texts

BOOL SetWindowTextA(HWND h, LPCSTR text) {
  if (!win_or_error(h)) return FALSE;
  return send(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowTextA(HWND h, LPSTR buffer, int size) {
  // Emptied before the handle is checked, so the caller finds a terminated string even if the
  // handle is bad or the procedure writes nothing.
  if (buffer && size > 0) buffer[0] = 0;
  if (!win_or_error(h) || !buffer || size <= 0) return 0;
  return static_cast<int>(send(h, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND h) {
  if (!win_or_error(h)) return 0;
  return static_cast<int>(send(h, WM_GETTEXTLENGTH, 0, 0));
}

std::string user::window_title_utf8(HWND h) {
  Window* w = wnd(h);
  return w ? cp1252_to_utf8(w->text) : std::string();
}

// ---------------------------------------------------------------------------
// The tree

HWND GetParent(HWND h) {
  Window* w = win_or_error(h);
  if (!w) return HWND();
  if (w->style & WS_CHILD) return w->parent == st().desktop ? HWND() : w->parent;
  // A popup reports its owner. An overlapped window reports nothing, even when it has an owner.
  if (w->style & WS_POPUP) return w->owner;
  return HWND();
}

HWND SetParent(HWND h, HWND parent) {
  State& s = st();
  Window* w = win_or_error(h);
  if (!w || h == s.desktop) return HWND();
  if (!parent) parent = s.desktop;
  Window* np = win_or_error(parent);
  // Hanging a window below itself or its own descendant would close a loop in the tree, and the
  // walks up to the desktop would never end.
  if (!np || is_in_tree(h, parent)) return HWND();
  HWND old = w->parent;
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  if (was_visible) ShowWindow(h, SW_HIDE);
  w = wnd(h);
  if (!w) return HWND();
  if (Window* op = wnd(old)) zorder_remove(op, h);
  bool was_top = old == s.desktop;
  w->parent = parent;
  zorder_insert(np, h, HWND_TOP);
  bool now_top = parent == s.desktop;
  // Only top-level windows carry a surface and are known to the backend, so both are made or
  // dropped when the window crosses that border. A move between two ordinary parents touches
  // neither.
  if (now_top && !was_top) {
    w->surface = std::make_unique<gdi::Surface>();
    size_surface(w->surface.get(), w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    backend::ensure_started();
    backend::current().window_created(h);
  } else if (!now_top && was_top && w->surface) {
    backend::current().window_destroyed(h);
    w->surface.reset();
  }
  if (was_visible) ShowWindow(h, SW_SHOWNA);
  return old == s.desktop ? s.desktop : old;
}

HWND GetWindow(HWND h, UINT rel) {
  Window* w = win_or_error(h);
  if (!w) return HWND();
  if (rel == GW_CHILD) return w->children.empty() ? HWND() : w->children.front();
  if (rel == GW_OWNER) return w->owner;
  // The first match in stacking order is the frontmost enabled and visible window owned directly
  // by h; without one the result is null, not h.
  if (rel == GW_ENABLEDPOPUP) {
    for (HWND t : top_levels()) {
      Window* tw = wnd(t);
      if (tw && tw->owner == h && (tw->style & WS_VISIBLE) && !(tw->style & WS_DISABLED)) return t;
    }
    return HWND();
  }
  Window* p = wnd(w->parent);
  if (!p) return HWND();
  const auto& v = p->children;
  auto it = std::find(v.begin(), v.end(), h);
  if (it == v.end()) return HWND();
  switch (rel) {
    case GW_HWNDFIRST:
      return v.front();
    case GW_HWNDLAST:
      return v.back();
    case GW_HWNDNEXT:
      return it + 1 == v.end() ? HWND() : *(it + 1);
    case GW_HWNDPREV:
      return it == v.begin() ? HWND() : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return HWND();
  }
}

HWND GetTopWindow(HWND h) {
  if (!h) h = st().desktop;
  return GetWindow(h, GW_CHILD);
}

HWND GetAncestor(HWND h, UINT flags) {
  State& s = st();
  Window* w = win_or_error(h);
  if (!w || h == s.desktop) return HWND();
  switch (flags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return top_level_of(w)->hwnd;
    case GA_ROOTOWNER: {
      // Climbs from owner to owner and stops at the last one that still exists.
      Window* r = top_level_of(w);
      while (r && r->owner && wnd(r->owner)) r = wnd(r->owner);
      return r ? r->hwnd : HWND();
    }
    default:
      return HWND();
  }
}

// A window is not its own child, and the climb ends at the first window without WS_CHILD, so owned
// popups do not count.
BOOL IsChild(HWND parent, HWND h) {
  Window* w = wnd(h);
  if (!w || !wnd(parent)) return FALSE;
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = wnd(w->parent);
  }
  return FALSE;
}

BOOL IsWindowVisible(HWND h) {
  return visible(wnd(h)) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = wnd(h);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// The result tells whether the window was disabled before, not whether the call succeeded. No
// message is sent when the state stays the same.
BOOL EnableWindow(HWND h, BOOL enable) {
  State& s = st();
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
    send(h, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // Sent while the window is still enabled, so that it can end a drag or menu first; it may also
    // destroy the window.
    send(h, WM_CANCELMODE, 0, 0);
    w = wnd(h);
    if (!w) return FALSE;
    w->style |= WS_DISABLED;
    if (s.focus && (s.focus == h || IsChild(h, s.focus))) SetFocus(HWND());
    send(h, WM_ENABLE, FALSE, 0);
  }
  return was_disabled;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  for (HWND t : top_levels())
    if (wnd(t) && !proc(t, param)) return FALSE;
  return TRUE;
}

namespace {
// Lists each window right before its own descendants, in stacking order. Gathering them all first
// lets the callback in EnumChildWindows create or destroy windows without upsetting the walk.
void collect_descendants(Window* w, std::vector<HWND>* out) {
  for (HWND c : w->children) {
    out->push_back(c);
    if (Window* cw = wnd(c)) collect_descendants(cw, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  Window* w = parent ? win_or_error(parent) : wnd(st().desktop);
  if (!w || !proc) return FALSE;
  std::vector<HWND> all;
  collect_descendants(w, &all);
  for (HWND c : all)
    if (wnd(c) && !proc(c, param)) return FALSE;
  return TRUE;
}

HWND user::find_local_window(LPCSTR class_name, LPCSTR title) {
  WndClass* cls = nullptr;
  if (class_name) {
    cls = find_class(class_name, HINSTANCE());
    if (!cls) return HWND();
  }
  for (HWND t : top_levels()) {
    Window* w = wnd(t);
    if (!w) continue;
    // Names are compared, not class pointers, so windows of another class entry with the same name
    // match as well.
    if (cls && !equal_nocase(w->cls->name, cls->name)) continue;
    if (title && !equal_nocase(w->text, title)) continue;
    return t;
  }
  return HWND();
}

HWND FindWindowExA(HWND parent, HWND after, LPCSTR class_name, LPCSTR title) {
  WndClass* cls = nullptr;
  bool local_class = true;
  if (class_name) {
    cls = find_class(class_name, HINSTANCE());
    // A class unknown here rules out this copy's windows, but the search still goes on to the
    // other copies.
    local_class = cls != nullptr;
  }
  auto matches = [&](HWND h) {
    Window* w = wnd(h);
    if (!w) return false;
    if (class_name && (!cls || !equal_nocase(w->cls->name, cls->name))) return false;
    return !title || equal_nocase(w->text, title);
  };
  std::vector<HWND> candidates;
  if (parent) {
    Window* p = win_or_error(parent);
    if (!p) return HWND();
    candidates = p->children;
  } else {
    candidates = top_levels();
  }
  // Past this copy's windows come the other copies', one each; a window of
  // another copy goes on from the next copy.
  pid_t after_copy = 0;
  if (!parent && after && is_remote(after)) {
    uint32_t remote = 0;
    if (!proxy_target(after, &after_copy, &remote)) return HWND();
    return remote_find_after(class_name, title, after_copy);
  }
  bool passed = !after;
  for (HWND h : candidates) {
    if (!passed) {
      passed = h == after;
      continue;
    }
    if (local_class && matches(h)) return h;
  }
  // A search below a parent stays in this copy. If the window to start after was not among the
  // candidates, nothing is found.
  if (parent || !passed) return HWND();
  return remote_find_after(class_name, title, 0);
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
  // Other running copies are asked when this one has no such window.
  if (HWND h = find_local_window(class_name, title)) return h;
  return remote_find(class_name, title);
}

// ---------------------------------------------------------------------------
// All windows at once (tests)

void user::destroy_all_windows() {
  State& s = st();
  // Handlers may open new windows while others are destroyed, so the sweep is repeated, at most
  // four times to be sure of ending.
  for (int round = 0; round < 4; ++round) {
    std::vector<HWND> tops = top_levels();
    if (tops.empty()) break;
    for (HWND t : tops)
      if (wnd(t)) DestroyWindow(t);
  }
  // Anything a window procedure kept alive is dropped without messages.
  Window* d = wnd(s.desktop);
  for (HWND t : std::vector<HWND>(d->children))
    if (Window* w = wnd(t)) free_window(w);
  s.active = s.focus = s.capture = HWND();
}

}  // namespace win
