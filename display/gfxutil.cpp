// Shape styles and the geometry of the primitives: insets, bounds,
// arrowheads and the areas that lines cover.
#include "display/gfxutil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Computes on style records, points and rectangles; nothing is drawn here and no state is kept
// between calls. The arrowhead helpers come together in gfx_plan_line, which takes a head length
// from the pen width, compares it with the line's length, then shortens the line and builds the
// heads. Pen widths are halved with integer division, so the odd pixel of an odd pen goes to the
// right and bottom.
const uint8_t GFX_PATTERN_SOLID[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t GFX_PATTERN_CLEAR[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void gfx_shape_init(ShapeStyle* s) {
  // Zeroed pattern rows equal GFX_PATTERN_SOLID, so clearing the record also makes both patterns
  // solid and leaves the line without arrowheads.
  std::memset(s, 0, sizeof *s);
  s->mode = GFX_MODE_COPY;
  s->attr_a = 1;
  s->fill_on = 1;
  s->fill_fg = 0x000000;
  s->fill_bg = 0xFFFFFF;
  s->line_on = 1;
  s->pen_width = 1;
  s->pen_height = 1;
  s->line_color = 0x000000;
  s->line_bg = 0xFFFFFF;
}

bool gfx_pattern_is_solid(const uint8_t pattern[8]) {
  // A zero bit is a foreground pixel, so eight zero bytes mean plain foreground.
  return std::memcmp(pattern, GFX_PATTERN_SOLID, 8) == 0;
}

bool gfx_pattern_is_clear(const uint8_t pattern[8]) {
  return std::memcmp(pattern, GFX_PATTERN_CLEAR, 8) == 0;
}

// The pen's height serves as the thickness on both axes, and a style without a line counts as
// thickness 0.
void gfx_inset_for_pen(const ShapeStyle* style, win::RECT* r) {
  int32_t t = style->line_on ? style->pen_height : 0;
  // For a rectangle from 0 to 10, a pen of 4 gives 2 to 9, a pen of 3 gives 1 to 9, and no line
  // gives 0 to 11.
  if (t % 2 == 0) {
    r->right += 1;
    r->bottom += 1;
  }
  r->left += t / 2;
  r->top += t / 2;
  r->right -= t / 2;
  r->bottom -= t / 2;
}

void gfx_line_bounds(win::RECT* out, win::POINT start, win::POINT end, int32_t w, uint8_t arrowheads) {
  out->left = start.x < end.x ? start.x : end.x;
  out->right = start.x > end.x ? start.x : end.x;
  out->top = start.y < end.y ? start.y : end.y;
  out->bottom = start.y > end.y ? start.y : end.y;
  int32_t g = w / 2;
  out->left -= g;
  out->top -= g;
  // A pen of 3 adds 1 on the left and top but 2 on the right and bottom.
  out->right += g + (w & 1);
  out->bottom += g + (w & 1);
  if (arrowheads) {
    // A pen of 1 counts as 0 here: the margin is 5 for pen 1, 7 for pen 2 and 8 for pen 3. It is
    // added on all four sides, whichever end carries the head.
    int32_t more = ((w == 1 ? 0 : w) * 5 + 20) / 4;
    out->left -= more;
    out->top -= more;
    out->right += more;
    out->bottom += more;
  }
}

void gfx_poly_bounds(win::RECT* out, const win::POINT* points, int count, int32_t w) {
  *out = win::RECT{};
  // The result is already the zero rectangle, so an empty list is answered without reading points.
  if (count <= 0) return;
  *out = win::RECT{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    if (points[i].x < out->left) out->left = points[i].x;
    if (points[i].x > out->right) out->right = points[i].x;
    if (points[i].y < out->top) out->top = points[i].y;
    if (points[i].y > out->bottom) out->bottom = points[i].y;
  }
  out->right += w & 1;
  out->bottom += w & 1;
  int32_t g = w / 2;
  out->left -= g;
  out->top -= g;
  out->right += g;
  out->bottom += g;
}

// The formula alone would give 11 and 14 for pens of 1 and 2, so these have their own, shorter
// values. A pen of 3 gives (35 >> 1) - 1 = 16.
int32_t gfx_arrow_length(int32_t w) {
  if (w == 1) return 10;
  if (w == 2) return 13;
  return ((5 * w + 20) >> 1) - 1;
}

int32_t gfx_line_length(win::POINT a, win::POINT b) {
  // Widening to double before subtracting keeps the difference of far apart coordinates from
  // overflowing 32 bits.
  double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return static_cast<int32_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5));
}

