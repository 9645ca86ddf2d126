// The icon palette window and the drag of icons between windows.
#include "shell/palette.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/color.h"
#include "display/color_w.h"
#include "fileops/clcmd.h"
#include "fileops/gdpal.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/ini_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "host/ixasset.h"
#include "shell/mapdraw.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "shell/scrpal.h"
#include "shell/symdim.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/title.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"
#include "win/user_messages.h"
#include "win/user_peers.h"

namespace {

// Edges of the cells in client pixels, with one extra entry that closes the last cell. Cell n
// covers kBounds[n] up to but not including kBounds[n + 1], so y = 100 lies in cell 4 (95 to 112).
// The values must rise, because pal_cell_at stops at the first lower edge beyond y.
constexpr int kBounds[PAL_CELLS + 1] = {0,   24,  48,  71,  95,  113, 138, 162,
                                        186, 205, 228, 252, 274, 297, 323, 350};
// The icon type each palette cell makes and its tooltip string.
constexpr int16_t kCellType[PAL_CELLS] = {1, 2, 3, 7, 13, 12, 5, 4, 8, 6, 9, 10, 11, 0, 0};
// Tooltip strings are requested as this base plus an offset: 8083 for cell 0 goes out as base 8064
// and offset 19.
constexpr int kTipBase = 8064;
constexpr int kCellTip[PAL_CELLS] = {8083, 8084, 8085, 8086, 8087, 8088, 8089, 8090,
                                     8091, 8092, 8093, 8094, 8095, 8096, 8097};
constexpr int kChipTip = 8098;
constexpr int kSmallScreenHeight = 400;
constexpr uint32_t kStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS | win::WS_BORDER;
constexpr uint32_t kMsgAnswerZero = win::WM_USER + 100;

// The second handle stays null unless pal_init finds a short screen, so the loops over the pair
// test each handle before using it.
win::HWND g_window[2];
bool g_chips = false;
// Loaded by the first paint and kept for later ones. A null handle makes the next paint load it
// again, which is how a palette change takes effect.
win::HBITMAP g_picture{};
// A cell of -1 means that no drag runs. Assigning {} restores that state, since the struct's own
// initialiser sets cell to -1.
PalDrag g_drag;
std::vector<PalDragRecord> g_log;
bool g_model_message_shown = false;
// Set while the drag gives the capture back itself, so the notice that
// causes is not taken for a capture taken away.
bool g_releasing = false;
PalHooks g_hooks;

int do_action(EditAction* a) {
  return g_hooks.do_action ? g_hooks.do_action(a) : cmd_do_action(a);
}

bool class_is(win::HWND w, const char* name) {
  char cls[64] = {};
  win::GetClassNameA(w, cls, sizeof cls);
  return std::strcmp(cls, name) == 0;
}

bool own_window(win::HWND w) {
  if (!w) return false;
  win::DWORD pid = 0;
  // The window under the mouse can belong to another process, where a matching class name would
  // mean nothing to this program, so the process ids are compared.
  win::GetWindowThreadProcessId(w, &pid);
  return pid == win::GetCurrentProcessId();
}

// A list control stands for the window it lies in.
win::HWND for_list(win::HWND w) {
  if (w && class_is(w, QNV_WLIST)) {
    if (win::HWND p = win::GetParent(w)) return p;
  }
  return w;
}

bool is_palette_window(win::HWND w) {
  return w && (w == g_window[0] || w == g_window[1]);
}

void release_capture() {
  // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the flag has to be up around the
  // call, and down again right after it for later losses of the capture to count.
  g_releasing = true;
  if (win::GetCapture()) win::ReleaseCapture();
  g_releasing = false;
}

// A dragged map icon's window scrolls back to show it again.
void scroll_back() {
  if (g_drag.icon && g_drag.source_kind == WK_MAP && nd_is_valid_icon(g_drag.icon))
    map_scroll_to_icon(g_drag.icon);
}

void draw_flag_cell(int cell, bool in_use) {
  for (win::HWND w : g_window) {
    if (!w) continue;
    const win::RECT r = pal_cell_inner_rect(cell);
    // A flag in use is covered at once with the button face colour. For a free one the rectangle
    // is invalidated instead, and the next paint copies the picture, flag included, back from
    // g_picture.
    if (in_use) {
      win::HDC dc = win::GetDC(w);
      win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
      win::ReleaseDC(w, dc);
    } else {
      win::InvalidateRect(w, &r, 0);
    }
  }
}

bool flag_placed(int cell) {
  return open_piece_is_open() && mark_placed(cell == PAL_CELL_START ? MARK_START : MARK_STOP);
}

// A palette made from the built-in one, for one load of the picture.
win::HPALETTE builtin_palette() {
  // CreatePalette makes its own GDI object from the block, so the block is freed here while the
  // returned palette belongs to the caller, who must delete it.
  win::HGLOBAL block = color_builtin_palette(pal_screen_bits());
  if (!block) return win::HPALETTE{};
  win::HPALETTE made{};
  if (const auto* lp = static_cast<const win::LOGPALETTE*>(mem_lock(block))) {
    made = win::CreatePalette(lp);
    mem_unlock(block);
  }
  mem_free(block);
  return made;
}

void paint(win::HWND w) {
  win::PAINTSTRUCT ps;
  win::HDC dc = win::BeginPaint(w, &ps);
  win::HPALETTE loaded_for{};
  bool made_palette = false;
  // The palette is needed just for the paint that loads the picture; on later paints loaded_for
  // stays null and the palette steps below are skipped. made_palette records whether this function
  // owns the palette, as it must not delete the current one.
  if (!g_picture) {
    loaded_for = color_current_palette();
    if (!loaded_for) {
      loaded_for = builtin_palette();
      made_palette = loaded_for != win::HPALETTE{};
    }
    g_picture = sym_load_dib(PAL_PICTURE, loaded_for);
  }
  if (g_picture) {
    win::HDC mem = win::CreateCompatibleDC(dc);
    win::HGDIOBJ old = win::SelectObject(mem, g_picture);
    win::HPALETTE old_palette{};
    if (loaded_for) {
      old_palette = win::SelectPalette(dc, loaded_for, 1);
      win::RealizePalette(dc);
    }
    win::RECT client{};
    win::GetClientRect(w, &client);
    win::BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, win::SRCCOPY);
    // The previous palette goes back into the window's device context before loaded_for may be
    // deleted below, because a palette should not be deleted while it is selected. The bitmap is
    // likewise deselected before its memory context goes.
    if (loaded_for) win::SelectPalette(dc, old_palette, 1);
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
  }
  if (made_palette) win::DeleteObject(loaded_for);
  // The copied picture shows both flags, so the cells of placed flags are covered after the copy;
  // done before it, the covering would be overwritten.
  for (int cell : {PAL_CELL_START, PAL_CELL_STOP}) {
    if (flag_placed(cell)) {
      const win::RECT r = pal_cell_inner_rect(cell);
      win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
    }
  }
  win::EndPaint(w, &ps);
}

