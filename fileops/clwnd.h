// The library window's list: its row layouts and field rectangles, the
// order of its rows, the movement of in-place editing between fields, the
// default place of a new window, and the switch of a library's access.
#pragma once

#include <cstdint>
#include <vector>

#include "store/node.h"
#include "win/user.h"

// Columns, in their fixed order, and the fields edited in place.
enum : int {
  CLWND_COL_LINK = 1,
  CLWND_COL_ICON = 2,
  CLWND_COL_TITLE = 3,
  CLWND_COL_DATE = 4,
  CLWND_COL_LINK_NAME = 5,
  CLWND_COLUMNS = 5,
};
enum : int { CLWND_FIELD_TITLE = 3, CLWND_FIELD_LINK_NAME = 5, CLWND_FIELD_COMMENT = 6 };
// Sort keys: a column, 0x8000 for descending; 999 orders by icon id.
constexpr int CLWND_KEY_DESCENDING = 0x8000;
constexpr int CLWND_KEY_ICON_ID = 999;
constexpr int CLWND_COLUMN_GAP = 4;

// The two row layouts and the header, from the height of the standard font
// (h) and the width of a vertical scroll bar (s).
struct ClwndLayout {
  int font_height = 0;
  int scroll_width = 0;
  int column_left[CLWND_COLUMNS + 1] = {};  // by column number
  int column_width[CLWND_COLUMNS + 1] = {};
  int row_height[2] = {};  // [0] two-line, [1] one-line
  int text_top[2] = {};
  int symbol_top[2] = {};
  win::RECT comment = {};  // the comment line of a two-line row
  int header_band = 0;     // the top band with the access button and count
  int list_top = 0;        // below the column header buttons
  int default_width = 0;   // client size of a new window
  int default_height = 0;
  int max_track_width = 0;
};
ClwndLayout clwnd_layout_make(int font_height, int scroll_width, bool long_dates = false);
// A column's text rectangle within a row at y = 0.
win::RECT clwnd_column_rect(const ClwndLayout& layout, int column, bool one_line);
// The edit rectangle of a field in the row whose top is `row_top`, clipped
// to the list width; `mark_width` is the width of the comment's ">".
win::RECT clwnd_field_rect(const ClwndLayout& layout, bool one_line, int field, int row_top, int list_width,
                           int mark_width);
// The part of a row under a point at (x, y) within it: a column, 12 for
// the comment line, 0 for none.
int clwnd_row_part(const ClwndLayout& layout, bool one_line, int x, int y);

// Orders two library icons under a sort key (negative: a before b).
int clwnd_compare(IconId a, IconId b, int key);
// The icons under a library root in the root's order, sorted by the key.
std::vector<IconId> clwnd_sorted_icons(IconId root, int key);
// The sorted place of an icon in rows sorted by the key.
size_t clwnd_insert_position(const std::vector<IconId>& rows, IconId icon, int key);

// The header's item count ("%d items", "%d item" for one).
void clwnd_count_text(int count, char* buffer, int size);

// Where Enter or Tab moves in-place editing from a field of a row; rows
// wrap from the last to the first and back.
struct ClwndEditPlace {
  int field;
  int row;
};
ClwndEditPlace clwnd_next_edit_place(ClwndEditPlace from, bool shift, bool one_line, int rows);

// The window rectangle of a new library window of that size: 12 pixels from
// the right of the work area at the top, moved 8 left and 19 down (at most
// 20 times) while the rectangle of another library window lies within it.
win::RECT clwnd_default_place(const win::RECT& work, int width, int height,
                              const std::vector<win::RECT>& taken);

// Opens the entry's library again with the other access (with the former
// one when that fails): 1 reopened, 0 refused (the library is as before),
// -1 both openings failed (the library is closed, the piece's links to it
// broken, the entry freed).
int clwnd_toggle_read_only(int entry);

// The rows each library's window shows, by entry number: kept sorted by the
// entry's sort column and direction, with the item count in the entry.
// 0 when the library is not open.
int clwnd_fill(int entry);
void clwnd_forget(int entry);
const std::vector<IconId>& clwnd_rows(int entry);
// The sort key the entry stores (column 3 when it stores none).
int clwnd_sort_key(int entry);
void clwnd_set_sort(int entry, int column, bool descending);
// An icon added at its sorted place (the row), or removed.
int clwnd_add_icon(int entry, IconId icon);
void clwnd_remove_icon(int entry, IconId icon);
int clwnd_row_of_icon(int entry, IconId icon);  // -1 when not shown
IconId clwnd_icon_at_row(int entry, int row);
// The entry's window shows its rows again (scrolled to `shown` when it is
// not 0); nothing without a window.
void clwnd_rows_changed(int entry, IconId shown);
// The window's button of the sort column is released: the rows are stale.
void clwnd_show_stale(int entry);
// A column whose values changed: when the rows are sorted by it they are
// left as they are, and the column is stale until sorted again.
void clwnd_sort_stale(int entry, int column);
bool clwnd_is_sort_stale(int entry);

// Whether a library icon may take a new link name: 0 refused (editing goes
// on; on Cancel `name` holds the old name again), 1 accepted, with
// `relink` set when its linked icons are to follow the new name (an empty
// name then made unique in `name`).
int clwnd_check_link_name(IconId icon, char* name, int size, bool* relink);
