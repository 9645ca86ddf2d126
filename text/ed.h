// Text objects: the editable, styled block of text that displays, entry
// fields, the text tool and dialogs show. The record and its four tables
// (characters, style runs, lines, ranges), creation and destruction, the
// locking discipline, and the edits that change the characters.
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "win/gdi.h"
#include "win/types.h"
#include "win/user.h"

using TextHandle = win::HGLOBAL;

constexpr int ED_MAX_TEXT = 32766;
constexpr int16_t ED_LAYOUT_ALL = -1;
constexpr int16_t ED_MOVE_PENDING = -3;
constexpr int16_t ED_LAYOUT_NONE = 0x7FFF;
constexpr int16_t ED_SINGLE_SPACING = 0x7000;
constexpr int32_t ED_OPEN_HEIGHT = 32000;  // a display bottom without limit
constexpr int16_t ED_DEFAULT_STYLE = 2;    // the file's style that sets every attribute
constexpr int16_t ED_RUN_PLACEHOLDER = 0x0001;

// Range kinds.
constexpr int8_t ED_RANGE_STYLE = 1;
constexpr int8_t ED_RANGE_LINK = 2;
constexpr int8_t ED_RANGE_EXPRESSION = 4;
constexpr int8_t ED_RANGE_LINK2 = 5;
constexpr int8_t ED_RANGE_MARK = 6;

struct TextRun {
  int16_t start;
  int32_t shift;  // baseline shift, set by layout
  int16_t style;
  int16_t flags;
};

struct TextLine {
  int16_t first;
  int32_t top;
  int32_t left;
  int32_t baseline;
};

struct RangeEntry {
  int16_t start;
  int16_t end;
  int32_t value;
  int8_t kind;
  int8_t spare;
};

using EdRedrawCallback = void (*)(TextHandle object, const win::RECT* rect, void* context);
using EdStyleCallback = void (*)(TextHandle object, uint32_t changed, void* context);
using EdSelectionStylesCallback = void (*)(TextHandle object, win::HGLOBAL summary, void* context);

struct TextObject {
  win::RECT display;
  win::RECT layout;
  int16_t line_spacing;
  win::HGLOBAL text_block;
  char* text;  // while the tables are locked
  int16_t length;
  win::HGLOBAL run_block;
  TextRun* runs;
  int16_t run_count;
  win::HGLOBAL line_block;
  TextLine* lines;
  int16_t line_count;  // the table holds line_count + 1 entries
  win::HGLOBAL range_block;
  RangeEntry* ranges;
  int16_t range_count;
  int16_t sel_start;
  int16_t sel_end;
  KeySet pending_styles;
  int32_t pending_valid;
  win::HDC dc;
  int32_t active;
  int32_t caret_shown;
  int32_t line_end_preference;
  int16_t first_changed;
  int16_t lock_count;
  int16_t draw_mode;
  int16_t anchor_start;
  int16_t anchor_end;
  int32_t word_selection;
  int32_t background;
  int32_t move_x;
  int32_t move_y;
  win::HWND window;
  int16_t file;
  int16_t border;
  win::HGLOBAL scroll_block;
  void* scroll;
  int32_t scrolling;
  EdRedrawCallback redraw;
  void* redraw_context;
  EdStyleCallback style_changed;
  void* style_changed_context;
  EdSelectionStylesCallback selection_styles;
  void* selection_styles_context;
  int16_t caret_style;
  win::HGLOBAL style_summary;
  int32_t ranges_changed;
  int32_t foreign_metrics;
  int32_t text_platform;
  int32_t smoothing;
  // The extent of the edits since the last layout, kept while first_changed
  // is a position: the text from edit_end on is the text laid out last from
  // edit_end - edit_delta on, so relayout may stop there once its lines line
  // up again with the old ones.
  int16_t edit_end;
  int32_t edit_delta;
};

// Services a higher subsystem installs: the presentation engine hides the
// mouse pointer while characters are typed.
struct EdHooks {
  void (*hide_pointer)() = nullptr;
};
EdHooks& ed_hooks();

TextHandle ed_create(const win::RECT* display, const win::RECT* layout, int file, win::HWND window);
void ed_destroy(TextHandle object);
win::HWND ed_get_window(TextHandle object);
int ed_file_number(TextHandle object);

void ed_insert_text(TextHandle object, const char* bytes, int count);
int ed_type_char(TextHandle object, win::HDC dc, int byte);
int ed_type_text(TextHandle object, win::HDC dc, const char* text);
void ed_delete_selection(TextHandle object);
void ed_replace_selection(TextHandle object, const char* text, int count);
void ed_replace_range(TextHandle object, const char* text, int start, int end);

void ed_lock_tables(TextObject* record);
void ed_unlock_tables(TextObject* record);
void ed_merge_runs(TextObject* record);

int ed_add_range(TextHandle object, const RangeEntry* range);
int ed_range_count(TextHandle object);
int ed_get_range(TextHandle object, int index, RangeEntry* out);
void ed_delete_range(TextHandle object, int index);
void ed_set_range_value(TextHandle object, int index, const RangeEntry* range);
void ed_mark_area(TextHandle object, int start, int end, int set, int32_t colour);

// Small accessors.
int ed_text_length(TextHandle object);
// Copies start..end (clamped) and a NUL; gives the bytes copied.
int ed_copy_text_into(TextHandle object, int start, int end, char* buffer);
void ed_get_selection(TextHandle object, int* start, int* end);
int ed_run_count(TextHandle object);
int ed_get_run(TextHandle object, int index, TextRun* out);  // index from 0

// Paragraphs: the start of the paragraph holding pos, and the position
// after the carriage return that ends it (or the length).
int ed_para_start(const char* text, int length, int pos);
int ed_para_end(const char* text, int length, int pos);

// Widens the recorded extent of the edits by one that replaced start..old_end
// with start..new_end; called before first_changed is lowered.
void ed_note_edit(TextObject* record, int start, int old_end, int new_end);

// The same as ed_add_range on a record already locked (tables unlocked).
int ed_record_add_range(TextObject* record, const RangeEntry* range);
