// The display editor's OLE objects over the stored-record code: the crossed
// box of an object that cannot be read, the rest passed on.
#include "toolbox/tbole.h"

#include <vector>

#include "display/objpig.h"
#include "display/objrect.h"
#include "display/pigfmt.h"
#include "frame/mem32_w.h"
#include "store/node.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"

namespace {

// A box with its diagonals, so that the author sees where an object sits
// that cannot be shown.
void draw_crossed_box(DisplayObject* o, win::HDC dc) {
  const win::RECT r = obj_rect_get(o->bounds);
  win::HGDIOBJ pen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
  win::HGDIOBJ brush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  win::MoveToEx(dc, r.left, r.top, nullptr);
  win::LineTo(dc, r.right - 1, r.bottom - 1);
  win::MoveToEx(dc, r.right - 1, r.top, nullptr);
  win::LineTo(dc, r.left, r.bottom - 1);
  win::SelectObject(dc, brush);
  win::SelectObject(dc, pen);
}

bool selected_ole(const DisplayObject* o) {
  return (o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE && o->message == tb_ole_object_message &&
         !tb_is_layer_object(o);
}

std::vector<uint32_t> selected_ole_ids() {
  std::vector<uint32_t> ids;
  DisplayList* list = tb_edit_list();
  if (!list->memory || !dml_lock(list)) return ids;
  // Objects lie in the list on two-byte boundaries: each id is copied, not
  // bound by reference.
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    const uint32_t id = o->id;
    if (selected_ole(o)) ids.push_back(id);
  }
  dml_unlock(list);
  return ids;
}

// The one object recorded alone, made static, and its bitmap added where
// it stood; the object deleted only once the bitmap is in, so that a
// failed add (memory) leaves it in place. False when anything of it fails.
bool make_static(uint32_t id) {
  DisplayList* list = tb_edit_list();
  const int file = nd_id_file(tb_window_state().icon);
  if (!dml_lock(list)) return false;
  DisplayObject* o = dml_find(list, id);
  if (o) tb_select_object(o, 1);
  dml_unlock(list);
  if (!o) return false;
  win::HGLOBAL picture = pig_conv_objects(list, file, PIG_CONV_SELECTED);
  win::HGLOBAL made{};
  const int r = picture ? ole_picture_make_static(picture, file, &made) : -1;
  if (picture) mem_free(picture);
  win::RECT recorded{};
  if (r != 1 || !pig_get_recorded_bounds(made, file, &recorded)) {
    if (made) mem_free(made);
    return false;
  }
  tb_deselect_all();
  const int added = tb_add_picture_objects(made, win::POINT{recorded.left, recorded.top});
  mem_free(made);
  if (added != 0) return false;
  // The bitmap is in (and selected); the object it replaces goes.
  if (!dml_lock(list)) return false;
  o = dml_find(list, id);
  const bool deleted = o && tb_delete_object(o);
  dml_unlock(list);
  return deleted;
}

}  // namespace

int tb_selected_ole_count() {
  return int(selected_ole_ids().size());
}

int tb_make_static_selected() {
  const std::vector<uint32_t> ids = selected_ole_ids();
  int done = 0;
  for (uint32_t id : ids) {
    tb_deselect_all();
    if (make_static(id)) ++done;
  }
  // Closed whatever happened: a failure partway may have recorded entries.
  tb_end_undo_step(done ? 1 : 0);
  return done;
}

int32_t tb_ole_object_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_DRAW && a && !ole_site(o)) {
    win::RECT r = obj_rect_get(o->bounds);
    if (rl_clip_to_list(o->redraw_list, &r, a->dc)) draw_crossed_box(o, a->dc);
    return dobj_default_message(o, code, a);
  }
  return ole_display_message(o, code, a);
}

int tb_ole_from_stored(OleDisplayObject* t, const void* data, uint32_t size, const win::RECT* rect,
                       uint8_t mode, uint16_t flags) {
  ole_init_display_object(t, tb_ole_object_message, flags, rect, mode);
  int kept = 0;
  const int made = ole_restore_record(data, size, t, &kept);
  // The item's rectangle is where the editor shows the object; a record's
  // own bounds are the same for objects this program stored.
  if (rect) obj_rect_set(t->head.bounds, *rect);
  t->head.saved_bounds = t->head.bounds;
  return made || kept ? 1 : 0;
}

win::HGLOBAL tb_ole_data(const DisplayObject* o, uint32_t* size) {
  *size = 0;
  int result = 0;
  win::HGLOBAL h = ole_make_record(const_cast<DisplayObject*>(o), &result);
  if (h) *size = mem_get_size(h);
  return h;
}
