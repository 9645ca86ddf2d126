// The bar window of a menu model: a child of the presentation window of
// class "QNV_MBAR_CLASS" that draws the top-level items itself and opens
// each pull-down with the system's pop-up tracking, moving to the next
// pull-down when the mouse reaches another title.
#pragma once

#include "win/gdi.h"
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
// The presentation window the bar shows in (null: none), and whether its
// height was made with room for a bar above the stage.
void smenu_set_window(win::HWND window, int holds_bar);
// Shows or hides the bar in that window: the stage's drawing origin moves
// below a bar that does not overlay it, the window grows by the bar as it
// appears and shrinks as it goes, and the bar window is attached (the
// model's) or detached. Before a window is given only the origin and the
// shown state change. 1 when the bar window is there afterwards.
int smenu_show(MenuModel* model, int shown, int overlay);
// Whether the bar is shown (1 until a piece says otherwise).
int smenu_is_shown();
// Asked first when the bar is clicked, with the top-level item under the
// mouse (0: none); an answer other than 0 takes the click.
using SmenuClickProc = int (*)(int number, void* data);
void smenu_set_click_handler(SmenuClickProc proc, void* data);
// The system item's picture, made as the bar first draws the item (null:
// none yet).
win::HBITMAP smenu_system_bitmap();
// Whether the engine is paused, asked as a pull-down opens (its items are
// then greyed); the engine's own state unless a test puts another in.
using SmenuPausedProc = int (*)();
void smenu_set_paused_proc(SmenuPausedProc proc);
// The top-level item whose pull-down is open (0: none).
int smenu_open_item();
