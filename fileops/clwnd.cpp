// The library window's list: layouts, row order, editing movement, default
// placement and the access switch.
#include "fileops/clwnd.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "frame/fsp.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/message.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"

namespace {

// Indexed by column number, which starts at 1, so entry 0 is only a filler. clwnd_layout_make
// replaces the date column's width with kLongDateWidth when long dates are in use.
constexpr int kColumnWidths[CLWND_COLUMNS + 1] = {0, 20, 28, 119, 59, 119};
constexpr int kLongDateWidth = 119;
constexpr int kSymbolHeight = 25;
constexpr int kCommentWidth = 403;
constexpr int kStrItems = 6814;
constexpr int kStrOneItem = 6822;
constexpr int kMsgDiscardAccess = 107;
constexpr int kAnswerDiscard = 1;
constexpr IconAttrKey kAttrLinked = 6;
constexpr int kPlaceRight = 12, kPlaceTop = 4, kPlaceLeftStep = 8, kPlaceDownStep = 19, kPlaceTries = 20;
// Row parts under the mouse other than the columns.
constexpr int kPartComment = 12;

// Differences are taken in long long before they get here, so two unsigned 32-bit ids or times far
// apart cannot wrap round and give the wrong sign.
int sign(long long v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

std::string title_of(IconId icon) {
  char buffer[512] = "";
  nd_get_title(icon, buffer, sizeof buffer);
  return buffer;
}

std::string link_name_of(IconId icon) {
  char buffer[512] = "";
  nd_get_alt_name(icon, buffer, sizeof buffer);
  return buffer;
}

// An icon without a readable time counts as 0, which puts it before dated icons in an ascending
// sort.
uint32_t mod_time_of(IconId icon) {
  uint32_t t = 0;
  if (!nd_get_mod_time(icon, &t)) t = 0;
  return t;
}

}  // namespace

// Arrays with two entries hold the two-line row (title above comment) at 0 and the one-line row at
// 1. With h = 13 and s = 17, the two-line row is 2 * 13 + 8 = 34 high with its comment at 18 to
// 31. The one-line row is max(13, 25) + 4 = 29 high with its text at (25 - 13 + 4) / 2 = 8, which
// centres it beside the symbol.
ClwndLayout clwnd_layout_make(int h, int s, bool long_dates) {
  ClwndLayout l;
  l.font_height = h;
  l.scroll_width = s;
  int x = 0;
  for (int c = 1; c <= CLWND_COLUMNS; ++c) {
    l.column_width[c] = c == CLWND_COL_DATE && long_dates ? kLongDateWidth : kColumnWidths[c];
    l.column_left[c] = x;
    x += l.column_width[c] + CLWND_COLUMN_GAP;
  }
  l.row_height[0] = 2 * h + 8;
  l.text_top[0] = 4;
  const int tall = std::max(h, kSymbolHeight);
  l.row_height[1] = tall + 4;
  l.text_top[1] = (tall - h + 4) / 2;
  for (int i = 0; i < 2; ++i) l.symbol_top[i] = (l.row_height[i] - kSymbolHeight) / 2;
  const int comment_left = l.column_left[CLWND_COL_TITLE];
  l.comment = {comment_left, h + 5, comment_left + kCommentWidth, 2 * h + 5};
  l.header_band = h + 2;
  l.list_top = h + 2 + s;
  // The window first opens just wide enough for the columns up to the title, and high enough for
  // four two-line rows below the header. max_track_width instead adds up the columns one by one,
  // as the limit for widening.
  l.default_width =
      l.column_left[CLWND_COL_TITLE] + l.column_width[CLWND_COL_TITLE] + CLWND_COLUMN_GAP + s - 2;
  l.default_height = 4 * l.row_height[0] + l.list_top;
  l.max_track_width = s + 2;
  for (int c = 1; c <= CLWND_COLUMNS; ++c) l.max_track_width += l.column_width[c] + 5;
  return l;
}

// Coordinates are relative to the top of the row; clwnd_field_rect adds the row's own position. A
// column number out of range gives an empty rectangle.
win::RECT clwnd_column_rect(const ClwndLayout& l, int column, bool one_line) {
  if (column < 1 || column > CLWND_COLUMNS) return {0, 0, 0, 0};
  const int i = one_line ? 1 : 0;
  const int left = l.column_left[column];
  if (column == CLWND_COL_ICON)
    return {left, l.symbol_top[i], left + l.column_width[column], l.symbol_top[i] + kSymbolHeight};
  return {left, l.text_top[i], left + l.column_width[column], l.text_top[i] + l.font_height};
}

// An empty rectangle at the origin means the field has no place in this kind of row, as with a
// comment in one-line rows. mark_width only affects the comment, whose text starts after the mark.
win::RECT clwnd_field_rect(const ClwndLayout& l, bool one_line, int field, int row_top, int list_width,
                           int mark_width) {
  win::RECT r{0, 0, 0, 0};
  if (field == CLWND_FIELD_TITLE || field == CLWND_FIELD_LINK_NAME) {
    r = clwnd_column_rect(l, field == CLWND_FIELD_TITLE ? CLWND_COL_TITLE : CLWND_COL_LINK_NAME, one_line);
    r.left += 2;
    r.right += 2;
  } else if (field == CLWND_FIELD_COMMENT && !one_line) {
    r = l.comment;
    r.left += mark_width + 1;
  } else {
    return r;
  }
  // The field is cut at the list's right edge. One lying wholly beyond it collapses to zero width
  // there: 180 to 299 in a list 150 wide becomes 150 to 150, not a rectangle with its sides
  // reversed.
  r.right = std::min(r.right, static_cast<win::LONG>(list_width));
  if (r.left > r.right) r.left = r.right;
  r.top += row_top;
  r.bottom += row_top;
  return r;
}

int clwnd_row_part(const ClwndLayout& l, bool one_line, int x, int y) {
  // This test has to come before the columns: the comment starts at the title column's left edge,
  // and text columns accept a hit over the full row height, so the loop would report a click on
  // the comment as the title.
  if (!one_line && y >= l.comment.top && y < l.comment.bottom && x >= l.comment.left && x < l.comment.right)
    return kPartComment;
  const int i = one_line ? 1 : 0;
  for (int c = 1; c <= CLWND_COLUMNS; ++c) {
    const win::RECT r = clwnd_column_rect(l, c, one_line);
    // The icon column is hit only within the symbol's own height; the other columns take the whole
    // row height, including the space around their text. Gaps between columns fall through to 0.
    const bool in_y = c == CLWND_COL_ICON ? (y >= r.top && y < r.bottom) : (y >= 0 && y < l.row_height[i]);
    if (x >= r.left && x < r.right && in_y) return c;
  }
  return 0;
}

// Ties on the chosen column are settled by title, then type, then link name, then id number, so
// different icons of one library get a definite order. Descending order reverses the final result,
// tie-breakers included. The title column has no case of its own, since the first tie-breaker
// already compares titles.
int clwnd_compare(IconId a, IconId b, int key) {
  const int column = key & ~CLWND_KEY_DESCENDING;
  const int direction = (key & CLWND_KEY_DESCENDING) ? -1 : 1;
  if (column == CLWND_KEY_ICON_ID)
    return direction * sign(static_cast<long long>(a) - static_cast<long long>(b));
  int r = 0;
  switch (column) {
    case CLWND_COL_LINK:
      // The attribute is compared as an unsigned 16-bit value, so a stored -1 counts as 65535 and
      // sorts after 1 rather than before 0.
      r = sign(static_cast<long long>(static_cast<uint16_t>(nd_get_attr(a, kAttrLinked))) -
               static_cast<uint16_t>(nd_get_attr(b, kAttrLinked)));
      break;
    case CLWND_COL_ICON:
      r = sign(static_cast<long long>(nd_icon_type(a)) - nd_icon_type(b));
      break;
    case CLWND_COL_DATE:
      r = sign(static_cast<long long>(mod_time_of(a)) - static_cast<long long>(mod_time_of(b)));
      break;
    case CLWND_COL_LINK_NAME:
      r = sign(str_compare_nocase(link_name_of(a).c_str(), link_name_of(b).c_str()));
      break;
    default:
      break;
  }
  if (r == 0) r = sign(str_compare_nocase(title_of(a).c_str(), title_of(b).c_str()));
  if (r == 0 && column != CLWND_COL_ICON) r = sign(static_cast<long long>(nd_icon_type(a)) - nd_icon_type(b));
  if (r == 0 && column != CLWND_COL_LINK_NAME)
    r = sign(str_compare_nocase(link_name_of(a).c_str(), link_name_of(b).c_str()));
  if (r == 0) r = nd_id_number(a) >= nd_id_number(b) ? 1 : -1;
  return direction * r;
}

namespace {

// The keys of one row, read once for a whole sort; ordered exactly as
// clwnd_compare orders the icons.
struct RowKey {
  IconId icon;
  uint16_t linked;
  int16_t type;
  uint32_t time;
  std::string title, name;
};

RowKey key_of(IconId icon) {
  return {icon,
          static_cast<uint16_t>(nd_get_attr(icon, kAttrLinked)),
          nd_icon_type(icon),
          mod_time_of(icon),
          title_of(icon),
          link_name_of(icon)};
}

// Must be kept in step with clwnd_compare, tie-breakers included. sort_rows orders the list by
// this function, while clwnd_insert_position searches that list by the other; if they disagreed,
// the binary search would land on wrong rows.
int compare_keys(const RowKey& a, const RowKey& b, int key) {
  const int column = key & ~CLWND_KEY_DESCENDING;
  const int direction = (key & CLWND_KEY_DESCENDING) ? -1 : 1;
  if (column == CLWND_KEY_ICON_ID)
    return direction * sign(static_cast<long long>(a.icon) - static_cast<long long>(b.icon));
  int r = 0;
  if (column == CLWND_COL_LINK) r = sign(static_cast<long long>(a.linked) - b.linked);
  if (column == CLWND_COL_ICON) r = sign(static_cast<long long>(a.type) - b.type);
  if (column == CLWND_COL_DATE) r = sign(static_cast<long long>(a.time) - static_cast<long long>(b.time));
  if (column == CLWND_COL_LINK_NAME) r = sign(str_compare_nocase(a.name.c_str(), b.name.c_str()));
  if (r == 0) r = sign(str_compare_nocase(a.title.c_str(), b.title.c_str()));
  if (r == 0 && column != CLWND_COL_ICON) r = sign(static_cast<long long>(a.type) - b.type);
  if (r == 0 && column != CLWND_COL_LINK_NAME) r = sign(str_compare_nocase(a.name.c_str(), b.name.c_str()));
  if (r == 0) r = nd_id_number(a.icon) >= nd_id_number(b.icon) ? 1 : -1;
  return direction * r;
}

// Titles, names and times are fetched once per icon instead of at each comparison, and the sorted
// ids are then written back over the same vector, whose length does not change.
void sort_rows(std::vector<IconId>& rows, int key) {
  std::vector<RowKey> keys;
  keys.reserve(rows.size());
  for (IconId icon : rows) keys.push_back(key_of(icon));
  std::stable_sort(keys.begin(), keys.end(),
                   [key](const RowKey& a, const RowKey& b) { return compare_keys(a, b, key) < 0; });
  for (size_t i = 0; i < keys.size(); ++i) rows[i] = keys[i].icon;
}

}  // namespace

std::vector<IconId> clwnd_sorted_icons(IconId root, int key) {
  std::vector<IconId> rows;
  for (IconId icon = nd_first_child_in(root, ND_LIST_MAIN); icon; icon = nd_next_sibling(icon))
    rows.push_back(icon);
  sort_rows(rows, key);
  return rows;
}

// Gives the first row that does not sort before the icon, or the row count when all of them do.
// The rows must already be in the order of the same key. With ascending titles Apple and Cherry,
// Banana gets position 1.
size_t clwnd_insert_position(const std::vector<IconId>& rows, IconId icon, int key) {
  const auto at = std::lower_bound(rows.begin(), rows.end(), icon, [key](IconId row, IconId wanted) {
    return clwnd_compare(row, wanted, key) < 0;
  });
  return static_cast<size_t>(at - rows.begin());
}

// The loaded resource text serves as the printf format, so it has to suit a single int argument.
// Only a count of exactly 1 takes the singular text; 0 uses the plural.
void clwnd_count_text(int count, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  char format[64] = "";
  str_load_resource(format, sizeof format, count == 1 ? kStrOneItem : kStrItems, 0);
  std::snprintf(buffer, static_cast<size_t>(size), format, count);
}

// Forward movement in two-line rows runs from title to comment to the next row's title; one-line
// rows have no comment to visit, so it goes from title to title. Moving back only stops at titles.
// With 5 rows, going forward from the comment of row 4 reaches the title of row 0, and going back
// from the title of row 0 reaches row 4.
ClwndEditPlace clwnd_next_edit_place(ClwndEditPlace from, bool shift, bool one_line, int rows) {
  if (rows <= 0) return from;
  // In C++ -1 % 5 is -1, so the row count is added and the remainder taken again to get 4.
  auto wrap = [rows](int row) { return (row % rows + rows) % rows; };
  ClwndEditPlace to{CLWND_FIELD_TITLE, from.row};
  if (shift) {
    // Back to the title of the same row, or from a title to the one above.
    if (from.field == CLWND_FIELD_TITLE) to.row = wrap(from.row - 1);
  } else if (from.field == CLWND_FIELD_COMMENT) {
    to.row = wrap(from.row + 1);
  } else if (one_line) {
    to.row = wrap(from.row + 1);
  } else {
    to.field = CLWND_FIELD_COMMENT;
  }
  return to;
}

// Starts near the top right corner of the work area and steps left and down past windows already
// there. With a right edge of 1000, a top of 0 and a width of 200, the first try is at (788, 4)
// and the second at (780, 23).
win::RECT clwnd_default_place(const win::RECT& work, int width, int height,
                              const std::vector<win::RECT>& taken) {
  win::RECT r{work.right - kPlaceRight - width, work.top + kPlaceTop, 0, 0};
  r.right = r.left + width;
  r.bottom = r.top + height;
  auto is_taken = [&r, &taken] {
    for (const win::RECT& t : taken) {
      // A place counts as taken only when another window lies entirely within it; one that is
      // larger or merely overlaps does not block it.
      if (t.left >= r.left && t.top >= r.top && t.right <= r.right && t.bottom <= r.bottom) return true;
    }
    return false;
  };
  // After 20 steps the last position is accepted even if it is taken, so the search ends however
  // many windows are open.
  for (int i = 0; i < kPlaceTries && is_taken(); ++i) {
    r.left -= kPlaceLeftStep;
    r.right -= kPlaceLeftStep;
    r.top += kPlaceDownStep;
    r.bottom += kPlaceDownStep;
  }
  return r;
}

// Switches access by closing the library and opening it again under the same entry. Returns 0 when
// the library was left as it was, 1 when it is open again, and -1 when it could not be reopened
// and its entry was given up. A result of 1 also covers the fallback to the old access.
int clwnd_toggle_read_only(int entry) {
  if (!cl_entry(entry) || cl_entry_has_flag(entry, CL_INTERNAL)) return 0;
  const int slot = cl_open_file_id(entry);
  if (!slot || nd_file_is_temporary(slot) || !clib_library_path(entry)) return 0;
  const bool was_read_only = rm_is_read_only(slot) != 0;
  // Our own copy of the path is held across the close and both attempts to open, and each exit
  // from here on must free it.
  FilePath* path = fsp_copy(clib_library_path(entry));
  if (!path) return 0;
  // Changes in a read-only library would be lost by the reopening, so the author is asked first;
  // any answer but discard leaves the library open and untouched.
  if (was_read_only && nd_file_is_changed(slot)) {
    char text[FSP_BUFFER] = "";
    fsp_get_text(path, text, sizeof text);
    if (show_message(kMsgDiscardAccess, text) != kAnswerDiscard) {
      fsp_free(path);
      return 0;
    }
  }
  if (!clib_close_library(entry, 4, 1, 0)) {
    fsp_free(path);
    return 0;
  }
  const int piece = cur_piece_file();
  uint8_t* bytes = cl_entry(entry);
  bytes[CL_OFF_REOPENING] = 1;
  // The opposite access is tried first. If that fails and the entry still exists, the next line
  // goes back to the old one: a writable library is tried with 1, then with 0.
  int r = clib_open_library(piece, path, entry, was_read_only ? 0 : 1, 0);
  if (r != 0 && cl_entry(entry)) r = clib_open_library(piece, path, entry, was_read_only ? 1 : 0, 0);
  fsp_free(path);
  // The entry is looked up afresh, since it may be gone after a failed open; the earlier pointer
  // must not be used here.
  if (uint8_t* after = cl_entry(entry)) after[CL_OFF_REOPENING] = 0;
  if (r == 0 && cl_open_file_id(entry)) return 1;
  if (cl_entry(entry)) {
    // The links in the piece are marked and redrawn while the entry number still stands for this
    // library; freeing the entry has to come last.
    if (piece) {
      clib_mark_unresolved(piece, entry);
      clib_redraw_link_icons(piece, 0);
    }
    cl_free_entry(entry);
  }
  return -1;
}

namespace {

struct EntryRows {
  std::vector<IconId> rows;
  bool stale = false;
};
std::vector<EntryRows> g_rows;  // by entry number

// Grows the table on demand, and a negative entry shares slot 0. Growing can move the elements, so
// a reference obtained here must not be kept across a call for a higher entry number.
EntryRows& rows_of(int entry) {
  if (entry < 0) entry = 0;
  if (static_cast<size_t>(entry) >= g_rows.size()) g_rows.resize(static_cast<size_t>(entry) + 1);
  return g_rows[static_cast<size_t>(entry)];
}

// Copies the row count into the entry's 16-bit item field. It has to follow each change in the
// number of rows, or the stored count drifts from the list.
void store_count(int entry) {
  if (uint8_t* bytes = cl_entry(entry))
    le_put16(bytes + CL_OFF_ITEMS, static_cast<uint16_t>(rows_of(entry).rows.size()));
}

constexpr int kMsgLinkNameUsed = 62;
constexpr int kMsgRelinkAsk = 64;
constexpr int kAnswerRelink = 1, kAnswerBreak = 2;
constexpr int kNameShownInMessage = 20;

}  // namespace

// Combines the stored column with the descending bit, the form the comparison functions take apart
// again. A missing entry or a column out of range falls back to the title.
int clwnd_sort_key(int entry) {
  const uint8_t* bytes = cl_entry(entry);
  if (!bytes) return CLWND_COL_TITLE;
  int column = le_get16(bytes + CL_OFF_SORT);
  if (column < 1 || column > CLWND_COLUMNS) column = CLWND_COL_TITLE;
  return column | (cl_entry_has_flag(entry, CL_SORT_DESCENDING) ? CLWND_KEY_DESCENDING : 0);
}

// Rebuilds the list from the library itself and clears the stale mark. An entry with no open file
// ends with no rows and a count of 0, and returns 0 without announcing a change.
int clwnd_fill(int entry) {
  EntryRows& r = rows_of(entry);
  r.rows.clear();
  r.stale = false;
  const int slot = cl_open_file_id(entry);
  if (!slot) {
    store_count(entry);
    return 0;
  }
  uint8_t* bytes = cl_entry(entry);
  // A column not yet chosen is stored as the title before the key is read, so the entry and the
  // list agree on the order in use.
  if (le_get16(bytes + CL_OFF_SORT) == 0) le_put16(bytes + CL_OFF_SORT, CLWND_COL_TITLE);
  r.rows = clwnd_sorted_icons(nd_make_id(slot, CLIB_ROOT_ICON), clwnd_sort_key(entry));
  store_count(entry);
  clwnd_rows_changed(entry, 0);
  return 1;
}

// The bounds check keeps this from growing the table just to clear an entry that has no rows.
void clwnd_forget(int entry) {
  if (entry > 0 && static_cast<size_t>(entry) < g_rows.size())
    g_rows[static_cast<size_t>(entry)] = EntryRows{};
}

const std::vector<IconId>& clwnd_rows(int entry) {
  return rows_of(entry).rows;
}

void clwnd_set_sort(int entry, int column, bool descending) {
  uint8_t* bytes = cl_entry(entry);
  if (!bytes || column < 1 || column > CLWND_COLUMNS) return;
  le_put16(bytes + CL_OFF_SORT, static_cast<uint16_t>(column));
  cl_entry_set_flag(entry, CL_SORT_DESCENDING, descending ? 1 : 0);
  EntryRows& r = rows_of(entry);
  // The key is read back from the entry, so column and direction have to be stored before this
  // point. The rows already held are reordered; the library is not walked again.
  const int key = clwnd_sort_key(entry);
  sort_rows(r.rows, key);
  r.stale = false;
  clwnd_rows_changed(entry, 0);
}

// An icon already listed keeps its row, and that row is returned without a second insertion or any
// announcement. Otherwise the icon goes in at its sorted place, and the count is updated before
// the change is announced.
int clwnd_add_icon(int entry, IconId icon) {
  EntryRows& r = rows_of(entry);
  const int existing = clwnd_row_of_icon(entry, icon);
  if (existing >= 0) return existing;
  const size_t at = clwnd_insert_position(r.rows, icon, clwnd_sort_key(entry));
  r.rows.insert(r.rows.begin() + static_cast<std::ptrdiff_t>(at), icon);
  store_count(entry);
  clwnd_rows_changed(entry, icon);
  return static_cast<int>(at);
}

void clwnd_remove_icon(int entry, IconId icon) {
  EntryRows& r = rows_of(entry);
  const int row = clwnd_row_of_icon(entry, icon);
  if (row < 0) return;
  r.rows.erase(r.rows.begin() + row);
  store_count(entry);
  clwnd_rows_changed(entry, 0);
}

int clwnd_row_of_icon(int entry, IconId icon) {
  const std::vector<IconId>& rows = rows_of(entry).rows;
  const auto at = std::find(rows.begin(), rows.end(), icon);
  return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
}

// Returns 0 for a row outside the list, so callers can pass a row number without checking it
// first.
IconId clwnd_icon_at_row(int entry, int row) {
  const std::vector<IconId>& rows = rows_of(entry).rows;
  return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : 0;
}

// Only marks the order as out of date, and only if the list is sorted by that column; rows stay
// where they are. A changed title does not mark a list sorted by date. clwnd_fill and
// clwnd_set_sort clear the mark.
void clwnd_sort_stale(int entry, int column) {
  if (cl_entry(entry) && (clwnd_sort_key(entry) & ~CLWND_KEY_DESCENDING) == column) {
    rows_of(entry).stale = true;
    clwnd_show_stale(entry);
  }
}

bool clwnd_is_sort_stale(int entry) {
  return rows_of(entry).stale;
}

// Returns 1 when the name may be stored and 0 when it is refused. The name buffer is also an
// output: it can come back holding a generated name or the old one, so the caller must use its
// contents after the call. relink is set only when the author chose to relink.
int clwnd_check_link_name(IconId icon, char* name, int size, bool* relink) {
  if (relink) *relink = false;
  if (!name || size <= 0) return 0;
  const int file = nd_id_file(icon);
  const int16_t type = nd_icon_type(icon);
  if (*name && nd_find_alt_name(file, type, name, nd_id_number(icon))) {
    char shown[kNameShownInMessage + 1] = "";
    std::snprintf(shown, sizeof shown, "%s", name);
    show_message(kMsgLinkNameUsed, shown);
    return 0;
  }
  const std::string old = link_name_of(icon);
  // Only a linked icon raises the question, and case is ignored: changing door to Door is accepted
  // without asking.
  if (nd_get_attr(icon, kAttrLinked) && str_compare_nocase(old.c_str(), name) != 0) {
    const int answer = show_message(kMsgRelinkAsk, old.c_str(), name);
    if (answer == kAnswerRelink) {
      if (relink) *relink = true;
      // Relinking needs a name to link by, so an emptied one is replaced with a unique name.
      // Breaking the links accepts the text as it is, even empty.
      if (!*name) nd_unique_alt_name(file, type, name, size);
      return 1;
    }
    if (answer == kAnswerBreak) return 1;
    // Any other answer cancels the change, and the old name is put back in the caller's buffer.
    std::snprintf(name, static_cast<size_t>(size), "%s", old.c_str());
    return 0;
  }
  return 1;
}
