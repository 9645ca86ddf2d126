// Text objects: creation, destruction, table locking, and the insertions,
// typed characters, deletions and replacements with the way each moves the
// runs, ranges, selection and first-changed mark.
#include "text/ed.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/str.h"
#include "frame/utils.h"
#include "text/edlayout.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "text/tstyle.h"
#include "win/kernel.h"

using namespace win;

namespace {

constexpr char kCarriageReturn = 13;
// ed_replace_range puts this in when it is given an empty or null text, so the emptied stretch
// still has a character to carry its run.
constexpr char kPlaceholder[] = "{";

// The program-wide holding buffer of a double-byte character being typed.
struct HeldChar {
  // Holds the first byte, the second byte and a closing 0. Before the second byte is known, slot 1
  // holds a trial value.
  unsigned char bytes[4];
  // 1 while a first byte waits for its partner.
  int pending;
  // Index of the last real byte in the array, so the number of bytes held is count + 1.
  int count;
};
HeldChar g_held;

EdHooks g_hooks;

// Keeps a text object's record locked for the length of a scope. r is null when the handle is null
// or the lock fails, so callers test it before use. Copying is barred because a second destructor
// would unlock the block twice.
struct Locked {
  TextHandle h;
  TextObject* r;
  explicit Locked(TextHandle handle)
      : h(handle), r(handle ? static_cast<TextObject*>(GlobalLock(handle)) : nullptr) {}
  ~Locked() {
    if (r) GlobalUnlock(h);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Lowers the first-changed mark to pos. The negative marks ED_LAYOUT_ALL and ED_MOVE_PENDING lie
// below any position and so survive, while ED_LAYOUT_NONE gives way: lower(0x7FFF, 12) is 12,
// lower(-1, 12) stays -1.
int16_t lower(int16_t mark, int pos) {
  return static_cast<int16_t>(std::min<int>(mark, pos));
}

template <class T>
T* table(HGLOBAL block) {
  return static_cast<T*>(GlobalLock(block));
}

// Resizes a table block to count entries (tables unlocked); 0 on failure.
template <class T>
int resize_table(HGLOBAL block, int count) {
  SIZE_T bytes = sizeof(T) * static_cast<SIZE_T>(std::max(count, 1));
  // Tables grow here but do not shrink. The 8 spare entries asked for below let several additions
  // pass without another reallocation. The block may move when it grows, so a caller that holds
  // the tables locked must fetch its pointer again.
  if (GlobalSize(block) >= bytes) return 1;
  return GlobalReAlloc(block, bytes + sizeof(T) * 8, GMEM_MOVEABLE) ? 1 : 0;
}

// A copy of the characters (tables unlocked).
bool char_before_is_cr(const TextObject* r, int pos) {
  if (pos <= 0) return false;
  const char* t = table<char>(r->text_block);
  // The lock can give null for a text block that has no bytes yet, hence the test of t.
  bool cr = t && t[pos - 1] == kCarriageReturn;
  GlobalUnlock(r->text_block);
  return cr;
}

// Widens the recorded extent of the edits by one that replaced
// start..old_end with start..new_end; called before first_changed is lowered.
void note_edit(TextObject* r, int start, int old_end, int new_end) {
  const int delta = new_end - old_end;
  // A negative mark or ED_LAYOUT_NONE means there is no earlier extent to widen, so this edit
  // alone sets it. Reading the mark is why the call must come before the mark is lowered.
  if (r->first_changed < 0 || r->first_changed == ED_LAYOUT_NONE) {
    r->edit_end = static_cast<int16_t>(new_end);
    r->edit_delta = delta;
    return;
  }
  // The old edit_end is in positions from before this edit: past the replaced text it shifts,
  // inside it moves to new_end. Inserting 3 bytes at 10 gives end 13, delta 3; deleting 5..8
  // afterwards gives end 10, delta 0, so the text from 10 on is again what was laid out from 10
  // on.
  int e = r->edit_end;
  if (e >= old_end)
    e += delta;
  else if (e > start)
    e = new_end;
  r->edit_end = static_cast<int16_t>(std::max(e, new_end));
  r->edit_delta += delta;
}

// An edit while only a move is pending applies the move first, so that the
// lowered mark does not leave the move's code in place and lose the edit.
void apply_pending_move(TextObject* r) {
  if (r->first_changed != ED_MOVE_PENDING) return;
  RECT update{};
  edc_layout(r, &update, 0, 0);
}

void request_reveal(TextHandle h) {
  ed_request_reveal(h);
}

// Needs the tables locked. Joins style ranges of equal value that overlap, so 2..6 and 4..9 become
// 2..9; ranges that merely touch stay apart, since both comparisons are strict.
void merge_style_ranges(TextObject* r) {
  for (int i = 0; i < r->range_count; ++i) {
    RangeEntry& a = r->ranges[i];
    if (a.kind != ED_RANGE_STYLE) continue;
    for (int j = i + 1; j < r->range_count;) {
      RangeEntry& b = r->ranges[j];
      if (b.kind == ED_RANGE_STYLE && b.value == a.value && b.start < a.end && a.start < b.end) {
        a.start = std::min(a.start, b.start);
        a.end = std::max(a.end, b.end);
        // The next entry slides into slot j, so j stays where it is.
        std::memmove(&r->ranges[j], &r->ranges[j + 1], sizeof(RangeEntry) * (r->range_count - j - 1));
        --r->range_count;
      } else {
        ++j;
      }
    }
  }
}

// Insertion of count bytes at the selection start of a locked record.
void insert_at_selection(TextHandle h, TextObject* r, const char* bytes, int count) {
  if (r->scroll_block && r->active) ed_reveal_caret(h);
  // Takes only what fits under ED_MAX_TEXT: with 32760 bytes present, 10 new ones are cut to 6.
  int n = std::min(count, ED_MAX_TEXT - r->length);
  if (n <= 0 || !bytes) return;
  int p = r->sel_start;
  apply_pending_move(r);
  // Runs, ranges and selection are still untouched here, so a failed splice can simply return.
  if (ut_replace_bytes(r->text_block, r->length, p, 0, bytes, n) < 0) return;
  // Must come before the mark is lowered, because note_edit reads the old mark.
  note_edit(r, p, p, p + n);
  r->first_changed = lower(r->first_changed, p);
  // Decides which neighbour the new text joins: the following run and range at the start of a
  // paragraph, the preceding ones elsewhere. The end of a text that is not empty counts as
  // elsewhere, even after a carriage return. r->length is still the old length here.
  bool para_start = (p == 0 || char_before_is_cr(r, p)) && !(p == r->length && p > 0);
  ed_lock_tables(r);
  for (int i = 0; i < r->range_count; ++i) {
    RangeEntry& e = r->ranges[i];
    // With ranges 0..5 and 5..9, inserting 2 bytes at 5 gives 0..5 and 5..11 at a paragraph start,
    // but 0..7 and 7..11 within a paragraph.
    if (para_start) {
      if (e.start > p) e.start = static_cast<int16_t>(e.start + n);
      if (e.end > p) e.end = static_cast<int16_t>(e.end + n);
    } else {
      if (e.start >= p && e.start != 0) e.start = static_cast<int16_t>(e.start + n);
      if (e.end >= p) e.end = static_cast<int16_t>(e.end + n);
    }
  }
  for (int i = 0; i < r->run_count; ++i) {
    TextRun& run = r->runs[i];
    // Runs follow the same rule as ranges. Position 0 always counts as a paragraph start, so a run
    // beginning at 0 stays there and the text keeps a run from its first character.
    if (run.start > p || (run.start == p && !para_start)) run.start = static_cast<int16_t>(run.start + n);
  }
  ed_unlock_tables(r);
  r->sel_start = r->sel_end = static_cast<int16_t>(p + n);
  r->length = static_cast<int16_t>(r->length + n);
  // The flag is cleared first, so the pending styles serve this insertion alone. They are applied
  // last, once the length and the runs already include p..p + n.
  int was_valid = r->pending_valid;
  r->pending_valid = 0;
  if (was_valid) ed_apply_pending(r, p, p + n, r->pending_styles, 1);
  request_reveal(h);
}

void delete_selection(TextHandle h, TextObject* r) {
  int s = r->sel_start;
  int d = r->sel_end - s;
  if (d <= 0) return;
  // Called before the splice, while the characters about to go still have their runs; s + 1 lies
  // just after the first of them.
  ed_fill_pending(r, s + 1);
  apply_pending_move(r);
  if (ut_replace_bytes(r->text_block, r->length, s, d, nullptr, 0) < 0) return;
  note_edit(r, s, s + d, s);
  r->length = static_cast<int16_t>(r->length - d);
  r->sel_end = r->sel_start;
  r->first_changed = lower(r->first_changed, s);
  ed_lock_tables(r);
  // Moves a position to where it lies after the deletion; those inside the deleted text fall back
  // to s. With s = 4 and d = 3, 4 stays, 5 becomes 4 and 9 becomes 6.
  auto back = [&](int16_t v) { return static_cast<int16_t>(v > s ? std::max(v - d, s) : v); };
  for (int i = 0; i < r->range_count; ++i) {
    RangeEntry& e = r->ranges[i];
    e.start = back(e.start);
    e.end = back(e.end);
    // A range of this style kind that touches the seam is fitted to whole paragraphs again. An end
    // not at a paragraph start moves forward to the next one: in "ab\rcd\r", a start at 1 goes to
    // 3 and an end at 4 goes to 6. The text and length used are those after the deletion.
    if (e.start < e.end && (e.start == s || e.end == s) && e.kind == ED_RANGE_STYLE &&
        ts_style_kind(static_cast<int16_t>(e.value & 0xFFFF), r->file) == 3) {
      if (e.start != ed_para_start(r->text, r->length, e.start))
        e.start = static_cast<int16_t>(ed_para_end(r->text, r->length, e.start));
      if (e.end != ed_para_start(r->text, r->length, e.end))
        e.end = static_cast<int16_t>(ed_para_end(r->text, r->length, e.end));
      r->ranges_changed = 1;
    }
  }
  // Drops ranges left without characters, either by the deletion or because the start above moved
  // up to the end. Order is kept.
  int kept = 0;
  for (int i = 0; i < r->range_count; ++i)
    if (r->ranges[i].start < r->ranges[i].end) r->ranges[kept++] = r->ranges[i];
  r->range_count = static_cast<int16_t>(kept);
  merge_style_ranges(r);
  // Runs that began inside the deleted text now share the start s. ed_merge_runs clears up such
  // duplicates, but is passed over while ranges_changed is set; ed_replace_range has
  // ed_resolve_runs called in that state before it reads the runs.
  for (int i = 0; i < r->run_count; ++i) r->runs[i].start = back(r->runs[i].start);
  if (!r->ranges_changed) ed_merge_runs(r);
  ed_unlock_tables(r);
  request_reveal(h);
}

}  // namespace

void ed_note_edit(TextObject* r, int start, int old_end, int new_end) {
  note_edit(r, start, old_end, new_end);
}

EdHooks& ed_hooks() {
  return g_hooks;
}

// ---- Paragraphs ----

int ed_para_start(const char* text, int length, int pos) {
  // A position just after a carriage return is its own paragraph start: in "ab\rcd", 3 gives 3 and
  // 5 gives 3, while 2, on the return itself, gives 0.
  pos = std::clamp(pos, 0, length);
  while (pos > 0 && text[pos - 1] != kCarriageReturn) --pos;
  return pos;
}

int ed_para_end(const char* text, int length, int pos) {
  // A position on the carriage return belongs to the paragraph it ends: in "ab\rcd", 0 and 2 both
  // give 3. The last paragraph has no return and gives the length, here 5.
  pos = std::clamp(pos, 0, length);
  while (pos < length && text[pos] != kCarriageReturn) ++pos;
  return pos < length ? pos + 1 : length;
}

// ---- Creation ----

TextHandle ed_create(const RECT* display, const RECT* layout, int file, HWND window) {
  // Zero filling matters: null handles and a zero lock count let ed_destroy take apart a record
  // whose creation stopped halfway.
  TextHandle h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TextObject));
  if (!h) return h;
  auto* r = static_cast<TextObject*>(GlobalLock(h));
  if (display) r->display = *display;
  if (layout) r->layout = *layout;
  r->file = static_cast<int16_t>(file);
  r->window = window;
  r->line_spacing = ED_SINGLE_SPACING;
  r->draw_mode = 4;
  r->first_changed = ED_LAYOUT_ALL;
  r->background = 0xFFFFFF;
  r->border = 1;
  r->text_platform = 1;
  r->text_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
  r->run_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TextRun) * 4);
  r->line_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TextLine) * 4);
  r->range_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(RangeEntry) * 4);
  r->pending_styles = set_create();
  r->style_summary = ed_new_style_summary(file);
  bool ok = r->text_block && r->run_block && r->line_block && r->range_block && r->pending_styles &&
            r->style_summary;
  if (ok) {
    TextRun* runs = table<TextRun>(r->run_block);
    // The run table starts with one run at 0, which later edits rely on to find a style for any
    // position.
    runs[0] = TextRun{0, 0, ED_DEFAULT_STYLE, 0};
    GlobalUnlock(r->run_block);
    r->run_count = 1;
    TextLine* lines = table<TextLine>(r->line_block);
    // Two entries for one line, because the line table holds one more entry than line_count.
    lines[0] = lines[1] = TextLine{0, r->display.top, r->display.left, r->display.top};
    GlobalUnlock(r->line_block);
    r->line_count = 1;
  }
  GlobalUnlock(h);
  // The record is unlocked first, then ed_destroy frees whichever blocks were obtained.
  if (!ok) {
    ed_destroy(h);
    return TextHandle();
  }
  return h;
}

