// Styles inside text objects: applying, adding and removing styles over
// ranges or at the caret, merging and repairing style ranges, and rebuilding
// the runs from them.
#include "text/edstyle.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/syserror.h"
#include "text/edstycmd.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/pending.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/kernel.h"

using namespace win;

namespace {

// Keeps the styles of a text object as ranges over its characters, or at a caret as a pending set,
// and turns the ranges into runs that each carry one resolved style. ed_apply_style strips the
// attributes concerned, compares the style with what is then in force and hands the difference to
// ed_add_style. That function picks the style kind and either merges into an existing entry or
// leaves the storing to ed_add_style_range. Changes to ranges raise ranges_changed;
// ed_resolve_runs returns at once without it, and otherwise sweeps the range ends in text order to
// rebuild the runs.
constexpr char kCr = 13;

// The style number is the low half of the value, sign-extended: 0x00010005 gives 5.
int style_of(const RangeEntry& e) {
  return static_cast<int16_t>(e.value & 0xFFFF);
}

// Kinds that strip may take apart; ranges and pending entries of any other kind keep their
// attributes.
bool editable_kind(int kind) {
  return kind == TS_KIND_EDIT_CHAR || kind == TS_KIND_EDIT_PARAGRAPH || kind == TS_KIND_EDIT_CHAR_OFF;
}

// Holds the record's tables locked for a scope, early returns included. These locks nest: strip
// holds one while ed_add_style_range takes another.
struct Tables {
  TextObject* r;
  explicit Tables(TextObject* record) : r(record) { ed_lock_tables(r); }
  ~Tables() { ed_unlock_tables(r); }
};

// Later entries move down one place, so a loop that deletes entry i must look at i again before
// advancing. Raising ranges_changed is left to the caller.
void delete_range_at(TextObject* r, int i) {
  std::memmove(&r->ranges[i], &r->ranges[i + 1], sizeof(RangeEntry) * (r->range_count - i - 1));
  --r->range_count;
}

bool append_range(TextObject* r, int style, int start, int end) {
  RangeEntry e{static_cast<int16_t>(start), static_cast<int16_t>(end), style, ED_RANGE_STYLE, 0};
  return ed_record_add_range(r, &e) != 0;
}

// An existing style equal to the new one replaces it.
int shared(int style, int file) {
  // Style 0 stands for a failed creation and passes through. Callers must go on with the returned
  // number, because the one they passed may have been released here.
  if (!style) return 0;
  if (int equal = ts_find_equal(style, file)) {
    ts_release_style(style, file);
    return equal;
  }
  return style;
}

// A new style of the kind holding the source's attributes less `drop`.
int copy_style(int source, int kind, int file, uint32_t drop) {
  const int n = ts_new_style(kind, file);
  if (!n) return 0;
  ts_merge_style(source, n, file);
  if (drop) ts_clear_attributes(n, file, drop);
  return n;
}

// The merge of an existing style and D (D wins), shared when equal.
int merged(int old_style, int d, int kind, int file) {
  // The result is built in a fresh style, never in the old one, since other ranges may carry the
  // same style number.
  const int n = copy_style(old_style, kind, file, 0);
  if (!n) return 0;
  ts_merge_style(d, n, file);
  return shared(n, file);
}

void ensure_pending(TextObject* r, int position) {
  // The position matters only when the set has to be filled; a valid set is kept as it is, with
  // the changes already made at the caret.
  if (!r->pending_valid) ed_fill_pending(r, position);
}

// Removes the attributes M from start..end (the pending set at a caret).
void strip(TextObject* r, uint32_t m, int start, int end) {
  const int file = r->file;
  if (start == end) {
    ensure_pending(r, start);
    KeySet set = r->pending_styles;
    // Set entries count from 1. After a removal the next entry slides into place i, so i advances
    // only past entries that stay.
    for (int i = 1; i <= set_entry_count(set);) {
      const int s = set16_get(set, i);
      const uint32_t mask = ts_style_mask(s, file);
      if (!editable_kind(ts_style_kind(s, file)) || !(mask & m)) {
        ++i;
        continue;
      }
      set16_remove(set, static_cast<int16_t>(s));
      // The style also sets attributes outside M, which must survive: taking the size from a style
      // with font and size leaves a style with the font alone.
      if (mask & ~m) {
        const int rest = shared(copy_style(s, ts_style_kind(s, file), file, m), file);
        // The remainder takes the place of the removed style and is stepped over, unless the set
        // holds it already.
        if (rest && !set16_contains(set, static_cast<int16_t>(rest)))
          set16_insert_at(set, i++, static_cast<int16_t>(rest));
      }
    }
    return;
  }
  Tables lock(r);
  // Remainders wait until the loop is done: ed_add_style_range may widen, merge and delete ranges,
  // which would shift the entries under the index i.
  std::vector<RangeEntry> rest_parts;
  for (int i = 0; i < r->range_count;) {
    const RangeEntry e = r->ranges[i];
    const int s = style_of(e);
    const uint32_t mask = ts_style_mask(s, file);
    if (e.kind != ED_RANGE_STYLE || !(e.start < end && e.end > start) ||
        !editable_kind(ts_style_kind(s, file)) || !(mask & m)) {
      ++i;
      continue;
    }
    // The range is taken out and put back in pieces. Stripping 10..20 from a range 5..30 gives
    // 5..10 and 20..30 with the old style and 10..20 with the remainder, if there is one. The
    // outer pieces only touch the stripped span, so the overlap test passes over them when the
    // loop meets them.
    delete_range_at(r, i);
    r->ranges_changed = 1;
    if (e.start < start) append_range(r, s, e.start, start);
    if (mask & ~m) {
      const int rest = shared(copy_style(s, ts_style_kind(s, file), file, m), file);
      if (rest)
        rest_parts.push_back({static_cast<int16_t>(std::max<int>(e.start, start)),
                              static_cast<int16_t>(std::min<int>(e.end, end)), rest, ED_RANGE_STYLE, 0});
    }
    if (e.end > end) append_range(r, s, end, e.end);
  }
  for (const RangeEntry& p : rest_parts) ed_add_style_range(r, style_of(p), p.start, p.end);
}

// The paragraph starts of start..end, first and last.
void paragraph_bounds(const TextObject* r, int start, int end, int* p1, int* p2) {
  *p1 = *p2 = -1;
  for (int p = start; p <= end; ++p) {
    // The text's end counts as a start too. For "ab", a return and "cd" the starts in 0..5 are 0,
    // 3 and 5, so the bounds are 0 and 5. Both stay -1 when there is none.
    if (p == 0 || p == r->length || r->text[p - 1] == kCr) {
      if (*p1 < 0) *p1 = p;
      *p2 = p;
    }
  }
}

// One end of a range as a point of the sweep in ed_resolve_runs. The range field is an index into
// the record's table, so the ranges must keep their places while events are in use.
struct Event {
  int pos;
  int order;  // 0 an expression's close, 1 any other, 2 an expression's open
  int range;
  bool open;
};

// Converts a size of the other platform for the font in force.
void map_size(int t, int file, int size) {
  char mac[64] = {}, name[64] = {};
  tfn_get_name(ts_style_font_name_number(t, file), FONT_PLATFORM_MAC, mac, sizeof mac);
  int32_t mapped = size;
  int translate = 0;
  // Only the mapped size is taken from the answer; the mapped name is not used, so the style keeps
  // its font.
  fmap_map_font(name, sizeof name, &mapped, &translate, FONT_PLATFORM_WIN, mac, size, FONT_PLATFORM_MAC);
  if (mapped != ts_style_size(t, file)) ts_set_size(t, file, mapped);
}

bool other_platform(int style, int file) {
  const uint32_t mask = ts_style_mask(style, file);
  // A style that sets a font is judged by its font record, and one without a font by the flag in
  // its own slot.
  if (mask & TS_FONT) {
    const int record = ts_style_font_record(style, file);
    return record && (tft_flags(record) & FONT_FLAG_MAC);
  }
  StyleSlot* s = ts_lock_slot(style, file);
  const bool flagged = s && (s->flags & TS_FLAGGED);
  if (s) ts_unlock(file);
  return flagged;
}

// The resolved style of a run: the default style with every open range's
// style merged in the order they opened.
int run_style(TextObject* r, const std::vector<int>& open) {
  const int file = r->file;
  const int t = ts_new_style(TS_KIND_PROGRAM, file);
  if (!t) return ED_DEFAULT_STYLE;
  // The merging goes into a temporary program style, so neither the default style nor the styles
  // of the ranges are altered.
  ts_merge_style(1, t, file);
  uint32_t foreign = 0;  // TS_FONT and TS_SIZE of T that came from the other platform
  int foreign_size = 0;
  if (other_platform(1, file)) {
    foreign = TS_FONT | TS_SIZE;
    foreign_size = tft_size(ts_style_font_record(1, file), FONT_PLATFORM_MAC);
  }
  for (int i : open) {
    const int s = style_of(r->ranges[i]);
    ts_merge_style(s, t, file);
    const uint32_t sets = ts_style_mask(s, file) & (TS_FONT | TS_SIZE);
    if (!sets) continue;
    const bool other = other_platform(s, file);
    int size_other = 0;
    if (other && (sets & TS_SIZE)) {
      const int record = ts_style_font_record(s, file);
      size_other = record ? tft_size(record, FONT_PLATFORM_MAC) : ts_style_size(s, file);
    }
    // Font and size set together already belong to each other. Only when a style sets one of them
    // may it meet a partner from the other platform: a foreign size over the font in force, or a
    // new font over a foreign size set earlier. The size is then mapped for the font now in T.
    if (sets != (TS_FONT | TS_SIZE) && fmap_loaded()) {
      if (sets == TS_SIZE && other)
        map_size(t, file, size_other);
      else if (sets == TS_FONT && (foreign & TS_SIZE))
        map_size(t, file, foreign_size);
    }
    // Records where the font and size now in T came from, for the styles still to be merged.
    if (other) {
      foreign |= sets;
      if (sets & TS_SIZE) foreign_size = size_other;
    } else {
      foreign &= ~sets;
    }
  }
  // Runs that resolve to equal attributes share one style number here.
  return shared(t, file);
}

}  // namespace

