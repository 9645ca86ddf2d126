// The record manager's start-up and shut-down and its record operations:
// getting, releasing, taking, putting and deleting records by RecordId.
#include "store/record.h"

#include <algorithm>
#include <cstring>

#include "frame/compress.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "store/rm_internal.h"

// The sum of the sizes counted for cached records. Each amount added must equal the entry's
// c->size, because that field is what is subtracted when the entry goes.
uint64_t g_rm_record_bytes = 0;

void rm_sub_record_bytes(uint32_t n) {
  // Stops at 0 rather than wrapping to a huge total.
  g_rm_record_bytes = n > g_rm_record_bytes ? 0 : g_rm_record_bytes - n;
}

namespace {

// Deflate expands at most about 1032 to 1: a packed record claiming more is
// damaged, and is refused before its memory is asked for.
bool plausible_expansion(uint32_t stored, uint32_t memory) {
  // Worked in 64 bits so the product cannot overflow. Ten stored bytes may claim at most 10 * 1032
  // + 1024 = 11344 bytes of memory.
  return static_cast<uint64_t>(memory) <= static_cast<uint64_t>(stored) * 1032u + 1024u;
}

// Reads, unpacks and converts a record's stored bytes into a new block of
// its memory size; none and the last error on failure.
win::HGLOBAL load_record(RmSlot* s, const RecordInfo& e) {
  if (e.packing != 1 && e.packing != 2) {
    g_rm_error = RM_ERR_DAMAGED;
    return nullptr;
  }
  // Packing 1 is stored plain, so the file must hold at least memory_size bytes. Extra stored
  // bytes are allowed and are not read.
  if (e.packing == 1 && e.memory_size > e.stored_size) {
    g_rm_error = RM_ERR_DAMAGED;
    return nullptr;
  }
  if (e.packing == 2 && !plausible_expansion(e.stored_size, e.memory_size)) {
    g_rm_error = RM_ERR_DAMAGED;
    return nullptr;
  }
  const uint32_t read_size = e.packing == 1 ? e.memory_size : e.stored_size;
  rm_budget_for_load(e.memory_size);
  win::HGLOBAL block = rm_alloc_for_load(read_size);
  if (!block) return nullptr;
  // An empty plain record needs no file at all and yields an empty block.
  if (read_size) {
    if (!s->has_file) {
      mem_free(block);
      g_rm_error = RM_ERR_READ;
      return nullptr;
    }
    uint32_t got = 0;
    int r = rmf_read(s->file, e.position, mem_lock(block), read_size, &got);
    mem_unlock(block);
    rm_count(RM_STAT_READS);
    rm_count(RM_STAT_BYTES_READ, got);
    // A short read counts as a failure even when the read call reports none, so a partly filled
    // block is never handed out.
    if (r == 0 && got != read_size) r = RM_ERR_READ;
    if (r != 0) {
      mem_free(block);
      g_rm_error = r;
      return nullptr;
    }
  }
  // Unpacking needs both blocks at once. The packed one is freed before the result is tested,
  // which leaves only the output block to clean up on failure.
  if (e.packing == 2) {
    win::HGLOBAL out = rm_alloc_for_load(e.memory_size);
    if (!out) {
      mem_free(block);
      return nullptr;
    }
    int r = unpack_expand(UNPACK_METHOD_DEFLATE, mem_lock(block), read_size, mem_lock(out), e.memory_size);
    mem_unlock(block);
    mem_unlock(out);
    mem_free(block);
    if (r != 0) {
      mem_free(out);
      g_rm_error = r;
      return nullptr;
    }
    block = out;
  }
  // Conversion follows unpacking because it works on the full memory_size bytes, not on the packed
  // form.
  if (e.byte_order == 2) {
    SwapRecord rec{e.type, block, e.memory_size, s->number};
    int r = swap_convert_record(&rec, 1);
    if (r != 0) {
      mem_free(block);
      g_rm_error = r;
      return nullptr;
    }
  }
  return block;
}

bool is_number_ok(RecordId id) {
  return rm_id_number(id) != 0;
}

// Deleting a record that does not exist succeeds. The cached block is freed whatever its use
// count, so callers must have finished with the handle.
int delete_record(RmSlot* s, RecordId id) {
  if (s->packaged_dir && rm_dir_lookup(s, rm_id_number(id))) return rm_fail(RM_ERR_PACKAGED_DIRECTORY);
  uint16_t index = rm_cache_find(id, nullptr);
  if (index) {
    RmCacheEntry* c = rm_cache_entry(index);
    // The size and the block are read from the entry before rm_cache_remove drops it.
    rm_sub_record_bytes(c->size);
    win::HGLOBAL block = c->block;
    mem_free(block);
    rm_cache_remove(id);
  }
  RecordInfo* e = rm_dir_find(s, rm_id_number(id));
  if (!e) return 0;
  // Space of the committed state stays in use until the next commit.
  if (e->stored_size && e->position && ((e->flags & RM_ENTRY_CHANGED) || (s->flags & RM_SLOT_UNPROTECTED)) &&
      rm_slot_writable(s)) {
    // This space is not part of the committed state, or the slot does not protect that state, so
    // it can be reused at once.
    rm_add_hole(s->number, e->position, e->stored_size);
  } else if (e->stored_size && e->position && rm_slot_writable(s) && !(s->flags & RM_SLOT_PACKAGED_OUTPUT)) {
    rm_free_after_commit(s, e->position, e->stored_size, true);
  }
  rm_dir_remove(s, rm_id_number(id));
  s->flags |= RM_SLOT_CHANGED;
  return 0;
}

}  // namespace

