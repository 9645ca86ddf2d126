// Library links and library names: the link number kept in linked icons,
// the per-file name table with its flag byte, the library-name string table
// and the external-media mark of library icons.
#pragma once

#include <cstdint>

#include "store/node.h"

constexpr int16_t ND_TYPE_LIBRARY_NAMES = 9;
constexpr int ND_IX_LIBRARY_NAMES = 9;
constexpr uint16_t ND_TAG_MEDIA_LINKED = 73;

uint16_t nd_library_link(IconId id);
void nd_set_library_link(IconId id, uint16_t number);

bool nd_load_name_table(int file);
bool nd_new_name_table(int file);
void nd_new_library_names(int file);
bool nd_load_library_names(int file);
void nd_release_library_names(int file);

void nd_get_alt_name(IconId id, char* buffer, int size);
void nd_set_alt_name(IconId id, const char* name);
void nd_remove_alt_name(IconId id);
using NdAltNameVisit = int (*)(IconId icon, const char* name, void* user);
IconId nd_enum_alt_names(int file, NdAltNameVisit visit, void* user);
IconId nd_find_alt_name(int file, int16_t type, const char* name, uint16_t except);
void nd_unique_alt_name(int file, int16_t type, char* buffer, int size);

// The icon whose media mark is meant: the library icon a link designates
// is resolved by the library code; until then the icon itself.
void nd_set_media_linked(IconId id, bool on);
bool nd_media_is_linked(IconId id);

// The trailing-number rule shared with icon titles: strips trailing digits,
// cuts the base to size - 3 bytes, and writes the base followed by one more
// than the highest number that `names` (a callback giving each name in use,
// null at the end) shows after the base.
using NdNameSource = const char* (*)(void* user);
void nd_unique_name(char* buffer, int size, int start_empty, NdNameSource next, void* user);
