// Rounded rectangle, arc, pie and polygon display objects: drawing clipped
// to their redraw lists, hit tests on their geometry, and the polygon's
// vertex block (mapped into the bounds, freed with the object).
#include "display/objshape.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "display/color.h"
#include "display/gfxdrw_w.h"
#include "display/hittest.h"
#include "frame/mem32_w.h"
#include "frame/rect.h"
#include "win/user.h"

namespace {

// The offset comes from the record type itself, so one template serves each record with a style
// member. It copies bytes for the sake of the 2-byte packing.
template <class T>
ShapeStyle style_of(const T* o) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(o) + offsetof(T, style), sizeof s);
  return s;
}

win::RECT bounds_of(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

win::RECT square_at(const DisplayMessageArgs* a) {
  return win::RECT{a->x - 2, a->y - 2, a->x + 2, a->y + 2};
}

// The bounds go in after the memset, which would otherwise clear them. Fields beyond the head are
// left alone; the dobj_init functions zero those themselves.
void init_head(DisplayObject* head, uint16_t length, DisplayMessageFn fn, uint16_t flags,
               const win::RECT& r) {
  std::memset(head, 0, sizeof(*head));
  head->length = length;
  head->message = fn;
  head->flags = flags;
  obj_rect_set(head->bounds, r);
}

// The counterpart of style_of: a byte copy into a member that may not be aligned for ShapeStyle.
template <class T>
void put_style(T* o, const ShapeStyle* style) {
  std::memcpy(reinterpret_cast<uint8_t*>(o) + offsetof(T, style), style, sizeof(ShapeStyle));
}

// Turns a test result into the answer of DM_HIT: -1 with the object in a->pointer, or 0 with the
// pointer untouched.
int32_t hit_answer(DisplayObject* o, DisplayMessageArgs* a, bool hit) {
  if (!hit) return 0;
  a->pointer = o;
  return -1;
}

// The pen box: the bounds grown by the pen, one more right and below for an
// odd width.
win::RECT pen_box(const win::RECT& b, int32_t w) {
  // With a pen of 3, bounds 10,10,20,20 first become 10,10,21,21 and then, grown by 1, 9,9,22,22.
  // A pen of 1 only adds the extra unit right and below, and a pen of 0 changes nothing.
  win::RECT r = b;
  r.right += w & 1;
  r.bottom += w & 1;
  win::InflateRect(&r, w / 2, w / 2);
  return r;
}

int32_t round_rect_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* r = reinterpret_cast<RoundRectObject*>(o);
  switch (code) {
    case DM_DRAW: {
      ShapeStyle s = style_of(r);
      // The grown area is used for clipping alone; the drawing call gets the plain bounds.
      // Clipping to the bounds would drop redraws that touch just the outer part of the pen.
      win::RECT b = bounds_of(o), area = pen_box(b, s.pen_width);
      if (!a || !rl_clip_to_list(o->redraw_list, &area, a->dc)) return 0;
      gfx_draw_shape_roundrect(a->dc, &s, &b, r->corner_w, r->corner_h, color_file_background());
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      ShapeStyle s = style_of(r);
      win::RECT b = bounds_of(o), sq = square_at(a);
      // The corner sizes play no part in the test: a round rectangle is hit as a square-cornered
      // one of the same bounds.
      return hit_answer(o, a, hit_rect(&sq, &b, s.pen_width, s.pen_height, s.fill_on != 0));
    }
    case DM_PEN_WIDTH:
      return style_of(r).pen_width;
    case DM_SHAPED_RESIZE:
      return 1;
    default:
      return dobj_default_message(o, code, a);
  }
}

// The angle of a point seen from the ellipse's centre, counter-clockwise on
// the screen from the right, in [0, 2 pi).
double angle_of(double x, double y, double cx, double cy) {
  // y is subtracted from cy because screen y grows downwards. A point straight above the centre
  // gives pi/2; one straight below gives -pi/2 from atan2, which becomes 3 pi/2.
  double t = std::atan2(cy - y, x - cx);
  return t < 0 ? t + 2 * std::numbers::pi : t;
}

// Whether a point lies in the sweep from the start's direction to the end's
// (counter-clockwise; equal directions sweep the whole ellipse).
bool in_sweep(const ArcObject* arc, const win::RECT& b, win::POINT p) {
  // The centre is kept in doubles so that odd sizes do not lose half a unit: edges 0 and 5 give
  // 2.5.
  const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  const double s = angle_of(arc->start_x, arc->start_y, cx, cy), e = angle_of(arc->end_x, arc->end_y, cx, cy);
  const double two_pi = 2 * std::numbers::pi;
  // fmod keeps the sign of its first operand, so a full turn is added to make the difference
  // positive. In degrees, start 270 and end 90 give a span of 180; a point at 0 lies 90 past the
  // start and is inside, one at 180 lies 270 past it and is outside.
  double span = std::fmod(e - s + two_pi, two_pi);
  if (span == 0) span = two_pi;
  return std::fmod(angle_of(p.x, p.y, cx, cy) - s + two_pi, two_pi) <= span;
}