void track(win::HWND w, const win::RECT& region, int x, int y, int string) {
  char text[65] = {};
  str_load_resource(text, sizeof text, kTipBase, string - kTipBase);
  tt_track_region(w, region, x, y, kTipBase, string - kTipBase, text, false);
}

void hover(win::HWND w, win::WPARAM keys, int x, int y) {
  // A held mouse button or Shift hides the tip, so none shows over the palette while an icon is
  // being dragged.
  if (keys & (win::MK_LBUTTON | win::MK_RBUTTON | win::MK_MBUTTON | win::MK_SHIFT)) {
    tt_hide();
    return;
  }
  // All the chips share one tip and one region, PAL_CHIP_AREA, so moving from chip to chip stays
  // within the same tracked region. Chips begin at y = 352, below the last cell's edge at 350, so
  // a point cannot hit both.
  if (pal_chip_at(x, y) >= 0) {
    track(w, PAL_CHIP_AREA, x, y, kChipTip);
    return;
  }
  const int cell = pal_cell_at(y);
  if (cell >= 0) {
    track(w, pal_cell_rect(cell), x, y, kCellTip[cell]);
    return;
  }
  tt_mouse_moved(w, x, y);
}

void press(win::HWND w, int x, int y) {
  tt_hide();
  // Open edits are finished before anything else changes. If the display editor or the title edit
  // refuses to close, the press ends here with no drag started and no colour applied.
  if (img_current_icon() && !(g_hooks.close_editor ? g_hooks.close_editor() : img_commit_edit())) return;
  if (!map_end_title_edit(nullptr)) return;
  map_pause_for_editing();
  mark_place(win::HWND{}, MARK_PASTE, nullptr);
  const int chip = pal_chip_at(x, y);
  if (chip >= 0) {
    // A chip acts on the selection at once and starts no drag. The chip's index, 0 to 5, travels
    // in count; with nothing selected in either window the press does nothing more.
    if (map_has_selection(map_active_window()) || map_has_selection(win::GetActiveWindow())) {
      EditAction a;
      a.kind = ACT_PALETTE;
      a.count = static_cast<int16_t>(chip);
      do_action(&a);
    }
    return;
  }
  const int cell = pal_cell_at(y);
  if (cell < 0) return;
  map_deselect_all(map_active_window());
  // The flag's cell is covered as soon as it is picked up. end_drag later redraws both flag cells
  // from the marks, so a flag that was not placed appears again.
  if (cell == PAL_CELL_START || cell == PAL_CELL_STOP) draw_flag_cell(cell, true);
  pal_begin_drag(w, cell, 0);
}

