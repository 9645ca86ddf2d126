// Scrolling text and the small accessors of text objects: the scroll state
// and its bar, the bar's callback that moves the lines, revealing the
// caret, scrolling by lines and pages, and the rectangles, selection, text
// and flags other subsystems read and set.
#include "text/scroll.h"

#include <algorithm>
#include <cstring>

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "toolbox/pending.h"
#include "win/kernel.h"

using namespace win;

namespace {

// Locks an object for one call.
struct Locked {
  // r is null when the lock fails, so each method tests it or goes through ed_scroll_state, which
  // accepts null.
  explicit Locked(TextHandle h) : h_(h), r(static_cast<TextObject*>(GlobalLock(h))) {}
  ~Locked() {
    if (r) GlobalUnlock(h_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  TextHandle h_;
  TextObject* r;
};

// Keeps the object's lines, runs and text addressable for one scope. Scopes nest: ed_reveal_caret
// holds one while ed_line_at_y opens another on the same object.
struct Tables {
  explicit Tables(TextObject* r) : r_(r) { ed_lock_tables(r_); }
  ~Tables() { ed_unlock_tables(r_); }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  TextObject* r_;
};

// The object whose bar is being set up: its callback must not move the
// text to the bar's provisional position.
TextHandle g_setting_up{};

// Undoes the cast in ed_make_scrolling, which hands the handle's value to the bar as its callback
// argument.
TextHandle handle_of(intptr_t argument) {
  return TextHandle(static_cast<uint32_t>(argument));
}

// How far the lines stand above the layout rectangle.
int32_t scrolled_by(const TextObject* r) {
  // With the layout top at 100 and the display top at 60 the text is scrolled by 40. Adding this
  // to a line's top undoes the scrolling.
  return r->layout.top - r->display.top;
}

// The bar's callback: the lines follow the bar's new position.
void bar_moved(ScrollBar /*bar*/, int32_t p, int /*flag*/, intptr_t argument) {
  const TextHandle h = handle_of(argument);
  if (h == g_setting_up) return;
  Locked l(h);
  TextObject* r = l.r;
  TextScrollState* st = r ? ed_scroll_state(r) : nullptr;
  // An unchanged position ends here. A text that has a window needs a live one, but a text without
  // a window still scrolls.
  if (!st || p == st->position || (r->window && !ed_check_window(r))) return;
  // Going from position 20 to 50 gives 30, so the lines move up by 30. The lines shift by a
  // difference, so st->position must match where they stand and is updated after the loop.
  const int32_t delta = p - st->position;
  r->display.top = r->layout.top - p;
  // ED_OPEN_HEIGHT is a marker, not a coordinate, so it must not be shifted.
  if (r->display.bottom != ED_OPEN_HEIGHT) r->display.bottom = r->layout.bottom - p;
  {
    Tables t(r);
    // The loop includes entry line_count, which lies past the last line and whose top is the
    // bottom of the text.
    for (int i = 0; i <= r->line_count; ++i) {
      r->lines[i].top -= delta;
      r->lines[i].baseline -= delta;
    }
  }
  st->position = p;
  // The area takes in the bar and stops at the visible bottom, not at the bottom of the whole
  // text.
  const RECT area{r->layout.left, r->layout.top, r->layout.right + ED_SCROLL_BAR_WIDTH,
                  r->layout.bottom + st->adjustment};
  if (r->redraw) {
    const HDC lent = r->dc;  // drawing lends and clears its own context
    r->redraw(h, &area, r->redraw_context);
    r->dc = lent;
    return;
  }
  scr_invalidate_rect(&area, DOBJ_LAYER_2);
  // While the bar is being dragged the area is painted at once, so that the text keeps up with the
  // mouse.
  if (ssb_mouse_held()) scr_update();
}

// The visible height rounded to whole lines (content coordinates).
int32_t snap_to_lines(TextObject* r, int32_t height, bool up) {
  // The line tops are taken with the scrolling undone, so the result does not depend on the
  // current position. A text without lines keeps the height it was given.
  Tables t(r);
  const int n = r->line_count;
  if (n <= 0) return height;
  const int32_t off = scrolled_by(r);
  auto bottom_of = [&](int i) { return r->lines[i].top + off; };  // line i-1's bottom
  const int32_t wanted = r->layout.top + height;
  // Below the layout bottom there are no lines to snap to, so the height grows in steps of the
  // last line's height. With a layout from 0 to 100, a last line of 20 and a wanted height of 130,
  // the result is 140.
  if (wanted > r->layout.bottom) {
    const int32_t step = bottom_of(n) - bottom_of(n - 1);
    // A step of zero or less would keep the loop below from ending.
    if (step <= 0) return height;
    int32_t b = r->layout.bottom;
    while (b < wanted) b += step;
    return b - r->layout.top;
  }
  if (up) {
    // With line bottoms at 20, 40 and 60 and a height of 50, snapping up gives 60 and snapping
    // down gives 40. When no line qualifies, the height comes back as it was.
    for (int i = 1; i <= n; ++i)
      if (bottom_of(i) >= wanted) return bottom_of(i) - r->layout.top;
    return height;
  }
  for (int i = n; i >= 1; --i)
    if (bottom_of(i) <= wanted) return bottom_of(i) - r->layout.top;
  return height;
}

// The hidden pixels plus one make the count: an adjustment of -40 gives 41, while zero or a
// positive adjustment gives 1.
void set_bar_range(TextScrollState* st, int32_t visible) {
  const int32_t count = st->adjustment < 0 ? 1 - st->adjustment : 1;
  ssb_set_range(st->bar, count, 1, visible, ED_SCROLL_LINE_STEP, ED_SCROLL_PAGE_STEP);
}

// The bar stands one pixel out above and below the visible frame: a frame from 100 to 200 gives a
// bar from 99 to 201. A very low frame still gets the bar's minimum height.
void place_bar(const TextObject* r, const TextScrollState* st) {
  const int32_t height = r->layout.bottom + st->adjustment - r->layout.top + 2;
  ssb_set_rect(st->bar, r->layout.right, r->layout.top - 1, ED_SCROLL_BAR_WIDTH,
               std::max(height, static_cast<int32_t>(ssb_min_height())));
}

// Tells the bar alone; the lines and st->position follow in bar_moved. Changing the position here
// would make bar_moved take the move as already done.
void scroll_by(TextScrollState* st, int32_t distance) {
  if (distance) ssb_set_pos(st->bar, st->position + distance, 1);
}

// The end of the selection that is not the anchor. With 4 to 10 selected, an anchor at 10 gives 4
// and an anchor at 4 gives 10.
int moving_end(const TextObject* r) {
  return r->anchor_start != r->sel_start ? r->sel_start : r->sel_end;
}

}  // namespace

// Accepts a null record, so callers can pass the result of a failed lock straight in.
TextScrollState* ed_scroll_state(TextObject* r) {
  return r && r->scroll_block ? static_cast<TextScrollState*>(r->scroll) : nullptr;
}

RECT ed_visible_frame(const TextObject* r) {
  RECT f = r->layout;
  if (r->scroll_block) f.bottom += static_cast<const TextScrollState*>(r->scroll)->adjustment;
  return f;
}

void ed_refresh_scroll_range(TextObject* r, int32_t new_bottom) {
  TextScrollState* st = ed_scroll_state(r);
  if (!st || new_bottom == r->layout.bottom) return;
  // The visible height is taken before the layout bottom and the adjustment change, and it stays
  // the same. With the layout from 0 to 200 and adjustment -100, a new bottom of 260 makes the
  // adjustment -160 and the frame still ends at 100.
  const int32_t visible = r->layout.bottom + st->adjustment - r->layout.top;
  st->adjustment += r->layout.bottom - new_bottom;
  r->layout.bottom = new_bottom;
  set_bar_range(st, visible);
}

void ed_free_scroll_state(TextObject* r) {
  if (!r->scroll_block) return;
  // The bar is destroyed while the state that holds it is still locked; the block is unlocked and
  // freed after that. Clearing both fields makes a second call harmless.
  if (auto* st = static_cast<TextScrollState*>(r->scroll)) ssb_destroy(st->bar);
  GlobalUnlock(r->scroll_block);
  GlobalFree(r->scroll_block);
  r->scroll_block = HGLOBAL();
  r->scroll = nullptr;
}

int ed_make_scrolling(TextHandle h, int32_t visible_height, const EdStoredScroll* stored) {
  int32_t visible = visible_height;
  {
    Locked l(h);
    TextObject* r = l.r;
    if (!r) return 0;
    // An object that already has a state counts as made, and its visible height stays as it was.
    if (r->scroll_block) return 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TextScrollState));
    auto* st = block ? static_cast<TextScrollState*>(GlobalLock(block)) : nullptr;
    if (!st) {
      if (block) GlobalFree(block);
      return 0;
    }
    *st = TextScrollState{};
    if (stored) {
      st->adjustment = stored->adjustment;
      st->stored = stored->stored;
      st->position = stored->position;
      // The stored adjustment decides the height instead of the argument: a layout 300 high with
      // adjustment -200 shows 100.
      visible = stored->adjustment + (r->layout.bottom - r->layout.top);
    }
    const uint32_t style = ssb_old_style() ? SSB_STYLE_ROCKER : SSB_STYLE_STANDARD;
    st->bar = ssb_create(r->window, r->layout.right, r->layout.top - 1, ED_SCROLL_BAR_WIDTH, ssb_min_height(),
                         bar_moved, static_cast<intptr_t>(h.v), h, style);
    // The block is not yet attached to the object, so a failure here frees it and leaves the
    // object as it was.
    if (!st->bar) {
      GlobalUnlock(block);
      GlobalFree(block);
      return 0;
    }
    r->scroll_block = block;
    r->scroll = st;
  }
  // The state has to be attached by now, since this call does nothing without one. It works out
  // the adjustment and gives the bar its range and place.
  ed_set_visible_height(h, visible, 0, 0);
  return 1;
}

