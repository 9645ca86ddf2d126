// Text drawing: background, marked areas, then each line run by run with
// its font, colour and shift, tab stops and justified gaps.
#include "text/eddraw.h"

#include <algorithm>

#include "frame/str.h"
#include "text/edbreak.h"
#include "text/edout.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

using namespace win;

namespace {

constexpr char kCr = '\r';
constexpr char kTab = '\t';

COLORREF colour_of(uint32_t rgb) {
  return PALETTERGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

int next_char(const TextObject* r, int pos) {
  if (pos >= r->length || !str_double_byte()) return pos + 1;
  const char* p = r->text + pos;
  return std::min<int>(pos + std::max<int>(static_cast<int>(str_next_char(p) - p), 1), r->length);
}

bool is_blank(const TextObject* r, int pos, int end) {
  if (pos >= end) return false;
  if (!str_double_byte()) return r->text[pos] == ' ';
  return edc_is_blank(r->text, pos, end) != 0;
}

void fill(HDC dc, const RECT& rc, uint32_t rgb) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  HBRUSH brush = CreateSolidBrush(colour_of(rgb));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

// The drawing of one call: the run whose font is selected.
struct Pen {
  TextObject* r;
  int run = -1;
  int placeholder = 0;
  int underline = 0;
  FontHandleRecord previous{};
  FontHandleRecord font{};
  bool have_previous = false;

  void select(int index) {
    FontHandleRecord prev{};
    if (font.font) {
      SelectObject(r->dc, previous.font);
      fontw_delete_font(&font);
    }
    underline = edc_select_run_font(r, index, &prev, &font);
    if (!have_previous) have_previous = true;
    if (font.font) previous = prev;
    run = index;
    placeholder = r->run_count > 0 && (r->runs[index].flags & ED_RUN_PLACEHOLDER);
  }
  ~Pen() {
    if (font.font) {
      SelectObject(r->dc, previous.font);
      fontw_delete_font(&font);
    }
  }
};

int32_t run_shift(const TextObject* r, int run) {
  return r->run_count > 0 ? r->runs[run].shift : 0;
}

}  // namespace

int edc_select_run_font(TextObject* r, int run, FontHandleRecord* previous, FontHandleRecord* font) {
  *font = FontHandleRecord{};
  *previous = FontHandleRecord{};
  const int style = r->run_count > 0 ? r->runs[run].style : 0;
  SetTextColor(r->dc, colour_of(ts_style_color(style, r->file)));
  uint32_t bits = ts_style_bits(style, r->file);
  int by_hand = 0;
  if (str_double_byte() && (bits & TS_UNDERLINE)) {
    bits &= ~TS_UNDERLINE;
    by_hand = 1;
  }
  const int record = ts_style_font_record(style, r->file);
  TextStyle* entry = record ? tft_lock_entry(record) : nullptr;
  if (!entry) return by_hand;
  TextStyle copy = *entry;
  tft_unlock(record);
  font_set_style_bits(&copy, static_cast<int16_t>(bits));
  if (fontw_create_font(&copy, font) && font->font) fontw_select_font(previous, r->dc, font);
  return by_hand;
}

int32_t edc_draw_justified(TextObject* r, int32_t x, int32_t baseline, int start, int count, int jend,
                           int run, int flags, EdcGapState* gaps) {
  int end = start + count;
  const bool justify = (flags & EDC_DRAW_JUSTIFY) != 0;
  if (justify && !(flags & EDC_DRAW_MORE)) end = std::min(end, std::max(jend, start));
  const int32_t from = x;
  int p = start;
  while (p < end) {
    if (is_blank(r, p, end)) {
      const int q = next_char(r, p);
      x = ed_draw_segment(r, x, baseline, r->text + p, q - p, run);
      if (justify && p < jend) x += edc_gap_width(gaps);
      p = q;
      continue;
    }
    int q = p;
    if (str_double_byte()) {
      q = std::min(std::max(edc_next_break(r->text, p, end, EDC_BREAK_DOUBLE_BYTE), next_char(r, p)), end);
    } else {
      while (q < end && r->text[q] != ' ') ++q;
    }
    x = ed_draw_segment(r, x, baseline, r->text + p, q - p, run);
    if (justify && str_double_byte() && q < jend && !is_blank(r, q, end)) x += edc_gap_width(gaps);
    p = q;
  }
  if ((flags & EDC_DRAW_UNDERLINE) && x > from) {
    const uint32_t rgb = ts_style_color(r->run_count > 0 ? r->runs[run].style : 0, r->file);
    HPEN pen = CreatePen(PS_SOLID, 1, colour_of(rgb));
    HGDIOBJ old = SelectObject(r->dc, pen);
    MoveToEx(r->dc, from, baseline + 1, nullptr);
    LineTo(r->dc, x, baseline + 1);
    SelectObject(r->dc, old);
    DeleteObject(pen);
  }
  return x;
}

void edc_draw_marked_ranges(TextObject* r) {
  ed_lock_tables(r);
  for (int i = 0; i < r->range_count; ++i) {
    const RangeEntry e = r->ranges[i];
    if (e.kind != ED_RANGE_MARK || e.end <= e.start) continue;
    RECT a{}, b{};
    edc_char_to_point(r, e.start, &a, 1);
    edc_char_to_point(r, e.end, &b, 1);
    const uint32_t rgb = static_cast<uint32_t>(e.value) & 0xFFFFFF;
    if (a.top == b.top) {
      fill(r->dc, RECT{a.left, a.top, b.left, a.bottom}, rgb);
      continue;
    }
    int32_t left = 0, right = 0;
    edc_range_extent(r, e.start, e.end, &left, &right);
    fill(r->dc, RECT{a.left, a.top, right, a.bottom}, rgb);
    fill(r->dc, RECT{left, a.bottom, right, b.top}, rgb);
    fill(r->dc, RECT{left, b.top, b.left, b.bottom}, rgb);
  }
  ed_unlock_tables(r);
}

void edc_draw(TextObject* r, const RECT* clip) {
  RECT bounds = ed_visible_frame(r);
  if (clip) {
    bounds.left = std::max(bounds.left, clip->left);
    bounds.top = std::max(bounds.top, clip->top);
    bounds.right = std::min(bounds.right, clip->right);
    bounds.bottom = std::min(bounds.bottom, clip->bottom);
  }
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top || !r->dc) return;
  const bool opaque = r->draw_mode == 0 || r->draw_mode == 4 || r->draw_mode == 7;
  if (r->length == 0 && !opaque) return;
  ed_lock_tables(r);
  ed_check_window(r);
  const bool caret = r->caret_shown && r->window;
  if (caret) HideCaret(r->window);
  if (opaque) fill(r->dc, bounds, static_cast<uint32_t>(r->background));
  edc_draw_marked_ranges(r);
  int li = 0;
  while (li + 1 < r->line_count && r->lines[li + 1].top <= bounds.top) ++li;
  {
    Pen pen{r};
    pen.select(edc_run_at(r, r->lines[li].first));
    ParagraphMetrics pm{};
    bool first = true;
    for (; li < r->line_count && r->lines[li].top < bounds.bottom; ++li) {
      const TextLine line = r->lines[li];
      const int start = line.first, end = r->lines[li + 1].first;
      const bool para = start == 0 || r->text[start - 1] == kCr;
      if (para || first) edc_para_metrics_at(r, start, &pm);
      first = false;
      const int32_t indent = para ? pm.first_indent : 0;
      const int32_t offset = line.left - pm.left_x - indent;
      const bool justified =
          pm.alignment == EDC_ALIGN_JUSTIFY && end < r->length && end > start && r->text[end - 1] != kCr;
      int jstart = start;
      for (int p = start; p < end; ++p)
        if (r->text[p] == kTab) jstart = p + 1;
      int jend = end;
      while (jend > jstart && (r->text[jend - 1] == ' ' || r->text[jend - 1] == kCr)) --jend;
      const int32_t right_end = line.left + pm.right_x - pm.left_x - indent;
      EdcGapState gaps;
      int32_t x = line.left;
      if (pen.run != edc_run_at(r, start)) pen.select(edc_run_at(r, start));
      auto flush = [&](int a, int b) {
        if (b > a && r->text[b - 1] == kCr) --b;
        if (b <= a || pen.placeholder) return;
        const int32_t y = line.baseline - run_shift(r, pen.run);
        const bool j = justified && a >= jstart;
        if (j || pen.underline) {
          const int flags = (j ? EDC_DRAW_JUSTIFY : 0) | (pen.underline ? EDC_DRAW_UNDERLINE : 0) |
                            (b < jend ? EDC_DRAW_MORE : 0);
          x = edc_draw_justified(r, x, y, a, b - a, jend, pen.run, flags, &gaps);
        } else {
          x = ed_draw_segment(r, x, y, r->text + a, b - a, pen.run);
        }
      };
      int pending = start;
      for (int p = start; p < end;) {
        if (justified && p == jstart && gaps.gaps == 0 && gaps.width == 0) {
          flush(pending, p);
          pending = p;
          for (int q = jstart; q < jend; q = next_char(r, q))
            if (is_blank(r, q, jend)) ++gaps.gaps;
          gaps.width = std::max<int32_t>(0, right_end - x - edc_text_width(r, jstart, jend - jstart));
        }
        while (pen.run + 1 < r->run_count && r->runs[pen.run + 1].start <= p) {
          flush(pending, p);
          pending = p;
          pen.select(pen.run + 1);
        }
        if (r->text[p] == kTab) {
          flush(pending, p);
          int32_t stop_x = 0;
          bool decimal = false;
          if (edc_next_tab_stop(&pm, x - offset, &stop_x, &decimal)) {
            if (decimal) {
              int e = p + 1;
              while (e < r->length && r->text[e] != '.' && r->text[e] != ' ' &&
                     static_cast<unsigned char>(r->text[e]) >= 32)
                e = next_char(r, e);
              const int32_t w = edc_text_width(r, p + 1, e - p - 1);
              stop_x -= std::max<int32_t>(0, std::min<int32_t>(w, stop_x - (x - offset) - 3));
            }
            x = stop_x + offset;
          } else if (!pen.placeholder) {
            x = ed_draw_segment(r, x, line.baseline - run_shift(r, pen.run), " ", 1, pen.run);
          }
          pending = p + 1;
          ++p;
          continue;
        }
        p = next_char(r, p);
      }
      flush(pending, end);
    }
  }
  if (caret) ShowCaret(r->window);
  ed_unlock_tables(r);
}
