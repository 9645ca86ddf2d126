// One-call access to the tagged entries of a whole stored record.
#include "store/fgroup.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

// A held record's list: its block and the bytes the record holds.
struct Held {
  // Null until `hold` succeeds, or until `fg_put_block` puts its own new list here.
  win::HGLOBAL block = nullptr;
  uint32_t size = 0;
  uint8_t* data() const { return static_cast<uint8_t*>(mem_deref(block)); }
};

// On success the record is held, and the caller must pair this with one `rm_release_record`. A
// record number of 0, an empty record and a failed load all give false, so callers that care tell
// them apart by `g_rm_error`.
bool hold(RecordId record, Held* out) {
  if (rm_id_number(record) == 0) return false;
  uint32_t size = rm_record_size(record, 1);
  if (size == 0) return false;
  win::HGLOBAL h = rm_get_record(record);
  if (!h) return false;
  out->block = h;
  // The smaller size wins, so the tag functions never walk past the block: 120 recorded bytes in a
  // 100-byte block give 100.
  out->size = size < mem_get_size(h) ? size : mem_get_size(h);
  return true;
}

int16_t rm_type(uint16_t type) {
  return static_cast<int16_t>(type);
}

bool fits16(int32_t v) {
  return v >= -32768 && v <= 32767;
}

}  // namespace

void fg_failure(const char* /*who*/, RecordId /*record*/, int16_t /*tag*/) {
  // The readers report failure only through their results; clearing the error keeps it from being
  // taken for one of a later call.
  g_rm_error = 0;
}

uint16_t fg_get_len(RecordId record, int16_t tag) {
  Held r;
  if (!hold(record, &r)) return 0;
  uint16_t n = tag_length(r.data(), r.size, tag);
  rm_release_record(record, 0);
  return n;
}

uint16_t fg_get_block(RecordId record, int16_t tag, void* buffer, uint16_t size) {
  if (!buffer) return 0;
  Held r;
  if (!hold(record, &r)) {
    // The whole buffer is cleared, so a caller that ignores the result reads zeros and not old
    // stack contents.
    std::memset(buffer, 0, size);
    if (g_rm_error) fg_failure("fg_get_block", record, tag);
    return 0;
  }
  uint16_t n = tag_read(r.data(), r.size, tag, buffer, size);
  rm_release_record(record, 0);
  return n;
}

uint16_t fg_get_str(RecordId record, int16_t tag, char* buffer, uint16_t size) {
  if (!buffer || size == 0) return 0;
  Held r;
  if (!hold(record, &r)) {
    // The buffer becomes an empty string, which is why a size of 0 is turned away first.
    buffer[0] = 0;
    if (g_rm_error) fg_failure("fg_get_str", record, tag);
    return 0;
  }
  uint16_t n = tag_read_str(r.data(), r.size, tag, buffer, size);
  rm_release_record(record, 0);
  return n;
}

win::HGLOBAL fg_get_hand_g(RecordId record, int16_t tag) {
  Held r;
  win::HGLOBAL out = nullptr;
  if (hold(record, &r)) {
    out = tag_copy_out(r.data(), r.size, tag);
    rm_release_record(record, 0);
    // `TAG_NO_MEMORY` is a marker and not a block, so it must become null before it can reach a
    // caller who would use or free it.
    if (out == TAG_NO_MEMORY) {
      out = nullptr;
      g_rm_error = RM_ERR_MEMORY;
    }
  }
  if (g_rm_error) fg_failure("fg_get_hand_g", record, tag);
  return out;
}

int fg_get_rect(RecordId record, int16_t tag, FgRect* rect) {
  if (!rect) return 0;
  uint8_t b[8];
  // The length is checked first because `fg_get_block` alone would also accept a longer entry cut
  // to 8 bytes. The four values are signed 16-bit numbers in the order left, top, right, bottom.
  if (fg_get_len(record, tag) != 8 || fg_get_block(record, tag, b, 8) != 8) {
    *rect = FgRect{0, 0, 0, 0};
    return 0;
  }
  *rect = FgRect{le_get16s(b), le_get16s(b + 2), le_get16s(b + 4), le_get16s(b + 6)};
  return 1;
}