void ed_remove_scrolling(TextHandle h) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r || !r->scroll_block) return;
  ed_free_scroll_state(r);
  // The display rectangle goes back to its unscrolled place at the layout top; an open height
  // stays open.
  r->display.top = r->layout.top;
  if (r->display.bottom != ED_OPEN_HEIGHT) r->display.bottom = r->layout.bottom;
  // The lines stood where the scroll position put them.
  r->first_changed = ED_LAYOUT_ALL;
}

void ed_set_scroll_state(TextHandle h, int32_t visible_height, int on) {
  if (on)
    ed_make_scrolling(h, visible_height, nullptr);
  else
    ed_remove_scrolling(h);
}

// Sets the flag and asks for a full layout, but neither makes nor frees a scroll state. A text can
// thus be marked as scrolling and have no bar yet.
void ed_set_scrolling(TextHandle h, int on) {
  Locked l(h);
  if (!l.r) return;
  l.r->scrolling = on ? 1 : 0;
  l.r->first_changed = ED_LAYOUT_ALL;
}

int ed_is_scrolling(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->scrolling : 0;
}

// Turns a visible height into the adjustment and brings the bar into line with it. Does nothing
// for a text without a scroll state.
void ed_set_visible_height(TextHandle h, int32_t height, int snap, int snap_up) {
  Locked l(h);
  TextObject* r = l.r;
  TextScrollState* st = ed_scroll_state(r);
  if (!st) return;
  if (snap) height = snap_to_lines(r, height, snap_up != 0);
  // The minimum is applied after snapping, so a very small height may end between lines.
  height = std::max(height, static_cast<int32_t>(ssb_min_height()));
  // With the layout from 0 to 300 and a height of 100 the adjustment is -200.
  st->adjustment = r->layout.top + height - r->layout.bottom;
  const int32_t scrolled = scrolled_by(r);
  // A text that fits gets an empty range, so the bar cannot scroll it.
  g_setting_up = h;
  set_bar_range(st, height);
  // The guard is lifted before the bar gets its real position below, because bar_moved ignores
  // this object while it is set.
  g_setting_up = TextHandle();
  place_bar(r, st);
  if (scrolled > 0) {
    // The bar still stands at the top: bring it to the text's position.
    ssb_set_value(st->bar, scrolled, 0);
  } else {
    st->position = 0;  // the lines stand at the layout top
  }
  ssb_show_thumb(st->bar, edc_needs_scroll_bar(r));
}

