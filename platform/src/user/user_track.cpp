// Moving and sizing windows by their frame, from the mouse and from the
// keyboard (SC_MOVE, SC_SIZE), and the messages of a modal loop.
#include <algorithm>
#include <cstring>

#include "backends/backend.h"
#include "user/user_internal.h"
#include "win/user_hooks.h"

namespace win::user {

namespace {

// Runs the nested message loops that take over while a frame is dragged or a caption box is held,
// and switches between sibling windows. Both tracking loops take the mouse capture and pull
// messages through modal_next; they end when the window is gone, the capture is lost or no message
// can be had. Because sent messages can destroy the window, its pointer is looked up again from
// the handle after them. A drag turns the distance from a fixed anchor into a rectangle, offers
// that to the window, then applies it.
constexpr int kKeyStep = 8;

int width_of(const RECT& r) {
  return r.right - r.left;
}
int height_of(const RECT& r) {
  return r.bottom - r.top;
}

// A corner counts for two sides: WMSZ_TOPLEFT satisfies both drags_left and drags_top, so proposed
// adjusts both axes for it.
bool drags_left(UINT e) {
  return e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT;
}
bool drags_right(UINT e) {
  return e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT;
}
bool drags_top(UINT e) {
  return e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT;
}
bool drags_bottom(UINT e) {
  return e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT;
}

// The rectangle (screen coordinates) for the pointer moved by (dx, dy)
// from where the drag began, within the window's size limits.
RECT proposed(const RECT& start, UINT edge, int dx, int dy, const MINMAXINFO& mmi) {
  RECT r = start;
  // Edge 0 means a move: the size stays and the limits do not apply.
  if (!edge) {
    OffsetRect(&r, dx, dy);
    return r;
  }
  // std::clamp requires its low bound not to exceed the high one, so a maximum below the minimum
  // is raised to it.
  int min_w = mmi.ptMinTrackSize.x, max_w = std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
  int min_h = mmi.ptMinTrackSize.y, max_h = std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
  // The opposite side stays put. With left 100, right 300, a minimum width of 112 and dx 150, the
  // wanted width of 50 becomes 112, so left stops at 188 instead of pushing the right side along.
  if (drags_left(edge)) r.left = start.right - std::clamp(width_of(start) - dx, min_w, max_w);
  if (drags_right(edge)) r.right = start.left + std::clamp(width_of(start) + dx, min_w, max_w);
  if (drags_top(edge)) r.top = start.bottom - std::clamp(height_of(start) - dy, min_h, max_h);
  if (drags_bottom(edge)) r.bottom = start.top + std::clamp(height_of(start) + dy, min_h, max_h);
  return r;
}

// Places the window at a screen rectangle.
void place(Window* w, const RECT& screen, bool size) {
  POINT o{0, 0};
  // SetWindowPos takes a child's position relative to its parent's client area, so that origin is
  // subtracted; for a top-level window it stays zero.
  if (Window* p = wnd(w->parent); p && !is_top_level(w)) o = client_origin_screen(p);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (size ? 0 : SWP_NOSIZE);
  SetWindowPos(w->hwnd, HWND(), screen.left - o.x, screen.top - o.y, width_of(screen), height_of(screen),
               flags);
}

}  // namespace

// Returns true with a message the caller must handle, false when its loop must end. A negative
// filter_code skips the message filter; a null idle_owner means no WM_ENTERIDLE is sent.
bool modal_next(MSG* m, int filter_code, HWND idle_owner) {
  for (;;) {
    if (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      if (m->message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m->wParam));  // for the loop outside
        return false;
      }
      if (filter_code >= 0 && CallMsgFilterA(m, filter_code)) continue;
      return true;
    }
    if (idle_owner && wnd(idle_owner)) send(idle_owner, WM_ENTERIDLE, static_cast<WPARAM>(filter_code), 0);
    // The WM_ENTERIDLE handler may itself have queued messages, so the queue is checked once more
    // before sleeping.
    if (PeekMessageA(m, HWND(), 0, 0, PM_NOREMOVE)) continue;
    // Without a display nothing can arrive but what a test injects: a loop
    // that has run dry ends, unless an idle hook feeds it.
    if (!st().idle_hook && std::strcmp(backend::current().name, "headless") == 0) return false;
    if (!WaitMessage()) return false;
  }
}

