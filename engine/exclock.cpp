// Countdown clocks (engine module 19): starting a countdown as display
// object 5 of its icon, placing and drawing the clock, and the clock task
// that redraws it and runs the expiry check.
#include "engine/exclock.h"

#include <cmath>
#include <cstring>

#include "engine/excontxt.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/extask.h"
#include "engine/exwind.h"
#include "frame/fixed.h"
#include "frame/le.h"
#include "shell/symdim.h"
#include "store/ndworld.h"
#include "win/gdi.h"

namespace {

// Starts, draws and ends the countdown clocks of icons. ex_start_countdown builds a ClockObject,
// adds it as a display object and arms a task; ex_clock_tick then has the object redrawn and lets
// ex_countdown_expired say whether the task goes on. The timer lives inside the display object, so
// ex_countdown_get and ex_countdown_put copy it out and back between finding and unlocking the
// object. The module handler carries the four values of ex_context_state in and out of the saved
// state.
constexpr int16_t kCentreTag = 7;
constexpr int kStateLength = 16;
constexpr int32_t kHalfSize = 17;
constexpr int32_t kApart = 30;
constexpr int32_t kHitRadius = 13;
// 348.75 degrees in 16.16 radians.
constexpr int32_t kSweep = 398908;

#pragma pack(push, 2)
// The 2-byte packing leaves no padding between the 16-bit flags and task_icon. The size matters
// too, since clock_of takes an object for a clock only when it is at least this long.
struct ClockObject {
  DisplayObject head;
  uint8_t timer[6];  // an ElapsedTimer: value, hold, paused
  int32_t duration;
  int16_t flags;
  int32_t task_icon;
  int32_t task_argument;
};
#pragma pack(pop)

ElapsedTimer timer_of(const ClockObject* c) {
  ElapsedTimer t{};
  t.value = le_get32(c->timer);
  t.hold = c->timer[4];
  t.paused = c->timer[5];
  return t;
}
void put_timer(ClockObject* c, const ElapsedTimer& t) {
  le_put32(c->timer, t.value);
  c->timer[4] = t.hold;
  c->timer[5] = t.paused;
}

ClockObject* clock_of(DisplayObject* o) {
  return o && o->length >= sizeof(ClockObject) ? reinterpret_cast<ClockObject*>(o) : nullptr;
}

bool timer_op(ClockObject* c, int operation) {
  ElapsedTimer t = timer_of(c);
  clk_timer_op(&t, operation);
  put_timer(c, t);
  return true;
}

// Gives back the centre that place_clock chose, because the box is built evenly around it: centre
// 20 makes edges 3 and 37, and (3 + 37) / 2 is 20.
win::POINT centre_of(const DisplayObject* o) {
  const win::RECT r = obj_rect_get(o->bounds);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

struct Occupied {
  win::POINT at;
  bool taken = false;
};
int occupied_step(DisplayObject* o, EngineObjectTail* t, void* data) {
  auto* q = static_cast<Occupied*>(data);
  if (t->owner.number != EX_CLOCK_OBJECT || !clock_of(o)) return 1;
  const win::POINT c = centre_of(o);
  if (c.x == q->at.x && c.y == q->at.y) {
    q->taken = true;
    return 0;
  }
  return 1;
}
bool clock_at(win::POINT p) {
  Occupied q{p};
  ex_for_each_object(occupied_step, &q, nullptr, nullptr);
  return q.taken;
}

// Uses the centre stored with the icon, or else a default near the lower left corner of the stage:
// for a stage from (0, 0) to (640, 480) that is (20, 440). A taken place moves the clock right by
// 30, so the next ones land at 50 and 80.
win::POINT place_clock(uint32_t icon) {
  int16_t stored[2] = {};
  win::POINT p{};
  bool computed = false;
  if (nd_get_block(icon, kCentreTag, stored, sizeof stored) == sizeof stored) {
    p = {stored[0], stored[1]};
  } else {
    win::RECT stage{};
    ex_stage_rect(&stage);
    p = {stage.left + 20, stage.bottom - 40};
    computed = true;
  }
  // A stored centre is moved as well when another clock holds it. The guard ends the search after
  // 1000 steps even if no place was free.
  for (int guard = 0; guard < 1000 && clock_at(p); ++guard) {
    p.x += kApart;
    computed = true;
  }
  if (computed) {
    const int16_t block[2] = {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
    nd_put_block(icon, kCentreTag, block, sizeof block);
  }
  return p;
}

int32_t round_half_away(int64_t numerator) {
  // numerator / 65536, halves away from zero.
  const int64_t magnitude = numerator < 0 ? -numerator : numerator;
  // Rounds the magnitude because a right shift of a negative number rounds down: -98304 (-1.5)
  // gives -2 here, while adding the half and shifting it directly would give -1.
  const int64_t q = (magnitude + 32768) >> 16;
  return static_cast<int32_t>(numerator < 0 ? -q : q);
}

// The angle is in 16.16 radians, zero at twelve o'clock and growing clockwise; the cosine is taken
// as the sine a quarter turn further on. Angle 0 gives (cx - 1, cy - 11).
win::POINT rim_point(int32_t cx, int32_t cy, int32_t angle) {
  const int32_t s = round_half_away(static_cast<int64_t>(EX_CLOCK_RADIUS) * fx_sin(angle));
  const int32_t c = round_half_away(static_cast<int64_t>(EX_CLOCK_RADIUS) * fx_sin(angle + FX_HALF_PI));
  return {cx + s - 1, cy - c};
}

int32_t elapsed_fraction(const ClockObject* c) {
  if (c->duration <= 0) return FX_ONE;
  const ElapsedTimer t = timer_of(c);
  // Widened to 64 bits before the shift, which would overflow 32 bits from 65536 milliseconds on.
  // With 15000 of 60000 milliseconds gone the result is 16384, a quarter.
  const uint64_t f = (static_cast<uint64_t>(clk_elapsed(&t)) << 16) / static_cast<uint32_t>(c->duration);
  return f > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(f);
}

void draw_face(win::HDC dc, int32_t cx, int32_t cy, int32_t fraction) {
  const ExClockFace face = ex_clock_face(cx, cy, fraction);
  if (!face.full && !face.pie) return;
  const win::HGDIOBJ pen = win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
  const win::HGDIOBJ brush = win::SelectObject(dc, win::GetStockObject(win::WHITE_BRUSH));
  const int32_t r = EX_CLOCK_RADIUS;
  if (face.full) {
    win::Ellipse(dc, cx - r, cy - r, cx + r, cy + r);
    win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::MoveToEx(dc, cx, cy, nullptr);
    win::LineTo(dc, cx, cy - r);
  } else {
    win::Pie(dc, cx - r, cy - r, cx + r, cy + r, face.x1, face.y1, face.x2, face.y2);
  }
  win::SelectObject(dc, brush);
  win::SelectObject(dc, pen);
}

void state_block(uint8_t* out) {
  int32_t values[4] = {};
  ex_context_state(values);
  for (int i = 0; i < 4; ++i) le_put32(out + 4 * i, static_cast<uint32_t>(values[i]));
}

}  // namespace

int32_t ex_seconds_to_millis(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return 0;
  const double millis = seconds * 1000.0;
  if (millis >= 2147483647.0) return 0x7FFFFFFF;
  return static_cast<int32_t>(millis);
}

int32_t ex_clock_interval(uint32_t millis) {
  // 1280128 is 10001 times 128, the first value whose quotient would pass 10000. A minute gives
  // 60000 / 128 = 468, and anything below 128 is raised to 1.
  if (millis >= 1280128u) return 10000;
  const int32_t interval = static_cast<int32_t>(millis / 128u);
  return interval < 1 ? 1 : interval;
}

ExClockFace ex_clock_face(int32_t cx, int32_t cy, int32_t fraction) {
  ExClockFace face;
  if (fraction > FX_ONE) {
    face.full = true;
    return face;
  }
  const win::POINT a = rim_point(cx, cy, 0);
  // The negative angle moves the second point counterclockwise, the direction in which GDI draws a
  // pie by default. kSweep stops short of a full turn, so at FX_ONE the two points still do not
  // meet.
  const win::POINT b = rim_point(cx, cy, -fx_mul(fraction, kSweep));
  face.x1 = a.x;
  face.y1 = a.y;
  face.x2 = b.x;
  face.y2 = b.y;
  face.pie = a.x != b.x;
  return face;
}

int ex_clock_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      ex_context_reset();
      state_block(m->state);
      m->state_length = kStateLength;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != kStateLength) return EX_ERR_STATE_LENGTH;
      int32_t values[4];
      for (int i = 0; i < 4; ++i) values[i] = le_get32s(m->state + 4 * i);
      ex_context_restore(values);
      return 0;
    }
    case EM_SAVE:
      if (m->state_length != kStateLength) return EX_ERR_STATE_LENGTH;
      state_block(m->state);
      return 0;
    default:
      return 0;
  }
}