void ed_destroy(TextHandle h) {
  if (!h) return;
  auto* r = static_cast<TextObject*>(GlobalLock(h));
  if (r) {
    if (r->caret_shown) {
      DestroyCaret();
      r->caret_shown = 0;
    }
    while (r->lock_count > 0) ed_unlock_tables(r);
    // The handles live in the record, so what they refer to is freed before the record itself. Any
    // locks still counted were released just above.
    for (HGLOBAL b : {r->text_block, r->run_block, r->line_block, r->range_block, r->style_summary})
      if (b) GlobalFree(b);
    if (r->pending_styles) set_free(r->pending_styles);
    if (r->caret_style) ts_release_style(r->caret_style, r->file);
    ed_free_scroll_state(r);
    GlobalUnlock(h);
  }
  // Outside the test, so the handle is freed even when it could not be locked.
  GlobalFree(h);
}

HWND ed_get_window(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->window : HWND();
}

int ed_file_number(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->file : 0;
}

// ---- Locking ----

void ed_lock_tables(TextObject* r) {
  // Calls nest, and the outermost one does the locking. The pointers set here hold until the
  // matching outermost unlock, or until a table is reallocated.
  if (r->lock_count++ > 0) return;
  r->text = table<char>(r->text_block);
  r->runs = table<TextRun>(r->run_block);
  r->lines = table<TextLine>(r->line_block);
  r->ranges = table<RangeEntry>(r->range_block);
}

