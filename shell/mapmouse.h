// Mouse and keys in map windows: presses by the part of the map they meet
// (selecting, opening, cycling, flags, the divider), moves (tooltips, the
// drag threshold, the marquee, the divider), releases (menus, the marquee's
// toggling, the paste hand), Delete and Backspace, and stepping the title
// editor through the flowline with Tab and Enter.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/user.h"

// Filled from each mouse message of a map window.
struct MapMouse {
  win::HWND window{};
  int x = 0, y = 0;
  bool double_click = false;
  bool shift = false, ctrl = false;
  bool alt = false;  // read when the message is handled
  bool right = false;
  bool any_down = false;
};
void map_mouse_record(win::HWND window, uint32_t msg, win::WPARAM wp, win::LPARAM lp, MapMouse* out);

enum : int {
  MAP_DRAG_IDLE = 0,
  MAP_DRAG_MARQUEE = 1,
  MAP_DRAG_ICON = 2,
  MAP_DRAG_BACKGROUND = 3,
  MAP_DRAG_DIVIDER = 5,
};
// The one tracked press of the program.
struct MapPress {
  win::HWND window{};
  int x = 0, y = 0;
  bool shift = false;
  bool right = false;
  int marquee = 0;
  IconId icon = 0;
  bool open_ctrl = false;  // Ctrl while an opened window is made
  int32_t divider = 0;     // the divider when its drag began
};
int map_drag_state();
// The marquee of a drag over the background, null when none is shown.
struct Marquee;
const Marquee* map_marquee();
const MapPress& map_press();

// Squared distance from the press point at which a press becomes a drag.
constexpr int MAP_DRAG_THRESHOLD = 10;

void map_mouse_down(const MapMouse& m);
void map_mouse_move(const MapMouse& m);
void map_mouse_up(const MapMouse& m);
// The press window lost the capture (another window took it, or the
// program was deactivated): the press ends as a release without effect.
void map_mouse_capture_lost(win::HWND window);

constexpr uint32_t MAP_KEY_VIRTUAL = 0x10000;
constexpr uint32_t MAP_KEY_DELETE = MAP_KEY_VIRTUAL | 0x2E;
void map_key(win::HWND window, uint32_t key);
void map_title_step(bool forward);
// The icon a forward or backward step reaches from an icon (itself when
// it is alone in its list).
IconId map_title_step_from(IconId icon, bool forward);
void map_edit_title_of(IconId icon);
void map_hide_tooltip();

// The mouse, key and capture messages of a map window; true when taken.
bool map_mouse_message(win::HWND window, uint32_t msg, win::WPARAM wp, win::LPARAM lp);

// Forgets the press (start-up, tests).
void map_mouse_reset();
