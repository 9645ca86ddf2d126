// Moving engine display objects: motion records in the tails, placing and
// animated moves, the motion task, motion icons and constrained drags.
#include "engine/exmove.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/experm.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "frame/clk.h"
#include "frame/mem32_w.h"
#include "host/pending.h"
#include "host/voknotify.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"

namespace {

// Moves display objects along curves, either at once, over time through a repeating task, or under
// a constrained drag. Each object's tail holds packed positioning, motion and constraint records
// plus a ticking word, and motion_state says whether the motion or the constraint is live. Running
// a motion icon builds a curve and stores it with ex_set_motion; ex_motion_task then steps the
// object until it is done, saves the final fraction and reports the end. The tail owns the curve
// handles, so code that replaces or ends a motion frees them. Objects found through find stay
// locked until ex_unlock_objects.
static_assert(sizeof(ExPositionRecord) == 40, "the positioning record");
static_assert(sizeof(win::HGLOBAL) == 4, "stored handles keep 32 bits");

// Tags 12, 15 and 16 are read as raw blocks of the icon, while those from 1012 up are evaluated as
// expressions.
constexpr int16_t kObjectTag = 12, kPathTag = 15, kEndsTag = 16;
constexpr int16_t kTimeTag = 1012, kLayerTag = 1013, kMoveWhenTag = 1024;
constexpr int16_t kDestX = 1025, kDestY = 1026, kBaseX = 1027, kBaseY = 1028, kEndX = 1029, kEndY = 1030;
constexpr IconAttrKey kSettingBytes = nd_attr_key(4, 0, 0, 2);
constexpr int kSyncMotionKind = 2;

// The number of objects whose ticking word is set. ex_motion_task answers non-zero while it is
// above 0, so code that sets or clears the word of a live object must adjust it too.
int g_ticking = 0;
// A constraint names its callback by slot index plus one, so that 0 can mean none.
ExConstraintCallback g_callbacks[8] = {};

// Little-endian field writers and readers over the tail's bytes.
struct Out {
  uint8_t* p;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  }
  void u16(uint16_t v) {
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
  }
  void u8(uint8_t v) { *p++ = v; }
  // Writes 16 bytes: the handle of the points goes in, not the points themselves. Two copies of a
  // record therefore share one set of points, and only one of them may free it. In::curve must
  // read the same order.
  void curve(const MotionPath& c) {
    u16(c.count);
    u32(static_cast<uint32_t>(c.length));
    u16(c.current);
    u32(static_cast<uint32_t>(c.changed));
    u32(c.points.v);
  }
};
struct In {
  const uint8_t* p;
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint16_t u16() {
    const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    return v;
  }
  uint8_t u8() { return *p++; }
  MotionPath curve() {
    MotionPath c{};
    c.count = u16();
    c.length = i32();
    c.current = u16();
    c.changed = i32();
    c.points = win::HGLOBAL(u32());
    return c;
  }
};

// Compares handles, not coordinates: an equal handle means that freeing one curve would also
// destroy the other.
bool same_curve(const MotionPath& a, const MotionPath& b) {
  return a.points == b.points;
}

int16_t i16_at(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | p[1] << 8);
}

win::RECT bounds_of(DisplayObject* o) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_GET_BOUNDS, &a);
  return a.rect;
}

win::POINT centre_of(const win::RECT& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The value travels both in the 16-bit selector and, at full width, in the result field.
void send77(DisplayObject* o, int32_t value) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = static_cast<int16_t>(value);
  a.result = value;
  dobj_send(o, DM_SET_LAYER, &a);
}

// A straight two-point curve.
bool line_curve(MotionPath* c, win::POINT from, win::POINT to) {
  // On failure the partly built curve is freed here; on success it belongs to the caller.
  curve_init(c);
  if (!curve_insert_point(c, 1, from.x, from.y, 0) || !curve_insert_point(c, 2, to.x, to.y, 0)) {
    curve_free(c);
    return false;
  }
  curve_update(c);
  return true;
}

// The object with its tail; the list stays locked (ex_unlock_objects).
DisplayObject* find(uint32_t icon, int16_t number, EngineObjectTail** tail) {
  // The tail pointer is written only when an object is found. Callers unlock after a find that
  // succeeded and simply return after one that failed.
  DisplayObject* o = ex_find_object(icon, number);
  if (o) *tail = ex_object_tail(o);
  return o;
}

// Frees the curves of both records, whichever of the two was live, and writes the records back so
// that the tail holds what curve_free left. The caller must hold the object lock.
void stop_in(DisplayObject* o, EngineObjectTail* t) {
  if (t->motion_state == EXM_IDLE) return;
  ExMotionRecord m{};
  exm_read_motion(t, &m);
  curve_free(&m.curve);
  exm_write_motion(t, &m);
  ExConstraintRecord c{};
  exm_read_constraint(t, &c);
  curve_free(&c.curve);
  exm_write_constraint(t, &c);
  t->motion_state = EXM_IDLE;
  // The object returns to the layer of its drawing class, or to 2 when it has none.
  send77(o, t->drawing_class ? t->drawing_class : 2);
}

