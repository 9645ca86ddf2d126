// The record cache: hash buckets with overflow chains, the purge list of
// released records and the released records kept past it, purging and the
// memory budget of loads.
//
// With many records cached the 1024 chains grow long (60 entries each at
// 60,000 records), so beside them an open-addressed table maps each cached
// id to its entry: a lookup is one probe, whatever the count. The chains
// stay what the entries are linked by; the table only finds them faster.
#include "store/rmlru.h"

#include <algorithm>

#include "frame/mem32_w.h"
#include "store/rm_internal.h"

namespace {

struct CacheState {
  win::HGLOBAL buckets;
  win::HGLOBAL overflow;
  // Their addresses: the blocks move only when the cache resizes them, and
  // every lookup would otherwise ask the memory manager.
  RmCacheEntry* bucket_base;
  RmCacheEntry* overflow_base;
  uint32_t overflow_used;      // overflow entries ever used
  uint32_t overflow_capacity;  // entries the overflow block holds
  uint16_t free_overflow;      // released overflow entries, linked by chain
  uint16_t oldest;
  uint16_t newest;
  uint32_t listed;
  // Released records past the purge list's limit, oldest first, linked as
  // the list is.
  uint16_t kept_oldest;
  uint16_t kept_newest;
  uint32_t kept;
  int32_t limit = RM_PURGE_LIMIT_DEFAULT;
  // Set by a removal that moved a bucket head's successor into the head.
  uint16_t moved_from;
  uint16_t moved_to;
  RmMediaCache asset;
  RmMediaCache bitmap;
  bool has_asset;
  bool has_bitmap;
  uint32_t used;  // entries holding a record
  // A walk of both lists for discarded blocks that ended with none left on
  // them, and the memory manager's count of discards then: until that count
  // moves or a discarded block joins a list, a walk would find none again.
  bool none_discarded;
  uint32_t discards_seen;
  // The id-to-entry table: a power-of-two count of slots, linear probing,
  // at most half full; none (a zero count) when it could not be made, and
  // the chains are walked instead.
  win::HGLOBAL table;
  struct Probe {
    RecordId id;  // 0 empty
    uint16_t entry;
  } * table_base;
  uint32_t table_slots;
  uint32_t table_shift;  // 32 less the bits of the slot count
  // For each run of 64 entries (entry i in run (i - 1) / 64), a bit for
  // each slot that may have a record there: a walk of one slot's records
  // passes over the runs without its bit. A bit is set when an entry of the
  // slot is made there and cleared by a walk that finds none.
  uint32_t slot_runs[(0x10000 + 63) / 64];
};
CacheState g_cache;

constexpr uint32_t kRun = 64;

uint32_t slot_bit(int slot) {
  return slot > 0 && slot < 32 ? 1u << slot : 0xFFFFFFFFu;
}

void note_slot_at(uint16_t index, RecordId id) {
  g_cache.slot_runs[(index - 1u) / kRun] |= slot_bit(rm_id_slot(id));
}

constexpr uint32_t kTableFirstSlots = 4096;

// Multiplicative hashing, taking the product's top bits: the slot number
// in the id's high half counts as much as the record number.
uint32_t probe_start(RecordId id) {
  return (id * 2654435761u) >> g_cache.table_shift;
}

// The entry a cached id is in (0 none), through the table.
uint16_t table_find(RecordId id) {
  const uint32_t mask = g_cache.table_slots - 1;
  for (uint32_t i = probe_start(id);; i = (i + 1) & mask) {
    const CacheState::Probe& p = g_cache.table_base[i];
    if (p.id == id) return p.entry;
    if (p.id == 0) return 0;
  }
}

// Sets the entry of an id, adding the id when it is not there yet.
void table_set(RecordId id, uint16_t entry) {
  if (!g_cache.table_slots) return;
  const uint32_t mask = g_cache.table_slots - 1;
  for (uint32_t i = probe_start(id);; i = (i + 1) & mask) {
    CacheState::Probe& p = g_cache.table_base[i];
    if (p.id == id || p.id == 0) {
      p.id = id;
      p.entry = entry;
      return;
    }
  }
}

// Takes an id out, moving back the ids after it that probing would no
// longer reach.
void table_erase(RecordId id) {
  if (!g_cache.table_slots) return;
  const uint32_t mask = g_cache.table_slots - 1;
  uint32_t hole = probe_start(id);
  while (g_cache.table_base[hole].id != id) {
    if (g_cache.table_base[hole].id == 0) return;
    hole = (hole + 1) & mask;
  }
  for (uint32_t i = (hole + 1) & mask;; i = (i + 1) & mask) {
    CacheState::Probe& p = g_cache.table_base[i];
    if (p.id == 0) break;
    // p may fill the hole when its start does not lie in (hole, i].
    const uint32_t start = probe_start(p.id);
    if (((i - start) & mask) >= ((i - hole) & mask)) {
      g_cache.table_base[hole] = p;
      hole = i;
    }
  }
  g_cache.table_base[hole] = CacheState::Probe{};
}

void table_drop() {
  mem_free(g_cache.table);
  g_cache.table = nullptr;
  g_cache.table_base = nullptr;
  g_cache.table_slots = 0;
}

RmCacheEntry* entry_at(uint16_t index);

// Makes the table anew with room for twice the entries in use (at least
// `slots` slots) and fills it from the entries; without memory the table is
// dropped and the chains serve alone.
void table_rebuild(uint32_t slots) {
  while (slots < 2 * (g_cache.used + 1)) slots *= 2;
  table_drop();
  g_cache.table = mem_alloc(static_cast<int64_t>(slots) * sizeof(CacheState::Probe), MEM_MOVABLE_ZERO);
  if (!g_cache.table) return;
  g_cache.table_base = static_cast<CacheState::Probe*>(mem_deref(g_cache.table));
  g_cache.table_slots = slots;
  g_cache.table_shift = 32;
  for (uint32_t n = slots; n > 1; n /= 2) --g_cache.table_shift;
  for (uint32_t i = 1; i <= RM_BUCKETS + g_cache.overflow_used; ++i) {
    const RmCacheEntry* e = entry_at(static_cast<uint16_t>(i));
    if (e && e->id) table_set(e->id, static_cast<uint16_t>(i));
  }
}

// Notes a record's new entry, growing the table past half full.
void note_added(RecordId id, uint16_t index) {
  ++g_cache.used;
  note_slot_at(index, id);
  if (g_cache.table_slots && 2 * g_cache.used > g_cache.table_slots) {
    table_rebuild(g_cache.table_slots * 2);
  } else {
    table_set(id, index);
  }
}

// Whether the held, changed and set-aside records take every entry they
// may: the bucket heads and 4000 overflow entries.
bool holding_full() {
  return g_cache.used - g_cache.listed - g_cache.kept >= RM_BUCKETS + RM_OVERFLOW_MAX;
}

void note_removed(RecordId id) {
  --g_cache.used;
  table_erase(id);
}

RmCacheEntry* entry_at(uint16_t index) {
  if (index == 0) return nullptr;
  if (index <= RM_BUCKETS) {
    if (!g_cache.bucket_base) return nullptr;
    return g_cache.bucket_base + (index - 1);
  }
  uint32_t o = index - RM_BUCKETS - 1u;
  if (!g_cache.overflow_base || o >= g_cache.overflow_used) return nullptr;
  return g_cache.overflow_base + o;
}

void clear_entry(RmCacheEntry* e) {
  *e = RmCacheEntry{};
}

bool within_budget();

// Takes an overflow entry off the free list or from the unused ones, growing
// the block by 100 entries up to 4000, and past that, a quarter at a time,
// while the records and the media caches fit the memory budget (released
// records kept while memory allows need entries too); 0 when none can be
// had.
uint16_t take_overflow() {
  if (g_cache.free_overflow) {
    uint16_t i = g_cache.free_overflow;
    RmCacheEntry* e = entry_at(i);
    g_cache.free_overflow = e->chain;
    clear_entry(e);
    return i;
  }
  if (g_cache.overflow_used == g_cache.overflow_capacity) {
    uint32_t cap = g_cache.overflow_capacity + RM_OVERFLOW_STEP;
    if (g_cache.overflow_capacity >= RM_OVERFLOW_MAX) {
      if (g_cache.overflow_capacity >= RM_OVERFLOW_KEPT_MAX || !within_budget()) {
        g_rm_error = RM_ERR_NO_NUMBER;
        return 0;
      }
      cap = std::min(RM_OVERFLOW_KEPT_MAX, g_cache.overflow_capacity + g_cache.overflow_capacity / 4);
    }
    win::HGLOBAL grown =
        mem_realloc(g_cache.overflow, static_cast<int64_t>(cap) * sizeof(RmCacheEntry), MEM_MOVABLE_ZERO);
    if (!grown) {
      g_rm_error = RM_ERR_MEMORY;
      return 0;
    }
    g_cache.overflow = grown;
    g_cache.overflow_base = static_cast<RmCacheEntry*>(mem_deref(grown));
    g_cache.overflow_capacity = cap;
  }
  uint16_t i = static_cast<uint16_t>(RM_BUCKETS + 1 + g_cache.overflow_used);
  ++g_cache.overflow_used;
  clear_entry(entry_at(i));
  return i;
}

void release_overflow(uint16_t index) {
  RmCacheEntry* e = entry_at(index);
  clear_entry(e);
  e->chain = g_cache.free_overflow;
  g_cache.free_overflow = index;
}

// The ends and the count of the list an entry's flags put it on.
struct ListEnds {
  uint16_t* oldest;
  uint16_t* newest;
  uint32_t* count;
};
ListEnds ends_of(uint8_t flags) {
  if (flags & RM_CACHE_KEPT) return {&g_cache.kept_oldest, &g_cache.kept_newest, &g_cache.kept};
  return {&g_cache.oldest, &g_cache.newest, &g_cache.listed};
}

void list_unlink(uint16_t index) {
  RmCacheEntry* e = entry_at(index);
  if (!e || !(e->flags & (RM_CACHE_LISTED | RM_CACHE_KEPT))) return;
  const ListEnds l = ends_of(e->flags);
  if (e->older) {
    entry_at(e->older)->newer = e->newer;
  } else {
    *l.oldest = e->newer;
  }
  if (e->newer) {
    entry_at(e->newer)->older = e->older;
  } else {
    *l.newest = e->older;
  }
  e->newer = e->older = 0;
  e->flags &= static_cast<uint8_t>(~(RM_CACHE_LISTED | RM_CACHE_KEPT));
  --*l.count;
}

// Puts an unlinked entry at the newest end of the purge list or the kept
// list.
void link_newest(uint16_t index, RmCacheEntry* e, uint8_t list_flag) {
  e->flags |= list_flag;
  const ListEnds l = ends_of(e->flags);
  e->older = *l.newest;
  e->newer = 0;
  if (*l.newest) {
    entry_at(*l.newest)->newer = index;
  } else {
    *l.oldest = index;
  }
  *l.newest = index;
  ++*l.count;
}

uint32_t purge_listed(uint32_t count);

// Whether the records and the media caches fit the memory budget.
bool within_budget() {
  uint32_t asset = 0, bitmap = 0;
  rm_media_cache_bytes(&asset, &bitmap);
  return static_cast<uint64_t>(asset) + bitmap + g_rm_record_bytes <= g_mem_budget;
}

uint16_t index_of(const RmCacheEntry* e) {
  if (!e) return 0;
  const RmCacheEntry* b = g_cache.bucket_base;
  if (b && e >= b && e < b + RM_BUCKETS) return static_cast<uint16_t>(e - b + 1);
  if (const RmCacheEntry* o = g_cache.overflow_base) {
    if (e >= o && e < o + g_cache.overflow_used) return static_cast<uint16_t>(RM_BUCKETS + 1 + (e - o));
  }
  return 0;
}

// Frees a listed entry's block and the entry; the index that `follow` names
// is corrected when the removal moved it. Returns the bytes given back.
uint32_t purge_entry(uint16_t index, uint16_t* follow) {
  RmCacheEntry* e = entry_at(index);
  uint32_t size = e->size;
  RecordId id = e->id;
  win::HGLOBAL block = e->block;
  rm_sub_record_bytes(size);
  list_unlink(index);
  e->block = nullptr;
  mem_free(block);
  g_cache.moved_from = g_cache.moved_to = 0;
  rm_cache_remove(id);
  if (follow && *follow && *follow == g_cache.moved_from) *follow = g_cache.moved_to;
  return size;
}

}  // namespace

