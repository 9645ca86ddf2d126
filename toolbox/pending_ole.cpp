// Placeholder of the display editor's OLE objects (see docs/placeholders.md).
#include "toolbox/pending_ole.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "media/pending.h"

namespace {

// Keeps a picture item's OLE data in a display object that owns one global memory handle: filling
// a record copies the data in, reading hands out a fresh copy, and the remove message frees it.
// The handle is stored as raw bytes, so it goes in and out through memcpy, not through a pointer
// that may be misaligned.
win::HGLOBAL data_of(const DisplayObject* o) {
  win::HGLOBAL h{};
  std::memcpy(&h, reinterpret_cast<const TbOleObject*>(o)->data, sizeof h);
  return h;
}

}  // namespace

int32_t tb_ole_object_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_REMOVE) {
    win::HGLOBAL h = data_of(o);
    // Cleared before the free, so the record doesn't keep a handle to freed memory.
    std::memset(reinterpret_cast<TbOleObject*>(o)->data, 0, sizeof(win::HGLOBAL));
    mem_free(h);
    return 0;
  }
  return ole_display_message(o, code, a);
}

int tb_ole_from_stored(TbOleObject* t, const void* data, uint32_t size, const win::RECT* rect, uint8_t mode,
                       uint16_t flags) {
  std::memset(t, 0, sizeof *t);
  t->head.length = sizeof(TbOleObject);
  t->head.message = tb_ole_object_message;
  t->head.flags = flags;
  obj_rect_set(t->head.bounds, *rect);
  t->head.saved_bounds = t->head.bounds;
  t->size = size;
  t->mode = mode;
  win::HGLOBAL h = mem_new_copy(data, size);
  std::memcpy(t->data, &h, sizeof h);
  return h ? 1 : 0;
}

win::HGLOBAL tb_ole_data(const DisplayObject* o, uint32_t* size) {
  *size = 0;
  win::HGLOBAL h = data_of(o);
  const void* p = h ? mem_lock(h) : nullptr;
  if (!p) return nullptr;
  const uint32_t n = reinterpret_cast<const TbOleObject*>(o)->size;
  win::HGLOBAL copy = mem_new_copy(p, n);
  mem_unlock(h);
  // The size stays 0 unless a copy is returned.
  if (copy) *size = n;
  return copy;
}