// Moves at once, or starts a straight motion; `keep` leaves a running
// motion running after an immediate move.
// An object that carries only an owner block (no engine tail) is moved at
// once: it has no motion data.
int move_owned_object(uint32_t icon, int16_t number, int32_t x, int32_t y) {
  DisplayList* list = scr_list();
  if (!icon || !dml_lock(list)) return 0;
  DisplayObject* found = nullptr;
  // Stops at the first object with this owner; the list stays locked until the object has been
  // placed.
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o)) {
    EngineOwnerBlock owner{};
    if (sim_owner_block(o, &owner) && owner.icon == icon && owner.number == number) found = o;
  }
  if (found) {
    const win::RECT r = bounds_of(found);
    const win::POINT from = centre_of(r);
    // x and y name the wanted centre, but placing takes the top left corner, so the corner is
    // shifted by the distance between the centres. This also avoids a rounding error for odd
    // sizes.
    if (from.x != x || from.y != y) ex_place_object(found, r.left + (x - from.x), r.top + (y - from.y));
  }
  dml_unlock(list);
  return found ? 1 : 0;
}

int move_object(uint32_t icon, int16_t number, int32_t x, int32_t y, uint32_t ms, bool keep) {
  EngineObjectTail* t = nullptr;
  DisplayObject* o = find(icon, number, &t);
  if (!o) return move_owned_object(icon, number, x, y);
  const win::RECT r = bounds_of(o);
  const win::POINT from = centre_of(r);
  if (ms == 0) {
    // The transition is cleared without the lock held, and the object may be gone afterwards, so
    // it is looked up again before it is used.
    ex_unlock_objects();
    ex_clear_transition();
    if (!(o = find(icon, number, &t))) return 0;
    if (from.x != x || from.y != y) {
      dobj_send(o, DM_SAVE_BOUNDS, nullptr);
      ex_place_object(o, r.left + (x - from.x), r.top + (y - from.y));
    }
    ex_unlock_objects();
    // A motion left running would pull the object away again at its next step. Perpetual motion
    // icons pass `keep` to allow just that.
    if (!keep) ex_stop_motion(icon, number);
    return 1;
  }
  ex_unlock_objects();
  // A timed move to the present centre succeeds without creating a motion.
  if (from.x == x && from.y == y) return 1;
  ExMotionRecord m{};
  if (!line_curve(&m.curve, from, {x, y})) return 0;
  exm_start_timing(&m.timing, ms, 0, EXM_ONE, 0);
  // ex_set_motion takes over the curve when it succeeds; when it refuses, the curve is still ours
  // to free.
  if (!ex_set_motion(icon, number, &m)) curve_free(&m.curve);
  return 1;
}

// One step of a moving object; true when its motion is done.
bool step_object(DisplayObject* o, EngineObjectTail* t) {
  ExMotionRecord m{};
  exm_read_motion(t, &m);
  bool done = false;
  const int32_t f = exm_step(&m.timing, &done);
  // The step worked on a copy. Without this write the stored fraction would go stale and a
  // repeating motion would lose its restarted timer.
  exm_write_motion(t, &m);
  const win::POINT p = curve_point_at(&m.curve, f);
  const win::RECT r = bounds_of(o);
  // Curve points are object centres. With the point at x = 100 and an object 40 wide, the left
  // edge goes to 80.
  const int32_t x = p.x - (r.right - r.left) / 2, y = p.y - (r.bottom - r.top) / 2;
  if (x != r.left || y != r.top) ex_place_object(o, x, y);
  return done;
}

// A finished motion, noted during the pass and reported once every object has been stepped.
struct Done {
  uint32_t motion_icon;
  uint32_t object_icon;
};

// The settings and the object a motion icon names.
struct MotionIcon {
  ExMotionSettings s;
  uint32_t target = 0;
  int16_t number = 0;
  int16_t stored_x = 0, stored_y = 0;
};

// The object block is four 16-bit numbers: the target icon's number, the display object's number,
// then the stored x and y. A missing or short block leaves target 0, which callers treat as
// nothing to move.
MotionIcon read_motion_icon(uint32_t icon) {
  MotionIcon mi{};
  uint8_t bytes[2] = {};
  nd_get_attr_bytes(icon, kSettingBytes, bytes);
  mi.s = exm_settings(bytes[0], bytes[1]);
  uint8_t tag[8] = {};
  if (nd_get_len(icon, kObjectTag) >= 8 && nd_get_block(icon, kObjectTag, tag, 8) == 8) {
    const int16_t n = i16_at(tag);
    // Only the number is stored, so the target is always taken from the motion icon's own file.
    if (n > 0) mi.target = nd_make_id(nd_id_file(icon), static_cast<uint16_t>(n));
    mi.number = i16_at(tag + 2);
    mi.stored_x = i16_at(tag + 4);
    mi.stored_y = i16_at(tag + 6);
  }
  return mi;
}

// Point 1 is normally reported when a motion begins and point 2 when it ends. A motion that cannot
// run reports both, so that whatever is synchronized to it is not left behind.
void sync_both(uint32_t icon) {
  ex_sync_reached(1, kSyncMotionKind, icon);
  ex_sync_reached(2, kSyncMotionKind, icon);
}

