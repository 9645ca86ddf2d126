// Rounded rectangle, arc, pie and polygon display objects: their records,
// their message functions and the helpers that make them.
#pragma once

#include <cstdint>
#include <vector>

#include "display/dispobj.h"
#include "display/gfxutil.h"

#pragma pack(push, 2)
struct RoundRectObject {
  DisplayObject head;
  ShapeStyle style;
  int32_t corner_w, corner_h;  // the ellipse that rounds each corner
};
// Arcs and pies: the ellipse is the bounds, drawn from the start point's
// direction to the end point's.
struct ArcObject {
  DisplayObject head;
  ShapeStyle style;
  int32_t start_x, start_y;
  int32_t end_x, end_y;
};
// The vertices live in a block of their own (win::POINT each, owned by the
// object), in the coordinates of the reference rectangle; they are shown
// mapped from it into the bounds, mirrored by the flip code.
struct PolygonObject {
  DisplayObject head;
  ShapeStyle style;
  int16_t count;
  uint8_t points[sizeof(win::HGLOBAL)];  // kept as bytes: objects are only 2-byte aligned
  ObjRect reference;
  uint8_t flip;  // RECT_MAP_MIRROR_X, RECT_MAP_MIRROR_Y
  uint8_t saved_flip;
};
#pragma pack(pop)
static_assert(sizeof(RoundRectObject) == 54 + 48 + 8);
static_assert(sizeof(ArcObject) == 54 + 48 + 16);
static_assert(sizeof(PolygonObject) == 54 + 48 + 2 + sizeof(win::HGLOBAL) + 16 + 2);

int32_t dobj_round_rect_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t dobj_arc_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t dobj_pie_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t dobj_polygon_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Fill a record (not yet in a list) with the given style and flags.
void dobj_init_round_rect(RoundRectObject* shape, const win::RECT* bounds, int32_t corner_w, int32_t corner_h,
                          const ShapeStyle* style, uint16_t flags);
// pie 0: an arc.
void dobj_init_arc(ArcObject* shape, int pie, const win::RECT* bounds, win::POINT start, win::POINT end,
                   const ShapeStyle* style, uint16_t flags);
// Copies the points into a new block the record owns; bounds and reference
// rectangle are `bounds`. 0 when memory fails (nothing is kept).
int dobj_init_polygon(PolygonObject* shape, const win::RECT* bounds, const win::POINT* points, int count,
                      const ShapeStyle* style, uint16_t flags);

// The polygon's vertices as shown (mapped into its bounds); empty when it
// has none or memory fails.
std::vector<win::POINT> dobj_polygon_points(const DisplayObject* polygon);
