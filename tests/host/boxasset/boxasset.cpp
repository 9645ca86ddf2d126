// The fixture asset component: one class registered for the asset
// interface with actor type 1 and symbol "FixtureBox". Its property is the
// box's colour (0x00RRGGBB, 4 bytes saved); its media is a 2 x 2 bitmap of
// 32-bit pixels (16 bytes). The sprite actor draws the box over its
// rectangle through DrawFrom from a one-pixel bitmap of the colour, takes
// clicks (red, and the focus) and Right arrow (the next of red, green,
// blue), marks its property changed and asks to be drawn again.
#include <cstdint>
#include <cstring>
#include <new>

#include "host/vokabi.h"
#include "host/vokasset.h"
#include "host/vokchngc.h"
#include "host/vokgc.h"
#include "host/vokmodule.h"
#include "host/vokmstrm.h"
#include "host/xasset.h"

namespace {

// The same id is given to the registry in do_register, checked in DllGetClassForm and listed in
// DllGetClassInfo, so all three must go on using this one constant.
const VokIID kClass = {0x5A3B0000, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xB0, 0x01}};
// Registered as the class's interface and matched again in DllGetInterface, where it selects the
// asset face.
const VokIID kAsset = {0x51A70001, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x01}};
const VokIID kRegister = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
// The sprite actor's own interface id (the host asks it of nothing).
const VokIID kActor = {0x5A3B0000, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xB0, 0x02}};
const VokIID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// As 0x00RRGGBB on a little-endian machine the bytes lie in memory as blue, green, red, 0, which
// is the order of a 32-bit DIB pixel, so paint can pass a colour on unconverted.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
// The first three are compared with an event's code; kRightArrow is compared with its key, and
// only when the code is kKey.
constexpr uint32_t kMouseDown = 1, kKey = 9, kFocusGained = 11, kRightArrow = 29;
// The asset callback's dirty bit of the properties.
constexpr uint32_t kPropsDirty = 2;

// Objects between create and destroy. Actors are not counted themselves, but each holds a
// reference to its asset, so the asset stays counted while an actor lives.
int g_alive = 0;

struct Object;
// One interface of an object. A pointer to a Face is handed out as a VokInterface pointer, so ops
// must stay the first member; owner leads from that pointer back to the whole object.
struct Face {
  const VokOp* ops;
  Object* owner;
};
// The header must stay first: create, destroy and DllGetInterface cast the host's object pointer
// straight to Object, and head casts the header's address back.
struct Object {
  VokInstance header;
  Face asset, reg;
  VokInterface* callback;  // the asset callback, one reference
  uint32_t colour;
  uint32_t media[4];
};
// A sprite actor: an object of its own holding its asset and its viewer
// callback (which holds the asset too), so that neither keeps the other.
struct Actor {
  // First for the same reason as in Face: the actor's own address serves as its interface pointer.
  const VokOp* ops;
  Object* asset;  // one reference
  // The actor counts for itself, apart from the count in the asset's header; s_release deletes it
  // at zero.
  uint32_t refs;
  VokInterface* viewer;  // one reference
  int32_t rect[4];       // top, left, bottom, right, as last given
  bool changed;          // drawn again at the next update
};
Actor* actor_of(VokInterface* self) {
  return reinterpret_cast<Actor*>(self);
}

// Valid only for a pointer to one of the object's faces. An actor pointer has no owner behind its
// table and must go through actor_of.
Object* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInterface* self) {
  return reinterpret_cast<VokInterface*>(&owner(self)->header);
}
// The three shared operations of both faces pass on to the object's header, so every face has the
// same identity and one common reference count.
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->header.ops->query(head(self), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->header.ops->add_ref(head(self));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->header.ops->release(head(self));
}
// Views an interface's table as the given layout. Nothing checks the choice: the caller must name
// the table type that the interface really has.
template <class Ops>
const Ops& ops(VokInterface* i) {
  return *reinterpret_cast<const Ops*>(i->ops);
}
// Accepts null, so clean-up paths can release pointers that were never filled in.
void release(VokInterface* i) {
  if (i) ops<VokUnknownOps>(i).release(i);
}