void rm_block_discardable(RmCacheEntry* e, bool on) {
  if (!e->block) return;
  win::GlobalReAlloc(e->block, 0, win::GMEM_MODIFY | (on ? win::GMEM_DISCARDABLE : 0));
  if (on) {
    e->flags |= RM_CACHE_DISCARDABLE;
  } else {
    e->flags &= static_cast<uint8_t>(~RM_CACHE_DISCARDABLE);
  }
}

uint32_t rm_bucket_of(RecordId id) {
  uint32_t slot = rm_id_slot(id);
  uint32_t number = rm_id_number(id);
  return ((slot - 1u) * 64u + number) % RM_BUCKETS + 1u;
}

int rm_cache_startup() {
  rm_cache_shutdown();
  g_cache.buckets = mem_alloc(RM_BUCKETS * sizeof(RmCacheEntry), MEM_MOVABLE_ZERO);
  g_cache.overflow = mem_alloc(RM_OVERFLOW_STEP * sizeof(RmCacheEntry), MEM_MOVABLE_ZERO);
  if (!g_cache.buckets || !g_cache.overflow) {
    rm_cache_shutdown();
    return 0;
  }
  g_cache.overflow_capacity = RM_OVERFLOW_STEP;
  g_cache.bucket_base = static_cast<RmCacheEntry*>(mem_deref(g_cache.buckets));
  g_cache.overflow_base = static_cast<RmCacheEntry*>(mem_deref(g_cache.overflow));
  table_rebuild(kTableFirstSlots);
  return 1;
}