// Evaluates the expression in full just to learn whether there is one, hence the value to free.
// Any result other than EX_NO_EXPRESSION counts as present.
bool has_expr(uint32_t icon, int16_t tag) {
  ExprValue v;
  const int r = ex_eval_icon_expr(icon, tag, &v);
  ev_free_value(&v);
  return r != EX_NO_EXPRESSION;
}

double real(uint32_t icon, int16_t tag) {
  return ex_eval_icon_real(icon, tag, 0);
}

}  // namespace

// On success the caller owns the curve. The stored bytes go through a temporary block that is
// freed on either outcome, and a short read counts as failure.
bool ex_stored_path(uint32_t icon, MotionPath* c) {
  curve_init(c);
  const uint16_t length = nd_get_len(icon, kPathTag);
  if (!length) return false;
  win::HGLOBAL stored = mem_alloc(length, 0);
  if (!stored) return false;
  const bool read = nd_get_block(icon, kPathTag, mem_lock(stored), length) == length;
  mem_unlock(stored);
  const int imported = read && curve_import_points(c, stored, length);
  mem_free(stored);
  if (!imported) curve_free(c);
  return imported != 0;
}

// ---- The records in the tail ----

uint32_t ex_register_constraint_callback(ExConstraintCallback fn) {
  // Registering the same function again answers its old number. Slots fill from the front and are
  // not released, so the first empty one ends the search; with all eight taken by others the
  // answer is 0.
  for (uint32_t i = 0; i < 8; ++i) {
    if (g_callbacks[i] == fn) return i + 1;
    if (!g_callbacks[i]) {
      g_callbacks[i] = fn;
      return i + 1;
    }
  }
  return 0;
}

void exm_read_position(const EngineObjectTail* tail, ExPositionRecord* out) {
  std::memcpy(out, tail->motion + EXM_POSITION_AT, sizeof *out);
}
void exm_write_position(EngineObjectTail* tail, const ExPositionRecord* record) {
  std::memcpy(tail->motion + EXM_POSITION_AT, record, sizeof *record);
}

// Fields are packed without padding, 42 bytes in all: 10 for the duration and timer, 16 for the
// fractions and repeat, 16 for the curve. The order must match exm_write_motion exactly, or each
// later field shifts. The curve handle read here is still owned by the tail.
void exm_read_motion(const EngineObjectTail* tail, ExMotionRecord* out) {
  In in{tail->motion + EXM_MOTION_AT};
  ExMotionTiming& t = out->timing;
  t.duration = in.u32();
  t.timer.value = in.u32();
  t.timer.hold = in.u8();
  t.timer.paused = in.u8();
  t.start = in.i32();
  t.end = in.i32();
  t.current = in.i32();
  t.repeat = in.i32();
  out->curve = in.curve();
}
void exm_write_motion(EngineObjectTail* tail, const ExMotionRecord* record) {
  Out o{tail->motion + EXM_MOTION_AT};
  const ExMotionTiming& t = record->timing;
  o.u32(t.duration);
  o.u32(t.timer.value);
  o.u8(t.timer.hold);
  o.u8(t.timer.paused);
  o.u32(static_cast<uint32_t>(t.start));
  o.u32(static_cast<uint32_t>(t.end));
  o.u32(static_cast<uint32_t>(t.current));
  o.u32(static_cast<uint32_t>(t.repeat));
  o.curve(record->curve);
}

// 54 packed bytes, in the same order as exm_write_constraint. The segment is the one 16-bit field
// before the curve, so the fields after it are not aligned to four bytes and are read byte by
// byte.
void exm_read_constraint(const EngineObjectTail* tail, ExConstraintRecord* out) {
  In in{tail->motion + EXM_CONSTRAINT_AT};
  out->kind = in.i32();
  out->dx = in.i32();
  out->dy = in.i32();
  out->rect.left = in.i32();
  out->rect.top = in.i32();
  out->rect.right = in.i32();
  out->rect.bottom = in.i32();
  out->segment = in.u16();
  out->at_end = in.i32();
  out->after = in.u32();
  out->curve = in.curve();
}
void exm_write_constraint(EngineObjectTail* tail, const ExConstraintRecord* r) {
  Out o{tail->motion + EXM_CONSTRAINT_AT};
  o.u32(static_cast<uint32_t>(r->kind));
  o.u32(static_cast<uint32_t>(r->dx));
  o.u32(static_cast<uint32_t>(r->dy));
  o.u32(static_cast<uint32_t>(r->rect.left));
  o.u32(static_cast<uint32_t>(r->rect.top));
  o.u32(static_cast<uint32_t>(r->rect.right));
  o.u32(static_cast<uint32_t>(r->rect.bottom));
  o.u16(r->segment);
  o.u32(static_cast<uint32_t>(r->at_end));
  o.u32(r->after);
  o.curve(r->curve);
}

int32_t exm_ticking(const EngineObjectTail* tail) {
  In in{tail->motion + EXM_TICKING_AT};
  return in.i32();
}

// Releases what the object holds without sending it messages or notifying triggers, unlike
// ex_stop_motion. The ticking word is handled before the idle test because an idle object can tick
// too.
void exm_object_removed(EngineObjectTail* tail) {
  if (exm_ticking(tail)) {
    Out{tail->motion + EXM_TICKING_AT}.u32(0);
    if (g_ticking > 0) --g_ticking;
  }
  if (tail->motion_state == EXM_IDLE) return;
  ExMotionRecord m{};
  exm_read_motion(tail, &m);
  curve_free(&m.curve);
  exm_write_motion(tail, &m);
  ExConstraintRecord c{};
  exm_read_constraint(tail, &c);
  curve_free(&c.curve);
  exm_write_constraint(tail, &c);
  tail->motion_state = EXM_IDLE;
}

