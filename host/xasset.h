// Asset instances: the host's record of one asset object of a component. An
// instance owns the host's reference to the asset, remembers whether the
// asset's properties are loaded and its media open, which of the two must
// be saved, the asset's natural rectangle, and the sprite actors made from
// it; every call the host makes on the asset goes through it. The per-icon
// cache (host/ixasset) derives its nodes from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/vokabi.h"
#include "store/node.h"
#include "store/record.h"
#include "win/kernel.h"

struct ExprValue;

// ---- The asset's side of the component interface ----
struct VokAssetOps {
  VokUnknownOps unk;
  VokResult (*get_prop)(VokInterface* self, uint32_t symbol, VokValue* out);
  VokResult (*set_prop)(VokInterface* self, uint32_t symbol, const VokValue* value);
  // count is the number of arguments plus one; element 0 is cleared.
  VokResult (*call_function)(VokInterface* self, uint32_t symbol, uint32_t count, VokValue* args,
                             VokValue* result);
  VokResult (*set_callback)(VokInterface* self, VokInterface* callback);
  VokResult (*notify)(VokInterface* self, uint32_t code, void* data);
  // Filled top, left, bottom, right; only the low 16 bits of each count.
  VokResult (*get_natural_rect)(VokInterface* self, int32_t* rect);
  VokResult (*init_new)(VokInterface* self, uint32_t value);
  VokResult (*save_media)(VokInterface* self, VokInterface* stream);
  VokResult (*load_media)(VokInterface* self, VokInterface* stream);
  VokResult (*free_media)(VokInterface* self);
  VokResult (*get_media_memory)(VokInterface* self, int32_t* bytes);
  VokResult (*get_media_size)(VokInterface* self, int32_t* bytes);
  VokResult (*save_props)(VokInterface* self, VokInterface* stream);
  VokResult (*load_props)(VokInterface* self, VokInterface* stream);
  VokResult (*free_props)(VokInterface* self);
  VokResult (*reserved18)(VokInterface* self);
  VokResult (*get_props_size)(VokInterface* self, int32_t* bytes);
  VokResult (*new_sprite_actor)(VokInterface* self, VokInterface** out);
  VokResult (*get_change_flags)(VokInterface* self, uint32_t* flags);
  VokResult (*play)(VokInterface* self);
  VokResult (*stop)(VokInterface* self, uint32_t report, uint32_t* flags);
  VokResult (*reserved24)(VokInterface* self);
  VokResult (*draw_thumbnail)(VokInterface* self, VokInterface* gc, const int32_t* rect);
};

// The records a sprite actor is given and fills (little-endian, 32-bit
// fields; rectangles top, left, bottom, right; points vertical first).
struct SpriteCaps {
  uint32_t flags;  // 0x01 idle redraw, 0x02 mouse, 0x04 keys, 0x10, 0x20, 0x40 start/stop, 0x80 idle
  uint32_t flags2;
  uint32_t mode_a, mode_b;
};
static_assert(sizeof(SpriteCaps) == 16);
struct SpriteDrawInfo {
  int32_t rect[4];
  uint32_t target;
  uint32_t options;
  uint32_t ink;
  uint8_t fore[4];
  uint8_t back[4];
  uint8_t rest[56];
};
static_assert(sizeof(SpriteDrawInfo) == 92);
// A media element's draw request names the part of its medium to draw: the
// address of four i32 (top, left, bottom, right in the medium's pixels) at
// byte 42 of the request, none (all of it) when 0.
constexpr size_t SPRITE_DRAW_SOURCE_AT = 42;
static_assert(SPRITE_DRAW_SOURCE_AT + sizeof(void*) <= sizeof(SpriteDrawInfo));
inline void sprite_draw_set_source(SpriteDrawInfo* info, const int32_t* source) {
  std::memcpy(reinterpret_cast<uint8_t*>(info) + SPRITE_DRAW_SOURCE_AT, &source, sizeof source);
}
inline const int32_t* sprite_draw_source(const SpriteDrawInfo* info) {
  const int32_t* source = nullptr;
  std::memcpy(&source, reinterpret_cast<const uint8_t*>(info) + SPRITE_DRAW_SOURCE_AT, sizeof source);
  return source;
}
// The key code and modifiers keep their 32-bit places; the drawing context
// of event 0 is an address, so it has a pointer-sized field after them.
struct SpriteEvent {
  uint32_t code;
  uint32_t zero4;
  int32_t y, x;
  uint32_t ticks;
  uint32_t key;  // key events: the key code
  uint32_t modifiers;
  uint32_t zero28;
  VokInterface* gc;  // event 0: the graphics context to draw into
  uint8_t zero40[8];
};
static_assert(sizeof(SpriteEvent) == 48);
static_assert(offsetof(SpriteEvent, key) == 20 && offsetof(SpriteEvent, modifiers) == 24);
struct SpritePlayState {
  uint32_t running;
  uint32_t one;
};
static_assert(sizeof(SpritePlayState) == 8);

