// The record file header and directory: their stored layouts, reading them
// at open (every version, either byte order, packaged directories), and the
// sorted in-memory directory with its search, insertion and removal.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "frame/swapfile.h"
#include "store/rm_internal.h"

namespace {

// Offsets of the stored header.
enum : uint32_t {
  H_VERSION = 0,
  H_END = 4,
  H_DATA = 8,
  H_DIR_SIZE = 12,
  H_DIR_COUNT = 16,
  H_DIR_POS = 20,
  H_FREE = 24,
  H_USED = 28,
  H_ZERO = 32,
  H_KEPT1 = 34,
  H_FLAGS = 54,
  H_ORDER = 56,
  H_KEPT2 = 57,
};
// These checks tie the offsets to RmHeader: kept1 fills bytes 34 to 53 and kept2 the 17 bytes from
// 57, 74 in all. A resized field stops the build instead of shifting stored bytes.
static_assert(H_KEPT2 + 17 == RM_HEADER_SIZE);
static_assert(sizeof(RmHeader::kept1) == H_FLAGS - H_KEPT1);
static_assert(sizeof(RmHeader::kept2) == RM_HEADER_SIZE - H_KEPT2);

// Offsets of a stored version-5 directory entry.
enum : uint32_t {
  E_NUMBER = 0,
  E_TYPE = 4,
  E_FORMAT = 6,
  E_STORED = 8,
  E_MEMORY = 12,
  E_PACKING = 16,
  E_ORDER = 18,
  E_ZERO8 = 19,
  E_ZERO32 = 20,
  E_POSITION = 24,
  E_FLAGS = 28,
};
static_assert(E_FLAGS + 2 == RM_DIR_ENTRY_SIZE);

// The slot takes the new handle and entry count only on success, so a failure leaves both as they
// were. The block may move, so a directory pointer taken earlier must be fetched again afterwards.
bool grow_dir_block(RmSlot* s, uint32_t entries) {
  uint64_t bytes = static_cast<uint64_t>(entries) * sizeof(RecordInfo);
  if (bytes > 0xFFFFFFFFull) return false;
  win::HGLOBAL h = s->dir ? mem_realloc(s->dir, static_cast<int64_t>(bytes), MEM_MOVABLE_ZERO)
                          : mem_alloc(static_cast<uint32_t>(bytes), MEM_MOVABLE_ZERO);
  if (!h) return false;
  s->dir = h;
  s->dir_block_entries = entries;
  return true;
}

// Types are signed but stored here in one byte: 253 to 255 stand for -3 to -1, so 254 gives -2,
// while 0 to 252 stay as they are.
int16_t packaged_type(uint8_t b) {
  if (b >= 253) return static_cast<int16_t>(static_cast<int>(b) - 256);
  return b;
}

// Reads `count` stored entries of `entry_size` bytes at `position` and turns
// them into version-5 entries in the slot's directory.
int read_entries(RmSlot* s, uint32_t version, uint32_t position, uint32_t count, uint32_t entry_size,
                 bool other_order, uint32_t physical) {
  uint64_t bytes = static_cast<uint64_t>(count) * entry_size;
  if (bytes > 0xFFFFFFFFull) return RM_ERR_DAMAGED;
  win::HGLOBAL raw_block = mem_alloc(static_cast<uint32_t>(bytes), MEM_MOVABLE);
  if (!raw_block) return RM_ERR_MEMORY;
  auto* raw = static_cast<uint8_t*>(mem_lock(raw_block));
  uint32_t got = 0;
  int r = rmf_read(s->file, position, raw, static_cast<uint32_t>(bytes), &got);
  if (r == 0 && got != bytes) r = RM_ERR_DAMAGED;
  // A packaged directory ends with an extra entry that holds only the end of the last record, so
  // three stored entries describe two records.
  uint32_t entries = s->packaged_dir ? (count ? count - 1 : 0) : count;
  // Room for at least one entry is asked for, so that an empty directory still has a block.
  if (r == 0 && !grow_dir_block(s, entries ? entries : 1)) r = RM_ERR_MEMORY;
  if (r != 0) {
    mem_free_locked(raw);
    return r;
  }
  // The pointer is taken after the block has grown. Going through rm_dir_entries also marks
  // everything as touched, so the first commit compares the whole directory.
  RecordInfo* dir = rm_dir_entries(s);
  const uint32_t data_start = static_cast<uint32_t>(s->header_position) - RM_HEADER_GAP;
  // The swap runs over all stored entries before any is decoded, because a packaged entry also
  // reads the position of the one after it, the closing one included.
  if (other_order) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* p = raw + static_cast<size_t>(i) * entry_size;
      if (s->packaged_dir) {
        swapfile_packaged_entry(p);
      } else if (version == 5) {
        swapfile_dir_entry(p);
      } else {
        swapfile_old_entry(p, version);
      }
    }
  }
  for (uint32_t i = 0; i < entries && r == 0; ++i) {
    uint8_t* p = raw + static_cast<size_t>(i) * entry_size;
    RecordInfo e{};
    if (s->packaged_dir) {
      // Entry i describes record i + 1; the next entry's position ends it.
      uint32_t pos = le_get32(p);
      uint32_t next_pos = le_get32(p + entry_size);
      // Positions must not fall, or the subtraction below would wrap. Positions 100, 160, 160 give
      // record 1 sixty bytes and record 2 none.
      if (pos > 0x7FFFFFFFu || pos > physical || next_pos < pos || next_pos > physical) {
        r = RM_ERR_DAMAGED;
        break;
      }
      e.number = i + 1;
      e.position = pos;
      e.stored_size = next_pos - pos;
      e.memory_size = e.stored_size ? le_get32(p + 4) : 0;
      e.type = packaged_type(p[8]);
      e.format = SWAP_FORMAT_CONVERTIBLE;
      e.packing = (p[9] & 1) ? 2 : 1;
      e.byte_order = (p[9] & 2) ? 1 : 2;
      // The stored position of an empty record is really where the next one starts, so it is
      // dropped.
      if (e.stored_size == 0) e.position = 0;
    } else if (version == 5) {
      rm_dir_entry_decode(p, &e);
    } else if (version == 2) {
      e.number = le_get16(p);
      e.position = le_get32(p + 2);
      e.stored_size = e.memory_size = le_get32(p + 6);
      // Version 2 positions count from data_start and are made absolute here, with the sum taken
      // in 64 bits so that it cannot wrap. An empty record has no place to adjust.
      if (e.stored_size != 0) {
        uint64_t abs = static_cast<uint64_t>(e.position) + data_start;
        if (e.position > 0x7FFFFFFFu || abs > 0x7FFFFFFFu) {
          r = RM_ERR_DAMAGED;
          break;
        }
        e.position = static_cast<uint32_t>(abs);
      }
      e.type = RM_TYPE_ANY;
      e.packing = 1;
      e.byte_order = 1;
    } else {
      // Versions 3 and 4 come here. Their positions are used as stored, without adding data_start.
      e.number = le_get16(p);
      e.flags = le_get16(p + 2);
      e.position = le_get32(p + 8);
      e.stored_size = e.memory_size = le_get32(p + 12);
      e.type = RM_TYPE_ANY;
      e.packing = 1;
      e.byte_order = 1;
    }
    // Every place must lie inside the file.
    if (e.position > 0x7FFFFFFFu || e.stored_size > 0x7FFFFFFFu ||
        static_cast<uint64_t>(e.position) + e.stored_size > physical) {
      r = RM_ERR_DAMAGED;
      break;
    }
    // Zero has to stay free because last_number uses it for "nothing remembered", and that field
    // is 16 bits wide, so larger numbers would not fit.
    if (e.number == 0 || e.number > 0xFFFF) {
      r = RM_ERR_DAMAGED;
      break;
    }
    // A commit writes the directory while the changed marks are still set, so stored entries can
    // carry one. An entry just read matches the file and must start without it.
    e.flags &= static_cast<uint16_t>(~RM_ENTRY_CHANGED);
    dir[s->dir_count++] = e;
  }
  mem_free_locked(raw);
  if (r != 0) return r;
  // One entry per record, ascending; older directories may come unsorted.
  if (version < 5 && !s->packaged_dir) {
    std::sort(dir, dir + s->dir_count,
              [](const RecordInfo& a, const RecordInfo& b) { return a.number < b.number; });
  }
  // The binary search needs strictly rising numbers. Duplicates are refused for every layout, and
  // a version 5 directory that is out of order is refused too, since it is not sorted above.
  for (uint32_t i = 1; i < s->dir_count; ++i) {
    if (dir[i].number <= dir[i - 1].number) return RM_ERR_DAMAGED;
  }
  return 0;
}

}  // namespace

