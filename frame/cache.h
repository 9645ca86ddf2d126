// The GDI object cache: device bitmaps built from stored data (an image and
// its mask), kept sorted by key and sub-index with their sizes and last use,
// least recently used out first.
#pragma once

#include <cstdint>

#include "win/gdi.h"

struct CacheEntry {
  int32_t key;
  int16_t sub_index;
  win::HGDIOBJ first;   // required
  win::HGDIOBJ second;  // optional (a mask), or null
  uint8_t data[41];     // the caller's data kept with the objects
  uint32_t last_use;    // tick count, set by the cache
  uint32_t size;        // bytes the bitmaps hold in memory, set by the cache
  // What cache_get found selected in the two device contexts, for
  // cache_restore_selection; not kept in the cache.
  win::HGDIOBJ previous_first;
  win::HGDIOBJ previous_second;
};

// 1, or 0 when the table cannot be allocated; an existing cache is shut down
// first; a capacity of 0 or less leaves the program without a cache (1).
int cache_init(int capacity);
int cache_exists();
// 1 when any entry was deleted.
int cache_clear();
void cache_shutdown();
// Stores a copy of the record under the key (its sub-index the record's
// own); 1 when stored, 0 without a cache or without a first object.
int cache_put(int unused, int32_t key, const CacheEntry* record);
// Selects the entry's objects into the device contexts (the second only
// when there is one), stamps its use and copies it out; 0 when absent or
// when an object cannot be selected (nothing stays selected then).
int cache_get(int32_t key, int16_t sub_index, win::HDC first_dc, win::HDC second_dc, CacheEntry* out);
void cache_restore_selection(const CacheEntry* record, win::HDC first_dc, win::HDC second_dc);
void cache_remove_key(int32_t key);
void cache_release(int32_t key);
// 0xFFFFFFFF when empty.
uint32_t cache_oldest_use();
// Drops entries whose objects cannot be selected any more, then (bytes not
// 0) evicts least recently used ones until that many bytes are freed.
uint32_t cache_trim(uint32_t bytes);
uint32_t cache_entry_size(const CacheEntry* record);

// The state, for the record manager's memory figures and for tests.
int cache_count();
int cache_capacity();
uint32_t cache_total_size();
const CacheEntry* cache_entry_at(int index);  // from 0, in table order
