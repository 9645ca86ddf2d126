// The program's own picture media (see medpict.h).
#include "media/medpict.h"

#include <cstring>
#include <memory>
#include <new>

#include "components/viewer/vwpict.h"
#include "host/xasset.h"

namespace {

// Counts assets only. Actors are not counted, but each holds a reference to its asset and so keeps
// that asset in the count.
int g_live = 0;

// The ops pointer must stay the first member. The host sees an asset as a VokInterface, and the
// casts below turn one pointer into the other without any adjustment.
struct Asset {
  const VokAssetOps* ops = nullptr;
  uint32_t refs = 0;
  VokInterface* callback = nullptr;  // given by SetCallback (held), or none
  uint32_t bytes = 0;
  std::shared_ptr<const VwPicture> picture;
};

// Follows the same layout rule as the asset, with ops first. The counted reference to the asset
// keeps its picture alive for as long as an actor can draw it.
struct Actor {
  const VokSpriteActorOps* ops = nullptr;
  uint32_t refs = 0;
  Asset* asset = nullptr;  // held
  int32_t rect[4] = {};    // top, left, bottom, right: where it was last placed
  bool placed = false;
};

Asset* asset_of(VokInterface* i) {
  return reinterpret_cast<Asset*>(i);
}
Actor* actor_of(VokInterface* i) {
  return reinterpret_cast<Actor*>(i);
}
// Accepts null, so an asset without a callback needs no test of its own. It relies on every
// interface's ops table starting with the three basic calls.
void release(VokInterface* i) {
  if (i) reinterpret_cast<const VokUnknownOps*>(i->ops)->release(i);
}

// ---- The asset ----
uint32_t a_add_ref(VokInterface* self) {
  return ++asset_of(self)->refs;
}
uint32_t a_release(VokInterface* self) {
  Asset* a = asset_of(self);
  // The new count is kept in a local because the object may be gone by the time it is returned.
  const uint32_t left = --a->refs;
  if (left == 0) {
    release(a->callback);
    delete a;
    --g_live;
  }
  return left;
}
// Only the host's own calls reach it: no interface is asked for.
VokResult a_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}
VokResult a_get_prop(VokInterface*, uint32_t, VokValue* out) {
  if (out) *out = VokValue{};
  return ASSET_E_PROP_NOT_HANDLED;
}
VokResult a_set_prop(VokInterface*, uint32_t, const VokValue*) {
  return ASSET_E_PROP_NOT_HANDLED;
}
VokResult a_call(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult a_set_callback(VokInterface* self, VokInterface* callback) {
  Asset* a = asset_of(self);
  // The new callback is held before the old one is let go. If both are the same object, the
  // reverse order could drop its last reference and leave a dead pointer. A null callback just
  // clears the old one.
  if (callback) reinterpret_cast<const VokUnknownOps*>(callback->ops)->add_ref(callback);
  release(a->callback);
  a->callback = callback;
  return VOK_OK;
}
VokResult a_notify(VokInterface*, uint32_t, void*) {
  return VOK_OK;
}
VokResult a_natural_rect(VokInterface* self, int32_t* rect) {
  if (!rect) return VOK_E_BADARG;
  const VwPicture* p = asset_of(self)->picture.get();
  // The order is top, left, bottom, right, so a picture 640 wide and 480 high gives 0, 0, 480,
  // 640.
  rect[0] = rect[1] = 0;
  rect[2] = int32_t(p->height);
  rect[3] = int32_t(p->width);
  return VOK_OK;
}
VokResult a_init_new(VokInterface*, uint32_t) {
  return VOK_OK;
}
VokResult a_ok(VokInterface*) {
  return VOK_OK;
}
// The medium is the media object's: nothing of it goes through streams.
VokResult a_stream(VokInterface*, VokInterface*) {
  return VOK_E_NOTIMPL;
}
// Reports the memory held now, the picture's bits plus the asset itself, whereas a_media_size
// reports the length of the bytes the picture was made from.
VokResult a_memory(VokInterface* self, int32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  *bytes = int32_t(asset_of(self)->picture->bits.size() + sizeof(Asset));
  return VOK_OK;
}
VokResult a_media_size(VokInterface* self, int32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  *bytes = int32_t(asset_of(self)->bytes);
  return VOK_OK;
}
VokResult a_props_size(VokInterface*, int32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  *bytes = 0;
  return VOK_OK;
}
VokResult a_change_flags(VokInterface*, uint32_t* flags) {
  if (!flags) return VOK_E_BADARG;
  *flags = 0;
  return VOK_OK;
}
VokResult a_play(VokInterface*) {
  return VOK_E_NOTIMPL;
}
VokResult a_stop(VokInterface*, uint32_t, uint32_t* flags) {
  if (flags) *flags = 0;
  return VOK_OK;
}
// Draws into the given rectangle with no source rectangle and an ink of 0, unlike s_draw, which
// takes both from the draw info.
VokResult a_thumbnail(VokInterface* self, VokInterface* gc, const int32_t* rect) {
  return vw_picture_draw(asset_of(self)->picture.get(), gc, rect, nullptr, 0);
}

// ---- The sprite actor ----
uint32_t s_add_ref(VokInterface* self) {
  return ++actor_of(self)->refs;
}
uint32_t s_release(VokInterface* self) {
  Actor* a = actor_of(self);
  const uint32_t left = --a->refs;
  if (left == 0) {
    // Gives back the reference taken in a_new_actor. If the host has already released the asset,
    // this is the call that destroys it, so the actor's asset must not be used afterwards.
    a_release(reinterpret_cast<VokInterface*>(a->asset));
    delete a;
  }
  return left;
}
VokResult s_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}
VokResult s_get_prop(VokInterface*, uint32_t, VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult s_set_prop(VokInterface*, uint32_t, const VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult s_call(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult s_set_callback(VokInterface*, VokInterface*) {
  return VOK_OK;
}
VokResult s_changed(VokInterface*, uint32_t, uint32_t) {
  return VOK_OK;
}
VokResult s_caps(VokInterface*, SpriteCaps* out) {
  if (!out) return VOK_E_BADARG;
  *out = SpriteCaps{};
  return VOK_OK;
}
// Remembers the rectangle because s_event has to paint without a draw info of its own. Nothing is
// drawn here.
VokResult s_update(VokInterface* self, const SpriteDrawInfo* info, VokInterface*) {
  if (!info) return VOK_E_BADARG;
  Actor* a = actor_of(self);
  std::memcpy(a->rect, info->rect, sizeof a->rect);
  a->placed = true;
  return VOK_OK;
}
VokResult s_hit(VokInterface* self, const SpriteDrawInfo* info, const VokPoint* point, int32_t* hit) {
  // The point is passed with the vertical coordinate first. The rectangle and source come from the
  // draw info, as in s_draw, so a hit is tested against the same placement that is drawn.
  if (!info || !point || !hit) return VOK_E_BADARG;
  *hit = vw_picture_hit(actor_of(self)->asset->picture.get(), info->rect, sprite_draw_source(info), point->v,
                        point->h)
             ? 1
             : 0;
  return VOK_OK;
}
VokResult s_draw(VokInterface* self, const SpriteDrawInfo* info, const SpritePlayState*, VokInterface* gc) {
  if (!info) return VOK_E_BADARG;
  return vw_picture_draw(actor_of(self)->asset->picture.get(), gc, info->rect, sprite_draw_source(info),
                         info->ink);
}
VokResult s_event(VokInterface* self, const SpriteEvent* event, const SpritePlayState*, int32_t* handled) {
  if (!event) return VOK_E_BADARG;
  // Cleared first, so the early return and a failed draw both report the event as not handled.
  if (handled) *handled = 0;
  Actor* a = actor_of(self);
  // Only code 0 leads to a repaint, and only after s_update has stored a rectangle. Before that
  // the rectangle is all zeros and there is nowhere to draw.
  if (event->code != 0 || !a->placed) return VOK_OK;
  const VokResult r = vw_picture_draw(a->asset->picture.get(), event->gc, a->rect, nullptr, 0);
  if (r == VOK_OK && handled) *handled = 1;
  return r;
}
// The entries are matched to the members of VokSpriteActorOps by position, so their order is part
// of the interface. Swapping two functions of the same signature would compile without complaint.
const VokSpriteActorOps kActorOps = {{s_query, s_add_ref, s_release},
                                     s_get_prop,
                                     s_set_prop,
                                     s_call,
                                     s_set_callback,
                                     s_changed,
                                     s_caps,
                                     s_update,
                                     s_hit,
                                     s_draw,
                                     s_event};

VokResult a_new_actor(VokInterface* self, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  // The actor starts with one reference, which belongs to the caller. With the nothrow form a
  // failed allocation gives null, so out is null as well when VOK_E_NOMEMORY is returned.
  auto* a = new (std::nothrow) Actor{&kActorOps, 1, asset_of(self), {}, false};
  *out = reinterpret_cast<VokInterface*>(a);
  if (!a) return VOK_E_NOMEMORY;
  // The asset is held only once the actor exists; taking the reference earlier would leave it
  // unbalanced when the allocation fails.
  a_add_ref(self);
  return VOK_OK;
}

// Also filled by position. Several slots share a_stream or a_ok because their signatures agree, so
// a slot that needs real behaviour must get its own function rather than a change to the shared
// one.
const VokAssetOps kAssetOps = {{a_query, a_add_ref, a_release},
                               a_get_prop,
                               a_set_prop,
                               a_call,
                               a_set_callback,
                               a_notify,
                               a_natural_rect,
                               a_init_new,
                               a_stream,
                               a_stream,
                               a_ok,
                               a_memory,
                               a_media_size,
                               a_stream,
                               a_stream,
                               a_ok,
                               a_ok,
                               a_props_size,
                               a_new_actor,
                               a_change_flags,
                               a_play,
                               a_stop,
                               a_ok,
                               a_thumbnail};

}  // namespace

int med_picture_asset(const uint8_t* bytes, uint32_t size, uint16_t format, VokInterface** out) {
  *out = nullptr;
  std::shared_ptr<const VwPicture> picture;
  // A nonzero code from the decoder is passed on unchanged, and out is then still null.
  if (const int e = vw_make_picture(format, bytes, size, &picture)) return e;
  // Refusing an absent or empty picture here is what lets the asset's methods use picture without
  // testing it.
  if (!picture || picture->width == 0 || picture->height == 0) return VW_E_UNREADABLE;
  // The asset starts with one reference, owned by the caller. The input bytes themselves are not
  // kept in the asset, only their length and the picture.
  auto* a = new (std::nothrow) Asset{&kAssetOps, 1, nullptr, size, std::move(picture)};
  if (!a) return VW_E_NOMEMORY;
  // Counted only after the allocation has succeeded, to match the single decrement in a_release.
  ++g_live;
  *out = reinterpret_cast<VokInterface*>(a);
  return 0;
}

// The number falls when an asset's last reference goes, which may be later than the host's own
// release if an actor still holds it.
int med_picture_asset_count() {
  return g_live;
}
