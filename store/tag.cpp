// Tagged data blocks: lists of {tag, length, data} entries, read bounded and edited.
#include "store/tag.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"

int g_tag_error = 0;

namespace {

// One step of every walk: the entry at pos, checked against avail. Answers
// 1 for an entry, 0 at the end tag, -1 for damage.
int step(const uint8_t* list, uint32_t avail, uint32_t pos, int16_t* tag, uint16_t* length) {
  if (pos + 2 > avail) return -1;
  *tag = static_cast<int16_t>(le_get16(list + pos));
  if (*tag == 0) return 0;
  if (pos + 4 > avail) return -1;
  *length = le_get16(list + pos + 2);
  if (*length == 0 || *length > TAG_MAX_ENTRY) return -1;
  if (static_cast<uint64_t>(pos) + 4 + tag_padded(*length) + 2 > avail) return -1;
  return 1;
}

// Finds the tag: its offset in *at, and the list size in *size when asked
// (the walk then goes to the end). Answers false for damage.
bool scan(const uint8_t* list, uint32_t avail, int16_t want, uint32_t* at, uint32_t* size) {
  *at = UINT32_MAX;
  if (!list) return false;
  uint32_t pos = 0;
  for (;;) {
    int16_t tag = 0;
    uint16_t length = 0;
    int r = step(list, avail, pos, &tag, &length);
    if (r < 0) {
      g_tag_error = TAG_ERR_DAMAGED;
      return false;
    }
    if (r == 0) {
      if (size) *size = pos + 2;
      return true;
    }
    if (tag == want && *at == UINT32_MAX) {
      *at = pos;
      if (!size) return true;
    }
    pos += 4 + tag_padded(length);
  }
}

const uint8_t* data_of(const uint8_t* list, uint32_t avail, int16_t tag, uint16_t* length) {
  uint32_t at = 0;
  if (!list || tag == 0 || !scan(list, avail, tag, &at, nullptr) || at == UINT32_MAX) return nullptr;
  *length = le_get16(list + at + 2);
  return list + at + 4;
}

uint8_t* deref(win::HGLOBAL h) {
  return h ? static_cast<uint8_t*>(mem_deref(h)) : nullptr;
}

}  // namespace

uint32_t tag_list_size(const uint8_t* list, uint32_t avail) {
  uint32_t at = 0, size = 0;
  if (!list || !scan(list, avail, 0, &at, &size)) return 0;
  return size;
}

int tag_check(const uint8_t* list, uint32_t avail) {
  uint32_t at = 0, size = 0;
  return list && scan(list, avail, 0, &at, &size) ? 0 : TAG_ERR_DAMAGED;
}

const uint8_t* tag_find(const uint8_t* list, uint32_t avail, int16_t tag) {
  uint32_t at = 0;
  if (!list || tag == 0 || !scan(list, avail, tag, &at, nullptr) || at == UINT32_MAX) return nullptr;
  return list + at;
}

const uint8_t* tag_end(const uint8_t* list, uint32_t avail) {
  uint32_t size = tag_list_size(list, avail);
  return size ? list + size - 2 : nullptr;
}

int16_t tag_nth(const uint8_t* list, uint32_t avail, int n) {
  if (!list) return 0;
  if (n < 1) n = 1;
  uint32_t pos = 0;
  for (int i = 1;; ++i) {
    int16_t tag = 0;
    uint16_t length = 0;
    int r = step(list, avail, pos, &tag, &length);
    if (r < 0) g_tag_error = TAG_ERR_DAMAGED;
    if (r <= 0) return 0;
    if (i == n) return tag;
    pos += 4 + tag_padded(length);
  }
}

uint16_t tag_length(const uint8_t* list, uint32_t avail, int16_t tag) {
  uint16_t length = 0;
  return data_of(list, avail, tag, &length) ? length : 0;
}

uint16_t tag_read(const uint8_t* list, uint32_t avail, int16_t tag, void* buffer, uint16_t size) {
  if (!list || !buffer) return 0;
  uint16_t length = 0;
  const uint8_t* data = data_of(list, avail, tag, &length);
  if (!data || length > size) length = 0;
  if (length) std::memcpy(buffer, data, length);
  std::memset(static_cast<uint8_t*>(buffer) + length, 0, size - length);
  return length;
}

uint16_t tag_read_str(const uint8_t* list, uint32_t avail, int16_t tag, char* buffer, uint16_t size) {
  if (!buffer || size == 0) return 0;
  uint16_t length = 0;
  const uint8_t* data = list ? data_of(list, avail, tag, &length) : nullptr;
  if (!data || length == 0) {
    buffer[0] = 0;
    return 0;
  }
  uint16_t copied = length < size ? length : size;
  std::memcpy(buffer, data, copied);
  buffer[copied - 1] = 0;
  return static_cast<uint16_t>(std::strlen(buffer));
}

win::HGLOBAL tag_copy_out(const uint8_t* list, uint32_t avail, int16_t tag) {
  uint16_t length = 0;
  const uint8_t* data = data_of(list, avail, tag, &length);
  if (!data) return nullptr;
  win::HGLOBAL h = mem_new_copy(data, length);
  return h ? h : TAG_NO_MEMORY;
}

const uint8_t* tag_locate(const uint8_t* list, uint32_t avail, int16_t tag, uint16_t* length) {
  uint16_t n = 0;
  const uint8_t* data = data_of(list, avail, tag, &n);
  if (length) *length = data ? n : 0;
  return data;
}

