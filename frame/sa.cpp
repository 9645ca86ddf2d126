// String arrays over one movable block.
#include "frame/sa.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

// Packs texts back to back in one block and edits them in place, with the used size kept in the
// block's second header word. Adding, deleting and replacing all go through change, which grows
// the block if needed, shifts the tail and updates that size. Locks are counted, and the cached
// address is valid only while the count is above zero. An edit can move the block, so addresses
// taken earlier must be fetched again.
constexpr uint32_t kSpare = 2048;

char* base(const StringArray* sa) {
  if (sa->data) return sa->data;
  return static_cast<char*>(mem_deref(sa->block));
}

uint32_t used_of(const StringArray* sa) {
  return le_get32(base(sa) + 4);
}
void set_used(StringArray* sa, uint32_t used) {
  le_put32(base(sa) + 4, used);
}

// Length of the text at a valid offset, never reading past the used size.
uint32_t text_length(const StringArray* sa, uint32_t offset, uint32_t used) {
  const char* p = base(sa);
  uint32_t k = offset;
  while (k < used && p[k] != 0) ++k;
  return k - offset;
}

// Bytes the text at the offset occupies with its NUL (a final text without
// one ends at the used size).
uint32_t text_span(const StringArray* sa, uint32_t offset, uint32_t used) {
  uint32_t n = text_length(sa, offset, used) + 1;
  // A final text "ab" at offset 8 with used size 10 has no NUL: its length plus one is 3, but only
  // 2 bytes are there to remove.
  return n < used - offset ? n : used - offset;
}

bool valid(const StringArray* sa, uint32_t offset, uint32_t used) {
  // Only the range is checked. An offset in the middle of a text passes and addresses the rest of
  // that text.
  return sa->block && offset >= SA_HEADER_SIZE && offset < used;
}

// Holds one lock level for a scope, so that each early return in change gives it back.
struct Held {
  explicit Held(StringArray* sa) : sa_(sa) { sa_lock(sa_); }
  ~Held() { sa_unlock(sa_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  StringArray* sa_;
};

// Replaces the old_len bytes at the offset by the new_len bytes of text. An
// offset below the header appends. Fails, changing nothing, for an offset past
// the used size or when the block cannot grow.
bool change(StringArray* sa, uint32_t offset, uint32_t old_len, const char* text, uint32_t new_len) {
  if (!sa->block) return false;
  Held held(sa);
  uint32_t used = used_of(sa);
  if (offset < SA_HEADER_SIZE) offset = used;
  if (offset > used) return false;
  if (new_len > old_len) {
    // Summed in 64 bits so that the growth cannot wrap. An exact fit also reallocates: size 2056,
    // used 2050 and 6 more bytes ask for 2056 + 6 + 2048 = 4110.
    uint64_t grown = static_cast<uint64_t>(used) + (new_len - old_len);
    uint32_t size = mem_get_size(sa->block);
    if (grown >= size) {
      uint64_t wanted = static_cast<uint64_t>(size) + (new_len - old_len) + kSpare;
      if (wanted > 0xFFFFFFFFull) return false;
      win::HGLOBAL h = mem_realloc(sa->block, static_cast<int64_t>(wanted), MEM_MOVABLE_ZERO);
      if (!h) return false;
      // The handle may have changed, and both the copying below and the unlock at the end of the
      // scope go through these fields.
      sa->block = h;
      if (sa->data) sa->data = static_cast<char*>(mem_deref(h));
    }
  }
  char* p = base(sa);
  // The tail moves before the text is written, or the text would overwrite it. Putting 5 bytes in
  // place of 3 at offset 8 with used size 14 moves 3 bytes from 11 to 13 and leaves used size 16.
  // The text must not lie in this block, since its bytes may have moved by then.
  std::memmove(p + offset + new_len, p + offset + old_len, used - offset - old_len);
  if (new_len) std::memcpy(p + offset, text, new_len);
  set_used(sa, used - old_len + new_len);
  return true;
}

}  // namespace

int sa_open(StringArray* sa, win::HGLOBAL texts) {
  std::memset(static_cast<void*>(sa), 0, sizeof(*sa));
  uint32_t size = texts ? mem_get_size(texts) : 0;
  win::HGLOBAL h = mem_alloc(SA_HEADER_SIZE + size + kSpare, MEM_MOVABLE_ZERO);
  if (!h) return 0;
  char* p = static_cast<char*>(mem_deref(h));
  if (size) std::memcpy(p + SA_HEADER_SIZE, mem_deref(texts), size);
  le_put32(p, 0);
  // The spare bytes stay outside the used size; the whole texts block counts as used. That block
  // is copied and remains the caller's.
  le_put32(p + 4, SA_HEADER_SIZE + size);
  sa->block = h;
  return 1;
}

void sa_attach(StringArray* sa, win::HGLOBAL block) {
  std::memset(static_cast<void*>(sa), 0, sizeof(*sa));
  sa->block = block;
  if (!block) return;
  // Stored arrays come from files: keep the used size within the block.
  uint32_t size = mem_get_size(block);
  if (size < SA_HEADER_SIZE) {
    win::HGLOBAL h = mem_realloc(block, SA_HEADER_SIZE, MEM_MOVABLE_ZERO);
    // The array has taken the block over, so on failure it frees it and stays closed.
    if (!h) {
      sa->block = {};
      mem_free(block);
      return;
    }
    sa->block = h;
    size = SA_HEADER_SIZE;
  }
  uint32_t used = used_of(sa);
  // A stored size of 3 becomes 8, and 5000 in a block of 1000 bytes becomes 1000.
  if (used < SA_HEADER_SIZE) used = SA_HEADER_SIZE;
  if (used > size) used = size;
  set_used(sa, used);
}

win::HGLOBAL sa_detach(StringArray* sa) {
  win::HGLOBAL h = sa->block;
  // One unlock is enough at any count, because sa_lock locks the block only on the first level.
  // The caller owns the returned handle.
  if (sa->data) mem_unlock(h);
  std::memset(static_cast<void*>(sa), 0, sizeof(*sa));
  return h;
}

void sa_free(StringArray* sa) {
  mem_free(sa_detach(sa));
}

int sa_is_open(const StringArray* sa) {
  return sa && sa->block ? 1 : 0;
}

uint32_t sa_used_size(StringArray* sa) {
  return sa->block ? used_of(sa) : 0;
}

uint32_t sa_compact(StringArray* sa) {
  if (!sa->block) return 0;
  uint32_t used = used_of(sa);
  win::HGLOBAL h = mem_realloc(sa->block, used, MEM_MOVABLE_ZERO);
  if (!h) return 0;
  sa->block = h;
  if (sa->data) sa->data = static_cast<char*>(mem_deref(h));
  return used;
}

uint32_t sa_add_string(StringArray* sa, const char* text, uint32_t offset) {
  if (!sa->block || !text) return 0;
  uint32_t used = used_of(sa);
  // Resolved here as well as in change, because the caller needs the real offset and the used size
  // is different afterwards.
  if (offset < SA_HEADER_SIZE) offset = used;
  auto len = static_cast<uint32_t>(std::strlen(text)) + 1;
  if (!change(sa, offset, 0, text, len)) return 0;
  return offset;
}

void sa_get_string(StringArray* sa, uint32_t offset, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  // Emptied before the checks, so each early return below leaves a valid empty text.
  buffer[0] = 0;
  if (!sa->block) return;
  uint32_t used = used_of(sa);
  if (!valid(sa, offset, used)) return;
  uint32_t n = text_length(sa, offset, used);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, base(sa) + offset, n);
  buffer[n] = 0;
}