int fg_get_point(RecordId record, int16_t tag, int32_t* x, int32_t* y) {
  uint8_t b[4];
  bool ok = fg_get_len(record, tag) == 4 && fg_get_block(record, tag, b, 4) == 4;
  // Either output may be null. `b` is read only when `ok` holds, since it is not initialised.
  if (x) *x = ok ? le_get16s(b) : 0;
  if (y) *y = ok ? le_get16s(b + 2) : 0;
  return ok ? 1 : 0;
}

int fg_put_block(RecordId record, uint16_t type, int16_t tag, const void* data, uint16_t length) {
  // Storing nothing means removing the entry, so an entry of length 0 is never written here.
  if (length == 0) return fg_delete_in_type(record, tag, type);
  if (rm_id_number(record) == 0 || tag == 0) return 0;
  // Cleared before `hold`, so that an error seen afterwards belongs to this load.
  g_rm_error = 0;
  Held r;
  bool existed = hold(record, &r);
  // A missing record, or an empty one that leaves no error, is started as a new list. Any other
  // error stops here, as going on would replace a record that could not be read.
  if (!existed && g_rm_error && g_rm_error != RM_ERR_MISSING) return g_rm_error;
  if (existed) {
    // A damaged record is left as it is rather than rewritten from a guess.
    if (tag_check(r.data(), r.size) != 0) {
      rm_release_record(record, 0);
      return g_rm_error = TAG_ERR_DAMAGED;
    }
  } else {
    r.block = tag_new_list();
    if (!r.block) return g_rm_error = RM_ERR_MEMORY;
  }
  int err = 0;
  if (!tag_write(r.block, tag, data, length, true)) err = RM_ERR_MEMORY;
  uint32_t size = tag_hand_size(r.block);
  int put = rm_put_record(record, rm_type(type), r.block, size);
  if (put != 0) {
    // Ownership differs on failure: the block of an existing record belongs to the record manager
    // and is only released, while a new list is still ours and must be freed.
    if (existed) {
      rm_release_record(record, 0);
    } else {
      mem_free(r.block);
    }
    return put;
  }
  rm_release_record(record, 0);
  if (err) g_rm_error = err;
  return err;
}

int fg_put_hand(RecordId record, uint16_t type, int16_t tag, win::HGLOBAL data, uint16_t length) {
  if (!data) return fg_delete_in_type(record, tag, type);
  // `length` may be shorter than the block, but a longer one would read past its end.
  if (mem_get_size(data) < length) return RM_ERR_BAD_ARGUMENT;
  // The data is copied first: the cache may move blocks while the record loads.
  win::HGLOBAL copy = mem_dup(data);
  if (!copy) return g_rm_error = RM_ERR_MEMORY;
  int r = fg_put_block(record, type, tag, mem_deref(copy), length);
  // The copy is freed whatever the outcome; the caller keeps `data`.
  mem_free(copy);
  return r;
}

int fg_put_str(RecordId record, uint16_t type, int16_t tag, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n == 0) return fg_delete_in_type(record, tag, type);
  // The terminating zero is stored and counts towards the limit: "abc" takes 4 bytes.
  if (n + 1 > TAG_MAX_ENTRY) return RM_ERR_BAD_ARGUMENT;
  return fg_put_block(record, type, tag, text, static_cast<uint16_t>(n + 1));
}

int fg_put_point(RecordId record, uint16_t type, int16_t tag, int32_t x, int32_t y) {
  // Coordinates are stored in 16 bits, so 40000 is refused with `FG_ERR_RANGE` and would otherwise
  // come back as -25536.
  if (!fits16(x) || !fits16(y)) return FG_ERR_RANGE;
  uint8_t b[4];
  le_put16(b, x);
  le_put16(b + 2, y);
  return fg_put_block(record, type, tag, b, 4);
}

int fg_put_rect(RecordId record, uint16_t type, int16_t tag, const FgRect* rect) {
  if (!rect) return RM_ERR_BAD_ARGUMENT;
  const int32_t v[4] = {rect->left, rect->top, rect->right, rect->bottom};
  uint8_t b[8];
  for (int i = 0; i < 4; ++i) {
    // Returning halfway is harmless, since nothing is stored until all four values have passed.
    if (!fits16(v[i])) return FG_ERR_RANGE;
    le_put16(b + 2 * i, v[i]);
  }
  return fg_put_block(record, type, tag, b, 8);
}

int fg_delete_block(RecordId record, int16_t tag) {
  return fg_delete_in_type(record, tag, FG_ANY_TYPE);
}

