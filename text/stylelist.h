// The style state array: one byte per style of a file, telling how the
// current text selection uses it (0 not at all, 1 all of it, 2 part of it),
// through which the display editor reports to the styles palette's list.
#pragma once

#include <cstdint>

#include "win/kernel.h"

enum : uint8_t {
  SSA_NOT_APPLIED = 0,
  SSA_APPLIED = 1,
  SSA_PARTLY = 2,
};

// A movable block: a 16-bit count n, then n bytes; positions are style
// numbers from 1, and positions beyond n read as 0.
win::HGLOBAL ssa_new(int file);
int ssa_reset(int file, win::HGLOBAL array);
int ssa_resize(win::HGLOBAL array, int n);
int ssa_copy(win::HGLOBAL target, win::HGLOBAL source);
void ssa_set(win::HGLOBAL array, int position, uint8_t value);
uint8_t ssa_get(win::HGLOBAL array, int position);
int ssa_count(win::HGLOBAL array);
// The next position after `position` at which the arrays differ, 0 when
// none up to the larger count.
int ssa_next_diff(win::HGLOBAL a, win::HGLOBAL b, int position);
// Every position up to a's count at which a and b differ becomes 2.
void ssa_mark_mixed(win::HGLOBAL a, win::HGLOBAL b);
void ssa_free(win::HGLOBAL array);
