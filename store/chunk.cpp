// Chunk lists: creating lists, cutting data into chunk records, reading them
// back as one block, copying, deleting, checksumming and fetching ahead.
#include "store/chunk.h"

#include <algorithm>
#include <cstring>

#include "frame/fs_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/rmlru.h"

namespace {

// The first record number a chunk may take: record 1 is the file's index.
constexpr uint32_t CHUNK_FIRST_NUMBER = 2;

// Element 1 of a list is the owner word, whose high half is the file slot. For a null or empty
// list the owner reads as 0, so the slot is 0 and chunk_put refuses it.
int chunk_slot(ChunkList list) {
  return static_cast<int>(chunk_list_owner(list) >> 16);
}

bool in_list(ChunkList list, int chunk) {
  return chunk >= 1 && chunk <= chunk_list_count(list);
}

// Writes element `index`, first filling any elements between the present
// end and it with 0 (chunks without a record).
bool put_element(ChunkList list, int index, int32_t value) {
  // With only the owner present, putting chunk 3 means index 4: elements 2 and 3 are first filled
  // with 0, then 4 is written. If a put fails midway, the zeros already added just read as chunks
  // without a record.
  for (int i = set_entry_count(list) + 1; i < index; ++i) {
    if (!set32_put(list, i, 0)) return false;
  }
  return set32_put(list, index, value) != 0;
}

}  // namespace

ChunkList chunk_list_new(int slot) {
  ChunkList list = set_create();
  // Slot 3 becomes 0x00030000, with the low half left 0. The shift is done unsigned so that a
  // large slot cannot overflow a signed int.
  if (list && !set32_put(list, 1, static_cast<int32_t>(static_cast<uint32_t>(slot) << 16))) {
    set_free(list);
    return nullptr;
  }
  return list;
}

uint32_t chunk_list_owner(ChunkList list) {
  return list && set_entry_count(list) >= 1 ? static_cast<uint32_t>(set32_get(list, 1)) : 0;
}

// The slot in the high half takes part in every record id built from this list, so after a change
// of slot the same stored numbers name records of the other slot.
void chunk_list_set_owner(ChunkList list, uint32_t value) {
  if (list) set32_put(list, 1, static_cast<int32_t>(value));
}

void chunk_list_free(ChunkList list) {
  if (list) set_free(list);
}

int chunk_list_count(ChunkList list) {
  int n = set_entry_count(list);
  // The owner element is not a chunk. Chunks whose element is 0 are counted, so a caller has to
  // test each record id's number.
  return n > 1 ? n - 1 : 0;
}

uint32_t chunk_list_data_size(ChunkList list) {
  return list ? set32_data_size(list) : 0;
}

RecordId chunk_record_id(ChunkList list, int chunk) {
  if (!in_list(list, chunk)) return 0;
  // chunk_put stores numbers sign-extended: record 0x9000 sits in the element as 0xFFFF9000, and
  // the mask brings 0x9000 back. Without it the high bits would spill into the id.
  return rm_make_id(chunk_slot(list), static_cast<uint32_t>(set32_get(list, chunk + 1)) & 0xFFFFu);
}

// Gives 0 both for a chunk without a record and for an empty record; chunk_record_id tells the two
// apart.
uint32_t chunk_record_size(ChunkList list, int chunk) {
  RecordId id = chunk_record_id(list, chunk);
  return rm_id_number(id) ? rm_record_size(id, 1) : 0;
}

uint32_t chunk_list_total_size(ChunkList list, int memory) {
  uint32_t total = 0;
  for (int k = 1, n = chunk_list_count(list); k <= n; ++k) {
    RecordId id = chunk_record_id(list, k);
    if (rm_id_number(id)) total += rm_record_size(id, memory ? 1 : 0);
  }
  return total;
}

// A block got here stays held until chunk_release is called for the same chunk.
win::HGLOBAL chunk_get_record(ChunkList list, int chunk) {
  RecordId id = chunk_record_id(list, chunk);
  if (!rm_id_number(id)) {
    g_rm_error = RM_ERR_MISSING;
    return nullptr;
  }
  return rm_get_record(id);
}

void chunk_release(ChunkList list, int chunk) {
  RecordId id = chunk_record_id(list, chunk);
  if (rm_id_number(id)) rm_release_record(id, 0);
}

void chunk_release_discard(ChunkList list, int chunk) {
  RecordId id = chunk_record_id(list, chunk);
  if (!rm_id_number(id)) return;
  // The hold has to go first, since a record that is still held does not leave the cache.
  rm_release_record(id, 0);
  rm_purge_record(id);
}

