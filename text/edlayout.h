// Text layout: the lines of a text object made by word wrap with the style
// runs' fonts, placed by each paragraph's format (alignment, indents, tab
// stops, decimal tabs, line spacing, raised and lowered runs), and the
// mapping between points and character positions.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/gdi.h"
#include "win/types.h"

struct ParagraphMetrics {
  int16_t alignment;  // 0 left, 1 centred, 2 right, 3 justified
  int32_t first_indent;
  int32_t left_x;
  int32_t right_x;
  int16_t tab_count;
  int32_t left_edge;
  win::HGLOBAL tabs;  // the style's own stops (borrowed): distance from the left edge, < 0 decimal
};

constexpr int EDC_ALIGN_LEFT = 0, EDC_ALIGN_CENTRE = 1, EDC_ALIGN_RIGHT = 2, EDC_ALIGN_JUSTIFY = 3;
// Hit modes.
constexpr int EDC_HIT_STRICT = 0, EDC_HIT_NEAREST = 1, EDC_HIT_STRICT_JUSTIFIED = 2;
// Layout errors.
constexpr int EDC_ERR_MEMORY = 8;
constexpr int EDC_ERR_TOO_MANY_LINES = 8002;
// The size the line table may reach, counted in its stored 14-byte entries.
constexpr int32_t EDC_LINE_ENTRY_BYTES = 14;
constexpr int32_t EDC_LINE_TABLE_MAX = 65535;

// Lays out what changed (the object's changed position); gives the bottom
// of the text, or the old bottom on failure, and the area that changed.
int32_t edc_layout(TextObject* record, win::RECT* update, int refresh, int refresh_scroll);
int edc_hit_char(TextObject* record, int x, int y, int mode, int* justified);
int edc_hit_char_dc(TextHandle object, win::HDC dc, win::POINT point, int mode, int* justified);
void edc_char_to_point(TextObject* record, int position, win::RECT* out, int justified);
// These two read the tables as they are locked by the caller (0 unlocked).
int edc_run_at(const TextObject* record, int position);
int edc_line_at(const TextObject* record, int position);
void edc_para_metrics_at(TextObject* record, int position, ParagraphMetrics* out);
int32_t edc_text_width(TextObject* record, int start, int length);
int edc_para_start(TextObject* record, int position);
int edc_para_end(TextObject* record, int position);
int edc_char_page_down(TextHandle object, int position);
void edc_range_extent(TextObject* record, int start, int end, int32_t* left, int32_t* right);
int edc_last_error();
int edc_last_hit_after();

// The next tab stop after x: its x (left edge + |stop|) and whether it is a
// decimal stop; false when there is none left of the right x.
bool edc_next_tab_stop(const ParagraphMetrics* metrics, int32_t x, int32_t* stop_x, bool* decimal);

// Fits characters from start into the remaining width (taken off it); gives
// the position where the line ends. Hit mode stops within the line for the
// point whose distance from the line's left is the width.
constexpr int EDC_FIT_LAYOUT = 0, EDC_FIT_HIT = 1;
int edc_fit_line(TextObject* record, const ParagraphMetrics* metrics, int start, int limit, int32_t line_left,
                 int32_t* remaining, int mode);

// The spreading of a justified line's extra width over its gaps: each call
// hands out the next share (gap k of n gets the difference of the rounded
// running totals), 0 once every gap or all of the width is used.
struct EdcGapState {
  int32_t gaps = 0;
  int32_t width = 0;
  int32_t given_gaps = 0;
  int32_t given_width = 0;
};
int32_t edc_gap_width(EdcGapState* state);