// The dictionary is keyed by interned ids, so the key's text is turned into one before the value
// is stored.
VokResult put(VokInterface* d, int type, const void* data, uint32_t size, const char* key) {
  const auto& dict = ops<VokDictionaryOps>(d);
  return dict.put_value(d, type, data, size, dict.intern_key(d, key));
}

// ---- Registration ----
VokResult do_register(VokInterface*, VokInterface* registry, RegDictionary* morx) {
  RegDictionary* reg = nullptr;
  if (VokResult e = ops<VokRegistryOps>(registry).add_registration(registry, morx, &kClass, &kAsset, &reg))
    return e;
  auto* d = reinterpret_cast<VokInterface*>(reg);
  const int32_t actor_type = 1, caps = 0;
  VokResult e = put(d, REG_INT32, &actor_type, 4, "actorType");
  // Text sizes include the closing zero: "FixtureBox" has 10 letters, so 11 bytes. A changed
  // string needs its size changed too.
  if (!e) e = put(d, REG_TEXT, "FixtureBox", 11, "symbolString");
  if (!e) e = put(d, REG_TEXT, "Fixture Box", 12, "displayNameString");
  if (!e) e = put(d, REG_TEXT, "Shapes", 7, "displayCategoryString");
  if (!e) e = put(d, REG_INT32, &caps, 4, "assetCaps");
  return e;
}

// ---- The asset ----
VokResult stream_write(VokInterface* s, const void* data, uint32_t n) {
  if (VokResult r = ops<VokByteStreamOps>(s).open(s, 2, 0)) return r;
  uint32_t done = 0;
  return ops<VokByteStreamOps>(s).write(s, data, n, &done);
}
VokResult stream_read(VokInterface* s, void* data, uint32_t n) {
  if (VokResult r = ops<VokByteStreamOps>(s).open(s, 0, 0)) return r;
  uint32_t done = 0;
  const VokResult r = ops<VokByteStreamOps>(s).read(s, data, n, &done);
  // A short read counts as a failure: 3 bytes where the colour needs 4 give VOK_E_BADARG even if
  // the stream itself reported success.
  return r == VOK_OK && done == n ? VOK_OK : VOK_E_BADARG;
}

VokResult a_get_prop(VokInterface*, uint32_t, VokValue*) {
  return VOK_E_NOTSUPPORTED;
}
VokResult a_set_prop(VokInterface*, uint32_t, const VokValue*) {
  return VOK_E_NOTSUPPORTED;
}
VokResult a_call(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*) {
  return VOK_E_NOTSUPPORTED;
}
VokResult a_set_callback(VokInterface* self, VokInterface* callback) {
  Object* o = owner(self);
  // The new callback gains its reference before the old one is dropped, so setting the same
  // callback again cannot free it in between. Null just clears the field.
  if (callback) ops<VokUnknownOps>(callback).add_ref(callback);
  release(o->callback);
  o->callback = callback;
  return VOK_OK;
}
VokResult a_notify(VokInterface*, uint32_t, void*) {
  return VOK_OK;
}
VokResult a_natural_rect(VokInterface*, int32_t* rect) {
  // In the order top, left, bottom, right this is a box 40 high and 60 wide.
  const int32_t r[4] = {0, 0, 40, 60};
  std::memcpy(rect, r, sizeof r);
  return VOK_OK;
}
// Gives a new asset its starting content. An asset that is loaded instead gets its values from
// a_load_media and a_load_props.
VokResult a_init_new(VokInterface* self, uint32_t) {
  Object* o = owner(self);
  o->colour = kRed;
  const uint32_t pixels[4] = {kRed, kGreen, kBlue, 0xFFFFFF};
  std::memcpy(o->media, pixels, sizeof pixels);
  return VOK_OK;
}
VokResult a_save_media(VokInterface* self, VokInterface* s) {
  return stream_write(s, owner(self)->media, sizeof owner(self)->media);
}
VokResult a_load_media(VokInterface* self, VokInterface* s) {
  return stream_read(s, owner(self)->media, sizeof owner(self)->media);
}
// Fills the asset table's slots that have nothing to do here; it ignores whatever further
// arguments those operations take.
VokResult a_ok(VokInterface*) {
  return VOK_OK;
}
// Must agree with what a_save_media writes: 4 pixels of 4 bytes. It fills two neighbouring slots
// of the asset table.
VokResult a_media_bytes(VokInterface*, int32_t* bytes) {
  *bytes = 16;
  return VOK_OK;
}
VokResult a_save_props(VokInterface* self, VokInterface* s) {
  return stream_write(s, &owner(self)->colour, 4);
}
VokResult a_load_props(VokInterface* self, VokInterface* s) {
  return stream_read(s, &owner(self)->colour, 4);
}
VokResult a_props_bytes(VokInterface*, int32_t* bytes) {
  *bytes = 4;
  return VOK_OK;
}
// Declared ahead because a_new_actor needs the table's address, while the table itself needs the
// s_ functions defined further down.
extern const VokOp kActorOps[];
VokResult a_new_actor(VokInterface* self, VokInterface** out) {
  Object* o = owner(self);
  // The actor starts with one reference, which passes to the caller through out. The asset's
  // reference is added only once the allocation has succeeded, so the failure path has nothing to
  // undo.
  auto* actor = new (std::nothrow) Actor{kActorOps, o, 1, nullptr, {}, false};
  if (!actor) return VOK_E_NOMEMORY;
  o->header.ops->add_ref(head(self));
  *out = reinterpret_cast<VokInterface*>(actor);
  return VOK_OK;
}
VokResult a_change_flags(VokInterface*, uint32_t* flags) {
  *flags = 0;
  return VOK_OK;
}
VokResult a_stop(VokInterface*, uint32_t, uint32_t* flags) {
  // The caller may pass null when it does not want the flags.
  if (flags) *flags = 0;
  return VOK_OK;
}

