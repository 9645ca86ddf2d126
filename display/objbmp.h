// Bitmap display objects: an image (a bitmap block the object owns) shown
// from its source rectangle in the object's bounds, with an optional mask,
// drawn by mode as a picture's bitmap is.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

#pragma pack(push, 2)
struct BitmapObject {
  DisplayObject head;
  uint8_t mode;
  uint8_t reserved;
  uint32_t fill_fg;  // the colours of a two-colour image's 1-bits and 0-bits
  uint32_t fill_bg;
  ObjRect source;  // the part of the image shown
  // Blocks owned by the object, kept as bytes: objects are only 2-byte aligned.
  uint8_t image[sizeof(win::HGLOBAL)];
  uint8_t mask[sizeof(win::HGLOBAL)];  // a 1-bit bitmap block, or none
  int32_t width, height;
  int16_t depth_class;  // 2 for a two-colour image
};
#pragma pack(pop)
static_assert(sizeof(BitmapObject) == 54 + 2 + 8 + 16 + 2 * sizeof(win::HGLOBAL) + 10);

int32_t dobj_bitmap_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Fills a record (not yet in a list); the image and mask blocks become the
// record's own.
void dobj_init_bitmap(BitmapObject* object, const win::RECT* bounds, const win::RECT* source,
                      win::HGLOBAL image, win::HGLOBAL mask, uint8_t mode, uint32_t fill_fg, uint32_t fill_bg,
                      uint16_t flags);
win::HGLOBAL dobj_bitmap_image(const DisplayObject* object);
win::HGLOBAL dobj_bitmap_mask(const DisplayObject* object);
