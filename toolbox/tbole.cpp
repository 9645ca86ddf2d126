// The display editor's OLE objects over the stored-record code: the crossed
// box of an object that cannot be read, the rest passed on.
#include "toolbox/tbole.h"

#include "display/objrect.h"
#include "frame/mem32_w.h"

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

}  // namespace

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