int rm_startup() {
  for (auto& s : g_rm_slots) s = RmSlot{};
  rm_stats_reset();
  g_rm_record_bytes = 0;
  g_rm_error = 0;
  return rm_cache_startup();
}

void rm_shutdown() {
  // Slots count from 1. The files are closed while the cache still exists.
  for (int slot = 1; slot <= RM_SLOT_COUNT; ++slot) {
    if (rm_open_slot(slot)) rm_close_file(slot);
  }
  rm_cache_shutdown();
}

// ---- Getting ----

win::HGLOBAL rm_ctx_get_record(const RecordRequest* request) {
  // Each successful get adds one hold, which the caller gives back with rm_release_record. A
  // usable cached block is returned directly; otherwise the record is loaded and enters the cache
  // with a use count of 1.
  rm_count(RM_STAT_GET_CALLS);
  g_rm_error = 0;
  if (!request) return nullptr;
  const RecordId id = request->id;
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s || !is_number_ok(id)) {
    g_rm_error = RM_ERR_BAD_ARGUMENT;
    return nullptr;
  }
  // A cached record is there without a look in the directory: deleting a
  // record drops it from the cache.
  uint16_t index = rm_cache_find(id, nullptr);
  const RecordInfo* found = index ? nullptr : rm_dir_lookup(s, rm_id_number(id));
  if (!index && !found) {
    rm_count(RM_STAT_NO_SUCH_RECORD);
    g_rm_error = RM_ERR_MISSING;
    return nullptr;
  }
  if (index) {
    RmCacheEntry* c = rm_cache_entry(index);
    // Asked before the entry is touched, so a refusal leaves it on the purge list as it was.
    if (!rm_cache_may_hold(c)) {
      g_rm_error = RM_ERR_MEMORY;
      return nullptr;
    }
    rm_purge_list_remove(c);
    // Only a block the cache let be discarded can have been.
    const bool discardable = (c->flags & RM_CACHE_DISCARDABLE) != 0;
    if (c->block && !(discardable && mem_is_discarded(c->block))) {
      rm_count(RM_STAT_FROM_CACHE);
      // A held block must not be discarded under its user, so the mark is lifted before the handle
      // goes out.
      if (discardable) rm_block_discardable(c, false);
      // The count stops at 0xFFFF; wrapping to 0 would make a held block look unused.
      if (c->use < 0xFFFF) ++c->use;
      return c->block;
    }
    // Here the block has been discarded. If it is still held, or had changes, reading the file
    // again would silently replace what its users expect, so the get fails instead.
    if (c->block && (c->use > 0 || (c->flags & RM_CACHE_CHANGED))) {
      g_rm_error = RM_ERR_READ;
      return nullptr;
    }
    // A discarded block, or file space merely set aside: load it afresh.
    if (c->block) rm_count(RM_STAT_RELOADED);
    // The old entry is dropped completely, so a reload takes the same path below as a first load.
    rm_sub_record_bytes(c->size);
    win::HGLOBAL old = c->block;
    mem_free(old);
    rm_cache_remove(id);
  } else {
    rm_count(RM_STAT_NOT_CACHED);
  }
  if (!found) found = rm_dir_lookup(s, rm_id_number(id));
  if (!found) {
    rm_count(RM_STAT_NO_SUCH_RECORD);
    g_rm_error = RM_ERR_MISSING;
    return nullptr;
  }
  RecordInfo e = *found;  // loading may purge, which leaves the directory alone
  win::HGLOBAL block = load_record(s, e);
  if (!block) return nullptr;
  // The entry is added only after the load succeeded, so a failed read leaves no entry without a
  // block.
  index = rm_cache_add(id);
  if (!index) {
    mem_free(block);
    g_rm_error = RM_ERR_MEMORY;
    return nullptr;
  }
  RmCacheEntry* c = rm_cache_entry(index);
  c->block = block;
  c->use = 1;
  c->flags = 0;
  c->size = e.memory_size;
  g_rm_record_bytes += e.memory_size;
  return block;
}

