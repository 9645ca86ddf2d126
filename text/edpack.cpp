// The stored text record: packing a character range of a text object,
// checking and unpacking a record into a new or an existing object, the
// byte-order conversion, and the operations on records in place.
#include "text/edpack.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/charmap.h"
#include "frame/flexmem.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/utils.h"
#include "store/iconprop.h"
#include "store/node.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edreform.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/kernel.h"

using namespace win;

namespace {

// A run is four 16-bit fields (start, shift, style, flags) and so is a line (first, top, left,
// baseline). A range is two 16-bit positions, a 32-bit value, a kind byte and a zero byte, which
// makes 10.
constexpr uint32_t kRunSize = 8, kLineSize = 8, kRangeSize = 10;

// Header offsets.
enum : uint32_t {
  // Byte offsets into the header. Some 32-bit fields don't lie on a multiple of four, such as the
  // one at 26, so fields are read and written through the le_ helpers and not through a struct.
  kVersion = 0,
  kLayout = 4,
  kDisplay = 12,
  kLineSpacing = 22,
  kDrawMode = 24,
  kRunsSize = 26,
  kTextSize = 38,
  kBackground = 42,
  kBorder = 48,
  kScrollAdjust = 50,
  kHasScroll = 52,
  kScrollPos = 54,
  kScrolling = 56,
  kLinesSize = 60,
  kRangesSize = 64,
  kStylesSize = 68,
  kPlatform = 72,
  kFlags = 73,
  kSmoothing = 74,
};

// Program-wide, and used by ed_pack_range_platform alone; ed_pack_range writes platform 1 whatever
// is set here.
int g_pack_platform = 1;

// Where the sections of a record lie; only made for records whose sections
// fit inside them.
struct Sections {
  uint32_t version = 0;
  uint32_t runs_at = 0, runs = 0;
  uint32_t lines_at = 0, lines = 0;
  uint32_t ranges_at = 0, ranges = 0;
  uint32_t styles_at = 0, styles = 0;
  uint32_t text_at = 0, text = 0;
  // The section opens with a 16-bit word holding the entry size, so 18 bytes make (18 - 2) / 8 = 2
  // runs. A section of 0 or 2 bytes holds none.
  uint32_t run_count() const { return runs >= 2 ? (runs - 2) / kRunSize : 0; }
  // Counts the end entry too, so it is one more than the number of lines.
  uint32_t line_entries() const { return lines / kLineSize; }
  uint32_t range_count() const { return ranges / kRangeSize; }
};

// Reads the section sizes and works out where each section starts, in the order runs, lines,
// ranges, styles, text. The contents and the version are not looked at; that is left to sound.
bool locate(const uint8_t* p, uint32_t size, Sections* s) {
  if (!p || size < ED_STORED_HEADER) return false;
  s->version = le_get32(p + kVersion);
  s->runs = le_get32(p + kRunsSize);
  s->lines = le_get32(p + kLinesSize);
  s->ranges = le_get32(p + kRangesSize);
  s->styles = le_get32(p + kStylesSize);
  s->text = le_get32(p + kTextSize);
  // Summed in 64 bits, since five 32-bit sizes could wrap round to a small total. Once the total
  // is known to fit in size, the 32-bit offsets below can't overflow.
  const uint64_t total =
      uint64_t{ED_STORED_HEADER} + s->runs + s->lines + s->ranges + s->styles + uint64_t{s->text};
  // Bytes left over after the text are accepted: packing may add one to make the size even, and a
  // memory block can be larger than asked for.
  if (total > size) return false;
  s->runs_at = ED_STORED_HEADER;
  s->lines_at = s->runs_at + s->runs;
  s->ranges_at = s->lines_at + s->lines;
  s->styles_at = s->ranges_at + s->ranges;
  s->text_at = s->styles_at + s->styles;
  return true;
}

// The whole check of a record: what unpacking relies on.
bool sound(const uint8_t* p, uint32_t size, Sections* s) {
  if (!locate(p, size, s)) return false;
  if (s->version != ED_STORED_VERSION && s->version != ED_STORED_VERSION_9) return false;
  if (s->text > static_cast<uint32_t>(ED_MAX_TEXT)) return false;
  const int length = static_cast<int>(s->text);
  if (s->runs != 0) {
    if (s->runs < 2 || (s->runs - 2) % kRunSize != 0 || le_get16(p + s->runs_at) != kRunSize) return false;
    // Runs that never go back and lie within the text: one per place at most.
    if (s->run_count() > static_cast<uint32_t>(length) + 1) return false;
    int previous = 0;
    for (uint32_t i = 0; i < s->run_count(); ++i) {
      const int start = le_get16s(p + s->runs_at + 2 + i * kRunSize);
      // Equal starts pass, and so does a start at the very end of the text. Unpacking later drops
      // the earlier of two runs at one place.
      if (start < previous || start > length || (i == 0 && start != 0)) return false;
      previous = start;
    }
  }
  if (s->lines != 0) {
    // Every line holds a character but the empty one after a last carriage
    // return, and the end entry.
    if (s->lines % kLineSize != 0 || s->line_entries() < 2 ||
        s->line_entries() > static_cast<uint32_t>(length) + 2)
      return false;
    int previous = 0;
    for (uint32_t i = 0; i < s->line_entries(); ++i) {
      const int first = le_get16s(p + s->lines_at + i * kLineSize);
      if (first < previous || first > length || (i == 0 && first != 0)) return false;
      previous = first;
    }
    // The end entry must name the text's length, or the last line would end somewhere else than
    // the text.
    if (previous != length) return false;
  }
  // The limit matches the object's 16-bit range count.
  if (s->ranges % kRangeSize != 0 || s->range_count() > static_cast<uint32_t>(INT16_MAX)) return false;
  for (uint32_t i = 0; i < s->range_count(); ++i) {
    const uint8_t* e = p + s->ranges_at + i * kRangeSize;
    const int start = le_get16s(e), end = le_get16s(e + 2);
    // Empty ranges are allowed, and no order among the ranges is asked for. Each one only has to
    // lie within the text.
    if (start < 0 || start > end || end > length) return false;
  }
  return true;
}

// Keeps the low 16 bits, so 70000 becomes 4464. Where a cut value would do harm, the caller has to
// test the fit first.
int16_t cut16(int32_t v) {
  return static_cast<int16_t>(v);
}

bool charmap_loaded() {
  return cmap_table(g_charmap, CMAP_MAC, CMAP_WIN) != nullptr;
}

void put_rect(uint8_t* at, const RECT& r) {
  le_put16(at, static_cast<uint16_t>(cut16(r.left)));
  le_put16(at + 2, static_cast<uint16_t>(cut16(r.top)));
  le_put16(at + 4, static_cast<uint16_t>(cut16(r.right)));
  le_put16(at + 6, static_cast<uint16_t>(cut16(r.bottom)));
}

// The fields come back with their sign, so a coordinate of 40000 cut by put_rect reads as -25536.
RECT get_rect(const uint8_t* at) {
  return RECT{le_get16s(at), le_get16s(at + 2), le_get16s(at + 4), le_get16s(at + 6)};
}

// The style of the pending set at the text's start: the file's base style
// with every pending style merged onto it in order, an equal one shared.
int pending_run_style(TextObject* r) {
  const int n = ts_new_style(TS_KIND_EDIT_CHAR, r->file);
  if (!n) return ED_DEFAULT_STYLE;
  ts_merge_style(1, n, r->file);
  // Set entries are numbered from 1. Later styles are merged over earlier ones, so the order of
  // the set matters.
  for (int i = 1; i <= set_entry_count(r->pending_styles); ++i)
    ts_merge_style(set16_get(r->pending_styles, i), n, r->file);
  // When the file already has an equal style, the new one is given up and the existing number is
  // used, so repeated packing doesn't pile up copies.
  if (const int equal = ts_find_equal(n, r->file)) {
    ts_release_style(n, r->file);
    return equal;
  }
  return n;
}

void append16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

win::HGLOBAL pack(TextHandle h, int start, int end, int clipboard, uint32_t* size, int platform) {
  if (size) *size = 0;
  if (!h) return win::HGLOBAL();
  // Brings the runs and lines up to date first, since the tables are copied as they stand.
  ed_layout(h, HDC(), nullptr, 0, 0, 0);
  auto* r = static_cast<TextObject*>(GlobalLock(h));
  if (!r) return win::HGLOBAL();
  ed_lock_tables(r);
  start = std::clamp(start, 0, static_cast<int>(r->length));
  // Clamped against the corrected start, so an end before the start gives an empty range at the
  // start: 5 to 3 becomes 5 to 5.
  end = std::clamp(end, start, static_cast<int>(r->length));
  // An empty range has no characters to carry a style, so the pending styles are filled in for the
  // time of packing. The flag is cleared again at the end, which leaves the object as it was
  // found.
  const bool filled = start == end && !r->pending_valid;
  if (filled) ed_fill_pending(r, start);
  // The set collects the styles the record names, for the clipboard only. Other records carry just
  // style numbers, which mean something only in the file they came from.
  KeySet used = clipboard ? set_create() : KeySet();
  auto use = [&](int style) {
    if (used) set16_add(used, static_cast<int16_t>(style));
  };

  std::vector<uint8_t> runs, lines, ranges;
  // The entry size is written even when no run follows, and sound checks it.
  append16(runs, kRunSize);
  std::vector<TextRun> out_runs;
  // An end of 0 means a start of 0 as well, so this is the empty range at the start of the text.
  // It gets one run, made from the pending styles.
  if (end == 0 && r->pending_valid) {
    out_runs.push_back(TextRun{0, 0, static_cast<int16_t>(pending_run_style(r)), 0});
  } else {
    int i = 0;
    while (i + 1 < r->run_count && r->runs[i + 1].start <= start) ++i;
    // Starts with the run that holds the start and takes in a run beginning exactly at the end.
    // For a range from 10 to 20, runs at 0, 8, 15 and 20 give starts 0, 5 and 10.
    for (; i < r->run_count && r->runs[i].start <= end; ++i) {
      TextRun run = r->runs[i];
      run.start = static_cast<int16_t>(std::max(0, run.start - start));
      // Of two runs at one place the later governs the text.
      if (!out_runs.empty() && out_runs.back().start == run.start)
        out_runs.back() = run;
      else
        out_runs.push_back(run);
    }
  }
  for (const TextRun& run : out_runs) {
    append16(runs, run.start);
    append16(runs, cut16(run.shift));
    append16(runs, run.style);
    append16(runs, run.flags);
    use(run.style);
  }
  // A line table whose fields do not fit the record's 16 bits is left out:
  // cut, it would draw the lines in the wrong places; without it the text
  // is laid out again when unpacked. So is a table that does not end at the
  // text's end: a text with more lines than a table holds keeps the last
  // table that could be made, and stored it would make the record damaged.
  const auto fits16 = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
  bool lines_fit = r->line_count > 0 && r->lines[r->line_count].first == r->length;
  for (int i = 0; i <= r->line_count && lines_fit; ++i) {
    const TextLine& l = r->lines[i];
    lines_fit = fits16(l.top) && fits16(l.left) && fits16(l.baseline);
  }
  // Only the whole text takes its lines along. A part of it would break differently, so it is laid
  // out again after unpacking.
  if (start == 0 && end == r->length && lines_fit) {
    for (int i = 0; i <= r->line_count; ++i) {
      const TextLine& l = r->lines[i];
      append16(lines, l.first);
      append16(lines, cut16(l.top));
      append16(lines, cut16(l.left));
      append16(lines, cut16(l.baseline));
    }
  }
  auto put_range = [&](int s, int e, int32_t value, int8_t kind) {
    append16(ranges, s);
    append16(ranges, e);
    append32(ranges, static_cast<uint32_t>(value));
    ranges.push_back(static_cast<uint8_t>(kind));
    ranges.push_back(0);
    if (kind == ED_RANGE_STYLE) use(static_cast<int16_t>(value & 0xFFFF));
  };
  if (end > 0) {
    for (int i = 0; i < r->range_count; ++i) {
      const RangeEntry& e = r->ranges[i];
      // Ranges that only touch an end of the packed part are left out. Links are left out of a
      // clipboard record, which doesn't carry what they point to.
      if (!(e.end > start && e.start < end) || (clipboard && e.kind == ED_RANGE_LINK)) continue;
      // Cut to the packed part and counted from its start: a range from 5 to 20, packed from 10 to
      // 15, becomes 0 to 5.
      put_range(std::max<int>(e.start, start) - start, std::min<int>(e.end, end) - start, e.value, e.kind);
    }
  } else if (r->pending_valid) {
    // With no text, the pending styles travel as style ranges from 0 to 0. When fill finds no text
    // to insert, it turns them back into pending styles.
    for (int i = 1; i <= set_entry_count(r->pending_styles); ++i)
      put_range(0, 0, set16_get(r->pending_styles, i), ED_RANGE_STYLE);
  }

  uint8_t header[ED_STORED_HEADER] = {};
  le_put32(header + kVersion, ED_STORED_VERSION);
  put_rect(header + kLayout, r->layout);
  put_rect(header + kDisplay, r->display);
  le_put16(header + kLineSpacing, static_cast<uint16_t>(r->line_spacing));
  le_put16(header + kDrawMode, static_cast<uint16_t>(r->draw_mode));
  le_put32(header + kBackground, static_cast<uint32_t>(r->background));
  le_put16(header + kBorder, static_cast<uint16_t>(r->border));
  le_put16(header + kScrolling, static_cast<uint16_t>(r->scrolling ? 1 : 0));
  if (const TextScrollState* st = ed_scroll_state(r)) {
    le_put16(header + kScrollAdjust, static_cast<uint16_t>(st->adjustment));
    le_put16(header + kHasScroll, 1);
    le_put16(header + kScrollPos, static_cast<uint16_t>(st->position));
  }
  le_put16(header + kSmoothing, static_cast<uint16_t>(r->smoothing));
  header[kPlatform] = static_cast<uint8_t>(platform);
  uint8_t flags = 0;
  // The test covers the whole text of the object, so a high byte outside the packed part also
  // keeps the flag off. Without a loaded character map the flag is never set.
  if (charmap_loaded() && (r->length == 0 || !cmap_has_high_bytes(r->text, r->length)))
    flags |= ED_STORED_ASCII;
  if (r->foreign_metrics) flags |= ED_STORED_FOREIGN_METRICS;
  header[kFlags] = flags;

  uint32_t style_size = 0;
  win::HGLOBAL styles = used ? ts_pack_styles(used, r->file, &style_size) : win::HGLOBAL();
  const uint32_t text_size = static_cast<uint32_t>(end - start);
  le_put32(header + kRunsSize, static_cast<uint32_t>(runs.size()));
  le_put32(header + kLinesSize, static_cast<uint32_t>(lines.size()));
  le_put32(header + kRangesSize, static_cast<uint32_t>(ranges.size()));
  le_put32(header + kStylesSize, style_size);
  le_put32(header + kTextSize, text_size);

  FlexBuffer buf{};
  const uint32_t room =
      static_cast<uint32_t>((r->run_count * 8 + (r->line_count + 1) * 14 + r->length) * 5 / 4) +
      ED_STORED_HEADER;
  // A clipboard record without its styles would name numbers that mean nothing elsewhere, so
  // failing to pack them fails the whole record.
  bool ok = (!clipboard || (used && styles)) && flex_begin(&buf, room, 1024);
  if (ok) {
    flex_append(&buf, header, ED_STORED_HEADER);
    flex_append(&buf, runs.data(), static_cast<uint32_t>(runs.size()));
    flex_append(&buf, lines.data(), static_cast<uint32_t>(lines.size()));
    flex_append(&buf, ranges.data(), static_cast<uint32_t>(ranges.size()));
    if (styles) {
      flex_append(&buf, GlobalLock(styles), style_size);
      GlobalUnlock(styles);
    }
    if (text_size) flex_append(&buf, r->text + start, text_size);
    // Makes the size even. The extra byte belongs to no section, and locate accepts it as surplus.
    if (buf.used % 2) flex_append(&buf, "", 1);
  }
  win::HGLOBAL result = ok ? flex_finish(&buf, size) : win::HGLOBAL();
  if (!result && size) *size = 0;
  if (styles) GlobalFree(styles);
  if (used) set_free(used);
  // Takes back the pending styles filled in above; ones that were already valid stay.
  if (filled) r->pending_valid = 0;
  ed_unlock_tables(r);
  GlobalUnlock(h);
  return result;
}

// Grows a table block to hold count entries of `entry` bytes; 0 on failure.
bool reserve(win::HGLOBAL block, size_t count, size_t entry) {
  // At least one entry is asked for, so a block is never resized to zero bytes.
  const SIZE_T bytes = static_cast<SIZE_T>(std::max<size_t>(count, 1) * entry);
  if (GlobalSize(block) >= bytes) return true;
  return GlobalReAlloc(block, bytes, GMEM_MOVEABLE) != win::HGLOBAL();
}

int mapped(KeySet map, int style) {
  // Without a map the record had no styles of its own, and its numbers are taken as the file's.
  return map ? ts_map_get(map, style) : style;
}

// Fills an object (new or at its caret) from a sound record.
bool fill(TextHandle h, TextObject* r, const uint8_t* p, const Sections& s, bool fresh) {
  const uint32_t n_runs = s.run_count(), n_ranges = s.range_count();
  const int inserted = static_cast<int>(s.text);
  // The tables count in 16 bits, a paste may split every range once.
  if (r->length + inserted > ED_MAX_TEXT || r->run_count + n_runs > static_cast<uint32_t>(INT16_MAX) ||
      2 * static_cast<uint32_t>(r->range_count) + n_ranges > static_cast<uint32_t>(INT16_MAX))
    return false;
  // Pass 1: room in every table, then the styles.
  if (!reserve(r->run_block, r->run_count + n_runs + 1, sizeof(TextRun)) ||
      (fresh && s.lines && !reserve(r->line_block, s.line_entries(), sizeof(TextLine))) ||
      !reserve(r->range_block, n_ranges + 2 * static_cast<size_t>(r->range_count) + 1, sizeof(RangeEntry)) ||
      !reserve(r->text_block, static_cast<size_t>(r->length) + inserted, 1))
    return false;
  KeySet map{};
  if (s.styles) {
    // Adds the record's styles to the file and gives a map from the record's numbers to the
    // file's. Every style number read below has to go through it.
    map = ts_merge_record(p + s.styles_at, s.styles, r->file);
    if (!map) return false;
  }
  // In a version 9 record these two bytes aren't read; it counts as platform 1 with no flags.
  const int platform = s.version == ED_STORED_VERSION_9 ? 1 : p[kPlatform];
  const uint8_t flags = s.version == ED_STORED_VERSION_9 ? 0 : p[kFlags];

  if (!fresh && r->first_changed == ED_MOVE_PENDING) edc_layout(r, nullptr, 0, 0);
  const int at = fresh ? 0 : r->sel_start;
  const bool was_empty = r->length == 0;
  // The text first: it is the one step that may still fail.
  if (inserted > 0) {
    // Replaces 0 bytes at the insertion point, so existing text is only moved apart and never
    // overwritten.
    if (ut_replace_bytes(r->text_block, r->length, at, 0, p + s.text_at, inserted) < 0) {
      if (map) set_free(map);
      return false;
    }
    r->length = static_cast<int16_t>(r->length + inserted);
  }
  if (!fresh && inserted > 0) {
    ed_note_edit(r, at, at, at + inserted);
    // The smaller position wins, so a change further up that still waits for layout isn't
    // forgotten.
    r->first_changed = static_cast<int16_t>(std::min<int>(r->first_changed, at));
  }
  // Locked only now, because the steps above may resize the blocks and move them. The table
  // pointers hold until the unlock further down.
  ed_lock_tables(r);
  // Ranges open at the insertion point.
  if (!fresh && inserted > 0) {
    // The count is taken before the loop, so tails added at the end of the table aren't shifted a
    // second time.
    const int count = r->range_count;
    for (int i = 0; i < count; ++i) {
      RangeEntry& e = r->ranges[i];
      if (e.kind == ED_RANGE_STYLE && e.start < at && at < e.end) {
        // A style range around the insertion point is split so that the new text doesn't take on
        // its style. With 3 characters inserted at 5, a range from 2 to 10 becomes 2 to 5 and 8 to
        // 13.
        RangeEntry tail = e;
        tail.start = static_cast<int16_t>(at + inserted);
        tail.end = static_cast<int16_t>(e.end + inserted);
        e.end = static_cast<int16_t>(at);
        r->ranges[r->range_count++] = tail;
        continue;
      }
      // Other ranges shift or grow. With 3 characters inserted at 5, a range from 5 to 9 moves to
      // 8 to 12, one from 1 to 5 stays, and a link from 2 to 10 grows to 2 to 13.
      if (e.start >= at) e.start = static_cast<int16_t>(e.start + inserted);
      if (e.end > at) e.end = static_cast<int16_t>(e.end + inserted);
    }
  }
  // Pass 2: runs, the new ones after the run holding the insertion point.
  int after = 0;
  if (!fresh && !was_empty) {
    while (after + 1 < r->run_count && r->runs[after + 1].start <= at) ++after;
    ++after;
    // Runs behind the insertion point follow their text. This also happens when the record brings
    // no runs of its own.
    for (int i = after; i < r->run_count; ++i)
      r->runs[i].start = static_cast<int16_t>(r->runs[i].start + inserted);
  }
  if (n_runs > 0) {
    // An object without text keeps none of its old runs; the record's runs replace them.
    if (fresh || was_empty)
      r->run_count = 0;
    else
      std::memmove(&r->runs[after + n_runs], &r->runs[after], sizeof(TextRun) * (r->run_count - after));
    for (uint32_t i = 0; i < n_runs; ++i) {
      const uint8_t* e = p + s.runs_at + 2 + i * kRunSize;
      // Starts in the record count from its own text, so the insertion point is added. Shift and
      // flags are copied unchanged.
      r->runs[after + i] = TextRun{static_cast<int16_t>(le_get16s(e) + at), le_get16s(e + 2),
                                   static_cast<int16_t>(mapped(map, le_get16s(e + 4))), le_get16s(e + 6)};
    }
    r->run_count = static_cast<int16_t>(r->run_count + n_runs);
  }
  // Lines.
  if (fresh) {
    if (s.lines) {
      for (uint32_t i = 0; i < s.line_entries(); ++i) {
        const uint8_t* e = p + s.lines_at + i * kLineSize;
        r->lines[i] = TextLine{le_get16s(e), le_get16s(e + 2), le_get16s(e + 4), le_get16s(e + 6)};
      }
      // The end entry is stored in the table but isn't counted as a line.
      r->line_count = static_cast<int16_t>(s.line_entries() - 1);
    } else {
      // Without stored lines everything counts as changed, and the end of this function then lays
      // the text out.
      r->first_changed = ED_LAYOUT_ALL;
    }
  }
  // Ranges.
  if (inserted > 0) {
    for (uint32_t i = 0; i < n_ranges; ++i) {
      const uint8_t* e = p + s.ranges_at + i * kRangeSize;
      RangeEntry entry{static_cast<int16_t>(le_get16s(e) + at), static_cast<int16_t>(le_get16s(e + 2) + at),
                       le_get32s(e + 4), static_cast<int8_t>(e[8]), 0};
      // Only style values are translated. The value of another kind, such as a link, isn't a style
      // number and stays as it is.
      if (entry.kind == ED_RANGE_STYLE) entry.value = mapped(map, static_cast<int16_t>(entry.value & 0xFFFF));
      r->ranges[r->range_count++] = entry;
    }
  } else {
    bool any = false;
    for (uint32_t i = 0; i < n_ranges; ++i) {
      const uint8_t* e = p + s.ranges_at + i * kRangeSize;
      if (static_cast<int8_t>(e[8]) != ED_RANGE_STYLE) continue;
      // The old pending styles are cleared only when the first style range turns up, so an empty
      // record without style ranges leaves them alone.
      if (!any) set_remove_all(r->pending_styles);
      any = true;
      set16_add(r->pending_styles, static_cast<int16_t>(mapped(map, static_cast<int16_t>(le_get32s(e + 4)))));
    }
    if (any) r->pending_valid = 1;
  }
  bool layout = false;
  if (map) set_free(map);
  // Style ranges whose style is the base one or missing go; so do runs of
  // missing styles, resolved again from what is left.
  bool deleted = false;
  int kept = 0;
  for (int i = 0; i < r->range_count; ++i) {
    const RangeEntry& e = r->ranges[i];
    const int style = static_cast<int16_t>(e.value & 0xFFFF);
    if (e.kind == ED_RANGE_STYLE && (style == 1 || !ts_style_exists(style, r->file))) {
      deleted = true;
      continue;
    }
    // Closes the gaps in place. The write position never passes the read position, so no unread
    // entry is lost.
    r->ranges[kept++] = e;
  }
  r->range_count = static_cast<int16_t>(kept);
  bool missing_run = false;
  for (int i = 0; i < r->run_count; ++i) missing_run |= !ts_style_exists(r->runs[i].style, r->file);
  if (deleted || missing_run) {
    r->ranges_changed = 1;
    layout = true;
  } else if (fresh && r->range_count == 0 && r->length > 0 &&
             (ts_compare_styles(r->runs[0].style, r->file, 1, r->file) & (TS_FONT | TS_SIZE))) {
    r->ranges_changed = 1;
    layout = true;
  }
  if (!fresh) {
    r->sel_start = r->sel_end = static_cast<int16_t>(at + inserted);
    // The copied runs are only a first state here: behind the inserted text the last new run would
    // go on governing the old text. The flag asks for the runs to be made again from the ranges.
    r->ranges_changed = 1;
    layout = true;
  }
  // Characters of the other platform's set, where the record says so.
  if (!(flags & ED_STORED_ASCII) && platform != 1 && charmap_loaded() && inserted > 0) {
    for (int i = 0; i < r->run_count; ++i) {
      // Each run is cut to the inserted part, so old text isn't converted. With 10 characters
      // inserted at 5, a run from 0 to 8 gives 5 to 8. The first of two runs at one place gives an
      // empty stretch and is skipped.
      const int from = std::max<int>(r->runs[i].start, at);
      const int to = std::min<int>(i + 1 < r->run_count ? r->runs[i + 1].start : r->length, at + inserted);
      // Whether the bytes are converted is decided run by run from the style, which is why the
      // style numbers had to be translated before this step.
      if (from < to && ts_style_maps_chars(r->runs[i].style, r->file, true))
        cmap_map_bytes(g_charmap, r->text + from, to - from, platform, CMAP_WIN);
    }
  }
  // Of runs that start at one place the later governs; the rest stay as
  // they came (a link's bounds also end runs of one style).
  int runs_kept = 0;
  for (int i = 0; i < r->run_count; ++i) {
    if (i + 1 < r->run_count && r->runs[i + 1].start == r->runs[i].start) continue;
    r->runs[runs_kept++] = r->runs[i];
  }
  // The count never drops below one.
  r->run_count = static_cast<int16_t>(std::max(runs_kept, 1));
  ed_unlock_tables(r);
  // Stored lines from another platform are kept only when the record's flag says so; otherwise the
  // whole text is laid out again.
  if (!(flags & ED_STORED_FOREIGN_METRICS) && platform != 1) {
    r->first_changed = ED_LAYOUT_ALL;
    layout = true;
  }
  if (fresh && r->first_changed == ED_LAYOUT_ALL) layout = true;
  if (layout) {
    GlobalUnlock(h);
    if (r->scrolling) ed_layout(h, HDC(), nullptr, 0, 1, 0);
    ed_layout(h, HDC(), nullptr, 0, 0, 0);
    // Takes the lock back so that the caller's own GlobalUnlock still has one to release.
    GlobalLock(h);
  }
  return true;
}

// Copies a record's header fields into a new object.
void take_header(TextObject* r, const uint8_t* p, const Sections& s) {
  r->line_spacing = le_get16s(p + kLineSpacing);
  r->draw_mode = le_get16s(p + kDrawMode);
  r->background = le_get32s(p + kBackground);
  // Raises a border of zero or less to 1.
  r->border = static_cast<int16_t>(std::max<int>(1, le_get16s(p + kBorder)));
  r->scrolling = le_get16s(p + kScrolling) != 0 ? 1 : 0;
  // Taken over as stored, so unlike ed_set_smoothing this may leave a value other than 0 or 1.
  r->smoothing = le_get16s(p + kSmoothing);
  const bool v9 = s.version == ED_STORED_VERSION_9;
  r->foreign_metrics = !v9 && (p[kFlags] & ED_STORED_FOREIGN_METRICS) ? 1 : 0;
  r->text_platform = v9 ? 1 : p[kPlatform];
  // Nothing counts as changed, so stored lines are used as they are. When the record has none,
  // fill marks the whole text instead.
  r->first_changed = ED_LAYOUT_NONE;
}

uint16_t bswap16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t bswap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
// Swapping twice gives the old bytes back, so the same helper serves both directions.
void flip16(uint8_t* at, uint32_t count = 1) {
  for (uint32_t i = 0; i < count; ++i, at += 2) le_put16(at, bswap16(le_get16(at)));
}
void flip32(uint8_t* at, uint32_t count = 1) {
  for (uint32_t i = 0; i < count; ++i, at += 4) le_put32(at, bswap32(le_get32(at)));
}

void flip_header(uint8_t* p) {
  flip32(p + kVersion);
  // Swapping 32 bits turns the bytes of each 16-bit field and also exchanges the two fields of a
  // pair. Left 1 and top 2, stored as 01 00 02 00, become 00 02 00 01, with top before left.
  flip32(p + kLayout, 4);  // both rectangles, as two 32-bit values each
  flip16(p + 20, 3);
  flip32(p + kRunsSize, 5);
  // Seven 16-bit fields, from offset 46 to 58. The platform and flags at 72 and 73 are single
  // bytes and need no swap.
  flip16(p + 46, 7);
  flip32(p + kLinesSize, 3);
  flip16(p + kSmoothing);
}

// Needs sections located while the header was in little-endian order. Styles and text aren't
// touched.
void flip_sections(uint8_t* p, const Sections& s) {
  // The size word and all run fields are 16 bits wide: 18 bytes make 1 + 16 / 2 = 9 swaps.
  if (s.runs >= 2) flip16(p + s.runs_at, 1 + (s.runs - 2) / 2);
  flip16(p + s.lines_at, s.lines / 2);
  for (uint32_t i = 0; i < s.range_count(); ++i) {
    uint8_t* e = p + s.ranges_at + i * kRangeSize;
    flip16(e, 2);
    // The value is swapped as one 32-bit number, except for kind 3, whose four bytes keep their
    // order.
    if (e[8] != 3) flip32(e + 4);
  }
}

}  // namespace

