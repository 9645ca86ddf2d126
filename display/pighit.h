// Picture hit testing: whether a point of a stored picture is covered by
// something the picture draws, shapes by their geometry in the picture's
// line and fill state and bitmaps pixel by pixel through their masks or
// their own pixels.
#pragma once

#include <cstdint>

#include "display/pigexec.h"

// 13 (PIG_ERR_HIT) when something covers the point (x, y), in picture
// coordinates, 0 when nothing does; 2 or 3 when the picture cannot be
// opened, 4 when memory fails, 11 for a damaged picture. `area` is the
// rectangle around the point that shapes are tested with; `skip_text`:
// text items never count.
int pig_hit_test(win::HGLOBAL picture, int file, int32_t x, int32_t y, const win::RECT* area, int skip_text);

// 13 when a pixel of `area` (rows counted from the top, right and bottom
// exclusive) is not white, 0 when all are, 11 for an unknown compression.
// `info` is a 40-byte bitmap header followed by its colour table (for 1, 4
// and 8 bits), `bits` the image of `bits_size` bytes (uncompressed, 4- and
// 8-bit run-length, or the packed 1-bit forms).
int pig_hit_pixels(const win::RECT* area, const uint8_t* info, const uint8_t* bits, uint64_t bits_size);

// Builds the shared hit-test table ahead of the first test.
void pig_hit_tables_build();

// The hit-test callbacks.
void pig_hit_table(PigCallbackTable* table);
