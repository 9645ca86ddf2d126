// The library window: opening and placing it, its header buttons, painting
// its rows, the mouse and keys of its list, in-place editing, the access
// switch, activation and closing.
#include "fileops/clwin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/bmpbut_w.h"
#include "display/screen_w.h"
#include "engine/exobj.h"
#include "engine/exsound.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/intl_w.h"
#include "frame/le.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/cmdact.h"
#include "shell/cmddisp.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "shell/symdim.h"
#include "shell/tooltip.h"
#include "shell/wlist.h"
#include "shell/wlistctl.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "text/fontstk.h"
#include "toolbox/te_w.h"
#include "win/controls.h"
#include "win/gdi_text.h"

namespace {

// Used both to create the window and to convert between client and outer rectangles in clwnd_open
// and the WM_GETMINMAXINFO handler. The two must agree, or a stored client size would come back as
// a different one.
constexpr uint32_t kStyle = win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CAPTION | win::WS_SYSMENU |
                            win::WS_THICKFRAME | win::WS_MINIMIZEBOX;
constexpr int kStrHeaderBase = 7696;
// Indexed by column number, counting from 1, so slot 0 is only a filler. Column 3, for example,
// takes offset 14 and loads string 7696 + 14 = 7710 as its heading.
constexpr int kHeaderOffsets[CLWND_COLUMNS + 1] = {0, 11, 12, 14, 13, 15};
constexpr int kMsgError = 87, kWordSorting = 6;
constexpr int kSymbolLinked = 56;
// Height of the cell in which an icon's symbol is centred vertically, whatever the symbol's own
// height.
constexpr int kSymbolHeight = 25;
constexpr IconAttrKey kAttrLinked = 6;
constexpr int16_t kTagComment = 29;
// A press turns into a drag when the mouse has moved more than this along either axis: 9 pixels
// still count as a click, 10 start the drag.
constexpr int kDragDistance = 9;
// Parts of a row as part_at reports them. The symbol is part 1 and anything that does not react to
// a press is 0.
constexpr int kPartTitle = 2, kPartLinkName = 11, kPartComment = 12;
// Button images: writable/read-only, descending/ascending, one/two lines.
constexpr uint32_t kImgWritable = 1, kImgReadOnly = 2, kImgDescending = 3, kImgAscending = 4, kImgOneLine = 5,
                   kImgTwoLine = 6;

// Set once the window class exists. clwnd_open refuses to work while it is false.
bool g_registered = false;
// Measurements shared by painting, hit testing and placing. clwnd_register fills them in, so it
// has to run before anything that reads them.
ClwndLayout g_layout;

// The one in-place edit that can be open at a time, across all library windows. A null edit
// control means that nothing is being edited, and the other fields then have no meaning.
struct EditState {
  win::HWND edit{};
  // The library window, not the edit control's parent, which is the list.
  win::HWND window{};
  int entry = 0;
  IconId icon = 0;
  int field = 0;
};
EditState g_edit;

// A press on a symbol that has not yet become a drag or been released. mouse_down fills it, and
// mouse_move or mouse_up clears it.
struct DragState {
  bool pending = false;
  // The list control that took the press, so its parent has to be compared when a library window
  // goes away.
  win::HWND window{};
  // In the list's client coordinates, not relative to the pressed row.
  win::POINT press{};
  IconId icon = 0;
  bool shift = false;
  // A press with the right button does not start a drag, but its release shows the icon's preview.
  bool right = false;
};
DragState g_drag;

std::string text_of(IconId icon, int field) {
  // Starts out empty, so a field that is none of the three gives an empty string.
  char buffer[ND_TITLE_MAX + 1] = "";
  if (field == CLWND_FIELD_TITLE)
    nd_get_title(icon, buffer, sizeof buffer);
  else if (field == CLWND_FIELD_LINK_NAME)
    nd_get_alt_name(icon, buffer, sizeof buffer);
  else if (field == CLWND_FIELD_COMMENT)
    nd_get_str(icon, kTagComment, buffer, sizeof buffer);
  return buffer;
}

bool one_line(int entry) {
  return cl_entry_has_flag(entry, CL_ONE_LINE) != 0;
}

int row_height(int entry) {
  // Index 1 holds the height of one-line rows and index 0 that of two-line rows. The other
  // per-mode arrays of the layout are indexed in the same way.
  return g_layout.row_height[one_line(entry) ? 1 : 0];
}

bool read_only(int entry) {
  // An entry without an open file counts as writable.
  const int slot = cl_open_file_id(entry);
  return slot && rm_is_read_only(slot) != 0;
}

void set_image(win::HWND button, uint32_t image) {
  // A null button is passed over, so callers can hand in the result of child() unchecked.
  if (button) win::SendMessageA(button, BMPBUTT_SET_SYMBOL, image, 0x10000);
}

win::HWND child(win::HWND window, int id) {
  // A null window gives a null child, which lets callers chain lookups and test just the last
  // result.
  return window ? win::GetDlgItem(window, id) : win::HWND{};
}

int list_width(win::HWND list) {
  win::RECT r{};
  win::GetClientRect(list, &r);
  return r.right - r.left;
}

// The list control's items follow the entry's rows.
void sync_list(int entry) {
  win::HWND list = child(clwnd_window_of_entry(entry), CLWND_ID_LIST);
  if (!list) return;
  // Clearing the list loses its scroll position, so the first visible row is remembered here and
  // scrolled to again after the refill.
  const int first = wlist_first_visible(list);
  wlist_clear(list);
  for (IconId icon : clwnd_rows(entry)) {
    WlistItem it;
    it.value = static_cast<int32_t>(icon);
    wlist_append(list, it, false);
  }
  wlist_scroll_to(list, first);
  win::InvalidateRect(list, nullptr, 1);
  if (win::HWND w = clwnd_window_of_entry(entry)) {
    // The header shows the number of rows, so it has to be repainted with them. The width merely
    // exceeds that of the window, as Windows clips the rectangle to the client area.
    const win::RECT band{0, 0, 10000, g_layout.header_band};
    win::InvalidateRect(w, &band, 1);
  }
}

// Keeps the entry's stored place in step with the window: the origin relative to the work area and
// the size of the client area, each in 16 bits. A negative origin survives because clwnd_open
// reads the fields back as signed: -5 is stored as 65531 and read as -5.
void store_placement(win::HWND window) {
  const int entry = clwnd_entry(window);
  uint8_t* bytes = cl_entry(entry);
  // A minimized window is left out, since its iconic place and size would overwrite those it
  // should return to.
  if (!bytes || win::IsIconic(window)) return;
  const win::POINT origin = wnd_point_to_work_area(wnd_get_origin(window), 0);
  const win::SIZE size = wnd_get_client_size(window);
  le_put16(bytes + CL_OFF_WIN_X, static_cast<uint16_t>(origin.x));
  le_put16(bytes + CL_OFF_WIN_Y, static_cast<uint16_t>(origin.y));
  le_put16(bytes + CL_OFF_WIN_W, static_cast<uint16_t>(size.cx));
  le_put16(bytes + CL_OFF_WIN_H, static_cast<uint16_t>(size.cy));
}

void place_controls(win::HWND window) {
  win::RECT c{};
  win::GetClientRect(window, &c);
  const int s = g_layout.scroll_width, h = g_layout.font_height;
  // The list takes the full width and everything below list_top. Its height is held at 0 when the
  // window is too low to show any of it.
  if (win::HWND list = child(window, CLWND_ID_LIST))
    win::MoveWindow(list, 0, g_layout.list_top, c.right,
                    std::max(0, static_cast<int>(c.bottom) - g_layout.list_top), 1);
  // The buttons at the right reach one pixel past the client edge. With a client width of 300 and
  // a button width of 17, the button runs from 284 to 301.
  if (win::HWND b = child(window, CLWND_ID_SORT_DIRECTION))
    win::MoveWindow(b, c.right - s + 1, h + 2, s, s, 1);
  if (win::HWND b = child(window, CLWND_ID_ROW_HEIGHT)) win::MoveWindow(b, c.right - s + 1, -1, s, h + 4, 1);
  // An open edit control keeps its corner and may only get narrower. If it starts at 100, is 150
  // wide, and the client width is 220 with a scroll bar of 17, the limit is 203 and the new width
  // 103.
  if (g_edit.edit && g_edit.window == window) {
    win::RECT r{};
    win::GetWindowRect(g_edit.edit, &r);
    win::POINT p{r.left, r.top};
    // GetWindowRect answers in screen coordinates, while MoveWindow expects those of the parent,
    // here the list.
    win::ScreenToClient(win::GetParent(g_edit.edit), &p);
    // The limit stays at least one pixel to the right of the control's left edge, so the width
    // cannot reach zero or go negative.
    const int right = std::max<int>(p.x + 1, c.right - s);
    win::MoveWindow(g_edit.edit, p.x, p.y, std::min<int>(r.right - r.left, right - p.x), r.bottom - r.top, 1);
  }
}

// Returns false at the first button that cannot be made. The buttons already there are children of
// the window and go with it when clwnd_open destroys it.
bool create_buttons(win::HWND window, int entry) {
  win::RECT c{};
  win::GetClientRect(window, &c);
  const int s = g_layout.scroll_width, h = g_layout.font_height;
  // Each button's id is also its command id in WM_COMMAND and the key by which child() finds it
  // later.
  auto make = [window](int id, const char* text, uint32_t style, int x, int y, int w, int hh) {
    return win::CreateWindowExA(0, "BmpButt", text, win::WS_CHILD | win::WS_VISIBLE | style, x, y, w, hh,
                                window, win::HMENU(static_cast<uint32_t>(id)), win::HINSTANCE(), nullptr);
  };
  const bool ro = read_only(entry);
  if (!make(CLWND_ID_ACCESS, "", BMPBUTT_THIN_FRAME | (ro ? kImgReadOnly : kImgWritable), -1, -1, h + 4,
            h + 4))
    return false;
  const bool descending = cl_entry_has_flag(entry, CL_SORT_DESCENDING) != 0;
  // The x given here, as for the row height button, is provisional: clwnd_open calls
  // place_controls afterwards, which moves both to the right edge.
  if (!make(CLWND_ID_SORT_DIRECTION, "",
            win::WS_GROUP | BMPBUTT_THIN_FRAME | (descending ? kImgDescending : kImgAscending),
            c.right - s - 2, h + 2, s, s))
    return false;
  if (!make(CLWND_ID_ROW_HEIGHT, "",
            win::WS_GROUP | BMPBUTT_THIN_FRAME | (one_line(entry) ? kImgOneLine : kImgTwoLine),
            c.right - s - 2, -1, s, h + 4))
    return false;
  // The sort key combines the column number with a direction bit, which has to be masked off
  // before the key can serve as a column or button id.
  const int sort_column = clwnd_sort_key(entry) & ~CLWND_KEY_DESCENDING;
  // The heading buttons use their column numbers as ids. clwnd_command and clwnd_show_stale rely
  // on this.
  for (int col = 1; col <= CLWND_COLUMNS; ++col) {
    char text[64] = "";
    str_load_resource(text, sizeof text, kStrHeaderBase + kHeaderOffsets[col], 0);
    int x = g_layout.column_left[col], w = g_layout.column_width[col] + 5;
    // The first heading starts one pixel further left and is one wider, so its right edge stays
    // where it was.
    if (col == 1) {
      --x;
      ++w;
    }
    win::HWND b =
        make(col, text,
             win::WS_CLIPSIBLINGS | BMPBUTT_STICKY | BMPBUTT_THIN_FRAME | (col == 1 ? win::WS_GROUP : 0), x,
             h + 2, w, s);
    if (!b) return false;
    // The pressed heading marks the column by which the rows are sorted.
    if (col == sort_column) win::SendMessageA(b, BMPBUTT_SET_STATE, 1, 0);
  }
  return true;
}

// The place of an icon's symbol within its row.
win::POINT symbol_point(IconId icon, int entry, int row_top) {
  const int s = map_icon_symbol(icon);
  const int i = one_line(entry) ? 1 : 0;
  const int left = g_layout.column_left[CLWND_COL_ICON];
  // The drawing point is the symbol's hotspot, so the hotspot offsets are added to the corner. A
  // symbol 15 high sits (25 - 15) / 2 = 5 pixels below symbol_top. The result has the same origin
  // as row_top, which callers give in list coordinates.
  return {left + 2 + sym_hotspot_x(s),
          row_top + g_layout.symbol_top[i] + (kSymbolHeight - sym_height(s)) / 2 + sym_hotspot_y(s)};
}

void draw_text_in(win::HDC dc, const std::string& text, win::RECT r) {
  // Both edges move by 2, so the text is set in from the column's edge while the clipped width
  // stays the same.
  r.left += 2;
  r.right += 2;
  // The clip region is saved and restored around the text. Otherwise the intersections would add
  // up, and the next column would be clipped to this one.
  win::SaveDC(dc);
  win::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  fstk_text_out_top(dc, FSTK_DIALOG, r.left, r.top, text.c_str(), static_cast<int>(text.size()));
  win::RestoreDC(dc, -1);
}

// Paints a whole row from scratch: background, link symbol, icon symbol and texts. The values are
// read from the stored icon each time, so invalidating a row is enough to show a change.
void paint_row(win::HDC dc, int entry, IconId icon, int top, int width) {
  const bool one = one_line(entry);
  const win::RECT row{0, top, width, top + row_height(entry)};
  win::HBRUSH bg = win::CreateSolidBrush(win::GetSysColor(win::COLOR_WINDOW));
  win::FillRect(dc, &row, bg);
  win::DeleteObject(bg);
  // A row whose icon no longer exists is left blank. The background is filled before this test so
  // that its old contents disappear.
  if (!nd_is_valid_icon(icon)) return;
  win::SetTextColor(dc, win::GetSysColor(win::COLOR_WINDOWTEXT));
  win::SetBkColor(dc, win::GetSysColor(win::COLOR_WINDOW));
  win::SetBkMode(dc, win::TRANSPARENT);
  // Column rectangles are relative to a row's top, and this moves them to the row being painted.
  auto at_row = [top](win::RECT r) {
    r.top += top;
    r.bottom += top;
    return r;
  };
  if (nd_get_attr(icon, kAttrLinked)) {
    const win::RECT r = at_row(clwnd_column_rect(g_layout, CLWND_COL_LINK, one));
    sym_draw(dc, kSymbolLinked, r.left + 4 + sym_hotspot_x(kSymbolLinked),
             r.top + (r.bottom - r.top - sym_height(kSymbolLinked)) / 2 + sym_hotspot_y(kSymbolLinked));
  }
  const win::POINT p = symbol_point(icon, entry, top);
  map_draw_icon_symbol(dc, icon, map_icon_selected(icon) ? 1 : 0, p.x, p.y, 0);
  // The field under the edit control is not drawn, or the old text could show beside a shorter new
  // one.
  const bool editing = g_edit.edit && g_edit.icon == icon;
  if (!(editing && g_edit.field == CLWND_FIELD_TITLE))
    draw_text_in(dc, text_of(icon, CLWND_FIELD_TITLE),
                 at_row(clwnd_column_rect(g_layout, CLWND_COL_TITLE, one)));
  uint32_t t = 0;
  // A time of 0 counts as no date and leaves the column empty.
  if (nd_get_mod_time(icon, &t) && t) {
    char date[64] = "";
    intl_format_short_date(date, sizeof date, t);
    draw_text_in(dc, date, at_row(clwnd_column_rect(g_layout, CLWND_COL_DATE, one)));
  }
  if (!(editing && g_edit.field == CLWND_FIELD_LINK_NAME))
    draw_text_in(dc, text_of(icon, CLWND_FIELD_LINK_NAME),
                 at_row(clwnd_column_rect(g_layout, CLWND_COL_LINK_NAME, one)));
  if (!one) {
    win::RECT r = at_row(g_layout.comment);
    r.left -= 2;  // the texts are drawn 2 pixels in
    r.right -= 2;
    draw_text_in(dc, ">", r);
    if (!(editing && g_edit.field == CLWND_FIELD_COMMENT)) {
      // The comment begins one pixel after the ">" mark. cl_begin_title_edit measures the same
      // mark to place the edit control over this text.
      r.left += fstk_text_width(dc, FSTK_DIALOG, ">", 1) + 1;
      draw_text_in(dc, text_of(icon, CLWND_FIELD_COMMENT), r);
    }
  }
}

// Fills the header band itself, because the window answers WM_ERASEBKGND without erasing anything.
void paint_header(win::HWND window, win::HDC dc) {
  win::RECT c{};
  win::GetClientRect(window, &c);
  const win::RECT band{0, 0, c.right, g_layout.header_band};
  win::HBRUSH face = win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNFACE));
  win::FillRect(dc, &band, face);
  win::DeleteObject(face);
  const int entry = clwnd_entry(window);
  char text[64] = "";
  clwnd_count_text(static_cast<int>(clwnd_rows(entry).size()), text, sizeof text);
  const int n = static_cast<int>(std::strlen(text));
  const int width = fstk_text_width(dc, FSTK_DIALOG, text, n);
  // The count is right-aligned to the middle between the access button's width and the window's
  // right edge. With a font height of 13 and a client width of 317, it ends at (17 + 317) / 2 =
  // 167.
  const int end = (g_layout.font_height + 4 + c.right) / 2;
  win::SetTextColor(dc, win::GetSysColor(win::COLOR_BTNTEXT));
  win::SetBkMode(dc, win::TRANSPARENT);
  fstk_text_out_top(dc, FSTK_DIALOG, end - width, (g_layout.header_band - g_layout.font_height) / 2, text, n);
}