// The framework cell: the framework model from the program's folder put in
// at the point through the paste mark; a missing or unreadable model gives
// a plain framework icon and, once per run, the message (for an unreadable
// one, the paste's own).
void new_framework(win::HWND map_window, win::POINT at) {
  char folder[260] = {};
  ut_program_folder(folder, sizeof folder, 1);
  const std::string path = std::string(folder) + PAL_FRAMEWORK_MODEL;
  const win::DWORD attrs = win::GetFileAttributesA(path.c_str());
  if (attrs != win::INVALID_FILE_ATTRIBUTES && !(attrs & win::FILE_ATTRIBUTE_DIRECTORY)) {
    // The paste mark tells the model action where to insert. It is cleared again below whether or
    // not the action succeeds, so a later paste does not land at this point.
    mark_place(map_window, MARK_PASTE, &at);
    EditAction a;
    a.kind = ACT_MODEL;
    a.window = map_window;
    if (const MapView* v = map_view_of_window(map_window)) a.map = v->map;
    std::snprintf(a.path, sizeof a.path, "%s", path.c_str());
    const int done = do_action(&a);
    mark_place(win::HWND{}, MARK_PASTE, nullptr);
    if (done) return;
    // A model that is there but cannot be read has had its message from
    // the paste.
    g_model_message_shown = true;
  }
  if (!g_model_message_shown) {
    g_model_message_shown = true;
    show_message(PAL_MSG_NO_MODEL, path.c_str());
  }
  IconId made = 0;
  map_drop_at_point(map_window, ND_FRAMEWORK, at, &made, false);
}

void new_icon(win::HWND map_window, int cell, win::POINT at) {
  const int16_t type = pal_type_for_cell(cell);
  if (type == ND_FRAMEWORK) {
    new_framework(map_window, at);
  } else if (type) {
    // Type 0, which a flag or sprite cell gives, makes no icon, yet the toolbar and the trace view
    // are still refreshed below.
    IconId made = 0;
    map_drop_at_point(map_window, type, at, &made, false);
  }
  tbar_mark_stale(0);
  cpanel_refresh_trace_view();
}

std::string title_of(IconId icon) {
  char t[ND_TITLE_MAX] = {};
  title_get(icon, t, sizeof t);
  return t;
}

