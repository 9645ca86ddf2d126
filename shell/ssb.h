// The custom scroll bar: a bar that is no window of its own but is drawn
// into its owner's picture and handled by the owner's mouse code; its
// range, position, geometry, drawing from bitmap strips, and the mouse
// tracking of arrows, rocker, page area and thumb with auto-repeat.
#pragma once

#include <cstdint>
#include <functional>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

using ScrollBar = win::HGLOBAL;
// Called after every change of the position (in position units); the flag
// is 1 at the end of a press and with a redrawing change, else 0.
using SsbCallback = void (*)(ScrollBar bar, int32_t position, int flag, intptr_t argument);

constexpr uint32_t SSB_STYLE_STANDARD = 0;
constexpr uint32_t SSB_STYLE_ROCKER = 1;

// Tracking parts and pressed arrows.
constexpr int SSB_TRACK_NONE = 0, SSB_TRACK_ARROWS = 1, SSB_TRACK_PAGE = 2, SSB_TRACK_THUMB = 3;
constexpr int SSB_PRESSED_LOWER = 1, SSB_PRESSED_UPPER = 2;

struct ScrollBarState {
  int32_t left, top, width, height;
  int32_t small_step;
  int32_t large_step;
  int32_t unit;
  int32_t last_line;
  int32_t page;
  int32_t position;
  int32_t maximum;
  int16_t tracking;
  int32_t repeat_time;
  int16_t pressed;
  win::HWND window;
  int32_t grab;
  int32_t speed;
  SsbCallback callback;
  intptr_t argument;
  ScrollBar self;
  int32_t thumb_shown;
  win::HGLOBAL text;  // the text object whose device context the bar draws into
  uint32_t style;
};

// A new bar (unit 1, thumb shown), or none when memory runs out.
ScrollBar ssb_create(win::HWND window, int left, int top, int width, int height, SsbCallback callback,
                     intptr_t argument, win::HGLOBAL text, uint32_t style);
void ssb_destroy(ScrollBar bar);
void ssb_set_range(ScrollBar bar, int32_t line_count, int32_t unit, int32_t page, int32_t small_step,
                   int32_t large_step);
// Position in lines (of `unit` position units); answers the old one.
int32_t ssb_set_pos(ScrollBar bar, int32_t lines, int redraw);
int32_t ssb_get_pos(ScrollBar bar);
// Position in position units (pixels for text).
int32_t ssb_offset(ScrollBar bar);
int32_t ssb_set_value(ScrollBar bar, int32_t value, int redraw);
void ssb_set_rect(ScrollBar bar, int left, int top, int width, int height);
void ssb_get_rect(ScrollBar bar, win::RECT* out);
void ssb_set_window(ScrollBar bar, win::HWND window);
void ssb_show_thumb(ScrollBar bar, int on);
void ssb_draw(ScrollBar bar, win::HDC dc);
// Black and grey drawing for printing.
void ssb_draw_plain(ScrollBar bar, win::HDC dc);
// A mouse press at a point of the bar's window (the bar's coordinates):
// 1 when the point lies on the bar, after the whole press was tracked up
// to the button's release.
int ssb_click(ScrollBar bar, int x, int y);
// The left button is down and no button-up message waits.
int ssb_mouse_held();
// The smallest height at which the arrows and a thumb fit.
int ssb_min_height();
// The program-wide style of new text-field bars (1 rocker).
void ssb_set_old_style(int on);
int ssb_old_style();
// Clears the program-wide state: the style choice and the tracking flag.
void ssb_reset();

// Track length, thumb offset and the parts' rectangles of a bar.
int32_t ssb_track_length(const ScrollBarState* s);
int32_t ssb_thumb_offset(const ScrollBarState* s);
win::RECT ssb_thumb_rect(const ScrollBarState* s);
win::RECT ssb_track_rect(const ScrollBarState* s);

// Called once per step of a tracking loop (for tests, which drive the
// clock and the mouse from it); empty by default.
void ssb_set_tracking_step(std::function<void()> step);
