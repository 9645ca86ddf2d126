// Key sets: growable lists of 16-bit or 32-bit keys in one movable block.
//
// Slot 0 holds the entry count (an i16; in a 32-bit set the first two bytes of
// a 4-byte slot), the keys follow in slots 1 to count. The block's bytes are
// also its stored form, little-endian. The block size is always the data size
// for the count rounded up to a multiple of 128 bytes, so a 16-bit set holds at
// most 32,703 keys and a 32-bit set at most 16,351 values; growing beyond that
// fails with 0 and leaves the set as it was.
//
// A set is referred to by its handle alone. The operations reach the data
// through the handle without locking; set_lock and set_unlock only mark the
// places where a holder reads the set. Keys compare as signed numbers unless a
// compare function is given.
#pragma once

#include <cstdint>

#include "win/types.h"

using KeySet = win::HGLOBAL;

// compare(a, b): negative, zero or positive.
using Set16Compare = int (*)(int16_t a, int16_t b);
using Set32Compare = int (*)(int32_t a, int32_t b);
// Called per entry; returning 0 stops the walk.
using Set16Visit = int (*)(int16_t key, void* user);
using Set32Visit = int (*)(int32_t value, void* user);

// Most keys a set can hold (the block stays within the bounded resize).
constexpr int SET16_MAX_KEYS = 32703;
constexpr int SET32_MAX_KEYS = 16351;

// Shared by both kinds.
KeySet set_create();  // 128 zero bytes, count 0; null when out of memory
void set_free(KeySet set);
KeySet set_copy(KeySet set);      // null when out of memory
int set_entry_count(KeySet set);  // 0 for null
void set_remove_all(KeySet set);  // count 0, block kept
KeySet set_lock(KeySet set);
KeySet set_unlock(KeySet set);

// 16-bit sets. Indexes are 1-based.
int set16_contains(KeySet set, int16_t key);
int set16_add(KeySet set, int16_t key);  // 1 when present or appended
int set16_insert_at(KeySet set, int index, int16_t key);
void set16_remove(KeySet set, int16_t key);
void set16_remove_set(KeySet set, KeySet other);
int16_t set16_get(KeySet set, int index);
// direction 1 walks first to last, anything else last to first. Returns the
// index of the entry whose callback returned 0, or 0 when all were visited.
int set16_for_each(KeySet set, int direction, Set16Visit visit, void* user);
void set16_sort(KeySet set, Set16Compare compare);
// Binary search of a sorted set. Mode 0: the index, or 0. Mode 1: adds the key
// in order unless present (1, or 0 when the block cannot grow). Mode 2: removes
// the key (always 0).
int set16_search_sorted(KeySet set, int mode, int16_t key, Set16Compare compare);
uint32_t set16_data_size(KeySet set);  // 2 + 2 * count; 0 for null
int set16_compact(KeySet set);
int set16_reserve(KeySet set, int count);

// 32-bit sets.
int32_t set32_get(KeySet set, int index);
int set32_put(KeySet set, int index, int32_t value);
int set32_add(KeySet set, int32_t value);
int set32_insert_at(KeySet set, int index, int32_t value);
void set32_remove(KeySet set, int32_t value);
int set32_contains(KeySet set, int32_t value);
int set32_for_each(KeySet set, int direction, Set32Visit visit, void* user);
void set32_sort(KeySet set, Set32Compare compare);
uint32_t set32_data_size(KeySet set);  // 4 + 4 * count; 0 for null
int set32_reserve(KeySet set, int count);