void ed_unlock_tables(TextObject* r) {
  // An unlock without a matching lock is ignored, so the count cannot go below 0.
  if (r->lock_count <= 0) return;
  if (--r->lock_count > 0) return;
  for (HGLOBAL b : {r->text_block, r->run_block, r->line_block, r->range_block}) GlobalUnlock(b);
  // The blocks may move once unlocked, so the old addresses are not kept.
  r->text = nullptr;
  r->runs = nullptr;
  r->lines = nullptr;
  r->ranges = nullptr;
}

// Locks the tables itself and may be called with them locked. Runs starting at or after the end of
// the text go first, except one starting at 0, so an empty text keeps a run and its style.
void ed_merge_runs(TextObject* r) {
  ed_lock_tables(r);
  while (r->run_count > 1 && r->runs[r->run_count - 1].start >= r->length &&
         r->runs[r->run_count - 1].start != 0)
    --r->run_count;
  // Works backwards so that removals do not disturb the entries still to be compared. Of two runs
  // with one start, the earlier covers no characters and goes: starts 0, 4, 4, 9 lose the first 4.
  // Flags must match too, which keeps a placeholder run apart from neighbours of the same style.
  for (int i = r->run_count - 1; i > 0; --i) {
    TextRun& run = r->runs[i];
    TextRun& prev = r->runs[i - 1];
    if (run.start == prev.start) {
      std::memmove(&r->runs[i - 1], &r->runs[i], sizeof(TextRun) * (r->run_count - i));
      --r->run_count;
    } else if (run.style == prev.style && run.flags == prev.flags) {
      std::memmove(&r->runs[i], &r->runs[i + 1], sizeof(TextRun) * (r->run_count - i - 1));
      --r->run_count;
    }
  }
  ed_unlock_tables(r);
}

