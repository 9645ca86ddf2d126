// Point distances: the length between two points, its square, and the foot
// of the perpendicular from a point onto a line.
#pragma once

#include <cstdint>

#include "win/types.h"

// The square root of dx² + dy², truncated.
int32_t dist_between(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int64_t dist_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
win::POINT dist_foot(win::POINT a, win::POINT b, win::POINT p);