void drop_on_map(const PalDrag& d, win::HWND target, win::POINT at, bool control) {
  if (target != map_active_window()) map_bring_to_front(target);
  if (d.cell == PAL_CELL_START || d.cell == PAL_CELL_STOP) {
    mark_place(target, d.cell == PAL_CELL_START ? MARK_START : MARK_STOP, &at);
    return;
  }
  if (d.icon && d.source_kind == WK_MAP) {
    const int16_t type = nd_icon_type(d.icon);
    // An icon of these three types that has icons attached is not moved; the map scrolls to it and
    // the drop ends.
    if ((type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK) &&
        nd_has_attached_icons(d.icon)) {
      map_scroll_to_icon(d.icon);
      return;
    }
    const MapView* v = map_view_of_window(target);
    const IconId into = v ? v->map : 0;
    // Moving an icon into its own map, or into a map somewhere beneath it, would make it its own
    // ancestor. If A contains B and A is dropped on B's map, nd_is_within(B, A) stops the move.
    if (into && (into == d.icon || nd_is_within(into, d.icon))) {
      show_message(PAL_MSG_INTO_ITSELF, title_of(d.icon).c_str(), title_of(into).c_str());
      map_scroll_to_icon(d.icon);
      return;
    }
    EditAction a;
    a.kind = ACT_MOVE;
    a.icon = d.icon;
    a.point = at;
    a.window = target;
    a.window2 = d.source;
    // The parent, child list and sibling index are read before do_action runs, because the move
    // changes them and the action has to carry the old place.
    a.old_parent = nd_parent(d.icon);
    a.place[0] = static_cast<int16_t>(nd_child_list_of(a.old_parent, d.icon));
    a.place[1] = static_cast<int16_t>(nd_sibling_index(d.icon));
    do_action(&a);
    // The target's pending painting is finished before a title edit opens over it.
    win::UpdateWindow(target);
    if (!map_title_editing()) map_title_edit_selection();
    return;
  }
  if (d.icon && d.source_kind == WK_LIBRARY) {
    EditAction a;
    a.icon = d.icon;
    a.point = at;
    a.window = target;
    a.window2 = d.source;
    // A highlighted target turns the drop into a relink of that icon to the dragged library entry.
    // Holding Control overrides the highlight, and the drop then takes one of the two other kinds
    // below.
    if (d.may_relink && d.target && !control) {
      a.kind = ACT_RELINK;
      a.icon2 = d.target;
    } else {
      a.kind = control ? 21 : 17;
    }
    do_action(&a);
    return;
  }
  // Without an icon the drag came from a palette cell, so a new one is made.
  if (!d.icon) new_icon(target, d.cell, at);
}

void drop_on_library(const PalDrag& d, win::HWND target, win::POINT at, bool control) {
  if (target != win::GetActiveWindow()) win::BringWindowToTop(target);
  EditAction a;
  a.icon = d.icon;
  a.point = at;
  if (d.icon && d.source_kind == WK_MAP) {
    map_scroll_to_icon(d.icon);
    // The window order is the reverse of drop_on_map: here window is the drag's source and window2
    // the library it was dropped on.
    a.window = d.source;
    a.window2 = target;
    if (d.may_relink && d.target && !control) {
      // Here icon is the map icon and icon2 the library entry, the opposite of ACT_RELINK in
      // drop_on_map, hence a kind of its own.
      a.kind = ACT_RELINK_SWAPPED;
      a.icon2 = d.target;
    } else {
      a.kind = control ? 20 : 16;
    }
    do_action(&a);
    return;
  }
  if (d.icon && d.source_kind == WK_LIBRARY) {
    a.kind = control ? 22 : 18;
    a.window = d.source;
    a.window2 = target;
    do_action(&a);
    return;
  }
  // A new library icon takes its sorted row, wherever it was dropped.
  if (!d.icon) {
    // Flag cells have type 0, so dropping a flag on a library makes nothing.
    if (const int16_t type = pal_type_for_cell(d.cell)) clcmd_new_library_icon(target, type);
  }
}