// ---- Edits ----

void ed_insert_text(TextHandle h, const char* bytes, int count) {
  // A selection is not removed here: the bytes go in at its start, and the selection then
  // collapses to the point after them.
  Locked l(h);
  if (l.r) insert_at_selection(h, l.r, bytes, count);
}

int ed_type_char(TextHandle h, HDC dc, int byte) {
  // Brings a sign-extended char back to 0..255, so -23 becomes 233. Without it, high characters
  // would fail the control-character test below, which lets through tab and carriage return.
  byte &= 0xFF;
  if ((byte < 32 && byte != 9 && byte != 13) || byte == 127) return 0;
  Locked l(h);
  if (!l.r) return 0;
  TextObject* r = l.r;
  if (g_hooks.hide_pointer) g_hooks.hide_pointer();
  // The caller's device context is lent to the record for this call and taken out again before
  // returning.
  r->dc = dc;
  r->line_end_preference = 0;
  if (r->sel_end > r->sel_start) delete_selection(h, r);
  if (!str_double_byte()) {
    char c = static_cast<char>(byte);
    insert_at_selection(h, r, &c, 1);
  } else if (!g_held.pending) {
    g_held.count = 0;
    g_held.bytes[0] = static_cast<unsigned char>(byte);
    // A trial second byte: if str_next_char then steps over more than one byte, the first byte
    // needs a partner and is held. Otherwise it is inserted alone. A held byte still returns 1,
    // though the text has not grown yet.
    g_held.bytes[1] = 0x60;
    g_held.bytes[2] = 0;
    const char* b = reinterpret_cast<const char*>(g_held.bytes);
    if (str_next_char(b) - b > 1) {
      g_held.pending = 1;
    } else {
      insert_at_selection(h, r, b, 1);
    }
  } else {
    // count goes from 0 to 1, so the real second byte overwrites the trial one, and both bytes are
    // inserted in one call.
    g_held.bytes[++g_held.count] = static_cast<unsigned char>(byte);
    if (g_held.count + 1 >= 2) {
      insert_at_selection(h, r, reinterpret_cast<const char*>(g_held.bytes), g_held.count + 1);
      g_held.pending = 0;
    }
  }
  r->dc = HDC();
  request_reveal(h);
  return 1;
}