// Draws the colour over the rectangle through the host's DrawFrom.
VokResult paint(Object* o, VokInterface* gc, const int32_t* rect) {
  if (!gc) return VOK_E_BADARG;
  // This is the host's callback from the header, not the asset callback in o->callback, which may
  // be null.
  auto* cb = reinterpret_cast<VokInterface*>(o->header.callback);
  VokInterface* utils = nullptr;
  VokResult r = ops<VokUnknownOps>(cb).query(cb, &IID_IVokDvUtilsBasic, &utils);
  if (r != VOK_OK) return r;
  uint8_t header[40] = {};
  // The height of -1 marks the rows as running from the top down; the header fields not set here
  // stay zero.
  const int32_t size = 40, w = 1, h = -1;
  const uint16_t planes = 1, bits = 32;
  std::memcpy(header, &size, 4);
  std::memcpy(header + 4, &w, 4);
  std::memcpy(header + 8, &h, 4);
  std::memcpy(header + 12, &planes, 2);
  std::memcpy(header + 14, &bits, 2);
  const uint32_t pixel = o->colour;
  // The surface points at the local header and pixel, so the source made from it is released
  // before this function returns.
  const VokGcSurface surface{
      VOK_GC_DIB, 0, {0, reinterpret_cast<uintptr_t>(header), reinterpret_cast<uintptr_t>(&pixel), 0}};
  VokInterface* source = nullptr;
  r = ops<VokDvUtilsBasicOps>(utils).create_gc_from_surface(utils, &surface, &source);
  if (r == VOK_OK) {
    const VokRect from{0, 0, 1, 1};
    const VokRect to{rect[0], rect[1], rect[2], rect[3]};
    // The single source pixel is stretched over the whole target: a 40 by 60 rectangle comes out
    // filled with the colour. The 0 is the copy mode.
    r = ops<VokGcDrawOps>(gc).draw_from(gc, &to, source, &from, 0, nullptr, 0);
  }
  release(source);
  release(utils);
  return r;
}

VokResult a_thumbnail(VokInterface* self, VokInterface* gc, const int32_t* rect) {
  return paint(owner(self), gc, rect);
}

