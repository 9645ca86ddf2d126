// The flowline marks.
#include "shell/mark.h"

#include <algorithm>

#include "fileops/open.h"
#include "frame/le.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "store/fgroup.h"
#include "store/ndgroup.h"
#include "store/ndheader.h"
#include "store/ndhooks.h"

namespace {

// Indexed by mark number, 0 to 2. A position counts from 1 and means the place before that icon,
// count + 1 means after the last, and 0 means unplaced. The other fields matter only while the
// position is not 0.
FlowlineMark g_marks[3];
// Raised by one at each new placement, so the larger of two stamps belongs to the mark placed
// later.
int32_t g_stamp = 0;

// Edit hooks visit the marks in this order.
constexpr int kHookOrder[3] = {MARK_PASTE, MARK_START, MARK_STOP};

int list_count(const FlowlineMark& m) {
  return nd_child_list_count(m.map, m.list);
}

// A branch row: the attached icons of an interaction, decision or framework.
bool in_branch_row(const FlowlineMark& m) {
  const int type = nd_icon_type(m.map);
  return m.list == ND_LIST_MAIN && (type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK);
}

// The mark's point in its window's view; false when it is not seen.
bool mark_point(int mark, win::POINT* out) {
  // Edit hooks invalidate marks while the lists change: look without
  // validating (which would pull positions back).
  if (mark < 0 || mark > 2 || !g_marks[mark].position || !nd_is_valid_icon(g_marks[mark].map)) return false;
  // Works on a copy, so the cap is not written back. In a list of 4, a position of 9 is looked up
  // as 5.
  FlowlineMark m = g_marks[mark];
  m.position = static_cast<int16_t>(std::min(static_cast<int>(m.position), list_count(m) + 1));
  const MapView* v = map_view_of_window(mark_window(mark));
  if (!v) return false;
  const MapMetrics& mm = g_map_metrics;
  const int n = list_count(m);
  if (in_branch_row(m)) {
    const IconId k = m.map;
    const int shown = map_shown_count(k);
    // A branch row can show part of its icons. With 8 icons, 5 shown and first row 2, position 4
    // falls in column 2. Position 2 gives column 0 and position 9 gives 7, beyond the one place
    // after the last column, so neither is seen. An empty row uses column 1.
    const int top = n > shown ? std::clamp(map_attached_top(k), 0, n - shown) : 0;
    const int c = n ? m.position - top : 1;
    if (c < 1 || c > shown + 1) return false;
    *out = {v->scroll_x + mm.FlowX + c * mm.ColumnPitch, map_icon_y(k) + mm.AttachedY};
    return true;
  }
  win::RECT pane;
  map_pane_rect(v->map, m.list, &pane);
  const int32_t x = v->scroll_x + pane.left + mm.FlowX;
  // An empty list has no icon to measure from, so the mark sits at the top of the pane's flowline.
  if (!n) {
    *out = {x, v->scroll_y + pane.top + mm.FlowTop};
    return true;
  }
  const IconId at = nd_nth_child_in(std::min(static_cast<int>(m.position), n), m.map, m.list);
  int32_t y = map_icon_y(at);
  // Past the end, the mark stands one gap below the last icon. A container counts with its full
  // depth, any other icon with the part of its symbol below the hotspot.
  if (m.position > n) {
    const int s = map_icon_symbol(at);
    y += (map_is_container(at) ? mm.ContainerDepth : sym_height(s) - sym_hotspot_y(s)) + mm.IconGap;
  }
  *out = {x, y};
  return true;
}

// Redraws both the old and the new place after an edit shifted a mark. mark_invalidate reads
// g_marks, so the old value is put back for the first call and the new one restored for the
// second.
void moved(int mark, const FlowlineMark& before) {
  if (g_marks[mark] == before) return;
  const FlowlineMark now = g_marks[mark];
  g_marks[mark] = before;
  mark_invalidate(mark);
  g_marks[mark] = now;
  mark_invalidate(mark);
}

}  // namespace