int ed_type_text(TextHandle h, HDC dc, const char* text) {
  // A null or empty text leaves the selection alone and gives 0.
  if (!text || !*text) return 0;
  Locked l(h);
  if (!l.r) return 0;
  l.r->dc = dc;
  delete_selection(h, l.r);
  insert_at_selection(h, l.r, text, static_cast<int>(std::strlen(text)));
  l.r->dc = HDC();
  return 1;
}

void ed_delete_selection(TextHandle h) {
  Locked l(h);
  if (l.r) delete_selection(h, l.r);
}

void ed_replace_selection(TextHandle h, const char* text, int count) {
  Locked l(h);
  if (!l.r) return;
  HWND w = l.r->window;
  HDC dc = GetDC(w);
  l.r->dc = dc;
  delete_selection(h, l.r);
  // A count of 0 makes this a plain deletion.
  if (count != 0) insert_at_selection(h, l.r, text, count);
  l.r->dc = HDC();
  if (dc) ReleaseDC(w, dc);
}

namespace {

// The runs after start..end is replaced by the one placeholder character:
// the placeholder gets a run of its own, in the style of the run it falls
// in, and the text after it keeps the run it had, so that only the emptied
// range stops being measured and drawn. Positions are those after the
// splice; runs that began inside the range go with its characters.
std::vector<TextRun> placeholder_runs(TextObject* r, int start, int end) {
  // Builds the new runs in a vector and leaves the record alone, so the caller can still give up.
  // With runs at 0 and 10 in 20 characters, replacing 4..7 gives starts 0, 4 (placeholder), 5 and
  // 8.
  ed_lock_tables(r);
  const TextRun* runs = r->runs;
  const int n = r->run_count;
  int run = 0;
  for (int i = 0; i < n; ++i)
    if (runs[i].start <= start) run = i;
  // The first run that begins at or after end, and the run that held the
  // character at end when none begins there.
  int after = run + 1;
  while (after < n && runs[after].start < end) ++after;
  std::vector<TextRun> out(runs, runs + run);
  if (runs[run].start < start) out.push_back(runs[run]);
  TextRun placeholder = runs[run];
  placeholder.start = static_cast<int16_t>(start);
  placeholder.flags |= ED_RUN_PLACEHOLDER;
  out.push_back(placeholder);
  // Needed only when text follows and no run begins exactly at end; otherwise the following run
  // already covers that character.
  if (end < r->length && !(after < n && runs[after].start == end)) {
    TextRun rest = runs[after - 1];
    rest.start = static_cast<int16_t>(start + 1);
    rest.flags &= static_cast<int16_t>(~ED_RUN_PLACEHOLDER);
    out.push_back(rest);
  }
  const int delta = start + 1 - end;
  for (int i = after; i < n; ++i) {
    TextRun moved = runs[i];
    moved.start = static_cast<int16_t>(moved.start + delta);
    out.push_back(moved);
  }
  ed_unlock_tables(r);
  return out;
}

}  // namespace