// Where a direction from the centre meets the ellipse.
win::POINT on_ellipse(const win::RECT& b, int32_t x, int32_t y) {
  const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  const double t = angle_of(x, y, cx, cy);
  // The sine is subtracted for the same downward y. In bounds 0,0,100,100 the point 50,0 has the
  // angle pi/2 and gives 50,0 back.
  return win::POINT{static_cast<int32_t>(std::lround(cx + (b.right - b.left) / 2.0 * std::cos(t))),
                    static_cast<int32_t>(std::lround(cy - (b.bottom - b.top) / 2.0 * std::sin(t)))};
}

// Arcs and pies share this function; pie adds the fill and the two radii. The resize questions are
// not answered here and go to the default.
int32_t arc_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a, bool pie) {
  auto* arc = reinterpret_cast<ArcObject*>(o);
  const win::POINT start{arc->start_x, arc->start_y}, end{arc->end_x, arc->end_y};
  switch (code) {
    case DM_DRAW: {
      ShapeStyle s = style_of(arc);
      win::RECT b = bounds_of(o), area = pen_box(b, s.pen_width);
      if (!a || !rl_clip_to_list(o->redraw_list, &area, a->dc)) return 0;
      if (pie)
        gfx_draw_shape_pie(a->dc, &s, &b, start, end, color_file_background());
      else
        gfx_draw_shape_arc(a->dc, &s, &b, start, end, color_file_background());
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      ShapeStyle s = style_of(arc);
      win::RECT b = bounds_of(o), sq = square_at(a);
      const win::POINT p{a->x, a->y};
      // Fill matters to a pie only. An arc is tested as unfilled even when its style has the fill
      // on.
      const bool filled = pie && s.fill_on;
      // The oval is tested with the slack square, the sweep with the exact point. A click just
      // beyond the end of the sweep therefore misses the curve although the square may touch it.
      bool hit = hit_oval(&sq, &b, s.pen_width, s.pen_height, filled) && in_sweep(arc, b, p);
      if (!hit && pie) {
        // The two radii of the wedge.
        win::POINT c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        // This also catches a click on a radius of an unfilled pie, and one beside a radius whose
        // exact point falls outside the sweep.
        hit = hit_segment(&sq, c, on_ellipse(b, start.x, start.y), s.pen_width) ||
              hit_segment(&sq, c, on_ellipse(b, end.x, end.y), s.pen_width);
      }
      return hit_answer(o, a, hit);
    }
    case DM_PEN_WIDTH:
      return style_of(arc).pen_width;
    default:
      return dobj_default_message(o, code, a);
  }
}

// The handle is stored as bytes at an offset that need not be aligned, so it is read and written
// with memcpy only. A zeroed record reads back as having no block.
win::HGLOBAL points_block(const PolygonObject* p) {
  win::HGLOBAL h{};
  std::memcpy(&h, p->points, sizeof h);
  return h;
}

// Overwrites the handle without freeing the one before; the caller has to have taken that out
// first, as DM_REMOVE does.
void set_points_block(PolygonObject* p, win::HGLOBAL h) {
  std::memcpy(p->points, &h, sizeof h);
}

int32_t polygon_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* poly = reinterpret_cast<PolygonObject*>(o);
  switch (code) {
    case DM_DRAW: {
      ShapeStyle s = style_of(poly);
      win::RECT box = pen_box(bounds_of(o), s.pen_width);
      if (!a || !rl_clip_to_list(o->redraw_list, &box, a->dc)) return 0;
      // The vertices come already mapped into the bounds. An empty list, from a polygon without
      // points or from failed memory, draws nothing.
      std::vector<win::POINT> pts = dobj_polygon_points(o);
      if (!pts.empty())
        gfx_draw_shape_poly(a->dc, &s, pts.data(), static_cast<int>(pts.size()), color_file_background());
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      ShapeStyle s = style_of(poly);
      std::vector<win::POINT> pts = dobj_polygon_points(o);
      win::RECT sq = square_at(a), box = pen_box(bounds_of(o), s.pen_width);
      int edge = 0;
      return hit_answer(o, a,
                        hit_polygon(&sq, static_cast<int>(pts.size()), pts.data(), &box, s.pen_width,
                                    s.fill_on != 0, &edge) != 0);
    }
    case DM_REMOVE: {
      win::HGLOBAL h = points_block(poly);
      // The record is emptied before its block is freed, so it does not keep a handle to freed
      // memory and a later draw finds no vertices.
      set_points_block(poly, nullptr);
      poly->count = 0;
      mem_free(h);
      return 0;
    }
    case DM_GET_BOUNDS: {
      if (!a) return 0;
      ShapeStyle s = style_of(poly);
      ObjRect ref = poly->reference;
      win::RECT b = bounds_of(o), r = obj_rect_get(ref);
      // While the bounds still equal the reference rectangle, the answer is measured from the
      // vertices themselves. Once they differ it is simply the bounds grown by the pen.
      if (win::EqualRect(&b, &r)) {
        std::vector<win::POINT> pts = dobj_polygon_points(o);
        gfx_poly_bounds(&a->rect, pts.data(), static_cast<int>(pts.size()), s.pen_width);
      } else {
        a->rect = pen_box(b, s.pen_width);
      }
      return 0;
    }
    case DM_PEN_WIDTH:
      return style_of(poly).pen_width;
    case DM_SHAPED_RESIZE:
    // A polygon answers both resize questions with 0, while a round rectangle answers the shaped
    // one with 1.
    case DM_CONSTRAINED_RESIZE:
      return 0;
    case DM_NO_PEN_MARGIN:
      return 1;
    default:
      return dobj_default_message(o, code, a);
  }
}

}  // namespace

