// The change notifier's two interfaces over the display object a sprite
// update attaches.
#include "host/vokchngc.h"

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "host/vokfdata.h"

// Passes a sprite's requests to invalidate or redraw a rectangle on to the display object held in
// the notifier's own data. attach_display_object stores that object, and invalidate_rect and
// redraw_rect then narrow the rectangle to 16-bit coordinates and forward it. Both also set
// g_invalidated, one flag for the whole program rather than one per notifier.
const VokIID IID_IVokSpriteInvalidate = {
    0xAC96CF79, 0x0045, 0x551B, {0x00, 0x00, 0x00, 0x40, 0x10, 0x50, 0x23, 0xFB}};
const VokIID IID_IVokSpriteInvalidateInit = {
    0x7B40B32E, 0x51CC, 0x11CF, {0x9D, 0x58, 0x08, 0x00, 0x07, 0xEF, 0x54, 0x49}};

namespace {

bool g_invalidated = false;

struct ChangeNotifier {
  DisplayObject* object;
};

// The own data lies right behind the owner's VokInstance header, so it is reached through the
// interface object's owner, not through self.
ChangeNotifier* own(VokInterface* self) {
  auto* owner = reinterpret_cast<VokInterfaceObject*>(self)->owner;
  return reinterpret_cast<ChangeNotifier*>(reinterpret_cast<uint8_t*>(owner) + sizeof(VokInstance));
}

// Bit 15 becomes the sign: 70000 gives 4464 and 0x0001FFFF gives -1.
int32_t low16(int32_t v) {
  return int16_t(uint16_t(uint32_t(v) & 0xFFFF));
}
win::RECT to_rect(const VokRect& r) {
  return win::RECT{low16(r.left), low16(r.top), low16(r.right), low16(r.bottom)};
}

VokResult invalidate_rect(VokInterface* self, const VokRect* r) {
  if (!r) return VOK_E_BADARG;
  // Set before the object is tested, so a request counts even with no object attached.
  g_invalidated = true;
  if (DisplayObject* o = own(self)->object) {
    const win::RECT rect = to_rect(*r);
    dobj_invalidate_rect(o, &rect);
  }
  return VOK_OK;
}

VokResult redraw_rect(VokInterface* self, const VokRect* r) {
  if (!r) return VOK_E_BADARG;
  g_invalidated = true;
  if (DisplayObject* o = own(self)->object) {
    const win::RECT rect = to_rect(*r);
    dobj_redraw_rect(o, &rect);
    scr_mark_pending();
  }
  return VOK_OK;
}

VokResult attach_display_object(VokInterface* self, DisplayObject* object) {
  own(self)->object = object;
  return VOK_OK;
}

// The three nulls are not copied: Tables in host/vokfdata.cpp supplies those slots.
const VokSpriteInvalidateOps kInvalidateOps = {{nullptr, nullptr, nullptr}, invalidate_rect, redraw_rect};
const VokSpriteInvalidateInitOps kInitOps = {{nullptr, nullptr, nullptr}, attach_display_object};

}  // namespace

bool vok_change_notifier_invalidated() {
  return g_invalidated;
}
void vok_change_notifier_clear() {
  g_invalidated = false;
}
uint32_t vok_change_notifier_own_size() {
  return sizeof(ChangeNotifier);
}
const VokSpriteInvalidateOps& vok_sprite_invalidate_ops() {
  return kInvalidateOps;
}
const VokSpriteInvalidateInitOps& vok_sprite_invalidate_init_ops() {
  return kInitOps;
}
