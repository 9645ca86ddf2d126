// Invalidation, WM_PAINT and the device contexts of windows.
//
// A window's update area is kept as one rectangle, the union of what was
// invalidated; exact update regions come with the full drawing layer.
#include <algorithm>

#include "backends/backend.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::user {

namespace {

// `client` holds offsets within the window, so the box is moved to start at (0, 0), the
// coordinates in which `update` is kept.
RECT client_box(const Window* w) {
  return {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
}

// An internal paint request asks for WM_PAINT even when the update area is empty.
bool needs_paint(const Window* w) {
  return !gdi::rect_empty(w->update) || w->internal_paint;
}

// Searches depth first, a parent before its children. A hidden window ends the search for its
// whole subtree. `inside` turns true at the filter window and stays true below it; a null filter
// accepts every shown window.
HWND find_paint(Window* w, HWND filter, bool inside) {
  if (!w || !(w->style & WS_VISIBLE)) return HWND();
  inside = inside || w->hwnd == filter || !filter;
  if (inside && needs_paint(w)) return w->hwnd;
  for (HWND c : w->children)
    if (HWND r = find_paint(wnd(c), filter, inside)) return r;
  return HWND();
}

DWORD last_present = 0;

}  // namespace

void invalidate(Window* w, const RECT* r, bool erase, bool children) {
  if (!w || w->hwnd == st().desktop) return;
  RECT box = client_box(w);
  // Clipping here keeps the update area within the client area, and a rectangle wholly outside it
  // changes nothing.
  RECT a = r ? gdi::rect_intersect(*r, box) : box;
  if (gdi::rect_empty(a)) return;
  // The union also takes in what lies between: {0, 0, 10, 10} and {50, 50, 60, 60} become {0, 0,
  // 60, 60}.
  w->update = gdi::rect_empty(w->update) ? a : gdi::rect_union(w->update, a);
  // Only ever switched on here, so a later call without erase does not cancel an earlier request.
  if (erase) w->erase_pending = true;
  if (!children) return;
  for (HWND c : w->children) {
    Window* cw = wnd(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT in_child = gdi::rect_intersect(a, cw->rect);
    if (gdi::rect_empty(in_child)) continue;
    // Moves from the parent's client coordinates to the child's. With the child at x 20 and its
    // client area 2 further in, parent x 30 becomes 30 - 22 = 8.
    in_child =
        gdi::rect_offset(in_child, -(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
    // The parent painted over it, and over everything inside it.
    invalidate(cw, &in_child, erase, true);
  }
}

void validate(Window* w, const RECT* r, bool children) {
  if (!w) return;
  // A null rectangle clears everything, including a requested internal paint, which a given
  // rectangle leaves standing.
  if (!r) {
    w->update = {};
    w->erase_pending = false;
    w->internal_paint = false;
  } else if (!gdi::rect_empty(w->update)) {
    // The area must stay one rectangle, so it shrinks only when `r` spans its full width or height
    // and reaches one end. From {0, 0, 100, 100}, removing {0, 0, 100, 40} leaves {0, 40, 100,
    // 100}; removing {10, 10, 20, 20} leaves all of it, which paints too much but loses nothing.
    RECT& u = w->update;
    // What is left of the update rectangle when a band across it goes.
    if (r->left <= u.left && r->right >= u.right) {
      if (r->top <= u.top && r->bottom >= u.bottom)
        u = {};
      else if (r->top <= u.top && r->bottom > u.top)
        u.top = r->bottom;
      else if (r->bottom >= u.bottom && r->top < u.bottom)
        u.bottom = r->top;
    } else if (r->top <= u.top && r->bottom >= u.bottom) {
      if (r->left <= u.left && r->right > u.left)
        u.left = r->right;
      else if (r->right >= u.right && r->left < u.right)
        u.right = r->left;
    }
    // The erase request goes with the last of the area, or it would outlive what it was meant for.
    if (gdi::rect_empty(u)) {
      u = {};
      w->erase_pending = false;
    }
  }
  if (!children) return;
  for (HWND c : w->children) {
    Window* cw = wnd(c);
    if (!cw) continue;
    if (!r) {
      validate(cw, nullptr, true);
      continue;
    }
    RECT in_child =
        gdi::rect_offset(*r, -(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
    validate(cw, &in_child, true);
  }
}

HWND next_paint_window(HWND filter) {
  for (HWND t : top_levels())
    if (HWND r = find_paint(wnd(t), filter, false)) return r;
  return HWND();
}

bool any_paint_pending() {
  return static_cast<bool>(next_paint_window(HWND()));
}

// Sends WM_PAINT directly instead of waiting for the message loop. A handler may destroy the
// window, so the handle is kept and the pointer is looked up again after each send.
void paint_now(Window* w, bool children) {
  if (!w) return;
  HWND h = w->hwnd;
  if (visible(w) && needs_paint(w)) {
    // BeginPaint sets this flag, which shows below whether the procedure really painted.
    w->painted = false;
    send(h, WM_PAINT, 0, 0);
    w = wnd(h);
    if (!w) return;
    // A procedure that does not paint would be sent WM_PAINT for ever.
    if (!w->painted) {
      flush_nc_paint(w);
      w = wnd(h);
      if (!w) return;
      validate(w, nullptr, false);
    }
  }
  if (!children) return;
  // A copy, because painting may add or destroy children while the loop runs.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) paint_now(wnd(c), true);
}

void flush_nc_paint(Window* w) {
  if (!w || !w->nc_pending) return;
  // Cleared before the send, so a nested call does not send the message twice.
  w->nc_pending = false;
  send(w->hwnd, WM_NCPAINT, 1, 0);
}

void present_dirty(bool force) {
  DWORD now = GetTickCount();
  // Unless forced, waits while windows still need painting, but no longer than 40 ms since the
  // last time, so slow painting still shows progress. The unsigned difference survives the tick
  // counter's wrap: 0x10 - 0xFFFFFFF0 is 32.
  if (!force && now - last_present < 40 && any_paint_pending()) return;
  last_present = now;
  for (HWND t : top_levels()) {
    Window* w = wnd(t);
    if (!w || !w->surface || !w->surface->dirty) continue;
    // Taken and cleared before the backend is called, so anything drawn from then on counts as
    // new.
    RECT d = w->surface->dirty_rect;
    w->surface->dirty = false;
    w->surface->dirty_rect = {};
    if (visible(w)) backend::current().present(t, d);
  }
}

}  // namespace win::user

namespace win {
using namespace win::user;

namespace {

// Explicit flags decide first, RDW_ALLCHILDREN before RDW_NOCHILDREN. Otherwise children are
// included unless the window clips them out of its own drawing.
bool children_flag(const Window* w, UINT flags) {
  if (flags & RDW_ALLCHILDREN) return true;
  if (flags & RDW_NOCHILDREN) return false;
  return !(w->style & WS_CLIPCHILDREN);
}

// Windows draw onto the surface of their top-level window, so the origin is the place of the
// window, or of its client area, within that surface. The caller must free the result.
HDC window_dc(Window* w, bool whole) {
  gdi::Dc d;
  d.wnd = w->hwnd;
  Window* top = top_level_of(w);
  d.surface_of = top ? top->hwnd : HWND();
  d.window_dc = whole;
  RECT area = whole ? surface_rect(w) : surface_client(w);
  d.dc_org = {area.left, area.top};
  d.clip = visible_region(w, whole);
  return gdi::make_dc(d);
}

void erase_now(Window* w) {
  if (!w->erase_pending || !visible(w)) return;
  // Cleared before the send so that a handler which gets here again does not erase twice. The
  // update area is kept, so WM_PAINT still follows.
  w->erase_pending = false;
  HDC dc = window_dc(w, false);
  // The clip is in surface coordinates, hence the shift of the update area by the origin.
  if (gdi::Dc* d = gdi::dc(dc)) d->clip.intersect(gdi::rect_offset(w->update, d->dc_org.x, d->dc_org.y));
  HWND h = w->hwnd;
  send(h, WM_ERASEBKGND, static_cast<WPARAM>(dc.v), 0);
  gdi::free_dc(dc);
}

void erase_tree(Window* w, bool children) {
  if (!w) return;
  HWND h = w->hwnd;
  erase_now(w);
  w = wnd(h);
  if (!w || !children) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) erase_tree(wnd(c), true);
}

}  // namespace

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  // Without a window, every top-level window is invalidated whole and `r` is ignored.
  if (!h) {
    for (HWND t : top_levels()) invalidate(wnd(t), nullptr, erase != FALSE, true);
    return TRUE;
  }
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  invalidate(w, r, erase != FALSE, children_flag(w, 0));
  return TRUE;
}

BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
  // Update areas are rectangles: the region's box.
  RECT box;
  if (rgn && GetRgnBox(rgn, &box) != ERROR_REGION) {
    // An empty region invalidates nothing, but a bad window handle is still reported.
    if (gdi::rect_empty(box)) return win_or_error(h) ? TRUE : FALSE;
    return InvalidateRect(h, &box, erase);
  }
  return InvalidateRect(h, nullptr, erase);
}

BOOL ValidateRect(HWND h, const RECT* r) {
  if (!h) {
    for (HWND t : top_levels()) validate(wnd(t), nullptr, true);
    return TRUE;
  }
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  validate(w, r, children_flag(w, 0));
  return TRUE;
}

BOOL ValidateRgn(HWND h, HRGN rgn) {
  // Update areas are rectangles: a rectangular region validates its
  // rectangle; any other validates nothing, which keeps painting correct.
  RECT box;
  if (rgn) {
    if (GetRgnBox(rgn, &box) == SIMPLEREGION) return ValidateRect(h, &box);
    return win_or_error(h) ? TRUE : FALSE;
  }
  return ValidateRect(h, nullptr);
}

BOOL UpdateWindow(HWND h) {
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  paint_now(w, true);
  return TRUE;
}

BOOL GetUpdateRect(HWND h, RECT* out, BOOL erase) {
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  // Copied, and the result decided, before erasing, because the erase handler may change the area
  // or destroy the window.
  if (out) *out = w->update;
  bool any = !gdi::rect_empty(w->update);
  if (any && erase) erase_now(w);
  return any ? TRUE : FALSE;
}

namespace {
// The frames of a window (and its descendants) wait to be drawn.
void mark_frames(Window* w, bool children) {
  w->nc_pending = true;
  if (!children) return;
  for (HWND c : w->children)
    if (Window* cw = wnd(c)) mark_frames(cw, true);
}
}  // namespace

BOOL RedrawWindow(HWND h, const RECT* r, HRGN rgn, UINT flags) {
  if (!h) {
    // The area and the region are dropped here: each top-level window is treated whole, with all
    // its descendants.
    for (HWND t : top_levels()) RedrawWindow(t, nullptr, HRGN(), flags | RDW_ALLCHILDREN);
    return TRUE;
  }
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  bool children = children_flag(w, flags);
  // A region is not looked into: invalidating with one covers the whole client area, and
  // validating with one leaves the update area as it is.
  const RECT* area = rgn ? nullptr : r;
  if (flags & RDW_INVALIDATE) {
    invalidate(w, area, (flags & RDW_ERASE) != 0, children);
    if (flags & RDW_FRAME) mark_frames(w, children);
    if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
  }
  if (flags & RDW_VALIDATE) {
    if (!rgn) validate(w, area, children);
    if (flags & RDW_NOERASE) w->erase_pending = false;
    if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
    if (flags & RDW_NOFRAME) w->nc_pending = false;
  }
  // Comes last, so it acts on the state the flags above have left. Painting at once takes
  // precedence over erasing at once.
  if (flags & RDW_UPDATENOW)
    paint_now(w, children);
  else if (flags & RDW_ERASENOW)
    erase_tree(w, children);
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  Window* w = win_or_error(h);
  if (!w || !ps) return HDC();
  w->painted = true;
  // The frame is drawn before the client area. Its handler may destroy the window, hence the new
  // lookup.
  if (w->nc_pending) {
    w->nc_pending = false;
    send(h, WM_NCPAINT, 1, 0);
    w = wnd(h);
    if (!w) return HDC();
  }
  // The state is taken and cleared before WM_ERASEBKGND goes out, so an invalidation made while
  // erasing or painting starts a new update instead of being lost.
  RECT upd = w->update;
  bool erase = w->erase_pending;
  w->update = {};
  w->erase_pending = false;
  w->internal_paint = false;
  HDC dc = window_dc(w, false);
  if (gdi::Dc* d = gdi::dc(dc)) {
    d->paint_dc = true;
    d->clip.intersect(gdi::rect_offset(upd, d->dc_org.x, d->dc_org.y));
  }
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = upd;
  // A handler that returns 0 did not erase, and `fErase` then tells the program to do it. Without
  // a pending erase it stays FALSE.
  if (erase) ps->fErase = send(h, WM_ERASEBKGND, static_cast<WPARAM>(dc.v), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  // Only the device context is left to release; BeginPaint has already cleared the update area.
  if (ps) gdi::free_dc(ps->hdc);
  return TRUE;
}

HDC GetDC(HWND h) {
  if (!h) {
    // The screen: its coordinates are screen coordinates, drawn onto the
    // surface of the frontmost shown top-level window within that window
    // (the only place the screen shows anything here).
    gdi::Dc d;
    for (HWND t : top_levels()) {
      Window* w = wnd(t);
      if (!w || !visible(w) || !w->surface) continue;
      d.surface_of = t;
      d.window_dc = true;
      // The negative origin turns screen coordinates into surface ones: with the window at (100,
      // 50), screen point (110, 60) lands on (10, 10).
      d.dc_org = {-w->rect.left, -w->rect.top};
      d.clip = visible_region(w, true);
      break;
    }
    return gdi::make_dc(d);
  }
  Window* w = win_or_error(h);
  if (!w) return HDC();
  if (h == st().desktop) {
    gdi::Dc d;
    d.wnd = h;
    return gdi::make_dc(d);
  }
  return window_dc(w, false);
}

HDC GetWindowDC(HWND h) {
  if (!h) return GetDC(h);
  Window* w = win_or_error(h);
  if (!w) return HDC();
  return window_dc(w, true);
}

// Returns 0 for a handle that is not a live device context, so releasing one twice does no harm.
int ReleaseDC(HWND, HDC dc) {
  if (!gdi::dc(dc)) return 0;
  gdi::free_dc(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  gdi::Dc* d = gdi::dc(dc);
  return d ? d->wnd : HWND();
}

}  // namespace win
