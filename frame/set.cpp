// Key sets over movable memory blocks, read through the handle without locking.
#include "frame/set.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/sort.h"

namespace {

constexpr uint32_t kStep = 128;

// Header and entry sizes of the two kinds.
struct Geometry {
  uint32_t header;
  uint32_t entry;
};
constexpr Geometry k16{2, 2};
constexpr Geometry k32{4, 4};

unsigned char* bytes(KeySet set) {
  return static_cast<unsigned char*>(mem_deref(set));
}

// The block size for n entries: the data size rounded up to the 128-byte step.
// Sizes past the bounded resize's limit make the resize, and so the growth, fail.
uint32_t rounded(const Geometry& g, uint32_t n) {
  return (g.header + n * g.entry + kStep - 1) & ~(kStep - 1);
}

// The stored count, kept within what the block can hold: sets also come from
// files, and a damaged count must not send a read or a move past the block.
int count_of(KeySet set, const Geometry& g) {
  if (!set) return 0;
  uint32_t size = mem_get_size(set);
  const unsigned char* p = bytes(set);
  if (!p || size < g.header) return 0;
  int n = le_get16s(p);
  if (n < 0) return 0;
  auto cap = static_cast<int>((size - g.header) / g.entry);
  return n < cap ? n : cap;
}

void put_count(KeySet set, int n) {
  unsigned char* p = bytes(set);
  le_put16(p, static_cast<int16_t>(n));
}

unsigned char* entry(KeySet set, const Geometry& g, int index) {
  return bytes(set) + g.header + static_cast<uint32_t>(index - 1) * g.entry;
}

// Makes room for `wanted` entries. A request below the current count is taken
// as the count, so live entries are never cut off.
int reserve(KeySet set, const Geometry& g, int wanted, uint16_t flags) {
  if (!set || wanted < 0) return 0;
  int current = count_of(set, g);
  if (wanted < current) wanted = current;
  uint32_t r = rounded(g, static_cast<uint32_t>(wanted));
  if (r != rounded(g, static_cast<uint32_t>(current)) || mem_get_size(set) < r) {
    return mem_set_size(set, r, flags);
  }
  return 1;
}

int insert_at(KeySet set, const Geometry& g, int index, const unsigned char* key, uint16_t flags) {
  if (!set || index <= 0) return 0;
  int n = count_of(set, g);
  int max = g.entry == 2 ? SET16_MAX_KEYS : SET32_MAX_KEYS;
  if (n >= max) return 0;
  if (index > n + 1) index = n + 1;
  if (!reserve(set, g, n + 1, flags)) return 0;
  unsigned char* at = entry(set, g, index);
  std::memmove(at + g.entry, at, static_cast<size_t>(n - index + 1) * g.entry);
  std::memcpy(at, key, g.entry);
  put_count(set, n + 1);
  return 1;
}

void remove_index(KeySet set, const Geometry& g, int index, int n) {
  unsigned char* at = entry(set, g, index);
  std::memmove(at, at + g.entry, static_cast<size_t>(n - index) * g.entry);
  put_count(set, n - 1);
}

int find16(KeySet set, int16_t key) {
  int n = count_of(set, k16);
  for (int i = 1; i <= n; ++i) {
    if (le_get16s(entry(set, k16, i)) == key) return i;
  }
  return 0;
}

int find32(KeySet set, int32_t value) {
  int n = count_of(set, k32);
  for (int i = 1; i <= n; ++i) {
    if (le_get32s(entry(set, k32, i)) == value) return i;
  }
  return 0;
}

int default16(int16_t a, int16_t b) {
  return static_cast<int>(a) - static_cast<int>(b);
}
// The order of the signed difference, without its overflow for values more
// than 2^31 apart (a wrapped difference would not be a consistent order).
int default32(int32_t a, int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The comparison of the running sort, one for each kind.
Set16Compare s_compare16 = nullptr;
Set32Compare s_compare32 = nullptr;

int sort_compare16(const void* a, const void* b) {
  return s_compare16(le_get16s(static_cast<const unsigned char*>(a)),
                     le_get16s(static_cast<const unsigned char*>(b)));
}
int sort_compare32(const void* a, const void* b) {
  return s_compare32(le_get32s(static_cast<const unsigned char*>(a)),
                     le_get32s(static_cast<const unsigned char*>(b)));
}

}  // namespace

KeySet set_create() {
  return mem_alloc(kStep, MEM_MOVABLE_ZERO);
}

void set_free(KeySet set) {
  mem_free(set);
}

KeySet set_copy(KeySet set) {
  return set ? mem_dup(set) : KeySet{};
}

int set_entry_count(KeySet set) {
  return count_of(set, k16);
}

void set_remove_all(KeySet set) {
  if (set) put_count(set, 0);
}

KeySet set_lock(KeySet set) {
  return set;
}
KeySet set_unlock(KeySet set) {
  return set;
}

// ---- 16-bit sets

int set16_contains(KeySet set, int16_t key) {
  return set && find16(set, key) ? 1 : 0;
}

int set16_add(KeySet set, int16_t key) {
  if (!set) return 0;
  if (find16(set, key)) return 1;
  return set16_insert_at(set, count_of(set, k16) + 1, key);
}

int set16_insert_at(KeySet set, int index, int16_t key) {
  unsigned char k[2];
  le_put16(k, key);
  return insert_at(set, k16, index, k, MEM_MOVABLE_ZERO);
}

void set16_remove(KeySet set, int16_t key) {
  if (!set) return;
  int i = find16(set, key);
  if (i) remove_index(set, k16, i, count_of(set, k16));
}

void set16_remove_set(KeySet set, KeySet other) {
  if (!set || !other) return;
  for (int i = set_entry_count(other); i >= 1; --i) {
    if (i > count_of(other, k16)) continue;  // the other set may be this one
    set16_remove(set, set16_get(other, i));
  }
}

int16_t set16_get(KeySet set, int index) {
  if (index <= 0 || index > count_of(set, k16)) return 0;
  return le_get16s(entry(set, k16, index));
}

int set16_for_each(KeySet set, int direction, Set16Visit visit, void* user) {
  if (!set || !visit) return 0;
  int n = count_of(set, k16);
  for (int k = 0; k < n; ++k) {
    int i = direction == 1 ? k + 1 : n - k;
    if (i > count_of(set, k16)) continue;
    if (visit(le_get16s(entry(set, k16, i)), user) == 0) return i;
  }
  return 0;
}

void set16_sort(KeySet set, Set16Compare compare) {
  if (!set) return;
  int n = count_of(set, k16);
  s_compare16 = compare ? compare : default16;
  sort_array(entry(set, k16, 1), static_cast<uint32_t>(n), k16.entry, sort_compare16);
  s_compare16 = nullptr;
}

int set16_search_sorted(KeySet set, int mode, int16_t key, Set16Compare compare) {
  if (!set) return 0;
  if (!compare) compare = default16;
  int n = count_of(set, k16);
  int lo = 1;
  int hi = n;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compare(key, le_get16s(entry(set, k16, mid)));
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      if (mode == 0) return mid;
      if (mode == 2) {
        remove_index(set, k16, mid, n);
        return 0;
      }
      return 1;
    }
  }
  if (mode == 1) return set16_insert_at(set, lo, key);
  return 0;
}

