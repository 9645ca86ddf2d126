// Each open file's text style table: numbered 128-byte style slots with their
// attribute masks, setters and getters, tab stops, paragraph fitting, and the
// table's stored record (type 25) with its byte-order conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/set.h"
#include "win/types.h"

// Attribute bits of a style's mask.
constexpr uint32_t TS_BOLD = 0x01, TS_ITALIC = 0x02, TS_UNDERLINE = 0x04, TS_OUTLINE = 0x08, TS_SHADOW = 0x10,
                   TS_SUPERSCRIPT = 0x20, TS_SUBSCRIPT = 0x40;
constexpr uint32_t TS_STYLE_BITS = 0x7F;
constexpr uint32_t TS_FONT = 0x100, TS_SIZE = 0x200, TS_ALIGNMENT = 0x800, TS_NUMBER_FORMAT = 0x1000,
                   TS_COLOR = 0x4000, TS_LEFT_MARGIN = 0x100000, TS_RIGHT_MARGIN = 0x200000,
                   TS_INDENT = 0x400000, TS_TABS = 0x800000, TS_CURSOR = 0x1000000, TS_TRIGGER = 0x2000000,
                   TS_AUTO_HIGHLIGHT = 0x4000000, TS_FULL_DEFAULT = 0x8000000, TS_ICON = 0x10000000;
constexpr uint32_t TS_PARAGRAPH = 0xF00800;
constexpr uint32_t TS_HOT_TEXT = TS_CURSOR | TS_TRIGGER | TS_AUTO_HIGHLIGHT | TS_ICON;
// What the default style of a new table sets once its first program style
// exists: every text attribute.
constexpr uint32_t TS_DEFAULT_FULL_MASK = 0x8F05B7F;

// Slot flags.
constexpr uint16_t TS_IN_USE = 0x01, TS_EDIT = 0x02, TS_CHANGED1 = 0x04, TS_KEEP = 0x08, TS_REFERENCED = 0x10,
                   TS_CHANGED2 = 0x20, TS_FLAGGED = 0x40, TS_FONTS_ENTERED = 0x80;

// Kinds of style.
enum : uint16_t {
  TS_KIND_EDIT_CHAR = 0,
  TS_KIND_PROGRAM = 1,
  TS_KIND_DEFINED = 2,
  TS_KIND_EDIT_PARAGRAPH = 3,
  TS_KIND_EDIT_CHAR_OFF = 4,
};

// Errors of the table's storage.
constexpr int TS_ERR_MEMORY = 8;
constexpr int TS_ERR_VERSION = 5001;
constexpr int TS_ERR_DAMAGED = 5002;
constexpr int TS_ERR_NO_NUMBER = 5003;

constexpr uint16_t TS_RECORD_TYPE = 25;
constexpr uint16_t TS_VERSION = 19;
constexpr size_t TS_HEADER_SIZE = 24;
constexpr size_t TS_STORED_SLOT = 82;                 // the slot's fields up to the second spare word
constexpr size_t TS_ENTRY_SIZE = 2 + TS_STORED_SLOT;  // plus 2 bytes per tab stop
constexpr int TS_NAME_SIZE = 40;

struct StyleSlot {
  uint32_t mask;
  uint32_t color;  // RGB in the low 24 bits
  uint32_t number_format;
  uint16_t flags;
  uint16_t kind;
  uint8_t trigger;  // 0 single click, 1 double click, 2 cursor within
  uint8_t spare;
  uint16_t style_bits;
  int16_t alignment;
  int16_t indent;
  int16_t left_margin;
  int16_t right_margin;
  uint16_t tab_count;
  int16_t cursor;
  uint16_t spare_word;
  uint16_t icon;  // the linked icon's number within the file
  uint16_t font_name;
  uint16_t font_record;  // 0: not resolved yet
  char name[TS_NAME_SIZE];
  uint16_t spare_word2;
  // Not stored: the tab stops (32-bit pixel positions in ascending order of
  // absolute value) and the point size, derived from the font record.
  win::HGLOBAL tabs;
  int16_t point_size;
  uint8_t reserved[128 - 90];
};
static_assert(sizeof(StyleSlot) == 128, "a style slot is 128 bytes");

