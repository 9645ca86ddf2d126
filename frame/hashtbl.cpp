// Hash tables: the plain open-addressing table and the numbered-item table.
#include "frame/hashtbl.h"

#include <cstring>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

inline uint32_t rotr8(uint32_t h) {
  return (h >> 8) | (h << 24);
}

// Little-endian fields of the numbered-item block.
inline uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Header fields.
constexpr size_t kSig = 0;
constexpr size_t kBuckets = 4;
constexpr size_t kCapacity = 8;
constexpr size_t kNextFree = 12;
constexpr size_t kItems = 16;
constexpr size_t kWidth = 20;
// Entry fields.
constexpr size_t kFlags = 0;
constexpr size_t kNext = 2;
constexpr size_t kItem = 6;
constexpr size_t kBack = 10;
constexpr size_t kValue = 14;
constexpr uint16_t kUsed = 1;
constexpr uint16_t kHasNext = 2;

constexpr uint32_t kMinCapacity = 256;
constexpr uint32_t kMaxCapacity = HT_MAX_CAPACITY;
constexpr uint32_t kMaxWidth = 1024;

inline uint32_t entry_size(uint32_t width) {
  return width + HT_ENTRY_FIXED;
}

inline uint8_t* entry_at(uint8_t* base, uint32_t width, uint32_t i) {
  return base + HT_HEADER_SIZE + static_cast<size_t>(i) * entry_size(width);
}

inline bool is_prime_odd(uint32_t n, const std::vector<bool>& composite) {
  return !composite[n / 2];
}

}  // namespace