// Overwrites both records with empty ones instead of freeing their curves: handles that arrive in
// loaded bytes do not belong to this run.
void exm_object_loaded(EngineObjectTail* tail) {
  ExMotionRecord m{};
  exm_write_motion(tail, &m);
  ExConstraintRecord c{};
  exm_write_constraint(tail, &c);
  Out{tail->motion + EXM_TICKING_AT}.u32(0);
  tail->motion_state = EXM_IDLE;
}

// ---- Motions, constraints and positioning ----

int ex_set_motion(uint32_t icon, int16_t number, const ExMotionRecord* record) {
  // A null record means stop; the answer then tells whether the object exists, not whether it was
  // moving.
  if (!record) {
    ex_stop_motion(icon, number);
    return ex_object_exists(icon, number);
  }
  EngineObjectTail* t = nullptr;
  DisplayObject* o = find(icon, number, &t);
  if (!o) return 0;
  ExMotionRecord old{};
  exm_read_motion(t, &old);
  // Callers such as ex_motion_trigger read the record, change its timing and store it again with
  // the same curve. Freeing that curve would leave the running motion without its points.
  if (t->motion_state == EXM_MOVING && !same_curve(old.curve, record->curve)) curve_free(&old.curve);
  if (t->motion_state == EXM_CONSTRAINED) {
    // A drag gives way to the motion: its curve goes.
    ExConstraintRecord c{};
    exm_read_constraint(t, &c);
    curve_free(&c.curve);
    exm_write_constraint(t, &c);
  }
  exm_write_motion(t, record);
  // Updating a motion that already runs is quiet: the saved bounds, layer, task and trigger are
  // touched only when a motion begins.
  const bool started = t->motion_state != EXM_MOVING;
  if (started) {
    t->motion_state = EXM_MOVING;
    dobj_send(o, DM_SAVE_BOUNDS, nullptr);
    const int dclass = o->flags & EXO_CLASS_MASK;
    // A moving object goes to layer 4, except one of class 8 with flag 0x40, which stays where it
    // is. stop_in undoes this.
    if (!(dclass == 8 && (o->flags & 0x40))) send77(o, 4);
  }
  ex_unlock_objects();
  if (started) {
    ex_motion_start();
    ex_notify_trigger(4, icon);
  }
  return 1;
}

void ex_stop_motion(uint32_t icon, int16_t number) {
  EngineObjectTail* t = nullptr;
  DisplayObject* o = find(icon, number, &t);
  if (!o) return;
  // Read before stop_in, which sets the state to idle, so that stopping an idle object notifies no
  // trigger.
  const bool changed = t->motion_state != EXM_IDLE;
  stop_in(o, t);
  ex_unlock_objects();
  if (changed) ex_notify_trigger(4, icon);
}

// Answers 0 both for a missing object and for one that is not moving; `out` is left untouched in
// the first case and cleared in the second. A curve handed out still belongs to the tail, so the
// caller must not free it.
int ex_get_motion(uint32_t icon, int16_t number, ExMotionRecord* out) {
  EngineObjectTail* t = nullptr;
  if (!find(icon, number, &t)) return 0;
  const int moving = t->motion_state == EXM_MOVING;
  if (out) {
    if (moving)
      exm_read_motion(t, out);
    else
      *out = ExMotionRecord{};
  }
  ex_unlock_objects();
  return moving;
}

int ex_set_constraint(uint32_t icon, int16_t number, const ExConstraintRecord* record) {
  EngineObjectTail* t = nullptr;
  DisplayObject* o = find(icon, number, &t);
  if (!o) return 0;
  // This frees the curves of an earlier motion or drag, so the new record must bring a curve of
  // its own, not the one already in the tail.
  if (t->motion_state != EXM_IDLE) stop_in(o, t);
  exm_write_constraint(t, record);
  t->motion_state = EXM_CONSTRAINED;
  dobj_send(o, DM_SAVE_BOUNDS, nullptr);
  ex_unlock_objects();
  ex_notify_trigger(4, icon);
  return 1;
}

int ex_get_constraint(uint32_t icon, int16_t number, ExConstraintRecord* out) {
  EngineObjectTail* t = nullptr;
  if (!find(icon, number, &t)) return 0;
  const int constrained = t->motion_state == EXM_CONSTRAINED;
  if (out) {
    if (constrained)
      exm_read_constraint(t, out);
    else
      *out = ExConstraintRecord{};
  }
  ex_unlock_objects();
  return constrained;
}

