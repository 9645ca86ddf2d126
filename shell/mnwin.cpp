// Window commands by window kind.
#include "shell/mnwin.h"

#include "display/sim.h"
#include "fileops/open.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/tooltip.h"
#include "shell/wind_a.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "toolbox/pending.h"
#include "toolbox/tbwoid_w.h"
#include "win/user_messages.h"

namespace {

// Finds, lists, shows and closes windows by a kind number plus an optional data value, using the
// window registry for lookups. Toggling builds on the rest: it looks the window up, tests whether
// it is in front, then closes it or shows it, and showing opens a window when none exists. The
// floating-panel toggle uses the same show and close calls, with the menu item's check mark as its
// state and g_panels remembering what to reopen. The panel settings therefore have to be read once
// the View menu exists.
constexpr int kCaptionMax = 99;
constexpr int kControlPanel = 192;
constexpr int kStylesPalette = 10;
constexpr int kWindowMenu = 9;
constexpr int kViewMenu = 3;
constexpr int kPanelsPopup = 1;
constexpr int kControlPanelCommand = 569;

// Windows whose settings the floating-panel toggle keeps: kind, settings
// key, whether it was open, where its command lies.
struct PanelPlacement {
  int kind;
  const char* key;
  bool was_open;
  int menu;
  int command;
};
// The loops over this table stop at the entry with kind 0, so new panels go before it and need a
// nonzero kind.
PanelPlacement g_panels[] = {{kControlPanel, "Controls", false, kWindowMenu, kControlPanelCommand},
                             {0, nullptr, false, 0, 0}};

struct Nth {
  int kind;
  int n;
  win::HWND found;
};

int visit_nth(win::HWND w, int kind, uint32_t, void* user) {
  auto* nth = static_cast<Nth*>(user);
  if (kind != nth->kind) return 1;
  // Counts down over matching windows: with n = 2 the first two matches lower it to 0 and the
  // third is taken. It is then -1, so no later window could replace the one found.
  if (nth->n-- == 0) {
    nth->found = w;
    return 0;
  }
  return 1;
}

bool is_floating(win::HWND w) {
  const int kind = wl_window_kind(w);
  return windoid_is_palette(w) || kind == kControlPanel || kind == WK_TOOLBOX;
}

// A floating window is in front unless a visible floating window above it
// covers part of it.
bool floating_in_front(win::HWND w) {
  win::RECT mine{};
  win::GetWindowRect(w, &mine);
  // Walks down from the top window and stops at w, since windows below it cannot cover it. Hidden
  // and non-floating windows do not count, and rectangles that merely share an edge do not
  // intersect.
  for (win::HWND above = wnd_top_child(); above && above != w; above = wnd_next_window(above)) {
    if (!win::IsWindowVisible(above) || !is_floating(above)) continue;
    win::RECT theirs{};
    win::RECT overlap{};
    win::GetWindowRect(above, &theirs);
    if (win::IntersectRect(&overlap, &mine, &theirs)) return false;
  }
  return true;
}

bool closes_by_kind(int kind) {
  static constexpr int kKinds[] = {1, 3, 5, 6, 7, 8, 9, 10, 13, 107, 141, 144, 168, 190, 192, 200, 204, 205};
  for (int k : kKinds)
    if (k == kind) return true;
  return false;
}

bool checks_panels(int kind) {
  return (kind >= 6 && kind <= 10) || kind == 13 || kind == kControlPanel;
}

MenuContainer* view_menu() {
  return menu_find_menu(kViewMenu);
}

}  // namespace

win::HWND menu_find_window_by_index(int kind, int n) {
  if (n < 0) return {};
  Nth nth{kind, n, {}};
  wl_enum_child_windows(visit_nth, &nth);
  return nth.found;
}

void menu_build_window_list(MenuContainer* popup, int kind, int first_id) {
  if (!popup) return;
  menu_delete_all(popup);
  for (int index = 0; index < MENU_WINDOW_LIST_MAX; ++index) {
    // Looks each window up afresh by index, and the first gap ends the list. Item id minus
    // first_id is thus the index for menu_find_window_by_index, such as 587 - 584 = 3, as long as
    // the window order has not changed since.
    win::HWND w = menu_find_window_by_index(kind, index);
    if (!w) break;
    char caption[256] = {};
    win::GetWindowTextA(w, caption, sizeof caption);
    char text[kCaptionMax + 1];
    tt_copy_whole_chars(text, sizeof text, caption);
    if (MenuCommandItem* item = menu_new_command_item(first_id + index, text)) popup->Append(item);
  }
}

