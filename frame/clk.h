// The program's millisecond time base and the elapsed-time timers that can be
// paused and held.
#pragma once

#include <cstdint>

struct ElapsedTimer {
  uint32_t value;  // start time while running, elapsed milliseconds while stopped
  uint8_t hold;    // hold bits 1 and 2
  uint8_t paused;
};

// clk_timer_op operations.
enum : int {
  CLK_START = 0,
  CLK_RESUME = 1,
  CLK_PAUSE = 2,
  CLK_HOLD1 = 3,
  CLK_RELEASE1 = 4,
  CLK_HOLD2 = 5,
  CLK_RELEASE2 = 6,
};

void clk_init();
void clk_shutdown();
uint32_t clk_get_millis();
uint32_t clk_timer_op(ElapsedTimer* timer, int operation);
uint32_t clk_elapsed(const ElapsedTimer* timer);
uint32_t clk_set_elapsed(ElapsedTimer* timer, uint32_t millis);
int32_t clk_elapsed_ratio(const ElapsedTimer* timer, uint32_t total);
int clk_cycles(const ElapsedTimer* timer, uint32_t period, int32_t scale, int32_t limit, int16_t* position);