// ---- The sprite actor ----
VokResult s_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  // The actor answers only for its own id and the base one; it does not lead to the asset's
  // interfaces.
  if (!vok_module_same(iid, &kActor) && !vok_module_same(iid, &kUnknown)) return VOK_E_NOIFACE;
  actor_of(self)->refs++;
  *out = self;
  return VOK_OK;
}
uint32_t s_add_ref(VokInterface* self) {
  return ++actor_of(self)->refs;
}
uint32_t s_release(VokInterface* self) {
  Actor* a = actor_of(self);
  if (--a->refs) return a->refs;
  release(a->viewer);
  // The asset pointer is taken out before the actor is deleted, and released last, since that may
  // be the final reference to the asset.
  VokInterface* asset = reinterpret_cast<VokInterface*>(&a->asset->header);
  delete a;
  release(asset);
  return 0;
}
VokResult s_get_prop(VokInterface*, uint32_t, VokValue*) {
  return VOK_E_NOTSUPPORTED;
}
VokResult s_set_prop(VokInterface*, uint32_t, const VokValue*) {
  return VOK_E_NOTSUPPORTED;
}
VokResult s_call(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*) {
  return VOK_E_NOTSUPPORTED;
}
VokResult s_set_viewer_callback(VokInterface* self, VokInterface* callback) {
  Actor* a = actor_of(self);
  if (callback) ops<VokUnknownOps>(callback).add_ref(callback);
  release(a->viewer);
  a->viewer = callback;
  return VOK_OK;
}
// Nothing to refresh: the actor keeps no copy of the colour, and s_draw reads it from the asset
// each time.
VokResult s_asset_changed(VokInterface*, uint32_t, uint32_t) {
  return VOK_OK;
}
VokResult s_caps(VokInterface*, SpriteCaps* out) {
  *out = SpriteCaps{0x06, 0, 1, 0};  // mouse and keys, drawn with the others
  return VOK_OK;
}
VokResult s_update(VokInterface* self, const SpriteDrawInfo* info, VokInterface* invalidate) {
  Actor* a = actor_of(self);
  std::memcpy(a->rect, info->rect, sizeof info->rect);
  // Without an invalidate interface the mark stays set, so the redraw request waits for a later
  // update that brings one.
  if (a->changed && invalidate) {
    a->changed = false;
    const VokRect r{info->rect[0], info->rect[1], info->rect[2], info->rect[3]};
    return ops<VokSpriteInvalidateOps>(invalidate).redraw_rect(invalidate, &r);
  }
  return VOK_OK;
}
VokResult s_hit(VokInterface*, const SpriteDrawInfo* info, const VokPoint* p, int32_t* hit) {
  // Top and left are inside, bottom and right are not: with {10, 20, 50, 80}, v 10 to 49 and h 20
  // to 79 hit.
  const int32_t* r = info->rect;
  *hit = p->v >= r[0] && p->v < r[2] && p->h >= r[1] && p->h < r[3];
  return VOK_OK;
}
VokResult s_draw(VokInterface* self, const SpriteDrawInfo* info, const SpritePlayState*, VokInterface* gc) {
  return paint(actor_of(self)->asset, gc, info->rect);
}
// Works out the new colour, then reports a change to both sides: the asset callback learns that
// the properties need saving, the viewer that the sprite needs an update. The colour belongs to
// the asset, so all actors of one asset share it.
VokResult s_event(VokInterface* self, const SpriteEvent* e, const SpritePlayState*, int32_t* handled) {
  Actor* a = actor_of(self);
  Object* o = a->asset;
  const uint32_t before = o->colour;
  if (e->code == kMouseDown) o->colour = kRed;
  if (e->code == kKey && e->key == kRightArrow)
    o->colour = o->colour == kRed ? kGreen : o->colour == kGreen ? kBlue : kRed;
  // Clicks, taking the focus, and Right arrow are the box's own.
  *handled = e->code == kMouseDown || e->code == kFocusGained || (e->code == kKey && e->key == kRightArrow);
  // Handled is already set by now, so a click on a box that is already red is still taken but
  // marks nothing changed and asks for no redraw.
  if (o->colour == before) return VOK_OK;
  if (o->callback) ops<VokAssetCallback2Ops>(o->callback).set_asset_flags(o->callback, kPropsDirty);
  // The sprite is drawn again in its new colour.
  a->changed = true;
  // The changed mark is set before this call, so an s_update run from inside it already sees the
  // mark.
  if (a->viewer) ops<VokViewerCallbackOps>(a->viewer).update_sprite(a->viewer);
  return VOK_OK;
}