// ---- Packing ----

win::HGLOBAL ed_pack_range(TextHandle h, int start, int end, int clipboard, uint32_t* size) {
  return pack(h, start, end, clipboard, size, 1);
}

win::HGLOBAL ed_pack_range_platform(TextHandle h, int start, int end, int clipboard, uint32_t* size) {
  return pack(h, start, end, clipboard, size, g_pack_platform);
}

void ed_set_pack_platform(int platform) {
  g_pack_platform = platform;
}

// ---- Unpacking ----

int ed_stored_check(const void* record, uint32_t size) {
  Sections s;
  return sound(static_cast<const uint8_t*>(record), size, &s) ? ED_STORED_OK : ED_STORED_DAMAGED;
}

// Makes a new object when the handle is null and otherwise pastes into the given one. The handle
// is written only on success, and the file matters only for a new object, as a paste uses the
// object's own.
int ed_unpack_into(const void* record, uint32_t size, TextHandle* object, int file) {
  const auto* p = static_cast<const uint8_t*>(record);
  Sections s;
  if (!object || !sound(p, size, &s)) return 0;
  const bool fresh = !*object;
  TextHandle h = *object;
  if (fresh) {
    const RECT display = get_rect(p + kDisplay), layout = get_rect(p + kLayout);
    h = ed_create(&display, &layout, file, HWND());
    if (!h) return 0;
  }
  auto* r = static_cast<TextObject*>(GlobalLock(h));
  if (fresh) {
    // A paste skips this and keeps the object's own spacing, mode, border and smoothing.
    take_header(r, p, s);
    if (le_get16s(p + kHasScroll) != 0) {
      // The visible frame ends at the layout's bottom plus the adjustment,
      // both cut to 16 bits: a text taller than a stored rectangle holds
      // has its bottom wrapped, and the sum, taken in 16 bits too, is still
      // the frame's bottom. A damaged record's frame may end above its top:
      // it is then empty, or the text would be written back with an
      // adjustment that no longer fits its field.
      const RECT layout = get_rect(p + kLayout);
      const int32_t frame =
          std::max<int32_t>(static_cast<int16_t>(layout.bottom + le_get16s(p + kScrollAdjust)), layout.top);
      // For example, a bottom of 40000 is stored as -25536, and the adjustment of -39800 for a
      // frame ending at 200 as 25736. Their sum is 200 again, and the adjustment used here is 200
      // + 25536 = 25736.
      const int32_t adjustment = frame - layout.bottom;
      const EdStoredScroll stored{adjustment, 1, le_get16s(p + kScrollPos)};
      GlobalUnlock(h);
      ed_make_scrolling(h, 0, &stored);
      // The lock was given up during the call, so the pointer is fetched anew; the old one may no
      // longer be right.
      r = static_cast<TextObject*>(GlobalLock(h));
    }
  } else if (r->active && r->scroll_block) {
    GlobalUnlock(h);
    ed_reveal_caret(h);
    r = static_cast<TextObject*>(GlobalLock(h));
  }
  const bool ok = fill(h, r, p, s, fresh);
  GlobalUnlock(h);
  if (!ok) {
    // Only an object made here is destroyed. One passed in stays with its owner.
    if (fresh) ed_destroy(h);
    return 0;
  }
  if (fresh && le_get16s(p + kHasScroll) != 0) {
    // A text taller than the record's 16-bit rectangle had no range for its
    // view until it was laid out again: the view is taken back now.
    // The new object is not shown yet: moving its lines redraws nothing.
    const int32_t view = le_get16s(p + kScrollPos);
    // Does nothing when the stored view is at the top or the object already shows it.
    if (view > 0 && ed_scroll_position(h) != view) {
      ed_set_redraw_callback(
          h, [](TextHandle, const RECT*, void*) {}, nullptr);
      ed_scroll_to(h, view, 0);
      ed_set_redraw_callback(h, nullptr, nullptr);
    }
  }
  *object = h;
  return 1;
}

