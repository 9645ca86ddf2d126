// Digital movie icons at run time.
#include "engine/exmovie.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "display/fmplay.h"
#include "display/screen_w.h"
#include "engine/exdata.h"
#include "engine/exdisp.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/exseq.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/message.h"
#include "media/mvicon.h"
#include "media/pending.h"
#include "media/xmoicon.h"
#include "media/xmoopen.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"

namespace {

bool g_driver_errors_silenced = false;
constexpr uint32_t kAttrPreventErase = 9;

// The next display sequence stamp, kept as the icon's too.
int16_t new_stamp(uint32_t icon) {
  const int stamp = ex_next_stamp();
  ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(stamp) & EXW_STAMP_MASK);
  return static_cast<int16_t>(stamp);
}

int32_t clamp_frame(double value, int32_t last) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(std::max(last, 0))));
}

// Objects in the display list are only 2-byte aligned: the movie's record
// is worked on in an aligned copy and its part after the head written back
// (the head stays the list's own).
constexpr size_t kOwnPart = offsetof(MovieObject, kind);
struct MovieAccess {
  DisplayObject* o;
  MovieObject m{};
  bool ok;
  explicit MovieAccess(DisplayObject* object)
      : o(object), ok(object && object->length >= sizeof(MovieObject)) {
    if (ok) std::memcpy(static_cast<void*>(&m), o, sizeof m);
  }
  MovieObject* get() { return ok ? &m : nullptr; }
  void save() {
    if (ok)
      std::memcpy(reinterpret_cast<uint8_t*>(o) + kOwnPart, reinterpret_cast<const uint8_t*>(&m) + kOwnPart,
                  sizeof m - kOwnPart);
  }
};

struct DriverRecord {
  uint16_t format = 0;
  uint32_t frames = 0;
  uint16_t tempo = 0;
  uint16_t width = 0, height = 0;
};

bool read_driver_record(uint32_t icon, DriverRecord* out) {
  uint8_t r[16] = {};
  if (nd_get_block(icon, MOV_TAG_DRIVER, r, sizeof r) < 12) return false;
  out->format = static_cast<uint16_t>(r[0] | r[1] << 8);
  out->frames = static_cast<uint32_t>(r[2] | r[3] << 8 | r[4] << 16 | static_cast<uint32_t>(r[5]) << 24);
  out->tempo = static_cast<uint16_t>(r[6] | r[7] << 8);
  out->width = static_cast<uint16_t>(r[8] | r[9] << 8);
  out->height = static_cast<uint16_t>(r[10] | r[11] << 8);
  return true;
}

bool follows_motion(const MovieTiming& t) {
  return t.play_mode == 3 || t.play_mode == 4;
}

int32_t motion_state_of(uint32_t icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return EXM_IDLE;
  const EngineObjectTail* tail = ex_object_tail(o);
  const int32_t state = tail ? tail->motion_state : EXM_IDLE;
  ex_unlock_objects();
  return state;
}

// Reads the icon's settings into the object and works its timing out.
void setup(MovieObject* m, uint32_t icon) {
  MovieTiming& t = m->timing;
  const int32_t last = m->driver.frames - 1;
  t.last = last;
  t.play_mode = static_cast<int32_t>(nd_get_attr(icon, MOV_ATTR_PLAY_MODE));
  t.repetitions = t.play_mode == 1 ? ex_eval_icon_int(icon, MOV_EXPR_TIMES, 1) : 0;
  if (t.play_mode == 4) t.repetitions = ex_eval_icon_int(icon, MOV_EXPR_PER_CYCLE, 0);
  t.start = clamp_frame(ex_eval_icon_real(icon, MOV_EXPR_START, 0) - 1, last);
  t.end = clamp_frame(ex_eval_icon_real(icon, MOV_EXPR_END, m->driver.frames) - 1, last);
  if (t.end == 0 && nd_get_len(icon, MOV_EXPR_END) == 0) t.end = std::max(last, 0);
  m->wait = nd_get_attr(icon, MOV_ATTR_TIMING) == 0;
  t.dont_skip = nd_get_attr(icon, MOV_ATTR_DONT_SKIP) ? 1 : 0;
  t.rate = ex_eval_icon_real(icon, MOV_EXPR_RATE, m->kind == 2 && t.dont_skip ? 9999.0 : 0);
  if (t.rate == 0 && nd_get_len(icon, MOV_EXPR_RATE) == 0) {
    DriverRecord r;
    t.rate = m->driver.tempo > 0 ? m->driver.tempo : read_driver_record(icon, &r) ? r.tempo : 0;
  }
  t.until_true = t.play_mode == 2 && ex_eval_icon_bool(icon, MOV_EXPR_UNTIL, 0);
  t.moving = 0;
  t.motion_ms = 0;
  if (follows_motion(t)) {
    // Moved by a motion or dragged along a constraint: either is motion;
    // only a timed motion has a duration to share.
    ExMotionRecord motion{};
    t.moving = motion_state_of(icon) != EXM_IDLE ? 1 : 0;
    if (ex_get_motion(icon, 0, &motion)) t.motion_ms = motion.timing.duration;
  }
  ex_movie_timing(&t);
  m->clock_start = win::GetTickCount();
  m->paused_at = 0;
  m->passes_done = 0;
  // A driver that reports no frames has nothing to play.
  if (m->driver.frames <= 0) t.done = 1;
  XmoMovieState& d = m->driver;
  d.passes = t.play_mode == 1 || t.play_mode == 4 ? std::max(t.repetitions, 0) : 0;
  d.range_start = t.from;
  d.range_end = t.to;
  d.done = t.done;
  d.flags = static_cast<uint16_t>((d.flags & ~XMO_FLAG_RATE_ZERO) | t.flags);
  double rate = std::min(std::fabs(t.rate), MOV_MAX_RATE);
  // Passes that share a motion's time play at the rate that fits them in.
  if (t.play_mode == 4 && t.moving && t.pass_ms)
    rate = std::min((std::abs(static_cast<double>(t.to) - t.from) + 1) * 1000.0 / t.pass_ms, MOV_MAX_RATE);
  if (rate != 0) xmo_send_play_options(&d, rate);
}