// The sprite actor's operations the host calls.
struct VokSpriteActorOps {
  VokUnknownOps unk;
  VokResult (*get_prop)(VokInterface* self, uint32_t symbol, VokValue* out);
  VokResult (*set_prop)(VokInterface* self, uint32_t symbol, const VokValue* value);
  // count is the number of arguments plus one; element 0 is cleared.
  VokResult (*call_function)(VokInterface* self, uint32_t symbol, uint32_t count, VokValue* args,
                             VokValue* result);
  VokResult (*set_viewer_callback)(VokInterface* self, VokInterface* callback);
  VokResult (*asset_changed)(VokInterface* self, uint32_t a, uint32_t b);
  VokResult (*get_caps)(VokInterface* self, SpriteCaps* out);
  VokResult (*update_draw_info)(VokInterface* self, const SpriteDrawInfo* info, VokInterface* invalidate);
  VokResult (*hit_test)(VokInterface* self, const SpriteDrawInfo* info, const VokPoint* point, int32_t* hit);
  VokResult (*draw)(VokInterface* self, const SpriteDrawInfo* info, const SpritePlayState* state,
                    VokInterface* gc);
  VokResult (*handle_event)(VokInterface* self, const SpriteEvent* event, const SpritePlayState* state,
                            int32_t* handled);
};

// Capability bits the host tests.
constexpr uint32_t ASSET_CAP_OPEN_BEFORE_PLAY = 0x04;
constexpr uint32_t ASSET_CAP_THUMBNAIL = 0x10;
constexpr uint32_t ASSET_CAP_OPEN_BEFORE_THUMBNAIL = 0x20;
constexpr uint32_t ASSET_CAP_MEDIA_LINK = 0x4000;
constexpr uint32_t ASSET_CAP_MEDIA_IN_RECORD = 0x8000;
// Dirty bits.
constexpr uint32_t ASSET_DIRTY_MEDIA = 1;
constexpr uint32_t ASSET_DIRTY_PROPS = 2;

// Host-side failures, in component codes.
constexpr VokResult ASSET_E_PROPS_TOO_LARGE = static_cast<VokResult>(0x800413cbu);
constexpr VokResult ASSET_E_NO_RECORD = static_cast<VokResult>(0x800413ccu);
constexpr uint32_t ASSET_PROPS_MAX = 65498;
constexpr int16_t ASSET_MEDIA_RECORD_TYPE = 59;

// A sprite actor made through an instance: told of changes to the asset.
struct AssetListener {
  AssetListener* next;
  VokInterface* actor;
};

class AssetInstance {
 public:
  AssetInstance();
  virtual ~AssetInstance();
  AssetInstance(const AssetInstance&) = delete;
  AssetInstance& operator=(const AssetInstance&) = delete;

  // ---- Operations a derived class gives its own meaning ----
  virtual IconId icon() const { return 0; }
  virtual void touch() {}
  virtual void reevaluate() {}
  virtual void lock() {}
  virtual void unlock() {}
  virtual void recount_memory() {}
  virtual VokResult load_props() { return VOK_OK; }
  virtual VokResult save_props() { return VOK_OK; }
  virtual VokResult open_media() { return VOK_OK; }
  virtual VokResult save_media() { return VOK_OK; }
  // Gives the asset the host's callback object bound to this instance.
  virtual VokResult attach_callback();

  // ---- Life cycle ----
  // Creates the entry's class answering IVokAsset and attaches it with the
  // entry's assetCaps.
  VokResult create_from_entry(RegDictionary* entry);
  // Takes one reference to the asset when the callback could be attached;
  // on failure the instance holds no asset.
  VokResult attach(VokInterface* asset, uint32_t caps);

