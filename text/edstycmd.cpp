// Style commands and queries of text objects: character and paragraph
// commands, the ruler's changes and limits, the style in force, uniform
// attributes, hot text, the selection style summary and the callbacks.
#include "text/edstycmd.h"

#include <algorithm>
#include <cstring>

#include "text/edstyle.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/kernel.h"

using namespace win;

namespace {

constexpr char kCr = 13;

// Keeps the text object's memory locked for one scope. `r` is null when the handle is null or the
// lock fails, so every user tests it before reading. Functions that call something taking the
// handle again close this scope first.
struct Locked {
  TextHandle h;
  TextObject* r;
  explicit Locked(TextHandle handle)
      : h(handle), r(handle ? static_cast<TextObject*>(GlobalLock(handle)) : nullptr) {}
  ~Locked() {
    if (r) GlobalUnlock(h);
  }
  // A copy would unlock the same handle a second time when it went out of scope.
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// The text, runs and ranges of the object are read in this code only while one of these is alive.
// It is kept in the narrowest scope, so that the tables are unlocked again before styles are
// applied.
struct Tables {
  TextObject* r;
  explicit Tables(TextObject* record) : r(record) { ed_lock_tables(r); }
  ~Tables() { ed_unlock_tables(r); }
};

// The last run starting at or before `p`; this relies on runs sorted by start. With starts 0, 5
// and 9, position 5 and position 8 both give run 1, and 20 gives run 2. Run 0 is the answer when
// nothing later matches, so the index is not proof that a run exists.
int run_at(const TextObject* r, int p) {
  int run = 0;
  for (int i = 1; i < r->run_count && r->runs[i].start <= p; ++i) run = i;
  return run;
}

// Another platform's metrics are used only when the text comes from that platform and the object
// also asks for them through `foreign_metrics`.
int metrics_platform(const TextObject* r) {
  return r->text_platform == FONT_PLATFORM_WIN || !r->foreign_metrics ? FONT_PLATFORM_WIN : r->text_platform;
}

// The position the selection queries read: the anchor, one back when it is
// the end of a selection.
int query_position(const TextObject* r) {
  // When the start has left the anchor but the end still matches it, the selection was extended
  // backwards. A selection 4 to 9 anchored at 9 then reads position 8, the last selected
  // character, not the one after it. A caret is never moved back.
  int anchor = r->sel_start;
  if (r->sel_start != r->anchor_start && r->sel_end == r->anchor_end) anchor = r->sel_end;
  if (r->sel_end > r->sel_start && anchor == r->sel_end) --anchor;
  return anchor;
}

// A character command: a style of one edit with the value, applied to the
// selection or the pending set.
template <typename F>
void char_command(TextHandle h, F set) {
  int file = 0;
  {
    // Locked only long enough to learn the file; the lock is gone before ed_set_selection_style
    // gets the handle.
    Locked l(h);
    if (!l.r) return;
    file = l.r->file;
  }
  const int s = ts_new_edit_style(TS_KIND_EDIT_CHAR, file);
  if (!s) return;
  set(s, file);
  ed_set_selection_style(h, s);
  // The edit style belongs to this function, so it is released once the command has been applied.
  ts_release_style(s, file);
}

// The paragraphs of the selection: from the start of the first to the end of
// the last (a selection ending just after a carriage return stops there).
void selected_paragraphs(const TextObject* r, int* p, int* q) {
  Tables lock(const_cast<TextObject*>(r));
  *p = ed_para_start(r->text, r->length, r->sel_start);
  // With "abcde", a carriage return and "fgh", a selection 0 to 6 looks up position 5, the return
  // itself. Looking up 6 would pull in the following paragraph.
  const int last = r->sel_end > r->sel_start ? r->sel_end - 1 : r->sel_end;
  *q = ed_para_end(r->text, r->length, last);
  // For a caret the range may be empty but must not run backwards.
  if (r->sel_end == r->sel_start && *q < *p) *q = *p;
}

// Unlike a character command, the style is applied straight to whole paragraphs, even when only
// part of one is selected. `set` receives the locked object as well, because margins are measured
// from its layout edges.
template <typename F>
void paragraph_command(TextHandle h, F set) {
  {
    Locked l(h);
    if (!l.r) return;
    const int file = l.r->file;
    const int s = ts_new_edit_style(TS_KIND_EDIT_PARAGRAPH, file);
    if (!s) return;
    set(l.r, s, file);
    int p = 0, q = 0;
    selected_paragraphs(l.r, &p, &q);
    ed_apply_style(l.r, s, p, q);
    ts_release_style(s, file);
  }
  // Runs after the lock scope has closed: ed_run_style_callbacks locks the object itself and then
  // calls out to the owner's code.
  ed_run_style_callbacks(h);
}

// Turns a ruler change in layout coordinates into attributes of the style `t`. Tab stops are kept
// relative to the layout's left edge, and a negative stop is one of the second kind: with the edge
// at 10, a tab at 110 is stored as 100 or as -100.
void change_ruler_style(const TextObject* r, int t, const EdRulerChange& c) {
  const int file = r->file;
  const int32_t left = r->layout.left;
  switch (c.kind) {
    case ED_RULER_ADD_TAB:
      ts_add_tab(t, file, c.second_kind ? -(c.position - left) : c.position - left);
      break;
    case ED_RULER_REMOVE_TAB:
      ts_remove_tab(t, file, c.position - left);
      break;
    case ED_RULER_MOVE_TAB:
      // The removed stop comes back with its sign, so the moved tab keeps its kind: with the edge
      // at 10, moving -100 to 160 adds -150. Zero means no stop was there, and then none is added.
      if (int32_t removed = ts_remove_tab(t, file, c.position - left))
        ts_add_tab(t, file, removed < 0 ? -(c.new_position - left) : c.new_position - left);
      break;
    case ED_RULER_TAB_KIND:
      // The stop is added again at the same place with the new sign, but only if one was there to
      // remove.
      if (ts_remove_tab(t, file, c.position - left))
        ts_add_tab(t, file, c.second_kind ? -(c.position - left) : c.position - left);
      break;
    case ED_RULER_LEFT:
      // The value the author moved is set first; the other two are then fitted to the area, so the
      // order of these calls decides which value gives way.
      ts_set_left_margin(t, file, c.left_margin);
      ts_fit_right_margin(t, file, c.area_left, c.area_width);
      ts_fit_indent(t, file, c.area_left, c.area_width);
      break;
    case ED_RULER_RIGHT:
      ts_set_right_margin(t, file, c.right_margin);
      ts_fit_left_margin(t, file, c.area_left, c.area_width);
      ts_fit_indent(t, file, c.area_left, c.area_width);
      break;
    case ED_RULER_INDENT:
      ts_set_indent(t, file, c.first_indent);
      ts_fit_right_margin(t, file, c.area_left, c.area_width);
      ts_fit_left_margin(t, file, c.area_left, c.area_width);
      break;
    default:
      break;
  }
}

void ruler(TextHandle h, EdRulerChange c) {
  ed_apply_ruler_change(h, &c);
}

// The area's left edge is made relative to the layout, while its width needs no such shift: with
// the layout at 10, an area from 30 to 230 becomes left 20 and width 200.
EdRulerChange area_change(const TextObject* r, int16_t kind, int area_left, int area_right) {
  EdRulerChange c{};
  c.kind = kind;
  c.area_left = area_left - r->layout.left;
  c.area_width = area_right - area_left;
  return c;
}

}  // namespace

// ---- Style in force and uniform attributes ----

int ed_style_in_force(TextObject* r, int p, bool caret) {
  // Returns a new edit style which the caller must release, or 0 when none could be made. It is
  // filled either from the pending styles of a caret or from one run of the text.
  const int file = r->file;
  p = std::clamp(p, 0, static_cast<int>(r->length));
  if (caret && !r->pending_valid) {
    Tables lock(r);
    // A caret takes the style of the character before it, except at the start of a paragraph:
    // after a carriage return it reads the position it stands at, so that the previous paragraph's
    // style is not picked up.
    if (p > 0 && r->text[p - 1] != kCr) --p;
    caret = false;
  }
  const int t = ts_new_edit_style(TS_KIND_EDIT_PARAGRAPH, file);
  if (!t) return 0;
  if (caret) {
    // Style 1, the default, is merged before the pending list so that attributes the list does not
    // name still have a value.
    ts_merge_style(1, t, file);
    ts_merge_list(r->pending_styles, t, file);
  } else {
    // The runs are resolved before they are searched, since both the run index and its style
    // number are read from them.
    ed_resolve_runs(r);
    Tables lock(r);
    ts_merge_style(r->runs[run_at(r, p)].style, t, file);
  }
  return t;
}

// Starts with every attribute uniform and clears those in which neighbouring runs differ.
// Comparing neighbours is enough, as equality carries along the chain. With runs at 0, 5 and 9,
// the range 2 to 9 compares only the first two, because the third starts at the end; a range
// inside one run keeps every bit.
uint32_t ed_uniform_attributes(TextObject* r, int start, int end) {
  ed_resolve_runs(r);
  Tables lock(r);
  uint32_t uniform = ED_ALL_ATTRIBUTES;
  for (int i = run_at(r, start); i + 1 < r->run_count && r->runs[i + 1].start < end; ++i)
    uniform &= ~ts_compare_styles(r->runs[i].style, r->file, r->runs[i + 1].style, r->file);
  return uniform;
}

// ---- Character commands ----

void ed_set_selection_font(TextHandle h, const char* face) {
  char_command(h, [&](int s, int file) { ts_set_font_name(s, file, face); });
}
void ed_set_selection_size(TextHandle h, int points) {
  char_command(h, [&](int s, int file) { ts_set_size(s, file, points); });
}
// The face and size are turned into a font record, found or added, before any style is made. A
// failure up to there returns 0 and leaves the text untouched.
int ed_set_selection_font_size(TextHandle h, const char* face, int points) {
  if (!face || !*face) return 0;
  int font = tfn_find(FONT_PLATFORM_WIN, face);
  if (!font) font = tfn_add(face, FONT_PLATFORM_WIN);
  if (!font) return 0;
  int record = tft_find(font, static_cast<int16_t>(points));
  if (!record) record = tft_add_font(font, static_cast<int16_t>(points));
  if (!record) return 0;
  char_command(h, [&](int s, int file) { ts_set_font_record(s, file, record); });
  return 1;
}
void ed_set_selection_style_bits(TextHandle h, uint32_t bits, uint32_t values) {
  // With no style bit named there is nothing to change, so no edit style is made.
  if (!(bits & TS_STYLE_BITS)) return;
  char_command(h, [&](int s, int file) { ts_set_style_bits(s, file, bits, values); });
}
void ed_set_selection_number_format(TextHandle h, uint32_t format) {
  char_command(h, [&](int s, int file) { ts_set_number_format(s, file, format); });
}
void ed_set_selection_color(TextHandle h, uint32_t color) {
  char_command(h, [&](int s, int file) { ts_set_color(s, file, color); });
}

// ---- Paragraph commands ----

void ed_set_paragraph_alignment(TextHandle h, int alignment) {
  paragraph_command(h, [&](TextObject*, int s, int file) { ts_set_alignment(s, file, alignment); });
}
void ed_set_paragraph_indent(TextHandle h, int pixels) {
  paragraph_command(h, [&](TextObject*, int s, int file) { ts_set_indent(s, file, pixels); });
}
namespace {

// A margin from the distance between a point and the layout's edge, taken
// in 64 bits since the point may come from anywhere in 32.
int margin(int64_t distance) {
  // A point outside the layout edge gives no margin: x 5 against a left edge of 10 is -5 and
  // becomes 0.
  return static_cast<int>(std::clamp<int64_t>(distance, 0, INT32_MAX));
}

}  // namespace

void ed_set_paragraph_left(TextHandle h, int x) {
  paragraph_command(h, [&](TextObject* r, int s, int file) {
    ts_set_left_margin(s, file, margin(static_cast<int64_t>(x) - r->layout.left));
  });
}
void ed_set_paragraph_right(TextHandle h, int x) {
  paragraph_command(h, [&](TextObject* r, int s, int file) {
    // The right margin is measured inwards: with the right edge at 300, x 280 gives 20.
    ts_set_right_margin(s, file, margin(static_cast<int64_t>(r->layout.right) - x));
  });
}
void ed_set_paragraph_tabs(TextHandle h, int count, const int32_t* tabs) {
  paragraph_command(h, [&](TextObject*, int s, int file) {
    // The old stops are replaced, not added to. A count of 0 or a null array therefore sets an
    // explicitly empty list. The given stops go in unconverted, relative to the layout's left edge
    // and negative for the second kind.
    ts_set_tabs(s, file, HGLOBAL(), 0);
    for (int i = 0; i < count && tabs; ++i) ts_add_tab(s, file, tabs[i]);
  });
}

// ---- Ruler ----

void ed_apply_ruler_change(TextHandle h, const EdRulerChange* c) {
  if (!c) return;
  {
    Locked l(h);
    TextObject* r = l.r;
    if (!r) return;
    const int file = r->file;
    // Depends on the tab kinds being numbered up to ED_RULER_TAB_KIND and the margin and indent
    // kinds after it; a new kind must keep to that order.
    const bool tabs = c->kind <= ED_RULER_TAB_KIND;
    // Only the attributes this change is about stay in the style. Without the mask, the font and
    // other attributes read at the paragraph's start would be spread over all of it.
    const uint32_t keep = tabs ? TS_TABS : TS_LEFT_MARGIN | TS_RIGHT_MARGIN | TS_INDENT;
    int p = 0, q = 0;
    {
      Tables lock(r);
      p = ed_para_start(r->text, r->length, r->sel_start);
      q = ed_para_end(r->text, r->length, r->sel_start);
    }
    // In a paragraph with text the change starts from the text's own style, so pending caret
    // styles are dropped. In an empty one (`p == q`) they are kept and read below.
    if (p != q) r->pending_valid = 0;
    // Each paragraph is changed from its own tabs and margins, so one style cannot serve them all.
    // With paragraphs 0 to 6, 6 to 12 and 12 to 20 and a selection 3 to 9, the first two are
    // changed and the loop ends at 12.
    for (;;) {
      const int t = ed_style_in_force(r, p, p == q);
      if (!t) break;
      ts_clear_attributes(t, file, ~keep);
      change_ruler_style(r, t, *c);
      if (tabs && !(ts_style_mask(t, file) & TS_TABS)) {
        // Every stop removed: the paragraph keeps an empty set of stops.
        ts_set_tabs(t, file, HGLOBAL(), 0);
      }
      ed_apply_style(r, t, p, q);
      ts_release_style(t, file);
      if (q >= r->sel_end) break;
      p = q;
      Tables lock(r);
      // The end of the text has been reached, so there is no further paragraph to take.
      if (p >= r->length) break;
      q = ed_para_end(r->text, r->length, p);
    }
  }
  ed_run_style_callbacks(h);
}

void ed_ruler_add_tab(TextHandle h, int x, int second_kind) {
  EdRulerChange c{};
  c.kind = ED_RULER_ADD_TAB;
  c.position = x;
  c.second_kind = second_kind;
  ruler(h, c);
}
void ed_ruler_remove_tab(TextHandle h, int x) {
  EdRulerChange c{};
  c.kind = ED_RULER_REMOVE_TAB;
  c.position = x;
  ruler(h, c);
}
void ed_ruler_move_tab(TextHandle h, int old_x, int new_x) {
  EdRulerChange c{};
  c.kind = ED_RULER_MOVE_TAB;
  c.position = old_x;
  c.new_position = new_x;
  ruler(h, c);
}
void ed_ruler_set_tab_kind(TextHandle h, int x, int second_kind) {
  EdRulerChange c{};
  c.kind = ED_RULER_TAB_KIND;
  c.position = x;
  c.second_kind = second_kind;
  ruler(h, c);
}
void ed_ruler_left(TextHandle h, int x, int area_left, int area_right) {
  EdRulerChange c{};
  {
    // Locked just to read the layout edges; ed_apply_ruler_change takes its own lock afterwards.
    Locked l(h);
    if (!l.r) return;
    c = area_change(l.r, ED_RULER_LEFT, area_left, area_right);
    c.left_margin = x - l.r->layout.left;
  }
  ruler(h, c);
}
void ed_ruler_right(TextHandle h, int x, int area_left, int area_right) {
  EdRulerChange c{};
  {
    Locked l(h);
    if (!l.r) return;
    c = area_change(l.r, ED_RULER_RIGHT, area_left, area_right);
    c.right_margin = l.r->layout.right - x;
  }
  ruler(h, c);
}
void ed_ruler_indent(TextHandle h, int indent, int area_left, int area_right) {
  EdRulerChange c{};
  {
    Locked l(h);
    if (!l.r) return;
    c = area_change(l.r, ED_RULER_INDENT, area_left, area_right);
    // The indent is already a distance, so unlike the two margins it is not converted from a
    // layout position.
    c.first_indent = indent;
  }
  ruler(h, c);
}

// `index` counts from 1. With a left edge of 10, a stop of -100 gives x 110 and `second_kind` 1.
// An index out of range or a paragraph without stops gives 0.
int ed_tab_stop_x(TextHandle, const ParagraphMetrics* info, int index, int* second_kind) {
  if (second_kind) *second_kind = 0;
  if (!info || !info->tabs || index < 1 || index > info->tab_count) return 0;
  const int32_t stop = static_cast<const int32_t*>(GlobalLock(info->tabs))[index - 1];
  GlobalUnlock(info->tabs);
  if (second_kind) *second_kind = stop < 0 ? 1 : 0;
  return (stop < 0 ? -stop : stop) + info->left_edge;
}

// Keeps 20 pixels between the first line's start and the right margin, then keeps that start at or
// right of `x0`, which wins if both cannot hold. With l 50, r 200 and x0 10, an indent of 150
// becomes 130 and one of -60 becomes -40.
int ed_limit_indent(int l, int r, int i, int x0) {
  return std::max(std::min(r - l - 20, i), x0 - l);
}
int ed_limit_right(int l, int r, int i, int x0, int w) {
  // Only a positive indent pushes the minimum right: l 50 and i 30 give 100, so r 80 becomes 100.
  // The upper limit `w` is applied last and wins.
  const int f = (i > 0 ? l + i : l) + 20;
  return std::min(std::max({f, r, x0}), w);
}
int ed_limit_left(int l, int r, int i, int x0, int w) {
  // A positive indent takes room from the right: r 200 and i 30 leave l at most 150. A negative
  // one needs room on the left: with x0 0 and i -40, l is at least 40, so that the first line does
  // not start before x0.
  int f = r - std::max(i, 0) - 20;
  if (f <= 0) f = 0;
  f = std::min(f, l);
  f = std::max(f, x0 - std::min(i, 0));
  return std::min(f, w);
}

// ---- Queries ----

uint32_t ed_get_selection_style(TextHandle h, EdCharInfo* chars, ParagraphMetrics* paragraph,
                                EdObjectInfo* info) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r) return 0;
  const int file = r->file;
  const bool caret = r->sel_start == r->sel_end;
  // A caret has a single style in force, so every attribute counts as uniform.
  const uint32_t uniform = caret ? ED_ALL_ATTRIBUTES : ed_uniform_attributes(r, r->sel_start, r->sel_end);
  const int t = ed_style_in_force(r, query_position(r), caret);
  if (chars) {
    *chars = EdCharInfo{};
    chars->number_format = static_cast<int32_t>(ts_style_number_format(t, file));
    ts_style_font_name(t, file, chars->font_name, sizeof chars->font_name);
    chars->size = static_cast<int16_t>(ts_style_size(t, file));
    chars->style_bits = static_cast<int16_t>(ts_style_bits(t, file) & TS_STYLE_BITS);
    chars->color = static_cast<int32_t>(ts_style_color(t, file));
  }
  if (paragraph) {
    ed_para_metrics_of_style(r, t, paragraph);
    // The caller's own copy of the stops.
    HGLOBAL own{};
    // The stops are copied before the style they were read from is released below. The caller
    // receives the new block; if there are no stops or the allocation fails, it gets a null handle
    // and a count of 0.
    if (paragraph->tabs && paragraph->tab_count > 0) {
      const SIZE_T bytes = sizeof(int32_t) * static_cast<SIZE_T>(paragraph->tab_count);
      own = GlobalAlloc(GMEM_MOVEABLE, bytes);
      if (own) {
        std::memcpy(GlobalLock(own), GlobalLock(paragraph->tabs), bytes);
        GlobalUnlock(paragraph->tabs);
        GlobalUnlock(own);
      }
    }
    paragraph->tabs = own;
    if (!own) paragraph->tab_count = 0;
  }
  if (info) *info = EdObjectInfo{r->background, r->draw_mode, r->line_spacing};
  if (t) ts_release_style(t, file);
  return uniform;
}

