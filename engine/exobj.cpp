// Engine display objects: the engine tail on display objects of the
// presentation window's list, layer order, lookup, erasing, hit testing,
// stamps, and the conversions around storing the list.
#include "engine/exobj.h"

#include <cstring>
#include <vector>

#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exmovie.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "fileops/cldisp.h"
#include "fileops/cllink.h"
#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"

namespace {

// Keeps the engine's objects on the presentation window's display list. Each is a display record
// with an EngineObjectTail at its end; ex_object_wrapper is its handler and passes messages on to
// the inner handler kept in the tail. The list runs from bottom to top, and pointers into it hold
// only while it is locked. The lookups that answer an object leave the list locked until
// ex_unlock_objects; a null answer leaves no lock. Work that can change the list therefore gathers
// ids first and finds each object again. Storing replaces handler addresses by kind indexes, and
// loading puts them back.
DisplayMessageFn g_kinds[EXO_KIND_COUNT] = {dobj_default_message, dobj_default_message, dobj_default_message,
                                            dobj_default_message, dobj_default_message, dobj_default_message,
                                            dobj_default_message, dobj_default_message, dobj_default_message,
                                            dobj_default_message, dobj_default_message};

DisplayList* list() {
  return scr_list();
}

// The kind-table index of an inner handler (0 when not in the table).
uint32_t kind_index(DisplayMessageFn fn) {
  // The lowest index wins when kinds share a handler: while the table holds only the default, each
  // handler comes out as 0.
  for (uint32_t k = 0; k < EXO_KIND_COUNT; ++k)
    if (g_kinds[k] == fn) return k;
  return 0;
}

// Makes the list on first use. Each true answer needs one dml_unlock; false leaves nothing to
// unlock.
bool lock() {
  DisplayList* l = list();
  if (!l->memory && !dml_create(l)) return false;
  return dml_lock(l) != nullptr;
}

// The classes 2, 4 and 8 are the flag bits themselves, the layers the
// screen draws by.
int drawing_class(const DisplayObject* o) {
  return o->flags & EXO_CLASS_MASK;
}
// The old class bits are cleared first because classes are bits: adding 8 to an object of class 4
// would leave 12, which is both.
uint16_t with_class(uint16_t flags, int dclass) {
  return static_cast<uint16_t>((flags & ~EXO_CLASS_MASK) | (dclass & EXO_CLASS_MASK));
}

// The length test keeps tail_of from reaching into the head of an object too short for a tail.
// EXO_NOT_ENGINE rules an object out even when handler and length fit.
bool engine_object(const DisplayObject* o) {
  return o->message == ex_object_wrapper && o->length >= sizeof(DisplayObject) + sizeof(EngineObjectTail) &&
         !(o->flags & EXO_NOT_ENGINE);
}

// The place follows from the length alone, whatever the size of the kind's own record: with a
// length of 240 and a tail of 40 bytes, it would start at byte 200. The caller must know that the
// object has a tail.
EngineObjectTail* tail_of(DisplayObject* o) {
  return reinterpret_cast<EngineObjectTail*>(reinterpret_cast<uint8_t*>(o) + o->length -
                                             sizeof(EngineObjectTail));
}

int32_t send(DisplayObject* o, int32_t code) {
  return dobj_send(o, code, nullptr);
}

// The id of the object in front of which a new object of the layer goes:
// the first of the trailing run of engine objects whose layer exceeds it.
uint32_t insert_before_id(int32_t layer) {
  // Answer 0 means that nothing has to lie above the new object, so it is appended on top.
  if (layer == EXO_LAYER_TOP) return 0;
  uint32_t before = 0;
  for (DisplayObject* o = dml_last(list()); o; o = dml_prev(o)) {
    if (!engine_object(o) || drawing_class(o) == 0) break;
    // An equal layer ends the walk, so a new object lies above its equals. With layers 1, 3, 5
    // from the bottom, a new 3 remembers the 5, stops at the old 3 and goes between them.
    if (tail_of(o)->layer <= layer) break;
    before = o->id;
  }
  return before;
}

// Ids of the engine objects that match, bottom to top.
template <typename Pred>
std::vector<uint32_t> matching(Pred pred) {
  // Ids are collected, not pointers, because the list is unlocked again before the caller uses
  // them. A list that cannot be locked looks like one without a match.
  std::vector<uint32_t> ids;
  if (!lock()) return ids;
  for (DisplayObject* o = dml_first(list()); o; o = dml_next(o))
    if (engine_object(o) && pred(o, tail_of(o))) ids.push_back(uint32_t{o->id});
  dml_unlock(list());
  return ids;
}

// Erases the objects, then purges the list once. The objects go at once,
// and their own update lists with them: the screen keeps the areas they
// covered, so that what lay beneath is drawn again.
void erase_ids(const std::vector<uint32_t>& ids) {
  if (ids.empty() || !lock()) return;
  struct Area {
    win::RECT rect;
    int layer;
  };
  std::vector<Area> areas;
  for (uint32_t id : ids) {
    DisplayObject* o = dml_find(list(), id);
    // Erasing an earlier object may have taken this one too, so an id that is gone or already
    // marked is passed over.
    if (!o || (o->flags & DOBJ_ERASED)) continue;
    send(o, DM_ERASE);
    // The erase may have run code that moved the list's block.
    if (!(o = dml_find(list(), id))) continue;
    // Bounds and class are noted now, since the purge below takes the object's bytes away.
    const ObjRect b = o->bounds;
    const win::RECT bounds = obj_rect_get(b);
    areas.push_back({dobj_invalid_area(o, &bounds), o->flags & EXO_CLASS_MASK});
  }
  dml_unlock(list());
  dobj_purge_list(list(), 1);
  // Invalidated only after the purge, when the erased objects are off the list. Each area goes to
  // the drawing layer its object was on.
  for (const Area& a : areas) scr_invalidate_rect(&a.rect, a.layer);
}

void erase_id(uint32_t id) {
  erase_ids({id});
}

}  // namespace