// ---- Pending set ----

void ed_fill_pending(TextObject* r, int p) {
  set_remove_all(r->pending_styles);
  Tables lock(r);
  for (int i = 0; i < r->range_count; ++i) {
    const RangeEntry& e = r->ranges[i];
    // A caret takes the styles of the character before it: a range 3..8 counts at 4 to 8 but not
    // at 3. At the text's start there is no such character, so ranges that start at 0 count as
    // well.
    if (e.kind == ED_RANGE_STYLE && (e.start < p || e.start == 0) && e.end >= p)
      set16_add(r->pending_styles, static_cast<int16_t>(style_of(e)));
  }
  r->pending_valid = 1;
}

void ed_apply_pending(TextObject* r, int start, int end, KeySet styles, int clean) {
  if (start >= end) return;
  if (clean) {
    // The styles to remove are listed first because ed_remove_style deletes and splits entries of
    // the table being read. The list covers the whole table; a style that does not overlap
    // start..end is simply not changed by the removal.
    std::vector<int> others;
    {
      Tables lock(r);
      for (int i = 0; i < r->range_count; ++i) {
        const int s = style_of(r->ranges[i]);
        if (r->ranges[i].kind == ED_RANGE_STYLE && !set16_contains(styles, static_cast<int16_t>(s)) &&
            std::find(others.begin(), others.end(), s) == others.end())
          others.push_back(s);
      }
    }
    for (int s : others) ed_remove_style(r, s, start, end);
  }
  std::vector<int> wanted;
  for (int i = 1; i <= set_entry_count(styles); ++i) wanted.push_back(set16_get(styles, i));
  for (int s : wanted) ed_add_style_range(r, s, start, end);
}