// Modes 3 and 4: a motion of the movie's object starts (its bounds are
// saved first): the movie plays from its start frame again.
void motion_started(MovieObject* m, uint32_t icon) {
  setup(m, icon);
  if (m->timing.done) return;
  m->frame_shown = -1;
  if (m->kind == 1) {
    m->driver.pass_counter = 0;
    m->driver.stop_frame = -1;
    xmo_seek(&m->driver, m->timing.from);
  }
  ex_set_ticking(icon, 0, 1);
}

// Modes 3 and 4: the object's motion is over and no passes are left, so
// the movie is done now.
bool motion_ended(MovieObject* m, const EngineObjectTail* tail) {
  const MovieTiming& t = m->timing;
  if (!follows_motion(t) || t.done || tail->motion_state != EXM_IDLE) return false;
  if (t.play_mode == 3) return true;
  return m->kind == 2 ? m->passes_done >= t.repetitions
                      : m->driver.passes <= 0 || m->driver.pass_counter >= m->driver.passes;
}

void finished(MovieObject* m, uint32_t icon) {
  if (m->wait) ex_wait_done(icon);
  ex_notify_trigger(22, icon);
  ex_notify_trigger(24, icon);
}

int show_driver_error(const std::string& path) {
  if (g_driver_errors_silenced) return 0;
  if (show_message(MOV_MESSAGE_NO_DRIVER, path.c_str()) == 2) g_driver_errors_silenced = true;
  return 0;
}

// The file chosen for a missing movie becomes the icon's location, so the
// next run finds it; the piece is then changed.
void keep_chosen_file(uint32_t icon, const char* path) {
  if (xmo_store_icon_file(icon, path) == 0) nd_file_set_changed(nd_id_file(icon), true);
}

int on_screen(uint32_t icon) {
  return ex_object_exists(icon, 0);
}

// The frames being played of the movies kept in the piece, by icon (the
// players hold bitmaps and caches, which cannot live in the display list).
std::map<uint32_t, std::unique_ptr<FmPlay>>& frame_plays() {
  static std::map<uint32_t, std::unique_ptr<FmPlay>> plays;
  return plays;
}

FmPlay* frame_play(uint32_t icon) {
  auto it = frame_plays().find(icon);
  return it == frame_plays().end() ? nullptr : it->second.get();
}

void stop_frames(uint32_t icon) {
  auto it = frame_plays().find(icon);
  if (it == frame_plays().end()) return;
  fm_stop(it->second.get());
  frame_plays().erase(it);
}

// The icon's movie record of frames kept in the piece (its library icon's
// when linked); false when it has none that plays.
bool read_frames_record(uint32_t icon, FmMovieFields* out) {
  uint32_t source = icon;
  if (const auto library = nd_file_hooks().library_icon)
    if (const uint32_t l = library(icon)) source = l;
  uint8_t record[FM_MOVIE_RECORD_SIZE];
  return nd_get_block(source, FM_TAG_MOVIE, record, sizeof record) == FM_MOVIE_RECORD_SIZE &&
         fm_movie_fields(record, sizeof record, out);
}

// Starts playing the icon's frames; 0 when they cannot be prepared.
int start_frames(uint32_t icon, const win::RECT& rect) {
  stop_frames(icon);
  auto play = std::make_unique<FmPlay>();
  play->rect = rect;
  win::HWND stage = scr_window();
  win::HDC dc = win::GetDC(stage);
  const int ok = fm_start(icon, play.get(), dc, win::HPALETTE());
  win::ReleaseDC(stage, dc);
  if (!ok) return 0;
  frame_plays()[icon] = std::move(play);
  return 1;
}

