// The icon palette: the strip of new-icon and flag cells with the colour
// chips at the left of the work area, and every drag of an icon between
// windows, which it runs through its own mouse capture: the drag cursors,
// the relink highlight while the mouse moves, and on release the drop
// decided by the class of the window under the mouse.
#pragma once

#include <cstdint>

#include "shell/cmdact.h"
#include "store/node.h"
#include "win/user.h"

constexpr const char* QNV_PAL_CLASS = "QNV_PAL_CLASS";
// The window classes a drop tells apart besides the map windows.
constexpr const char* QNV_CLIB_CLASS = "QNV_CLIB_CLASS";
constexpr const char* QNV_GDPAL_CLASS = "QNV_GDPAL_CLASS";
constexpr const char* QNV_WLIST = "QNV_WLIST";

constexpr int PAL_CELLS = 15;
constexpr int PAL_CHIPS = 6;
constexpr int PAL_WIDTH = 29;
constexpr int PAL_HEIGHT = 350;
constexpr int PAL_HEIGHT_CHIPS = 389;
constexpr int PAL_PICTURE = 38;
constexpr int PAL_CELL_START = 13, PAL_CELL_STOP = 14;
// Drag cells of existing icons with no palette cell of their own.
constexpr int PAL_CELL_SPRITE = 17, PAL_CELL_GUIDE = 18;
constexpr int PAL_MSG_INTO_ITSELF = 89;
constexpr int PAL_MSG_NO_MODEL = 20;
constexpr const char* PAL_FRAMEWORK_MODEL = "framewrk.q5d";

// pal_init (0 when a window cannot be made), pal_shutdown are declared with
// the start-up table's services in shell/pending.h.

void pal_show_palettes(bool show);
// The system palette changed: colours updated, picture dropped, repainted.
void pal_palette_changed();
void pal_redraw_flags();
bool pal_is_small_screen();
// The palette window (0) and the second one of short screens (1); 0 when
// not made.
win::HWND pal_window(int which);
bool pal_has_chips();

// Geometry: the cell under a client y (-1 none), its rectangle, the inner
// rectangle drawn over while its flag is placed, the chip under a point
// (-1 none; only while chips are shown) and a chip's square.
int pal_cell_at(int y);
win::RECT pal_cell_rect(int cell);
win::RECT pal_cell_inner_rect(int cell);
int pal_chip_at(int x, int y);
win::RECT pal_chip_rect(int chip);
constexpr win::RECT PAL_CHIP_AREA{3, 352, 25, 385};

// The cell an existing icon of a type is dragged as (-1 for types without
// one), the type a drag cell makes (0 for none: flags, sprites) and the
// tooltip string of a cell.
int pal_drag_cell_for_type(int type);
int16_t pal_type_for_cell(int cell);
int pal_cell_tip(int cell);

// Starts a drag of a cell: from the palette (icon 0), a map window or the
// library window.
void pal_begin_drag(win::HWND source, int cell, IconId icon);
bool pal_dragging();
// A mouse message of a source window that kept the capture itself (no
// palette window): true when the drag took it.
bool pal_drag_mouse(win::HWND window, uint32_t msg, int x, int y);
void pal_cancel_drag();

// The drag in progress, for the windows that track it and for tests.
struct PalDrag {
  int cell = -1;
  IconId icon = 0;
  win::HWND source{};
  int source_kind = 0;
  bool may_relink = false;
  IconId target = 0;  // the highlighted relink target
};
const PalDrag& pal_drag_state();
// Every drag started (cell and icon), for tests.
struct PalDragRecord {
  int tool = 0;
  IconId icon = 0;
};
const std::vector<PalDragRecord>& pal_drag_log();

// The steps of a drag, as the palette window's messages run them: the
// mouse moved during a drag (screen point) and the release.
void pal_track_target(win::POINT screen);
void pal_drop(win::POINT screen, bool control);
// The capture went elsewhere before the release: the drag ends as a drop
// outside every window.
void pal_capture_lost();

// What the palette calls outside itself, replaceable by tests.
struct PalHooks {
  int (*do_action)(EditAction* action) = nullptr;  // cmd_do_action
  int (*close_editor)() = nullptr;                 // the display editor's commit; 0 refuses
  // The library entry under a point of a library window (0 none).
  IconId (*library_entry_at)(win::HWND window, win::POINT point) = nullptr;
};
PalHooks& pal_hooks();
// Forgets the drag, the log and the once-per-run model message (tests).
void pal_reset();

win::LRESULT pal_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp);
