// The About box and the start-up splash: one window of class "QNAbout" run
// as a modal dialog (template 1100) showing the product's picture, the
// version text and, in the About box, credits that scroll upward.
#pragma once

#include <cstdint>
#include <vector>

#include "win/user.h"

constexpr int ABOUT_TEMPLATE = 1100;
constexpr int ABOUT_LAYOUT_TYPE = 261, ABOUT_LAYOUT_NAME = 261;
constexpr int ABOUT_BITMAP_256 = 2, ABOUT_BITMAP_16 = 4;
constexpr uint32_t ABOUT_TIMER_PERIOD = 3000, ABOUT_SCROLL_PAUSE = 50;

// The layout resource as this system reads it.
struct AboutLayout {
  int width = 0, height = 0;
  win::POINT fill{};
  win::POINT version{};
  win::RECT text{};
  win::RECT credits{};
  int splash_seconds = 0;
  const char* credit_lines = nullptr;  // NUL-ended lines, the last one empty
  uint32_t credit_bytes = 0;
};
// Reads the layout from the resource bytes; false when they are too short.
bool about_parse_layout(const void* data, uint32_t size, AboutLayout* out);

// Shows the box (splash set: the start-up splash) and returns when it
// closes. A failure to run it sounds the beep.
void about_show(int splash);
// Registers the window class when needed; false when it cannot be (beep).
bool about_register_class();
// The window procedure (exposed for tests, which run the box modelessly).
win::LRESULT about_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp);
// The box's next creation is the splash (set before creating it).
void about_set_next_splash(int splash);
// How far the credits have scrolled (pixels, from the start) in the box
// that is open; -1 when none scrolls.
int about_scroll_offset();
// The splash flags of the boxes shown, in order (tests); and clearing it.
const std::vector<int>& about_show_log();
void about_show_log_clear();
// The open box (null when none).
win::HWND about_window();
