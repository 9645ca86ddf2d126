// A quicksort with the first element of each range as its pivot, preceded by
// a check for data that is already in order. Equal elements are passed over by
// both scans, so the order they end in is a property of this exact sequence of
// exchanges; callers see it, so it is kept as it is.
#include "frame/sort.h"

#include <cstddef>

namespace {

// The stride and comparison of the running sort.
unsigned char* s_base = nullptr;
size_t s_stride = 0;
SortCompare s_compare = nullptr;

inline unsigned char* at(ptrdiff_t index) {
  return s_base + static_cast<size_t>(index) * s_stride;
}

// Elements are exchanged byte by byte.
void exchange(ptrdiff_t a, ptrdiff_t b) {
  unsigned char* pa = at(a);
  unsigned char* pb = at(b);
  for (size_t k = 0; k < s_stride; ++k) {
    unsigned char t = pa[k];
    pa[k] = pb[k];
    pb[k] = t;
  }
}

void sort_range(ptrdiff_t first, ptrdiff_t last) {
  while (first < last) {
    ptrdiff_t pivot = first;
    ptrdiff_t i = first;
    ptrdiff_t j = last + 1;
    for (;;) {
      // The forward scan stops at the last element without comparing it.
      for (;;) {
        ++i;
        if (i == last || s_compare(at(i), at(pivot)) > 0) break;
      }
      for (;;) {
        --j;
        if (j == pivot || s_compare(at(j), at(pivot)) < 0) break;
      }
      if (i < j) {
        exchange(i, j);
        continue;
      }
      exchange(pivot, j);
      break;
    }
    // Recurse into the smaller part, loop on the larger (ties recurse after j).
    ptrdiff_t before = j - first;
    ptrdiff_t after = last - j;
    if (after > before) {
      sort_range(first, j - 1);
      first = j + 1;
    } else {
      sort_range(j + 1, last);
      last = j - 1;
    }
  }
}

}  // namespace

void sort_array(void* base, uint32_t count, uint32_t stride, SortCompare compare) {
  if (count == 0 || !base || !compare) return;
  auto* p = static_cast<unsigned char*>(base);
  bool sorted = true;
  for (uint32_t k = 0; k + 1 < count; ++k) {
    if (compare(p + static_cast<size_t>(k) * stride, p + static_cast<size_t>(k + 1) * stride) > 0) {
      sorted = false;
      break;
    }
  }
  if (sorted) return;
  s_base = p;
  s_stride = stride;
  s_compare = compare;
  sort_range(0, static_cast<ptrdiff_t>(count) - 1);
  s_base = nullptr;
  s_compare = nullptr;
}