void ed_place_scroll_bar(TextHandle h) {
  Locked l(h);
  if (TextScrollState* st = ed_scroll_state(l.r)) place_bar(l.r, st);
}

// Stores the adjustment, not a position in the text. The bar keeps its range and rectangle until
// another call refreshes them.
void ed_set_scroll_pos(TextHandle h, int32_t value) {
  Locked l(h);
  if (TextScrollState* st = ed_scroll_state(l.r)) st->adjustment = value;
}

int32_t ed_get_scroll_adjustment(TextHandle h) {
  Locked l(h);
  TextScrollState* st = ed_scroll_state(l.r);
  return st ? st->adjustment : 0;
}

// Counts the bar as soon as a scroll state exists, whatever the scrolling flag says;
// ed_scroll_bar_area looks at the flag too.
int32_t ed_scroll_bar_width(TextHandle h) {
  Locked l(h);
  return ed_scroll_state(l.r) ? ED_SCROLL_BAR_WIDTH : 0;
}

// The record must not be null. Without a negative adjustment nothing lies below the frame, so the
// lines need no check.
int edc_needs_scroll_bar(TextObject* r) {
  TextScrollState* st = ed_scroll_state(r);
  if (!r->scrolling || !st || st->adjustment >= 0) return 0;
  Tables t(r);
  // Undoing the scrolling gives the text's full bottom, so the answer is the same at each scroll
  // position. A text that ends exactly at the visible bottom counts as needing the bar.
  const int32_t text_bottom = r->lines[r->line_count].top + scrolled_by(r);
  return text_bottom < r->layout.bottom + st->adjustment ? 0 : 1;
}

