// A handler that records the events it is sent, and a window to stand for a
// framework dialog, for the dialog framework's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgwin.h"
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

// Messages a parent window was sent or posted, for the controls' tests.
struct ParentMessage {
  win::UINT msg;
  win::WPARAM wp;
  win::LPARAM lp;
};

inline std::vector<ParentMessage>& parent_messages() {
  static std::vector<ParentMessage> seen;
  return seen;
}

inline win::LRESULT recording_parent_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_COMMAND || msg == win::WM_SYSCHAR || msg == win::WM_LBUTTONDOWN ||
      msg == win::WM_LBUTTONUP || msg == win::WM_MOUSEMOVE)
    parent_messages().push_back({msg, wp, lp});
  return win::DefWindowProcA(w, msg, wp, lp);
}

// A top-level window that records what its children tell it.
inline win::HWND make_recording_parent(int width, int height) {
  win::WNDCLASSA known{};
  if (!win::GetClassInfoA(win::HINSTANCE(), "DlgTestParent", &known)) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = recording_parent_proc;
    wc.lpszClassName = "DlgTestParent";
    win::RegisterClassA(&wc);
  }
  parent_messages().clear();
  return win::CreateWindowExA(0, "DlgTestParent", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, width, height,
                              win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
}

inline win::HWND make_item(const char* cls, win::HWND parent, int id, win::DWORD style, int x, int y,
                           int width, int height, const char* text = "") {
  return win::CreateWindowExA(0, cls, text, win::WS_CHILD | win::WS_VISIBLE | style, x, y, width, height,
                              parent, win::HMENU(static_cast<uint32_t>(id)), win::HINSTANCE(), nullptr);
}

// Runs every posted message.
inline void pump_posted() {
  win::MSG m;
  while (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageA(&m);
}

// A window of a class that keeps a framework dialog record for template
// `kind`, so that events reach that template's handler.
inline int& record_dialog_kind() {
  static int kind = 0;
  return kind;
}
inline win::LRESULT record_dialog_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
inline win::HWND make_record_dialog(int kind, int width, int height) {
  // Records are kept only for windows of the framework's class names.
  win::WNDCLASSA known{};
  if (win::GetClassInfoA(win::HINSTANCE(), DLG_CLASS, &known) && known.lpfnWndProc != record_dialog_proc)
    win::UnregisterClassA(DLG_CLASS, win::HINSTANCE());
  if (!win::GetClassInfoA(win::HINSTANCE(), DLG_CLASS, &known)) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = record_dialog_proc;
    wc.cbWndExtra = DLG_WINDOW_BYTES;
    wc.lpszClassName = DLG_CLASS;
    win::RegisterClassA(&wc);
  }
  record_dialog_kind() = kind;
  return win::CreateWindowExA(0, DLG_CLASS, "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, width, height,
                              win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
}
inline win::LRESULT record_dialog_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_NCCREATE && !dlg_record_create(w, record_dialog_kind())) return 0;
  if (msg == win::WM_NCDESTROY) dlg_record_release(w);
  return win::DefWindowProcA(w, msg, wp, lp);
}
