// Text output: TextOut and ExtTextOut with alignment, opaque cells and
// per-character advances, tabbed text, DrawText's layouts (word breaks,
// centring, prefixes, tabs, ellipses, measuring) and grey text.
#include <algorithm>
#include <cstring>

#include "text/text_internal.h"
#include "win/kernel.h"

namespace win::text {

namespace {

// Text decoded and measured once, so that alignment, background, glyphs and underline agree on one
// width. codes and adv run in parallel with one entry per character, so a double-byte pair fills
// one slot, and width is the sum of adv.
struct Run {
  std::vector<uint32_t> codes;
  std::vector<int> adv;  // device pixels
  int width = 0;
};

// Decodes n bytes and takes the font's advances, which a caller's dx then replaces. dx holds one
// logical width per byte, so it is read at the byte where each character starts: for a single
// byte, a double-byte pair and a single byte, starts is 0, 1, 3 and dx[2] is skipped.
Run measure(gdi::Dc* d, RealFont* f, const char* s, int n, const int* dx) {
  Run r;
  std::vector<int> starts;
  decode(s, n, &r.codes, &starts);
  r.adv = advances(d, f, r.codes);
  if (dx)
    for (size_t i = 0; i < r.codes.size(); ++i) r.adv[i] = gdi::scale_x(d, dx[starts[i]]);
  for (int a : r.adv) r.width += a;
  return r;
}

// Draws a run with the DC's alignment at logical (x, y); answers the
// device box of the text cells.
RECT output(gdi::Dc* d, int x, int y, UINT options, const RECT* rect, const char* s, int n, const int* dx) {
  RealFont* f = font_for(d);
  gdi::Surface* surf = gdi::target(d);
  Run run = measure(d, f, s, n, dx);
  UINT align = d->st.text_align;
  // With TA_UPDATECP the x and y arguments are ignored and the text starts at the DC's current
  // position.
  POINT p = (align & TA_UPDATECP) ? d->st.cur : POINT{x, y};
  POINT dp = gdi::lp_to_dp(d, p);
  // dp is relative to the DC. Adding dc_org gives surface coordinates, which the fills and
  // draw_run need, while dp itself is kept for the way back to logical units.
  int px = dp.x + d->dc_org.x, py = dp.y + d->dc_org.y;
  int left = px;
  // TA_CENTER (6) contains the TA_RIGHT bit (2), so it is compared as a whole and tested first; a
  // plain bit test for TA_RIGHT would also catch centred text.
  if ((align & TA_CENTER) == TA_CENTER)
    left = px - run.width / 2;
  else if (align & TA_RIGHT)
    left = px - run.width;
  int base;
  // TA_BASELINE (24) likewise contains TA_BOTTOM (8), hence the full comparison first. With py
  // 100, ascent 12 and descent 3, the baseline lands on 100 for baseline, 97 for bottom and 112
  // for top alignment.
  if ((align & TA_BASELINE) == TA_BASELINE)
    base = py;
  else if (align & TA_BOTTOM)
    base = py - f->descent;
  else
    base = py + f->ascent;
  RECT cells{left, base - f->ascent, left + run.width, base + f->descent};
  if (align & TA_UPDATECP) {
    // The current position moves past the text (back for right alignment).
    int moved = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -run.width : run.width;
    // Uses dp rather than px because dp_to_lp is the inverse of lp_to_dp and knows nothing of the
    // surface offset. Just the x of the current position is stored; its y stays.
    POINT np = gdi::dp_to_lp(d, {dp.x + moved, dp.y});
    d->st.cur.x = np.x;
  }
  // A DC without a surface still gets its current position moved and its cell box answered; the
  // painting below is skipped.
  if (!surf) return cells;
  gdi::Region clip = gdi::effective_clip(d, surf);
  RECT rd{};
  if (rect) {
    POINT a = gdi::lp_to_dp(d, {rect->left, rect->top}), b = gdi::lp_to_dp(d, {rect->right, rect->bottom});
    // The corners are mapped separately, and a mapping mode with y pointing up turns top and
    // bottom round, so the result is put in order before it moves to surface coordinates.
    rd = gdi::rect_offset(gdi::rect_normal({a.x, a.y, b.x, b.y}), d->dc_org.x, d->dc_org.y);
  }
  uint32_t bk = gdi::device_color(d, surf, d->st.bk_color);
  // Paints the background colour through each clip rectangle and reports the union of the painted
  // parts once. clip is captured by reference, so a call made after clip has been narrowed obeys
  // the narrower region.
  auto fill = [&](const RECT& r) {
    RECT t{};
    for (const RECT& c : clip.rects) {
      RECT a = gdi::rect_intersect(r, c);
      if (gdi::rect_empty(a)) continue;
      for (int yy = a.top; yy < a.bottom; ++yy) std::fill_n(surf->row(yy) + a.left, a.right - a.left, bk);
      t = gdi::rect_union(t, a);
    }
    gdi::touched(d, surf, t);
  };
  // The order matters: the opaque rectangle is filled under the DC's own clip, then ETO_CLIPPED
  // narrows the clip, and the cell background, glyphs and lines that follow stay inside the
  // rectangle.
  if (rect && (options & ETO_OPAQUE)) fill(rd);
  if (rect && (options & ETO_CLIPPED)) clip.intersect(rd);
  if (d->st.bk_mode == OPAQUE) fill(cells);
  uint32_t color = gdi::device_color(d, surf, d->st.text_color);
  draw_run(d, surf, f, run.codes, run.adv, left, base, clip, color);
  draw_lines(d, surf, f, left, base, run.width, clip, color);
  return cells;
}

// Answers the next stop strictly to the right of x, so text ending exactly on a stop moves on to
// the following one. x, origin, tabs and avg share one unit. With no tabs, origin 0 and avg 7 the
// step is 56: x 0 gives 56, x 55 gives 56 and x 56 gives 112.
int tab_stop(int x, int origin, int ntabs, const int* tabs, int avg) {
  // The first stop after x.
  if (ntabs <= 0 || !tabs) {
    int step = 8 * avg;
    return origin + ((x - origin) / step + 1) * step;
  }
  if (ntabs == 1) {
    // A single entry is an interval that repeats: 40 puts x 50 at 80. The lower limit of 1 keeps a
    // zero or negative entry from dividing by zero.
    int step = std::max(1, tabs[0]);
    return origin + ((x - origin) / step + 1) * step;
  }
  // Several entries are positions measured from origin and are taken in the order given, so the
  // list has to ascend. A negative entry counts by its size.
  for (int i = 0; i < ntabs; ++i)
    if (origin + std::abs(tabs[i]) > x) return origin + std::abs(tabs[i]);
  return x + avg;  // past the last stop: a space's width
}

// Width of a tabbed text in device pixels, drawing it when draw is set.
int tabbed(gdi::Dc* d, int x, int y, const char* s, int n, int ntabs, const int* tabs, int origin,
           bool draw) {
  RealFont* f = font_for(d);
  int pos = 0, start = 0;
  // pos counts device pixels from x, so the tab origin is turned into an offset from x in the same
  // unit.
  int dorigin = gdi::scale_x(d, origin - x);
  std::vector<int> dtabs;
  // A null tabs leaves dtabs empty whatever ntabs says, and tab_stop then falls back to its
  // default interval.
  for (int i = 0; i < ntabs && tabs; ++i) dtabs.push_back(gdi::scale_x(d, tabs[i]));
  // The loop runs one step past the text so that the end closes the last piece just as a tab
  // would. Without tabs given and avg_width 7, "ab\tc" with 7-pixel characters goes 14, then to
  // the stop at 56, then ends at 63.
  for (int i = 0; i <= n; ++i) {
    if (i < n && s[i] != '\t') continue;
    Run r = measure(d, f, s + start, i - start, nullptr);
    // Two tabs in a row enclose an empty piece: nothing is drawn for it, but pos still moves on to
    // the next stop.
    if (draw && i > start) {
      POINT dp = gdi::lp_to_dp(d, {x, y});
      POINT lp = gdi::dp_to_lp(d, {dp.x + pos, dp.y});
      UINT saved = d->st.text_align;
      // output would start at the current position if TA_UPDATECP stayed set and would ignore the
      // place worked out for this piece. The flag comes back right after the call.
      d->st.text_align &= ~TA_UPDATECP;
      output(d, lp.x, lp.y, 0, nullptr, s + start, i - start, nullptr);
      d->st.text_align = saved;
    }
    pos += r.width;
    if (i < n) pos = tab_stop(pos, dorigin, static_cast<int>(dtabs.size()), dtabs.data(), f->avg_width);
    start = i + 1;
  }
  return pos;
}

// A line of DrawText: its bytes and the byte of a prefixed character.
struct Line {
  std::string text;
  int prefix = -1;  // index into text of the underlined character
  int width = 0;
};

// Removes the '&' marks and gives the index, in the stripped text, of the character to underline,
// or -1. "&File" gives "File" and 0, "A&&B" gives "A&B" and -1, and with several marks the last
// one wins.
std::string strip_prefixes(const std::string& s, int* prefix) {
  std::string out;
  *prefix = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      if (s[i + 1] != '&') *prefix = static_cast<int>(out.size());
      // Taking the following character here keeps the second '&' of a pair from being read as the
      // start of another mark.
      out += s[++i];
      continue;
    }
    if (s[i] == '&') continue;  // a lone '&' at the end shows nothing
    out += s[i];
  }
  return out;
}