int16_t tag_enum(uint8_t* list, uint32_t avail, TagEnumProc proc, void* user, int* changed) {
  if (changed) *changed = 0;
  if (!list || !proc) return 0;
  uint32_t pos = 0;
  for (;;) {
    int16_t tag = 0;
    uint16_t length = 0;
    int r = step(list, avail, pos, &tag, &length);
    if (r < 0) g_tag_error = TAG_ERR_DAMAGED;
    if (r <= 0) return 0;
    TagEnumContext ctx{0};
    int go = proc(tag, list + pos + 4, length, user, &ctx);
    if (changed && ctx.changed) *changed = 1;
    if (!go) return tag;
    pos += 4 + tag_padded(length);
  }
}

// ---- By handle ----

win::HGLOBAL tag_new_list() {
  return mem_alloc(2, MEM_MOVABLE_ZERO);
}

void tag_free_list(win::HGLOBAL list) {
  if (list) mem_free(list);
}

void tag_reset_list(win::HGLOBAL list) {
  if (!list) return;
  if (mem_realloc(list, 2, MEM_MOVABLE)) le_put16(deref(list), 0);
}

uint32_t tag_hand_size(win::HGLOBAL list) {
  return list ? tag_list_size(deref(list), mem_get_size(list)) : 0;
}

bool tag_is_empty(win::HGLOBAL list) {
  return tag_hand_size(list) < 3;
}

win::HGLOBAL tag_get_hand(win::HGLOBAL list, int16_t tag) {
  if (!list) return nullptr;
  return tag_copy_out(deref(list), mem_get_size(list), tag);
}

uint8_t* tag_lock_hand(win::HGLOBAL list, int16_t tag, uint16_t* length) {
  if (length) *length = 0;
  if (!list) return nullptr;
  uint8_t* base = static_cast<uint8_t*>(mem_lock(list));
  const uint8_t* data = tag_locate(base, mem_get_size(list), tag, length);
  if (!data) {
    mem_unlock(list);
    return nullptr;
  }
  return const_cast<uint8_t*>(data);
}

void tag_unlock(win::HGLOBAL list, const void* address) {
  if (list && address) mem_unlock(list);
}

bool tag_write(win::HGLOBAL list, int16_t tag, const void* data, uint16_t length, bool allow_large) {
  if (!list || tag == 0 || length > TAG_MAX_ENTRY) return false;
  if (length == 0) return tag_delete(list, tag);
  uint32_t avail = mem_get_size(list);
  uint32_t at = 0, size = 0;
  if (!scan(deref(list), avail, tag, &at, &size)) return false;
  const uint32_t fresh = tag_padded(length);
  if (at == UINT32_MAX) {
    uint32_t new_size = size + 4 + fresh;
    if (!allow_large && new_size >= TAG_BLOCK_LIMIT) return false;
    if (new_size > avail && !mem_realloc(list, new_size, MEM_MOVABLE)) return false;
    uint8_t* p = deref(list);
    at = size - 2;
    le_put16(p + at, static_cast<uint16_t>(tag));
    le_put16(p + at + 2, length);
    le_put16(p + new_size - 2, 0);
    if (fresh > length) p[at + 4 + length] = 0;
  } else {
    uint8_t* p = deref(list);
    const uint32_t old = tag_padded(le_get16(p + at + 2));
    if (old != fresh) {
      const uint32_t tail_from = at + 4 + old;
      const uint32_t tail = size - tail_from;
      const uint32_t new_size = size - old + fresh;
      if (fresh > old) {
        if (!allow_large && new_size >= TAG_BLOCK_LIMIT) return false;
        if (new_size > avail && !mem_realloc(list, new_size, MEM_MOVABLE)) return false;
        p = deref(list);
        std::memmove(p + at + 4 + fresh, p + tail_from, tail);
      } else {
        std::memmove(p + at + 4 + fresh, p + tail_from, tail);
        mem_realloc(list, new_size, MEM_MOVABLE);  // shrinking keeps the data either way
        p = deref(list);
      }
    }
    le_put16(p + at + 2, length);
    if (fresh > length) p[at + 4 + length] = 0;
  }
  if (data) std::memcpy(deref(list) + at + 4, data, length);
  return true;
}

bool tag_put(win::HGLOBAL list, int16_t tag, const void* data, uint16_t length) {
  return tag_write(list, tag, data, length, false);
}

bool tag_put_hand(win::HGLOBAL list, int16_t tag, win::HGLOBAL data, uint16_t length) {
  if (!data) return tag_delete(list, tag);
  if (mem_is_discarded(data) || mem_get_size(data) < length) return false;
  return tag_write(list, tag, mem_deref(data), length, false);
}

bool tag_put_str(win::HGLOBAL list, int16_t tag, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n == 0) return tag_delete(list, tag);
  if (n + 1 > TAG_MAX_ENTRY) return false;
  return tag_write(list, tag, text, static_cast<uint16_t>(n + 1), false);
}

bool tag_delete(win::HGLOBAL list, int16_t tag) {
  if (!list) return false;
  uint32_t at = 0, size = 0;
  if (!scan(deref(list), mem_get_size(list), tag, &at, &size)) return false;
  if (at == UINT32_MAX || tag == 0) return true;
  uint8_t* p = deref(list);
  const uint32_t gone = 4 + tag_padded(le_get16(p + at + 2));
  std::memmove(p + at, p + at + gone, size - at - gone);
  mem_realloc(list, size - gone, MEM_MOVABLE);
  return true;
}

int16_t tag_enum_hand(win::HGLOBAL list, TagEnumProc proc, void* user, int* changed) {
  if (changed) *changed = 0;
  if (!list) return 0;
  uint8_t* p = static_cast<uint8_t*>(mem_lock(list));
  int16_t r = tag_enum(p, mem_get_size(list), proc, user, changed);
  mem_unlock(list);
  return r;
}