// Expects bytes already in little-endian order; rm_dir_read swaps them first where needed. The
// kept fields are carried through untouched so that encoding puts them back.
void rm_header_decode(const uint8_t* b, RmHeader* h) {
  h->version = le_get32(b + H_VERSION);
  h->end = le_get32(b + H_END);
  h->data_bytes = le_get32(b + H_DATA);
  h->dir_size = le_get32(b + H_DIR_SIZE);
  h->dir_count = le_get32(b + H_DIR_COUNT);
  h->dir_position = le_get32(b + H_DIR_POS);
  h->free_bytes = le_get32(b + H_FREE);
  h->used_bytes = le_get32(b + H_USED);
  h->zero = le_get16(b + H_ZERO);
  std::memcpy(h->kept1, b + H_KEPT1, sizeof h->kept1);
  h->flags = le_get16(b + H_FLAGS);
  h->byte_order = b[H_ORDER];
  std::memcpy(h->kept2, b + H_KEPT2, sizeof h->kept2);
}

// Sets all 74 bytes, which rm_commit relies on when it passes an uninitialised buffer.
void rm_header_encode(const RmHeader& h, uint8_t* b) {
  le_put32(b + H_VERSION, h.version);
  le_put32(b + H_END, h.end);
  le_put32(b + H_DATA, h.data_bytes);
  le_put32(b + H_DIR_SIZE, h.dir_size);
  le_put32(b + H_DIR_COUNT, h.dir_count);
  le_put32(b + H_DIR_POS, h.dir_position);
  le_put32(b + H_FREE, h.free_bytes);
  le_put32(b + H_USED, h.used_bytes);
  le_put16(b + H_ZERO, h.zero);
  std::memcpy(b + H_KEPT1, h.kept1, sizeof h.kept1);
  le_put16(b + H_FLAGS, h.flags);
  b[H_ORDER] = h.byte_order;
  std::memcpy(b + H_KEPT2, h.kept2, sizeof h.kept2);
}

