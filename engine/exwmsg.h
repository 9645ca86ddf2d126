// The presentation window's messages as the engine sees them: the order in
// which the window's handlers may answer, the engine events they become
// (module notices, painting, queued keys, mouse routing, forwarded mouse
// messages of other windows), purging pending input, and the cover window
// laid over the stage while windows are rearranged.
#pragma once

#include <cstdint>

#include "win/user.h"

// The data kind of a forwarded mouse message and the message its sender
// is sent before the forwarding.
constexpr uintptr_t EXW_FORWARD_KIND = 1224;
constexpr uint32_t EXW_FORWARD_NOTICE = 1225;
constexpr uint32_t EXW_ACTIVATION = 0x0400 + 100;  // WM_USER+100

// A forwarded mouse message: little-endian {u16 message, u16 wparam, i32
// point in screen coordinates (x low 16 bits, y high), u32 the sending
// window}; the point is written back in client coordinates.
constexpr uint32_t EXW_FORWARD_SIZE = 12;

struct EngineMessage;
// Engine module 24: the presentation window's own notices of the engine's
// messages (it keeps no saved state).
int ex_presentation_module(EngineMessage* message);

win::LRESULT ex_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
// 1 when the engine handled the message (its answer in *result).
int ex_window_event(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result);
// The presentation window changed size: its client rectangle is read and
// WindowWidth and WindowHeight are noticed as changed.
void ex_window_resized(win::HWND window);
// Mouse messages (scene coordinates) to the click handling and triggers.
void ex_route_mouse(uint32_t msg, int32_t x, int32_t y);
// Removes pending mouse (flag 1) and keyboard (flag 2) messages.
void ex_purge_input(int flags);
int ex_window_is_active(win::HWND w);
// A blank popup over the window (null when its class cannot be had).
win::HWND ex_cover_window(win::HWND over);
