// Mouse tracking in the presentation window: presses, moves and releases of
// the left button turned into display messages, judged clicks, held
// highlights of hot areas, drags of movable objects and free drags with
// the drops judged against target areas, the click system variables, and
// the click objects of the right and middle buttons.
#pragma once

#include <cstdint>

#include "engine/exmove.h"
#include "win/gdi.h"

enum : int32_t {
  EXTR_IDLE = 0,
  EXTR_PRESSED = 1,     // an object took the press
  EXTR_HIGHLIGHT = 2,   // a highlighted hot area is held
  EXTR_DRAG = 3,        // dragging a movable object
  EXTR_MAY_DRAG = 4,    // pressed on an object that may be dragged freely
  EXTR_FREE_DRAG = 5,   // dragging freely
  EXTR_DIALOG = 6,      // a drag run by a dialog
  EXTR_CUSTOM = 7,      // a caller's tracking function
  EXTR_NOT_MOVABLE = 8  // pressed on an object that is not movable
};

// Display messages of the click objects.
enum : int32_t { DM_RIGHT_DOWN = 50, DM_RIGHT_UP = 51, DM_MIDDLE_DOWN = 52, DM_MIDDLE_UP = 53 };

// The highlight of a held hot area lasts at least this long from the press.
constexpr uint32_t EXC_HIGHLIGHT_MS = 150;

void ex_mouse_down(int32_t x, int32_t y, int double_click);
void ex_mouse_move(int32_t x, int32_t y);
void ex_mouse_up(int32_t x, int32_t y);
// Right and middle buttons: presses (double-clicks too) and releases.
void ex_other_button_event(uint32_t message, int32_t x, int32_t y);
// 1 when no tracking mode is active.
int ex_mouse_idle();
int ex_tracking_mode();
// 1 while an object is dragged.
int ex_drag_in_progress();
// The last press: the point, its tick and object; answers the double-click
// flag.
int ex_last_press(win::POINT* point, uint32_t* tick, uint32_t* icon, int16_t* number);

using ExTrackFn = void (*)(int32_t x, int32_t y);
void ex_start_custom_tracking(ExTrackFn move, ExTrackFn release);
// Ends a caller's tracking without calling its release function (the caller
// gave up: its window went or the run stopped). Other tracking stays.
void ex_end_custom_tracking();
using ExDragEndFn = void (*)(intptr_t data);
void ex_start_dialog_drag(int32_t x, int32_t y, ExDragEndFn end, intptr_t data);
using ExReleaseFn = void (*)(intptr_t value, intptr_t value2);
void ex_set_release_callback(ExReleaseFn fn, intptr_t value, intptr_t value2);
// Drags the prepared object (its constraint set by the caller, or none):
// the function gets the value at the release.
void ex_begin_drag(uint32_t icon, int16_t number, intptr_t value, ExDragEndFn fn);

int ex_judge_click(int32_t x, int32_t y, int double_click);
// Starts dragging the object by its icon's Movable option.
void ex_start_drag(uint32_t icon, int16_t number, int32_t x, int32_t y);
int ex_object_movable(uint32_t icon, int16_t number);
// The display object under a point of the presentation window: its id, 0
// when none.
uint32_t ex_hit_object(win::POINT point, uint32_t* icon, int16_t* number);
// The presentation's own handling of a move or release while the window is
// paused for editing.
void ex_button_mouse_move(int32_t x, int32_t y);
void ex_button_mouse_up(int32_t x, int32_t y);
// Back to no tracking, no object under the pointer (start-up and tests).
void ex_reset_tracking();
