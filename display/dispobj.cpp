// Display objects: the default message function, the list operations that
// send messages, restacking, working copies, selection handles and the
// presentation background brush.
#include "display/dispobj.h"

#include <cstring>
#include <vector>

#include "display/bmpbut_w.h"
#include "display/color.h"
#include "display/color_w.h"
#include "display/gfxdrw_w.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "frame/mem32_w.h"
#include "shell/debug.h"
#include "shell/pending.h"
#include "shell/tbar.h"

namespace {

// The working copy's edited object, 0 when none is open.
uint32_t g_working_id = 0;

// White, the same colour dobj_fill_background falls back on when no brush exists. May hold bits
// above the low 24; dobj_make_background_brush masks them off.
win::COLORREF g_background = 0xFFFFFF;
win::HBRUSH g_background_brush;
// Counts the brush creations, not live brushes: freeing one leaves it alone, and only
// dobj_reset_for_test puts it back to 0.
int g_brush_count = 0;

// Objects sit at even offsets: fields are copied out by value.
win::RECT bounds_of(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

// Moves every side outwards by the given pixels: 10,10,50,30 grown by 3 becomes 7,7,53,33.
win::RECT grow(win::RECT r, int by) {
  return win::RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Inverted rectangles count as empty too, as do those with no width or no height.
bool empty(const win::RECT& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// A rectangle wholly off the screen comes back as all zeros, which add_to and dobj_invalidate_rect
// then drop as empty.
win::RECT clip_to_screen(const win::RECT& r) {
  win::RECT s = scr_screen_rect();
  win::RECT out{};
  if (!win::IntersectRect(&out, &r, &s)) return win::RECT{};
  return out;
}

// The bounds a kind reports with message 25.
win::RECT ask_bounds(DisplayObject* o) {
  // Goes through the object's own message function instead of reading the stored field, so a kind
  // that computes its bounds can answer differently from bounds_of. The arguments are cleared
  // first, as a handler need not fill in the rectangle.
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_GET_BOUNDS, &a);
  return a.rect;
}

// Collects an area in one of the object's two update lists. Nothing is drawn here, and the pending
// mark is left to the caller.
void add_to(DisplayObject* o, bool invalid, const win::RECT& r) {
  if (empty(r)) return;
  if (invalid)
    o->invalid_list = rl_add_rect(o->invalid_list, &r);
  else
    o->redraw_list = rl_add_rect(o->redraw_list, &r);
}

// Sets the fields to 0, meaning no list, and hands nothing back to the list code.
// dobj_working_copy relies on that after a byte copy, when two entries hold the same list values.
void empty_lists(DisplayObject* o) {
  o->redraw_list = 0;
  o->invalid_list = 0;
  o->spare_list = 0;
}

// The style of the framed default draw and of the highlight.
ShapeStyle frame_style(uint8_t mode, bool highlight) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = mode;
  s.fill_on = 1;
  s.line_on = 1;
  s.pen_width = 1;
  s.pen_height = 1;
  std::memcpy(s.line_pattern, GFX_PATTERN_SOLID, 8);
  if (highlight) {
    s.fill_fg = 0x000000;
    s.fill_bg = 0xFFFFFF;
    std::memcpy(s.fill_pattern, GFX_PATTERN_SOLID, 8);
    s.line_color = 0x000000;
    s.line_bg = 0xFFFFFF;
  } else {
    // Alternate bits set in alternate rows give an even half-and-half mix of the two fill colours.
    static const uint8_t checker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    s.fill_fg = 0x7F7F7F;
    s.fill_bg = 0xFFFFFF;
    std::memcpy(s.fill_pattern, checker, 8);
    s.line_color = 0x7F7F7F;
    s.line_bg = 0xFFFFFF;
  }
  return s;
}

void select_change(DisplayObject* o, bool on) {
  if (on)
    o->flags = static_cast<uint16_t>(o->flags | DOBJ_SELECTED);
  else
    o->flags = static_cast<uint16_t>(o->flags & ~DOBJ_SELECTED);
  // The margin of 3 is applied whatever the flag now says. dobj_invalid_area adds it only for
  // selected objects, so on a deselect, where the flag is already cleared, it would leave the
  // handles' outer pixels out.
  win::RECT r = grow(ask_bounds(o), 3);
  scr_add_selection_rect(&r);
  scr_mark_pending();
  tbar_mark_stale(2);
  dbg_set_panel_refresh(1);
}

// Layers are compared by the numeric value of their flag bits, and the flag is changed before any
// message goes out, so handlers already see the new layer.
void change_layer(DisplayObject* o, uint16_t layer) {
  uint16_t old = o->flags & DOBJ_LAYERS;
  if (old == layer) return;
  o->flags = static_cast<uint16_t>((o->flags & ~DOBJ_LAYERS) | layer);
  // Going to a higher layer, the old layer is invalidated where the object stood and the object is
  // redrawn in its new one. Going down, an opaque object only needs a redraw, while others have
  // their area invalidated so that what lies behind them is rebuilt as well.
  if (old < layer) {
    win::RECT r = ask_bounds(o);
    scr_invalidate_rect(&r, old);
    dobj_send(o, DM_REDRAW, nullptr);
  } else {
    dobj_send(o, dobj_send(o, DM_IS_OPAQUE, nullptr) ? DM_REDRAW : DM_INVALIDATE, nullptr);
  }
}

// An undo record of message 13.
#pragma pack(push, 2)
struct BoundsRecord {
  // Packed to 2 bytes so that the record is exactly 4 bytes of id and 16 of bounds. DM_SAVE_BOUNDS
  // hands these bytes to the undo function and DM_RESTORE_BOUNDS reads the same layout back, so
  // both must change together.
  uint32_t id;
  ObjRect bounds;
};
#pragma pack(pop)
static_assert(sizeof(BoundsRecord) == 20);

}  // namespace

void dobj_clear_args(DisplayMessageArgs* args) {
  mem_zero_param_block(args, sizeof(*args));
}

// The screen area an object's change affects: its bounds, plus 3 pixels on each side for the
// handles while it is selected, cut to the screen. May be empty.
win::RECT dobj_invalid_area(DisplayObject* object, const win::RECT* bounds) {
  win::RECT r = *bounds;
  if (object->flags & DOBJ_SELECTED) r = grow(r, 3);
  return clip_to_screen(r);
}

// The fallback for each message a kind does not handle itself; unknown codes answer 0. Most cases
// accept null arguments, because many senders here pass none. Steps that a kind may want to
// replace are sent through dobj_send again instead of being done directly.
int32_t dobj_default_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_DRAW:
      if ((o->flags & DOBJ_FRAMED) && a) {
        ShapeStyle s = frame_style(a->ink, false);
        win::RECT b = bounds_of(o);
        gfx_draw_shape_rect(a->dc, &s, b.left, b.top, b.right, b.bottom, color_file_background());
      }
      return 0;
    case DM_HIT_HANDLES:
      if (!(o->flags & DOBJ_SELECTED) || !a) return 0;
      {
        win::RECT b = bounds_of(o);
        // x goes into the low 16 bits and y into the high 16, so x 5 and y 3 give 0x00030005. The
        // mask keeps the sign bits of a negative x out of y's half: x -1 and y 3 give 0x0003FFFF.
        uint32_t packed = (static_cast<uint32_t>(a->x) & 0xFFFF) | (static_cast<uint32_t>(a->y) << 16);
        return dobj_handle_op(a->dc, &b, DOBJ_HANDLES_HIT, packed);
      }
    case DM_DRAW_HANDLES:
      if ((o->flags & DOBJ_SELECTED) && a) {
        win::RECT b = bounds_of(o);
        dobj_draw_handles(a->dc, &b, 0);
      }
      return 0;
    case DM_REDRAW:
    case DM_INVALIDATE: {
      win::RECT b = bounds_of(o);
      add_to(o, code == DM_INVALIDATE, dobj_invalid_area(o, &b));
      scr_mark_pending();
      return 0;
    }
    // Hands the object's invalid list over, joined to the one passed in. The field is cleared so
    // that the same area is not given out twice; the caller has to keep the answer.
    case DM_GIVE_INVALID: {
      UpdateList given = a ? a->update : 0;
      UpdateList joined = rl_join(given, o->invalid_list);
      o->invalid_list = 0;
      return joined;
    }
    case DM_SET_BOUNDS:
      if (a) obj_rect_set(o->bounds, a->rect);
      return 0;
    case DM_SAVE_BOUNDS: {
      DisplayMessageArgs q;
      dobj_clear_args(&q);
      // Asked by message, so a kind that overrides its bounds has those saved and not the raw
      // field.
      dobj_send(o, DM_GET_BOUNDS_TOO, &q);
      obj_rect_set(o->saved_bounds, q.rect);
      if (a && a->pointer) {
        BoundsRecord rec{o->id, o->saved_bounds};
        reinterpret_cast<DisplayUndoFn>(a->pointer)(2, &rec, sizeof(rec));
      }
      return 0;
    }
    // Invalidates before and after the change, so that both the place the object leaves and the
    // one it returns to are repainted. The record is copied out first, since the pointer need not
    // be aligned for its type.
    case DM_RESTORE_BOUNDS:
      if (a && a->pointer) {
        BoundsRecord rec;
        std::memcpy(&rec, a->pointer, sizeof(rec));
        dobj_send(o, DM_INVALIDATE, nullptr);
        o->bounds = rec.bounds;
        dobj_send(o, DM_INVALIDATE, nullptr);
        dobj_send(o, DM_BOUNDS_CHANGED, nullptr);
      }
      return 0;
    // The envelope sent by dobj_send_to_id. The inner answer travels in the result field and the
    // return value only says that the id matched, so an inner answer of 0 still ends the search.
    case DM_FORWARD:
      if (!a || a->id != o->id) return 0;
      a->result = dobj_send(o, a->selector, static_cast<DisplayMessageArgs*>(a->pointer));
      return 1;
    case DM_NOT_DRAWN:
      o->redraw_list = 0;
      return 0;
    case DM_GET_BOUNDS:
    case DM_GET_BOUNDS_TOO:
      if (a) a->rect = bounds_of(o);
      return 0;
    // Only marks the object; its bytes stay in the list until dobj_purge_list takes them out.
    // Until then, walks over the list still meet it.
    case DM_ERASE:
      dobj_send(o, DM_INVALIDATE, nullptr);
      o->flags = static_cast<uint16_t>((o->flags & ~DOBJ_VISIBLE) | DOBJ_ERASED);
      return 0;
    // The result field carries the callback in, and the pointer field its value. The object's id
    // is stored before the callback runs.
    case DM_TEST:
      if (!a || !a->result) return 0;
      a->id = o->id;
      return reinterpret_cast<DisplayTestFn>(a->result)(o, a->pointer);
    case DM_DRAW_OUTLINE:
      if (a && a->pointer) {
        ShapeStyle s;
        std::memcpy(&s, a->pointer, sizeof(s));
        gfx_draw_shape_rect(a->dc, &s, a->rect.left, a->rect.top, a->rect.right, a->rect.bottom, 0xFFFFFF);
      }
      return 0;
    case DM_SELECT:
    case DM_DESELECT:
      select_change(o, code == DM_SELECT);
      return 0;
    case DM_HIGHLIGHT:
      if (a) {
        ShapeStyle s = frame_style(GFX_MODE_INVERSE, true);
        win::RECT b = bounds_of(o);
        gfx_draw_shape_rect(a->dc, &s, b.left, b.top, b.right, b.bottom, 0xFFFFFF);
      }
      return 0;
    case DM_PEN_WIDTH:
    case DM_NO_PEN_MARGIN:
    case DM_CONSTRAINT_MODE:
    case DM_ANCHORED_OPPOSITE:
    case DM_EDITABLE:
      return 1;
    // The right and bottom edges are outside, as usual for PtInRect: bounds from 10 to 20 take x
    // 19 but not 20. A hit answers 1 with an id of all one bits instead of the object's own.
    case DM_UNDER_MOUSE:
      if (!a || (o->flags & DOBJ_ERASED) || a->selector != 0) return 0;
      {
        win::RECT b = bounds_of(o);
        win::POINT p{a->x, a->y};
        if (!win::PtInRect(&b, p)) return 0;
        a->id = static_cast<uint32_t>(-1);
        return 1;
      }
    case DM_GET_SAVED_BOUNDS:
      if (a) {
        ObjRect s = o->saved_bounds;
        a->rect = obj_rect_get(s);
      }
      return 0;
    // Answers 1 even when the selector is none of the three layers; the object then stays where it
    // is.
    case DM_SET_LAYER:
      if (a && (a->selector == DOBJ_LAYER_2 || a->selector == DOBJ_LAYER_4 || a->selector == DOBJ_LAYER_8))
        change_layer(o, static_cast<uint16_t>(a->selector));
      return 1;
    case DM_COPY_BACK:
      return a ? a->update : 0;
    default:
      return 0;
  }
}

