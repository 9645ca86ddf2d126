// The shared in-place sort of fixed-size elements.
#pragma once

#include <cstdint>

// compare(a, b): negative when a sorts before b, zero when equal, positive after.
using SortCompare = int (*)(const void* a, const void* b);

// Sorts count elements of stride bytes at base, ascending. Data already in
// order costs one pass of count - 1 comparisons and no exchanges. The sort is
// not stable, and the order it leaves equal elements in is fixed by the
// algorithm. Not re-entrant: a compare function must not sort.
void sort_array(void* base, uint32_t count, uint32_t stride, SortCompare compare);
