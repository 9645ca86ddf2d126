// Window positions, show states, z-order, activation, focus, capture,
// coordinates and non-client hit testing.
#include <algorithm>

#include "backends/backend.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::user {

namespace {

// The window itself counts as part of its own tree. The root is compared before the desktop check,
// so the desktop can serve as root too; otherwise the walk ends at the desktop or at the first
// handle that no longer resolves.
bool in_tree(HWND root, HWND x) {
  for (Window* w = wnd(x); w; w = wnd(w->parent)) {
    if (w->hwnd == root) return true;
    if (w->hwnd == st().desktop) break;
  }
  return false;
}

int width_of(const RECT& r) {
  return r.right - r.left;
}
int height_of(const RECT& r) {
  return r.bottom - r.top;
}

// Windows without a surface, child windows and calls with no change bits are dropped here, so
// callers can pass whatever they gathered.
void notify_backend(Window* w, unsigned changes) {
  if (changes && is_top_level(w) && w->surface) backend::current().window_changed(w->hwnd, changes);
}

// Activates another window after `gone` stops being the active one: its
// owner, else the topmost visible and enabled top-level window.
void activate_other(Window* gone) {
  HWND h = gone->hwnd;
  Window* owner = wnd(gone->owner);
  if (owner && !owner->destroying && visible(owner) && !(owner->style & WS_DISABLED)) {
    activate(owner->hwnd, WA_ACTIVE);
    return;
  }
  for (HWND t : top_levels()) {
    Window* tw = wnd(t);
    // Windows owned by the one going away are passed over, as are windows already being destroyed.
    if (!tw || t == h || tw->destroying || tw->owner == h) continue;
    if ((tw->style & WS_VISIBLE) && !(tw->style & WS_DISABLED) && !(tw->style & WS_MINIMIZE)) {
      activate(t, WA_ACTIVE);
      return;
    }
  }
  // With no candidate left the whole application becomes inactive, through the null branch of
  // activate().
  activate(HWND(), WA_INACTIVE);
}

}  // namespace

void activate(HWND h, WORD how) {
  State& s = st();
  HWND old = s.active;
  if (old == h) return;
  if (h && !wnd(h)) return;
  menu_activation_changed(h);
  // The refusal counts only while the old window still exists and there is a new one to switch to;
  // a switch to no window at all goes ahead regardless.
  if (old && wnd(old)) {
    // FALSE from WM_NCACTIVATE keeps the old window active.
    if (!send(old, WM_NCACTIVATE, FALSE, static_cast<LPARAM>(h.v)) && wnd(old) && h) return;
    send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, static_cast<WORD>(IsIconic(old) ? 1 : 0)),
         static_cast<LPARAM>(h.v));
    if (s.active != old) return;  // a procedure activated another window meanwhile
  }
  s.active = h;
  if (Window* now = wnd(h)) now->shown_inactive = false;
  // s.active is already null here, so SetFocus(HWND()) only drops the focus and cannot lead back
  // into an activation of its own.
  if (!h) {
    if (s.focus) SetFocus(HWND());
    for (HWND t : top_levels()) send(t, WM_ACTIVATEAPP, FALSE, 0);
    return;
  }
  // On a palette display the window about to get the focus may realise
  // its palette first.
  if (gdi::display().bits == 8 && !(wnd(h)->style & WS_CHILD)) send(h, WM_QUERYNEWPALETTE, 0, 0);
  if (s.active != h) return;
  // No previous active window means the application was inactive, so this is the counterpart of
  // the WM_ACTIVATEAPP FALSE broadcast above. Switching between two of its own windows sends
  // neither.
  if (!old)
    for (HWND t : top_levels()) send(t, WM_ACTIVATEAPP, TRUE, 0);
  Window* w = wnd(h);
  if (!w || s.active != h) return;
  zorder_insert(wnd(s.desktop), h, HWND_TOP);
  notify_backend(w, backend::CHANGE_ZORDER);
  // Both the outermost owner and the direct owner remember the pop-up, for GetLastActivePopup().
  // If A owns B, B owns C and C owns D, activating D updates A and C but leaves B as it was.
  Window* root = w;
  while (root && root->owner && wnd(root->owner)) root = wnd(root->owner);
  if (root && root != w) root->last_active_popup = h;
  if (w->owner && wnd(w->owner)) wnd(w->owner)->last_active_popup = h;
  send(h, WM_NCACTIVATE, TRUE, static_cast<LPARAM>(old.v));
  if (s.active != h) return;
  send(h, WM_ACTIVATE, MAKEWPARAM(how, static_cast<WORD>(IsIconic(h) ? 1 : 0)), static_cast<LPARAM>(old.v));
  // Checked after WM_ACTIVATE so that the procedure can first place the focus itself. Focus still
  // sitting outside the new active window's tree is then dropped.
  if (s.active == h && s.focus && !in_tree(h, s.focus)) SetFocus(HWND());
}

