// Style commands and queries of text objects: the font, size, style bits,
// colour and number format of the selection, the paragraph format and the
// ruler's tab stops and margins, the style in force and the attributes
// uniform over the selection, hot text, and the style callbacks.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/edlayout.h"
#include "win/types.h"

constexpr uint32_t ED_ALL_ATTRIBUTES = 0x4003FF7F;

struct EdCharInfo {
  int32_t number_format;
  char font_name[32];
  int16_t size;
  int16_t style_bits;
  int32_t color;
};

struct EdObjectInfo {
  int32_t background;
  int16_t draw_mode;
  int16_t line_spacing;
};

enum : int16_t {
  ED_RULER_ADD_TAB = 0,
  ED_RULER_REMOVE_TAB = 1,
  ED_RULER_MOVE_TAB = 2,
  ED_RULER_TAB_KIND = 3,
  ED_RULER_LEFT = 4,
  ED_RULER_RIGHT = 5,
  ED_RULER_INDENT = 6,
};

struct EdRulerChange {
  int16_t kind;
  int32_t position;
  int32_t new_position;
  int32_t second_kind;
  int32_t left_margin;
  int32_t right_margin;
  int32_t first_indent;
  int32_t area_left;
  int32_t area_width;
};

// A new style of one edit (kind 3) holding what is in force at p; with the
// caret flag the pending set over the default style. The caller releases it.
int ed_style_in_force(TextObject* record, int position, bool caret);
// The attributes in which no two neighbouring runs over start..end differ.
uint32_t ed_uniform_attributes(TextObject* record, int start, int end);

// Character commands.
void ed_set_selection_font(TextHandle object, const char* face);
void ed_set_selection_size(TextHandle object, int points);
int ed_set_selection_font_size(TextHandle object, const char* face, int points);
void ed_set_selection_style_bits(TextHandle object, uint32_t bits, uint32_t values);
void ed_set_selection_number_format(TextHandle object, uint32_t format);
void ed_set_selection_color(TextHandle object, uint32_t color);

// Paragraph commands over the paragraphs of the selection.
void ed_set_paragraph_alignment(TextHandle object, int alignment);
void ed_set_paragraph_indent(TextHandle object, int pixels);
void ed_set_paragraph_left(TextHandle object, int x);
void ed_set_paragraph_right(TextHandle object, int x);
void ed_set_paragraph_tabs(TextHandle object, int count, const int32_t* tabs);

// Ruler commands, applied paragraph by paragraph.
void ed_apply_ruler_change(TextHandle object, const EdRulerChange* change);
void ed_ruler_add_tab(TextHandle object, int x, int second_kind);
void ed_ruler_remove_tab(TextHandle object, int x);
void ed_ruler_move_tab(TextHandle object, int old_x, int new_x);
void ed_ruler_set_tab_kind(TextHandle object, int x, int second_kind);
void ed_ruler_left(TextHandle object, int x, int area_left, int area_right);
void ed_ruler_right(TextHandle object, int x, int area_left, int area_right);
void ed_ruler_indent(TextHandle object, int indent, int area_left, int area_right);
int ed_tab_stop_x(TextHandle object, const ParagraphMetrics* info, int index, int* second_kind);
int ed_limit_indent(int left, int right, int indent, int x0);
int ed_limit_right(int left, int right, int indent, int x0, int w);
int ed_limit_left(int left, int right, int indent, int x0, int w);

// Queries. The paragraph information's tab block is the caller's to free.
uint32_t ed_get_selection_style(TextHandle object, EdCharInfo* chars, ParagraphMetrics* paragraph,
                                EdObjectInfo* info);
int ed_style_of_selection_start(TextHandle object, bool paragraph);
void ed_apply_style_to_selection(TextHandle object, int style);
void ed_release_style(TextHandle object, int style);
uint32_t ed_number_format_at(TextHandle object, int position);
int ed_run_style(TextHandle object, int run, int* start);
int ed_style_at(TextHandle object, int position);
bool ed_hot_text_at(TextHandle object, int position, int* start, int* end);

// Callbacks.
void ed_set_style_change_callback(TextHandle object, EdStyleCallback callback, void* context);
void ed_set_selection_styles_callback(TextHandle object, EdSelectionStylesCallback callback, void* context);
void ed_run_style_callbacks(TextHandle object);
win::HGLOBAL ed_new_style_summary(int file);
void ed_fill_style_summary(TextHandle object, win::HGLOBAL summary);

// Of a run of a locked record, in the object's metrics mode.
int ed_run_ascent(TextObject* record, int run);
int ed_run_descent(TextObject* record, int run);
uint32_t ed_run_style_bits(TextObject* record, int run);
void ed_para_metrics_of_style(TextObject* record, int style, ParagraphMetrics* out);
