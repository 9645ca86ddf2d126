// Small helpers beside the display modules.
#include "display/dsphelp.h"

#include <cstring>

#include "fileops/pending.h"
#include "frame/fsp_w.h"
#include "host/pending.h"
#include "host/xfsp.h"
#include "store/ndgroup.h"
#include "store/title.h"

// Copies the values out with memcpy, so the pointers need no alignment, and compares instead of
// subtracting, which would overflow for INT32_MIN against 1.
int int_compare(const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int32_t num_from_text(const char* text, int hex) {
  // Unsigned arithmetic: long texts wrap as 32-bit integers do, instead of
  // overflowing.
  uint32_t value = 0;
  bool negative = false, nonzero = false;
  for (const char* p = text; p && *p; ++p) {
    const char c = *p;
    // The scaling runs for each character, digit or not, so a stray one still holds a place: "1,2"
    // goes 1, 10, 102.
    value *= hex ? 16u : 10u;
    uint32_t digit = 0;
    if (c >= '1' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (!hex && c == '-')
      negative = !nonzero;
    value += digit;
    // A minus sign counts only until the first nonzero digit, so "-5" gives -5 but "5-3" gives
    // 503.
    if (digit) nonzero = true;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int icon_title_path(IconId icon, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (icon == 0 || !nd_is_valid_icon(icon)) return 0;
  // Recursion writes the ancestors first; n is the length so far, so "B" below "A" gives "A:B" and
  // returns 3.
  int n = icon_title_path(nd_parent(icon), buffer, size);
  if (n >= size - 1) return n;  // the parent's path fills the buffer
  if (n > 0) {
    buffer[n++] = ':';
    buffer[n] = '\0';
    if (n >= size - 1) return n;
  }
  title_get(icon, buffer + n, size - n);
  return n + static_cast<int>(std::strlen(buffer + n));
}

int icon_location_path(IconId icon, int16_t tag, PathObject* out) {
  if (icon == 0 || !out) return 8004;
  const IconId source = cl_resolve_library_link(icon);
  PathObject* path = xfsp_set_source(source, tag);
  if (!path) return 8004;
  // The path from xfsp_set_source is released after the copy, whether the copy worked or not.
  const int r = fs_path_assign(out, path);
  fs_release_path(path);
  return r == 0 ? 0 : (r == 8 ? 8 : 8004);
}