// ---- Applying, adding and removing ----

void ed_apply_style(TextObject* r, int s, int start, int end) {
  const int file = r->file;
  const uint32_t m = ts_style_mask(s, file);
  // Stripping comes first, so that the comparison below sees what lies underneath and not older
  // settings of the same attributes.
  strip(r, m, start, end);
  const int t = ed_style_in_force(r, start, start == end);
  if (!t) return;
  // H collects the attributes that really need a range: those where S differs from the style in
  // force at start and, over a range, those not uniform across it. If the text beneath is 12
  // points throughout, applying 12 points only strips and adds nothing.
  uint32_t h = m & ts_compare_styles(s, file, t, file);
  if (start != end) h |= m & ~ed_uniform_attributes(r, start, end);
  if (h) {
    ts_merge_style(s, t, file);
    // T now holds the merged style; cutting it down to H keeps the unchanged attributes from being
    // written as explicit settings.
    ts_clear_attributes(t, file, ~(m & h));
    ed_add_style(r, t, start, end);
  }
  ts_release_style(t, file);
}

void ed_add_style(TextObject* r, int d, int start, int end) {
  const int file = r->file;
  const uint32_t mask = ts_style_mask(d, file);
  // Style bits that D sets to off. They need a kind of their own unless D has paragraph
  // attributes, which decide the kind first.
  const uint32_t bits_off = mask & TS_STYLE_BITS & ~ts_style_bits(d, file);
  int kind = TS_KIND_EDIT_CHAR;
  if (mask & TS_PARAGRAPH) {
    kind = TS_KIND_EDIT_PARAGRAPH;
  } else if (bits_off) {
    // D switches some bits off and sets something else too, so it is split in two. With bold on
    // and italic off, one style carries bold and the other carries italic off. Each half then has
    // a single kind, so the recursion goes one level deep.
    if (mask & ~bits_off) {
      const int others = copy_style(d, TS_KIND_EDIT_CHAR, file, bits_off);
      const int off = copy_style(d, TS_KIND_EDIT_CHAR_OFF, file, mask & ~bits_off);
      if (others) ts_set_edit_flag(others, file, true);
      if (off) ts_set_edit_flag(off, file, true);
      if (others) ed_add_style(r, others, start, end);
      if (off) ed_add_style(r, off, start, end);
      if (others) ts_release_style(others, file);
      if (off) ts_release_style(off, file);
      return;
    }
    kind = TS_KIND_EDIT_CHAR_OFF;
  }
  if (start != end) {
    Tables lock(r);
    // A range with the same ends and kind absorbs D, so repeated commands on one selection do not
    // pile up ranges.
    for (int i = 0; i < r->range_count; ++i) {
      RangeEntry& e = r->ranges[i];
      if (e.kind != ED_RANGE_STYLE || e.start != start || e.end != end ||
          ts_style_kind(style_of(e), file) != kind)
        continue;
      const int old = style_of(e);
      const int n = merged(old, d, kind, file);
      if (n && n != old) {
        r->ranges[i].value = n;
        r->ranges_changed = 1;
        // With its new number the range may touch or overlap another range of the same style.
        ed_merge_style_ranges(r, n);
      }
      return;
    }
  } else {
    ensure_pending(r, start);
    KeySet set = r->pending_styles;
    for (int i = 1; i <= set_entry_count(set); ++i) {
      const int old = set16_get(set, i);
      if (ts_style_kind(old, file) != kind) continue;
      // As with ranges, the entry of this kind absorbs D and the result goes into the same place
      // of the set, unless the set already holds it.
      const int n = merged(old, d, kind, file);
      if (n && n != old) {
        set16_remove(set, static_cast<int16_t>(old));
        if (!set16_contains(set, static_cast<int16_t>(n))) set16_insert_at(set, i, static_cast<int16_t>(n));
      }
      return;
    }
  }
  const int n = shared(copy_style(d, kind, file, 0), file);
  if (n) ed_add_style_range(r, n, start, end);
}