win::HGLOBAL rm_get_record(RecordId id) {
  RecordRequest r{1, RM_TYPE_ANY, id};
  return rm_ctx_get_record(&r);
}

void rm_ctx_release_record(const RecordRequest* request, int all) {
  if (request) rm_release_record(request->id, all);
}

// Gives back one hold, or all of them when all is set. The block stays cached and counted after
// the last release; releasing a record that is not cached or not held does nothing.
void rm_release_record(RecordId id, int all) {
  g_rm_error = 0;
  uint16_t index = rm_cache_find(id, nullptr);
  if (!index) return;
  RmCacheEntry* c = rm_cache_entry(index);
  if (c->use == 0) return;
  c->use = all ? 0 : static_cast<uint16_t>(c->use - 1);
  // A changed block stays off the purge list, since purging it would lose contents that a reload
  // could not bring back.
  if (c->use == 0 && c->block && !(c->flags & (RM_CACHE_CHANGED | RM_CACHE_SET_ASIDE)))
    rm_purge_list_add(index, c);
}

// Hands the caller a block of its own and uses up one hold. If the record is already held, that
// existing hold is the one consumed; otherwise one is taken first through rm_get_record.
win::HGLOBAL rm_take_record(RecordId id) {
  g_rm_error = 0;
  uint16_t index = rm_cache_find(id, nullptr);
  RmCacheEntry* c = index ? rm_cache_entry(index) : nullptr;
  if (!c || c->use == 0 || !c->block) {
    if (!rm_get_record(id)) return nullptr;
    index = rm_cache_find(id, nullptr);
    c = rm_cache_entry(index);
  }
  // A sole, unchanged hold lets the block itself leave the cache, and the next get loads the
  // record again. With two holds the caller gets a copy and one hold remains on the original.
  if (c->use == 1 && !(c->flags & RM_CACHE_CHANGED)) {
    win::HGLOBAL block = c->block;
    rm_sub_record_bytes(c->size);
    rm_cache_remove(id);
    // Outside the cache nothing would reload a discarded block, so the mark is cleared.
    mem_set_discardable(block, 0);
    return block;
  }
  // Copied before the release, because releasing the last hold may put the original up for
  // purging.
  win::HGLOBAL copy = mem_dup(c->block);
  rm_release_record(id, 0);
  if (!copy) g_rm_error = RM_ERR_MEMORY;
  return copy;
}

// ---- Putting ----

