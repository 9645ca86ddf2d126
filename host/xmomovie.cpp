// Movie-driver movies on screen.
#include "host/xmomovie.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "win/kernel.h"

namespace {

// Movies opened ahead of their display object, at most one for an icon. While a pair is listed the
// list owns the movie, and an object with that icon borrows it: xmo_open_for_object takes it from
// here and xmo_close_object leaves it open. Once the pair is taken out, ownership passes to the
// object on screen or the movie is freed.
std::vector<std::pair<uint32_t, XmoInstance*>> g_preloaded;

XmoInstance* open_movie(const char* path, uint32_t icon) {
  auto* m = new (std::nothrow) XmoInstance;
  if (!m) return nullptr;
  // Nothing is open yet when no driver kind fits, so the instance is just deleted; after a failed
  // open it is stopped and released first.
  if (!xmo_kind_for_file(m, path)) {
    delete m;
    return nullptr;
  }
  if (!xmo_open_file(m, 0, icon, 0, 1, path)) {
    xmo_stop(m);
    xmo_release(m);
    delete m;
    return nullptr;
  }
  return m;
}

void free_movie(XmoInstance* m) {
  xmo_stop(m);
  xmo_release(m);
  delete m;
}

// Zero is the driver's success answer. Without a movie the result is 1, so callers see a failed
// message and need no null test of their own.
int16_t send(XmoMovieState* s, int16_t message, intptr_t parameter) {
  return s->movie ? xmo_send(s->movie, message, parameter) : 1;
}

// Stops a playing movie and remembers its frame, from which xmo_idle_tick plays on. The pass count
// is lowered because that restart raises it again: paused in pass 1 the counter goes from 1 to 0,
// and the next tick makes it 1. A movie already stopped is left alone, so the count is not lowered
// twice.
void stop_playing(XmoMovieState* s, int paused, bool lower_always) {
  if (s->play_state == XMO_STOPPED) return;
  send(s, 19, paused);
  int32_t frame = -1;
  // When the driver gives no frame, the earlier stop_frame stays.
  if (send(s, 14, reinterpret_cast<intptr_t>(&frame)) == 0) s->stop_frame = frame;
  s->play_state = XMO_STOPPED;
  if (s->passes && (lower_always || s->pass_counter > 0)) --s->pass_counter;
}

}  // namespace

void xmo_state_init(XmoMovieState* s, uint32_t icon) {
  std::memset(s, 0, sizeof *s);
  s->icon = icon;
  s->stop_frame = -1;
  s->current = -1;
  s->play_state = XMO_STOPPED;
  s->surface = 1;
}

// Takes the icon's preloaded movie if there is one, in which case the path is not used. The driver
// must answer message 7; the other questions may fail and leave their defaults.
int xmo_open_for_object(XmoMovieState* s, const char* path) {
  XmoInstance* m = xmo_find_preloaded(s->icon);
  if (!m) m = open_movie(path, s->icon);
  if (!m) return 0;
  s->movie = m;
  XmoMovieInfo info{};
  if (send(s, 7, reinterpret_cast<intptr_t>(&info)) != 0) {
    xmo_close_object(s);
    return 0;
  }
  int32_t options[12] = {};
  if (send(s, 11, reinterpret_cast<intptr_t>(options)) != 0) options[4] = 1;
  s->words[0] = options[7] != 0;
  s->words[1] = options[8] != 0;
  s->words[2] = options[9] != 0;
  if (info.flags & 1) s->flags |= XMO_FLAG_HANDLES;
  if (options[10]) s->flags |= XMO_FLAG_DRIVER_20;
  if (options[5] && s->controller_mode) {
    // The mode goes out in the first word and the driver's height comes back in the second, which
    // is kept only when the message succeeds.
    int16_t block[2] = {static_cast<int16_t>(s->controller_mode == 5 ? 1 : 2), 0};
    if (send(s, 8, reinterpret_cast<intptr_t>(block)) == 0) s->controller_height = block[1];
  }
  // A count that is not a frame count is none.
  s->frames = info.frames < 0 ? 0 : info.frames > XMO_MAX_FRAMES ? XMO_MAX_FRAMES : info.frames;
  s->tempo = info.tempo;
  // A size the object already has wins over the driver's rectangle, even if just one side is set.
  if (s->width == 0 && s->height == 0) {
    s->width = info.right - info.left;
    s->height = info.bottom - info.top;
  }
  return 1;
}

