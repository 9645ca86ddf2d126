// Handle arrays over one movable block.
#include "frame/wbs.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/sort.h"

namespace {

void clear(HandleArray* a) {
  std::memset(static_cast<void*>(a), 0, sizeof(*a));
}

// Derives the stride (the smallest power of two not below the size) and its shift.
void wbs_set_element_size(HandleArray* a, uint16_t size) {
  a->element_size = size;
  uint32_t stride = 1;
  uint16_t shift = 0;
  while (stride < size) {
    stride <<= 1;
    ++shift;
  }
  a->stride = stride;
  a->shift = shift;
}

unsigned char* base(const HandleArray* a) {
  if (a->data) return static_cast<unsigned char*>(a->data);
  return static_cast<unsigned char*>(mem_deref(a->block));
}

unsigned char* at(const HandleArray* a, uint32_t index) {
  return base(a) + (static_cast<size_t>(index - 1) << a->shift);
}

// Resizes the block, keeping a held lock's address current.
bool resize(HandleArray* a, uint64_t size) {
  if (size > 0xFFFFFFFFull) return false;
  win::HGLOBAL h = mem_realloc(a->block, static_cast<int64_t>(size), MEM_MOVABLE_ZERO);
  if (!h) return false;
  a->block = h;
  a->room = static_cast<uint32_t>(size);
  if (a->lock_count > 0) a->data = mem_deref(h);
  return true;
}

// Fits the block to the count: growth leaves a quarter of headroom, and the
// block shrinks only when it is over 32 bytes and more than a quarter unused.
int wbs_fit(HandleArray* a) {
  uint64_t needed = static_cast<uint64_t>(a->count) * a->stride;
  // The size this module gave the block saves asking the platform, which
  // takes its lock, on every append.
  uint64_t current = a->room ? a->room : mem_get_size(a->block);
  if (needed > current) {
    uint64_t roomy = (static_cast<uint64_t>(a->count) + a->count / 4) * a->stride;
    if (!resize(a, roomy) && !resize(a, needed)) return 0;
  } else if (needed < current && current > 32 && needed < current - current / 4) {
    resize(a, needed);  // a failed shrink keeps the larger block
  }
  return 1;
}

// Raises the count by n and fits; on failure the count goes back.
bool grow(HandleArray* a, uint32_t n) {
  if (!a->block || static_cast<uint64_t>(a->count) + n > 0xFFFFFFFFull) return false;
  a->count += n;
  if (!wbs_fit(a)) {
    a->count -= n;
    return false;
  }
  return true;
}

int sign(int64_t d) {
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int wbs_compare_keys(const HandleArray* a, const void* x, const void* y, HandleArrayKey key) {
  if (a->compare) return a->compare(x, y, key);
  uint32_t kind = key >> 16;
  const unsigned char* p = static_cast<const unsigned char*>(x) + (key & 0xFFFF);
  const unsigned char* q = static_cast<const unsigned char*>(y) + (key & 0xFFFF);
  switch (kind) {
    case 1:
      return sign(static_cast<int>(p[0]) - static_cast<int>(q[0]));
    case 2:
      return static_cast<int>(le_get16(p)) - static_cast<int>(le_get16(q));
    case 4:
      return sign(static_cast<int64_t>(le_get32(p)) - static_cast<int64_t>(le_get32(q)));
    case 6:
      for (int k = 0; k < 3; ++k) {
        int d = static_cast<int>(le_get16(p + 2 * k)) - static_cast<int>(le_get16(q + 2 * k));
        if (d != 0) return d;
      }
      return 0;
    default:
      return sign(std::memcmp(p, q, kind));
  }
}

// Kind 2 is the difference of the words even when a compare function is set.
int compare_elements(const HandleArray* a, const void* x, const void* y, HandleArrayKey key) {
  if ((key >> 16) == 2) {
    const unsigned char* p = static_cast<const unsigned char*>(x) + (key & 0xFFFF);
    const unsigned char* q = static_cast<const unsigned char*>(y) + (key & 0xFFFF);
    return static_cast<int>(le_get16(p)) - static_cast<int>(le_get16(q));
  }
  return wbs_compare_keys(a, x, y, key);
}

// Binary search over zero-based positions; *lo_out receives the insertion place.
bool binary_search(const HandleArray* a, const void* element, HandleArrayKey key, uint32_t* found,
                   uint32_t* lo_out) {
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(a->count) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    int c = compare_elements(a, element, at(a, static_cast<uint32_t>(mid + 1)), key);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      *found = static_cast<uint32_t>(mid + 1);
      return true;
    }
  }
  if (lo_out) *lo_out = static_cast<uint32_t>(lo);
  return false;
}

