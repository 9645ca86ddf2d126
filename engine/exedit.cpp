// The engine's services to the display editor (see exedit.h).
#include "engine/exedit.h"

#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"

// The layer override is one shared pair, so the pair in force is read first and put back right
// after the display call, before either early return. Putting it back later would leave other
// icons showing at this layer when the icon shows nothing.
uint32_t ex_reshow_icon(uint32_t icon, int32_t layer, const win::POINT* position) {
  uint32_t previous_icon = 0;
  int32_t previous_layer = 0;
  ex_get_layer_override(&previous_icon, &previous_layer);
  ex_set_layer_override(icon, layer);
  const int32_t shown = ex_display_icon_at(icon, 0, position);
  ex_set_layer_override(previous_icon, previous_layer);
  if (!shown) return 0;
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return 0;
  EngineObjectTail* t = ex_object_tail(o);
  // The object may stand on another layer than the one asked for. The lock is released before it
  // is moved, and the object is looked up afresh afterwards, because its pointer is good only
  // while the list is locked.
  if (t && t->layer != layer) {
    ex_unlock_objects();
    ex_set_object_layer(icon, 0, layer, 1);
    o = ex_find_object(icon, 0);
    if (!o) return 0;
  }
  const uint32_t id = o->id;
  dobj_send(o, DM_INVALIDATE, nullptr);
  ex_unlock_objects();
  return id;
}

uint32_t ex_top_layer_object(int32_t layer, uint16_t mask, uint32_t excluded) {
  DisplayList* list = scr_list();
  if (!list->memory || !dml_lock(list)) return 0;
  uint32_t found = 0;
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o)) {
    if (!ex_is_engine_object(o)) continue;
    if (mask && !(o->flags & mask)) continue;
    const EngineObjectTail* t = ex_object_tail(o);
    // Objects are walked from dml_first on and the walk ends at the first match, so list order
    // decides between several that qualify.
    if (!t || t->layer < layer) continue;
    if (excluded && t->owner.icon == excluded) continue;
    found = o->id;
  }
  dml_unlock(list);
  return found;
}

void ex_refresh_top_objects(int state) {
  if (!scr_list()->memory) return;  // nothing on the screen to tell
  ex_relayer_top_objects(state);
}

bool ex_fixed_object_filter(DisplayObject* o, int32_t code, DisplayMessageArgs* a, int32_t* answer) {
  switch (code) {
    case DM_HIT_HANDLES:
      *answer = 0;
      return true;
    case DM_SET_BOUNDS:
      if (a) {
        const int32_t w = o->bounds.right - o->bounds.left, h = o->bounds.bottom - o->bounds.top;
        const int32_t cx = (a->rect.left + a->rect.right) / 2, cy = (a->rect.top + a->rect.bottom) / 2;
        // The right and bottom edges are built from the left and top plus the old size, so halving
        // an odd size loses nothing. An object of 100 by 20 given the rectangle 0, 0, 50, 50 has
        // the centre 25, 25 and ends at -25, 15, 75, 35.
        a->rect = win::RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
      }
      // The message still counts as unhandled, so the caller goes on with the corrected rectangle.
      return false;
    case DM_HIT:
      // The default handler is asked directly, since this filter itself answers DM_HIT_HANDLES
      // with 0.
      if (a && (o->flags & DOBJ_SELECTED) && dobj_default_message(o, DM_HIT_HANDLES, a)) {
        a->pointer = o;
        *answer = -1;
        return true;
      }
      return false;
    default:
      return false;
  }
}

std::vector<ExObjectState> ex_save_object_states(uint32_t icon) {
  std::vector<ExObjectState> states;
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return states;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (!ex_is_engine_object(o)) continue;
    const EngineObjectTail* t = ex_object_tail(o);
    if (t && t->owner.icon == icon) states.push_back({o->id, o->flags, o->bounds});
  }
  dml_unlock(list);
  return states;
}

void ex_restore_object_states(const std::vector<ExObjectState>& states) {
  for (const ExObjectState& s : states) {
    DisplayObject* o = ex_find_object_by_id(s.id);
    // An object that has gone since the save is skipped; ids are kept instead of pointers for this
    // reason.
    if (!o) continue;
    // Invalidated before and after the change, so that both the area it leaves and the area it
    // returns to are repainted.
    dobj_send(o, DM_INVALIDATE, nullptr);
    o->flags = s.flags;
    o->bounds = s.bounds;
    dobj_send(o, DM_INVALIDATE, nullptr);
    ex_unlock_objects();
  }
}
