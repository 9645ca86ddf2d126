// A handler that records the events it is sent, and a window to stand for a
// framework dialog, for the dialog framework's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dialogs/dlgevent.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

struct SeenEvent {
  int event;
  DialogEvent record;
};

inline std::vector<SeenEvent>& seen_events() {
  static std::vector<SeenEvent> seen;
  return seen;
}

// What the recording handler answers, by event; unset events answer 0.
inline std::function<int32_t(int, DialogEvent*)>& recorded_answer() {
  static std::function<int32_t(int, DialogEvent*)> answer;
  return answer;
}

inline int32_t recording_handler(int event, DialogEvent* record) {
  seen_events().push_back({event, *record});
  return recorded_answer() ? recorded_answer()(event, record) : 0;
}

inline std::vector<int> seen_codes() {
  std::vector<int> codes;
  for (const SeenEvent& s : seen_events()) codes.push_back(s.event);
  return codes;
}

inline void reset_recording() {
  seen_events().clear();
  recorded_answer() = nullptr;
}

// A top-level window of the given size, standing in for a dialog.
inline win::HWND make_plain_window(int x, int y, int width, int height) {
  win::WNDCLASSA known{};
  if (!win::GetClassInfoA(win::HINSTANCE(), "DlgTestPlain", &known)) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "DlgTestPlain";
    win::RegisterClassA(&wc);
  }
  return win::CreateWindowExA(0, "DlgTestPlain", "", win::WS_POPUP | win::WS_VISIBLE, x, y, width, height,
                              win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
}
