// Asset instances: the state an instance keeps about its asset and the
// wrappers around every call on it.
#include "host/xasset.h"

#include <cstring>
#include <new>

#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/vokvalue.h"
#include "host/xtoolreg.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/user.h"

namespace {

// A copy of the caller's hooks, with every pointer null until they are set, so each use tests the
// pointer first.
AssetEngineHooks g_hooks{};

// Keeps the low 16 bits and extends their sign: 0x1FFFF becomes -1 and 40000 becomes -25536.
int32_t low16(int32_t v) {
  return int16_t(uint16_t(uint32_t(v) & 0xFFFF));
}

// Two stream interfaces over one new host memory stream; the component
// opens the stream it is given, as it does for its persistent data.
struct MemStream {
  VokInterface* stream = nullptr;
  VokInterface* setup = nullptr;
  // Either pointer may still be null when make failed or was never called.
  ~MemStream() {
    if (setup) vok_unk_release(setup);
    if (stream) vok_unk_release(stream);
  }
  VokResult make() {
    return vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                                &IID_IVokHostMemoryStreamSetup, &setup);
  }
  const VokByteStreamOps* s() const { return reinterpret_cast<const VokByteStreamOps*>(stream->ops); }
  const VokMemoryStreamSetupOps* u() const {
    return reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
  }
};

}  // namespace

void xasset_set_engine_hooks(const AssetEngineHooks* hooks) {
  g_hooks = hooks ? *hooks : AssetEngineHooks{};
}

// A negative key state means the key is down. Control sets two bits at once, so Control with Shift
// gives 0x0B and all three keys give 0x0F.
uint32_t xasset_modifiers() {
  uint32_t bits = 0;
  if (win::GetKeyState(win::VK_CONTROL) < 0) bits |= 0x0A;
  if (win::GetKeyState(win::VK_SHIFT) < 0) bits |= 1;
  if (win::GetKeyState(win::VK_MENU) < 0) bits |= 4;
  return bits;
}

// The first field is 1 only when the window hook answers non-zero and the paused hook does not.
// With no hooks set it is 0, because a missing window hook counts as no window.
SpritePlayState xasset_play_state() {
  const bool paused = g_hooks.paused && g_hooks.paused();
  const bool window = g_hooks.window && g_hooks.window();
  return SpritePlayState{(!paused && window) ? 1u : 0u, 1u};
}

// Turns the store's error numbers into component results. A number not listed becomes
// VOK_E_NOTAVAILABLE, so an unknown error is not taken for success.
VokResult xasset_store_error(int error) {
  switch (error) {
    case 0:
      return VOK_OK;
    case 2:
      return VOK_E_UNKNOWNFILE;
    case 8:
      return VOK_E_NOMEMORY;
    case 5003:
      return ASSET_E_NO_RECORD;
    case 8004:
      return VOK_E_BADARG;
    case 8012:
      return static_cast<VokResult>(0x800412c2u);
    default:
      return VOK_E_NOTAVAILABLE;
  }
}

AssetInstance::AssetInstance() = default;

AssetInstance::~AssetInstance() {
  destroy_data();
}

// The callback is forgotten even when there is no asset. Media and properties are freed and the
// actors released while asset_ is still set, because close and unload_props call through it; the
// asset's own reference goes last. Dirty data is not written here, so whoever wants it kept must
// save before this.
void AssetInstance::destroy_data() {
  vok_asset_callback_forget(this);
  if (!asset_) return;
  if (open_) close();
  if (loaded_) unload_props();
  while (listeners_) {
    AssetListener* l = listeners_;
    // The node is unlinked before its actor is released, so the list never leads to an actor that
    // is already let go.
    listeners_ = l->next;
    vok_unk_release(l->actor);
    delete l;
  }
  VokInterface* a = asset_;
  asset_ = nullptr;
  vok_unk_release(a);
}

VokResult AssetInstance::attach_callback() {
  return vok_asset_callback_attach(this);
}

