// Rectangles and points: centring, normalising, clamping, intersection tests,
// mapping between frames, and the rules of the eight resize handles.
//
// Handle numbers: 1 bottom right, 2 bottom middle, 3 bottom left, 4 left
// middle, 5 top left, 6 top middle, 7 top right, 8 right middle. As quadrant
// codes of a direction: 1 right and down, 3 left and down, 5 left and up,
// 7 right and up. Divisions truncate toward zero.
#pragma once

#include <cstdint>

#include "win/types.h"

// rect_map flags.
constexpr uint32_t RECT_MAP_MIRROR_X = 1;  // exchange the destination's left and right
constexpr uint32_t RECT_MAP_MIRROR_Y = 2;  // exchange its top and bottom

void rect_get_center(const win::RECT* r, win::POINT* center);
void rect_center_on(const win::POINT* p, win::RECT* r);
void rect_from_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, win::RECT* out);
void rect_move_to(int32_t x, int32_t y, win::RECT* r);
void rect_offset(int32_t dx, int32_t dy, win::RECT* r);
int rect_is_inside(const win::RECT* a, const win::RECT* b);  // a within b, edges may coincide
void rect_keep_inside(win::RECT* r, const win::RECT* bounds);
int rect_is_empty(const win::RECT* r);
win::RECT* rect_clip_to(const win::RECT* bounds, win::RECT* r);
int rect_touches(const win::RECT* a, const win::RECT* b);
void rect_map(win::RECT* r, const win::RECT* source, const win::RECT* destination, uint32_t flags);
void rect_map_point(win::POINT* p, const win::RECT* source, const win::RECT* destination, uint32_t flags);
int rect_line_quadrant(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int rect_opposite_handle(int handle);
// The movement a drag by the handle applies, from the drag's two deltas.
win::POINT rect_handle_delta(int32_t dx, int32_t dy, int32_t dx2, int32_t dy2, int handle);
// Bit 0: the drag flips the rectangle horizontally; bit 1: vertically.
int rect_handle_flip(int32_t a, int32_t b, int handle, int32_t c, int32_t d);
