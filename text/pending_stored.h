// Services of the stored text record that the picture recorder calls before
// the text-layout work builds the record; see docs/placeholders.md.
#pragma once

#include <cstdint>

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