int ed_needs_scroll_bar(TextHandle h) {
  Locked l(h);
  return l.r ? edc_needs_scroll_bar(l.r) : 0;
}

// A null handle gives 0 even when no text is active.
int ed_is_editor_text(TextHandle h) {
  return h && tb_active_text() == h ? 1 : 0;
}

// The text open in the editor counts as showing a bar before it has a state, so its width is
// reserved early. Other texts need both the flag and the state.
int ed_shows_scroll_bar(TextHandle h) {
  bool scrolling = false, state = false;
  {
    Locked l(h);
    if (!l.r) return 0;
    scrolling = l.r->scrolling != 0;
    state = l.r->scroll_block ? true : false;
  }
  return scrolling && (state || ed_is_editor_text(h)) ? 1 : 0;
}

int32_t ed_scroll_bar_area(TextHandle h) {
  return ed_shows_scroll_bar(h) ? ED_SCROLL_BAR_WIDTH : 0;
}

int ed_has_scroll_state(TextHandle h) {
  Locked l(h);
  return l.r && l.r->scrolling && l.r->scroll_block ? 1 : 0;
}

// Asks the bar for its offset instead of reading st->position, which holds what was last applied
// to the lines.
int32_t ed_scroll_position(TextHandle h) {
  Locked l(h);
  TextScrollState* st = ed_scroll_state(l.r);
  return st ? ssb_offset(st->bar) : 0;
}

void ed_scroll_to(TextHandle h, int32_t position, int redraw) {
  Locked l(h);
  if (TextScrollState* st = ed_scroll_state(l.r)) ssb_set_pos(st->bar, position, redraw);
}

void ed_draw_scroll_bar(TextHandle h, HDC dc) {
  Locked l(h);
  TextScrollState* st = ed_scroll_state(l.r);
  if (!st || !dc) return;
  // Replaces a window that is gone, for the bar as well, before the bar draws. The thumb is then
  // set again from the current lines.
  ed_check_window(l.r);
  ssb_show_thumb(st->bar, edc_needs_scroll_bar(l.r));
  ssb_draw(st->bar, dc);
}

int ed_scroll_bar_mouse(TextHandle h, HDC dc, int x, int y) {
  Locked l(h);
  TextObject* r = l.r;
  TextScrollState* st = ed_scroll_state(r);
  if (!st) return 0;
  ed_check_window(r);
  const HDC lent = r->dc;
  // A redraw started by the click finds the caller's context in the object; the former one is put
  // back before returning.
  if (dc) r->dc = dc;
  const int32_t before = st->position;
  const int hit = ssb_click(st->bar, x, y);
  // The click may already have moved the text through bar_moved, so comparing positions tells
  // whether and which way it went.
  if (hit && st->position != before) {
    // Whole lines at the edge the text moved towards.
    int32_t distance = 0;
    {
      Tables t(r);
      if (st->position < before) {
        const int li = ed_line_at_y(r, r->layout.top + 1);
        // After a move towards the start, the line cut by the top edge is brought in whole: with
        // the layout top at 100 and the line's top at 92, the distance is -8.
        if (li >= 0) distance = r->lines[li].top - r->layout.top;
      } else {
        const int32_t bottom = r->layout.bottom + st->adjustment;
        const int li = ed_line_at_y(r, bottom - 1);
        // After a move towards the end, the line cut by the bottom edge is brought in whole: with
        // the frame ending at 200 and the line at 212, the distance is 12.
        if (li >= 0) distance = r->lines[li + 1].top - bottom;
      }
    }
    scroll_by(st, distance);
  }
  r->dc = lent;
  return hit;
}