// The caller owns the returned style and gives it back through ed_release_style. It is cut down to
// either the paragraph attributes or all the others, and its kind is set to match.
int ed_style_of_selection_start(TextHandle h, bool paragraph) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r) return 0;
  const int t = ed_style_in_force(r, r->sel_start, r->sel_start == r->sel_end);
  if (!t) return 0;
  ts_clear_attributes(t, r->file, paragraph ? ~TS_PARAGRAPH : TS_PARAGRAPH);
  ts_set_kind(t, r->file, paragraph ? TS_KIND_EDIT_PARAGRAPH : TS_KIND_EDIT_CHAR);
  return t;
}

// Applies to exactly the selected positions, without widening to paragraphs, and runs no style
// callbacks itself.
void ed_apply_style_to_selection(TextHandle h, int style) {
  Locked l(h);
  if (l.r) ed_apply_style(l.r, style, l.r->sel_start, l.r->sel_end);
}

void ed_release_style(TextHandle h, int style) {
  Locked l(h);
  if (l.r) ts_release_style(style, l.r->file);
}

uint32_t ed_number_format_at(TextHandle h, int position) {
  Locked l(h);
  if (!l.r) return 0;
  Tables lock(l.r);
  return ts_style_number_format(l.r->runs[run_at(l.r, position)].style, l.r->file);
}

