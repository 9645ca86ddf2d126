// Polling for user breaks, Escape and the mouse button; mouse event records;
// beeps.
#include "frame/utils_w.h"

namespace {

using namespace win;

UtHooks g_hooks;

bool key_down_now(UINT vk) {
  return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
}

void discard(UINT first, UINT last) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, first, last, PM_REMOVE)) {
  }
}

bool waiting(UINT first, UINT last) {
  MSG msg;
  return PeekMessageA(&msg, nullptr, first, last, PM_NOREMOVE) != 0;
}

}  // namespace

UtHooks& ut_hooks() {
  return g_hooks;
}

int ut_check_user_break() {
  if (!key_down_now(VK_CONTROL) || !key_down_now(VK_CANCEL)) return 0;
  discard(WM_KEYFIRST, WM_KEYLAST);
  discard(WM_MOUSEFIRST, WM_MOUSELAST);
  discard(WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK);
  return 1;
}

int ut_escape_pressed(HWND window) {
  MSG msg;
  if (!PeekMessageA(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) return 0;
  if (msg.wParam != VK_ESCAPE) return 0;
  PeekMessageA(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  return 1;
}

int ut_message_waiting() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) ? 1 : 0;
}

int ut_mouse_button_held() {
  if (!key_down_now(VK_LBUTTON)) return 0;
  if (waiting(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK)) return 0;
  if (waiting(WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK)) return 0;
  return 1;
}

void ut_cursor_pos(HWND window, POINT* out) {
  if (!out) return;
  GetCursorPos(out);
  ScreenToClient(window, out);
}

void ut_make_mouse_event(uintptr_t value, UINT message, WPARAM wp, LPARAM lp, MouseEvent* out) {
  if (!out) return;
  *out = MouseEvent{};
  out->value = value;
  out->x = static_cast<int16_t>(lp & 0xFFFF);
  out->y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  out->double_click = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
  out->shift = (wp & MK_SHIFT) != 0;
  out->ctrl = (wp & MK_CONTROL) != 0;
  out->alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  bool right_message = message >= WM_RBUTTONDOWN && message <= WM_RBUTTONDBLCLK;
  out->right_button = right_message || (wp & MK_RBUTTON) != 0;
  out->any_button = (wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
}

void ut_message_beep(UINT type) {
  if (g_hooks.stop_engine_sound) g_hooks.stop_engine_sound();
  MessageBeep(type);
}

void ut_beep() {
  ut_message_beep(0xFFFFFFFFu);
}
