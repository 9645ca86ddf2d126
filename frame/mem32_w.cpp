// Movable memory blocks over the platform's global memory.
#include "frame/mem32_w.h"

#include <cstring>

#include "frame/dll_w.h"
#include "win/kernel_memextra.h"

using win::HGLOBAL;

uint32_t g_mem_budget = 0;

namespace {

constexpr uint32_t kBudgetReserve = 5u * 1024u * 1024u;

uint32_t clamp_size(uint32_t size) {
  return size < 8 ? 8 : size;
}

// Appending makes a block exactly as long as its contents; an empty result
// keeps the smallest block rather than discarding it.
uint32_t exact_size(uint64_t end) {
  return end == 0 ? 8 : static_cast<uint32_t>(end);
}

}  // namespace

void mem_set_budget() {
  win::MEMORYSTATUS ms{};
  ms.dwLength = sizeof(ms);
  win::GlobalMemoryStatus(&ms);
  // The budget is a 32-bit count: a larger memory counts as 4 GiB, as the
  // system reports it to 32-bit programs.
  uint64_t total = ms.dwTotalPhys;
  if (total > 0xFFFFFFFFull) total = 0xFFFFFFFFull;
  g_mem_budget = total > kBudgetReserve ? static_cast<uint32_t>(total - kBudgetReserve) : 0;
}

HGLOBAL mem_alloc(uint32_t size, uint16_t flags) {
  return win::GlobalAlloc(flags, clamp_size(size));
}

void* mem_alloc_locked(uint32_t size, uint16_t flags) {
  HGLOBAL h = mem_alloc(size, flags);
  if (!h) return nullptr;
  return win::GlobalLock(h);
}

HGLOBAL mem_new_copy(const void* src, uint32_t length) {
  HGLOBAL h = win::GlobalAlloc(MEM_MOVABLE, length == 0 ? 1 : length);
  if (!h) return nullptr;
  if (length != 0) std::memcpy(win::GlobalDeref(h), src, length);
  return h;
}

void* mem_copy_locked(const void* src, uint32_t length) {
  HGLOBAL h = mem_new_copy(src, length);
  if (!h) return nullptr;
  return win::GlobalLock(h);
}

HGLOBAL mem_dup(HGLOBAL h) {
  if (!h) return nullptr;
  uint32_t size = mem_get_size(h);
  void* src = win::GlobalLock(h);
  HGLOBAL copy = win::GlobalAlloc(MEM_MOVABLE, size == 0 ? 1 : size);
  if (copy && src && size != 0) std::memcpy(win::GlobalDeref(copy), src, size);
  win::GlobalUnlock(h);
  return copy;
}

int mem_set_size(HGLOBAL h, uint32_t size, uint16_t flags) {
  if (!h || size > MEM_SET_SIZE_LIMIT) return 0;
  HGLOBAL r = win::GlobalReAlloc(h, clamp_size(size), flags & MEM_ZEROINIT);
  return r ? 1 : 0;
}

HGLOBAL mem_realloc(HGLOBAL h, int64_t size, uint16_t flags) {
  if (!h || size < 0 || size > 0xFFFFFFFFll) return nullptr;
  if (flags == 0) flags = MEM_MOVABLE_ZERO;
  // The movable bit passes through here: with it, a block that is locked may
  // still move (callers re-read its address), as the platform's reallocation
  // defines it. The bounded resizes below never move a locked block.
  return win::GlobalReAlloc(h, clamp_size(static_cast<uint32_t>(size)), flags & (MEM_ZEROINIT | MEM_MOVABLE));
}

int mem_put_at(HGLOBAL h, const void* src, uint32_t length, uint32_t offset) {
  if (!h) return 0;
  uint64_t end = static_cast<uint64_t>(offset) + length;
  if (end > MEM_PUT_AT_LIMIT) return 0;
  if (!win::GlobalReAlloc(h, exact_size(end), 0)) return 0;
  if (length != 0) std::memcpy(static_cast<char*>(win::GlobalDeref(h)) + offset, src, length);
  return 1;
}