int xmo_close_object(XmoMovieState* s) {
  if (!s->movie) return 0;
  // The object forgets its movie in either case, so a second close does nothing. A preloaded movie
  // stays open in the list, and the answer is then 0.
  XmoInstance* m = std::exchange(s->movie, nullptr);
  if (xmo_find_preloaded(s->icon) == m) return 0;
  const int stopped = xmo_stop(m);
  xmo_release(m);
  delete m;
  return stopped;
}

void xmo_move(XmoMovieState* s, const win::RECT& rect, win::HWND window) {
  XmoStageRecord stage{{rect.left, rect.top, rect.right, rect.bottom}, static_cast<int32_t>(window.v)};
  send(s, 22, reinterpret_cast<intptr_t>(&stage));
}

void xmo_attach(XmoMovieState* s, const win::RECT& rect, win::HWND window) {
  if (!s->movie) return;
  send(s, 12, 1);
  xmo_move(s, rect, window);
}

void xmo_detach(XmoMovieState* s) {
  if (!s->movie) return;
  // Stopped while it still has its stage: a driver may refuse to stop a
  // movie that has none.
  stop_playing(s, 0, false);
  xmo_move(s, win::RECT{}, win::HWND{});
  send(s, 12, 0);
}

void xmo_show(XmoMovieState* s, int show, uint16_t object_flags, const win::RECT& rect, win::HWND window) {
  // The flag holds back showing only; a hide still detaches the movie.
  if (show && (object_flags & 0x20)) return;
  if (show)
    xmo_attach(s, rect, window);
  else
    xmo_detach(s);
}

// Restarts a movie at rest until its passes are used up, and stops it on request. With passes at
// 2, the first start makes the counter 1, the first end makes it 2 and plays again, and the second
// end finds 2 before counting, so done is set. Without a surface the answer is 1 at once.
int xmo_idle_tick(XmoMovieState* s, int paused) {
  if (!s->surface) return 1;
  if (!s->movie) return s->done;
  const int16_t rest = send(s, 20, 0);
  if (rest != 0) {
    if (s->stop_request || s->done) {
      stop_playing(s, paused, false);
      return 0;
    }
    if (s->passes && s->play_state != XMO_STOPPED) {
      const int32_t before = s->pass_counter++;
      if (before >= s->passes) {
        int32_t frame = s->current;
        if (send(s, 14, reinterpret_cast<intptr_t>(&frame)) == 0) s->current = frame;
        s->done = 1;
        return 1;
      }
    }
    if (s->play_state == XMO_STOPPED) {
      s->play_state = XMO_PLAYING;
      if (s->passes) ++s->pass_counter;
    }
    if (s->flags & XMO_FLAG_RATE_ZERO) {
      send(s, 19, paused);
      return 0;
    }
    // A remembered stop frame comes before the start of the range, so a paused movie goes on where
    // it was.
    const int32_t from = s->stop_frame >= 0 ? s->stop_frame : s->range_start;
    if (send(s, 17, from) == 0) {
      // Cleared only after the seek succeeded; otherwise the next tick at rest tries the same
      // frame again.
      s->stop_frame = -1;
      const int32_t range[2] = {s->range_end, s->range_start < s->range_end ? 1 : 0};
      send(s, 16, reinterpret_cast<intptr_t>(range));
    }
  } else if ((s->stop_request || s->done) && s->play_state != XMO_STOPPED) {
    // The driver is still running here, so the pass under way is taken back whatever the counter
    // holds.
    stop_playing(s, paused, true);
  }
  return s->done;
}

