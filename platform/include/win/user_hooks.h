// Window hooks of the program's one thread (mouse, keyboard, get-message,
// message filter, call-window-procedure) and window properties.
#pragma once

#include "win/types.h"

namespace win {

struct MSG;

enum : DWORD {
  ERROR_INVALID_HOOK_HANDLE = 1404,
  ERROR_INVALID_HOOK_FILTER = 1426,
  ERROR_GLOBAL_ONLY_HOOK = 1429,
};

struct HookTag {};
using HHOOK = Handle<HookTag>;
using HOOKPROC = LRESULT (*)(int code, WPARAM wp, LPARAM lp);

constexpr int WH_MSGFILTER = -1;
constexpr int WH_KEYBOARD = 2;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
constexpr int WH_SYSMSGFILTER = 6;
constexpr int WH_MOUSE = 7;

constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;

// The code of WH_MSGFILTER calls: where the message is being taken.
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MESSAGEBOX = 1;
constexpr int MSGF_MENU = 2;
constexpr int MSGF_SCROLLBAR = 5;
constexpr int MSGF_NEXTWINDOW = 6;

struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  uintptr_t dwExtraInfo;
};

// Only hooks of this thread exist (the thread argument is accepted as given;
// a module without a thread asks for a system-wide hook, which is refused
// with ERROR_GLOBAL_ONLY_HOOK for want of other programs' messages). The
// hook installed last is called first; each passes on with CallNextHookEx.
//   WH_KEYBOARD: (HC_ACTION or HC_NOREMOVE, virtual key, key lParam) as a key
//     message is taken from the queue; non-zero throws the message away.
//   WH_MOUSE: (HC_ACTION or HC_NOREMOVE, mouse message, MOUSEHOOKSTRUCT*);
//     non-zero throws the message away.
//   WH_GETMESSAGE: (HC_ACTION, PM_REMOVE or PM_NOREMOVE, MSG*) before
//     GetMessageA or PeekMessageA return the message, which the hook may
//     change.
//   WH_MSGFILTER: (MSGF_x, 0, MSG*) for each message of a menu or dialog
//     loop; non-zero means the hook handled it.
// Other kinds are refused with ERROR_INVALID_HOOK_FILTER.
WINAPI_EXPORT HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread);
WINAPI_EXPORT BOOL UnhookWindowsHookEx(HHOOK hook);
WINAPI_EXPORT LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp);
// Runs the WH_MSGFILTER chain; TRUE when a hook handled the message.
WINAPI_EXPORT BOOL CallMsgFilterA(MSG* msg, int code);
inline HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread) {
  return SetWindowsHookExA(kind, proc, module, thread);
}
inline BOOL CallMsgFilter(MSG* msg, int code) {
  return CallMsgFilterA(msg, code);
}
WINAPI_EXPORT DWORD GetCurrentThreadId();

// Window properties: named values kept with a window until it is destroyed.
// A name is a text (matched without regard to case) or an atom
// (MAKEINTATOM). SetPropA replaces a value kept under the same name.
WINAPI_EXPORT BOOL SetPropA(HWND w, LPCSTR name, HANDLE value);
WINAPI_EXPORT HANDLE GetPropA(HWND w, LPCSTR name);
// The value taken off, or null when there was none.
WINAPI_EXPORT HANDLE RemovePropA(HWND w, LPCSTR name);
using PROPENUMPROCA = BOOL (*)(HWND w, LPCSTR name, HANDLE value);
// The last value the procedure answered, -1 when the window has none.
WINAPI_EXPORT int EnumPropsA(HWND w, PROPENUMPROCA proc);
inline BOOL SetProp(HWND w, LPCSTR name, HANDLE value) {
  return SetPropA(w, name, value);
}
inline HANDLE GetProp(HWND w, LPCSTR name) {
  return GetPropA(w, name);
}
inline HANDLE RemoveProp(HWND w, LPCSTR name) {
  return RemovePropA(w, name);
}

}  // namespace win