win::HGLOBAL chunk_take_record(ChunkList list, int chunk, uint32_t* size, int16_t* type) {
  // Both outputs are preset, so every failure below leaves size 0 and RM_TYPE_ANY; the real values
  // are written only once the block has been taken.
  if (size) *size = 0;
  if (type) *type = RM_TYPE_ANY;
  RecordId id = chunk_record_id(list, chunk);
  if (!rm_id_number(id)) {
    g_rm_error = RM_ERR_MISSING;
    return nullptr;
  }
  // Size and type are read before the take, while the directory still describes the record in its
  // place.
  RecordInfo info{};
  if (!rm_record_info(id, &info)) {
    g_rm_error = RM_ERR_MISSING;
    return nullptr;
  }
  // Held first, so that a record another part of the store holds is
  // copied, not taken from it.
  win::HGLOBAL block = rm_get_record(id) ? rm_take_record(id) : nullptr;
  if (!block) return nullptr;
  if (size) *size = info.memory_size;
  if (type) *type = info.type;
  return block;
}

// Returns 0 or an error code. On failure the block still belongs to the caller, who must free it;
// on success it must not be freed. A chunk that already has a record keeps its number and has its
// contents replaced.
int chunk_put(ChunkList list, int chunk, int16_t type, win::HGLOBAL block, uint32_t size) {
  int slot = chunk_slot(list);
  if (!list || chunk < 1 || slot < 1 || slot > RM_SLOT_COUNT) return RM_ERR_BAD_ARGUMENT;
  if (chunk > CHUNK_MAX_COUNT) return RM_ERR_MEMORY;  // the list cannot grow to name it
  RecordId id = chunk_record_id(list, chunk);
  if (!rm_id_number(id)) {
    uint16_t number = rm_free_record_number(rm_make_id(slot, CHUNK_FIRST_NUMBER));
    if (!number) return RM_ERR_NO_NUMBER;
    // The list is grown before the record is written, so running out of memory here cannot leave a
    // record in the file that no list names.
    if (!put_element(list, chunk + 1, static_cast<int16_t>(number))) return RM_ERR_MEMORY;
    id = rm_make_id(slot, number);
    if (rm_put_record(id, type, block, size) != 0) {
      int error = g_rm_error ? g_rm_error : RM_ERR_MEMORY;
      // The number is taken back out, so the list does not name a record that was never stored.
      // The chunk then counts as one without a record, and a later put picks a new number.
      set32_put(list, chunk + 1, 0);
      return error;
    }
    return 0;
  }
  if (rm_put_record(id, type, block, size) != 0) return g_rm_error ? g_rm_error : RM_ERR_MEMORY;
  return 0;
}

void chunk_list_delete_records(ChunkList list) {
  for (int k = 1, n = chunk_list_count(list); k <= n; ++k) {
    RecordId id = chunk_record_id(list, k);
    // A record that something holds is left to its holder: a damaged list
    // can name one the file keeps (its index or a page), and deleting it
    // would free the block in use.
    if (rm_id_number(id) && !rm_record_held(id)) rm_delete_record(id);
  }
  if (list) {
    // The owner lives in the set being emptied, so it is saved and put back. The list stays usable
    // for the same slot, with no chunks.
    uint32_t owner = chunk_list_owner(list);
    set_remove_all(list);
    set32_put(list, 1, static_cast<int32_t>(owner));
  }
}

// Only cached copies go: the list keeps its numbers, and the records can be read again from the
// file.
void chunk_list_purge(ChunkList list) {
  for (int k = 1, n = chunk_list_count(list); k <= n; ++k) {
    RecordId id = chunk_record_id(list, k);
    if (rm_id_number(id)) rm_purge_record(id);
  }
}

win::HGLOBAL chunk_list_read_all(ChunkList list, int first, uint32_t* length) {
  if (length) *length = 0;
  int n = chunk_list_count(list);
  if (n == 0) return nullptr;
  if (first < 1) first = 1;
  // Summed in 64 bits so that the sizes of many chunks cannot wrap round and slip under the limit
  // below.
  uint64_t total = 0;
  for (int k = first; k <= n; ++k) total += chunk_record_size(list, k);
  if (total > 0x7FFFFFFFu) {
    g_rm_error = RM_ERR_MEMORY;
    return nullptr;
  }
  win::HGLOBAL out = mem_alloc(static_cast<uint32_t>(total), MEM_MOVABLE);
  if (!out) {
    g_rm_error = RM_ERR_MEMORY;
    return nullptr;
  }
  uint32_t copied = 0;
  for (int k = first; k <= n; ++k) {
    RecordId id = chunk_record_id(list, k);
    if (!rm_id_number(id)) continue;
    win::HGLOBAL record = rm_get_record(id);
    if (!record) {
      // One unreadable chunk fails the whole read; no partial block is returned. Chunks without a
      // record are merely skipped.
      mem_free(out);
      return nullptr;
    }
    // The size is read again under the hold: a record smaller than the sum
    // foresaw is copied as it is, a larger one only as far as the block goes.
    uint32_t size = std::min(rm_record_size(id, 1), static_cast<uint32_t>(total) - copied);
    if (size) {
      std::memcpy(static_cast<uint8_t*>(mem_lock(out)) + copied, mem_lock(record), size);
      mem_unlock(record);
      mem_unlock(out);
    }
    copied += size;
    rm_release_record(id, 0);
  }
  // Records that turned out smaller leave unused room at the end, so the block is cut to the bytes
  // really copied, and `length` reports the same figure.
  if (copied != total) mem_set_size(out, copied, MEM_MOVABLE);
  if (length) *length = copied;
  return out;
}