// An object must have all bits of the mask set to get the message; a mask of 0 reaches every
// object. All receivers share one argument block, so what one handler writes the next one sees.
void dobj_broadcast(DisplayList* list, uint16_t mask, int32_t code, DisplayMessageArgs* args) {
  if (!dml_lock(list)) return;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if ((o->flags & mask) == mask) dobj_send(o, code, args);
  dml_unlock(list);
}

// Searches the screen's list only. The code travels in a 16-bit field and must fit it. An answer
// of 0 can mean that no object has the id, that the list could not be locked, or that the handler
// itself answered 0.
int32_t dobj_send_to_id(uint32_t id, int32_t code, DisplayMessageArgs* args) {
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return 0;
  DisplayMessageArgs f;
  dobj_clear_args(&f);
  f.id = id;
  f.selector = static_cast<int16_t>(code);
  f.pointer = args;
  int32_t answer = 0;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (dobj_send(o, DM_FORWARD, &f)) {
      answer = static_cast<int32_t>(f.result);
      break;
    }
  }
  dml_unlock(list);
  return answer;
}

uint32_t dobj_find_in_list(DisplayList* list, DisplayTestFn callback, void* value) {
  if (!list) list = scr_list();
  if (!dml_lock(list)) return 0;
  uint32_t found = 0;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    // Fresh arguments for each object, because a handler may overwrite them while testing.
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.result = reinterpret_cast<intptr_t>(callback);
    a.pointer = value;
    if (dobj_send(o, DM_TEST, &a)) {
      found = o->id;
      break;
    }
  }
  dml_unlock(list);
  return found;
}