// Rows and icons of the list under the library window.
int position_of(win::HWND list, IconId icon) {
  // List positions count from 1, which leaves 0 to mean that the icon has no row.
  for (int i = 1, n = wlist_count(list); i <= n; ++i) {
    WlistItem it;
    if (wlist_get_item(list, i, &it) && static_cast<IconId>(it.value) == icon) return i;
  }
  return 0;
}

void redraw_icon(win::HWND window, IconId icon) {
  win::HWND list = child(window, CLWND_ID_LIST);
  // An icon without a row, or a window without a list, is quietly passed over.
  if (const int position = list ? position_of(list, icon) : 0) wlist_redraw_item(list, position);
}

// Deselects every icon of the window's file and repaints the rows concerned.
void clear_selection(win::HWND window) {
  const int file = cl_window_file_id(window);
  if (!file) return;
  // The selected icons are noted before the selection is cleared, since afterwards nothing would
  // tell which rows need repainting.
  std::vector<IconId> was;
  if (KeySet s = map_selection_set(file)) {
    // The set holds 16-bit numbers within the file, counted from 1. nd_make_id joins each with the
    // file to give a full icon id.
    for (int i = 1, n = set_entry_count(s); i <= n; ++i) was.push_back(nd_make_id(file, set16_get(s, i)));
  }
  map_clear_file_selection(file);
  for (IconId i : was) redraw_icon(window, i);
}

