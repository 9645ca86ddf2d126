// Hash tables over movable memory: a plain open-addressing table of 16-bit
// values, and a chained table of numbered items whose block (signed 'SYM1')
// is also its stored form.
#pragma once

#include <cstdint>

#include "win/types.h"

// h = (h rotated right by 8) XOR c, c taken as a signed byte.
uint32_t hash_name(const char* name);
// The same after turning 'A' to 'Z' into small letters.
uint32_t hash_name_nocase(const char* name);
// The largest odd prime not above n + 1; 0 for n >= 0x20000.
uint32_t largest_prime(uint32_t n);

// ---- Plain table ----

struct HashSlots {
  win::HGLOBAL block;
  int32_t count;  // number of 16-bit slots
};
using HsMatch = int (*)(const char* name, uint16_t value, intptr_t user);

int hs_create(HashSlots* table, int32_t expected);
void hs_free(HashSlots* table);
// 1 when stored, 0 when the table has no empty slot on the name's probe
// sequence (a table is sized for its names and never grows).
int hs_insert(HashSlots* table, const char* name, uint16_t value);
uint16_t hs_find(const HashSlots* table, const char* name, HsMatch match, intptr_t user);
int hs_set_discardable(HashSlots* table, int on);
int hs_is_discarded(const HashSlots* table);
win::HGLOBAL hs_get_block(const HashSlots* table, uint32_t* size);

// ---- Numbered-item table ----

constexpr uint32_t HT_SIGNATURE = 0x53594D31;  // 'SYM1'
constexpr uint32_t HT_HEADER_SIZE = 24;
constexpr uint32_t HT_ENTRY_FIXED = 14;  // bytes of an entry besides its value
// The largest capacity a new block is made with (its buckets stay below it).
constexpr uint32_t HT_MAX_CAPACITY = 16384;

// Match callback: the key, the address of the stored value, its width and the
// table's user pointer; non-zero on a match.
using HtMatch = int (*)(const char* key, const void* value, int width, void* user);

class HashKeyOps {
 public:
  virtual ~HashKeyOps() = default;
  // A non-zero flag hashes with hash_name, zero with hash_name_nocase; the
  // result is taken modulo the bucket count.
  virtual uint32_t key_hash(const char* key, int flag) const;

  win::HGLOBAL block;   // none until the first insertion
  int16_t width = 0;    // bytes per stored value
  int32_t buckets = 0;  // before the first insertion: the capacity asked for
  void* user = nullptr;
  HtMatch match = nullptr;
};

void ht_init(HashKeyOps* table, int16_t width, int32_t capacity, void* user, HtMatch match);
// Value: for widths 1, 2 and 4 the value itself, else the address of width
// bytes. 0 on success (out number the new item), 0 with the existing number
// when the key is there, 8 when out of memory (table unchanged).
int ht_insert(HashKeyOps* table, const char* key, uintptr_t value, int flag, uint32_t* number);
int ht_find(const HashKeyOps* table, const char* key, int flag, uint32_t* number);
// Copies item number's value: a uint32_t for widths 1, 2 and 4, else width
// bytes. 0 when out of range or there is no block.
int ht_get_value(const HashKeyOps* table, uint32_t number, void* value, int16_t* width);
uint32_t ht_count(const HashKeyOps* table);
int ht_detach(HashKeyOps* table, win::HGLOBAL* block, uint32_t* size);
int ht_attach(HashKeyOps* table, win::HGLOBAL block);
void ht_free(HashKeyOps* table);