// Creates the asset from its registration and attaches it. Capabilities that can't be read count
// as 0. The reference from the creation is released at the end either way: after a successful
// attach the instance holds its own.
VokResult AssetInstance::create_from_entry(RegDictionary* entry) {
  auto* registration = reinterpret_cast<VokInterface*>(entry);
  VokInterface* asset = nullptr;
  VokResult r = vok_registry_create(registration, &IID_IVokAsset, &asset);
  if (r != VOK_OK || !asset) return r != VOK_OK ? r : VOK_E_NOTAVAILABLE;
  int32_t caps = 0;
  if (vok_registry_read_value(registration, "assetCaps", VOK_VALUE_FLAGS, &caps, 4) != VOK_OK) caps = 0;
  r = attach(asset, uint32_t(caps));
  vok_unk_release(asset);
  return r;
}

// Expects an instance without an asset, since asset_ is overwritten and not released. The pointer
// is in place before the callback is attached, but the reference is added only after that
// succeeds. On failure asset_ goes back to null, so destroy_data won't release a reference that
// was never taken.
VokResult AssetInstance::attach(VokInterface* asset, uint32_t caps) {
  asset_ = asset;
  caps_ = caps;
  dirty_ = 0;
  loaded_ = open_ = rect_valid_ = false;
  const VokResult r = attach_callback();
  if (r != VOK_OK) {
    asset_ = nullptr;
    return r;
  }
  vok_unk_add_ref(asset_);
  return VOK_OK;
}

// ---- Data state ----

VokResult AssetInstance::load() {
  if (loaded_) return VOK_OK;
  const VokResult r = load_props();
  if (r == VOK_OK) {
    loaded_ = true;
    // Properties just read match what is stored, so an earlier change mark no longer applies.
    dirty_ &= ~ASSET_DIRTY_PROPS;
  }
  return r;
}

// The dirty bit is cleared only after a successful save, so a failed one is tried again at the
// next call.
VokResult AssetInstance::save_dirty_props() {
  if (!(dirty_ & ASSET_DIRTY_PROPS)) return VOK_OK;
  const VokResult r = save_props();
  if (r == VOK_OK) {
    dirty_ &= ~ASSET_DIRTY_PROPS;
    // What the instance wrote into its icon is a change of the piece.
    nd_mark_changed(icon());
  }
  return r;
}

VokResult AssetInstance::open() {
  if (open_) return VOK_OK;
  const VokResult r = open_media();
  if (r == VOK_OK) {
    // Set before the two calls below, so they run with the instance already marked open.
    open_ = true;
    reevaluate();
    recount_memory();
  }
  return r;
}

VokResult AssetInstance::save_dirty_media() {
  if (!(dirty_ & ASSET_DIRTY_MEDIA)) return VOK_OK;
  const VokResult r = save_media();
  if (r == VOK_OK) {
    dirty_ &= ~ASSET_DIRTY_MEDIA;
    nd_mark_changed(icon());
    reevaluate();
  }
  return r;
}

// The flag goes down and the memory is counted again before the asset frees its media. Nothing is
// saved here; flush_close is the variant that saves first.
void AssetInstance::close() {
  open_ = false;
  reevaluate();
  recount_memory();
  if (asset_) ops()->free_media(asset_);
}

void AssetInstance::unload_props() {
  loaded_ = false;
  if (asset_) ops()->free_props(asset_);
}

// Clearing the flag keeps open from returning early, so the media is read again without a
// free_media call first.
VokResult AssetInstance::reopen() {
  open_ = false;
  return open();
}

// Closes even when the save failed. The result is the save's, and the media's dirty bit then stays
// set.
VokResult AssetInstance::flush_close() {
  const VokResult r = save_dirty_media();
  close();
  return r;
}

// A new asset counts as loaded and open with both parts dirty, and is saved at once, properties
// before media. If the properties fail, the media is not tried and both bits stay set. The memory
// is recounted whatever the outcome.
VokResult AssetInstance::init_new(uint32_t value) {
  rect_valid_ = false;
  VokResult r = ops()->init_new(asset_, value);
  if (r == VOK_OK) {
    loaded_ = open_ = true;
    dirty_ |= ASSET_DIRTY_MEDIA | ASSET_DIRTY_PROPS;
    r = save_dirty_props();
    if (r == VOK_OK) r = save_dirty_media();
  }
  recount_memory();
  return r;
}