// The frame a movie kept in the piece shows now by its play clock, and
// whether its passes are over: each pass shows from..to at the rate; a
// rate of 0 shows one frame a tick.
int frames_tick(MovieObject* m, int32_t* frame) {
  MovieTiming& t = m->timing;
  const int32_t span = std::abs(t.to - t.from);
  const int32_t step_sign = t.to >= t.from ? 1 : -1;
  if (t.done) {
    *frame = m->frame_shown >= 0 ? m->frame_shown : t.from;
    return 0;
  }
  int64_t passes = 0, step = 0;
  if (t.pass_ms == 0) {
    // As fast as possible: the next frame each tick.
    const int32_t shown = m->frame_shown;
    step = shown < 0 ? 0 : std::abs(shown - t.from) + 1;
    passes = m->passes_done;
    if (step > span) {
      step = 0;
      passes = ++m->passes_done;
    }
  } else {
    const uint32_t now = m->paused_at ? m->paused_at : win::GetTickCount();
    const uint64_t elapsed = now - m->clock_start;
    passes = static_cast<int64_t>(elapsed / t.pass_ms);
    step = static_cast<int64_t>((elapsed % t.pass_ms) * (static_cast<uint64_t>(span) + 1) / t.pass_ms);
    if (step > span) step = span;
    m->passes_done = static_cast<int32_t>(std::min<int64_t>(passes, INT32_MAX));
  }
  const bool counted = t.play_mode == 1 || t.play_mode == 4;
  if (counted && passes >= t.repetitions) {
    *frame = t.to;
    t.done = 1;
    return 1;
  }
  *frame = t.from + static_cast<int32_t>(step) * step_sign;
  return 0;
}

// The play clock's start that shows `frame` now, in the pass the movie has
// reached (passes already played stay counted), within the clock's range.
uint32_t clock_start_for(const MovieObject* m, int32_t frame) {
  const MovieTiming& t = m->timing;
  const double rate = std::min(std::fabs(t.rate), MOV_MAX_RATE);
  if (!(rate > 0)) return m->clock_start;
  double ms = std::fabs(static_cast<double>(frame) - t.from) * 1000.0 / rate;
  if (t.pass_ms) ms += static_cast<double>(m->passes_done) * t.pass_ms;
  ms = std::min(ms, 4294967294.0);
  return win::GetTickCount() - static_cast<uint32_t>(ms) - 1;
}

// Centres the movie on the point its icon's positioning gives; without
// one it stays where its record puts it.
void place_movie(DisplayObject* o, uint32_t icon) {
  const win::RECT bounds = obj_rect_get(o->bounds);
  ExPositionRecord record{};
  win::POINT at{};
  if (!ex_initial_position(icon, &bounds, &at, &record)) return;
  ex_center_object(at, o);
  record.icon = icon;
  if (EngineObjectTail* tail = ex_object_tail(o)) std::memcpy(tail->motion, &record, sizeof record);
}

// A restored object holds the movie of the run that saved it, long closed:
// the movie is opened again from the icon's file and set up where it was.
// When it cannot be, the object stays, done and with nothing open.
void reopen_restored(MovieObject* m, uint32_t icon) {
  const int32_t frame = m->driver.current;
  const int32_t controller = m->driver.controller_mode;
  m->driver.movie = nullptr;
  DriverRecord record;
  char path[win::MAX_PATH] = "";
  xmo_state_init(&m->driver, icon);
  m->driver.controller_mode = controller;
  m->frame_shown = -1;
  // Opened as when it was first shown: a file no longer found is asked for.
  int located = 0;
  bool open = read_driver_record(icon, &record) && record.format == 0x2000 &&
              xmo_icon_file_path(icon, path, sizeof path) &&
              (located = xmo_locate_icon_file(path, sizeof path)) != 0;
  if (open) {
    m->driver.width = record.width;
    m->driver.height = record.height;
    open = xmo_open_for_object(&m->driver, path) != 0;
    if (open && located == 2) keep_chosen_file(icon, path);
  }
  if (!open) {
    m->timing.done = 1;
    m->driver.done = 1;
    return;
  }
  xmo_attach(&m->driver, obj_rect_get(m->head.bounds), scr_window());
  setup(m, icon);
  if (frame >= 0 && frame < m->driver.frames) xmo_seek(&m->driver, frame);
}

}  // namespace