int rm_ctx_put_record(const RecordRequest* request, win::HGLOBAL block, uint32_t size) {
  // On success the cache owns the block and the record is held, so the caller must release it. On
  // failure the earlier cache state is put back and the block still belongs to the caller.
  g_rm_error = 0;
  if (!request) return rm_fail(RM_ERR_BAD_ARGUMENT);
  const RecordId id = request->id;
  // Putting no block means deleting the record.
  if (!block) return rm_ctx_delete_record(request);
  if (mem_is_discarded(block)) return 0;
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s || !is_number_ok(id)) return rm_fail(RM_ERR_BAD_ARGUMENT);
  // The block may be larger than size, but not smaller; size is what the directory records.
  if (mem_get_size(block) < size) return rm_fail(RM_ERR_BAD_ARGUMENT);
  const int slot = s->number;

  // 2. The cache takes the block.
  uint16_t index = rm_cache_find(id, nullptr);
  bool new_cache_entry = false;
  // What the entry held before, kept for undoing. For a new entry these stay zero, so the later
  // subtraction of old_size changes nothing.
  win::HGLOBAL old_block = nullptr;
  uint32_t old_size = 0;
  uint16_t old_use = 0;
  uint8_t old_flags = 0;
  if (index) {
    RmCacheEntry* c = rm_cache_entry(index);
    if (!rm_cache_may_hold(c)) return rm_fail(RM_ERR_MEMORY);
    rm_purge_list_remove(c);
    old_block = c->block;
    old_size = c->size;
    old_use = c->use;
    old_flags = c->flags;
    // Existing holds are kept: a count of 3 stays 3, and a count of 0 becomes 1.
    if (c->use == 0) c->use = 1;
    c->block = block;
  } else {
    index = rm_cache_add(id);
    if (!index) return rm_fail(RM_ERR_MEMORY);
    RmCacheEntry* c = rm_cache_entry(index);
    c->block = block;
    c->use = 1;
    c->flags = 0;
    c->size = 0;
    new_cache_entry = true;
  }

  // 3. The directory entry and the record's place.
  bool new_entry = false;
  RecordInfo* e = rm_dir_find(s, rm_id_number(id));
  int r = 0;
  if (!e) {
    e = rm_dir_insert(s, rm_id_number(id), request->type, &r);
    new_entry = e != nullptr;
  } else if (e->type == RM_TYPE_ANY && request->type != RM_TYPE_ANY) {
    // An entry made without a type, as rm_reserve_record does, takes its type from the first typed
    // put. A type already set is not altered by a put.
    e->type = request->type;
    e->format = swap_format_tag(request->type);
  }
  if (e) {
    RecordInfo saved = *e;
    // Written now (through the slot) the record goes packed when that is smaller.
    bool now = rm_slot_writable(s) && (s->flags & RM_SLOT_WRITE_THROUGH) && !(e->flags & RM_ENTRY_AT_COMMIT);
    win::HGLOBAL to_write = block;
    uint32_t write_size = size;
    uint16_t packing = 1;
    win::HGLOBAL packed = nullptr;
    // Type 37, the data page of store/node.h, is packed only in the slot numbered RM_SLOT_COUNT. A
    // one-byte record is left out because it cannot shrink.
    if (now && swap_type_is_convertible(e->type) && (e->type != 37 || slot == RM_SLOT_COUNT) && size > 1) {
      // One byte less than the record, so packing succeeds only if it saves something: 100 bytes
      // must fit in 99. Apart from -1, a failure just leaves the record to be written plain.
      uint32_t capacity = size - 1;
      packed = mem_alloc(capacity, MEM_MOVABLE);
      if (!packed) {
        r = RM_ERR_MEMORY;
      } else {
        int z = unpack_compress(UNPACK_METHOD_DEFLATE, mem_lock(block), size, mem_lock(packed), &capacity);
        mem_unlock(block);
        mem_unlock(packed);
        if (z == 0) {
          to_write = packed;
          write_size = capacity;
          packing = 2;
        } else if (z == -1) {
          r = RM_ERR_MEMORY;
        }
      }
    }
    if (r == 0) r = rm_allocate_space(slot, to_write, write_size, RM_PLACE_PUT, e);
    // The packed copy served only the write; the cache keeps the unpacked block.
    mem_free(packed);
    if (r == 0) {
      e = rm_dir_find(s, rm_id_number(id));
      // memory_size is the unpacked length that load_record allocates. For 1000 bytes packed to
      // 400, it is 1000 with packing 2, while 400 is the length passed for writing.
      e->memory_size = size;
      e->packing = packing;
      e->byte_order = 1;
      // A record written now keeps no changed mark; one that was not keeps it.
    } else if (!new_entry) {
      *e = saved;
    }
  }
  if (r != 0 || !e) {
    // An insert can fail without giving a reason in r, so the last error is used, and RM_ERR_TYPE
    // if there is none.
    if (r == 0) r = g_rm_error ? g_rm_error : RM_ERR_TYPE;
    if (new_entry) rm_dir_remove(s, rm_id_number(id));
    index = rm_cache_find(id, nullptr);
    if (new_cache_entry) {
      rm_cache_remove(id);
    } else if (index) {
      RmCacheEntry* c = rm_cache_entry(index);
      // c->size needs no restoring, as it is changed only after success.
      c->block = old_block;
      c->use = old_use;
      c->flags = old_flags;
      // The entry was taken off the purge list above, so an unused one goes back.
      if (old_use == 0 && old_block && !(old_flags & RM_CACHE_CHANGED)) rm_purge_list_add(index, c);
    }
    return rm_fail(r);
  }
  // Freed only now that nothing can fail any more. A caller may put back the very handle it got,
  // after editing it in place, and that one must survive.
  if (old_block && old_block != block) mem_free(old_block);

  // 4. The record bytes and the slot.
  index = rm_cache_find(id, nullptr);
  RmCacheEntry* c = rm_cache_entry(index);
  if (c->use == 0) c->use = 1;
  mem_set_discardable(block, 0);
  rm_sub_record_bytes(old_size);
  // For packaged output the stored size is counted. The same figure goes into c->size, so a later
  // subtraction matches this addition.
  uint32_t counted = (s->flags & RM_SLOT_PACKAGED_OUTPUT) ? e->stored_size : size;
  c->size = counted;
  g_rm_record_bytes += counted;
  s->flags |= RM_SLOT_CHANGED;
  g_rm_error = 0;
  return 0;
}

