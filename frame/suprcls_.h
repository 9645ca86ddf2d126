// Superclassing a system control class with a chain of window procedures.
#pragma once

#include "win/user.h"

// Registers `new_class` as a copy of `base_class` (style, icon, cursor,
// background, menu) whose messages run through the listed procedures, last
// first, and end in the base class's procedure; the list ends with null.
// 1, or 0 when registration fails.
int sc_register_superclass(win::HINSTANCE instance, const char* new_class, const char* base_class, ...);
// Passes the message to the next procedure down the chain.
win::LRESULT sc_call_next(win::HWND window, win::UINT message, win::WPARAM wp, win::LPARAM lp);