DisplayMessageFn ex_object_kind_handler(uint32_t kind) {
  // The answer is never null, so it can be called without a test; an unknown kind gets the default
  // handler.
  return kind < EXO_KIND_COUNT && g_kinds[kind] ? g_kinds[kind] : dobj_default_message;
}

void ex_set_object_kind_handler(uint32_t kind, DisplayMessageFn handler) {
  // Null puts the default back. Objects already on the list keep the handler copied into their
  // tail, so a kind's handler has to be installed before its objects are added or loaded.
  if (kind < EXO_KIND_COUNT) g_kinds[kind] = handler ? handler : dobj_default_message;
}

int32_t ex_object_wrapper(DisplayObject* object, int32_t code, DisplayMessageArgs* args) {
  EngineObjectTail* tail = tail_of(object);
  const DisplayMessageFn inner = tail->owner.kind_message ? tail->owner.kind_message : dobj_default_message;
  if (inner == dobj_default_message) return inner(object, code, args);
  // The motion timer is switched before the inner handler hears of the pause or resume.
  if (code == DM_PAUSE_RESUME && args) ex_pause_motion_timer(tail, args->selector == 0);
  // On DM_REMOVE the inner handler still finds the motion data in place; it is dropped only
  // afterwards. The inner answer is passed on unchanged.
  const int32_t answer = inner(object, code, args);
  if (code == DM_REMOVE) exm_object_removed(tail);  // the motion curves go with the object
  return answer;
}

int ex_is_engine_object(const DisplayObject* object) {
  return object && engine_object(object) ? 1 : 0;
}

EngineObjectTail* ex_object_tail(DisplayObject* object) {
  return object && engine_object(object) ? tail_of(object) : nullptr;
}

EngineObjectTail* ex_removed_object_tail(DisplayObject* object) {
  // Unlike ex_object_tail, this does not look at EXO_NOT_ENGINE, so an object that carries the
  // mark still gives its tail.
  const bool tailed = object && object->message == ex_object_wrapper &&
                      object->length >= sizeof(DisplayObject) + sizeof(EngineObjectTail);
  return tailed ? tail_of(object) : nullptr;
}

DisplayObject* ex_find_object(uint32_t icon, int object) {
  // No list yet holds no object: looking one up makes none.
  if (!icon || !list()->memory || !lock()) return nullptr;
  for (DisplayObject* o = dml_first(list()); o; o = dml_next(o)) {
    if (!engine_object(o)) continue;
    const EngineObjectTail* t = tail_of(o);
    // The walk starts at the bottom, so the lowest match is answered. Objects marked erased but
    // not yet purged are found too.
    if (t->owner.icon == icon && t->owner.number == object) return o;
  }
  dml_unlock(list());
  return nullptr;
}

