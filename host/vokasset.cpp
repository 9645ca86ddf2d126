// The asset callback's operations over the instance it serves. The
// component may keep the callback after the host's instance is gone, so
// the callback names its instance by a serial number that the instance
// withdraws when it goes.
#include "host/vokasset.h"

#include <unordered_map>

#include "engine/exasset.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "host/xtoolreg.h"

namespace {

// Keeps the private state of two callback classes directly behind the VokInstance header of their
// objects, where the operations reach it through the owner of the interface they are called on.
// vok_asset_callback_attach makes an asset callback, binds it through its init interface and hands
// it to the asset. Later operations look the instance up in the table of live instances before
// touching it, so vok_asset_callback_forget turns them into VOK_E_NOTAVAILABLE. The viewer
// callback has no such table: it holds a counted asset and a display object number, 0 meaning
// none.
struct AssetCallback {
  AssetInstance* instance;
  uint64_t serial;
};

// Built on first use, so it does not depend on the order in which static objects are set up. An
// instance enters when a callback is first attached to it and leaves in vok_asset_callback_forget.
std::unordered_map<const AssetInstance*, uint64_t>& live() {
  static std::unordered_map<const AssetInstance*, uint64_t> m;
  return m;
}
// Raised before use, so the first serial is 1 and 0 stays free for "no instance".
uint64_t g_next_serial = 0;

AssetCallback* own(VokInterface* self) {
  auto* owner = reinterpret_cast<VokInterfaceObject*>(self)->owner;
  return reinterpret_cast<AssetCallback*>(reinterpret_cast<uint8_t*>(owner) + sizeof(VokInstance));
}

// The address alone is not enough, as a new instance may be given the memory of an old one. A
// callback bound to serial 5 finds serial 6 at the same address and gets null.
AssetInstance* instance_of(VokInterface* self) {
  const AssetCallback* c = own(self);
  if (!c->instance) return nullptr;
  auto it = live().find(c->instance);
  return it != live().end() && it->second == c->serial ? c->instance : nullptr;
}

VokResult attach_asset_instance(VokInterface* self, AssetInstance* instance) {
  AssetCallback* c = own(self);
  c->instance = instance;
  c->serial = 0;
  if (instance) {
    auto it = live().find(instance);
    // An instance already listed keeps its serial; a fresh one would cut off the callbacks bound
    // to it earlier.
    if (it == live().end()) it = live().emplace(instance, ++g_next_serial).first;
    c->serial = it->second;
  }
  return VOK_OK;
}

VokResult get_asset_flags(VokInterface* self, uint32_t* bits) {
  // Checked before the out pointer, so a gone instance answers VOK_E_NOTAVAILABLE even when bits
  // is null.
  AssetInstance* a = instance_of(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  if (!bits) return VOK_E_BADARG;
  *bits = a->dirty();
  return VOK_OK;
}
VokResult set_asset_flags(VokInterface* self, uint32_t bits) {
  AssetInstance* a = instance_of(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  a->mark_dirty(bits);
  return VOK_OK;
}
VokResult notify_listeners(VokInterface* self, uint32_t x, uint32_t y) {
  AssetInstance* a = instance_of(self);
  return a ? a->notify(x, y) : VOK_E_NOTAVAILABLE;
}
VokResult forget_natural_rect(VokInterface* self) {
  AssetInstance* a = instance_of(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  a->clear_rect_cache();
  return VOK_OK;
}
VokResult reopen_asset(VokInterface* self) {
  AssetInstance* a = instance_of(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  a->reopen();
  return VOK_OK;
}
VokResult save_and_close_media(VokInterface* self) {
  AssetInstance* a = instance_of(self);
  if (!a) return VOK_E_NOTAVAILABLE;
  a->flush_close();
  return VOK_OK;
}

// ---- The viewer callback ----

// The asset is counted: a component may keep the callback after the
// sprite's instance has let its asset go.
struct ViewerCallback {
  VokInterface* asset;
  uint32_t id;  // the sprite's display object
};

ViewerCallback* viewer(VokInterface* self) {
  auto* owner = reinterpret_cast<VokInterfaceObject*>(self)->owner;
  return reinterpret_cast<ViewerCallback*>(reinterpret_cast<uint8_t*>(owner) + sizeof(VokInstance));
}
VokResult update_sprite(VokInterface* self) {
  const uint32_t id = viewer(self)->id;
  return id ? ex_sprite_update(id) : VOK_E_NOTAVAILABLE;
}
VokResult refresh_sprite_caps(VokInterface* self) {
  const uint32_t id = viewer(self)->id;
  return id ? ex_sprite_refresh_caps(id) : VOK_E_NOTAVAILABLE;
}
VokResult notify_asset(VokInterface* self, uint32_t code, void* data) {
  VokInterface* asset = viewer(self)->asset;
  if (!asset) return VOK_E_NOTAVAILABLE;
  return reinterpret_cast<const VokAssetOps*>(asset->ops)->notify(asset, code, data);
}
VokResult attach_asset(VokInterface* self, VokInterface* asset) {
  ViewerCallback* v = viewer(self);
  // The new asset is counted before the old one is released, so attaching the same asset again
  // cannot drop its last reference in between. A null asset just detaches.
  if (asset) vok_unk_add_ref(asset);
  if (v->asset) vok_unk_release(v->asset);
  v->asset = asset;
  return VOK_OK;
}
VokResult attach_display_object(VokInterface* self, uint32_t id) {
  viewer(self)->id = id;
  return VOK_OK;
}
const VokViewerCallbackOps kViewerOps = {
    {nullptr, nullptr, nullptr}, update_sprite, refresh_sprite_caps, notify_asset, attach_asset,
    attach_display_object};

// Entries are matched by position, so their order must follow the struct. The three leading
// VokUnknownOps entries are left null in this table.
const VokAssetCallbackInitOps kInitOps = {{nullptr, nullptr, nullptr}, attach_asset_instance};
const VokAssetCallback2Ops kOps = {
    {nullptr, nullptr, nullptr}, get_asset_flags, set_asset_flags,     notify_listeners,
    forget_natural_rect,         reopen_asset,    save_and_close_media};

}  // namespace

AssetInstance* vok_asset_callback_instance(VokInterface* face) {
  return face ? instance_of(face) : nullptr;
}

uint32_t vok_asset_instance_number(const AssetInstance* instance) {
  auto it = live().find(instance);
  // The low 32 bits of the serial, which vok_asset_instance_of_number compares in the same way.
  return it == live().end() ? 0 : uint32_t(it->second);
}

AssetInstance* vok_asset_instance_of_number(uint32_t number) {
  if (!number) return nullptr;
  for (const auto& [instance, serial] : live())
    if (uint32_t(serial) == number) return const_cast<AssetInstance*>(instance);
  return nullptr;
}

VokResult vok_asset_callback_attach(AssetInstance* instance) {
  VokInterface* init = nullptr;
  VokInterface* cb = nullptr;
  VokResult r = vok_create_and_query(&CLSID_VokAssetCallback, &IID_IVokAssetCallbackInit, &init,
                                     &IID_IVokAssetCallback2, &cb);
  if (r != VOK_OK) return r;
  // Bound before the asset sees the callback, so an asset that calls back from inside set_callback
  // already reaches its instance.
  reinterpret_cast<const VokAssetCallbackInitOps*>(init->ops)->attach_asset_instance(init, instance);
  VokInterface* asset = instance->asset();
  r = reinterpret_cast<const VokAssetOps*>(asset->ops)->set_callback(asset, cb);
  // Both faces are let go whatever set_callback answered; after that only a reference the asset
  // took keeps the callback alive.
  vok_unk_release(cb);
  vok_unk_release(init);
  return r;
}

void vok_asset_callback_forget(AssetInstance* instance) {
  live().erase(instance);
}

uint32_t vok_viewer_callback_own_size() {
  return sizeof(ViewerCallback);
}
VokResult vok_viewer_callback_create(VokInterface* object) {
  *reinterpret_cast<ViewerCallback*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance)) =
      ViewerCallback{};
  return VOK_OK;
}
// Gives back the reference attach_asset took. The argument is the object itself and not one of its
// faces, so the state is found without going through owner.
void vok_viewer_callback_destroy(VokInterface* object) {
  auto* v = reinterpret_cast<ViewerCallback*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
  if (v->asset) vok_unk_release(v->asset);
  *v = ViewerCallback{};
}
const VokViewerCallbackOps& vok_viewer_callback_ops() {
  return kViewerOps;
}
VokInterface* vok_viewer_callback_asset(VokInterface* face) {
  return face ? viewer(face)->asset : nullptr;
}

uint32_t vok_asset_callback_own_size() {
  return sizeof(AssetCallback);
}
VokResult vok_asset_callback_create(VokInterface* object) {
  *reinterpret_cast<AssetCallback*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance)) =
      AssetCallback{};
  return VOK_OK;
}
// Only clears the binding: the instance was never counted, and its table entry may still serve
// other callbacks.
void vok_asset_callback_destroy(VokInterface* object) {
  *reinterpret_cast<AssetCallback*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance)) =
      AssetCallback{};
}
const VokAssetCallbackInitOps& vok_asset_callback_init_ops() {
  return kInitOps;
}
const VokAssetCallback2Ops& vok_asset_callback2_ops() {
  return kOps;
}
