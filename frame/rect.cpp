// Rectangles and points, and the rules of the eight resize handles.
#include "frame/rect.h"

#include <utility>

namespace {

// Moves, centres, clamps and tests rectangles, maps them between two frames, and works out what
// dragging one of the eight handles does. Nothing is kept between calls; results go into the
// caller's rectangle or point, or are returned. Both mapping functions first build a Frame from
// source and destination, then send each coordinate through map_edge, which calculates in 64 bits
// and narrows only the result.
int32_t narrow(int64_t v) {
  return static_cast<int32_t>(v);
}

// Maps one coordinate: base + scale * (v - origin) / extent.
int32_t map_edge(int32_t base, int64_t scale, int64_t offset, int64_t extent) {
  // Multiplying before dividing keeps the fraction: scale 200, offset 33, extent 100 gives 66,
  // where dividing first would give 0. The extent must not be zero, which frame_of sees to.
  return narrow(base + scale * offset / extent);
}

// The destination's edges after mirroring, and the signed widths and heights of source (sw, sh)
// and destination (dw, dh).
struct Frame {
  int32_t l, t, r, b;
  int64_t sw, dw, sh, dh;
};

Frame frame_of(const win::RECT* s, const win::RECT* d, uint32_t flags) {
  Frame f{d->left, d->top, d->right, d->bottom, 0, 0, 0, 0};
  // Swapping before the widths are taken makes dw negative, and that does the mirroring: for a
  // destination 0..100 and a source 100 wide, offset 25 maps to 100 - 25 = 75.
  if (flags & RECT_MAP_MIRROR_X) std::swap(f.l, f.r);
  if (flags & RECT_MAP_MIRROR_Y) std::swap(f.t, f.b);
  f.sw = static_cast<int64_t>(s->right) - s->left;
  f.dw = static_cast<int64_t>(f.r) - f.l;
  // A source without width would divide by zero. It counts as 1 wide, and if the destination has
  // no width either, the scale becomes 1:1 and the mapping a plain shift.
  if (f.sw == 0) {
    f.sw = 1;
    if (f.l == f.r) f.dw = 1;
  }
  f.sh = static_cast<int64_t>(s->bottom) - s->top;
  f.dh = static_cast<int64_t>(f.b) - f.t;
  if (f.sh == 0) {
    f.sh = 1;
    if (f.t == f.b) f.dh = 1;
  }
  return f;
}

}  // namespace

void rect_get_center(const win::RECT* r, win::POINT* center) {
  // The sum is taken in 64 bits because two large edges can overflow 32. Edges 0 and 5 give 2.
  center->x = narrow((static_cast<int64_t>(r->left) + r->right) / 2);
  center->y = narrow((static_cast<int64_t>(r->top) + r->bottom) / 2);
}

void rect_center_on(const win::POINT* p, win::RECT* r) {
  win::POINT c;
  rect_get_center(r, &c);
  int32_t dx = p->x - c.x;
  int32_t dy = p->y - c.y;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

void rect_from_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, win::RECT* out) {
  out->left = x1 < x2 ? x1 : x2;
  out->right = x1 < x2 ? x2 : x1;
  out->top = y1 < y2 ? y1 : y2;
  out->bottom = y1 < y2 ? y2 : y1;
}

void rect_move_to(int32_t x, int32_t y, win::RECT* r) {
  // The far edges need the old left and top, so they are moved first.
  r->right += x - r->left;
  r->bottom += y - r->top;
  r->left = x;
  r->top = y;
}

void rect_offset(int32_t dx, int32_t dy, win::RECT* r) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

int rect_is_inside(const win::RECT* a, const win::RECT* b) {
  return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom ? 1 : 0;
}