DisplayObject* ex_find_object_by_id(uint32_t id) {
  if (!id || !lock()) return nullptr;
  DisplayObject* o = dml_find(list(), id);
  // An object without a tail counts as not found, so callers can use tail_of on the answer
  // directly.
  if (o && engine_object(o)) return o;
  dml_unlock(list());
  return nullptr;
}

void ex_unlock_objects() {
  dml_unlock(list());
}

int ex_object_exists(uint32_t icon, int object) {
  if (!ex_find_object(icon, object)) return 0;
  ex_unlock_objects();
  return 1;
}

bool ex_object_rect(uint32_t icon, int object, win::RECT* out) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return false;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // The object is asked by message instead of reading its bounds field, so its kind can answer
  // with a rectangle of its own.
  dobj_send(o, DM_GET_BOUNDS, &a);
  ex_unlock_objects();
  if (out) *out = a.rect;
  return true;
}

bool ex_object_position(uint32_t icon, int object, win::POINT* out) {
  win::RECT r{};
  if (!ex_object_rect(icon, object, &r)) return false;
  // The position is the centre, with halves cut off: left 10 and right 31 give x 20.
  if (out) *out = win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

int ex_object_shown(uint32_t icon, int object) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return 0;
  const int shown = (o->flags & EXO_SHOWN) ? 1 : 0;
  ex_unlock_objects();
  return shown;
}

uint32_t ex_add_object(const DisplayObject* record, uint32_t kind, uint32_t icon, int object, int dclass,
                       int32_t layer) {
  // An icon has at most one object under a number; adding a second one is refused with 0.
  if (!icon || !record || ex_object_exists(icon, object)) return 0;
  // Done before the new object is on the list, which could otherwise fall under the same layer
  // test and be erased itself.
  if (object == 0 && nd_get_attr(icon, 0x2030001)) ex_erase_below_layer(layer);
  const uint32_t length = record->length + sizeof(EngineObjectTail);
  // Tested on the full sum, before the length is narrowed to 16 bits.
  if (length > DML_MAX_OBJECT) return 0;
  std::vector<uint8_t> bytes(length + 1, 0);
  std::memcpy(bytes.data(), record, record->length);
  auto* o = reinterpret_cast<DisplayObject*>(bytes.data());
  o->length = static_cast<uint16_t>(length);
  o->message = ex_object_wrapper;
  // Class 0 is drawn as class 2, while the tail below keeps the class that was asked for.
  o->flags = with_class(static_cast<uint16_t>((o->flags & ~EXO_NOT_ENGINE) | EXO_SHOWN), dclass ? dclass : 2);
  EngineObjectTail* t = tail_of(o);
  std::memset(t, 0, sizeof *t);
  t->owner.kind_message = ex_object_kind_handler(kind);
  t->owner.icon = icon;
  t->owner.number = static_cast<int16_t>(object);
  t->owner.mark = icon;
  t->layer = layer;
  t->motion_state = 2;
  t->drawing_class = static_cast<int16_t>(dclass);
  uint32_t id = 0;
  if (lock()) {
    // The place is kept as an id, because the list is unlocked before the insertion changes it.
    const uint32_t before = insert_before_id(layer);
    dml_unlock(list());
    id = before ? dml_insert_before(list(), before, o) : dml_append(list(), o);
  }
  if (!id) {
    ex_report_icon_error(icon, 8);
    return 0;
  }
  if (lock()) {
    // The object is looked up by id, since o is only the local copy in bytes and not the one on
    // the list.
    if (DisplayObject* placed = dml_find(list(), id)) send(placed, DM_REDRAW);
    dml_unlock(list());
  }
  return id;
}

void ex_erase_object(uint32_t icon, int object) {
  // A zoom pending for the erase takes the object away first.
  ex_zoom_object(icon, object, 0);
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  const uint32_t id = o->id;
  ex_unlock_objects();
  erase_id(id);
}

