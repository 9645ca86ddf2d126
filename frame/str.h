// Strings: the program's one layer for NUL-terminated 8-bit text in the ANSI
// code page. Every function keeps double-byte characters whole when the code
// page has them, so that no operation cuts or compares half a character.
// String-table texts are loaded by (base, offset) pairs.
#pragma once

#include <cstdint>

#include "win/types.h"

// ---- Set-up and system tests ----

// Sets the module state: the double-byte flag from the code page, the
// language letter ('E' unless the text base + offset, at most 9 characters,
// gives another; a second character '2' forces the double-byte flag on) and
// the Shift-JIS system font flag. A base and offset of 0 load no text.
void str_init(int base, int offset = 0);
// The same with the language text given directly instead of loaded.
void str_init_text(const char* language_text);
int str_code_page_is_double_byte();
int str_system_font_charset();
int str_system_font_is_sjis();

// The module state as str_init left it.
int str_double_byte();       // 1 when every function steps by character
char str_language_letter();  // 'E' by default, 'J' for Japanese
int str_japanese_mode();     // language 'J' or a Shift-JIS system font

// The instance whose string table the loaders read.
win::HINSTANCE str_instance();

// ---- Stepping and measuring ----

// A character as a 16-bit code: a single byte as its value, a double-byte
// character as its two bytes read little-endian (lead byte low). Codes of 256
// and above are double-byte characters.
uint16_t str_char_code(const char* pos);
// The start of the character after the one at pos (pos itself at the NUL).
const char* str_next_char(const char* pos);
inline char* str_next_char(char* pos) {
  return const_cast<char*>(str_next_char(static_cast<const char*>(pos)));
}
int str_is_single_byte(const char* pos);
const char* str_prev_char(const char* start, const char* pos, int threshold);
inline char* str_prev_char(char* start, char* pos, int threshold) {
  return const_cast<char*>(
      str_prev_char(static_cast<const char*>(start), static_cast<const char*>(pos), threshold));
}
int str_char_count(const char* text);
int str_bytes_for_chars(const char* text, int length, int n);
int str_chars_for_bytes(const char* text, int length, int n);
int str_count_by_width(const char* text, int limit, int single_byte);
int str_prefix_bytes(const char* text, int n);

// Character classes (low 6 bits) and their marks.
enum : int {
  STR_CLASS_LETTER = 1,
  STR_CLASS_SIGN = 3,
  STR_CLASS_KATAKANA = 4,
  STR_CLASS_HIRAGANA = 5,
  STR_CLASS_KANJI = 6,
  STR_CLASS_SPACE = 7,
  STR_CLASS_OTHER = 8,
  STR_CLASS_DIGIT_MARK = 64,
  STR_CLASS_WIDE_MARK = 128,
};
int str_char_class(const char* pos);

// ---- Comparison ----

int str_compare(const char* a, const char* b);
int str_compare_plain(const char* a, const char* b);
int str_compare_nocase(const char* a, const char* b);
int str_compare_nocase_plain(const char* a, const char* b);
int str_compare_n(const char* a, const char* b, int n);
int str_first_char_equal(const char* a, const char* b);
int str_char_in_set(const char* pos, const char* set);

// ---- Case mapping (in place; double-byte characters are left alone) ----

// The letters of the code page, accented ones included, as the system's
// upper- and lower-case functions map them.
char* str_upper(char* text);
char* str_lower(char* text);

// ---- Searching (a search character is one byte) ----

const char* str_find_char(const char* text, int c);
const char* str_find_last_char(const char* text, int c);
const char* str_find_any_char(const char* text, const char* set);
const char* str_find_substring(const char* text, const char* part);
// Removes every occurrence of `word` that stands as a word of its own
// (between blanks or the ends of the text), then the leading blanks;
// `value` when anything was removed, else 0.
int str_remove_all(char* text, const char* word, int value);
inline char* str_find_char(char* t, int c) {
  return const_cast<char*>(str_find_char(static_cast<const char*>(t), c));
}
inline char* str_find_last_char(char* t, int c) {
  return const_cast<char*>(str_find_last_char(static_cast<const char*>(t), c));
}
inline char* str_find_any_char(char* t, const char* set) {
  return const_cast<char*>(str_find_any_char(static_cast<const char*>(t), set));
}
inline char* str_find_substring(char* t, const char* part) {
  return const_cast<char*>(str_find_substring(static_cast<const char*>(t), part));
}
// The standard tokenizer: the text first, then null to go on.
char* str_tokenize(char* text, const char* separators);

// ---- Copying and building ----

int str_copy_bounded(char* dest, const char* src, int size);
char* str_append_bounded(char* dest, const char* src, int size);
win::HGLOBAL str_new_handle(const char* text);
win::HGLOBAL str_new_handle_n(const char* text, int n);
char* str_replace_span(char* text, const char* insert, int first, int last, int size);
void str_cut_with_ellipsis(char* text, int n);

// ---- Quoting and escaping ----

void str_quote(char* text, int size);
void str_unquote(char* text);
// Replaces each single-byte character of `chars` in the text by a backslash
// and the letter at the same position of `letters`. With a counter nothing
// changes and the counter is raised by the bytes the escapes (and, with the
// quote flag, the two quotes) would add; the result is then 1. Without one the
// text is escaped in place when the escaped text and its NUL fit in size, and
// then enclosed in quotes when the quote flag is set and they fit too; the
// result is 1, or 0 with the text unchanged when the escapes do not fit.
int str_escape(char* text, int size, const char* chars, const char* letters, int* counter, int quote);
void str_unescape(char* text, const char* letters, const char* chars, int quote);

// ---- Line ends and characters ----

void str_cr_to_crlf(char* text, int size);
char* str_crlf_to_cr(char* text, int lone_lf_too);
int str_count_cr(const char* text);
char* str_replace_char(char* text, int from, int to);

// ---- Numbers ----

int32_t str_to_int(const char* text);
int32_t str_parse_long(const char* text, const char** end, int base);
char* str_next_line_number(char* text, int32_t* number);
void str_remove_thousands(char* text);
void str_number_to_plain(char* buffer, int size, const char* text);

// ---- Width conversions (Japanese mode) ----

enum : int {
  STR_WIDTH_LETTERS = 1,
  STR_WIDTH_DIGITS = 2,
  STR_WIDTH_SYMBOLS = 4,
  STR_WIDTH_KATAKANA = 8,
};
uint16_t str_char_full_width(const char* pos, int flags);
uint16_t str_char_half_width(const char* pos, int flags);
void str_to_full_width(const char* src, char* dest, int size, int flags);
void str_to_half_width(const char* src, char* dest, int size, int flags);

// ---- String-table texts and choice lists ----

int str_load_resource(char* buffer, int size, int base, int offset);
int str_choice_text(int base, int offset, int number, char* buffer, int size);
int str_choice_number(int base, int offset, int* number, const char* name);
int str_choice_next(const char* list, int length, int* position, int* number, char* buffer, int size);
// The same parse over a list text already loaded (str_choice_text's worker).
int str_choice_text_in(const char* list, int number, char* buffer, int size);
int str_choice_number_in(const char* list, int* number, const char* name);
