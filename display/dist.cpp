// Point distances in integers, and the perpendicular foot in floating point.
#include "display/dist.h"

// Squares of differences up to 2^32 - 1 fit 64 unsigned bits, their sum may
// not: it stops at the largest 64-bit value instead of overflowing.
int64_t dist_squared(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t dx = static_cast<int64_t>(x2) - x1;
  int64_t dy = static_cast<int64_t>(y2) - y1;
  uint64_t ux = static_cast<uint64_t>(dx < 0 ? -dx : dx);
  uint64_t uy = static_cast<uint64_t>(dy < 0 ? -dy : dy);
  uint64_t sx = ux * ux, sy = uy * uy;
  uint64_t sum = sx + sy;
  if (sum < sx || sum > static_cast<uint64_t>(INT64_MAX)) return INT64_MAX;
  return static_cast<int64_t>(sum);
}

int32_t dist_between(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  uint64_t n = static_cast<uint64_t>(dist_squared(x1, y1, x2, y2));
  // Integer square root by bits, exact for every 64-bit square.
  uint64_t root = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root > INT32_MAX ? INT32_MAX : static_cast<int32_t>(root);
}

win::POINT dist_foot(win::POINT a, win::POINT b, win::POINT p) {
  if (a.y == b.y) return win::POINT{p.x, a.y};
  if (a.x == b.x) return win::POINT{a.x, p.y};
  double dx = static_cast<double>(b.x) - a.x;
  double dy = static_cast<double>(b.y) - a.y;
  double s1 = dx / dy;
  double s2 = dy / dx;
  double x = (p.x * s1 + a.x * s2 + p.y - a.y) / (s1 + s2);
  auto xi = static_cast<int32_t>(x);
  auto yi = static_cast<int32_t>(a.y + (xi - static_cast<double>(a.x)) * s2);
  return win::POINT{xi, yi};
}