void ex_movie_timing(MovieTiming* t) {
  const bool follows = t->play_mode == 3 || t->play_mode == 4;
  bool pass_set = false;
  if (follows && t->moving && t->play_mode == 4 && t->repetitions > 0 && t->motion_ms > 0) {
    // The passes share the motion's time between them.
    t->pass_ms = t->motion_ms / static_cast<uint32_t>(t->repetitions);
    pass_set = true;
  }
  t->from = t->start;
  t->to = t->end;
  t->backwards = (t->end < t->start) != (t->rate < 0) ? 1 : 0;
  if (t->rate < 0) std::swap(t->from, t->to);
  double rate = std::fabs(t->rate);
  if (std::isnan(rate)) rate = 0;
  if (rate > MOV_MAX_RATE) rate = MOV_MAX_RATE;
  t->flags = rate == 0 ? XMO_FLAG_RATE_ZERO : 0;
  if (!pass_set) t->pass_ms = 0;
  if (!pass_set && rate != 0 && t->from != t->to && (rate != MOV_MAX_RATE || !t->dont_skip)) {
    const double ms = (std::fabs(static_cast<double>(t->to) - t->from) * 1000 + 1000) / rate;
    // A tiny rate would take longer than the 32-bit clock counts.
    t->pass_ms = ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
  }
  t->done = t->from == t->to || (t->play_mode == 2 && t->until_true) ||
                    ((t->play_mode == 1 || t->play_mode == 4) && t->repetitions <= 0) ||
                    (follows && !t->moving)
                ? 1
                : 0;
}

int32_t ex_ext_movie_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  int32_t answer = 0;
  if (ex_object_prehandle(o, code, a, &answer)) return answer;
  MovieAccess access(o);
  MovieObject* m = access.get();
  EngineObjectTail* tail = ex_object_tail(o);
  if (!m || !tail) return dobj_default_message(o, code, a);
  const uint32_t icon = tail->owner.icon;
  switch (code) {
    case DM_DRAW:
      if (a && a->dc) xmo_draw(&m->driver, a->dc, obj_rect_get(o->bounds));
      return 0;
    case DM_MOVIE: {
      if (m->paused) return 0;  // paused by a movie function
      const bool ended = motion_ended(m, tail);
      if (ended) {
        m->timing.done = 1;
        m->driver.done = 1;
      }
      const int r = xmo_idle_tick(&m->driver, ex_is_paused()) || ended;
      const int32_t frame = xmo_get_frame(&m->driver);
      if (frame >= 0 && frame != m->frame_shown) {
        m->frame_shown = frame;
        m->driver.current = frame;
        dobj_default_message(o, DM_REDRAW, a);
      }
      access.save();
      if (r) finished(m, icon);
      ex_notify_trigger(21, icon);
      return r;
    }
    case DM_PAUSE_RESUME:
      // A pause keeps the frame and the passes played; the resume tells
      // the driver the engine runs again, and the next tick plays on. (A
      // bare stop would end the pass: it would count, and the next one
      // would start from the range's start.)
      if (!m->paused && a) {
        if (a->selector == 0) {
          xmo_pause(&m->driver, 1);
        } else {
          xmo_send_mode(&m->driver, 0);
        }
        access.save();
      }
      return 0;
    case DM_ERASE:
      ex_deactivate_triggers(icon, TRIG_MOVIE);
      mv_free_movie(o);
      ex_notify_trigger(22, icon);
      ex_notify_trigger(24, icon);
      return dobj_default_message(o, code, a);
    case DM_REMOVE:
      mv_free_movie(o);
      return dobj_default_message(o, code, a);
    case DM_SET_BOUNDS: {
      const int32_t r = dobj_default_message(o, code, a);
      xmo_move(&m->driver, obj_rect_get(o->bounds), scr_window());
      return r;
    }
    case DM_SAVE_BOUNDS:
      if (follows_motion(m->timing)) {
        motion_started(m, icon);
        access.save();
      }
      return dobj_default_message(o, code, a);
    case DM_WINDOW_CLOSING:
      // The driver must not go on drawing into a window that goes.
      xmo_show(&m->driver, 0, o->flags, obj_rect_get(o->bounds), scr_window());
      access.save();
      return dobj_default_message(o, code, a);
    case DM_WINDOW_SHOWN:
      // A window made again is another window: the driver is told it.
      xmo_show(&m->driver, 1, o->flags, obj_rect_get(o->bounds), scr_window());
      access.save();
      return dobj_default_message(o, code, a);
    case DM_SAVE_STATE:
      return 0;
    case DM_RESTORE_STATE:
      reopen_restored(m, icon);
      access.save();
      if (!m->timing.done) ex_set_ticking(icon, 0, 1);
      return dobj_default_message(o, code, a);
    default:
      return dobj_default_message(o, code, a);
  }
}

int32_t mv_show_frame(DisplayObject* o, int32_t frame) {
  MovieAccess access(o);
  MovieObject* m = access.get();
  if (!m) return 0;
  m->frame_shown = frame;
  access.save();
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_default_message(o, DM_REDRAW, &a);
  return 1;
}

int32_t mv_next_frame(DisplayObject* o, int32_t* finished) {
  if (finished) *finished = 0;
  MovieAccess access(o);
  MovieObject* m = access.get();
  if (!m || m->paused) return 0;  // held by a movie function
  int32_t frame = 0;
  const int r = frames_tick(m, &frame);
  const bool moved = frame != m->frame_shown;
  access.save();
  if (moved) mv_show_frame(o, frame);
  if (finished) *finished = r;
  return r;
}