void ed_add_style_range(TextObject* r, int s, int start, int end) {
  if (start == end) {
    ensure_pending(r, start);
    set16_add(r->pending_styles, static_cast<int16_t>(s));
    return;
  }
  Tables lock(r);
  for (int i = 0; i < r->range_count; ++i) {
    RangeEntry& e = r->ranges[i];
    // Touching ranges count as well as overlapping ones: adding 5..9 to a range 0..5 makes it
    // 0..9. If the range already covers start..end nothing changes and no rebuild is asked for.
    if (e.kind != ED_RANGE_STYLE || style_of(e) != s || e.start > end || e.end < start) continue;
    if (e.start <= start && e.end >= end) return;
    e.start = static_cast<int16_t>(std::min<int>(e.start, start));
    e.end = static_cast<int16_t>(std::max<int>(e.end, end));
    r->ranges_changed = 1;
    // The widened range may now reach a further range of the style, which this loop has not looked
    // at.
    ed_merge_style_ranges(r, s);
    return;
  }
  if (append_range(r, s, start, end)) r->ranges_changed = 1;
}

void ed_merge_style_ranges(TextObject* r, int style) {
  Tables lock(r);
  // The search starts over after each merge, because a grown range can reach entries already
  // passed. Every merge removes an entry, so this ends. Callers raise ranges_changed themselves.
  for (bool again = true; again;) {
    again = false;
    for (int i = 0; i < r->range_count && !again; ++i) {
      RangeEntry& a = r->ranges[i];
      if (a.kind != ED_RANGE_STYLE || (style && style_of(a) != style)) continue;
      for (int j = i + 1; j < r->range_count; ++j) {
        const RangeEntry& b = r->ranges[j];
        if (b.kind != ED_RANGE_STYLE || b.value != a.value || b.start > a.end || b.end < a.start) continue;
        a.start = std::min(a.start, b.start);
        a.end = std::max(a.end, b.end);
        // Entry j lies behind entry i, so the deletion leaves the reference a valid.
        delete_range_at(r, j);
        again = true;
        break;
      }
    }
  }
}

