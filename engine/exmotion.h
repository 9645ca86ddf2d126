// Motion arithmetic: the settings of a motion icon, the beyond-range
// rules, durations by time or rate, one step of a timed motion along its
// fractions, and the component step tempo.
#pragma once

#include <cstdint>

#include "frame/clk.h"

enum : int {
  EXM_DIRECT_TO_POINT = 0,
  EXM_PATH_TO_END = 1,
  EXM_PATH_TO_POINT = 2,
  EXM_DIRECT_TO_LINE = 3,
  EXM_DIRECT_TO_GRID = 4,
};
enum : int { EXM_WAIT = 0, EXM_CONCURRENT = 1, EXM_PERPETUAL = 2 };
enum : int { EXM_STOP_AT_ENDS = 0, EXM_LOOP = 1, EXM_GO_PAST_ENDS = 2 };

constexpr int32_t EXM_ONE = 0x10000;  // 16.16: the end of the path
constexpr uint32_t EXM_MAX_MS = 0x7FFFFFFFu;

struct ExMotionSettings {
  int type;
  int concurrency;  // 3 is read as perpetual
  int beyond;
  int rate;  // 1: the value is seconds per inch
};

// From the first two bytes of the motion icon's type-specific bits.
ExMotionSettings exm_settings(uint8_t byte0, uint8_t byte1);

// The rule applied to a 16.16 fraction: clamped to 0..1, wrapped into
// 0..1 by its low 16 bits, or kept.
int32_t exm_beyond_range(int32_t fraction, int rule);
// Where `value` lies between `base` and `end` as a 16.16 fraction under
// the rule (1.0 when base equals end). Values out of the 16.16 range
// saturate before the rule is applied.
int32_t exm_range_fraction(double value, double base, double end, int rule);

// Milliseconds from a real: clamped to 0..0x7FFFFFFF, not a number is 0.
uint32_t exm_clamp_ms(double ms);
// The duration of a motion: with `rate`, `value` seconds per inch (72
// pixels) over the distance between the fractions along a curve of
// `length` pixels; otherwise `value` seconds.
uint32_t exm_duration(double value, int rate, int32_t start, int32_t end, int32_t length);

// The timed part of a motion record.
struct ExMotionTiming {
  uint32_t duration;  // milliseconds
  ElapsedTimer timer;
  int32_t start;
  int32_t end;
  int32_t current;
  int32_t repeat;  // start over at the end
};

// Starts the timing from `start` to `end` over `duration` ms with the
// timer running from now.
void exm_start_timing(ExMotionTiming* t, uint32_t duration, int32_t start, int32_t end, int repeat);
// One step: stores and answers the current fraction; *done is set when a
// motion without repeat has reached its end fraction.
int32_t exm_step(ExMotionTiming* t, bool* done);
// A new duration for a running motion: the timer is rescaled so that the
// motion goes on from the fraction of time it has covered.
void exm_rescale(ExMotionTiming* t, uint32_t duration);

// The step tempo, read from GlobalTempo (steps per second): above 0 the
// period is 1000 / tempo ms (0xFFFFFFFF when that does not fit), else the
// tempo is off; the last step time is cleared.
void ex_read_tempo();
// Sets the tempo from a value as ex_read_tempo reads it.
void exm_set_tempo(double steps_per_second);
int exm_tempo_on();
uint32_t exm_tempo_period();
// True when the tempo is on and a period has passed since the last step
// at `now` (the step time is then noted).
bool exm_tempo_due(uint32_t now);