void select_icon(win::HWND window, IconId icon, bool toggle) {
  // The icon's library is made the one with the current selection before the icon itself is
  // changed.
  map_set_selection_library(nd_id_file(icon));
  // A toggle switches off an icon that is already selected; in every other case the icon ends up
  // selected.
  if (toggle && map_icon_selected(icon))
    map_set_icon_selected(icon, false);
  else
    map_set_icon_selected(icon, true);
  redraw_icon(window, icon);
}

// Ends editing for a command; false when it must not go on.
bool can_end_edit(bool* dialog_shown = nullptr) {
  return map_end_title_edit(nullptr, dialog_shown);
}

// Drops the edit control and whatever was typed in it. clwnd_end_edit also uses it, after reading
// the text.
void destroy_edit_unstored() {
  if (!g_edit.edit) return;
  const EditState was = g_edit;
  // The state is cleared before the control is destroyed, so messages sent meanwhile find no edit
  // open. The redraw below depends on it too, because paint_row leaves out a field that is still
  // being edited.
  g_edit = EditState{};
  te_destroy_edit(was.edit);
  if (win::IsWindow(was.window)) redraw_icon(was.window, was.icon);
}

// ---- Mouse ----

int part_at(int entry, int x, int y) {
  // The hit test answers with a column number or kPartComment. The link and date columns fall
  // through to 0, so a press on them starts neither a drag nor an edit.
  const int part = clwnd_row_part(g_layout, one_line(entry), x, y);
  switch (part) {
    case CLWND_COL_TITLE:
      return kPartTitle;
    case CLWND_COL_LINK_NAME:
      return kPartLinkName;
    case CLWND_COL_ICON:
      return 1;
    default:
      return part == kPartComment ? kPartComment : 0;
  }
}

// A press first ends any running edit, then sets the selection, and then acts on the part of the
// row it hit.
void mouse_down(win::HWND window, WlistEvent* e) {
  tt_hide();
  // While one button holds a symbol, a press of another button is ignored.
  if (g_drag.pending) return;
  bool shown = false;
  // If ending the edit was refused or brought up a dialog, the press is used up and does nothing
  // more.
  if (!can_end_edit(&shown) || shown) return;
  const int entry = clwnd_entry(window);
  // This comes before the test for a valid row, so a press on empty space also clears the
  // selection. With Shift the selection stays and can be added to.
  if (!e->shift) clear_selection(window);
  const int n = wlist_count(e->window);
  if (e->first < 1 || e->first > n) return;
  const IconId icon = static_cast<IconId>(e->item.value);
  const int part = part_at(entry, e->x, e->y);
  if (part == 1) {
    // Only the left button opens an icon, and no drag is prepared for the second press of a double
    // click.
    if (e->double_click && !e->right_button) {
      map_open_icon(icon, e->alt, e->shift, e->control, 1);
      return;
    }
    select_icon(window, icon, e->shift);
    // With the mouse captured, the list still gets the moves and the release when the pointer
    // leaves it.
    win::SetCapture(e->window);
    // The event's y is relative to its row, so the row's top is added: a press 10 pixels into a
    // row at 68 is kept as 78. mouse_move does the same sum, which keeps the distance right when
    // the pointer crosses into another row.
    g_drag = {true, e->window,     {e->x, e->y + wlist_item_top(e->window, e->first)},
              icon, e->shift != 0, e->right_button != 0};
    return;
  }
  if (e->right_button) return;
  if (part == kPartTitle) cl_begin_title_edit(window, icon, CLWND_FIELD_TITLE);
  if (part == kPartLinkName) cl_begin_title_edit(window, icon, CLWND_FIELD_LINK_NAME);
  if (part == kPartComment) cl_begin_title_edit(window, icon, CLWND_FIELD_COMMENT);
}

// Has two jobs: while a symbol is held it watches for the start of a drag, and otherwise it offers
// the tooltip for the symbol under the pointer.
void mouse_move(win::HWND window, WlistEvent* e) {
  if (g_drag.pending) {
    const int y = e->y + wlist_item_top(e->window, e->first);
    const int dx = e->x - g_drag.press.x, dy = y - g_drag.press.y;
    if (std::max(std::abs(dx), std::abs(dy)) <= kDragDistance) return;
    // The state is copied and cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED to the list at once. The palette's drag begins after that, with no press
    // pending here.
    const DragState d = g_drag;
    g_drag = DragState{};
    if (win::GetCapture() == e->window) win::ReleaseCapture();
    // Moving too far with the right button just cancels the press, and with it the preview on
    // release.
    if (!d.right && nd_is_valid_icon(d.icon))
      pal_begin_drag(window, pal_drag_cell_for_type(nd_icon_type(d.icon)), d.icon);
    return;
  }
  const int n = wlist_count(e->window);
  if (e->first < 1 || e->first > n || e->any_button) return;
  const int entry = clwnd_entry(window);
  if (part_at(entry, e->x, e->y) != 1) return;
  const IconId icon = static_cast<IconId>(e->item.value);
  const int top = wlist_item_top(e->window, e->first);
  win::RECT r = clwnd_column_rect(g_layout, CLWND_COL_ICON, one_line(entry));
  // The column rectangle is relative to the row, while the tooltip's region is given in list
  // coordinates.
  r.top += top;
  r.bottom += top;
  char tip[128] = "";
  clwnd_tip_text(icon, tip, sizeof tip);
  tt_track_region(e->window, r, e->x, e->y + top, 0, 0, tip, false);
}

void mouse_up(win::HWND window, WlistEvent* e) {
  // The press is still pending only if the mouse stayed within the drag distance. The preview then
  // comes on a right release, or on a left one with Shift and Control held.
  if (g_drag.pending && (g_drag.right || (e->shift && e->control)) && nd_is_valid_icon(g_drag.icon))
    map_preview_icon(window, g_drag.icon);
  g_drag = DragState{};
  if (win::GetCapture() == e->window) win::ReleaseCapture();
}

// Selects the icons whose symbol column the band touches. The rectangle's top is relative to the
// first row and its bottom to the last.
void marquee(win::HWND window, WlistEvent* e) {
  const int entry = clwnd_entry(window);
  for (int position = e->first; position <= e->second; ++position) {
    WlistItem it;
    if (!wlist_get_item(e->window, position, &it)) continue;
    const IconId icon = static_cast<IconId>(it.value);
    // The symbol's rectangle within its row against the band's part of it.
    win::RECT s = clwnd_column_rect(g_layout, CLWND_COL_ICON, one_line(entry));
    // Rows between the first and the last are covered in full. For rows 2 to 4 with top 20 and
    // bottom 5, row 2 is tested from 20 down, row 3 over its whole height and row 4 from 0 to 5.
    const int top = position == e->first ? e->rect.top : 0;
    const int bottom = position == e->second ? e->rect.bottom : row_height(entry);
    if (e->rect.right < s.left || e->rect.left >= s.right || bottom < s.top || top >= s.bottom) continue;
    // The band only adds icons. Any clearing was done by the press that began it.
    select_icon(window, icon, false);
  }
}