// The stored fraction is brought up to date only when a motion or drag ends. While one is live the
// fraction is computed instead: from the timing for a motion, from the object's centre for a drag
// along a path. The tail itself is not changed.
int ex_get_positioning(uint32_t icon, int16_t number, ExPositionRecord* out, uint32_t* displaying) {
  EngineObjectTail* t = nullptr;
  DisplayObject* o = find(icon, number, &t);
  if (!o) return 0;
  ExPositionRecord p{};
  exm_read_position(t, &p);
  if (t->motion_state == EXM_MOVING) {
    ExMotionRecord m{};
    exm_read_motion(t, &m);
    p.fraction = m.timing.current;
  } else if (t->motion_state == EXM_CONSTRAINED) {
    ExConstraintRecord c{};
    exm_read_constraint(t, &c);
    if (c.kind == EXC_PATH) {
      const win::POINT at = centre_of(bounds_of(o));
      p.fraction = curve_fraction_in_segment(&c.curve, at.x, at.y, c.segment);
    }
  }
  if (out) *out = p;
  // The mark holds the motion icon that last positioned the object, and ex_run_motion and
  // ex_motion_trigger compare it with their own icon.
  if (displaying) *displaying = t->owner.mark;
  ex_unlock_objects();
  return 1;
}

int ex_set_positioning(uint32_t icon, int16_t number, const ExPositionRecord* record, uint32_t displaying) {
  EngineObjectTail* t = nullptr;
  if (!find(icon, number, &t)) return 0;
  exm_write_position(t, record);
  t->owner.mark = displaying;
  ex_unlock_objects();
  return 1;
}

int ex_object_saved_rect(uint32_t icon, int16_t number, win::RECT* out) {
  DisplayObject* o = ex_find_object(icon, number);
  if (!o) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_GET_SAVED_BOUNDS, &a);
  ex_unlock_objects();
  if (out) *out = a.rect;
  return 1;
}

void ex_set_ticking(uint32_t icon, int16_t number, int on) {
  EngineObjectTail* t = nullptr;
  if (!find(icon, number, &t)) return;
  const bool was = exm_ticking(t) != 0;
  Out{t->motion + EXM_TICKING_AT}.u32(on ? 1 : 0);
  ex_unlock_objects();
  // Only a real change counts, so switching an object on twice raises the count once.
  if (was != (on != 0)) g_ticking += on ? 1 : -1;
  if (on) ex_motion_start();
}

int ex_ticking_count() {
  return g_ticking;
}

// ---- Placing and moving ----

void ex_place_object(DisplayObject* object, int32_t x, int32_t y) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(object, DM_GET_BOUNDS, &a);
  win::RECT r = a.rect;
  win::OffsetRect(&r, x - r.left, y - r.top);
  // Sent while the object still has its old bounds, so that the area it leaves is marked before
  // the new bounds replace them.
  dobj_send(object, DM_INVALIDATE, nullptr);
  dobj_clear_args(&a);
  a.rect = r;
  dobj_send(object, DM_SET_BOUNDS, &a);
  // The old area is drawn again without the object; the new one with it.
  dobj_send(object, DM_REDRAW, nullptr);
  EngineOwnerBlock owner{};
  // Position triggers fire for each placement, so every step of a timed motion that changes the
  // position notifies them.
  if (sim_owner_block(object, &owner)) ex_notify_trigger(5, owner.icon);
}

int ex_move_object(uint32_t icon, int16_t number, int32_t x, int32_t y, uint32_t ms) {
  return move_object(icon, number, x, y, ms, false);
}

void ex_pause_motion_timer(EngineObjectTail* tail, int pause) {
  if (tail->motion_state != EXM_MOVING) return;
  ExMotionRecord m{};
  exm_read_motion(tail, &m);
  // The hold acts on a copy of the timer, which must be written back to take effect.
  clk_timer_op(&m.timing.timer, pause ? CLK_HOLD1 : CLK_RELEASE1);
  exm_write_motion(tail, &m);
}

// ---- The motion task ----

void ex_motion_start() {
  ex_task_ensure(EXT_MOTION, 0, 0, 0);
}

void ex_motion_stop() {
  ex_task_remove(EXT_MOTION, 0, 0);
}