ChunkList chunk_list_from_data(int slot, int16_t type, win::HGLOBAL data, uint32_t start, uint32_t end,
                               uint32_t chunk_size, int first) {
  // A chunk size of 0 is refused when there are bytes to cut, because the loop below would never
  // advance. With start equal to end it is accepted and gives a list without chunks.
  if (!data || end < start || end > mem_get_size(data) || (chunk_size == 0 && end > start) || first < 1) {
    g_rm_error = RM_ERR_BAD_ARGUMENT;
    return nullptr;
  }
  ChunkList list = chunk_list_new(slot);
  if (!list) {
    g_rm_error = RM_ERR_MEMORY;
    return nullptr;
  }
  const auto* bytes = static_cast<const uint8_t*>(mem_lock(data));
  uint32_t at = start;
  int chunk = first;
  int error = 0;
  while (at < end) {
    // Ten bytes cut by 4 give chunks of 4, 4 and 2 bytes, numbered from `first`; chunks before
    // `first` become elements of 0. The caller's `data` is only read and stays the caller's.
    uint32_t n = std::min(end - at, chunk_size);
    win::HGLOBAL block = mem_new_copy(bytes + at, n);
    if (!block) {
      error = RM_ERR_MEMORY;
      break;
    }
    error = chunk_put(list, chunk, type, block, n);
    if (error) {
      mem_free(block);
      break;
    }
    // Each piece leaves the cache once stored, so a large block is not held in memory a second
    // time as records.
    chunk_release_discard(list, chunk);
    at += n;
    ++chunk;
  }
  mem_unlock(data);
  if (error) {
    // Records already written go before the list, which is the only thing that knows their
    // numbers. The error is kept in a local and set last, so the cleanup cannot replace it.
    chunk_list_delete_records(list);
    chunk_list_free(list);
    g_rm_error = error;
    return nullptr;
  }
  return list;
}

int chunk_list_copy(ChunkList list, int target_slot, ChunkList* out) {
  if (out) *out = nullptr;
  KeySet probe = set_create();
  if (!probe) return RM_ERR_MEMORY;
  set_free(probe);
  ChunkList copy = chunk_list_new(target_slot);
  if (!copy) return RM_ERR_MEMORY;
  int error = 0;
  for (int k = 1, n = chunk_list_count(list); k <= n && !error; ++k) {
    // Chunks keep their positions: with records at 1 and 3, the copy gets a 0 at 2. Trailing
    // chunks without a record are not carried over, so the copy can be shorter.
    if (!rm_id_number(chunk_record_id(list, k))) continue;
    uint32_t size = 0;
    int16_t type = RM_TYPE_ANY;
    win::HGLOBAL block = chunk_take_record(list, k, &size, &type);
    if (!block) {
      error = g_rm_error ? g_rm_error : RM_ERR_MEMORY;
      break;
    }
    error = chunk_put(copy, k, type, block, size);
    if (error) {
      mem_free(block);
      break;
    }
    chunk_release_discard(copy, k);
    // Taking gave back the hold on the source: it leaves the cache unless
    // another holds it (a damaged list can name a record the store holds).
    if (const RecordId source = chunk_record_id(list, k); rm_id_number(source)) rm_purge_record(source);
  }
  if (error) {
    chunk_list_delete_records(copy);
    chunk_list_free(copy);
    return error;
  }
  if (out) {
    *out = copy;
  } else {
    chunk_list_free(copy);
  }
  return 0;
}

uint32_t chunk_list_checksum(ChunkList list) {
  uint32_t sum = 0;
  for (int k = 1, n = chunk_list_count(list); k <= n; ++k) {
    RecordId id = chunk_record_id(list, k);
    if (!rm_id_number(id)) continue;
    win::HGLOBAL record = rm_get_record(id);
    if (!record) continue;
    uint32_t size = rm_record_size(id, 1);
    if (size > 4) {
      const auto* p = static_cast<const uint8_t*>(mem_lock(record));
      // The last one to four bytes of each record stay out of the sum: size 8 adds one word, size
      // 9 two, size 4 none. The sum wraps at 32 bits, and a record that cannot be read adds
      // nothing.
      for (uint32_t w = 0, words = (size - 1) / 4; w < words; ++w) sum += le_get32(p + 4 * w);
      mem_unlock(record);
    }
    rm_release_record(id, 0);
  }
  return sum;
}

