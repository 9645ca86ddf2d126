// Small utilities: the user-break poll.
#include "frame/utils.h"

#include "win/user.h"
#include "win/user_messages.h"

int ut_check_user_break() {
  const bool control = (win::GetAsyncKeyState(win::VK_CONTROL) & 0x8000) != 0;
  const bool cancel = (win::GetAsyncKeyState(win::VK_CANCEL) & 0x8000) != 0;
  if (!control || !cancel) return 0;
  win::MSG msg;
  while (win::PeekMessageA(&msg, nullptr, win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE)) {
  }
  while (win::PeekMessageA(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE)) {
  }
  while (win::PeekMessageA(&msg, nullptr, win::WM_NCMOUSEMOVE, win::WM_NCMBUTTONDBLCLK, win::PM_REMOVE)) {
  }
  return 1;
}