int fg_delete_in_type(RecordId record, int16_t tag, uint16_t type) {
  g_rm_error = 0;
  if (rm_id_number(record) == 0) return 0;
  RecordInfo info{};
  // Deleting from a record that has no information counts as done.
  if (!rm_record_info(record, &info)) return 0;
  if (info.memory_size == 0) {
    // An empty record of unknown type takes the type it is asked under.
    if (info.type == RM_TYPE_ANY && type != FG_ANY_TYPE) {
      win::HGLOBAL empty = mem_alloc(0, MEM_MOVABLE_ZERO);
      if (!empty) return g_rm_error = RM_ERR_MEMORY;
      if (rm_put_record(record, rm_type(type), empty, 0) != 0) {
        // The put failed, so the empty block is still ours to free.
        mem_free(empty);
        return g_rm_error;
      }
      rm_release_record(record, 0);
    }
    return g_rm_error;
  }
  Held r;
  if (!hold(record, &r)) return g_rm_error;
  // Looking first avoids storing the record again when the tag is not there.
  if (!tag_find(r.data(), r.size, tag)) {
    // A failed search can mean an absent tag or a list that cannot be walked; only the second,
    // confirmed by `tag_check`, is reported as an error.
    int damaged = g_tag_error == TAG_ERR_DAMAGED && tag_check(r.data(), r.size) != 0;
    rm_release_record(record, 0);
    return damaged ? (g_rm_error = TAG_ERR_DAMAGED) : 0;
  }
  tag_delete(r.block, tag);
  uint32_t size = tag_hand_size(r.block);
  // A list of fewer than 3 bytes is stored as an empty record of size 0, which `hold` later treats
  // as having no entries.
  int put = rm_put_record(record, RM_TYPE_ANY, r.block, size < 3 ? 0 : size);
  rm_release_record(record, 0);
  return put;
}

uint8_t* fg_lock_block(RecordId record, int16_t tag, uint16_t* length) {
  if (length) *length = 0;
  Held r;
  if (!hold(record, &r)) return nullptr;
  // The caller gets a pointer into the block, so the block stays locked and the record held until
  // `fg_unlock_block`. The failure path below undoes both itself.
  uint8_t* base = static_cast<uint8_t*>(mem_lock(r.block));
  const uint8_t* data = tag_locate(base, r.size, tag, length);
  if (!data) {
    mem_unlock(r.block);
    rm_release_record(record, 0);
    return nullptr;
  }
  return const_cast<uint8_t*>(data);
}

int fg_unlock_block(RecordId record, int16_t /*tag*/, int changed, uint8_t* data) {
  if (!data) return 0;
  RecordRequest req{1, RM_TYPE_ANY, record};
  // The caller passes only the data pointer, so the locked block is found again through the cache.
  win::HGLOBAL block = rm_cached_block(&req);
  if (!block) return g_rm_error = RM_ERR_BAD_ARGUMENT;
  mem_unlock(block);
  int r = 0;
  // Changes are made in place and cannot alter the length, so the record's present size is still
  // right.
  if (changed) r = rm_put_record(record, RM_TYPE_ANY, block, rm_record_size(record, 1));
  rm_release_record(record, 0);
  return r ? r : g_rm_error;
}

int fg_overwrite_block(RecordId record, int16_t tag, const void* data, uint16_t length) {
  uint16_t have = 0;
  uint8_t* p = fg_lock_block(record, tag, &have);
  if (!p) return 0;
  // The entry keeps its length: 10 bytes for a 4-byte entry write 4, and 2 bytes leave its last 2
  // as they were.
  if (length > have) length = have;
  if (data && length) std::memcpy(p, data, length);
  return fg_unlock_block(record, tag, 1, p);
}

int16_t fg_enum_blocks(RecordId record, TagEnumProc proc, void* user) {
  Held r;
  if (!hold(record, &r)) return 0;
  int changed = 0;
  // Locked so that the addresses given to `proc` stay valid during the walk.
  uint8_t* base = static_cast<uint8_t*>(mem_lock(r.block));
  int16_t stop = tag_enum(base, r.size, proc, user, &changed);
  mem_unlock(r.block);
  // Stored once after the walk, with the old size, because `proc` can only change data in place.
  if (changed) rm_put_record(record, RM_TYPE_ANY, r.block, r.size);
  rm_release_record(record, 0);
  return stop;
}