TextHandle ed_unpack_ptr(const void* record, uint32_t size, int file, HWND window) {
  TextHandle h{};
  if (!ed_unpack_into(record, size, &h, file)) return TextHandle();
  if (auto* r = static_cast<TextObject*>(GlobalLock(h))) {
    // Set only after unpacking, so the object is built and laid out without a window.
    r->window = window;
    GlobalUnlock(h);
  }
  return h;
}

TextHandle ed_unpack(win::HGLOBAL record, int file, HWND window) {
  if (!record) return TextHandle();
  const void* p = GlobalLock(record);
  // GlobalSize may report more than was asked for, which the section check allows. A lock that
  // fails gives a null record, which is refused as damaged.
  TextHandle h = ed_unpack_ptr(p, static_cast<uint32_t>(GlobalSize(record)), file, window);
  GlobalUnlock(record);
  return h;
}

// ---- In place ----

int ed_stored_convert_order(void* record, uint32_t size, int from_foreign) {
  auto* p = static_cast<uint8_t*>(record);
  if (!p || size < ED_STORED_HEADER) return ED_STORED_DAMAGED;
  Sections s;
  if (from_foreign) {
    // The section sizes can be read only after the header is turned, so in this direction the
    // header comes first.
    flip_header(p);
    if (!locate(p, size, &s)) return ED_STORED_DAMAGED;
    ed_stored_upgrade_v9(p, size);
    // The sections still hold the version read before the upgrade, so both versions have to be
    // accepted here.
    if (s.version == ED_STORED_VERSION_9 || s.version == ED_STORED_VERSION) {
      if (s.styles == 0) flip_sections(p, s);
    }
    return ED_STORED_OK;
  }
  // Going to the foreign order, the sizes must be read while the header is still little-endian, so
  // the header is turned last.
  if (!locate(p, size, &s)) {
    flip_header(p);
    return ED_STORED_DAMAGED;
  }
  ed_stored_upgrade_v9(p, size);
  if ((s.version == ED_STORED_VERSION_9 || s.version == ED_STORED_VERSION) && s.styles == 0)
    flip_sections(p, s);
  flip_header(p);
  return ED_STORED_OK;
}