void rm_cache_shutdown() {
  // Blocks still cached belong to the cache.
  for (uint32_t i = 1; g_cache.buckets && i <= RM_BUCKETS + g_cache.overflow_used; ++i) {
    RmCacheEntry* e = entry_at(static_cast<uint16_t>(i));
    if (e && e->id && e->block) mem_free(e->block);
  }
  mem_free(g_cache.buckets);
  mem_free(g_cache.overflow);
  table_drop();
  RmMediaCache asset = g_cache.asset, bitmap = g_cache.bitmap;
  bool has_asset = g_cache.has_asset, has_bitmap = g_cache.has_bitmap;
  int32_t limit = g_cache.limit;
  g_cache = CacheState{};
  g_cache.asset = asset;
  g_cache.bitmap = bitmap;
  g_cache.has_asset = has_asset;
  g_cache.has_bitmap = has_bitmap;
  g_cache.limit = limit;
  g_rm_record_bytes = 0;
}

uint16_t rm_cache_find(RecordId id, uint16_t* last) {
  if (last) *last = 0;
  if (!g_cache.buckets || id == 0) return 0;
  if (!last && g_cache.table_slots) return table_find(id);
  uint16_t i = static_cast<uint16_t>(rm_bucket_of(id));
  for (;;) {
    RmCacheEntry* e = entry_at(i);
    if (e->id == id) {
      if (last) *last = i;
      return i;
    }
    if (!e->chain) break;
    i = e->chain;
  }
  if (last) *last = i;
  return 0;
}

