// Scroll bars: the range, page and position of windows' own bars and of
// SCROLLBAR controls, and the control's mouse and keyboard handling that
// sends WM_HSCROLL / WM_VSCROLL to its parent.
#include <algorithm>
#include <map>

#include "controls/controls_internal.h"
#include "win/kernel.h"

namespace win::ctl {
namespace {

// The range includes both ends. The position is kept from min to max_pos; track holds the thumb's
// place during a drag, apart from pos, until the program sets a new position.
struct Bar {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  UINT disabled = 0;  // ESB_DISABLE_* arrows
};

// Keyed by handle value and bar. Map nodes do not move, so a Bar pointer stays good while other
// bars are added, until its own entry is erased.
std::map<std::pair<uint32_t, int>, Bar>& bars() {
  static std::map<std::pair<uint32_t, int>, Bar> m;
  return m;
}

// With make false a query leaves no entry behind and gives null for a bar not yet used. A handle
// that is no window gives null either way.
Bar* bar_of(HWND w, int which, bool make) {
  if (!IsWindow(w)) return nullptr;
  auto key = std::make_pair(w.v, which);
  auto it = bars().find(key);
  if (it != bars().end()) return &it->second;
  if (!make) return nullptr;
  Bar b;
  // A window's own bar starts with the range 0 to 100; a control at 0 to 0.
  if (which == SB_CTL) b.max = 0;
  return &bars().emplace(key, b).first->second;
}

// The last position that still shows a full page: range 0 to 100 with page 10 gives 91, as 91 to
// 100 are ten units. Never below min, so the clamps on it stay valid even if the page outgrows the
// range.
int max_pos(const Bar& b) {
  int span = b.page ? static_cast<int>(b.page) - 1 : 0;
  return std::max(b.min, b.max - span);
}

bool vertical_control(HWND w) {
  return (style_of(w) & SBS_VERT) != 0;
}

struct ScrollCtl : ControlState {
  // -1 while no mouse button is held on the control.
  int tracking_part = -1;  // 0 arrow up/left, 1 page up, 2 thumb, 3 page down, 4 arrow down
  bool focused = false;
};

// Arrows are square while there is room: 16 thick and 200 long gives 16. At 20 long they take half
// each, 10, and nothing is left for the thumb.
int arrow_size(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  int len = vertical_control(w) ? r.bottom - r.top : r.right - r.left;
  int thick = vertical_control(w) ? r.right - r.left : r.bottom - r.top;
  return std::min(thick, len / 2);
}

// The thumb's start and length along the bar, in pixels after the first arrow.
void thumb(HWND w, const Bar& b, int* start, int* length) {
  RECT r;
  GetClientRect(w, &r);
  int len = (vertical_control(w) ? r.bottom - r.top : r.right - r.left) - 2 * arrow_size(w);
  int range = b.max - b.min + 1;
  // The page's share of the track, at least 8 pixels. A bar 200 long with arrows of 16 has 168
  // between them; range 0 to 100 and page 10 give 168 * 10 / 101 = 16. The product is taken in 64
  // bits, since large ranges would overflow an int.
  int t = b.page ? std::max(8, static_cast<int>(static_cast<long long>(len) * b.page / std::max(1, range)))
                 : std::min(len, arrow_size(w));
  // On a very short track even the minimum of 8 is too much.
  t = std::min(t, len);
  int travel = len - t;
  // Maps min to max_pos onto the free travel, so the last position touches the far arrow. Position
  // 50 in the example gives 152 * 50 / 91 = 83, and start is 99, counted from the control's edge
  // with the first arrow included.
  int span = max_pos(b) - b.min;
  *start = arrow_size(w) +
           (span > 0 ? static_cast<int>(static_cast<long long>(travel) * (b.pos - b.min) / span) : 0);
  *length = t;
}

int part_at(HWND w, const Bar& b, POINT p) {
  RECT r;
  GetClientRect(w, &r);
  int at = vertical_control(w) ? p.y : p.x;
  int len = vertical_control(w) ? r.bottom : r.right;
  int a = arrow_size(w);
  // Arrows are tested before the thumb. With the thumb at 99 to 114 of 200 pixels, 10 is part 0,
  // 50 is 1, 105 is 2, 150 is 3 and 190 is 4.
  if (at < a) return 0;
  if (at >= len - a) return 4;
  int ts, tl;
  thumb(w, b, &ts, &tl);
  if (at < ts) return 1;
  if (at < ts + tl) return 2;
  return 3;
}

// The position is cut to 16 bits here; a program with a larger range reads the full value through
// GetScrollInfo with SIF_TRACKPOS. The control's handle in lParam tells it from a window's own
// bar, which sends 0.
void send_scroll(HWND w, WORD code, int pos = 0) {
  UINT msg = vertical_control(w) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageA(GetParent(w), msg, MAKEWPARAM(code, static_cast<WORD>(pos)), static_cast<LPARAM>(w.v));
}

void paint(HWND w, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  Bar* b = bar_of(w, SB_CTL, true);
  fill_brush(dc, r, parent_brush(w, dc, WM_CTLCOLORSCROLLBAR));
  int a = arrow_size(w);
  RECT first = vertical_control(w) ? RECT{r.left, r.top, r.right, r.top + a}
                                   : RECT{r.left, r.top, r.left + a, r.bottom};
  RECT last = vertical_control(w) ? RECT{r.left, r.bottom - a, r.right, r.bottom}
                                  : RECT{r.right - a, r.top, r.right, r.bottom};
  for (const RECT& box : {first, last}) {
    fill(dc, box, COLOR_3DFACE);
    raised_edge(dc, box);
  }
  // With nothing to scroll, or disabled, only the track and arrows show; that includes a new
  // control, whose range is 0 to 0.
  if (b->max > b->min && IsWindowEnabled(w)) {
    int ts, tl;
    thumb(w, *b, &ts, &tl);
    RECT t = vertical_control(w) ? RECT{r.left, ts, r.right, ts + tl} : RECT{ts, r.top, ts + tl, r.bottom};
    fill(dc, t, COLOR_3DFACE);
    raised_edge(dc, t);
  }
}

}  // namespace

void drop_window_scroll(HWND w) {
  // Handle values may be used again, and a new window must not start with the old one's range.
  // Bars that were never used are simply not found.
  for (int k : {SB_HORZ, SB_VERT, SB_CTL}) bars().erase({w.v, k});
}

void reset_scroll_state() {
  bars().clear();
}

LRESULT scrollbar_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (nc_message(w, msg, wp, lp)) return 0;
  ScrollCtl* s = ensure<ScrollCtl>(w);
  switch (msg) {
    case SBM_SETPOS:
      return SetScrollPos(w, SB_CTL, static_cast<int>(wp), lp != 0);
    case SBM_GETPOS:
      return GetScrollPos(w, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      // Both range messages answer with the position from before, which the new range may change.
      int old = GetScrollPos(w, SB_CTL);
      SetScrollRange(w, SB_CTL, static_cast<int>(wp), static_cast<int>(lp), msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE: {
      int mn = 0, mx = 0;
      GetScrollRange(w, SB_CTL, &mn, &mx);
      if (wp) *reinterpret_cast<int*>(wp) = mn;
      if (lp) *reinterpret_cast<int*>(lp) = mx;
      return 0;
    }
    case SBM_SETSCROLLINFO:
      return SetScrollInfo(w, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lp), static_cast<BOOL>(wp));
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(w, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
    case SBM_ENABLE_ARROWS:
      return EnableScrollBar(w, SB_CTL, static_cast<UINT>(wp));
    case WM_GETDLGCODE:
      // Keeps a dialog from taking the arrow keys to move between its controls.
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      Bar* b = bar_of(w, SB_CTL, true);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int part = part_at(w, *b, p);
      s->tracking_part = part;
      // Keeps moves and the button release coming here when the mouse leaves the control.
      SetCapture(w);
      static const WORD kCodes[5] = {SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN};
      // Pressing the thumb sends nothing yet; its code goes out with the first move. The other
      // parts send one step for each press.
      if (part != 2) send_scroll(w, kCodes[part]);
      if (style_of(w) & WS_TABSTOP) SetFocus(w);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (s->tracking_part != 2) return 0;
      Bar* b = bar_of(w, SB_CTL, true);
      RECT r;
      GetClientRect(w, &r);
      int at = vertical_control(w) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
      int len = (vertical_control(w) ? r.bottom : r.right) - 2 * arrow_size(w);
      int ts, tl;
      thumb(w, *b, &ts, &tl);
      // At least 1, as a thumb that fills the track leaves no travel to divide by.
      int travel = std::max(1, len - tl);
      // The reverse of thumb, with the mouse held at the thumb's middle: at 107 in the example,
      // 107 - 16 - 8 = 83, and 83 * 91 / 152 = 49.
      int pos = b->min + static_cast<int>(static_cast<long long>(at - arrow_size(w) - tl / 2) *
                                          (max_pos(*b) - b->min) / travel);
      // The captured mouse can be far outside, hence the clamp. Only track changes: the thumb is
      // drawn from pos and moves when the parent sets the position in answer.
      b->track = std::clamp(pos, b->min, max_pos(*b));
      send_scroll(w, SB_THUMBTRACK, b->track);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (s->tracking_part < 0) return 0;
      int part = s->tracking_part;
      // Cleared before any message goes out, so mouse moves handled while the parent answers no
      // longer count as a drag.
      s->tracking_part = -1;
      if (GetCapture() == w) ReleaseCapture();
      if (part == 2) {
        Bar* b = bar_of(w, SB_CTL, true);
        send_scroll(w, SB_THUMBPOSITION, b->track);
      }
      send_scroll(w, SB_ENDSCROLL);
      return 0;
    }
    case WM_KEYDOWN: {
      WORD code;
      switch (wp) {
        case VK_UP:
        case VK_LEFT:
          code = SB_LINEUP;
          break;
        case VK_DOWN:
        case VK_RIGHT:
          code = SB_LINEDOWN;
          break;
        case VK_PRIOR:
          code = SB_PAGEUP;
          break;
        case VK_NEXT:
          code = SB_PAGEDOWN;
          break;
        case VK_HOME:
          code = SB_TOP;
          break;
        case VK_END:
          code = SB_BOTTOM;
          break;
        default:
          return 0;
      }
      // As with the mouse, the control only reports the key; its position changes when the parent
      // sets it.
      send_scroll(w, code);
      send_scroll(w, SB_ENDSCROLL);
      return 0;
    }
    case WM_SETFOCUS:
      s->focused = true;
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      return 0;
    case WM_ENABLE:
      repaint(w);
      return 0;
    case WM_ERASEBKGND:
      // Painting covers the whole client area, so erasing first would only flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(w, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      drop_state(w);
      drop_window_scroll(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl

namespace win {
using namespace win::ctl;

namespace {

// Sets the last error for the caller. SB_BOTH is refused, so a function that accepts it has to
// deal with it first.
bool bar_ok(HWND w, int which) {
  if (!IsWindow(w)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (which != SB_HORZ && which != SB_VERT && which != SB_CTL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// A control paints its bar as client area; a window's own bars lie in the frame, which needs
// RDW_FRAME together with RDW_INVALIDATE.
void bar_changed(HWND w, int which, BOOL redraw) {
  if (!redraw) return;
  if (which == SB_CTL)
    repaint(w);
  else
    RedrawWindow(w, nullptr, HRGN(), RDW_FRAME | RDW_INVALIDATE);
}

}  // namespace

int SetScrollInfo(HWND w, int which, const SCROLLINFO* info, BOOL redraw) {
  if (!bar_ok(w, which) || !info) return 0;
  Bar* b = bar_of(w, which, true);
  // Range, page and position go in this order because each is limited by the one before.
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    // A maximum below the minimum gives an empty range at the minimum.
    b->max = std::max(info->nMin, info->nMax);
  }
  // A page can cover at most the whole range, 101 units for 0 to 100.
  if (info->fMask & SIF_PAGE) b->page = std::min<UINT>(info->nPage, static_cast<UINT>(b->max - b->min + 1));
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  // Also done when only the range or page was given: at 95 of 0 to 100, a new page of 10 moves the
  // position to 91.
  b->pos = std::clamp(b->pos, b->min, max_pos(*b));
  b->track = b->pos;
  bar_changed(w, which, redraw);
  return b->pos;
}

BOOL GetScrollInfo(HWND w, int which, SCROLLINFO* info) {
  if (!bar_ok(w, which) || !info) return FALSE;
  // A control has a bar from the start, so its entry is made on demand; a window's own bar must
  // exist already or be in its style.
  Bar* b = bar_of(w, which, which == SB_CTL);
  if (!b) {
    // A window without a bar of its own: only when its style has one.
    DWORD s = style_of(w);
    if (!(s & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return FALSE;
    b = bar_of(w, which, true);
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->track;
  return TRUE;
}

int SetScrollPos(HWND w, int which, int pos, BOOL redraw) {
  if (!bar_ok(w, which)) return 0;
  Bar* b = bar_of(w, which, true);
  // The answer is the position before the change, where SetScrollInfo gives the one after it.
  int old = b->pos;
  b->pos = std::clamp(pos, b->min, max_pos(*b));
  b->track = b->pos;
  bar_changed(w, which, redraw);
  return old;
}

int GetScrollPos(HWND w, int which) {
  if (!bar_ok(w, which)) return 0;
  Bar* b = bar_of(w, which, false);
  return b ? b->pos : 0;
}

BOOL SetScrollRange(HWND w, int which, int min, int max, BOOL redraw) {
  if (!bar_ok(w, which)) return FALSE;
  Bar* b = bar_of(w, which, true);
  b->min = min;
  b->max = std::max(min, max);
  b->pos = std::clamp(b->pos, b->min, max_pos(*b));
  bar_changed(w, which, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND w, int which, int* min, int* max) {
  if (!bar_ok(w, which) || !min || !max) return FALSE;
  // A bar not used yet reports the range bar_of would give it, without making an entry.
  Bar* b = bar_of(w, which, false);
  *min = b ? b->min : 0;
  *max = b ? b->max : (which == SB_CTL ? 0 : 100);
  return TRUE;
}

BOOL ShowScrollBar(HWND w, int which, BOOL show) {
  if (!IsWindow(w)) return FALSE;
  if (which == SB_CTL) {
    ShowWindow(w, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  // SB_BOTH takes the last branch and changes both style bits at once.
  DWORD bits = which == SB_HORZ ? WS_HSCROLL : which == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
  DWORD s = style_of(w);
  DWORD ns = show ? (s | bits) : (s & ~bits);
  if (ns != s) {
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(ns));
    // The bars take their room from the client area, so the frame has to be worked out again, but
    // only if the style really changed.
    SetWindowPos(w, HWND(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND w, UINT which, UINT arrows) {
  // SB_BOTH is not a single bar, so SB_VERT stands in for it in the check.
  if (!bar_ok(w, static_cast<int>(which == SB_BOTH ? SB_VERT : which))) return FALSE;
  if (which == SB_BOTH) {
    bar_of(w, SB_HORZ, true)->disabled = arrows;
    bar_of(w, SB_VERT, true)->disabled = arrows;
  } else {
    bar_of(w, static_cast<int>(which), true)->disabled = arrows;
  }
  // The control stays enabled while either arrow works; only disabling both disables the window.
  if (which == SB_CTL) EnableWindow(w, arrows != ESB_DISABLE_BOTH);
  return TRUE;
}

}  // namespace win

namespace win::ctl {
namespace {

// The client area in the window's own coordinates.
RECT client_in_window(HWND w) {
  RECT wr, c;
  GetWindowRect(w, &wr);
  GetClientRect(w, &c);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  // A window at 100, 100 whose client area starts at 104, 123 on the screen gets an offset of 4,
  // 23.
  OffsetRect(&c, o.x - wr.left, o.y - wr.top);
  return c;
}

// A bar's rectangle in window coordinates.
RECT bar_rect(HWND w, int which) {
  // The bars lie just outside the client area, to its right and below it, so the client size must
  // already leave room for them.
  RECT c = client_in_window(w);
  if (which == SB_VERT) return {c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  return {c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// Where the thumb lies along a bar of `len` pixels with arrows of `a`.
void bar_thumb(const Bar& b, int len, int a, int* start, int* length) {
  // The same sums as thumb, for a bar that is no window: the length and arrow size come from the
  // caller, and start counts from the bar's own edge.
  int inner = std::max(0, len - 2 * a);
  int range = b.max - b.min + 1;
  int t =
      b.page ? std::max(8, static_cast<int>(static_cast<long long>(inner) * b.page / std::max(1, range))) : a;
  t = std::min(t, inner);
  int span = max_pos(b) - b.min;
  *start = a + (span > 0 ? static_cast<int>(static_cast<long long>(inner - t) * (b.pos - b.min) / span) : 0);
  *length = t;
}

void draw_bar(HDC dc, const RECT& r, const Bar& b, bool vertical) {
  fill(dc, r, COLOR_SCROLLBAR);
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  // The click test works out the arrow size the same way; the two must agree, or clicks would miss
  // what is drawn.
  int a = std::min<int>(vertical ? r.right - r.left : r.bottom - r.top, len / 2);
  RECT first = vertical ? RECT{r.left, r.top, r.right, r.top + a} : RECT{r.left, r.top, r.left + a, r.bottom};
  RECT last =
      vertical ? RECT{r.left, r.bottom - a, r.right, r.bottom} : RECT{r.right - a, r.top, r.right, r.bottom};
  for (const RECT& box : {first, last}) {
    fill(dc, box, COLOR_3DFACE);
    raised_edge(dc, box);
  }
  if (b.max > b.min) {
    int ts, tl;
    bar_thumb(b, len, a, &ts, &tl);
    RECT t = vertical ? RECT{r.left, r.top + ts, r.right, r.top + ts + tl}
                      : RECT{r.left + ts, r.top, r.left + ts + tl, r.bottom};
    fill(dc, t, COLOR_3DFACE);
    raised_edge(dc, t);
  }
}

}  // namespace

void nc_paint(HWND w) {
  DWORD s = style_of(w);
  DWORD ex = static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE));
  // This DC covers the frame too and has 0, 0 at the window's corner, so r and the bar rectangles
  // are in window coordinates.
  HDC dc = GetWindowDC(w);
  if (!dc) return;
  RECT wr;
  GetWindowRect(w, &wr);
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  // A border with an edge inside it takes a ring of its own, as the frame's
  // metrics count it: left undrawn, it would keep whatever lay there.
  if ((s & WS_BORDER) && (ex & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE))) {
    frame(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    InflateRect(&r, -1, -1);
  }
  // One edge at most: the client edge wins over the static one, and a plain border is drawn here
  // only when neither is set.
  if (ex & WS_EX_CLIENTEDGE) {
    sunken_edge(dc, r);
  } else if (ex & WS_EX_STATICEDGE) {
    frame(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
  } else if (s & WS_BORDER) {
    frame(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  }
  for (int which : {SB_VERT, SB_HORZ}) {
    if (!(s & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
    Bar* b = bar_of(w, which, true);
    draw_bar(dc, bar_rect(w, which), *b, which == SB_VERT);
  }
  // The square where the two bars meet belongs to neither, so it is filled here.
  if ((s & WS_VSCROLL) && (s & WS_HSCROLL)) {
    RECT v = bar_rect(w, SB_VERT), h = bar_rect(w, SB_HORZ);
    fill(dc, {v.left, h.top, v.right, h.bottom}, COLOR_3DFACE);
  }
  ReleaseDC(w, dc);
}

bool nc_scroll_click(HWND w, WPARAM hit, LPARAM screen) {
  // Other hit codes return false, which leaves the click to the caller.
  int which = hit == HTVSCROLL ? SB_VERT : hit == HTHSCROLL ? SB_HORZ : -1;
  if (which < 0) return false;
  Bar* b = bar_of(w, which, true);
  RECT wr;
  GetWindowRect(w, &wr);
  RECT r = bar_rect(w, which);
  bool vertical = which == SB_VERT;
  // From screen to bar: y 300 in a window at 100 with the bar 23 below its top gives 177.
  int at = vertical ? GET_Y_LPARAM(screen) - wr.top - r.top : GET_X_LPARAM(screen) - wr.left - r.left;
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int a = std::min<int>(vertical ? r.right - r.left : r.bottom - r.top, len / 2);
  int ts, tl;
  bar_thumb(*b, len, a, &ts, &tl);
  // The arrows come first, as in part_at. A click on the thumb gives SB_ENDSCROLL, so no step is
  // sent for it, only the closing message.
  WORD code = at < a          ? SB_LINEUP
              : at >= len - a ? SB_LINEDOWN
              : at < ts       ? SB_PAGEUP
              : at >= ts + tl ? SB_PAGEDOWN
                              : SB_ENDSCROLL;
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  // The window itself gets the message, with 0 in lParam as for any bar of its own. Its handler
  // may destroy the window and the Bar with it, so b is not used from here on.
  if (code != SB_ENDSCROLL) SendMessageA(w, msg, code, 0);
  SendMessageA(w, msg, SB_ENDSCROLL, 0);
  // Shows the position the handler has set, even if it asked for no redraw.
  RedrawWindow(w, nullptr, HRGN(), RDW_FRAME | RDW_INVALIDATE);
  return true;
}

}  // namespace win::ctl
