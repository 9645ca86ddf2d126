// Picture playback: the walk over a picture's items that hands each item to
// the callback its opcode selects, the reading context, the state callbacks
// that keep the drawing state in step with the items, and the generic play
// context that callers with tables of their own embed.
#pragma once

#include <cstdint>

#include "display/pigapi.h"

// A callback finds its item through the context's current item (and its
// length); a result other than 0 ends the walk with that result.
using PigCallback = int32_t (*)(PigContext* context);

struct PigCallbackTable {
  PigCallback entry[256];
};

// The generic play context; callers add their own fields behind it and reach
// them from the context's address.
struct PigPlayContext {
  PigContext context;
  PigDrawState first;   // the context's emitted-state slot (not used when reading)
  PigDrawState second;  // the state the items set
  PigCallbackTable table;
};

// 0, or 2 when there is no picture. The header is not checked here.
int pig_open_reader(win::HGLOBAL picture, int file, PigContext* context);
int pig_play(PigContext* context, const PigCallbackTable* table, int limit);
// `convert`: the opcode and length fields are written back in the other
// order as the walk passes them; `from_foreign`: the picture is big-endian.
int pig_play_ex(PigContext* context, const PigCallbackTable* table, int limit, int convert, int from_foreign);

void pig_clear_state_table(PigCallbackTable* table);
// Clears the table and fills the state callbacks.
void pig_state_table(PigCallbackTable* table);

// Clears the play context, points the context at its two states (both at
// their defaults) and opens the picture; the caller then fills the table.
int pig_draw_begin(PigPlayContext* play, win::HGLOBAL picture, int file);
int pig_draw_run(PigPlayContext* play);
// Frees the state's colour table and the context's palette, and closes.
PigPicture pig_draw_end(PigPlayContext* play);

// Makes (when *table is none) or reuses a colour-table block and fills it
// from the current PIG_COLOR_TABLE item: 0, or 4 when memory fails.
int pig_item_color_table(PigContext* context, win::HGLOBAL* table);
