// Messages of expression errors: the error's text with the offending
// fragment of the source in place of its "%s".
#include "expr/evexpr.h"

#include <cstring>
#include <string>

#include "frame/str.h"

// Cuts the fragment out of the source by offset and length, expands the loaded text around it, and
// returns the result, limited to EXPR_MESSAGE_MAX, in a new handle.
win::HGLOBAL expr_error_text(int error, const char* source, int offset, int length) {
  std::string fragment;
  if (error < 0 || error > EXPR_LAST) {
    // An out-of-range code has its number shown as the fragment, under the EXPR_INTERNAL text.
    fragment = std::to_string(error);
    error = EXPR_INTERNAL;
  } else if (length > 0 && source) {
    const int size = static_cast<int>(std::strlen(source));
    if (offset < 0) offset = 0;
    if (offset > size) offset = size;
    const char* from = source + offset;
    // With size 10, offset 8 and length 5, this takes 2 bytes; subtracting avoids overflow in
    // offset + length.
    int bytes = length < size - offset ? length : size - offset;
    if (bytes > EXPR_MESSAGE_MAX) bytes = EXPR_MESSAGE_MAX;
    // Never half a double-byte character.
    int whole = 0;
    for (const char* p = from; *p && p < from + bytes;) {
      const char* next = str_next_char(p);
      if (next > from + bytes) break;
      whole = static_cast<int>(next - from);
      p = next;
    }
    fragment.assign(from, static_cast<size_t>(whole));
  }
  char format[512];
  format[0] = '\0';
  // Error 0 loads nothing, so the message stays empty.
  if (error != 0) str_load_resource(format, sizeof format, EXPR_ERROR_TEXT, error);
  std::string message;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // Only the format is scanned, so a "%s" within the fragment stays as it is.
      message += fragment;
      ++p;
    } else {
      message += *p;
    }
  }
  if (message.size() > static_cast<size_t>(EXPR_MESSAGE_MAX))
    message.resize(static_cast<size_t>(str_prefix_bytes(message.c_str(), EXPR_MESSAGE_MAX + 1)));
  return str_new_handle(message.c_str());
}
