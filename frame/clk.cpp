// The millisecond time base and elapsed-time timers.
#include "frame/clk.h"

#include <cstring>

#include "frame/fixed.h"
#include "win/kernel.h"

namespace {

using MillisFunction = win::DWORD (*)();

win::DWORD tick_count() {
  return win::GetTickCount();
}

// Every reading goes through this pointer, so clk_init can change the clock source for all timers
// at once. Before clk_init and after clk_shutdown it is the tick count.
MillisFunction g_millis = tick_count;
win::HMODULE g_winmm;

constexpr uint8_t kHold1 = 1;
constexpr uint8_t kHold2 = 2;

// A timer runs only while both hold bits and the pause flag are clear, so releasing one hold does
// not restart a timer that is also paused.
bool stopped(const ElapsedTimer* t) {
  return t->hold != 0 || t->paused != 0;
}

}  // namespace

void clk_init() {
  char path[262];
  win::UINT n = win::GetSystemDirectoryA(path, 240);
  // A result of 240 or more is the length needed, with no usable path in the buffer. The larger
  // array leaves room for the backslash and the library name.
  if (n == 0 || n >= 240) return;
  if (path[n - 1] != '\\') std::strcat(path, "\\");
  std::strcat(path, "WINMM.DLL");
  win::HMODULE lib = win::LoadLibraryA(path);
  if (!lib) return;  // the tick count serves instead
  win::FARPROC f = win::GetProcAddress(lib, "timeGetTime");
  if (!f) {
    win::FreeLibrary(lib);
    return;
  }
  g_winmm = lib;
  g_millis = reinterpret_cast<MillisFunction>(reinterpret_cast<void (*)()>(f));
}

void clk_shutdown() {
  // The pointer goes back first, because it may lead into the library that is freed next.
  g_millis = tick_count;
  if (g_winmm) win::FreeLibrary(g_winmm);
  g_winmm = win::HMODULE();
}

uint32_t clk_get_millis() {
  return g_millis();
}

uint32_t clk_timer_op(ElapsedTimer* timer, int operation) {
  uint32_t now = clk_get_millis();
  // A start ignores the former state and clears every hold, so it must not go through the
  // conversion below.
  if (operation == CLK_START) {
    timer->hold = 0;
    timer->paused = 0;
    timer->value = now;
    return now;
  }
  bool was = stopped(timer);
  switch (operation) {
    case CLK_RESUME:
      timer->paused = 0;
      break;
    case CLK_PAUSE:
      timer->paused = 1;
      break;
    case CLK_HOLD1:
      timer->hold |= kHold1;
      break;
    case CLK_RELEASE1:
      timer->hold &= static_cast<uint8_t>(~kHold1);
      break;
    case CLK_HOLD2:
      timer->hold |= kHold2;
      break;
    case CLK_RELEASE2:
      timer->hold &= static_cast<uint8_t>(~kHold2);
      break;
    default:
      break;
  }
  // Only a change between running and stopped converts the value. Started at 1000 and paused at
  // 1500, it holds 500; resumed at 2000, it becomes 1500, so at 2100 the elapsed time is 600.
  bool is = stopped(timer);
  if (was == is) return is ? 1 : 0;
  // Running to stopped freezes the elapsed time; stopped to running makes a
  // start that gives the same elapsed time.
  timer->value = now - timer->value;
  return timer->value;
}

// The unsigned difference stays right when the millisecond count wraps past 32 bits between start
// and reading.
uint32_t clk_elapsed(const ElapsedTimer* timer) {
  return stopped(timer) ? timer->value : clk_get_millis() - timer->value;
}

uint32_t clk_set_elapsed(ElapsedTimer* timer, uint32_t millis) {
  if (stopped(timer)) {
    timer->value = millis;
    return 0;
  }
  timer->value = clk_get_millis() - millis;
  return timer->value;
}

int32_t clk_elapsed_ratio(const ElapsedTimer* timer, uint32_t total) {
  if (total == 0) return 0x10000;
  uint32_t e = clk_elapsed(timer);
  // fx_div takes signed numbers, so larger values are divided in 64 bits here and the quotient is
  // capped.
  if (e > 0x7FFFFFFFu || total > 0x7FFFFFFFu) {
    uint64_t q = (static_cast<uint64_t>(e) << 16) / total;
    return q > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(q);
  }
  return fx_div(static_cast<int32_t>(e), static_cast<int32_t>(total));
}

int clk_cycles(const ElapsedTimer* timer, uint32_t period, int32_t scale, int32_t limit, int16_t* position) {
  uint32_t e = clk_elapsed(timer);
  int32_t n = 0;
  int32_t fraction = 0;
  if (period == 0) {
    n = 1;
  } else {
    // Whole runs of h periods are taken off first, so that the remaining
    // quotient fits the 16.16 range.
    auto h = static_cast<uint16_t>((period | 0x7FFF) / period);
    // With a period of 1000, h is 32 and c is 32000. An elapsed 70500 loses c twice, giving n = 64
    // and e = 6500; the quotient 6.5 then makes n 70 and the fraction 0x8000.
    uint32_t c = static_cast<uint32_t>(h) * period;
    while (c < e) {
      e -= c;
      n += h;
    }
    int64_t f = (static_cast<int64_t>(e) << 16) / period;
    if (f >= 0) {
      n += static_cast<int32_t>(f >> 16);
      fraction = static_cast<int32_t>(f & 0xFFFF);
    } else {
      n -= static_cast<int32_t>((-f) >> 16);
      fraction = -static_cast<int32_t>((-f) & 0xFFFF);
    }
  }
  // A limit of 0 means endless. Once the limit is reached, the position is left unwritten.
  if (limit != 0 && n >= limit) return 1;
  int64_t product = static_cast<int64_t>(scale) * fraction;
  // The magnitude is shifted so that negative scales round toward zero: -3 times one half gives
  // -1, where a plain shift would give -2.
  int64_t scaled = product < 0 ? -((-product) >> 16) : product >> 16;
  if (position) *position = static_cast<int16_t>(scaled);
  return 0;
}
