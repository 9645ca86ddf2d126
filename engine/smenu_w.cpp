// The menu bar window: drawing the bar, tracking its pull-downs.
#include "engine/smenu_w.h"

#include <cstring>
#include <string>
#include <utility>

#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "engine/smenu.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "shell/mnsys.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/user_hooks.h"
#include "win/user_menu.h"
#include "win/user_messages.h"

namespace {

constexpr int kSystemItemWidth = 16;  // the system item's picture
constexpr int kBarWidth = 10000;

struct Bar {
  bool registered = false;
  win::HWND window = nullptr;
  MenuModel* model = nullptr;
  int open = 0;  // the item whose pull-down is open
  int next = 0;  // the item to open when the open one ends
  win::HHOOK hook = nullptr;
  SmenuPausedProc paused = nullptr;
  SmenuClickProc click = nullptr;
  void* click_data = nullptr;
  win::HBITMAP system_bitmap = nullptr;
  int shown = 1;
  // The presentation window, and whether its height now has room for the
  // bar above the stage.
  win::HWND stage = nullptr;
  int holds_bar = 0;
};
Bar g_bar;

int engine_paused() {
  return ex_is_paused();
}

int32_t measure(const char* text) {
  win::HDC dc = win::GetDC(win::HWND{});
  win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
  win::SIZE s{};
  // Only the title before a tab shows in the bar.
  const char* tab = std::strchr(text, '\t');
  win::GetTextExtentPoint32A(dc, text, static_cast<int>(tab ? tab - text : std::strlen(text)), &s);
  win::SelectObject(dc, old);
  win::ReleaseDC(win::HWND{}, dc);
  return s.cx;
}

// The top-level item at a horizontal position of the bar; null when none.
const SmenuItem* item_at(int x) {
  if (!g_bar.model) return nullptr;
  for (const SmenuItem& item : g_bar.model->items)
    if (x >= item.left && x < item.right) return &item;
  return nullptr;
}

void draw_item(win::HDC dc, const SmenuItem& item, bool lit) {
  const int h = smenu_bar_height() - 1;
  win::RECT r{item.left, 0, item.right, h};
  if (item.number == SMENU_SYSTEM_ITEM) {
    // The system item: the window menu's picture, centred in the bar's
    // height (a framed box when the system has no picture to give).
    win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_MENU));
    if (!g_bar.system_bitmap && g_bar.window) g_bar.system_bitmap = sysmenu_make_bitmap();
    win::BITMAP info{};
    if (g_bar.system_bitmap && win::GetObjectA(g_bar.system_bitmap, sizeof info, &info)) {
      win::HDC src = win::CreateCompatibleDC(dc);
      win::HGDIOBJ old = win::SelectObject(src, g_bar.system_bitmap);
      win::BitBlt(dc, item.left, (h - info.bmHeight) / 2, info.bmWidth, info.bmHeight, src, 0, 0,
                  win::SRCCOPY);
      win::SelectObject(src, old);
      win::DeleteDC(src);
    } else {
      win::RECT box{item.left + 2, 2, item.left + kSystemItemWidth - 2, h - 2};
      win::FrameRect(dc, &box, win::GetSysColorBrush(win::COLOR_MENUTEXT));
    }
    if (lit) win::InvertRect(dc, &r);
    return;
  }
  win::FillRect(dc, &r, win::GetSysColorBrush(lit ? win::COLOR_HIGHLIGHT : win::COLOR_MENU));
  win::SetBkMode(dc, win::TRANSPARENT);
  win::SetTextColor(dc, win::GetSysColor(lit ? win::COLOR_HIGHLIGHTTEXT : win::COLOR_MENUTEXT));
  win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
  const char* tab = std::strchr(item.text, '\t');
  const int n = static_cast<int>(tab ? tab - item.text : std::strlen(item.text));
  win::TEXTMETRICA tm{};
  win::GetTextMetricsA(dc, &tm);
  win::TextOutA(dc, item.left + smenu_padding(), (h - tm.tmHeight) / 2, item.text, n);
  win::SelectObject(dc, old);
}

void draw_bar(win::HDC dc) {
  win::RECT all{};
  win::GetClientRect(g_bar.window, &all);
  win::FillRect(dc, &all, win::GetSysColorBrush(win::COLOR_MENU));
  if (!g_bar.model) return;
  for (const SmenuItem& item : g_bar.model->items) draw_item(dc, item, item.number == g_bar.open);
}

void redraw_item(const SmenuItem& item, bool lit) {
  win::HDC dc = win::GetDC(g_bar.window);
  draw_item(dc, item, lit);
  win::ReleaseDC(g_bar.window, dc);
}

