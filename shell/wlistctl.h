// The editor's own list control "QNV_WLIST": fixed-height rows over a
// vertical scroll bar, one per item, with selection by click, Shift-click
// and marquee; the owner draws the rows and hears of every mouse, scroll
// and window message through one callback.
#pragma once

#include <cstdint>

#include "win/gdi.h"
#include "win/user.h"

constexpr const char* QNV_WLIST_CLASS = "QNV_WLIST";

struct WlistItem {
  int32_t value = 0;   // the owner's value
  uint16_t owner = 0;  // the owner's
  uint16_t state = 0;  // bit 0 selected; the other bits the owner's
};
static_assert(sizeof(WlistItem) == 8);
constexpr uint16_t WLIST_SELECTED = 0x0001;

enum : int32_t {
  WLIST_EV_OTHER = 0,
  WLIST_EV_DOWN = 1,
  WLIST_EV_MOVE = 2,
  WLIST_EV_UP = 3,
  WLIST_EV_MARQUEE = 4,
  WLIST_EV_DRAW = 5,
  WLIST_EV_SCROLL = 6,
  WLIST_EV_REDRAW_SELECTED = 7,
  WLIST_EV_CLICK = 8,
};

struct WlistEvent {
  win::HWND window{};
  int32_t code = 0;
  int32_t first = 0;   // the item (or the scroll position for event 6)
  int32_t second = 0;  // the last covered item (4), the scroll request (6)
  WlistItem item{};
  int32_t x = 0, y = 0;  // y: within the row (mouse), the row's top (drawing)
  win::RECT rect{};
  win::HWND mouse_window{};
  int32_t mouse_x = 0, mouse_y = 0;
  int32_t double_click = 0, shift = 0, control = 0, alt = 0, right_button = 0, any_button = 0;
  win::HDC dc{};
  uint32_t message = 0;
  uint16_t wparam = 0;
  win::LPARAM lparam = 0;
};

// Answers 0 to skip the control's own handling (the message is then
// answered with *result).
using WlistCallback = int (*)(WlistEvent* event, win::LRESULT* result);
// Orders two items (negative: a first); `arg` is the caller's key.
using WlistCompare = int (*)(const WlistItem* a, const WlistItem* b, int32_t arg);

int wlist_register_class(win::HINSTANCE instance);
win::HWND wlist_create(win::HWND parent, int id, const win::RECT& r, int item_height, WlistCallback callback,
                       WlistCompare compare);
int wlist_attach(win::HWND w, int item_height, WlistCallback callback, WlistCompare compare);
void wlist_detach(win::HWND w);

int wlist_count(win::HWND w);
int wlist_first_visible(win::HWND w);
int wlist_visible_count(win::HWND w);
int wlist_item_height(win::HWND w);
// Positions are 1-based; outside 1..count nothing is done and 0 given.
int wlist_get_item(win::HWND w, int position, WlistItem* out);
// The position of the first item the compare function finds equal to the
// sample under `key` (the stored item copied into the sample); 0 when none.
int wlist_find_item(win::HWND w, WlistItem* sample, int32_t key);
int wlist_append(win::HWND w, const WlistItem& item, bool repaint);
int wlist_insert_sorted(win::HWND w, const WlistItem& item, int32_t key, bool repaint);
int wlist_delete(win::HWND w, int position, bool repaint);
void wlist_clear(win::HWND w);
void wlist_sort(win::HWND w, int32_t arg, bool repaint);
void wlist_set_item_height(win::HWND w, int height);
void wlist_scroll_to(win::HWND w, int position);
void wlist_redraw_item(win::HWND w, int position);
void wlist_redraw_matching(win::HWND w, WlistItem* sample, int32_t key);
// The top of the item's row in the client area (it may lie outside).
int wlist_item_top(win::HWND w, int position);
// The row under a client point, counted from the first visible item (it
// may lie past the last item); 0 when the item height is 0.
int wlist_hit_test(win::HWND w, win::POINT p);
int wlist_scroll_min(win::HWND w);
int wlist_scroll_max(win::HWND w);

void wlist_select(win::HWND w, int position, bool selected);
void wlist_select_all(win::HWND w, bool selected);
bool wlist_is_selected(win::HWND w, int position);
int wlist_single_selection(win::HWND w);
using WlistVisit = int (*)(int32_t value, void* user);
int wlist_for_each_selected(win::HWND w, WlistVisit visit, void* user);

win::LRESULT wlist_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