void ex_erase_stamp_range(int low, int high) {
  // A high of 0 means no upper end, 0x7FFF being the largest 16-bit stamp: 5 and 0 erase stamp 5
  // and everything above it.
  if (high == 0) high = 0x7FFF;
  if (low > high) return;
  erase_ids(matching([&](DisplayObject*, EngineObjectTail* t) {
    return t->erasable && t->stamp >= low && t->stamp <= high;
  }));
}

void ex_erase_below_layer(int32_t layer) {
  erase_ids(matching([&](DisplayObject* o, EngineObjectTail* t) {
    if (!t->erasable) return false;
    // With a layer of 0 or less the objects' layers are not compared: the erasable objects of
    // class 2 go. A positive layer counts itself in, so 3 takes layer 3 and leaves 4.
    if (layer <= 0) return drawing_class(o) == 2;
    return t->layer <= layer;
  }));
}

namespace {
// Above 0 while a walk is calling its visits, nested walks included, so that code reached from a
// visit can tell that the list is being walked.
int g_walk_depth = 0;
// Answers 0 when a visit stopped the walk, and only then fills the outputs with that object. The
// answer is 1 when the walk ran to its end and also when the list could not be locked.
int walk(bool down, ExObjectVisit visit, void* data, uint32_t* icon_out, int* object_out) {
  if (!lock()) return 1;
  ++g_walk_depth;
  int result = 1;
  for (DisplayObject* o = down ? dml_last(list()) : dml_first(list()); o;
       o = down ? dml_prev(o) : dml_next(o)) {
    if (!engine_object(o)) continue;
    EngineObjectTail* t = tail_of(o);
    // The step to the next object starts from o after the visit, so a visit must leave o on the
    // list and must not move the list's block.
    if (!visit(o, t, data)) {
      if (icon_out) *icon_out = t->owner.icon;
      if (object_out) *object_out = t->owner.number;
      result = 0;
      break;
    }
  }
  --g_walk_depth;
  dml_unlock(list());
  return result;
}
}  // namespace

int ex_object_walk_depth() {
  return g_walk_depth;
}

void ex_erase_object_id(uint32_t id) {
  erase_id(id);
}

void ex_erase_object_ids(const std::vector<uint32_t>& ids) {
  erase_ids(ids);
}

int ex_for_each_object(ExObjectVisit visit, void* data, uint32_t* icon_out, int* object_out) {
  // From the top down, so that the first match is the frontmost one.
  return walk(true, visit, data, icon_out, object_out);
}
int ex_for_each_object_up(ExObjectVisit visit, void* data, uint32_t* icon_out, int* object_out) {
  return walk(false, visit, data, icon_out, object_out);
}

void ex_set_object_layer(uint32_t icon, int object, int32_t layer, int how) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  tail_of(o)->layer = layer;
  const uint32_t id = o->id;
  // how 1: below the objects of the same layer; else above them.
  uint32_t before = 0;
  // With layers 1, 2, 2, 3 on the list and a new layer of 2, how 1 walks past both 2s and puts the
  // object right above the 1; any other how stops at the upper 2 and puts it below the 3.
  for (DisplayObject* p = dml_last(list()); p; p = dml_prev(p)) {
    // The object still lies at its old place but has its new layer already, so comparing it with
    // itself would end the walk too early.
    if (p->id == id) continue;
    if (!engine_object(p)) break;
    const int32_t l = tail_of(p)->layer;
    if (how == 1 ? l < layer : l <= layer) break;
    before = p->id;
  }
  ex_unlock_objects();
  dobj_move_in_stack(list(), id, before);
}

void ex_hide_object(uint32_t icon, int object) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  // The area is invalidated while the object still counts as shown, and the flag goes after that.
  // The object keeps its place on the list.
  send(o, DM_INVALIDATE);
  o->flags = static_cast<uint16_t>(o->flags & ~EXO_SHOWN);
  ex_unlock_objects();
}

void ex_show_object(uint32_t icon, int object) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  if (!(o->flags & (EXO_SHOWN | EXO_NOT_ENGINE))) {
    // The flag comes before the redraw, the reverse of hiding, so that the object counts as shown
    // when it draws.
    o->flags = static_cast<uint16_t>(o->flags | EXO_SHOWN);
    send(o, DM_REDRAW);
  }
  ex_unlock_objects();
}