void ed_replace_range(TextHandle h, const char* text, int start, int end) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r) return;
  start = std::clamp(start, 0, static_cast<int>(r->length));
  // Clamped against the clamped start, so a reversed pair becomes an insertion point at start.
  end = std::clamp(end, start, static_cast<int>(r->length));
  if (r->ranges_changed) ed_resolve_runs(r);
  if (!text) text = "";
  bool empty = !*text;
  if (empty) text = kPlaceholder;
  int count = static_cast<int>(std::strlen(text));
  // The limit counts the bytes about to be removed as free room.
  count = std::clamp(count, 0, ED_MAX_TEXT - (r->length - (end - start)));
  std::vector<TextRun> split;
  if (empty && count > 0 && r->run_count > 0) {
    split = placeholder_runs(r, start, end);
    // The run table is enlarged before the splice, so running out of memory here leaves the text
    // and runs as they were.
    if (!resize_table<TextRun>(r->run_block, static_cast<int>(split.size()))) return;
    if (r->lock_count > 0) r->runs = static_cast<TextRun*>(GlobalDeref(r->run_block));
  }
  // The splice comes first so that a text that cannot grow stays as it was.
  if (ut_replace_bytes(r->text_block, r->length, start, end - start, text, count) < 0) return;
  ed_lock_tables(r);
  if (!split.empty()) {
    std::copy(split.begin(), split.end(), r->runs);
    r->run_count = static_cast<int16_t>(split.size());
  } else if (!empty) {
    // Real text has come in, so the run holding start stops being a placeholder.
    int run = 0;
    for (int i = 0; i < r->run_count; ++i)
      if (r->runs[i].start <= start) run = i;
    r->runs[run].flags &= static_cast<int16_t>(~ED_RUN_PLACEHOLDER);
  }
  ed_unlock_tables(r);
  // With a move pending, recording waits until the layout call further down has run. The mark
  // itself stays, since ED_MOVE_PENDING is lower than any position.
  if (r->first_changed != ED_MOVE_PENDING) note_edit(r, start, end, start + count);
  r->first_changed = lower(r->first_changed, start);
  int delta = count - (end - start);
  r->length = static_cast<int16_t>(r->length + delta);
  // Replacing 5..10 by 1 byte has delta -4: a selection of 7..12 becomes 5..8, as its start may
  // not fall below the edit. A position exactly at start does not move.
  if (r->sel_start > start) r->sel_start = static_cast<int16_t>(std::max(r->sel_start + delta, start));
  if (r->sel_end > start) r->sel_end = static_cast<int16_t>(std::max<int>(r->sel_end + delta, r->sel_start));
  ed_lock_tables(r);
  for (int i = 0; i < r->range_count; ++i) {
    RangeEntry& e = r->ranges[i];
    // Ends at or after the replaced text shift, so a range covering exactly that text covers its
    // replacement: 3..10 replaced by 4 bytes becomes 3..7.
    if (e.start >= end) e.start = static_cast<int16_t>(e.start + delta);
    if (e.end >= end) e.end = static_cast<int16_t>(e.end + delta);
  }
  // The runs from placeholder_runs are already in the new positions and must not shift twice.
  if (split.empty())
    for (int i = 0; i < r->run_count; ++i)
      if (r->runs[i].start >= end) r->runs[i].start = static_cast<int16_t>(r->runs[i].start + delta);
  ed_unlock_tables(r);
  if (r->first_changed == ED_MOVE_PENDING) {
    RECT update{};
    edc_layout(r, &update, 0, 0);
    note_edit(r, start, end, start + count);
  }
  // Sets the mark one character before the edit, but not below 0: an edit at 12 gives 11.
  r->first_changed = lower(r->first_changed, std::max(start - 1, 0));
}

