// The math system functions: elementary functions, rounding, remainder,
// random numbers, and the aggregates and conversions over numbers and lists.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"

extern const SfBody kSfmathBodies[];
extern const int kSfmathBodyCount;

// The program's own pseudo-random generator (multiplier 214013, increment
// 2531011, bits 16 to 30 of the state): the next value 0..32767.
int sf_random_next();
void sf_random_seed(uint32_t seed);
