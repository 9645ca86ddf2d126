// Small window services shared by the authoring windows: capture, geometry
// in parent or screen terms, keeping windows reachable below the toolbar,
// z-order, focus, the active authoring child window, the common message
// handling of child windows, monitor queries and floating-palette metrics.
#pragma once

#include <cstdint>

#include "win/user.h"

// The program's messages to and from authoring child windows.
constexpr win::UINT WM_Q5_ACTIVATE_CHILD = win::WM_USER + 100;
constexpr win::UINT WM_Q5_CHILD_MOUSE_FIRST = win::WM_USER + 101;  // .. WM_USER + 110
constexpr win::UINT WM_Q5_MOUSE_QUERY = win::WM_USER + 111;

// What the shell, the engine and the text subsystem tell these services.
// Unset: no help filter, no window register (every window kind 0), no
// toolbar, no running piece, and the small caption from the system.
struct WndHooks {
  int (*help_filter)(win::HWND, win::UINT, win::WPARAM, win::LPARAM, win::LRESULT*) = nullptr;
  void (*register_window)(win::HWND window, int kind, intptr_t data) = nullptr;
  void (*unregister_window)(win::HWND window) = nullptr;
  int (*window_kind)(win::HWND window) = nullptr;
  // The toolbar window, and whether it is shown.
  win::HWND (*toolbar)() = nullptr;
  int (*toolbar_shown)() = nullptr;
  // A piece runs in the authoring program and the engine's target is a sprite.
  int (*engine_targets_sprite)() = nullptr;
  void (*engine_focus_changed)(win::HWND window) = nullptr;
  int (*font8_height)() = nullptr;
  // An icon's node data under a tag (the icon store's block services):
  // reading gives the bytes read, writing 0 on success.
  uint16_t (*read_block)(uint32_t icon, int16_t tag, void* buffer, uint16_t size) = nullptr;
  int (*write_block)(uint32_t icon, int16_t tag, const void* data, uint16_t length) = nullptr;
};
WndHooks& wnd_hooks();

// The main window, as its creation announced it (wnd_main_on_create).
win::HWND wnd_main_window();
void wnd_set_main_window(win::HWND main_window);

// Capture that survives activation changes.
void wnd_set_capture(win::HWND window);
void wnd_release_capture();
void wnd_restore_capture();

// Geometry: rectangles are left, top, right, bottom; a child window's are in
// its parent's client terms, any other window's in screen terms.
win::HWND wnd_parent_if_child(win::HWND window);
win::POINT wnd_get_origin(win::HWND window);
void wnd_get_rect(win::HWND window, win::RECT* out);
void wnd_get_client_rect(win::HWND window, win::RECT* out);
win::SIZE wnd_get_client_size(win::HWND window);
void wnd_get_frame_sizes(win::HWND window, win::RECT* out);
uint32_t wnd_get_style(win::HWND window);
void wnd_rect_for_client(uint32_t style, int has_menu, int x, int y, int width, int height, win::RECT* out);
void wnd_rect_for_client_offset(uint32_t style, int has_menu, int x, int y, int width, int height,
                                win::RECT* out);
// The outer rect of a window of a style whose client is width by height,
// placed at (x, y); the scroll bars of the style are counted in.
void wnd_outer_rect(uint32_t style, int has_menu, int x, int y, int width, int height, win::RECT* out);
void wnd_fit_on_screen(win::RECT* r);
void wnd_keep_reachable(win::RECT* r, int fit);
void wnd_move(win::HWND window, int x, int y);
void wnd_resize(win::HWND window, int width, int height);
void wnd_main_client_rect(win::RECT* out);
void wnd_work_area(win::RECT* out);
// Between the main window's client terms (or screen terms) and the work
// area's (the main client area below the toolbar).
win::POINT wnd_point_to_work_area(win::POINT p, int screen);
win::POINT wnd_point_from_work_area(win::POINT p, int screen);
// A placement kept under a tag of an icon's node data: four 16-bit values
// {x, y, width, height}, x and y in work-area terms. Reading gives the rect
// in main-client terms (and the four stored values when asked); false when
// absent or short. Writing converts back and writes only when the stored
// values differ; true when it wrote.
bool wnd_read_placement(uint32_t icon, int16_t tag, win::RECT* out, int16_t* stored = nullptr);
bool wnd_write_placement(uint32_t icon, int16_t tag, int x, int y, int width, int height);
int wnd_toolbar_height();
int wnd_main_maximized();
int wnd_tile_next(win::HWND window, int on);

// Z-order, focus and activation.
void wnd_register_and_raise(win::HWND window, int kind, intptr_t data);
void wnd_bring_to_front(win::HWND window);
int wnd_is_palette_kind(win::HWND window);
void wnd_place_behind(win::HWND window, win::HWND other);
void wnd_enable_below(win::HWND window, win::HWND except, int on);
win::HWND wnd_top_child();
win::HWND wnd_bottom_child();
win::HWND wnd_next_window(win::HWND window);
win::HWND wnd_prev_window(win::HWND window);
void wnd_enable(win::HWND window, int on);
win::HWND wnd_set_focus(win::HWND window);
win::HWND wnd_active_child();
void wnd_destroy_child(win::HWND window);
void wnd_activate_child(win::HWND window, int on);
void wnd_child_activated(win::HWND window);
win::LRESULT wnd_mouse_activate_answer(win::HWND window);
int wnd_key_down_waiting(win::HWND window);
void wnd_trim_system_menu(win::HWND window);
int wnd_set_small_icon(win::HWND window, int icon_resource);
// 1 when the message is handled (the answer in *result).
int wnd_child_common_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                          win::LRESULT* result);
// The presentation window is told apart from other child windows by the
// display subsystem, which names it here.
void wnd_set_presentation_window(win::HWND window);
win::HWND wnd_presentation_window();

// Monitors: the system's functions bound by name, with one-screen answers
// when they are missing (monitor 66 is that screen).
constexpr uint32_t WND_SINGLE_MONITOR = 66;
int monitors_available();
int main_get_system_metrics(int index);
win::HMONITOR main_monitor_from_rect(const win::RECT* r, uint32_t flags);
win::HMONITOR main_monitor_from_window(win::HWND window, uint32_t flags);
int main_get_monitor_info(win::HMONITOR monitor, win::MONITORINFO* info);
// Forgets the binding (tests); with `none` the functions count as missing.
void monitors_reset_for_test(int none);

// Floating palettes.
int wnd_palette_side_border();
int wnd_palette_bottom_border();
int wnd_small_caption_height();
int wnd_menu_bar_height();