void rect_keep_inside(win::RECT* r, const win::RECT* bounds) {
  int32_t dx = bounds->right - r->right;
  if (dx > 0) dx = 0;
  // The left edge has the last word. In bounds 0..100, 90..120 moves by -20 to 70..100, while
  // 10..160, too wide to fit, moves by -10 to 0..150.
  if (bounds->left - r->left > dx) dx = bounds->left - r->left;
  int32_t dy = bounds->bottom - r->bottom;
  if (dy > 0) dy = 0;
  if (bounds->top - r->top > dy) dy = bounds->top - r->top;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

int rect_is_empty(const win::RECT* r) {
  return r->left < r->right && r->top < r->bottom ? 0 : 1;
}

win::RECT* rect_clip_to(const win::RECT* bounds, win::RECT* r) {
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
  // A rectangle wholly outside collapses onto the nearest edge: 120..150 against 0..100 becomes
  // 100..100, which rect_is_empty reports as empty.
  r->left = clamp(r->left, bounds->left, bounds->right);
  r->right = clamp(r->right, bounds->left, bounds->right);
  r->top = clamp(r->top, bounds->top, bounds->bottom);
  r->bottom = clamp(r->bottom, bounds->top, bounds->bottom);
  return r;
}

int rect_touches(const win::RECT* a, const win::RECT* b) {
  // Strict comparisons let a shared edge count as touching, as with 0..10 and 10..20.
  return a->right < b->left || b->right < a->left || a->bottom < b->top || b->bottom < a->top ? 0 : 1;
}

void rect_map(win::RECT* r, const win::RECT* source, const win::RECT* destination, uint32_t flags) {
  Frame f = frame_of(source, destination, flags);
  int32_t left = map_edge(f.l, f.dw, static_cast<int64_t>(r->left) - source->left, f.sw);
  int32_t top = map_edge(f.t, f.dh, static_cast<int64_t>(r->top) - source->top, f.sh);
  // The far edges are measured from the source's far edges, so rounding differs from the near
  // ones. From 0..3 to 0..10, a right edge of 2 gives 10 - 3 = 7, where rect_map_point gives 6.
  int32_t right = map_edge(f.r, f.dw, static_cast<int64_t>(r->right) - source->right, f.sw);
  int32_t bottom = map_edge(f.b, f.dh, static_cast<int64_t>(r->bottom) - source->bottom, f.sh);
  // Mirroring leaves the edges exchanged; this puts them back in order.
  rect_from_points(left, top, right, bottom, r);
}

void rect_map_point(win::POINT* p, const win::RECT* source, const win::RECT* destination, uint32_t flags) {
  Frame f = frame_of(source, destination, flags);
  p->x = map_edge(f.l, f.dw, static_cast<int64_t>(p->x) - source->left, f.sw);
  p->y = map_edge(f.t, f.dh, static_cast<int64_t>(p->y) - source->top, f.sh);
}

int rect_line_quadrant(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1) return y2 >= y1 ? 3 : 5;
  return y2 >= y1 ? 1 : 7;
}

int rect_opposite_handle(int handle) {
  if (handle >= 1 && handle <= 4) return handle + 4;
  if (handle >= 5 && handle <= 8) return handle - 4;
  return 0;
}

win::POINT rect_handle_delta(int32_t dx, int32_t dy, int32_t dx2, int32_t dy2, int handle) {
  win::POINT p;
  // dx goes with the right-hand handles and dx2 with the left-hand ones, dy with the bottom and
  // dy2 with the top. Middle handles move along one axis only.
  switch (handle) {
    case 1:
      p = {dx, dy};
      break;
    case 2:
      p = {0, dy};
      break;
    case 3:
      p = {dx2, dy};
      break;
    case 4:
      p = {dx2, 0};
      break;
    case 5:
      p = {dx2, dy2};
      break;
    case 6:
      p = {0, dy2};
      break;
    case 7:
      p = {dx, dy2};
      break;
    case 8:
      p = {dx, 0};
      break;
    default:
      p = {0, 0};
      break;
  }
  return p;
}

int rect_handle_flip(int32_t a, int32_t b, int handle, int32_t c, int32_t d) {
  int flags = 0;
  // A zero a or b switches off the test for its axis. With handle 1, a = b = 10 and c = d = 4 set
  // both bits and give 3.
  if (a != 0) {
    bool right_side = handle == 1 || handle == 7 || handle == 8;
    bool left_side = handle == 3 || handle == 4 || handle == 5;
    if ((c < a && right_side) || (c >= a && left_side)) flags |= 1;
  }
  if (b != 0) {
    bool top_side = handle == 5 || handle == 6 || handle == 7;
    bool bottom_side = handle == 1 || handle == 2 || handle == 3;
    if ((b < d && top_side) || (b >= d && bottom_side)) flags |= 2;
  }
  return flags;
}
