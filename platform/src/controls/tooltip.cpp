// The tooltip class as far as the program uses it: tools over rectangles
// or child windows with their texts, activation, delays, the tip shown by
// itself where relayed mouse moves rest, and a tracked tip.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "win/resource.h"

namespace win::ctl {

// A tooltip as far as the program uses it: tools with texts, activation,
// the tip shown by itself over a tool that relayed mouse moves rest on (the
// initial delay, then shown until the automatic pop or the pointer leaves),
// and the tip window shown at a tracked position.
namespace {
struct Tool {
  UINT flags = 0;
  HWND hwnd;
  UINT_PTR id = 0;
  RECT rect{};
  std::string text;
  bool callback = false;
  HINSTANCE hinst;
  LPARAM lparam = 0;
};
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// While a tip is up or due, where the pointer is now is checked this often:
// no more moves are relayed once it has left the window they came from.
constexpr UINT_PTR kLeaveTimer = 3;
constexpr UINT kLeaveCheckMs = 100;
// A tip stands this far below the pointer's hot spot, clear of the arrow.
constexpr int kBelowPointer = 20;
constexpr int kMarginX = 3, kMarginY = 1;

struct Tooltip : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  bool tracking = false;
  int delays[4] = {500, 100, 5000, 500};
  // The last relayed mouse position and the tool under it (by window and
  // id: the list may change under it).
  HWND over_window;
  POINT over{};
  bool over_tool = false;
  HWND tool_window;
  UINT_PTR tool_id = 0;
  bool shown = false;   // the tip is up by hovering
  bool popped = false;  // taken down by a click or the automatic pop: not again on this tool
  bool armed = false;   // the show timer runs
  bool reshow = false;  // a tip was up on a tool that changed: the next comes quickly
  std::string shown_text;
};
Tool* find_tool(Tooltip* t, HWND hwnd, UINT_PTR id) {
  for (Tool& x : t->tools)
    if (x.hwnd == hwnd && x.id == id) return &x;
  return nullptr;
}
Tool* find_tool(Tooltip* t, const TOOLINFOA* ti) {
  if (!ti) return nullptr;
  return find_tool(t, ti->hwnd, ti->uId);
}
void fill_info(const Tool& x, TOOLINFOA* ti) {
  ti->uFlags = x.flags;
  ti->hwnd = x.hwnd;
  ti->uId = x.id;
  ti->rect = x.rect;
  ti->lParam = x.lparam;
  if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA) {
    size_t n = std::min<size_t>(x.text.size(), 79);
    x.text.copy(ti->lpszText, n);
    ti->lpszText[n] = 0;
  }
}
void set_text(Tool& x, const TOOLINFOA* ti) {
  x.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
  if (x.callback || !ti->lpszText) {
    x.text.clear();
  } else if (IS_INTRESOURCE(ti->lpszText)) {
    char buf[256];
    int n =
        LoadStringA(ti->hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(ti->lpszText)), buf, sizeof buf);
    x.text.assign(buf, static_cast<size_t>(std::max(0, n)));
  } else {
    x.text = ti->lpszText;
  }
}

bool is_mouse_button(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

// The hovering tool under a point of a window (tracked tools only show
// when asked).
Tool* tool_at(Tooltip* t, HWND window, POINT p) {
  if (!window) return nullptr;
  for (Tool& x : t->tools) {
    if ((x.flags & TTF_TRACK) || (x.hwnd != window && !(x.flags & TTF_IDISHWND))) continue;
    if (x.flags & TTF_IDISHWND) {
      if (HWND(static_cast<uint32_t>(x.id)) == window) return &x;
      continue;
    }
    if (p.x >= x.rect.left && p.x < x.rect.right && p.y >= x.rect.top && p.y < x.rect.bottom) return &x;
  }
  return nullptr;
}

// The text a tool shows now: its own, or what its window answers.
std::string text_of(HWND tip, const Tool& x) {
  if (!x.callback) return x.text;
  NMTTDISPINFOA info{};
  info.hdr.hwndFrom = tip;
  info.hdr.idFrom = x.id;
  info.hdr.code = TTN_GETDISPINFOA;
  info.hinst = x.hinst;
  info.uFlags = x.flags;
  info.lParam = x.lparam;
  SendMessageA(x.hwnd, WM_NOTIFY, static_cast<WPARAM>(x.id), reinterpret_cast<LPARAM>(&info));
  if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
    char buf[256];
    int n = LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(info.lpszText)), buf,
                        sizeof buf);
    return std::string(buf, static_cast<size_t>(std::max(0, n)));
  }
  if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA) return info.lpszText;
  info.szText[sizeof info.szText - 1] = 0;
  return info.szText;
}