void track_size_move(HWND h, WPARAM command, POINT start) {
  Window* w = wnd(h);
  if (!w || (w->style & WS_MAXIMIZE)) return;
  bool sizing = (command & 0xFFF0) == SC_SIZE;
  if (sizing && ((w->style & WS_MINIMIZE) || !(w->style & WS_THICKFRAME))) return;
  // The low four bits carry the edge: 0xF008 sizes by the bottom right corner, while plain 0xF000
  // has edge 0 and starts keyboard sizing.
  UINT edge = sizing ? static_cast<UINT>(command & 0x0F) : 0;
  bool by_mouse = sizing ? edge != 0 : (command & 0x0F) == HTCAPTION;
  if (edge > WMSZ_BOTTOMRIGHT) return;
  MINMAXINFO mmi{};
  minmax_info(w, &mmi);
  w = wnd(h);
  if (!w) return;
  RECT origin = screen_rect(w);
  POINT anchor = start;
  if (!by_mouse) {
    // From the keyboard the pointer goes to the caption's middle (moving)
    // or the window's middle until an arrow picks the edge (sizing).
    anchor = {(origin.left + origin.right) / 2, sizing ? (origin.top + origin.bottom) / 2
                                                       : origin.top +
                                                             nc_metrics(w->style, w->exstyle, false).border +
                                                             GetSystemMetrics(SM_CYCAPTION) / 2};
  }
  // Starting at the anchor makes the first distance zero, so the window does not jump when
  // tracking begins.
  POINT pointer = anchor;
  send(h, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(h);
  RECT current = origin;
  bool cancel = false;
  MSG m;
  // Losing the capture ends the drag without cancelling: the window stays where it was last
  // placed.
  while (wnd(h) && GetCapture() == h && modal_next(&m, -1, HWND())) {
    bool moved = false;
    switch (m.message) {
      case WM_MOUSEMOVE:
        pointer = m.pt;
        moved = true;
        break;
      case WM_LBUTTONUP:
        // A break would leave only the switch, not the loop.
        goto done;
      case WM_LBUTTONDOWN:
        if (!by_mouse) goto done;
        break;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        // Holding Ctrl gives single-pixel steps.
        int step = (GetKeyState(VK_CONTROL) & 0x8000) ? 1 : kKeyStep;
        switch (m.wParam) {
          case VK_ESCAPE:
            cancel = true;
            goto done;
          case VK_RETURN:
            goto done;
          case VK_LEFT:
          case VK_RIGHT:
          case VK_UP:
          case VK_DOWN: {
            bool horizontal = m.wParam == VK_LEFT || m.wParam == VK_RIGHT;
            int sign = (m.wParam == VK_LEFT || m.wParam == VK_UP) ? -1 : 1;
            if (sizing && !edge) {
              // The first arrow picks the edge that the keys then move.
              edge = m.wParam == VK_LEFT    ? WMSZ_LEFT
                     : m.wParam == VK_RIGHT ? WMSZ_RIGHT
                     : m.wParam == VK_UP    ? WMSZ_TOP
                                            : WMSZ_BOTTOM;
              // Moved stays false here, so picking the edge changes no size.
              break;
            }
            // An arrow across the current edge turns it into a corner. With WMSZ_LEFT chosen, Up
            // gives WMSZ_TOPLEFT and the same key press already moves the top. Once at a corner,
            // the edge no longer changes.
            if (sizing && horizontal && (edge == WMSZ_TOP || edge == WMSZ_BOTTOM))
              edge = edge == WMSZ_TOP ? (sign < 0 ? WMSZ_TOPLEFT : WMSZ_TOPRIGHT)
                                      : (sign < 0 ? WMSZ_BOTTOMLEFT : WMSZ_BOTTOMRIGHT);
            if (sizing && !horizontal && (edge == WMSZ_LEFT || edge == WMSZ_RIGHT))
              edge = edge == WMSZ_LEFT ? (sign < 0 ? WMSZ_TOPLEFT : WMSZ_BOTTOMLEFT)
                                       : (sign < 0 ? WMSZ_TOPRIGHT : WMSZ_BOTTOMRIGHT);
            (horizontal ? pointer.x : pointer.y) += sign * step;
            moved = true;
            break;
          }
          default:
            break;
        }
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR:
        break;
      default:
        DispatchMessageA(&m);
        break;
    }
    if (!moved) continue;
    w = wnd(h);
    if (!w) break;
    // Measured from the original rectangle, not the current one, so clamped steps do not add up as
    // drift.
    RECT r = proposed(origin, edge, pointer.x - anchor.x, pointer.y - anchor.y, mmi);
    // The handler may alter the rectangle, and its version is what gets placed. For a move, place
    // passes SWP_NOSIZE, so only the altered position counts.
    send(h, sizing ? WM_SIZING : WM_MOVING, edge, reinterpret_cast<LPARAM>(&r));
    w = wnd(h);
    if (!w) break;
    if (!EqualRect(&r, &current)) {
      place(w, r, sizing);
      current = r;
    }
  }
done:
  if (GetCapture() == h) ReleaseCapture();
  w = wnd(h);
  if (!w) return;
  // Escape puts the original rectangle back, but only if something was changed.
  if (cancel && !EqualRect(&current, &origin)) place(w, origin, sizing);
  send(h, WM_EXITSIZEMOVE, 0, 0);
}

// Tracks a pressed caption box, given as its hit-test code, drawing it pressed only while the
// pointer is over it. Escape makes the result false.
bool track_box(HWND h, LRESULT box) {
  Window* w = wnd(h);
  if (!w) return false;
  SetCapture(h);
  bool inside = true;
  w->nc_pressed = box;
  paint_nonclient(w);
  MSG m;
  bool released = false;
  while (wnd(h) && GetCapture() == h && modal_next(&m, -1, HWND())) {
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
      // The button's release is hit-tested too, before the loop ends, so the final pointer
      // position decides the result.
      bool now = SendMessageA(h, WM_NCHITTEST, 0,
                              MAKELPARAM(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y))) == box;
      if (now != inside && (w = wnd(h))) {
        inside = now;
        w->nc_pressed = inside ? box : 0;
        paint_nonclient(w);
      }
      if (m.message == WM_LBUTTONUP) {
        released = true;
        break;
      }
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      inside = false;
      break;
    }
    // Other keyboard and mouse input is dropped while the box is held; remaining messages, such as
    // painting, are still dispatched.
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    DispatchMessageA(&m);
  }
  if (GetCapture() == h) ReleaseCapture();
  if ((w = wnd(h))) {
    w->nc_pressed = 0;
    paint_nonclient(w);
  }
  // A loop that ended for want of input (headless) counts as released
  // where the button went down.
  return inside && (released || wnd(h));
}

void next_window(Window* w, bool previous) {
  Window* parent = wnd(w->parent);
  if (!parent) return;
  std::vector<HWND> order;
  for (HWND c : parent->children) {
    Window* cw = wnd(c);
    // WS_CAPTION is made of two style bits, so both must be set; a window with just a border does
    // not qualify.
    if (cw && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED) &&
        (cw->style & WS_CAPTION) == WS_CAPTION && !cw->owner)
      order.push_back(c);
  }
  // With fewer than two candidates there is nothing to switch to, and order[1] below would not
  // exist.
  if (order.size() < 2) return;
  auto it = std::find(order.begin(), order.end(), w->hwnd);
  if (it == order.end()) return;
  HWND next = previous ? order.back() : order[1];
  // Steps to the following entry and wraps round: of three windows, the third leads to the first.
  if (!previous && it != order.begin()) next = *(it + 1 == order.end() ? order.begin() : it + 1);
  // Going forward sends the current window to the bottom, so repeated calls cycle through the
  // windows instead of swapping the same two.
  if (!previous) SetWindowPos(w->hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (Window* nw = wnd(next); nw && (nw->style & WS_CHILD)) SetFocus(next);
}

}  // namespace win::user