// Without a scroll state the rectangle comes back empty.
void ed_scroll_bar_rect(TextHandle h, RECT* out) {
  Locked l(h);
  TextScrollState* st = ed_scroll_state(l.r);
  if (!out) return;
  *out = RECT{};
  if (st) ssb_get_rect(st->bar, out);
}

ScrollBar ed_scroll_bar(TextHandle h) {
  Locked l(h);
  TextScrollState* st = ed_scroll_state(l.r);
  return st ? st->bar : ScrollBar();
}

// Leaves a request in the scroll state, which ed_reveal_caret clears; a text without a state drops
// it.
void ed_request_reveal(TextHandle h) {
  Locked l(h);
  if (TextScrollState* st = ed_scroll_state(l.r)) st->reveal = 1;
}

int ed_reveal_caret(TextHandle h) {
  Locked l(h);
  TextObject* r = l.r;
  TextScrollState* st = ed_scroll_state(r);
  if (!st) return 0;
  st->reveal = 0;
  RECT caret{};
  edc_char_to_point(r, moving_end(r), &caret, 1);
  const RECT frame = ed_visible_frame(r);
  // The caret's last row, not its exclusive bottom, which lies on the next line.
  int32_t y = caret.top;
  // A caret that reaches past the bottom is judged by its last row, so one half hidden there still
  // scrolls. In a frame from 100 to 200, a caret from 190 to 206 gives 205, which is outside.
  if (caret.bottom > frame.bottom)
    y = caret.bottom - 1;
  else if (caret.top >= frame.top && caret.top < frame.bottom)
    y = (caret.top + caret.bottom) / 2;
  if (y >= frame.top && y < frame.bottom) return 0;
  int li = 0;
  {
    Tables t(r);
    li = ed_line_at_y(r, y);
  }
  if (li < 0) return 0;
  ed_scroll_to_line(r, li);
  // The lines have moved, so the caret's place has to be worked out again.
  edc_update_caret(r);
  return 1;
}

void ed_visible_lines(TextObject* r, int* first, int* last) {
  Tables t(r);
  const int n = r->line_count;
  // When all lines begin above the frame, the last line stands for the first visible one; an empty
  // text gives 0.
  int f = std::max(n - 1, 0);
  for (int i = 0; i < n; ++i) {
    if (r->lines[i].top >= r->layout.top) {
      f = i;
      break;
    }
  }
  int32_t bottom = r->layout.bottom;
  if (TextScrollState* st = ed_scroll_state(r); st && st->adjustment < 0) bottom += st->adjustment;
  // The last line before the first one that reaches past the bottom: a
  // line ending exactly at the bottom shows whole.
  int l = std::max(n - 1, 0);
  for (int i = f; i + 1 < n; ++i) {
    if (r->lines[i + 2].top > bottom) {
      l = i;
      break;
    }
  }
  if (first) *first = f;
  if (last) *last = l;
}

void ed_scroll_to_line(TextObject* r, int line) {
  TextScrollState* st = ed_scroll_state(r);
  if (!st) return;
  int first = 0, last = 0;
  ed_visible_lines(r, &first, &last);
  int32_t distance = 0;
  {
    Tables t(r);
    line = std::clamp(line, 0, std::max(r->line_count - 1, 0));
    // A line above the frame is aligned with the first visible top, one below it with the last
    // visible bottom. If the last visible line ends at 100 and the wanted one at 140, the distance
    // is 40. A line already in view gives 0 and nothing moves.
    if (line < first)
      distance = r->lines[line].top - r->lines[first].top;
    else if (line > last)
      distance = r->lines[line + 1].top - r->lines[last + 1].top;
  }
  scroll_by(st, distance);
}

int ed_scroll_pages(TextObject* r, int pages) {
  TextScrollState* st = ed_scroll_state(r);
  if (!st) return r->sel_start;
  const int32_t visible = r->layout.bottom + st->adjustment - r->layout.top;
  // A negative count goes towards the start. The visible lines are looked up after this, because
  // the move changes their tops.
  scroll_by(st, pages * visible);
  int first = 0;
  ed_visible_lines(r, &first, nullptr);
  Tables t(r);
  return r->line_count > 0 ? r->lines[first].first : 0;
}

