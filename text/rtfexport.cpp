// The rich text writer.
#include "text/rtfexport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "text/edlayout.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/rtffmt.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"

namespace {

// Writes the selection of a text object as rich text in two passes over its runs. The first
// gathers faces and colours into numbered tables, since the header has to hold them before the
// text can refer to them by index. The second cuts the runs to the selection and writes, piece by
// piece, the formatting that differs from what came before, followed by the characters. Writer
// collects the output, breaks long lines and keeps in current what a reader has in force at that
// point, while Format is a snapshot of one position. The finished string is copied into a global
// block.
constexpr int kLineLimit = 80;
constexpr int kFonts = 49;
constexpr int kColours = 50;
constexpr const char* kBitWords[7] = {"b", "i", "ul", "outl", "shad", "up", "dn"};

// A position without a style keeps the starting values; a colour of -1 then enters the colour
// table as black.
struct Format {
  std::string face;
  int size = 0;
  int64_t color = -1;
  int alignment = -1;
  int64_t indent = INT64_MIN, left_x = INT64_MIN, right_x = INT64_MIN;
  uint32_t bits = 0;
  int tab_count = -1;
  std::vector<int32_t> tabs;
};

struct Writer {
  std::string out;
  int line = 0;
  bool word_written = false;
  std::string piece;  // text collected, escaped
  int resolution = 96;
  std::vector<std::string> fonts;
  std::vector<uint32_t> colours;
  TextObject* record = nullptr;
  Format current;

  // The limit is tested before writing, so s is never split: a line may run past 80 bytes by the
  // rest of its last string, and the break comes before the next one.
  void put(const std::string& s) {
    if (line > kLineLimit) {
      out += "\r\n";
      line = 0;
    }
    out += s;
    line += static_cast<int>(s.size());
  }
  void flush_piece() {
    if (piece.empty()) return;
    put(piece);
    piece.clear();
  }
  // Collected text goes out first because it stands before the control word. The word gets no
  // ending blank here, as another word may follow directly; the caller adds it with delimit when
  // text comes next.
  void word(const char* w) {
    flush_piece();
    put(std::string("\\") + w);
    word_written = true;
  }
  void word(const char* w, int64_t p) {
    flush_piece();
    put(std::string("\\") + w + std::to_string(p));
    word_written = true;
  }
  // The blank that ends a control word: never after a line break, where the
  // reader would take it for text.
  void delimit() {
    out += ' ';
    ++line;
  }
  // A unit is one character in its written form, up to four bytes as in \'E9, and stays whole
  // across line breaks. With 70 bytes on the line and 10 waiting, one more makes 81 and sends the
  // waiting ones out first.
  void text_unit(const std::string& unit) {
    if (line + static_cast<int>(piece.size() + unit.size()) > kLineLimit) flush_piece();
    piece += unit;
  }
  // An inch has 1440 twips: at 96 pixels per inch, 40 pixels give 600.
  int64_t twips(int64_t px) const { return px * 1440 / resolution; }
  int font_index(const std::string& face) const {
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == face) return static_cast<int>(i);
    return -1;
  }
  int colour_index(uint32_t c) const {
    for (size_t i = 0; i < colours.size(); ++i)
      if (colours[i] == c) return static_cast<int>(i);
    return -1;
  }
};

// What is in force at a position.
Format format_at(TextObject* r, int position) {
  Format f;
  const int t = ed_style_in_force(r, position, false);
  if (!t) return f;
  char face[64] = {};
  ts_style_font_name(t, r->file, face, sizeof face);
  f.face = face;
  f.size = ts_style_size(t, r->file);
  f.color = ts_style_color(t, r->file) & 0xFFFFFF;
  f.bits = ts_style_bits(t, r->file) & TS_STYLE_BITS;
  ParagraphMetrics m{};
  ed_para_metrics_of_style(r, t, &m);
  f.alignment = m.alignment;
  f.indent = m.first_indent;
  f.left_x = m.left_x;
  f.right_x = m.right_x;
  f.tab_count = m.tab_count;
  if (m.tabs && m.tab_count > 0) {
    // The stops are copied while the block is locked, so f does not depend on the style once that
    // is released.
    const auto* stops = static_cast<const int32_t*>(win::GlobalLock(m.tabs));
    if (stops) f.tabs.assign(stops, stops + m.tab_count);
    win::GlobalUnlock(m.tabs);
  }
  ts_release_style(t, r->file);
  return f;
}

