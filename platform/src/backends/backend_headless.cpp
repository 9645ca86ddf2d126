// The headless backend: surfaces only; input comes from tests.
#include "backends/backend.h"
#include "win/kernel.h"

namespace win::backend {

namespace {

bool start() {
  return true;
}
void stop() {}
void window_created(HWND) {}
void window_destroyed(HWND) {}
void window_changed(HWND, unsigned) {}
void present(HWND, const RECT&) {}

// Nothing arrives from a host: wait for a termination signal or the time.
// The time is slept through Sleep in short steps, so that a hand-driven
// clock moves on as well.
bool pump(DWORD timeout_ms) {
  if (timeout_ms == 0) return false;
  if (timeout_ms == 0xFFFFFFFFu) {
    wait_for_signal(timeout_ms);
    return true;
  }
  DWORD left = timeout_ms;
  while (left > 0) {
    DWORD step = left < 100 ? left : 100;
    Sleep(step);
    left -= step;
    if (signal_noted()) break;  // a termination request ends the wait early
  }
  return true;
}

std::vector<RECT> g_foreign;

bool foreign_window_at(POINT p) {
  for (const RECT& r : g_foreign) {
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
  }
  return false;
}

int message_box(HWND, const char*, const char*, UINT, int) {
  return 0;
}
void cursor_changed(HCURSOR, bool) {}

// The headless clipboard is the layer's own, so no host clipboard calls.
constexpr Ops kOps = {"headless", start,   stop,        window_created,    window_destroyed, window_changed,
                      present,    pump,    message_box, cursor_changed,    nullptr,          nullptr,
                      nullptr,    nullptr, nullptr,     foreign_window_at, nullptr};

}  // namespace

void headless_set_foreign_windows(const std::vector<RECT>& rects) {
  g_foreign = rects;
}

const Ops& headless_ops() {
  return kOps;
}

}  // namespace win::backend