uint16_t rm_cache_find_with_previous(RecordId id, uint16_t* previous) {
  if (previous) *previous = 0;
  if (!g_cache.buckets || id == 0) return 0;
  uint16_t prev = 0;
  uint16_t i = static_cast<uint16_t>(rm_bucket_of(id));
  while (i) {
    RmCacheEntry* e = entry_at(i);
    if (e->id == id) {
      if (previous) *previous = prev;
      return i;
    }
    prev = i;
    i = e->chain;
  }
  return 0;
}

uint16_t rm_cache_add(RecordId id) {
  if (!g_cache.buckets || id == 0) return 0;
  // Entries past the bucket heads and 4000 overflow entries hold released
  // records only: the held, changed and set-aside ones stay within those.
  if (holding_full()) {
    g_rm_error = RM_ERR_NO_NUMBER;
    return 0;
  }
  for (;;) {
    uint16_t head = static_cast<uint16_t>(rm_bucket_of(id));
    RmCacheEntry* h = entry_at(head);
    if (h->id == 0) {
      clear_entry(h);
      h->id = id;
      note_added(id, head);
      return head;
    }
    uint16_t i = take_overflow();
    if (i) {
      h = entry_at(head);  // the overflow block may have moved
      RmCacheEntry* e = entry_at(i);
      e->id = id;
      e->chain = h->chain;
      h->chain = i;
      note_added(id, i);
      return i;
    }
    // No entry: give up one listed record, a discarded one first.
    if (!rm_purge(1, 0, 1, 0) && !rm_purge(1, 0, 0, 0)) return 0;
  }
}

