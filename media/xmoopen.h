// Driver movies opened for an icon rather than shown: the engine's script
// functions' table of icon instances, finding an icon's movie file (asking
// the author when it is missing), and the preview of a driver movie in the
// map's movie viewer window.
#pragma once

#include <cstdint>

#include "media/xmodrv.h"
#include "win/types.h"

// What the engine offers the table: the instance of the icon's display
// object when the icon shows in the presentation, and the event callback
// given to instances it opens. Unset: no icon shows, no callback.
struct XmoIconHooks {
  XmoInstance* (*shown_instance)(uint32_t icon) = nullptr;
  uint32_t callback = 0;
};
XmoIconHooks& xmo_icon_hooks();

// 1 when the file is where the path says, along the search path or beside
// the piece (the path becomes the found one); else the Open dialog asks
// for it (the driver kinds' filters and "All files"): 2 with the chosen
// path, 0 when the author cancels.
int xmo_locate_icon_file(char* path, int size);
// 1 when the icon's movie is open for the script functions: already in
// the table, shown by a display object, or opened now from the icon's file
// (located first) and entered. 0 with nothing left open.
int xmo_open_for_icon(uint32_t icon);
// Message 26 to the icon's instance (the table's, else its display
// object's); 0 when it has none or the driver answers no value.
int32_t xmo_query_icon(uint32_t icon);
// The instances the table opened: stopped, released and forgotten.
void xmo_close_icon_instances();
int xmo_icon_instance_count();

// The driver preview of the viewer window.
struct XmoPreview {
  XmoInstance* movie = nullptr;
  uint8_t record[XMO_RECORD_SIZE] = {};
  win::HDC dc;
  win::HBITMAP bitmap;
  int32_t words[2] = {};
  win::HWND window;
  int32_t ticks = 0;  // ticks that advanced the movie
};
// Opens the file for the viewer (messages 4, 10, 15 with the record's
// tempo, 11 and, when its eighth word is set, 9); 1 when it plays.
int xmo_preview_start(win::HWND window, XmoPreview* state, const char* path);
// Message 23 with the device context; 0 when there is no movie.
int xmo_preview_paint(win::HWND window, XmoPreview* state, win::HDC dc);
// One timer tick: 1 while the preview goes on, 0 once it has stopped
// (message 22 answered non-zero) or has no movie.
int xmo_preview_tick(win::HWND window, XmoPreview* state);
void xmo_preview_stop(win::HWND window, XmoPreview* state);