  // ---- Data state ----
  VokResult load();
  VokResult save_dirty_props();
  VokResult open();
  VokResult save_dirty_media();
  void close();
  void unload_props();
  VokResult reopen();
  VokResult flush_close();
  VokResult init_new(uint32_t value);
  // The properties are read again from where they are kept.
  VokResult reload();
  VokResult refresh();
  uint32_t dirty() const { return dirty_; }
  void mark_dirty(uint32_t bits);
  VokResult notify(uint32_t a, uint32_t b);
  VokResult set_option(int on);
  void clear_rect_cache() { rect_valid_ = false; }

  // ---- Calls on the asset ----
  // left, top, right, bottom; on the asset's failure the old cache.
  VokResult natural_rect(int32_t* rect);
  VokResult get_prop(uint32_t symbol, ExprValue* out);
  VokResult set_prop(uint32_t symbol, ExprValue* value);
  VokResult call(uint32_t symbol, uint32_t argc, ExprValue* args, ExprValue* result);
  VokResult play();
  VokResult stop(uint32_t report);
  // rect is left, top, right, bottom.
  VokResult draw_thumbnail(VokInterface* gc, const int32_t* rect);

  // ---- Sprite actors ----
  VokResult new_actor(VokInterface** out);
  // 1 when the actor was not made through this instance.
  int free_actor(VokInterface* actor);
  // Fills the event record and hands it to the actor; gc is the context
  // of event 0 (null for the others).
  VokResult actor_event(VokInterface* actor, uint32_t code, int32_t* handled, VokInterface* gc = nullptr,
                        uint32_t key = 0);
  AssetListener* listeners() const { return listeners_; }

  // ---- Persistence through memory streams ----
  VokResult props_to_handle(win::HGLOBAL* handle, uint32_t* size);
  VokResult props_from_handle(win::HGLOBAL handle, uint32_t size);
  VokResult media_to_handle(win::HGLOBAL* handle, uint32_t* size);
  VokResult media_from_handle(win::HGLOBAL handle, uint32_t size);
  VokResult save_props_to_icon(IconId icon, int16_t tag);
  VokResult load_props_from_icon(IconId icon, int16_t tag);
  VokResult save_media_record(RecordId id, uint32_t* size);
  VokResult load_media_record(RecordId id);
  // Loads the media from a stream the caller keeps.
  VokResult load_media_from_stream(VokInterface* stream);

  VokInterface* asset() const { return asset_; }
  uint32_t caps() const { return caps_; }
  bool props_loaded() const { return loaded_; }
  bool media_open() const { return open_; }

 protected:
  const VokAssetOps* ops() const { return reinterpret_cast<const VokAssetOps*>(asset_->ops); }
  void destroy_data();

 private:
  VokResult to_handle(bool media, win::HGLOBAL* handle, uint32_t* size);
  VokResult from_handle(bool media, win::HGLOBAL handle, uint32_t size);

  VokInterface* asset_ = nullptr;
  uint32_t caps_ = 0;
  uint32_t dirty_ = 0;
  bool loaded_ = false;
  bool open_ = false;
  int32_t rect_[4] = {};  // left, top, right, bottom
  bool rect_valid_ = false;
  AssetListener* listeners_ = nullptr;
};

// A property or method of a sprite actor, the values converted both ways
// as for the asset's own; on failure the result is the empty string.
VokResult xasset_actor_get_prop(VokInterface* actor, uint32_t symbol, ExprValue* out);
VokResult xasset_actor_set_prop(VokInterface* actor, uint32_t symbol, ExprValue* value);
VokResult xasset_actor_call(VokInterface* actor, uint32_t symbol, uint32_t argc, ExprValue* args,
                            ExprValue* result);
// What an asset or actor answers for a property it does not handle.
constexpr VokResult ASSET_E_PROP_NOT_HANDLED = static_cast<VokResult>(0x800407d5u);

// Modifier bits of the keys down now: 0x0A Control, 1 Shift, 4 Alt.
uint32_t xasset_modifiers();
// 1 when the piece runs and its window exists, then always 1.
SpritePlayState xasset_play_state();
// The component result of a store error.
VokResult xasset_store_error(int error);

// ---- Seams the engine installs: where the sprite's window is ----
struct AssetEngineHooks {
  int (*paused)();                        // 1 when the piece is paused
  win::HWND (*window)();                  // the presentation window, or null
  void (*mouse)(int32_t* x, int32_t* y);  // the mouse in scene coordinates
};
void xasset_set_engine_hooks(const AssetEngineHooks* hooks);
