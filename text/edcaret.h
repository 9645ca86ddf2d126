// The interactive side of a text object: activation, the selection and its
// inverted highlight, the system caret, mouse selection by characters and
// words, the editing and movement keys, word boundaries, and the queries
// that map a point to a character, line, paragraph and word.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/gdi.h"

// Key codes of ed_key: a character below 32, or a virtual key + ED_KEY_VIRTUAL.
constexpr int32_t ED_KEY_VIRTUAL = 0x10000;
constexpr int32_t ED_KEY_SHIFT = 0x20000;
constexpr int32_t ED_KEY_CONTROL = 0x40000;
constexpr int32_t ED_KEY_BACKSPACE = 8;
constexpr int32_t ED_KEY_PAGE_UP = 0x10021;
constexpr int32_t ED_KEY_PAGE_DOWN = 0x10022;
constexpr int32_t ED_KEY_END = 0x10023;
constexpr int32_t ED_KEY_HOME = 0x10024;
constexpr int32_t ED_KEY_LEFT = 0x10025;
constexpr int32_t ED_KEY_UP = 0x10026;
constexpr int32_t ED_KEY_RIGHT = 0x10027;
constexpr int32_t ED_KEY_DOWN = 0x10028;
constexpr int32_t ED_KEY_DELETE = 0x1002E;

void ed_activate(TextHandle object, win::HDC dc, int active);
// Sets the selection (clamped and ordered), moving the highlight and the
// caret of an active object.
void ed_set_selection(TextHandle object, win::HDC dc, int start, int end);
// Gives 1 when characters were deleted.
int ed_key(TextHandle object, win::HDC dc, int32_t code);
void ed_mouse_down(TextHandle object, win::HDC dc, int x, int y, int extend, int word);
void ed_mouse_drag(TextHandle object, win::HDC dc, int x, int y);
void ed_update_caret(TextHandle object, win::HDC dc);
void ed_show_caret(TextHandle object, int show);
void ed_invert_range(TextHandle object, win::HDC dc, int start, int end);
// Gives 1 when the point lies on a character; line and paragraph count from 1.
int ed_hit_info(TextHandle object, win::HDC dc, int x, int y, int* line, int* paragraph, char* word,
                int word_size);
int32_t ed_content_right(TextHandle object);
int ed_count_chars_upto(TextObject* record, int position, const char* chars);

// The same on a locked record whose device context is lent.
void edc_invert_between(TextObject* record, int a, int b);
void edc_set_selection(TextObject* record, int start, int end);
void edc_update_caret(TextObject* record);
// Word boundaries backwards and forwards from a position.
int edc_word_start(TextObject* record, int position);
int edc_word_end(TextObject* record, int position);

// The window that owns the system caret (null when none is shown).
win::HWND ed_caret_window();