uint32_t set16_data_size(KeySet set) {
  if (!set) return 0;
  return k16.header + static_cast<uint32_t>(count_of(set, k16)) * k16.entry;
}

int set16_compact(KeySet set) {
  if (!set) return 1;
  uint32_t r = rounded(k16, static_cast<uint32_t>(count_of(set, k16)));
  if (mem_get_size(set) > r) return mem_set_size(set, r, MEM_MOVABLE_ZERO);
  return 1;
}

int set16_reserve(KeySet set, int count) {
  return reserve(set, k16, count, MEM_MOVABLE_ZERO);
}

// ---- 32-bit sets

int32_t set32_get(KeySet set, int index) {
  if (index <= 0 || index > count_of(set, k32)) return 0;
  return le_get32s(entry(set, k32, index));
}

int set32_put(KeySet set, int index, int32_t value) {
  if (!set || index <= 0) return 0;
  int n = count_of(set, k32);
  if (index > n) {
    if (index > SET32_MAX_KEYS || !set32_reserve(set, index)) return 0;
    put_count(set, index);
  }
  le_put32(entry(set, k32, index), value);
  return 1;
}

int set32_add(KeySet set, int32_t value) {
  if (!set) return 0;
  if (find32(set, value)) return 1;
  unsigned char k[4];
  le_put32(k, value);
  // Appending does not clear the new room: the entry written is the only one read.
  return insert_at(set, k32, count_of(set, k32) + 1, k, MEM_MOVABLE);
}

int set32_insert_at(KeySet set, int index, int32_t value) {
  unsigned char k[4];
  le_put32(k, value);
  return insert_at(set, k32, index, k, MEM_MOVABLE_ZERO);
}

void set32_remove(KeySet set, int32_t value) {
  if (!set) return;
  int i = find32(set, value);
  if (i) remove_index(set, k32, i, count_of(set, k32));
}

int set32_contains(KeySet set, int32_t value) {
  return set && find32(set, value) ? 1 : 0;
}

int set32_for_each(KeySet set, int direction, Set32Visit visit, void* user) {
  if (!set || !visit) return 0;
  int n = count_of(set, k32);
  for (int k = 0; k < n; ++k) {
    int i = direction == 1 ? k + 1 : n - k;
    if (i > count_of(set, k32)) continue;
    if (visit(le_get32s(entry(set, k32, i)), user) == 0) return i;
  }
  return 0;
}

void set32_sort(KeySet set, Set32Compare compare) {
  if (!set) return;
  int n = count_of(set, k32);
  s_compare32 = compare ? compare : default32;
  sort_array(entry(set, k32, 1), static_cast<uint32_t>(n), k32.entry, sort_compare32);
  s_compare32 = nullptr;
}

uint32_t set32_data_size(KeySet set) {
  if (!set) return 0;
  return k32.header + static_cast<uint32_t>(count_of(set, k32)) * k32.entry;
}

int set32_reserve(KeySet set, int count) {
  return reserve(set, k32, count, MEM_MOVABLE_ZERO);
}