void rm_dir_entry_decode(const uint8_t* b, RecordInfo* e) {
  e->number = le_get32(b + E_NUMBER);
  e->type = static_cast<int16_t>(le_get16(b + E_TYPE));
  e->format = le_get16(b + E_FORMAT);
  e->stored_size = le_get32(b + E_STORED);
  e->memory_size = le_get32(b + E_MEMORY);
  e->packing = le_get16(b + E_PACKING);
  e->byte_order = b[E_ORDER];
  e->position = le_get32(b + E_POSITION);
  e->flags = le_get16(b + E_FLAGS);
}

// All 30 bytes are set, the two unused fields to zero, because update_directory_in_place encodes
// into an uninitialised buffer and compares it byte by byte with the old encoding.
void rm_dir_entry_encode(const RecordInfo& e, uint8_t* b) {
  le_put32(b + E_NUMBER, e.number);
  le_put16(b + E_TYPE, static_cast<uint16_t>(e.type));
  le_put16(b + E_FORMAT, e.format);
  le_put32(b + E_STORED, e.stored_size);
  le_put32(b + E_MEMORY, e.memory_size);
  le_put16(b + E_PACKING, e.packing);
  b[E_ORDER] = e.byte_order;
  b[E_ZERO8] = 0;
  le_put32(b + E_ZERO32, 0);
  le_put32(b + E_POSITION, e.position);
  le_put16(b + E_FLAGS, e.flags);
}