// Two passes, each from the top of the stack down. Handles of selected objects come first, so the
// handle of a selected object can be grabbed even where another object covers it. The default
// message function answers DM_HIT with 0, so a kind must handle it to be hit. The id stays 0 on a
// miss.
int32_t dobj_hit_test(DisplayList* list, DisplayMessageArgs* args) {
  args->id = 0;
  if (!dml_lock(list)) return 0;
  uint16_t mask = static_cast<uint16_t>(args->selector);
  int32_t answer = 0;
  DisplayObject* hit = nullptr;
  for (DisplayObject* o = dml_last(list); o && !answer; o = dml_prev(o)) {
    if ((o->flags & DOBJ_SELECTED) && (o->flags & mask) == mask) {
      answer = dobj_send(o, DM_HIT_HANDLES, args);
      if (answer) hit = o;
    }
  }
  for (DisplayObject* o = dml_last(list); o && !answer; o = dml_prev(o)) {
    if ((o->flags & mask) == mask) {
      answer = dobj_send(o, DM_HIT, args);
      if (answer) hit = o;
    }
  }
  if (hit) args->id = hit->id;
  dml_unlock(list);
  return static_cast<int16_t>(answer);
}

void dobj_erase(DisplayObject* object) {
  dobj_send(object, DM_ERASE, nullptr);
}