// Asks the asset which parts changed, with the instance locked and its media open. Flags of 0
// still pass through mark_dirty, so the actors get their event even then.
VokResult AssetInstance::refresh() {
  lock();
  VokResult r = open();
  if (r == VOK_OK) {
    uint32_t flags = 0;
    r = ops()->get_change_flags(asset_, &flags);
    if (r == VOK_OK) mark_dirty(flags);
  }
  unlock();
  return r;
}

// Adds to the bits already set and clears none; the save functions and load do that. Every actor
// then gets event 22. The next link is read after the event returns, so an actor must not be freed
// while it handles this event.
void AssetInstance::mark_dirty(uint32_t bits) {
  dirty_ |= bits;
  reevaluate();
  if (bits & ASSET_DIRTY_MEDIA) recount_memory();
  for (AssetListener* l = listeners_; l; l = l->next) actor_event(l->actor, 22, nullptr);
}

// The actors' own results are ignored, so one that fails does not keep the others from being told.
VokResult AssetInstance::notify(uint32_t a, uint32_t b) {
  for (AssetListener* l = listeners_; l; l = l->next)
    reinterpret_cast<const VokSpriteActorOps*>(l->actor->ops)->asset_changed(l->actor, a, b);
  return VOK_OK;
}

VokResult AssetInstance::set_option(int on) {
  if (on)
    caps_ |= ASSET_CAP_MEDIA_LINK;
  else
    caps_ &= ~ASSET_CAP_MEDIA_LINK;
  return VOK_OK;
}

// ---- Calls on the asset ----

VokResult AssetInstance::natural_rect(int32_t* rect) {
  // The asset is asked until it answers once; after that the cached rectangle serves until attach
  // or init_new drops it. On failure the caller's four values are still overwritten with whatever
  // rect_ holds, so only the result tells whether they count.
  VokResult r = VOK_OK;
  if (!rect_valid_) {
    int32_t f[4] = {};  // top, left, bottom, right
    r = ops()->get_natural_rect(asset_, f);
    if (r == VOK_OK) {
      // Reorders to left, top, right, bottom: an answer of {10, 20, 110, 220} is kept as {20, 10,
      // 220, 110}.
      rect_[0] = low16(f[1]);
      rect_[1] = low16(f[0]);
      rect_[2] = low16(f[3]);
      rect_[3] = low16(f[2]);
      rect_valid_ = true;
    }
  }
  std::memcpy(rect, rect_, sizeof rect_);
  return r;
}

namespace {

using GetPropFn = VokResult (*)(VokInterface*, uint32_t, VokValue*);
using SetPropFn = VokResult (*)(VokInterface*, uint32_t, const VokValue*);
using CallFn = VokResult (*)(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*);

// Shared by assets and actors. The output is set on failure too, to the empty string, after
// releasing anything the component left in the value. On success the contents are moved into the
// output, not copied.
VokResult get_through(GetPropFn fn, VokInterface* self, uint32_t symbol, ExprValue* out) {
  VokValue v{};
  const VokResult r = fn(self, symbol, &v);
  if (r != VOK_OK) {
    vok_value_release(&v);
    ev_set_string(out, "");
    return r;
  }
  return vok_value_to_expr(&v, out, 1);
}

// Converts without taking, so the caller's value stays intact, and frees the converted copy
// whether or not the component accepted it.
VokResult set_through(SetPropFn fn, VokInterface* self, uint32_t symbol, ExprValue* value) {
  VokValue v{};
  VokResult r = vok_value_from_expr(value, &v, 0);
  if (r != VOK_OK) return r;
  r = fn(self, symbol, &v);
  vok_value_release(&v);
  return r;
}

// Element 0 stays empty (the callee itself); the converted arguments are
// released in reverse order.
VokResult call_through(CallFn fn, VokInterface* self, uint32_t symbol, uint32_t argc, ExprValue* args,
                       ExprValue* result) {
  // The trailing parentheses zero the array, so element 0 is empty without further work. Two
  // arguments make three elements, and the component is told the count is 3.
  auto* values = new (std::nothrow) VokValue[argc + 1]();
  if (!values) {
    ev_set_string(result, "");
    return VOK_E_NOMEMORY;
  }
  VokResult r = VOK_OK;
  uint32_t made = 0;
  for (; made < argc; ++made) {
    r = vok_value_from_expr(&args[made], &values[made + 1], 0);
    if (r != VOK_OK) break;
  }
  VokValue out{};
  if (r == VOK_OK) r = fn(self, symbol, argc + 1, values, &out);
  if (r == VOK_OK) r = vok_value_to_expr(&out, result, 1);
  // After a successful move the value is already {0, 0} and this does nothing; otherwise it frees
  // what the call left behind.
  vok_value_release(&out);
  // Skips the element whose conversion failed. With three arguments and a failure at made = 1, i
  // starts at 2 and elements 1 and 0 are released; with no failure it starts at 4 and releases 3
  // down to 0.
  for (uint32_t i = made < argc ? made + 1 : argc + 1; i-- > 0;) vok_value_release(&values[i]);
  delete[] values;
  if (r != VOK_OK) ev_set_string(result, "");
  return r;
}

const VokSpriteActorOps* actor_ops(VokInterface* actor) {
  return reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
}

}  // namespace

