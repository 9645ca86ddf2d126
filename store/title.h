// Icon titles: the per-file title table, the title of each icon by the
// offset in its header word, the title hashes, finding icons by title, the
// reserved names and the titles shown for untitled icons.
#pragma once

#include <cstdint>

#include "store/node.h"

constexpr uint32_t ND_TITLE_OFFSET_MAX = 4194303;  // 22 bits

void nd_get_title(IconId id, char* buffer, int size);
bool nd_set_title(IconId id, const char* title);
void nd_remove_title(IconId id);
uint32_t nd_title_offset(IconId id);
IconId nd_find_title(int file, const char* name, uint16_t except, int* unique);
uint16_t nd_title_hash(const char* text);
void nd_build_title_hashes(int file);

void title_get(IconId id, char* buffer, int size);
void title_display(IconId id, char* buffer, int size);
bool title_is_reserved(const char* name);
void title_unique(int file, char* buffer, int size);
