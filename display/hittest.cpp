// Hit geometry in integer arithmetic; products are taken in 64 bits so that
// far-off points and large shapes cannot wrap into false hits.
#include "display/hittest.h"

#include <cstdint>

namespace {

// Gives the slope from p to q as 16.16 fixed point, truncated toward zero: (0,0) to (2,1) yields
// 32768, a half. A vertical pair yields 0, the same as a level one, because there is no finite
// answer. Callers pass 64-bit values so that the differences and the scaling by 65536 do not wrap.
int64_t slope64(int64_t px, int64_t py, int64_t qx, int64_t qy) {
  if (qx == px) return 0;
  return ((qy - py) * 65536) / (qx - px);
}

// An odd width or height rounds toward the left or top: edges 10 and 15 give 12.
win::POINT centre_of(const win::RECT* s) {
  return win::POINT{s->left + (s->right - s->left) / 2, s->top + (s->bottom - s->top) / 2};
}

}  // namespace

int hit_touch(const win::RECT* square, const win::RECT* r) {
  return square->bottom >= r->top && square->top <= r->bottom && square->right >= r->left &&
                 square->left <= r->right
             ? 1
             : 0;
}

// An unfilled rectangle is hit only on its pen band. Touching `inner`, which is shrunk by the pen
// and by the square's own size, means the whole square lies inside the band's hole, so that is a
// miss. With r from 0 to 100, a pen of 2 and a square of 4, inner spans 6 to 94: a square at 1 to
// 5 hits, one at 2 to 6 misses.
int hit_rect(const win::RECT* square, const win::RECT* r, int32_t pen_w, int32_t pen_h, int filled) {
  if (!hit_touch(square, r)) return 0;
  if (filled) return 1;
  int32_t sw = square->right - square->left;
  int32_t sh = square->bottom - square->top;
  win::RECT inner{r->left + pen_w + sw, r->top + pen_h + sh, r->right - pen_w - sw, r->bottom - pen_h - sh};
  return hit_touch(square, &inner) ? 0 : 1;
}

// Tests dx²/rx² + dy²/ry² <= 1 with the divisions multiplied out. For r = (0,0,100,60) the radii
// are 50 and 30; the point (80,54) gives dx 30 and dy 24, both sides come to 2250000, and the edge
// counts as inside.
int hit_in_ellipse(win::POINT p, const win::RECT* r) {
  int64_t cx = (static_cast<int64_t>(r->left) + r->right) >> 1;
  int64_t rx = r->right - cx;
  int64_t dx = p.x - cx;
  int64_t cy = (static_cast<int64_t>(r->top) + r->bottom) >> 1;
  int64_t ry = r->bottom - cy;
  int64_t dy = p.y - cy;
  // Each axis is halved together with its own radius, which roughly keeps the ratio dx/rx, the
  // only thing the test needs. The two axes may therefore be scaled by different amounts.
  while (dx > 256 || dx < -256 || rx > 256) {
    dx >>= 1;
    rx >>= 1;
  }
  while (dy > 256 || dy < -256 || ry > 256) {
    dy >>= 1;
    ry >>= 1;
  }
  uint64_t rx2 = static_cast<uint64_t>(rx * rx);
  uint64_t ry2 = static_cast<uint64_t>(ry * ry);
  uint64_t lhs = rx2 * ry2;
  uint64_t rhs = rx2 * static_cast<uint64_t>(dy * dy) + static_cast<uint64_t>(dx * dx) * ry2;
  return lhs >= rhs ? -1 : 0;
}

// The square is reduced to its centre, and its full size is added to the outer ellipse and taken
// from the inner one. With bounds 0 to 100, a pen of 2 and a square of 4, a centre on the
// horizontal axis hits from x = -4 to 5 on the left side.
int hit_oval(const win::RECT* square, const win::RECT* bounds, int32_t pen_w, int32_t pen_h, int filled) {
  int32_t sw = square->right - square->left;
  int32_t sh = square->bottom - square->top;
  win::POINT c = centre_of(square);
  win::RECT outer{bounds->left - sw, bounds->top - sh, bounds->right + sw, bounds->bottom + sh};
  if (!hit_in_ellipse(c, &outer)) return 0;
  if (filled) return 1;
  win::RECT inner{bounds->left + sw + pen_w, bounds->top + sh + pen_h, bounds->right - sw - pen_w,
                  bounds->bottom - sh - pen_h};
  return hit_in_ellipse(c, &inner) ? 0 : 1;
}

