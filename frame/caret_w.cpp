// The text caret: one for the program, in the window that last showed it.
#include "frame/caret_w.h"

#include "win/gdi_text.h"

namespace {

win::HWND g_window{};
win::POINT g_position{0, 0};

}  // namespace

void caret_show(win::HWND window, int x, int y, int width, int height) {
  if (!window || !win::CreateCaret(window, win::HBITMAP{}, width, height)) return;
  win::SetCaretPos(x, y);
  win::ShowCaret(window);
  g_window = window;
  g_position = win::POINT{x, y};
}

win::HWND caret_window() {
  if (g_window && !win::IsWindow(g_window)) g_window = win::HWND{};
  return g_window;
}

win::POINT caret_position() {
  return g_position;
}
