// Movable memory blocks: a table of blocks reached by 32-bit handles (index
// and generation), the lock count that pins a block, discarding, and the
// memory status with its test hooks.
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/kernel_internal.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

// Handle layout: low 22 bits the table index (1 and up), high 10 bits the
// generation (1 to 1023), so that no handle is 0.
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = (kIndexMask + 1) / kChunkSize;
// Freed slots wait in a queue of at least this length before reuse, so that a
// stale handle meets a changed generation or a free slot for a long time.
constexpr uint32_t kQuarantine = 256;
// Requests above this size fail, as they would in a 32-bit process.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;

struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  SIZE_T cap = 0;
  uint32_t next_free = 0;
  uint32_t locks = 0;
  uint16_t gen = 0;
  bool live = false;
  bool movable = false;
  bool discardable = false;
  bool discarded = false;
};

struct Table {
  std::mutex mu;
  Block* chunks[kMaxChunks] = {};
  uint32_t next_fresh = 1;
  uint32_t free_head = 0, free_tail = 0, free_count = 0;
  size_t live = 0;
  std::unordered_map<const void*, uint32_t> by_address;
  // Simulated shortage.
  bool limited = false;
  uint64_t limit = 0;
  uint64_t used = 0;  // bytes of blocks counted against the limit
  int fail_next = 0;
};

Table& table() {
  static Table* t = new Table;  // lives to the end of the process
  return *t;
}

Block* slot(Table& t, uint32_t index) {
  Block* c = t.chunks[index >> kChunkBits];
  return c ? &c[index & (kChunkSize - 1)] : nullptr;
}

