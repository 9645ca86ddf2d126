// The GDI object cache: a sorted table of device bitmaps with their sizes
// and last use, evicting the least recently used entry when full.
#include "frame/cache.h"

#include <algorithm>
#include <cstring>

#include "frame/mem32_w.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

using win::HDC;
using win::HGDIOBJ;

struct CacheState {
  CacheEntry* table = nullptr;
  int16_t capacity = 0;
  int16_t used = 0;
  bool made = false;
  uint32_t total = 0;
};
CacheState g_cache;

bool less_than(const CacheEntry& e, int32_t key, int16_t sub) {
  return e.key < key || (e.key == key && e.sub_index < sub);
}

// A halving search: the entry's index when found, else where it belongs.
int lookup(int32_t key, int16_t sub, bool* found) {
  int lo = 0;
  int hi = g_cache.used;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (less_than(g_cache.table[mid], key, sub))
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < g_cache.used && g_cache.table[lo].key == key && g_cache.table[lo].sub_index == sub;
  return lo;
}

void delete_objects(const CacheEntry& e, const CacheEntry* keep = nullptr) {
  // Objects that a replacing record holds again are not the old entry's to
  // delete.
  auto kept = [keep](HGDIOBJ o) { return keep && (o == keep->first || o == keep->second); };
  if (e.first && !kept(e.first)) win::DeleteObject(e.first);
  if (e.second && !kept(e.second)) win::DeleteObject(e.second);
}

void remove_at(int index) {
  CacheEntry& e = g_cache.table[index];
  delete_objects(e);
  g_cache.total -= std::min(g_cache.total, e.size);
  std::memmove(&g_cache.table[index], &g_cache.table[index + 1],
               sizeof(CacheEntry) * static_cast<size_t>(g_cache.used - index - 1));
  --g_cache.used;
}

bool selectable(HDC dc, HGDIOBJ object) {
  HGDIOBJ before = win::SelectObject(dc, object);
  if (!before) return false;
  win::SelectObject(dc, before);
  return true;
}

// Drops the entries whose objects can no longer be selected; the bytes freed.
uint32_t drop_invalid() {
  if (g_cache.used == 0) return 0;
  HDC screen = win::GetDC(win::HWND{});
  HDC dc = win::CreateCompatibleDC(screen);
  win::ReleaseDC(win::HWND{}, screen);
  uint32_t freed = 0;
  for (int i = g_cache.used - 1; i >= 0; --i) {
    const CacheEntry& e = g_cache.table[i];
    if (!selectable(dc, e.first) || (e.second && !selectable(dc, e.second))) {
      freed += e.size;
      remove_at(i);
    }
  }
  win::DeleteDC(dc);
  return freed;
}

int least_recent() {
  int best = -1;
  for (int i = 0; i < g_cache.used; ++i) {
    if (best < 0 || g_cache.table[i].last_use < g_cache.table[best].last_use) best = i;
  }
  return best;
}

void make_room(int n) {
  drop_invalid();
  int limit = std::max(0, g_cache.capacity - n);
  while (g_cache.used > limit) remove_at(least_recent());
}

// What the bitmap really holds in memory, so that sizes and trimming count
// what an entry costs (a monochrome mask is not kept at 1 bit a pixel).
uint32_t bitmap_bytes(HGDIOBJ object) {
  if (!object || win::GetObjectType(object) != win::OBJ_BITMAP) return 0;
  return win::bitmap_memory_size(object);
}

}  // namespace

int cache_init(int capacity) {
  if (g_cache.made) cache_shutdown();
  if (capacity <= 0) return 1;
  capacity = std::min(capacity, 0x7FFF);
  void* table = mem_alloc_locked(sizeof(CacheEntry) * static_cast<uint32_t>(capacity), MEM_MOVABLE_ZERO);
  if (!table) return 0;
  g_cache.table = static_cast<CacheEntry*>(table);
  g_cache.capacity = static_cast<int16_t>(capacity);
  g_cache.used = 0;
  g_cache.total = 0;
  g_cache.made = true;
  return 1;
}

int cache_exists() {
  return g_cache.made ? 1 : 0;
}

int cache_clear() {
  if (!g_cache.made) return 0;
  int any = g_cache.used > 0 ? 1 : 0;
  for (int i = 0; i < g_cache.used; ++i) delete_objects(g_cache.table[i]);
  g_cache.used = 0;
  g_cache.total = 0;
  return any;
}