// Rewrites a version 9 header in place and leaves records of other versions alone, so calling it
// again changes nothing.
void ed_stored_upgrade_v9(void* record, uint32_t size) {
  auto* p = static_cast<uint8_t*>(record);
  if (!p || size < ED_STORED_HEADER || le_get32(p) != ED_STORED_VERSION_9) return;
  Sections s;
  const bool located = locate(p, size, &s);
  le_put32(p, ED_STORED_VERSION);
  p[kPlatform] = 1;
  p[kFlags] = 0;
  // Set only when the text was located and a character map is loaded; otherwise the flag stays off
  // and the text isn't claimed to be plain.
  if (located && charmap_loaded() &&
      !cmap_has_high_bytes(reinterpret_cast<const char*>(p + s.text_at), static_cast<int32_t>(s.text)))
    p[kFlags] = ED_STORED_ASCII;
}

// The result points into the record itself and isn't ended by a zero, so use it with the length
// and only while the record stays in place. The record must be writable, as a version 9 header is
// upgraded first.
const char* ed_stored_text(void* record, uint32_t size, int* length) {
  if (length) *length = 0;
  auto* p = static_cast<uint8_t*>(record);
  ed_stored_upgrade_v9(p, size);
  Sections s;
  if (!sound(p, size, &s)) return nullptr;
  if (length) *length = static_cast<int>(s.text);
  return reinterpret_cast<const char*>(p + s.text_at);
}