void ex_show_all() {
  // A transition left pending is dropped, so that the flush at the end does not use it for these
  // objects.
  ex_set_pending_transition(0, 0, 0);
  const std::vector<uint32_t> hidden =
      matching([](const DisplayObject* o, const EngineObjectTail*) { return !(o->flags & EXO_SHOWN); });
  for (uint32_t id : hidden) {
    if (!lock()) break;
    // Showing one object may change the list: each is found again.
    if (DisplayObject* o = dml_find(list(), id)) {
      o->flags = static_cast<uint16_t>(o->flags | EXO_SHOWN);
      send(o, DM_REDRAW);
    }
    dml_unlock(list());
  }
  ex_flush_display();
}

uint32_t ex_hit_test(int32_t x, int32_t y, uint32_t start, uint32_t* icon_out, int* object_out) {
  if (!lock()) return 0;
  uint32_t hit = 0;
  // Passes: objects hit-tested first, then drawing classes 8, 4 and 2.
  const int passes[4] = {-1, 8, 4, 2};
  for (int pass : passes) {
    // Each pass skips from the top down to start, start included, so a search can go on below an
    // earlier hit. With A over B over C and start B, only C is tried. A start that is not on the
    // list finds nothing.
    bool skipping = start != 0;
    for (DisplayObject* o = dml_last(list()); o && !hit; o = dml_prev(o)) {
      if (skipping) {
        if (o->id == start) skipping = false;
        continue;
      }
      if (o->flags & DOBJ_ERASED) continue;
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.x = x;
      a.y = y;
      // Handles are tried over the whole stack first, so they win even when another object covers
      // them. This pass does not ask whether the object is shown; the class passes do.
      if (pass < 0) {
        if ((o->flags & EXO_HIT_FIRST) && dobj_send(o, DM_HIT_HANDLES, &a)) hit = o->id;
      } else if (drawing_class(o) == pass && (o->flags & EXO_SHOWN) && dobj_send(o, DM_HIT, &a)) {
        hit = o->id;
      }
      if (hit) {
        const bool eng = engine_object(o);
        // An object without a tail is still a hit by its id, but gives icon 0 and number -1.
        // Without a hit the outputs stay untouched.
        if (icon_out) *icon_out = eng ? tail_of(o)->owner.icon : 0;
        if (object_out) *object_out = eng ? tail_of(o)->owner.number : -1;
      }
    }
    if (hit) break;
  }
  dml_unlock(list());
  return hit;
}

void ex_objects_before_store(DisplayList* l) {
  if (!dml_lock(l)) return;
  // Addresses never go into the stored list: the inner handler becomes its
  // kind-table index and the object's own handler field 0.
  for (DisplayObject* o = dml_first(l); o; o = dml_next(o)) {
    if (o->message != ex_object_wrapper) continue;
    EngineObjectTail* t = tail_of(o);
    const uintptr_t index = kind_index(t->owner.kind_message);
    // The field is a function pointer, so the index is copied in as bytes: kind 3 is stored as the
    // plain number 3.
    std::memset(&t->owner.kind_message, 0, sizeof t->owner.kind_message);
    std::memcpy(&t->owner.kind_message, &index,
                sizeof index < sizeof t->owner.kind_message ? sizeof index : sizeof t->owner.kind_message);
    // The null handler is also the mark by which loading knows an engine object. Until
    // ex_objects_after_load has run, the list's engine objects cannot take messages.
    o->message = nullptr;
  }
  dml_unlock(l);
}

void ex_objects_after_load(DisplayList* l) {
  if (!dml_lock(l)) return;
  for (DisplayObject* o = dml_first(l); o; o = dml_next(o)) {
    if (!o->message && o->length >= sizeof(DisplayObject) + sizeof(EngineObjectTail)) {
      o->message = ex_object_wrapper;
      EngineObjectTail* t = tail_of(o);
      uintptr_t index = 0;
      std::memcpy(&index, &t->owner.kind_message,
                  sizeof index < sizeof t->owner.kind_message ? sizeof index : sizeof t->owner.kind_message);
      // The index is looked up in the table as it is now, so the kinds' handlers have to be
      // installed before a list is loaded. An index outside the table is taken as kind 0.
      t->owner.kind_message =
          ex_object_kind_handler(index < EXO_KIND_COUNT ? static_cast<uint32_t>(index) : 0);
      exm_object_loaded(t);
    } else {
      o->message = dobj_default_message;
      // The mark keeps later code from reading the end of this object's bytes as a tail.
      o->flags = static_cast<uint16_t>(o->flags | EXO_NOT_ENGINE);
    }
  }
  dml_unlock(l);
}

