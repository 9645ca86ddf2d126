// The scrolling list box: equally high rows drawn inside a host window by
// an owner callback, with a frame and, when the rows do not fit, the custom
// scroll bar along the right side. The box keeps the geometry, the scroll
// position, hit testing and scrolling.
#pragma once

#include <cstdint>

#include "shell/ssb.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

using ScrollingListBox = win::HGLOBAL;

// Draws `count` rows from `first`, one row height apart, the first in
// `first_rect`. flag 0 paints, 1 redraws.
using SlbDrawRows = void (*)(ScrollingListBox box, int32_t first, int32_t count, const win::RECT* first_rect,
                             win::HDC dc, int flag, intptr_t value);

// The box's block.
struct SlbState {
  int32_t left;  // offset from the host's own horizontal offset (its window word 0)
  int32_t top;
  int32_t width;
  int32_t height;  // snapped to whole rows
  int32_t spare1, spare2;
  int32_t row_height;
  int32_t row_count;
  int32_t visible_rows;
  int32_t spare3;
  int32_t scroll;  // pixels from the top of the first row
  int32_t content_height;
  win::HWND host;
  SlbDrawRows draw;
  intptr_t value;
  ScrollingListBox self;
  ScrollBar bar;
  int16_t border;
};

constexpr int SLB_BAR_WIDTH = 16;
constexpr int SLB_PART_NONE = 0, SLB_PART_BAR = 1, SLB_PART_ROW = 2;

ScrollingListBox slb_create(win::HWND host, int32_t left, int32_t top, int32_t width, int32_t height,
                            SlbDrawRows draw, intptr_t value);
void slb_destroy(ScrollingListBox box);
void slb_set_rows(ScrollingListBox box, int32_t count, int32_t row_height);
void slb_set_geometry(ScrollingListBox box, int32_t left, int32_t top, int32_t width, int32_t height,
                      int16_t border);
void slb_paint(ScrollingListBox box, win::HDC dc);
void slb_redraw_rows(ScrollingListBox box, win::HDC dc);
int32_t slb_mouse(ScrollingListBox box, int x, int y);
int slb_hit_test(ScrollingListBox box, int x, int y, int* part, int32_t* row, win::RECT* row_rect);
void slb_scroll_to_row(ScrollingListBox box, int32_t row, int redraw);
int32_t slb_first_visible_row(ScrollingListBox box);
void slb_rect(ScrollingListBox box, win::RECT* out);
void slb_inner_rect(ScrollingListBox box, win::RECT* out);
void slb_row_rects(ScrollingListBox box, int32_t row, win::RECT* clipped, win::RECT* whole);
void slb_set_left(ScrollingListBox box, int32_t left);
int32_t slb_origin_x(ScrollingListBox box);
// Whether the scroll bar shows.
int slb_bar_shown(ScrollingListBox box);
// A copy of the box's fields.
SlbState slb_state(ScrollingListBox box);
void slb_scroll_callback(ScrollBar bar, int32_t position, int redraw, intptr_t box);