// The number returned is the run's own; no reference is taken for the caller. An index outside the
// runs gives 0 and leaves `start` untouched.
int ed_run_style(TextHandle h, int run, int* start) {
  Locked l(h);
  if (!l.r) return 0;
  ed_resolve_runs(l.r);
  Tables lock(l.r);
  if (run < 0 || run >= l.r->run_count) return 0;
  if (start) *start = l.r->runs[run].start;
  return l.r->runs[run].style;
}

int ed_style_at(TextHandle h, int position) {
  Locked l(h);
  if (!l.r) return 0;
  Tables lock(l.r);
  return l.r->runs[run_at(l.r, position)].style;
}

// The extent is the union of the trigger ranges that contain the position, ends excluded. Ranges 3
// to 8 and 5 to 12 give 3 to 12 at position 6, but only 3 to 8 at position 4. Where nothing is
// found, both outputs are the position itself.
bool ed_hot_text_at(TextHandle h, int position, int* start, int* end) {
  if (start) *start = position;
  if (end) *end = position;
  Locked l(h);
  if (!l.r) return false;
  Tables lock(l.r);
  bool found = false;
  int a = position, b = position;
  for (int i = 0; i < l.r->range_count; ++i) {
    const RangeEntry& e = l.r->ranges[i];
    // A range's value means a style number only for this kind, where the low 16 bits hold it.
    if (e.kind != ED_RANGE_STYLE || !(e.start <= position && position < e.end)) continue;
    if (!(ts_style_mask(static_cast<int16_t>(e.value & 0xFFFF), l.r->file) & TS_TRIGGER)) continue;
    a = found ? std::min<int>(a, e.start) : e.start;
    b = found ? std::max<int>(b, e.end) : e.end;
    found = true;
  }
  if (found) {
    if (start) *start = a;
    if (end) *end = b;
  }
  return found;
}