void ed_remove_style(TextObject* r, int s, int start, int end) {
  if (start == end) {
    ensure_pending(r, start);
    set16_remove(r->pending_styles, static_cast<int16_t>(s));
    return;
  }
  Tables lock(r);
  for (int i = 0; i < r->range_count;) {
    RangeEntry& e = r->ranges[i];
    if (e.kind != ED_RANGE_STYLE || style_of(e) != s || !(e.start < end && e.end > start)) {
      ++i;
      continue;
    }
    r->ranges_changed = 1;
    if (e.start >= start && e.end <= end) {
      delete_range_at(r, i);
      continue;
    }
    // The removed part lies inside the range, which splits: 0..10 less 3..6 becomes 0..3 and
    // 6..10. The old end is saved before it is overwritten.
    if (e.start < start && e.end > end) {
      const int old_end = e.end;
      e.end = static_cast<int16_t>(start);
      append_range(r, s, end, old_end);
    } else if (e.start < start) {
      e.end = static_cast<int16_t>(start);
    } else {
      e.start = static_cast<int16_t>(end);
    }
    ++i;
  }
}

// ---- Operations on a handle ----

namespace {

// Runs an operation on the locked record with its selection. The callbacks come after the unlock
// and run whether or not the operation changed anything; a handle that is null or cannot be locked
// does nothing.
template <typename F>
void on_selection(TextHandle h, F op) {
  auto* r = h ? static_cast<TextObject*>(GlobalLock(h)) : nullptr;
  if (!r) return;
  op(r, r->sel_start, r->sel_end);
  GlobalUnlock(h);
  ed_run_style_callbacks(h);
}

}  // namespace

