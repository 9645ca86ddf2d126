// Caret, selection and keys of a text object: the highlight inverted
// between two positions, the system caret placed at the selection, mouse
// and keyboard selection, the editing keys and word boundaries.
#include "text/edcaret.h"

#include <algorithm>
#include <cstring>

#include "frame/str.h"
#include "text/edbreak.h"
#include "text/edclip.h"
#include "text/edlayout.h"
#include "text/edstycmd.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "win/gdi_region.h"
#include "win/gdi_text.h"

using namespace win;

namespace {

// The program-wide owner of the system caret and its last position.
struct CaretOwner {
  // Null while no caret exists; destroy_caret resets it together with the position.
  HWND window{};
  POINT pos{};
};
// Windows keeps one caret for a thread's windows, so one record serves all text objects.
CaretOwner g_caret;

// Callers clear the object's own caret_shown, which is not known here.
void destroy_caret() {
  DestroyCaret();
  g_caret = CaretOwner{};
}

// Locks the object and lends it a device context for one operation.
class Lent {
 public:
  // When the lock fails r is null, and each user must test it before going on. A null dc leaves
  // the object with the context it already has.
  Lent(TextHandle h, HDC dc) : h_(h), r(static_cast<TextObject*>(GlobalLock(h))) {
    if (!r) return;
    saved_ = r->dc;
    r->dc = dc ? dc : saved_;
  }
  ~Lent() {
    if (!r) return;
    // Put back before the unlock, since the record must not be touched afterwards. Nested lends
    // unwind in reverse order, so each restores what it found.
    r->dc = saved_;
    GlobalUnlock(h_);
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

 private:
  TextHandle h_;
  HDC saved_{};

 public:
  TextObject* r;
};

// Clips the lent context to the layout rectangle while an active object draws.
class Clip {
 public:
  // Declare it after the Lent it draws through: it is then destroyed first, while the context is
  // still lent and the record still locked. With on false or no context it does nothing.
  explicit Clip(TextObject* r, bool on) : dc_(on ? r->dc : HDC()) {
    if (!dc_) return;
    saved_ = SaveDC(dc_);
    const RECT frame = ed_visible_frame(r);
    IntersectClipRect(dc_, frame.left, frame.top, frame.right, frame.bottom);
  }
  ~Clip() {
    if (dc_ && saved_) RestoreDC(dc_, saved_);
  }
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