// ---- Callbacks and the summary ----

void ed_set_style_change_callback(TextHandle h, EdStyleCallback callback, void* context) {
  {
    Locked l(h);
    if (!l.r) return;
    l.r->style_changed = callback;
    l.r->style_changed_context = context;
    // `caret_style` is a style the object owns for comparison; without a callback it is no longer
    // needed and must be released here.
    if (!callback && l.r->caret_style) {
      ts_release_style(l.r->caret_style, l.r->file);
      l.r->caret_style = 0;
    }
  }
  // If no comparison style is stored yet, this run records the current one without calling back,
  // so that later changes have something to be measured against.
  if (callback) ed_run_style_callbacks(h);
}

void ed_set_selection_styles_callback(TextHandle h, EdSelectionStylesCallback callback, void* context) {
  Locked l(h);
  if (!l.r) return;
  l.r->selection_styles = callback;
  l.r->selection_styles_context = context;
}

// Everything the callbacks need is collected under the lock and used after it is released, so that
// the owner's code runs without this function's lock on the object.
void ed_run_style_callbacks(TextHandle h) {
  EdStyleCallback changed = nullptr;
  void* changed_context = nullptr;
  uint32_t mask = 0;
  EdSelectionStylesCallback styles = nullptr;
  void* styles_context = nullptr;
  HGLOBAL summary{};
  {
    Locked l(h);
    TextObject* r = l.r;
    if (!r) return;
    const int file = r->file;
    if (r->style_changed) {
      const int t = ed_style_in_force(r, query_position(r), r->sel_start == r->sel_end);
      // The first style seen becomes the comparison style; the object takes it over, so it is not
      // released here.
      if (t && !r->caret_style) {
        r->caret_style = static_cast<int16_t>(t);
      } else if (t) {
        // Only paragraph attributes count. A pure character change leaves the stored style in
        // place and the new one is released.
        const uint32_t diff = ts_compare_styles(t, file, r->caret_style, file) & TS_PARAGRAPH;
        if (diff) {
          ts_release_style(r->caret_style, file);
          r->caret_style = static_cast<int16_t>(t);
          changed = r->style_changed;
          changed_context = r->style_changed_context;
          mask = diff;
        } else {
          ts_release_style(t, file);
        }
      }
    }
    styles = r->selection_styles;
    styles_context = r->selection_styles_context;
    summary = r->style_summary;
  }
  if (changed) changed(h, mask, changed_context);
  // Called on every run, changed or not, but only when the object has a summary block to fill.
  if (styles && summary) {
    ed_fill_style_summary(h, summary);
    styles(h, summary, styles_context);
  }
}

