// Window commands by window kind: the Window menu's lists of open map and
// calculation windows, showing, bringing forward, toggling and closing a
// window of a kind, and View > Floating Panels.
#pragma once

#include <cstdint>

#include "win/user.h"

class MenuContainer;

constexpr int MENU_DESIGN_FIRST = 584;  // open map window 1 to 50
constexpr int MENU_CALC_FIRST = 684;    // open calculation window 1 to 50
constexpr int MENU_WINDOW_LIST_MAX = 50;
constexpr int MENU_FLOATING_PANELS = 143;

// The window found n-th (from 0) among the registered windows of a kind,
// in the order the Window lists show them.
win::HWND menu_find_window_by_index(int kind, int n);
// Rebuilds a Window list: one item per window of that kind, its caption
// (at most 99 characters) as text, ids first_id + index, at most 50.
void menu_build_window_list(MenuContainer* popup, int kind, int first_id);

// Data 0 means any window of the kind.
win::HWND menu_window_kind_open(int kind, uint32_t data);
// Closes the window when it is in front, else shows it: 0 closed, 1 shown.
int menu_toggle_window_kind(int kind, uint32_t data);
void menu_close_window_kind(int kind, uint32_t data);
win::HWND menu_show_window_kind(int kind, uint32_t data);

// View > Floating Panels; the new checked state.
int menu_toggle_floating_panels();
void menu_read_panel_settings();
// Whether the control panel counts as open when the panels come back.
bool menu_panel_was_open(int kind);
