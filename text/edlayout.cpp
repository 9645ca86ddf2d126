// Text layout: lines of a text object by word wrap over its style runs,
// paragraph formats, tab stops, line pitch, and points mapped to character
// positions and back.
#include "text/edlayout.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "frame/message.h"
#include "frame/str.h"
#include "text/edbreak.h"
#include "text/font.h"
#include "text/fontw.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/kernel.h"
#include "win/user.h"

using namespace win;

namespace {

constexpr char kCr = '\r';
constexpr char kTab = '\t';
constexpr int kLongText = 5000;
constexpr int32_t kScrollBarWidth = 16;
constexpr int kMsgFailed = 229, kMsgFull = 22;
constexpr int kChoiceLines = 1, kChoiceMemory = 2;

int g_error = 0;
int g_hit_after = 0;
// Width of the character cell at which the last hit fitting stopped; the
// remaining width of that fitting is the point's distance into the cell.
int32_t g_cell = 0;

// Measuring for one call: the device context with the font of the style
// measured last kept selected, so that a run's font is made once per call.
struct Meter {
  HDC dc{};
  bool own_dc = false;
  int file = 0;
  int style = INT_MIN;
  FontHandleRecord font{};
  FontHandleRecord previous{};
  bool selected = false;
  FontMetrics base{};  // the context's own font, for styles without one
};
Meter* g_meter = nullptr;

void meter_release_font(Meter& m) {
  if (m.selected) SelectObject(m.dc, m.previous.font);
  if (m.font.font) fontw_delete_font(&m.font);
  m.font = FontHandleRecord{};
  m.selected = false;
  m.style = INT_MIN;
}

class MeterScope {
 public:
  explicit MeterScope(const TextObject* r) {
    if (g_meter) return;
    active_ = true;
    m_.file = r->file;
    m_.dc = r->dc;
    if (!m_.dc) {
      m_.dc = GetDC(HWND());
      m_.own_dc = true;
    }
    fontw_get_metrics(m_.dc, &m_.base);
    g_meter = &m_;
  }
  ~MeterScope() {
    if (!active_) return;
    meter_release_font(m_);
    if (m_.own_dc && m_.dc) ReleaseDC(HWND(), m_.dc);
    g_meter = nullptr;
  }
  MeterScope(const MeterScope&) = delete;
  MeterScope& operator=(const MeterScope&) = delete;

 private:
  Meter m_;
  bool active_ = false;
};

int32_t measure(int style, const char* text, int count) {
  if (count <= 0 || !g_meter) return 0;
  Meter& m = *g_meter;
  if (style != m.style) {
    meter_release_font(m);
    m.style = style;
    if (ts_create_font(style, m.file, &m.font) && m.font.font) {
      fontw_select_font(&m.previous, m.dc, &m.font);
      m.selected = true;
    }
  }
  return fontw_text_width(m.dc, text, count);
}

// Tables stay locked for the scope.
class TablesLock {
 public:
  explicit TablesLock(TextObject* r) : r_(r) { ed_lock_tables(r_); }
  ~TablesLock() { ed_unlock_tables(r_); }
  TablesLock(const TablesLock&) = delete;
  TablesLock& operator=(const TablesLock&) = delete;