SIZE tip_size(Tooltip* t, HWND w, const std::string& text) {
  std::string shown = text;
  if (!(style_of(w) & TTS_NOPREFIX)) shown.erase(std::remove(shown.begin(), shown.end(), '&'), shown.end());
  Metrics m = metrics(t->font);
  return SIZE{text_width(t->font, shown.data(), shown.size()) + 2 * kMarginX + 2,
              m.height + 2 * kMarginY + 2};
}

void take_down(HWND w, Tooltip* t) {
  KillTimer(w, kShowTimer);
  KillTimer(w, kPopTimer);
  KillTimer(w, kLeaveTimer);
  t->armed = false;
  if (t->shown) {
    t->shown = false;
    ShowWindow(w, SW_HIDE);
  }
}

// Shows the tip of the tool under the pointer, below it (or centred below
// the tool), kept on the screen.
void put_up(HWND w, Tooltip* t) {
  KillTimer(w, kShowTimer);
  t->armed = false;
  Tool* x = t->over_tool ? find_tool(t, t->tool_window, t->tool_id) : nullptr;
  if (!x || !t->active || t->tracking) return;
  if (!(style_of(w) & TTS_ALWAYSTIP)) {
    HWND active = GetActiveWindow();
    if (!active || GetAncestor(x->hwnd, GA_ROOT) != active) return;
  }
  std::string text = text_of(w, *x);
  if (text.empty()) return;
  SIZE size = tip_size(t, w, text);
  POINT at = t->over;
  ClientToScreen(t->over_window, &at);
  int left = at.x, top = at.y + kBelowPointer;
  if (x->flags & TTF_CENTERTIP) {
    RECT r = x->rect;
    if (x->flags & TTF_IDISHWND) GetClientRect(HWND(static_cast<uint32_t>(x->id)), &r);
    POINT c{(r.left + r.right) / 2, r.bottom};
    ClientToScreen(x->flags & TTF_IDISHWND ? HWND(static_cast<uint32_t>(x->id)) : x->hwnd, &c);
    left = c.x - size.cx / 2;
    top = c.y + 2;
  }
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (left + size.cx > sw) left = sw - size.cx;
  if (left < 0) left = 0;
  if (top + size.cy > sh) top = at.y - size.cy - 2;  // no room below: above the pointer
  if (top < 0) top = 0;
  t->shown_text = text;
  t->shown = true;
  SetWindowPos(w, HWND_TOPMOST, left, top, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(w, nullptr, TRUE);
  if (t->delays[TTDT_AUTOPOP] > 0)
    SetTimer(w, kPopTimer, static_cast<UINT>(t->delays[TTDT_AUTOPOP]), nullptr);
}

// The pointer is at t->over: a new tool under it arms the show timer (the
// short one when a tip was up a moment ago), leaving every tool ends it.
void hover(HWND w, Tooltip* t) {
  if (!t->active || t->tracking) return;
  Tool* x = tool_at(t, t->over_window, t->over);
  if (x && t->over_tool && x->hwnd == t->tool_window && x->id == t->tool_id) {
    if (!t->shown && !t->armed && !t->popped) {
      SetTimer(w, kShowTimer, static_cast<UINT>(std::max(1, t->delays[TTDT_INITIAL])), nullptr);
      SetTimer(w, kLeaveTimer, kLeaveCheckMs, nullptr);
      t->armed = true;
    }
    return;
  }
  const bool was_up = t->shown || t->reshow;
  take_down(w, t);
  t->popped = false;
  t->reshow = false;
  t->over_tool = x != nullptr;
  t->tool_window = x ? x->hwnd : HWND();
  t->tool_id = x ? x->id : 0;
  if (!x) return;
  const int delay = was_up ? t->delays[TTDT_RESHOW] : t->delays[TTDT_INITIAL];
  SetTimer(w, kShowTimer, static_cast<UINT>(std::max(1, delay)), nullptr);
  SetTimer(w, kLeaveTimer, kLeaveCheckMs, nullptr);
  t->armed = true;
}

// The pointer still rests on the tool the tip is for.
bool still_over(HWND w, Tooltip* t) {
  Tool* x = t->over_tool ? find_tool(t, t->tool_window, t->tool_id) : nullptr;
  if (!x) return false;
  POINT p;
  if (!GetCursorPos(&p)) return true;
  const HWND window = (x->flags & TTF_IDISHWND) ? HWND(static_cast<uint32_t>(x->id)) : x->hwnd;
  const HWND under = WindowFromPoint(p);
  if (under != window && under != w) return false;
  POINT c = p;
  ScreenToClient(t->over_window, &c);
  return tool_at(t, t->over_window, c) == x;
}

// A tool changed under the tip (its place or text): shown again from the
// pointer's place, soon when it was up.
void tool_changed(HWND w, Tooltip* t, const Tool* x) {
  if (!x || !t->over_tool || x->hwnd != t->tool_window || x->id != t->tool_id) return;
  const bool was_up = t->shown || t->reshow;
  take_down(w, t);
  t->over_tool = false;
  t->popped = false;
  t->reshow = false;
  hover(w, t);
  if (!was_up) return;
  if (t->armed) {
    KillTimer(w, kShowTimer);
    SetTimer(w, kShowTimer, static_cast<UINT>(std::max(1, t->delays[TTDT_RESHOW])), nullptr);
  } else {
    t->reshow = true;  // for the move that follows
  }
}

void forget_tool(HWND w, Tooltip* t, HWND hwnd, UINT_PTR id) {
  if (!t->over_tool || hwnd != t->tool_window || id != t->tool_id) return;
  take_down(w, t);
  t->over_tool = false;
}
}  // namespace