// Accessors.

HGLOBAL ed_copy_text_range(TextHandle h, int start, int end) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r) return HGLOBAL();
  // The start is clamped first and then bounds the end, so a reversed range becomes empty. With
  // length 10, a range of 8 to 3 gives a block holding just the terminating zero.
  start = std::clamp(start, 0, static_cast<int>(r->length));
  end = std::clamp(end, start, static_cast<int>(r->length));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(end - start + 1));
  auto* out = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!out) {
    if (block) GlobalFree(block);
    return HGLOBAL();
  }
  {
    Tables t(r);
    std::memcpy(out, r->text + start, static_cast<size_t>(end - start));
  }
  out[end - start] = 0;
  GlobalUnlock(block);
  // The caller owns the unlocked block and has to free it. A null handle means a missing object or
  // no memory, not an empty range.
  return block;
}

// Stores the rectangle without marking the layout as changed, unlike ed_set_display_rect.
void ed_set_layout_rect(TextHandle h, const RECT* rect) {
  Locked l(h);
  if (l.r && rect) l.r->layout = *rect;
}

void ed_get_layout_rect(TextHandle h, RECT* out) {
  Locked l(h);
  if (out) *out = l.r ? l.r->layout : RECT{};
}

void ed_get_display_rect(TextHandle h, RECT* out) {
  Locked l(h);
  if (out) *out = l.r ? l.r->display : RECT{};
}

void ed_set_display_rect(TextHandle h, const RECT* rect) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r || !rect) return;
  const RECT old = r->display;
  r->display = *rect;
  const bool same_width = rect->right - rect->left == old.right - old.left;
  const bool same_height = rect->bottom - rect->top == old.bottom - old.top || rect->bottom == ED_OPEN_HEIGHT;
  // With equal size and no change pending, the lines can be shifted instead of laid out again:
  // left 10 to 15 and top 20 to 18 record 5 and -2. A move that is still pending leads to a full
  // layout, so offsets are not added up.
  if (same_width && same_height && r->first_changed == ED_LAYOUT_NONE) {
    r->first_changed = ED_MOVE_PENDING;
    r->move_x = rect->left - old.left;
    r->move_y = rect->top - old.top;
  } else {
    r->first_changed = ED_LAYOUT_ALL;
  }
}

HDC ed_get_dc(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->dc : HDC();
}

int ed_get_border(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->border : 1;
}

void ed_set_border(TextHandle h, int border) {
  Locked l(h);
  // The limits keep the value within the 16-bit field and at least 1, which is also what
  // ed_get_border gives for a missing object.
  if (l.r) l.r->border = static_cast<int16_t>(std::clamp(border, 1, 32767));
}

void ed_outer_bounds(TextHandle h, RECT* out) {
  if (!out) return;
  // This width includes the bar reserved for the text open in the editor, while the bottom below
  // moves only when a scroll state exists.
  const int32_t area = ed_scroll_bar_area(h);
  Locked l(h);
  *out = RECT{};
  if (!l.r) return;
  *out = l.r->layout;
  // A border wider than 1 grows the bounds by one pixel on each side, however wide it is.
  if (l.r->border > 1) InflateRect(out, 1, 1);
  out->right += area;
  if (TextScrollState* st = ed_scroll_state(l.r)) out->bottom += st->adjustment;
}

namespace {

// Gives the paragraph at the start of the selection, also when the selection spans several. A
// missing object leaves all values zero.
ParagraphMetrics selection_paragraph(TextHandle h) {
  ParagraphMetrics pm{};
  Locked l(h);
  if (l.r) edc_para_metrics_at(l.r, l.r->sel_start, &pm);
  return pm;
}

}  // namespace

int ed_selection_alignment(TextHandle h) {
  return selection_paragraph(h).alignment;
}

int32_t ed_selection_indent(TextHandle h) {
  return selection_paragraph(h).first_indent;
}

int32_t ed_selection_left(TextHandle h) {
  return selection_paragraph(h).left_x;
}

int32_t ed_selection_right(TextHandle h) {
  return selection_paragraph(h).right_x;
}

int ed_is_active(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->active : 0;
}

// A range kept by a text that is not active does not count.
int ed_has_selection(TextHandle h) {
  Locked l(h);
  return l.r && l.r->active && l.r->sel_start != l.r->sel_end ? 1 : 0;
}

