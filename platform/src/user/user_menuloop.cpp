// The menu loop: the menu bar and pop-ups operated by mouse (click, drag,
// release) and keyboard (Alt, F10, mnemonics, arrows, Enter, Escape), the
// system menu, TrackPopupMenu, and the pop-up windows that show them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "user/user_menudraw.h"
#include "win/user_hooks.h"

namespace win::user {

namespace {

constexpr const char* kPopupClass = "#32768";

struct Level {
  HMENU menu;
  bool bar = false;
  RECT rect{};              // screen coordinates
  std::vector<RECT> items;  // screen coordinates, one per item
  int sel = -1;
  HWND popup;            // the window that shows a pop-up
  int parent_item = -1;  // the item of the level above that opened it
};

struct Tracker {
  HWND owner;
  std::vector<Level> levels;   // [0]: the bar, or the first pop-up
  bool system = false;         // the system menu is being shown
  bool bar_is_system = false;  // level 0 is the system menu's own pop-up
  bool track_popup = false;    // TrackPopupMenu
  UINT tpm = 0;
  bool done = false;
  UINT_PTR command = 0;
  bool chosen = false;
  bool chose_system = false;
  bool alt_down = false;  // Alt went down inside the loop, no other key since
  bool pressed_on_bar = false;
  int press_item = -1;  // the bar item the button went down on
  bool opened_by_press = false;
};

Tracker* g_track = nullptr;

// Q5W_TRACE_MENUS=1: each command chosen from a menu is written to the
// standard error as one line, for checks from outside the program.
bool trace_menus() {
  static int on = -1;
  if (on < 0) {
    const char* v = std::getenv("Q5W_TRACE_MENUS");
    on = v && *v && std::strcmp(v, "0") != 0;
  }
  return on == 1;
}

bool item_enabled(const MenuItem& it) {
  return !(it.flags & (MF_GRAYED | MF_DISABLED)) && !(it.flags & MF_SEPARATOR);
}

bool selectable(const MenuItem& it) {
  return !(it.flags & MF_SEPARATOR);
}

Menu* menu_of(const Level& l) {
  return menu(l.menu);
}

// The mnemonic of an item's text: the character after a single '&'.
char mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(cp1252_upper(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

void send_select(Tracker& t, const Level& l) {
  if (t.tpm & TPM_NONOTIFY) return;
  Menu* m = menu_of(l);
  if (!m || l.sel < 0 || l.sel >= static_cast<int>(m->items.size())) return;
  const MenuItem& it = m->items[static_cast<size_t>(l.sel)];
  UINT flags = (it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_OWNERDRAW)) | MF_HILITE;
  WORD id = static_cast<WORD>(it.id);
  if (it.flags & MF_POPUP) {
    flags |= MF_POPUP;
    id = static_cast<WORD>(l.sel);
  }
  if (t.system) flags |= MF_SYSMENU;
  send(t.owner, WM_MENUSELECT, MAKEWPARAM(id, static_cast<WORD>(flags)), static_cast<LPARAM>(l.menu.v));
}

void redraw_level(Tracker& t, Level& l) {
  if (l.popup && wnd(l.popup)) {
    InvalidateRect(l.popup, nullptr, TRUE);
  } else if (l.bar) {
    menu_bar_changed(t.owner, l.menu, l.sel);
  }
}

void select(Tracker& t, size_t level, int item) {
  Level& l = t.levels[level];
  if (l.sel == item) return;
  l.sel = item;
  redraw_level(t, l);
  if (item >= 0) send_select(t, t.levels[level]);
}

void close_from(Tracker& t, size_t level) {
  while (t.levels.size() > level) {
    Level& l = t.levels.back();
    if (l.popup && wnd(l.popup)) DestroyWindow(l.popup);
    t.levels.pop_back();
  }
}

LRESULT popup_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

void ensure_popup_class() {
  WNDCLASSA wc{};
  if (GetClassInfoA(HINSTANCE(), kPopupClass, &wc)) return;
  wc.style = CS_SAVEBITS | CS_DBLCLKS;
  wc.lpfnWndProc = popup_proc;
  wc.hbrBackground = sys_color_brush_value(COLOR_MENU);
  wc.lpszClassName = kPopupClass;
  RegisterClassA(&wc);
  if (WndClass* c = find_class(kPopupClass, HINSTANCE())) c->system = true;
}

Level* level_of_popup(HWND h) {
  if (!g_track) return nullptr;
  for (Level& l : g_track->levels)
    if (l.popup == h) return &l;
  return nullptr;
}

LRESULT popup_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (Level* l = level_of_popup(h)) {
        RECT origin = l->rect;
        std::vector<RECT> items;
        for (RECT r : l->items) {
          OffsetRect(&r, -origin.left, -origin.top);
          items.push_back(r);
        }
        draw_popup(dc, h, l->menu, items, l->sel,
                   RECT{0, 0, origin.right - origin.left, origin.bottom - origin.top});
      }
      EndPaint(h, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

// Lays out a pop-up with its top-left corner near `at` (screen), kept on
// the screen; `avoid` is the item that opened it (a submenu opens beside
// it, a bar pop-up below it).
void layout_popup(Tracker& t, Level& l, POINT at, const RECT* beside) {
  std::vector<RECT> items;
  SIZE size = measure_popup(t.owner, l.menu, &items);
  const Screen& s = screen();
  int x = at.x, y = at.y;
  if (beside) {
    if (x + size.cx > s.width) x = beside->left - size.cx;
    if (y + size.cy > s.height) y = s.height - size.cy;
  } else {
    if (x + size.cx > s.width) x = s.width - size.cx;
    if (y + size.cy > s.height) y = at.y - size.cy;
  }
  x = std::max(0, x);
  y = std::max(0, y);
  l.rect = {x, y, x + size.cx, y + size.cy};
  l.items.clear();
  for (RECT r : items) {
    OffsetRect(&r, x, y);
    l.items.push_back(r);
  }
}

void show_popup_window(Tracker& t, Level& l) {
  ensure_popup_class();
  HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP | WS_BORDER,
                           l.rect.left, l.rect.top, l.rect.right - l.rect.left, l.rect.bottom - l.rect.top,
                           t.owner, HMENU(), HINSTANCE(), nullptr);
  l.popup = w;
  if (w) SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // The items of each pop-up shown, so that a check from outside can read
  // what a menu built at run time lists.
  if (w && trace_menus()) {
    std::string line;
    if (Menu* m = menu_of(l))
      for (size_t i = 0; i < m->items.size(); ++i) {
        if (i) line += '|';
        if (!(m->items[i].flags & MF_SEPARATOR)) line += m->items[i].text;
      }
    std::fprintf(stderr, "menu: pop-up %s\n", line.c_str());
  }
}

// Opens the pop-up of item `item` of level `level`; with `select_first`
// its first selectable item is selected (keyboard).
bool open_sub(Tracker& t, size_t level, int item, bool select_first) {
  close_from(t, level + 1);
  Level& from = t.levels[level];
  Menu* m = menu_of(from);
  if (!m || item < 0 || item >= static_cast<int>(m->items.size())) return false;
  const MenuItem& it = m->items[static_cast<size_t>(item)];
  if (!(it.flags & MF_POPUP) || !menu(it.popup) || (it.flags & (MF_GRAYED | MF_DISABLED))) return false;
  HMENU sub = it.popup;
  bool system = t.system && level == 0 && from.bar;
  if (!(t.tpm & TPM_NONOTIFY))
    send(t.owner, WM_INITMENUPOPUP, static_cast<WPARAM>(sub.v),
         MAKELPARAM(static_cast<WORD>(item), static_cast<WORD>(system ? TRUE : FALSE)));
  if (!g_track || t.done || !menu(sub)) return false;
  Level l;
  l.menu = sub;
  l.parent_item = item;
  const RECT& r = t.levels[level].items[static_cast<size_t>(item)];
  if (t.levels[level].bar)
    layout_popup(t, l, POINT{r.left, r.bottom}, nullptr);
  else
    layout_popup(t, l, POINT{r.right - 3, r.top - 3}, &r);
  t.levels.push_back(l);
  show_popup_window(t, t.levels.back());
  if (select_first) {
    Menu* sm = menu(sub);
    for (size_t i = 0; sm && i < sm->items.size(); ++i)
      if (selectable(sm->items[i])) {
        select(t, t.levels.size() - 1, static_cast<int>(i));
        break;
      }
  }
  return true;
}

void choose(Tracker& t, size_t level, int item) {
  Menu* m = menu_of(t.levels[level]);
  if (!m || item < 0 || item >= static_cast<int>(m->items.size())) return;
  const MenuItem& it = m->items[static_cast<size_t>(item)];
  if (it.flags & MF_POPUP) {
    open_sub(t, level, item, true);
    return;
  }
  if (!item_enabled(it)) return;
  t.command = it.id;
  t.chosen = true;
  t.chose_system = t.system;
  t.done = true;
}

// The level and item under a screen point; false when none.
bool hit(const Tracker& t, POINT p, size_t* level, int* item) {
  for (size_t i = t.levels.size(); i-- > 0;) {
    const Level& l = t.levels[i];
    if (!PtInRect(&l.rect, p)) continue;
    *level = i;
    *item = -1;
    Menu* m = menu(l.menu);
    for (size_t k = 0; k < l.items.size(); ++k)
      if (PtInRect(&l.items[k], p) && m && k < m->items.size() && selectable(m->items[k]))
        *item = static_cast<int>(k);
    return true;
  }
  return false;
}

void move_in_popup(Tracker& t, size_t level, int dir) {
  Menu* m = menu_of(t.levels[level]);
  if (!m || m->items.empty()) return;
  int n = static_cast<int>(m->items.size());
  int i = t.levels[level].sel;
  for (int k = 0; k < n; ++k) {
    i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
    if (selectable(m->items[static_cast<size_t>(i)])) {
      close_from(t, level + 1);
      select(t, level, i);
      return;
    }
  }
}

// Moves along the bar and, when a pop-up was open, opens the new item's.
void move_on_bar(Tracker& t, int dir) {
  if (!t.levels[0].bar) return;
  bool was_open = t.levels.size() > 1;
  move_in_popup(t, 0, dir);
  if (was_open) open_sub(t, 0, t.levels[0].sel, true);
}

void on_key(Tracker& t, WPARAM vk) {
  // Alt tapped alone leaves the menu; Alt held with another key (Alt and a
  // mnemonic) does not.
  if (vk != VK_MENU) t.alt_down = false;
  size_t top = t.levels.size() - 1;
  Level& cur = t.levels[top];
  switch (vk) {
    case VK_ESCAPE:
      // One level back; from the bar (or the system menu, or the first
      // pop-up of TrackPopupMenu) out of the menu.
      if (top == 0 || (top == 1 && t.bar_is_system))
        t.done = true;
      else
        close_from(t, top);
      break;
    case VK_UP:
    case VK_DOWN:
      if (cur.bar) {
        open_sub(t, top, cur.sel, true);
      } else {
        move_in_popup(t, top, vk == VK_DOWN ? 1 : -1);
      }
      break;
    case VK_LEFT:
      if (cur.bar) {
        move_on_bar(t, -1);
      } else if (top >= 2 || (top == 1 && !t.levels[0].bar)) {
        close_from(t, top);
      } else if (top == 1 && t.levels[0].bar) {
        move_on_bar(t, -1);
      }
      break;
    case VK_RIGHT: {
      Menu* m = menu_of(cur);
      if (cur.bar) {
        move_on_bar(t, 1);
      } else if (m && cur.sel >= 0 && (m->items[static_cast<size_t>(cur.sel)].flags & MF_POPUP)) {
        open_sub(t, top, cur.sel, true);
      } else if (t.levels[0].bar) {
        move_on_bar(t, 1);
      }
      break;
    }
    case VK_RETURN:
      if (cur.sel >= 0) choose(t, top, cur.sel);
      break;
    case VK_MENU:
      t.alt_down = true;
      break;
    case VK_F10:
      t.done = true;
      break;
    default:
      break;
  }
}

void on_char(Tracker& t, WPARAM ch) {
  size_t top = t.levels.size() - 1;
  Level& cur = t.levels[top];
  Menu* m = menu_of(cur);
  if (!m) return;
  char key = static_cast<char>(cp1252_upper(static_cast<unsigned char>(ch)));
  std::vector<int> hits;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (selectable(m->items[i]) && mnemonic(m->items[i].text) == key && key)
      hits.push_back(static_cast<int>(i));
  if (hits.empty()) {
    UINT flags = (cur.bar ? 0 : MF_POPUP) | (t.system ? MF_SYSMENU : 0);
    LRESULT r =
        send(t.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(static_cast<unsigned char>(ch)), flags),
             static_cast<LPARAM>(cur.menu.v));
    WORD how = HIWORD(static_cast<uintptr_t>(r)), pos = LOWORD(static_cast<uintptr_t>(r));
    if (!g_track || t.done) return;
    if (how == MNC_CLOSE) {
      t.done = true;
    } else if ((how == MNC_EXECUTE || how == MNC_SELECT) && pos < m->items.size()) {
      select(t, top, pos);
      if (how == MNC_EXECUTE) choose(t, top, pos);
    } else {
      MessageBeep(0);
    }
    return;
  }
  if (hits.size() == 1) {
    select(t, top, hits[0]);
    if (cur.bar)
      open_sub(t, top, hits[0], true);
    else
      choose(t, top, hits[0]);
    return;
  }
  // Several items share the key: each press moves to the next.
  int next = hits[0];
  for (int h : hits)
    if (h > cur.sel) {
      next = h;
      break;
    }
  select(t, top, next);
}

void on_mouse(Tracker& t, const MSG& m) {
  size_t level = 0;
  int item = -1;
  bool over = hit(t, m.pt, &level, &item);
  bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_LBUTTONDBLCLK ||
              m.message == WM_RBUTTONDBLCLK;
  bool up = m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP;
  bool right = m.message == WM_RBUTTONUP || m.message == WM_RBUTTONDOWN;
  if (m.message == WM_MOUSEMOVE) {
    bool button = (m.wParam & (MK_LBUTTON | MK_RBUTTON)) != 0;
    if (!over) return;
    Level& l = t.levels[level];
    if (l.bar) {
      // Across the bar the open pop-up follows the pointer.
      if (item >= 0 && item != l.sel && (t.levels.size() > 1 || button)) {
        close_from(t, 1);
        select(t, 0, item);
        open_sub(t, 0, item, false);
      }
      return;
    }
    if (item != l.sel) {
      close_from(t, level + 1);
      select(t, level, item);
      if (item >= 0) {
        Menu* mm = menu(l.menu);
        if (mm && (mm->items[static_cast<size_t>(item)].flags & MF_POPUP)) open_sub(t, level, item, false);
      }
    }
    return;
  }
  if (down) {
    if (!over) {
      t.done = true;  // a press outside the menus ends the loop
      return;
    }
    Level& l = t.levels[level];
    if (l.bar && item >= 0) {
      if (l.sel == item && t.levels.size() > 1 && !t.opened_by_press) {
        // A second press on the open item closes the menu.
        t.done = true;
        return;
      }
      close_from(t, 1);
      select(t, 0, item);
      open_sub(t, 0, item, false);
      t.press_item = item;
      t.opened_by_press = true;
    }
    return;
  }
  if (up) {
    if (right && !(t.tpm & TPM_RIGHTBUTTON) && t.track_popup) return;
    if (!over) {
      // A drag from the bar that ends outside the menus closes them.
      if (t.opened_by_press && t.press_item >= 0) {
        POINT p = m.pt;
        const RECT& r = t.levels[0].items[static_cast<size_t>(t.press_item)];
        if (!PtInRect(&r, p)) t.done = true;
      }
      t.opened_by_press = false;
      return;
    }
    Level& l = t.levels[level];
    if (l.bar) {
      t.opened_by_press = false;  // a click on the bar leaves its pop-up open
      return;
    }
    t.opened_by_press = false;
    if (item >= 0) {
      Menu* mm = menu(l.menu);
      if (mm && !(mm->items[static_cast<size_t>(item)].flags & MF_POPUP)) choose(t, level, item);
    }
  }
}

// The bar level of a window's menu bar (or of the system menu's box).
Level bar_level(Window* w, HMENU bar) {
  Level l;
  l.menu = bar;
  l.bar = true;
  l.rect = menu_bar_rect(w);
  std::vector<RECT> items = layout_menu_bar(w, bar);
  for (RECT r : items) l.items.push_back(r);
  return l;
}

// The system menu shown as a one-item bar over the system box, so that its
// pop-up opens below the box as a bar's does.
Level system_level(Window* w, HMENU sys) {
  static HMENU holder;
  if (!menu(holder)) holder = CreateMenu();
  Menu* hm = menu(holder);
  hm->items.clear();
  MenuItem it;
  it.flags = MF_POPUP;
  it.popup = sys;
  hm->items.push_back(it);
  Level l;
  l.menu = holder;
  l.bar = true;
  RECT box = system_box_rect(w);
  l.rect = box;
  l.items.push_back(box);
  return l;
}

void run(Tracker& t) {
  HWND owner = t.owner;
  SetCapture(owner);
  MSG m;
  while (!t.done && wnd(owner)) {
    if (!modal_next(&m, MSGF_MENU, owner)) {
      t.done = true;
      break;
    }
    if (t.done) break;
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        TranslateMessage(&m);
        on_key(t, m.wParam);
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if ((m.wParam == VK_MENU && t.alt_down) || m.wParam == VK_F10) t.done = true;
        break;
      case WM_CHAR:
      case WM_SYSCHAR:
        on_char(t, m.wParam);
        break;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_RBUTTONDBLCLK:
        on_mouse(t, m);
        break;
      case WM_NCMOUSEMOVE:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONUP:
      case WM_NCRBUTTONDOWN:
      case WM_NCRBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        break;
      default:
        DispatchMessageA(&m);
        break;
    }
    if (GetCapture() != owner && !t.done && wnd(owner)) {
      // Something else took the mouse: the menu gives up.
      t.done = true;
    }
  }
  close_from(t, 1);
  if (!t.levels.empty()) {
    t.levels[0].sel = -1;
    redraw_level(t, t.levels[0]);
    close_from(t, 0);
  }
  if (GetCapture() == owner) ReleaseCapture();
}

void finish(Tracker& t) {
  close_from(t, 0);
  g_track = nullptr;
  if (!wnd(t.owner)) return;
  if (!(t.tpm & TPM_NONOTIFY)) send(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  send(t.owner, WM_EXITMENULOOP, t.track_popup ? TRUE : FALSE, 0);
  if (t.chosen && trace_menus())
    std::fprintf(stderr, "menu: %s %u\n", t.chose_system ? "WM_SYSCOMMAND" : "WM_COMMAND",
                 static_cast<unsigned>(t.command));
  if (!t.chosen || (t.tpm & TPM_RETURNCMD)) return;
  if (t.chose_system)
    PostMessageA(t.owner, WM_SYSCOMMAND, t.command, 0);
  else
    PostMessageA(t.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.command), 0), 0);
}