int dobj_invalidate_rect(DisplayObject* object, const win::RECT* r) {
  win::RECT c = clip_to_screen(*r);
  if (empty(c)) return 0;
  // On layer 8 the area goes to the redraw list; on the other layers to the invalid list.
  add_to(object, (object->flags & DOBJ_LAYERS) != DOBJ_LAYER_8, c);
  scr_mark_pending();
  return 1;
}

// Unlike dobj_invalidate_rect, this does not mark the screen pending and does not tell whether
// anything was added.
void dobj_redraw_rect(DisplayObject* object, const win::RECT* r) {
  add_to(object, false, clip_to_screen(*r));
}

int dobj_set_flags_above(DisplayList* list, uint16_t bits, uint32_t id) {
  if (!dml_lock(list)) return 0;
  DisplayObject* first = dml_first(list);
  if (!first) {
    dml_unlock(list);
    return 0;
  }
  // An id of 0, or one not in the list, flags every object. With the topmost object's id nothing
  // is flagged, yet the answer is still 1.
  DisplayObject* from = id ? dml_find(list, id) : nullptr;
  DisplayObject* o = from ? dml_next(from) : first;
  for (; o; o = dml_next(o)) o->flags = static_cast<uint16_t>(o->flags | bits);
  dml_unlock(list);
  return 1;
}

