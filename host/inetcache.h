// The download cache: data fetched from URLs kept for the rest of the run
// as records of a scratch record file (slot 22), found again by URL. The
// scheme and host of a URL are compared without regard to case, the rest
// exactly: paths that differ in case name different data.
#pragma once

#include <cstdint>
#include <string>

#include "store/record.h"
#include "win/kernel.h"

constexpr int INET_CACHE_SLOT = 22;
constexpr int16_t INET_CACHE_RECORD_TYPE = int16_t(0xFFFE);

struct InetCacheEntry {
  win::HGLOBAL data;  // until it is stored
  uint32_t size;      // of the data (a block may be larger than what it holds)
  std::string url;
  std::string file_name;  // empty: none
  uint32_t created;
  uint32_t reserved;
  RecordRequest record;  // inactive until stored
};

// Start-up phase 2: (re)creates the cache and its scratch file; 1 when
// ready. Shut-down: frees every entry (deleting its record) and closes the
// file.
int inet_cache_start();
void inet_cache_stop();
// At start-up, before the record manager is up: the cache opens its file
// when it is first used.
void inet_cache_start_on_first_use();
// Stores the entry's data as a new record (8006 without a cache, 5003 when
// no record number is left, 8 when memory runs out); the cache owns the
// entry from then on and the entry no longer holds the block.
int inet_cache_add(InetCacheEntry* entry);
// 0 with the entry when its record holds data that can be loaded; an entry
// whose record cannot be is dropped (8006).
int inet_cache_find(const char* url, InetCacheEntry** out);
// Lets the record manager drop the URL's data from memory and forgets the
// entry: 0, or 8006 when there is no such entry (0 without a cache).
int inet_cache_drop(const char* url);
// A new entry (texts copied, empty texts give none) of `size` bytes of the
// data (0: the whole block), and its end (the texts go and its record is
// deleted).
InetCacheEntry* inet_entry_new(const char* url, const char* file_name, win::HGLOBAL data, uint32_t size = 0);
void inet_entry_free(InetCacheEntry* entry);
// The order of the cache: negative, 0 or positive.
int inet_url_compare(const char* a, const char* b);
