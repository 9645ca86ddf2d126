// Polling the queue for a user break, Escape and the mouse button, mouse
// event records, the cursor position and beeps.
#pragma once

#include <cstdint>

#include "win/user.h"

// Ctrl+Break held now: every pending key and mouse message (client and
// non-client) is discarded and 1 returned.
int ut_check_user_break();
// 1 when a WM_KEYDOWN of Escape waits for the window; it is removed.
int ut_escape_pressed(win::HWND window);
int ut_message_waiting();
// The left button is down and no left-button message waits.
int ut_mouse_button_held();
void ut_cursor_pos(win::HWND window, win::POINT* out);

struct MouseEvent {
  uintptr_t value;  // the window, or the caller's value
  int16_t x;
  int16_t y;
  uint8_t double_click;
  uint8_t shift;
  uint8_t ctrl;
  uint8_t alt;
  uint8_t right_button;
  uint8_t any_button;
};
void ut_make_mouse_event(uintptr_t value, win::UINT message, win::WPARAM wp, win::LPARAM lp, MouseEvent* out);

// The presentation engine's side of a beep: the sound it plays is stopped
// first. Unset, nothing is stopped (no engine is running).
struct UtHooks {
  void (*stop_engine_sound)() = nullptr;
};
UtHooks& ut_hooks();

void ut_message_beep(win::UINT type);
void ut_beep();