// Callback for the list's events. Returning 0 keeps the event from the control, with the answer in
// *result where one is needed, and 1 lets the control carry on with it.
int list_proc(WlistEvent* e, win::LRESULT* result) {
  win::HWND window = win::GetParent(e->window);
  const int entry = clwnd_entry(window);
  // During reopening the entry must not be acted on, so events go straight to the control.
  if (!entry || (cl_entry(entry) && cl_entry(entry)[CL_OFF_REOPENING])) return 1;
  // A showing preview sees the list's own messages first, as a map's do:
  // the click or key that ends it goes no further. The control's derived
  // events carry the message that caused them and are not passed again.
  const bool own_message = e->code == WLIST_EV_DOWN || e->code == WLIST_EV_MOVE || e->code == WLIST_EV_UP ||
                           (e->code == WLIST_EV_OTHER && e->message != win::WM_PAINT);
  if (own_message && map_preview_filter(e->window, e->message, e->wparam, e->lparam)) {
    *result = 0;
    return 0;
  }
  switch (e->code) {
    case WLIST_EV_DRAW:
    case WLIST_EV_REDRAW_SELECTED:
      // Both draw events use the same painter, which asks the map code whether the icon is
      // selected instead of relying on the control.
      paint_row(e->dc, entry, static_cast<IconId>(e->item.value), e->y, list_width(e->window));
      return 1;
    case WLIST_EV_DOWN: {
      // Worked out before mouse_down, which can end an edit or open an icon and so may alter the
      // list.
      const bool on_item = e->first >= 1 && e->first <= wlist_count(e->window);
      mouse_down(window, e);
      // On empty space the control draws the band.
      return on_item || e->right_button ? 0 : 1;
    }
    case WLIST_EV_MOVE:
      // A drag from the palette gets the mouse first. It is given y from the message itself, as
      // e->y is relative to a row, and as a signed value, since captured coordinates may be
      // negative.
      if (pal_drag_mouse(e->window, e->message, e->x, static_cast<int16_t>((e->lparam >> 16) & 0xFFFF)))
        return 0;
      mouse_move(window, e);
      return 1;
    case WLIST_EV_UP:
      if (pal_drag_mouse(e->window, e->message, e->x, static_cast<int16_t>((e->lparam >> 16) & 0xFFFF)))
        return 0;
      // A release that belongs to no press on a symbol is left to the control.
      if (g_drag.pending) {
        mouse_up(window, e);
        return 0;
      }
      return 1;
    case WLIST_EV_MARQUEE:
      marquee(window, e);
      return 1;
    case WLIST_EV_CLICK:
      return 0;
    case WLIST_EV_OTHER:
      if (e->message == win::WM_KEYDOWN) {
        if (clwnd_key(window, e->wparam, win::GetKeyState(static_cast<int>(win::VK_SHIFT)) < 0)) {
          *result = 0;
          return 0;
        }
      } else if (e->message == win::WM_CHAR && (e->wparam == '\t' || e->wparam == '\r')) {
        *result = 0;
        // Tab and Return were already dealt with as key presses, so the characters that follow
        // them are swallowed here.
        return 0;
      } else if (e->message == win::WM_CAPTURECHANGED || e->message == win::WM_CANCELMODE) {
        // A palette drag has to hear of a lost capture or a cancel; the control then still gets
        // the message too.
        pal_drag_mouse(e->window, e->message, 0, 0);
      }
      return 1;
    default:
      return 1;
  }
}

int compare_items(const WlistItem* a, const WlistItem* b, int32_t key) {
  return clwnd_compare(static_cast<IconId>(a->value), static_cast<IconId>(b->value), key);
}

// Switching off only brings the painting up to date. Switching on also moves the current selection
// and the place for pasting to this library and shows the palettes.
void activate(win::HWND window, bool on) {
  if (on) map_pause_for_editing();
  win::UpdateWindow(window);
  if (!on) return;
  const int file = cl_window_file_id(window);
  if (file && map_selection_library() != file) {
    // Only one file's selection is current: coming from a map, the
    // piece's goes (another library's is cleared by the switch itself).
    if (!map_selection_library() && cur_piece_file() && cur_piece_file() != file)
      map_clear_file_selection(cur_piece_file());
    map_set_selection_library(file);
  }
  mark_set_place(MARK_PASTE, 0, 0, 0);  // a paste goes into the library now
  pal_show_palettes(true);
}

}  // namespace

// ---------------------------------------------------------------------------

int clwnd_register() {
  // The layout is measured again on every call, even if the class is already registered. A font
  // height that cannot be found is taken as 13.
  const int h = fstk_font_height(FSTK_DIALOG);
  g_layout = clwnd_layout_make(h > 0 ? h : 13, win::GetSystemMetrics(win::SM_CXVSCROLL));
  if (!g_registered) {
    win::WNDCLASSA wc{};
    wc.style = win::CS_VREDRAW | win::CS_HREDRAW | win::CS_DBLCLKS;
    wc.lpfnWndProc = clwnd_window_proc;
    wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
    wc.lpszClassName = QNV_CLIB_CLASS_NAME;
    // The flag is still false on failure, so a later call tries again.
    if (!win::RegisterClassA(&wc)) return 0;
    g_registered = true;
  }
  return wlist_register_class(win::HINSTANCE());
}

void clwnd_unregister() {
  // The edit goes before the class is unregistered, while its window can still be repainted.
  destroy_edit_unstored();
  g_drag = DragState{};
  if (g_registered) win::UnregisterClassA(QNV_CLIB_CLASS_NAME, win::HINSTANCE());
  g_registered = false;
}

const ClwndLayout& clwnd_layout() {
  return g_layout;
}

// Returns 0 for null and for any window that is not a library's; real entries count from 1. While
// CreateWindowExA runs, messages get 0 as well, since clwnd_open registers the window only
// afterwards.
int clwnd_entry(win::HWND window) {
  return window && wl_window_kind(window) == WK_LIBRARY ? static_cast<int>(wl_window_data(window)) : 0;
}

win::HWND clwnd_window_of_entry(int entry) {
  return entry > 0 ? wl_find_window(WK_LIBRARY, static_cast<uint32_t>(entry)) : win::HWND{};
}

win::HWND clwnd_list_of(win::HWND window) {
  return child(window, CLWND_ID_LIST);
}

// Also answers for a map window, with the current piece's file. clwnd_file_of_window, in contrast,
// gives 0 there.
int cl_window_file_id(win::HWND window) {
  if (const int entry = clwnd_entry(window)) return cl_open_file_id(entry);
  if (wl_window_kind(window) == WK_MAP) return cur_piece_file();
  return 0;
}

