// Placeholders of the display editor's text objects (see docs/placeholders.md).
#include "toolbox/pending_text.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "text/edpack.h"

namespace {

void set_record(TbTextObject* t, win::HGLOBAL h) {
  std::memcpy(t->record, &h, sizeof h);
}

}  // namespace

win::HGLOBAL tb_text_record(const DisplayObject* o) {
  win::HGLOBAL h{};
  std::memcpy(&h, reinterpret_cast<const TbTextObject*>(o)->record, sizeof h);
  return h;
}

int32_t tb_text_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_REMOVE) {
    win::HGLOBAL record = tb_text_record(o);
    set_record(reinterpret_cast<TbTextObject*>(o), nullptr);
    mem_free(record);
    return 0;
  }
  if (code == DM_DRAW && a && a->dc) {
    const auto* t = reinterpret_cast<const TbTextObject*>(o);
    win::HGLOBAL record = tb_text_record(o);
    if (const void* p = record ? mem_lock(record) : nullptr) {
      const win::RECT b = obj_rect_get(o->bounds);
      ed_stored_draw(a->dc, p, t->size, &b, t->owner, 0);
      mem_unlock(record);
    }
  }
  return dobj_default_message(o, code, a);
}

namespace {

win::HGLOBAL copy_block(const void* from, uint32_t size) {
  win::HGLOBAL h = mem_alloc(size ? size : 1, MEM_MOVABLE);
  if (!h) return nullptr;
  void* p = mem_lock(h);
  if (!p) {
    mem_free(h);
    return nullptr;
  }
  if (size) std::memcpy(p, from, size);
  mem_unlock(h);
  return h;
}

}  // namespace

int tb_text_from_stored(TbTextObject* t, const void* record, uint32_t size, const win::RECT* rect,
                        uint32_t owner, uint16_t flags) {
  std::memset(t, 0, sizeof *t);
  t->head.length = sizeof(TbTextObject);
  t->head.message = tb_text_message;
  t->head.flags = flags;
  obj_rect_set(t->head.bounds, *rect);
  t->head.saved_bounds = t->head.bounds;
  t->owner = owner;
  t->size = size;
  win::HGLOBAL h = copy_block(record, size);
  set_record(t, h);
  return h ? 1 : 0;
}

win::HGLOBAL tb_text_pack(DisplayObject* o, uint32_t flags, uint32_t* size) {
  (void)flags;
  const auto* t = reinterpret_cast<const TbTextObject*>(o);
  *size = 0;
  win::HGLOBAL record = tb_text_record(o);
  if (!record) return nullptr;
  const void* p = mem_lock(record);
  if (!p) return nullptr;
  win::HGLOBAL h = copy_block(p, t->size);
  mem_unlock(record);
  if (h) *size = t->size;
  return h;
}