namespace {
// Beyond this many listed numbers a commit compares every entry anyway.
constexpr size_t kTouchedMost = 4096;

RecordInfo* dir_base(const RmSlot* s) {
  return s->dir ? static_cast<RecordInfo*>(mem_deref(s->dir)) : nullptr;
}
}  // namespace

void rm_dir_touch_all(RmSlot* s) {
  s->touched.all = true;
  s->touched.numbers.clear();
}

// Only a repeat of the latest number is filtered here; touched_indices sorts out other duplicates.
// When the list is full or cannot grow, it falls back to marking everything, which costs time but
// loses no change.
void rm_dir_touch(RmSlot* s, uint32_t number) {
  RmDirTouched& t = s->touched;
  if (t.all) return;
  if (!t.numbers.empty() && t.numbers.back() == number) return;
  if (t.numbers.size() >= kTouchedMost) {
    rm_dir_touch_all(s);
    return;
  }
  try {
    t.numbers.push_back(number);
  } catch (const std::bad_alloc&) {
    rm_dir_touch_all(s);
  }
}

// An insertion or removal shifts every entry behind it, so the lowest index is enough: changes at
// 9 and then 5 leave 5.
void rm_dir_touch_from(RmSlot* s, uint32_t index) {
  s->touched.moved_from = std::min(s->touched.moved_from, index);
}

// The caller may write anywhere through this pointer, so everything counts as touched. Use
// rm_dir_view for reading.
RecordInfo* rm_dir_entries(RmSlot* s) {
  rm_dir_touch_all(s);
  return dir_base(s);
}

const RecordInfo* rm_dir_view(const RmSlot* s) {
  return dir_base(s);
}

// Returns the index of the number, or when it is absent the index where it would be inserted.
uint32_t rm_dir_search(RmSlot* s, uint32_t number, bool* found) {
  *found = false;
  if (s->dir_count == 0) return 0;
  const RecordInfo* dir = dir_base(s);
  // The remembered hit is checked against the entry itself before use, so an outdated index merely
  // leads to the full search.
  if (s->last_number == number && s->last_number != 0 && s->last_index >= 0 &&
      static_cast<uint32_t>(s->last_index) < s->dir_count && dir[s->last_index].number == number) {
    *found = true;
    return static_cast<uint32_t>(s->last_index);
  }
  // Signed 64-bit bounds let hi reach -1 when the number lies below the first entry.
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(s->dir_count) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;
    uint32_t e = dir[mid].number;
    // Where the numbers have no gaps the entry is found at once.
    int64_t d = static_cast<int64_t>(number) + mid - static_cast<int64_t>(e);
    // With numbers 10, 11, 12, 13 and 13 wanted, mid is 1 and holds 11, so d is 13 + 1 - 11 = 3, a
    // direct hit. If the guess fails, the ordinary halving goes on.
    if (d >= lo && d <= hi && dir[d].number == number) {
      mid = d;
      e = number;
    }
    if (e == number) {
      *found = true;
      s->last_number = static_cast<uint16_t>(number);
      s->last_index = static_cast<int32_t>(mid);
      return static_cast<uint32_t>(mid);
    }
    if (e < number) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Here lo is the first entry with a larger number: looking for 6 among 2, 5, 9 returns 2.
  return static_cast<uint32_t>(lo);
}

// The entry is noted as touched because the caller can change it through the pointer. The pointer
// holds until the directory next shifts or its block moves.
RecordInfo* rm_dir_find(RmSlot* s, uint32_t number) {
  bool found = false;
  uint32_t i = rm_dir_search(s, number, &found);
  if (!found) return nullptr;
  rm_dir_touch(s, number);
  return dir_base(s) + i;
}

