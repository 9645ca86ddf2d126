// The animated busy cursor: frames 101 to 104 of the program's cursors, the
// first one 1500 milliseconds after a long operation starts, then one every
// 500 milliseconds.
#include "frame/waitcurs.h"

#include <cstdint>

#include "frame/str.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

constexpr uint32_t kFirstDelay = 1500;
constexpr uint32_t kFrameDelay = 500;
constexpr int kFrameBefore = 100;
constexpr int kFirstFrame = 101;
constexpr int kLastFrame = 104;

uint16_t g_depth = 0;
uint32_t g_due = 0;
int g_frame = kFrameBefore;

win::HCURSOR frame_cursor(int frame) {
  win::HCURSOR c = win::LoadCursorA(str_instance(), win::MAKEINTRESOURCE(static_cast<uintptr_t>(frame)));
  // Without the program's frames the system's busy cursor stands in.
  return c ? c : win::LoadCursorA(nullptr, win::IDC_WAIT);
}

}  // namespace

int waitcurs_begin() {
  if (++g_depth == 1) {
    g_due = win::GetTickCount() + kFirstDelay;
    g_frame = kFrameBefore;
  }
  return g_depth;
}

void waitcurs_step() {
  if (g_depth == 0) return;
  uint32_t now = win::GetTickCount();
  if (static_cast<int32_t>(now - g_due) < 0) return;
  g_due = now + kFrameDelay;
  g_frame = g_frame >= kLastFrame ? kFirstFrame : g_frame + 1;
  win::SetCursor(frame_cursor(g_frame));
}

void waitcurs_end() {
  if (g_depth == 0) return;
  if (--g_depth == 0) win::SetCursor(win::LoadCursorA(nullptr, win::IDC_ARROW));
}

int waitcurs_depth() {
  return g_depth;
}

int waitcurs_frame() {
  return g_frame;
}