int rm_put_record(RecordId id, int16_t type, win::HGLOBAL block, uint32_t size) {
  RecordRequest r{1, type, id};
  return rm_ctx_put_record(&r, block, size);
}

// ---- Deleting and the rest ----

int rm_ctx_delete_record(const RecordRequest* request) {
  g_rm_error = 0;
  if (!request) return rm_fail(RM_ERR_BAD_ARGUMENT);
  RmSlot* s = rm_open_slot(rm_id_slot(request->id));
  if (!s || !is_number_ok(request->id)) return rm_fail(RM_ERR_BAD_ARGUMENT);
  return delete_record(s, request->id);
}

int rm_delete_record(RecordId id) {
  RecordRequest r{1, RM_TYPE_ANY, id};
  return rm_ctx_delete_record(&r);
}

// Answers 0 both for an empty record and for a missing one; rm_record_info tells them apart.
uint32_t rm_record_size(RecordId id, int memory) {
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s) return 0;
  const RecordInfo* e = rm_dir_lookup(s, rm_id_number(id));
  if (!e) return 0;
  return memory ? e->memory_size : e->stored_size;
}

int rm_record_info(RecordId id, RecordInfo* out) {
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s) return 0;
  const RecordInfo* e = rm_dir_lookup(s, rm_id_number(id));
  if (!e) return 0;
  // A null out makes the call a plain test for existence.
  if (out) *out = *e;
  return 1;
}