int ed_stored_ranges_size(void* record, uint32_t size) {
  auto* p = static_cast<uint8_t*>(record);
  ed_stored_upgrade_v9(p, size);
  Sections s;
  // Gives -1 for a damaged record, which keeps it apart from a sound one without ranges, which
  // gives 0.
  return sound(p, size, &s) ? static_cast<int>(s.ranges) : -1;
}

// Shows every style and link reference to visit, which may change the key; the new number is then
// written back into the record. Gives 0 when visit stops the walk, with earlier changes kept, and
// 1 otherwise, also for a damaged record, where nothing is visited.
int ed_stored_walk_refs(void* record, uint32_t size, int file, RefVisit visit, void* user, int* changed) {
  auto* p = static_cast<uint8_t*>(record);
  Sections s;
  if (!visit || !sound(p, size, &s)) return 1;
  auto style_key = [&](uint8_t* at) {
    RefRecord key;
    ref_key_init_file(&key, REF_STYLE, file, le_get16s(at));
    const int16_t before = key.sub;
    if (!visit(&key, user)) return false;
    if (key.sub != before) {
      le_put16(at, static_cast<uint16_t>(key.sub));
      // The mark is only added, never cleared, so the caller has to start it at 0.
      if (changed) *changed |= 1;
    }
    return true;
  };
  for (uint32_t i = 0; i < s.run_count(); ++i)
    if (!style_key(p + s.runs_at + 2 + i * kRunSize + 4)) return 0;
  for (uint32_t i = 0; i < s.range_count(); ++i) {
    uint8_t* e = p + s.ranges_at + i * kRangeSize;
    const int32_t value = le_get32s(e + 4);
    if (value == 0) continue;
    if (e[8] == ED_RANGE_STYLE) {
      // Only the low 16 bits of the range's value are read and written as the style number.
      if (!style_key(e + 4)) return 0;
    } else if (e[8] == ED_RANGE_LINK) {
      RefRecord key;
      ref_key_init(&key, REF_ICON, nd_make_id(file, static_cast<uint32_t>(value)));
      const int32_t before = key.target;
      if (!visit(&key, user)) return 0;
      if (key.target != before) {
        // The record stores only the low 16 bits of the new target. The walk puts the file back in
        // with nd_make_id.
        le_put32(e + 4, static_cast<uint32_t>(key.target) & 0xFFFF);
        if (changed) *changed |= 1;
      }
    }
  }
  return 1;
}