uint32_t sa_string_size(StringArray* sa, uint32_t offset) {
  if (!sa->block) return 0;
  uint32_t used = used_of(sa);
  if (!valid(sa, offset, used)) return 0;
  // Counts a NUL even if the final text lacks one, which makes this the buffer size for a full
  // copy; sa_delete_string reports the bytes really present.
  return text_length(sa, offset, used) + 1;
}

uint32_t sa_delete_string(StringArray* sa, uint32_t offset) {
  if (!sa->block) return 0;
  uint32_t used = used_of(sa);
  if (!valid(sa, offset, used)) return 0;
  uint32_t span = text_span(sa, offset, used);
  if (!change(sa, offset, span, nullptr, 0)) return 0;
  return span;
}

int32_t sa_replace_string(StringArray* sa, uint32_t offset, const char* text) {
  if (!sa->block || !text) return 0;
  uint32_t used = used_of(sa);
  if (!valid(sa, offset, used)) return 0;
  uint32_t old_len = text_span(sa, offset, used);
  auto len = static_cast<uint32_t>(std::strlen(text));
  uint32_t new_len = len ? len + 1 : 0;
  if (!change(sa, offset, old_len, text, new_len)) return 0;
  // Replacing "abc" by "a" gives 2 - 4 = -2. A result of 0 can mean failure or a text of equal
  // length.
  return static_cast<int32_t>(new_len) - static_cast<int32_t>(old_len);
}

uint32_t sa_lock_data(StringArray* sa, int with_header, char** address) {
  if (!sa->block) {
    if (address) *address = nullptr;
    return 0;
  }
  // Locking first fills in the data address used below. Without a block no level is taken, so
  // there is none to release.
  sa_lock(sa);
  uint32_t used = used_of(sa);
  if (address) *address = with_header ? sa->data : sa->data + SA_HEADER_SIZE;
  return with_header ? used : used - SA_HEADER_SIZE;
}

void sa_lock(StringArray* sa) {
  if (sa->lock_count++ == 0 && sa->block) sa->data = static_cast<char*>(mem_lock(sa->block));
}

void sa_unlock(StringArray* sa) {
  // The count stops at zero, so a surplus unlock finds no address and does nothing.
  if (sa->lock_count > 0) --sa->lock_count;
  if (sa->lock_count == 0) {
    if (sa->data) mem_unlock(sa->block);
    sa->data = nullptr;
  }
}