// Opens the window of an entry, or brings forward the one it already has. It fails with a null
// window if the entry has no open file or if any step of building the window fails.
win::HWND clwnd_open(int entry, win::HWND behind) {
  uint8_t* bytes = cl_entry(entry);
  if (!bytes || !cl_open_file_id(entry)) return {};
  if (!g_registered) return {};  // before start-up registered the class
  if (win::HWND open = clwnd_window_of_entry(entry)) {
    win::ShowWindow(open, win::SW_SHOW);
    if (behind)
      wnd_place_behind(open, behind);
    else
      wnd_bring_to_front(open);
    return open;
  }
  win::RECT outer{};
  int w = static_cast<int16_t>(le_get16(bytes + CL_OFF_WIN_W)),
      h = static_cast<int16_t>(le_get16(bytes + CL_OFF_WIN_H));
  bool placed = false;
  win::RECT work{};
  wnd_work_area(&work);
  // A stored width or height of 0 or less means there is no usable place, and the default one is
  // worked out below.
  if (w > 0 && h > 0) {
    const win::POINT stored{static_cast<int16_t>(le_get16(bytes + CL_OFF_WIN_X)),
                            static_cast<int16_t>(le_get16(bytes + CL_OFF_WIN_Y))};
    const win::POINT p = wnd_point_from_work_area(stored, 0);
    wnd_outer_rect(kStyle, 0, p.x, p.y, w, h, &outer);
    // Pulls the window back to where the user can reach it, for instance after the screen has
    // become smaller.
    wnd_keep_reachable(&outer, 0);
    const win::POINT left = wnd_point_to_work_area({outer.left, outer.top}, 0);
    // The stored place is kept only if the window's horizontal middle lies left of the work area's
    // right edge. In a work area 800 wide, a window 300 wide at 600 has its middle at 750 and
    // stays; at 700 it would be 850, and the default place is used.
    placed = left.x + (outer.right - outer.left) / 2 < work.right - work.left;
  }
  if (!placed) {
    w = g_layout.default_width;
    h = g_layout.default_height;
    // Rectangles of the other open library windows, which clwnd_default_place is given along with
    // the size wanted.
    std::vector<win::RECT> taken;
    for (int n = 1; n <= cl_entry_count(); ++n) {
      const uint8_t* other = n == entry ? nullptr : cl_entry(n);
      if (!other || !clwnd_window_of_entry(n)) continue;
      const int ow = static_cast<int16_t>(le_get16(other + CL_OFF_WIN_W)),
                oh = static_cast<int16_t>(le_get16(other + CL_OFF_WIN_H));
      if (ow <= 0 || oh <= 0) continue;
      const win::POINT o{static_cast<int16_t>(le_get16(other + CL_OFF_WIN_X)),
                         static_cast<int16_t>(le_get16(other + CL_OFF_WIN_Y))};
      win::RECT r{};
      wnd_outer_rect(kStyle, 0, o.x, o.y, ow, oh, &r);
      taken.push_back(r);
    }
    win::RECT size{};
    wnd_outer_rect(kStyle, 0, 0, 0, w, h, &size);
    // The work area with its corner moved to 0, because the stored origins in taken are relative
    // to that corner.
    const win::RECT local{0, 0, work.right - work.left, work.bottom - work.top};
    const win::RECT at = clwnd_default_place(local, size.right - size.left, size.bottom - size.top, taken);
    // Back from work area coordinates to those in which the window is created.
    const win::POINT p = wnd_point_from_work_area({at.left, at.top}, 0);
    outer = {p.x, p.y, p.x + (at.right - at.left), p.y + (at.bottom - at.top)};
    le_put16(bytes + CL_OFF_WIN_X, static_cast<uint16_t>(at.left));
    le_put16(bytes + CL_OFF_WIN_Y, static_cast<uint16_t>(at.top));
    le_put16(bytes + CL_OFF_WIN_W, static_cast<uint16_t>(w));
    le_put16(bytes + CL_OFF_WIN_H, static_cast<uint16_t>(h));
  }
  char title[512] = "";
  cl_open_file_name(entry, title, sizeof title);
  win::HWND window = win::CreateWindowExA(0, QNV_CLIB_CLASS_NAME, title, kStyle, outer.left, outer.top,
                                          outer.right - outer.left, outer.bottom - outer.top,
                                          wnd_main_window(), win::HMENU(), win::HINSTANCE(), nullptr);
  if (!window) return {};
  wnd_set_small_icon(window, CLWND_SMALL_ICON);
  // The pointer is fetched again because creating the window has run messages in between. If the
  // entry is gone, nothing is stored.
  if ((bytes = cl_entry(entry)) != nullptr) le_put32(bytes + CL_OFF_WINDOW, window.v);
  // This must precede store_placement and sync_list, which find the entry or the window through
  // this registration.
  wl_register_window(window, WK_LIBRARY, static_cast<uint32_t>(entry));
  store_placement(window);
  win::RECT c{};
  win::GetClientRect(window, &c);
  const win::RECT lr{0, g_layout.list_top, c.right - 1, c.bottom - 1};
  win::HWND list = wlist_create(window, CLWND_ID_LIST, lr, row_height(entry), list_proc, compare_items);
  // The rows are filled before sync_list copies them into the control. If either step fails,
  // clwnd_destroy undoes the registration and the entry's window field as well.
  if (!list || !clwnd_fill(entry)) {
    show_message(kMsgError, kWordSorting);
    clwnd_destroy(window);
    return {};
  }
  sync_list(entry);
  if (!create_buttons(window, entry)) {
    show_message(kMsgError, kWordSorting);
    clwnd_destroy(window);
    return {};
  }
  // Runs once the list and the buttons exist, as it moves only the controls it finds.
  place_controls(window);
  const int slot = cl_open_file_id(entry);
  // The access switch is greyed for an internal library and for a temporary file.
  win::EnableWindow(child(window, CLWND_ID_ACCESS),
                    !cl_entry_has_flag(entry, CL_INTERNAL) && !nd_file_is_temporary(slot));
  clwnd_update_link_button(window);
  if (behind)
    wnd_place_behind(window, behind);
  else
    win::BringWindowToTop(window);
  // The style has no WS_VISIBLE, so the window stays hidden until everything in it is in place.
  win::ShowWindow(window, win::SW_SHOW);
  cl_entry_set_flag(entry, CL_WINDOW_OPEN, 1);
  set_image(child(window, CLWND_ID_ACCESS), read_only(entry) ? kImgReadOnly : kImgWritable);
  return window;
}

// Takes the window down and marks the entry as closed. WM_DESTROY alone leaves the open flag set,
// so deliberate closing has to come through here.
void clwnd_destroy(win::HWND window) {
  // Looked up first, because the entry can no longer be found from the window once it is
  // unregistered.
  const int entry = clwnd_entry(window);
  if (g_edit.window == window) destroy_edit_unstored();
  if (g_drag.window && win::GetParent(g_drag.window) == window) g_drag = DragState{};
  if (uint8_t* bytes = cl_entry(entry)) {
    le_put32(bytes + CL_OFF_WINDOW, 0);
    cl_entry_set_flag(entry, CL_WINDOW_OPEN, 0);
  }
  if (!window) return;
  // Unregistered before it is destroyed, so the WM_DESTROY that follows no longer finds an entry
  // for it.
  wl_unregister_window(window);
  if (win::IsWindow(window)) win::DestroyWindow(window);
}

void clwnd_close(win::HWND window) {
  const int entry = clwnd_entry(window);
  if (!entry || !can_end_edit()) return;
  // An internal library, or one still in use, loses just its window while its file stays open.
  if (cl_entry_has_flag(entry, CL_INTERNAL) || cl_entry_use_count(entry) > 0) {
    clwnd_destroy(window);
    return;
  }
  clib_close_library(entry, 5, 1, 0);
  // If the library is still open after the call, its window stays too.
  if (!cl_entry(entry) || !cl_open_file_id(entry)) clwnd_destroy(window);
}

void clwnd_refresh(win::HWND window) {
  const int entry = clwnd_entry(window);
  const int slot = cl_open_file_id(entry);
  if (!slot) return;
  // The rows are filled again only when the library's icons changed, so
  // that a stale order stays until the author sorts again.
  std::vector<IconId> shown = clwnd_rows(entry), held;
  // Collects the icons directly under the library's root, following the sibling links.
  for (IconId i = nd_first_child_in(nd_make_id(slot, CLIB_ROOT_ICON), ND_LIST_MAIN); i;
       i = nd_next_sibling(i))
    held.push_back(i);
  // Both lists are copies and are sorted only to compare their contents regardless of order. The
  // order on screen is not touched.
  std::sort(shown.begin(), shown.end());
  std::sort(held.begin(), held.end());
  if (shown != held) {
    clwnd_fill(entry);
  } else if (win::HWND list = child(window, CLWND_ID_LIST)) {
    // The same icons are still there, but their texts or symbols may have changed, so a repaint is
    // enough.
    win::InvalidateRect(list, nullptr, 1);
  }
  clwnd_update_link_button(window);
}

void clwnd_redraw_entry(win::HWND window, IconId icon) {
  redraw_icon(window, icon);
}

void clwnd_scroll_to_icon(win::HWND window, IconId icon) {
  win::HWND list = child(window, CLWND_ID_LIST);
  const int position = list ? position_of(list, icon) : 0;
  if (!position) return;
  const int first = wlist_first_visible(list), v = wlist_visible_count(list);
  // A row already within the visible range causes no scrolling, so the list does not jump.
  if (position >= first && position < first + v) return;
  // Puts the row near the middle: with 10 visible rows, position 50 makes 45 the first. Near the
  // top the result is held at 1, as for position 3, which would give -2.
  wlist_scroll_to(list, std::max(1, position - v / 2));
}

void clwnd_scroll_to_selection(win::HWND window) {
  const int file = cl_window_file_id(window);
  if (!file) return;
  // Goes through the rows in display order, so the uppermost selected icon is the one scrolled to.
  for (IconId icon : clwnd_rows(clwnd_entry(window))) {
    if (map_icon_selected(icon)) {
      clwnd_scroll_to_icon(window, icon);
      return;
    }
  }
}