int ed_stored_range_styles(const void* record, uint32_t size, std::vector<int16_t>* out) {
  const auto* p = static_cast<const uint8_t*>(record);
  Sections s;
  if (!out || !sound(p, size, &s)) return 0;
  // Cleared only after the checks, so a damaged record leaves the caller's list as it was. A style
  // used by several ranges appears several times.
  out->clear();
  for (uint32_t i = 0; i < s.range_count(); ++i) {
    const uint8_t* e = p + s.ranges_at + i * kRangeSize;
    if (e[8] == ED_RANGE_STYLE && le_get32s(e + 4) != 0) out->push_back(le_get16s(e + 4));
  }
  return 1;
}

int ed_stored_frame(const void* record, uint32_t size, StoredTextFrame* out) {
  // Only the header has to be there. Sections aren't checked, so this also answers for a record
  // that unpacking would refuse.
  if (!record || !out || size < ED_STORED_HEADER) return 0;
  const auto* p = static_cast<const uint8_t*>(record);
  out->layout = get_rect(p + kLayout);
  out->border = le_get16s(p + kBorder);
  out->scroll_adjust = le_get16s(p + kScrollAdjust);
  out->has_scroll = le_get16s(p + kHasScroll) != 0 ? 1 : 0;
  return 1;
}