// Must run once WS_VISIBLE is cleared or destruction has begun. Focus anywhere inside the hidden
// tree moves to the parent of a child window, or to nothing for other windows; only then is
// another window activated.
void after_hide(Window* w) {
  State& s = st();
  HWND h = w->hwnd;
  if (s.focus && in_tree(h, s.focus)) {
    Window* p = wnd(w->parent);
    if ((w->style & WS_CHILD) && p && !p->destroying)
      SetFocus(p->hwnd);
    else
      SetFocus(HWND());
  }
  // SetFocus() sends messages, so the window may be gone and the pointer has to be fetched again.
  w = wnd(h);
  if (w && s.active == h) activate_other(w);
}

void focus_cleanup_for_destroy(Window* w) {
  after_hide(w);
}

// Fills in defaults and lets the window change them through WM_GETMINMAXINFO. That message may
// also destroy the window, so callers must look the handle up again before using w.
void minmax_info(Window* w, MINMAXINFO* mmi) {
  NcMetrics m = nc_metrics(w->style, w->exstyle, false);
  int b = m.border;
  RECT area;
  if (w->style & WS_CHILD) {
    Window* p = wnd(w->parent);
    area = p ? RECT{0, 0, width_of(p->client), height_of(p->client)} : RECT{};
  } else {
    area = screen().work;
  }
  // A maximized window is larger than its area by one border on each side, which puts the border
  // outside it. With an area of 0,0 to 1024,768 and a border of 4, the position is -4,-4 and the
  // size 1032 by 776.
  mmi->ptMaxSize = {width_of(area) + 2 * b, height_of(area) + 2 * b};
  mmi->ptMaxPosition = {area.left - b, area.top - b};
  mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  send(w->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mmi));
}

