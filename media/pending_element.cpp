// Placeholder of media element display objects (see docs/placeholders.md).
#include "media/pending_element.h"

#include <cstring>

#include "frame/mem32_w.h"

namespace {

// Keeps a media item's bytes in a block that the display object owns. med_element_from_stored
// copies the caller's data in, med_element_data gives out a fresh copy, and med_object_proc frees
// the block on DM_REMOVE and leaves other messages to the default. The handle lies in a byte array
// in a packed structure, so it is moved with memcpy instead of being read through a pointer.
win::HGLOBAL data_of(const DisplayObject* o) {
  win::HGLOBAL h{};
  std::memcpy(&h, reinterpret_cast<const MedElementObject*>(o)->data, sizeof h);
  return h;
}

}  // namespace

int32_t med_object_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_REMOVE) {
    win::HGLOBAL h = data_of(o);
    // Cleared before the block is freed, so that the object does not keep a stale handle.
    std::memset(reinterpret_cast<MedElementObject*>(o)->data, 0, sizeof(win::HGLOBAL));
    mem_free(h);
    return 0;
  }
  return dobj_default_message(o, code, a);
}

int med_element_from_stored(MedElementObject* m, int16_t kind, const win::RECT* rect, const win::RECT* source,
                            const void* data, uint32_t size, uint32_t owner, uint16_t flags) {
  std::memset(m, 0, sizeof *m);
  m->head.length = sizeof(MedElementObject);
  m->head.message = med_object_proc;
  m->head.flags = flags;
  obj_rect_set(m->head.bounds, *rect);
  m->head.saved_bounds = m->head.bounds;
  m->kind = kind;
  obj_rect_set(m->source, *source);
  m->size = size;
  m->owner = owner;
  win::HGLOBAL h = mem_new_copy(data, size);
  std::memcpy(m->data, &h, sizeof h);
  // After a failed copy the size field still holds the full length; med_element_data tests the
  // handle first and so reports 0.
  return h ? 1 : 0;
}

win::HGLOBAL med_element_data(const DisplayObject* o, uint32_t* size) {
  *size = 0;
  win::HGLOBAL h = data_of(o);
  const void* p = h ? mem_lock(h) : nullptr;
  if (!p) return nullptr;
  const uint32_t n = reinterpret_cast<const MedElementObject*>(o)->size;
  win::HGLOBAL copy = mem_new_copy(p, n);
  mem_unlock(h);
  if (copy) *size = n;
  return copy;
}

int32_t med_element_frame_count(const DisplayObject* /*object*/) {
  return 1;
}