// A double click while a pull-down is open comes to the bar as a message
// of its own.
win::LRESULT double_click_hook(int code, win::WPARAM wp, win::LPARAM lp) {
  if (code >= 0 && lp) {
    auto* m = reinterpret_cast<win::MSG*>(lp);
    if (m->message == win::WM_LBUTTONDBLCLK && m->hwnd == g_bar.window) m->message = SMENU_DOUBLE_CLICK;
  }
  return win::CallNextHookEx(g_bar.hook, code, wp, lp);
}

// The pull-down of a top-level item as a pop-up menu: greyed items (all of
// them while the engine is paused) and separators as the model has them.
win::HMENU popup_of(const SmenuItem& item) {
  win::HMENU menu = win::CreatePopupMenu();
  if (!menu || !item.pulldown) return menu;
  const bool paused = (g_bar.paused ? g_bar.paused : engine_paused)() != 0;
  for (const SmenuItem& entry : item.pulldown->items) {
    if (smenu_is_separator(entry.text)) {
      win::AppendMenuA(menu, win::MF_SEPARATOR, 0, nullptr);
      continue;
    }
    win::UINT flags = win::MF_STRING;
    if (paused || (entry.flags & SMENU_GREYED)) flags |= win::MF_GRAYED;
    if (entry.flags & SMENU_CHECKED) flags |= win::MF_CHECKED;
    win::AppendMenuA(menu, flags, static_cast<win::UINT_PTR>(entry.number), entry.text);
  }
  // The window's commands as its state allows them (restore only when
  // maximised, and so on).
  if (item.number == SMENU_SYSTEM_ITEM && !paused) sysmenu_update_states(menu);
  return menu;
}

// The item is found again by its number once the pull-down ends: the
// model may have changed meanwhile.
void open_pulldown(int number) {
  const SmenuItem* item = g_bar.model ? smenu_find(g_bar.model, number, 0) : nullptr;
  if (!item) return;
  g_bar.open = number;
  g_bar.next = 0;
  win::HMENU menu = popup_of(*item);
  redraw_item(*item, true);
  g_bar.hook = win::SetWindowsHookExA(win::WH_GETMESSAGE, double_click_hook, win::HINSTANCE{}, 0);
  win::POINT at{item->left + 1, smenu_bar_height() - 1};
  win::ClientToScreen(g_bar.window, &at);
  win::TrackPopupMenu(menu, win::TPM_LEFTBUTTON, at.x, at.y, 0, g_bar.window, nullptr);
  if (g_bar.hook) win::UnhookWindowsHookEx(g_bar.hook);
  g_bar.hook = nullptr;
  g_bar.open = 0;
  item = g_bar.model ? smenu_find(g_bar.model, number, 0) : nullptr;
  if (g_bar.window && item) redraw_item(*item, false);
  win::DestroyMenu(menu);
}

// While a pull-down is open: the mouse over another title of the bar ends
// it and opens that one.
void switch_on_idle() {
  if (!g_bar.open) return;
  win::POINT p{};
  win::GetCursorPos(&p);
  win::ScreenToClient(g_bar.window, &p);
  if (p.y < 0 || p.y >= smenu_bar_height()) return;
  const SmenuItem* over = item_at(p.x);
  if (!over || over->number == g_bar.open) return;
  g_bar.next = over->number;
  win::EndMenu();
}

void command(int number) {
  if (number >= 0xF000) {
    // The window's own commands: closing and the task list go to the
    // presentation window, the others to the main window.
    const bool own = number == 0xF060 || number == 0xF130;
    win::HWND to = own ? win::GetParent(g_bar.window) : wnd_main_window();
    if (to) win::PostMessageA(to, win::WM_SYSCOMMAND, static_cast<win::WPARAM>(number), 0);
    return;
  }
  if (g_bar.model && g_bar.model->command) g_bar.model->command(number);
}