// Takes erased objects out of the list for good and answers 1 if any went. Pointers to objects
// must not be kept across this call, because entries are cut out of the list's storage.
int dobj_purge_list(DisplayList* list, int forwards, uint32_t from) {
  // Any holder of a lock may have pointers into the list, so nothing is removed while one is held.
  if (list->lock_count > 0) return 0;
  if (!dml_lock(list)) return 0;
  bool removed = false;
  if (forwards) {
    DisplayObject* o = dml_first(list);
    // The first object sits at offset 2, so a start of 0 to 2 means the whole list. A zero word at
    // the given offset, or an offset at the end of the used bytes, means there is no object there
    // and the walk does nothing.
    if (from > 2) {
      uint16_t word = 0;
      if (from + 2 <= list->used) std::memcpy(&word, list->data + from, 2);
      o = word ? reinterpret_cast<DisplayObject*>(list->data + from) : nullptr;
    }
    while (o) {
      // Plain shapes have nothing to do before a purge.
      if (!dobj_is_plain_shape(o)) dobj_send(o, DM_BEFORE_PURGE, nullptr);
      if (!(o->flags & DOBJ_ERASED)) {
        o = dml_next(o);
        continue;
      }
      // The predecessor lies below the bytes to be cut, so it still stands afterwards and leads to
      // whatever has moved into the gap.
      DisplayObject* before = (reinterpret_cast<uint8_t*>(o) == list->data + 2) ? nullptr : dml_prev(o);
      uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(o) - list->data);
      // An entry takes 2 bytes more than its length: erased plain shapes of lengths 40 and 60 go
      // together as 42 + 62 = 104 bytes.
      uint32_t count = o->length + 2u;
      if (dobj_is_plain_shape(o)) {
        // A run of erased plain shapes (a calculation's drawing erased
        // whole) goes in one move: they have nothing to do on removal.
        for (DisplayObject* next = dml_next(o);
             next && (next->flags & DOBJ_ERASED) && dobj_is_plain_shape(next); next = dml_next(next))
          count += next->length + 2u;
      } else {
        dobj_send(o, DM_REMOVE, nullptr);
      }
      dml_remove_bytes(list, offset, count);
      removed = true;
      o = before ? dml_next(before) : dml_first(list);
    }
  } else {
    DisplayObject* o = dml_last(list);
    while (o) {
      // Fetched before the removal, which only affects bytes from this object upwards.
      DisplayObject* before = (reinterpret_cast<uint8_t*>(o) == list->data + 2) ? nullptr : dml_prev(o);
      if (!dobj_is_plain_shape(o)) dobj_send(o, DM_BEFORE_PURGE, nullptr);
      if (o->flags & DOBJ_ERASED) {
        dobj_send(o, DM_REMOVE, nullptr);
        uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(o) - list->data);
        dml_remove_bytes(list, offset, o->length + 2u);
        removed = true;
      }
      o = before;
    }
  }
  dml_unlock(list);
  return removed ? 1 : 0;
}