IconId clwnd_icon_at_point(win::HWND window, int x, int y) {
  win::HWND list = child(window, CLWND_ID_LIST);
  if (!list) return 0;
  // The point is given in the window's coordinates and the list begins at list_top, so a point in
  // the header has a negative y here and is refused below.
  const int position = wlist_hit_test(list, {x, y - g_layout.list_top});
  WlistItem it;
  return y >= g_layout.list_top && wlist_get_item(list, position, &it) ? static_cast<IconId>(it.value) : 0;
}

void clwnd_update_link_button(win::HWND window) {
  // A null window stands for all open library windows; each is handled by a call of its own.
  if (!window) {
    for (int n = 1; n <= cl_entry_count(); ++n) {
      if (win::HWND w = clwnd_window_of_entry(n)) clwnd_update_link_button(w);
    }
    return;
  }
  const int entry = clwnd_entry(window);
  bool any = false;
  for (IconId icon : clwnd_rows(entry)) any = any || nd_get_attr(icon, kAttrLinked) != 0;
  // The flag in the entry is kept in step with the button: both say whether at least one icon is
  // linked. Sorting by that column is offered only then.
  cl_entry_set_flag(entry, CL_LINKED, any ? 1 : 0);
  if (win::HWND b = child(window, CLWND_COL_LINK)) win::EnableWindow(b, any ? 1 : 0);
}

void clwnd_redraw_link_columns() {
  for (int n = 1; n <= cl_entry_count(); ++n) {
    win::HWND list = child(clwnd_window_of_entry(n), CLWND_ID_LIST);
    if (!list) continue;
    win::RECT c{};
    win::GetClientRect(list, &c);
    // Only the link column at the left edge is repainted, over the list's full height.
    const win::RECT strip{0, 0, g_layout.column_width[CLWND_COL_LINK] + CLWND_COLUMN_GAP, c.bottom};
    win::InvalidateRect(list, &strip, 1);
  }
}

void clwnd_show_icon(IconId icon, win::HWND behind) {
  const int entry = icon ? cl_find_open_file(nd_id_file(icon)) : 0;
  win::HWND window = entry ? clwnd_open(entry, behind) : win::HWND{};
  if (!window) return;
  // Scrolling comes first, then the old selection is replaced by this single icon.
  clwnd_scroll_to_icon(window, icon);
  clear_selection(window);
  select_icon(window, icon, false);
}

void clwnd_show_library_icon(IconId linked, win::HWND behind) {
  if (const IconId target = cl_linked_library_icon(linked)) clwnd_show_icon(target, behind);
}

int clwnd_entry_number(win::HWND window) {
  return clwnd_entry(window);
}

bool clwnd_library_path(win::HWND window, char* buffer, int size) {
  // Needs room for at least the terminating zero, which is written at once so that a failure
  // leaves an empty string.
  if (!buffer || size <= 0) return false;
  *buffer = 0;
  FilePath* path = cl_open_file_new_path(clwnd_entry(window));
  if (!path) return false;
  const bool ok = fsp_get_text(path, buffer, size) == 0;
  // The path object belongs to this function and is freed whether or not its text could be read.
  fsp_free(path);
  return ok && *buffer;
}

void clwnd_sort_stale_file(int file, int column) {
  if (const int entry = file ? cl_find_open_file(file) : 0) clwnd_sort_stale(entry, column);
}

void clwnd_draw_icon_symbol(win::HWND window, IconId icon, int colour) {
  win::HWND list = child(window, CLWND_ID_LIST);
  const int position = list ? position_of(list, icon) : 0;
  if (!position) return;
  if (win::HDC dc = win::GetDC(list)) {
    // Draws the symbol straight onto the list, in the state the caller asks for and without
    // repainting the row. The next paint of the row goes by the selection again.
    const win::POINT p = symbol_point(icon, clwnd_entry(window), wlist_item_top(list, position));
    map_draw_icon_symbol(dc, icon, colour, p.x, p.y, 0);
    win::ReleaseDC(list, dc);
  }
}

void clwnd_reopen_windows(win::HWND behind) {
  for (int n = 1; n <= cl_entry_count(); ++n) {
    const uint8_t* bytes = cl_entry(n);
    if (!bytes || !cl_open_file_id(n)) continue;
    const bool no_size = le_get16(bytes + CL_OFF_WIN_W) == 0 || le_get16(bytes + CL_OFF_WIN_H) == 0;
    // Opens the windows marked as open, and also those of libraries that have no stored size yet,
    // unless they are internal.
    if (cl_entry_has_flag(n, CL_WINDOW_OPEN) || (no_size && !cl_entry_has_flag(n, CL_INTERNAL)))
      clwnd_open(n, behind);
  }
}

// Carries out the header buttons. An edit has to end first; if that is refused, the command is
// dropped.
void clwnd_command(win::HWND window, int id) {
  const int entry = clwnd_entry(window);
  if (!entry) return;
  const int sort_column = clwnd_sort_key(entry) & ~CLWND_KEY_DESCENDING;
  if (!can_end_edit()) {
    if (id >= 1 && id <= CLWND_COLUMNS) {
      // A sticky heading has already gone down by the click, so it is released and the true sort
      // column pressed again. The order matters when both are the same button, which must end up
      // pressed.
      win::SendMessageA(child(window, id), BMPBUTT_SET_STATE, 0, 0);
      win::SendMessageA(child(window, sort_column), BMPBUTT_SET_STATE, 1, 0);
      if (g_edit.edit) win::SetFocus(g_edit.edit);
    }
    return;
  }
  const bool descending = cl_entry_has_flag(entry, CL_SORT_DESCENDING) != 0;
  if (id >= 1 && id <= CLWND_COLUMNS) {
    clwnd_set_sort(entry, id, descending);
    sync_list(entry);
  } else if (id == CLWND_ID_ROW_HEIGHT) {
    // The flag is switched first, because row_height and one_line in the next steps read the new
    // state from it.
    cl_entry_set_flag(entry, CL_ONE_LINE, one_line(entry) ? 0 : 1);
    wlist_set_item_height(child(window, CLWND_ID_LIST), row_height(entry));
    set_image(child(window, CLWND_ID_ROW_HEIGHT), one_line(entry) ? kImgOneLine : kImgTwoLine);
  } else if (id == CLWND_ID_ACCESS) {
    if (nd_file_is_temporary(cl_open_file_id(entry))) return;
    // A positive result means that the access was switched, 0 that nothing happened; after a
    // negative one the window is removed.
    const int r = clwnd_toggle_read_only(entry);
    if (r > 0) {
      clwnd_refresh(window);
      // The piece's icons that are linked to libraries are redrawn as well.
      if (const int piece = cur_piece_file()) clib_redraw_link_icons(piece, 0);
      set_image(child(window, CLWND_ID_ACCESS), read_only(entry) ? kImgReadOnly : kImgWritable);
    } else if (r < 0) {
      clwnd_destroy(window);
    }
  } else if (id == CLWND_ID_SORT_DIRECTION) {
    // Here descending is still the old direction, so the image is the opposite one, as is the
    // value passed to clwnd_set_sort.
    set_image(child(window, CLWND_ID_SORT_DIRECTION), descending ? kImgAscending : kImgDescending);
    clwnd_set_sort(entry, sort_column, !descending);
    sync_list(entry);
  }
}

// ---- In-place editing ----

void cl_begin_title_edit(win::HWND window, IconId icon, int field) {
  // Anything typed in an open edit is lost at this point. Callers that want it stored must end the
  // edit first, as mouse_down and clwnd_key do.
  destroy_edit_unstored();
  const int entry = clwnd_entry(window);
  win::HWND list = child(window, CLWND_ID_LIST);
  const int position = list ? position_of(list, icon) : 0;
  if (!entry || !position) return;
  // One-line rows have no comment field to edit.
  if (field == CLWND_FIELD_COMMENT && one_line(entry)) return;
  clear_selection(window);
  select_icon(window, icon, false);
  // Scrolling has to come before the rectangle is worked out, since the row's top depends on it.
  clwnd_scroll_to_icon(window, icon);
  win::HDC dc = win::GetDC(list);
  const int mark = fstk_text_width(dc, FSTK_DIALOG, ">", 1);
  win::ReleaseDC(list, dc);
  win::RECT r = clwnd_field_rect(g_layout, one_line(entry), field, wlist_item_top(list, position),
                                 list_width(list), mark);
  r.right -= 1;  // inclusive
  r.bottom -= 1;
  // A list too narrow to show the field gets no edit control.
  if (r.right <= r.left) return;
  const std::string text = text_of(icon, field);
  win::HWND edit = te_create_edit(r, CLWND_ID_EDIT, text.c_str(), CLWND_EDIT_LIMIT, FSTK_DIALOG, list);
  if (!edit) return;
  // Recorded only now that the control exists, so a failed creation leaves no edit state behind.
  g_edit = {edit, window, entry, icon, field};
  // Selects the whole text, so that typing replaces it.
  te_set_selection(edit, 0, -1);
  win::ShowWindow(edit, win::SW_SHOW);
  win::SetFocus(edit);
  // Repaints the row without the field that the edit control now covers.
  redraw_icon(window, icon);
}

