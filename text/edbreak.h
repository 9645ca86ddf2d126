// Word boundaries and line-break classes: where a line may wrap, where a
// word ends for justified text and where a double-click selection starts
// and ends. In double-byte mode lines may also break between double-byte
// characters, as the line-breaking classes allow.
#pragma once

#include <cstdint>

// Flags of the break searches.
constexpr int EDC_BREAK_DOUBLE_BYTE = 0x01;   // apply the double-byte classes
constexpr int EDC_BREAK_SKIP_BLANKS = 0x02;   // also skip the blanks after the word
constexpr int EDC_BREAK_FROM_HERE = 0x04;     // backwards from the position itself
constexpr int EDC_BREAK_KIND_CHANGE = 0x08;   // break where the character kind changes
constexpr int EDC_BREAK_AFTER_BLANKS = 0x10;  // stop right after leading blanks
constexpr int EDC_BREAK_SYMBOLS = 0x20;       // symbols count as letters

// Class flags.
constexpr uint8_t EDC_NO_BREAK_BEFORE = 0x01;
constexpr uint8_t EDC_NO_BREAK_AFTER = 0x02;
constexpr uint8_t EDC_PAIR_FIRST = 0x04;
constexpr uint8_t EDC_PAIR_SECOND = 0x08;
constexpr uint8_t EDC_DIGIT = 0x10;
constexpr uint8_t EDC_AFTER_DIGIT = 0x20;   // no break between a digit and this
constexpr uint8_t EDC_BEFORE_DIGIT = 0x40;  // no break between this and a digit

// The string-table texts of the classes (no break before: 0 and 1, after:
// 2 and 3, the pairs: 4 and 5 read in parallel).
constexpr int EDC_BREAK_TEXT_FIRST = 7792;
constexpr int EDC_BREAK_TEXT_COUNT = 6;

// Positions are byte offsets into text, which holds at least end bytes.
int edc_next_break(const char* text, int position, int end, int flags);
int edc_prev_break(const char* text, int position, int limit, int flags);
int edc_break_allowed(const char* text, int a, int b, int end, int flags);
int edc_break_class(const char* text, int position, int end);
void edc_init_break_tables();
// Whether the character at the position is a blank (also the full-width one).
int edc_is_blank(const char* text, int position, int end);

// Where the six texts come from: the string table unless a source is set
// (which also drops tables already built, as does a change of code page).
using EdcBreakTextSource = int (*)(int index, char* buffer, int size);
void edc_set_break_text_source(EdcBreakTextSource source);
void edc_reset_break_tables();
