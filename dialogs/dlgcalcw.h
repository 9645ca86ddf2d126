// The calculation window: a resizable editor of one icon's calculation,
// one window per icon, and the font every calculation window shows.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "store/node.h"
#include "win/kernel.h"

constexpr int DLGCALCW_DIALOG = 107;
constexpr int DLGCALCW_EDIT = 3;
// The window's place per icon: i16 0, then left, top, right, bottom in the
// main window's client terms.
constexpr int16_t DLGCALCW_PLACE_TAG = 53;
constexpr int DLGCALCW_MIN_WIDTH = 150, DLGCALCW_MIN_HEIGHT = 79;

// The calculation font's settings: the name (at most 31 characters) into
// `name` and the size, which is also answered.
int dlgcalc_get_font(char* name, int size_of_name, int* size);
// Writes the font name (when given) and size (when not 0) to the settings,
// and gives every open calculation window the new font.
void dlgcalc_set_font(const char* name, int size);
// A new block with the text of the icon's open calculation window; none
// when no window of that icon is open.
win::HGLOBAL dlgcalc_window_text(IconId icon);
// Open calculation windows (the font lives while there is one).
int dlgcalc_window_count();

int32_t dlgcalcw_event(int event, DialogEvent* record);
void dlgcalcw_register();
