// SetPalette: a palette from a RIFF palette file or a bitmap's colour table
// made the presentation window's, or its default palette back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expr/ev_sfunc.h"

extern const SfBody kSfpalBodies[];
extern const int kSfpalBodyCount;

// The most bytes of a file the reader looks at: a bitmap's longest head
// and a full table of 256 colours.
constexpr size_t SFPAL_READ_LIMIT = 14 + 124 + 4 * 256;

// Reads the first bytes of a file as a RIFF palette file, else as a bitmap
// with a colour table: 0 and the logical palette (version, count, then
// {red, green, blue, flags} entries), or 4 when they are neither.
int sfpal_read_palette(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out);
