// The change notifier: one object shared by every running sprite, through
// which a sprite invalidates or redraws rectangles of its display object.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

struct DisplayObject;

struct VokSpriteInvalidateOps {
  VokUnknownOps unk;
  // Component rectangles; the low 16 bits of each field count, sign-extended.
  VokResult (*invalidate_rect)(VokInterface* self, const VokRect* r);
  VokResult (*redraw_rect)(VokInterface* self, const VokRect* r);
};
struct VokSpriteInvalidateInitOps {
  VokUnknownOps unk;
  VokResult (*attach_display_object)(VokInterface* self, DisplayObject* object);
};

extern const VokIID IID_IVokSpriteInvalidate;
extern const VokIID IID_IVokSpriteInvalidateInit;

// Set by both operations: the sprite update clears it before it hands the
// notifier to a sprite and reads it afterwards.
bool vok_change_notifier_invalidated();
void vok_change_notifier_clear();

// ---- The class's side (host/vokfdata) ----
uint32_t vok_change_notifier_own_size();
const VokSpriteInvalidateOps& vok_sprite_invalidate_ops();
const VokSpriteInvalidateInitOps& vok_sprite_invalidate_init_ops();