// Restacks by inserting a copy at the new place and erasing the old entry, then swapping ids so
// that the object keeps the one its users know. With no id_before the copy goes to the top.
// Answers the id, or 0 on failure.
uint32_t dobj_move_in_stack(DisplayList* list, uint32_t id, uint32_t id_before) {
  if (!dml_lock(list)) return 0;
  DisplayObject* o = dml_find_deep(list, id);
  win::HGLOBAL copy_block{};
  // Copied to a block of its own, so that the source does not lie in the list that the insertion
  // changes.
  if (o) copy_block = mem_new_copy(o, o->length);
  dml_unlock(list);
  if (!copy_block) return 0;
  auto* copy = static_cast<DisplayObject*>(mem_lock(copy_block));
  uint32_t new_id = 0;
  // When the insertion fails, erased objects are purged to make room and it is tried again. The
  // loop ends once a purge removes nothing, which includes the case of a list still locked by
  // someone else.
  for (;;) {
    new_id = id_before ? dml_insert_before(list, id_before, copy) : dml_append(list, copy);
    if (new_id || !dobj_purge_list(list, 1)) break;
  }
  mem_unlock(copy_block);
  mem_free(copy_block);
  if (!new_id) return 0;
  uint32_t answer = 0;
  if (dml_lock(list)) {
    // The old entry is looked for as the object was: inside a group too,
    // so that a copy taken out of a group never stays beside its original.
    DisplayObject* old_o = dml_find_deep(list, id);
    DisplayObject* new_o = dml_find(list, new_id);
    if (old_o && new_o) {
      // Address order is stacking order, so the walk from the lower entry to the upper one meets
      // the objects that were passed over. If none of them overlaps, the picture is unchanged and
      // no repaint is asked for.
      DisplayObject* lower = old_o < new_o ? old_o : new_o;
      DisplayObject* upper = old_o < new_o ? new_o : old_o;
      win::RECT b = ask_bounds(new_o);
      bool touched = false;
      for (DisplayObject* m = dml_next(lower); m && m != upper; m = dml_next(m)) {
        win::RECT mb = ask_bounds(m), x{};
        if (win::IntersectRect(&x, &mb, &b)) {
          touched = true;
          break;
        }
      }
      old_o->redraw_list = 0;
      old_o->invalid_list = 0;
      if (touched) {
        dobj_send(new_o, DM_REDRAW, nullptr);
        if (!dobj_send(old_o, DM_IS_OPAQUE, nullptr)) dobj_send(old_o, DM_INVALIDATE, nullptr);
      }
      old_o->redraw_list = 0;
      // With the default function in place, the later purge's DM_REMOVE does nothing for the old
      // entry, so the kind's own removal does not run for an object that lives on in the copy.
      old_o->message = dobj_default_message;
      old_o->flags = static_cast<uint16_t>((old_o->flags & ~DOBJ_VISIBLE) | DOBJ_ERASED);
      old_o->id = new_id;
      new_o->id = id;
      answer = id;
    }
    dml_unlock(list);
  }
  return answer;
}