int ed_stored_draw(HDC device, const void* record, uint32_t size, const RECT* r, uint32_t icon,
                   int /*embedding*/) {
  // Checked here first, so that a null handle afterwards can be reported as a lack of memory and
  // not as damage.
  if (ed_stored_check(record, size) != ED_STORED_OK) return ED_STORED_DAMAGED;
  TextHandle h = ed_unpack_ptr(record, size, nd_id_file(icon), HWND());
  if (!h) return ED_STORED_MEMORY;
  ed_layout(h, device, nullptr, 0, 0, 0);
  ed_draw(h, device, r);
  ed_destroy(h);
  return ED_STORED_OK;
}

int ed_stored_change_draw(const void* record, uint32_t size, int set_mode, int mode, int set_smoothing,
                          int smoothing, win::HGLOBAL* out, uint32_t* out_size) {
  if (!out || !out_size) return ED_STORED_MEMORY;
  *out = nullptr;
  *out_size = 0;
  if (!record || size < ED_STORED_HEADER) return ED_STORED_DAMAGED;
  const auto* p = static_cast<const uint8_t*>(record);
  const bool mode_differs = set_mode && le_get16s(p + kDrawMode) != mode;
  const bool smoothing_differs = set_smoothing && le_get16s(p + kSmoothing) != smoothing;
  // No difference also gives 0, but with a null result, so the caller must look at the handle
  // before taking over a copy.
  if (!mode_differs && !smoothing_differs) return 0;
  // Both are header fields that neither the lines nor the styles depend on:
  // the copy keeps every other byte as it was.
  win::HGLOBAL copy = mem_new_copy(record, size);
  if (!copy) return ED_STORED_MEMORY;
  auto* q = static_cast<uint8_t*>(mem_deref(copy));
  if (mode_differs) le_put16(q + kDrawMode, static_cast<uint16_t>(mode));
  if (smoothing_differs) le_put16(q + kSmoothing, static_cast<uint16_t>(smoothing));
  *out = copy;
  *out_size = size;
  return 0;
}