// ---- Lifecycle and storage ----
int ts_startup();
void ts_shutdown();
int ts_open_table(int file);
int ts_load_table(int file);
int ts_save_table(int file);
void ts_close_table(int file);
// Fills the file's table from a record of `size` bytes: 0, 1 for another
// version, 8 out of memory, or 5002 when the record is damaged (the styles
// before the damage are kept).
int ts_read_record(int file, const uint8_t* record, size_t size);
win::HGLOBAL ts_pack_table(int file, uint32_t* size);
// Only the styles in `selection` (a 16-bit set), with their linked icons
// written as 0; every style when the selection is null.
win::HGLOBAL ts_pack_styles(KeySet selection, int file, uint32_t* size);
// Direction 1: the block is in the other byte order. 0 when the record is
// not a sound record of this version (nothing converted past what was
// checked), else 1.
int ts_swap_record(uint8_t* record, size_t size, int direction);
bool ts_table_exists(int file);
bool ts_table_active(int file);
uint16_t ts_table_flags(int file);
void ts_set_table_flags(int file, uint16_t flags);

// Converts a stored entry (84 bytes and its tab values, `length` bytes in
// all) into a cleared slot, with the record's stored font blocks. 0, or 8
// when the tab stops cannot be made.
int ts_slot_from_stored(const uint8_t* entry, size_t length, const uint8_t* fonts, size_t fonts_size,
                        const uint8_t* names, size_t names_size, StyleSlot* slot, int file);

// ---- Slots ----
int ts_new_style(int kind, int file);
int ts_new_edit_style(int kind, int file);
void ts_release_style(int style, int file);
bool ts_style_exists(int style, int file);
int ts_next_style(int style, int file);
int ts_next_style_any(int style, int* file);
int ts_style_count(int file);
int ts_slot_count(int file);  // slots in use or free
// The slot in place until ts_unlock; null for a style outside the table.
StyleSlot* ts_lock_slot(int style, int file);
void ts_unlock(int file);

// ---- Setters ----
void ts_set_font(int style, int file, const char* face, int platform);
void ts_set_font_name(int style, int file, const char* face);
void ts_set_size(int style, int file, int points);
void ts_set_mapped_size(int style, int file, int points, int platform);
void ts_set_font_record(int style, int file, int record);
void ts_set_style_bits(int style, int file, uint32_t bits, uint32_t values);
void ts_set_color(int style, int file, uint32_t color);
void ts_set_number_format(int style, int file, uint32_t format);
void ts_set_trigger(int style, int file, int trigger);
void ts_set_auto_highlight(int style, int file);
void ts_set_cursor(int style, int file, int cursor);
void ts_set_style_icon(int style, int file, int icon);
void ts_set_alignment(int style, int file, int alignment);
void ts_set_indent(int style, int file, int pixels);
void ts_set_left_margin(int style, int file, int pixels);
void ts_set_right_margin(int style, int file, int pixels);
// The slot takes the block of `count` 32-bit stops and frees its old one.
void ts_set_tabs(int style, int file, win::HGLOBAL tabs, int count);
void ts_add_tab(int style, int file, int32_t position);
int32_t ts_remove_tab(int style, int file, int32_t position);
void ts_set_kind(int style, int file, int kind);
void ts_set_name(int style, int file, const char* name);
void ts_set_keep(int style, int file, bool on);
void ts_set_edit_flag(int style, int file, bool on);
void ts_clear_attributes(int style, int file, uint32_t bits);

// ---- Getters ----
uint32_t ts_style_mask(int style, int file);
int ts_style_kind(int style, int file);
uint32_t ts_style_color(int style, int file);
uint32_t ts_style_number_format(int style, int file);
int ts_style_trigger(int style, int file);
uint32_t ts_style_bits(int style, int file);
int ts_style_size(int style, int file);
int ts_style_alignment(int style, int file);
int ts_style_indent(int style, int file);
int ts_style_left_margin(int style, int file);
int ts_style_right_margin(int style, int file);
win::HGLOBAL ts_style_tabs(int style, int file, int* count);
int ts_style_icon(int style, int file);
// The cursor number shown over the style's hot text: its own when the mask
// sets the cursor, else 0.
int ts_style_cursor(int style, int file);
bool ts_style_keep(int style, int file);
bool ts_style_referenced(int style, int file);
bool ts_style_unflagged(int style, int file);
int ts_button_style(int file);
int ts_style_font_name(int style, int file, char* buffer, int size);

// ---- Paragraph values kept consistent (x0 and w: the text area) ----
void ts_fit_indent(int style, int file, int x0, int w);
void ts_fit_left_margin(int style, int file, int x0, int w);
void ts_fit_right_margin(int style, int file, int x0, int w);

// The per-file hooks the icon store calls, installed by txtstyle_init.
int txtstyle_init();
void txtstyle_shutdown();
void txtstyle_file_new(int file);
int txtstyle_load_file(int file);
int txtstyle_save_file(int file);
void txtstyle_release_file(int file);
