// Replacing bytes inside movable blocks, check values, distances and the
// 64-bit millisecond clock.
#include "frame/utils.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "win/user_peers.h"

namespace {

// The one length that the parameter blocks of the program come in; they are
// cleared by the fast block clear.
constexpr int32_t kParamBlockSize = 190;

}  // namespace

int32_t ut_replace_bytes(win::HGLOBAL block, int32_t size, int32_t offset, int32_t old_length,
                         const void* source, int32_t new_length) {
  if (!block || new_length < 0) return -1;
  int32_t actual = static_cast<int32_t>(mem_get_size(block));
  if (size < 0 || size > actual) size = actual;
  if (offset < 0) offset = 0;
  if (offset > size) offset = size;
  if (old_length < 0) old_length = 0;
  if (old_length > size - offset) old_length = size - offset;
  int64_t new_size = static_cast<int64_t>(size) - old_length + new_length;
  if (new_size > MEM_SET_SIZE_LIMIT) return -1;
  int32_t tail = size - offset - old_length;
  if (new_size > actual) {
    if (!mem_set_size(block, static_cast<uint32_t>(new_size), 0)) return -1;
  }
  auto* base = static_cast<uint8_t*>(mem_lock(block));
  if (tail > 0)
    std::memmove(base + offset + new_length, base + offset + old_length, static_cast<size_t>(tail));
  if (new_length > 0) {
    if (source)
      std::memmove(base + offset, source, static_cast<size_t>(new_length));
    else if (new_length == kParamBlockSize)
      mem_zero_param_block(base + offset, static_cast<uint32_t>(new_length));
    else
      std::memset(base + offset, 0, static_cast<size_t>(new_length));
  }
  mem_unlock(block);
  if (new_size < actual) {
    // A smaller size needs no new memory, so this does not fail for a live
    // block; the bytes were moved into place before.
    if (!mem_set_size(block, static_cast<uint32_t>(new_size), 0)) return -1;
  }
  return offset + new_length;
}

uint32_t ut_block_sum(const uint32_t* words, uint16_t byte_count) {
  uint32_t value = byte_count;
  uint16_t n = byte_count;
  while (n > 4) {
    value = (value + *words++) | n;
    n = static_cast<uint16_t>(n - 4);
  }
  return value;
}

int32_t ut_distance_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t dx = x2 - x1;
  int32_t dy = y2 - y1;
  return dx * dx + dy * dy;
}

void ut_clock64_init(Clock64* clock) {
  uint32_t now = win::GetTickCount();
  clock->last_tick = now;
  clock->total_high = 0;
  clock->total_low = now;
}

void ut_clock64_read(Clock64* clock, uint64_t* total) {
  uint32_t now = win::GetTickCount();
  auto delta = static_cast<int32_t>(now - clock->last_tick);
  uint64_t sum = (static_cast<uint64_t>(clock->total_high) << 32 | clock->total_low) +
                 static_cast<uint64_t>(static_cast<int64_t>(delta));
  clock->total_high = static_cast<uint32_t>(sum >> 32);
  clock->total_low = static_cast<uint32_t>(sum);
  clock->last_tick = now;
  if (total) *total = sum;
}

uint32_t ut_instance_stamp() {
  static const uint32_t stamp = [] {
    const uint32_t seconds = static_cast<uint32_t>(win::GetTickCount64() / 1000u);
    return (win::GetCurrentProcessId() & 0x3FFFFFu) | ((seconds & 0x3FFu) << 22);
  }();
  return stamp;
}