// For reading only: nothing is noted as touched, though the search may still update the remembered
// hit.
const RecordInfo* rm_dir_lookup(RmSlot* s, uint32_t number) {
  bool found = false;
  uint32_t i = rm_dir_search(s, number, &found);
  return found ? dir_base(s) + i : nullptr;
}

RecordInfo* rm_dir_insert(RmSlot* s, uint32_t number, int16_t type, int* error) {
  *error = 0;
  if (s->packaged_dir) {
    *error = RM_ERR_PACKAGED_DIRECTORY;
    return nullptr;
  }
  bool found = false;
  uint32_t at = rm_dir_search(s, number, &found);
  // An existing entry is returned as it is; the type passed in is not applied to it.
  if (found) return rm_dir_find(s, number);
  // Two limits count: the entries that fit the memory block and the bytes reserved in the file.
  // After opening with 10 entries the capacity is exactly 300 bytes, so the first insertion needs
  // 330 and grows both.
  bool regrow = s->dir_count >= s->dir_block_entries ||
                static_cast<uint64_t>(s->dir_count + 1) * RM_DIR_ENTRY_SIZE > s->dir_capacity;
  uint32_t new_capacity = s->dir_capacity;
  if (regrow) {
    new_capacity = (s->dir_count + 1) * RM_DIR_ENTRY_SIZE + RM_DIR_SPARE;
    uint32_t entries = new_capacity / RM_DIR_ENTRY_SIZE;
    if (entries > s->dir_block_entries && !grow_dir_block(s, entries)) {
      *error = RM_ERR_MEMORY;
      return nullptr;
    }
  }
  RecordInfo* dir = dir_base(s);
  rm_dir_touch_from(s, at);
  std::memmove(dir + at + 1, dir + at, (s->dir_count - at) * sizeof(RecordInfo));
  RecordInfo e{};
  e.number = number;
  e.type = type;
  e.format = swap_format_tag(type);
  e.packing = 1;
  e.byte_order = 1;
  dir[at] = e;
  ++s->dir_count;
  // The shift may have moved the remembered entry, so the hit is forgotten.
  s->last_number = 0;
  s->last_index = -1;
  if (regrow) {
    uint32_t old_capacity = s->dir_capacity;
    s->dir_capacity = new_capacity;
    // Packaged output writes its own directory form at commit.
    if (rm_slot_writable(s) && !(s->flags & RM_SLOT_PACKAGED_OUTPUT)) {
      int r = rm_place_directory(s->number, new_capacity);
      if (r != 0) {
        // Undoes the insertion when the file has no place for the larger directory. The enlarged
        // memory block stays, which does no harm because its entry count matches it.
        s->dir_capacity = old_capacity;
        rm_dir_remove(s, number);
        *error = r;
        return nullptr;
      }
    }
  }
  return rm_dir_find(s, number);
}

// Does nothing for an absent number. Capacity and block keep their size, so a later insertion can
// reuse the room.
void rm_dir_remove(RmSlot* s, uint32_t number) {
  bool found = false;
  uint32_t at = rm_dir_search(s, number, &found);
  if (!found) return;
  RecordInfo* dir = dir_base(s);
  rm_dir_touch_from(s, at);
  std::memmove(dir + at, dir + at + 1, (s->dir_count - at - 1) * sizeof(RecordInfo));
  --s->dir_count;
  s->last_number = 0;
  s->last_index = -1;
}