 private:
  TextObject* r_;
};

int next_char(const TextObject* r, int pos) {
  if (pos >= r->length) return pos + 1;
  if (!str_double_byte()) return pos + 1;
  const char* p = r->text + pos;
  const int n = static_cast<int>(str_next_char(p) - p);
  return std::min<int>(pos + std::max(n, 1), r->length);
}

bool is_blank(const TextObject* r, int pos, int end) {
  if (pos >= end) return false;
  if (!str_double_byte()) return r->text[pos] == ' ';
  return edc_is_blank(r->text, pos, end) != 0;
}

int run_style(const TextObject* r, int run) {
  return r->run_count > 0 ? r->runs[run].style : 0;
}

int metrics_platform(const TextObject* r) {
  return r->foreign_metrics ? r->text_platform : FONT_PLATFORM_WIN;
}

struct RunExtent {
  int32_t ascent;
  int32_t descent;  // with the external leading
};

RunExtent run_extent(const TextObject* r, int run) {
  const int style = run_style(r, run);
  const int platform = metrics_platform(r);
  RunExtent e{ts_style_ascent(style, r->file, platform),
              ts_style_descent(style, r->file, platform) + ts_style_leading(style, r->file, platform)};
  if (e.ascent + e.descent == 0 && g_meter)
    e = {g_meter->base.ascent, g_meter->base.descent + g_meter->base.leading};
  return e;
}

uint32_t run_bits(const TextObject* r, int run) {
  return ts_style_bits(run_style(r, run), r->file) & (TS_SUPERSCRIPT | TS_SUBSCRIPT);
}

// The line's ascent and descent over its runs, setting the shift of its
// raised and lowered runs.
void line_metrics(TextObject* r, int start, int next, int32_t* ascent, int32_t* descent) {
  *ascent = *descent = 0;
  if (r->run_count <= 0) {
    RunExtent e = run_extent(r, 0);
    *ascent = e.ascent;
    *descent = e.descent;
    return;
  }
  const int first = edc_run_at(r, start > 0 ? start - 1 : 0);
  int last = first;
  while (last + 1 < r->run_count && r->runs[last + 1].start < next) ++last;
  int32_t plain_ascent = -1;
  for (int i = first; i <= last; ++i) {
    RunExtent e = run_extent(r, i);
    const uint32_t bits = run_bits(r, i);
    if (!bits) {
      plain_ascent = e.ascent;
      r->runs[i].shift = 0;
    } else {
      int32_t base = plain_ascent;
      if (base < 0) {
        int j = i - 1;
        while (j > 0 && run_bits(r, j)) --j;
        base = run_extent(r, std::max(j, 0)).ascent;
      }
      const int32_t s = base / 2;
      if (bits & TS_SUPERSCRIPT) {
        r->runs[i].shift = s;
        e.ascent += s;
      } else {
        r->runs[i].shift = -s;
        e.descent += s;
      }
    }
    *ascent = std::max(*ascent, e.ascent);
    *descent = std::max(*descent, e.descent);
  }
}

int32_t next_line_top(const TextObject* r, int32_t top, int32_t ascent, int32_t descent) {
  // A negative spacing tightens lines, but the next line never starts above
  // this one: a damaged record's spacing would otherwise lay the text out
  // upwards, with a bottom above its top that no scroll state can follow.
  if (r->line_spacing < ED_SINGLE_SPACING) return std::max(top + ascent + descent + r->line_spacing, top + 1);
  return top + (r->line_spacing - (ED_SINGLE_SPACING - 2)) * ((ascent + descent + 1) / 2);
}

bool para_begins(const TextObject* r, int pos) {
  return pos == 0 || (pos <= r->length && r->text[pos - 1] == kCr);
}

// Fits [start, end) into the width; the end of what fits. Stepping by
// characters happens in hit mode, or when no word fits and the piece begins
// the line (a word wider than the line is split).
int fit_width(TextObject* r, int start, int end, int32_t* remaining, bool hit, bool line_start) {
  const int32_t budget = *remaining;
  int best = start;
  int32_t best_w = 0;
  if (!hit) {
    int p = start;
    while (p < end) {
      int q = p;
      if (!str_double_byte()) {
        while (q < end && r->text[q] == ' ') ++q;
        while (q < end && r->text[q] != ' ') ++q;
      } else {
        q = edc_next_break(r->text, p, end, EDC_BREAK_DOUBLE_BYTE);
        if (q <= p) q = next_char(r, p);
        q = std::min(q, end);
      }
      const int32_t w = edc_text_width(r, start, q - start);
      if (w > budget) break;
      best = q;
      best_w = w;
      p = q;
    }
  }
  if (hit || (best == start && line_start)) {
    int p = best;
    int32_t w = best_w;
    g_cell = 0;
    while (p < end) {
      const int q = next_char(r, p);
      const int32_t w2 = edc_text_width(r, start, q - start);
      if (w2 > budget) {
        g_cell = w2 - w;
        break;
      }
      p = q;
      w = w2;
    }
    best = p;
    best_w = w;
  }
  *remaining -= best_w;
  return best;
}

int32_t blank_width(TextObject* r, int at) {
  return measure(run_style(r, edc_run_at(r, at)), " ", 1);
}

// The end of the text to justify: after the last non-blank before end.
int justify_end(const TextObject* r, int start, int end) {
  int e = end;
  while (e > start && (r->text[e - 1] == ' ' || r->text[e - 1] == kCr)) --e;
  return e;
}

bool line_is_justified(const TextObject* r, const ParagraphMetrics* pm, int start, int line_end) {
  if (pm->alignment != EDC_ALIGN_JUSTIFY) return false;
  if (line_end >= r->length || (line_end > start && r->text[line_end - 1] == kCr)) return false;
  for (int p = start; p < line_end; ++p)
    if (r->text[p] == kTab) return false;
  return true;
}

int fit_line_impl(TextObject* r, const ParagraphMetrics* pm, int start, int limit, int line_end,
                  int32_t line_left, int32_t* remaining, int mode, bool justified_measure);

// Hit fitting on a justified line: blanks are as wide as drawing makes them.
// Stops where the budget runs out or at stop_at.
int fit_justified(TextObject* r, const ParagraphMetrics* pm, int start, int line_end, int stop_at,
                  int32_t line_left, int32_t* remaining) {
  const int jend = justify_end(r, start, line_end);
  EdcGapState gaps;
  for (int p = start; p < jend; p = next_char(r, p))
    if (is_blank(r, p, jend)) ++gaps.gaps;
  gaps.width = std::max<int32_t>(0, pm->right_x - line_left - edc_text_width(r, start, jend - start));
  int32_t budget = *remaining;
  int p = start;
  while (p < stop_at) {
    if (is_blank(r, p, line_end)) {
      const int q = next_char(r, p);
      int32_t cost = edc_text_width(r, p, q - p);
      if (p < jend) cost += edc_gap_width(&gaps);
      if (cost > budget) {
        g_cell = cost;
        *remaining = budget;
        return p;
      }
      budget -= cost;
      p = q;
      continue;
    }
    int e = p;
    while (e < stop_at && !is_blank(r, e, line_end)) e = next_char(r, e);
    int32_t left = budget;
    const int fitted = fit_width(r, p, e, &left, true, false);
    if (fitted < e) {
      *remaining = left;
      return fitted;
    }
    budget = left;
    p = e;
  }
  *remaining = budget;
  return stop_at;
}

int fit_line_impl(TextObject* r, const ParagraphMetrics* pm, int start, int limit, int line_end,
                  int32_t line_left, int32_t* remaining, int mode, bool justified_measure) {
  const bool hit = mode == EDC_FIT_HIT;
  if (hit && justified_measure && line_is_justified(r, pm, start, line_end))
    return fit_justified(r, pm, start, line_end, limit, line_left, remaining);
  const int32_t total = *remaining;
  const char* t = r->text;
  int pos = start;
  for (;;) {
    int stop = pos;
    while (stop < limit && t[stop] != kCr && t[stop] != kTab) stop = next_char(r, stop);
    const int fitted = fit_width(r, pos, stop, remaining, hit, pos == start);
    if (fitted < stop) {
      int end = fitted;
      if (!hit) {
        if (end == start) {
          const int n = next_char(r, start);
          *remaining -= edc_text_width(r, start, n - start);
          end = n;
        }
        while (end < limit && is_blank(r, end, limit)) end = next_char(r, end);
      }
      return end;
    }
    if (stop >= limit) return stop;
    if (t[stop] == kCr) return stop + 1;
    // A tab.
    const int32_t x = line_left + (total - *remaining);
    int32_t stop_x = 0;
    bool decimal = false;
    if (!edc_next_tab_stop(pm, line_left, &stop_x, &decimal)) {
      const int32_t bw = blank_width(r, stop);
      if (bw <= *remaining || stop == start) {
        if (hit && bw > *remaining) {
          g_cell = bw;
          return stop;
        }
        *remaining -= bw;
        pos = stop + 1;
        continue;
      }
      return stop;
    }
    if (!edc_next_tab_stop(pm, x, &stop_x, &decimal)) return stop == start ? stop + 1 : stop;
    if (decimal) {
      int e = stop + 1;
      while (e < r->length && t[e] != '.' && t[e] != ' ' && static_cast<unsigned char>(t[e]) >= 32)
        e = next_char(r, e);
      const int32_t w = edc_text_width(r, stop + 1, e - stop - 1);
      stop_x -= std::max<int32_t>(0, std::min<int32_t>(w, stop_x - x - 3));
    }
    if (hit && line_left + total < stop_x) {
      g_cell = stop_x - x;
      return stop;
    }
    *remaining = total - (stop_x - line_left);
    pos = stop + 1;
  }
}

// Grows the line table so that entry `index` exists; 0, or the error.
int make_room(TextObject* r, int index) {
  const SIZE_T capacity = GlobalSize(r->line_block) / sizeof(TextLine);
  if (static_cast<SIZE_T>(index) < capacity) return 0;
  const int32_t want = index + 10;
  if (want * EDC_LINE_ENTRY_BYTES > EDC_LINE_TABLE_MAX) return EDC_ERR_TOO_MANY_LINES;
  GlobalUnlock(r->line_block);
  HGLOBAL grown = GlobalReAlloc(r->line_block, sizeof(TextLine) * static_cast<SIZE_T>(want), GMEM_MOVEABLE);
  if (grown) r->line_block = grown;
  r->lines = static_cast<TextLine*>(GlobalLock(r->line_block));
  return grown ? 0 : EDC_ERR_MEMORY;
}

}  // namespace

