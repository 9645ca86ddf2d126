// Services several framework dialogs share: keeping a check button's state
// while it is disabled, hiding items off-screen, tooltips over items, click
// trackers on buttons, the double-byte dialog font, and owner-drawn items.
#pragma once

#include <cstdint>

#include "win/controls.h"
#include "win/types.h"
#include "win/user.h"

// Disabling unchecks a checked button and remembers it checked; enabling
// checks again a button remembered checked. Each change of the check is
// reported to the dialog as a click (event 10, notification 2). The button
// is enabled or disabled with it.
void dlg_keep_button_state(bool on, win::HWND dialog, int item, int* remembered);

// Hides an item by moving it to the mirrored negative coordinates, or shows
// it by moving it back, enabled only with both `show` and `enable`. An item
// already on the wanted side is not moved.
void dlg_hide_item_offscreen(win::HWND dialog, int item, bool show, bool enable, bool repaint);

// One entry of a dialog's tooltip table; the entry with string -1 ends it.
struct DlgTooltip {
  int32_t item;
  int16_t string;  // the tip's text in the string table
  int16_t value;
};
// A mouse move at (x, y) of the dialog's client area arms the tip of the
// first entry whose item holds the point; over none, the move goes to the
// tooltip manager. `leaving` ends the tip.
void dlg_item_tooltips(win::HWND dialog, const DlgTooltip* table, int x, int y, bool leaving);

// Click trackers: whether the left button went down on the Cancel button,
// the OK button or one given item since the tracker was installed (or
// cleared). Each keeps one item; installing again forgets the first.
void dlg_cancel_tracker_install(win::HWND dialog);
bool dlg_cancel_tracker_pressed();
void dlg_cancel_tracker_remove();
void dlg_ok_tracker_install(win::HWND dialog);
bool dlg_ok_tracker_pressed();
void dlg_ok_tracker_remove();
void dlg_item_tracker_install(win::HWND dialog, int item);
bool dlg_item_tracker_pressed();
void dlg_item_tracker_clear();
void dlg_item_tracker_remove();

// On a double-byte system other than Japanese, gives the dialog and every
// child the standard variable-pitch font at height -12.
void dlg_set_dbcs_font(win::HWND dialog);

// What a dialog is given to draw an owner-drawn item (event 10,
// notification 9).
struct DlgDrawRecord {
  int32_t position;  // 1-based entry; 0 for a button or an empty list
  int32_t selected;
  win::RECT rect;
  win::HDC dc;
  char text[256];  // the entry's text; empty when longer than 255
};
// The draw-item and measure-item messages of a framework dialog's items.
// The measure answer is the dialog's item height (0 leaves the control's).
void dlg_draw_owner_item(win::HWND dialog, const win::DRAWITEMSTRUCT* draw);
void dlg_measure_owner_item(win::HWND dialog, win::MEASUREITEMSTRUCT* measure);