HGLOBAL mem_put_at_any(HGLOBAL h, const void* src, uint32_t length, uint32_t offset) {
  if (!h) return nullptr;
  uint64_t end = static_cast<uint64_t>(offset) + length;
  if (end > 0xFFFFFFFFull) return nullptr;
  HGLOBAL r = win::GlobalReAlloc(h, exact_size(end), 0);
  if (!r) return nullptr;
  if (length != 0) std::memcpy(static_cast<char*>(win::GlobalDeref(r)) + offset, src, length);
  return r;
}

void mem_free(HGLOBAL h) {
  if (h) win::GlobalFree(h);
}

void mem_free_locked(void* data) {
  if (!data) return;
  HGLOBAL h = win::GlobalHandle(data);
  if (!h) return;
  win::GlobalUnlock(h);
  win::GlobalFree(h);
}

uint32_t mem_get_size(HGLOBAL h) {
  if (!h) return 0;
  return static_cast<uint32_t>(win::GlobalSize(h));
}

int mem_is_discarded(HGLOBAL h) {
  if (!h) return 0;
  return (win::GlobalFlags(h) & win::GMEM_DISCARDED) ? 1 : 0;
}

uint32_t mem_discard_count() {
  return win::GlobalDiscardCount();
}

int mem_set_discardable(HGLOBAL h, int on) {
  if (!h) return 0;
  int was = (win::GlobalFlags(h) & win::GMEM_DISCARDABLE) ? 1 : 0;
  // A block already marked as asked is left alone: the record store asks
  // on every put, and a change takes the memory manager's lock.
  if (was != (on ? 1 : 0)) win::GlobalReAlloc(h, 0, win::GMEM_MODIFY | (on ? win::GMEM_DISCARDABLE : 0));
  return was;
}

int mem_compare(HGLOBAL a, HGLOBAL b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  uint32_t sa = mem_get_size(a);
  uint32_t sb = mem_get_size(b);
  uint32_t n = sa < sb ? sa : sb;
  const auto* pa = static_cast<const unsigned char*>(win::GlobalDeref(a));
  const auto* pb = static_cast<const unsigned char*>(win::GlobalDeref(b));
  if (pa && pb) {
    for (uint32_t i = 0; i < n; ++i) {
      if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    }
  }
  if (sa < sb) return -1;
  if (sa > sb) return 1;
  return 0;
}

uint32_t mem_get_available() {
  win::MEMORYSTATUS ms{};
  ms.dwLength = sizeof(ms);
  win::GlobalMemoryStatus(&ms);
  uint64_t avail = ms.dwAvailPageFile;
  return avail > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(avail);
}

uint32_t mem_get_available_for(uint32_t /*size*/) {
  return mem_get_available();
}

int mem_request_too_large(int64_t size) {
  if (size < 0) return 1;
  return static_cast<uint64_t>(size) > mem_get_available() ? 1 : 0;
}

HGLOBAL mem_alloc_largest(uint32_t minimum, uint32_t wanted) {
  uint32_t avail = mem_get_available();
  int64_t size = wanted;
  if (avail < size) size = avail;
  if (size < minimum) size = minimum;
  while (size >= minimum && size > 0) {
    HGLOBAL h = win::GlobalAlloc(MEM_MOVABLE_ZERO, static_cast<uint32_t>(size));
    if (h) return h;
    size >>= 1;
  }
  return nullptr;
}

void* mem_zero_param_block(void* block, uint32_t size) {
  if (!block) return block;
  auto* p = static_cast<unsigned char*>(block);
  if (cpu_has_mmx()) {
    // Single bytes up to an 8-byte boundary, then 8-byte stores, then the tail.
    uint32_t i = 0;
    while (i < size && (reinterpret_cast<uintptr_t>(p + i) & 7) != 0) p[i++] = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t z = 0;
      std::memcpy(p + i, &z, 8);
    }
    while (i < size) p[i++] = 0;
  } else {
    uint32_t i = 0;
    for (; i + 4 <= size; i += 4) {
      uint32_t z = 0;
      std::memcpy(p + i, &z, 4);
    }
    for (; i < size; ++i) p[i] = 0;
  }
  return block;
}
