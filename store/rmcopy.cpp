// Whole-file operations of the record manager: a compacted copy written at
// the end of another file, records repacked back to back, and a slot
// prepared so that its next commit writes a packaged file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/compress.h"
#include "frame/fs_w.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "store/rm_internal.h"

namespace {

bool packs(int16_t type, int slot) {
  return swap_type_is_convertible(type) && (type != 37 || slot == RM_SLOT_COUNT);
}

// The bytes a record is stored as: its packed form when its type packs and
// that form is smaller.
int stored_form(const uint8_t* data, uint32_t size, bool pack, std::vector<uint8_t>* out, uint16_t* packing) {
  *packing = 1;
  if (pack && size > 1) {
    uint32_t capacity = size - 1;
    try {
      out->resize(capacity);
    } catch (const std::bad_alloc&) {
      return RM_ERR_MEMORY;
    }
    int z = unpack_compress(UNPACK_METHOD_DEFLATE, data, size, out->data(), &capacity);
    if (z == 0) {
      out->resize(capacity);
      *packing = 2;
      return 0;
    }
    if (z == -1) return RM_ERR_MEMORY;
  }
  try {
    out->assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return RM_ERR_MEMORY;
  }
  return 0;
}

int read_stored(RmSlot* s, const RecordInfo& e, std::vector<uint8_t>* out) {
  try {
    out->resize(e.stored_size);
  } catch (const std::bad_alloc&) {
    return RM_ERR_MEMORY;
  }
  uint32_t got = 0;
  int r = rmf_read(s->file, e.position, out->data(), e.stored_size, &got);
  if (r != 0 || got != e.stored_size) return RM_ERR_READ;
  return 0;
}

// Bytes gathered for one destination and written when the buffer is full.
struct Writer {
  const RmFileHandle* file;
  uint32_t position;  // where the buffer's first byte goes
  std::vector<uint8_t> buffer;
  size_t limit;
  int add(const uint8_t* p, size_t n) {
    while (n) {
      size_t k = std::min(n, limit - buffer.size());
      buffer.insert(buffer.end(), p, p + k);
      p += k;
      n -= k;
      if (buffer.size() == limit) {
        if (int r = flush()) return r;
      }
    }
    return 0;
  }
  int flush() {
    if (buffer.empty()) return 0;
    int r = rmf_write(*file, position, buffer.data(), static_cast<uint32_t>(buffer.size()));
    position += static_cast<uint32_t>(buffer.size());
    buffer.clear();
    return r;
  }
};

}  // namespace