VokResult AssetInstance::get_prop(uint32_t symbol, ExprValue* out) {
  touch();
  return get_through(ops()->get_prop, asset_, symbol, out);
}

VokResult AssetInstance::set_prop(uint32_t symbol, ExprValue* value) {
  touch();
  return set_through(ops()->set_prop, asset_, symbol, value);
}

VokResult AssetInstance::call(uint32_t symbol, uint32_t argc, ExprValue* args, ExprValue* result) {
  touch();
  return call_through(ops()->call_function, asset_, symbol, argc, args, result);
}

// Load would return early while the flag is set. A successful read also clears the property dirty
// bit, so unsaved property changes are dropped. After a failed one the instance counts as not
// loaded.
VokResult AssetInstance::reload() {
  loaded_ = false;
  return load();
}

// The output is set even without an actor, so callers can use it whatever the result.
VokResult xasset_actor_get_prop(VokInterface* actor, uint32_t symbol, ExprValue* out) {
  if (!actor) {
    ev_set_string(out, "");
    return VOK_E_BADARG;
  }
  return get_through(actor_ops(actor)->get_prop, actor, symbol, out);
}

VokResult xasset_actor_set_prop(VokInterface* actor, uint32_t symbol, ExprValue* value) {
  if (!actor) return VOK_E_BADARG;
  return set_through(actor_ops(actor)->set_prop, actor, symbol, value);
}

VokResult xasset_actor_call(VokInterface* actor, uint32_t symbol, uint32_t argc, ExprValue* args,
                            ExprValue* result) {
  if (!actor) {
    ev_set_string(result, "");
    return VOK_E_BADARG;
  }
  return call_through(actor_ops(actor)->call_function, actor, symbol, argc, args, result);
}

// After success the lock stays held until stop gives it back, so each successful play needs one
// stop. A failed play unlocks here and must not be followed by one.
VokResult AssetInstance::play() {
  lock();
  VokResult r = VOK_OK;
  if (caps_ & ASSET_CAP_OPEN_BEFORE_PLAY) r = open();
  if (r == VOK_OK) r = ops()->play(asset_);
  if (r != VOK_OK) unlock();
  return r;
}

// Unlocks even when the asset's stop fails, as the counterpart of play's lock. Change bits are
// taken over only when a report was asked for.
VokResult AssetInstance::stop(uint32_t report) {
  uint32_t bits = 0;
  const VokResult r = ops()->stop(asset_, report, &bits);
  if (r == VOK_OK && report) mark_dirty(bits);
  unlock();
  return r;
}