// Decides the drop and carries it out; the drag state is already cleared.
void decide(const PalDrag& d, win::POINT screen, bool control) {
  win::HWND under = win::WindowFromPoint(screen);
  if (!under || !own_window(under)) {
    scroll_back();
    return;
  }
  win::POINT at = screen;
  win::ScreenToClient(under, &at);
  win::RECT client{};
  win::GetClientRect(under, &client);
  // A point on the window's frame, title bar or scroll bars lies outside its client area and does
  // not count as a drop on it.
  if (!win::PtInRect(&client, at)) {
    scroll_back();
    return;
  }
  win::HWND target = for_list(under);
  // The point was measured in the list's client area; the drop functions receive the parent as
  // target, so it is measured again from the screen point in the parent's coordinates.
  if (target != under) {
    at = screen;
    win::ScreenToClient(target, &at);
  }
  if (class_is(target, QNV_MAP_CLASS)) {
    drop_on_map(d, target, at, control);
  } else if (class_is(target, QNV_CLIB_CLASS)) {
    drop_on_library(d, target, at, control);
  } else if (class_is(target, QNV_GDPAL_CLASS) && d.icon) {
    gdpal_drop_selection(target, d.icon, at);
    map_scroll_to_icon(d.icon);
  } else {
    scroll_back();
  }
}

// The selection of the icons a window shows is cleared by walking the
// selection rather than every shown icon: this runs on mouse moves over
// maps of thousands of icons.
void clear_selection_in(win::HWND window) {
  const IconId root = map_window_root(window);
  if (!root) return;
  if (wl_window_kind(window) == WK_LIBRARY) {
    map_deselect_all(window);
    return;
  }
  std::vector<IconId> selected;
  // The icons are gathered first and deselected afterwards, because deselecting changes the very
  // selection that is being walked.
  map_for_each_selected(
      window, [](IconId i, void* user) { static_cast<std::vector<IconId>*>(user)->push_back(i); }, &selected);
  for (IconId i : selected) {
    // An attached icon is judged by its parent, since that is the icon whose flowline belongs to
    // the window's root. Icons selected in other maps fail the test and keep their selection.
    const IconId k = nd_is_attached(i) ? nd_parent(i) : i;
    if (i != root && k != root && nd_flowline_owner(k) == root) map_deselect_icon(i);
  }
}

// Whatever the drop did, the place a dragged map icon was cleared from is
// drawn again (where the icon still stands there).
void end_drag(const PalDrag& d) {
  if (d.icon && d.source_kind == WK_MAP && nd_is_valid_icon(d.icon)) map_redraw_icon_area(d.source, d.icon);
  if (d.cell == PAL_CELL_START || d.cell == PAL_CELL_STOP) pal_redraw_flags();
}

}  // namespace

int pal_cell_at(int y) {
  // Points above the strip give -1, and so do those at y = 350 or lower down, where the loop finds
  // no edge. The x coordinate plays no part.
  if (y < 0) return -1;
  for (int n = 0; n < PAL_CELLS; ++n) {
    if (y < kBounds[n + 1]) return n;
  }
  return -1;
}

win::RECT pal_cell_rect(int cell) {
  if (cell < 0 || cell >= PAL_CELLS) return {};
  return {0, kBounds[cell], PAL_WIDTH, kBounds[cell + 1]};
}

win::RECT pal_cell_inner_rect(int cell) {
  win::RECT r = pal_cell_rect(cell);
  // A bottom of 0 marks the empty rectangle of an invalid cell, as the first real cell already
  // ends at 24. For cell 13 the result is {4, 301, 25, 313}.
  if (r.bottom == 0) return r;
  return {r.left + 4, r.top + 4, r.right - 4, r.bottom - 10};
}

win::RECT pal_chip_rect(int chip) {
  if (chip < 0 || chip >= PAL_CHIPS) return {};
  // Chips fill two columns row by row in 11 pixel squares. Chip 3 has column 1 and row 1, giving
  // {14, 363, 25, 374}; chip 5 ends at 385, the bottom of PAL_CHIP_AREA.
  const int x = 3 + 11 * (chip % 2), y = 352 + 11 * (chip / 2);
  return {x, y, x + 11, y + 11};
}