// Walks in absolute distances along the longer axis and puts the signs back at the end. The walk
// stops at the far point even when more steps are asked for, and equal points give (0, 0).
win::POINT gfx_bresenham_offset(win::POINT from, win::POINT to, int32_t steps) {
  int64_t dx = std::llabs(static_cast<int64_t>(to.x) - from.x);
  int64_t dy = std::llabs(static_cast<int64_t>(to.y) - from.y);
  int32_t sx = to.x >= from.x ? 1 : -1, sy = to.y >= from.y ? 1 : -1;
  int64_t x = 0, y = 0;
  if (dx >= dy) {
    // From (0, 0) to (10, 4) err starts at -2 and goes to 6, -6 and 2, so three steps reach (3,
    // 1). An err of exactly 0 does not step sideways.
    int64_t err = 2 * dy - dx;
    for (int32_t i = 0; i < steps && x < dx; ++i) {
      ++x;
      if (err > 0) {
        ++y;
        err -= 2 * dx;
      }
      err += 2 * dy;
    }
  } else {
    int64_t err = 2 * dx - dy;
    for (int32_t i = 0; i < steps && y < dy; ++i) {
      ++y;
      if (err > 0) {
        ++x;
        err -= 2 * dy;
      }
      err += 2 * dx;
    }
  }
  return win::POINT{static_cast<int32_t>(x * sx), static_cast<int32_t>(y * sy)};
}

ArrowHead gfx_arrow_head(win::POINT from, win::POINT tip, int32_t a) {
  double theta = std::atan2(static_cast<double>(tip.y) - from.y, static_cast<double>(tip.x) - from.x);
  int32_t t = a + 1;
  // The base lies t back along the line (rounded), its corners t times the
  // sine of 24 degrees to either side (truncated).
  int32_t bx = tip.x - static_cast<int32_t>(std::lround(t * std::cos(theta)));
  int32_t by = tip.y - static_cast<int32_t>(std::lround(t * std::sin(theta)));
  int32_t side = static_cast<int32_t>(t * 0.4067366);
  // (ox, oy) stands at right angles to the line. For a tip at (100, 0), a line from (0, 0) and a =
  // 10, the base is (89, 0) and the corners are (89, 4) and (89, -4).
  int32_t ox = static_cast<int32_t>(side * -std::sin(theta));
  int32_t oy = static_cast<int32_t>(side * std::cos(theta));
  return ArrowHead{{tip, {bx + ox, by + oy}, {bx - ox, by - oy}, tip}};
}

LinePlan gfx_plan_line(win::POINT start, win::POINT end, int32_t w, uint8_t arrowheads) {
  LinePlan plan{};
  plan.start = start;
  plan.end = end;
  arrowheads &= GFX_ARROW_START | GFX_ARROW_END;
  if (!arrowheads) return plan;
  int32_t a = gfx_arrow_length(w);
  int32_t length = gfx_line_length(start, end);
  bool both = arrowheads == (GFX_ARROW_START | GFX_ARROW_END);
  // A line too short for its heads is left at full length with arrows at 0. With a pen of 1 and
  // two heads, length 20 gets none and length 21 gets both.
  if (both ? length <= 2 * a : length <= a) return plan;
  // The line is cut back by less than the head's depth, so it still runs into the head: for a pen
  // of 1 it is 7 steps against a base 11 back. The same offset serves both ends, added at the
  // start and subtracted at the end.
  win::POINT s = gfx_bresenham_offset(start, end, (7 * a) / 10);
  plan.arrows = arrowheads;
  if (arrowheads & GFX_ARROW_START) {
    plan.start_head = gfx_arrow_head(end, start, a);
    plan.start = win::POINT{start.x + s.x, start.y + s.y};
  }
  if (arrowheads & GFX_ARROW_END) {
    plan.end_head = gfx_arrow_head(start, end, a);
    plan.end = win::POINT{end.x - s.x, end.y - s.y};
  }
  return plan;
}

win::RECT gfx_straight_line_rect(win::POINT start, win::POINT end, int32_t w, int32_t h) {
  int32_t min_x = start.x < end.x ? start.x : end.x, max_x = start.x > end.x ? start.x : end.x;
  int32_t min_y = start.y < end.y ? start.y : end.y, max_y = start.y > end.y ? start.y : end.y;
  // A pen of 1 by 1 from (2, 5) to (10, 5) gives left 2, top 5, right 12, bottom 7. The ends may
  // come in either order.
  return win::RECT{min_x - w / 2, min_y - h / 2, max_x + (w + 1) / 2 + 1, max_y + (h + 1) / 2 + 1};
}

void gfx_thick_line_polygon(win::POINT start, win::POINT end, int32_t w, int32_t h, win::POINT out[6]) {
  // Ordering the ends left to right leaves two cases, falling and rising; a level line takes the
  // rising one.
  if (start.x > end.x) {
    win::POINT t = start;
    start = end;
    end = t;
  }
  int32_t x1 = start.x - w / 2, y1 = start.y - h / 2;
  int32_t x2 = end.x - w / 2, y2 = end.y - h / 2;
  if (y2 > y1) {
    // These are the outer corners of the pen's rectangles at both ends. From (0, 0) to (10, 10)
    // with a 2 by 2 pen they are (-1, 0), (-1, -1), (1, -1), (11, 9), (11, 11) and (10, 11).
    const win::POINT down[6] = {{x1, y1 + h - 1}, {x1, y1},         {x1 + w, y1},
                                {x2 + w, y2},     {x2 + w, y2 + h}, {x2 + 1, y2 + h}};
    std::memcpy(out, down, sizeof down);
  } else {
    const win::POINT up[6] = {{x1 + w - 1, y1 + h}, {x1, y1 + h},        {x1, y1}, {x2, y2},
                              {x2 + w, y2},         {x2 + w, y2 + h - 1}};
    std::memcpy(out, up, sizeof up);
  }
}
