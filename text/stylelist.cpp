// The style state array.
#include "text/stylelist.h"

#include <algorithm>
#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "text/tstyle.h"

namespace {

// Keeps an array of per-style bytes in a movable memory block behind a two-byte little-endian
// count, which is what kHead skips. Callers hold only the handle; the functions here lock the
// block for an access and unlock it again before returning. Element access and copying go by
// count_of, so a position past the count is ignored on writing and gives 0 on reading.
constexpr uint32_t kHead = 2;

int count_of(win::HGLOBAL array) {
  if (!array) return 0;
  const auto* p = static_cast<const uint8_t*>(mem_lock(array));
  if (!p) return 0;
  const uint32_t size = mem_get_size(array);
  // A block shorter than the count word counts as empty; a block of 5 bytes whose word says 10
  // gives 3.
  int n = size >= kHead ? le_get16(p) : 0;
  // A count the block cannot hold is cut to what it holds.
  if (kHead + static_cast<uint32_t>(n) > size) n = size > kHead ? static_cast<int>(size - kHead) : 0;
  mem_unlock(array);
  return n;
}

}  // namespace

win::HGLOBAL ssa_new(int file) {
  const int n = ts_slot_count(file);
  win::HGLOBAL h = mem_alloc(kHead + static_cast<uint32_t>(n > 0 ? n : 0), MEM_MOVABLE_ZERO);
  if (!h) return h;
  auto* p = static_cast<uint8_t*>(mem_lock(h));
  le_put16(p, static_cast<uint16_t>(n > 0 ? n : 0));
  mem_unlock(h);
  return h;
}

int ssa_resize(win::HGLOBAL array, int n) {
  if (!array || n < 0 || n > 0xFFFF) return 0;
  const int old = count_of(array);
  // The block only grows: a smaller n just lowers the count word.
  if (kHead + static_cast<uint32_t>(n) > mem_get_size(array) &&
      !mem_set_size(array, kHead + static_cast<uint32_t>(n), MEM_MOVABLE_ZERO))
    return 0;
  auto* p = static_cast<uint8_t*>(mem_lock(array));
  // Bytes left over from an earlier, larger count are cleared when the count rises again: going
  // from 3 to 5 zeroes the bytes at offsets 5 and 6.
  if (n > old) std::memset(p + kHead + old, 0, static_cast<size_t>(n - old));
  le_put16(p, static_cast<uint16_t>(n));
  mem_unlock(array);
  return 1;
}

int ssa_reset(int file, win::HGLOBAL array) {
  if (!ssa_resize(array, ts_slot_count(file))) return 0;
  auto* p = static_cast<uint8_t*>(mem_lock(array));
  std::memset(p + kHead, 0, static_cast<size_t>(le_get16(p)));
  mem_unlock(array);
  return 1;
}

int ssa_count(win::HGLOBAL array) {
  return count_of(array);
}

int ssa_copy(win::HGLOBAL target, win::HGLOBAL source) {
  const int n = count_of(source);
  if (!ssa_resize(target, n)) return 0;
  const auto* s = static_cast<const uint8_t*>(mem_lock(source));
  auto* t = static_cast<uint8_t*>(mem_lock(target));
  std::memcpy(t + kHead, s + kHead, static_cast<size_t>(n));
  mem_unlock(target);
  mem_unlock(source);
  return 1;
}

void ssa_set(win::HGLOBAL array, int position, uint8_t value) {
  if (position < 1 || position > count_of(array)) return;
  auto* p = static_cast<uint8_t*>(mem_lock(array));
  p[kHead + position - 1] = value;
  mem_unlock(array);
}

uint8_t ssa_get(win::HGLOBAL array, int position) {
  if (position < 1 || position > count_of(array)) return 0;
  const auto* p = static_cast<const uint8_t*>(mem_lock(array));
  const uint8_t v = p[kHead + position - 1];
  mem_unlock(array);
  return v;
}

int ssa_next_diff(win::HGLOBAL a, win::HGLOBAL b, int position) {
  // Running to the larger count while the shorter array reads as 0 makes an extra nonzero byte a
  // difference, but an extra 0 none.
  const int last = std::max(count_of(a), count_of(b));
  for (int i = position + 1; i <= last; ++i)
    if (ssa_get(a, i) != ssa_get(b, i)) return i;
  return 0;
}

void ssa_mark_mixed(win::HGLOBAL a, win::HGLOBAL b) {
  const int n = count_of(a);
  for (int i = 1; i <= n; ++i)
    if (ssa_get(a, i) != ssa_get(b, i)) ssa_set(a, i, SSA_PARTLY);
}

void ssa_free(win::HGLOBAL array) {
  if (array) mem_free(array);
}