uint32_t hash_name(const char* name) {
  uint32_t h = 0;
  if (!name) return 0;
  for (const char* p = name; *p; ++p) {
    h = rotr8(h) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return h;
}

uint32_t hash_name_nocase(const char* name) {
  uint32_t h = 0;
  if (!name) return 0;
  for (const char* p = name; *p; ++p) {
    char c = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p + 32) : *p;
    h = rotr8(h) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return h;
}

uint32_t largest_prime(uint32_t n) {
  if (n >= 0x20000) return 0;
  uint32_t limit = n + 1;
  if (limit < 3) return 0;
  // Sieve over the odd numbers: entry k stands for 2k + 1.
  std::vector<bool> composite(limit / 2 + 1, false);
  for (uint32_t i = 3; i * i <= limit; i += 2) {
    if (composite[i / 2]) continue;
    for (uint32_t j = i * i; j <= limit; j += 2 * i) composite[j / 2] = true;
  }
  for (uint32_t k = (limit % 2 == 0) ? limit - 1 : limit; k >= 3; k -= 2) {
    if (is_prime_odd(k, composite)) return k;
  }
  return 0;
}

// ---- Plain table ----

int hs_create(HashSlots* table, int32_t expected) {
  if (!table) return 0;
  table->block = win::HGLOBAL();
  table->count = 0;
  int64_t want = static_cast<int64_t>(expected) * 4 / 3;
  uint32_t n = expected <= 9 ? 11 : (want >= 0x20000 ? 0 : largest_prime(static_cast<uint32_t>(want)));
  if (n == 0) return 0;
  win::HGLOBAL h = mem_alloc(n * 2, MEM_MOVABLE_ZERO);
  if (!h) return 0;
  table->block = h;
  table->count = static_cast<int32_t>(n);
  return 1;
}

void hs_free(HashSlots* table) {
  if (!table) return;
  if (table->block) mem_free(table->block);
  table->block = win::HGLOBAL();
  table->count = 0;
}

namespace {

// The probe sequence: slot h mod n, then steps back of (h mod (n - 2)) + 2;
// n is prime, so the sequence meets every slot once in n probes.
struct Probe {
  uint32_t n;
  uint32_t slot;
  uint32_t step;
  Probe(uint32_t h, uint32_t count) : n(count), slot(h % count), step(h % (count - 2) + 2) {}
  void next() { slot = (slot + n - step) % n; }
};

}  // namespace

int hs_insert(HashSlots* table, const char* name, uint16_t value) {
  if (!table || !table->block || table->count < 3 || !name || value == 0) return 0;
  auto* slots = static_cast<uint16_t*>(mem_lock(table->block));
  if (!slots) return 0;
  Probe probe(hash_name(name), static_cast<uint32_t>(table->count));
  int stored = 0;
  for (int32_t i = 0; i < table->count; ++i, probe.next()) {
    if (slots[probe.slot] == 0) {
      slots[probe.slot] = value;
      stored = 1;
      break;
    }
  }
  mem_unlock(table->block);
  return stored;
}

uint16_t hs_find(const HashSlots* table, const char* name, HsMatch match, intptr_t user) {
  if (!table || !table->block || table->count < 3 || !name) return 0;
  auto* slots = static_cast<const uint16_t*>(mem_lock(table->block));
  if (!slots) return 0;
  Probe probe(hash_name(name), static_cast<uint32_t>(table->count));
  uint16_t found = 0;
  for (int32_t i = 0; i < table->count; ++i, probe.next()) {
    uint16_t v = slots[probe.slot];
    if (v == 0) break;
    if (!match || match(name, v, user)) {
      found = v;
      break;
    }
  }
  mem_unlock(table->block);
  return found;
}

int hs_set_discardable(HashSlots* table, int on) {
  if (!table || !table->block) return 0;
  return mem_set_discardable(table->block, on);
}

int hs_is_discarded(const HashSlots* table) {
  if (!table || !table->block) return 0;
  return mem_is_discarded(table->block);
}

win::HGLOBAL hs_get_block(const HashSlots* table, uint32_t* size) {
  if (size) *size = table && table->block ? static_cast<uint32_t>(table->count) * 2 : 0;
  return table ? table->block : win::HGLOBAL();
}

// ---- Numbered-item table ----

uint32_t HashKeyOps::key_hash(const char* key, int flag) const {
  uint32_t h = flag ? hash_name(key) : hash_name_nocase(key);
  return buckets > 0 ? h % static_cast<uint32_t>(buckets) : h;
}

void ht_init(HashKeyOps* table, int16_t width, int32_t capacity, void* user, HtMatch match) {
  if (!table) return;
  table->block = win::HGLOBAL();
  table->width = width;
  table->buckets = capacity;
  table->user = user;
  table->match = match;
}

namespace {

bool make_block(HashKeyOps* table) {
  if (table->width < 1 || static_cast<uint32_t>(table->width) > kMaxWidth) return false;
  uint32_t capacity = table->buckets < 0 ? kMinCapacity : static_cast<uint32_t>(table->buckets);
  if (capacity < kMinCapacity) capacity = kMinCapacity;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  uint32_t b = largest_prime(capacity);
  while (b > capacity) capacity *= 2;
  auto width = static_cast<uint32_t>(table->width);
  win::HGLOBAL h = mem_alloc(HT_HEADER_SIZE + capacity * entry_size(width), MEM_MOVABLE_ZERO);
  if (!h) return false;
  auto* p = static_cast<uint8_t*>(mem_deref(h));
  le_put32(p + kSig, HT_SIGNATURE);
  le_put32(p + kBuckets, b);
  le_put32(p + kCapacity, capacity);
  le_put32(p + kNextFree, b);
  le_put32(p + kItems, 0);
  le_put32(p + kWidth, width);
  table->block = h;
  table->buckets = static_cast<int32_t>(b);
  return true;
}

bool find_in(const HashKeyOps* table, const uint8_t* base, const char* key, int flag, uint32_t* number) {
  auto width = static_cast<uint32_t>(table->width);
  uint32_t capacity = le_get32(base + kCapacity);
  uint32_t i = table->key_hash(key, flag);
  // A chain never holds more entries than the block; the bound guards a
  // damaged chain that loops.
  for (uint32_t steps = 0; steps <= capacity && i < capacity; ++steps) {
    const uint8_t* e = entry_at(const_cast<uint8_t*>(base), width, i);
    uint16_t flags = le_get16(e + kFlags);
    if (!(flags & kUsed)) return false;
    if (!table->match || table->match(key, e + kValue, static_cast<int>(width), table->user)) {
      if (number) *number = le_get32(e + kItem) + 1;
      return true;
    }
    if (!(flags & kHasNext)) return false;
    i = le_get32(e + kNext);
  }
  return false;
}

}  // namespace

int ht_find(const HashKeyOps* table, const char* key, int flag, uint32_t* number) {
  if (!table || !table->block || !key) return 0;
  // Not locked: a look-up changes no block, so the table stays where it is.
  auto* base = static_cast<const uint8_t*>(mem_deref(table->block));
  if (!base) return 0;
  return find_in(table, base, key, flag, number) ? 1 : 0;
}

int ht_insert(HashKeyOps* table, const char* key, uintptr_t value, int flag, uint32_t* number) {
  if (!table || !key) return 8;
  if (!table->block && !make_block(table)) return 8;
  uint32_t existing = 0;
  if (ht_find(table, key, flag, &existing)) {
    if (number) *number = existing;
    return 0;
  }
  auto width = static_cast<uint32_t>(table->width);
  auto* base = static_cast<uint8_t*>(mem_deref(table->block));
  uint32_t capacity = le_get32(base + kCapacity);
  uint32_t next_free = le_get32(base + kNextFree);
  uint32_t items = le_get32(base + kItems);
  uint32_t i = table->key_hash(key, flag);
  for (uint32_t steps = 0; steps <= capacity; ++steps) {
    const uint8_t* e = entry_at(base, width, i);
    if (!(le_get16(e + kFlags) & kHasNext)) break;
    uint32_t next = le_get32(e + kNext);
    if (next >= capacity) return 8;
    i = next;
  }
  if (le_get16(entry_at(base, width, i) + kFlags) & kUsed) {
    if (next_free >= capacity) {
      uint32_t grown = capacity + capacity / 2;
      win::HGLOBAL h = mem_realloc(
          table->block, HT_HEADER_SIZE + static_cast<int64_t>(grown) * entry_size(width), MEM_MOVABLE_ZERO);
      if (!h) return 8;
      table->block = h;
      base = static_cast<uint8_t*>(mem_deref(h));
      // Zero the new entries even when the resize kept old bytes there.
      std::memset(entry_at(base, width, capacity), 0,
                  static_cast<size_t>(grown - capacity) * entry_size(width));
      capacity = grown;
      le_put32(base + kCapacity, capacity);
    }
    uint8_t* e = entry_at(base, width, i);
    le_put32(e + kNext, next_free);
    le_put16(e + kFlags, static_cast<uint16_t>(le_get16(e + kFlags) | kHasNext));
    i = next_free++;
    le_put32(base + kNextFree, next_free);
  }
  uint8_t* e = entry_at(base, width, i);
  if (width == 1) {
    e[kValue] = static_cast<uint8_t>(value);
  } else if (width == 2) {
    le_put16(e + kValue, static_cast<uint16_t>(value));
  } else if (width == 4) {
    le_put32(e + kValue, static_cast<uint32_t>(value));
  } else if (value) {
    std::memcpy(e + kValue, reinterpret_cast<const void*>(value), width);
  }
  le_put16(e + kFlags, static_cast<uint16_t>(le_get16(e + kFlags) | kUsed));
  le_put32(e + kItem, items);
  le_put32(entry_at(base, width, items) + kBack, i + 1);
  ++items;
  le_put32(base + kItems, items);
  if (number) *number = items;
  return 0;
}

int ht_get_value(const HashKeyOps* table, uint32_t number, void* value, int16_t* width_out) {
  if (!table || !table->block || number == 0) return 0;
  auto* base = static_cast<const uint8_t*>(mem_deref(table->block));
  uint32_t items = le_get32(base + kItems);
  uint32_t capacity = le_get32(base + kCapacity);
  if (number > items) return 0;
  auto width = static_cast<uint32_t>(table->width);
  uint32_t holder = le_get32(entry_at(const_cast<uint8_t*>(base), width, number - 1) + kBack);
  if (holder == 0 || holder > capacity) return 0;
  const uint8_t* e = entry_at(const_cast<uint8_t*>(base), width, holder - 1);
  if (value) {
    if (width == 1 || width == 2 || width == 4) {
      uint32_t v = width == 1 ? e[kValue] : width == 2 ? le_get16(e + kValue) : le_get32(e + kValue);
      std::memcpy(value, &v, sizeof v);
    } else {
      std::memcpy(value, e + kValue, width);
    }
  }
  if (width_out) *width_out = table->width;
  return 1;
}

uint32_t ht_count(const HashKeyOps* table) {
  if (!table || !table->block) return 0;
  return le_get32(static_cast<const uint8_t*>(mem_deref(table->block)) + kItems);
}

int ht_detach(HashKeyOps* table, win::HGLOBAL* block, uint32_t* size) {
  if (!table || !table->block) return 0;
  auto* base = static_cast<const uint8_t*>(mem_deref(table->block));
  uint32_t used =
      HT_HEADER_SIZE + le_get32(base + kCapacity) * entry_size(static_cast<uint32_t>(table->width));
  if (block) *block = table->block;
  if (size) *size = used;
  table->block = win::HGLOBAL();
  return 1;
}

namespace {

// Converts a block written on the other byte order.
void swap_block(uint8_t* p, uint32_t size) {
  for (size_t off = 0; off < HT_HEADER_SIZE; off += 4) le_put32(p + off, swap32(le_get32(p + off)));
  uint32_t width = le_get32(p + kWidth);
  uint32_t capacity = le_get32(p + kCapacity);
  if (width < 1 || width > kMaxWidth) return;
  uint64_t need = HT_HEADER_SIZE + static_cast<uint64_t>(capacity) * entry_size(width);
  if (need > size) return;
  for (uint32_t i = 0; i < capacity; ++i) {
    uint8_t* e = entry_at(p, width, i);
    le_put16(e + kFlags, static_cast<uint16_t>((le_get16(e + kFlags) >> 8) | (le_get16(e + kFlags) << 8)));
    le_put32(e + kNext, swap32(le_get32(e + kNext)));
    le_put32(e + kItem, swap32(le_get32(e + kItem)));
    le_put32(e + kBack, swap32(le_get32(e + kBack)));
    if (width == 4) le_put32(e + kValue, swap32(le_get32(e + kValue)));
    if (width == 2)
      le_put16(e + kValue, static_cast<uint16_t>((le_get16(e + kValue) >> 8) | (le_get16(e + kValue) << 8)));
  }
}

// Every count and index of a stored block lies within it.
bool block_is_sound(const uint8_t* p, uint32_t size) {
  if (size < HT_HEADER_SIZE || le_get32(p + kSig) != HT_SIGNATURE) return false;
  uint32_t b = le_get32(p + kBuckets);
  uint32_t capacity = le_get32(p + kCapacity);
  uint32_t next_free = le_get32(p + kNextFree);
  uint32_t items = le_get32(p + kItems);
  uint32_t width = le_get32(p + kWidth);
  if (width < 1 || width > kMaxWidth || b < 3 || b > capacity || next_free < b || next_free > capacity ||
      items > capacity) {
    return false;
  }
  if (HT_HEADER_SIZE + static_cast<uint64_t>(capacity) * entry_size(width) > size) return false;
  for (uint32_t i = 0; i < capacity; ++i) {
    const uint8_t* e = entry_at(const_cast<uint8_t*>(p), width, i);
    uint16_t flags = le_get16(e + kFlags);
    if ((flags & kHasNext) && le_get32(e + kNext) >= capacity) return false;
    if ((flags & kUsed) && le_get32(e + kItem) >= items) return false;
    if (i < items && (le_get32(e + kBack) == 0 || le_get32(e + kBack) > capacity)) return false;
  }
  return true;
}

}  // namespace

int ht_attach(HashKeyOps* table, win::HGLOBAL block) {
  if (!table || !block) return 0;
  uint32_t size = mem_get_size(block);
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  if (!p) return 0;
  bool ok = size >= HT_HEADER_SIZE;
  if (ok && le_get32(p) == swap32(HT_SIGNATURE)) swap_block(p, size);
  ok = ok && block_is_sound(p, size);
  uint32_t b = ok ? le_get32(p + kBuckets) : 0;
  uint32_t width = ok ? le_get32(p + kWidth) : 0;
  mem_unlock(block);
  if (!ok) return 0;
  if (table->block && table->block != block) mem_free(table->block);
  table->block = block;
  table->buckets = static_cast<int32_t>(b);
  table->width = static_cast<int16_t>(width);
  return 1;
}

void ht_free(HashKeyOps* table) {
  if (!table) return;
  if (table->block) mem_free(table->block);
  table->block = win::HGLOBAL();
}
