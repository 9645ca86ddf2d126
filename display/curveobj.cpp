// The path display object (see curveobj.h).
#include "display/curveobj.h"

#include <cstring>

#include "display/screen_w.h"
#include "shell/pending.h"
#include "shell/symdim.h"

namespace {

// Lets the user edit a motion path on the screen by handling the messages sent to its display
// object. The path sits in the object as raw bytes, so curve_object_message copies it to a local,
// works on that and writes it back. Mouse messages select, drag, insert or toggle points and mark
// the path changed. The after-edit message then recomputes the geometry, redraws and notifies.
// During a drag the point itself stays put; the object tracks the pointer offset and applies it on
// release.
void put_path(PathObject* o, const MotionPath& path) {
  std::memcpy(o->path, &path, sizeof path);
}

// The square an edited point's symbol takes.
win::RECT symbol_square(int x, int y) {
  return {x - 10, y - 10, x + 10, y + 10};
}

void add_draw(PathObject* o, int x, int y) {
  const win::RECT r = symbol_square(x, y);
  // rl_add_rect returns the list to keep, so its result has to be stored back.
  o->head.redraw_list = rl_add_rect(o->head.redraw_list, &r);
}

void add_erase(PathObject* o, int x, int y) {
  const win::RECT r = symbol_square(x, y);
  o->head.invalid_list = rl_add_rect(o->head.invalid_list, &r);
}

void set_bounds(PathObject* o, const MotionPath* path) {
  win::RECT b{};
  curve_bounds(path, &b);
  o->head.bounds = {b.left, b.top, b.right, b.bottom};
}

void draw_symbol(win::HDC dc, int symbol, int x, int y) {
  int w = 0, h = 0;
  sym_bitmap_size(dc, symbol, &w, &h);
  sym_blit_masked(dc, symbol, x - w / 2, y - h / 2, SYM_MODE_COPY);
}

int32_t mouse_down(PathObject* o, MotionPath* path, DisplayMessageArgs* a) {
  int index = 0;
  win::POINT at{};
  const int hit = curve_hit(path, a->x, a->y, &index, &at);
  if (hit == 2) return 0;
  if (hit == 1) {
    // A click on a segment adds a point between its two ends. The new point is a curve point if
    // either end is one, so a bent segment stays smooth.
    const int curve = curve_get_curve_flag(path, index) || curve_get_curve_flag(path, index + 1);
    if (!curve_insert_point(path, index + 1, at.x, at.y, curve)) return 0;
    path->current = static_cast<uint16_t>(index + 1);
  } else if (a->selector == 0) {
    if (path->current) {
      // The previously selected point needs redrawing too, as it loses its selected symbol.
      const win::POINT old = curve_get_point(path, path->current);
      add_draw(o, old.x, old.y);
    }
    path->current = static_cast<uint16_t>(index);
    add_draw(o, at.x, at.y);
    o->dragging = 1;
    // The press position, not the centre of the point, is the origin, so the point does not jump
    // when it is grabbed slightly off centre.
    o->origin_x = o->last_x = a->x;
    o->origin_y = o->last_y = a->y;
    o->state = CURVE_STATE_DRAGGING;
    scr_mark_pending();
    return 1;
  } else {
    curve_set_curve_flag(path, index, !curve_get_curve_flag(path, index));
    path->current = static_cast<uint16_t>(index);
  }
  scr_mark_pending();
  return 1;
}

void draw(PathObject* o, MotionPath* path, DisplayMessageArgs* a) {
  const win::RECT b{o->head.bounds.left, o->head.bounds.top, o->head.bounds.right, o->head.bounds.bottom};
  if (!a || !a->dc || !rl_clip_to_list(o->head.redraw_list, &b, a->dc)) return;
  if (o->dragging && path->current) {
    const win::POINT p = curve_get_point(path, path->current);
    const int base = curve_get_curve_flag(path, path->current) ? CURVE_SYMBOL_CURVE : CURVE_SYMBOL_CORNER;
    draw_symbol(a->dc, base + 2, p.x, p.y);
    // Shows where the point would land. With the press at (100, 100) and the pointer at (112, 95),
    // the symbol is drawn 12 right of and 5 above the point. The lines are not redrawn, as their
    // geometry still belongs to the old position.
    draw_symbol(a->dc, base + 1, p.x + o->last_x - o->origin_x, p.y + o->last_y - o->origin_y);
  } else {
    win::HGDIOBJ old = win::SelectObject(a->dc, win::GetStockObject(win::BLACK_PEN));
    const int rop = win::SetROP2(a->dc, win::R2_COPYPEN);
    curve_draw_segments(a->dc, path);
    curve_draw_points(a->dc, path);
    // The drawing context belongs to the sender, so its mode and pen are put back.
    win::SetROP2(a->dc, rop);
    win::SelectObject(a->dc, old);
  }
}

}  // namespace