void ex_start_countdown(uint32_t icon, uint32_t millis, int16_t shown, int16_t flag) {
  // A second start leaves a running countdown as it is; ex_restart_countdowns is the way to give
  // it a new limit.
  if (!icon || ex_object_exists(icon, EX_CLOCK_OBJECT)) return;
  if (ex_object_kind_handler(EX_CLOCK_KIND) != ex_clock_message)
    ex_set_object_kind_handler(EX_CLOCK_KIND, ex_clock_message);
  ClockObject c{};
  c.head.length = sizeof c;
  if (shown) {
    const win::POINT p = place_clock(icon);
    obj_rect_set(c.head.bounds, {p.x - kHalfSize, p.y - kHalfSize, p.x + kHalfSize, p.y + kHalfSize});
  }
  ElapsedTimer t{};
  clk_timer_op(&t, CLK_START);
  put_timer(&c, t);
  c.duration = millis > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(millis);
  c.flags = flag ? EXCK_RESPONSE : 0;
  c.task_icon = static_cast<int32_t>(icon);
  c.task_argument = 0;
  ex_clear_transition();
  if (!ex_add_object(&c.head, EX_CLOCK_KIND, icon, EX_CLOCK_OBJECT, 2, EXO_LAYER_TOP)) return;
  if (DisplayObject* o = ex_find_object(icon, EX_CLOCK_OBJECT)) {
    // A hidden clock stays an object, so its timer still runs and expires, but it gives up its
    // redraw list; the field is zeroed so that the released list is not used again.
    if (!shown) {
      o->flags = static_cast<uint16_t>(o->flags & ~EXO_SHOWN);
      if (o->redraw_list) rl_release(o->redraw_list);
      o->redraw_list = 0;
    }
    ex_unlock_objects();
  }
  // A clock started during a pause came too late for the pause message, so it gets one here.
  // Selector 0 holds its timer; otherwise its time would run on during the pause.
  if (ex_is_paused()) {
    DisplayMessageArgs a{};
    a.selector = 0;
    if (DisplayObject* o = ex_find_object(icon, EX_CLOCK_OBJECT)) {
      dobj_send(o, DM_PAUSE_RESUME, &a);
      ex_unlock_objects();
    }
  }
  ex_task_add(EXT_CLOCK, static_cast<int32_t>(icon), 0, ex_clock_interval(millis));
}