int rm_save_copy(int slot, const RmFileHandle* destination, uint32_t tag, int switch_to_copy,
                 const char* destination_path) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(slot);
  if (!s || !destination) return rm_fail(RM_ERR_BAD_ARGUMENT);
  // 1. The directory and header, copied.
  std::vector<RecordInfo> dir;
  try {
    dir.assign(rm_dir_view(s), rm_dir_view(s) + s->dir_count);
  } catch (const std::bad_alloc&) {
    return rm_fail(RM_ERR_MEMORY);
  }
  RmHeader header = s->header;
  // 2. The signature block at the destination's end.
  const int64_t length = rmf_length(*destination);
  if (length < 0 || length > 0x7FFF0000) return rm_fail(RM_ERR_READ);
  int32_t at = static_cast<int32_t>(length) + static_cast<int32_t>(RM_HEADER_GAP);
  RecordHeaderCheck check = s->check ? s->check : ut_record_file_header;
  RecordFileSignature sig = s->signature;
  sig.signature = tag;
  int r = check(2, destination, &at, tag, &sig);
  if (r != 0) return rm_fail(r);
  const uint32_t h = static_cast<uint32_t>(at);
  // 3. The header as a first version.
  uint8_t raw[RM_HEADER_SIZE];
  rm_header_encode(header, raw);
  r = rmf_write(*destination, h, raw, RM_HEADER_SIZE);
  if (r != 0) return rm_fail(r);
  // 4. Every record back to back, from memory when the cache holds it.
  Writer w{destination, h + RM_HEADER_SIZE, {}, RM_COMPACT_BUFFER};
  try {
    w.buffer.reserve(RM_COMPACT_BUFFER);
  } catch (const std::bad_alloc&) {
    w.limit = 512;
  }
  uint32_t running = h + RM_HEADER_SIZE;
  std::vector<uint8_t> bytes;
  for (RecordInfo& e : dir) {
    e.flags = 0;
    const RecordId id = rm_make_id(slot, e.number);
    uint16_t index = rm_cache_find(id, nullptr);
    RmCacheEntry* c = index ? rm_cache_entry(index) : nullptr;
    if (c && c->block && !mem_is_discarded(c->block)) {
      const uint32_t size = std::min(e.memory_size, mem_get_size(c->block));
      const auto* data = static_cast<const uint8_t*>(mem_lock(c->block));
      r = stored_form(data, size, packs(e.type, slot), &bytes, &e.packing);
      mem_unlock(c->block);
      e.memory_size = size;
      e.byte_order = 1;
    } else if (e.stored_size) {
      r = read_stored(s, e, &bytes);
    } else {
      bytes.clear();
    }
    if (r != 0) return rm_fail(r);
    e.stored_size = static_cast<uint32_t>(bytes.size());
    if (e.stored_size == 0) {
      e.position = 0;
      continue;
    }
    e.position = running;
    running += e.stored_size;
    r = w.add(bytes.data(), bytes.size());
    if (r != 0) return rm_fail(r);
  }
  r = w.flush();
  if (r != 0) return rm_fail(r);
  // 5. The directory behind the data, then the header.
  std::vector<uint8_t> encoded;
  try {
    encoded.resize(dir.size() * RM_DIR_ENTRY_SIZE);
  } catch (const std::bad_alloc&) {
    return rm_fail(RM_ERR_MEMORY);
  }
  for (size_t i = 0; i < dir.size(); ++i) rm_dir_entry_encode(dir[i], encoded.data() + i * RM_DIR_ENTRY_SIZE);
  const uint32_t dir_size = static_cast<uint32_t>(encoded.size());
  if (dir_size) {
    r = rmf_write(*destination, running, encoded.data(), dir_size);
    if (r != 0) return rm_fail(r);
  }
  header.version = 5;
  header.dir_position = dir_size ? running : 0;
  header.dir_size = dir_size;
  header.dir_count = static_cast<uint32_t>(dir.size());
  header.end = running + dir_size;
  header.free_bytes = 0;
  header.data_bytes = header.used_bytes = header.end - h - RM_HEADER_SIZE - dir_size;
  header.flags &= static_cast<uint16_t>(~RM_HEADER_PACKAGED);
  header.byte_order = 1;
  rm_header_encode(header, raw);
  r = rmf_write(*destination, h, raw, RM_HEADER_SIZE);
  if (r == 0) r = rmf_flush(*destination);
  if (r != 0) return rm_fail(r);
  if (!switch_to_copy) return 0;

  // 6. The slot works on the copy from now on.
  if (!(s->flags & RM_SLOT_READ_ONLY) && !(s->flags & RM_SLOT_WRITTEN) && s->has_file && !s->memory_file) {
    rm_slot_set_length(s, static_cast<uint32_t>(s->committed_length));
    if (s->time_known) fs_set_file_time(s->file, &s->time);
  }
  if (s->has_file) rmf_close(s->file);
  s->file = *destination;
  s->has_file = true;
  s->memory_file = false;
  s->packaged_dir = false;
  s->broken = false;
  s->signature = sig;
  s->check_arg = tag;
  s->flags &= static_cast<uint16_t>(~(RM_SLOT_READ_ONLY | RM_SLOT_CHANGED));
  std::memcpy(rm_dir_entries(s), dir.data(), dir.size() * sizeof(RecordInfo));
  header.dir_position = 0;  // placed anew by the next commit
  s->header = header;
  s->end = s->committed_length = static_cast<int32_t>(running + dir_size);
  s->file_length = running + dir_size;
  s->header_position = static_cast<int32_t>(h);
  s->committed_dir_position = dir_size ? running : 0;
  s->committed_dir_size = dir_size;
  s->dir_capacity = dir_size;
  delete s->dir_places;
  s->dir_places = nullptr;
  rm_reset_free_list(slot);
  rm_for_each_cached(
      slot, [](uint16_t, void*, RmCacheEntry* c) { c->flags &= static_cast<uint8_t>(~RM_CACHE_CHANGED); },
      nullptr);
  rm_drop_slot_records(slot, true);
  s->time_known = fs_get_file_time(s->file, &s->time) != 0;
  if (destination_path) {
    std::strncpy(s->path, destination_path, sizeof s->path - 1);
    s->path[sizeof s->path - 1] = 0;
  } else {
    s->path[0] = 0;
  }
  return 0;
}

