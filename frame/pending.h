// Services of this subsystem that later work builds (path objects and the
// file-system manager, window utilities, the GDI object cache, the system
// version), each doing the least its callers need until then; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

int cache_init(int entries);
void cache_shutdown();

int ut_has_v4_shell();
// Non-zero on the NT line of the operating system (the version word's top bit clear).
int ut_is_windows_nt();

win::HWND wnd_active_child();
void wnd_set_focus(win::HWND window);
void wnd_main_on_create(win::HWND main_window);
void wnd_main_on_move(win::HWND main_window);
void wnd_main_on_size(win::HWND main_window, win::WPARAM wp, win::LPARAM lp);
void wnd_main_minmax(win::MINMAXINFO* info);
void wnd_restore_from_caption();
void wnd_center_presentation_if_shown();

// The program's version text; with the processor word, the processor in
// parentheses, and " (2-byte)" in double-byte mode.
void ut_version_text(char* out, int size, int with_processor);