// Writes the words that lead a reader from w->current to f, then makes f the current format. full
// is set for the first piece, when nothing has been established for the reader yet.
void write_changes(Writer* w, const Format& f, bool full) {
  TextObject* r = w->record;
  Format& c = w->current;
  // Tab words can add stops but not take them away, so a changed list needs a paragraph reset.
  // That drops the other formatting too, hence c returns to defaults and the differences are
  // worked out from there.
  if (full || f.tab_count != c.tab_count || f.tabs != c.tabs) {
    w->word("pard");
    w->word("plain");
    c = Format{};
    // After the reset the face and the style bits are written again in
    // full: a reader's reset sets neither to what this text object means.
    c.size = 12;
    c.color = 0;
    c.alignment = 0;
    c.indent = 0;
    c.left_x = r->layout.left;
    c.right_x = r->layout.right;
    // With full, the complement makes all style bits differ, so those that are off are written as
    // well, such as b0. After a later reset only the bits that are on need a word.
    c.bits = full ? (~f.bits & TS_STYLE_BITS) : 0;
    c.tab_count = f.tab_count;
    c.tabs = f.tabs;
    for (const int32_t stop : f.tabs) {
      // A negative stop is a decimal tab at its absolute position: -96 at 96 pixels per inch
      // becomes tqdec and tx1440.
      if (stop < 0) w->word("tqdec");
      w->word("tx", w->twips(stop < 0 ? -static_cast<int64_t>(stop) : stop));
    }
  }
  if (f.face != c.face) {
    const int i = w->font_index(f.face);
    if (i >= 0) w->word("f", i);
  }
  // Rich text counts sizes in half points, so 12 points are written as fs24.
  if (f.size != c.size) w->word("fs", 2 * static_cast<int64_t>(f.size));
  if (f.color != c.color) {
    const int i = w->colour_index(static_cast<uint32_t>(f.color));
    if (i >= 0) w->word("cf", i);
  }
  if (f.alignment != c.alignment) {
    static const char* kAlign[4] = {"ql", "qc", "qr", "qj"};
    w->word(kAlign[std::clamp(f.alignment, 0, 3)]);
  }
  // Positions are kept in the text object's coordinates but written as distances inward from the
  // edges of its layout rectangle.
  if (f.left_x != c.left_x) w->word("li", w->twips(f.left_x - r->layout.left));
  if (f.right_x != c.right_x) w->word("ri", w->twips(r->layout.right - f.right_x));
  if (f.indent != c.indent) w->word("fi", w->twips(f.indent));
  if (f.bits != c.bits) {
    for (int b = 0; b < 7; ++b) {
      const uint32_t bit = 1u << b;
      if ((f.bits & bit) == (c.bits & bit)) continue;
      if (f.bits & bit)
        w->word(kBitWords[b]);
      else if (bit == TS_UNDERLINE)
        w->word("ulnone");
      else
        w->word(kBitWords[b], 0);
    }
  }
  // A face that found no place in the table was not written, so the reader still has the earlier
  // one, and c has to go on saying so.
  const std::string keep_face = c.face;
  c = f;
  if (w->font_index(f.face) < 0) c.face = keep_face;
}

void write_char(Writer* w, uint8_t ch) {
  if (ch == '\r') {
    w->word("par");
    // The blank ends the control word, and the line break is added directly rather than through
    // put, so the count restarts at 0 with the new paragraph.
    w->flush_piece();
    w->out += " \r\n";
    w->line = 0;
    return;
  }
  if (ch == '\t') {
    w->word("tab");
    w->delimit();
    return;
  }
  if (ch == '\\' || ch == '{' || ch == '}') {
    w->text_unit(std::string("\\") + static_cast<char>(ch));
  } else if (ch >= 128) {
    static const char kHex[] = "0123456789ABCDEF";
    w->text_unit(std::string("\\'") + kHex[ch >> 4] + kHex[ch & 15]);
  } else {
    w->text_unit(std::string(1, static_cast<char>(ch)));
  }
}

