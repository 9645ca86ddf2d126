// Digital movie icons at run time: the movie's display object (frames kept
// in the piece, kind 2, or a movie-driver movie, kind 9), its play range,
// direction, rate and repetitions, its ticks, when it is done, the flowline's
// wait on it, watched changes and the movie functions.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "expr/evxvert.h"
#include "host/xmomovie.h"

constexpr uint32_t MOV_ATTR_TIMING = 0x02050318;     // 0 wait, 1 concurrent, 2 perpetual
constexpr uint32_t MOV_ATTR_PLAY_MODE = 0x0204000F;  // 0 .. 6
constexpr uint32_t MOV_ATTR_DONT_SKIP = 0x02060640;
constexpr int16_t MOV_EXPR_START = 1014;
constexpr int16_t MOV_EXPR_END = 1015;
constexpr int16_t MOV_EXPR_RATE = 1016;
constexpr int16_t MOV_EXPR_TIMES = 1017;
constexpr int16_t MOV_EXPR_UNTIL = 1018;
constexpr int16_t MOV_EXPR_PER_CYCLE = 1019;
constexpr int16_t MOV_EXPR_LAYER = 1044;
constexpr int16_t MOV_TAG_LOCATION = 1700;
constexpr int16_t MOV_TAG_FRAMES = 28;  // frames kept in the piece
constexpr int16_t MOV_TAG_DRIVER = 33;  // a movie-driver movie's record
constexpr uint32_t MOV_KIND_FRAMES = 2;
constexpr uint32_t MOV_KIND_DRIVER = 9;
constexpr double MOV_MAX_RATE = 240;
constexpr int MOV_MESSAGE_NO_DRIVER = 101;

// The timing fields of a movie object.
struct MovieTiming {
  int32_t play_mode;
  int32_t start, end;  // 0-based
  int32_t last;        // frame count - 1
  double rate;         // frames per second, signed
  int32_t dont_skip;
  int32_t repetitions;
  int32_t until_true;  // mode 2's condition holds now
  // Modes 3 and 4: whether the icon's object moves now (by a motion or
  // dragged), and for how long its timed motion lasts (0 without one).
  int32_t moving;
  uint32_t motion_ms;
  // Out.
  int32_t from, to;
  int32_t backwards;
  uint32_t pass_ms;
  uint16_t flags;  // XMO_FLAG_RATE_ZERO
  int32_t done;
};
// Range, direction, rate and pass length from the fields in.
void ex_movie_timing(MovieTiming* t);

// The movie display object's own record (after the display-object head).
struct MovieObject {
  DisplayObject head;
  int32_t kind;  // 1 driver, 2 frames in the piece
  int32_t wait;
  int32_t paused;
  MovieTiming timing;
  XmoMovieState driver;
  uint32_t clock_start;  // kind 2: the play clock
  int32_t frame_shown;
  uint32_t paused_at;   // kind 2: when its clock was stopped (0: running)
  int32_t passes_done;  // kind 2: whole passes played
};

void ex_run_movie(uint32_t icon);
// 3 playing, 4 done, 0 not shown.
int ex_show_movie(uint32_t icon);
int32_t ex_ext_movie_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The engine's handler of a movie whose frames are kept in the piece: its
// motion, pause, erase, saved state, waits and triggers around the movie
// object's own handler below.
int32_t ex_movie_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The frame movie object's own answers: draw shows its current frame,
// a hit inside its rectangle hits it, remove frees its movie, a step
// (DM_MOVIE) advances it and answers 1 once its passes are over (at once
// without a presentation window); the rest is the default handling.
int32_t mv_object_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// Steps a frame movie by its play clock (one frame a step at rate 0),
// showing the frame it reaches when that is another; nothing while it is
// paused or done. *finished (may be null) and the answer: 1 when the last
// pass has ended now.
int32_t mv_next_frame(DisplayObject* object, int32_t* finished);
// Makes the frame the movie's current one and redraws the movie: 1, or 0
// for an object that is no movie.
int32_t mv_show_frame(DisplayObject* object, int32_t frame);
// Frees the object's movie: a frame movie's prepared frames, a driver
// movie's instance (taken off its stage, stopped and closed).
void mv_free_movie(DisplayObject* object);
// Erases the shown movie and shows it again (its file may have changed);
// 1 when opening it failed for lack of memory.
int ex_reload_movie(uint32_t icon);
void ex_movie_changed(uint32_t icon, int16_t property, double value);
void ex_movie_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);
void ex_movie_install();
// Functions. Whether the icon's movie plays (not done, not paused by a
// movie function); icon 0: whether any movie on screen plays.
int ex_movie_playing(uint32_t icon);
// The shown movie's rate in frames a second, as a whole number; 0 when it
// is not shown.
int32_t ex_movie_rate(uint32_t icon);
int32_t ex_movie_position(uint32_t icon);
int32_t ex_movie_length(uint32_t icon);
// Starts the movie again from its start frame (showing it when it is not
// shown); 1 when it plays.
int ex_movie_play_icon(uint32_t icon);
// 1 pauses the shown movie, 0 resumes it; 0 when it is not shown.
int ex_movie_pause_icon(uint32_t icon, int pause);
int ex_movie_seek_frame(uint32_t icon, int32_t frame);
int ex_movie_errors_silenced();
// Unloads every preloaded driver movie but those on screen.
void ex_movie_unload_preloads();
// 1 when the movie icon holds a movie-driver movie (its record, tag 33).
int ex_movie_of_driver(uint32_t icon);
// The movie-driver instance number of the icon's driver movie (its
// library icon's record decides for a linked icon): the icon's movie
// opened for the script functions when it is not on screen (its file
// located, asking the author when it is missing), then asked; 0 for other
// icons and when the driver answers none.
int32_t ex_movie_instance(uint32_t icon);
// A driver movie opened ahead of its icon (Preload): 1 when it is open (or
// was already, also as the movie on screen), 0 when the icon holds no
// driver movie or none opens it.
int ex_movie_preload(uint32_t icon);
// Closes the icon's preloaded movie (a movie on screen stays with its
// object).
void ex_movie_unload(uint32_t icon);
