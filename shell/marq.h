// The marquee: the rubber-band rectangle of the selection by area, drawn by
// exclusive-or with a pattern of diagonal dashes so that drawing it twice
// erases it; the animated kind steps the pattern from a timed task, which
// makes the dashes crawl around the frame.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/user.h"

struct Marquee {
  win::HWND window;
  int32_t anchor_x, anchor_y, corner_x, corner_y;  // client coordinates
  int16_t phase;                                   // 0 to 7
  int32_t task;                                    // 0 when not animated
  uint32_t serial;                                 // ties it to its window
};

// The animation's period in milliseconds and the kind bits of its task.
constexpr int32_t MARQ_STEP_PERIOD = 83;
constexpr uint16_t MARQ_TASK_KIND = 1;

// A new marquee drawn at once; null when the window is no window or no
// memory is left.
Marquee* marq_create(win::HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Erased and freed.
void marq_destroy(Marquee* marquee);
// Moves the corner, drawing only the pixels that change.
void marq_resize(Marquee* marquee, int32_t x, int32_t y);

// The same, with a timed task stepping the pattern. The task ends by itself
// when the window goes, even while the marquee is not destroyed yet.
Marquee* marq_create_animated(win::HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void marq_destroy_animated(Marquee* marquee);
void marq_resize_animated(Marquee* marquee, int32_t x, int32_t y);

// One step of the animation: the dashes move by one pixel.
void marq_step(Marquee* marquee);

// The pattern's eight rows (bit 7 the leftmost pixel) of a pattern value at
// a phase: 0x7C7C the full pattern, 0x4242 the step.
constexpr uint16_t MARQ_FULL_PATTERN = 0x7C7C, MARQ_STEP_PATTERN = 0x4242;
void marq_pattern_rows(uint16_t value, int phase, uint8_t rows[8]);

// Whether the marquee still draws on its own window (not on one that was
// made later with the same handle).
bool marq_window_alive(const Marquee* marquee);