// Takes y in the scrolled coordinates of the line tops. Above the text gives the first line, below
// it the last, and a text without lines gives -1.
int ed_line_at_y(TextObject* r, int32_t y) {
  Tables t(r);
  const int n = r->line_count;
  if (n <= 0) return -1;
  if (y < r->lines[0].top) return 0;
  if (y >= r->lines[n].top) return n - 1;
  for (int i = 0; i < n; ++i)
    if (y >= r->lines[i].top && y < r->lines[i + 1].top) return i;
  return -1;
}

int ed_line_of_char(TextObject* r, int position) {
  RECT caret{};
  edc_char_to_point(r, position, &caret, 1);
  return ed_line_at_y(r, caret.top);
}

int ed_run_end(TextHandle h, int position) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r) return 0;
  Tables t(r);
  if (r->run_count <= 0) return r->length;
  const int run = edc_run_at(r, std::clamp(position, 0, static_cast<int>(r->length)));
  // The run ends one before the next run's start, while the last one ends at the text's length.
  // With runs starting at 0 and 5 and length 12, position 2 gives 4 and position 7 gives 12.
  return run + 1 < r->run_count ? r->runs[run + 1].start - 1 : r->length;
}

void ed_set_window(TextHandle h, HWND window) {
  Locked l(h);
  if (!l.r) return;
  l.r->window = window;
  if (TextScrollState* st = ed_scroll_state(l.r)) ssb_set_window(st->bar, window);
  // The context belonged to the former window, so it is dropped with it.
  l.r->dc = HDC();
}

bool ed_check_window(TextObject* r) {
  if (r->window && IsWindow(r->window)) return true;
  if (!r->window) return false;
  const HWND stand_in = scr_window();
  if (!stand_in || !IsWindow(stand_in)) return false;
  r->window = stand_in;
  if (TextScrollState* st = ed_scroll_state(r)) ssb_set_window(st->bar, stand_in);
  return true;
}

void ed_invalidate_layout(TextHandle h) {
  Locked l(h);
  if (l.r) l.r->first_changed = ED_LAYOUT_ALL;
}

void ed_get_content_rect(TextHandle h, RECT* out) {
  Locked l(h);
  if (!out) return;
  *out = RECT{};
  if (!l.r) return;
  *out = l.r->layout;
  if (TextScrollState* st = ed_scroll_state(l.r)) {
    out->right += ED_SCROLL_BAR_WIDTH;
    out->bottom += st->adjustment;
  }
}

// The inverse of ed_get_content_rect, using the current adjustment: with a scroll state and
// adjustment -200, a right edge of 116 and a bottom of 100 give a layout right of 100 and bottom
// of 300.
void ed_set_content_rect(TextHandle h, const RECT* rect) {
  Locked l(h);
  if (!l.r || !rect) return;
  l.r->layout = *rect;
  if (TextScrollState* st = ed_scroll_state(l.r)) {
    l.r->layout.right -= ED_SCROLL_BAR_WIDTH;
    l.r->layout.bottom -= st->adjustment;
  }
}

void ed_set_line_spacing(TextHandle h, int spacing) {
  Locked l(h);
  if (!l.r) return;
  l.r->line_spacing = static_cast<int16_t>(spacing);
  l.r->first_changed = ED_LAYOUT_ALL;
}

void ed_set_back_color(TextHandle h, int32_t colour) {
  Locked l(h);
  if (l.r) l.r->background = colour;
}

int32_t ed_get_back_color(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->background : 0;
}

void ed_set_redraw_callback(TextHandle h, EdRedrawCallback callback, void* context) {
  Locked l(h);
  if (!l.r) return;
  l.r->redraw = callback;
  l.r->redraw_context = context;
}

void ed_set_redraw_context(TextHandle h, void* context) {
  Locked l(h);
  // A context is taken only while a callback is set, since without one nothing here uses it.
  if (l.r && l.r->redraw) l.r->redraw_context = context;
}

// The record keeps the opposite flag, so both this and the setter invert it. A missing object
// gives 0.
int ed_uses_own_metrics(TextHandle h) {
  Locked l(h);
  return l.r && !l.r->foreign_metrics ? 1 : 0;
}

void ed_set_own_metrics(TextHandle h, int on) {
  Locked l(h);
  if (l.r) l.r->foreign_metrics = on ? 0 : 1;
}

int ed_can_edit(TextHandle /*object*/) {
  return 1;
}