int ex_motion_task(int32_t, int32_t) {
  // Asked once per pass, since a true answer also notes the step time: a second call for the next
  // object would answer false. All ticking objects share this result.
  const bool tempo = exm_tempo_due(clk_get_millis());
  if (tempo) vok_notify(EXM_STEP_NOTICE);
  // Ids are gathered first and the objects looked up again one by one, because placing and
  // messages can fire triggers that change or remove objects.
  struct Visit {
    std::vector<uint32_t> moving, ticking;
  } visit;
  ex_for_each_object_up(
      [](DisplayObject* o, EngineObjectTail* t, void* data) {
        auto* v = static_cast<Visit*>(data);
        if (t->motion_state == EXM_MOVING) v->moving.push_back(uint32_t{o->id});
        if (exm_ticking(t)) v->ticking.push_back(uint32_t{o->id});
        return 1;
      },
      &visit, nullptr, nullptr);
  std::vector<Done> done;
  for (uint32_t id : visit.moving) {
    DisplayObject* o = ex_find_object_by_id(id);
    if (!o) continue;
    EngineObjectTail* t = ex_object_tail(o);
    // The state is tested again, as an earlier step in this pass may have stopped the object.
    if (t->motion_state == EXM_MOVING && step_object(o, t)) {
      ExPositionRecord p{};
      exm_read_position(t, &p);
      ExMotionRecord m{};
      exm_read_motion(t, &m);
      // Once the motion is stopped, ex_get_positioning answers the stored fraction, so the final
      // one has to be saved before that.
      p.fraction = m.timing.current;
      exm_write_position(t, &p);
      done.push_back({p.icon, t->owner.icon});
      // Copied out because the tail must not be used after the unlock, and ex_stop_motion finds
      // and locks the object for itself.
      const uint32_t icon = t->owner.icon;
      const int16_t number = t->owner.number;
      ex_unlock_objects();
      ex_stop_motion(icon, number);
      continue;
    }
    ex_unlock_objects();
  }
  int ticked = 0;
  for (uint32_t id : visit.ticking) {
    DisplayObject* o = ex_find_object_by_id(id);
    if (!o) continue;
    EngineObjectTail* t = ex_object_tail(o);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.selector = tempo ? 1 : 0;
    ++ticked;
    // A non-zero answer ends the ticking. The word is read again so that an object switched off
    // during the message is not counted down twice.
    if (dobj_send(o, DM_MOVIE, &a) != 0 && exm_ticking(t)) {
      Out{t->motion + EXM_TICKING_AT}.u32(0);
      if (g_ticking > 0) --g_ticking;
    }
    ex_unlock_objects();
  }
  // Reported with no object locked and after all steps. Entries without a motion icon, or with one
  // from another file than the object, are passed over.
  for (const Done& d : done) {
    if (!d.motion_icon || nd_id_file(d.motion_icon) != nd_id_file(d.object_icon)) continue;
    ex_update_icon_layer(d.object_icon, 0);
    ex_wait_done(d.motion_icon);
    ex_sync_reached(2, kSyncMotionKind, d.motion_icon);
  }
  // Uses the list from the start of the pass, so the pass that ends the last motion still answers
  // non-zero.
  const bool moved = !visit.moving.empty() || ticked > 0;
  return moved || g_ticking > 0;
}

// ---- Motion icons ----

