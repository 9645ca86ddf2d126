// Countdown clocks (engine module 19): the countdown display object of an
// icon whose time runs (object 5, kind 7), its engine task (type 4) and the
// face that empties as the time passes.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "engine/xv.h"
#include "frame/clk.h"

constexpr int EX_CLOCK_OBJECT = 5;
constexpr uint32_t EX_CLOCK_KIND = 7;
constexpr int EX_CLOCK_SYMBOL = 51;
constexpr int EX_CLOCK_RADIUS = 11;

// Countdown flags.
enum : int16_t {
  EXCK_RESPONSE = 1 << 0,  // the countdown of a time-limit response
  EXCK_EXPIRED = 1 << 2,
};

// Seconds from an expression as milliseconds: 0 for zero, negative or
// not-a-number values, the largest 32-bit signed value beyond that range.
int32_t ex_seconds_to_millis(double seconds);
// The clock task's interval for a countdown: a 128th of it, at least 1 and
// at most 10000 milliseconds.
int32_t ex_clock_interval(uint32_t millis);

int ex_clock_module(EngineMessage* message);
void ex_start_countdown(uint32_t icon, uint32_t millis, int16_t shown, int16_t flag);
// Engine task type 4: an icon's countdown, or (1, 1) the inactivity time-out.
int ex_clock_tick(int32_t argument1, int32_t argument2);
int32_t ex_clock_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// What the time-limit checks read and change of an icon's countdown; false
// when the icon has none.
struct ExCountdown {
  ElapsedTimer timer{};
  uint32_t duration = 0;
  int16_t flags = 0;
  bool shown = false;
};
bool ex_countdown_get(uint32_t icon, ExCountdown* out);
bool ex_countdown_put(uint32_t icon, const ExCountdown& in);
// Re-arms the icon's clock task for the limit: an unchanged interval keeps
// the task there is.
void ex_clock_rearm(uint32_t icon, uint32_t millis, bool replace);
// The clock's face for the elapsed fraction (16.16): the pie's end points,
// or none when they share their x coordinate.
struct ExClockFace {
  bool full = false;  // the time is up: the whole face white
  bool pie = false;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
ExClockFace ex_clock_face(int32_t cx, int32_t cy, int32_t fraction);