namespace {

// Walks chunks first .. last from the first one not in memory, joining
// chunks whose bytes follow each other in the file into runs, and hands
// each run to `ask`. Returns 1 when every chunk had a directory entry;
// `stop_early` ends the walk at the first run that `ask` answers 0 for.
template <typename Ask>
int walk_runs(ChunkList list, int first, int last, bool stop_early, Ask ask) {
  int n = chunk_list_count(list);
  if (first < 1) first = 1;
  if (last > n) last = n;
  int k = first;
  for (; k <= last; ++k) {
    RecordId id = chunk_record_id(list, k);
    uint16_t index = rm_id_number(id) ? rm_cache_find(id, nullptr) : 0;
    RmCacheEntry* e = index ? rm_cache_entry(index) : nullptr;
    // Only the leading chunks found in memory are skipped. Once one is missing, or its block was
    // discarded, later chunks join the runs even if cached. When all are in memory, `ask` is not
    // called and the result is 1.
    if (!e || !e->block || mem_is_discarded(e->block)) break;
  }
  FsFile file = rm_file_handle(chunk_slot(list));
  uint32_t run_start = 0, run_end = 0;
  bool have_run = false;
  for (; k <= last; ++k) {
    RecordInfo info{};
    RecordId id = chunk_record_id(list, k);
    if (!rm_id_number(id) || !rm_record_info(id, &info)) {
      // The run gathered so far is still handed over before giving up, so a prefetch covers the
      // chunks ahead of the missing entry.
      if (have_run) ask(file, run_start, run_end - run_start);
      return 0;
    }
    // A chunk at 1000 of 200 bytes followed by one at 1200 of 300 makes a single run from 1000 to
    // 1500. A gap, or a chunk lying earlier in the file, starts a new run.
    if (have_run && info.position == run_end) {
      run_end += info.stored_size;
      continue;
    }
    if (have_run && !ask(file, run_start, run_end - run_start) && stop_early) return 0;
    run_start = info.position;
    run_end = info.position + info.stored_size;
    have_run = true;
  }
  // The loop hands over a run only when the next one begins, so the last is still pending here.
  if (have_run && !ask(file, run_start, run_end - run_start) && stop_early) return 0;
  return 1;
}

}  // namespace

int chunk_list_prefetch(ChunkList list, int first, int last) {
  return walk_runs(list, first, last, false, [](FsFile file, uint32_t offset, uint32_t length) {
    // Each run overwrites the error, so after the walk it tells about the last run asked for. The
    // return value tells only whether each chunk walked had a directory entry.
    g_rm_error = fs_prefetch_range(file, offset, length);
    return 1;
  });
}

int chunk_list_available(ChunkList list, int first, int last) {
  return walk_runs(list, first, last, true, [](FsFile file, uint32_t offset, uint32_t length) {
    return fs_range_available(file, offset, length) ? 1 : 0;
  });
}

ChunkList chunk_list_from_stored(const uint8_t* data, uint32_t length, uint32_t owner, int* error) {
  *error = 0;
  if (!data || length < 8) {
    *error = RM_ERR_DAMAGED;
    return nullptr;
  }
  // The stored form is a 16-bit count, then elements of 4 bytes from offset 4, so element i lies
  // at 4 * i. The count includes the owner element: a count of 3 needs 16 bytes and describes two
  // chunks.
  int count = le_get16s(data);
  uint32_t slot = owner >> 16;
  // The test for a count below 1 comes first, so a negative one never reaches the unsigned size
  // calculation.
  if (count < 1 || count > SET32_MAX_KEYS || 4u + 4u * static_cast<uint32_t>(count) > length || slot < 1 ||
      slot > RM_SLOT_COUNT) {
    *error = RM_ERR_DAMAGED;
    return nullptr;
  }
  ChunkList list = set_create();
  if (!list || !set32_reserve(list, count)) {
    if (list) set_free(list);
    *error = RM_ERR_MEMORY;
    return nullptr;
  }
  for (int i = 1; i <= count; ++i) {
    // The stored first element is ignored in favour of the caller's `owner`, which ties the list
    // to the slot its file has now.
    if (!set32_put(list, i, i == 1 ? static_cast<int32_t>(owner) : le_get32s(data + 4 * i))) {
      set_free(list);
      *error = RM_ERR_MEMORY;
      return nullptr;
    }
  }
  return list;
}