// Finds the first free number at or above the one in id, without claiming it. Answers 0 when there
// is none.
uint16_t rm_free_record_number(RecordId id) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s) {
    g_rm_error = RM_ERR_MEMORY;
    return 0;
  }
  // A packaged directory takes no new records. The last error stays 0 here, and rm_ctx_new turns
  // that into RM_ERR_NO_NUMBER.
  if (s->packaged_dir) return 0;
  uint32_t number = std::max<uint32_t>(rm_id_number(id), 1);
  bool found = false;
  uint32_t i = rm_dir_search(s, number, &found);
  if (found) {
    // The directory is sorted without repeats, so entry j lies in the run
    // of taken numbers from entry i exactly when its number is
    // number + (j - i): the run's end is searched by halves, since chunks
    // of a long sound are numbered one after the other from one start.
    const RecordInfo* dir = rm_dir_view(s);
    // Entry in_run is known to lie in the run and entry past is known not to. With numbers 5, 6,
    // 7, 10 and a search from 5, mid 2 fits (7 - 5 = 2), mid 3 does not (10 - 5 = 5), and the
    // answer is 5 + 2 + 1 = 8.
    uint32_t in_run = i, past = s->dir_count;
    while (past - in_run > 1) {
      const uint32_t mid = in_run + (past - in_run) / 2;
      if (dir[mid].number - number == mid - i)
        in_run = mid;
      else
        past = mid;
    }
    number += in_run - i + 1;
  }
  // A run that reaches 0xFFFF gives 0x10000, which the 32-bit number can still show.
  if (number > 0xFFFF) {
    g_rm_error = RM_ERR_NO_NUMBER;
    return 0;
  }
  return static_cast<uint16_t>(number);
}

uint16_t rm_new_record(RecordId id, int16_t type) {
  uint16_t number = rm_free_record_number(id);
  if (!number) return 0;
  // Putting an empty block is what claims the number in the directory.
  win::HGLOBAL empty = mem_alloc(0, MEM_MOVABLE_ZERO);
  if (!empty) {
    g_rm_error = RM_ERR_MEMORY;
    return 0;
  }
  RecordId nid = rm_make_id(rm_id_slot(id), number);
  if (rm_put_record(nid, type, empty, 0) != 0) {
    // A failed put leaves the block with its caller, so it is freed here.
    mem_free(empty);
    return 0;
  }
  // The put left the record held; a new record is handed back by number only, with no hold to give
  // up.
  rm_release_record(nid, 0);
  return number;
}

// Sets file space aside without caching a block. Unlike the put calls, it answers 1 for success
// and 0 for failure.
int rm_reserve_record(RecordId id, uint32_t size) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s || !is_number_ok(id)) {
    g_rm_error = RM_ERR_BAD_ARGUMENT;
    return 0;
  }
  int r = 0;
  RecordInfo* e = rm_dir_find(s, rm_id_number(id));
  bool new_entry = false;
  if (!e) {
    e = rm_dir_insert(s, rm_id_number(id), RM_TYPE_ANY, &r);
    new_entry = e != nullptr;
  }
  if (!e) return 0;
  r = rm_allocate_space(s->number, nullptr, size, RM_PLACE_SET_ASIDE, e);
  if (r != 0) {
    // Only an entry made by this call is removed; one that existed before stays.
    if (new_entry) rm_dir_remove(s, rm_id_number(id));
    return 0;
  }
  s->flags |= RM_SLOT_CHANGED;
  return 1;
}

// Tests only that the stored bytes can be read in full; they are neither unpacked nor converted. A
// block present in the cache counts as readable without touching the file.
int rm_check_record(RecordId id) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s) {
    g_rm_error = RM_ERR_BAD_ARGUMENT;
    return 0;
  }
  const RecordInfo* e = rm_dir_lookup(s, rm_id_number(id));
  if (!e) {
    g_rm_error = RM_ERR_MISSING;
    return 0;
  }
  uint16_t index = rm_cache_find(id, nullptr);
  if (index) {
    RmCacheEntry* c = rm_cache_entry(index);
    if (c->block && !mem_is_discarded(c->block)) return 1;
  }
  if (e->stored_size == 0) return 1;
  win::HGLOBAL probe = mem_alloc(e->stored_size, MEM_MOVABLE);
  if (!probe) {
    g_rm_error = RM_ERR_MEMORY;
    return 0;
  }
  uint32_t got = 0;
  int r = s->has_file ? rmf_read(s->file, e->position, mem_lock(probe), e->stored_size, &got) : RM_ERR_READ;
  mem_unlock(probe);
  mem_free(probe);
  if (r == 0 && got != e->stored_size) r = RM_ERR_READ;
  g_rm_error = r;
  return r == 0 ? 1 : 0;
}