void ed_set_selection_style(TextHandle h, int style) {
  on_selection(h, [&](TextObject* r, int s, int e) { ed_apply_style(r, style, s, e); });
}
// Adds the style as a range of its own without stripping other styles, unlike
// ed_set_selection_style.
void ed_add_selection_style(TextHandle h, int style) {
  on_selection(h, [&](TextObject* r, int s, int e) { ed_add_style_range(r, style, s, e); });
}
void ed_remove_selection_style(TextHandle h, int style) {
  on_selection(h, [&](TextObject* r, int s, int e) { ed_remove_style(r, style, s, e); });
}
// Forces the next ed_resolve_runs to rebuild, for changes the ranges themselves do not show. No
// callbacks run.
void ed_mark_styles_changed(TextHandle h) {
  auto* r = h ? static_cast<TextObject*>(GlobalLock(h)) : nullptr;
  if (!r) return;
  r->ranges_changed = 1;
  GlobalUnlock(h);
}

// ---- Pasted paragraphs ----

void ed_repair_pasted_paragraphs(TextObject* r, int start, int end) {
  const int file = r->file;
  Tables lock(r);
  start = std::clamp(start, 0, static_cast<int>(r->length));
  end = std::clamp(end, start, static_cast<int>(r->length));
  int p1 = 0, p2 = 0;
  paragraph_bounds(r, start, end, &p1, &p2);
  if (p1 < 0) p1 = p2 = start;  // a piece within one paragraph
  const bool start_is_para = start == 0 || r->text[start - 1] == kCr;
  // The original count bounds the loop while deletions shift the entries: seen counts the entries
  // met, and i moves only past those kept.
  const int count = r->range_count;
  std::vector<RangeEntry> add;
  for (int i = 0, seen = 0; seen < count; ++seen) {
    const RangeEntry e = r->ranges[i];
    const int s = style_of(e);
    if (e.kind != ED_RANGE_STYLE || e.start > end || e.end < start ||
        ts_style_kind(s, file) != TS_KIND_EDIT_PARAGRAPH) {
      ++i;
      continue;
    }
    bool drop = false;
    // The range starts in the partial paragraph before p1 and keeps only its whole paragraphs.
    // With start 4, p1 10, p2 20 and end 25, a range 6..23 becomes 10..20, and one that ends by 10
    // is dropped.
    if (p1 != p2 && (e.start >= start && e.start < p1)) {
      drop = true;
      if (e.end > p1)
        add.push_back(
            {static_cast<int16_t>(p1), static_cast<int16_t>(std::min<int>(p2, e.end)), s, ED_RANGE_STYLE, 0});
    } else if (p1 != p2 && e.end >= p2 && e.end < end) {
      drop = true;
      if (e.start < p2) add.push_back({e.start, static_cast<int16_t>(p2), s, ED_RANGE_STYLE, 0});
    } else if (p1 != p2) {
      // The partial paragraphs at either edge take over the paragraph style of the text they join:
      // a range ending at start is carried on to p1, and one beginning at end is carried back to
      // p2.
      if (e.end == start && start < p1)
        add.push_back({static_cast<int16_t>(start), static_cast<int16_t>(p1), s, ED_RANGE_STYLE, 0});
      else if (e.start == end && p2 < end)
        add.push_back({static_cast<int16_t>(p2), static_cast<int16_t>(end), s, ED_RANGE_STYLE, 0});
    } else if (e.start >= start && e.end <= end) {
      drop = true;
    } else if ((e.end == start && !start_is_para) || e.start == end) {
      add.push_back({static_cast<int16_t>(start), static_cast<int16_t>(end), s, ED_RANGE_STYLE, 0});
    }
    if (drop)
      delete_range_at(r, i);
    else
      ++i;
  }
  // Added only now, so that the loop does not meet the new pieces; the merge then joins them to
  // the ranges they continue.
  for (const RangeEntry& e : add) ed_record_add_range(r, &e);
  ed_merge_style_ranges(r, 0);
  r->ranges_changed = 1;
}