int32_t hit_slope(win::POINT p, win::POINT q) {
  int64_t k = slope64(p.x, p.y, q.x, q.y);
  if (k > INT32_MAX) return INT32_MAX;
  if (k < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(k);
}

// Accepts the square's centre when it lies within `c` of the line, measured along y (or x after
// the swap) and not at right angles. The box test comes first because the slopes describe an
// endless line; the box is what ends it near the two points.
int hit_segment(const win::RECT* square, win::POINT start, win::POINT end, int32_t pen_w) {
  int32_t c = (square->right - square->left) + pen_w / 2;
  win::RECT box{(start.x < end.x ? start.x : end.x) - c, (start.y < end.y ? start.y : end.y) - c,
                (start.x > end.x ? start.x : end.x) + c, (start.y > end.y ? start.y : end.y) + c};
  if (!hit_touch(square, &box)) return 0;
  win::POINT m = centre_of(square);
  // A steep segment has its axes exchanged so that the slope is taken along the longer side. The
  // box grew equally on all sides, so comparing its sides compares the segment's own extents.
  if (box.bottom - box.top > box.right - box.left) {
    auto swap_xy = [](win::POINT& p) {
      int32_t t = p.x;
      p.x = p.y;
      p.y = t;
    };
    swap_xy(start);
    swap_xy(end);
    swap_xy(m);
  }
  int64_t k = slope64(start.x, start.y, end.x, end.y);
  int64_t k1 = slope64(start.x, static_cast<int64_t>(start.y) - c, m.x, m.y);
  int64_t k2 = slope64(start.x, static_cast<int64_t>(start.y) + c, m.x, m.y);
  // The centre is in the band when the segment's slope falls between the slopes to it from the two
  // shifted starts. Their order reverses when the centre lies left of the start, hence the test
  // for inequality. From (0,0) to (100,50) with c = 5, k is 32768; centre (40,23) gives 45875 and
  // 29491, a hit, while (40,26) gives 50790 and 34406, a miss.
  return ((k < k1) != (k < k2)) ? -1 : 0;
}

int hit_top_point(const win::POINT* points, int count) {
  if (count <= 0) return 0x7FFF;
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if (points[i].y < points[best].y || (points[i].y == points[best].y && points[i].x < points[best].x))
      best = i;
  }
  return best;
}

// The sign of the cross product tells the side of p-q on which r lies: 1 is a clockwise turn with
// y growing downward.
int hit_orientation(win::POINT p, win::POINT q, win::POINT r) {
  int64_t dx1 = static_cast<int64_t>(q.x) - p.x, dy1 = static_cast<int64_t>(q.y) - p.y;
  int64_t dx2 = static_cast<int64_t>(r.x) - p.x, dy2 = static_cast<int64_t>(r.y) - p.y;
  if (dx1 * dy2 > dy1 * dx2) return 1;
  if (dx1 * dy2 < dy1 * dx2) return -1;
  if (dy1 == 0 && dy2 == 0) return dx2 < 0 ? -1 : (dx2 > 0 ? 1 : 0);
  if (dx1 * dx2 < 0 || dy1 * dy2 < 0) return -1;
  return dx1 * dx1 + dy1 * dy1 < dx2 * dx2 + dy2 * dy2 ? 1 : 0;
}

// Each segment must have the other's ends on opposite sides. A product of 0 also passes, so
// segments that merely touch count as crossing.
int hit_segments_cross(win::POINT a1, win::POINT a2, win::POINT b1, win::POINT b2) {
  return hit_orientation(a1, a2, b2) * hit_orientation(a1, a2, b1) <= 0 &&
                 hit_orientation(b1, b2, a2) * hit_orientation(b1, b2, a1) <= 0
             ? 1
             : 0;
}

int hit_polygon(const win::RECT* square, int count, const win::POINT* points, const win::RECT* bounds,
                int32_t pen_w, int closed, int* edge) {
  *edge = 0;
  if (count <= 0 || !hit_touch(square, bounds)) return 0;
  int edges = closed ? count : count - 1;
  for (int i = 0; i < edges; ++i) {
    win::POINT a = points[i];
    win::POINT b = points[(i + 1) % count];
    // Repeated points make an edge without direction, which slope64 would treat as level, so it is
    // skipped in both loops.
    if (a.x == b.x && a.y == b.y) continue;
    if (hit_segment(square, a, b, pen_w)) {
      *edge = i;
      return 1;
    }
  }
  if (!closed) return 0;
  win::POINT m = centre_of(square);
  win::POINT far_end{0x7FFF, m.y};
  int start = hit_top_point(points, count);
  int crossings = 0;
  for (int n = 0; n < count; ++n) {
    win::POINT a = points[(start + n) % count];
    win::POINT b = points[(start + n + 1) % count];
    if (a.x == b.x && a.y == b.y) continue;
    if (a.y == m.y && a.x >= m.x) continue;  // the edge starts on the ray
    if (hit_segments_cross(a, b, m, far_end)) ++crossings;
  }
  // An odd number of crossings means inside. *edge is still 0 here, so an interior hit looks the
  // same to the caller as a hit on edge 0.
  return crossings & 1;
}
