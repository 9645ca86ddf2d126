// The window register: every editor window that has to be found again, by
// window handle, by (kind, data) and by kind; drop targets for map, library
// and presentation windows; the walks by stacking order and by entry.
#pragma once

#include <cstdint>

#include "win/user.h"

// Window kinds the register and the saved layout use.
enum : int {
  WK_MAP = 1,
  WK_ICON_PALETTE = 2,
  WK_PRESENTATION = 3,
  WK_TOOLBOX = 4,
  WK_LIBRARY = 5,
  WK_GUIDE_WIZARD = 12,
  WK_EXPR_INSPECTOR = 16,
  WK_MODEL_PALETTE = 17,
  WK_FIRST_DIALOG = 100,
  WK_LAST_DIALOG = 207,
  WK_CALC_EDITOR = 107,
  WK_VARIABLES = 141,
  WK_FUNCTIONS = 144,
  WK_GUIDE_OBJECTS = 204,
  WK_FILE_DIALOG = 228,
  WK_SPRITE_EDITOR = -4,
};

// wl_init is declared with the start-up table's services in shell/pending.h.
void wl_shutdown();

// Appends an entry (a window already present is not looked for). When the
// register cannot grow the window stays unregistered.
void wl_register_window(win::HWND window, int kind, uint32_t data);
void wl_unregister_window(win::HWND window);
int wl_window_kind(win::HWND window);
uint32_t wl_window_data(win::HWND window);
win::HWND wl_find_window(int kind, uint32_t data);
win::HWND wl_first_window_of_kind(int kind);
win::HWND wl_top_map_window();
uint32_t wl_count();

// Answer 0 to stop: the walk then returns that window; 0 after a full walk.
using WlChildVisit = int (*)(win::HWND window, int kind, uint32_t data, void* user);
using WlEntryVisit = int (*)(win::HWND window, int kind, uint32_t data, int32_t* toolbar_offset, void* user);
// The main window's registered children from the bottom of the stacking
// order upward, the toolbar left out.
win::HWND wl_enum_child_windows(WlChildVisit visit, void* user);
// Every entry in registration order, with the register locked: the visit
// must not register or remove windows.
win::HWND wl_enum_by_entry(WlEntryVisit visit, void* user);

// The media drop registration kept with a window (null when none).
void* wl_drop_registration(win::HWND window);