int32_t dobj_round_rect_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return round_rect_message(o, code, a);
}

int32_t dobj_arc_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return arc_message(o, code, a, false);
}

int32_t dobj_pie_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return arc_message(o, code, a, true);
}

int32_t dobj_polygon_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return polygon_message(o, code, a);
}

void dobj_init_round_rect(RoundRectObject* shape, const win::RECT* bounds, int32_t corner_w, int32_t corner_h,
                          const ShapeStyle* style, uint16_t flags) {
  std::memset(shape, 0, sizeof(*shape));
  init_head(&shape->head, sizeof(RoundRectObject), dobj_round_rect_message, flags, *bounds);
  put_style(shape, style);
  shape->corner_w = corner_w;
  shape->corner_h = corner_h;
}

void dobj_init_arc(ArcObject* shape, int pie, const win::RECT* bounds, win::POINT start, win::POINT end,
                   const ShapeStyle* style, uint16_t flags) {
  std::memset(shape, 0, sizeof(*shape));
  init_head(&shape->head, sizeof(ArcObject), pie ? dobj_pie_message : dobj_arc_message, flags, *bounds);
  put_style(shape, style);
  // The two points serve as directions from the centre of the bounds and need not lie on the
  // ellipse.
  shape->start_x = start.x;
  shape->start_y = start.y;
  shape->end_x = end.x;
  shape->end_y = end.y;
}

int dobj_init_polygon(PolygonObject* shape, const win::RECT* bounds, const win::POINT* points, int count,
                      const ShapeStyle* style, uint16_t flags) {
  std::memset(shape, 0, sizeof(*shape));
  init_head(&shape->head, sizeof(PolygonObject), dobj_polygon_message, flags, *bounds);
  put_style(shape, style);
  // Reference and bounds start out equal and the flip is zero, so the vertices are shown unmapped
  // until one of them changes.
  obj_rect_set(shape->reference, *bounds);
  // No points is a valid result: the polygon then has neither block nor count, and 1 is returned.
  if (count <= 0) return 1;
  const uint32_t size = static_cast<uint32_t>(count) * sizeof(win::POINT);
  win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE);
  void* p = h ? mem_lock(h) : nullptr;
  if (!p) {
    mem_free(h);
    return 0;
  }
  std::memcpy(p, points, size);
  mem_unlock(h);
  // Handle and count are stored only after the copy is done. When memory fails the record
  // therefore still says no block and no points.
  set_points_block(shape, h);
  shape->count = static_cast<int16_t>(count);
  return 1;
}

std::vector<win::POINT> dobj_polygon_points(const DisplayObject* o) {
  const auto* poly = reinterpret_cast<const PolygonObject*>(o);
  std::vector<win::POINT> pts;
  win::HGLOBAL h = points_block(poly);
  const auto* p = h && poly->count > 0 ? static_cast<const win::POINT*>(mem_lock(h)) : nullptr;
  if (!p) return pts;
  // The count is limited by what the block really holds: a count of 5 with a block of 24 bytes
  // reads 3 points of 8 bytes.
  const size_t n = std::min<size_t>(static_cast<size_t>(poly->count), mem_get_size(h) / sizeof(win::POINT));
  // The exception is caught here so that the unlock below still runs; the caller sees an empty
  // list.
  try {
    pts.assign(p, p + n);
  } catch (const std::bad_alloc&) {
    pts.clear();
  }
  mem_unlock(h);
  ObjRect ref_r = poly->reference;
  win::RECT ref = obj_rect_get(ref_r), box = bounds_of(o);
  // Equal rectangles without a flip need no mapping, and skipping it leaves the coordinates
  // exactly as stored. A flip alone still has to go through the mapping.
  if (!win::EqualRect(&ref, &box) || poly->flip) {
    // Both frames are taken with their right and bottom edges one less.
    --ref.right;
    --ref.bottom;
    --box.right;
    --box.bottom;
    // With a reference of 0,0,100,100 and bounds of 0,0,200,200 the frames passed here run from 0
    // to 99 and from 0 to 199.
    for (win::POINT& q : pts) rect_map_point(&q, &ref, &box, poly->flip);
  }
  return pts;
}