int curve_object_init(PathObject* object, const MotionPath* path, uint16_t flags) {
  *object = PathObject{};
  object->head.length = sizeof(PathObject);
  object->head.message = curve_object_message;
  object->head.flags = flags;
  MotionPath own{};
  if (path) {
    // This copies the handle, not the points: the object frees the block on CURVE_MSG_FREE, so the
    // caller must not free it as well. The bounds come from the stored geometry, which should be
    // up to date.
    own = *path;
  } else if (!curve_init(&own)) {
    return 0;
  }
  put_path(object, own);
  object->state = CURVE_STATE_IDLE;
  set_bounds(object, &own);
  return 1;
}

// The result shares the points of the object and must not be freed. curve_object_copy_path gives a
// copy with its own block.
MotionPath curve_object_path(const PathObject* object) {
  MotionPath path;
  std::memcpy(&path, object->path, sizeof path);
  return path;
}

int curve_object_copy_path(const PathObject* object, MotionPath* out) {
  *out = curve_object_path(object);
  return curve_copy_points(out);
}

int32_t curve_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* a) {
  auto* o = reinterpret_cast<PathObject*>(object);
  MotionPath path = curve_object_path(o);
  int32_t answer = 0;
  switch (code) {
    case CURVE_MSG_DRAW:
    case CURVE_MSG_DRAW_INTO:
      draw(o, &path, a);
      break;
    case CURVE_MSG_HIT: {
      int index = 0;
      win::POINT at{};
      if (!a || curve_hit(&path, a->x, a->y, &index, &at) == 2) break;
      a->pointer = object;
      a->id = object->id;
      answer = -1;
      break;
    }
    case CURVE_MSG_MOUSE_DOWN:
      answer = a ? mouse_down(o, &path, a) : 0;
      break;
    case CURVE_MSG_MOUSE_MOVE: {
      if (!o->dragging || !a || !path.current) break;
      const win::POINT p = curve_get_point(&path, path.current);
      // The old place has to be worked out before last_x and last_y take the new position, or the
      // earlier symbol would stay on the screen.
      add_erase(o, p.x + o->last_x - o->origin_x, p.y + o->last_y - o->origin_y);
      add_draw(o, p.x + a->x - o->origin_x, p.y + a->y - o->origin_y);
      o->last_x = a->x;
      o->last_y = a->y;
      answer = 1;
      break;
    }
    case CURVE_MSG_MOUSE_UP: {
      if (!o->dragging || !a) break;
      o->dragging = 0;
      o->state = CURVE_STATE_IDLE;
      if (path.current) {
        const win::POINT p = curve_get_point(&path, path.current);
        // The offset from the press is applied once, to a position that did not change during the
        // drag. This marks the path changed, and the new curve appears with the after-edit
        // message.
        curve_set_point(&path, path.current, p.x + a->x - o->origin_x, p.y + a->y - o->origin_y);
      }
      scr_mark_pending();
      answer = 1;
      break;
    }
    case CURVE_MSG_AFTER_EDIT:
      if (a && (a->selector & CURVE_AFTER_EDIT_ACT) && curve_update(&path)) {
        // The area covered before the edit is invalidated as well as the new one, since the curve
        // may have shrunk or moved away.
        const win::RECT old{object->bounds.left, object->bounds.top, object->bounds.right,
                            object->bounds.bottom};
        object->invalid_list = rl_add_rect(object->invalid_list, &old);
        set_bounds(o, &path);
        const win::RECT now{object->bounds.left, object->bounds.top, object->bounds.right,
                            object->bounds.bottom};
        object->invalid_list = rl_add_rect(object->invalid_list, &now);
        // Stored before the callback runs, so code that reads the object from there finds the new
        // geometry.
        put_path(o, path);
        if ((o->notify_flags & CURVE_NOTIFY) && o->notify) o->notify(o->notify_argument);
      }
      put_path(o, path);
      return dobj_default_message(object, code, a);
    case CURVE_MSG_FREE:
      curve_free(&path);
      // Writes the cleared handle back, so the object no longer refers to the freed block.
      put_path(o, path);
      return 0;
    default:
      return dobj_default_message(object, code, a);
  }
  put_path(o, path);
  return answer;
}
