// The tooltip class as far as the program uses it: tools over rectangles
// or child windows with their texts, activation, delays and a tracked tip.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "win/resource.h"

namespace win::ctl {

// A tooltip as far as the program uses it: tools with texts, activation and
// the tip window shown at the tracked position (drawn once text output
// exists).
namespace {
struct Tool {
  UINT flags = 0;
  HWND hwnd;
  UINT_PTR id = 0;
  RECT rect{};
  std::string text;
  bool callback = false;
  LPARAM lparam = 0;
};
struct Tooltip : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  bool tracking = false;
  int delays[4] = {500, 500, 5000, 500};
};
Tool* find_tool(Tooltip* t, const TOOLINFOA* ti) {
  if (!ti) return nullptr;
  for (Tool& x : t->tools)
    if (x.hwnd == ti->hwnd && x.id == ti->uId) return &x;
  return nullptr;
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
}  // namespace

LRESULT tooltip_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Tooltip* t = ensure<Tooltip>(w);
  auto* ti = reinterpret_cast<TOOLINFOA*>(lp);
  switch (msg) {
    case TTM_ADDTOOLA: {
      if (!ti) return FALSE;
      Tool x;
      x.flags = ti->uFlags;
      x.hwnd = ti->hwnd;
      x.id = ti->uId;
      x.rect = ti->rect;
      x.lparam = ti->lParam;
      set_text(x, ti);
      if (Tool* old = find_tool(t, ti))
        *old = x;
      else
        t->tools.push_back(x);
      return TRUE;
    }
    case TTM_DELTOOLA:
      if (ti)
        t->tools.erase(std::remove_if(t->tools.begin(), t->tools.end(),
                                      [&](const Tool& x) { return x.hwnd == ti->hwnd && x.id == ti->uId; }),
                       t->tools.end());
      return 0;
    case TTM_NEWTOOLRECTA:
      if (Tool* x = find_tool(t, ti)) x->rect = ti->rect;
      return 0;
    case TTM_UPDATETIPTEXTA:
      if (Tool* x = find_tool(t, ti)) set_text(*x, ti);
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
        set_text(*x, ti);
      }
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(t->tools.size());
    case TTM_ACTIVATE:
      t->active = wp != 0;
      if (!t->active) ShowWindow(w, SW_HIDE);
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
    case TTM_TRACKACTIVATE:
      t->tracking = wp != 0 && t->active;
      ShowWindow(w, t->tracking ? SW_SHOWNOACTIVATE : SW_HIDE);
      return 0;
    case TTM_TRACKPOSITION:
      SetWindowPos(w, HWND_TOPMOST, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    case TTM_POP:
      ShowWindow(w, SW_HIDE);
      return 0;
    case TTM_RELAYEVENT:
    case TTM_UPDATE:
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      fill(dc, r, COLOR_INFOBK);
      frame(dc, r, COLOR_INFOTEXT, COLOR_INFOTEXT);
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