bool ex_countdown_get(uint32_t icon, ExCountdown* out) {
  DisplayObject* o = ex_find_object(icon, EX_CLOCK_OBJECT);
  if (!o) return false;
  const ClockObject* c = clock_of(o);
  if (c && out) {
    out->timer = timer_of(c);
    out->duration = static_cast<uint32_t>(c->duration);
    out->flags = c->flags;
    out->shown = (o->flags & EXO_SHOWN) != 0;
  }
  ex_unlock_objects();
  return c != nullptr;
}

bool ex_countdown_put(uint32_t icon, const ExCountdown& in) {
  DisplayObject* o = ex_find_object(icon, EX_CLOCK_OBJECT);
  if (!o) return false;
  ClockObject* c = clock_of(o);
  if (c) {
    put_timer(c, in.timer);
    c->duration = static_cast<int32_t>(in.duration > 0x7FFFFFFFu ? 0x7FFFFFFFu : in.duration);
    c->flags = in.flags;
  }
  ex_unlock_objects();
  return c != nullptr;
}

void ex_clock_rearm(uint32_t icon, uint32_t millis, bool replace) {
  const int32_t a1 = static_cast<int32_t>(icon);
  if (replace) ex_task_remove(EXT_CLOCK, a1, 0);
  ex_task_add(EXT_CLOCK, a1, 0, ex_clock_interval(millis));
}

