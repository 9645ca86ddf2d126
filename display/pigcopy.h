// Picture copying: a stored picture re-recorded item by item into a fresh,
// compact one, redundant state items dropped and bitmap records stored again
// in the destination's file.
#pragma once

#include <cstdint>

#include "display/pigexec.h"

struct PigCopyContext {
  PigContext source;
  PigDrawState source_states[2];  // emitted, pending
  PigContext dest;
  PigDrawState dest_states[2];
  PigCallbackTable table;
};

// 0, 2 when there is no source picture, 4 when the recording cannot start.
// Callers may replace table entries before pig_copy_run.
int pig_copy_begin(PigCopyContext* copy, win::HGLOBAL source, int source_file, int dest_file);
int pig_copy_run(PigCopyContext* copy);
// The new picture (none when a write failed) with the source's bounds and
// origin rectangle, and the destination file.
PigPicture pig_copy_end(PigCopyContext* copy);

// The copy entries, callable one by one with the copy context's source
// context; each answers the recording operation's result.
int32_t pig_copy_mode(PigContext* source);
int32_t pig_copy_index_map(PigContext* source);
int32_t pig_copy_color_table(PigContext* source);
int32_t pig_copy_bitmap_record(PigContext* source);
int32_t pig_copy_bitmap(PigContext* source);
int32_t pig_copy_rect(PigContext* source);
int32_t pig_copy_line(PigContext* source);
int32_t pig_copy_oval(PigContext* source);
int32_t pig_copy_round_rect(PigContext* source);
int32_t pig_copy_arc(PigContext* source);
int32_t pig_copy_pie(PigContext* source);
int32_t pig_copy_polygon(PigContext* source);
int32_t pig_copy_text(PigContext* source);
int32_t pig_copy_ole(PigContext* source);
int32_t pig_copy_media(PigContext* source);