namespace {
// Whether the icon has the child list: a map its flowline, an interaction or
// decision its branch row, a framework its attached row and both panes.
bool has_list(IconId map, int list) {
  if (!map || !nd_is_valid_icon(map)) return false;
  switch (nd_icon_type(map)) {
    case ND_MAP:
    case ND_INTERACTION:
    case ND_DECISION:
      return list == ND_LIST_MAIN;
    case ND_FRAMEWORK:
      return list == ND_LIST_MAIN || list == ND_LIST_ENTRY || list == ND_LIST_EXIT;
    default:
      return false;
  }
}
}  // namespace

// Checks a mark and repairs it in place: one whose map or list no longer exists, or with a
// negative position, is cleared, and one past the end is capped at count + 1. Since it changes
// g_marks, it must not run while the lists are being edited.
bool mark_validate(int mark) {
  if (mark < 0 || mark > 2) return false;
  FlowlineMark& m = g_marks[mark];
  if (!m.position) return false;
  if (m.position < 0 || !has_list(m.map, m.list)) {
    m = {};
    return false;
  }
  m.position = static_cast<int16_t>(std::min(static_cast<int>(m.position), list_count(m) + 1));
  return true;
}

bool mark_placed(int mark) {
  return cur_piece_file() != 0 && mark_validate(mark);
}

// Returns the checked position, or 0 with both outputs zeroed when the mark is not placed. Either
// output may be null.
int mark_get_place(int mark, IconId* map, int* list) {
  if (!mark_validate(mark)) {
    if (map) *map = 0;
    if (list) *list = 0;
    return 0;
  }
  if (map) *map = g_marks[mark].map;
  if (list) *list = g_marks[mark].list;
  return g_marks[mark].position;
}

// Places a mark, or lifts it when the position is not positive or there is no map. The place is
// not checked here; mark_validate caps or drops it at a later use.
void mark_set_place(int mark, IconId map, int list, int position) {
  if (mark < 0 || mark > 2) return;
  FlowlineMark& m = g_marks[mark];
  if (position <= 0 || !map) {
    if (!m.position) return;
    mark_invalidate(mark);
    m = {};
    return;
  }
  // Setting the same place again keeps the old stamp, so the flag does not rise above the other.
  if (m.map == map && m.list == list && m.position == position) return;
  // Called before and after the change, because the rectangle is worked out from the current value
  // of the mark.
  mark_invalidate(mark);
  m = {static_cast<int16_t>(position), map, static_cast<int16_t>(list), ++g_stamp};
  mark_invalidate(mark);
  if (mark == MARK_START) cpanel_refresh_trace_view();
}

// Places a mark where a point falls in a window. Without a window, a point or a view the mark is
// lifted, and the same happens if map_drop_place leaves the parent or position at 0.
void mark_place(win::HWND window, int mark, const win::POINT* point) {
  const MapView* v = window && point ? map_view_of_window(window) : nullptr;
  if (!v) {
    mark_set_place(mark, 0, 0, 0);
    return;
  }
  IconId parent = 0;
  int position = 0, list = 0;
  map_drop_place(*v, false, *point, &parent, &position, &list);
  mark_set_place(mark, parent, list, position);
}

win::HWND mark_window(int mark) {
  if (mark < 0 || mark > 2 || !g_marks[mark].position || !nd_is_valid_icon(g_marks[mark].map)) return {};
  const FlowlineMark& m = g_marks[mark];
  // A branch row is drawn beside its icon, so its mark is seen in the window of the map that holds
  // the icon. Marks on a flowline or in a framework's panes are seen in the window of their own
  // map.
  return map_window_of(in_branch_row(m) ? nd_flowline_owner(m.map) : m.map);
}

int mark_symbol(int mark) {
  if (mark == MARK_START) return 39;
  if (mark == MARK_STOP) return 40;
  // The paste hand has one symbol for branch rows and another for flowlines.
  return g_marks[mark].position && in_branch_row(g_marks[mark]) ? 38 : 37;
}

bool mark_rect(int mark, win::RECT* out) {
  win::POINT p;
  if (!mark_point(mark, &p)) return false;
  const int s = mark_symbol(mark);
  const int h = sym_height(s);
  out->left = p.x - sym_hotspot_x(s);
  out->top = p.y - sym_hotspot_y(s);
  // The width is taken from the height plus one, not from the symbol's own width: height 16 gives
  // a rectangle 17 wide.
  out->right = out->left + h + 1;
  out->bottom = out->top + h;
  return true;
}