win::HWND menu_window_kind_open(int kind, uint32_t data) {
  return data ? wl_find_window(kind, data) : wl_first_window_of_kind(kind);
}

int menu_toggle_window_kind(int kind, uint32_t data) {
  if (win::HWND w = menu_window_kind_open(kind, data)) {
    // Floating windows are judged by overlap, the others by being the front window. An open window
    // that is behind falls through to menu_show_window_kind, which raises it instead of opening a
    // second one.
    const bool in_front = is_floating(w) ? floating_in_front(w) : w == menu_front_window();
    if (in_front) {
      menu_close_window_kind(kind, data);
      return 0;
    }
  }
  menu_show_window_kind(kind, data);
  return 1;
}

void menu_close_window_kind(int kind, uint32_t data) {
  if (!closes_by_kind(kind)) return;
  if (win::HWND w = menu_window_kind_open(kind, data)) win::SendMessage(w, win::WM_CLOSE, 0, 0);
}

win::HWND menu_show_window_kind(int kind, uint32_t data) {
  if (win::HWND w = menu_window_kind_open(kind, data)) {
    wnd_bring_to_front(w);
    return w;
  }
  win::HWND opened{};
  // The piece's file number goes into the high 16 bits of the data, so file 3 gives 0x30000.
  const uint32_t piece = static_cast<uint32_t>(cur_piece_file()) << 16;
  switch (kind) {
    case WK_PRESENTATION:
      sim_open_window(win::HWND());
      opened = wl_first_window_of_kind(kind);
      break;
    case WK_LIBRARY:
      opened = wind_open(kind, data, nullptr);
      break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
      if (open_piece_is_open()) opened = wind_open(kind, piece, nullptr);
      break;
    case kStylesPalette:
    case WK_VARIABLES:
    case WK_FUNCTIONS:
    case WK_GUIDE_OBJECTS:
    case kControlPanel:
      opened = wind_open(kind, kind == kStylesPalette ? data : 0, nullptr);
      break;
    case 168:
    case 190:
    case 200:
    case 205:
      opened = wind_open(kind, data, nullptr);
      break;
    default:
      return {};
  }
  // Opening one of these kinds ticks Floating Panels, so the next toggle takes the hiding branch.
  // Bringing an existing window forward returned earlier and leaves the tick alone.
  if (checks_panels(kind)) menu_set_checked(view_menu(), MENU_FLOATING_PANELS, true);
  return opened;
}

int menu_toggle_floating_panels() {
  MenuContainer* view = view_menu();
  MenuItem* item = view ? view->Find(MENU_FLOATING_PANELS) : nullptr;
  const bool shown = item && item->IsChecked();
  if (shown) {
    tb_close_attribute_palettes();
    menu_set_checked(view, MENU_FLOATING_PANELS, false);
    for (PanelPlacement* p = g_panels; p->kind; ++p) {
      win::HWND w = menu_window_kind_open(p->kind, 0);
      // Must be recorded before the close below, or the panel would be noted as shut and not come
      // back with the next toggle.
      p->was_open = w != win::HWND();
      if (w) menu_close_window_kind(p->kind, 0);
    }
    return 0;
  }
  menu_set_checked(view, MENU_FLOATING_PANELS, true);
  if (wl_first_window_of_kind(WK_PRESENTATION)) tb_show_attribute_palettes();
  for (PanelPlacement* p = g_panels; p->kind; ++p) {
    // Reopens just the panels that were open at the last hiding or in the settings, and not one
    // that is open already. A disabled menu command also keeps its panel shut.
    if (!p->was_open || menu_window_kind_open(p->kind, 0)) continue;
    if (menu_nested_item_enabled(p->menu, kPanelsPopup, p->command)) menu_show_window_kind(p->kind, 0);
  }
  return 1;
}

void menu_read_panel_settings() {
  menu_set_checked(view_menu(), MENU_FLOATING_PANELS, ini_read_int("View", "Panels", 0) != 0);
  for (PanelPlacement* p = g_panels; p->kind; ++p) {
    char value[64] = {};
    // A missing key reads as "0,0,0", which counts as shut, while "1,20,40" counts as open.
    ini_read_string(value, sizeof value, "View", p->key, "0,0,0");
    // "open,x,y": only the first number is used.
    p->was_open = str_to_int(value) != 0;
  }
}

// Gives the remembered state, not whether the window is open now; a kind outside g_panels gives
// false.
bool menu_panel_was_open(int kind) {
  for (const PanelPlacement* p = g_panels; p->kind; ++p)
    if (p->kind == kind) return p->was_open;
  return false;
}
