// Counters of how record gets were served, and their text dump.
#pragma once

#include <cstdint>

#include "win/types.h"

enum : int {
  RM_STAT_GET_CALLS,
  RM_STAT_NO_SUCH_RECORD,
  RM_STAT_FROM_CACHE,
  RM_STAT_RELOADED,
  RM_STAT_NOT_CACHED,
  RM_STAT_BUDGET_EXCEEDED,
  RM_STAT_EXCESS_BYTES,
  RM_STAT_BYTES_PURGED,
  RM_STAT_STILL_EXCEEDED,
  RM_STAT_REMAINING_EXCESS,
  RM_STAT_ASSET_PURGES,
  RM_STAT_ASSET_BYTES,
  RM_STAT_BITMAP_PURGES,
  RM_STAT_BITMAP_BYTES,
  RM_STAT_LAST_RESORT,
  RM_STAT_ALLOC_FAILED,
  RM_STAT_READS,
  RM_STAT_BYTES_READ,
  RM_STAT_COUNT
};

struct RmStats {
  uint32_t counter[RM_STAT_COUNT];
};

extern RmStats g_rm_stats;
inline void rm_count(int which, uint32_t n = 1) {
  g_rm_stats.counter[which] += n;
}

// Sets the counters to 0 and returns them.
RmStats* rm_stats_reset();
// The dump text (lines ended by a carriage return, then a NUL) in a new
// block, and its size with the NUL; none when memory runs out.
win::HGLOBAL rm_stats_dump(const RmStats* stats, uint32_t* size);
