// The three flowline marks (start flag, stop flag, paste hand) in their least
// working form until the marks module is built: where each stands, where it
// is seen and drawn in a map window, and keeping it in place while icons are
// inserted, moved, deleted, grouped and ungrouped. Nothing is saved with the
// piece. See docs/placeholders.md.
#pragma once

#include <cstdint>
#include <vector>

#include "store/node.h"
#include "win/gdi.h"
#include "win/user.h"

constexpr int MARK_START = 0, MARK_STOP = 1, MARK_PASTE = 2;

// A mark's place: before the icon at a 1-based position of a child list of
// an icon (one past the last: after it; 0: not placed), and which mark was
// placed last (a program-wide counter).
struct FlowlineMark {
  int16_t position = 0;
  IconId map = 0;
  int16_t list = 0;
  int32_t stamp = 0;
  bool operator==(const FlowlineMark&) const = default;
};

// Unplaces a mark whose map is gone; pulls a position beyond one past the
// end back to it. True when the mark is placed.
bool mark_validate(int mark);
// The position (0 when not placed), with the map and list.
int mark_get_place(int mark, IconId* map, int* list);
// Puts a mark at a place (position 0 removes it), invalidating the old and
// new symbol rects when the place changes.
void mark_set_place(int mark, IconId map, int list, int position);
// The place under a point of a map window (none: the mark is removed).
void mark_place(win::HWND window, int mark, const win::POINT* point);
// The map window in which the mark is seen, 0 when none.
win::HWND mark_window(int mark);
// The mark's symbol rect in its window; false when it is not seen there.
bool mark_rect(int mark, win::RECT* out);
int mark_symbol(int mark);
void mark_invalidate(int mark);
void mark_invalidate_in(win::HWND window);
// Draws the mark when it is seen in the window and meets the clip (if any).
void mark_draw(win::HWND window, int mark, win::HDC dc, const win::RECT* clip);
// Whether the mark is seen in the window with its rect holding the point.
bool mark_hit_one(win::HWND window, int mark, int x, int y);

// Keeping the marks in place (paste hand, start flag, stop flag).
void mark_icon_inserted(IconId icon, bool at_point);
void mark_icon_moved(IconId old_map, int old_list, int old_position, IconId new_map, int new_list,
                     int new_position);
void mark_icons_deleted(const std::vector<IconId>& icons);
// A run grouped into a new map: marks inside the run move into the map, the
// marks behind it move up by count - 1 (the grouped icons left the list).
void mark_icons_grouped(IconId map, int list, IconId new_map, int first, int count);
void mark_icons_ungrouped(IconId map, IconId parent, int list, int first);

void mark_copy_all(FlowlineMark out[3]);
// Puts saved marks back, invalidating each that changes before and after.
void mark_restore_all(const FlowlineMark saved[3]);
// All marks unplaced (a piece closed; tests).
void mark_reset();
