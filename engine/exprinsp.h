// The top-level window class "exprinsp" and the one window of it the
// program may have: registered on demand, brought forward or toggled by the
// authoring shell, destroyed at shut-down. Nothing creates a window of the
// class yet, and its procedure refuses creation.
#pragma once

#include "win/types.h"
#include "win/user.h"

constexpr const char* EXPRINSP_CLASS = "exprinsp";

// Registers the class unless it is: the class atom, or 1 when it existed.
win::ATOM exprinsp_register(win::HINSTANCE instance);
win::LRESULT exprinsp_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
// The authoring shell's request: the window forward, or the class
// registered when there is none.
void exprinsp_show(win::HINSTANCE instance);
// The command dispatcher's toggle: no window registers the class; the front
// window goes; another comes forward.
void exprinsp_toggle(win::HINSTANCE instance);
void exprinsp_reset();
// At shut-down: the window is destroyed when there is one.
void exprinsp_shutdown();
win::HWND exprinsp_window();