void cache_shutdown() {
  if (!g_cache.made) return;
  cache_clear();
  mem_free_locked(g_cache.table);
  g_cache = CacheState{};
}

uint32_t cache_entry_size(const CacheEntry* record) {
  if (!record) return 0;
  return bitmap_bytes(record->first) + bitmap_bytes(record->second);
}

int cache_put(int /*unused*/, int32_t key, const CacheEntry* record) {
  if (!g_cache.made || !record || !record->first) return 0;
  bool found = false;
  int index = lookup(key, record->sub_index, &found);
  if (found) {
    CacheEntry& old = g_cache.table[index];
    delete_objects(old, record);
    g_cache.total -= std::min(g_cache.total, old.size);
  } else {
    if (g_cache.used >= g_cache.capacity) {
      make_room(1);
      index = lookup(key, record->sub_index, &found);
    }
    std::memmove(&g_cache.table[index + 1], &g_cache.table[index],
                 sizeof(CacheEntry) * static_cast<size_t>(g_cache.used - index));
    ++g_cache.used;
  }
  CacheEntry& slot = g_cache.table[index];
  slot = *record;
  slot.key = key;
  slot.size = cache_entry_size(record);
  slot.last_use = win::GetTickCount();
  slot.previous_first = HGDIOBJ{};
  slot.previous_second = HGDIOBJ{};
  g_cache.total += slot.size;
  return 1;
}

int cache_get(int32_t key, int16_t sub_index, HDC first_dc, HDC second_dc, CacheEntry* out) {
  if (!g_cache.made) return 0;
  bool found = false;
  int index = lookup(key, sub_index, &found);
  if (!found) return 0;
  CacheEntry& e = g_cache.table[index];
  HGDIOBJ before_first = win::SelectObject(first_dc, e.first);
  if (!before_first) return 0;
  HGDIOBJ before_second{};
  if (e.second) {
    before_second = win::SelectObject(second_dc, e.second);
    if (!before_second) {
      win::SelectObject(first_dc, before_first);
      return 0;
    }
  }
  e.last_use = win::GetTickCount();
  if (out) {
    *out = e;
    out->previous_first = before_first;
    out->previous_second = before_second;
  }
  return 1;
}

void cache_restore_selection(const CacheEntry* record, HDC first_dc, HDC second_dc) {
  if (!record) return;
  if (record->previous_first) win::SelectObject(first_dc, record->previous_first);
  if (record->second && record->previous_second) win::SelectObject(second_dc, record->previous_second);
}

void cache_remove_key(int32_t key) {
  if (!g_cache.made) return;
  for (int i = g_cache.used - 1; i >= 0; --i) {
    if (g_cache.table[i].key == key) remove_at(i);
  }
}

void cache_release(int32_t key) {
  if (!g_cache.made) return;
  bool found = false;
  int index = lookup(key, 0, &found);
  if (found) {
    remove_at(index);
    return;
  }
  int first = lookup(key, INT16_MIN, &found);
  if (first >= g_cache.used || g_cache.table[first].key != key) return;
  // The entry becomes (key, 0); a negative sub-index moves it past the
  // others below 0 so that the table stays sorted.
  g_cache.table[first].sub_index = 0;
  int end = first + 1;
  while (end < g_cache.used && g_cache.table[end].key == key && g_cache.table[end].sub_index < 0) ++end;
  std::rotate(&g_cache.table[first], &g_cache.table[first + 1], &g_cache.table[end]);
}

uint32_t cache_oldest_use() {
  int i = g_cache.made ? least_recent() : -1;
  return i < 0 ? 0xFFFFFFFFu : g_cache.table[i].last_use;
}

uint32_t cache_trim(uint32_t bytes) {
  if (!g_cache.made) return 0;
  uint32_t freed = drop_invalid();
  if (bytes == 0) return freed;
  while (freed < bytes && g_cache.used > 0) {
    int i = least_recent();
    freed += g_cache.table[i].size;
    remove_at(i);
  }
  return freed;
}

int cache_count() {
  return g_cache.used;
}

int cache_capacity() {
  return g_cache.capacity;
}

uint32_t cache_total_size() {
  return g_cache.total;
}

const CacheEntry* cache_entry_at(int index) {
  if (!g_cache.made || index < 0 || index >= g_cache.used) return nullptr;
  return &g_cache.table[index];
}