void rm_cache_remove(RecordId id) {
  uint16_t prev = 0;
  uint16_t i = rm_cache_find_with_previous(id, &prev);
  if (!i) return;
  list_unlink(i);
  note_removed(id);
  RmCacheEntry* e = entry_at(i);
  if (i > RM_BUCKETS) {
    entry_at(prev)->chain = e->chain;
    release_overflow(i);
    return;
  }
  uint16_t s = e->chain;
  if (!s) {
    clear_entry(e);
    return;
  }
  // The successor's whole content moves into the head, keeping its place on
  // the purge list.
  RmCacheEntry* succ = entry_at(s);
  *e = *succ;
  table_set(e->id, i);
  note_slot_at(i, e->id);
  if (e->flags & (RM_CACHE_LISTED | RM_CACHE_KEPT)) {
    const ListEnds l = ends_of(e->flags);
    if (e->older) {
      entry_at(e->older)->newer = i;
    } else {
      *l.oldest = i;
    }
    if (e->newer) {
      entry_at(e->newer)->older = i;
    } else {
      *l.newest = i;
    }
  }
  release_overflow(s);
  g_cache.moved_from = s;
  g_cache.moved_to = i;
}

uint16_t rm_cache_read(RecordId id, RmCacheEntry* copy) {
  uint16_t i = rm_cache_find(id, nullptr);
  if (copy) {
    if (i) {
      *copy = *entry_at(i);
    } else {
      *copy = RmCacheEntry{};
      copy->id = id;
    }
  }
  return i;
}

int rm_cache_write(const RmCacheEntry* copy) {
  if (!copy) return 0;
  uint16_t i = rm_cache_find(copy->id, nullptr);
  if (!i) return 0;
  RmCacheEntry* e = entry_at(i);
  e->block = copy->block;
  constexpr uint8_t kLists = RM_CACHE_LISTED | RM_CACHE_KEPT;
  if (e->flags & kLists) g_cache.none_discarded = false;  // a listed entry may take any block
  e->flags = static_cast<uint8_t>((copy->flags & ~kLists) | (e->flags & kLists));
  e->use = copy->use;
  return 1;
}

