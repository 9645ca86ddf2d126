// The disk and memory space check made before operations that need them.
#include "frame/space.h"

#include "frame/mem32_w.h"
#include "frame/message.h"

namespace {

constexpr int kMessageFull = 22;

SpaceHooks g_hooks;

int64_t free_disk_of_open_piece() {
  return g_hooks.piece_free_disk ? g_hooks.piece_free_disk() : -1;
}

}  // namespace

SpaceHooks& space_hooks() {
  return g_hooks;
}

int space_shortfall(uint32_t disk_needed, uint32_t memory_needed) {
  int64_t free_disk = free_disk_of_open_piece();
  // With no piece open the value is -1, which fails this test even for a need of 0, so the answer
  // is 1. The sum is formed in 64 bits, so a need near the top of uint32_t cannot wrap to a small
  // one.
  if (free_disk <= static_cast<int64_t>(disk_needed) + 10240) return 1;
  if (mem_request_too_large(static_cast<int64_t>(memory_needed) + 65536)) return 2;
  return 0;
}

int space_check(uint32_t disk_needed, uint32_t memory_needed) {
  int word = space_shortfall(disk_needed, memory_needed);
  if (word == 0) return 1;
  show_message(kMessageFull, word);
  return 0;
}

void space_release() {}
