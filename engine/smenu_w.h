// The bar window of a menu model: a child of the presentation window of
// class "QNV_MBAR_CLASS" that draws the top-level items itself and opens
// each pull-down with the system's pop-up tracking, moving to the next
// pull-down when the mouse reaches another title.
#pragma once

#include "win/user.h"

struct MenuModel;

constexpr char SMENU_BAR_CLASS[] = "QNV_MBAR_CLASS";
// A double click taken from the queue while a pull-down is open.
constexpr win::UINT SMENU_DOUBLE_CLICK = 0x464;

// The bar's height: the system's menu height and one.
int smenu_bar_height();
// Makes the bar window in the window and draws the model in it; the
// window shown before (if any) goes. Null when no window could be made.
win::HWND smenu_attach(MenuModel* model, win::HWND window);
void smenu_detach(MenuModel* model, win::HWND window);
// Draws the model again in the bar window it is attached to.
void smenu_redraw(MenuModel* model);
win::HWND smenu_bar_window();
// Whether the engine is paused, asked as a pull-down opens (its items are
// then greyed); the engine's own state unless a test puts another in.
using SmenuPausedProc = int (*)();
void smenu_set_paused_proc(SmenuPausedProc proc);
// The top-level item whose pull-down is open (0: none).
int smenu_open_item();