void mv_free_movie(DisplayObject* o) {
  MovieAccess access(o);
  MovieObject* m = access.get();
  const EngineObjectTail* tail = ex_object_tail(o);
  if (!m) return;
  if (m->kind == 2) {
    if (tail) stop_frames(tail->owner.icon);
    return;
  }
  xmo_detach(&m->driver);
  xmo_close_object(&m->driver);
  access.save();
}

int32_t mv_object_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  MovieAccess access(o);
  const MovieObject* m = access.get();
  const EngineObjectTail* tail = ex_object_tail(o);
  if (!m || !tail) return dobj_default_message(o, code, a);
  switch (code) {
    case DM_DRAW: {
      FmPlay* play = frame_play(tail->owner.icon);
      if (play && a && a->dc) {
        play->rect = obj_rect_get(o->bounds);
        play->current = m->frame_shown >= 0 ? m->frame_shown : m->timing.from;
        fm_draw(tail->owner.icon, play, a->dc, 1);
      }
      return 0;
    }
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT r = obj_rect_get(o->bounds);
      const win::POINT p{a->x, a->y};
      if (!win::PtInRect(&r, p)) return 0;
      a->id = o->id;
      return -1;
    }
    case DM_REMOVE:
      mv_free_movie(o);
      return dobj_default_message(o, code, a);
    case DM_MOVIE: {
      if (!scr_window()) {
        // Nowhere to show a frame: the movie is over, and says so.
        MovieAccess over(o);
        if (MovieObject* shown = over.get()) {
          shown->timing.done = 1;
          over.save();
        }
        return 1;
      }
      int32_t finished = 0;
      mv_next_frame(o, &finished);
      return finished;
    }
    default:
      return dobj_default_message(o, code, a);
  }
}

int32_t ex_movie_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  int32_t answer = 0;
  if (ex_object_prehandle(o, code, a, &answer)) return answer;
  MovieAccess access(o);
  MovieObject* m = access.get();
  EngineObjectTail* tail = ex_object_tail(o);
  if (!m || !tail) return dobj_default_message(o, code, a);
  const uint32_t icon = tail->owner.icon;
  switch (code) {
    case DM_MOVIE: {
      if (m->paused) return 0;  // paused by a movie function
      // Modes 3 and 4: a motion that is over with no passes left ends the
      // movie once this step is shown.
      const bool ended = motion_ended(m, tail);
      const int r = mv_object_proc(o, code, a) || ended;
      if (ended) {
        MovieAccess after(o);
        if (MovieObject* shown = after.get()) {
          shown->timing.done = 1;
          after.save();
        }
      }
      if (r) finished(m, icon);
      ex_notify_trigger(21, icon);
      return r;
    }
    case DM_PAUSE_RESUME:
      if (!m->paused && a) {
        const uint32_t now = win::GetTickCount();
        if (a->selector == 0 && !m->paused_at) {
          m->paused_at = now ? now : 1;
        } else if (a->selector != 0 && m->paused_at) {
          m->clock_start += now - m->paused_at;
          m->paused_at = 0;
        }
        access.save();
      }
      return 0;
    case DM_ERASE:
      ex_deactivate_triggers(icon, TRIG_MOVIE);
      mv_free_movie(o);
      ex_notify_trigger(22, icon);
      ex_notify_trigger(24, icon);
      return dobj_default_message(o, code, a);
    case DM_SAVE_BOUNDS:
      if (follows_motion(m->timing)) {
        motion_started(m, icon);
        access.save();
      }
      return dobj_default_message(o, code, a);
    case DM_SAVE_STATE:
      return 0;
    case DM_RESTORE_STATE: {
      // The frames are prepared again; the movie goes on from the frame and
      // pass it had reached (its clock is the saving run's, so it is set
      // again from them).
      const int32_t frame = m->frame_shown;
      const int32_t passes = m->passes_done;
      m->frame_shown = -1;
      if (!start_frames(icon, obj_rect_get(o->bounds))) {
        m->timing.done = 1;
        access.save();
        return dobj_default_message(o, code, a);
      }
      setup(m, icon);
      const MovieTiming& t = m->timing;
      if (frame >= std::min(t.from, t.to) && frame <= std::max(t.from, t.to)) {
        m->frame_shown = frame;
        if (!t.done) {
          m->passes_done = passes;
          m->clock_start = clock_start_for(m, frame);
        }
      }
      access.save();
      if (!m->timing.done) ex_set_ticking(icon, 0, 1);
      return dobj_default_message(o, code, a);
    }
    default:
      return mv_object_proc(o, code, a);
  }
}

