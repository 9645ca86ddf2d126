// Movie-driver movies on screen: the host side of a driver movie inside a
// display object: opening it (or taking a preloaded one), the driver's
// answers kept in the object, the idle tick with its passes and range,
// stepping and seeking, and the movies preloaded before their icon shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/xmodrv.h"
#include "win/types.h"

// The play states.
constexpr int32_t XMO_PLAYING = 0;
constexpr int32_t XMO_STOPPED = 2;
// Movie flag word bits.
constexpr uint16_t XMO_FLAG_RATE_ZERO = 0x08;
constexpr uint16_t XMO_FLAG_HANDLES = 0x10;
constexpr uint16_t XMO_FLAG_DRIVER_20 = 0x20;
// A driver that reports more frames than this is taken at its word no
// further (a frame number must fit the 32-bit fields).
constexpr int32_t XMO_MAX_FRAMES = 0x7FFFFFFE;

// What a driver-movie display object keeps of its movie (plain data: it
// lives inside the display object's record).
struct XmoMovieState {
  XmoInstance* movie;  // none until opened
  uint32_t icon;
  int32_t stop_request;
  int32_t done;
  int32_t passes;  // 0: no limit
  int32_t pass_counter;
  int32_t range_start, range_end;
  int32_t stop_frame;  // -1: none
  int32_t current;
  int32_t words[3];
  int32_t play_state;
  int32_t controller_mode;
  int32_t controller_height;
  uint16_t flags;
  int32_t frames;  // from message 7
  double tempo;
  int32_t width, height;
  int32_t surface;  // a stage surface exists
};

void xmo_state_init(XmoMovieState* s, uint32_t icon);
// Opens the file's movie for the object (the icon's preloaded movie when
// there is one); 1 when it is ready to play, 0 with nothing left open.
int xmo_open_for_object(XmoMovieState* s, const char* path);
// Stops, closes and frees the object's movie unless it is preloaded.
int xmo_close_object(XmoMovieState* s);
// The movie's place on the stage, for drivers that draw into the window
// themselves: attaching (message 12 with 1, then 22 with the rectangle in
// window coordinates and the window), a new rectangle (22 again) and
// detaching (a playing movie stopped, then 22 with zeros and 12 with 0).
// Nothing without a movie.
void xmo_attach(XmoMovieState* s, const win::RECT& rect, win::HWND window);
void xmo_move(XmoMovieState* s, const win::RECT& rect, win::HWND window);
void xmo_detach(XmoMovieState* s);
// The movie put on the stage (show 1: attached at the rectangle) or taken
// off it (0: detached), for the window's coming and going. A movie whose
// display object's flags word has bit 0x20 is not shown this way.
void xmo_show(XmoMovieState* s, int show, uint16_t object_flags, const win::RECT& rect, win::HWND window);
// Display message 15: 1 once the movie is done.
int xmo_idle_tick(XmoMovieState* s, int paused);
int xmo_step(XmoMovieState* s, int forward);
int xmo_seek(XmoMovieState* s, int32_t frame);
int32_t xmo_get_frame(XmoMovieState* s);
int xmo_send_play_options(XmoMovieState* s, double rate);
int xmo_stop_play(XmoMovieState* s, int paused);
// A pause of the engine: the movie stops where it is (message 19), and the
// next idle tick plays it on from that frame, its passes counted as they
// were.
void xmo_pause(XmoMovieState* s, int paused);
// Message 42 with the kernel's paused flag; 1 on success.
int xmo_send_mode(XmoMovieState* s, int paused);
// Paint: message 23 with {device context, rectangle}.
int xmo_draw(XmoMovieState* s, win::HDC dc, const win::RECT& rect);

// Preloaded movies: {icon, movie}.
int xmo_preload(uint32_t icon, const char* path);
XmoInstance* xmo_find_preloaded(uint32_t icon);
// Icon -1: all, from the last. A movie whose icon is on screen (the test
// the caller gives) is only taken out of the list: its object owns it.
void xmo_unload_preloaded(int64_t icon, int (*on_screen)(uint32_t icon));
int xmo_preload_count();
// Closes every preloaded movie (at shut-down, before the drivers go).
void xmo_unload_all_preloaded();