// Does nothing for a mark that is not seen, as mark_rect then fails. Callers can use it without
// checking first.
void mark_invalidate(int mark) {
  // A window under an edit bracket is drawn whole at its end.
  if (mu_edit_holds(mark_window(mark))) return;
  win::RECT r;
  if (mark_rect(mark, &r)) win::InvalidateRect(mark_window(mark), &r, true);
}

void mark_invalidate_in(win::HWND window) {
  for (int mark : kHookOrder) {
    if (mark_window(mark) == window) mark_invalidate(mark);
  }
}

// Draws only in the window the mark belongs to, and only if it meets the clip rectangle; a null
// clip draws it regardless. The colours of the device context are put back afterwards.
void mark_draw(win::HWND window, int mark, win::HDC dc, const win::RECT* clip) {
  win::RECT r, meet;
  if (!window || mark_window(mark) != window || !mark_rect(mark, &r)) return;
  if (clip && !win::IntersectRect(&meet, &r, clip)) return;
  win::POINT p;
  mark_point(mark, &p);
  // In the window's own colours, as the flowline is.
  const win::COLORREF text = win::SetTextColor(dc, win::GetSysColor(win::COLOR_WINDOWTEXT));
  const win::COLORREF back = win::SetBkColor(dc, win::GetSysColor(win::COLOR_WINDOW));
  sym_draw(dc, mark_symbol(mark), p.x, p.y);
  win::SetTextColor(dc, text);
  win::SetBkColor(dc, back);
}