int ex_show_movie(uint32_t icon) {
  if (DisplayObject* o = ex_find_object(icon, 0)) {
    // Shown again: it now belongs with what is shown from here on.
    dobj_send(o, DM_INVALIDATE, nullptr);
    if (EngineObjectTail* tail = ex_object_tail(o)) tail->stamp = new_stamp(icon);
    MovieAccess access(o);
    MovieObject* m = access.get();
    if (m) setup(m, icon);
    access.save();
    const int done = m ? m->timing.done : 1;
    ex_unlock_objects();
    if (!done) ex_set_ticking(icon, 0, 1);
    return done ? 4 : 3;
  }
  MovieObject m{};
  m.head.length = sizeof m;
  m.frame_shown = -1;
  xmo_state_init(&m.driver, icon);
  FmMovieFields frames{};
  DriverRecord record;
  uint32_t kind = MOV_KIND_DRIVER;
  if (read_frames_record(icon, &frames)) {
    // Frames kept in the piece: the record gives the size, count and rate.
    kind = MOV_KIND_FRAMES;
    m.kind = 2;
    m.driver.width = frames.width;
    m.driver.height = frames.height;
    m.driver.frames = static_cast<int32_t>(std::min<uint32_t>(frames.frames, XMO_MAX_FRAMES));
    m.driver.tempo = frames.fps;
    if (!start_frames(icon, {0, 0, frames.width, frames.height})) return 5;
    if (const FmPlay* play = frame_play(icon); play && play->frame_count > 0)
      m.driver.frames = std::min(m.driver.frames, play->frame_count);
  } else {
    if (!read_driver_record(icon, &record) || record.format != 0x2000) return 0;
    char path[win::MAX_PATH] = "";
    if (!xmo_icon_file_path(icon, path, sizeof path)) return 0;
    // A file that is not where the icon says, along the search path or
    // beside the piece is asked for; the author's cancel shows nothing.
    const int located = xmo_locate_icon_file(path, sizeof path);
    if (located == 0) return 1;
    m.kind = 1;
    m.driver.width = record.width;
    m.driver.height = record.height;
    if (!xmo_open_for_object(&m.driver, path)) {
      show_driver_error(path);
      return 2;
    }
    if (located == 2) keep_chosen_file(icon, path);
  }
  obj_rect_set(m.head.bounds, {0, 0, m.driver.width, m.driver.height});
  ex_movie_install();
  ex_clear_transition();
  // A layer the movie icon's own calculation asked for while the movie is
  // being built wins over the icon's layer expression, once.
  uint32_t override_icon = 0;
  int32_t layer = 0;
  ex_get_layer_override(&override_icon, &layer);
  if (override_icon == icon)
    ex_set_layer_override(0, 0);
  else
    layer = ex_icon_layer(icon, MOV_EXPR_LAYER);
  if (!ex_add_object(&m.head, kind, icon, 0, 4, layer)) {
    xmo_close_object(&m.driver);
    stop_frames(icon);
    return 0;
  }
  const int32_t mode = static_cast<int32_t>(nd_get_attr(icon, MOV_ATTR_PLAY_MODE));
  if (mode == 2) ex_activate_trigger(TRIG_MOVIE, icon, MOV_EXPR_UNTIL, TRF_BOOLEAN, 0);
  if (nd_get_attr(icon, MOV_ATTR_TIMING) == 2) {
    for (int16_t e : {MOV_EXPR_RATE, MOV_EXPR_START, MOV_EXPR_END, MOV_EXPR_TIMES, MOV_EXPR_PER_CYCLE,
                      MOV_EXPR_LAYER, MOV_TAG_LOCATION})
      ex_activate_trigger(TRIG_MOVIE, icon, e, 0, 0);
  }
  int done = 1;
  if (DisplayObject* o = ex_find_object(icon, 0)) {
    // Stamped and erasable like any display, so that leaving a page or a
    // response, or erasing what followed an icon, takes the movie too.
    if (EngineObjectTail* tail = ex_object_tail(o)) {
      tail->stamp = new_stamp(icon);
      tail->erasable = nd_get_attr(icon, kAttrPreventErase) ? 0 : 1;
    }
    place_movie(o, icon);
    o->redraw_list = 0;
    o->invalid_list = 0;
    MovieAccess access(o);
    if (MovieObject* shown = access.get()) {
      xmo_attach(&shown->driver, obj_rect_get(o->bounds), scr_window());
      setup(shown, icon);
      done = shown->timing.done;
      access.save();
    }
    ex_unlock_objects();
  }
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  ex_send_to_icon_object(icon, 0, DM_REDRAW, &a);
  ex_fire_trigger_now(5, icon);
  if (!done) {
    ex_set_ticking(icon, 0, 1);
    ex_motion_start();
  }
  ex_flush_display();
  return done ? 4 : 3;
}