// The block is a 16-bit count followed by one zeroed byte for each style slot of the file.
win::HGLOBAL ed_new_style_summary(int file) {
  const int n = std::max(ts_slot_count(file), 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2 + static_cast<SIZE_T>(n));
  if (!block) return block;
  const int16_t count = static_cast<int16_t>(n);
  std::memcpy(GlobalLock(block), &count, 2);
  GlobalUnlock(block);
  return block;
}

// Marks each style with 0 for unused, 1 for covering the whole selection and 2 for part of it. The
// block is resized first, because the file's slot count may differ from when it was made.
void ed_fill_style_summary(TextHandle h, HGLOBAL summary) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r || !summary) return;
  const int n = std::min(std::max(ts_slot_count(r->file), 0), 0x7FFF);
  if (!GlobalReAlloc(summary, 2 + static_cast<SIZE_T>(n), GMEM_MOVEABLE)) return;
  auto* block = static_cast<uint8_t*>(GlobalLock(summary));
  const int16_t count = static_cast<int16_t>(n);
  std::memcpy(block, &count, 2);
  uint8_t* used = block + 2;
  std::memset(used, 0, static_cast<size_t>(n));
  auto mark = [&](int style, uint8_t value) {
    // Style numbers start at 1, so style 1 is byte 0; numbers outside the block are ignored.
    if (style >= 1 && style <= n) used[style - 1] = value;
  };
  if (r->sel_start == r->sel_end && r->pending_valid) {
    for (int i = 1; i <= set_entry_count(r->pending_styles); ++i) mark(set16_get(r->pending_styles, i), 1);
  } else {
    Tables lock(r);
    int a = r->sel_start, b = r->sel_end;
    if (a == b) {
      // A caret is widened to one character: the one after it at a paragraph's start, otherwise
      // the one before. A caret at 5 inside a line looks at 4 to 5; at 6, just after a return, at
      // 6 to 7. In an empty text the range stays empty and nothing is marked.
      const bool para_start = a == 0 || r->text[a - 1] == kCr;
      if (para_start && a < r->length)
        b = a + 1;
      else
        a = std::max(a - 1, 0);
    }
    for (int i = 0; i < r->range_count; ++i) {
      const RangeEntry& e = r->ranges[i];
      if (e.kind != ED_RANGE_STYLE || !(e.start < b && e.end > a)) continue;
      // For a selection 3 to 5, a range 0 to 10 gives 1; for a selection 0 to 10, a range 2 to 6
      // gives 2.
      mark(static_cast<int16_t>(e.value & 0xFFFF), e.start > a || e.end < b ? 2 : 1);
    }
  }
  GlobalUnlock(summary);
}

