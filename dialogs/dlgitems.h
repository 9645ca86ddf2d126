// Helpers over a framework dialog's items.
#pragma once

#include "win/types.h"
#include "win/user.h"

// The tab control of the property dialogs.
constexpr int DLG_TAB_ITEM = 500;

// The page the dialog's tab control shows; 0 without one.
int dlg_current_page(win::HWND dialog);

// Whether a window is an edit item: of class edit, sedit or calcedit.
bool dlg_is_edit_class(win::HWND window);
// Whether the focus is an edit item among the dialog's children.
bool dlg_focus_is_edit(win::HWND dialog);
// Whether the dialog's remembered focus item still exists and is an edit.
bool dlg_focus_item_is_edit(win::HWND dialog);

// A window's rectangle in the main window's client coordinates (screen
// coordinates while there is no main window).
win::RECT dlg_item_rect_in_main(win::HWND window);
// Moves a window's top-left corner to a point in the main window's client
// coordinates, keeping its size.
void dlg_move_in_main(win::HWND window, int x, int y);