int ex_run_motion(uint32_t m_icon) {
  // Reads the icon, sets up its triggers, builds a curve with start and end fractions, then either
  // places the object at once or starts a timed motion for the task. The answer is 1 only when a
  // timed motion began and the icon is set to wait for it.
  const MotionIcon mi = read_motion_icon(m_icon);
  const ExMotionSettings& s = mi.s;
  if (!mi.target) {
    sync_both(m_icon);
    return 0;
  }
  const uint32_t target = mi.target;
  const int16_t number = mi.number;
  ExMotionRecord rec{};
  const bool moving = ex_get_motion(target, number, &rec) != 0;
  ExPositionRecord pos{};
  uint32_t displaying = 0;
  if (!ex_get_positioning(target, number, &pos, &displaying)) {
    sync_both(m_icon);
    return 0;
  }
  if (!moving) rec = ExMotionRecord{};
  const bool perpetual = s.concurrency == EXM_PERPETUAL;

  int32_t repeat = 0;
  if (s.type == EXM_PATH_TO_END && has_expr(m_icon, kMoveWhenTag)) {
    const int when = ex_eval_icon_bool(m_icon, kMoveWhenTag, 0);
    // A perpetual icon sets its trigger even when the condition is false, so that a later change
    // can start the motion. Otherwise the trigger is needed only to end a repeating motion.
    if (when || perpetual) ex_activate_trigger(TRIG_MOTION, m_icon, kMoveWhenTag, TRF_BOOLEAN, 0);
    if (!when) return 0;
    repeat = 1;
  }
  if (perpetual) {
    if (s.type >= EXM_PATH_TO_POINT && s.type <= EXM_DIRECT_TO_GRID) {
      // A perpetual motion follows its destination and range expressions; the y set matters only
      // on a grid.
      for (int16_t tag : {kDestX, kBaseX, kEndX}) ex_activate_trigger(TRIG_MOTION, m_icon, tag, 0, 0);
      if (s.type == EXM_DIRECT_TO_GRID)
        for (int16_t tag : {kDestY, kBaseY, kEndY}) ex_activate_trigger(TRIG_MOTION, m_icon, tag, 0, 0);
    }
    ex_activate_trigger(TRIG_MOTION, m_icon, kTimeTag, 0, 0);
    ex_activate_trigger(TRIG_MOTION, m_icon, kLayerTag, 0, 0);
  }

  win::RECT r{};
  ex_object_rect(target, number, &r);
  const win::POINT here = centre_of(r);
  MotionPath curve{};
  int32_t start = 0, end = EXM_ONE;
  switch (s.type) {
    case EXM_DIRECT_TO_POINT: {
      win::POINT to{};
      // One expression is enough: the coordinate without one falls back to the present centre.
      // With neither, the stored position is used, and as that is a top left corner, half the size
      // is added.
      if (has_expr(m_icon, kDestX) || has_expr(m_icon, kDestY)) {
        to = {ex_eval_icon_int(m_icon, kDestX, here.x), ex_eval_icon_int(m_icon, kDestY, here.y)};
      } else {
        to = {mi.stored_x + (r.right - r.left) / 2, mi.stored_y + (r.bottom - r.top) / 2};
      }
      line_curve(&curve, here, to);
      break;
    }
    case EXM_PATH_TO_END:
      ex_stored_path(m_icon, &curve);
      break;
    case EXM_PATH_TO_POINT: {
      ex_stored_path(m_icon, &curve);
      const double base = real(m_icon, kBaseX), top = real(m_icon, kEndX);
      end = exm_range_fraction(real(m_icon, kDestX), base, top, s.beyond);
      // If this icon already placed the object, it goes on from its present fraction; otherwise it
      // starts at the beginning of the path.
      start = displaying == m_icon ? pos.fraction : 0;
      pos.base_x = base;
      pos.end_x = top;
      break;
    }
    case EXM_DIRECT_TO_LINE:
    case EXM_DIRECT_TO_GRID: {
      uint8_t ends[8];
      win::POINT to = here;
      if (nd_get_len(m_icon, kEndsTag) >= 8 && nd_get_block(m_icon, kEndsTag, ends, 8) == 8) {
        const double bx = real(m_icon, kBaseX), ex = real(m_icon, kEndX);
        const int32_t fx = exm_range_fraction(real(m_icon, kDestX), bx, ex, s.beyond);
        pos.base_x = bx;
        pos.end_x = ex;
        // On a line both coordinates follow the x fraction. With ends (0, 0) and (200, 100) and a
        // value halfway, the target is (100, 50). Without an ends block the target stays at the
        // present centre.
        int32_t fy = fx;
        if (s.type == EXM_DIRECT_TO_GRID) {
          const double by = real(m_icon, kBaseY), ey = real(m_icon, kEndY);
          fy = exm_range_fraction(real(m_icon, kDestY), by, ey, s.beyond);
          pos.base_y = by;
          pos.end_y = ey;
        }
        to = {ex_interpolate(i16_at(ends), i16_at(ends + 4), fx),
              ex_interpolate(i16_at(ends + 2), i16_at(ends + 6), fy)};
      }
      line_curve(&curve, here, to);
      break;
    }
    default:
      break;
  }
  // Fewer than two points is no path, whether it was missing, unreadable or never built. The
  // object's running motion is stopped as well.
  if (curve.count < 2) {
    curve_free(&curve);
    ex_stop_motion(target, number);
    sync_both(m_icon);
    return 0;
  }

  const uint32_t duration = exm_duration(real(m_icon, kTimeTag), s.rate, start, end, curve.length);
  const int32_t layer = ex_icon_layer(m_icon, kLayerTag);
  ex_sync_reached(1, kSyncMotionKind, m_icon);
  pos.icon = m_icon;

  if (duration == 0 || start == end) {
    // Here a perpetual icon with a computed destination leaves a motion already running on the
    // object in place.
    const bool keep = perpetual && s.type >= EXM_PATH_TO_POINT && s.type <= EXM_DIRECT_TO_GRID;
    if (keep) {
      ex_object_message77(target, number, 4);
      ex_set_object_layer(target, number, layer, 0);
    }
    // The point has to be taken before the curve is freed on the next line.
    const win::POINT at = curve_point_at(&curve, end);
    curve_free(&curve);
    if (s.type == EXM_PATH_TO_POINT) pos.fraction = end;
    // Stored before the move, because placing notifies triggers that may read the positioning.
    ex_set_positioning(target, number, &pos, m_icon);
    move_object(target, number, at.x, at.y, 0, keep);
    ex_flush_display();
    return 0;
  }

  ex_set_positioning(target, number, &pos, m_icon);
  rec.curve = curve;
  exm_start_timing(&rec.timing, duration, start, end, repeat);
  // The timer pauses while the layer is set and the display drawn, and starts afresh below.
  // Otherwise a slow redraw would eat into the motion and make it begin with a jump.
  clk_timer_op(&rec.timing.timer, CLK_PAUSE);
  if (!ex_set_motion(target, number, &rec)) {
    curve_free(&curve);
    return 0;
  }
  ex_set_object_layer(target, number, layer, 0);
  ex_flush_display();
  // Read again, as the motion may have changed or ended during the redraw; if it is gone there is
  // nothing to start.
  if (ex_get_motion(target, number, &rec)) {
    clk_timer_op(&rec.timing.timer, CLK_START);
    ex_set_motion(target, number, &rec);
  }
  // The waiting caller is released by ex_wait_done when ex_motion_task finishes the motion.
  return s.concurrency == EXM_WAIT ? 1 : 0;
}

