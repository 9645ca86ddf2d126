// Rich text formatting onto styles: the formatting state of one import (the
// style stack that follows the document's groups, its font, colour and style
// sheet tables, page format and title), the dispatch of control words onto
// the current style, and the insertion of text with the style in force.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/rtfread.h"

constexpr int RTF_STACK_SIZE = 30;
constexpr int RTF_SHEET_SIZE = 50;
constexpr int RTF_FONTS_KEPT = 49;
constexpr int RTF_COLOURS = 50;
constexpr int RTF_FACE_SIZE = 32;
constexpr int RTF_TITLE_SIZE = 50;
constexpr int RTF_PAGE_LIMIT = 31767;

// Results of rtf_control_word beside the token kinds it passes on.
constexpr int RTF_RESULT_PAGE_BREAK = 6;

struct RtfSheetEntry {
  int32_t number;  // the document's style number
  int32_t style;   // in the file's style table
  int32_t next;    // the document's next-style number, -1 for none
};

struct RtfFont {
  int32_t number;
  char face[RTF_FACE_SIZE];
};

struct RtfColour {
  int32_t index;
  uint8_t red, green, blue;
};

enum RtfPageField { RTF_PAPER_W, RTF_PAPER_H, RTF_MARGIN_L, RTF_MARGIN_R, RTF_MARGIN_T, RTF_MARGIN_B };

struct RtfImportState {
  RtfReader reader;
  TextHandle text;
  int file;
  int page_limit;
  int text_length;
  int stack[RTF_STACK_SIZE];
  int top;
  int pending;
  RtfSheetEntry sheet[RTF_SHEET_SIZE];
  int sheet_count;
  int in_sheet;
  int sheet_style;  // the style being defined while the sheet is read
  int active_entry;
  RtfFont fonts[RTF_FONTS_KEPT + 1];
  int font_count;
  int default_font;
  RtfColour colours[RTF_COLOURS];
  int colour_count;
  int32_t page[6];
  int page_set[6];
  int decimal_pending;
  char title[RTF_TITLE_SIZE];
  int title_set;
  int charset;  // 0 ANSI or unknown, 1 PC, 2 Macintosh
  int width_limit;
  int resolution;  // pixels per inch
  // A copy of the style applied last, and whether the text's end still
  // carries it (a style sheet entry added or taken away there, or an empty
  // text, means it may not).
  int applied;
  int applied_valid;
  int progress_shown;
  int cancelled;
};

// Sets up the formatting (and the reader over data) for one import into the
// working text object; makes the base style. False when no style can be made.
bool rtf_format_begin(RtfImportState* state, TextHandle text, const void* data, int32_t size,
                      int width_limit);
// Releases the base style and what the stack still holds.
void rtf_format_end(RtfImportState* state);

void rtf_base_style(RtfImportState* state);
int rtf_push_group(RtfImportState* state);
int rtf_pop_group(RtfImportState* state);
int rtf_control_word(RtfImportState* state, int pop_after_skip);
void rtf_flush_text(RtfImportState* state);
int rtf_read_resolution();
int rtf_twips_to_pixels(int32_t twips, int resolution);

// The colour of a colour table index as red + green * 256 + blue * 65536:
// past the last entry the last, black without a table or for a negative one.
uint32_t rtf_color_at(const RtfImportState* state, int32_t index);
