// Number formatting by a NumberFormatFlags word: decimals, trailing zeros,
// thousands grouping and the separator characters, leading zeros, at most 15
// significant digits. Halfway values round away from zero.
#pragma once

#include <cstdint>

// NumberFormatFlags bits.
enum : uint32_t {
  FMT_DECIMALS_MASK = 0x1F,   // number of decimals, valid with FMT_DECIMALS_VALID
  FMT_KEEP_ZEROS = 0x80,      // keep trailing zeros of the decimals
  FMT_DECIMAL_POINT = 0x100,  // decimal character '.'
  FMT_DECIMAL_COMMA = 0x200,  // decimal character ',' (both: '.'; neither: regional)
  FMT_DECIMALS_VALID = 0x800,
  FMT_THOUSANDS_POINT = 0x1000,  // thousands character '.'
  FMT_THOUSANDS_COMMA = 0x2000,  // thousands character ',' (both: ','; neither: regional)
  FMT_GROUP = 0x8000,            // group the integer digits in threes
  FMT_MIN_DIGITS_SHIFT = 16,     // bits 16-20: minimum integer digits less 1
  FMT_MIN_DIGITS_MASK = 0x1F0000,
  FMT_LEADING_ZEROS = 0x200000,
  FMT_LEADING_ZEROS2 = 0x400000,
};

// Callers give at least 128 bytes. Returns out.
char* fmt_format_real(double value, uint32_t flags, char* out);
char* fmt_format_int(int32_t value, uint32_t flags, char* out);

// The run-time conversion the formatter rests on: the value rounded to
// `decimals` digits after the point (halves away from zero) as a digit
// string without leading zeros, the position of the decimal point and the
// sign. Infinities and values that are not numbers give "1#INF" or "1#QNAN"
// with decpt 1. Returns digits (at least 400 bytes).
char* fmt_fixed_digits(double value, int decimals, char* digits, int* decpt, int* negative);