RmCacheEntry* rm_cache_entry(uint16_t index) {
  return entry_at(index);
}

void rm_for_each_cached(int slot, RmCacheVisit visit, void* argument) {
  if (!g_cache.buckets || !visit) return;
  auto wanted = [slot](const RmCacheEntry* e) { return e->id && (slot == 0 || rm_id_slot(e->id) == slot); };
  const uint32_t bit = slot_bit(slot);
  // Entries first to last-but-one of a range (the end is read again after
  // every visit, as visits may add entries), by runs.
  auto walk = [&](uint32_t first, auto end) {
    for (uint32_t run = (first - 1) / kRun; run * kRun + 1 < end(); ++run) {
      if (!(g_cache.slot_runs[run] & bit)) continue;
      for (uint32_t i = std::max(first, run * kRun + 1); i <= (run + 1) * kRun && i < end(); ++i) {
        RmCacheEntry* e = entry_at(static_cast<uint16_t>(i));
        if (wanted(e)) visit(static_cast<uint16_t>(i), argument, e);
      }
      if (slot == 0) continue;
      bool holds = false;
      for (uint32_t i = run * kRun + 1; i <= (run + 1) * kRun && !holds; ++i) {
        const RmCacheEntry* e = entry_at(static_cast<uint16_t>(i));
        holds = e && wanted(e);
      }
      if (!holds) g_cache.slot_runs[run] &= ~bit;
    }
  };
  walk(RM_BUCKETS + 1, [] { return RM_BUCKETS + 1 + g_cache.overflow_used; });
  walk(1, [] { return RM_BUCKETS + 1; });
}

void rm_purge_list_add(uint16_t index, RmCacheEntry* entry) {
  if (!entry) entry = entry_at(index);
  if (!entry || (entry->flags & (RM_CACHE_LISTED | RM_CACHE_KEPT))) return;
  if (g_cache.listed > static_cast<uint32_t>(g_cache.limit < 0 ? 0 : g_cache.limit)) {
    // The oldest listed record leaves the list: it stays in memory, kept,
    // while the budget allows, and is purged otherwise.
    RecordId id = entry->id;
    const uint16_t oldest = g_cache.oldest;
    RmCacheEntry* o = entry_at(oldest);
    if (o && o->block && within_budget()) {
      list_unlink(oldest);
      link_newest(oldest, o, RM_CACHE_KEPT);
    } else {
      purge_listed(1);
    }
    index = rm_cache_find(id, nullptr);  // purging may have moved the entry
    if (!index) return;
  }
  entry = entry_at(index);
  link_newest(index, entry, RM_CACHE_LISTED);
  // A block discarded while it was held joins the list as it is.
  if (g_cache.none_discarded && entry->block && mem_is_discarded(entry->block))
    g_cache.none_discarded = false;
  if (entry->block) rm_block_discardable(entry, true);
}

void rm_purge_list_remove(RmCacheEntry* entry) {
  list_unlink(index_of(entry));
}

bool rm_cache_may_hold(const RmCacheEntry* entry) {
  return !(entry->flags & (RM_CACHE_LISTED | RM_CACHE_KEPT)) || !holding_full();
}

namespace {
// Purges along one list from its oldest entry (see rm_purge); true when
// the count or the byte budget was reached.
bool purge_along(uint16_t first, uint32_t count, int slot, int discarded_only, uint32_t* byte_budget,
                 uint32_t* purged) {
  uint16_t i = first;
  while (i) {
    RmCacheEntry* e = entry_at(i);
    uint16_t next = e->newer;
    bool skip =
        !e->block || (slot && rm_id_slot(e->id) != slot) || (discarded_only && !mem_is_discarded(e->block));
    if (!skip) {
      uint32_t size = purge_entry(i, &next);
      ++*purged;
      if (count && *purged >= count) return true;
      if (*byte_budget) {
        if (size >= *byte_budget) return true;
        *byte_budget -= size;
      }
    }
    i = next;
  }
  return false;
}

uint32_t purge_listed(uint32_t count) {
  uint32_t purged = 0, budget = 0;
  purge_along(g_cache.oldest, count, 0, 0, &budget, &purged);
  return purged;
}
}  // namespace

