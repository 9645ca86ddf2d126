// The layers every icon properties dialog passes its events through, in
// this order: the header (id, size, date, referenced by name, symbol,
// caption), the title (what follows a rename), the frame (look, placement
// memory, Help, picture box, resizing), then the node layer and the
// framework's default handling.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "win/gdi.h"
#include "win/types.h"

// The items every icon properties dialog template shares.
enum DlgPropItem : int {
  DPI_OK = 1,
  DPI_CANCEL = 2,
  DPI_HELP = 3,
  DPI_TITLE = 4,
  DPI_PICTURE = 5,
  DPI_LEFT_SEPARATOR = 6,
  DPI_RIGHT_SEPARATOR = 7,
  DPI_ID = 9,
  DPI_SIZE = 11,
  DPI_DATE = 13,
  DPI_REFERENCED = 15,
  DPI_SYMBOL = 16,
  DPI_PAGES = 500,
};

// Events the layers ask the dialog.
enum DlgPropEvent : int {
  DLGE_PRESENTATION_STATE = 28,  // data: the presentation state the dialog may change
  DLGE_DRAW_PICTURE = 59,        // data: the picture box's draw record, 2 pixels in
  DLGE_KEEPS_PRESENTATION = 62,  // non-zero: the presentation window stays open beside it
  DLGE_MOVES_SYMBOL = 63,        // non-zero: the symbol box moves down with resizing
};

int32_t dlgprop_header_event(int event, DialogEvent* record, const void* table);
int32_t dlgprop_event(int event, DialogEvent* record, const void* table);
int32_t dlgprop_frame_event(int event, DialogEvent* record, const void* table, int with_node);

// Whether the title changed while the properties dialog shown last was up.
bool dlgprop_title_changed();

// Draws the icon of a media file's type centred in the rectangle; nothing
// when the type has none.
void dlgprop_draw_file_icon(win::HDC dc, const char* path, const win::RECT& rect);
