// The custom push button "custbutt": a push button whose face is drawn by
// the button library, with its number, on value, visual state and drawing
// option kept in the window's bytes.
#pragma once

#include "win/user.h"

constexpr const char* CUSTBUTT_CLASS = "custbutt";
// Window style bits of the class.
constexpr win::DWORD CUSTBUTT_CLICK_ON_PRESS = 0x1;
constexpr win::DWORD CUSTBUTT_MOUSE_NOTICES = 0x2;
// Requests (WM_USER + n).
constexpr win::UINT CBM_SET_NUMBER = win::WM_USER + 1;
constexpr win::UINT CBM_SET_ON = win::WM_USER + 2;
constexpr win::UINT CBM_GET_NUMBER = win::WM_USER + 3;
constexpr win::UINT CBM_GET_ON = win::WM_USER + 4;
constexpr win::UINT CBM_CLEAR_STATE = win::WM_USER + 5;
constexpr win::UINT CBM_SET_STATE = win::WM_USER + 6;
constexpr win::UINT CBM_SET_OPTION = win::WM_USER + 7;
constexpr win::UINT CBM_GET_OPTION = win::WM_USER + 8;
// Notices to the parent (the high word of WM_COMMAND's wParam).
constexpr int CBN_CLICK = 1, CBN_PRESS = 2, CBN_MOVE = 3, CBN_RELEASE = 4;

// Registers the class for the instance; 0 when it cannot be registered.
int custbutt_register(win::HINSTANCE instance);
// The visual state kept for a button (for tests and callers that draw it).
int custbutt_state(win::HWND button);
