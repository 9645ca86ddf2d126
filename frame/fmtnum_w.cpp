// Separator characters of the number formats and the preview sample.
#include "frame/fmtnum_w.h"

#include <cstring>

#include "frame/fmtnum.h"
#include "frame/intl_w.h"
#include "frame/str.h"

// Turns the separator bits of a flags word into characters and formats a fixed sample with them
// for previews. With neither bit of a pair set, the regional character in g_intl is used, or a
// built-in one when that is zero.
char fmt_decimal_char(uint32_t flags) {
  switch (flags & (FMT_DECIMAL_POINT | FMT_DECIMAL_COMMA)) {
    case FMT_DECIMAL_POINT:
      return '.';
    case FMT_DECIMAL_COMMA:
      return ',';
    case FMT_DECIMAL_POINT | FMT_DECIMAL_COMMA:
      return '.';
    default:
      return g_intl.decimal_char ? g_intl.decimal_char : '.';
  }
}

char fmt_thousands_char(uint32_t flags) {
  switch (flags & (FMT_THOUSANDS_POINT | FMT_THOUSANDS_COMMA)) {
    case FMT_THOUSANDS_POINT:
      return '.';
    case FMT_THOUSANDS_COMMA:
      return ',';
    case FMT_THOUSANDS_POINT | FMT_THOUSANDS_COMMA:
      return ',';
    default:
      return g_intl.thousands_char ? g_intl.thousands_char : ',';
  }
}

void fmt_preview_sample(uint32_t flags, char* buffer, int size) {
  if (!buffer || size < 1) return;
  char text[160] = {};
  int n = 0;
  // More than ten minimum digits are shown as dots and ten digits: a field of 14 asks for 15, so
  // it is replaced by 9 behind the three dots.
  if ((flags & (FMT_LEADING_ZEROS | FMT_LEADING_ZEROS2)) &&
      ((flags & FMT_MIN_DIGITS_MASK) >> FMT_MIN_DIGITS_SHIFT) + 1 > 10) {
    std::strcpy(text, "...");
    n = 3;
    flags = (flags & ~FMT_MIN_DIGITS_MASK) | (9u << FMT_MIN_DIGITS_SHIFT);
  }
  fmt_format_real(99998.7654321111, flags, text + n);
  str_copy_bounded(buffer, text, size);
}
