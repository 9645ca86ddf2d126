// The space check made before operations that need disk space and memory.
#pragma once

#include <cstdint>

// 0 when free disk on the open piece's volume exceeds disk_needed + 10240 and
// memory_needed + 65536 bytes of memory can still be had; otherwise the word
// of the "is full" message: 1 the disk, 2 the computer memory.
int space_shortfall(uint32_t disk_needed, uint32_t memory_needed);
// 1 when enough of both remain; otherwise shows message 22 naming what is full
// and returns 0, and the caller cancels its operation.
int space_check(uint32_t disk_needed, uint32_t memory_needed);
// The counterpart of space_check after paste operations; nothing to release.
void space_release();

// Free bytes of the volume that holds the current piece's record file, -1
// when no piece is open: the file operations install it in their start-up
// routine. Unset, no piece is open.
struct SpaceHooks {
  int64_t (*piece_free_disk)() = nullptr;
};
SpaceHooks& space_hooks();
