// The asset callback: the object through which an asset component tells
// its host instance that its data changed, passes notices to the sprite
// actors made from it, and asks for its media to be reopened or saved.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

class AssetInstance;
struct ExprValue;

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

// The asset's own expressions, kept in its icon in slots 1 to 100.
struct VokIconExpressionsOps {
  VokUnknownOps unk;
  VokResult (*get_icon_id)(VokInterface* self, uint32_t* out);
  // Error positions in characters; the end is the start plus the length.
  VokResult (*set_slot_expression)(VokInterface* self, const char* text, int32_t slot, int32_t mode,
                                   int32_t interactive, int32_t* error_start, int32_t* error_end);
  VokResult (*get_slot_text_length)(VokInterface* self, int32_t slot, int32_t* length);
  VokResult (*get_slot_text)(VokInterface* self, int32_t slot, char* buffer, int32_t size);
  VokResult (*delete_slot)(VokInterface* self, int32_t slot);
  VokResult (*evaluate_slot)(VokInterface* self, int32_t slot, VokValue* out);
  VokResult (*watch_slot)(VokInterface* self, int32_t slot, VokValue* current);
  VokResult (*clear_slot_watch)(VokInterface* self, int32_t slot);
};

// The asset's media linked to a file or URL. The file objects are the
// component's (their operations 3, 18 and 19 are used). IsMediaLinked and
// GetAssetOption4000 give plain 0 or 1.
struct VokAssetMediaLinkOps {
  VokUnknownOps unk;
  VokResult (*copy_file_name)(VokInterface* self, VokInterface* source, uint32_t unused,
                              VokInterface* target);
  VokResult (*link_media_file)(VokInterface* self, VokInterface* file);
  VokResult (*get_media_file_spec)(VokInterface* self, VokInterface* file);
  VokResult (*get_media_file_spec_alias)(VokInterface* self, VokInterface* file);
  VokResult (*set_media_linked)(VokInterface* self, int32_t flag);
  uint32_t (*is_media_linked)(VokInterface* self);
  VokResult (*open_linked_url_stream)(VokInterface* self, VokInterface** out);
  VokResult (*no_operation)(VokInterface* self, uint32_t, uint32_t, uint32_t, uint32_t);
  VokResult (*set_asset_option_4000)(VokInterface* self, int32_t flag);
  uint32_t (*get_asset_option_4000)(VokInterface* self);
};

// What the asset's Notify is given when a watched slot's value changes
// (code VOK_NOTIFY_SLOT_CHANGED): the slot and its new value, which the
// host releases after the call.
struct VokSlotChange {
  uint32_t slot;
  VokValue* value;
};
constexpr uint32_t VOK_NOTIFY_SLOT_CHANGED = 0x10001;
// Icon tags of slot n: its code and its stored trigger data.
constexpr int16_t VOK_SLOT_CODE_TAG = 1599;
constexpr int16_t VOK_SLOT_REFS_TAG = 3599;
constexpr VokResult VOK_E_EXPR_NO_ICON = static_cast<VokResult>(0x80041375u);
constexpr VokResult VOK_E_EXPR_EMPTY_SLOT = static_cast<VokResult>(0x80041369u);
constexpr VokResult VOK_E_TEXT_CUT = static_cast<VokResult>(0x800413cau);

extern const VokIID IID_IVokViewerCallback;
extern const VokIID IID_IVokAssetCallback;
extern const VokIID IID_IVokAssetCallback2;
extern const VokIID IID_IVokAssetCallbackInit;
extern const VokIID IID_IVokIconExpressions;
extern const VokIID IID_IVokAssetMediaLink;

// Makes a callback bound to the instance and hands it to the instance's
// asset (SetCallback); the host keeps no reference. SetCallback's result.
VokResult vok_asset_callback_attach(AssetInstance* instance);
// The instance the callback owning the interface serves, while it lives.
AssetInstance* vok_asset_callback_instance(VokInterface* face);
// The number a live instance is known by to its callbacks and watches (0
// for none), and the instance of a number while it lives.
uint32_t vok_asset_instance_number(const AssetInstance* instance);
AssetInstance* vok_asset_instance_of_number(uint32_t number);
// The trigger handler of component watches: a slot's new value goes to the
// asset the watch was set for.
void vok_expr_watch_handler(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);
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
const VokIconExpressionsOps& vok_icon_expressions_ops();
const VokAssetMediaLinkOps& vok_asset_media_link_ops();