namespace {
bool listed(DisplayObject* o, EngineObjectTail*) {
  return (o->flags & EXO_SHOWN) != 0;
}
}  // namespace

int ex_display_object_count() {
  return static_cast<int>(matching(listed).size());
}

void ex_list_icon_objects(void* array) {
  // The array needs 12 bytes for each object that ex_display_object_count counts; both use the
  // same test. No end mark is written.
  if (!array || !lock()) return;
  auto* out = static_cast<uint8_t*>(array);
  // The run-time record's three words after the inner handler: the owning
  // icon, the object number with the stamp above it, and the layer.
  for (DisplayObject* o = dml_first(list()); o; o = dml_next(o)) {
    if (!engine_object(o) || !listed(o, nullptr)) continue;
    const EngineObjectTail* t = tail_of(o);
    // Number 3 with stamp 5 makes 0x00050003. The number is cut to 16 bits first, so that a
    // negative one does not fill the stamp's half with ones.
    const uint32_t words[3] = {
        t->owner.icon,
        static_cast<uint16_t>(t->owner.number) | uint32_t{static_cast<uint16_t>(t->stamp)} << 16,
        static_cast<uint32_t>(t->layer)};
    std::memcpy(out, words, sizeof words);
    out += sizeof words;
  }
  dml_unlock(list());
}

int ex_any_object_stamped(int low, int below) {
  return matching([&](DisplayObject*, EngineObjectTail* t) {
           // The upper end is left out, unlike in ex_erase_stamp_range: 2 and 4 look for stamps 2
           // and 3.
           return t->stamp >= low && t->stamp < below;
         }).empty()
             ? 0
             : 1;
}

void ex_restamp_objects(StampMap map, void* user) {
  if (!lock()) return;
  // The map runs while the list is locked and its answer is cut to 16 bits.
  for (DisplayObject* o = dml_first(list()); o; o = dml_next(o))
    if (engine_object(o)) tail_of(o)->stamp = static_cast<int16_t>(map(tail_of(o)->stamp, user));
  dml_unlock(list());
}

int ex_has_display(uint32_t icon) {
  const RecordId record = cl_display_record(icon);
  return record && rm_record_size(record, 1) > 0 ? 1 : 0;
}

void ex_set_drawing_class(uint32_t icon, int object, int dclass) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  const int old = drawing_class(o);
  if (dclass != old) {
    if (dclass > old) {
      // Up: the object tells the screen what it covers, then draws again.
      send(o, DM_GET_BOUNDS);
      send(o, DM_INVALIDATE);
      o->flags = with_class(o->flags, dclass);
      send(o, DM_REDRAW);
    } else {
      // Down: the object is asked before its class changes. An opaque one draws itself again; for
      // any other the area is invalidated, so that what lies beneath is drawn too.
      const bool opaque = send(o, DM_IS_OPAQUE) != 0;
      o->flags = with_class(o->flags, dclass);
      send(o, opaque ? DM_REDRAW : DM_INVALIDATE);
    }
    // Kept in step with the flags, because ex_relayer_top_objects goes back to this class when its
    // mode is 0.
    tail_of(o)->drawing_class = static_cast<int16_t>(dclass);
  }
  ex_unlock_objects();
}

void ex_object_message77(uint32_t icon, int object, int32_t value) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = static_cast<int16_t>(value);
  dobj_send(o, DM_SET_LAYER, &a);
  ex_unlock_objects();
}

void ex_update_icon_layer(uint32_t icon, int kind) {
  // For kind 1 the parent icon's expression gives the layer, but the object that moves is still
  // the icon's own.
  const uint32_t source = kind == 1 ? nd_parent(icon) : icon;
  ExprValue v;
  int32_t layer = 0;
  // When the expression cannot be evaluated, the layer is 0.
  if (ex_eval_icon_expr(source, 1044, &v) == 0) {
    ev_convert_value(&v, VK_INTEGER);
    layer = ev_integer(&v);
  }
  ev_free_value(&v);
  const int object = kind == 10 ? 10 : 0;
  if (ex_object_exists(icon, object)) ex_set_object_layer(icon, object, layer, 2);
}