// A failure can leave the slot partly filled; rm_open_file then clears it.
int rm_dir_read(RmSlot* s) {
  uint8_t raw[RM_HEADER_SIZE];
  uint32_t got = 0;
  int r = rmf_read(s->file, static_cast<uint32_t>(s->header_position), raw, RM_HEADER_SIZE, &got);
  if (r != 0) return r;
  if (got != RM_HEADER_SIZE) return RM_ERR_DAMAGED;
  // The order mark is a single byte, so it can be read before anything is swapped. Values 0 and 1
  // mean the bytes are used as they stand.
  bool other_order = raw[H_ORDER] != 0 && raw[H_ORDER] != 1;
  if (other_order) swapfile_header(raw);
  RmHeader h{};
  rm_header_decode(raw, &h);
  if (h.version < 2) return RM_ERR_OLD_VERSION;
  if (h.version > 5) return RM_ERR_NEW_VERSION;
  const uint64_t H = static_cast<uint32_t>(s->header_position);
  uint64_t dir_position;
  // From version 4 the header names the directory's place; before that it follows the data
  // directly. With the header at 100, 1000 data bytes and a 160-byte directory, it starts at 1174
  // and the end must be exactly 1334.
  if (h.version >= 4) {
    if (h.end < static_cast<uint64_t>(h.dir_position) + h.dir_size) return RM_ERR_DAMAGED;
    dir_position = h.dir_position;
  } else {
    if (h.end != static_cast<uint64_t>(h.dir_size) + h.data_bytes + H + RM_HEADER_SIZE) return RM_ERR_DAMAGED;
    dir_position = H + RM_HEADER_SIZE + h.data_bytes;
  }
  if (h.zero != 0) return RM_ERR_DAMAGED;
  int64_t physical = rmf_length(s->file);
  if (physical < 0) return RM_ERR_READ;
  // The file may be longer than the header says, but not shorter. Positions are handled as signed
  // 32-bit values elsewhere, hence the upper limit.
  if (static_cast<uint64_t>(physical) < h.end || h.end > 0x7FFFFFFFu) return RM_ERR_DAMAGED;
  if (h.dir_size != 0 && dir_position < H + RM_HEADER_SIZE) return RM_ERR_DAMAGED;
  if (dir_position + h.dir_size > static_cast<uint64_t>(physical)) return RM_ERR_DAMAGED;

  s->packaged_dir = (h.flags & RM_HEADER_PACKAGED) != 0;
  uint32_t entry_size = s->packaged_dir  ? RM_PACKAGED_ENTRY_SIZE
                        : h.version == 5 ? RM_DIR_ENTRY_SIZE
                        : h.version == 2 ? RM_V2_ENTRY_SIZE
                                         : RM_V3_ENTRY_SIZE;
  // The packaged count comes from the directory's size and includes the closing entry, which is
  // why the limit below is one higher for that form.
  uint32_t count = s->packaged_dir ? h.dir_size / entry_size : h.dir_count;
  if (static_cast<uint64_t>(count) * entry_size > h.dir_size) return RM_ERR_DAMAGED;
  if (count > (s->packaged_dir ? 0x10000u : 0xFFFFu)) return RM_ERR_DAMAGED;
  s->dir_count = 0;
  r = read_entries(s, h.version, static_cast<uint32_t>(dir_position), count, entry_size, other_order,
                   static_cast<uint32_t>(physical));
  if (r != 0) return r;

  // The place the file's header names is remembered so that a commit can give it up once the new
  // header is on disk.
  s->committed_dir_position = h.dir_size ? static_cast<uint32_t>(dir_position) : 0;
  s->committed_dir_size = h.dir_size;
  h.dir_position = s->committed_dir_position;
  h.dir_count = s->dir_count;
  // The entries in memory now have the version 5 form, whatever was read.
  if (h.version < 5 && !s->packaged_dir) h.version = 5;
  h.byte_order = 1;
  s->header = h;
  s->dir_capacity = s->dir_count * RM_DIR_ENTRY_SIZE;
  return 0;
}

