// The record cache shared by all record file slots: 1024 bucket heads, a
// growing block of overflow entries, a purge list of released records in
// release order, and the released records its limit pushed off it, kept
// while memory allows; all within the program's memory budget.
#pragma once

#include <cstdint>

#include "store/record.h"
#include "win/types.h"

constexpr uint32_t RM_BUCKETS = 1024;
constexpr uint32_t RM_OVERFLOW_STEP = 100;
constexpr uint32_t RM_OVERFLOW_MAX = 4000;
// Overflow entries the released records kept while memory allows may take
// beyond those: every entry index fits in 16 bits.
constexpr uint32_t RM_OVERFLOW_KEPT_MAX = 0xFFFFu - RM_BUCKETS;
constexpr int32_t RM_PURGE_LIMIT_DEFAULT = 500;
constexpr int32_t RM_PURGE_LIMIT_MAX = 1000;

// Cache entry flags.
enum : uint8_t {
  RM_CACHE_CHANGED = 1,      // to be written at the next commit
  RM_CACHE_SET_ASIDE = 2,    // file space set aside only
  RM_CACHE_LISTED = 4,       // on the purge list
  RM_CACHE_DISCARDABLE = 8,  // its block may be discarded by the memory manager
  RM_CACHE_KEPT = 16,        // released past the purge list's limit, kept while memory allows
};

// Entries are named by their 1-based index (0 none): 1 to 1024 the bucket
// heads, from 1025 the overflow entries.
struct RmCacheEntry {
  RecordId id;  // 0 for an empty entry
  win::HGLOBAL block;
  uint8_t flags;
  uint16_t use;    // holds
  uint16_t chain;  // next entry of the same bucket
  uint16_t newer;  // purge-list (or kept-list) neighbour released after this one
  uint16_t older;  // purge-list (or kept-list) neighbour released before this one
  uint32_t size;   // memory size counted in the record bytes
};

uint32_t rm_bucket_of(RecordId id);
// Lets the memory manager discard the entry's block (on), or not, and notes
// which in the entry's flags.
void rm_block_discardable(RmCacheEntry* e, bool on);
int rm_cache_startup();
void rm_cache_shutdown();

uint16_t rm_cache_find(RecordId id, uint16_t* last);
uint16_t rm_cache_find_with_previous(RecordId id, uint16_t* previous);
uint16_t rm_cache_add(RecordId id);
void rm_cache_remove(RecordId id);
uint16_t rm_cache_read(RecordId id, RmCacheEntry* copy);
int rm_cache_write(const RmCacheEntry* copy);
// The address of an entry; valid until an entry is added.
RmCacheEntry* rm_cache_entry(uint16_t index);
using RmCacheVisit = void (*)(uint16_t index, void* argument, RmCacheEntry* entry);
void rm_for_each_cached(int slot, RmCacheVisit visit, void* argument);

void rm_purge_list_add(uint16_t index, RmCacheEntry* entry);
void rm_purge_list_remove(RmCacheEntry* entry);
// Whether a cached entry may be held or changed: an entry off the lists
// may, a released one only while the held, changed and set-aside records
// take fewer entries than the bucket heads and 4000 overflow entries.
bool rm_cache_may_hold(const RmCacheEntry* entry);
// Purges unheld records oldest first: the kept ones, then the listed ones.
uint32_t rm_purge(uint32_t count, int slot, int discarded_only, uint32_t byte_budget);
uint32_t rm_purge_unused();
uint32_t rm_purge_discarded();
int rm_purge_some();
int rm_purge_record(RecordId id);
void rm_set_purge_limit(int32_t n);
int32_t rm_purge_limit();
uint32_t rm_purge_count();
// Released records the purge list's limit pushed off it, still in memory
// while the records and the media caches fit the memory budget.
uint32_t rm_kept_count();
// Bytes of the listed and the kept records.
uint32_t rm_purgeable_bytes();
using RmPurgeWalk = int (*)(uint16_t index, void* argument, RmCacheEntry* entry);
uint32_t rm_walk_purge_list(RmPurgeWalk visit, void* argument);
// Index of the oldest and newest listed entries (0 when the list is empty).
uint16_t rm_purge_oldest();
uint16_t rm_purge_newest();

// The other caches that share the memory budget: bytes they hold, the time
// stamp of their oldest item (-1 when empty) and a request to free bytes
// (returns the bytes freed). Until they exist they hold nothing.
struct RmMediaCache {
  uint32_t (*bytes)();
  uint32_t (*oldest_time)();
  uint32_t (*free_bytes)(uint32_t wanted, uint32_t* items);
};
void rm_set_media_caches(const RmMediaCache* asset_media, const RmMediaCache* bitmaps);
// Replaces the asset media cache alone (null: none).
void rm_set_asset_media_cache(const RmMediaCache* asset_media);
void rm_media_cache_bytes(uint32_t* asset_media, uint32_t* bitmaps);
// Keeps the budget for a load of `size` bytes (before its block is made).
void rm_budget_for_load(uint32_t size);
// A movable block for a load, purging one unheld record at a time while the
// allocation fails; none (error 8) when nothing is left to purge.
win::HGLOBAL rm_alloc_for_load(uint32_t size);
