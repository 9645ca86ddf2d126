// Buttons in the presentation window: the buttons of button responses
// (object 1 of the response) and the Continue buttons of icons that pause
// (object 4), their looks in step with the response and the mouse, press
// and release, toggles, the default button the Enter key presses, the
// Continue label and rectangle, and the brief pressed look of keys.
#pragma once

#include <cstdint>

#include "display/button.h"
#include "display/dispobj.h"

// Flags of a button object.
enum : uint16_t {
  BTNF_ENABLED = 1u << 0,
  BTNF_ACTIVE = 1u << 1,
  BTNF_HIDDEN = 1u << 2,
  BTNF_DEFAULT = 1u << 3,
  BTNF_SHOWN_INACTIVE = 1u << 4,
  BTNF_CHECKED = 1u << 5,
  BTNF_DISABLE_PENDING = 1u << 6,
  BTNF_TOGGLE = 1u << 7,
  BTNF_OVER_PLAIN = 1u << 8,
  BTNF_OVER_CHECKED = 1u << 9,
  BTNF_TRANSPARENT = 1u << 10,
  BTNF_BORDER = 1u << 11,
  BTNF_RESPONSE = 1u << 12,
  BTNF_IMAGES = 1u << 13,
};

constexpr int EX_LABEL_MAX = 410;
constexpr uint32_t EX_PRESS_MS = 150;

// Response options of a button response.
constexpr uint32_t RO_MAKE_DEFAULT = 0x10B0780;
constexpr uint32_t RO_SHOWN_INACTIVE = 0x10B0640;

void ex_show_button(uint32_t icon, int object);
int32_t ex_button_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int ex_button_set_enabled(uint32_t icon, int enabled);
void ex_button_set_active(uint32_t icon, int active);
void ex_update_pending_buttons();
int ex_refresh_button(uint32_t icon, int object);
int ex_button_sync_checked(uint32_t icon, int object);
// The editing outline of an area response (object 1 while the paused
// presentation shows it for editing): a dotted grey frame, crossed for a
// target area, labelled with the response's title; moved or resized, it
// stores the response's area.
void ex_show_response_outline(uint32_t response);
// The response's editing outline, when shown, moves to the response's
// area as it is now (the author changed it) and is drawn again there; a
// button response's button does the same.
void ex_refresh_response_outline(uint32_t response);
int32_t ex_button_outline_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The rectangle fitted to the button's natural size at its place (flags
// bit 0: kept inside the presentation window); images of a fixed size keep
// a larger rectangle's extent.
void ex_fit_rect_to_button(uint32_t icon, int object, win::RECT* rect, int flags);
// Fits the button's rectangle again, shrunk (change 1) or grown (change 2)
// by 4 pixels a side, and stores it; 0 when the button has no rectangle.
int ex_refit_button_rect(uint32_t icon, int object, int change, int flags);
// A button response's rectangle refitted and its object brought up to date.
void ex_refresh_response_button(uint32_t response);
// The file's buttons changed: every Continue rectangle of the running file
// refitted (when refit is set), then the current icon's Continue button
// refreshed.
void ex_refresh_file_buttons(int refit, int change);
// Makes an existing response button again, active, after it was edited.
void ex_remake_button(uint32_t icon);
void ex_set_continue_look(uint32_t icon, int normal);
// The icon whose button the Enter key presses (0: none), and clearing it.
uint32_t ex_default_button();
void ex_clear_default_button();
// The button state that outlives no display list: the default button and
// the pressed one forgotten (the presentation window's objects are freed or
// reset).
void ex_free_runtime_buttons();
// While an interaction's own objects are dragged its response buttons draw
// in class 4; afterwards they go back to their class by the layer.
void ex_buttons_drag_class(uint32_t icon, int dragging);
// Pressed for a moment, released, then the click action: 1 when the button
// was on screen to press.
int ex_press_button_briefly(uint32_t icon, int object);
void ex_blink_area(uint32_t response);
int ex_button_rect(uint32_t icon, int object, win::RECT* out);
// Gives a new area response (hot spot, target area or button) its area: a
// stored one moved to a free place, else the area of the last response of
// its type before it, else 80 by 24 at (96, 32) (a button's natural size
// when fitted; a target area as high as wide), below or beside the
// interaction's other areas.
void ex_default_response_area(uint32_t response, int fit_to_button);
// The state, flags and label of a button object (tests; 0 when none).
int ex_button_state(uint32_t icon, int object, uint16_t* flags, char* label, int size);

// The Continue label of a file (block 22 of its root icon, cut at a whole
// character and always ended) and its writer.
int ex_continue_label(int file, char* out, int size, int* mapped);
int ex_set_continue_label(int file, const char* text, int mapped);
// A label cut to fit size bytes without splitting a double-byte character.
void ex_cut_label(char* text, int size);
