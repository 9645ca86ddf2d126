// Adding, deleting and selecting the edited objects (see tbedit.h).
#include "toolbox/tbedit.h"

#include "display/rlist.h"
#include "display/screen_w.h"
#include "frame/message.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"

uint32_t tb_add_object(DisplayObject* record) {
  record->flags = static_cast<uint16_t>(record->flags | TB_ADDED_FLAGS);
  record->redraw_list = record->invalid_list = record->spare_list = 0;
  record->saved_bounds = ObjRect{};
  tb_post_palette_update();
  dobj_send(record, DM_REDRAW, nullptr);
  const uint32_t id = dml_append(&tb_window_state().edit_list, record);
  if (!id) {
    // The redraw's areas were the last taken from the update pool, for this
    // record alone: they go back with it, before the screen takes more.
    const UpdateList lists[2] = {record->redraw_list, record->invalid_list};
    UpdateList first = 0;
    for (const UpdateList l : lists)
      if (l && (!first || l < first)) first = l;
    if (first) rl_release(first);
    record->redraw_list = record->invalid_list = 0;
    win::RECT r = obj_rect_get(record->bounds);
    win::InflateRect(&r, 10, 10);
    scr_invalidate_rect(&r, DOBJ_LAYER_4);
    show_message(46);
    return 0;
  }
  // The area is invalidated once the object is in the list: the screen
  // gathers what it redraws from the invalid areas of the listed objects,
  // so a new object's own redraw area alone would never be drawn.
  DisplayList* list = &tb_window_state().edit_list;
  if (dml_lock(list)) {
    if (DisplayObject* added = dml_find(list, id)) dobj_send(added, DM_INVALIDATE, nullptr);
    dml_unlock(list);
  }
  const uint32_t entry[1] = {id};
  tb_record_undo(TB_UNDO_ADDED, entry, sizeof entry);
  return id;
}

int tb_delete_object(DisplayObject* o) {
  dobj_send(o, DM_INVALIDATE, nullptr);
  o->flags = static_cast<uint16_t>(o->flags & ~DOBJ_VISIBLE);
  const uint32_t entry[1] = {o->id};
  tb_record_undo(TB_UNDO_DELETED, entry, sizeof entry);
  return 1;
}

void tb_delete_selected(DisplayList* list) {
  if (dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      if ((o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE) tb_delete_object(o);
    dml_unlock(list);
  }
  tb_post_palette_update();
}

int tb_select_object(DisplayObject* o, int select) {
  if (!o || !(o->flags & DOBJ_VISIBLE)) return 0;
  if (select) {
    if (o->flags & DOBJ_SELECTED) return 0;
    dobj_send(o, DM_SELECT, nullptr);
  } else {
    if (!(o->flags & DOBJ_SELECTED) || tb_is_layer_object(o)) return 0;
    dobj_send(o, DM_DESELECT, nullptr);
  }
  tb_post_palette_update();
  return 1;
}

int tb_select_list(DisplayList* list, int select) {
  if (!list->memory || !dml_lock(list)) return 0;
  int changed = 0;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if (o->flags & DOBJ_VISIBLE) changed |= tb_select_object(o, select);
  dml_unlock(list);
  return changed;
}

int tb_deselect_all() {
  // Without a display open the presentation's selection is the engine's
  // own (bit 0 also marks its objects hit first), so it is left alone.
  const int presentation = tb_editing() ? tb_select_list(scr_list(), 0) : 0;
  const int edited = tb_select_list(&tb_window_state().edit_list, 0);
  return presentation | edited;
}