VokResult AssetInstance::draw_thumbnail(VokInterface* gc, const int32_t* rect) {
  lock();
  VokResult r = VOK_OK;
  if (caps_ & ASSET_CAP_OPEN_BEFORE_THUMBNAIL) r = open();
  if (r == VOK_OK) {
    // The rectangle comes in as left, top, right, bottom, and the asset wants top first: {20, 10,
    // 220, 110} is passed as {10, 20, 110, 220}.
    const int32_t tlbr[4] = {rect[1], rect[0], rect[3], rect[2]};
    r = ops()->draw_thumbnail(asset_, gc, tlbr);
  }
  unlock();
  return r;
}

// ---- Sprite actors ----

VokResult AssetInstance::new_actor(VokInterface** out) {
  *out = nullptr;
  // This lock lasts as long as the actor and is given back by free_actor; only the failure paths
  // unlock here.
  lock();
  VokResult r = open();
  VokInterface* actor = nullptr;
  if (r == VOK_OK) r = ops()->new_sprite_actor(asset_, &actor);
  // Success without an actor is made an error, so no null actor gets into the list.
  if (r == VOK_OK && !actor) r = VOK_E_NOTAVAILABLE;
  if (r != VOK_OK) {
    unlock();
    return r;
  }
  // The list keeps the reference that came with the new actor. The caller's pointer adds none and
  // is good only until free_actor.
  auto* node = new (std::nothrow) AssetListener{listeners_, actor};
  if (!node) {
    vok_unk_release(actor);
    unlock();
    return VOK_E_NOMEMORY;
  }
  listeners_ = node;
  *out = actor;
  return VOK_OK;
}

// Answers 1 for an actor not in the list and leaves the lock alone, so a repeated call does not
// unlock twice. Walking the links themselves lets the first node be removed like any other.
int AssetInstance::free_actor(VokInterface* actor) {
  AssetListener** link = &listeners_;
  while (*link && (*link)->actor != actor) link = &(*link)->next;
  if (!*link) return 1;
  AssetListener* node = *link;
  *link = node->next;
  vok_unk_release(node->actor);
  delete node;
  unlock();
  return 0;
}

// Builds the event from the current mouse position, tick count and modifier keys. Without a mouse
// hook the position is 0, 0. The handled flag is cleared first and then set from a local, so it is
// defined even when the actor fails.
VokResult AssetInstance::actor_event(VokInterface* actor, uint32_t code, int32_t* handled, VokInterface* gc,
                                     uint32_t key) {
  if (handled) *handled = 0;
  SpriteEvent e{};
  e.code = code;
  int32_t x = 0, y = 0;
  if (g_hooks.mouse) g_hooks.mouse(&x, &y);
  e.y = y;
  e.x = x;
  e.ticks = win::GetTickCount();
  e.modifiers = xasset_modifiers();
  e.key = key;
  e.gc = gc;
  const SpritePlayState state = xasset_play_state();
  int32_t done = 0;
  const VokResult r =
      reinterpret_cast<const VokSpriteActorOps*>(actor->ops)->handle_event(actor, &e, &state, &done);
  if (handled) *handled = done;
  return r;
}

// ---- Persistence ----

VokResult AssetInstance::to_handle(bool media, win::HGLOBAL* handle, uint32_t* size) {
  *handle = win::HGLOBAL{};
  *size = 0;
  int32_t bytes = 0;
  VokResult r = media ? ops()->get_media_size(asset_, &bytes) : ops()->get_props_size(asset_, &bytes);
  // A size of 0 is success with a null handle, which the callers read as nothing to store.
  if (r != VOK_OK || bytes == 0) return r;
  // The first room when the asset can't tell its size: a size of 5000 gives 5000 bytes, while -1
  // gives 4096 for media and 1024 for properties.
  const uint32_t step = media ? 4096 : 1024;
  MemStream m;
  if ((r = m.make()) != VOK_OK) return r;
  // A size the asset knows gives the buffer its first room; -1 starts empty.
  if ((r = m.u()->set_buffer(m.setup, 0, 2, 0, 0, bytes > 0 ? uint32_t(bytes) : step)) != VOK_OK) return r;
  r = media ? ops()->save_media(asset_, m.stream) : ops()->save_props(asset_, m.stream);
  if (r != VOK_OK) return r;
  uint32_t h = 0, length = 0;
  // The length is what was really written, not the size asked for above. The block is the caller's
  // to free or hand on once the stream is gone.
  if ((r = m.u()->get_buffer(m.setup, &h, &length)) != VOK_OK) return r;
  *handle = win::handle_from<win::HGLOBAL>(h);
  *size = length;
  return VOK_OK;
}