int rm_repack_file(int slot) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(slot);
  if (!s || !rm_slot_writable(s)) return rm_fail(RM_ERR_BAD_ARGUMENT);
  // Records in place order: each is rewritten at the running place, which
  // never passes a record not yet read. Records that are not repacked (and
  // the committed and spare directory places) keep their places, and the
  // running place skips past them.
  struct Item {
    uint32_t index;
    uint32_t position;
    uint32_t size;
    bool moves;
  };
  std::vector<Item> items;
  RecordInfo* dir = rm_dir_entries(s);
  int noted = 0;
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    const RecordInfo& e = dir[i];
    if (e.stored_size == 0 || e.position == 0) continue;
    bool moves = true;
    if (!((e.type >= 1 && e.type <= 42) || (e.type >= 50 && e.type <= 62))) {
      noted = RM_ERR_TYPE;
      moves = false;
    } else if ((e.packing != 1 && e.packing != 2) || !packs(e.type, slot)) {
      moves = false;
    } else {
      uint16_t index = rm_cache_find(rm_make_id(slot, e.number), nullptr);
      const RmCacheEntry* c = index ? rm_cache_entry(index) : nullptr;
      if (c && (c->flags & RM_CACHE_CHANGED)) moves = false;  // the commit writes it at its own place
    }
    items.push_back({i, e.position, e.stored_size, moves});
  }
  if (s->committed_dir_position)
    items.push_back({UINT32_MAX, s->committed_dir_position, s->committed_dir_size, false});
  if (s->dir_places && s->dir_places->spare_position)
    items.push_back({UINT32_MAX, s->dir_places->spare_position, s->dir_places->spare_size, false});
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.position < b.position; });
  // Records that share bytes could be overwritten before they are read:
  // such a file is left as it is.
  for (size_t k = 1; k < items.size(); ++k) {
    if (items[k].position < items[k - 1].position + items[k - 1].size) return 0;
  }
  uint32_t running = 0;
  bool started = false;
  std::vector<uint8_t> stored, packed;
  for (const Item& it : items) {
    if (!it.moves) {
      if (started) running = std::max(running, it.position + it.size);
      continue;
    }
    RecordInfo& e = rm_dir_entries(s)[it.index];
    if (!started) {
      running = e.position;
      started = true;
    }
    int r = read_stored(s, e, &stored);
    if (r != 0) return rm_fail(r);
    const std::vector<uint8_t>* out = &stored;
    uint16_t packing = e.packing;
    if (e.packing == 1) {
      uint16_t p = 1;
      r = stored_form(stored.data(), static_cast<uint32_t>(stored.size()), true, &packed, &p);
      if (r != 0) return rm_fail(r);
      if (p == 2) {
        out = &packed;
        packing = 2;
      }
    }
    if (rm_slot_write(s, running, out->data(), static_cast<uint32_t>(out->size())) != 0)
      return rm_fail(RM_ERR_REPACK_WRITE);
    e.packing = packing;
    e.stored_size = static_cast<uint32_t>(out->size());
    e.position = running;
    e.flags |= RM_ENTRY_CHANGED;
    s->flags |= RM_SLOT_CHANGED;
    running += e.stored_size;
  }
  if (started) {
    // Nothing that was there behind the last record stays readable.
    const uint32_t old_end = static_cast<uint32_t>(s->end);
    if (running < old_end) rm_zero_fill(s, running, old_end - running);
    s->end = static_cast<int32_t>(
        std::max<uint32_t>(running, static_cast<uint32_t>(s->header_position) + RM_HEADER_SIZE));
    int r = rm_build_free_list(slot, 0, 0);
    if (r != 0) return rm_fail(r);
  }
  if (noted) g_rm_error = noted;
  return 0;
}

int rm_prepare_package(int slot, int packaged, uint32_t count) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(slot);
  if (!s || !rm_slot_writable(s)) return rm_fail(RM_ERR_BAD_ARGUMENT);
  if (count > s->dir_block_entries) {
    uint64_t bytes = static_cast<uint64_t>(count) * sizeof(RecordInfo);
    win::HGLOBAL h = nullptr;
    if (bytes <= 0xFFFFFFFFull)
      h = s->dir ? mem_realloc(s->dir, static_cast<int64_t>(bytes), MEM_MOVABLE_ZERO)
                 : mem_alloc(static_cast<uint32_t>(bytes), MEM_MOVABLE_ZERO);
    if (!h) return rm_fail(RM_ERR_MEMORY);
    s->dir = h;
    s->dir_block_entries = count;
  }
  const uint32_t place = packaged ? count * RM_PACKAGED_ENTRY_SIZE + 10 : count * RM_DIR_ENTRY_SIZE;
  int r = rm_place_directory(slot, place, false);
  if (r != 0) return rm_fail(r);
  s->flags |= RM_SLOT_PACKAGING;
  if (packaged) s->flags |= RM_SLOT_PACKAGED_OUTPUT;
  return 0;
}