 private:
  HDC dc_;
  int saved_ = 0;
};

bool word_char(const TextObject* r, int p) {
  // The cast makes bytes from 128 up count as word characters; as signed chars they would be
  // negative and fail the test. Blanks and control characters, carriage returns among them,
  // separate words.
  return static_cast<unsigned char>(r->text[p]) > 32;
}

int next_char(const TextObject* r, int p) {
  if (p >= r->length) return r->length;
  if (!str_double_byte()) return p + 1;
  const char* s = r->text + p;
  // Moves at least one byte, even where str_next_char stays put, and stops at the text's length.
  return std::min<int>(p + std::max<int>(static_cast<int>(str_next_char(s) - s), 1), r->length);
}

// The character before p, never before floor.
int prev_char(const TextObject* r, int p, int floor) {
  if (p <= floor) return floor;
  if (!str_double_byte()) return p - 1;
  // In double-byte text the way back is found by walking forwards from floor, which must be the
  // start of a character; q stays one character behind n. With characters of 1, 2 and 1 bytes, p =
  // 3 and floor = 0 give 1.
  int q = floor;
  for (int n = next_char(r, q); n < p; n = next_char(r, n)) q = n;
  return q;
}

// Tells which end of the selection stays put. When both ends match their anchors, as after a word
// selection, and when neither does, it is the start.
int anchor_of(const TextObject* r) {
  if (r->sel_start == r->anchor_start) return r->sel_start;
  if (r->sel_end == r->anchor_end) return r->sel_end;
  return r->sel_start;
}

int line_of(TextObject* r, int p) {
  ed_lock_tables(r);
  const int li = edc_line_at(r, p);
  ed_unlock_tables(r);
  return li;
}

int hit_nearest(TextObject* r, int x, int y) {
  return edc_hit_char(r, x, y, EDC_HIT_NEAREST, nullptr);
}

// Where a movement key takes the caret from p.
int move_target(TextObject* r, int key, bool control, int p) {
  // What is needed of the lines is copied while the tables are locked. On the first or last line
  // the neighbour's top is the line's own, so Up and Down stay on that line there.
  ed_lock_tables(r);
  const int li = edc_line_at(r, p);
  const int count = r->line_count;
  const int first = count > 0 ? r->lines[li].first : 0;
  const int next_first = li + 1 < count ? r->lines[li + 1].first : -1;
  const int32_t top_above = li > 0 ? r->lines[li - 1].top : r->lines[li].top;
  const int32_t top_below = li + 1 < count ? r->lines[li + 1].top : r->lines[li].top;
  ed_unlock_tables(r);
  switch (key) {
    case ED_KEY_HOME:
      return control ? 0 : first;
    case ED_KEY_END:
      // End stops before the last character of the line: if the next line starts at 10, the caret
      // goes to 9. The last line has no next one and ends at the text's length.
      return control ? 0x7FFF : next_first >= 0 ? next_first - 1 : r->length;
    case ED_KEY_LEFT: {
      if (str_double_byte()) {
        return control ? edc_prev_break(r->text, p, r->length, EDC_BREAK_DOUBLE_BYTE) : prev_char(r, p, 0);
      }
      // With Control in single-byte text, separators are passed backwards, then the word's start
      // is taken: in "ab cd" from 3, q goes to 1 and the result is 0.
      int q = std::max(p - 1, 0);
      if (!control) return q;
      ed_lock_tables(r);
      while (q > 0 && !word_char(r, q)) --q;
      ed_unlock_tables(r);
      return edc_word_start(r, q);
    }
    case ED_KEY_RIGHT: {
      if (str_double_byte()) {
        if (!control) return next_char(r, p);
        const int q = edc_next_break(r->text, p, r->length, EDC_BREAK_DOUBLE_BYTE);
        return q == p ? r->length : q;
      }
      if (!control) return p + 1;
      // The first call finds the end of this word, the second steps over one separator, and the
      // start is then taken from there: in "ab cd" from 0 these give 2, 3 and 3.
      const int q = edc_word_start(r, edc_word_end(r, edc_word_end(r, p + 1)));
      return q == p ? r->length : q;
    }
    case ED_KEY_UP:
    case ED_KEY_DOWN: {
      // The caret keeps its horizontal place: its left edge is hit-tested again at the top of the
      // neighbouring line.
      RECT caret{};
      edc_char_to_point(r, p, &caret, 1);
      return hit_nearest(r, caret.left, key == ED_KEY_UP ? top_above : top_below);
    }
    default:  // Page Up and Page Down: the first whole line of the new view.
      return ed_scroll_pages(r, key == ED_KEY_PAGE_UP ? -1 : 1);
  }
}

}  // namespace

HWND ed_caret_window() {
  return g_caret.window;
}

int edc_word_start(TextObject* r, int p) {
  p = std::clamp(p, 0, static_cast<int>(r->length));
  ed_lock_tables(r);
  int result = p;
  if (str_double_byte()) {
    if (p > 0 && edc_last_hit_after()) p = prev_char(r, p, 0);
    result = edc_prev_break(r->text, p, r->length,
                            EDC_BREAK_FROM_HERE | EDC_BREAK_KIND_CHANGE | EDC_BREAK_SYMBOLS);
  } else if (p < r->length && !word_char(r, p)) {
    // On a separator the position stays if a word character comes before it, else it moves back by
    // one: in "ab  c", 2 gives 2 and 3 gives 2.
    result = p == 0 || word_char(r, p - 1) ? p : p - 1;
  } else {
    while (result > 0 && word_char(r, result - 1)) --result;
  }
  ed_unlock_tables(r);
  return result;
}

int edc_word_end(TextObject* r, int p) {
  p = std::clamp(p, 0, static_cast<int>(r->length));
  ed_lock_tables(r);
  int result = p;
  if (str_double_byte()) {
    // When edc_last_hit_after answers yes, the search begins one character earlier, so that it
    // covers the character before the position.
    if (p > 0 && edc_last_hit_after()) p = prev_char(r, p, 0);
    result = edc_next_break(r->text, p, r->length,
                            EDC_BREAK_KIND_CHANGE | EDC_BREAK_AFTER_BLANKS | EDC_BREAK_SYMBOLS);
  } else if (p < r->length && !word_char(r, p)) {
    // A separator counts as a word of one character. Control+Right in move_target relies on this
    // step to get from the end of one word towards the next.
    result = p + 1;
  } else {
    while (result < r->length && word_char(r, result)) ++result;
  }
  ed_unlock_tables(r);
  return result;
}

// Inverting the same range twice restores the screen, so callers must keep count of what is
// highlighted. The order of a and b does not matter; an empty range or a missing context draws
// nothing.
void edc_invert_between(TextObject* r, int a, int b) {
  if (a > b) std::swap(a, b);
  if (a == b || !r->dc) return;
  const int32_t preference = r->line_end_preference;
  // Both ends are measured with the preference at 0, whatever the caller had set, so that a later
  // inversion of the same range meets the same rectangles. The caller's value returns before
  // anything is drawn.
  r->line_end_preference = 0;
  // A scrolling text inverts only what shows.
  const int saved = ed_scroll_state(r) ? SaveDC(r->dc) : 0;
  if (saved) {
    const RECT frame = ed_visible_frame(r);
    IntersectClipRect(r->dc, frame.left, frame.top, frame.right, frame.bottom);
  }
  RECT ra{}, rb{};
  edc_char_to_point(r, a, &ra, 1);
  edc_char_to_point(r, b, &rb, 1);
  r->line_end_preference = preference;
  if (ra.top == rb.top) {
    const RECT one{ra.left, ra.top, rb.left, ra.bottom};
    InvertRect(r->dc, &one);
  } else {
    // Over several lines the range is the rest of the first line, a full-width band and the start
    // of the last line. With lines at 0 to 16 and 48 to 64 the band runs from 16 to 48; for
    // adjoining lines it is empty and is skipped.
    const RECT first{ra.left, ra.top, r->display.right, ra.bottom};
    const RECT middle{r->display.left, ra.bottom, r->display.right, rb.top};
    const RECT last{r->display.left, rb.top, rb.left, rb.bottom};
    for (const RECT* rc : {&first, &middle, &last})
      if (rc->right > rc->left && rc->bottom > rc->top) InvertRect(r->dc, rc);
  }
  if (saved) RestoreDC(r->dc, saved);
}

void edc_update_caret(TextObject* r) {
  if (r->window && !ed_check_window(r)) return;
  // The old caret goes first, even if no new one follows: an inactive object shows none, and a
  // selection that is not empty shows its highlight instead.
  if (r->caret_shown) {
    destroy_caret();
    r->caret_shown = 0;
  }
  if (!r->active || r->sel_start != r->sel_end) return;
  RECT rc{};
  edc_char_to_point(r, r->sel_start, &rc, 1);
  RECT clipped{};
  const RECT frame = ed_visible_frame(r);
  // A caret wholly outside the visible frame is not created; one partly outside is cut to the part
  // that shows.
  if (!IntersectRect(&clipped, &rc, &frame)) return;
  POINT origin{};
  // SetCaretPos takes client coordinates and knows nothing of the context's window origin, so that
  // is taken off here: a top of 120 with the origin at 100 becomes 20.
  if (r->dc) GetWindowOrgEx(r->dc, &origin);
  clipped.left -= origin.x;
  clipped.top -= origin.y;
  // caret_shown is set only after this succeeds, so that later calls destroy just a caret that
  // exists. A new caret starts hidden and needs ShowCaret.
  if (!CreateCaret(r->window, HBITMAP(), 1, clipped.bottom - clipped.top)) return;
  SetCaretPos(clipped.left, clipped.top);
  ShowCaret(r->window);
  r->caret_shown = 1;
  g_caret.window = r->window;
  g_caret.pos = POINT{clipped.left, clipped.top};
}

void edc_set_selection(TextObject* r, int s, int e) {
  // Without an active object and a context only the fields change; nothing is inverted.
  const bool active = r->active && r->dc;
  Clip clip(r, active);
  const int length = r->length;
  s = std::clamp(s, 0, length);
  // An end before the start is raised to it rather than swapped, so 8 and 3 give an empty
  // selection at 8.
  e = std::clamp(std::max(e, s), 0, length);
  // The old range is clamped too, so that a position past the present end of the text is not
  // measured.
  const int h = std::clamp(static_cast<int>(r->sel_start), 0, length);
  const int l = std::clamp(static_cast<int>(r->sel_end), 0, length);
  if (active) {
    // When an end of the new range lies within the old one, only the differences are inverted,
    // which avoids flicker: from 3 to 8 to 5 to 10, this inverts 8 to 10 and 3 to 5. Otherwise the
    // old range is inverted back and the new one inverted whole.
    const bool within = (s >= h && s <= l) || (e >= h && e <= l);
    if (h < l && s < e && within) {
      if (e != l) edc_invert_between(r, e, l);
      if (s != h) edc_invert_between(r, s, h);
    } else {
      if (h < l) edc_invert_between(r, h, l);
      if (s < e) edc_invert_between(r, s, e);
    }
  }
  r->sel_start = static_cast<int16_t>(s);
  r->sel_end = static_cast<int16_t>(e);
  // pending_valid survives only if the new selection is empty and stands at the old start.
  if (!(s == e && s == h)) r->pending_valid = 0;
  if (r->active) edc_update_caret(r);
}

void ed_set_selection(TextHandle object, HDC dc, int start, int end) {
  Lent l(object, dc);
  if (!l.r) return;
  TextObject* r = l.r;
  // Selecting everything in an inactive object sets the fields directly, without measuring or
  // drawing. Any end at or past the length counts as all.
  if (!r->active && start == 0 && end >= r->length) {
    if (r->sel_start != 0 || r->sel_end != r->length) r->pending_valid = 0;
    r->sel_start = 0;
    r->sel_end = r->length;
    return;
  }
  edc_set_selection(r, start, end);
}

void ed_activate(TextHandle object, HDC dc, int active) {
  Lent l(object, dc);
  if (!l.r) return;
  TextObject* r = l.r;
  Clip clip(r, static_cast<bool>(r->dc));
  // Made 0 or 1, so that the comparison with the present state below is exact.
  active = active ? 1 : 0;
  // Any other text_platform has the whole text laid out anew; setting it to 1 keeps this from
  // happening at each activation.
  if (active && r->text_platform != 1) {
    r->first_changed = ED_LAYOUT_ALL;
    r->text_platform = 1;
  }
  const bool changed = active != (r->active ? 1 : 0);
  // The highlight shows only while the object is active, so each real change inverts it once. A
  // repeated call with the same state must not, as that would undo it.
  if (changed && r->sel_start < r->sel_end) edc_invert_between(r, r->sel_start, r->sel_end);
  r->active = active;
  // Comes after r->active is set, because edc_update_caret decides by it.
  edc_update_caret(r);
  // Typing in a double-byte language needs the input method while the text is active.
  if (changed && str_double_byte()) ed_switch_input_method(active);
}

void ed_update_caret(TextHandle object, HDC dc) {
  Lent l(object, dc);
  if (l.r) edc_update_caret(l.r);
}

void ed_show_caret(TextHandle object, int show) {
  Lent l(object, HDC());
  if (!l.r) return;
  if (show) {
    edc_update_caret(l.r);
  } else if (l.r->caret_shown) {
    // Done only when this object has its caret shown, so that hiding one object leaves another's
    // caret alone.
    destroy_caret();
    l.r->caret_shown = 0;
  }
}

void ed_invert_range(TextHandle object, HDC dc, int start, int end) {
  Lent l(object, dc);
  if (l.r) edc_invert_between(l.r, start, end);
}

namespace {

int key_in(TextHandle object, HDC dc, int32_t code) {
  // The low 17 bits hold the character or virtual key with its ED_KEY_VIRTUAL bit: 0x30025 is
  // Shift with ED_KEY_LEFT, 0x10025.
  const int key = code & 0x1FFFF;
  const bool shift = (code & ED_KEY_SHIFT) != 0, control = (code & ED_KEY_CONTROL) != 0;
  Lent l(object, dc);
  if (!l.r) return 0;
  TextObject* r = l.r;
  r->line_end_preference = 0;
  // A selection begun with Shift is anchored at the caret, whatever anchors an earlier one left
  // behind.
  if (shift && r->sel_start == r->sel_end) r->anchor_start = r->anchor_end = r->sel_start;
  int result = 0;
  bool handled = false;
  if (key == ED_KEY_BACKSPACE || key == ED_KEY_DELETE) {
    // With just a caret, the neighbouring character is selected first, so that both cases share
    // the deletion below. If there is none to select, the key gives 0.
    if (r->sel_start == r->sel_end) {
      ed_lock_tables(r);
      if (key == ED_KEY_BACKSPACE) {
        const int floor =
            str_double_byte() && r->line_count > 0 ? r->lines[edc_line_at(r, r->sel_start)].first : 0;
        r->sel_start = static_cast<int16_t>(prev_char(r, r->sel_start, std::min<int>(floor, r->sel_start)));
      } else {
        r->sel_end = static_cast<int16_t>(next_char(r, r->sel_end));
      }
      ed_unlock_tables(r);
    }
    if (r->sel_start < r->sel_end) {
      if (r->scroll_block) ed_scroll_to_line(r, ed_line_of_char(r, r->sel_start));
      ed_delete_selection(object);
      edc_update_caret(r);
      result = 1;
      handled = true;
    }
  } else if (key >= ED_KEY_PAGE_UP && key <= ED_KEY_DOWN) {
    handled = true;
    const int anchor = anchor_of(r);
    // Shift moves the end away from the anchor, so the movement starts there.
    int p = r->sel_start;
    if (shift) {
      p = anchor == r->sel_start ? r->sel_end : r->sel_start;
    } else if (key == ED_KEY_RIGHT && !control) {
      // Plain Right leaves a selection from its end, the other movement keys from its start: in
      // single-byte text with 3 to 8 selected, Right goes to 9 and Left to 2.
      p = r->sel_end;
    }
    const int target = std::clamp(move_target(r, key, control, p), 0, static_cast<int>(r->length));
    int s = target, e = target, fixed = target;
    if (shift) {
      const bool forward =
          key == ED_KEY_RIGHT || key == ED_KEY_DOWN || key == ED_KEY_PAGE_DOWN || key == ED_KEY_END;
      s = r->sel_start;
      e = r->sel_end;
      // The end opposite the anchor moves. When the selection is empty both ends equal the anchor
      // and the direction decides: forward keys move the end, backward ones the start.
      const bool move_end = forward ? anchor == r->sel_start : anchor != r->sel_end;
      if (move_end) {
        fixed = s;
        e = target;
      } else {
        fixed = e;
        s = target;
      }
      // The moving end may pass the anchor: with 5 to 8 selected and 5 fixed, a target of 0 gives
      // 0 to 5. fixed remains 5, now the selection's end, where anchor_of finds it next time.
      if (s > e) std::swap(s, e);
    }
    // Scrolled before the selection is set, so that the highlight is measured with the target line
    // already in view.
    if (edc_needs_scroll_bar(r)) ed_scroll_to_line(r, ed_line_of_char(r, target));
    edc_set_selection(r, s, e);
    r->anchor_start = r->anchor_end = static_cast<int16_t>(std::clamp(fixed, 0, static_cast<int>(r->length)));
  }
  if (r->scroll_block) ed_reveal_caret(object);
  if (handled && ed_hooks().hide_pointer) ed_hooks().hide_pointer();
  return result;
}

void mouse_down_in(TextHandle object, HDC dc, int x, int y, int extend, int word) {
  Lent l(object, dc);
  if (!l.r) return;
  TextObject* r = l.r;
  // Kept for mouse_drag_in, which then extends by whole words.
  r->word_selection = word ? 1 : 0;
  int a = hit_nearest(r, x, y);
  if (!extend) {
    int s = a, e = a;
    if (word) {
      s = edc_word_start(r, a);
      e = edc_word_end(r, a);
    }
    // After a word click the two anchors span the whole word, which a later drag keeps selected.
    r->anchor_start = static_cast<int16_t>(s);
    r->anchor_end = static_cast<int16_t>(e);
    edc_set_selection(r, s, e);
  } else {
    const int s = r->sel_start, e = r->sel_end;
    // The end nearer to the click moves; doubling a compares it with the middle without rounding.
    // With 4 to 10 selected, a click at 8 gives 4 to 8 and one at 7 gives 7 to 10. The other end
    // becomes the anchor for a drag that follows.
    if (2 * a > s + e) {
      if (word) a = edc_word_end(r, a);
      r->anchor_start = r->anchor_end = static_cast<int16_t>(s);
      edc_set_selection(r, s, a);
    } else {
      if (word) a = edc_word_start(r, a);
      r->anchor_start = r->anchor_end = static_cast<int16_t>(e);
      edc_set_selection(r, a, e);
    }
  }
}

bool mouse_drag_in(TextHandle object, HDC dc, int x, int y) {
  Lent l(object, dc);
  if (!l.r) return false;
  TextObject* r = l.r;
  int a = hit_nearest(r, x, y);
  if (edc_needs_scroll_bar(r)) ed_scroll_to_line(r, ed_line_of_char(r, a));
  if (r->word_selection) a = a < r->anchor_start ? edc_word_start(r, a) : edc_word_end(r, a);
  // The anchor span is always included: after a word click on 10 to 14, dragging back into a word
  // that starts at 2 selects 2 to 14.
  const int s = std::min<int>(r->anchor_start, a), e = std::max<int>(r->anchor_end, a);
  // Compared before edc_set_selection overwrites the old range; ed_mouse_drag runs the style
  // callbacks only on a change.
  const bool changed = s != r->sel_start || e != r->sel_end;
  edc_set_selection(r, s, e);
  return changed;
}

}  // namespace

// The style callbacks run once the object is unlocked.
int ed_key(TextHandle object, HDC dc, int32_t code) {
  const int key = code & 0x1FFFF;
  // Printable characters are not handled here, only control characters and virtual keys.
  if (!(key & ED_KEY_VIRTUAL) && key >= 32) return 0;
  const int result = key_in(object, dc, code);
  ed_run_style_callbacks(object);
  return result;
}

void ed_mouse_down(TextHandle object, HDC dc, int x, int y, int extend, int word) {
  mouse_down_in(object, dc, x, y, extend, word);
  ed_run_style_callbacks(object);
}

void ed_mouse_drag(TextHandle object, HDC dc, int x, int y) {
  if (mouse_drag_in(object, dc, x, y)) ed_run_style_callbacks(object);
}

int ed_hit_info(TextHandle object, HDC dc, int x, int y, int* line, int* paragraph, char* word,
                int word_size) {
  // The outputs are cleared before anything can fail, so a result of 0 leaves zeros and an empty
  // word.
  if (line) *line = 0;
  if (paragraph) *paragraph = 0;
  if (word && word_size > 0) *word = 0;
  Lent l(object, dc);
  if (!l.r) return 0;
  TextObject* r = l.r;
  const POINT pt{x, y};
  if (!PtInRect(&r->layout, pt)) return 0;
  const int p = edc_hit_char(r, x, y, EDC_HIT_STRICT, nullptr);
  if (p < 0 || p >= r->length) return 0;
  if (line) *line = line_of(r, p) + 1;
  if (paragraph) *paragraph = ed_count_chars_upto(r, p, "\r") + 1;
  if (word && word_size > 0) {
    const int a = edc_word_start(r, p), b = edc_word_end(r, p);
    // Leaves room for the NUL: a word_size of 4 copies at most 3 bytes.
    const int n = std::min(b - a, word_size - 1);
    ed_lock_tables(r);
    std::memcpy(word, r->text + a, static_cast<size_t>(std::max(n, 0)));
    ed_unlock_tables(r);
    word[std::max(n, 0)] = 0;
  }
  return 1;
}

int32_t ed_content_right(TextHandle object) {
  Lent l(object, HDC());
  if (!l.r) return 0;
  TextObject* r = l.r;
  ed_lock_tables(r);
  int32_t right = 0;
  if (r->line_count > 0) {
    // Each pass measures the end of line i - 1: the first position of the next line or, for the
    // last line, the text's length.
    for (int i = 1; i <= r->line_count; ++i) {
      const int p = i < r->line_count ? r->lines[i].first : r->length;
      // Such a position is also the start of the next line; the preference asks for it to be
      // measured at the end of the line before, which gives that line's width.
      r->line_end_preference = 1;
      RECT rc{};
      edc_char_to_point(r, p, &rc, 1);
      right = std::max(right, rc.left);
    }
    r->line_end_preference = 0;
  }
  ed_unlock_tables(r);
  return right;
}

int ed_count_chars_upto(TextObject* r, int position, const char* chars) {
  if (!chars || !*chars) return 0;
  ed_lock_tables(r);
  // The character at position itself is counted. A position past the end is cut to the last
  // character; a negative one, or an empty text, gives 0.
  const int last = std::min(position, r->length - 1);
  int n = 0;
  // strchr also finds the NUL that ends chars, so a NUL in the text would be counted without the
  // first test.
  for (int i = 0; i <= last; ++i)
    if (r->text[i] && std::strchr(chars, r->text[i])) ++n;
  ed_unlock_tables(r);
  return n;
}
