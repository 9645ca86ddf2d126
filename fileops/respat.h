// The application's pattern table: consecutive 8-byte patterns kept as a
// data resource of the program.
#pragma once

#include <cstdint>

constexpr int RES_PATTERN_TABLE = 1000;
// Copies pattern `index` (from 0) into `out`; false (out left as it was)
// when the table is missing or holds no such pattern.
bool res_pattern(int index, uint8_t out[8]);
// How many patterns the table holds.
int res_pattern_count();