void ex_run_movie(uint32_t icon) {
  const int r = ex_show_movie(icon);
  if (r == 3 && nd_get_attr(icon, MOV_ATTR_TIMING) == 0) ex_set_kernel_state(EXK_WAIT);
  if (r == 5) ex_report_icon_error(icon, 8);
  ex_notify_trigger(22, icon);
  ex_notify_trigger(24, icon);
}

int ex_reload_movie(uint32_t icon) {
  if (!ex_object_exists(icon, 0)) return 0;
  ex_erase_object(icon, 0);
  return ex_show_movie(icon) == 5 ? 1 : 0;
}

void ex_movie_changed(uint32_t icon, int16_t property, double value) {
  if (property == MOV_EXPR_LAYER) {
    if (!ex_object_exists(icon, 0)) return;
    const double layer = std::isnan(value) ? 0 : std::clamp(value, -32768.0, 32767.0);
    ex_set_object_layer(icon, 0, static_cast<int32_t>(layer), 0);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    ex_send_to_icon_object(icon, 0, DM_REDRAW, &a);
    ex_flush_display();
    return;
  }
  if (property == MOV_TAG_LOCATION) {
    // A new file: the movie is opened again from it.
    if (ex_reload_movie(icon)) ex_report_icon_error(icon, 8);
    ex_notify_trigger(25, icon);
    return;
  }
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  MovieObject* m = access.get();
  if (!m) {
    if (o) ex_unlock_objects();
    return;
  }
  bool done_now = false;
  switch (property) {
    case MOV_EXPR_UNTIL:
      if (value != 0 && !m->timing.done) {
        m->timing.done = 1;
        m->driver.done = 1;
      }
      break;
    case MOV_EXPR_START:
    case MOV_EXPR_END:
    case MOV_EXPR_RATE:
    case MOV_EXPR_TIMES:
    case MOV_EXPR_PER_CYCLE:
      setup(m, icon);
      done_now = m->timing.done != 0;
      if (property == MOV_EXPR_RATE) ex_notify_trigger(24, icon);
      break;
    default:
      break;
  }
  access.save();
  ex_unlock_objects();
  if (!done_now) ex_set_ticking(icon, 0, 1);
}

void ex_movie_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t) {
  double v = 0;
  if (value && value->kind != VK_STRING) {
    ExprValue copy = *value;
    ev_convert_value(&copy, VK_REAL);
    v = ev_real(&copy);
  }
  ex_movie_changed(owner, expression, v);
}

namespace {

// The driver instance of the icon's movie on screen, for the script
// functions' table of icon instances.
XmoInstance* shown_driver_instance(uint32_t icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  if (!o) return nullptr;
  const EngineObjectTail* tail = ex_object_tail(o);
  XmoInstance* movie = nullptr;
  if (tail && tail->owner.kind_message == ex_ext_movie_proc) {
    MovieAccess access(o);
    if (const MovieObject* m = access.get(); m && m->kind == 1) movie = m->driver.movie;
  }
  ex_unlock_objects();
  return movie;
}

}  // namespace

int32_t ex_movie_instance(uint32_t icon) {
  if (!nd_is_valid_icon(icon) || nd_icon_type(icon) != ND_MOVIE) return 0;
  uint32_t content = icon;
  if (const auto library = nd_file_hooks().library_icon)
    if (const uint32_t l = library(icon)) content = l;
  if (nd_get_len(content, MOV_TAG_DRIVER) == 0) return 0;
  return xmo_open_for_icon(icon) ? xmo_query_icon(icon) : 0;
}

void ex_movie_install() {
  xmo_icon_hooks().shown_instance = shown_driver_instance;
  if (ex_object_kind_handler(MOV_KIND_DRIVER) != ex_ext_movie_proc)
    ex_set_object_kind_handler(MOV_KIND_DRIVER, ex_ext_movie_proc);
  if (ex_object_kind_handler(MOV_KIND_FRAMES) != ex_movie_proc)
    ex_set_object_kind_handler(MOV_KIND_FRAMES, ex_movie_proc);
}

int ex_movie_playing(uint32_t icon) {
  if (icon == 0) {
    // Any movie on screen that plays.
    int any = 0;
    ex_for_each_object(
        [](DisplayObject* o, EngineObjectTail* t, void* data) {
          if (!t || (t->owner.kind_message != ex_ext_movie_proc && t->owner.kind_message != ex_movie_proc))
            return 1;
          MovieAccess access(o);
          const MovieObject* m = access.get();
          if (m && !m->paused && !m->timing.done && !m->driver.done) {
            *static_cast<int*>(data) = 1;
            return 0;
          }
          return 1;
        },
        &any, nullptr, nullptr);
    return any;
  }
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  MovieObject* m = access.get();
  // Paused by a movie function, it is shown but does not play.
  const int playing = m && !m->paused && !m->timing.done && !m->driver.done ? 1 : 0;
  if (o) ex_unlock_objects();
  return playing;
}

