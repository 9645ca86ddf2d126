// The text tool's services around the text objects of the display open for
// editing: where a new text box goes at a point, finding a text object by
// its id, wrapping an existing text into a new object, and laying every
// text out again.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "text/ed.h"
#include "win/types.h"

// A new text box starts this far inside the window's right edge, and is
// never narrower than the least width.
constexpr int32_t TB_TEXT_RIGHT_INSET = 36;
constexpr int32_t TB_TEXT_LEAST_WIDTH = 50;
// Its frame stands 5 left of and 8 above the point, 1000 high until the
// text is laid out; its lines run from the point to 5 inside the frame.
constexpr int32_t TB_TEXT_FRAME_LEFT = 5;
constexpr int32_t TB_TEXT_FRAME_TOP = 8;
constexpr int32_t TB_TEXT_FRAME_HEIGHT = 1000;
constexpr int32_t TB_TEXT_VIEW_INSET = 5;

struct TbTextFrame {
  win::RECT frame;  // the object's box
  win::RECT view;   // the text's own layout rectangle
};
// The frame and view of a new text box made at `at` in a presentation
// window whose client area ends at `window_right`.
TbTextFrame tb_new_text_frame(win::POINT at, int32_t window_right);

// The text object with that id in the edit list (also inside groups), or
// null; the edit list's block stays where it is while nothing is added.
DisplayObject* tb_find_text_object(uint32_t id);
// Wraps an existing text (an imported one; the object owns it then) into a
// new text object whose box is the text's layout rectangle laid out afresh,
// adds it selected and ends the undo step. Its id, or 0 (the text stays the
// caller's).
uint32_t tb_add_text_object(TextHandle text);
// Marks the layout of every text object of the edit list invalid (each is
// laid out again as the screen gathers what it redraws); when there was
// one, the display counts as changed and the window repaints. The editor
// hook hears of every call.
void tb_relayout_texts();
