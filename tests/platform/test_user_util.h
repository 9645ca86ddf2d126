// Shared pieces of the window-service tests: a fixture that starts from a
// fresh state with a hand-driven clock, and a window class whose procedure
// records every message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace user_test {

struct Rec {
  win::HWND hwnd;
  win::UINT msg;
  win::WPARAM wp;
  win::LPARAM lp;
};

// Every message the recording class's windows get, in order.
inline std::vector<Rec>& log() {
  static std::vector<Rec> l;
  return l;
}

// Answers a message before the default handling; true when answered.
using Hook = std::function<bool(win::HWND, win::UINT, win::WPARAM, win::LPARAM, win::LRESULT*)>;
inline Hook& hook() {
  static Hook h;
  return h;
}

inline win::LRESULT recording_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  log().push_back({w, msg, wp, lp});
  win::LRESULT r = 0;
  if (hook() && hook()(w, msg, wp, lp, &r)) return r;
  return win::DefWindowProcA(w, msg, wp, lp);
}

// The messages of `w` in the log (all windows when w is null), only those in
// `keep` when it is not empty.
inline std::vector<win::UINT> messages(win::HWND w = win::HWND(), std::vector<win::UINT> keep = {}) {
  std::vector<win::UINT> out;
  for (const Rec& r : log()) {
    if (w && r.hwnd != w) continue;
    if (!keep.empty() && std::find(keep.begin(), keep.end(), r.msg) == keep.end()) continue;
    out.push_back(r.msg);
  }
  return out;
}

inline std::vector<Rec> records(win::UINT msg, win::HWND w = win::HWND()) {
  std::vector<Rec> out;
  for (const Rec& r : log())
    if (r.msg == msg && (!w || r.hwnd == w)) out.push_back(r);
  return out;
}

constexpr const char* kClass = "RecordingClass";

inline bool register_recording_class(win::UINT style = win::CS_DBLCLKS, int wnd_extra = 0,
                                     win::HBRUSH background = win::HBRUSH()) {
  win::WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = recording_proc;
  wc.cbWndExtra = wnd_extra;
  wc.hbrBackground = background;
  wc.lpszClassName = kClass;
  return win::RegisterClassA(&wc) != 0;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    win::test::set_tick(100000);
    log().clear();
    hook() = nullptr;
    ASSERT_TRUE(register_recording_class());
  }
  void TearDown() override {
    hook() = nullptr;
    win::test::reset_user();
    win::test::use_real_clock();
    log().clear();
  }

  win::HWND top(const char* title = "Top", win::DWORD style = win::WS_OVERLAPPEDWINDOW, int x = 10,
                int y = 20, int cx = 300, int cy = 200) {
    return win::CreateWindowExA(0, kClass, title, style, x, y, cx, cy, win::HWND(), win::HMENU(),
                                win::HINSTANCE(), nullptr);
  }
  win::HWND child(win::HWND parent, win::UINT id, int x, int y, int cx, int cy,
                  win::DWORD style = win::WS_CHILD | win::WS_VISIBLE) {
    return win::CreateWindowExA(0, kClass, "", style, x, y, cx, cy, parent, win::child_id_menu(id),
                                win::HINSTANCE(), nullptr);
  }
};

}  // namespace user_test