int32_t ex_movie_position(uint32_t icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  MovieObject* m = access.get();
  const int32_t frame = !m ? -1 : m->kind == 2 ? m->frame_shown : xmo_get_frame(&m->driver);
  if (o) ex_unlock_objects();
  return frame < 0 ? 1 : frame + 1;
}

int32_t ex_movie_length(uint32_t icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  MovieObject* m = access.get();
  int32_t n = m ? m->driver.frames : -1;
  if (o) ex_unlock_objects();
  if (n >= 0) return n;
  FmMovieFields frames{};
  if (read_frames_record(icon, &frames))
    return static_cast<int32_t>(std::min<uint32_t>(frames.frames, INT32_MAX));
  DriverRecord r;
  return read_driver_record(icon, &r) ? static_cast<int32_t>(r.frames) : 0;
}

int32_t ex_movie_rate(uint32_t icon) {
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  const MovieObject* m = access.get();
  const double rate = m ? m->timing.rate : 0;
  if (o) ex_unlock_objects();
  return std::isfinite(rate) ? static_cast<int32_t>(std::clamp(rate, -2147483647.0, 2147483647.0)) : 0;
}

int ex_movie_play_icon(uint32_t icon) {
  if (!ex_object_exists(icon, 0)) {
    ex_show_movie(icon);
    return ex_movie_playing(icon);
  }
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  MovieObject* m = access.get();
  int done = 1;
  if (m) {
    m->paused = 0;
    m->frame_shown = -1;
    setup(m, icon);
    if (m->kind == 1) xmo_seek(&m->driver, m->timing.from);
    done = m->timing.done;
    access.save();
  }
  if (o) ex_unlock_objects();
  if (!done) ex_set_ticking(icon, 0, 1);
  return done ? 0 : 1;
}

int ex_movie_pause_icon(uint32_t icon, int pause) {
  if (!ex_object_exists(icon, 0)) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  if (pause) {
    // The object stops its clock (or its driver) first, then it is marked
    // paused so that no other pause or resume reaches it.
    a.selector = 0;
    ex_send_to_icon_object(icon, 0, DM_PAUSE_RESUME, &a);
  }
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  if (MovieObject* m = access.get()) {
    m->paused = pause ? 1 : 0;
    if (!pause && m->kind == 2) {
      // The clock goes on from the time that matches the frame shown.
      const MovieTiming& t = m->timing;
      const int32_t current = m->frame_shown >= 0 ? m->frame_shown : t.from;
      m->paused_at = 0;
      m->clock_start = clock_start_for(m, current);
    }
    access.save();
  }
  if (o) ex_unlock_objects();
  if (!pause) {
    a.selector = 1;
    ex_send_to_icon_object(icon, 0, DM_PAUSE_RESUME, &a);
    ex_set_ticking(icon, 0, 1);
  }
  return 1;
}

int ex_movie_seek_frame(uint32_t icon, int32_t frame) {
  DisplayObject* o = ex_find_object(icon, 0);
  MovieAccess access(o);
  MovieObject* m = access.get();
  int ok = 0;
  int32_t show = -1;
  if (m && frame >= 1 && frame <= m->driver.frames) {
    if (m->kind == 2) {
      // The frame is shown and the clock set to where that frame plays; a
      // frame outside the play range shows the nearer end of it.
      const MovieTiming& t = m->timing;
      const int32_t shown = std::clamp(frame - 1, std::min(t.from, t.to), std::max(t.from, t.to));
      m->clock_start = clock_start_for(m, shown);
      // The tick only shows a frame it moves to itself.
      show = shown != m->frame_shown ? shown : -1;
      m->frame_shown = shown;
      ok = 1;
    } else {
      ok = xmo_seek(&m->driver, frame - 1);
    }
    ok = ok && !m->timing.done;
    access.save();
    if (show >= 0) mv_show_frame(o, show);
  }
  if (o) ex_unlock_objects();
  return ok;
}

int ex_movie_errors_silenced() {
  return g_driver_errors_silenced ? 1 : 0;
}

void ex_movie_unload_preloads() {
  xmo_unload_preloaded(-1, on_screen);
}

int ex_movie_of_driver(uint32_t icon) {
  uint8_t r[16] = {};
  return nd_get_block(icon, MOV_TAG_DRIVER, r, sizeof r) > 0 ? 1 : 0;
}

int ex_movie_preload(uint32_t icon) {
  // A movie on screen is open with its object already. A second one listed
  // beside it would be taken for the object's own by Unload, and then
  // closed by nobody.
  if (on_screen(icon)) return 1;
  DriverRecord record;
  if (!read_driver_record(icon, &record) || record.format != 0x2000) return 0;
  char path[win::MAX_PATH] = "";
  if (!xmo_icon_file_found(icon, path, sizeof path)) return 0;
  return xmo_preload(icon, path) ? 1 : 0;
}

void ex_movie_unload(uint32_t icon) {
  xmo_unload_preloaded(icon, on_screen);
}