// The live block of a handle, or null with ERROR_INVALID_HANDLE.
Block* lookup(Table& t, HGLOBAL h) {
  uint32_t index = h.v & kIndexMask;
  uint32_t gen = h.v >> kIndexBits;
  if (index != 0 && index < t.next_fresh) {
    Block* b = slot(t, index);
    if (b && b->live && b->gen == gen) return b;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

uint32_t take_slot(Table& t) {
  uint32_t index = 0;
  if (t.free_count > kQuarantine || (t.free_count > 0 && t.next_fresh > kIndexMask)) {
    index = t.free_head;
    Block* b = slot(t, index);
    t.free_head = b->next_free;
    if (--t.free_count == 0) t.free_tail = 0;
    return index;
  }
  if (t.next_fresh > kIndexMask) return 0;
  index = t.next_fresh;
  uint32_t c = index >> kChunkBits;
  if (!t.chunks[c]) {
    t.chunks[c] = new (std::nothrow) Block[kChunkSize];
    if (!t.chunks[c]) return 0;
  }
  ++t.next_fresh;
  return index;
}

void release_slot(Table& t, uint32_t index) {
  Block* b = slot(t, index);
  b->live = false;
  b->next_free = 0;
  if (t.free_tail) {
    slot(t, t.free_tail)->next_free = index;
  } else {
    t.free_head = index;
  }
  t.free_tail = index;
  ++t.free_count;
}

SIZE_T round_cap(SIZE_T n) {
  return (n + 15) & ~SIZE_T{15};
}

// Whether `more` further bytes may be had (the injected hooks).
bool may_take(Table& t, SIZE_T more) {
  if (t.fail_next > 0) {
    --t.fail_next;
    return false;
  }
  return !t.limited || t.used + more <= t.limit;
}

HGLOBAL make_handle(uint32_t index, const Block& b) {
  return HGLOBAL((static_cast<uint32_t>(b.gen) << kIndexBits) | index);
}

uint64_t clamp32(uint64_t v) {
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v;
}

// MemAvailable and the swap figures of the host, in bytes.
void host_memory(uint64_t* total, uint64_t* avail, uint64_t* swap_total, uint64_t* swap_free) {
  struct sysinfo si {};
  *total = *avail = *swap_total = *swap_free = 0;
  if (::sysinfo(&si) == 0) {
    *total = static_cast<uint64_t>(si.totalram) * si.mem_unit;
    *avail = static_cast<uint64_t>(si.freeram) * si.mem_unit;
    *swap_total = static_cast<uint64_t>(si.totalswap) * si.mem_unit;
    *swap_free = static_cast<uint64_t>(si.freeswap) * si.mem_unit;
  }
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        *avail = kb * 1024ull;
        break;
      }
    }
    std::fclose(f);
  }
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  if (bytes == 0) bytes = 8;
  if (bytes > kMaxBlock || !may_take(t, bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SIZE_T cap = round_cap(bytes);
  void* data = std::calloc(1, cap);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uint32_t index = take_slot(t);
  if (!index) {
    std::free(data);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block* b = slot(t, index);
  uint16_t gen = static_cast<uint16_t>((b->gen % kGenMask) + 1);
  *b = Block{};
  b->gen = gen;
  b->data = data;
  b->size = bytes;
  b->cap = cap;
  b->live = true;
  b->movable = (flags & GMEM_MOVEABLE) != 0;
  b->discardable = b->movable && (flags & GMEM_DISCARDABLE) != 0;
  t.by_address[data] = index;
  t.used += bytes;
  ++t.live;
  return make_handle(index, *b);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return nullptr;
  if (flags & GMEM_MODIFY) {
    if ((flags & GMEM_MOVEABLE) && !b->movable) b->movable = true;
    b->discardable = b->movable && (flags & GMEM_DISCARDABLE) != 0;
    return h;
  }
  const bool pinned = !b->movable || b->locks > 0;
  if (bytes == 0 && (flags & GMEM_MOVEABLE)) {
    // Discarding: only for a movable block that nothing holds locked.
    if (!b->movable || b->locks > 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (b->data) {
      t.by_address.erase(b->data);
      std::free(b->data);
      t.used -= b->size;
    }
    b->data = nullptr;
    b->size = b->cap = 0;
    b->discarded = true;
    return h;
  }
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (b->discarded) {
    if (!may_take(t, bytes)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    SIZE_T cap = round_cap(bytes ? bytes : 1);
    void* data = std::calloc(1, cap);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b->data = data;
    b->size = bytes;
    b->cap = cap;
    b->discarded = false;
    t.by_address[data] = static_cast<uint32_t>(h.v & kIndexMask);
    t.used += bytes;
    return h;
  }
  if (bytes <= b->size) {
    // Shrinking stays in place; a block much smaller than its room gives the
    // room back when it is free to move.
    t.used -= b->size - bytes;
    b->size = bytes;
    if (b->cap > 2 * bytes + 4096 && (!pinned || (flags & GMEM_MOVEABLE))) {
      SIZE_T cap = round_cap(bytes ? bytes : 1);
      if (void* data = std::realloc(b->data, cap)) {
        if (data != b->data) {
          t.by_address.erase(b->data);
          t.by_address[data] = static_cast<uint32_t>(h.v & kIndexMask);
        }
        b->data = data;
        b->cap = cap;
      }
    }
    return h;
  }
  if (!may_take(t, bytes - b->size)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes <= b->cap) {
    std::memset(static_cast<char*>(b->data) + b->size, 0, bytes - b->size);
    t.used += bytes - b->size;
    b->size = bytes;
    return h;
  }
  if (pinned && !(flags & GMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Grow by half again at least, so that a block grown one element at a time
  // moves only now and then.
  SIZE_T want = b->cap + b->cap / 2;
  if (want > kMaxBlock || want < bytes) want = bytes;
  SIZE_T cap = round_cap(want);
  void* data = std::realloc(b->data, cap);
  if (!data && cap != round_cap(bytes)) {
    cap = round_cap(bytes);
    data = std::realloc(b->data, cap);
  }
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memset(static_cast<char*>(data) + b->size, 0, cap - b->size);
  if (data != b->data) {
    t.by_address.erase(b->data);
    t.by_address[data] = static_cast<uint32_t>(h.v & kIndexMask);
  }
  t.used += bytes - b->size;
  b->data = data;
  b->size = bytes;
  b->cap = cap;
  return h;
}

void* GlobalLock(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return nullptr;
  if (b->discarded) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (b->movable) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return FALSE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return h;
  if (b->data) {
    t.by_address.erase(b->data);
    std::free(b->data);
  }
  t.used -= b->size;
  uint16_t gen = b->gen;
  *b = Block{};
  b->gen = gen;
  release_slot(t, h.v & kIndexMask);
  --t.live;
  return nullptr;
}

UINT GlobalFlags(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return GMEM_INVALID_HANDLE;
  UINT f = b->locks > 255 ? 255 : b->locks;
  if (b->discardable) f |= GMEM_DISCARDABLE;
  if (b->discarded) f |= GMEM_DISCARDED;
  return f;
}

HGLOBAL GlobalHandle(const void* address) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = address ? t.by_address.find(address) : t.by_address.end();
  if (it == t.by_address.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return make_handle(it->second, *slot(t, it->second));
}

HGLOBAL GlobalDiscard(HGLOBAL h) {
  return GlobalReAlloc(h, 0, GMEM_MOVEABLE);
}

void* GlobalDeref(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  return b ? b->data : nullptr;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  uint64_t total, avail, swap_total, swap_free;
  host_memory(&total, &avail, &swap_total, &swap_free);
  uint64_t avail_page = avail + swap_free;
  {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mu);
    if (t.limited) {
      uint64_t left = t.used < t.limit ? t.limit - t.used : 0;
      avail = avail_page = left;
    }
  }
  // The user address space of a 32-bit process that may use all of it.
  constexpr uint64_t kVirtual = 0xFFFE0000ull;
  MEMORYSTATUS s{};
  s.dwLength = sizeof(MEMORYSTATUS);
  s.dwMemoryLoad = total ? static_cast<DWORD>(100 - (avail > total ? total : avail) * 100 / total) : 0;
  s.dwTotalPhys = clamp32(total);
  s.dwAvailPhys = clamp32(avail);
  s.dwTotalPageFile = clamp32(total + swap_total);
  s.dwAvailPageFile = clamp32(avail_page);
  s.dwTotalVirtual = kVirtual;
  s.dwAvailVirtual = avail_page < kVirtual ? avail_page : kVirtual;
  *status = s;
}

void test::set_available_memory(uint64_t bytes) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.limited = true;
  t.limit = t.used + bytes;
}

void test::clear_available_memory() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.limited = false;
}

void test::fail_next_allocations(int n) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.fail_next = n > 0 ? n : 0;
}

size_t test::live_block_count() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.live;
}

}  // namespace win