void ed_stored_install_hooks() {
  iprop_list_hooks().change_text = [](const void* record, uint32_t size, int,
                                      const IpropDisplayChange* change, win::HGLOBAL* result,
                                      uint32_t* result_size) {
    const int r = ed_stored_change_draw(record, size, change->set_mode, change->mode, change->set_antialias,
                                        change->antialias, result, result_size);
    // Turns the result into the hook's own codes: 8 for a lack of memory and 5002 for anything
    // else that failed.
    return r == 0 ? 0 : (r == ED_STORED_MEMORY ? 8 : 5002);
  };
  hyper_install_hooks();
  ref_hooks().display_text_refs = ed_display_text_refs;
  // The stored text record of an interaction's entry field.
  ref_hooks().packed_text_refs = [](IconId icon, win::HGLOBAL text, RefVisit visit, void* user,
                                    bool* changed) {
    void* p = mem_lock(text);
    if (!p) return 4;
    int bits = 0;
    const int r = ed_stored_walk_refs(p, mem_get_size(text), nd_id_file(icon), visit, user, &bits);
    mem_unlock(text);
    if (changed) *changed = (bits & 1) != 0;
    // The walk gives 1 for a finished pass, while this hook reports success as 0, so the result is
    // turned round.
    return r ? 0 : 1;
  };
}