int ex_clock_tick(int32_t argument1, int32_t argument2) {
  if (argument1 == 1 && argument2 == 1) return ex_time_out_tick();
  const uint32_t icon = static_cast<uint32_t>(argument1);
  ex_flush_display();
  if (DisplayObject* o = ex_find_object(icon, EX_CLOCK_OBJECT)) {
    ClockObject* c = clock_of(o);
    // Decided while the object is found and locked, then acted on after the unlock. A paused or
    // held clock would show the same face as before and needs no redraw.
    const bool redraw = c && (o->flags & EXO_SHOWN) && !timer_of(c).paused && !timer_of(c).hold;
    ex_unlock_objects();
    if (redraw) {
      DisplayMessageArgs a{};
      ex_send_to_icon_object(icon, EX_CLOCK_OBJECT, DM_REDRAW, &a);
    }
  }
  return ex_countdown_expired(icon);
}

int32_t ex_clock_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  int32_t answer = 0;
  if (ex_object_prehandle(o, code, a, &answer)) return answer;
  ClockObject* c = clock_of(o);
  EngineObjectTail* t = ex_object_tail(o);
  if (!c || !t) return dobj_default_message(o, code, a);
  const win::POINT centre = centre_of(o);
  switch (code) {
    case DM_DRAW: {
      if (!a || !a->dc) return 0;
      const win::RECT box = obj_rect_get(o->bounds);
      if (!rl_clip_to_list(o->redraw_list, &box, a->dc)) return 0;
      sym_draw_colored(a->dc, EX_CLOCK_SYMBOL, 0, centre.x, centre.y);
      draw_face(a->dc, centre.x, centre.y, elapsed_fraction(c));
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      const int64_t dx = a->x - centre.x, dy = a->y - centre.y;
      // Compares squares, with the edge itself outside: an offset of (12, 5) gives 169 and misses,
      // (12, 4) gives 160 and hits.
      if (dx * dx + dy * dy >= kHitRadius * kHitRadius) return 0;
      a->id = o->id;
      return -1;
    }
    case DM_BOUNDS_CHANGED: {
      const int16_t block[2] = {static_cast<int16_t>(centre.x), static_cast<int16_t>(centre.y)};
      nd_put_block(t->owner.icon, kCentreTag, block, sizeof block);
      return 0;
    }
    case DM_ERASE:
      // Done before the default handling erases the object, as the icon is read from the object's
      // tail.
      ex_task_remove(EXT_CLOCK, static_cast<int32_t>(t->owner.icon), 0);
      return dobj_default_message(o, code, a);
    case DM_PAUSE_RESUME:
      if (a && a->selector == 0) {
        timer_op(c, CLK_HOLD1);
        dobj_default_message(o, DM_REDRAW, a);
      } else {
        timer_op(c, CLK_RELEASE1);
      }
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}
