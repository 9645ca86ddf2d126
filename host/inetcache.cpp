// The download cache over the scratch record file of slot 22.
#include "host/inetcache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/mem32_w.h"

namespace {

// Keeps downloaded data in a scratch record file and finds it again by URL. An entry is made
// around a memory block, and adding it moves the data into a record and the entry into a sorted
// list, which then owns it. Lookup, adding and dropping go through open_cache, which carries out a
// postponed start. The list must stay sorted by inet_url_compare, since the searches are binary.
constexpr int kNotCached = 8006;

struct Cache {
  bool ready = false;
  bool deferred = false;                 // opens on first use
  std::vector<InetCacheEntry*> entries;  // sorted by inet_url_compare
};
Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}
// The cache as its users see it: a deferred start happens now, once.
Cache& open_cache() {
  // One attempt only: if the start fails, the cache stays closed until a start is requested again.
  Cache& c = cache();
  if (!c.ready && c.deferred) {
    c.deferred = false;
    inet_cache_start();
  }
  return c;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Where the part compared without case ends: after "scheme://host" (or
// after "scheme:" when no "//" follows).
size_t folded_length(const char* s) {
  const char* colon = std::strchr(s, ':');
  if (!colon) return 0;
  const char* p = colon + 1;
  if (p[0] == '/' && p[1] == '/') {
    p += 2;
    while (*p && *p != '/' && *p != '\\' && *p != '?' && *p != '#') ++p;
  }
  return size_t(p - s);
}

// Does not open the cache, so callers go through open_cache first.
std::vector<InetCacheEntry*>::iterator find(const char* url) {
  auto& e = cache().entries;
  auto it = std::lower_bound(e.begin(), e.end(), url, [](const InetCacheEntry* x, const char* u) {
    return inet_url_compare(x->url.c_str(), u) < 0;
  });
  return it != e.end() && inet_url_compare((*it)->url.c_str(), url) == 0 ? it : e.end();
}

}  // namespace

int inet_url_compare(const char* a, const char* b) {
  const size_t fa = folded_length(a), fb = folded_length(b);
  const size_t n = std::min(fa, fb);
  for (size_t i = 0; i < n; ++i) {
    const char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return (unsigned char)x < (unsigned char)y ? -1 : 1;
  }
  if (fa != fb) return fa < fb ? -1 : 1;
  const int r = std::strcmp(a + fa, b + fb);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// On success the entry owns the block; on null it is still the caller's.
InetCacheEntry* inet_entry_new(const char* url, const char* file_name, win::HGLOBAL data, uint32_t size) {
  auto* e = new (std::nothrow) InetCacheEntry{};
  if (!e) return nullptr;
  e->data = data;
  // A size of 0 or beyond the block means the whole block: for 4096 bytes, 1000 stays 1000, but 0
  // and 5000 become 4096.
  e->size = data && (size == 0 || size > mem_get_size(data)) ? mem_get_size(data) : size;
  e->url = url ? url : "";
  e->file_name = file_name ? file_name : "";
  e->created = win::GetTickCount();
  rm_ctx_reset(&e->record);
  return e;
}

// Does not touch the list, so a listed entry has to be taken out by the caller.
void inet_entry_free(InetCacheEntry* entry) {
  if (!entry) return;
  if (entry->record.active) rm_ctx_delete_record(&entry->record);
  if (entry->data) mem_free(entry->data);
  delete entry;
}

// Returns 1 on success and 0 on failure, the reverse of the error codes used by the other calls.
int inet_cache_start() {
  inet_cache_stop();
  cache().deferred = false;
  RecordFileOpen open{};
  open.path = nullptr;
  open.slot = INET_CACHE_SLOT;
  open.flags = 19;
  open.check_arg = 0x20202020u;  // four spaces
  if (rm_open_file(&open) != 0) return 0;
  cache().ready = true;
  return 1;
}

void inet_cache_start_on_first_use() {
  inet_cache_stop();
  cache().deferred = true;
}

void inet_cache_stop() {
  Cache& c = cache();
  c.deferred = false;
  // Must come before the file is closed, because freeing an entry deletes its record.
  for (InetCacheEntry* e : c.entries) inet_entry_free(e);
  std::vector<InetCacheEntry*>().swap(c.entries);
  if (c.ready) rm_close_file(INET_CACHE_SLOT);
  c.ready = false;
}

// On failure the entry remains the caller's to free.
int inet_cache_add(InetCacheEntry* entry) {
  Cache& c = open_cache();
  if (!c.ready) return kNotCached;
  if (!entry || !entry->data) return RM_ERR_BAD_ARGUMENT;
  if (int e = rm_ctx_new(&entry->record, INET_CACHE_SLOT, INET_CACHE_RECORD_TYPE)) return e;
  if (int e = rm_ctx_put_record(&entry->record, entry->data, entry->size)) {
    rm_ctx_reset(&entry->record);
    return e;
  }
  // Cleared so that inet_entry_free does not free the block a second time.
  entry->data = win::HGLOBAL();  // the record manager's now
  auto& list = c.entries;
  try {
    // An equal URL goes in after the existing one, so a lookup still finds the earlier entry.
    list.insert(std::upper_bound(list.begin(), list.end(), entry,
                                 [](const InetCacheEntry* a, const InetCacheEntry* b) {
                                   return inet_url_compare(a->url.c_str(), b->url.c_str()) < 0;
                                 }),
                entry);
  } catch (const std::bad_alloc&) {
    rm_ctx_delete_record(&entry->record);
    rm_ctx_reset(&entry->record);
    return RM_ERR_MEMORY;
  }
  return 0;
}

// The entry handed out still belongs to the cache and is valid only until it is dropped or the
// cache stops.
int inet_cache_find(const char* url, InetCacheEntry** out) {
  if (out) *out = nullptr;
  if (!url || !open_cache().ready) return kNotCached;
  auto it = find(url);
  if (it == cache().entries.end()) return kNotCached;
  InetCacheEntry* e = *it;
  // A listed entry counts as cached only if its record still loads; otherwise it is removed and
  // reported as not cached.
  const bool loads = rm_record_size(e->record.id, 1) > 0 && rm_ctx_get_record(&e->record);
  if (loads) {
    rm_ctx_release_record(&e->record, 0);
    if (out) *out = e;
    return 0;
  }
  cache().entries.erase(it);
  inet_entry_free(e);
  return kNotCached;
}

// A cache that is not open counts as success, while a null or unlisted URL gives kNotCached.
int inet_cache_drop(const char* url) {
  if (!open_cache().ready) return 0;
  if (!url) return kNotCached;
  auto it = find(url);
  if (it == cache().entries.end()) return kNotCached;
  InetCacheEntry* e = *it;
  rm_ctx_release_record(&e->record, 1);
  cache().entries.erase(it);
  inet_entry_free(e);
  return 0;
}
