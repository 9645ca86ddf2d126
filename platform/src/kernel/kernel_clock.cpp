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

uint64_t real_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t now_ms() {
  return g_virtual ? g_virtual_ms.load() : real_ms();
}

}  // namespace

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
  g_virtual_ms = ms;
  g_virtual = true;
}

void test::advance_tick(DWORD ms) {
  if (!g_virtual) {
    g_virtual_ms = real_ms();
    g_virtual = true;
  }
  g_virtual_ms += ms;
}

void test::use_real_clock() {
  g_virtual = false;
}

}  // namespace win
