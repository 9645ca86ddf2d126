// Map windows: the window class, opening (placement, cascading, the window
// register), closing within and outside a map, activation, stored
// placement, size limits, divider upkeep and the content extents.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "shell/maplay.h"
#include "shell/pending.h"
#include "win/user.h"

constexpr const char* QNV_MAP_CLASS = "QNV_MAP_CLASS";
constexpr int MAP_WINDOW_KIND = 1;
constexpr uint32_t MAP_MSG_ACTIVATE = 1124;
constexpr int MAP_MSG_LOCKED = 267;

// map_init (0 on failure), map_shutdown and map_remake_brush are declared
// with the start-up table's other services in shell/pending.h.

win::HWND map_open_window(IconId icon, win::HWND behind);
bool map_open_chain(IconId icon, win::HWND behind);
void map_close_window(win::HWND window);
void map_close_windows_within(IconId map);
void map_close_windows_outside(IconId map);
void map_reset_for_close();
void map_close_request(win::HWND window);
void map_activate(win::HWND window, bool active);
win::HWND map_active_window();
// The map window that the editing commands act on: the active one, or
// while none has been activated the topmost, as the menus take it.
win::HWND map_command_window();
void map_store_placement(win::HWND window);
void map_min_track_size(win::HWND window, win::POINT* min_size);
void map_sized(win::HWND window, int width, int height);
int32_t map_content_height(win::HWND window);
int32_t map_content_width(win::HWND window);
void map_refresh_all_windows();
bool map_has_icons(IconId map);
// The window that shows a map, 0 when none is open.
win::HWND map_window_of(IconId map);
// Every open map window with the map it shows, in the order opened.
std::vector<std::pair<win::HWND, IconId>> map_open_windows();
// Sets a window's ScrollX and ScrollY (its two stored values and its view).
void map_set_scroll(win::HWND window, int32_t x, int32_t y);

// Title lists: one entry per shown container of a map in its window.
// Creating is true when any was added; adding keeps an existing entry.
bool map_lists_create(IconId map);
void map_lists_free(IconId map);
void map_list_add(win::HWND window, IconId container);
void map_list_remove(IconId container);
// A press at a point of a container's title list bar: the list scrolls and
// the container's shown columns follow its first row.
void map_list_scroll_click(IconId container, int x, int y);
void map_bring_to_front(win::HWND window);

// A context-menu command sent to a map window: Preview of its one selected
// icon, the Scrollbars switch of its piece, or the editor command an item
// stands for. False for other ids.
bool map_context_command(win::HWND window, int id);
win::LRESULT map_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp);
