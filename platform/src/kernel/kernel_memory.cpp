// Movable memory blocks: a table of blocks reached by 32-bit handles (index
// and generation), the lock count that pins a block, discarding, and the
// memory status with its test hooks.
//
// Every module reaches its blocks through a handle many times a call, so the
// look-ups that only read a block (its address, size and flags) and the lock
// count take no lock: a block's fields are atomics, the chunks of the table
// are never freed, and a slot's identity (live mark and generation) is
// published last. Everything that changes the table's shape (allocating,
// resizing, freeing) still holds the table's mutex; a resize or discard
// marks its block while it runs, so that a lock taken in another thread
// meanwhile waits for it rather than keeping an address it frees.
#include <sys/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/kernel_memextra.h"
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

// A block's state word: the generation in the high half, the marks below.
constexpr uint32_t kLive = 1;
constexpr uint32_t kMovable = 2;
constexpr uint32_t kDiscardable = 4;
constexpr uint32_t kDiscarded = 8;
// A resize or discard under way: a lock taken meanwhile waits for its end.
constexpr uint32_t kMoving = 16;
constexpr uint32_t kGenShift = 16;

struct Block {
  // Read without the table's lock; written under it (the lock count also by
  // GlobalLock and GlobalUnlock).
  std::atomic<void*> data{nullptr};
  std::atomic<SIZE_T> size{0};
  std::atomic<uint32_t> locks{0};
  std::atomic<uint32_t> state{0};
  // Only under the table's lock.
  SIZE_T cap = 0;
  uint32_t next_free = 0;

  uint16_t gen() const { return static_cast<uint16_t>(state.load(std::memory_order_relaxed) >> kGenShift); }
  bool has(uint32_t mark) const { return (state.load(std::memory_order_relaxed) & mark) != 0; }
  void set(uint32_t mark, bool on) {
    const uint32_t s = state.load(std::memory_order_relaxed);
    state.store(on ? (s | mark) : (s & ~mark), std::memory_order_release);
  }
  // Back to an empty slot of the generation given.
  void clear(uint16_t generation) {
    state.store(static_cast<uint32_t>(generation) << kGenShift, std::memory_order_release);
    data.store(nullptr, std::memory_order_relaxed);
    size.store(0, std::memory_order_relaxed);
    locks.store(0, std::memory_order_relaxed);
    cap = 0;
    next_free = 0;
  }
};

// Addresses are kept as numbers: an old address is still removed after the
// block behind it moved.
uintptr_t key_of(const void* address) {
  return reinterpret_cast<uintptr_t>(address);
}

