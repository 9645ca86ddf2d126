// A recording asset object and sprite actor for the host's asset tests: the
// asset keeps its properties and media as byte strings, reports what the
// test sets, and logs every call by name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/events.h"
#include "host/vokasset.h"
#include "host/vokgc.h"
#include "host/vokmstrm.h"
#include "host/vokpersist.h"
#include "host/xasset.h"
#include "win/gdi.h"

namespace asset_test {

// The component opens the streams it is given.
inline VokResult stream_write(VokInterface* s, const std::string& bytes) {
  // The count goes no further than this function. Callers see only the result of open or of write.
  uint32_t done = 0;
  // Any result other than zero from open ends the call here, so nothing is written to a stream
  // that did not open.
  if (VokResult r = reinterpret_cast<const VokByteStreamOps*>(s->ops)->open(s, 2, 0)) return r;
  return reinterpret_cast<const VokByteStreamOps*>(s->ops)->write(s, bytes.data(), uint32_t(bytes.size()),
                                                                  &done);
}
// Reads pieces of up to 256 bytes until a read gives a result other than VOK_OK or a count of
// zero. A stream that does not open yields the text "(not opened)" rather than an error, so the
// load functions below store that text and still answer VOK_OK.
inline std::string stream_read_all(VokInterface* s) {
  std::string out;
  char buf[256];
  if (reinterpret_cast<const VokByteStreamOps*>(s->ops)->open(s, 0, 0) != VOK_OK) return "(not opened)";
  for (;;) {
    uint32_t done = 0;
    const VokResult r = reinterpret_cast<const VokByteStreamOps*>(s->ops)->read(s, buf, sizeof buf, &done);
    // Appending comes before the result is looked at, so a last piece that arrives together with
    // an end result is kept. Because done is zeroed in each round, a read that leaves it alone
    // adds nothing and ends the loop.
    out.append(buf, done);
    if (r != VOK_OK || done == 0) break;
  }
  return out;
}

// The operations are static functions that find their actor by casting the interface pointer, so
// face must stay the first member. The count starts at 1 for the creator, and release deletes the
// actor at zero, so a counted actor has to come from new.
struct FakeActor {
  VokInterface face;
  uint32_t refs = 1;
  std::vector<SpriteEvent> events;
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  // Written to the handled output of every event, so a test chooses whether the actor claims
  // events.
  int32_t handle_answer = 0;
  int hit_tests = 0;
  int draws = 0;
  // While this is false, draw only counts. The constructor turns it on when the default fill is
  // not 0, so black, which is COLORREF 0, cannot be had through the default.
  bool fills = false;
  win::COLORREF fill = 0;
  // Copied when the actor is made: changing default_caps() later affects new actors only, and a
  // test can change this one by itself.
  SpriteCaps caps_answer = default_caps();
  // A component that keeps the host's callbacks for later, counted.
  VokInterface* kept_notifier = nullptr;
  // Holds one reference, taken in set_viewer while keeps_callbacks() is on and given back by the
  // destructor.
  VokInterface* kept_viewer = nullptr;
  // One flag shared by all actors. It keeps its value until it is set again, so a test that turns
  // it on also affects actors made later in the same process.
  static bool& keeps_callbacks() {
    static bool keeps = false;
    return keeps;
  }
  // Takes the new reference before giving back the old one, so keeping the same interface twice
  // cannot drop its count to zero in between. A null i just empties the slot.
  static void keep(VokInterface** slot, VokInterface* i) {
    if (i) reinterpret_cast<const VokUnknownOps*>(i->ops)->add_ref(i);
    if (*slot) reinterpret_cast<const VokUnknownOps*>((*slot)->ops)->release(*slot);
    *slot = i;
  }
  // Passing null gives back whatever the slots still hold, so an actor that has gone leaves no
  // count raised on the host's callbacks.
  ~FakeActor() {
    keep(&kept_notifier, nullptr);
    keep(&kept_viewer, nullptr);
  }
  // The caps new actors answer.
  static SpriteCaps& default_caps() {
    static SpriteCaps c{0x46, 0, 0, 0};
    return c;
  }
  // Valid for a pointer to the actor's own face only. A pointer to persist.face must go through
  // owner() instead.
  static FakeActor* of(VokInterface* i) { return reinterpret_cast<FakeActor*>(i); }
  // IVokPersist over the actor's own data.
  struct Persist {
    VokInterface face;
    // Needed because the persist face lies inside the actor and not at its start. It holds the
    // address of this very actor, so a copied actor would lead back to the first one.
    FakeActor* owner;
  } persist{{nullptr}, this};
  // p_size reports its length, p_save writes it and p_load replaces it.
  std::string data;
  static FakeActor* owner(VokInterface* p) { return reinterpret_cast<Persist*>(p)->owner; }
  // Both faces answer through the actor's own query, so they offer the same interfaces and share
  // one count.
  static VokResult p_query(VokInterface* p, const VokIID* iid, VokInterface** out) {
    return query(&owner(p)->face, iid, out);
  }
  static uint32_t p_add_ref(VokInterface* p) { return add_ref(&owner(p)->face); }
  // Can delete the actor: the persist face has no count of its own, and the last reference may be
  // given back through it.
  static uint32_t p_release(VokInterface* p) { return release(&owner(p)->face); }
  static VokResult p_size(VokInterface* p, int32_t* n) {
    *n = int32_t(owner(p)->data.size());
    return VOK_OK;
  }
  static VokResult p_save(VokInterface* p, VokInterface* s) { return stream_write(s, owner(p)->data); }
  // Replaces the old data entirely and answers VOK_OK whatever the stream did.
  static VokResult p_load(VokInterface* p, VokInterface* s) {
    owner(p)->data = stream_read_all(s);
    return VOK_OK;
  }
  static const VokPersistOps* persist_table() {
    // Filled by position, so the entries must follow the order of VokPersistOps.
    static const VokPersistOps t = {{p_query, p_add_ref, p_release}, p_size, p_save, p_load};
    return &t;
  }
  static VokResult query(VokInterface* i, const VokIID* iid, VokInterface** out) {
    *out = nullptr;
    // Only IVokPersist is offered. Any other id, even that of IVokUnknown, gets VOK_E_NOIFACE and
    // a null pointer.
    if (std::memcmp(iid, &IID_IVokPersist, sizeof *iid) != 0) return VOK_E_NOIFACE;
    *out = &of(i)->persist.face;
    // The caller now owns one reference on the actor, to be given back through either face.
    add_ref(i);
    return VOK_OK;
  }
  static uint32_t add_ref(VokInterface* i) { return ++of(i)->refs; }
  static uint32_t release(VokInterface* i) {
    // The count is copied first, since the actor's memory may be gone by the time it is returned.
    const uint32_t left = --of(i)->refs;
    if (left == 0) delete of(i);
    return left;
  }
  static VokResult none(VokInterface*) { return VOK_OK; }
  static VokResult set_viewer(VokInterface* i, VokInterface* cb) {
    // The new viewer replaces the kept one. With the flag off, the interface is ignored and no
    // reference is taken.
    if (keeps_callbacks()) keep(&of(i)->kept_viewer, cb);
    return VOK_OK;
  }
  // Records the two arguments as a pair, in the order of the calls.
  static VokResult changed(VokInterface* i, uint32_t a, uint32_t b) {
    of(i)->changes.emplace_back(a, b);
    return VOK_OK;
  }
  static VokResult caps(VokInterface* i, SpriteCaps* out) {
    *out = of(i)->caps_answer;
    return VOK_OK;
  }
  static VokResult update(VokInterface* i, const SpriteDrawInfo*, VokInterface* notifier) {
    // A null notifier is passed over here, so an update without one leaves the notifier kept
    // earlier in place.
    if (keeps_callbacks() && notifier) keep(&of(i)->kept_notifier, notifier);
    return VOK_OK;
  }
  static VokResult hit(VokInterface* i, const SpriteDrawInfo*, const VokPoint*, int32_t* h) {
    // Every point counts as a hit, so what a test learns from here is how often the host asked.
    of(i)->hit_tests++;
    *h = 1;
    return VOK_OK;
  }
  // Draws its rectangle in the fill colour through the context's device
  // context, and counts the draws.
  static VokResult draw(VokInterface* i, const SpriteDrawInfo* d, const SpritePlayState*, VokInterface* gc) {
    // Counted before the early return, so draws also rises for actors that paint nothing and for
    // calls without a context.
    of(i)->draws++;
    if (!of(i)->fills || !gc) return VOK_OK;
    VokGcSurface surface{};
    reinterpret_cast<const VokGcDrawOps*>(gc->ops)->get_surface(gc, &surface);
    // The first word of the surface carries the device context as a 32-bit handle value, which
    // handle_from turns back into an HDC.
    const win::HDC dc = win::handle_from<win::HDC>(uint32_t(surface.word[0]));
    // The sprite's rectangle is ordered top, left, bottom, right, but RECT wants left, top, right,
    // bottom, so the indexes are swapped in pairs. For example {10, 20, 40, 60} becomes left 20,
    // top 10, right 60, bottom 40.
    const win::RECT r{d->rect[1], d->rect[0], d->rect[3], d->rect[2]};
    win::HBRUSH brush = win::CreateSolidBrush(of(i)->fill);
    win::FillRect(dc, &r, brush);
    // The brush belongs to this call. Without this, each draw would leave one more GDI object
    // behind.
    win::DeleteObject(brush);
    return VOK_OK;
  }
  static VokResult event(VokInterface* i, const SpriteEvent* e, const SpritePlayState*, int32_t* handled) {
    // The event is copied, so the record outlasts the caller's structure.
    of(i)->events.push_back(*e);
    *handled = of(i)->handle_answer;
    return VOK_OK;
  }
  // Properties and methods: symbol 1 is not handled; others answer the
  // symbol times 10 and keep what is set.
  std::vector<std::pair<uint32_t, VokValue>> sets;
  uint32_t last_call_count = 0;
  static VokResult get_prop(VokInterface*, uint32_t symbol, VokValue* out) {
    if (symbol == 1) return static_cast<VokResult>(0x800407d5u);
    *out = VokValue{VOK_KIND_INTEGER, symbol * 10};
    return VOK_OK;
  }
  static VokResult set_prop(VokInterface* i, uint32_t symbol, const VokValue* v) {
    if (symbol == 1) return static_cast<VokResult>(0x800407d5u);
    // Kept for the test to look at, but not fed back to get_prop: after symbol 5 is set to 7,
    // asking for symbol 5 still gives 50.
    of(i)->sets.emplace_back(symbol, *v);
    return VOK_OK;
  }
  // With a count of 1 the result is the integer 1. With more, args[1] is returned if it is an
  // integer, so a 7 comes back as 7, and a value of another kind gives 99.
  static VokResult call_function(VokInterface* i, uint32_t, uint32_t count, VokValue* args, VokValue* out) {
    of(i)->last_call_count = count;
    // The first argument has to be of kind VOK_KIND_NONE. It is read whatever count says, so args
    // must point to at least one value, and the count has already been recorded when this refuses.
    if (args[0].kind != VOK_KIND_NONE) return VOK_E_BADARG;
    *out = count > 1 ? args[1] : VokValue{VOK_KIND_INTEGER, count};
    if (count > 1 && args[1].kind != VOK_KIND_INTEGER) *out = VokValue{VOK_KIND_INTEGER, 99};
    return VOK_OK;
  }
  static const VokSpriteActorOps* table() {
    // Filled by position: the three common operations first, then the actor's own in the order of
    // VokSpriteActorOps.
    static const VokSpriteActorOps t = {{query, add_ref, release},
                                        get_prop,
                                        set_prop,
                                        call_function,
                                        set_viewer,
                                        changed,
                                        caps,
                                        update,
                                        hit,
                                        draw,
                                        event};
    return &t;
  }
  // What new actors draw with: none, or a fill colour.
  static win::COLORREF& default_fill() {
    // Zero stands for no drawing. Actors copy this when they are made, so a test sets it before
    // the host asks for one.
    static win::COLORREF c = 0;
    return c;
  }
  // Neither face can be called until its table is set here.
  FakeActor() {
    face.ops = reinterpret_cast<const VokOp*>(table());
    persist.face.ops = reinterpret_cast<const VokOp*>(persist_table());
    fill = default_fill();
    fills = fill != 0;
  }
};

struct FakeAsset;
// The asset's IVokPersist: its data saved with the engine's state.
struct FakePersist {
  // Must stay first, because persist_owner casts a pointer to it back to the whole structure.
  VokInterface face;
  FakeAsset* owner;
};

// The asset's IVokEventTarget, when it sends events as a sprite source.
struct FakeEventFace {
  // Must stay first, for the cast in events_owner.
  VokInterface face;
  FakeAsset* owner;
};

// Tests set the answer fields and read the records directly, while the host goes through face. The
// persist and events faces live inside the asset and share its count, so a reference held on any
// of the three keeps the whole asset alive.
struct FakeAsset {
  VokInterface face;
  uint32_t refs = 1;
  FakePersist persist{};
  FakeEventFace events{};
  // While false, query refuses IVokEventTarget and the events face is never handed out.
  bool sends_events = false;
  std::string sprite_event_table;
  std::vector<std::pair<uint32_t, uint32_t>> replies;  // event name, reference
  std::string saved_state;                             // what its persist Save writes
  std::string restored_state;                          // what its persist Load read
  bool no_persist = false;
  // Filled by note() in call order. Queries, reference counting, the size and memory questions,
  // the change flags and the reserved entries leave no line.
  std::vector<std::string> log;
  std::string props, media;
  int32_t props_size = -1;  // what GetPropsSize answers; -2: the props' length
  // The default of -2 answers the length of media, so five bytes give 5. Any other number is
  // answered as it stands, which lets a test report a size that differs from the data.
  int32_t media_size = -2;
  int32_t media_memory = 0;
  // Answered by both op_change_flags and stop. Neither clears it, so the test resets it.
  uint32_t change_flags = 0;
  int32_t rect[4] = {0, 0, 40, 60};  // top, left, bottom, right
  // Returned after the rectangle has been copied, so the caller's array is filled even when this
  // is a failure.
  VokResult rect_answer = VOK_OK;
  VokResult set_callback_answer = VOK_OK;
  VokInterface* callback = nullptr;  // counted
  // Not counted: the one reference belongs to whoever asked for the actor, so this may be used
  // only while somebody still holds it.
  FakeActor* last_actor = nullptr;
  uint32_t last_call_count = 0;
  // Starts with values that a test can tell from what a call leaves. Each call overwrites it with
  // args[0].
  VokValue last_call_first{1, 1};

