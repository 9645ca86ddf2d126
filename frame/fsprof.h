// The file layer's hook around reads of disk files, through which a higher
// subsystem counts them (installed at start-up; unset, reads are not told).
#pragma once

#include <cstdint>

struct FsReadHook {
  // Before a read of the disk file with this handle, and after it with the
  // bytes read (-1 when the read failed).
  void (*before)(uint32_t handle) = nullptr;
  void (*after)(uint32_t handle, int32_t bytes) = nullptr;
};
FsReadHook& fs_read_hook();
