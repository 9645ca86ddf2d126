// Hot text in the presentation window: text styles with interactivity
// ("Single Click", "Double Click", "Cursor Within"), their "Auto Highlight"
// tracked to the release, their cursors and "Navigate To" destinations, the
// click variables of every click on a text, and the highlight of the run-time
// search's matches in the texts shown.
#pragma once

#include <cstdint>

#include "text/ed.h"

struct DisplayObject;

// A style's interactivity.
enum : int {
  EX_HOT_SINGLE = 0,
  EX_HOT_DOUBLE = 1,
  EX_HOT_WITHIN = 2,
  EX_HOT_ANY = -1,
};

// The character under the point (window coordinates), or -1. With `style`
// the character's style; at the border between two runs the run whose
// interactivity is `wanted` is taken, and then its last character answered.
int16_t ex_text_hit(TextHandle text, int32_t x, int32_t y, int wanted, int* style);
// Display message 47: non-zero when the point is over interactive text; a
// style's own cursor goes to `cursor`. "Cursor Within" text is followed once
// until the cursor has left all such text.
int ex_text_cursor(DisplayObject* object, int32_t x, int32_t y, int* cursor);
// Display message 6: the click variables, then 1 when the click was taken
// by hot text of the click's kind.
int ex_text_click(DisplayObject* object, int32_t x, int32_t y, int double_click);
// Display messages 3 and 4 while "Auto Highlight" text is tracked.
void ex_text_track(DisplayObject* object, int32_t x, int32_t y);
void ex_text_release(DisplayObject* object, int32_t x, int32_t y);
// Around each pass of the cursor module.
void ex_cursor_pass_begin();
void ex_cursor_pass_end();
// Display message 48: shows (1) or removes (0) the run-time search's
// matches in the text; whether anything changed.
int ex_text_search_highlight(DisplayObject* object, int show);
// Back to nothing fired (start-up and tests).
void ex_hot_text_reset();
