// A parent window that records the WM_COMMAND notices it is sent or
// posted, for the custom controls' tests.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/cusbit.h"
#include "shell/cussel.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "win/dialogs.h"
#include "win/kernel.h"
#include "win/user_testing.h"

struct Notice {
  int code;
  int id;
  win::HWND control;
  bool operator==(const Notice&) const = default;
};

inline std::vector<Notice>& notices() {
  static std::vector<Notice> n;
  return n;
}

inline win::LRESULT notice_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_COMMAND) {
    notices().push_back({win::HIWORD(static_cast<win::DWORD>(wp)), win::LOWORD(static_cast<win::DWORD>(wp)),
                         win::HWND(static_cast<uint32_t>(lp))});
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

// Resets the layer, registers the controls and makes a recording parent.
inline win::HWND make_recording_parent() {
  win::test::reset_user();
  notices().clear();
  win::HINSTANCE instance = win::GetModuleHandleA(nullptr);
  custbutt_register(instance);
  custtab_register(instance);
  cusbit_register(instance);
  cussel_register(instance);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = notice_proc;
  wc.lpszClassName = "NoticeParent";
  win::RegisterClassA(&wc);
  return win::CreateWindowExA(0, "NoticeParent", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 400, 300,
                              win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
}

// Delivers the notices posted so far.
inline void deliver_posted() {
  win::test::pump_messages();
}

inline win::LPARAM at(int x, int y) {
  return win::MAKELPARAM(static_cast<win::WORD>(x), static_cast<win::WORD>(y));
}
