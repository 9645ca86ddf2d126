// The system menu of the main window as a bitmap item at the left end of
// the menu bar, while the maximised main window has its caption covered by
// the presentation window.
#pragma once

#include "win/gdi.h"
#include "win/user.h"

// Makes the item's bitmap and a copy of the main window's system menu, and
// installs sysmenu_show with the window layer; 0 when one cannot be made.
int sysmenu_start();
int sysmenu_start_for(win::HWND window);
// Deletes the bitmap and the copied menu unless it is in the bar.
void sysmenu_stop();
// Inserts the item at position 0 of the bar (flag set) or takes it out.
void sysmenu_show(int flag);
int sysmenu_inserted();
// The bitmap's width while the item is in the bar, else 0.
int sysmenu_bitmap_width();
// A new picture of the item (the caller deletes it); null when the
// system has no close bitmap.
win::HBITMAP sysmenu_make_bitmap();
// Enables each entry of the given system menu by the main window's state.
void sysmenu_update_states(win::HMENU menu);
// The copied system menu (null before start).
win::HMENU sysmenu_popup();
