// Services of the stored text record that the picture recorder and the
// presentation engine call before the record is built; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/gdi.h"
#include "win/types.h"

// The frame of a stored text record as its header gives it.
struct StoredTextFrame {
  win::RECT layout;  // the layout rectangle
  int16_t border;
  int16_t scroll_adjust;  // the scroll state's view adjustment
  int16_t has_scroll;     // 1 when the object has a scroll state
};

// Reads the frame from a record of `size` bytes: 1, or 0 when the record is
// too short to hold its header.
int ed_stored_frame(const void* record, uint32_t size, StoredTextFrame* out);

// Draws a stored text record laid out in `r` on the device, its embedded
// expressions in the embedding mode, in the file of the icon: 0, or 4 when
// memory fails. Draws nothing until the stored text record is built.
int ed_stored_draw(win::HDC device, const void* record, uint32_t size, const win::RECT* r, uint32_t icon,
                   int embedding);

// Turns a stored text record between the byte orders in place (from_foreign:
// into this platform's order): 0. Leaves the record as it is until the
// stored text record is built.
int ed_stored_convert_order(void* record, uint32_t size, int from_foreign);
// A copy of a stored text record with its drawing mode and smoothing
// changed (each when its flag is set): 0 with the copy and its size, or
// null there when the record already had both; 11 for a record too short
// to hold its header, 4 when memory fails. Until text objects are packed
// and unpacked, the header's two fields are written in the copy directly.
int ed_stored_change_draw(const void* record, uint32_t size, int set_mode, int mode, int set_smoothing,
                          int smoothing, win::HGLOBAL* out, uint32_t* out_size);
// Gives the icon properties the rewriting of stored text records (start-up
// of the text objects).
void ed_stored_install_hooks();

// A new text object made from a stored text record in this platform's byte
// order: its rectangles, spacing, draw mode, colours, runs, ranges and
// characters (lines are laid out again; the style section is not read). The
// window becomes the object's. Null when the record's sections do not fit
// it, its positions pass the text or its runs do not ascend.
TextHandle ed_unpack(win::HGLOBAL record, int file, win::HWND window);
// The characters start..end with their runs and ranges packed into a new
// stored text record in the same form (no line or style section); null when
// memory fails.
win::HGLOBAL ed_pack_range(TextHandle object, int start, int end, int clipboard, uint32_t* size);
