// Flowline map drawing: the lists of a map with their marks, titles,
// branches and title lists, the level label and a framework's divider, one
// icon alone for printing, and the redraw requests of map windows.
#pragma once

#include <cstdint>

#include "shell/maplay.h"
#include "win/gdi.h"
#include "win/user.h"

// The window brush and window-text pen, made again after a change of
// system colours; freed at shut-down.
void map_make_pens();
void map_free_pens();

// Paints a map window (its paint message).
void map_paint(win::HWND window, win::HDC dc, const win::RECT& paint);
// All lists of the view's map; false when the entry block could not be had
// (the background alone is painted then).
bool map_draw_view(const MapView& view, win::HDC dc, const win::RECT& paint, int print);
void map_draw(win::HWND window, win::HDC dc, IconId map, const win::RECT& paint, int print);
// The map's client size; with print set the map is also drawn, unscrolled.
win::SIZE map_draw_into(win::HDC dc, IconId map, int print);
void map_draw_icon_alone(win::HDC dc, IconId icon, int print, int x, int y);
// The divider figure of a framework's exit pane (inverting during a drag).
void map_draw_divider(win::HDC dc, const win::RECT& exit_pane, bool invert);
// The title cut to a width: the longest fitting prefix less three characters
// and "..." when the whole title does not fit.
void map_fit_title(win::HDC dc, int font, const char* title, int width, char* out, int size);

void map_redraw_icon(IconId icon);
void map_redraw_icon_symbol(win::HWND window, IconId icon);
void map_redraw_branches(IconId container);
// An icon's title: its title rect, or its container's title list.
void map_redraw_icon_title(IconId icon);
void map_redraw_icon_area(win::HWND window, IconId icon);
void map_erase_icon_symbol(IconId icon);
// An icon dragged out of its map window: its symbol's place is painted over
// with the window's background until the drag ends and the place is drawn
// again (an attached icon, drawn in its container's list, keeps its row).
void map_clear_icon_place(win::HWND window, IconId icon);
void map_redraw_status_cell(IconId icon);

// The row-drawing callback of a container's title list control (its value
// is the container).
void map_title_list_rows(ScrollingListBox box, int32_t first, int32_t count, const win::RECT* first_rect,
                         win::HDC dc, int flag, intptr_t value);

// How often a paint could not get its entry block (message 22 shown once).
int map_paint_memory_failures();
