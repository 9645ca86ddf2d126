// Multiple-document windows: the client window that holds a frame's
// document windows, with the list of them at the end of the window menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "controls/controls_internal.h"
#include "win/user_mdi.h"

namespace win::ctl {

namespace {

// Later documents stay in the children list and can still be activated, but get no menu line.
constexpr size_t kMenuEntries = 9;  // documents listed in the window menu

// One per client window. A child's place in the list is also its command id, and DefFrameProcA
// turns ids back into places, so a removal must be followed by renumber and a new child must go at
// the end.
struct MdiState : ControlState {
  HMENU window_menu;
  UINT first_id = 0;
  std::vector<HWND> children;  // in creation order: child i has id first_id + i
  HWND active;
  // Three documents give 4 here; 0 means the menu holds nothing of ours.
  int listed = 0;  // entries of ours now in the window menu (separator first)
};

MdiState* client_state(HWND client) {
  return get<MdiState>(client);
}

WPARAM wparam_of(HWND w) {
  return static_cast<WPARAM>(w.v);
}

// Undoes what refresh_menu appended: with listed at 4 it deletes ids first_id to first_id + 2,
// then the separator. The separator has no id and goes by position, so our entries must be the
// last ones in the menu.
void remove_menu_entries(MdiState* s) {
  if (!s->window_menu || s->listed == 0) return;
  for (int i = 1; i < s->listed; ++i)
    DeleteMenu(s->window_menu, s->first_id + static_cast<UINT>(i - 1), MF_BYCOMMAND);
  // The separator we added is the last item once the entries are gone.
  const int count = GetMenuItemCount(s->window_menu);
  if (count > 0) DeleteMenu(s->window_menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  s->listed = 0;
}

// Closes the gap in the ids after a removal; otherwise a menu command would pick the document
// after the one named.
void renumber(MdiState* s) {
  for (size_t i = 0; i < s->children.size(); ++i)
    SetWindowLongA(s->children[i], GWL_ID, static_cast<LONG>(s->first_id + i));
}

// Rebuilds the entries from scratch, so it can be called after any change of title, order or
// active child. Without children not even the separator remains.
void refresh_menu(MdiState* s) {
  remove_menu_entries(s);
  if (!s->window_menu || s->children.empty()) return;
  AppendMenuA(s->window_menu, MF_SEPARATOR, 0, nullptr);
  s->listed = 1;
  for (size_t i = 0; i < s->children.size() && i < kMenuEntries; ++i) {
    char title[256] = "";
    GetWindowTextA(s->children[i], title, sizeof title);
    // At most 255 characters of title plus a prefix such as "&1 " fit. The ampersand makes the
    // digit the entry's access key.
    char text[300];
    std::snprintf(text, sizeof text, "&%zu %s", i + 1, title);
    UINT flags = MF_STRING | (s->children[i] == s->active ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuA(s->window_menu, flags, s->first_id + i, text);
    ++s->listed;
  }
}

// Makes child the active document; a null child leaves none active, and a window not in the list
// is ignored.
void activate(HWND client, MdiState* s, HWND child) {
  if (child && std::find(s->children.begin(), s->children.end(), child) == s->children.end()) return;
  // No messages and no menu work for the child that is already active. This also stops recursion:
  // active is set before anything is sent, so a WM_MDIACTIVATE that the child sends back for
  // itself ends here.
  if (s->active == child) {
    if (child) SetFocus(child);
    return;
  }
  HWND old = s->active;
  s->active = child;
  // Both windows get the same pair, the old one in wParam and the new one in lParam, and tell from
  // it whether they gain or lose. The old one hears first.
  if (old && IsWindow(old)) SendMessageA(old, WM_MDIACTIVATE, wparam_of(old), static_cast<LPARAM>(child.v));
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SendMessageA(child, WM_MDIACTIVATE, wparam_of(old), static_cast<LPARAM>(child.v));
    SetFocus(child);
  }
  refresh_menu(s);
  (void)client;
}

// A child that is going away: out of the list, and the one before it (or
// the first) becomes active.
void forget(HWND client, HWND child) {
  // Called from the child's WM_NCDESTROY, however the child came to be destroyed.
  MdiState* s = client_state(client);
  if (!s) return;
  auto it = std::find(s->children.begin(), s->children.end(), child);
  if (it == s->children.end()) return;
  const size_t at = static_cast<size_t>(it - s->children.begin());
  s->children.erase(it);
  renumber(s);
  if (s->active == child) {
    // Cleared first, so that activate sees no old window and sends nothing to the one being
    // destroyed.
    s->active = HWND();
    // Indexes are those after the erase: closing place 2 of four activates place 1, closing place
    // 0 activates the new place 0.
    if (!s->children.empty()) activate(client, s, s->children[at ? at - 1 : 0]);
  }
  // Needed when the child was not the active one or was the last, since activate has not run then.
  refresh_menu(s);
}

std::vector<HWND> arranged(MdiState* s, bool skip_iconic) {
  std::vector<HWND> out;
  for (HWND c : s->children)
    if (IsWindowVisible(c) && !(skip_iconic && IsIconic(c))) out.push_back(c);
  return out;
}

void cascade(HWND client, MdiState* s) {
  RECT r;
  GetClientRect(client, &r);
  const int step = GetSystemMetrics(SM_CYCAPTION) + 4;
  auto list = arranged(s, true);
  const int n = static_cast<int>(list.size());
  // Each window gives up one step for every other one, so the last ends at the client's edge: with
  // three windows, a step of 23 and a width of 800, cx is 754 and the last starts at 46. Small
  // clients stop at 100 by 60 and overlap the edge.
  const int cx = std::max(100, r.right - (n - 1) * step);
  const int cy = std::max(60, r.bottom - (n - 1) * step);
  // Each goes on top of the one before, which leaves every caption showing; the active one is then
  // raised without being moved.
  for (int i = 0; i < n; ++i) SetWindowPos(list[i], HWND_TOP, i * step, i * step, cx, cy, SWP_NOACTIVATE);
  if (s->active) SetWindowPos(s->active, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void tile(HWND client, MdiState* s, bool horizontal) {
  RECT r;
  GetClientRect(client, &r);
  auto list = arranged(s, true);
  const int n = static_cast<int>(list.size());
  if (n == 0) return;
  // Columns side by side (rows one above another when horizontal), the
  // last column taking what is left.
  const int lanes = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  int placed = 0;
  for (int lane = 0; lane < lanes; ++lane) {
    // Shares what is left among the lanes left: five windows in two lanes give 5 / 2 = 2, then 3 /
    // 1 = 3.
    const int in_lane = (n - placed) / (lanes - lane);
    for (int k = 0; k < in_lane; ++k) {
      const int w = horizontal ? r.right / in_lane : r.right / lanes;
      const int h = horizontal ? r.bottom / lanes : r.bottom / in_lane;
      const int x = horizontal ? k * w : lane * w;
      const int y = horizontal ? lane * h : k * h;
      SetWindowPos(list[placed + k], HWND(), x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    placed += in_lane;
  }
}

void arrange_icons(HWND client, MdiState* s) {
  RECT r;
  GetClientRect(client, &r);
  int x = 0;
  const int w = 160, h = GetSystemMetrics(SM_CYCAPTION) + 8;
  for (HWND c : s->children) {
    if (!IsIconic(c)) continue;
    SetWindowPos(c, HWND(), x, r.bottom - h, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    x += w;
  }
}

// Steps through the creation order and wraps at both ends. A null from means the active child; one
// not in the list counts as place 0.
HWND next_of(MdiState* s, HWND from, bool previous) {
  if (s->children.empty()) return HWND();
  auto it = std::find(s->children.begin(), s->children.end(), from ? from : s->active);
  size_t at = it == s->children.end() ? 0 : static_cast<size_t>(it - s->children.begin());
  const size_t n = s->children.size();
  // n is added before 1 is taken away because at is unsigned: from place 0 of three, previous
  // gives 2.
  at = previous ? (at + n - 1) % n : (at + 1) % n;
  return s->children[at];
}

HWND create_child(HWND client, MdiState* s, const MDICREATESTRUCTA* cs) {
  RECT r;
  GetClientRect(client, &r);
  const int step = GetSystemMetrics(SM_CYCAPTION) + 4;
  // Default places step down and right for eight children, then start again at the corner.
  const int n = static_cast<int>(s->children.size()) % 8;
  int x = cs->x, y = cs->y, cx = cs->cx, cy = cs->cy;
  // A default x decides for y as well, and below a default cx for cy; the caller's second value is
  // then not looked at.
  if (x == CW_USEDEFAULT) {
    x = n * step;
    y = n * step;
  }
  if (cx == CW_USEDEFAULT) {
    cx = std::max(100, r.right * 3 / 4);
    cy = std::max(60, r.bottom * 3 / 4);
  }
  const DWORD style = cs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
  // The id of the place push_back will fill. Until then the child is not in the list, so
  // activation requests it sends while being created are ignored, and a failed creation leaves
  // nothing to undo.
  const UINT id = s->first_id + static_cast<UINT>(s->children.size());
  // The child finds the MDICREATESTRUCTA itself in lpCreateParams of its creation messages.
  HWND child = CreateWindowExA(WS_EX_MDICHILD, cs->szClass, cs->szTitle, style, x, y, cx, cy, client,
                               child_id_menu(id), HINSTANCE(cs->hOwner.v), const_cast<MDICREATESTRUCTA*>(cs));
  if (!child) return HWND();
  s->children.push_back(child);
  activate(client, s, child);
  refresh_menu(s);
  return child;
}

}  // namespace

LRESULT mdiclient_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // There may be no state yet, before WM_NCCREATE has made it, so the cases below test s.
  MdiState* s = client_state(w);
  switch (msg) {
    case WM_NCCREATE: {
      MdiState* fresh = ensure<MdiState>(w);
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lp);
      if (create && create->lpCreateParams) {
        const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(create->lpCreateParams);
        fresh->window_menu = ccs->hWindowMenu;
        fresh->first_id = ccs->idFirstChild;
      }
      return DefWindowProcA(w, msg, wp, lp);
    }
    case WM_MDICREATE:
      if (!s || !lp) return 0;
      return static_cast<LRESULT>(create_child(w, s, reinterpret_cast<const MDICREATESTRUCTA*>(lp)).v);
    case WM_MDIDESTROY: {
      // Only a listed child is destroyed. It leaves the list later, when its WM_NCDESTROY reaches
      // forget.
      HWND child(static_cast<uint32_t>(wp));
      if (s && std::find(s->children.begin(), s->children.end(), child) != s->children.end())
        DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE:
      if (s) activate(w, s, HWND(static_cast<uint32_t>(wp)));
      return 0;
    case WM_MDIGETACTIVE:
      if (lp) *reinterpret_cast<BOOL*>(lp) = s && s->active && IsZoomed(s->active);
      return s ? static_cast<LRESULT>(s->active.v) : 0;
    case WM_MDINEXT:
      if (s) activate(w, s, next_of(s, HWND(static_cast<uint32_t>(wp)), lp != 0));
      return 0;
    case WM_MDICASCADE:
      if (s) cascade(w, s);
      return s && !s->children.empty();
    case WM_MDITILE:
      if (s) tile(w, s, (wp & MDITILE_HORIZONTAL) != 0);
      return s && !s->children.empty();
    case WM_MDIICONARRANGE:
      if (s) arrange_icons(w, s);
      return 0;
    case WM_MDIMAXIMIZE:
      ShowWindow(HWND(static_cast<uint32_t>(wp)), SW_MAXIMIZE);
      return 0;
    case WM_MDIRESTORE:
      ShowWindow(HWND(static_cast<uint32_t>(wp)), SW_RESTORE);
      return 0;
    case WM_MDISETMENU:
      if (s && lp) {
        // Must come before the handle changes, or our entries would stay behind in the old menu.
        remove_menu_entries(s);
        s->window_menu = HMENU(static_cast<uint32_t>(lp));
        refresh_menu(s);
      }
      return 0;
    case WM_MDIREFRESHMENU:
      if (s) refresh_menu(s);
      return 0;
    case WM_SETFOCUS:
      if (s && s->active) SetFocus(s->active);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(w, &r);
      fill(HDC(static_cast<uint32_t>(wp)), r, COLOR_APPWORKSPACE);
      return 1;
    }
    case WM_NCDESTROY:
      drop_state(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl

namespace win {

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  ctl::MdiState* s = client ? ctl::client_state(client) : nullptr;
  switch (msg) {
    case WM_COMMAND:
      // A high word of 0 marks a menu choice; accelerators and control notifications that carry a
      // code pass on.
      if (s && HIWORD(wp) == 0) {
        const UINT id = LOWORD(wp);
        // With first_id 5000 and three children, 5002 is the third one and 5003 goes to
        // DefWindowProcA.
        if (id >= s->first_id && id < s->first_id + s->children.size()) {
          ctl::activate(client, s, s->children[id - s->first_id]);
          return 0;
        }
      }
      return DefWindowProcA(frame, msg, wp, lp);
    case WM_SIZE:
      if (client) {
        RECT r;
        GetClientRect(frame, &r);
        MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
      }
      return 0;
    case WM_SETFOCUS:
      if (client) SetFocus(client);
      return 0;
    default:
      return DefWindowProcA(frame, msg, wp, lp);
  }
}

LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  HWND client = GetParent(child);
  switch (msg) {
    case WM_CLOSE:
      // Goes through the client, which destroys the window only if it is one of its documents.
      SendMessageA(client, WM_MDIDESTROY, ctl::wparam_of(child), 0);
      return 0;
    case WM_SETTEXT: {
      // The default handling stores the new title first, as refresh_menu reads it back from the
      // window.
      LRESULT r = DefWindowProcA(child, msg, wp, lp);
      if (ctl::MdiState* s = ctl::client_state(client)) ctl::refresh_menu(s);
      return r;
    }
    // A click anywhere in the child makes it the active document; MA_ACTIVATE lets the click
    // itself through.
    case WM_CHILDACTIVATE:
    case WM_MOUSEACTIVATE:
      SendMessageA(client, WM_MDIACTIVATE, ctl::wparam_of(child), 0);
      return msg == WM_MOUSEACTIVATE ? MA_ACTIVATE : 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a WM_SYSCOMMAND code, so they are masked off before
      // comparing.
      if ((wp & 0xFFF0) == SC_CLOSE) {
        // Sent as WM_CLOSE so the child's own procedure can ask the user or refuse.
        SendMessageA(child, WM_CLOSE, 0, 0);
        return 0;
      }
      if ((wp & 0xFFF0) == SC_NEXTWINDOW) {
        SendMessageA(client, WM_MDINEXT, 0, 0);
        return 0;
      }
      return DefWindowProcA(child, msg, wp, lp);
    case WM_NCDESTROY:
      ctl::forget(client, child);
      return DefWindowProcA(child, msg, wp, lp);
    default:
      return DefWindowProcA(child, msg, wp, lp);
  }
}

// For the message loop: TRUE means the key has been used up and must not be dispatched. Handles
// Ctrl+F4 and Ctrl+F6, and only while a document is active.
BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  ctl::MdiState* s = ctl::client_state(client);
  // GetKeyState is negative while a key is down.
  if (!s || !s->active || GetKeyState(VK_CONTROL) >= 0) return FALSE;
  if (msg->wParam == VK_F4) {
    SendMessageA(s->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  if (msg->wParam == VK_F6) {
    // With Shift the lParam is 1, which the client takes as previous.
    SendMessageA(client, WM_MDINEXT, 0, GetKeyState(VK_SHIFT) < 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace win