uint32_t rm_purge(uint32_t count, int slot, int discarded_only, uint32_t byte_budget) {
  uint32_t purged = 0;
  // A full cache asks for a discarded block on every record it adds: the
  // answer of the last walk stands while nothing was discarded since.
  const uint32_t discards = discarded_only ? mem_discard_count() : 0;
  if (discarded_only && g_cache.none_discarded && discards == g_cache.discards_seen) return 0;
  const bool stopped = purge_along(g_cache.kept_oldest, count, slot, discarded_only, &byte_budget, &purged) ||
                       purge_along(g_cache.oldest, count, slot, discarded_only, &byte_budget, &purged);
  if (discarded_only && !stopped && slot == 0) {
    g_cache.none_discarded = true;
    g_cache.discards_seen = discards;
  }
  return purged;
}

uint32_t rm_purge_unused() {
  return rm_purge(0, 0, 0, 0);
}
uint32_t rm_purge_discarded() {
  return rm_purge(0, 0, 1, 0);
}

int rm_purge_some() {
  uint32_t n = rm_purge_discarded();
  n += rm_purge(1, 0, 0, 0);
  return n != 0;
}

int rm_purge_record(RecordId id) {
  uint16_t i = rm_cache_find(id, nullptr);
  if (!i) return 0;
  RmCacheEntry* e = entry_at(i);
  if (!(e->flags & (RM_CACHE_LISTED | RM_CACHE_KEPT))) return 0;
  purge_entry(i, nullptr);
  return 1;
}

void rm_set_purge_limit(int32_t n) {
  if (n < 0) n = 0;
  if (n > RM_PURGE_LIMIT_MAX) n = RM_PURGE_LIMIT_MAX;
  g_cache.limit = n;
  while (g_cache.listed > static_cast<uint32_t>(n)) {
    if (!purge_listed(1)) break;
  }
}

int32_t rm_purge_limit() {
  return g_cache.limit;
}
uint32_t rm_purge_count() {
  return g_cache.listed;
}
uint32_t rm_kept_count() {
  return g_cache.kept;
}
uint16_t rm_purge_oldest() {
  return g_cache.oldest;
}
uint16_t rm_purge_newest() {
  return g_cache.newest;
}

