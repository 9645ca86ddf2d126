// Line, rectangle and oval display objects: their records, their message
// functions and the helpers that make them.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "display/gfxutil.h"

#pragma pack(push, 2)
struct LineObject {
  DisplayObject head;
  ShapeStyle style;
  int32_t start_x, start_y;
  int32_t end_x, end_y;
  int16_t direction;  // quadrant of the end seen from the start: 1, 3, 5 or 7
};
// Rectangles and ovals: the geometry is the bounds.
struct ShapeObject {
  DisplayObject head;
  ShapeStyle style;
};
#pragma pack(pop)
static_assert(sizeof(LineObject) == 54 + 48 + 18);
static_assert(sizeof(ShapeObject) == 54 + 48);

// Handles 9 and 10 of a line: its start and its end.
constexpr int DOBJ_LINE_START_HANDLE = 9;
constexpr int DOBJ_LINE_END_HANDLE = 10;

int32_t dobj_line_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t dobj_rect_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int32_t dobj_oval_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// The bounds of a line for drawing: its points grown for the pen and the
// arrowheads, and by 3 more when it is selected and the margin is asked for.
win::RECT dobj_line_rect(const LineObject* line, int with_margin);

// Lines, rectangles and ovals draw only inside their drawing area, keep no
// update lists of their own beyond the head's and answer the walks' other
// messages (giving invalid areas, copying back, before a purge) as every
// object does by default: the screen's walks pass them by cheaply where
// nothing of theirs is to be drawn. Their drawing area is the rectangle
// of dobj_plain_shape_area (a line's with its margin).
inline bool dobj_is_plain_shape(const DisplayObject* object) {
  return object->message == dobj_rect_message || object->message == dobj_oval_message ||
         object->message == dobj_line_message;
}
win::RECT dobj_plain_shape_area(const DisplayObject* object);

// Message functions of other subsystems (the display editor's own for the
// shapes it edits) that draw, give their invalid areas and copy back
// exactly as a plain shape's function does: the screen's walks pass their
// objects by as cheaply (their drawing area is the plain function's).
// Purging still treats them as objects of their own.
// A full table (eight) takes no more: their objects are then walked as
// any object is, only more slowly.
void dobj_add_plain_shape_alias(DisplayMessageFn alias, DisplayMessageFn plain);
void dobj_remove_plain_shape_alias(DisplayMessageFn alias);
// The plain function an alias stands for, or null.
DisplayMessageFn dobj_plain_shape_alias(DisplayMessageFn fn);
inline bool dobj_walks_as_plain_shape(const DisplayObject* object) {
  return dobj_is_plain_shape(object) || dobj_plain_shape_alias(object->message) != nullptr;
}

// Fill a record (not yet in a list) with the given style and flags.
void dobj_init_line(LineObject* line, win::POINT start, win::POINT end, const ShapeStyle* style,
                    uint16_t flags);
void dobj_init_rect(ShapeObject* shape, const win::RECT* bounds, const ShapeStyle* style, uint16_t flags);
void dobj_init_oval(ShapeObject* shape, const win::RECT* bounds, const ShapeStyle* style, uint16_t flags);
