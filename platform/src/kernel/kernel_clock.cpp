// The millisecond tick (wrapping at 32 bits), the performance counter and
// Sleep, with a hand-driven clock for tests.
#include <time.h>

#include <atomic>
#include <cerrno>

#include "kernel/kernel_internal.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtual_ms{0};
// While the clock is driven the calendar moves with it: the calendar time
// (ns since 1970) shown when the driven tick read g_anchor_ms.
std::atomic<int64_t> g_anchor_ns{0};
std::atomic<uint64_t> g_anchor_ms{0};

uint64_t real_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t now_ms() {
  return g_virtual ? g_virtual_ms.load() : real_ms();
}

int64_t real_calendar_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t driven_calendar_ns() {
  const int64_t moved = static_cast<int64_t>(g_virtual_ms.load() - g_anchor_ms.load());
  return g_anchor_ns.load() + moved * 1000000;
}

// Keeps the calendar where it stands while the driven tick is set anew.
void anchor_calendar(uint64_t ms) {
  g_anchor_ns = g_virtual ? driven_calendar_ns() : real_calendar_ns();
  g_anchor_ms = ms;
}

}  // namespace

void calendar_now(timespec* out) {
  const int64_t ns = g_virtual ? driven_calendar_ns() : real_calendar_ns();
  out->tv_sec = static_cast<time_t>(ns / 1000000000);
  out->tv_nsec = static_cast<long>(ns % 1000000000);
}

DWORD GetTickCount() {
  return static_cast<DWORD>(now_ms() & 0xFFFFFFFFu);
}
ULONGLONG GetTickCount64() {
  return now_ms();
}
DWORD timeGetTime() {
  return GetTickCount();
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 10000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (g_virtual) {
    count->QuadPart = static_cast<LONGLONG>(g_virtual_ms.load() * 10000u);
    return TRUE;
  }
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  return TRUE;
}

bool clock_is_driven() {
  return g_virtual;
}

void Sleep(DWORD milliseconds) {
  if (g_virtual) {
    g_virtual_ms += milliseconds;
    return;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void test::set_tick(DWORD ms) {
  anchor_calendar(ms);
  g_virtual_ms = ms;
  g_virtual = true;
}

void test::advance_tick(DWORD ms) {
  if (!g_virtual) {
    const uint64_t now = real_ms();
    anchor_calendar(now);
    g_virtual_ms = now;
    g_virtual = true;
  }
  g_virtual_ms += ms;
}

void test::use_real_clock() {
  g_virtual = false;
}

}  // namespace win