// ---- Services over the engine objects ----

bool ex_object_prehandle(DisplayObject* o, int32_t code, DisplayMessageArgs* a, int32_t* answer) {
  switch (code) {
    case DM_HIT:
      // Asks the default handler directly: sent to the object, the question could come back here
      // and get the 0 below.
      if ((o->flags & EXO_HIT_FIRST) && a && dobj_default_message(o, DM_HIT_HANDLES, a)) {
        a->id = o->id;
        *answer = -1;
        return true;
      }
      return false;
    case DM_HIT_HANDLES:
      *answer = 0;
      return true;
    case DM_SET_BOUNDS:
      if (a) {
        // The rectangle takes the object's size about its own centre.
        const win::RECT old = obj_rect_get(o->bounds);
        const int32_t w = old.right - old.left, h = old.bottom - old.top;
        // Only the centre of the given rectangle counts. For an object 21 wide and a rectangle
        // from 100 to 200, the centre is 150, the left edge 140 and the right 161; adding the full
        // width to the left edge keeps odd sizes exact.
        const int32_t cx = (a->rect.left + a->rect.right) / 2, cy = (a->rect.top + a->rect.bottom) / 2;
        a->rect = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
      }
      return false;
    default:
      return false;
  }
}

int32_t ex_send_to_icon_object(uint32_t icon, int object, int32_t code, DisplayMessageArgs* args) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return 0;
  // A hidden object gets no message and gives 0, the same answer as a missing one.
  const int32_t answer = (o->flags & EXO_SHOWN) ? dobj_send(o, code, args) : 0;
  ex_unlock_objects();
  return answer;
}

void ex_relayer_top_objects(int mode) {
  struct Item {
    uint32_t icon;
    int number;
  };
  std::vector<Item> items;
  for (uint32_t id :
       matching([](DisplayObject*, EngineObjectTail* t) { return t->layer == EXO_LAYER_TOP; })) {
    DisplayObject* o = ex_find_object_by_id(id);
    if (!o) continue;
    EngineObjectTail* t = tail_of(o);
    // Mode 0 takes each object back to the class kept in its tail; any other mode is the class for
    // all of them.
    const int m = mode ? mode : t->drawing_class;
    if (!(o->flags & EXO_CLASS_MASK & m)) {
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      a.selector = static_cast<int16_t>(m);
      dobj_send(o, DM_SET_LAYER, &a);
      items.push_back({uint32_t{t->owner.icon}, int{t->owner.number}});
    }
    ex_unlock_objects();
  }
  // The moves wait until the objects have been told their class. They run from bottom to top, each
  // going above its equals, so the moved objects keep their order among themselves.
  for (const Item& i : items) ex_set_object_layer(i.icon, i.number, EXO_LAYER_TOP, 2);
}

void ex_relabel_object(uint32_t icon, int object, uint32_t new_icon, int new_object) {
  DisplayObject* o = ex_find_object(icon, object);
  if (!o) return;
  EngineObjectTail* t = tail_of(o);
  // Only the pair by which the object is found changes. Its layer, stamp, motion and owner.mark
  // stay, and nothing is redrawn.
  t->owner.icon = new_icon;
  t->owner.number = static_cast<int16_t>(new_object);
  ex_unlock_objects();
}

int ex_object_count() {
  return static_cast<int>(matching([](DisplayObject*, EngineObjectTail*) { return true; }).size());
}

uint32_t ex_object_record_size() {
  return EXO_RECORD_SIZE;
}

int ex_object_report(void* records) {
  auto* out = static_cast<uint8_t*>(records);
  int n = 0;
  for (uint32_t id : matching([](DisplayObject*, EngineObjectTail*) { return true; })) {
    DisplayObject* o = ex_find_object_by_id(id);
    if (!o) continue;
    const EngineObjectTail* t = tail_of(o);
    const uint32_t values[3] = {static_cast<uint32_t>(t->erasable), static_cast<uint32_t>(t->layer),
                                static_cast<uint32_t>(exm_ticking(t))};
    ex_unlock_objects();
    // Twelve bytes an object, low byte first: a layer of 0x0102 fills bytes 4 to 7 with 02 01 00
    // 00. With null records the objects are only counted.
    if (out)
      for (int v = 0; v < 3; ++v)
        for (int b = 0; b < 4; ++b) out[n * 12 + v * 4 + b] = static_cast<uint8_t>(values[v] >> (8 * b));
    ++n;
  }
  return n;
}

