// The floating video controller: a small tool window of nine custom push
// buttons that play, reverse, step and pause the player within the current
// video icon's frame range, with tooltips while the presentation is paused.
#pragma once

#include <cstdint>

#include "win/user.h"

constexpr const char* VDO_CONTROLLER_CLASS = "vdo_wind_class";
constexpr int VDO_CONTROLLER_KIND = 222;  // its kind in the window list
constexpr int VDO_BUTTON_COUNT = 9;
constexpr int VDO_BUTTON_WIDTH = 24, VDO_BUTTON_HEIGHT = 22, VDO_BUTTON_STEP = 23;
// The buttons (ids 1 to 9, left to right).
enum : int {
  VDO_FAST_REVERSE = 1,
  VDO_REVERSE,
  VDO_SLOW_REVERSE,
  VDO_FRAME_BACKWARD,
  VDO_PAUSE,
  VDO_FRAME_FORWARD,
  VDO_SLOW_MOTION,
  VDO_PLAY,
  VDO_FAST_FORWARD,
};
// The property editor's events that mark a direction.
constexpr int VDO_EVENT_FRAMES_CHANGED = 17;
constexpr int VDO_EVENT_TAKE_START = 27, VDO_EVENT_TAKE_END = 31;

// Opens the controller for a video icon, which becomes the current video
// icon (nothing when one is open or a class cannot be registered).
void vdo_show_controller(uint32_t icon);
// The same from the video icon's properties dialog, which counts as open
// from then on: without a system menu, centred 8 pixels below the dialog.
void vdo_show_controller_below(uint32_t icon, win::HWND properties);
void vdo_close_controller();
win::HWND vdo_controller();

// Runs a button's action (1 to 9) over the current frame range.
void vdo_controller_action(int button);
// In a window holding the nine buttons as items 1 to 9: only button n
// shows as on.
void video_mark_button(win::HWND window, int n);
// The direction the properties dialog shows for an icon after its event.
void video_mark_direction(win::HWND window, uint32_t icon, int event);