// Ends the edit and stores its text through an undoable-style action record only if it really
// changed. False means that a link name was refused and the edit is still open; with no edit open
// the answer is true.
bool clwnd_end_edit(bool* dialog_shown) {
  if (dialog_shown) *dialog_shown = false;
  if (!g_edit.edit) return true;
  // A copy is needed because destroy_edit_unstored resets g_edit, while the steps after it still
  // use the icon, the field and the window.
  const EditState e = g_edit;
  if (!nd_is_valid_icon(e.icon) || !te_is_modified(e.edit)) {
    destroy_edit_unstored();
    return true;
  }
  char text[CLWND_EDIT_LIMIT + 2] = "";
  te_get_text(e.edit, text, sizeof text);
  const std::string stored = text_of(e.icon, e.field);
  // Text that was changed and then typed back is treated as unchanged, so the file is not marked
  // as altered.
  if (stored == text) {
    destroy_edit_unstored();
    return true;
  }
  EditAction a;
  a.window = e.window;
  a.window2 = e.window;
  a.icon = e.icon;
  if (e.field == CLWND_FIELD_TITLE) {
    a.kind = ACT_RENAME;
  } else if (e.field == CLWND_FIELD_LINK_NAME) {
    bool relink = false;
    // The check may rewrite the text. On refusal that version is put into the edit control,
    // selected and focused for another try.
    if (!clwnd_check_link_name(e.icon, text, sizeof text, &relink)) {
      if (dialog_shown) *dialog_shown = true;
      te_set_text(e.edit, text);
      te_set_selection(e.edit, 0, -1);
      win::SetFocus(e.edit);
      return false;
    }
    a.kind = ACT_LIB_LINK_NAME;
    if (relink) a.flags |= 1;
  } else {
    a.kind = ACT_LIB_RENAME;
  }
  // The action record carries the new text in old_text, cut to the size of that field if need be.
  std::snprintf(a.old_text, sizeof a.old_text, "%s", text);
  // The edit is closed before the action runs, so repaints caused by it draw the field again.
  destroy_edit_unstored();
  if (cmd_do_action(&a)) {
    nd_mark_changed(e.icon);
    nd_file_set_changed(nd_id_file(e.icon), true);
    // A comment is no sort column and gives 0. A new title or link name is reported, since the
    // rows may no longer be in order by that column.
    const int column = e.field == CLWND_FIELD_TITLE       ? CLWND_COL_TITLE
                       : e.field == CLWND_FIELD_LINK_NAME ? CLWND_COL_LINK_NAME
                                                          : 0;
    if (column) clwnd_sort_stale(e.entry, column);
  }
  redraw_icon(e.window, e.icon);
  return true;
}

win::HWND clwnd_edit_control() {
  return g_edit.edit;
}

IconId clwnd_edit_icon() {
  return g_edit.edit ? g_edit.icon : 0;
}

int clwnd_edit_field() {
  return g_edit.edit ? g_edit.field : 0;
}

bool clwnd_edit_modified() {
  return g_edit.edit && te_is_modified(g_edit.edit);
}

void clwnd_edit_revert() {
  if (!g_edit.edit) return;
  te_set_text(g_edit.edit, text_of(g_edit.icon, g_edit.field).c_str());
  // With the mark cleared, clwnd_end_edit would close this edit without storing anything.
  te_set_modified(g_edit.edit, false);
  te_set_selection(g_edit.edit, 0, -1);
}

// Returns true when the key has been used up, which includes a Tab or Return whose edit could not
// be ended.
bool clwnd_key(win::HWND window, win::UINT vk, bool shift) {
  const int entry = clwnd_entry(window);
  if (!entry) return false;
  if (vk == win::VK_DELETE && !g_edit.edit) {
    // Clear, on this library's selection: the command's own choice of
    // window is the map last active behind, whose icons would go.
    if (const int slot = cl_open_file_id(entry)) {
      EditAction a;
      a.kind = ACT_CLEAR;
      a.flags = ACT_FLAG_FILLED | ACT_FLAG_MENU;
      a.window = window;
      a.map = a.first_map = nd_make_id(slot, CLIB_ROOT_ICON);
      cmd_do_action(&a);
    }
    return true;
  }
  if (vk != win::VK_RETURN && vk != win::VK_TAB) return false;
  if (!g_edit.edit || g_edit.window != window) return false;
  // The row and the field are read before the edit is ended, because ending it clears g_edit.
  const int row = clwnd_row_of_icon(entry, g_edit.icon);
  const int field = g_edit.field;
  if (row < 0 || !can_end_edit()) return true;
  const int rows = static_cast<int>(clwnd_rows(entry).size());
  // The row count and the one-line state limit where the next edit may go. If no icon is found at
  // that row, editing simply stops.
  const ClwndEditPlace to = clwnd_next_edit_place({field, row}, shift, one_line(entry), rows);
  const IconId icon = clwnd_icon_at_row(entry, to.row);
  if (icon) cl_begin_title_edit(window, icon, to.field);
  return true;
}

// ---- Save commands ----

int clwnd_save(win::HWND window) {
  const int entry = clwnd_entry(window);
  const int slot = cl_open_file_id(entry);
  if (!slot || !can_end_edit()) return 0;
  // A library without a name, or in a temporary file, has to be given a file first.
  if (cl_entry_has_flag(entry, CL_UNTITLED) || nd_file_is_temporary(slot)) return clwnd_save_as(window);
  // save_file reports success as 0, while the functions here return 1 for it.
  return save_file(slot, 0, 0, 0, 0, 0) == 0 ? 1 : 0;
}

int clwnd_save_as(win::HWND window) {
  const int entry = clwnd_entry(window);
  const int slot = cl_open_file_id(entry);
  if (!slot || !can_end_edit()) return 0;
  return save_file_as(slot, nullptr, 0, 0, 0) == 0 ? 1 : 0;
}

int clwnd_save_compact_close(win::HWND window) {
  const int entry = clwnd_entry(window);
  const int slot = cl_open_file_id(entry);
  // An internal library lives in the piece's own file, which it cannot be
  // compacted apart from.
  if (!slot || cl_entry_has_flag(entry, CL_INTERNAL) || !can_end_edit()) return 0;
  // Nothing on the presentation window may go on showing an icon of the
  // library while its file is closed under it, nor its sound play on.
  std::vector<uint32_t> shown;
  // Carries the library's file and the list to be filled into the callback, which captures nothing
  // and gets its data through a plain pointer.
  struct Walk {
    int file;
    std::vector<uint32_t>* ids;
  } walk{slot, &shown};
  // Walked only when the presentation window holds a list at all (the walk
  // would make one).
  if (DisplayList* objects = scr_list(); objects && objects->memory) {
    ex_for_each_object(
        [](DisplayObject* object, EngineObjectTail* tail, void* data) {
          auto* w = static_cast<Walk*>(data);
          // An object can come from the library through its icon or through its mark, so both
          // owners are checked.
          const bool of_library = (tail->owner.icon && nd_id_file(tail->owner.icon) == w->file) ||
                                  (tail->owner.mark && nd_id_file(tail->owner.mark) == w->file);
          if (of_library) w->ids->push_back(object->id);
          return 1;
        },
        &walk, nullptr, nullptr);
    // The ids are collected first and erased after the walk, so the list is not changed while it
    // is being gone through.
    ex_erase_object_ids(shown);
  }
  ex_stop_sound();
  return clib_close_library(entry, 5, 1, 1);
}

void clwnd_tip_text(IconId icon, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  *buffer = 0;
  // A sprite shows its own display name. If that is missing or empty, the text for its type is
  // used as for other icons.
  if (nd_icon_type(icon) == ND_SPRITE && sprite_display_name(icon, buffer, size) && *buffer) return;
  const int cell = pal_drag_cell_for_type(nd_icon_type(icon));
  const int tip = pal_cell_tip(cell);
  if (tip) str_load_resource(buffer, size, tip, 0);  // the palette's tip string of the type
}