void ex_motion_trigger(uint32_t m_icon, int16_t n, ExprValue* value, int32_t) {
  const MotionIcon mi = read_motion_icon(m_icon);
  if (!mi.target) return;
  ExPositionRecord pos{};
  uint32_t displaying = 0;
  if (!ex_get_positioning(mi.target, mi.number, &pos, &displaying)) return;
  ExMotionRecord rec{};
  const bool moving = ex_get_motion(mi.target, mi.number, &rec) != 0;
  const bool perpetual = mi.s.concurrency == EXM_PERPETUAL;
  if (n == kMoveWhenTag) {
    // The trigger may bring the new value along; without one the expression is evaluated here.
    const int when = value ? (ev_to_boolean(value) ? 1 : 0) : ex_eval_icon_bool(m_icon, n, 0);
    if (!perpetual) {
      if (when) return;
      // Clearing repeat lets the pass under way run to its end, where exm_step reports it done.
      // The triggers have then served their purpose.
      if (moving && displaying == m_icon) {
        rec.timing.repeat = 0;
        ex_set_motion(mi.target, mi.number, &rec);
      }
      ex_deactivate_triggers(m_icon, TRIG_MOTION);
      return;
    }
    // A perpetual icon that is not moving the object now starts over when the condition is true
    // and otherwise keeps waiting.
    if (!moving || displaying != m_icon) {
      if (when) ex_run_motion(m_icon);
      return;
    }
    if (rec.timing.repeat != when) {
      rec.timing.repeat = when;
      ex_set_motion(mi.target, mi.number, &rec);
    }
    return;
  }
  if (!moving || displaying != m_icon) {
    ex_run_motion(m_icon);
    return;
  }
  if (n == kTimeTag) {
    // Uses the fractions of the pass under way, whose start is 0 once a repeating motion has
    // wrapped. The rescale keeps the share of time already covered.
    const uint32_t duration =
        exm_duration(real(m_icon, kTimeTag), mi.s.rate, rec.timing.start, rec.timing.end, rec.curve.length);
    exm_rescale(&rec.timing, duration);
    ex_set_motion(mi.target, mi.number, &rec);
  } else if (n == kLayerTag) {
    const int32_t layer = ex_clamp_icon_number(m_icon, real(m_icon, kLayerTag));
    ex_set_object_layer(mi.target, mi.number, layer, 0);
  } else {
    // A new destination or range needs a new curve or end fraction, so the icon runs again from
    // where the object stands.
    ex_run_motion(m_icon);
  }
}

// ---- Constrained drags ----

win::POINT ex_constrain_point(ExConstraintRecord* c, win::POINT point) {
  win::POINT p{point.x + c->dx, point.y + c->dy};
  if (c->kind == EXC_PATH && c->curve.count >= 2) {
    // The search is given the segment found last time, or the first one when none is recorded; the
    // result is stored for the next call.
    int segment = c->segment ? c->segment : 1;
    win::POINT on{};
    const int where = curve_nearest_point(&c->curve, p.x, p.y, &segment, &on);
    c->segment = static_cast<uint16_t>(segment);
    c->at_end = where == 2 ? 1 : 0;
    p = on;
  } else if (c->kind == EXC_RECT) {
    // std::clamp needs its lower bound first, and the rectangle may be reversed. With left 200 and
    // right 50, x = 20 becomes 50.
    p.x = std::clamp(p.x, std::min(c->rect.left, c->rect.right), std::max(c->rect.left, c->rect.right));
    p.y = std::clamp(p.y, std::min(c->rect.top, c->rect.bottom), std::max(c->rect.top, c->rect.bottom));
  }
  return p;
}

void ex_drag_constrained(win::POINT point) {
  ex_clear_transition();
  std::vector<uint32_t> ids;
  ex_for_each_object_up(
      [](DisplayObject* o, EngineObjectTail* t, void* data) {
        if (t->motion_state == EXM_CONSTRAINED)
          static_cast<std::vector<uint32_t>*>(data)->push_back(uint32_t{o->id});
        return 1;
      },
      &ids, nullptr, nullptr);
  for (uint32_t id : ids) {
    DisplayObject* o = ex_find_object_by_id(id);
    if (!o) continue;
    EngineObjectTail* t = ex_object_tail(o);
    ExConstraintRecord c{};
    exm_read_constraint(t, &c);
    const win::POINT at = ex_constrain_point(&c, point);
    // Keeps the segment and end flag just found, which the next drag step and ex_end_constrained
    // rely on.
    exm_write_constraint(t, &c);
    const win::RECT r = bounds_of(o);
    const int32_t x = at.x - (r.right - r.left) / 2, y = at.y - (r.bottom - r.top) / 2;
    if (x != r.left || y != r.top) ex_place_object(o, x, y);
    // Runs while the object is still locked and gets the constrained centre, not the raw pointer
    // position.
    if (c.after && c.after <= 8 && g_callbacks[c.after - 1]) g_callbacks[c.after - 1](o, at);
    ex_unlock_objects();
  }
  // Lets timed motions and ticking objects advance while the drag goes on.
  ex_motion_task(0, 0);
}

void ex_end_constrained() {
  struct Item {
    uint32_t icon;
    int16_t number;
  };
  std::vector<Item> items;
  ex_for_each_object_up(
      [](DisplayObject* o, EngineObjectTail* t, void* data) {
        if (t->motion_state != EXM_CONSTRAINED) return 1;
        ExConstraintRecord c{};
        exm_read_constraint(t, &c);
        if (c.kind == EXC_PATH) {
          const win::POINT at = centre_of(bounds_of(o));
          ExPositionRecord p{};
          exm_read_position(t, &p);
          // The fraction must be worked out while the constraint's curve still exists, since
          // stopping the object frees it.
          p.fraction = curve_fraction_in_segment(&c.curve, at.x, at.y, c.segment);
          exm_write_position(t, &p);
        }
        static_cast<std::vector<Item>*>(data)->push_back({uint32_t{t->owner.icon}, int16_t{t->owner.number}});
        return 1;
      },
      &items, nullptr, nullptr);
  // Stopping waits until the walk is over, because ex_stop_motion locks and unlocks the objects
  // itself.
  for (const Item& i : items) ex_stop_motion(i.icon, i.number);
}