// The caller owns the returned block. On failure the size is left unset.
win::HGLOBAL rm_dir_encode(RmSlot* s, uint32_t* size) {
  uint32_t n = std::max(s->dir_capacity, s->dir_count * RM_DIR_ENTRY_SIZE);
  win::HGLOBAL h = mem_alloc(n, MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  auto* out = static_cast<uint8_t*>(mem_lock(h));
  const RecordInfo* dir = rm_dir_view(s);
  for (uint32_t i = 0; i < s->dir_count; ++i) rm_dir_entry_encode(dir[i], out + i * RM_DIR_ENTRY_SIZE);
  mem_unlock(h);
  *size = n;
  return h;
}

bool rm_dir_encode_into(RmSlot* s, std::vector<uint8_t>* out) {
  const uint32_t n = std::max(s->dir_capacity, s->dir_count * RM_DIR_ENTRY_SIZE);
  try {
    out->resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const RecordInfo* dir = rm_dir_view(s);
  for (uint32_t i = 0; i < s->dir_count; ++i)
    rm_dir_entry_encode(dir[i], out->data() + i * RM_DIR_ENTRY_SIZE);
  const size_t used = static_cast<size_t>(s->dir_count) * RM_DIR_ENTRY_SIZE;
  // The vector may be reused, and resizing does not clear bytes it already held.
  if (n > used) std::memset(out->data() + used, 0, n - used);  // the room left stays zero
  return true;
}

int rm_dir_write_packaged(RmSlot* s) {
  const RecordInfo* dir = rm_dir_view(s);
  // Records must lie in the file in record-number order.
  const RecordInfo* last = nullptr;
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    if (dir[i].stored_size == 0) continue;
    // A reader derives a record's size from the next position, so a record that starts before the
    // previous one ends cannot be expressed.
    if (last && dir[i].position < last->position + last->stored_size) return RM_ERR_MEMORY;
    last = dir + i;
  }
  uint32_t highest = s->dir_count ? dir[s->dir_count - 1].number : 0;
  // One entry for each number up to the highest, plus the closing one: records 2 and 5 need six
  // entries.
  uint32_t n = (highest + 1) * RM_PACKAGED_ENTRY_SIZE;
  win::HGLOBAL block = mem_alloc(n, MEM_MOVABLE_ZERO);
  if (!block) return RM_ERR_MEMORY;
  auto* out = static_cast<uint8_t*>(mem_lock(block));
  uint32_t closing = last ? last->position + last->stored_size : static_cast<uint32_t>(s->end);
  uint32_t k = 0;  // index of the first entry at or above the number
  for (uint32_t number = 1; number <= highest; ++number) {
    while (k < s->dir_count && dir[k].number < number) ++k;
    // A missing number is described by the next record; a place of no size
    // is the place of the next record that has one.
    const RecordInfo* about = k < s->dir_count ? dir + k : nullptr;
    uint32_t j = k;
    while (j < s->dir_count && dir[j].stored_size == 0) ++j;
    // With record 1 at 100 (40 bytes) and record 3 at 140 (20 bytes), the positions are 100, 140,
    // 140 and a closing 160, so the missing record 2 reads back as empty.
    uint32_t pos =
        (about && about->stored_size) ? about->position : (j < s->dir_count ? dir[j].position : closing);
    uint8_t* p = out + (number - 1) * RM_PACKAGED_ENTRY_SIZE;
    le_put32(p, pos);
    le_put32(p + 4, about ? about->memory_size : 0);
    p[8] = static_cast<uint8_t>(about ? about->type : -1);
    p[9] = static_cast<uint8_t>((about && about->packing == 2 ? 1 : 0) |
                                (!about || about->byte_order == 1 ? 2 : 0));
  }
  le_put32(out + highest * RM_PACKAGED_ENTRY_SIZE, closing);
  // The directory goes right behind the last record, where the closing position points.
  uint32_t position = closing;
  int r = rm_slot_write(s, position, out, n);
  mem_unlock(block);
  mem_free(block);
  if (r != 0) return r;
  if (static_cast<int64_t>(position) + n > s->end) s->end = static_cast<int32_t>(position + n);
  s->header.dir_position = position;
  s->header.dir_size = n;
  // rm_commit counts the directory's size by this flag and clears it in memory once the header is
  // on disk.
  s->header.flags |= RM_HEADER_PACKAGED;
  return 0;
}