int pal_chip_at(int x, int y) {
  if (!g_chips) return -1;
  for (int n = 0; n < PAL_CHIPS; ++n) {
    const win::RECT r = pal_chip_rect(n);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return n;
  }
  return -1;
}

int pal_drag_cell_for_type(int type) {
  switch (type) {
    case ND_SPRITE:
      return PAL_CELL_SPRITE;
    case ND_GUIDE:
      return PAL_CELL_GUIDE;
    default:
      // The search stops before the flag cells. Their entries are 0, so a type of 0 would
      // otherwise be reported as the start flag.
      for (int n = 0; n < PAL_CELL_START; ++n) {
        if (kCellType[n] == type) return n;
      }
      return -1;
  }
}

int16_t pal_type_for_cell(int cell) {
  if (cell == PAL_CELL_GUIDE) return ND_GUIDE;
  return cell >= 0 && cell < PAL_CELLS ? kCellType[cell] : 0;
}

int pal_cell_tip(int cell) {
  return cell >= 0 && cell < PAL_CELLS ? kCellTip[cell] : 0;
}

bool pal_is_small_screen() {
  return win::GetSystemMetrics(win::SM_CYSCREEN) < kSmallScreenHeight;
}

win::HWND pal_window(int which) {
  return which == 0 || which == 1 ? g_window[which] : win::HWND{};
}

bool pal_has_chips() {
  return g_chips;
}