// Every start that succeeds is ended by finish.
bool start(Tracker& t, HMENU init) {
  if (g_track) return false;  // one menu loop at a time
  g_track = &t;
  send(t.owner, WM_ENTERMENULOOP, t.track_popup ? TRUE : FALSE, 0);
  if (!(t.tpm & TPM_NONOTIFY)) send(t.owner, WM_INITMENU, static_cast<WPARAM>(init.v), 0);
  if (wnd(t.owner)) return true;
  g_track = nullptr;
  return false;
}

HWND menu_window_of(HWND h) {
  // The menu belongs to the top-level window (or to a child with a caption
  // for its system menu).
  Window* w = wnd(h);
  while (w && (w->style & WS_CHILD) && !((w->style & WS_CAPTION) == WS_CAPTION)) w = wnd(w->parent);
  return w ? w->hwnd : HWND();
}

void track_system_menu(HWND h, bool keyboard) {
  Window* w = wnd(h);
  if (!w || !(w->style & WS_SYSMENU)) return;
  HMENU sys = GetSystemMenu(h, FALSE);
  if (!sys) return;
  Tracker t;
  t.owner = h;
  t.system = true;
  t.bar_is_system = true;
  if (!start(t, sys)) return;
  w = wnd(h);
  if (!w) {
    finish(t);
    return;
  }
  t.levels.push_back(system_level(w, sys));
  select(t, 0, 0);
  open_sub(t, 0, 0, keyboard);
  if (!keyboard) t.opened_by_press = true, t.press_item = 0;
  run(t);
  finish(t);
}