// ---- Ranges ----

int ed_record_add_range(TextObject* r, const RangeEntry* range) {
  // range_count is a 16-bit signed number, so 0x7FFF entries are the most it can count.
  if (!range || r->range_count >= 0x7FFF) return 0;
  bool locked = r->lock_count > 0;
  if (!resize_table<RangeEntry>(r->range_block, r->range_count + 1)) return 0;
  // Growing may have moved the block under a caller that holds the tables locked, so the record's
  // pointer is fetched again.
  if (locked) r->ranges = static_cast<RangeEntry*>(GlobalDeref(r->range_block));
  RangeEntry* t = table<RangeEntry>(r->range_block);
  t[r->range_count] = *range;
  GlobalUnlock(r->range_block);
  // The new count is also the 1-based index of the added range; 0 means failure.
  return ++r->range_count;
}

int ed_add_range(TextHandle h, const RangeEntry* range) {
  Locked l(h);
  return l.r ? ed_record_add_range(l.r, range) : 0;
}

int ed_range_count(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->range_count : 0;
}

int ed_get_range(TextHandle h, int index, RangeEntry* out) {
  Locked l(h);
  if (!l.r || index < 1 || index > l.r->range_count) return 0;
  RangeEntry* t = table<RangeEntry>(l.r->range_block);
  *out = t[index - 1];
  GlobalUnlock(l.r->range_block);
  return 1;
}