win::LRESULT bar_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      win::HDC dc = win::BeginPaint(w, &ps);
      draw_bar(dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_ERASEBKGND:
      return 1;
    case win::WM_COMMAND:
      command(win::LOWORD(wp));
      return 0;
    case win::WM_ENTERIDLE:
      switch_on_idle();
      return 0;
    case win::WM_LBUTTONDOWN: {
      // A title being typed in the authoring shell ends first; one that
      // cannot end keeps the click.
      if (!map_end_title_edit(nullptr)) return 0;
      const SmenuItem* item = item_at(win::GET_X_LPARAM(lp));
      if (g_bar.click && g_bar.click(item ? item->number : 0, g_bar.click_data)) return 0;
      // Each pull-down the mouse moves to opens in turn, without a click.
      for (int number = item ? item->number : 0; number && g_bar.window;) {
        open_pulldown(number);
        number = std::exchange(g_bar.next, 0);
      }
      return 0;
    }
    case win::WM_LBUTTONDBLCLK:
    case SMENU_DOUBLE_CLICK: {
      // On the system item: the window closes.
      const SmenuItem* item = item_at(win::GET_X_LPARAM(lp));
      if (item && item->number == SMENU_SYSTEM_ITEM) {
        command(0xF060);
        return 0;
      }
      break;
    }
    case win::WM_DESTROY:
      if (g_bar.window == w) {
        g_bar.window = nullptr;
        if (g_bar.system_bitmap) win::DeleteObject(g_bar.system_bitmap);
        g_bar.system_bitmap = nullptr;
      }
      break;
    default:
      break;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

bool register_class() {
  if (g_bar.registered) return true;
  win::WNDCLASSA wc{};
  wc.style = win::CS_DBLCLKS;
  wc.lpfnWndProc = bar_proc;
  wc.hCursor = win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW);
  wc.hbrBackground = win::GetSysColorBrush(win::COLOR_MENU);
  wc.lpszClassName = SMENU_BAR_CLASS;
  g_bar.registered = win::RegisterClassA(&wc) != 0;
  if (g_bar.registered) smenu_set_measure(measure);
  return g_bar.registered;
}

}  // namespace

int smenu_bar_height() {
  return win::GetSystemMetrics(win::SM_CYMENU) + 1;
}

win::HWND smenu_attach(MenuModel* model, win::HWND window) {
  if (!model || !window || !register_class()) return nullptr;
  if (g_bar.window) win::DestroyWindow(g_bar.window);
  g_bar.model = model;
  smenu_layout(model);
  g_bar.window = win::CreateWindowExA(
      0, SMENU_BAR_CLASS, "MBar Window", win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS, 0, 0,
      kBarWidth, smenu_bar_height() - 1, window, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (g_bar.window) {
    win::InvalidateRect(g_bar.window, nullptr, 1);
    win::UpdateWindow(g_bar.window);
  }
  return g_bar.window;
}

void smenu_detach(MenuModel* model, win::HWND window) {
  if (model && g_bar.model != model) return;
  if (g_bar.window && (!window || win::GetParent(g_bar.window) == window)) win::DestroyWindow(g_bar.window);
  g_bar.window = nullptr;
  g_bar.model = nullptr;
}

void smenu_redraw(MenuModel* model) {
  if (!g_bar.window || (model && model != g_bar.model)) return;
  win::InvalidateRect(g_bar.window, nullptr, 1);
  win::UpdateWindow(g_bar.window);
}

win::HWND smenu_bar_window() {
  return g_bar.window;
}

void smenu_set_paused_proc(SmenuPausedProc proc) {
  g_bar.paused = proc;
}

int smenu_open_item() {
  return g_bar.open;
}

void smenu_set_window(win::HWND window, int holds_bar) {
  g_bar.stage = window;
  g_bar.holds_bar = holds_bar ? 1 : 0;
}

int smenu_show(MenuModel* model, int shown, int overlay) {
  shown = shown ? 1 : 0;
  const int below = shown && !overlay;
  const int h = smenu_bar_height();
  int32_t x = 0, y = 0;
  scr_get_scroll_origin(&x, &y);
  // The window origin above the stage: the stage's top row lies under the
  // bar's bottom edge.
  if (y != (below ? -h : 0)) scr_set_scroll_origin(x, below ? -h : 0);
  win::HWND window = g_bar.stage && win::IsWindow(g_bar.stage) ? g_bar.stage : win::HWND{};
  if (window) {
    if (shown && model) {
      if (!g_bar.window || g_bar.model != model || win::GetParent(g_bar.window) != window)
        smenu_attach(model, window);
    } else if (!shown) {
      smenu_detach(nullptr, window);
    }
    if (below != g_bar.holds_bar) {
      // The stage keeps its size: the window takes the bar's height on.
      win::RECT r{};
      win::GetWindowRect(window, &r);
      win::SetWindowPos(window, win::HWND{}, 0, 0, r.right - r.left, r.bottom - r.top + (below ? h : -h),
                        win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
      g_bar.holds_bar = below;
    }
  }
  g_bar.shown = shown;
  return g_bar.window && window && win::GetParent(g_bar.window) == window ? 1 : 0;
}

int smenu_is_shown() {
  return g_bar.shown;
}

void smenu_set_click_handler(SmenuClickProc proc, void* data) {
  g_bar.click = proc;
  g_bar.click_data = data;
}

win::HBITMAP smenu_system_bitmap() {
  return g_bar.system_bitmap;
}