int pal_init() {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = pal_window_proc;
  wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
  wc.lpszClassName = QNV_PAL_CLASS;
  // A class left registered by an earlier pal_init is accepted, so the palette can be shut down
  // and made again.
  if (!win::RegisterClassA(&wc) && win::GetLastError() != win::ERROR_CLASS_ALREADY_EXISTS) return 0;
  g_drag = {};
  g_chips = pal_screen_bits() >= 4;
  const int height = g_chips ? PAL_HEIGHT_CHIPS : PAL_HEIGHT;
  win::RECT outer{};
  // The constants give the client size; the outer size includes the border, which keeps the cell
  // coordinates valid as client coordinates.
  wnd_outer_rect(kStyle, 0, 0, 0, PAL_WIDTH, height, &outer);
  const win::POINT at = wnd_point_from_work_area({4, 4}, 0);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  g_window[0] = win::CreateWindowExA(0, QNV_PAL_CLASS, "", kStyle, at.x, at.y, w, h, wnd_main_window(),
                                     win::HMENU(), win::HINSTANCE(), nullptr);
  // On a failure here or for the second window, what was made so far stays in g_window, where
  // pal_shutdown finds it.
  if (!g_window[0]) return 0;
  wl_register_window(g_window[0], WK_ICON_PALETTE, 0);
  win::SetWindowPos(g_window[0], win::HWND_BOTTOM, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  if (pal_is_small_screen()) {
    wnd_outer_rect(kStyle, 0, 0, 0, 100, 22, &outer);
    g_window[1] = win::CreateWindowExA(0, QNV_PAL_CLASS, "", kStyle, at.x, at.y + h + 8,
                                       outer.right - outer.left, outer.bottom - outer.top, wnd_main_window(),
                                       win::HMENU(), win::HINSTANCE(), nullptr);
    if (!g_window[1]) return 0;
    wl_register_window(g_window[1], WK_ICON_PALETTE, 0);
    win::SetWindowPos(g_window[1], win::HWND_BOTTOM, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  }
  return 1;
}

void pal_shutdown() {
  pal_show_palettes(false);
  for (win::HWND& w : g_window) {
    if (!w) continue;
    wl_unregister_window(w);
    win::DestroyWindow(w);
    // The loop takes the handles by reference, so this clears g_window itself and a repeated call
    // finds nothing to destroy.
    w = win::HWND{};
  }
  if (g_picture) win::DeleteObject(g_picture);
  g_picture = win::HBITMAP{};
}

void pal_show_palettes(bool show) {
  for (win::HWND w : g_window) {
    if (w) win::ShowWindow(w, show ? win::SW_SHOW : win::SW_HIDE);
  }
}

void pal_palette_changed() {
  if (g_picture) win::DeleteObject(g_picture);
  g_picture = win::HBITMAP{};
  for (win::HWND w : g_window) {
    if (w) win::InvalidateRect(w, nullptr, 0);
  }
}

void pal_repaint() {
  pal_palette_changed();
}

void pal_redraw_flags() {
  for (int cell : {PAL_CELL_START, PAL_CELL_STOP}) draw_flag_cell(cell, flag_placed(cell));
}

void pal_begin_drag(win::HWND source, int cell, IconId icon) {
  // Picking up a flag takes its mark off the map at once. Unless the drop places it again, the
  // flag counts as unplaced afterwards.
  if (cell == PAL_CELL_START) mark_set_place(MARK_START, 0, 0, 0);
  if (cell == PAL_CELL_STOP) mark_set_place(MARK_STOP, 0, 0, 0);
  g_log.push_back({cell, icon});
  g_drag = {};
  g_drag.cell = cell;
  g_drag.icon = icon;
  g_drag.source = source;
  g_drag.source_kind = wl_window_kind(source);
  if (!g_drag.source_kind && map_view_of_window(source)) g_drag.source_kind = WK_MAP;
  // The dragged icon is wiped from its map for the length of the drag; end_drag draws the place
  // again.
  if (g_drag.source_kind == WK_MAP && icon) map_clear_icon_place(source, icon);
  // Relinking needs a library entry as the source, or a map icon that already has a library link.
  // For other drags pal_track_target does nothing but hide the tip.
  g_drag.may_relink = (g_drag.source_kind == WK_MAP && icon && nd_library_link(icon) != 0) ||
                      (g_drag.source_kind == WK_LIBRARY && icon);
  win::HWND holder = g_window[pal_is_small_screen() && cell > 12 && g_window[1] ? 1 : 0];
  // Without a palette window (tests of the map alone) the source keeps the
  // capture and hands its mouse messages on.
  win::SetCapture(holder ? holder : source);
  win::HCURSOR cursor{};
  if (icon && nd_icon_type(icon) == ND_SPRITE) cursor = ix_drag_cursor(icon);
  // The cursor resource number is the cell plus one, so cell 0 loads cursor 1. This is also the
  // fallback when a sprite has no drag cursor of its own.
  if (!cursor && cell != 15)
    cursor = win::LoadCursorA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(cell + 1));
  if (cursor) win::SetCursor(cursor);
}

bool pal_dragging() {
  return g_drag.cell >= 0 && g_drag.source;
}

const PalDrag& pal_drag_state() {
  return g_drag;
}

const std::vector<PalDragRecord>& pal_drag_log() {
  return g_log;
}

void pal_cancel_drag() {
  // The drag is copied and cleared before the capture is released, so messages sent meanwhile find
  // no drag. Unlike pal_drop, nothing is decided or moved.
  const PalDrag d = g_drag;
  g_drag = {};
  if (d.cell < 0) return;
  release_capture();
  win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
  end_drag(d);
}

void pal_track_target(win::POINT screen) {
  tt_hide();
  if (!g_drag.may_relink) return;
  win::HWND under = win::WindowFromPoint(screen);
  if (!under || !own_window(under)) return;
  win::HWND target = for_list(under);
  win::POINT at = screen;
  win::ScreenToClient(target, &at);
  IconId candidate = 0;
  if (g_drag.source_kind == WK_LIBRARY && class_is(target, QNV_MAP_CLASS)) {
    const IconId i = map_icon_at_point(target, at.x, at.y);
    // A map icon without a library link cannot become a relink target.
    if (i && nd_library_link(i) != 0) candidate = i;
  } else if (g_drag.source_kind == WK_MAP && class_is(target, QNV_CLIB_CLASS)) {
    candidate = g_hooks.library_entry_at ? g_hooks.library_entry_at(target, at) : clwnd_entry_at(target, at);
  }
  // Source and target must be of the same icon type, or the highlight is dropped.
  if (candidate && nd_icon_type(candidate) != nd_icon_type(g_drag.icon)) candidate = 0;
  // While the mouse stays on the same target the selection is left alone, which saves clearing and
  // redrawing on each mouse move.
  if (candidate == g_drag.target) return;
  clear_selection_in(target);
  if (candidate) map_select_icon(candidate);
  g_drag.target = candidate;
}

void pal_drop(win::POINT screen, bool control) {
  const PalDrag d = g_drag;
  // The state is cleared and the capture released before decide runs, since decide can show
  // messages and run actions that handle further mouse input; a second release arriving then finds
  // no drag to drop.
  g_drag = {};
  win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
  release_capture();
  if (d.cell < 0 || !d.source) return;
  decide(d, screen, control);
  end_drag(d);
}

void pal_capture_lost() {
  if (g_releasing || !pal_dragging()) return;
  const PalDrag d = g_drag;
  g_drag = {};
  win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
  if (d.icon && d.source_kind == WK_MAP && nd_is_valid_icon(d.icon)) map_scroll_to_icon(d.icon);
  end_drag(d);
}

bool pal_drag_mouse(win::HWND window, uint32_t msg, int x, int y) {
  // When a palette window holds the capture its own window procedure runs the drag, and taking the
  // message here as well would handle it twice.
  if (!pal_dragging() || is_palette_window(win::GetCapture())) return false;
  if (msg == win::WM_CAPTURECHANGED || msg == win::WM_CANCELMODE) {
    pal_capture_lost();
    return true;
  }
  win::POINT p{x, y};
  win::ClientToScreen(window, &p);
  if (msg == win::WM_MOUSEMOVE) {
    if (g_drag.may_relink) pal_track_target(p);
    return true;
  }
  if (msg != win::WM_LBUTTONUP && msg != win::WM_RBUTTONUP) return false;
  // GetKeyState sets the high bit while the key is down, which makes the short result negative.
  pal_drop(p, win::GetKeyState(win::VK_CONTROL) < 0);
  tbar_mark_stale(0);
  return true;
}

PalHooks& pal_hooks() {
  return g_hooks;
}

void pal_reset() {
  g_drag = {};
  g_log.clear();
  g_model_message_shown = false;
}

win::LRESULT pal_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  win::LRESULT answer = 0;
  if (wnd_child_common_proc(w, msg, wp, lp, &answer)) return answer;
  // Under capture the mouse can be left of or above the window, so both halves are sign-extended:
  // 0xFFFF becomes -1 and not 65535.
  const int x = static_cast<int16_t>(lp & 0xFFFF), y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  switch (msg) {
    case win::WM_CREATE:
      g_drag.cell = -1;
      return 0;
    case win::WM_PAINT:
      paint(w);
      return 0;
    case win::WM_MOUSEMOVE: {
      // The highlight follows a plain left-button drag; with Shift or Control held the move goes
      // to hover and the last target stays as it was.
      const bool plain = (wp & win::MK_LBUTTON) && !(wp & (win::MK_SHIFT | win::MK_CONTROL));
      if (pal_dragging() && g_drag.may_relink && plain) {
        win::POINT p{x, y};
        win::ClientToScreen(w, &p);
        pal_track_target(p);
      } else {
        hover(w, wp, x, y);
      }
      return 0;
    }
    case win::WM_LBUTTONDOWN:
      if (open_piece_is_open()) press(w, x, y);
      return 0;
    case win::WM_LBUTTONUP: {
      tt_hide();
      if (pal_dragging()) {
        win::POINT p{x, y};
        win::ClientToScreen(w, &p);
        pal_drop(p, (wp & win::MK_CONTROL) != 0);
        tbar_mark_stale(0);
      }
      g_drag.source = win::HWND{};
      g_drag.may_relink = false;
      return 0;
    }
    case win::WM_CAPTURECHANGED:
    case win::WM_CANCELMODE:
      pal_capture_lost();
      return 0;
    // No background is erased, since paint copies over the whole client area anyway.
    case win::WM_ERASEBKGND:
    case kMsgAnswerZero:
      return 0;
    default:
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}