// Stands in for the original while its working copy is edited: no kind-specific handling runs, and
// the answer 3 is how dobj_working_copy recognises the entry.
int32_t dobj_placeholder_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args) {
  if (code == DM_IS_PLACEHOLDER) return 3;
  return dobj_default_message(object, code, args);
}

// Opens (commit 0) or closes an editing session on one object, at most one at a time. Opening
// takes the original's id and answers the copy, or null if a session is already open. Committing
// takes the copy's id and answers the original with the copy's contents, or null when the edit
// ended in an erasure.
DisplayObject* dobj_working_copy(DisplayList* list, uint32_t id, int commit) {
  if (!dml_lock(list)) return nullptr;
  DisplayObject* answer = nullptr;
  DisplayObject* edited = g_working_id ? dml_find(list, g_working_id) : nullptr;
  // The session is forgotten if the original has gone or no longer answers as a placeholder, for
  // example after its list was replaced. This call then answers null, and a later one can start
  // afresh.
  if (g_working_id && (!edited || dobj_send(edited, DM_IS_PLACEHOLDER, nullptr) != 3)) {
    g_working_id = 0;
    dml_unlock(list);
    return nullptr;
  }
  if (!commit) {
    if (!g_working_id) {
      DisplayObject* copy = dml_duplicate(list, id);
      if (copy) {
        g_working_id = id;
        dml_lock(list);  // held for the caller while it edits the copy
        copy = dml_find(list, copy->id);
        dobj_send(copy, DM_INVALIDATE, nullptr);
        DisplayObject* original = dml_find(list, id);
        original->message = dobj_placeholder_message;
        empty_lists(original);
        original->flags = static_cast<uint16_t>(original->flags & ~DOBJ_VISIBLE);
        answer = copy;
      }
    }
  } else if (g_working_id) {
    DisplayObject* copy = dml_find(list, id);
    // A copy erased during editing means the object itself was deleted, so the original is erased
    // as well.
    if (!copy || (copy->flags & DOBJ_ERASED)) {
      dobj_send(edited, DM_ERASE, nullptr);
      g_working_id = 0;
    } else if (copy->length == edited->length) {
      uint32_t edited_id = edited->id;
      uint16_t selected = edited->flags & DOBJ_SELECTED;
      // The byte copy brings back the real message function over the placeholder. The original's
      // id and selection are saved beforehand and put back, since the copy has its own.
      std::memcpy(edited, copy, copy->length);
      edited->id = edited_id;
      edited->flags = static_cast<uint16_t>((edited->flags & ~DOBJ_SELECTED) | selected);
      dobj_send(edited, DM_INVALIDATE, nullptr);
      copy->message = dobj_placeholder_message;
      // After the byte copy both entries hold the same lists; they now belong to the original, so
      // the copy drops them before it is erased.
      empty_lists(copy);
      dobj_send(copy, DM_ERASE, nullptr);
      g_working_id = 0;
      answer = edited;
    }
  }
  dml_unlock(list);
  return answer;
}

// ---------------------------------------------------------------------------
// Handles

win::POINT dobj_handle_point(const win::RECT* r, int handle) {
  // Handles run clockwise from the top left corner, odd numbers at corners and even ones at the
  // middles of sides. Middles are whole pixels: left 10 and right 21 give 15.
  int32_t mx = (r->left + r->right) / 2, my = (r->top + r->bottom) / 2;
  switch (handle) {
    case 1:
      return {r->left, r->top};
    case 2:
      return {mx, r->top};
    case 3:
      return {r->right, r->top};
    case 4:
      return {r->right, my};
    case 5:
      return {r->right, r->bottom};
    case 6:
      return {mx, r->bottom};
    case 7:
      return {r->left, r->bottom};
    case 8:
      return {r->left, my};
    default:
      return {0, 0};
  }
}