// Returns the block only while someone holds it, and adds no hold of its own.
win::HGLOBAL rm_cached_block(const RecordRequest* request) {
  if (!request) return nullptr;
  uint16_t index = rm_cache_find(request->id, nullptr);
  if (!index) return nullptr;
  RmCacheEntry* c = rm_cache_entry(index);
  return c->use > 0 ? c->block : nullptr;
}

bool rm_record_held(RecordId id) {
  const RecordRequest request{1, RM_TYPE_ANY, id};
  return rm_cached_block(&request) != nullptr;
}

int rm_replace_block(RecordId id, win::HGLOBAL block) {
  uint16_t index = rm_cache_find(id, nullptr);
  if (!index || !block) return 0;
  RmCacheEntry* c = rm_cache_entry(index);
  // Only a sole holder may exchange the block, since another holder would keep using the old
  // handle. Just the handle changes: the old block is not freed and the counted size stays.
  if (c->use != 1) return 0;
  c->block = block;
  return 1;
}

int rm_set_write_at_commit(RecordId id, int flag) {
  RmSlot* s = rm_open_slot(rm_id_slot(id));
  if (!s) return 0;
  RecordInfo* e = rm_dir_find(s, rm_id_number(id));
  if (!e) return 0;
  if (flag) {
    e->flags &= static_cast<uint16_t>(~RM_ENTRY_AT_COMMIT);
  } else {
    e->flags |= RM_ENTRY_AT_COMMIT;
  }
  return 1;
}

int rm_set_record_type(const RecordRequest* request, uint16_t format_tag) {
  g_rm_error = 0;
  if (!request) return rm_fail(RM_ERR_BAD_ARGUMENT);
  int16_t type = request->type;
  if (!(type == -1 || type == -2 || type == -3 || swap_type_is_convertible(type)))
    return rm_fail(RM_ERR_TYPE);
  RmSlot* s = rm_open_slot(rm_id_slot(request->id));
  if (!s) return rm_fail(RM_ERR_BAD_ARGUMENT);
  RecordInfo* e = rm_dir_find(s, rm_id_number(request->id));
  if (!e) return rm_fail(RM_ERR_TYPE);
  e->type = type;
  // The tag is taken only with 4 as its top hex digit and a nonzero low byte: 0x4012 is stored,
  // while 0x4000 and 0x5012 leave the format as it was.
  if ((format_tag & 0xF000) == 0x4000 && (format_tag & 0xFF) != 0) e->format = format_tag;
  s->flags |= RM_SLOT_CHANGED;
  return 0;
}

uint32_t rm_record_bytes() {
  // Totals beyond 32 bits are reported as 0xFFFFFFFF, not cut to their low bits.
  return g_rm_record_bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(g_rm_record_bytes);
}

// ---- Requests ----

void rm_ctx_reset(RecordRequest* request) {
  if (request) *request = RecordRequest{};
}

void rm_ctx_init(RecordRequest* request, int16_t active, RecordId id, int16_t type) {
  if (request) *request = RecordRequest{active, type, id};
}

// Only fills in the request and does not look for the record; a missing one shows up at the first
// get.
int rm_ctx_open(RecordRequest* request, int16_t active, RecordId id, int16_t type) {
  rm_ctx_init(request, active, id, type);
  return 0;
}

int rm_ctx_open_any(RecordRequest* request, int16_t active, RecordId id) {
  return rm_ctx_open(request, active, id, RM_TYPE_ANY);
}

int rm_ctx_new(RecordRequest* request, int slot, int16_t type) {
  // The search starts at 2, so number 1 is never given out here. The number is not claimed until
  // something is put, and a second call before that can return the same one.
  uint16_t number = rm_free_record_number(rm_make_id(slot, 2));
  if (!number) {
    if (g_rm_error == 0) g_rm_error = RM_ERR_NO_NUMBER;
    return g_rm_error;
  }
  rm_ctx_init(request, 1, rm_make_id(slot, number), type);
  return 0;
}

void rm_ctx_close(RecordRequest* request) {
  // Clears the request only; holds on the record must be released separately.
  rm_ctx_reset(request);
}