void track_bar(HWND h, int first, bool open, bool keyboard) {
  Window* w = wnd(h);
  if (!w || !has_menu_bar(w)) return;
  HMENU bar = w->menu;
  Tracker t;
  t.owner = h;
  if (!start(t, bar)) return;
  w = wnd(h);
  if (!w || !menu(bar)) {
    finish(t);
    return;
  }
  t.levels.push_back(bar_level(w, bar));
  Menu* m = menu(bar);
  if (first < 0) {
    for (size_t i = 0; i < m->items.size(); ++i)
      if (selectable(m->items[i])) {
        first = static_cast<int>(i);
        break;
      }
  }
  if (first >= 0) {
    select(t, 0, first);
    if (open) open_sub(t, 0, first, keyboard);
    if (!keyboard) t.opened_by_press = true, t.press_item = first;
  }
  run(t);
  finish(t);
}

}  // namespace

void menu_key_command(HWND h, UINT ch) {
  HWND target = menu_window_of(h);
  Window* w = wnd(target);
  if (!w) return;
  if (ch == ' ') {
    track_system_menu(target, true);
    return;
  }
  // Alt or F10 alone on a window without a menu bar leaves the keys to it.
  if (!has_menu_bar(w)) return;
  if (ch == 0) {
    track_bar(target, -1, false, true);
    return;
  }
  // Alt and a letter: the bar item with that mnemonic opens at once.
  Menu* m = menu(w->menu);
  char key = static_cast<char>(cp1252_upper(static_cast<unsigned char>(ch)));
  for (size_t i = 0; m && i < m->items.size(); ++i)
    if (mnemonic(m->items[i].text) == key) {
      track_bar(target, static_cast<int>(i), true, true);
      return;
    }
  LRESULT r = send(target, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(ch), 0), static_cast<LPARAM>(w->menu.v));
  if (HIWORD(static_cast<uintptr_t>(r)) == MNC_IGNORE) MessageBeep(0);
}

