// The presentation window's size and place for the open piece's properties,
// the main window's caption modes (its title bar, or title bar and menu bar,
// lifted above the screen for full-screen pieces), and conversions between
// the main window's client area and the work area below the toolbar.
#pragma once

#include <cstdint>

#include "win/user.h"

// Properties of the open piece's root icon that placement reads.
enum WndPieceProperty {
  WND_PROP_TITLE_BAR = 1,
  WND_PROP_MENU_BAR,
  WND_PROP_OVERLAY_MENU,
  WND_PROP_CENTER,
  WND_PROP_SIZE_OPTION,
  WND_PROP_OLD_METRICS,
};
// The data tag of the root icon that keeps the presentation rectangle.
constexpr int WND_PRESENTATION_RECT_TAG = 21;

// What the piece store, the engine, the shell and the media subsystem tell
// placement. Unset: no piece properties (a title bar and a menu bar, size
// option 3, nothing else), nothing stored, no piece running, no cover
// window, no toolbar to show or keep away, no system-menu item, centring by
// the window utilities.
struct WndptHooks {
  int (*piece_property)(int property) = nullptr;  // -1 when no piece is open
  // Four 16-bit values under the tag of an icon's data; 1 when there.
  int (*read_icon_rect)(uint32_t icon, int tag, int16_t out[4]) = nullptr;
  int (*write_icon_rect)(uint32_t icon, int tag, const int16_t values[4]) = nullptr;
  uint32_t (*root_icon)() = nullptr;
  int (*tool_position)(uint32_t icon, int kind, win::POINT* out) = nullptr;
  int (*piece_running)() = nullptr;
  win::HWND (*cover_create)(const win::RECT* r) = nullptr;
  void (*cover_destroy)(win::HWND cover) = nullptr;
  void (*toolbar_allow)(int on) = nullptr;
  void (*show_system_menu_item)(int on) = nullptr;
  void (*ole_resize_in_place)() = nullptr;
  void (*center_window)(win::HWND window) = nullptr;
};
WndptHooks& wndpt_hooks();

// The client size of a window size option (above 15: option 2).
win::SIZE wnd_option_size(int option);

// Main window.
void wnd_main_on_create(win::HWND main_window);
void wnd_main_on_size(win::HWND main_window, win::WPARAM size_type, win::LPARAM lp);
void wnd_main_on_move(win::HWND main_window);
void wnd_main_minmax(win::MINMAXINFO* info);
win::SIZE wnd_monitor_size(win::HWND window);
int wnd_caption_mode();
void wnd_set_caption_mode(int mode);
void wnd_reset_caption_mode();
int wnd_main_caption_hidden();
void wnd_force_old_metrics();
void wnd_restore_metrics();

// Presentation window.
int wnd_presentation_stored_rect(int size_option, win::RECT* out);
void wnd_presentation_rect(win::RECT* out);
void wnd_presentation_content_rect(win::RECT* out);
int wnd_presentation_fills_screen();
int wnd_presentation_over_menu();
void wnd_size_presentation_window(win::HWND window, int only_if_changed);
void wnd_center_presentation(win::HWND window);
void wnd_center_presentation_if_shown();
void wnd_save_presentation_rect(win::HWND window);
void wnd_show_menu_bar(int on);
void wnd_restore_from_caption();
// While the presentation window lies over the menu bar: Restart and Play
// give the main window its title bar back; pausing for editing pushes the
// title bar above the screen (unless it is there) so the menu bar shows;
// View > Menu Bar pushes the title bar and menu bar above the screen or
// brings both back. Otherwise they leave the caption mode alone.
void wnd_give_title_bar_back();
void wnd_hide_title_bar();
void wnd_toggle_bars_above();

// Work-area conversions (the screen flag adds the main window's client
// origin on the screen).
void wnd_point_to_work_area(win::POINT* p, int screen);
void wnd_point_from_work_area(win::POINT* p, int screen);
void wnd_rect_to_work_area(win::RECT* r, int screen, int both_corners);
void wnd_rect_from_work_area(win::RECT* r, int screen, int both_corners);
int wnd_read_icon_rect(uint32_t icon, int tag, win::RECT* out, int screen, int both_corners);
int wnd_write_icon_rect(uint32_t icon, int tag, const win::RECT* r, int screen, int both_corners);
win::POINT wnd_default_tool_pos(uint32_t icon, int kind);

// Forgets the caption mode, the menu-bar state and the saved metrics (tests).
void wndpt_reset_for_test();
