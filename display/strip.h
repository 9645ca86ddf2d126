// The scrolling text strip of the About box: a list of lines drawn once
// into an off-screen bitmap, framed in a rectangle of a window and scrolled
// upwards a pixel a step, over and over, until the user presses a key or
// clicks.
#pragma once

#include <cstdint>
#include <functional>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

using TextStrip = win::HGLOBAL;

struct StripState {
  win::RECT rect;  // in the window's client coordinates
  win::HWND window;
  win::HDC dc;  // off-screen, holding the strip's bitmap
  win::HBITMAP bitmap;
  win::HGDIOBJ old_bitmap;
  int32_t width;
  int32_t total_height;
  int32_t spacing_height;  // line height of standard font 9
  int32_t text_height;     // of standard font 10
  int16_t lines;
  int16_t text_lines;
};

constexpr int STRIP_SPACING_FONT = 9;
constexpr int STRIP_TEXT_FONT = 10;

// The line list: NUL-terminated strings one after another, ended by an
// empty one. Lines beginning with a space are spacing lines; a line
// beginning with "MMX" and the spacing lines after it are left out on a
// processor without MMX instructions.
TextStrip strip_create(win::HWND window, const win::RECT* rect, const char* lines);
void strip_draw_frame(win::HDC dc, TextStrip strip);
// Scrolls until a message other than key release, character, timer, mouse
// and non-client mouse moves and 280 arrives (it is consumed; a quit
// message is posted again). Waits `delay` milliseconds between steps.
void strip_scroll(win::HDC dc, TextStrip strip, uint32_t delay);
void strip_free(TextStrip strip);
StripState strip_state(TextStrip strip);
// Called once per scrolling step, with the step's number from 1 (tests
// post their messages from it).
void strip_set_step_hook(std::function<void(int step)> hook);