namespace {
// Middles of the top and bottom sides only on rectangles wider than 10
// pixels, of the left and right sides only on those taller than 10, so that
// the boxes of small objects do not pile up.
bool handle_shown(const win::RECT* r, int handle) {
  if (handle == 2 || handle == 6) return r->right - r->left > 10;
  if (handle == 4 || handle == 8) return r->bottom - r->top > 10;
  return true;
}
}  // namespace

void dobj_draw_handles(win::HDC dc, const win::RECT* r, int white) {
  for (int h = 1; h <= 8; ++h) {
    if (!handle_shown(r, h)) continue;
    win::POINT p = dobj_handle_point(r, h);
    dobj_handle_box(dc, p.x, p.y, DOBJ_HANDLE_DRAW, 0, white);
  }
}

// Hit testing answers the number of the first handle hit, or 0; the drawing operations always
// answer 0. Handles that are not shown are skipped for both, so an undrawn one cannot be hit.
int dobj_handle_op(win::HDC dc, const win::RECT* r, int operation, uint32_t point) {
  for (int h = 1; h <= 8; ++h) {
    if (!handle_shown(r, h)) continue;
    win::POINT p = dobj_handle_point(r, h);
    if (operation == DOBJ_HANDLES_HIT) {
      if (dobj_handle_box(dc, p.x, p.y, DOBJ_HANDLE_HIT, point, 0)) return h;
    } else {
      dobj_handle_box(dc, p.x, p.y, operation == DOBJ_HANDLES_XOR ? DOBJ_HANDLE_XOR : DOBJ_HANDLE_DRAW, 0, 0);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Background

void dobj_set_background_color(win::COLORREF color) {
  // An unchanged colour is skipped only while a brush exists, so a call after the brush was freed
  // builds it again.
  if (color == g_background && g_background_brush) return;
  g_background = color;
  dobj_make_background_brush();
}

win::COLORREF dobj_background_color() {
  return g_background;
}

void dobj_make_background_brush() {
  win::HWND window = scr_window();
  // Without a window there is nothing to repaint, but the brush is still made: GetDC then gives
  // the context of the whole screen.
  if (window) {
    win::RECT all = scr_screen_rect();
    scr_invalidate_rect(&all, DOBJ_LAYER_2);
  }
  if (g_background_brush) win::DeleteObject(g_background_brush);
  g_background_brush = nullptr;
  win::COLORREF c = g_background & 0xFFFFFF;
  win::HDC dc = win::GetDC(window);
  if (dc) {
    win::HPALETTE palette = color_current_palette();
    win::HPALETTE old{};
    if (palette) {
      old = win::SelectPalette(dc, palette, win::TRUE);
      win::RealizePalette(dc);
      // The palette flag makes GDI match the colour against the palette just selected.
      // GetNearestColor answers a plain colour, so the flag is set again for the brush.
      c |= COLOR_PALETTE_RELATIVE;
    }
    c = win::GetNearestColor(dc, c);
    if (palette) {
      c = (c & 0xFFFFFF) | COLOR_PALETTE_RELATIVE;
      // The old palette must be back in the context before it is released.
      win::SelectPalette(dc, old, win::TRUE);
    }
    win::ReleaseDC(window, dc);
  }
  g_background_brush = win::CreateSolidBrush(c);
  ++g_brush_count;
}

void dobj_fill_background(UpdateList list, win::HDC dc) {
  win::HBRUSH brush =
      g_background_brush ? g_background_brush : win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  rl_fill(list, dc, brush);
}

void dobj_free_background_brush() {
  // Clearing the handle prevents a second deletion and sends dobj_fill_background to the white
  // stock brush.
  if (g_background_brush) win::DeleteObject(g_background_brush);
  g_background_brush = nullptr;
}

int dobj_background_brush_count() {
  return g_brush_count;
}

void dobj_reset_for_test() {
  g_working_id = 0;
  dobj_free_background_brush();
  g_background = 0xFFFFFF;
  g_brush_count = 0;
}