uint32_t ex_object_request(int request, void* records) {
  // The count goes into the low 16 bits and the record size above it, so one answer tells how
  // large a buffer request 5 needs.
  if (request == 4) return (static_cast<uint32_t>(ex_object_count()) & 0xFFFF) | (EXO_RECORD_SIZE << 16);
  if (request == 5) return static_cast<uint32_t>(ex_object_report(records));
  return 0;
}

int ex_any_mouse_object() {
  return matching([](DisplayObject* o, EngineObjectTail*) { return (o->flags & EXO_MOUSE) != 0; }).empty()
             ? 0
             : 1;
}

int ex_collect_linked_objects(uint32_t library_icon, HandleArray* out) {
  // After an answer of -1 there is no array left to free. With 0 or more the caller owns one, even
  // when it is empty.
  if (!out || !wbs_create(out, sizeof(ExLinkedObject), nullptr)) return -1;
  std::vector<ExLinkedObject> found;
  if (library_icon && lock()) {
    for (DisplayObject* o = dml_first(list()); o; o = dml_next(o)) {
      if (!engine_object(o) || (o->flags & DOBJ_ERASED)) continue;
      const EngineObjectTail* t = tail_of(o);
      if (t->owner.number != 0 || cl_linked_library_icon(t->owner.icon) != library_icon) continue;
      // A next_icon of 0 stays when no engine object lies above this one.
      ExLinkedObject r{t->owner.icon, 0, 0, 0};
      // The neighbour above is noted by icon and number, not by id, since an object that is erased
      // and shown again is a new one on the list.
      for (DisplayObject* n = dml_next(o); n; n = dml_next(n)) {
        if (!engine_object(n) || (n->flags & DOBJ_ERASED)) continue;
        r.next_icon = tail_of(n)->owner.icon;
        r.next_number = tail_of(n)->owner.number;
        break;
      }
      found.push_back(r);
    }
    dml_unlock(list());
  }
  // The array is completed before anything is erased, so a failure here leaves the screen as it
  // was.
  for (const ExLinkedObject& r : found) {
    if (!wbs_append(out, &r)) {
      wbs_free(out);
      return -1;
    }
  }
  for (const ExLinkedObject& r : found) ex_erase_object(r.icon, r.number);
  return static_cast<int>(found.size());
}

void ex_reshow_linked_objects(HandleArray* array) {
  if (!array || !wbs_is_valid(array)) return;
  // Top first: an object goes back below one that is already back.
  for (uint32_t i = wbs_count(array); i >= 1; --i) {
    ExLinkedObject r{};
    if (!wbs_get(array, i, &r)) continue;
    const int16_t type = nd_icon_type(r.icon);
    if (type == ND_MOVIE) {
      ex_show_movie(r.icon);
      continue;
    }
    if (type != ND_DISPLAY) continue;
    NdPoint stored{};
    win::POINT at{};
    const bool placed = nd_get_point(r.icon, 5, &stored) != 0;
    if (placed) at = {stored.x, stored.y};
    // Without a stored point, null is passed for the place. An object that had nothing above it
    // needs no move afterwards.
    if (!ex_display_icon_at(r.icon, 0, placed ? &at : nullptr) || !r.next_icon) continue;
    DisplayObject* o = ex_find_object(r.icon, r.number);
    // Only the id is kept and the lock given back before the neighbour is looked up, so no pointer
    // has to outlive its lock.
    const uint32_t id = o ? o->id : 0;
    if (o) ex_unlock_objects();
    DisplayObject* n = id ? ex_find_object(r.next_icon, r.next_number) : nullptr;
    const uint32_t next = n ? n->id : 0;
    if (n) ex_unlock_objects();
    // When the neighbour is not on the list, the object stays where showing it has put it.
    if (id && next) dobj_move_in_stack(list(), id, next);
  }
  // The array is used up here, so the caller must not read or free it afterwards.
  wbs_free(array);
}
