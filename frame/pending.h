// Services of this subsystem that later work builds (the window utilities
// and the presentation window placement), each doing the least its callers
// need until then; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

void wnd_main_on_create(win::HWND main_window);
void wnd_main_on_move(win::HWND main_window);
void wnd_main_on_size(win::HWND main_window, win::WPARAM wp, win::LPARAM lp);
void wnd_main_minmax(win::MINMAXINFO* info);
void wnd_restore_from_caption();
void wnd_center_presentation_if_shown();
