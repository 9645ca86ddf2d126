#include "frame/space.h"

#include "fileops/pending_strings.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/record.h"

namespace {

constexpr int kMessageFull = 22;

// Free bytes of the volume that holds the current piece's record file (its
// file index is its record file slot); -1 when no piece is open.
int64_t free_disk_of_open_piece() {
  return rm_free_disk_space(cur_piece_file());
}

}  // namespace

int space_shortfall(uint32_t disk_needed, uint32_t memory_needed) {
  int64_t free_disk = free_disk_of_open_piece();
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