LRESULT tooltip_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Tooltip* t = ensure<Tooltip>(w);
  auto* ti = reinterpret_cast<TOOLINFOA*>(lp);
  switch (msg) {
    case WM_NCCREATE: {
      // A tip is a pop-up of its own, whatever style it was asked with: no
      // caption or frame from the window services, no task-bar entry.
      DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
      style &= ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
      SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(style | WS_POPUP));
      DWORD ex = static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE));
      SetWindowLongA(w, GWL_EXSTYLE,
                     static_cast<LONG>((ex & ~WS_EX_WINDOWEDGE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
      return DefWindowProcA(w, msg, wp, lp);
    }
    case TTM_ADDTOOLA: {
      if (!ti) return FALSE;
      Tool x;
      x.flags = ti->uFlags;
      x.hwnd = ti->hwnd;
      x.id = ti->uId;
      x.rect = ti->rect;
      x.lparam = ti->lParam;
      x.hinst = ti->hinst;
      set_text(x, ti);
      if (Tool* old = find_tool(t, ti)) {
        *old = x;
        tool_changed(w, t, old);
      } else {
        t->tools.push_back(x);
      }
      return TRUE;
    }
    case TTM_DELTOOLA:
      if (ti) {
        forget_tool(w, t, ti->hwnd, ti->uId);
        t->tools.erase(std::remove_if(t->tools.begin(), t->tools.end(),
                                      [&](const Tool& x) { return x.hwnd == ti->hwnd && x.id == ti->uId; }),
                       t->tools.end());
      }
      return 0;
    case TTM_NEWTOOLRECTA:
      if (Tool* x = find_tool(t, ti)) {
        const RECT old = x->rect;
        x->rect = ti->rect;
        if (!EqualRect(&old, &x->rect)) tool_changed(w, t, x);
      }
      return 0;
    case TTM_UPDATETIPTEXTA:
      if (Tool* x = find_tool(t, ti)) {
        const std::string old = x->text;
        const bool old_callback = x->callback;
        set_text(*x, ti);
        if (x->text != old || x->callback != old_callback) tool_changed(w, t, x);
      }
      return 0;
    case TTM_GETTOOLINFOA:
    case TTM_GETTEXTA:
      if (Tool* x = find_tool(t, ti)) {
        fill_info(*x, ti);
        return TRUE;
      }
      return FALSE;
    case TTM_SETTOOLINFOA:
      if (Tool* x = find_tool(t, ti)) {
        x->flags = ti->uFlags;
        x->rect = ti->rect;
        x->lparam = ti->lParam;
        x->hinst = ti->hinst;
        set_text(*x, ti);
        tool_changed(w, t, x);
      }
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(t->tools.size());
    case TTM_ACTIVATE:
      t->active = wp != 0;
      if (!t->active) {
        take_down(w, t);
        t->over_tool = false;
        ShowWindow(w, SW_HIDE);
      } else {
        // The pointer may already rest on a tool: its tip comes after the
        // delay without waiting for another move.
        hover(w, t);
      }
      return 0;
    case TTM_SETDELAYTIME:
      if (wp == TTDT_AUTOMATIC) {
        int v = LOWORD(static_cast<uintptr_t>(lp));
        t->delays[TTDT_INITIAL] = v;
        t->delays[TTDT_RESHOW] = v / 5;
        t->delays[TTDT_AUTOPOP] = v * 10;
      } else if (wp < 4) {
        t->delays[wp] = LOWORD(static_cast<uintptr_t>(lp));
      }
      return 0;
    case TTM_GETDELAYTIME:
      return wp < 4 ? t->delays[wp] : 0;
    case TTM_TRACKACTIVATE: {
      take_down(w, t);
      t->tracking = wp != 0 && t->active;
      if (t->tracking) {
        if (Tool* x = find_tool(t, ti)) {
          t->shown_text = text_of(w, *x);
          SIZE size = tip_size(t, w, t->shown_text);
          SetWindowPos(w, HWND(), 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          InvalidateRect(w, nullptr, TRUE);
        }
      }
      ShowWindow(w, t->tracking ? SW_SHOWNOACTIVATE : SW_HIDE);
      return 0;
    }
    case TTM_TRACKPOSITION:
      SetWindowPos(w, HWND_TOPMOST, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    case TTM_POP:
      if (t->shown) t->popped = true;
      take_down(w, t);
      if (!t->tracking) ShowWindow(w, SW_HIDE);
      return 0;
    case TTM_RELAYEVENT: {
      const auto* m = reinterpret_cast<const MSG*>(lp);
      if (!m) return 0;
      if (m->message == WM_MOUSEMOVE) {
        t->over_window = m->hwnd;
        t->over = POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
        hover(w, t);
      } else if (is_mouse_button(m->message)) {
        // A click takes the tip down until the pointer moves to another tool.
        if (t->shown || t->armed) t->popped = true;
        take_down(w, t);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kShowTimer) {
        put_up(w, t);
      } else if (wp == kPopTimer) {
        if (t->shown) t->popped = true;
        take_down(w, t);
      } else if (wp == kLeaveTimer) {
        if (!t->shown && !t->armed) {
          KillTimer(w, kLeaveTimer);
        } else if (!still_over(w, t)) {
          take_down(w, t);
          t->over_tool = false;
        }
      }
      return 0;
    case TTM_UPDATE:
      if (t->shown) InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      t->font = HFONT(static_cast<uint32_t>(wp));
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(t->font.v);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      fill(dc, r, COLOR_INFOBK);
      frame(dc, r, COLOR_INFOTEXT, COLOR_INFOTEXT);
      RECT inside{r.left + 1 + kMarginX, r.top + 1 + kMarginY, r.right - 1 - kMarginX,
                  r.bottom - 1 - kMarginY};
      UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER;
      if (style_of(w) & TTS_NOPREFIX) format |= DT_NOPREFIX;
      draw_text(dc, t->font, inside, t->shown_text, format, COLOR_INFOTEXT);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      drop_state(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl
