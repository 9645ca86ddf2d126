// Line, rectangle and oval display objects: drawing clipped to their redraw
// lists, hit tests on their geometry, handles and resizing of lines, and
// the answers the resize tracking asks of them.
#include "display/objrect.h"

#include <cstring>

#include "display/bmpbut_w.h"
#include "display/color.h"
#include "display/gfxdrw_w.h"
#include "display/hittest.h"
#include "display/screen_w.h"
#include "frame/rect.h"

namespace {

// Copies the style out byte by byte. The records are packed to 2-byte alignment, so a direct
// reference to the member could be misaligned. Callers get a copy: changing it does not change the
// object.
ShapeStyle style_of(const void* object, size_t offset) {
  ShapeStyle s;
  std::memcpy(&s, static_cast<const uint8_t*>(object) + offset, sizeof(s));
  return s;
}
ShapeStyle line_style(const LineObject* l) {
  return style_of(l, offsetof(LineObject, style));
}
ShapeStyle shape_style(const ShapeObject* s) {
  return style_of(s, offsetof(ShapeObject, style));
}

// The stored ObjRect is copied to a local before it is converted, so the conversion does not work
// on a member of a packed record.
win::RECT bounds_of(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

// The square reaches 2 to each side of the point, which gives a click some slack: a point at 10,20
// tests the square 8,18 to 12,22.
win::RECT square_at(const DisplayMessageArgs* a) {
  return win::RECT{a->x - 2, a->y - 2, a->x + 2, a->y + 2};
}

// Packs x into the low and y into the high 16 bits. The mask keeps the sign bits of a negative x
// out of the y half: x = -1, y = 2 gives 0x0002FFFF.
uint32_t packed_point(const DisplayMessageArgs* a) {
  return (static_cast<uint32_t>(a->x) & 0xFFFF) | (static_cast<uint32_t>(a->y) << 16);
}

// The corner of a rectangle at a quadrant code taken as a handle number
// (1 top-left, 3 top-right, 5 bottom-right, 7 bottom-left).
win::POINT corner(const win::RECT& r, int code) {
  // The default covers code 1 and any unexpected code, so a result always lies on a corner of r.
  switch (code) {
    case 3:
      return {r.right, r.top};
    case 5:
      return {r.right, r.bottom};
    case 7:
      return {r.left, r.bottom};
    default:
      return {r.left, r.top};
  }
}

// Only the part on the screen is listed; a rectangle wholly outside adds nothing. The list
// returned by rl_add_rect must be stored back in the object, as it may differ from the one passed
// in.
void add_area(DisplayObject* o, bool invalid, const win::RECT& r) {
  win::RECT s = scr_screen_rect(), c{};
  if (win::IntersectRect(&c, &r, &s)) {
    if (invalid)
      o->invalid_list = rl_add_rect(o->invalid_list, &c);
    else
      o->redraw_list = rl_add_rect(o->redraw_list, &c);
  }
  // Runs even when the clipped area was empty, so a caller can count on the mark after every call.
  scr_mark_pending();
}

// The one place that writes a line's geometry. Points, direction and head bounds have to agree, so
// change them together through here and never one alone.
void set_line_points(LineObject* l, win::POINT start, win::POINT end) {
  l->start_x = start.x;
  l->start_y = start.y;
  l->end_x = end.x;
  l->end_y = end.y;
  l->direction = static_cast<int16_t>(rect_line_quadrant(start.x, start.y, end.x, end.y));
  win::RECT b{};
  rect_from_points(start.x, start.y, end.x, end.y, &b);
  obj_rect_set(l->head.bounds, b);
}

// Zeroes the whole head, bounds and lists included. It therefore has to run before the bounds are
// set and only on a record that holds nothing yet.
void init_head(DisplayObject* head, uint16_t length, DisplayMessageFn fn, uint16_t flags) {
  std::memset(head, 0, sizeof(*head));
  head->length = length;
  head->message = fn;
  head->flags = flags;
}

// Shared by rectangles and ovals, which have the same record; the oval flag chooses the drawing
// call, the hit test and the opacity answer. The args may be null for messages that do not need
// them, so each case that reads them checks first.
int32_t shape_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a, bool oval) {
  auto* shape = reinterpret_cast<ShapeObject*>(o);
  switch (code) {
    case DM_DRAW: {
      win::RECT b = bounds_of(o);
      // The clip area is the bounds as stored, with no margin for the pen. Without a match in the
      // redraw list nothing is drawn.
      if (!a || !rl_clip_to_list(o->redraw_list, &b, a->dc)) return 0;
      ShapeStyle s = shape_style(shape);
      if (oval)
        gfx_draw_shape_oval(a->dc, &s, &b, color_file_background());
      else
        gfx_draw_shape_rect(a->dc, &s, b.left, b.top, b.right, b.bottom, color_file_background());
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      ShapeStyle s = shape_style(shape);
      win::RECT b = bounds_of(o), sq = square_at(a);
      int hit = oval ? hit_oval(&sq, &b, s.pen_width, s.pen_height, s.fill_on != 0)
                     : hit_rect(&sq, &b, s.pen_width, s.pen_height, s.fill_on != 0);
      if (!hit) return 0;
      // A hit is reported twice: the object goes into a->pointer and the answer is -1. On a miss
      // the answer is 0 and a->pointer keeps what it had.
      a->pointer = o;
      return -1;
    }
    // Only a filled rectangle in an opaque or copy mode claims to cover what lies beneath it. An
    // oval answers 0 whatever its fill, since the corners of its bounds stay uncovered.
    case DM_IS_OPAQUE: {
      if (oval) return 0;
      ShapeStyle s = shape_style(shape);
      return s.fill_on && (s.mode == GFX_MODE_OPAQUE || s.mode == GFX_MODE_COPY) ? 1 : 0;
    }
    case DM_PEN_WIDTH:
      return shape_style(shape).pen_width;
    case DM_SHAPED_RESIZE:
      return 1;
    case DM_NO_PEN_MARGIN:
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}

}  // namespace

// The margin needs both conditions: with_margin set and the line selected. Drawing and
// invalidating ask for it, so both use the same area, while DM_GET_BOUNDS asks without.
win::RECT dobj_line_rect(const LineObject* line, int with_margin) {
  ShapeStyle s = line_style(line);
  win::RECT r{};
  gfx_line_bounds(&r, win::POINT{line->start_x, line->start_y}, win::POINT{line->end_x, line->end_y},
                  s.pen_width, s.arrowheads);
  if (with_margin && (line->head.flags & DOBJ_SELECTED)) win::InflateRect(&r, 3, 3);
  return r;
}

int32_t dobj_line_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* line = reinterpret_cast<LineObject*>(o);
  // Both ends are taken as copies up front. DM_SET_BOUNDS changes one or both and hands the pair
  // to set_line_points, which writes them back.
  win::POINT start{line->start_x, line->start_y}, end{line->end_x, line->end_y};
  switch (code) {
    case DM_DRAW: {
      win::RECT r = dobj_line_rect(line, 1);
      if (!a || !rl_clip_to_list(o->redraw_list, &r, a->dc)) return 0;
      ShapeStyle s = line_style(line);
      gfx_draw_line(a->dc, &s, start, end, color_file_background());
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      win::RECT sq = square_at(a);
      if (!hit_segment(&sq, start, end, line_style(line).pen_width)) return 0;
      a->pointer = o;
      return -1;
    }
    case DM_HIT_HANDLES:
      if (!a || !(o->flags & DOBJ_SELECTED)) return 0;
      // The start is tested before the end, so where the two handles overlap on a very short line
      // the start wins. An unselected line has no handles to hit.
      if (dobj_handle_box(a->dc, start.x, start.y, DOBJ_HANDLE_HIT, packed_point(a), 1))
        return DOBJ_LINE_START_HANDLE;
      if (dobj_handle_box(a->dc, end.x, end.y, DOBJ_HANDLE_HIT, packed_point(a), 1))
        return DOBJ_LINE_END_HANDLE;
      return 0;
    case DM_DRAW_HANDLES:
      if (a && (o->flags & DOBJ_SELECTED)) {
        dobj_handle_box(a->dc, start.x, start.y, DOBJ_HANDLE_DRAW, 0, 1);
        dobj_handle_box(a->dc, end.x, end.y, DOBJ_HANDLE_DRAW, 0, 1);
      }
      return 0;
    // The area comes from the points and the selection flag as they are now. To cover the place a
    // line is leaving, the message has to come before DM_SET_BOUNDS or the flag change, not only
    // after it.
    case DM_REDRAW:
    case DM_INVALIDATE:
      add_area(o, code == DM_INVALIDATE, dobj_line_rect(line, 1));
      return 0;
    case DM_SET_BOUNDS:
      if (!a) return 0;
      // Handles 9 and 10 move one end to the point in the args and leave the other where it was.
      // Any other selector places both ends from a->rect.
      if (a->selector == DOBJ_LINE_START_HANDLE) {
        start = win::POINT{a->x, a->y};
      } else if (a->selector == DOBJ_LINE_END_HANDLE) {
        end = win::POINT{a->x, a->y};
      } else {
        int code_now = line->direction;
        start = corner(a->rect, code_now);
        end = corner(a->rect, rect_opposite_handle(code_now));
      }
      set_line_points(line, start, end);
      return 0;
    case DM_SAVE_BOUNDS:
      o->saved_bounds = o->bounds;
      return 0;
    case DM_GET_BOUNDS:
      // Includes the pen and arrowheads but not the selection margin, so the answer can be larger
      // than head.bounds, which spans just the two points.
      if (a) a->rect = dobj_line_rect(line, 0);
      return 0;
    case DM_PEN_WIDTH:
      return line_style(line).pen_width;
    default:
      return dobj_default_message(o, code, a);
  }
}

namespace {

// Pairs a foreign message function with the plain one it behaves like. The first g_alias_count
// entries of the table are in use, in no particular order, and no alias appears twice.
struct PlainAlias {
  DisplayMessageFn alias, plain;
};
PlainAlias g_aliases[8];
int g_alias_count = 0;

}  // namespace

// The first entry for an alias stands: adding it again, even with another plain function, does
// nothing until it is removed. Null functions and additions to a full table are ignored without a
// report.
void dobj_add_plain_shape_alias(DisplayMessageFn alias, DisplayMessageFn plain) {
  if (!alias || !plain || dobj_plain_shape_alias(alias)) return;
  if (g_alias_count < static_cast<int>(sizeof g_aliases / sizeof g_aliases[0]))
    g_aliases[g_alias_count++] = {alias, plain};
}

void dobj_remove_plain_shape_alias(DisplayMessageFn alias) {
  for (int i = 0; i < g_alias_count; ++i)
    if (g_aliases[i].alias == alias) {
      // The last entry moves into the gap, so the used part stays contiguous: removing entry 0 of
      // 3 moves entry 2 to 0 and leaves 2. Order may change because lookups do not depend on it.
      g_aliases[i] = g_aliases[--g_alias_count];
      return;
    }
}

// Linear search of the used entries. A null fn finds nothing, as null aliases are refused when
// added.
DisplayMessageFn dobj_plain_shape_alias(DisplayMessageFn fn) {
  for (int i = 0; i < g_alias_count; ++i)
    if (g_aliases[i].alias == fn) return g_aliases[i].plain;
  return nullptr;
}

win::RECT dobj_plain_shape_area(const DisplayObject* o) {
  const DisplayMessageFn plain = dobj_plain_shape_alias(o->message);
  // An alias is resolved first, so a line with a foreign message function still gets the area with
  // its margin. The cast requires that objects using an alias of the line function are LineObject
  // records. Every other object answers its bounds.
  if ((plain ? plain : o->message) == dobj_line_message)
    return dobj_line_rect(reinterpret_cast<const LineObject*>(o), 1);
  return bounds_of(o);
}

int32_t dobj_rect_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return shape_message(o, code, a, false);
}

int32_t dobj_oval_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return shape_message(o, code, a, true);
}

// The style must not be null. The points are set last because init_head clears the head, bounds
// included.
void dobj_init_line(LineObject* line, win::POINT start, win::POINT end, const ShapeStyle* style,
                    uint16_t flags) {
  std::memset(line, 0, sizeof(*line));
  init_head(&line->head, sizeof(LineObject), dobj_line_message, flags);
  std::memcpy(reinterpret_cast<uint8_t*>(line) + offsetof(LineObject, style), style, sizeof(ShapeStyle));
  set_line_points(line, start, end);
}

void dobj_init_rect(ShapeObject* shape, const win::RECT* bounds, const ShapeStyle* style, uint16_t flags) {
  std::memset(shape, 0, sizeof(*shape));
  init_head(&shape->head, sizeof(ShapeObject), dobj_rect_message, flags);
  std::memcpy(reinterpret_cast<uint8_t*>(shape) + offsetof(ShapeObject, style), style, sizeof(ShapeStyle));
  obj_rect_set(shape->head.bounds, *bounds);
}

void dobj_init_oval(ShapeObject* shape, const win::RECT* bounds, const ShapeStyle* style, uint16_t flags) {
  dobj_init_rect(shape, bounds, style, flags);
  // The record is that of a rectangle; the message function is the only thing that tells the two
  // apart.
  shape->head.message = dobj_oval_message;
}