  static FakeAsset* of(VokInterface* i) { return reinterpret_cast<FakeAsset*>(i); }
  static void note(VokInterface* i, const char* what) { of(i)->log.push_back(what); }
  static VokResult query(VokInterface* i, const VokIID* iid, VokInterface** out);
  static uint32_t add_ref(VokInterface* i) { return ++of(i)->refs; }
  static uint32_t release(VokInterface* i);
  uint32_t unhandled_symbol = 0;  // a property it answers 0x800407d5 for
  std::vector<uint32_t> set_symbols;
  static VokResult get_prop(VokInterface* i, uint32_t symbol, VokValue* out) {
    note(i, "GetProp");
    // The first test keeps the default of 0 from matching symbol 0, which therefore answers the
    // integer 0.
    if (symbol && symbol == of(i)->unhandled_symbol) return static_cast<VokResult>(0x800407d5u);
    *out = VokValue{VOK_KIND_INTEGER, symbol * 10};
    return VOK_OK;
  }
  static VokResult set_prop(VokInterface* i, uint32_t symbol, const VokValue*) {
    note(i, "SetProp");
    // Recorded before the refusal below, so symbols that are not handled appear here too. The
    // value itself is not kept.
    of(i)->set_symbols.push_back(symbol);
    if (symbol && symbol == of(i)->unhandled_symbol) return static_cast<VokResult>(0x800407d5u);
    return VOK_OK;
  }
  static VokResult call_function(VokInterface* i, uint32_t, uint32_t count, VokValue* args,
                                 VokValue* result) {
    note(i, "CallFunction");
    of(i)->last_call_count = count;
    // Read whatever count says, so the caller must pass at least one argument.
    of(i)->last_call_first = args[0];
    *result = VokValue{VOK_KIND_INTEGER, count};
    return VOK_OK;
  }
  static VokResult set_callback(VokInterface* i, VokInterface* cb) {
    note(i, "SetCallback");
    // A refused call is still logged, but it takes no reference and leaves the earlier callback in
    // place.
    if (of(i)->set_callback_answer != VOK_OK) return of(i)->set_callback_answer;
    if (of(i)->callback)
      reinterpret_cast<const VokUnknownOps*>(of(i)->callback->ops)->release(of(i)->callback);
    of(i)->callback = cb;
    // The asset holds one reference until another callback is set or the asset is released for the
    // last time. Null is accepted and leaves no callback.
    if (cb) reinterpret_cast<const VokUnknownOps*>(cb->ops)->add_ref(cb);
    return VOK_OK;
  }
  // Watched slots' changes: the slot and the new value's kind and data.
  struct SlotChange {
    uint32_t slot, kind, data;
  };
  std::vector<SlotChange> slot_changes;
  static VokResult notify(VokInterface* i, uint32_t code, void* data) {
    note(i, "Notify");
    // Other codes, and a slot change without data, leave only their line in the log.
    if (code == VOK_NOTIFY_SLOT_CHANGED && data) {
      const auto* c = static_cast<const VokSlotChange*>(data);
      // Kind and data are copied out of the value, so the record does not depend on the caller's
      // pointers afterwards.
      of(i)->slot_changes.push_back({c->slot, c->value->kind, c->value->data});
    }
    return VOK_OK;
  }
  static VokResult natural_rect(VokInterface* i, int32_t* r) {
    note(i, "GetNaturalRect");
    // Copies four 32-bit numbers, so r must have room for all of them.
    std::memcpy(r, of(i)->rect, sizeof of(i)->rect);
    return of(i)->rect_answer;
  }
  static VokResult init_new(VokInterface* i, uint32_t) {
    note(i, "InitNew");
    return VOK_OK;
  }
  static VokResult save_media(VokInterface* i, VokInterface* s) {
    note(i, "SaveMedia");
    return stream_write(s, of(i)->media);
  }
  static VokResult load_media(VokInterface* i, VokInterface* s) {
    note(i, "LoadMedia");
    // Replaces media, so a default media size answered after a load is that of the loaded bytes.
    of(i)->media = stream_read_all(s);
    return VOK_OK;
  }
  static VokResult free_media(VokInterface* i) {
    // The media stay as they are, so a test can still read them after the host has freed them.
    note(i, "FreeMedia");
    return VOK_OK;
  }
  static VokResult media_memory_of(VokInterface* i, int32_t* n) {
    *n = of(i)->media_memory;
    return VOK_OK;
  }
  static VokResult op_media_size(VokInterface* i, int32_t* n) {
    *n = of(i)->media_size == -2 ? int32_t(of(i)->media.size()) : of(i)->media_size;
    return VOK_OK;
  }
  static VokResult save_props(VokInterface* i, VokInterface* s) {
    note(i, "SaveProps");
    return stream_write(s, of(i)->props);
  }
  static VokResult load_props(VokInterface* i, VokInterface* s) {
    note(i, "LoadProps");
    of(i)->props = stream_read_all(s);
    return VOK_OK;
  }
  static VokResult free_props(VokInterface* i) {
    // As with the media, only the call is noted and props keeps its bytes.
    note(i, "FreeProps");
    return VOK_OK;
  }
  // Fills two places in the table, before op_props_size and after stop.
  static VokResult reserved(VokInterface*) { return VOK_E_NOTIMPL; }
  static VokResult op_props_size(VokInterface* i, int32_t* n) {
    *n = of(i)->props_size == -2 ? int32_t(of(i)->props.size()) : of(i)->props_size;
    return VOK_OK;
  }
  static VokResult new_actor(VokInterface* i, VokInterface** out) {
    note(i, "NewSpriteActor");
    // The actor starts with a count of 1, which passes to the caller, so no reference is added
    // here.
    of(i)->last_actor = new FakeActor;
    *out = &of(i)->last_actor->face;
    return VOK_OK;
  }
  static VokResult op_change_flags(VokInterface* i, uint32_t* f) {
    *f = of(i)->change_flags;
    return VOK_OK;
  }
  static VokResult play(VokInterface* i) {
    note(i, "Play");
    return VOK_OK;
  }
  static VokResult stop(VokInterface* i, uint32_t, uint32_t* f) {
    note(i, "Stop");
    *f = of(i)->change_flags;
    return VOK_OK;
  }
  static VokResult thumbnail(VokInterface* i, VokInterface*, const int32_t*) {
    note(i, "DrawThumbnail");
    return VOK_OK;
  }
  static const VokAssetOps* table() {
    // Filled by position, so an entry may not be moved or left out without shifting the ones after
    // it.
    static const VokAssetOps t = {{query, add_ref, release},
                                  get_prop,
                                  set_prop,
                                  call_function,
                                  set_callback,
                                  notify,
                                  natural_rect,
                                  init_new,
                                  save_media,
                                  load_media,
                                  free_media,
                                  media_memory_of,
                                  op_media_size,
                                  save_props,
                                  load_props,
                                  free_props,
                                  reserved,
                                  op_props_size,
                                  new_actor,
                                  op_change_flags,
                                  play,
                                  stop,
                                  reserved,
                                  thumbnail};
    return &t;
  }
  FakeAsset();
  // Counts the lines equal to the whole name: after Play, Stop, Play, count("Play") is 2.
  int count(const std::string& what) const {
    int n = 0;
    for (const auto& s : log) n += s == what;
    return n;
  }
};

// The callback is given back here and not in a destructor, so an asset deleted in any other way
// would keep its reference on it.
inline uint32_t FakeAsset::release(VokInterface* i) {
  const uint32_t left = --of(i)->refs;
  if (left == 0) {
    if (of(i)->callback)
      reinterpret_cast<const VokUnknownOps*>(of(i)->callback->ops)->release(of(i)->callback);
    delete of(i);
  }
  return left;
}

// Goes through the stored pointer, since the persist face is not at the start of the asset.
inline FakeAsset* persist_owner(VokInterface* i) {
  return reinterpret_cast<FakePersist*>(i)->owner;
}
// Passes the asset's main face on, because query casts what it gets to FakeAsset and may hand that
// same pointer out.
inline VokResult persist_query(VokInterface* i, const VokIID* iid, VokInterface** out) {
  return FakeAsset::query(&persist_owner(i)->face, iid, out);
}
inline uint32_t persist_add_ref(VokInterface* i) {
  return FakeAsset::add_ref(&persist_owner(i)->face);
}
// Can be the release that deletes the asset, and this face with it.
inline uint32_t persist_release(VokInterface* i) {
  return FakeAsset::release(&persist_owner(i)->face);
}
inline VokResult persist_size(VokInterface* i, int32_t* n) {
  *n = int32_t(persist_owner(i)->saved_state.size());
  return VOK_OK;
}
inline VokResult persist_save(VokInterface* i, VokInterface* s) {
  return stream_write(s, persist_owner(i)->saved_state);
}
// Kept apart from saved_state, so a save after a load still writes what the test put there.
inline VokResult persist_load(VokInterface* i, VokInterface* s) {
  persist_owner(i)->restored_state = stream_read_all(s);
  return VOK_OK;
}
inline const VokPersistOps* persist_table() {
  static const VokPersistOps t = {
      {persist_query, persist_add_ref, persist_release}, persist_size, persist_save, persist_load};
  return &t;
}

inline FakeAsset* events_owner(VokInterface* i) {
  return reinterpret_cast<FakeEventFace*>(i)->owner;
}
inline VokResult events_query(VokInterface* i, const VokIID* iid, VokInterface** out) {
  return FakeAsset::query(&events_owner(i)->face, iid, out);
}
inline uint32_t events_add_ref(VokInterface* i) {
  return FakeAsset::add_ref(&events_owner(i)->face);
}
inline uint32_t events_release(VokInterface* i) {
  return FakeAsset::release(&events_owner(i)->face);
}
inline VokResult events_class_table(VokInterface*, char*, uint32_t) {
  return VOK_E_NOTIMPL;
}
inline VokResult events_sprite_table(VokInterface* i, char* buffer, uint32_t size) {
  const std::string& t = events_owner(i)->sprite_event_table;
  // Copies the smaller of the two sizes and adds no terminator: a six-byte table and a buffer of
  // four give the first four bytes. With a larger buffer the rest is left as it was.
  std::memcpy(buffer, t.data(), std::min<size_t>(t.size(), size));
  return VOK_OK;
}
inline VokResult events_source_name(VokInterface*, char* buffer, uint32_t size) {
  // snprintf cuts the name to fit and ends it with a zero, so a size of 3 gives "Bo".
  std::snprintf(buffer, size, "Box");
  return VOK_OK;
}
inline VokResult events_reply(VokInterface* i, uint32_t name, VokValue*, uint32_t reference) {
  // Keeps the event name and the reference for the test. The value is ignored.
  events_owner(i)->replies.emplace_back(name, reference);
  return VOK_OK;
}
inline const VokEventTargetOps* events_table() {
  static const VokEventTargetOps t = {{events_query, events_add_ref, events_release},
                                      events_class_table,
                                      events_sprite_table,
                                      events_source_name,
                                      events_reply};
  return &t;
}

// Sets the three tables and both owner pointers. The owners hold this asset's address, so an asset
// must stay where it was made and not be copied.
inline FakeAsset::FakeAsset() {
  face.ops = reinterpret_cast<const VokOp*>(table());
  persist.face.ops = reinterpret_cast<const VokOp*>(persist_table());
  persist.owner = this;
  events.face.ops = reinterpret_cast<const VokOp*>(events_table());
  events.owner = this;
}

// IVokPersist (unless the test takes it away), and the asset itself for
// any other interface.
inline VokResult FakeAsset::query(VokInterface* i, const VokIID* iid, VokInterface** out) {
  // The pointer i must be the asset's main face, which is why the other two faces forward with it.
  // Both refusals return before add_ref, so a failed query leaves the count alone.
  if (std::memcmp(iid, &IID_IVokEventTarget, sizeof *iid) == 0) {
    if (!of(i)->sends_events) {
      *out = nullptr;
      return VOK_E_NOIFACE;
    }
    *out = &of(i)->events.face;
  } else if (std::memcmp(iid, &IID_IVokPersist, sizeof *iid) == 0) {
    if (of(i)->no_persist) {
      *out = nullptr;
      return VOK_E_NOIFACE;
    }
    *out = &of(i)->persist.face;
  } else {
    *out = i;
  }
  // One count serves all three faces, so the reference goes to the asset whichever pointer was
  // handed out.
  add_ref(i);
  return VOK_OK;
}

}  // namespace asset_test
