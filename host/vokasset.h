// The asset callback: the object through which an asset component tells
// its host instance that its data changed, passes notices to the sprite
// actors made from it, and asks for its media to be reopened or saved.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

class AssetInstance;

struct VokAssetCallbackInitOps {
  VokUnknownOps unk;
  VokResult (*attach_asset_instance)(VokInterface* self, AssetInstance* instance);
};
// IVokAssetCallback is slots 3 to 6 of this; IVokAssetCallback2 all of it.
struct VokAssetCallback2Ops {
  VokUnknownOps unk;
  VokResult (*get_asset_flags)(VokInterface* self, uint32_t* bits);
  VokResult (*set_asset_flags)(VokInterface* self, uint32_t bits);
  VokResult (*notify_listeners)(VokInterface* self, uint32_t a, uint32_t b);
  VokResult (*forget_natural_rect)(VokInterface* self);
  VokResult (*reopen_asset)(VokInterface* self);
  VokResult (*save_and_close_media)(VokInterface* self);
};

// The viewer callback a running sprite asks for redraws and fresh caps
// through.
struct VokViewerCallbackOps {
  VokUnknownOps unk;
  VokResult (*update_sprite)(VokInterface* self);
  VokResult (*refresh_sprite_caps)(VokInterface* self);
  VokResult (*notify_asset)(VokInterface* self, uint32_t code, void* data);
  VokResult (*attach_asset)(VokInterface* self, VokInterface* asset);
  VokResult (*attach_display_object)(VokInterface* self, uint32_t id);
};

extern const VokIID IID_IVokViewerCallback;
extern const VokIID IID_IVokAssetCallback;
extern const VokIID IID_IVokAssetCallback2;
extern const VokIID IID_IVokAssetCallbackInit;

// Makes a callback bound to the instance and hands it to the instance's
// asset (SetCallback); the host keeps no reference. SetCallback's result.
VokResult vok_asset_callback_attach(AssetInstance* instance);
// The instance goes away: callbacks still held by its component answer
// 0x80040014 from then on.
void vok_asset_callback_forget(AssetInstance* instance);

// ---- The classes' side (host/vokfdata) ----
uint32_t vok_viewer_callback_own_size();
VokResult vok_viewer_callback_create(VokInterface* object);
void vok_viewer_callback_destroy(VokInterface* object);
const VokViewerCallbackOps& vok_viewer_callback_ops();
// The asset attached to the viewer callback that owns the interface (any
// of its faces), not counted; null when none is.
VokInterface* vok_viewer_callback_asset(VokInterface* face);
uint32_t vok_asset_callback_own_size();
VokResult vok_asset_callback_create(VokInterface* object);
void vok_asset_callback_destroy(VokInterface* object);
const VokAssetCallbackInitOps& vok_asset_callback_init_ops();
const VokAssetCallback2Ops& vok_asset_callback2_ops();
