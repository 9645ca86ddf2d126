// Small shared services: replacing bytes inside movable blocks, the check
// value of saved state, squared distances and the 64-bit millisecond clock.
#pragma once

#include <cstdint>

#include "win/kernel.h"

// Replaces old_length bytes at offset (both clamped to the block; a size of
// -1 means the block's own size) by new_length bytes from source, or zero
// bytes without one, growing or shrinking the block (at most 65504 bytes).
// Returns the offset just past the new bytes, or -1 (block unchanged) when
// the block cannot be resized.
int32_t ut_replace_bytes(win::HGLOBAL block, int32_t size, int32_t offset, int32_t old_length,
                         const void* source, int32_t new_length);

// The check value of a run of 32-bit words of `byte_count` bytes.
uint32_t ut_block_sum(const uint32_t* words, uint16_t byte_count);

int32_t ut_distance_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

struct Clock64 {
  uint32_t last_tick;
  uint32_t total_high;
  uint32_t total_low;
};
void ut_clock64_init(Clock64* clock);
// Adds the time since the last reading; correct across wraps of the tick
// count while readings are less than 24 days apart.
void ut_clock64_read(Clock64* clock, uint64_t* total);

// This running copy's stamp, which it writes with the data it puts on the
// clipboard so that a reader can tell its own data from another copy's:
// the process number in the low 22 bits (process numbers stay below 2^22,
// so two running copies never share them) and the low 10 bits of the
// start time in seconds above, taken at the first call and kept for the
// run.
uint32_t ut_instance_stamp();