// The common path of ShowWindow(), SetWindowPos() and take_state_hidden(). The window may first
// alter the request, then the new rectangles, styles and z-order are stored, and only afterwards
// are the window, the backend and the activation code told. The pointer w is renewed after each
// message that precedes further use of it.
void set_window_pos_internal(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  State& s = st();
  HWND h = w->hwnd;
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  // Parts the caller asked to leave alone get their current values, so the WM_WINDOWPOSCHANGING
  // handler sees real coordinates and not leftovers.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = width_of(w->rect);
    wp.cy = height_of(w->rect);
  }
  // Showing a visible window or hiding a hidden one is no change. Removing the bit here keeps the
  // later steps from treating it as one, unless the handler below puts it back.
  if ((wp.flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE)) wp.flags &= ~SWP_SHOWWINDOW;
  if ((wp.flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE)) wp.flags &= ~SWP_HIDEWINDOW;
  if (!(wp.flags & SWP_NOSENDCHANGING)) {
    send(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    w = wnd(h);
    if (!w) return;
  }
  // From here on the flags come from wp, not from the parameter, because the procedure may have
  // edited them, along with the position, the size and hwndInsertAfter.
  UINT f = wp.flags;
  RECT old_rect = w->rect;
  // w->client is stored relative to the window's top left corner; here it is brought into the
  // coordinates of w->rect. With rect starting at 100,50 and client at 4,23, old_client starts at
  // 104,73.
  RECT old_client = gdi::rect_offset(w->client, old_rect.left, old_rect.top);
  RECT nr = old_rect;
  if (!(f & SWP_NOMOVE)) nr = gdi::rect_offset(nr, wp.x - nr.left, wp.y - nr.top);
  if (!(f & SWP_NOSIZE)) {
    // Negative sizes become zero, so a stored rectangle is never inverted.
    nr.right = nr.left + std::max(0, wp.cx);
    nr.bottom = nr.top + std::max(0, wp.cy);
  }
  bool sized = width_of(nr) != width_of(old_rect) || height_of(nr) != height_of(old_rect);
  bool moved = nr.left != old_rect.left || nr.top != old_rect.top;
  RECT new_client = old_client;
  // The procedure is asked for a new client area when the size changes or the frame or state does.
  // It receives the new window rectangle in rgrc[0] and leaves the client rectangle in the same
  // place. A plain move just shifts the old client area along.
  if (sized || (f & (SWP_FRAMECHANGED | SWP_STATECHANGED))) {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = nr;
    p.rgrc[1] = old_rect;
    p.rgrc[2] = old_client;
    p.lppos = &wp;
    send(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    w = wnd(h);
    if (!w) return;
    new_client = p.rgrc[0];
    // A window smaller than its frame can yield an inverted client area; it is collapsed to an
    // empty one.
    new_client.right = std::max(new_client.right, new_client.left);
    new_client.bottom = std::max(new_client.bottom, new_client.top);
  } else {
    new_client = gdi::rect_offset(old_client, nr.left - old_rect.left, nr.top - old_rect.top);
  }
  bool was_visible = visible(w);
  w->rect = nr;
  w->client = gdi::rect_offset(new_client, -nr.left, -nr.top);
  // The last rectangle held while neither minimized nor maximized is what a restore goes back to.
  // change_state() sets the style bits before this function runs, so a maximized or iconic
  // rectangle does not overwrite it.
  if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) w->normal = nr;
  unsigned changes = 0;
  if (moved || sized) changes |= backend::CHANGE_RECT;
  if (f & SWP_SHOWWINDOW) {
    w->style |= WS_VISIBLE;
    changes |= backend::CHANGE_SHOW;
  }
  if (f & SWP_HIDEWINDOW) {
    w->style &= ~WS_VISIBLE;
    changes |= backend::CHANGE_SHOW;
  }
  if (f & SWP_STATECHANGED) changes |= backend::CHANGE_STATE;
  bool raised = false;
  if (!(f & SWP_NOZORDER)) {
    Window* p = wnd(w->parent);
    if (is_top_level(w)) {
      if (wp.hwndInsertAfter == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
      if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
    }
    // The order is compared before and after, so a request that leaves the window where it was
    // causes no repaint and no backend call. Despite its name, raised is also true when the window
    // moved down.
    std::vector<HWND> before = p->children;
    zorder_insert(p, h, wp.hwndInsertAfter);
    raised = before != p->children;
    if (raised) changes |= backend::CHANGE_ZORDER;
  }
  if (is_top_level(w) && w->surface && sized) size_surface(w->surface.get(), width_of(nr), height_of(nr));
  bool now_visible = visible(w);

  if (!(f & SWP_NOREDRAW)) {
    Window* p = wnd(w->parent);
    bool child = !is_top_level(w);
    // The area a child used to cover belongs to its parent, which has to repaint it. old_rect is
    // already in the parent's client coordinates.
    if (child && p && was_visible && ((f & SWP_HIDEWINDOW) || moved || sized))
      invalidate(p, &old_rect, true, true);
    // A child that only moves or changes order is repainted in full, while a top-level window is
    // not: for it, only showing, resizing or a frame or state change counts.
    if (now_visible && ((f & SWP_SHOWWINDOW) || sized || (child && (moved || raised)) ||
                        (f & (SWP_FRAMECHANGED | SWP_STATECHANGED)))) {
      w->nc_pending = true;
      invalidate(w, nullptr, true, true);
    }
  }
  // These two bits tell the receiver of WM_WINDOWPOSCHANGED whether its client area changed. Both
  // rectangles are in the coordinates of w->rect, so moving the window counts as moving the client
  // area.
  if (width_of(new_client) == width_of(old_client) && height_of(new_client) == height_of(old_client))
    wp.flags |= SWP_NOCLIENTSIZE;
  if (new_client.left == old_client.left && new_client.top == old_client.top) wp.flags |= SWP_NOCLIENTMOVE;
  // The message reports the final rectangle, after the procedure's edits and the clamping, not the
  // one first requested.
  wp.x = nr.left;
  wp.y = nr.top;
  wp.cx = width_of(nr);
  wp.cy = height_of(nr);
  send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  w = wnd(h);
  if (!w) return;
  // Set only by a call that really shows the window without activating it. Any later call that
  // gets this far without those two flags, even a simple move, clears it again. host_activate()
  // relies on it.
  w->shown_inactive = (f & SWP_SHOWWINDOW) && (f & SWP_NOACTIVATE);
  notify_backend(w, changes);
  // A window being hidden gives up focus and activation and must not go on to the activation step
  // below.
  if (f & SWP_HIDEWINDOW) {
    after_hide(w);
    return;
  }
  // Child windows are never made active; they are only told by WM_CHILDACTIVATE. A top-level
  // window that is not visible is not activated either.
  if (!(f & SWP_NOACTIVATE)) {
    if (w->style & WS_CHILD)
      send(h, WM_CHILDACTIVATE, 0, 0);
    else if (now_visible && s.active != h)
      activate(h, WA_ACTIVE);
  }
}

// The tests run from the outside in and their order matters: each one assumes that the earlier
// ones failed. Right and bottom edges are exclusive.
LRESULT nc_hit_test(Window* w, POINT p) {
  RECT wr = screen_rect(w);
  if (p.x < wr.left || p.x >= wr.right || p.y < wr.top || p.y >= wr.bottom) return HTNOWHERE;
  RECT cr = screen_client(w);
  if (p.x >= cr.left && p.x < cr.right && p.y >= cr.top && p.y < cr.bottom) return HTCLIENT;
  // Whatever is not client area in an iconic window acts as caption, so it has no borders or
  // buttons to hit.
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  NcMetrics m = nc_metrics(w);
  int b = m.border;
  RECT in{wr.left + b, wr.top + b, wr.right - b, wr.bottom - b};
  if (!(p.x >= in.left && p.x < in.right && p.y >= in.top && p.y < in.bottom)) {
    if (!(w->style & WS_THICKFRAME)) return HTBORDER;
    // Corners reach further along the edges than the border is thick, which makes them easier to
    // grab. With a border of 4 and SM_CYSIZE of 18 a corner spans 22 pixels, so a point on the top
    // border 15 pixels from the left gives HTTOPLEFT and one 30 pixels in gives HTTOP.
    int corner = GetSystemMetrics(SM_CYSIZE) + b;
    bool left = p.x < wr.left + corner, right = p.x >= wr.right - corner;
    bool top = p.y < wr.top + corner, bottom = p.y >= wr.bottom - corner;
    if (p.y < in.top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (p.y >= in.bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (p.x < in.left) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  if (m.caption && p.y < in.top + m.caption) {
    int bw = (w->exstyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CXSMSIZE) : GetSystemMetrics(SM_CXSIZE);
    // Buttons are laid out from right to left, with x as the right edge of the next one. With
    // in.right at 200 and bw at 18, close starts at 182, x becomes 180, maximize starts at 162 and
    // minimize at 144. The two pixels between close and maximize (180 and 181) count as maximize.
    // A missing box takes no space.
    int x = in.right;
    if (w->style & WS_SYSMENU) {
      if (p.x >= x - bw) return HTCLOSE;
      x -= bw + 2;
      // Tool windows have only the close button: no boxes and no system menu icon.
      if (!(w->exstyle & WS_EX_TOOLWINDOW)) {
        if (w->style & WS_MAXIMIZEBOX) {
          if (p.x >= x - bw) return HTMAXBUTTON;
          x -= bw;
        }
        if (w->style & WS_MINIMIZEBOX) {
          if (p.x >= x - bw) return HTMINBUTTON;
          x -= bw;
        }
        if (p.x < in.left + bw) return HTSYSMENU;
      }
    }
    return HTCAPTION;
  }
  if (m.menu && p.y < in.top + m.caption + m.menu) return HTMENU;
  // Scroll bars are found by where the client area ends: right of it, within its height, is the
  // vertical one, and below it, within its width, the horizontal one.
  if ((w->style & WS_VSCROLL) && p.x >= cr.right && p.y >= cr.top && p.y < cr.bottom) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && p.y >= cr.bottom && p.x >= cr.left && p.x < cr.right) return HTHSCROLL;
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL) && p.x >= cr.right && p.y >= cr.bottom)
    return HTSIZE;
  return HTBORDER;
}

// Recognises menus, tooltips and the list of a combo box by class name. The list counts only with
// WS_POPUP, so one that is an ordinary child is not matched.
bool never_active(const Window* w) {
  if (!w || !w->cls) return false;
  const std::string& n = w->cls->name;
  return n == "#32768" || n == "tooltips_class32" || (n == "ComboLBox" && (w->style & WS_POPUP));
}

void host_activate(HWND top) {
  Window* w = wnd(top);
  // Menu pop-ups take the desktop's focus when the pointer enters them on
  // some desktops, and without a window manager the host gives the keyboard
  // to every window it shows, tips and dropped lists too; none is ever the
  // active window (activating one would bring its owner back over it, and
  // a combo box that lost the keyboard to its own list closes it).
  if (never_active(w)) return;
  // A window shown without activation (a preview, a floating palette coming
  // back) gets the keyboard from such a host too, and the backend hands it
  // straight back to the active window: activating it meanwhile would take
  // the focus from the window that has it, and the active window, once
  // given the keyboard again, would keep it itself.
  if (w && w->shown_inactive && st().active) return;
  if (w && !(w->style & WS_DISABLED) && st().active != top) activate(top, WA_ACTIVE);
}

void host_deactivate_app() {
  if (st().active) activate(HWND(), WA_INACTIVE);
}

// Posted, so the window handles it from its message queue like a close from its own system menu
// and can still refuse.
void host_close(HWND top) {
  if (wnd(top)) PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The host reports the position of the visible part, which lies inside the window's rectangle.
// With a border of 4 and a caption of 19, a report of 104,123 means a window at 100,100.
void host_moved(HWND top, int x, int y) {
  Window* w = wnd(top);
  if (!w) return;
  RECT part = host_visible_part(top);
  int nx = x - part.left, ny = y - part.top;
  // A report that matches the stored position is ignored, so the echo of a move made on this side
  // does not start another one.
  if (nx != w->rect.left || ny != w->rect.top)
    SetWindowPos(top, HWND(), nx, ny, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void host_resized(HWND top, int width, int height) {
  Window* w = wnd(top);
  if (!w) return;
  RECT part = host_visible_part(top);
  // The frame that the host does not count is added back. For a window 208 wide with a visible
  // part of 200, a reported width of 300 gives 308.
  int cx = width + (width_of(w->rect) - width_of(part));
  int cy = height + (height_of(w->rect) - height_of(part));
  if (cx != width_of(w->rect) || cy != height_of(w->rect))
    SetWindowPos(top, HWND(), 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only a state that differs from the style bits is posted, so the host confirming a change already
// made here has no effect. The bits themselves change later, when the command is handled.
void host_state(HWND top, int show_command) {
  Window* w = wnd(top);
  if (!w) return;
  bool iconic = (w->style & WS_MINIMIZE) != 0, zoomed = (w->style & WS_MAXIMIZE) != 0;
  if (show_command == SW_MINIMIZE && !iconic) PostMessageA(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  if (show_command == SW_MAXIMIZE && !zoomed) PostMessageA(top, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  if (show_command == SW_RESTORE && (iconic || zoomed)) PostMessageA(top, WM_SYSCOMMAND, SC_RESTORE, 0);
}

// The result is relative to the window's top left corner. Captioned windows lose their border and
// caption, but a menu bar stays part of it; other windows are visible whole.
RECT host_visible_part(HWND top) {
  Window* w = wnd(top);
  if (!w) return {};
  RECT r{0, 0, width_of(w->rect), height_of(w->rect)};
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared. A
  // window with just a thin border does not pass.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    NcMetrics m = nc_metrics(w->style, w->exstyle, false);
    r.left += m.border;
    r.right -= m.border;
    r.top += m.border + m.caption;
    r.bottom -= m.border;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
  }
  return r;
}

}  // namespace win::user

namespace win {
using namespace win::user;

namespace {

// Minimizes, maximizes or restores: the style bits, the rectangle to take.
RECT state_rect(Window* w, int state) {
  HWND h = w->hwnd;
  if (state == SW_MINIMIZE) {
    int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
    POINT p{-32000, -32000};
    // An iconic child sits at the bottom left of its parent's client area, while a top-level
    // window is parked far off the screen.
    if (w->style & WS_CHILD) {
      Window* par = wnd(w->parent);
      p = {0, par ? height_of(par->client) - cy : 0};
    }
    // -1,-1 stands for no chosen position; any other value, set through SetWindowPlacement(),
    // overrides the defaults.
    if (w->min_pos.x != -1 || w->min_pos.y != -1) p = w->min_pos;
    return {p.x, p.y, p.x + cx, p.y + cy};
  }
  if (state == SW_MAXIMIZE) {
    MINMAXINFO mmi{};
    minmax_info(w, &mmi);
    // minmax_info() sent a message that may have destroyed the window. The empty rectangle is not
    // used, because change_state() checks the handle again.
    if (!wnd(h)) return {};
    return {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
            mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
  }
  return w->normal;
}

// state: SW_MINIMIZE, SW_MAXIMIZE or SW_RESTORE. Returns the flags to add.
bool change_state(Window* w, int state, RECT* r) {
  // True means the style bits are changed and *r holds the rectangle for the new state, which the
  // caller still has to apply. False means there was nothing to change or the window died on the
  // way.
  DWORD want = state == SW_MINIMIZE ? WS_MINIMIZE : state == SW_MAXIMIZE ? WS_MAXIMIZE : 0;
  DWORD now = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
  // A window maximized and then minimized returns to maximized on the first restore. A second
  // restore finds WS_MINIMIZE cleared and goes to the normal rectangle.
  if (state == SW_RESTORE && (now & WS_MINIMIZE) && w->restore_to_max) want = WS_MAXIMIZE;
  if (want == now) return false;
  HWND h = w->hwnd;
  if (state == SW_MINIMIZE) w->restore_to_max = (now & WS_MAXIMIZE) != 0;
  if (want == WS_MAXIMIZE) {
    *r = state_rect(w, SW_MAXIMIZE);
  } else {
    *r = state_rect(w, state == SW_MINIMIZE ? SW_MINIMIZE : SW_RESTORE);
  }
  w = wnd(h);
  if (!w) return false;
  w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | want;
  return true;
}

}  // namespace

// The result says whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND h, int cmd) {
  Window* w = win_or_error(h);
  if (!w || h == st().desktop) return FALSE;
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  bool child = (w->style & WS_CHILD) != 0;
  UINT swp = 0;
  int state = 0;
  switch (cmd) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      swp = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    // These three do not activate the window. Handing activation on is done separately at the end,
    // and not for SW_SHOWMINNOACTIVE.
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE;
      state = SW_MINIMIZE;
      break;
    case SW_SHOWMINIMIZED:
      swp = SWP_SHOWWINDOW;
      state = SW_MINIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      swp = SWP_SHOWWINDOW;
      state = SW_MAXIMIZE;
      break;
    case SW_SHOWNA:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
      break;
    case SW_SHOW:
      swp = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
      break;
    case SW_SHOWNOACTIVATE:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE;
      state = SW_RESTORE;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      swp = SWP_SHOWWINDOW;
      state = SW_RESTORE;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  // Showing a child neither activates it nor changes its place among its siblings.
  if (child) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
  bool showing = (swp & SWP_SHOWWINDOW) && !was_visible;
  // WM_SHOWWINDOW goes out only when visibility is about to change. Minimizing a window that is
  // already visible does not send it.
  if (showing || (swp & SWP_HIDEWINDOW)) {
    send(h, WM_SHOWWINDOW, showing ? TRUE : FALSE, 0);
    w = wnd(h);
    if (!w) return was_visible;
  }
  RECT r = w->rect;
  // Only a real change of state takes the rectangle in r. Otherwise position and size are frozen,
  // so SW_SHOWNORMAL on a normal window leaves it in place.
  if (state && change_state(w, state, &r)) {
    w = wnd(h);
    if (!w) return was_visible;
    swp &= ~(SWP_NOSIZE | SWP_NOMOVE);
    swp |= SWP_STATECHANGED | SWP_FRAMECHANGED;
  } else {
    swp |= SWP_NOSIZE | SWP_NOMOVE;
  }
  w = wnd(h);
  if (!w) return was_visible;
  set_window_pos_internal(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, swp);
  // If no other visible, enabled window that is not minimized exists, the minimized one stays
  // active.
  if (state == SW_MINIMIZE && (cmd == SW_MINIMIZE || cmd == SW_FORCEMINIMIZE) && st().active == h && wnd(h)) {
    // Minimizing hands activation to the next window.
    for (HWND t : top_levels()) {
      Window* tw = wnd(t);
      if (tw && t != h && visible(tw) && !(tw->style & (WS_DISABLED | WS_MINIMIZE))) {
        activate(t, WA_ACTIVE);
        break;
      }
    }
  }
  return was_visible;
}

// Changes state and rectangle without touching visibility, z-order or activation, and without
// WM_SHOWWINDOW.
void user::take_state_hidden(Window* w, int state) {
  HWND h = w->hwnd;
  RECT r = w->rect;
  if (!change_state(w, state, &r) || !wnd(h)) return;
  set_window_pos_internal(wnd(h), HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                          SWP_NOZORDER | SWP_NOACTIVATE | SWP_STATECHANGED | SWP_FRAMECHANGED);
}

BOOL IsZoomed(HWND h) {
  Window* w = wnd(h);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND h) {
  Window* w = wnd(h);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND h, WINDOWPLACEMENT* out) {
  Window* w = win_or_error(h);
  if (!w || !out) return FALSE;
  out->length = sizeof(WINDOWPLACEMENT);
  out->flags = w->restore_to_max ? WPF_RESTORETOMAXIMIZED : 0;
  // Minimized and maximized are reported even for a hidden window; SW_HIDE appears only when
  // neither bit is set.
  out->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                 : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                 : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                            : SW_HIDE;
  out->ptMinPosition = w->min_pos;
  out->ptMaxPosition = w->max_pos;
  RECT n = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
  // Top-level windows give their restored rectangle in work-area
  // coordinates, as Windows does.
  if (is_top_level(w)) n = gdi::rect_offset(n, -screen().work.left, -screen().work.top);
  out->rcNormalPosition = n;
  return TRUE;
}

BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT* p) {
  Window* w = win_or_error(h);
  if (!w || !p) return FALSE;
  RECT n = p->rcNormalPosition;
  // The reverse of the shift in GetWindowPlacement(). With a work area starting at 0,30, a stored
  // top of 10 becomes 40 on the screen.
  if (is_top_level(w)) n = gdi::rect_offset(n, screen().work.left, screen().work.top);
  if (p->flags & WPF_SETMINPOSITION) w->min_pos = p->ptMinPosition;
  w->max_pos = p->ptMaxPosition;
  w->normal = n;
  w->restore_to_max = (p->flags & WPF_RESTORETOMAXIMIZED) != 0;
  // A minimized or maximized window is not moved now; the new rectangle waits in normal until it
  // is restored.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
    SetWindowPos(h, HWND(), n.left, n.top, n.right - n.left, n.bottom - n.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!wnd(h)) return FALSE;
  // The move above stored the rectangle the window ended up with, which its procedure may have
  // altered, so the requested one is written back before ShowWindow() uses it.
  if (wnd(h)) wnd(h)->normal = n;
  ShowWindow(h, static_cast<int>(p->showCmd));
  return TRUE;
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = win_or_error(h);
  if (!w || h == st().desktop) return FALSE;
  // The removed bits are set only inside this code: one marks a change of state, the others are
  // results reported to the window.
  set_window_pos_internal(w, after, x, y, cx, cy,
                          flags & ~(SWP_STATECHANGED | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE));
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(h, HWND(), x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND h) {
  return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {
struct Deferred {
  std::vector<WINDOWPOS> list;
};
HandleTable<Deferred>& deferred() {
  static HandleTable<Deferred> t;
  return t;
}
}  // namespace

// The count is only checked for its sign; the list grows as needed.
HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HDWP();
  }
  return HDWP(deferred().add(std::make_unique<Deferred>()));
}

HDWP DeferWindowPos(HDWP info, HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Deferred* d = deferred().get(info.v);
  if (!d) {
    SetLastError(ERROR_INVALID_DWP_HANDLE);
    return HDWP();
  }
  // One bad window discards the whole batch, and the handle is no longer valid afterwards.
  if (!win_or_error(h)) {
    deferred().remove(info.v);
    return HDWP();
  }
  d->list.push_back({h, after, x, y, cx, cy, flags});
  return info;
}

BOOL EndDeferWindowPos(HDWP info) {
  // Taking the entry out of the table first makes the handle unusable while the moves below run
  // window procedures.
  std::unique_ptr<Deferred> d = deferred().remove(info.v);
  if (!d) {
    SetLastError(ERROR_INVALID_DWP_HANDLE);
    return FALSE;
  }
  BOOL ok = TRUE;
  // The moves are made one after another in the order they were added. A failure is remembered but
  // does not stop the rest, and nothing is undone.
  for (const WINDOWPOS& p : d->list)
    if (!SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags)) ok = FALSE;
  return ok;
}

// ---------------------------------------------------------------------------
// Coordinates

BOOL GetWindowRect(HWND h, RECT* out) {
  Window* w = win_or_error(h);
  if (!w || !out) return FALSE;
  *out = screen_rect(w);
  return TRUE;
}

BOOL GetClientRect(HWND h, RECT* out) {
  Window* w = win_or_error(h);
  if (!w || !out) return FALSE;
  *out = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND h, POINT* p) {
  Window* w = win_or_error(h);
  if (!w || !p) return FALSE;
  POINT o = client_origin_screen(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* p) {
  Window* w = win_or_error(h);
  if (!w || !p) return FALSE;
  POINT o = client_origin_screen(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // A null window stands for the screen, whose origin is 0,0. Mapping from a client origin at
  // 100,50 to one at 30,20 adds 70 and 30 to each point.
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = win_or_error(from);
    if (!w) return 0;
    a = client_origin_screen(w);
  }
  if (to) {
    Window* w = win_or_error(to);
    if (!w) return 0;
    b = client_origin_screen(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Zero is also the proper result when both origins coincide, so the error is cleared to let
  // callers tell that from a failure.
  SetLastError(0);
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style) {
  if (!r) return FALSE;
  NcMetrics m = nc_metrics(style, ex_style, menu != FALSE);
  // Grows a client rectangle to a window rectangle. With a border of 4, no edge, a caption of 19
  // and no menu, 0,0,200,100 becomes -4,-23,204,104.
  int side = m.border + m.edge;
  r->left -= side;
  r->right += side;
  r->top -= side + m.caption + m.menu;
  r->bottom += side;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(r, style, menu, 0);
}

namespace {

bool contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

HWND child_at(Window* w, POINT p) {
  // A point on the frame belongs to the window itself, so children are searched only within the
  // client area.
  if (!contains(screen_client(w), p)) return w->hwnd;
  for (HWND c : w->children) {
    Window* cw = wnd(c);
    if (!cw || !(cw->style & WS_VISIBLE) || !contains(screen_rect(cw), p)) continue;
    // A disabled child hands the point to its parent and ends the search; siblings listed after it
    // are not tried.
    if (cw->style & WS_DISABLED) return w->hwnd;
    return child_at(cw, p);
  }
  return w->hwnd;
}

}  // namespace

namespace user {

HWND own_window_from_point(POINT p) {
  for (HWND t : top_levels()) {
    Window* w = wnd(t);
    if (w && (w->style & WS_VISIBLE) && contains(screen_rect(w), p)) return child_at(w, p);
  }
  return HWND();
}

}  // namespace user

HWND WindowFromPoint(POINT p) {
  const HWND own = own_window_from_point(p);
  if (!own || !backend::started()) return own;
  const backend::Ops& host = backend::current();
  // A window of another program lying over ours at this point hides it, and the answer is null.
  // The backend may leave this operation out, in which case our own window is returned.
  return host.foreign_window_at && host.foreign_window_at(p) ? HWND() : own;
}

HWND ChildWindowFromPointEx(HWND parent, POINT p, UINT flags) {
  Window* w = win_or_error(parent);
  if (!w) return HWND();
  RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!contains(cr, p)) return HWND();
  POINT o = client_origin_screen(w);
  // The point comes in the parent's client coordinates and is moved to the screen, where the
  // children's rectangles are compared. Only direct children are searched, and the first match in
  // list order wins.
  POINT sp{p.x + o.x, p.y + o.y};
  for (HWND c : w->children) {
    Window* cw = wnd(c);
    if (!cw) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (cw->exstyle & WS_EX_TRANSPARENT)) continue;
    if (contains(screen_rect(cw), sp)) return c;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  return ChildWindowFromPointEx(parent, p, CWP_ALL);
}

// ---------------------------------------------------------------------------
// Activation, focus, capture

HWND SetActiveWindow(HWND h) {
  State& s = st();
  HWND old = s.active;
  if (!h) {
    activate(HWND(), WA_INACTIVE);
    return old;
  }
  Window* w = win_or_error(h);
  if (!w) return HWND();
  Window* top = top_level_of(w);
  if (!top) return HWND();
  // A child is replaced by its top-level window. The previous active window is returned even if
  // activate() was refused.
  activate(top->hwnd, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() {
  return st().active;
}

BOOL SetForegroundWindow(HWND h) {
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  Window* top = top_level_of(w);
  if (!top) return FALSE;
  activate(top->hwnd, WA_ACTIVE);
  // TRUE means that the window was found, not that it became active.
  return TRUE;
}

HWND GetForegroundWindow() {
  return st().active;
}

HWND SetFocus(HWND h) {
  State& s = st();
  HWND old = s.focus;
  if (h == old) return old;
  if (h) {
    Window* w = win_or_error(h);
    if (!w || h == s.desktop) return HWND();
    Window* top = top_level_of(w);
    if (!top) return HWND();
    // Focus can only be inside the active window, so its top-level window is activated first. That
    // may be refused, may destroy h, or may already have put the focus on h, and each case ends
    // here.
    if (top->hwnd != s.active) {
      activate(top->hwnd, WA_ACTIVE);
      if (!wnd(h) || st().active != top->hwnd) return HWND();
      old = s.focus;
      if (old == h) return old;
    }
  }
  if (old && wnd(old)) {
    // s.focus still names the old window while it handles this message. A handler that calls
    // SetFocus() itself is noticed by the check that follows, and its choice stands.
    send(old, WM_KILLFOCUS, static_cast<WPARAM>(h.v), 0);
    if (s.focus != old) return old;  // changed meanwhile
  }
  // The WM_KILLFOCUS handler may have destroyed the new window; the focus then goes to none.
  if (h && !wnd(h)) h = HWND();
  s.focus = h;
  if (h) send(h, WM_SETFOCUS, static_cast<WPARAM>(old.v), 0);
  return old;
}

HWND GetFocus() {
  return st().focus;
}

HWND SetCapture(HWND h) {
  State& s = st();
  if (h && !win_or_error(h)) return HWND();
  HWND old = s.capture;
  // Stored before the message, so a handler calling GetCapture() sees the new owner. Capturing
  // again for the same window sends nothing.
  s.capture = h;
  if (old && old != h) send(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(h.v));
  return old;
}

BOOL ReleaseCapture() {
  State& s = st();
  HWND old = s.capture;
  s.capture = HWND();
  if (old) send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  return st().capture;
}

HWND GetLastActivePopup(HWND h) {
  Window* w = win_or_error(h);
  if (!w) return HWND();
  Window* p = wnd(w->last_active_popup);
  // The remembered pop-up counts only while its chain of owners still leads to h; otherwise the
  // answer is h itself.
  if (p && !p->destroying) {
    // Still owned (directly or through other pop-ups) by the window.
    for (Window* o = p; o; o = wnd(o->owner))
      if (o->owner == h) return p->hwnd;
  }
  return h;
}

namespace test {

void host_gives_keyboard(HWND top) {
  user::host_activate(top);
}

}  // namespace test

}  // namespace win