// The order is that of VokAssetOps, and the casts hide each function's signature, so a misplaced
// entry would compile.
const VokOp kAssetOps[] = {reinterpret_cast<VokOp>(f_query),        reinterpret_cast<VokOp>(f_add_ref),
                           reinterpret_cast<VokOp>(f_release),      reinterpret_cast<VokOp>(a_get_prop),
                           reinterpret_cast<VokOp>(a_set_prop),     reinterpret_cast<VokOp>(a_call),
                           reinterpret_cast<VokOp>(a_set_callback), reinterpret_cast<VokOp>(a_notify),
                           reinterpret_cast<VokOp>(a_natural_rect), reinterpret_cast<VokOp>(a_init_new),
                           reinterpret_cast<VokOp>(a_save_media),   reinterpret_cast<VokOp>(a_load_media),
                           reinterpret_cast<VokOp>(a_ok),           reinterpret_cast<VokOp>(a_media_bytes),
                           reinterpret_cast<VokOp>(a_media_bytes),  reinterpret_cast<VokOp>(a_save_props),
                           reinterpret_cast<VokOp>(a_load_props),   reinterpret_cast<VokOp>(a_ok),
                           reinterpret_cast<VokOp>(a_ok),           reinterpret_cast<VokOp>(a_props_bytes),
                           reinterpret_cast<VokOp>(a_new_actor),    reinterpret_cast<VokOp>(a_change_flags),
                           reinterpret_cast<VokOp>(a_ok),           reinterpret_cast<VokOp>(a_stop),
                           reinterpret_cast<VokOp>(a_ok),           reinterpret_cast<VokOp>(a_thumbnail)};
// Catches a missing or extra entry, but not two that are swapped.
static_assert(sizeof kAssetOps == sizeof(VokAssetOps));
const VokOp kActorOps[] = {reinterpret_cast<VokOp>(s_query),
                           reinterpret_cast<VokOp>(s_add_ref),
                           reinterpret_cast<VokOp>(s_release),
                           reinterpret_cast<VokOp>(s_get_prop),
                           reinterpret_cast<VokOp>(s_set_prop),
                           reinterpret_cast<VokOp>(s_call),
                           reinterpret_cast<VokOp>(s_set_viewer_callback),
                           reinterpret_cast<VokOp>(s_asset_changed),
                           reinterpret_cast<VokOp>(s_caps),
                           reinterpret_cast<VokOp>(s_update),
                           reinterpret_cast<VokOp>(s_hit),
                           reinterpret_cast<VokOp>(s_draw),
                           reinterpret_cast<VokOp>(s_event)};
static_assert(sizeof kActorOps == sizeof(VokSpriteActorOps));
const VokOp kRegisterOps[] = {reinterpret_cast<VokOp>(f_query), reinterpret_cast<VokOp>(f_add_ref),
                              reinterpret_cast<VokOp>(f_release), reinterpret_cast<VokOp>(do_register)};

// Sets up everything but the header, which the shared face operations rely on. The colour stays 0,
// black, until a_init_new or a_load_props sets it.
VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->asset = Face{kAssetOps, o};
  o->reg = Face{kRegisterOps, o};
  o->callback = nullptr;
  o->colour = 0;
  std::memset(o->media, 0, sizeof o->media);
  g_alive++;
  return VOK_OK;
}
// Gives back the callback's reference and the count; the object's memory is not freed here.
void destroy(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  release(o->callback);
  o->callback = nullptr;
  g_alive--;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) VokResult DllGetClassObject(const VokIID*, const VokIID*,
                                                                   VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

// Here the object comes as its header, not as a face. The reference is added to the header, the
// same count that f_release later lowers through the face. For an unknown id out is left
// untouched.
__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  Object* o = reinterpret_cast<Object*>(object);
  Face* face = vok_module_same(iid, &kAsset)      ? &o->asset
               : vok_module_same(iid, &kRegister) ? &o->reg
                                                  : nullptr;
  if (!face) return VOK_E_NOIFACE;
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(face);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  // Only this class is known. For it the host receives the size of an Object with create and
  // destroy to run on it.
  if (!vok_module_same(cls, &kClass)) return VOK_E_NOCLASS;
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  // Busy as long as one object lives, since its tables point to code in this library.
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  // The faces listed are the ones DllGetInterface can hand out. The actor's id is absent, as
  // actors come from a_new_actor.
  return vok_module_class_info(
      allocator,
      {{&kClass, &VOK_FACTORY_IID, 1}, {&kClass, &kAsset, 0x1000001}, {&kClass, &kRegister, 0x1000001}}, out);
}

}  // extern "C"
