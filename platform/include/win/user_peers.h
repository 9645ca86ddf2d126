// Messages between running copies of the program: WM_COPYDATA, timed sends
// and the process of a window.
//
// Each running copy listens on a Unix-domain socket in a per-user folder of
// mode 0700 ($XDG_RUNTIME_DIR/q5w, else /tmp/q5w-UID; Q5W_RUNTIME_DIR names
// another). When /tmp/q5w-UID is not this user's alone (another user made
// it, or it is a link or open to others), the copy uses a private folder
// of its own instead, without peers, and says so through
// OutputDebugStringA. FindWindowA looks in the other copies when no window
// of this copy matches; the handle it gives then stands for the other
// copy's window and takes SendMessageA, SendMessageTimeoutA, PostMessageA,
// IsWindow and GetWindowThreadProcessId. Only messages whose parameters are
// values cross: WM_COPYDATA carries its block (sent only), messages from
// RegisterWindowMessageA cross by name (and arrive only where that name is
// registered), the file-open query WM_USER+12 carries its atom's text
// (sent only), the wizard's WM_USER+204 names a window of the sender, and
// the few system messages without pointers (WM_NULL, WM_CLOSE, WM_COMMAND,
// WM_SYSCOMMAND, WM_ACTIVATEAPP, WM_SHOWWINDOW, WM_ENABLE) cross as they
// stand; others are refused with ERROR_MESSAGE_SYNC_ONLY, and dropped when
// they arrive. Only peers of the same user are answered; a peer that is
// slow to send its whole request is dropped without holding up others.
// While a send waits for its answer, messages that other copies send here
// are delivered (nested replies).
#pragma once

#include "win/types.h"

namespace win {

enum : DWORD {
  ERROR_MESSAGE_SYNC_ONLY = 1159,
  ERROR_TIMEOUT = 1460,
};

struct COPYDATASTRUCT {
  uintptr_t dwData;
  DWORD cbData;
  void* lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
// Gives up at once when the receiver has not taken the message within the
// hung limit (at most the time-out).
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;

// The limit after which a receiver that takes no messages counts as hung.
constexpr UINT kHungLimitMs = 5000;

// Non-zero when the message was answered (the answer in *result); 0 with
// ERROR_TIMEOUT when the time ran out or the receiver was hung, or another
// error. For a window of this copy the message is sent directly.
WINAPI_EXPORT LRESULT SendMessageTimeoutA(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout_ms,
                                          uintptr_t* result);
inline LRESULT SendMessageTimeout(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout_ms,
                                  uintptr_t* result) {
  return SendMessageTimeoutA(w, msg, wp, lp, flags, timeout_ms, result);
}
// The thread of the window's program (its process id here, one thread per
// program); the process id into *pid.
WINAPI_EXPORT DWORD GetWindowThreadProcessId(HWND w, DWORD* pid);
WINAPI_EXPORT DWORD GetCurrentProcessId();

}  // namespace win
