// Bitmap display objects: drawing by mode through the picture layer's
// bitmap passes, hit tests on the bounds, and the blocks they own.
#include "display/objbmp.h"

#include <cstring>

#include "display/color_w.h"
#include "display/dib.h"
#include "display/pigdraw.h"
#include "frame/mem32_w.h"
#include "win/user.h"

namespace {

win::HGLOBAL get_block(const uint8_t* at) {
  win::HGLOBAL h{};
  std::memcpy(&h, at, sizeof h);
  return h;
}

void put_block(uint8_t* at, win::HGLOBAL h) {
  std::memcpy(at, &h, sizeof h);
}

win::RECT bounds_of(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

// Both blocks are checked before being locked, so a damaged one is reported without its contents
// reaching pig_draw_dib. Every lock that succeeded is released whatever the drawing returns.
int draw(BitmapObject* b, win::HDC dc) {
  win::HGLOBAL image = get_block(b->image), mask = get_block(b->mask);
  if (!dib_block_is_sound(image) || (mask && !dib_block_is_sound(mask))) return PIG_ERR_DAMAGED;
  const auto* ip = static_cast<const uint8_t*>(mem_lock(image));
  const auto* mp = mask ? static_cast<const uint8_t*>(mem_lock(mask)) : nullptr;
  ObjRect src_r = b->source;
  win::RECT src = obj_rect_get(src_r), dst = bounds_of(&b->head);
  color_realize_palette(dc);
  int e = ip ? pig_draw_dib(dc, ip, mp, &src, &dst, b->mode, b->fill_fg, b->fill_bg) : PIG_ERR_MEMORY;
  if (mp) mem_unlock(mask);
  if (ip) mem_unlock(image);
  return e;
}

}  // namespace

int32_t dobj_bitmap_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* b = reinterpret_cast<BitmapObject*>(o);
  switch (code) {
    // While DOBJ_FRAMED is set the bitmap is not drawn, so a failed image is not tried again at
    // each redraw. The default handler runs in either case, after the bitmap.
    case DM_DRAW: {
      win::RECT r = bounds_of(o);
      if (!a || !rl_clip_to_list(o->redraw_list, &r, a->dc)) return 0;
      // A bitmap that failed once shows the default frame in its place.
      if (!(o->flags & DOBJ_FRAMED) && draw(b, a->dc) != PIG_OK) o->flags |= DOBJ_FRAMED;
      return dobj_default_message(o, code, a);
    }
    // The bounds are widened by 2 on each side, with right and bottom excluded: bounds 10 to 20
    // accept 8 to 21. The mask is not consulted, so masked-out areas hit too.
    case DM_HIT: {
      if (!a) return 0;
      win::RECT r = bounds_of(o);
      win::InflateRect(&r, 2, 2);
      if (a->x < r.left || a->x >= r.right || a->y < r.top || a->y >= r.bottom) return 0;
      a->pointer = o;
      return -1;
    }
    // The handles are cleared before the blocks are freed, so a repeated DM_REMOVE finds none to
    // free a second time. The record itself is not freed here.
    case DM_REMOVE: {
      win::HGLOBAL image = get_block(b->image), mask = get_block(b->mask);
      put_block(b->image, nullptr);
      put_block(b->mask, nullptr);
      mem_free(image);
      mem_free(mask);
      return 0;
    }
    // Mode 4 counts as opaque whatever the mask or depth. Modes 0 and 1 do so only without a mask
    // and when the image is not two-colour.
    case DM_IS_OPAQUE:
      return b->mode == 4 || ((b->mode == 0 || b->mode == 1) && !get_block(b->mask) && b->depth_class != 2);
    default:
      return dobj_default_message(o, code, a);
  }
}

void dobj_init_bitmap(BitmapObject* b, const win::RECT* bounds, const win::RECT* source, win::HGLOBAL image,
                      win::HGLOBAL mask, uint8_t mode, uint32_t fill_fg, uint32_t fill_bg, uint16_t flags) {
  std::memset(b, 0, sizeof *b);
  b->head.length = sizeof(BitmapObject);
  b->head.message = dobj_bitmap_message;
  b->head.flags = flags;
  obj_rect_set(b->head.bounds, *bounds);
  b->mode = mode;
  b->fill_fg = fill_fg;
  b->fill_bg = fill_bg;
  obj_rect_set(b->source, *source);
  put_block(b->image, image);
  put_block(b->mask, mask);
  // The size and depth are cached from the image header. A top-down bitmap has a negative height,
  // stored here as positive: -120 becomes 120. If the image is absent or cannot be locked, all
  // three fields keep the zeros from memset.
  if (const auto* h = image ? static_cast<const DibHeader*>(mem_lock(image)) : nullptr) {
    DibHeader copy;
    std::memcpy(&copy, h, sizeof copy);
    mem_unlock(image);
    b->width = copy.width;
    b->height = copy.height < 0 ? -copy.height : copy.height;
    b->depth_class = copy.bit_count == 1 ? 2 : static_cast<int16_t>(copy.bit_count);
  }
}

// The handle still belongs to the object: callers may lock it but must not free it.
win::HGLOBAL dobj_bitmap_image(const DisplayObject* o) {
  return get_block(reinterpret_cast<const BitmapObject*>(o)->image);
}

win::HGLOBAL dobj_bitmap_mask(const DisplayObject* o) {
  return get_block(reinterpret_cast<const BitmapObject*>(o)->mask);
}
