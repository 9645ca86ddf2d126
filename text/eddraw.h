// Text drawing: the laid-out lines of a text object painted into its device
// context with each run's font and colour, raised and lowered runs, tab
// stops, justified lines and marked areas.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/edlayout.h"
#include "text/fontw.h"
#include "win/types.h"

// Flags of edc_draw_justified.
constexpr int EDC_DRAW_MORE = 0x01;       // more text follows on the line
constexpr int EDC_DRAW_JUSTIFY = 0x02;    // gaps receive their shares
constexpr int EDC_DRAW_UNDERLINE = 0x04;  // underline drawn by hand

// Draws the text within the clip rectangle (the layout rectangle when null).
void edc_draw(TextObject* record, const win::RECT* clip);
// Paints every marked area (range kind 6) in its colour.
void edc_draw_marked_ranges(TextObject* record);
// Sets the run style's colour and selects its font into the object's
// context; `previous` gets the font selected before and `font` the one made
// (to be deleted by the caller). Gives the underline-by-hand flag.
int edc_select_run_font(TextObject* record, int run, FontHandleRecord* previous, FontHandleRecord* font);
// Draws count characters word by word, blanks widened by their gap shares
// up to justify_end; gives the x after them.
int32_t edc_draw_justified(TextObject* record, int32_t x, int32_t baseline, int start, int count,
                           int justify_end, int run, int flags, EdcGapState* gaps);
