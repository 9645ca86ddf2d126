// Motion arithmetic and the step tempo: settings, beyond-range rules,
// durations, timed steps and rescaling.
#include "engine/exmotion.h"

#include <cmath>

#include "expr/sysvar.h"

// Turns a motion's settings and expression values into 16.16 fractions and millisecond durations,
// then advances them against a clock. A caller works out a fraction and a duration, starts an
// ExMotionTiming and calls exm_step until it reports done; exm_rescale may change the duration on
// the way. That timing lives in the caller's record, while the step tempo is kept in file-wide
// variables that exm_set_tempo resets.
ExMotionSettings exm_settings(uint8_t byte0, uint8_t byte1) {
  ExMotionSettings s;
  s.type = (byte0 >> 4) & 0xF;
  s.concurrency = (byte0 >> 2) & 3;
  if (s.concurrency == 3) s.concurrency = EXM_PERPETUAL;
  s.beyond = byte0 & 3;
  s.rate = (byte1 >> 7) & 1;
  return s;
}

int32_t exm_beyond_range(int32_t fraction, int rule) {
  switch (rule) {
    case EXM_STOP_AT_ENDS:
      if (fraction < 0) return 0;
      return fraction > EXM_ONE ? EXM_ONE : fraction;
    case EXM_LOOP:
      // The low 16 bits are the position within one pass (for a negative
      // value too: -0.25 becomes 0.75).
      return fraction & 0xFFFF;
    default:
      return fraction;
  }
}

int32_t exm_range_fraction(double value, double base, double end, int rule) {
  double f = 1.0;
  // Equal ends keep 1.0 and avoid a division by zero; under EXM_LOOP that 1.0 then wraps to 0.
  // Value 15 between 10 and 20 gives 0.5, stored as 0x8000.
  if (end != base) f = (value - base) / (end - base);
  int32_t fixed;
  if (std::isnan(f))
    fixed = 0;
  else if (f * EXM_ONE >= 2147483647.0)
    fixed = 0x7FFFFFFF;
  else if (f * EXM_ONE <= -2147483648.0)
    fixed = INT32_MIN;
  else
    fixed = static_cast<int32_t>(std::lround(f * EXM_ONE));
  return exm_beyond_range(fixed, rule);
}

uint32_t exm_clamp_ms(double ms) {
  if (!(ms > 0)) return 0;  // also not a number
  if (ms >= static_cast<double>(EXM_MAX_MS)) return EXM_MAX_MS;
  return static_cast<uint32_t>(ms);
}

uint32_t exm_duration(double value, int rate, int32_t start, int32_t end, int32_t length) {
  if (!rate) return exm_clamp_ms(value * 1000.0);
  // The distance in 16.16 pixels, then whole pixels as a real.
  const double span = (static_cast<double>(end) - start) / EXM_ONE;
  // The absolute value makes a backward motion take as long as a forward one. Half of a 144 pixel
  // curve at 2 seconds per inch is 72 pixels, so 2000 ms.
  const double d = std::fabs(span * length);
  return exm_clamp_ms(value * d * 1000.0 / 72.0);
}

void exm_start_timing(ExMotionTiming* t, uint32_t duration, int32_t start, int32_t end, int repeat) {
  t->duration = duration;
  t->start = start;
  t->end = end;
  t->current = start;
  t->repeat = repeat;
  t->timer = ElapsedTimer{};
  clk_timer_op(&t->timer, CLK_START);
}

int32_t exm_step(ExMotionTiming* t, bool* done) {
  *done = false;
  const uint64_t elapsed = clk_elapsed(&t->timer);
  // elapsed / duration in 16.16, in 64 bits: long motions do not wrap.
  uint64_t f = t->duration ? (elapsed << 16) / t->duration : EXM_ONE;
  int32_t now;
  if (f >= static_cast<uint64_t>(EXM_ONE)) {
    now = t->end;
    if (t->repeat) {
      clk_timer_op(&t->timer, CLK_START);
      // A first pass may begin partway along, but later passes run from 0. This step still answers
      // the end fraction.
      t->start = 0;
    } else {
      *done = true;
    }
  } else {
    const int64_t span = static_cast<int64_t>(t->end) - t->start;
    now = static_cast<int32_t>(t->start + ((span * static_cast<int64_t>(f)) >> 16));
  }
  t->current = now;
  return now;
}

void exm_rescale(ExMotionTiming* t, uint32_t duration) {
  const uint64_t elapsed = clk_elapsed(&t->timer);
  uint64_t covered = t->duration ? (elapsed << 16) / t->duration : EXM_ONE;
  if (covered > static_cast<uint64_t>(EXM_ONE)) covered = EXM_ONE;
  const uint64_t moved = (covered * duration) >> 16;
  // With 500 of 1000 ms gone and a new duration of 4000, the timer is set to 2000, so the motion
  // does not jump.
  clk_set_elapsed(&t->timer, static_cast<uint32_t>(moved));
  t->duration = duration;
}

namespace {
int g_tempo_on = 0;
uint32_t g_tempo_period = 0;
uint32_t g_last_step = 0;
bool g_stepped = false;
}  // namespace

void exm_set_tempo(double tempo) {
  g_last_step = 0;
  g_stepped = false;
  if (!(tempo > 0)) {
    g_tempo_on = 0;
    g_tempo_period = 0;
    return;
  }
  g_tempo_on = 1;
  const double period = 1000.0 / tempo;
  g_tempo_period = period >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(period);
}

void ex_read_tempo() {
  exm_set_tempo(sysvar_real(SV_GLOBAL_TEMPO - SV_FIRST, 0));
}

int exm_tempo_on() {
  return g_tempo_on;
}
uint32_t exm_tempo_period() {
  return g_tempo_period;
}

bool exm_tempo_due(uint32_t now) {
  if (!g_tempo_on) return false;
  // Unsigned subtraction stays right when the millisecond clock wraps. Without g_stepped the first
  // call after a tempo change could be refused.
  if (g_stepped && now - g_last_step < g_tempo_period) return false;
  g_stepped = true;
  g_last_step = now;
  return true;
}