bool mark_hit(win::HWND window, int mark, int x, int y) {
  win::RECT r;
  if (!window || mark_window(mark) != window || !mark_rect(mark, &r)) return false;
  // The right and bottom edges are outside, as usual for Windows rectangles.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Whether any mark is placed at all (edits skip their walks when none is).
bool any_placed() {
  return g_marks[0].position || g_marks[1].position || g_marks[2].position;
}

// Reads the new icon's list and index from the tree, so the icon must already be in place.
void mark_icon_inserted(IconId icon, bool at_point) {
  if (!any_placed()) return;
  const IconId parent = nd_parent(icon);
  const int list = nd_child_list_of(parent, icon);
  const int i = nd_sibling_index(icon);
  for (int mark : kHookOrder) {
    FlowlineMark& m = g_marks[mark];
    if (!m.position || m.map != parent || m.list != list) continue;
    const FlowlineMark before = m;
    // Marks behind the new icon move on by one. A mark exactly at its index moves only with
    // at_point: for an icon inserted at 3, a mark at 3 becomes 4 and follows it, or else stays at
    // 3 before it.
    if (m.position > i || (at_point && m.position >= i)) ++m.position;
    moved(mark, before);
  }
}

// Here o is the icon's index before the move and n its index afterwards. Marks stay beside the
// icons that did not move.
void mark_icon_moved(IconId old_map, int old_list, int o, IconId new_map, int new_list, int n) {
  for (int mark : kHookOrder) {
    FlowlineMark& m = g_marks[mark];
    if (!m.position) continue;
    const FlowlineMark before = m;
    if (old_map == new_map && old_list == new_list) {
      if (m.map != old_map || m.list != old_list) continue;
      // The target is expressed in the numbering before the move. Moving icon 2 to 5 gives 6, and
      // marks at 3 to 5 go down by one. Moving 5 to 2 gives 2, and marks at 2 to 5 go up by one.
      // With o equal to n nothing shifts.
      const int to = o <= n ? n + 1 : n;
      if (o < m.position && m.position < to) --m.position;
      if (to <= m.position && m.position <= o && o > to) ++m.position;
    } else {
      // Between two lists, the old one closes up behind o and the new one opens at n. A mark at n
      // in the new list ends up after the arriving icon.
      if (m.map == old_map && m.list == old_list && m.position > o)
        --m.position;
      else if (m.map == new_map && m.list == new_list && m.position >= n)
        ++m.position;
    }
    moved(mark, before);
  }
}

// Must run before the icons leave the tree, since their parents and indexes are read here.
void mark_icons_deleted(const std::vector<IconId>& icons) {
  if (!any_placed()) return;
  // Taken from last to first, so that a shifted mark is compared with lower indexes only. With
  // icons 2 and 4 deleted in list order, a mark at 5 goes to 4 and then 3; the other way round it
  // would stop at 4.
  for (auto it = icons.rbegin(); it != icons.rend(); ++it) {
    const IconId icon = *it;
    const IconId parent = nd_parent(icon);
    const int list = nd_child_list_of(parent, icon);
    const int i = nd_sibling_index(icon);
    for (int mark : kHookOrder) {
      FlowlineMark& m = g_marks[mark];
      if (!m.position) continue;
      const FlowlineMark before = m;
      // A mark inside a deleted icon has no place left and is lifted, after its old spot was
      // invalidated.
      if (m.map == icon || nd_is_within(m.map, icon)) {
        mark_invalidate(mark);
        m = {};
        continue;
      }
      if (m.map == parent && m.list == list && m.position > i) --m.position;
      moved(mark, before);
    }
  }
}

// Follows count icons, starting at first, into a new map that takes their place.
void mark_icons_grouped(IconId map, int list, IconId new_map, int first, int count) {
  for (int mark : kHookOrder) {
    FlowlineMark& m = g_marks[mark];
    if (!m.position || m.map != map || m.list != list) continue;
    const FlowlineMark before = m;
    // With first 3 and count 4, a mark at 5 moves inside as position 3. A mark at 7 becomes 4,
    // just after the new map, and one at 3 stays before it.
    if (m.position > first && m.position < first + count) {
      m.map = new_map;
      m.list = ND_LIST_MAIN;
      m.position = static_cast<int16_t>(m.position - first + 1);
    } else if (m.position >= first + count) {
      m.position = static_cast<int16_t>(m.position - (count - 1));
    }
    moved(mark, before);
  }
}

void mark_icons_ungrouped(IconId map, IconId parent, int list, int first) {
  for (int mark : kHookOrder) {
    FlowlineMark& m = g_marks[mark];
    if (!m.position || m.map != map) continue;
    const FlowlineMark before = m;
    m.map = parent;
    m.list = static_cast<int16_t>(list);
    // The reverse of grouping: with first 3, position 3 inside the map becomes 5 in the parent's
    // list, and position 1 becomes 3.
    m.position = static_cast<int16_t>(m.position + first - 1);
    moved(mark, before);
  }
}

void mark_copy_all(FlowlineMark out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = g_marks[i];
}

// Fills only the slot of the given mark and leaves the other two as they were. An unknown mark
// number copies nothing.
void mark_copy(FlowlineMark out[3], int mark) {
  if (mark >= 0 && mark <= 2) out[mark] = g_marks[mark];
}

// Puts back a saved copy, stamps included, so the flags keep their old order. Marks that did not
// change are not redrawn.
void mark_restore_all(const FlowlineMark saved[3]) {
  for (int i = 0; i < 3; ++i) {
    if (g_marks[i] == saved[i]) continue;
    mark_invalidate(i);
    g_marks[i] = saved[i];
    mark_invalidate(i);
  }
}

// Clears without redrawing, and g_stamp goes on counting.
void mark_reset() {
  for (FlowlineMark& m : g_marks) m = {};
}

// The sign tells which side of the icon the mark is on. In a list of 3, position 2 gives the id of
// icon 2, while position 4 gives the negated id of icon 3. An empty list gives the negated id of
// its map, and 0 means not placed.
int32_t mark_icon_at(int mark) {
  if (!mark_validate(mark)) return 0;
  const FlowlineMark& m = g_marks[mark];
  const int n = list_count(m);
  if (!n) return -static_cast<int32_t>(m.map);
  if (m.position > n) return -static_cast<int32_t>(nd_nth_child_in(n, m.map, m.list));
  return static_cast<int32_t>(nd_nth_child_in(m.position, m.map, m.list));
}

int mark_start_flag_placed() {
  return mark_validate(MARK_START) ? 1 : 0;
}

bool mark_which_flag_at(win::HWND window, const win::POINT& point, int* mark) {
  // Of the two flags, the one placed later lies on top.
  const int first = g_marks[MARK_STOP].stamp > g_marks[MARK_START].stamp ? MARK_STOP : MARK_START;
  // The start and stop flags must be marks 0 and 1, since 1 - first picks the other one.
  for (int m : {first, 1 - first}) {
    if (mark_hit(window, m, point.x, point.y)) {
      if (mark) *mark = m;
      return true;
    }
  }
  return false;
}

bool mark_decode(const uint8_t* data, int length, int file, FlowlineMark* out) {
  *out = {};
  if (!data || length < MARK_BLOCK_SIZE) return false;
  int list = static_cast<int16_t>(le_get16(data + 4));
  // A list number out of range is tried again with its low byte alone, and falls back to the main
  // list if that is out of range too.
  if (list < ND_LIST_MAIN || list > ND_LIST_EXIT) {
    const int low = list & 0xFF;
    list = low >= ND_LIST_MAIN && low <= ND_LIST_EXIT ? low : ND_LIST_MAIN;
  }
  const uint16_t number = le_get16(data + 2);
  out->position = static_cast<int16_t>(le_get16(data));
  // The block holds only the icon's number within its file, so the id is rebuilt with the file
  // being loaded.
  out->map = number ? nd_make_id(file, number) : 0;
  out->list = static_cast<int16_t>(list);
  out->stamp = static_cast<int32_t>(le_get32(data + 6));
  return true;
}

// Writes the three marks as blocks 1 to 3 of one record, reusing the file's existing record if
// there is one. Returns 0, or the error that stopped it.
int mark_save(int file) {
  uint16_t number = nd_open_file_header(file, NdHeaderRecord::Marks);
  if (!number) {
    number = rm_free_record_number(rm_make_id(file, 2));
    if (!number) return RM_ERR_MEMORY;
  }
  const RecordId id = rm_make_id(file, number);
  for (int mark = 0; mark < 3; ++mark) {
    // A copy, so clearing a mark of another file affects what is written and not the mark in use.
    FlowlineMark m = g_marks[mark];
    // A mark of another file (or none) is stored unplaced.
    if (!m.position || nd_id_file(m.map) != file) m = {};
    uint8_t block[MARK_BLOCK_SIZE];
    le_put16(block, static_cast<uint16_t>(m.position));
    le_put16(block + 2, nd_id_number(m.map));
    le_put16(block + 4, static_cast<uint16_t>(m.list));
    le_put32(block + 6, static_cast<uint32_t>(m.stamp));
    if (int r = fg_put_block(id, MARK_RECORD_TYPE, static_cast<int16_t>(mark + 1), block, MARK_BLOCK_SIZE))
      return r;
  }
  // The header gets the number only after every block was written, so a failed first save does not
  // leave it pointing at an incomplete record.
  nd_set_open_file_header(file, NdHeaderRecord::Marks, number);
  return 0;
}

void mark_load(int file) {
  // Marks of the previous piece go first, so a file without a marks record starts with all three
  // unplaced.
  mark_reset();
  const uint16_t number = nd_open_file_header(file, NdHeaderRecord::Marks);
  if (!number) return;
  const RecordId id = rm_make_id(file, number);
  for (int mark = 0; mark < 3; ++mark) {
    uint8_t block[MARK_BLOCK_SIZE];
    const uint16_t got = fg_get_block(id, static_cast<int16_t>(mark + 1), block, sizeof block);
    FlowlineMark m;
    if (got < MARK_BLOCK_SIZE || !mark_decode(block, got, file, &m)) continue;
    // An unplaced mark is all zeros, whatever its other fields held.
    if (m.position == 0) continue;
    g_marks[mark] = m;
    // A place that cannot exist in this piece is dropped now, not at the
    // first use.
    mark_validate(mark);
    // Read after validation, so a dropped mark adds nothing. With loaded stamps of 12 and 15, the
    // next placement gets 16 and lies on top.
    g_stamp = std::max(g_stamp, g_marks[mark].stamp);
  }
}

// Connects saving and loading to the file store. map_init calls it, so the marks travel with a
// file from then on.
void mark_install_file_hooks() {
  nd_file_hooks().marks_save = mark_save;
  nd_file_hooks().marks_load = mark_load;
}