uint32_t linear_search(const HandleArray* a, const void* element, HandleArrayKey key) {
  for (uint32_t i = 1; i <= a->count; ++i) {
    if (compare_elements(a, element, at(a, i), key) == 0) return i;
  }
  return 0;
}

// Removes element i (the array held locked by the caller) and fits the block.
void remove_at(HandleArray* a, uint32_t index) {
  unsigned char* p = at(a, index);
  std::memmove(p, p + a->stride, static_cast<size_t>(a->count - index) << a->shift);
  a->count -= 1;
  wbs_fit(a);
}

// The array and key of the running sort.
const HandleArray* s_sort_array = nullptr;
HandleArrayKey s_sort_key = 0;

int sort_compare(const void* x, const void* y) {
  return compare_elements(s_sort_array, x, y, s_sort_key);
}

// Locks one level for the length of an operation.
struct Held {
  explicit Held(HandleArray* a) : a_(a) { wbs_lock(a_); }
  ~Held() { wbs_unlock(a_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  HandleArray* a_;
};

}  // namespace

int wbs_create(HandleArray* a, uint16_t element_size, HandleArrayCompare compare) {
  clear(a);
  wbs_set_element_size(a, element_size);
  a->compare = compare;
  a->block = mem_alloc(0, MEM_MOVABLE_ZERO);
  if (!a->block) {
    clear(a);
    return 0;
  }
  return 1;
}

void wbs_attach(HandleArray* a, uint16_t element_size, HandleArrayCompare compare, win::HGLOBAL block,
                uint32_t count) {
  clear(a);
  wbs_set_element_size(a, element_size);
  a->compare = compare;
  a->block = block;
  a->count = count;
  // A count the block cannot hold would send element copies past its end.
  uint64_t fits = static_cast<uint64_t>(mem_get_size(block)) >> a->shift;
  if (a->count > fits) a->count = static_cast<uint32_t>(fits);
}

void wbs_detach(HandleArray* a, win::HGLOBAL* block, uint32_t* count) {
  if (a->data) mem_unlock(a->block);
  a->data = nullptr;
  a->lock_count = 0;
  if (a->block) resize(a, static_cast<uint64_t>(a->count) * a->stride);
  if (block) *block = a->block;
  if (count) *count = a->count;
  clear(a);
}

void wbs_free(HandleArray* a) {
  if (a->block) {
    if (a->data) mem_unlock(a->block);
    mem_free(a->block);
  }
  clear(a);
}

void wbs_remove_all(HandleArray* a) {
  if (!a->block) return;
  resize(a, 0);
  a->count = 0;
}

int wbs_is_valid(const HandleArray* a) {
  return a && a->block ? 1 : 0;
}

uint32_t wbs_count(const HandleArray* a) {
  return a->count;
}

int wbs_copy(HandleArray* dst, const HandleArray* src) {
  win::HGLOBAL h = src->block ? mem_dup(src->block) : win::HGLOBAL{};
  if (!h) {
    clear(dst);
    return 0;
  }
  *dst = *src;
  dst->block = h;
  dst->room = 0;
  dst->lock_count = 0;
  dst->data = nullptr;
  return 1;
}

uint32_t wbs_append(HandleArray* a, const void* element) {
  if (!grow(a, 1)) return 0;
  Held held(a);
  std::memcpy(at(a, a->count), element, a->element_size);
  return a->count;
}

int wbs_append_many(HandleArray* a, uint32_t n, const void* element) {
  if (n == 0) return a->block ? 1 : 0;
  uint32_t old = a->count;
  if (!grow(a, n)) return 0;
  Held held(a);
  if (element) {
    for (uint32_t i = old + 1; i <= a->count; ++i) std::memcpy(at(a, i), element, a->element_size);
  } else {
    std::memset(at(a, old + 1), 0, static_cast<size_t>(n) << a->shift);
  }
  return 1;
}

int wbs_insert(HandleArray* a, uint32_t index, const void* element) {
  if (index == 0) return 0;
  if (index > a->count + 1) index = a->count + 1;
  if (!grow(a, 1)) return 0;
  Held held(a);
  unsigned char* p = at(a, index);
  std::memmove(p + a->stride, p, static_cast<size_t>(a->count - index) << a->shift);
  std::memcpy(p, element, a->element_size);
  return 1;
}

int wbs_put(HandleArray* a, uint32_t index, const void* element) {
  if (index == 0 || index > a->count) return 0;
  Held held(a);
  std::memcpy(at(a, index), element, a->element_size);
  return 1;
}

int wbs_get(HandleArray* a, uint32_t index, void* buffer) {
  if (index == 0 || index > a->count) return 0;
  Held held(a);
  std::memcpy(buffer, at(a, index), a->element_size);
  return 1;
}

int wbs_delete(HandleArray* a, uint32_t index) {
  if (index == 0 || index > a->count) return 0;
  Held held(a);
  remove_at(a, index);
  return 1;
}

uint32_t wbs_for_each(HandleArray* a, HandleArrayVisit visit, void* user) {
  if (a->count == 0) return 0;
  Held held(a);
  for (uint32_t i = 1; i <= a->count; ++i) {
    if (visit(at(a, i), user) == 0) return i;
  }
  return 0;
}

uint32_t wbs_find(HandleArray* a, const void* element, void* buffer, HandleArrayKey key) {
  if (a->count == 0) return 0;
  Held held(a);
  uint32_t i = linear_search(a, element, key);
  if (i && buffer) std::memcpy(buffer, at(a, i), a->element_size);
  return i;
}

uint32_t wbs_take_match(HandleArray* a, void* element, HandleArrayKey key) {
  if (a->count == 0) return 0;
  Held held(a);
  uint32_t i = linear_search(a, element, key);
  if (i) {
    std::memmove(element, at(a, i), a->element_size);
    remove_at(a, i);
  }
  return i;
}

void wbs_sort(HandleArray* a, HandleArrayKey key) {
  if (a->count < 2) return;
  Held held(a);
  s_sort_array = a;
  s_sort_key = key;
  sort_array(base(a), a->count, a->stride, sort_compare);
  s_sort_array = nullptr;
}

uint32_t wbs_search_sorted(HandleArray* a, const void* element, void* buffer, HandleArrayKey key) {
  if (a->count == 0) return 0;
  Held held(a);
  uint32_t found = 0;
  if (!binary_search(a, element, key, &found, nullptr)) return 0;
  if (buffer) std::memcpy(buffer, at(a, found), a->element_size);
  return found;
}

void* wbs_lookup_sorted(HandleArray* a, const void* element, HandleArrayKey key) {
  if (a->count == 0 || !a->block) return nullptr;
  uint32_t found = 0;
  if (!binary_search(a, element, key, &found, nullptr)) return nullptr;
  return at(a, found);
}

uint32_t wbs_take_sorted(HandleArray* a, void* element, HandleArrayKey key) {
  if (a->count == 0) return 0;
  Held held(a);
  uint32_t found = 0;
  if (!binary_search(a, element, key, &found, nullptr)) return 0;
  std::memmove(element, at(a, found), a->element_size);
  remove_at(a, found);
  return found;
}

uint32_t wbs_insert_sorted(HandleArray* a, void* element, HandleArrayMerge merge, HandleArrayKey key) {
  if (!a->block) return 0;
  uint32_t found = 0;
  uint32_t lo = 0;
  {
    Held held(a);
    if (binary_search(a, element, key, &found, &lo)) {
      unsigned char* stored = at(a, found);
      if (merge) {
        merge(element, stored, key);
      } else {
        auto* given = static_cast<unsigned char*>(element);
        for (uint32_t k = 0; k < a->element_size; ++k) {
          unsigned char t = given[k];
          given[k] = stored[k];
          stored[k] = t;
        }
      }
      return found;
    }
  }
  if (!grow(a, 1)) return 0;
  Held held(a);
  unsigned char* p = at(a, lo + 1);
  std::memmove(p + a->stride, p, static_cast<size_t>(a->count - 1 - lo) << a->shift);
  std::memcpy(p, element, a->element_size);
  return lo + 1;
}

uint32_t wbs_lock(HandleArray* a) {
  if (a->lock_count++ == 0 && a->block) a->data = mem_lock(a->block);
  return a->count;
}

void wbs_unlock(HandleArray* a) {
  if (a->lock_count > 0) --a->lock_count;
  if (a->lock_count == 0) {
    if (a->data) mem_unlock(a->block);
    a->data = nullptr;
  }
}

void* wbs_element(HandleArray* a, uint32_t index) {
  if (index == 0 || index > a->count || !a->block) return nullptr;
  return at(a, index);
}