// ---- Runs ----

void ed_resolve_runs(TextObject* r) {
  if (!r->ranges_changed) return;
  Tables lock(r);
  // Every range brings two ends, and n ranges cut the text into at most 2n + 1 runs: one range
  // from 3 to 6 in a text of 10 gives runs at 0, 3 and 6.
  const int wanted = 2 * r->range_count + 1;
  if (GlobalSize(r->run_block) < sizeof(TextRun) * static_cast<SIZE_T>(wanted)) {
    if (!GlobalReAlloc(r->run_block, sizeof(TextRun) * static_cast<SIZE_T>(wanted), GMEM_MOVEABLE))
      internal_error("%s, %d", "edstyle", 1075);
    // The block may have moved when it grew, so the pointer is taken afresh.
    r->runs = static_cast<TextRun*>(GlobalDeref(r->run_block));
  }
  // The placeholder flag lives only in the runs about to be replaced. Its positions are kept, and
  // a new run starting at one of them gets the flag back.
  std::vector<int> placeholders;
  for (int i = 0; i < r->run_count; ++i)
    if (r->runs[i].flags & ED_RUN_PLACEHOLDER) placeholders.push_back(r->runs[i].start);
  std::vector<Event> events;
  for (int i = 0; i < r->range_count; ++i) {
    const RangeEntry& e = r->ranges[i];
    if (e.kind == ED_RANGE_MARK) continue;
    const bool expr = e.kind == ED_RANGE_EXPRESSION;
    // Runs start within the text, whatever a damaged range says.
    const int length = r->length;
    events.push_back({std::clamp<int>(e.start, 0, length), expr ? 2 : 1, i, true});
    events.push_back({std::clamp<int>(e.end, 0, length), expr ? 0 : 1, i, false});
  }
  // At one position an expression closes first and another opens last, so styles that change there
  // are settled before the expression's run begins. The stable sort keeps table order among the
  // rest, which decides whose attributes win.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.order < b.order;
  });
  std::vector<TextRun> runs;
  std::vector<int> open;
  int c = 0;
  bool inside = false;
  // Emits the run that starts at c with the ranges open there; it must be called before the event
  // at the run's end changes the open list.
  auto emit = [&] {
    const bool placeholder = std::find(placeholders.begin(), placeholders.end(), c) != placeholders.end();
    runs.push_back(TextRun{static_cast<int16_t>(c), 0, static_cast<int16_t>(run_style(r, open)),
                           static_cast<int16_t>(placeholder ? ED_RUN_PLACEHOLDER : 0)});
  };
  for (const Event& ev : events) {
    // Ends inside an expression cut no run, so its characters stay in one piece, but the list of
    // open ranges is still kept up to date.
    if (ev.pos != c && !inside) {
      emit();
      c = ev.pos;
    }
    const RangeEntry& e = r->ranges[ev.range];
    if (e.kind == ED_RANGE_STYLE) {
      if (ev.open)
        open.push_back(ev.range);
      else
        open.erase(std::remove(open.begin(), open.end(), ev.range), open.end());
    } else if (e.kind == ED_RANGE_EXPRESSION) {
      inside = ev.open;
      // The expression's characters end their run: an empty value's
      // placeholder run must not reach over the text after it.
      if (!ev.open && ev.pos != c) {
        emit();
        c = ev.pos;
      }
    }
  }
  // Covers the text after the last range end. An empty text still gets one run, and no run starts
  // at the end of a text that has characters.
  if (c < r->length || c == 0) emit();
  // Emitting made styles and may have moved the table; the count was checked.
  r->runs = static_cast<TextRun*>(GlobalDeref(r->run_block));
  std::copy(runs.begin(), runs.end(), r->runs);
  r->run_count = static_cast<int16_t>(runs.size());
  r->ranges_changed = 0;
  // Any line may have changed its metrics, so the whole layout is due again.
  r->first_changed = ED_LAYOUT_ALL;
}
