// The selector control "cussel": an area drawn by its parent dialog (through
// WM_DRAWITEM) that reports every mouse and key event to it.
#pragma once

#include "win/user.h"

constexpr const char* CUSSEL_CLASS = "cussel";
// Notice codes (the high word of WM_COMMAND's wParam).
constexpr int CSN_LBUTTONDOWN = 0x401, CSN_LBUTTONUP = 0x402, CSN_MOUSEMOVE = 0x403, CSN_KEY = 0x405,
              CSN_SETFOCUS = 0x407, CSN_KILLFOCUS = 0x408;
// The window bytes the parent reads while handling a notice: the lParam
// and the wParam of the input message.
constexpr int CUSSEL_LPARAM = 0, CUSSEL_WPARAM = 4;

int cussel_register(win::HINSTANCE instance);
