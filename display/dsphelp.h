// Small helpers whose callers live elsewhere: an integer comparison and a
// number-text reader of the help system, the colon-separated title path of
// an icon and the file path of an icon's external content. (The library
// layer's accessors are frame/dll_w's dll_get_proc_entry and dll_last_error.)
#pragma once

#include <cstdint>

#include "frame/fsp.h"
#include "store/node.h"

// A sorting comparison of two signed 32-bit integers: -1, 0 or 1.
int int_compare(const void* a, const void* b);
// The number a text spells (decimal, or hexadecimal when `hex` is set);
// characters that are no digit count as 0. Computed in 32 bits, wrapping.
int32_t num_from_text(const char* text, int hex);
// The titles from the top of the icon's flowline down to the icon, joined
// by ":"; the characters written.
int icon_title_path(IconId icon, char* buffer, int size);
// The path of the icon's external content for an expression tag, copied
// into `out`: 0, 8 when out of memory, 8004 without an icon or a path.
int icon_location_path(IconId icon, int16_t tag, PathObject* out);