int edc_last_error() {
  return g_error;
}
int edc_last_hit_after() {
  return g_hit_after;
}

int32_t edc_gap_width(EdcGapState* s) {
  if (s->gaps <= 0 || s->width <= 0 || s->given_gaps >= s->gaps || s->given_width >= s->width) return 0;
  const int32_t k = ++s->given_gaps;
  const int32_t total =
      k == s->gaps ? s->width
                   : static_cast<int32_t>((static_cast<int64_t>(s->width) * 1024 / s->gaps * k + 512) >> 10);
  const int32_t share = total - s->given_width;
  s->given_width = total;
  return share;
}

int edc_run_at(const TextObject* r, int position) {
  if (r->run_count <= 0 || !r->runs) return 0;
  int lo = 0, hi = r->run_count - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (r->runs[mid].start <= position)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int edc_line_at(const TextObject* r, int position) {
  if (r->line_count <= 0 || !r->lines) return 0;
  int lo = 0, hi = r->line_count - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (r->lines[mid].first <= position)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

int edc_para_start(TextObject* r, int position) {
  TablesLock lock(r);
  return ed_para_start(r->text, r->length, position);
}
int edc_para_end(TextObject* r, int position) {
  TablesLock lock(r);
  return ed_para_end(r->text, r->length, position);
}

void edc_para_metrics_at(TextObject* r, int position, ParagraphMetrics* out) {
  TablesLock lock(r);
  const int style = run_style(r, edc_run_at(r, position));
  const int file = r->file;
  ParagraphMetrics m{};
  m.alignment = static_cast<int16_t>(std::clamp(ts_style_alignment(style, file), 0, 3));
  const int32_t left_indent = ts_style_left_margin(style, file);
  m.left_edge = r->layout.left;
  m.left_x = r->layout.left + left_indent;
  m.right_x = r->layout.right - ts_style_right_margin(style, file);
  // In a column narrower than 20 pixels the upper bound is negative; the
  // lower bound wins so that no line starts left of the layout's left.
  int32_t first = ts_style_indent(style, file);
  if (first > m.right_x - m.left_x - 20) first = m.right_x - m.left_x - 20;
  if (left_indent + first < 0) first = -left_indent;
  m.first_indent = first;
  int count = 0;
  m.tabs = ts_style_tabs(style, file, &count);
  m.tab_count = static_cast<int16_t>(m.tabs ? count : 0);
  *out = m;
}

bool edc_next_tab_stop(const ParagraphMetrics* m, int32_t x, int32_t* stop_x, bool* decimal) {
  if (!m->tabs || m->tab_count <= 0) return false;
  const auto* stops = static_cast<const int32_t*>(GlobalLock(m->tabs));
  if (!stops) return false;
  bool found = false;
  for (int i = 0; i < m->tab_count; ++i) {
    const int32_t v = stops[i] < 0 ? -stops[i] : stops[i];
    if (v > x - m->left_edge) {
      const int32_t sx = m->left_edge + v;
      if (sx < m->right_x) {
        *stop_x = sx;
        *decimal = stops[i] < 0;
        found = true;
      }
      break;
    }
  }
  GlobalUnlock(m->tabs);
  return found;
}

int32_t edc_text_width(TextObject* r, int start, int length) {
  TablesLock lock(r);
  MeterScope meter(r);
  start = std::clamp(start, 0, static_cast<int>(r->length));
  const int end = std::clamp(start + length, start, static_cast<int>(r->length));
  int32_t width = 0;
  int run = edc_run_at(r, start);
  for (int p = start; p < end; ++run) {
    const int run_end = run + 1 < r->run_count ? std::clamp<int>(r->runs[run + 1].start, p, end) : end;
    const bool placeholder = r->run_count > 0 && (r->runs[run].flags & ED_RUN_PLACEHOLDER);
    if (!placeholder && run_end > p) width += measure(run_style(r, run), r->text + p, run_end - p);
    p = run_end;
    if (run + 1 >= r->run_count) break;
  }
  return width;
}

int edc_fit_line(TextObject* r, const ParagraphMetrics* pm, int start, int limit, int32_t line_left,
                 int32_t* remaining, int mode) {
  TablesLock lock(r);
  MeterScope meter(r);
  limit = std::clamp(limit, start, static_cast<int>(r->length));
  return fit_line_impl(r, pm, start, limit, limit, line_left, remaining, mode, mode == EDC_FIT_HIT);
}

namespace {

int32_t scroll_offset(TextObject* r) {
  const TextScrollState* st = ed_scroll_state(r);
  return st ? st->position : 0;
}

}  // namespace

int32_t edc_layout(TextObject* r, RECT* update, int refresh, int refresh_scroll) {
  (void)refresh;
  (void)refresh_scroll;
  HCURSOR saved_cursor{};
  const bool wait = r->length > kLongText && r->first_changed == ED_LAYOUT_ALL;
  if (wait) saved_cursor = SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
  g_error = 0;
  ed_resolve_runs(r);
  TablesLock lock(r);
  MeterScope meter(r);
  const int32_t widen = r->scrolling ? kScrollBarWidth : 0;
  RECT upd{};
  const int32_t old_bottom = r->lines[r->line_count].top;
  int32_t result = old_bottom;
  const int changed = r->first_changed;
  if (changed == ED_MOVE_PENDING) {
    for (int i = 0; i <= r->line_count; ++i) {
      r->lines[i].top += r->move_y;
      r->lines[i].baseline += r->move_y;
      r->lines[i].left += r->move_x;
    }
    r->move_x = r->move_y = 0;
    upd = RECT{r->layout.left, r->lines[0].top, r->layout.right + widen, r->lines[r->line_count].top};
  } else if (changed != ED_LAYOUT_NONE) {
    if (r->scrolling) {
      const int32_t offset = scroll_offset(r);
      r->display.top = r->layout.top - offset;
      if (r->display.bottom != ED_OPEN_HEIGHT) r->display.bottom = r->layout.bottom - offset;
    }
    const std::vector<TextLine> old(r->lines, r->lines + r->line_count + 1);
    const int old_count = r->line_count;
    int li = 0;
    int changed_line = -1;
    if (changed >= 0) {
      changed_line = edc_line_at(r, changed);
      li = changed_line > 0 ? changed_line - 1 : 0;
    }
    if (li == 0) {
      r->lines[0].first = 0;
      r->lines[0].top = r->display.top;
    }
    upd = RECT{r->layout.left, r->lines[li].top, r->layout.right + widen, old_bottom};
    ParagraphMetrics pm{};
    bool first = true;
    int pos = r->lines[li].first;
    int32_t top = r->lines[li].top;
    int failure = 0;
    // Stopping early needs the edit extent and an old table to keep from.
    const bool can_stop = changed >= 0 && old_count > 0 && r->edit_end >= 0 && r->edit_end <= r->length;
    int kept = 0;
    bool stopped = false;
    int32_t unmoved_from = INT32_MIN;  // lines from here down are unchanged
    for (;;) {
      const bool para = para_begins(r, pos);
      if (para || first) edc_para_metrics_at(r, pos, &pm);
      first = false;
      const int32_t indent = para ? pm.first_indent : 0;
      const int32_t avail = pm.right_x - pm.left_x - indent;
      int32_t left = pm.left_x + indent;
      failure = make_room(r, li + 1);
      if (failure) break;
      int32_t remaining = avail;
      int next = fit_line_impl(r, &pm, pos, r->length, r->length, left, &remaining, EDC_FIT_LAYOUT, false);
      if (next <= pos && pos < r->length) next = next_char(r, pos);
      int32_t ascent = 0, descent = 0;
      line_metrics(r, pos, next, &ascent, &descent);
      if (pm.alignment == EDC_ALIGN_CENTRE) left += remaining / 2;
      if (pm.alignment == EDC_ALIGN_RIGHT) left += remaining + (indent < 0 ? indent : 0);
      r->lines[li] = TextLine{static_cast<int16_t>(pos), top, left, top + ascent};
      top = next_line_top(r, top, ascent, descent);
      r->lines[li + 1].first = static_cast<int16_t>(next);
      r->lines[li + 1].top = top;
      if (li + 1 == changed_line && changed_line < old_count && old[changed_line].first == next)
        upd.top = top;
      ++li;
      const bool more = next < r->length || (next == r->length && next > pos && r->text[next - 1] == kCr);
      pos = next;
      if (!more) break;
      if (can_stop && pos > r->edit_end && r->text[pos - 1] == kCr &&
          run_bits(r, edc_run_at(r, pos - 1)) == 0) {
        // Past the edits, a paragraph lays out from its own text alone, so the
        // old lines from the same paragraph start on stay as they were, moved.
        const int old_pos = pos - r->edit_delta;
        while (kept < old_count && old[kept].first < old_pos) ++kept;
        if (kept < old_count && old[kept].first == old_pos) {
          stopped = true;
          break;
        }
      }
    }
    if (stopped && !failure) failure = make_room(r, li + (old_count - kept));
    if (stopped && !failure) {
      const int32_t dy = top - old[kept].top;
      if (dy == 0) unmoved_from = top;
      for (int k = kept; k <= old_count; ++k, ++li) {
        TextLine line = old[k];
        line.first = static_cast<int16_t>(line.first + r->edit_delta);
        line.top += dy;
        line.baseline += dy;
        r->lines[li] = line;
      }
      --li;
    }
    if (failure) {
      std::copy(old.begin(), old.end(), r->lines);
      r->line_count = static_cast<int16_t>(old_count);
      // The old table may reach past a text that has since grown shorter:
      // it is cut at the text's end, so that no line reaches past it.
      if (r->lines[old_count].first > r->length) {
        int end = 1;
        while (r->lines[end].first < r->length) ++end;
        r->lines[end].first = r->length;
        r->lines[end].left = r->lines[end - 1].left;
        r->lines[end].baseline = r->lines[end].top;
        r->line_count = static_cast<int16_t>(end);
      }
      r->first_changed = ED_LAYOUT_NONE;
      g_error = failure;
      if (failure == EDC_ERR_TOO_MANY_LINES)
        show_message(kMsgFailed, kChoiceLines);
      else
        show_message(kMsgFull, kChoiceMemory);
      if (update) *update = RECT{};
      if (wait) SetCursor(saved_cursor);
      return old_bottom;
    }
    if (!stopped) {
      r->lines[li].first = r->length;
      r->lines[li].left = r->lines[li - 1].left;
      r->lines[li].baseline = r->lines[li].top;
    }
    r->line_count = static_cast<int16_t>(li);
    upd.bottom = unmoved_from != INT32_MIN ? unmoved_from : std::max(old_bottom, r->lines[li].top);
  }
  r->first_changed = ED_LAYOUT_NONE;
  result = r->lines[r->line_count].top;
  if (r->scrolling) {
    if (r->lines[0].top > result) g_error = EDC_ERR_TOO_MANY_LINES;
    // The bottom in content coordinates; the range follows every change of
    // height, so that the visible frame stays where it was.
    const int32_t bottom = result + scroll_offset(r);
    ed_refresh_scroll_range(r, bottom);
    const TextScrollState* st = ed_scroll_state(r);
    result = bottom + (st ? st->adjustment : 0);
  }
  if (update) *update = upd;
  if (wait) SetCursor(saved_cursor);
  return result;
}

int edc_hit_char(TextObject* r, int x, int y, int mode, int* justified) {
  g_hit_after = 0;
  r->line_end_preference = 0;
  if (justified) *justified = 0;
  x += 1;
  TablesLock lock(r);
  MeterScope meter(r);
  const bool nearest = mode == EDC_HIT_NEAREST;
  if (r->line_count <= 0 || y < r->lines[0].top) return nearest ? 0 : -1;
  if (y >= r->lines[r->line_count].top) return nearest ? r->length : -1;
  int li = 0;
  while (li + 1 < r->line_count && r->lines[li + 1].top <= y) ++li;
  const TextLine& line = r->lines[li];
  const int line_end = r->lines[li + 1].first;
  if (x < line.left) return nearest ? line.first : -1;
  ParagraphMetrics pm{};
  edc_para_metrics_at(r, line.first, &pm);
  if (justified) *justified = pm.alignment == EDC_ALIGN_JUSTIFY;
  int32_t remaining = x - line.left;
  g_cell = 0;
  int p = fit_line_impl(r, &pm, line.first, line_end, line_end, line.left, &remaining, EDC_FIT_HIT, true);
  if (p >= line_end) {
    if (!nearest) return next_char(r, line.first) >= line_end ? line.first : -1;
    p = line_end;
  } else if (nearest && remaining * 2 > g_cell) {
    p = next_char(r, p);
    g_hit_after = 1;
  }
  if (nearest && p == line_end && line_end > line.first) {
    if (r->text[line_end - 1] == kCr) return line_end - 1;
    r->line_end_preference = 1;
  }
  return p;
}

int edc_hit_char_dc(TextHandle object, HDC dc, POINT point, int mode, int* justified) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return -1;
  const HDC saved = r->dc;
  HDC own{};
  if (!dc) dc = own = GetDC(r->window);
  r->dc = dc;
  const int result = edc_hit_char(r, point.x, point.y, mode, justified);
  r->dc = saved;
  if (own) ReleaseDC(r->window, own);
  GlobalUnlock(object);
  return result;
}

void edc_char_to_point(TextObject* r, int position, RECT* out, int justified) {
  TablesLock lock(r);
  MeterScope meter(r);
  position = std::clamp(position, 0, static_cast<int>(r->length));
  int li = edc_line_at(r, position);
  if (li > 0 && position == r->lines[li].first &&
      (r->line_end_preference || (position < r->length && r->text[position] == kTab)))
    --li;
  const TextLine& line = r->lines[li];
  ParagraphMetrics pm{};
  edc_para_metrics_at(r, line.first, &pm);
  const int32_t budget = INT32_MAX / 2;
  int32_t remaining = budget;
  const int limit =
      std::clamp(position, static_cast<int>(line.first), static_cast<int>(r->lines[li + 1].first));
  fit_line_impl(r, &pm, line.first, limit, r->lines[li + 1].first, line.left, &remaining, EDC_FIT_HIT,
                justified != 0);
  int32_t left = line.left + (budget - remaining);
  if (r->length == 0) left = std::max(left, pm.left_x + pm.first_indent);
  *out = RECT{left, line.top, left + 1, r->lines[li + 1].top};
}

int edc_char_page_down(TextHandle object, int position) {
  auto* r = static_cast<TextObject*>(GlobalLock(object));
  if (!r) return 0;
  int result = 0;
  if (position < r->length) {
    edc_layout(r, nullptr, 0, 0);
    TablesLock lock(r);
    const int li = edc_line_at(r, position);
    const int32_t target = r->lines[li].top + (r->layout.bottom - r->layout.top);
    int t = li;
    while (t + 1 < r->line_count && r->lines[t + 1].top <= target) ++t;
    result = r->lines[t].first;
  }
  GlobalUnlock(object);
  return result;
}

void edc_range_extent(TextObject* r, int start, int end, int32_t* left, int32_t* right) {
  TablesLock lock(r);
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  int p = edc_para_start(r, std::clamp(start, 0, static_cast<int>(r->length)));
  for (;;) {
    ParagraphMetrics pm{};
    edc_para_metrics_at(r, p, &pm);
    lo = std::min(lo, pm.left_x + std::min<int32_t>(0, pm.first_indent));
    hi = std::max(hi, pm.right_x);
    const int q = edc_para_end(r, p);
    if (q <= p || q > end || q >= r->length) break;
    p = q;
  }
  *left = lo;
  *right = hi;
}
