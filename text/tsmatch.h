// Operations over text styles: merging, comparing, matching by value and by
// name, copying between files and bringing in stored styles, names and
// descriptions, fonts of styles, and the bookkeeping of references, change
// marks and the fonts styles use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/set.h"
#include "store/node.h"
#include "text/fontw.h"
#include "text/tstyle.h"
#include "win/types.h"

void ts_merge_style(int source, int target, int file);
void ts_merge_list(KeySet styles, int target, int file);
// The attributes (mask bits) in which two slots differ.
uint32_t ts_compare_slots(const StyleSlot* a, const StyleSlot* b);
uint32_t ts_compare_styles(int a, int file_a, int b, int file_b);
bool ts_tabs_equal(const StyleSlot* a, const StyleSlot* b);
int ts_find_equal(int style, int file);
int ts_find_by_name(int file, const char* name, int skip);
// Makes the next name after a clash: trailing digits n become n + 1, a
// name without them gets 2.
void ts_next_name(char* name, int size);
int ts_match_style(int style, int file, int mode);
bool ts_defined_styles_conflict(int source, int target);
int ts_copy_style(int style, int source, int target, int mode, bool* made_new);
// A 32-bit set: entry n is the style stored style n became in the file.
// Null for a record of another version or when memory runs out; a damaged
// record maps the styles before the damage.
KeySet ts_merge_record(const uint8_t* record, size_t size, int file);
int ts_map_get(KeySet map, int stored);

int ts_style_name(int style, int file, char* buffer, int size);
int ts_describe_style(const StyleSlot* slot, char* buffer, int size);
int ts_link_title(IconId icon, char* buffer, int size);

int ts_style_font_name_number(int style, int file);
int ts_style_font_record(int style, int file);
int ts_resolve_font(StyleSlot* slot);
bool ts_style_maps_chars(int style, int file, bool fallback);
// 0 and a null font when the style sets no font that can be made.
int ts_create_font(int style, int file, FontHandleRecord* out);
void ts_text_out(win::HDC dc, int style, int file, int x, int y, const char* text, int length);
int ts_text_width(win::HDC dc, int style, int file, const char* text, int length);
int ts_style_ascent(int style, int file, int platform);
int ts_style_descent(int style, int file, int platform);
int ts_style_leading(int style, int file, int platform);
bool ts_font_record_in_use(int record, bool need_size);
bool ts_font_name_in_use(int font_name);

void ts_mark_references(int file);
void ts_mark_references_all();
void ts_mark_changed(int style, int file, int bits);
int ts_change_bits(int style, int file);
int ts_reformat_changed(bool force);
void ts_clear_changed();
void ts_collect_icons(int style, int file, KeySet icons);
int ts_register_fonts(int file, bool advance_thermometer);
// Every slot in use of every open table that sets a font: its font name
// number and whether it counts as referenced.
void ts_visit_font_uses(void (*visit)(int font_name, int referenced, void* context), void* context);