void ed_delete_range(TextHandle h, int index) {
  Locked l(h);
  if (!l.r || index < 1 || index > l.r->range_count) return;
  RangeEntry* t = table<RangeEntry>(l.r->range_block);
  // Closes the gap and keeps the order, so later ranges move down by one index: deleting 2 of 5
  // moves 3 entries.
  std::memmove(&t[index - 1], &t[index], sizeof(RangeEntry) * (l.r->range_count - index));
  GlobalUnlock(l.r->range_block);
  --l.r->range_count;
}

void ed_set_range_value(TextHandle h, int index, const RangeEntry* range) {
  Locked l(h);
  if (!l.r || !range || index < 1 || index > l.r->range_count) return;
  RangeEntry* t = table<RangeEntry>(l.r->range_block);
  RangeEntry& e = t[index - 1];
  // The bounds must agree with the entry, so an index that has come to mean a range elsewhere
  // changes nothing. The kind is not compared.
  if (e.start == range->start && e.end == range->end) e.value = range->value;
  GlobalUnlock(l.r->range_block);
}

void ed_mark_area(TextHandle h, int start, int end, int set, int32_t colour) {
  Locked l(h);
  TextObject* r = l.r;
  if (!r) return;
  if (set) {
    // The end is cut to the text, and an area left empty adds no mark.
    end = std::min(end, static_cast<int>(r->length));
    if (start < 0 || end <= start) return;
    RangeEntry e{static_cast<int16_t>(start), static_cast<int16_t>(end), colour, ED_RANGE_MARK, 0};
    ed_record_add_range(r, &e);
    return;
  }
  RangeEntry* t = table<RangeEntry>(r->range_block);
  // Clearing removes marks lying wholly inside start..end and ignores the colour. A mark at 3..8
  // goes when 0..10 is cleared but stays when 5..10 is.
  int kept = 0;
  for (int i = 0; i < r->range_count; ++i)
    if (!(t[i].kind == ED_RANGE_MARK && t[i].start >= start && t[i].end <= end)) t[kept++] = t[i];
  r->range_count = static_cast<int16_t>(kept);
  GlobalUnlock(r->range_block);
}

// ---- Accessors ----

int ed_text_length(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->length : 0;
}

int ed_copy_text_into(TextHandle h, int start, int end, char* buffer) {
  Locked l(h);
  if (!l.r || !buffer) return 0;
  start = std::max(start, 0);
  end = std::min(end, static_cast<int>(l.r->length));
  // A start past the end counts as nothing to copy, and the buffer still gets its NUL. The buffer
  // must have room for n + 1 bytes.
  int n = std::max(end - start, 0);
  const char* t = table<char>(l.r->text_block);
  if (n > 0 && t) std::memcpy(buffer, t + start, static_cast<size_t>(n));
  GlobalUnlock(l.r->text_block);
  buffer[n] = 0;
  return n;
}

void ed_get_selection(TextHandle h, int* start, int* end) {
  Locked l(h);
  // Either pointer may be null when the caller wants only the other end.
  if (start) *start = l.r ? l.r->sel_start : 0;
  if (end) *end = l.r ? l.r->sel_end : 0;
}

int ed_run_count(TextHandle h) {
  Locked l(h);
  return l.r ? l.r->run_count : 0;
}

int ed_get_run(TextHandle h, int index, TextRun* out) {
  Locked l(h);
  if (!l.r || index < 0 || index >= l.r->run_count) return 0;
  TextRun* t = table<TextRun>(l.r->run_block);
  *out = t[index];
  GlobalUnlock(l.r->run_block);
  return 1;
}
