// The path display object: a motion path the author edits in the
// presentation window. A click on a segment inserts a point there, a click
// on a point selects it and starts dragging it, a click with the modifier
// toggles its curve flag; the owner hears of each change.
#pragma once

#include <cstdint>

#include "display/curve.h"
#include "display/dispobj.h"

// The object's messages beside the general ones.
enum : int32_t {
  CURVE_MSG_DRAW = 0,
  CURVE_MSG_HIT = 1,
  CURVE_MSG_MOUSE_MOVE = 3,
  CURVE_MSG_MOUSE_UP = 4,
  CURVE_MSG_MOUSE_DOWN = 6,
  CURVE_MSG_AFTER_EDIT = 9,
  CURVE_MSG_DRAW_INTO = 10,
  CURVE_MSG_FREE = 12,
};
// Message 9 acts when the selector holds this bit.
constexpr int16_t CURVE_AFTER_EDIT_ACT = 0x02;
// State bits: idle and dragging.
constexpr uint16_t CURVE_STATE_IDLE = 2;
constexpr uint16_t CURVE_STATE_DRAGGING = 4;
// The owner asks to hear of changes.
constexpr uint16_t CURVE_NOTIFY = 0x10;

using CurveNotifyFn = void (*)(void* argument);

#pragma pack(push, 2)
struct PathObject {
  DisplayObject head;
  uint8_t path[sizeof(MotionPath)];  // a MotionPath, kept as bytes
  int16_t dragging;
  int32_t origin_x, origin_y;
  int32_t last_x, last_y;
  uint16_t state;
  uint16_t notify_flags;
  CurveNotifyFn notify;
  void* notify_argument;
};
#pragma pack(pop)

// Takes the path (or makes an empty one) and sets the bounds from it; 0 on
// failure.
int curve_object_init(PathObject* object, const MotionPath* path, uint16_t flags);
// The object's path record (its point block stays the object's).
MotionPath curve_object_path(const PathObject* object);
// A copy of the object's path with its own point block; 0 on failure.
int curve_object_copy_path(const PathObject* object, MotionPath* out);
int32_t curve_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