// Block addresses to their table index (indices start at 1, so 0 is "none"):
// open addressing on a power-of-two table at most half full, with entries
// shifted back on removal, so that taking and giving back a block costs no
// allocation of its own.
class AddressMap {
 public:
  void put(uintptr_t k, uint32_t index) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(k);
    while (slots_[i].key && slots_[i].key != k) i = (i + 1) & mask();
    if (!slots_[i].key) ++count_;
    slots_[i] = {k, index};
  }
  uint32_t find(uintptr_t k) const {
    if (slots_.empty()) return 0;
    for (size_t i = home(k);; i = (i + 1) & mask()) {
      if (!slots_[i].key) return 0;
      if (slots_[i].key == k) return slots_[i].index;
    }
  }
  void erase(uintptr_t k) {
    if (slots_.empty()) return;
    size_t i = home(k);
    for (;; i = (i + 1) & mask()) {
      if (!slots_[i].key) return;
      if (slots_[i].key == k) break;
    }
    // Entries behind the hole that may sit in it move up, so that every
    // search still meets its entry before an empty slot.
    for (size_t j = i;;) {
      j = (j + 1) & mask();
      if (!slots_[j].key) break;
      const size_t h = home(slots_[j].key);
      if (((j - h) & mask()) < ((j - i) & mask())) continue;  // its home lies between the hole and it
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = {};
    --count_;
  }

 private:
  struct Slot {
    uintptr_t key = 0;
    uint32_t index = 0;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t home(uintptr_t k) const {
    return static_cast<size_t>((static_cast<uint64_t>(k >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & mask();
  }
  // The bigger table is made before the old one is let go, so that running
  // out of memory here leaves every address where it was.
  void grow() {
    std::vector<Slot> bigger(slots_.empty() ? 1024 : slots_.size() * 2);
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::move(bigger);
    count_ = 0;
    for (const Slot& s : old)
      if (s.key) put(s.key, s.index);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct Table {
  std::mutex mu;
  std::atomic<Block*> chunks[kMaxChunks] = {};
  std::atomic<uint32_t> next_fresh{1};
  uint32_t free_head = 0, free_tail = 0, free_count = 0;
  size_t live = 0;
  AddressMap by_address;
  // Simulated shortage.
  bool limited = false;
  uint64_t limit = 0;
  uint64_t used = 0;  // bytes of blocks counted against the limit
  int fail_next = 0;
  std::atomic<uint32_t> discards{0};  // blocks discarded so far
};

// The table, made on first use (blocks may be taken before main) and kept
// to the end of the process; later calls read one pointer.
std::atomic<Table*> g_table{nullptr};

Table& make_table() {
  static Table* t = new Table;
  g_table.store(t, std::memory_order_release);
  return *t;
}

inline Table& table() {
  Table* t = g_table.load(std::memory_order_acquire);
  return __builtin_expect(t != nullptr, 1) ? *t : make_table();
}

inline Block* slot(Table& t, uint32_t index) {
  Block* c = t.chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return c ? &c[index & (kChunkSize - 1)] : nullptr;
}
// A slot the table has handed out, whose chunk therefore exists.
Block& taken(Table& t, uint32_t index) {
  return t.chunks[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
}

// The live block of a handle, or null with ERROR_INVALID_HANDLE. Safe
// without the table's lock: chunks are published before the slots in them.
inline __attribute__((always_inline)) Block* lookup(Table& t, HGLOBAL h) {
  uint32_t index = h.v & kIndexMask;
  uint32_t gen = h.v >> kIndexBits;
  if (index != 0 && index < t.next_fresh.load(std::memory_order_acquire)) {
    Block* b = slot(t, index);
    if (b) {
      const uint32_t s = b->state.load(std::memory_order_acquire);
      if ((s & kLive) && (s >> kGenShift) == gen) return b;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

uint32_t take_slot(Table& t) {
  uint32_t index = 0;
  if (t.free_count > kQuarantine ||
      (t.free_count > 0 && t.next_fresh.load(std::memory_order_relaxed) > kIndexMask)) {
    index = t.free_head;
    t.free_head = taken(t, index).next_free;
    if (--t.free_count == 0) t.free_tail = 0;
    return index;
  }
  index = t.next_fresh.load(std::memory_order_relaxed);
  if (index > kIndexMask) return 0;
  uint32_t c = index >> kChunkBits;
  if (!t.chunks[c].load(std::memory_order_relaxed)) {
    Block* fresh = new (std::nothrow) Block[kChunkSize];
    if (!fresh) return 0;
    t.chunks[c].store(fresh, std::memory_order_release);
  }
  t.next_fresh.store(index + 1, std::memory_order_release);
  return index;
}

void release_slot(Table& t, uint32_t index) {
  Block* b = &taken(t, index);
  b->set(kLive, false);
  b->next_free = 0;
  if (t.free_tail) {
    taken(t, t.free_tail).next_free = index;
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
  return HGLOBAL((static_cast<uint32_t>(b.gen()) << kIndexBits) | index);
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
  Block* b = &taken(t, index);
  uint16_t gen = static_cast<uint16_t>((b->gen() % kGenMask) + 1);
  b->clear(gen);
  b->data.store(data, std::memory_order_relaxed);
  b->size.store(bytes, std::memory_order_relaxed);
  b->cap = cap;
  const bool movable = (flags & GMEM_MOVEABLE) != 0;
  // The slot becomes reachable by its new handle only now.
  b->state.store((static_cast<uint32_t>(gen) << kGenShift) | kLive | (movable ? kMovable : 0) |
                     (movable && (flags & GMEM_DISCARDABLE) ? kDiscardable : 0),
                 std::memory_order_release);
  t.by_address.put(key_of(data), index);
  t.used += bytes;
  ++t.live;
  return make_handle(index, *b);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return nullptr;
  // The mark goes up before the lock count is read, and GlobalLock counts
  // before it reads the mark: a lock taken in another thread meanwhile is
  // either seen here and pins the block, or sees the mark and waits.
  struct Moving {
    Block* b;
    ~Moving() { b->state.fetch_and(~kMoving, std::memory_order_release); }
  } moving{b};
  b->state.fetch_or(kMoving, std::memory_order_seq_cst);
  const uint32_t locks = b->locks.load(std::memory_order_seq_cst);
  bool movable = b->has(kMovable);
  if (flags & GMEM_MODIFY) {
    if (flags & GMEM_MOVEABLE) movable = true;
    b->set(kMovable, movable);
    b->set(kDiscardable, movable && (flags & GMEM_DISCARDABLE) != 0);
    return h;
  }
  const bool pinned = !movable || locks > 0;
  void* const old = b->data.load(std::memory_order_relaxed);
  const uintptr_t old_key = key_of(old);
  const SIZE_T size = b->size.load(std::memory_order_relaxed);
  if (bytes == 0 && (flags & GMEM_MOVEABLE)) {
    // Discarding: only for a movable block that nothing holds locked.
    if (!movable || locks > 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    b->set(kDiscarded, true);
    // Counted after the mark: a reader that sees the new count (acquire)
    // also sees the block marked discarded.
    t.discards.fetch_add(1, std::memory_order_release);
    b->data.store(nullptr, std::memory_order_relaxed);
    b->size.store(0, std::memory_order_relaxed);
    if (old) {
      t.by_address.erase(old_key);
      std::free(old);
      t.used -= size;
    }
    b->cap = 0;
    return h;
  }
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (b->has(kDiscarded)) {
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
    b->data.store(data, std::memory_order_relaxed);
    b->size.store(bytes, std::memory_order_relaxed);
    b->cap = cap;
    b->set(kDiscarded, false);
    t.by_address.put(key_of(data), static_cast<uint32_t>(h.v & kIndexMask));
    t.used += bytes;
    return h;
  }
  if (bytes <= size) {
    // Shrinking stays in place; a block much smaller than its room gives the
    // room back when it is free to move.
    t.used -= size - bytes;
    b->size.store(bytes, std::memory_order_relaxed);
    if (b->cap > 2 * bytes + 4096 && (!pinned || (flags & GMEM_MOVEABLE))) {
      SIZE_T cap = round_cap(bytes ? bytes : 1);
      if (void* data = std::realloc(old, cap)) {
        if (data != old) {
          t.by_address.erase(old_key);
          t.by_address.put(key_of(data), static_cast<uint32_t>(h.v & kIndexMask));
        }
        b->data.store(data, std::memory_order_relaxed);
        b->cap = cap;
      }
    }
    return h;
  }
  if (!may_take(t, bytes - size)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes <= b->cap) {
    std::memset(static_cast<char*>(old) + size, 0, bytes - size);
    t.used += bytes - size;
    b->size.store(bytes, std::memory_order_relaxed);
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
  void* data = std::realloc(old, cap);
  if (!data && cap != round_cap(bytes)) {
    cap = round_cap(bytes);
    data = std::realloc(old, cap);
  }
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memset(static_cast<char*>(data) + size, 0, cap - size);
  if (data != old) {
    t.by_address.erase(old_key);
    t.by_address.put(key_of(data), static_cast<uint32_t>(h.v & kIndexMask));
  }
  t.used += bytes - size;
  b->data.store(data, std::memory_order_relaxed);
  b->size.store(bytes, std::memory_order_relaxed);
  b->cap = cap;
  return h;
}

void* GlobalLock(HGLOBAL h) {
  Table& t = table();
  Block* b = lookup(t, h);
  if (!b) return nullptr;
  uint32_t s = b->state.load(std::memory_order_relaxed);
  if (s & kDiscarded) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (!(s & kMovable)) return b->data.load(std::memory_order_relaxed);
  b->locks.fetch_add(1, std::memory_order_seq_cst);
  s = b->state.load(std::memory_order_seq_cst);
  if (s & (kMoving | kDiscarded)) {
    // Another thread resizes or discards the block: the address is the one
    // it leaves, or there is none.
    std::lock_guard<std::mutex> lock(t.mu);
    if (b->has(kDiscarded)) {
      b->locks.fetch_sub(1, std::memory_order_relaxed);
      SetLastError(ERROR_DISCARDED);
      return nullptr;
    }
  }
  return b->data.load(std::memory_order_relaxed);
}

BOOL GlobalUnlock(HGLOBAL h) {
  Block* b = lookup(table(), h);
  if (!b) return FALSE;
  uint32_t locks = b->locks.load(std::memory_order_relaxed);
  do {
    if (locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
  } while (!b->locks.compare_exchange_weak(locks, locks - 1, std::memory_order_release,
                                           std::memory_order_relaxed));
  if (locks == 1) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL h) {
  Block* b = lookup(table(), h);
  return b ? b->size.load(std::memory_order_relaxed) : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = lookup(t, h);
  if (!b) return h;
  void* data = b->data.load(std::memory_order_relaxed);
  const SIZE_T size = b->size.load(std::memory_order_relaxed);
  // Unreachable by its handle first, then its bytes go.
  b->clear(b->gen());
  if (data) {
    t.by_address.erase(key_of(data));
    std::free(data);
  }
  t.used -= size;
  release_slot(t, h.v & kIndexMask);
  --t.live;
  return nullptr;
}

UINT GlobalFlags(HGLOBAL h) {
  Block* b = lookup(table(), h);
  if (!b) return GMEM_INVALID_HANDLE;
  const uint32_t locks = b->locks.load(std::memory_order_relaxed);
  UINT f = locks > 255 ? 255 : locks;
  if (b->has(kDiscardable)) f |= GMEM_DISCARDABLE;
  if (b->has(kDiscarded)) f |= GMEM_DISCARDED;
  return f;
}

HGLOBAL GlobalHandle(const void* address) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  const uint32_t index = address ? t.by_address.find(key_of(address)) : 0;
  if (!index) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return make_handle(index, taken(t, index));
}

HGLOBAL GlobalDiscard(HGLOBAL h) {
  return GlobalReAlloc(h, 0, GMEM_MOVEABLE);
}

DWORD GlobalDiscardCount() {
  return table().discards.load(std::memory_order_acquire);
}

void* GlobalDeref(HGLOBAL h) {
  Block* b = lookup(table(), h);
  return b ? b->data.load(std::memory_order_relaxed) : nullptr;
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