uint32_t rm_purgeable_bytes() {
  uint64_t total = 0;
  for (uint16_t i = g_cache.newest; i; i = entry_at(i)->older) total += entry_at(i)->size;
  for (uint16_t i = g_cache.kept_newest; i; i = entry_at(i)->older) total += entry_at(i)->size;
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

uint32_t rm_walk_purge_list(RmPurgeWalk visit, void* argument) {
  uint32_t n = 0;
  for (uint16_t i = g_cache.newest; i;) {
    RmCacheEntry* e = entry_at(i);
    uint16_t older = e->older;
    ++n;
    if (!visit || !visit(i, argument, e)) break;
    i = older;
  }
  return n;
}

void rm_set_media_caches(const RmMediaCache* asset_media, const RmMediaCache* bitmaps) {
  g_cache.has_asset = asset_media != nullptr;
  g_cache.has_bitmap = bitmaps != nullptr;
  g_cache.asset = asset_media ? *asset_media : RmMediaCache{};
  g_cache.bitmap = bitmaps ? *bitmaps : RmMediaCache{};
}

void rm_set_asset_media_cache(const RmMediaCache* asset_media) {
  g_cache.has_asset = asset_media != nullptr;
  g_cache.asset = asset_media ? *asset_media : RmMediaCache{};
}

void rm_media_cache_bytes(uint32_t* asset_media, uint32_t* bitmaps) {
  if (asset_media) *asset_media = g_cache.has_asset && g_cache.asset.bytes ? g_cache.asset.bytes() : 0;
  if (bitmaps) *bitmaps = g_cache.has_bitmap && g_cache.bitmap.bytes ? g_cache.bitmap.bytes() : 0;
}

void rm_budget_for_load(uint32_t size) {
  uint32_t asset = 0, bitmap = 0;
  rm_media_cache_bytes(&asset, &bitmap);
  int64_t excess = static_cast<int64_t>(asset) + bitmap + size + static_cast<int64_t>(g_rm_record_bytes) -
                   static_cast<int64_t>(g_mem_budget);
  if (excess <= 0) return;
  auto clamp32 = [](int64_t v) { return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
  rm_count(RM_STAT_BUDGET_EXCEEDED);
  rm_count(RM_STAT_EXCESS_BYTES, clamp32(excess));
  uint64_t before = g_rm_record_bytes;
  uint32_t budget = clamp32(excess / 2);
  rm_purge(0, 0, 0, budget ? budget : 1);
  uint64_t purged = before - g_rm_record_bytes;
  rm_count(RM_STAT_BYTES_PURGED, clamp32(static_cast<int64_t>(purged)));
  excess -= static_cast<int64_t>(purged);
  if (excess <= 0) return;
  rm_count(RM_STAT_STILL_EXCEEDED);
  rm_count(RM_STAT_REMAINING_EXCESS, clamp32(excess));
  // The cache whose oldest item is older gives up the rest; an empty cache
  // counts as holding the newest item.
  auto oldest = [](bool has, const RmMediaCache& c) -> uint32_t {
    if (!has || !c.oldest_time || !c.bytes || c.bytes() == 0) return 0xFFFFFFFFu;
    return c.oldest_time();
  };
  uint32_t asset_time = oldest(g_cache.has_asset, g_cache.asset);
  uint32_t bitmap_time = oldest(g_cache.has_bitmap, g_cache.bitmap);
  bool use_asset = asset_time < bitmap_time;
  const RmMediaCache& c = use_asset ? g_cache.asset : g_cache.bitmap;
  bool has = use_asset ? g_cache.has_asset : g_cache.has_bitmap;
  if (!has || !c.free_bytes) return;
  uint32_t items = 0;
  uint32_t freed = c.free_bytes(clamp32(excess), &items);
  rm_count(use_asset ? RM_STAT_ASSET_PURGES : RM_STAT_BITMAP_PURGES, items);
  rm_count(use_asset ? RM_STAT_ASSET_BYTES : RM_STAT_BITMAP_BYTES, freed);
}

win::HGLOBAL rm_alloc_for_load(uint32_t size) {
  for (;;) {
    win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE);
    if (h) return h;
    if (!rm_purge(1, 0, 0, 0)) break;
    rm_count(RM_STAT_LAST_RESORT);
  }
  rm_count(RM_STAT_ALLOC_FAILED);
  g_rm_error = RM_ERR_MEMORY;
  return nullptr;
}

void rm_drop_slot_records(int slot, bool keep_held_or_changed) {
  struct Arg {
    bool keep;
  } arg{keep_held_or_changed};
  rm_for_each_cached(
      slot,
      [](uint16_t index, void* a, RmCacheEntry* e) {
        bool keep = static_cast<Arg*>(a)->keep;
        if (keep && (e->use > 0 || (e->flags & RM_CACHE_CHANGED))) return;
        list_unlink(index);
        win::HGLOBAL block = e->block;
        rm_sub_record_bytes(e->size);
        RecordId id = e->id;
        mem_free(block);
        rm_cache_remove(id);
      },
      &arg);
}