void menu_mouse_command(HWND h, WPARAM hit, POINT screen) {
  Window* w = wnd(h);
  if (!w) return;
  if (hit == HTSYSMENU) {
    track_system_menu(h, false);
    return;
  }
  if (!has_menu_bar(w)) return;
  std::vector<RECT> items = layout_menu_bar(w, w->menu);
  for (size_t i = 0; i < items.size(); ++i)
    if (PtInRect(&items[i], screen)) {
      track_bar(h, static_cast<int>(i), true, false);
      return;
    }
}

bool menu_loop_running() {
  return g_track != nullptr;
}

void menu_activation_changed(HWND active) {
  if (!g_track || g_track->done) return;
  Window* o = wnd(g_track->owner);
  Window* top = o ? top_level_of(o) : nullptr;
  if (top && active == top->hwnd) return;
  // Another window (or another program) took the activation: the menu
  // closes, woken by a message of its own.
  g_track->done = true;
  if (o) PostMessageA(g_track->owner, WM_NULL, 0, 0);
}

}  // namespace win::user

namespace win {
using namespace win::user;

BOOL TrackPopupMenu(HMENU m, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu* pm = menu(m);
  if (!pm) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!win_or_error(owner)) return FALSE;
  if (g_track) return FALSE;
  Tracker t;
  t.owner = owner;
  t.track_popup = true;
  t.tpm = flags;
  if (!start(t, m)) return FALSE;
  if (!(flags & TPM_NONOTIFY)) send(owner, WM_INITMENUPOPUP, static_cast<WPARAM>(m.v), MAKELPARAM(0, FALSE));
  if (!wnd(owner) || !menu(m)) {
    finish(t);
    return FALSE;
  }
  Level l;
  l.menu = m;
  std::vector<RECT> items;
  SIZE size = measure_popup(owner, m, &items);
  if (flags & TPM_RIGHTALIGN) x -= size.cx;
  if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
  if (flags & TPM_BOTTOMALIGN) y -= size.cy;
  if (flags & TPM_VCENTERALIGN) y -= size.cy / 2;
  layout_popup(t, l, POINT{x, y}, nullptr);
  t.levels.push_back(l);
  show_popup_window(t, t.levels.back());
  run(t);
  finish(t);
  if (flags & TPM_RETURNCMD) return t.chosen ? static_cast<BOOL>(t.command) : 0;
  return TRUE;
}

BOOL EndMenu() {
  if (!g_track) return FALSE;
  g_track->done = true;
  if (wnd(g_track->owner)) PostMessageA(g_track->owner, WM_NULL, 0, 0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND h, HMENU m, UINT position, RECT* out) {
  if (!out) return FALSE;
  if (g_track)
    for (const Level& l : g_track->levels)
      if (l.menu == m && position < l.items.size()) {
        *out = l.items[position];
        return TRUE;
      }
  Window* w = wnd(h);
  if (!w || !has_menu_bar(w) || w->menu != m) return FALSE;
  std::vector<RECT> items = layout_menu_bar(w, m);
  if (position >= items.size()) return FALSE;
  *out = items[position];
  return TRUE;
}

BOOL HiliteMenuItem(HWND h, HMENU m, UINT item, UINT flags) {
  int pos = -1;
  if (!find_item(m, item, flags, nullptr, &pos)) return FALSE;
  if (Menu* mm = menu(m)) {
    UINT& f = mm->items[static_cast<size_t>(pos)].flags;
    f = (flags & MF_HILITE) ? (f | MF_HILITE) : (f & ~MF_HILITE);
  }
  menu_bar_changed(h, m, -1);
  return TRUE;
}

}  // namespace win
