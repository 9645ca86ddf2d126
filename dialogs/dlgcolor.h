// The colour dialogs: a square grid of the screen palette's entries and a
// swatch of the chosen colour, shared by the modal colour picker and the
// piece's background and key colour dialogs.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "win/gdi.h"
#include "win/types.h"
#include "win/user.h"

// Template numbers: each pair has a small layout (4-bit screens) and a
// large one.
constexpr int DLGCOLOR_BACKGROUND_LARGE = 135, DLGCOLOR_BACKGROUND_SMALL = 136;
constexpr int DLGCOLOR_KEY_LARGE = 137, DLGCOLOR_KEY_SMALL = 138;
constexpr int DLGCOLOR_PICK_SMALL = 193, DLGCOLOR_PICK_LARGE = 194;

enum DlgColorItem : int {
  DLGCOLOR_GRID = 3,
  DLGCOLOR_SWATCH = 4,
};

// The template of a pair for the screen's depth: the small one at 4 bits
// per pixel, the large one at any other.
int dlgcolor_template_for_screen(int large, int small);

// Lays out the grid item (n by n cells, n 4 on a 4-bit screen, else 16),
// gives it the grid bitmap and its cells; 0 on screens of 3 bits or fewer
// and when the bitmap cannot be made.
// A grid that is only shown (no cell can be chosen) without `selectable`.
int dlgcolor_setup_grid(win::HWND dialog, int item, bool selectable = true);
// The grid bitmap made again for the palette now installed.
void dlgcolor_rebuild_grid(win::HWND dialog);
// The work area every dialog with a colour grid answers event 48 with.
int32_t dlgcolor_work_size();
// Selects the cell of the palette entry nearest to the colour (no cell
// with `none`) and paints the swatch.
void dlgcolor_select_color(win::HWND dialog, win::COLORREF colour, bool none);
// The selected cell's palette entry as RGB; white and false when no cell
// is selected.
bool dlgcolor_selected_color(win::HWND dialog, win::COLORREF* colour);
// Fills a rectangle with one colour (a palette index when it carries
// 0x01000000, else the nearest palette colour), outlined with the current
// pen unless `no_outline`.
void dlgcolor_fill_rect(win::HDC dc, win::COLORREF colour, const win::RECT& r, bool no_outline);

// The handlers of the three variants.
int32_t dlgcolor_pick_event(int event, DialogEvent* record);
int32_t dlgcolor_background_event(int event, DialogEvent* record);
int32_t dlgcolor_key_event(int event, DialogEvent* record);

// Runs the modal picker with the colour; on OK the chosen colour (white
// when no cell was chosen) is written back. The dialog's result: 1 OK,
// 2 Cancel, -1 when it could not open.
int dlgcolor_pick(win::COLORREF* colour);

void dlgcolor_register();