// Measures as drawing will: plain text as one run, text with expanded tabs through tabbed with
// drawing off. The one-entry tab list makes step a repeating interval.
int width_of(gdi::Dc* d, RealFont* f, const std::string& s, bool tabs, int tabstop) {
  if (!tabs || s.find('\t') == std::string::npos)
    return measure(d, f, s.data(), static_cast<int>(s.size()), nullptr).width;
  int step = tabstop * f->avg_width;
  return tabbed(d, 0, 0, s.data(), static_cast<int>(s.size()), 1, &step, 0, false);
}

}  // namespace

}  // namespace win::text

namespace win::gdi {

// Replays one text record, where n is the number of 16-bit words at p. Lengths are checked before
// the words are read, and a record that is too short draws nothing.
void meta_play_text(HDC h, WORD func, const uint16_t* p, size_t n) {
  if (func == META_TEXTOUT && n >= 1) {
    size_t len = p[0], words = (len + 1) / 2;
    // The record holds the length, the string padded to whole words, then y and x. Length 5 takes
    // 3 words, so the string is p[1] to p[3], y is p[4], x is p[5] and n must be at least 6.
    if (n < 1 + words + 2) return;
    const char* s = reinterpret_cast<const char*>(p + 1);
    TextOutA(h, static_cast<int16_t>(p[2 + words]), static_cast<int16_t>(p[1 + words]), s,
             static_cast<int>(len));
  } else if (func == META_SETTEXTALIGN && n >= 1) {
    SetTextAlign(h, p[0]);
  } else if (func == META_SETTEXTCHAREXTRA && n >= 1) {
    SetTextCharacterExtra(h, static_cast<int16_t>(p[0]));
  } else if (func == META_EXTTEXTOUT && n >= 4) {
    // Coordinates go through int16_t so that negative ones come back negative from their unsigned
    // words.
    int y = static_cast<int16_t>(p[0]), x = static_cast<int16_t>(p[1]);
    size_t len = p[2];
    UINT opt = p[3];
    size_t at = 4;
    RECT r{};
    bool has_rect = (opt & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    // The rectangle's four words are present just when an option needs them, so the string starts
    // at word 4 or word 8.
    if (has_rect) {
      if (n < at + 4) return;
      r = {static_cast<int16_t>(p[at]), static_cast<int16_t>(p[at + 1]), static_cast<int16_t>(p[at + 2]),
           static_cast<int16_t>(p[at + 3])};
      at += 4;
    }
    size_t words = (len + 1) / 2;
    if (n < at + words) return;
    const char* s = reinterpret_cast<const char*>(p + at);
    std::vector<int> dx;
    // No flag tells whether advances follow; the remaining length does. Without a rectangle, 5
    // bytes need 4 + 3 + 5 = 12 words. With fewer, the text is played with the font's own
    // advances.
    if (n >= at + words + len) {
      for (size_t i = 0; i < len; ++i) dx.push_back(static_cast<int16_t>(p[at + words + i]));
    }
    ExtTextOutA(h, x, y, opt, has_rect ? &r : nullptr, s, static_cast<UINT>(len),
                dx.empty() ? nullptr : dx.data());
  }
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

namespace {

// Turns a device height into a logical one. Subtracting two mapped points cancels the origins, and
// the absolute value covers modes where y points up.
int ly_of(Dc* d, int v) {
  if (d->st.map_mode == MM_TEXT) return v;
  POINT a = dp_to_lp(d, {0, 0}), b = dp_to_lp(d, {0, v});
  return std::abs(static_cast<int>(b.y - a.y));
}

}  // namespace

BOOL TextOutA(HDC h, int x, int y, LPCSTR s, int count) {
  return ExtTextOutA(h, x, y, 0, nullptr, s, static_cast<UINT>(std::max(count, 0)), nullptr);
}

// Either records the call, for a metafile DC, or draws it through output. A null string is
// accepted with count 0, which still allows an opaque rectangle without text.
BOOL ExtTextOutA(HDC h, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT count, const int* dx) {
  Dc* d = dc(h);
  if (!d || (!s && count)) return FALSE;
  if (count > 0x7FFFFFF) return FALSE;
  if (d->kind == DcKind::Meta) {
    // The word order here is the one meta_play_text reads back: y, x, count, options, the optional
    // rectangle, the string, then the optional advances.
    std::vector<uint16_t> p{static_cast<uint16_t>(y), static_cast<uint16_t>(x), static_cast<uint16_t>(count),
                            static_cast<uint16_t>(options)};
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
      for (LONG v : {rect->left, rect->top, rect->right, rect->bottom}) p.push_back(static_cast<uint16_t>(v));
    // The buffer is zeroed and rounded up to whole words, so an odd count ends in a zero byte of
    // padding.
    std::vector<uint16_t> w((count + 1) / 2, 0);
    if (count) std::memcpy(w.data(), s, count);
    p.insert(p.end(), w.begin(), w.end());
    if (dx)
      for (UINT i = 0; i < count; ++i) p.push_back(static_cast<uint16_t>(dx[i]));
    meta_record_raw(d, META_EXTTEXTOUT, p);
    return TRUE;
  }
  if (!count && !(rect && (options & ETO_OPAQUE))) return TRUE;
  text::output(d, x, y, options, rect, s, static_cast<int>(count), dx);
  return TRUE;
}

// Draws through tabbed and packs the width into the low word and the font height into the high
// word, each cut to 16 bits. Bad arguments answer 0.
LONG TabbedTextOutA(HDC h, int x, int y, LPCSTR s, int count, int ntabs, const int* tabs, int origin) {
  Dc* d = dc(h);
  if (!d || !s || count < 0) return 0;
  text::RealFont* f = text::font_for(d);
  int w = text::tabbed(d, x, y, s, count, ntabs, tabs, origin, true);
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(w), static_cast<WORD>(f->height)));
}

DWORD GetTabbedTextExtentA(HDC h, LPCSTR s, int count, int ntabs, const int* tabs) {
  Dc* d = dc(h);
  if (!d || !s || count < 0) return 0;
  text::RealFont* f = text::font_for(d);
  int w = text::tabbed(d, 0, 0, s, count, ntabs, tabs, 0, false);
  return MAKELONG(static_cast<WORD>(w), static_cast<WORD>(f->height));
}

// Works in three stages: split the text into measured lines, place the block in the rectangle,
// then draw each line with its prefix underline. Layout is done in device pixels relative to the
// DC, and points become logical again where output and tabbed are called.
int DrawTextA(HDC h, LPCSTR s, int count, RECT* r, UINT format) {
  Dc* d = dc(h);
  if (!d || !s || !r) return 0;
  if (count < 0) count = static_cast<int>(std::strlen(s));
  text::RealFont* f = text::font_for(d);
  bool single = format & DT_SINGLELINE, prefix = !(format & DT_NOPREFIX), tabs = format & DT_EXPANDTABS;
  int tabstop = (format & DT_TABSTOP) ? std::max(1, static_cast<int>((format >> 8) & 0xFF)) : 8;
  // Bits 8 to 15 now hold the tab size but are also flags such as DT_NOCLIP and DT_CALCRECT. Left
  // in place, a tab size of 4 (0x0400) would make the tests below take the call for a DT_CALCRECT
  // one.
  if (format & DT_TABSTOP) format &= ~0xFF00u;
  int line_h = f->height + ((format & DT_EXTERNALLEADING) ? f->external_leading : 0);
  POINT a = lp_to_dp(d, {r->left, r->top}), b = lp_to_dp(d, {r->right, r->bottom});
  int box_w = b.x - a.x;
  std::string all(s, static_cast<size_t>(count));
  // Paragraphs, then lines broken at spaces where they overflow.
  std::vector<std::string> paras;
  if (single) {
    paras.push_back(all);
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= all.size(); ++i) {
      // CR, LF and CR LF each count as one break. The extra step at the end closes the last
      // paragraph, so text ending in a break gains an empty line and empty text still gives one
      // line.
      if (i == all.size() || all[i] == '\n' || all[i] == '\r') {
        paras.push_back(all.substr(start, i - start));
        if (i + 1 < all.size() && all[i] == '\r' && all[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
  }
  std::vector<text::Line> lines;
  // Prefixes are stripped before measuring, so the '&' marks take no width and ln.prefix indexes
  // the text as drawn. DT_HIDEPREFIX drops the underline, not the stripping.
  auto add = [&](const std::string& raw) {
    text::Line ln;
    ln.text = prefix ? text::strip_prefixes(raw, &ln.prefix) : raw;
    if (format & DT_HIDEPREFIX) ln.prefix = -1;
    ln.width = text::width_of(d, f, ln.text, tabs, tabstop);
    lines.push_back(ln);
  };
  for (const std::string& p : paras) {
    if (!(format & DT_WORDBREAK) || single) {
      add(p);
      continue;
    }
    size_t start = 0;
    while (true) {
      // The longest run of whole words from start that fits.
      size_t end = start, best = std::string::npos;
      while (end <= p.size()) {
        size_t next = p.find(' ', end);
        if (next == std::string::npos) next = p.size();
        int prefix_unused;
        std::string cand = p.substr(start, next - start);
        int wdt =
            text::width_of(d, f, prefix ? text::strip_prefixes(cand, &prefix_unused) : cand, tabs, tabstop);
        // best is the end of the last candidate that fitted. With 7-pixel characters and a
        // 50-pixel box, "aaa bbb ccc" tries 21, 49 and 77, so the line is "aaa bbb" and the next
        // one starts at "ccc".
        if (wdt > box_w && best != std::string::npos) break;
        best = next;
        if (wdt > box_w) break;  // one word wider than the box stays whole
        if (next >= p.size()) break;
        end = next + 1;
      }
      add(p.substr(start, best - start));
      if (best >= p.size()) break;
      start = best;
      while (start < p.size() && p[start] == ' ') ++start;  // spaces at a break vanish
      if (start >= p.size()) break;
    }
  }
  int total_h = static_cast<int>(lines.size()) * line_h;
  int max_w = 0;
  for (const text::Line& ln : lines) max_w = std::max(max_w, ln.width);
  // Measuring changes just the right and bottom edges, to the widest line and the total height,
  // and returns before anything is drawn.
  if (format & DT_CALCRECT) {
    POINT e = dp_to_lp(d, {a.x + max_w, a.y + total_h});
    r->right = e.x;
    r->bottom = e.y;
    return e.y - r->top;
  }
  int top = a.y;
  if (single && (format & DT_VCENTER))
    top = a.y + ((b.y - a.y) - line_h) / 2;
  else if (single && (format & DT_BOTTOM))
    top = b.y - line_h;
  Surface* surf = target(d);
  if (!surf) return total_h;
  RECT clip_r = rect_offset({a.x, a.y, b.x, b.y}, d->dc_org.x, d->dc_org.y);
  UINT saved_align = d->st.text_align;
  // The positions below are the top left of each line's cells, so the DC's own alignment must not
  // shift them. It is put back after the loop, and a return added in between would have to restore
  // it too.
  d->st.text_align = TA_TOP | TA_LEFT;
  for (size_t i = 0; i < lines.size(); ++i) {
    text::Line ln = lines[i];
    if ((format & DT_END_ELLIPSIS) && ln.width > box_w) {
      // Cut characters from the end until the text and "..." fit.
      std::string t = ln.text;
      int wdt = 0;
      // Ends with the longest shortened text that fits together with the dots, or with the dots
      // alone if even they are too wide. An underline that falls in the removed part is dropped
      // below.
      while (!t.empty()) {
        t.pop_back();
        wdt = text::width_of(d, f, t + "...", tabs, tabstop);
        if (wdt <= box_w) break;
      }
      ln.text = t + "...";
      ln.width = text::width_of(d, f, ln.text, tabs, tabstop);
      if (ln.prefix >= static_cast<int>(t.size())) ln.prefix = -1;
    }
    int x = a.x;
    if (format & DT_CENTER)
      x = a.x + (box_w - ln.width) / 2;
    else if (format & DT_RIGHT)
      x = b.x - ln.width;
    int y = top + static_cast<int>(i) * line_h;
    POINT lp = dp_to_lp(d, {x, y});
    // DT_PREFIXONLY skips the text, but the underline further down is still drawn.
    if (!(format & DT_PREFIXONLY)) {
      if (tabs && ln.text.find('\t') != std::string::npos) {
        int step = tabstop * f->avg_width;
        if (format & DT_NOCLIP) {
          text::tabbed(d, lp.x, lp.y, ln.text.data(), static_cast<int>(ln.text.size()), 1, &step, lp.x, true);
        } else {
          // Clipped to the rectangle: through a temporary clip.
          bool had = d->st.has_clip;
          Region keep = d->st.clip;
          // tabbed takes no rectangle, so the limit goes into the DC state. That clip is relative
          // to the DC, so the surface offset is taken off again, and a clip the program had set is
          // intersected rather than replaced.
          Region rc = Region::of(rect_offset(clip_r, -d->dc_org.x, -d->dc_org.y));
          d->st.clip = had ? combine(keep, rc, RgnOp::And) : rc;
          d->st.has_clip = true;
          text::tabbed(d, lp.x, lp.y, ln.text.data(), static_cast<int>(ln.text.size()), 1, &step, lp.x, true);
          d->st.clip = keep;
          d->st.has_clip = had;
        }
      } else {
        RECT lr = *r;
        text::output(d, lp.x, lp.y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, &lr, ln.text.data(),
                     static_cast<int>(ln.text.size()), nullptr);
      }
    }
    if (ln.prefix >= 0) {
      // The prefixed character's underline.
      text::Run before = text::measure(d, f, ln.text.data(), ln.prefix, nullptr);
      text::Run ch = text::measure(d, f, ln.text.data() + ln.prefix, 1, nullptr);
      // The underline starts after the width of the text before the character and lies ul_pos
      // below the baseline, which is y plus the ascent.
      int ux = x + before.width + d->dc_org.x, uy = y + f->ascent + f->ul_pos + d->dc_org.y;
      Region clip = effective_clip(d, surf);
      if (!(format & DT_NOCLIP)) clip.intersect(clip_r);
      uint32_t color = device_color(d, surf, d->st.text_color);
      RECT ur{ux, uy, ux + ch.width, uy + f->ul_thick};
      RECT t{};
      for (const RECT& c : clip.rects) {
        RECT q = rect_intersect(ur, c);
        if (rect_empty(q)) continue;
        for (int yy = q.top; yy < q.bottom; ++yy)
          std::fill_n(surf->row(yy) + q.left, q.right - q.left, color);
        t = rect_union(t, q);
      }
      touched(d, surf, t);
    }
  }
  d->st.text_align = saved_align;
  int bottom_offset = (top - a.y) + total_h;
  // For a single line placed at the centre or bottom, the result reaches from the rectangle's top
  // to the text's bottom: a 16-pixel line centred in 40 starts at 12 and gives 28. Otherwise it is
  // the text height.
  return (format & (DT_VCENTER | DT_BOTTOM)) && single ? ly_of(d, bottom_offset) : ly_of(d, total_h);
}

// Draws greyed text by way of a monochrome bitmap. With proc set, data is passed to it untouched;
// without proc, data is the string itself.
BOOL GrayStringA(HDC h, HBRUSH brush, GRAYSTRINGPROC proc, LPARAM data, int count, int x, int y, int cx,
                 int cy) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  const char* s = reinterpret_cast<const char*>(data);
  if (!proc && !s) return FALSE;
  if (!proc && count <= 0) count = static_cast<int>(std::strlen(s));
  if (cx <= 0 || cy <= 0) {
    SIZE sz{};
    // Only a string can be measured here. With a callback the caller must give both cx and cy, or
    // the call ends below with TRUE and nothing drawn.
    if (!proc) GetTextExtentPoint32A(h, s, count, &sz);
    if (cx <= 0) cx = sz.cx;
    if (cy <= 0) cy = sz.cy;
  }
  if (cx <= 0 || cy <= 0) return TRUE;
  // The text drawn black on white into a mono bitmap, then painted through
  // a checkerboard in the brush's colour where the text is.
  HDC mem = CreateCompatibleDC(h);
  HBITMAP bm = CreateBitmap(cx, cy, 1, 1, nullptr);
  HGDIOBJ old_bm = SelectObject(mem, bm);
  PatBlt(mem, 0, 0, cx, cy, WHITENESS);
  HGDIOBJ old_font = SelectObject(mem, d->st.font);
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkMode(mem, TRANSPARENT);
  BOOL ok = TRUE;
  if (proc)
    ok = proc(mem, data, count);
  else
    TextOutA(mem, 0, 0, s, count);
  Surface* ms = target(dc(mem));
  Surface* ds = target(d);
  if (ok && ms && ds) {
    COLORREF c = GetSysColor(COLOR_GRAYTEXT);
    if (brush) {
      uint32_t px;
      if (brush_pixel(brush, &px)) c = colorref_from_pixel(px);
    }
    uint32_t v = device_color(d, ds, c);
    POINT p = lp_to_dp(d, {x, y});
    int ox = p.x + d->dc_org.x, oy = p.y + d->dc_org.y;
    Region clip = effective_clip(d, ds);
    RECT t{};
    for (int yy = 0; yy < cy; ++yy)
      for (int xx = 0; xx < cx; ++xx) {
        // Zero pixels are the text, since the bitmap began white. Of those, the ones with an even
        // xx + yy are painted: (0,0) and (1,1) but not (1,0). The pattern is counted from the
        // text's corner, not the surface's.
        if (ms->row(yy)[xx] != 0 || ((xx + yy) & 1)) continue;
        if (!clip.contains(ox + xx, oy + yy)) continue;
        ds->row(oy + yy)[ox + xx] = v;
        t = rect_union(t, {ox + xx, oy + yy, ox + xx + 1, oy + yy + 1});
      }
    touched(d, ds, t);
  }
  // The old objects go back first, because a bitmap still selected into a DC cannot be deleted.
  SelectObject(mem, old_font);
  SelectObject(mem, old_bm);
  DeleteObject(bm);
  DeleteDC(mem);
  return ok;
}

}  // namespace win
