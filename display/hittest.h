// Hit geometry: whether the small square around a mouse point touches a
// rectangle, an outline band, an ellipse, a thick segment or a polygon, with
// the orientation and crossing tests they rest on.
#pragma once

#include <cstdint>

#include "win/types.h"

// Touching, edges included.
int hit_touch(const win::RECT* square, const win::RECT* r);
int hit_rect(const win::RECT* square, const win::RECT* r, int32_t pen_w, int32_t pen_h, int filled);
int hit_oval(const win::RECT* square, const win::RECT* bounds, int32_t pen_w, int32_t pen_h, int filled);
// -1 (true) when the point lies inside or on the ellipse inscribed in r.
int hit_in_ellipse(win::POINT p, const win::RECT* r);
// -1 (true) when the square touches the segment thickened by the pen width.
int hit_segment(const win::RECT* square, win::POINT start, win::POINT end, int32_t pen_w);
// *edge is the index of the edge hit (from 0; 0 when none).
int hit_polygon(const win::RECT* square, int count, const win::POINT* points, const win::RECT* bounds,
                int32_t pen_w, int closed, int* edge);
// The point with the smallest y (ties: smallest x); 0x7FFF when there is none.
int hit_top_point(const win::POINT* points, int count);
int hit_segments_cross(win::POINT a1, win::POINT a2, win::POINT b1, win::POINT b2);
int hit_orientation(win::POINT p, win::POINT q, win::POINT r);
// ((q.y - p.y) * 65536) / (q.x - p.x), saturated to 32 bits; 0 when q.x = p.x.
int32_t hit_slope(win::POINT p, win::POINT q);
