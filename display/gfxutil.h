// Shape styles and the geometry of the drawing primitives: the style record
// and its defaults, insets for the pen, line and polygon bounds, arrowheads
// and the areas that lines of any thickness cover.
#pragma once

#include <cstdint>

#include "win/types.h"

// Drawing modes of a style.
constexpr uint8_t GFX_MODE_OPAQUE = 0;
constexpr uint8_t GFX_MODE_TRANSPARENT = 1;
constexpr uint8_t GFX_MODE_INVERSE = 2;
constexpr uint8_t GFX_MODE_TINTED = 3;
constexpr uint8_t GFX_MODE_COPY = 4;
constexpr uint8_t GFX_MODE_OPAQUE_7 = 7;

// Arrowhead bits of a line.
constexpr uint8_t GFX_ARROW_START = 1;
constexpr uint8_t GFX_ARROW_END = 2;

// Display objects hold a style at an even offset, so it is laid out with
// 2-byte alignment.
#pragma pack(push, 2)
struct ShapeStyle {
  uint8_t mode;
  uint8_t attr_a;  // carried with the style (picture drawing reads bit 3)
  uint8_t attr_b;
  uint8_t arrowheads;
  int16_t fill_on;
  uint32_t fill_fg;  // 0x00BBGGRR
  uint32_t fill_bg;
  uint32_t spare_color;
  uint8_t fill_pattern[8];  // one byte a row; a set bit is a background pixel
  int16_t line_on;
  int16_t pen_width;
  int16_t pen_height;
  uint32_t line_color;
  uint32_t line_bg;
  uint8_t line_pattern[8];  // all 0xFF (the clear pattern): outlines in white
};
#pragma pack(pop)
static_assert(sizeof(ShapeStyle) == 48 && alignof(ShapeStyle) == 2);

extern const uint8_t GFX_PATTERN_SOLID[8];
extern const uint8_t GFX_PATTERN_CLEAR[8];

void gfx_shape_init(ShapeStyle* style);
bool gfx_pattern_is_solid(const uint8_t pattern[8]);
bool gfx_pattern_is_clear(const uint8_t pattern[8]);
void gfx_inset_for_pen(const ShapeStyle* style, win::RECT* r);
void gfx_line_bounds(win::RECT* out, win::POINT start, win::POINT end, int32_t pen_width, uint8_t arrowheads);
void gfx_poly_bounds(win::RECT* out, const win::POINT* points, int count, int32_t pen_width);

// The length of an arrowhead for a pen width.
int32_t gfx_arrow_length(int32_t pen_width);
// The distance between two points, rounded to the nearest integer.
int32_t gfx_line_length(win::POINT start, win::POINT end);
// The point reached from `from` toward `to` after `steps` steps of a
// Bresenham walk, as an offset from `from`.
win::POINT gfx_bresenham_offset(win::POINT from, win::POINT to, int32_t steps);

// An arrowhead: the closed polygon tip, corner, corner, tip.
struct ArrowHead {
  win::POINT points[4];
};
// The arrowhead at `tip` of a line coming from `from`, of arrow length a.
ArrowHead gfx_arrow_head(win::POINT from, win::POINT tip, int32_t a);

// How a line is drawn once its arrowheads are placed.
struct LinePlan {
  int arrows;  // arrowheads to draw: bit 0 at the start, bit 1 at the end
  ArrowHead start_head, end_head;
  win::POINT start, end;  // the line's ends, shortened for the arrowheads
};
LinePlan gfx_plan_line(win::POINT start, win::POINT end, int32_t pen_width, uint8_t arrowheads);

// The filled rectangle of a horizontal or vertical line (drawn with no outline).
win::RECT gfx_straight_line_rect(win::POINT start, win::POINT end, int32_t pen_width, int32_t pen_height);
// The six points of the area a w by h pen sweeps along a slanted line.
void gfx_thick_line_polygon(win::POINT start, win::POINT end, int32_t w, int32_t h, win::POINT out[6]);
