// Motion paths: a list of points joined by straight segments or, around
// curve points, by circular arcs; the smooth geometry, positions along the
// path, nearest points, hit testing, bounds and drawing.
//
// Path point (32 bytes, little-endian; also the stored form, tag 15):
//   0 i16 x, 2 i16 y, 4 i16 curve flag, 6 i16 straight flag (1 a line to
//   the next point, 0 an arc), 8 i32 tangent angle, 12 i32 chord angle to
//   the next point, 16 i16 arc centre x, 18 i16 arc centre y, 20 i16 arc
//   radius, 22 i32 arc start angle, 26 i32 arc sweep (signed), 30 i16
//   segment length to the next point. Angles are 16.16 radians, 0 pointing
//   down and pi/2 to the right.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/kernel.h"

constexpr uint32_t CURVE_POINT_SIZE = 32;
// The turn below which a curve point's segment stays straight (about 3 degrees).
constexpr int32_t CURVE_STRAIGHT_TURN = 3428;
// Point symbols: curve points, selected and dragged; then corner points.
constexpr int CURVE_SYMBOL_CURVE = 45;
constexpr int CURVE_SYMBOL_CORNER = 48;

// Display objects, which are only 2-byte aligned, keep it as bytes.
struct MotionPath {
  uint16_t count;
  int32_t length;
  uint16_t current;  // the selected point while editing, from 1; 0 none
  int32_t changed;
  win::HGLOBAL points;  // count points of 32 bytes
};

int curve_init(MotionPath* path);
void curve_free(MotionPath* path);
int curve_copy_points(MotionPath* path);
win::HGLOBAL curve_export_points(MotionPath* path, uint32_t* size);
int curve_import_points(MotionPath* path, win::HGLOBAL stored, uint32_t size);
void curve_swap_points(void* block, uint32_t size);
int curve_insert_point(MotionPath* path, int index, int x, int y, int curve);
void curve_delete_point(MotionPath* path, int index);
int curve_get_curve_flag(const MotionPath* path, int index);
win::POINT curve_get_point(const MotionPath* path, int index);
void curve_set_point(MotionPath* path, int index, int x, int y);
void curve_set_curve_flag(MotionPath* path, int index, int flag);
// True when the geometry was recomputed.
bool curve_update(MotionPath* path);
void curve_bounds(const MotionPath* path, win::RECT* out);
void curve_draw_segments(win::HDC dc, const MotionPath* path);
void curve_draw_points(win::HDC dc, const MotionPath* path, int dragged = 0);
int curve_nearest_vertex(const MotionPath* path, int x, int y);
int curve_nearest_on_path(const MotionPath* path, int x, int y, win::POINT* out);
// The nearest point found by walking from the given segment (from 1; the
// index is left at the segment found): 0 before the first point, 1 on the
// path, 2 beyond the last point (or fewer than two points).
int curve_nearest_point(const MotionPath* path, int x, int y, int* segment, win::POINT* out);
// The fraction (16.16) of the length at a point taken to lie on the given
// segment (from 1; 0 counts as 1), and the point at a fraction.
int32_t curve_fraction_in_segment(const MotionPath* path, int x, int y, int segment);
win::POINT curve_point_at(const MotionPath* path, int32_t fraction);
// 0 on a point, 1 on a segment, 2 missed.
int curve_hit(const MotionPath* path, int x, int y, int* index, win::POINT* out);

// Brings the geometry of bare stored points up to date (count points of 32
// bytes), as the path properties store them.
void curve_geometry(uint8_t* points, int count);
// Fills the store's hooks for stored paths (their geometry, their byte order).
void curve_install_hooks();