// Takes the handle over in every case, so callers must not free it afterwards. An empty block is
// freed and counts as success without calling the asset. A failure before the stream has the block
// frees it here; after that it is left to the stream.
VokResult AssetInstance::from_handle(bool media, win::HGLOBAL handle, uint32_t size) {
  if (!handle || size == 0) {
    if (handle) mem_free(handle);
    return VOK_OK;
  }
  MemStream m;
  VokResult r = m.make();
  if (r == VOK_OK) r = m.u()->set_buffer(m.setup, 0, 0, handle.v, size, media ? 4096 : 1024);
  if (r != VOK_OK) {
    mem_free(handle);
    return r;
  }
  return media ? ops()->load_media(asset_, m.stream) : ops()->load_props(asset_, m.stream);
}

VokResult AssetInstance::props_to_handle(win::HGLOBAL* handle, uint32_t* size) {
  return to_handle(false, handle, size);
}
VokResult AssetInstance::props_from_handle(win::HGLOBAL handle, uint32_t size) {
  return from_handle(false, handle, size);
}
VokResult AssetInstance::media_to_handle(win::HGLOBAL* handle, uint32_t* size) {
  return to_handle(true, handle, size);
}
VokResult AssetInstance::media_from_handle(win::HGLOBAL handle, uint32_t size) {
  return from_handle(true, handle, size);
}

VokResult AssetInstance::load_media_from_stream(VokInterface* stream) {
  return ops()->load_media(asset_, stream);
}

// With nothing to save, this succeeds and leaves the icon's stored data as it was. The limit is
// tested on the full 32-bit size because the cast would hide an overrun: 70000 would become 4464.
// The block is freed here whether or not the store accepted it.
VokResult AssetInstance::save_props_to_icon(IconId icon, int16_t tag) {
  win::HGLOBAL h;
  uint32_t size = 0;
  VokResult r = props_to_handle(&h, &size);
  if (r != VOK_OK || !h) return r;
  if (size > ASSET_PROPS_MAX)
    r = ASSET_E_PROPS_TOO_LARGE;
  else
    r = xasset_store_error(nd_put_hand(icon, tag, h, uint16_t(size)));
  mem_free(h);
  return r;
}

// A length of 0 is success without a call to the asset's load. The block fetched here is passed on
// to props_from_handle, which takes it over.
VokResult AssetInstance::load_props_from_icon(IconId icon, int16_t tag) {
  const uint16_t size = nd_get_len(icon, tag);
  if (size == 0) return props_from_handle(win::HGLOBAL{}, 0);
  win::HGLOBAL h = nd_get_hand(icon, tag);
  if (!h) return VOK_E_NOMEMORY;
  return props_from_handle(h, size);
}

// The size is reported even on failure, as 0 when no block was made. Media of size 0 stores no
// record and still succeeds. The block is freed here only if the record manager refused it.
VokResult AssetInstance::save_media_record(RecordId id, uint32_t* size) {
  win::HGLOBAL h;
  uint32_t n = 0;
  VokResult r = media_to_handle(&h, &n);
  if (size) *size = n;
  if (r != VOK_OK || !h) return r;
  // The record manager takes the block over when it stores it.
  const int e = rm_put_record(id, ASSET_MEDIA_RECORD_TYPE, h, n);
  if (e != 0) {
    mem_free(h);
    return xasset_store_error(e);
  }
  rm_release_record(id, 0);
  return VOK_OK;
}

VokResult AssetInstance::load_media_record(RecordId id) {
  if (!rm_get_record(id)) return xasset_store_error(rm_last_error());
  // The size is read before the block is taken out of the record, and the block then goes to
  // media_from_handle, which takes it over.
  const uint32_t size = rm_record_size(id, 1);
  win::HGLOBAL h = rm_take_record(id);
  if (!h) return xasset_store_error(rm_last_error());
  return media_from_handle(h, size);
}