int32_t xmo_get_frame(XmoMovieState* s) {
  int32_t frame = -1;
  return send(s, 14, reinterpret_cast<intptr_t>(&frame)) == 0 ? frame : -1;
}

// Keeps the frame the driver reports, which may differ from the one asked for. While stopped it
// also becomes the frame the next start plays from.
int xmo_seek(XmoMovieState* s, int32_t frame) {
  if (send(s, 17, frame) != 0) return 0;
  const int32_t f = xmo_get_frame(s);
  if (f >= 0) {
    s->current = f;
    if (s->play_state == XMO_STOPPED) s->stop_frame = f;
  }
  return 1;
}

// Steps wrap around: with 10 frames, forward from 9 seeks to 0 and backward from 0 seeks to 9. An
// unknown current frame counts as 0.
int xmo_step(XmoMovieState* s, int forward) {
  const int32_t last = s->frames - 1;
  int32_t current = s->current < 0 ? 0 : s->current;
  int16_t r;
  if (forward)
    r = current < last ? send(s, 18, 1) : send(s, 17, 0);
  else
    r = send(s, 17, current > 0 ? current - 1 : last);
  const int32_t f = xmo_get_frame(s);
  if (f >= 0) s->current = f;
  return r == 0 ? 1 : 0;
}

int xmo_send_play_options(XmoMovieState* s, double rate) {
  return send(s, 15, reinterpret_cast<intptr_t>(&rate)) == 0 ? 1 : 0;
}

int xmo_stop_play(XmoMovieState* s, int paused) {
  return send(s, 19, paused) == 0 ? 1 : 0;
}

void xmo_pause(XmoMovieState* s, int paused) {
  stop_playing(s, paused, false);
}

int xmo_send_mode(XmoMovieState* s, int paused) {
  return send(s, 42, paused) == 0 ? 1 : 0;
}

int xmo_draw(XmoMovieState* s, win::HDC dc, const win::RECT& rect) {
  struct {
    uint32_t dc;
    int32_t rect[4];
  } block{dc.v, {rect.left, rect.top, rect.right, rect.bottom}};
  return send(s, 23, reinterpret_cast<intptr_t>(&block));
}

// An icon already listed counts as success and its path is not looked at, which keeps one movie to
// an icon.
int xmo_preload(uint32_t icon, const char* path) {
  if (xmo_find_preloaded(icon)) return 1;
  XmoInstance* m = open_movie(path, icon);
  if (!m) return 0;
  g_preloaded.emplace_back(icon, m);
  return 1;
}

XmoInstance* xmo_find_preloaded(uint32_t icon) {
  for (auto& [i, m] : g_preloaded)
    if (i == icon) return m;
  return nullptr;
}

void xmo_unload_preloaded(int64_t icon, int (*on_screen)(uint32_t icon)) {
  // Walking from the end keeps the indexes still to be visited valid after an erase.
  for (size_t n = g_preloaded.size(); n-- > 0;) {
    // A copy, not a reference, because the pair is used after it has been erased.
    auto [i, m] = g_preloaded[n];
    if (icon != -1 && i != static_cast<uint32_t>(icon)) continue;
    g_preloaded.erase(g_preloaded.begin() + static_cast<std::ptrdiff_t>(n));
    // A movie left to its object is no longer found in the list, so xmo_close_object will free it.
    if (!(on_screen && on_screen(i))) free_movie(m);
  }
}

// No test for movies on screen is given, so those are freed too; objects must have closed theirs
// before this.
void xmo_unload_all_preloaded() {
  xmo_unload_preloaded(-1, nullptr);
}

int xmo_preload_count() {
  return static_cast<int>(g_preloaded.size());
}
