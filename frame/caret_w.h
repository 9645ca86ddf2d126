// The text caret that the program shows in its windows.
#pragma once

#include "win/user.h"

// Creates a caret of that size in the window, places it at (x, y), shows it
// and remembers the window and the position.
void caret_show(win::HWND window, int x, int y, int width, int height);
// The window that shows the caret (null when none) and its position.
win::HWND caret_window();
win::POINT caret_position();
