// The three flowline marks (start flag, stop flag, paste hand): where each
// stands, where it is seen and drawn in a map window, keeping it in place
// while icons are inserted, moved, deleted, grouped and ungrouped, its copies
// for Undo, and its record in the piece file.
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

// Unplaces a mark whose place cannot exist (its map gone or no icon with
// that list, a negative position); pulls a position beyond one past the end
// back to it. True when the mark is placed.
bool mark_validate(int mark);
// mark_validate when a piece is open, else false.
bool mark_placed(int mark);
// The icon before which the mark stands; the last icon of its list negated
// when it stands after it; the map negated for an empty list; 0 unplaced.
int32_t mark_icon_at(int mark);
// 1 when the start flag is placed (Restart from Flag can run).
int mark_start_flag_placed();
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
bool mark_hit(win::HWND window, int mark, int x, int y);
// The flag (start or stop) at a point of the window, the one placed later
// tested first; false when neither is there.
bool mark_which_flag_at(win::HWND window, const win::POINT& point, int* mark);

// Keeping the marks in place (paste hand, start flag, stop flag).
void mark_icon_inserted(IconId icon, bool at_point);
void mark_icon_moved(IconId old_map, int old_list, int old_position, IconId new_map, int new_list,
                     int new_position);
void mark_icons_deleted(const std::vector<IconId>& icons);
// A run grouped into a new map: marks inside the run move into the map, the
// marks behind it move up by count - 1 (the grouped icons left the list).
// Grouping reports no deletions afterwards: a deletion would unplace marks
// inside a grouped map icon, which moves whole into the new map.
void mark_icons_grouped(IconId map, int list, IconId new_map, int first, int count);
void mark_icons_ungrouped(IconId map, IconId parent, int list, int first);

void mark_copy_all(FlowlineMark out[3]);
void mark_copy(FlowlineMark out[3], int mark);
// Puts saved marks back, invalidating each that changes before and after.
void mark_restore_all(const FlowlineMark saved[3]);
// All marks unplaced (a piece closed; tests).
void mark_reset();

// The marks' record in a piece file: record type 21, one 10-byte tagged
// block per mark (tag mark + 1: i16 position, u16 map number, i16 list,
// i32 stamp, little-endian). The record number is kept in the file's index.
constexpr uint16_t MARK_RECORD_TYPE = 21;
constexpr int MARK_BLOCK_SIZE = 10;
// Writes the current marks into the file: 0 or a store error.
int mark_save(int file);
// Reads the marks from the file; a mark whose place cannot exist there is
// unplaced. Marks of a file without the record are unplaced.
void mark_load(int file);
// The piece file's save and open call mark_save and mark_load.
void mark_install_file_hooks();
// Decodes one stored block into a mark (list repaired); false when short.
bool mark_decode(const uint8_t* data, int length, int file, FlowlineMark* out);