void write_header(Writer* w) {
  TextObject* r = w->record;
  w->put("{\\rtf1\\ansi ");
  if (!w->fonts.empty()) {
    w->put("{\\fonttbl");
    for (size_t i = 0; i < w->fonts.size(); ++i)
      w->put("{\\f" + std::to_string(i) + " " + w->fonts[i] + ";}");
    w->put("}");
  }
  if (!w->colours.empty()) {
    w->put("{\\colortbl");
    for (uint32_t c : w->colours)
      w->put("\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string(c >> 8 & 0xFF) + "\\blue" +
             std::to_string(c >> 16 & 0xFF) + ";");
    w->put("}");
  }
  w->put("{\\stylesheet");
  ed_lock_tables(r);
  std::vector<RangeEntry> ranges(r->ranges, r->ranges + std::max<int>(0, r->range_count));
  ed_unlock_tables(r);
  for (size_t i = 0; i < ranges.size(); ++i) {
    const RangeEntry& e = ranges[i];
    // Named styles are numbered by their place in the range table plus one, so skipped ranges
    // leave gaps in the numbers.
    const int style = static_cast<int>(e.value);
    if (e.kind != ED_RANGE_STYLE || ts_style_kind(style, r->file) != TS_KIND_DEFINED) continue;
    w->put("{");
    w->word("s", static_cast<int64_t>(i) + 1);
    // Only attributes the style itself sets are written. Its face or colour is left out when no
    // run brought it into the tables.
    const uint32_t mask = ts_style_mask(style, r->file);
    if (mask & TS_FONT) {
      char face[64] = {};
      ts_style_font_name(style, r->file, face, sizeof face);
      const int f = w->font_index(face);
      if (f >= 0) w->word("f", f);
    }
    if (mask & TS_SIZE) w->word("fs", 2 * static_cast<int64_t>(ts_style_size(style, r->file)));
    if (mask & TS_COLOR) {
      const int c = w->colour_index(ts_style_color(style, r->file) & 0xFFFFFF);
      if (c >= 0) w->word("cf", c);
    }
    const uint32_t bits = ts_style_bits(style, r->file) & mask & TS_STYLE_BITS;
    for (int b = 0; b < 7; ++b)
      if (bits & (1u << b)) w->word(kBitWords[b]);
    char name[TS_NAME_SIZE + 8] = {};
    ts_style_name(style, r->file, name, sizeof name);
    if (name[0]) w->put(std::string(" ") + name + ";");
    w->put("}");
  }
  w->put("}");
  // The page is the layout rectangle with 40 pixels added on each side, matching the margins: a
  // width of 400 gives paper of 480 pixels, 7200 twips at 96 pixels per inch.
  const int64_t width = r->layout.right - r->layout.left, height = r->layout.bottom - r->layout.top;
  w->word("paperw", w->twips(width + 80));
  w->word("paperh", w->twips(height + 80));
  for (const char* m : {"margl", "margr", "margt", "margb"}) w->word(m, w->twips(40));
}

}  // namespace

win::HGLOBAL rtf_export_selection(TextHandle object, uint32_t* size) {
  if (size) *size = 0;
  if (!object) return win::HGLOBAL();
  auto* r = static_cast<TextObject*>(win::GlobalLock(object));
  if (!r) return win::HGLOBAL();
  int start = r->sel_start, end = r->sel_end;
  if (start > end) std::swap(start, end);
  start = std::clamp(start, 0, static_cast<int>(r->length));
  end = std::clamp(end, 0, static_cast<int>(r->length));
  if (start == end) {
    win::GlobalUnlock(object);
    return win::HGLOBAL();
  }
  // The runs and characters as they stand once the runs are resolved; the
  // style queries below lock the tables themselves.
  ed_resolve_runs(r);
  ed_lock_tables(r);
  std::vector<int> run_starts;
  for (int i = 0; i < r->run_count; ++i) run_starts.push_back(r->runs[i].start);
  const std::string text(r->text + start, r->text + end);
  ed_unlock_tables(r);
  Writer w;
  w.record = r;
  w.resolution = rtf_read_resolution();
  w.out.reserve(static_cast<size_t>(end - start) * 2);
  // Characters before the first run need a piece of their own, so a start at 0 is added.
  if (run_starts.empty() || run_starts[0] != 0) run_starts.insert(run_starts.begin(), 0);
  for (int p : run_starts) {
    if (p >= r->length) continue;
    const Format f = format_at(r, p);
    if (!f.face.empty() && w.font_index(f.face) < 0 && static_cast<int>(w.fonts.size()) < kFonts)
      w.fonts.push_back(f.face);
    const auto c = static_cast<uint32_t>(f.color < 0 ? 0 : f.color);
    if (w.colour_index(c) < 0 && static_cast<int>(w.colours.size()) < kColours) w.colours.push_back(c);
  }
  write_header(&w);
  for (size_t i = 0; i < run_starts.size(); ++i) {
    const int run_end = i + 1 < run_starts.size() ? run_starts[i + 1] : r->length;
    // Runs starting at 0, 10 and 25 with a selection from 5 to 12 give the pieces 5 to 10 and 10
    // to 12; only the first begins at start and is written in full.
    const int from = std::max(run_starts[i], start), to = std::min(run_end, end);
    if (from >= to) continue;
    w.word_written = false;
    write_changes(&w, format_at(r, from), from == start);
    w.flush_piece();
    if (w.word_written && w.line > 0) w.delimit();
    for (int p = from; p < to; ++p)
      write_char(&w, static_cast<uint8_t>(text[static_cast<size_t>(p - start)]));
    w.flush_piece();
  }
  w.put("}");
  win::GlobalUnlock(object);
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, w.out.size());
  if (!block) return win::HGLOBAL();
  if (void* p = win::GlobalLock(block)) {
    std::memcpy(p, w.out.data(), w.out.size());
    win::GlobalUnlock(block);
  }
  if (size) *size = static_cast<uint32_t>(w.out.size());
  return block;
}