win::LRESULT clwnd_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  const int entry = clwnd_entry(w);
  if (entry && cl_entry(entry) && cl_entry(entry)[CL_OFF_REOPENING])
    return win::DefWindowProcA(w, msg, wp, lp);
  if (map_preview_filter(w, msg, wp, lp)) return 0;
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps;
      win::HDC dc = win::BeginPaint(w, &ps);
      paint_header(w, dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_ERASEBKGND:
      // Claims the background as erased, which avoids flicker: paint_header fills the band and the
      // list covers the rest.
      return 1;
    case win::WM_MOVE:
      store_placement(w);
      return 0;
    case win::WM_SIZE:
      place_controls(w);
      store_placement(w);
      win::InvalidateRect(w, nullptr, 1);
      return 0;
    case win::WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<win::MINMAXINFO*>(lp);
      win::RECT r{};
      // The limit is known as a client width, so it is converted to the outer width that Windows
      // expects. The maximum height is left as Windows proposed it.
      wnd_rect_for_client(kStyle, 0, 0, 0, g_layout.max_track_width, 100, &r);
      info->ptMaxTrackSize.x = r.right - r.left;
      info->ptMinTrackSize = {40, 80};
      return 0;
    }
    case win::WM_COMMAND:
      clwnd_command(w, static_cast<int>(wp & 0xFFFF));
      return 0;
    case win::WM_CLOSE:
      clwnd_close(w);
      return 0;
    case win::WM_KEYDOWN:
      if (clwnd_key(w, static_cast<win::UINT>(wp), win::GetKeyState(static_cast<int>(win::VK_SHIFT)) < 0))
        return 0;
      return win::DefWindowProcA(w, msg, wp, lp);
    case WM_Q5_ACTIVATE_CHILD:
      activate(w, wp != 0);
      return 0;
    case win::WM_MOUSEACTIVATE:
    case win::WM_CHILDACTIVATE: {
      // A press anywhere in the window brings it to the front and makes it
      // the active child, so that the menus act on this library. A map
      // window made active since is not known to the child machinery,
      // which would take this window for still active.
      win::LRESULT answer = 0;
      if (!wnd_child_common_proc(w, msg, wp, lp, &answer)) answer = win::DefWindowProcA(w, msg, wp, lp);
      if (msg == win::WM_MOUSEACTIVATE && answer == win::MA_ACTIVATE) {
        const int file = cl_window_file_id(w);
        if (file && map_selection_library() != file) activate(w, true);
      }
      return answer;
    }
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP:
    case win::WM_CAPTURECHANGED:
      // The coordinates are read as signed 16-bit values, since a captured mouse can be left of or
      // above the window: 0xFFFF means -1.
      if (pal_drag_mouse(w, msg, static_cast<int16_t>(lp & 0xFFFF),
                         static_cast<int16_t>((lp >> 16) & 0xFFFF)))
        return 0;
      return win::DefWindowProcA(w, msg, wp, lp);
    case win::WM_DESTROY:
      // Destroyed with the main window: the entry keeps its open flag, so
      // that the window comes back with the piece.
      if (g_edit.window == w) destroy_edit_unstored();
      if (g_drag.window && win::GetParent(g_drag.window) == w) g_drag = DragState{};
      if (uint8_t* bytes = cl_entry(entry)) le_put32(bytes + CL_OFF_WINDOW, 0);
      wl_unregister_window(w);
      return 0;
    default:
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}

// ---------------------------------------------------------------------------
// Services for other modules.

void clwnd_show_stale(int entry) {
  win::HWND window = clwnd_window_of_entry(entry);
  if (window)
    win::SendMessageA(child(window, clwnd_sort_key(entry) & ~CLWND_KEY_DESCENDING), BMPBUTT_SET_STATE, 0, 0);
}

void clwnd_rows_changed(int entry, IconId shown) {
  win::HWND window = clwnd_window_of_entry(entry);
  if (!window) return;
  sync_list(entry);
  // An icon of 0 refreshes the rows without scrolling to any of them.
  if (shown) clwnd_scroll_to_icon(window, shown);
}

int clwnd_init() {
  return clwnd_register();
}

void clwnd_refresh_file(int file) {
  if (win::HWND w = clwnd_window_of_file(file)) clwnd_refresh(w);
}

int clwnd_file_of_window(win::HWND window) {
  const int entry = clwnd_entry(window);
  return entry ? cl_open_file_id(entry) : 0;
}

win::HWND clwnd_window_of_file(int file) {
  const int entry = file ? cl_find_open_file(file) : 0;
  return entry ? clwnd_window_of_entry(entry) : win::HWND{};
}

void clwnd_open_file_window(int file) {
  if (const int entry = file ? cl_find_open_file(file) : 0) clwnd_open(entry, win::HWND{});
}

void clwnd_select_entry(uint32_t icon) {
  win::HWND window = clwnd_window_of_file(nd_id_file(icon));
  if (!window) return;
  // Unlike clwnd_show_icon, this neither opens a window nor clears the icons already selected.
  clwnd_scroll_to_icon(window, icon);
  select_icon(window, icon, false);
}

bool clwnd_entry_point(uint32_t icon, win::POINT* out) {
  win::HWND window = clwnd_window_of_file(nd_id_file(icon));
  win::HWND list = child(window, CLWND_ID_LIST);
  const int position = list ? position_of(list, icon) : 0;
  if (!position) return false;
  const int first = wlist_first_visible(list), v = wlist_visible_count(list);
  // Icons scrolled out of view have no point. At least one row counts as visible, even when the
  // list is too low to show a full one.
  if (position < first || position >= first + std::max(v, 1)) return false;
  win::POINT p = symbol_point(icon, clwnd_entry(window), wlist_item_top(list, position));
  // From list coordinates to those of the library window.
  p.y += g_layout.list_top;
  if (out) *out = p;
  return true;
}

void clwnd_refresh_entry(uint32_t icon) {
  if (win::HWND window = clwnd_window_of_file(nd_id_file(icon))) redraw_icon(window, icon);
}

int clwnd_end_title_edit() {
  return clwnd_end_edit() ? 1 : 0;
}

uint32_t clwnd_entry_at(win::HWND window, win::POINT point) {
  return clwnd_icon_at_point(window, point.x, point.y);
}

int clwnd_save_library(win::HWND window, int as) {
  return as ? clwnd_save_as(window) : clwnd_save(window);
}

int cl_is_library_window(win::HWND window) {
  return clwnd_entry(window) ? 1 : 0;
}

uint32_t cl_library_root(win::HWND window) {
  const int file = clwnd_file_of_window(window);
  return file ? nd_make_id(file, MAP_LIBRARY_ROOT) : 0;
}

uint32_t cl_library_single_selection(win::HWND window) {
  const int file = clwnd_file_of_window(window);
  // The selection counts only while this library is the one whose selection is current.
  if (!file || map_selection_library() != file) return 0;
  KeySet s = map_selection_set(file);
  return s && set_entry_count(s) == 1 ? nd_make_id(file, set16_get(s, 1)) : 0;
}

int cl_open_library_count() {
  int n = 0;
  for (int e = 1; e <= cl_entry_count(); ++e) n += cl_entry(e) && cl_open_file_id(e) ? 1 : 0;
  return n;
}

int cl_library_entry_count(win::HWND window) {
  const int entry = clwnd_entry(window);
  return entry ? static_cast<int>(clwnd_rows(entry).size()) : 0;
}

int cl_window_can_copy(win::HWND window) {
  if (!window) return 0;
  if (!cl_is_library_window(window))
    return wl_window_kind(window) == WK_MAP && map_has_selection(window) ? 1 : 0;
  // While a field is being edited, copying concerns its text, so a mere caret with nothing
  // selected gives 0.
  if (cl_library_title_editing(window)) {
    int16_t start = 0, end = 0;
    te_get_selection(g_edit.edit, &start, &end);
    return start != end ? 1 : 0;
  }
  const int file = clwnd_file_of_window(window);
  if (!file || map_selection_library() != file) return 0;
  KeySet s = map_selection_set(file);
  for (int i = 1, n = s ? set_entry_count(s) : 0; i <= n; ++i)
    if (set16_get(s, i) != static_cast<int16_t>(CLIB_ROOT_ICON)) return 1;
  return 0;
}

int cl_library_title_editing(win::HWND window) {
  // A null window asks whether an edit is open in any library window.
  return g_edit.edit && (!window || g_edit.window == window) ? 1 : 0;
}

int cl_library_title_modified(win::HWND window) {
  return cl_library_title_editing(window) && te_is_modified(g_edit.edit) ? 1 : 0;
}