// ---- Runs ----

int ed_run_ascent(TextObject* r, int run) {
  Tables lock(r);
  if (run < 0 || run >= r->run_count) return 0;
  return ts_style_ascent(r->runs[run].style, r->file, metrics_platform(r));
}
int ed_run_descent(TextObject* r, int run) {
  Tables lock(r);
  if (run < 0 || run >= r->run_count) return 0;
  return ts_style_descent(r->runs[run].style, r->file, metrics_platform(r));
}
uint32_t ed_run_style_bits(TextObject* r, int run) {
  Tables lock(r);
  if (run < 0 || run >= r->run_count) return 0;
  return ts_style_bits(r->runs[run].style, r->file);
}

void ed_para_metrics_of_style(TextObject* r, int style, ParagraphMetrics* out) {
  const int file = r->file;
  ParagraphMetrics m{};
  // Alignments outside 0 to 3 are brought to the nearest of these values.
  m.alignment = static_cast<int16_t>(std::clamp(ts_style_alignment(style, file), 0, 3));
  const int32_t left_margin = ts_style_left_margin(style, file);
  m.left_edge = r->layout.left;
  m.left_x = r->layout.left + left_margin;
  m.right_x = r->layout.right - ts_style_right_margin(style, file);
  // The upper bound first: in a column narrower than 20 pixels the lower
  // bound keeps the first line from starting left of the layout.
  int32_t first = std::min<int32_t>(ts_style_indent(style, file), m.right_x - m.left_x - 20);
  // In a layout 15 pixels wide without margins, an indent of 0 is first cut to 15 - 20 = -5 and
  // raised to 0 here.
  if (left_margin + first < 0) first = -left_margin;
  m.first_indent = first;
  int count = 0;
  // The handle is passed on as the style gives it, not copied; ed_get_selection_style makes its
  // own copy before releasing the style.
  m.tabs = ts_style_tabs(style, file, &count);
  m.tab_count = static_cast<int16_t>(m.tabs ? count : 0);
  *out = m;
}
