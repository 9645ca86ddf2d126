// Map windows: the class, opening and closing, activation, placement
// upkeep, size limits, divider upkeep and content extents.
#include "shell/mapwin.h"

#include <algorithm>
#include <vector>

#include "fileops/pending.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "shell/cmddisp.h"
#include "shell/guideobj.h"
#include "shell/mapdraw.h"
#include "shell/mapmouse.h"
#include "shell/mapprev.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/popmenu.h"
#include "shell/symdim.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "text/fontstk.h"
#include "win/user_messages.h"

namespace {

// WS_VISIBLE is left out, so a new window stays hidden until map_open_window has recorded it,
// built its title lists and calls ShowWindow.
constexpr uint32_t kMapStyle = win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN | win::WS_CAPTION |
                               win::WS_SYSMENU | win::WS_THICKFRAME | win::WS_MINIMIZEBOX | win::WS_VSCROLL |
                               win::WS_HSCROLL;

// One entry per open map window, appended on opening and erased on closing. Pointers from entry_of
// point into the vector, so a later push_back or erase can leave them dangling; copy the fields
// needed before changing the list.
struct MapWindow {
  win::HWND window;
  IconId map;
  // False for a map of a library file. Such a window is never entered in the window list, so
  // closing must not unregister it.
  bool registered;
};
std::vector<MapWindow> g_windows;
// Set and cleared by map_activate, and also cleared when the window closes. Null means that no map
// window is active.
win::HWND g_active{};
bool g_class_registered = false;

MapWindow* entry_of(win::HWND w) {
  for (MapWindow& m : g_windows) {
    if (m.window == w) return &m;
  }
  return nullptr;
}

bool in_library(IconId icon) {
  return nd_file_is_library(nd_id_file(icon));
}

int small_icon_for(IconId icon) {
  switch (nd_icon_type(icon)) {
    case ND_MAP:
      return 30;
    case ND_FRAMEWORK:
      return 31;
    case ND_GUIDE:
      return 41;
    default:
      return 1;
  }
}

// Whether an icon is shown in a map's window: an icon of its lists or one
// attached to such an icon.
bool shown_in(IconId map, IconId icon) {
  // An attached icon is judged by the icon it hangs on. For a column of an interaction on map M, k
  // is the interaction and its flowline owner is M, so the column counts as shown in M. The map's
  // own icon never does.
  const IconId k = nd_is_attached(icon) ? nd_parent(icon) : icon;
  return k != map && nd_flowline_owner(k) == map;
}

}  // namespace

int map_init() {
  if (!g_class_registered) {
    win::WNDCLASSA wc{};
    wc.style = win::CS_VREDRAW | win::CS_HREDRAW | win::CS_DBLCLKS;
    wc.lpfnWndProc = map_window_proc;
    // Two 32-bit values, at offsets 0 and 4, hold the scroll position that map_set_scroll writes.
    // SetWindowLongA fails for an offset beyond these extra bytes.
    wc.cbWndExtra = 8;
    wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
    wc.hbrBackground = win::HBRUSH(static_cast<uint32_t>(win::COLOR_WINDOW + 1));
    wc.lpszClassName = QNV_MAP_CLASS;
    if (!win::RegisterClassA(&wc)) return 0;
    g_class_registered = true;
  }
  mark_install_file_hooks();
  wnd_hooks().read_block = nd_get_block;
  wnd_hooks().write_block = nd_put_block;
  // The lists are emptied, not the windows destroyed, so a call made while map windows are open
  // would lose track of them.
  g_windows.clear();
  g_active = {};
  map_views_clear();
  if (!map_sel_start()) return 0;
  map_make_pens();
  map_reset_metrics();
  map_adjust_metrics(fstk_font_height(1));
  return 1;
}

void map_remake_brush() {
  map_make_pens();
}

// Forgets the windows without destroying them. Windows refuses to unregister a class that still
// has windows, so they must be closed before this runs.
void map_shutdown() {
  map_free_pens();
  g_windows.clear();
  g_active = {};
  map_views_clear();
  if (g_class_registered) win::UnregisterClassA(QNV_MAP_CLASS, win::HINSTANCE());
  g_class_registered = false;
}

win::HWND map_window_of(IconId map) {
  for (const MapWindow& m : g_windows) {
    if (m.map == map) return m.window;
  }
  return {};
}

win::HWND map_active_window() {
  return g_active;
}

win::HWND map_command_window() {
  return g_active ? g_active : wl_top_map_window();
}

// Both copies of the scroll position are written together, because painting and layout read the
// view while the window keeps its own values. A window without a view gets only the window values.
void map_set_scroll(win::HWND w, int32_t x, int32_t y) {
  win::SetWindowLongA(w, 0, x);
  win::SetWindowLongA(w, 4, y);
  if (const MapView* v = map_view_of_window(w)) {
    MapView nv = *v;
    nv.scroll_x = x;
    nv.scroll_y = y;
    map_view_set(nv);
  }
}

// Opens the map's window, or returns the one already open without raising it. Returns null when
// the icon is in a locked container, when set-up fails or when the window cannot be created.
win::HWND map_open_window(IconId icon, win::HWND behind) {
  if (IconId g = gd_locked_container(icon, false)) {
    char title[ND_TITLE_MAX + 1] = {};
    title_get(g, title, sizeof title);
    show_message(MAP_MSG_LOCKED, 1, title);
    return {};
  }
  if (win::HWND open = map_window_of(icon)) return open;
  if (!g_class_registered && !map_init()) return {};
  const MapMetrics& m = g_map_metrics;
  const bool framework = nd_icon_type(icon) == ND_FRAMEWORK;
  int16_t placement[4] = {};
  win::RECT stored_rect{};
  const bool stored = wnd_read_placement(icon, MAP_TAG_PLACEMENT, &stored_rect, placement);
  win::POINT p{stored_rect.left, stored_rect.top};
  int32_t w = placement[2], h = placement[3];
  // A missing record, or one with zero in its height or its second value, counts as no placement,
  // and the default size and position are used.
  if (!stored || placement[3] == 0 || placement[1] == 0) {
    w = framework ? m.FrameworkWidth : m.MapWidth;
    h = framework ? m.FrameworkHeight : m.MapHeight;
    win::POINT at{m.MapLeft, m.MapTop};
    // With the owner's window open, the new one is offset from it by the cascade step. For an
    // owner at 40, 30 in the work area and steps of 20 and 20, the new window starts at 60, 50.
    // Otherwise the default corner is taken.
    if (win::HWND parent = map_window_of(nd_flowline_owner(icon))) {
      const win::POINT o = wnd_point_to_work_area(wnd_get_origin(parent), 0);
      at = {o.x + m.CascadeX, o.y + m.CascadeY};
    }
    p = wnd_point_from_work_area(at, 0);
  } else {
    map_client_size(icon, &w, &h);  // a size read from a file is checked there
  }
  win::RECT outer;
  // The point and size describe the client area, as map_store_placement saves them, so the frame
  // has to be added before the window is created.
  wnd_outer_rect(kMapStyle, 0, p.x, p.y, w, h, &outer);
  wnd_keep_reachable(&outer, 0);
  char title[ND_TITLE_MAX + 1] = {};
  title_get(icon, title, sizeof title);
  // Messages sent during creation reach map_window_proc before the window has its entry. entry_of
  // then finds nothing, so the move and size messages cannot overwrite the stored placement.
  win::HWND window = win::CreateWindowExA(0, QNV_MAP_CLASS, title, kMapStyle, outer.left, outer.top,
                                          outer.right - outer.left, outer.bottom - outer.top,
                                          wnd_main_window(), win::HMENU(), win::HINSTANCE(), nullptr);
  if (!window) return {};
  wnd_set_small_icon(window, small_icon_for(icon));
  const bool registered = !in_library(icon);
  // The entry and the view must exist before the steps below: the title lists find their window
  // through map_window_of, and map_set_scroll updates only a view that is already there.
  g_windows.push_back({window, icon, registered});
  map_view_set({icon, 0, 0, window});
  if (registered) wnd_register_and_raise(window, MAP_WINDOW_KIND, static_cast<intptr_t>(icon));
  if (framework) {
    // A stored divider may not fit the height the window now has, so it is clamped to the client
    // height and written back only if that changed it.
    const int32_t clamped = map_divider_clamped(icon, h);
    if (clamped != map_divider(icon)) map_set_divider(icon, clamped);
  }
  map_lists_create(icon);
  // An empty flowline gets the paste hand, so that a paste has a place.
  if (!map_list_head(icon, map_first_list(icon))) mark_set_place(MARK_PASTE, icon, map_first_list(icon), 1);
  if (registered && behind) wnd_place_behind(window, behind);
  win::ShowWindow(window, win::SW_SHOW);
  // Saved even if the size and place were defaults, so the next opening finds them stored.
  map_store_placement(window);
  map_set_scroll(window, 0, 0);
  return window;
}

// Opens the windows of the maps around the icon, not the icon's own. False if any of them could
// not be opened.
bool map_open_chain(IconId icon, win::HWND behind) {
  std::vector<IconId> chain;
  for (IconId owner = nd_flowline_owner(icon); owner; owner = nd_flowline_owner(owner))
    chain.push_back(owner);
  bool all = true;
  // The chain was gathered from the nearest owner outward and is opened in reverse, so each window
  // can cascade from its owner's. For an icon in C, within B, within A, the order is A, B, C. The
  // call stands before the && so that one failure does not stop the rest.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) all = map_open_window(*it, behind) && all;
  return all;
}

// Takes the window out of all shared state. Does nothing for a window without an entry, so a
// repeated call is harmless.
void map_close_window(win::HWND window) {
  MapWindow* e = entry_of(window);
  if (!e) return;
  const IconId map = e->map;
  // The title edit and a mouse press under way both refer to this window, so they end while it
  // still exists.
  map_title_drop_in(window);
  if (map_press().window == window) map_mouse_reset();
  const bool registered = e->registered;
  // The entry goes before DestroyWindow, so messages sent during destruction no longer find a map
  // and cannot store a placement. This also ends the use of e, hence the copies of map and
  // registered above.
  std::erase_if(g_windows, [window](const MapWindow& m) { return m.window == window; });
  map_view_remove(map);
  if (registered) wl_unregister_window(window);
  win::DestroyWindow(window);
  // Walks the map's icons to forget their list boxes, so the icons must still be readable here.
  map_lists_free(map);
  if (g_active == window) g_active = {};
}

void map_close_windows_within(IconId map) {
  // The maps are collected first because map_close_window erases from g_windows, which would break
  // a loop running over it.
  std::vector<IconId> maps;
  for (const MapWindow& m : g_windows) {
    if (m.map == map || nd_is_within(m.map, map)) maps.push_back(m.map);
  }
  for (IconId m : maps) map_close_window(map_window_of(m));
}

void map_close_windows_outside(IconId map) {
  std::vector<IconId> maps;
  for (const MapWindow& m : g_windows) {
    // Windows of maps that hold the given map stay open. With A holding B and D, and B holding C,
    // a call for C keeps A and B and closes D. Closing runs from the last opened to the first.
    if (!nd_is_within(map, m.map)) maps.push_back(m.map);
  }
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) map_close_window(map_window_of(*it));
}

void map_reset_for_close() {
  // The windows go without a close message: a preview of the piece's icons
  // ends first, its record released while the file is still open.
  map_end_preview();
  while (!g_windows.empty()) map_close_window(g_windows.back().window);
  map_sel_clear_all();
  mark_reset();
}

void map_close_request(win::HWND window) {
  MapWindow* e = entry_of(window);
  if (!e) return;
  // A map without a parent is the top of the piece, so closing its window closes the piece. Any
  // other map takes the windows of the maps within it along.
  if (!nd_parent(e->map)) {
    cl_close_piece(0);
    return;
  }
  map_close_windows_within(e->map);
}

// Makes the window current and trims the file's selection to what this window shows. Reached
// through MAP_MSG_ACTIVATE.
void map_activate(win::HWND window, bool active) {
  win::UpdateWindow(window);
  if (!active) {
    // Cleared only if this window is still the active one. When another was activated first, the
    // late message must not undo that.
    if (g_active == window) g_active = {};
    return;
  }
  MapWindow* e = entry_of(window);
  if (!e) return;
  const int file = nd_id_file(e->map);
  if (KeySet set = map_selection_set(file)) {
    // The ids are copied out first, because deselecting an icon changes the set being read.
    std::vector<IconId> selected;
    for (int n = 1; n <= set_entry_count(set); ++n)
      selected.push_back(nd_make_id(file, static_cast<uint16_t>(set16_get(set, n))));
    for (IconId i : selected) {
      if (shown_in(e->map, i)) continue;
      map_set_icon_selected(i, false);
      map_redraw_icon_symbol(win::HWND(), i);
    }
  }
  map_set_selection_library(0);
  // The map's own icon becomes selected. The loop above deselects it if it was in the set, as
  // shown_in is false for the map itself, so it is set after the loop.
  map_set_icon_selected(e->map, true);
  map_redraw_icon_symbol(win::HWND(), e->map);
  g_active = window;
}

// Needs the window's entry in g_windows and returns false without one. Containers that already
// have a box are passed over, so it can be called again after icons were added.
bool map_lists_create(IconId map) {
  win::HWND window = map_window_of(map);
  if (!window) return false;
  bool added = false;
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    for (IconId i = map_list_head(map, list); i; i = nd_next_sibling(i)) {
      if (map_is_container(i) && !map_title_list_box(i)) {
        map_list_add(window, i);
        added = true;
      }
    }
  }
  return added;
}

void map_lists_free(IconId map) {
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    for (IconId i = map_list_head(map, list); i; i = nd_next_sibling(i)) map_list_remove(i);
  }
}

void map_list_add(win::HWND window, IconId container) {
  if (!window || !map_is_container(container) || map_title_list_box(container)) return;
  // A first row set before the window opened is kept.
  const int top = map_attached_top(container);
  map_set_title_list_box(
      container, slb_create(window, 0, 0, 0, 0, map_title_list_rows, static_cast<intptr_t>(container)));
  map_set_attached_top(container, top);
}

void map_list_scroll_click(IconId container, int x, int y) {
  ScrollingListBox box = map_title_list_box(container);
  if (!box) return;
  const int row = slb_mouse(box, x, y);
  // An unchanged first row needs neither storing nor a redraw.
  if (row == map_attached_top(container)) return;
  map_set_attached_top(container, row);
  map_redraw_icon_symbol(win::HWND(), container);
}

void map_list_remove(IconId container) {
  map_forget_attached(container);
}

void map_bring_to_front(win::HWND window) {
  if (entry_of(window)) win::BringWindowToTop(window);
}

// Saves the client area's origin and size, the same form map_open_window reads. Called on each
// move and size message and once at opening.
void map_store_placement(win::HWND window) {
  MapWindow* e = entry_of(window);
  if (!e) return;
  const win::POINT o = wnd_get_origin(window);
  const win::SIZE s = wnd_get_client_size(window);
  wnd_write_placement(e->map, MAP_TAG_PLACEMENT, o.x, o.y, s.cx, s.cy);
}

void map_min_track_size(win::HWND window, win::POINT* min) {
  // May be null: Windows asks for the size limits while the window is still being created. The
  // limits of a plain map then apply.
  MapWindow* e = entry_of(window);
  win::RECT frame{};
  wnd_get_frame_sizes(window, &frame);
  const bool framework = e && nd_icon_type(e->map) == ND_FRAMEWORK;
  // The client area keeps at least 100 across and 20 down, or 40 down for a framework, on top of
  // the frame. With side frames of 4 each, the minimum width is 108. A larger system minimum is
  // kept.
  min->x = std::max<int32_t>({min->x, 100, frame.left + frame.right + 100});
  min->y = std::max<int32_t>({min->y, 40, frame.top + frame.bottom + (framework ? 40 : 20)});
}

// Keeps at least 20 below a framework's divider. If the room suffices, the divider stays and only
// the part from just above it is redrawn.
void map_sized(win::HWND window, int, int h) {
  MapWindow* e = entry_of(window);
  if (!e || nd_icon_type(e->map) != ND_FRAMEWORK) return;
  const int32_t d = map_divider(e->map);
  win::RECT r;
  win::GetClientRect(window, &r);
  if (h - d >= 20) {
    r.top = d - 3;
    win::InvalidateRect(window, &r, true);
    return;
  }
  // At height 200 a divider at 190 leaves 10, so it moves to 180. At 40 or less it stops at 20 and
  // does not go higher.
  map_set_divider(e->map, h > 40 ? h - 20 : 20);
  win::InvalidateRect(window, &r, true);
}

// Height of the whole flowline regardless of scrolling, with room for a horizontal scroll bar.
// Zero for a framework or an empty map. It may also scroll the window and invalidate it, so it is
// not a plain query.
int32_t map_content_height(win::HWND window) {
  const MapView* v = map_view_of_window(window);
  if (!v) return 0;
  IconId last = nd_last_child(v->map);
  if (nd_icon_type(v->map) == ND_FRAMEWORK) last = 0;
  if (!last) return 0;
  int32_t h = win::GetSystemMetrics(win::SM_CYHSCROLL);
  // Below a container with attached icons, the first of those marks the bottom, with 10 more
  // added.
  if (map_is_container(last) && nd_first_child(last)) {
    h += 10;
    last = nd_first_child(last);
  }
  const int s = map_icon_symbol(last);
  h += map_icon_y(last) + sym_height(s) - sym_hotspot_y(s) - v->scroll_y;
  const win::SIZE client = wnd_get_client_size(window);
  // Content that ends above the window's lower edge is pulled down. With height 500, scroll -300
  // and client height 250, the end lies at 200, so the scroll becomes -250 and the end meets the
  // edge.
  if (v->scroll_y + h < client.cy && v->scroll_y != 0) {
    map_set_scroll(window, v->scroll_x, std::min(0, client.cy - h));
    win::InvalidateRect(window, nullptr, true);
  }
  return h;
}

// Width of the widest entry on the main flowline, measured without the scroll offset. Like the
// height, it may scroll and invalidate the window.
int32_t map_content_width(win::HWND window) {
  const MapView* v = map_view_of_window(window);
  if (!v) return 0;
  int32_t width = 0;
  for (IconId i = nd_first_child_in(v->map, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
    int32_t right = 0;
    if (map_is_container(i) && nd_first_child(i)) {
      win::RECT list;
      map_title_list_rect(i, &list);
      if (map_has_scrolling_list(i)) {
        right = list.left + std::max<int32_t>(list.right - list.left, 100);
      } else {
        int32_t widest = 0;
        for (IconId a = nd_first_child(i); a; a = nd_next_sibling(a))
          widest = std::max(widest, map_title_width(a));
        right = list.left + widest + 20;
      }
    } else {
      win::RECT t;
      map_title_rect(i, &t);
      right = t.right + win::GetSystemMetrics(win::SM_CXVSCROLL) + 8;
    }
    // Positions include the scroll offset, so it is taken off again: a right edge at 250 with
    // scroll -50 gives 300.
    width = std::max(width, right - v->scroll_x);
  }
  const win::SIZE client = wnd_get_client_size(window);
  // Once everything fits across, the horizontal scroll returns to 0 and the vertical one is kept.
  if (width < client.cx && v->scroll_x != 0) {
    map_set_scroll(window, 0, v->scroll_y);
    win::InvalidateRect(window, nullptr, true);
  }
  return width;
}

std::vector<std::pair<win::HWND, IconId>> map_open_windows() {
  std::vector<std::pair<win::HWND, IconId>> out;
  for (const MapWindow& m : g_windows) out.emplace_back(m.window, m.map);
  return out;
}

void map_refresh_all_windows() {
  for (const MapWindow& m : g_windows) {
    map_set_scroll(m.window, 0, 0);
    win::InvalidateRect(m.window, nullptr, true);
  }
}

bool map_has_icons(IconId map) {
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    if (map_list_head(map, list)) return true;
  }
  return false;
}

bool map_context_command(win::HWND w, int id) {
  if (id == POPMENU_PREVIEW) {
    if (IconId icon = map_single_selection(w)) {
      if (map_preview_icon(w, icon)) win::SetFocus(w);
    }
    // The command counts as handled even without a single selected icon, so it does not go on to
    // the default procedure.
    return true;
  }
  if (id == POPMENU_SCROLLBARS) {
    const IconId map = map_window_root(w);
    if (!map) return true;
    // The switch belongs to the whole piece and is kept on icon number 1 of the map's file. Zero
    // becomes 1 and any other value becomes 0.
    const IconId root = nd_make_id(nd_id_file(map), 1);
    nd_set_attr(root, POPMENU_ATTR_SCROLLBARS, nd_get_attr(root, POPMENU_ATTR_SCROLLBARS) == 0 ? 1 : 0);
    return true;
  }
  if (const int command = popmenu_command(id)) {
    cmd_dispatch(command);
    return true;
  }
  return false;
}

win::LRESULT map_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  // A showing preview sees every message first.
  if (map_preview_filter(w, msg, wp, lp)) return 0;
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps;
      win::HDC dc = win::BeginPaint(w, &ps);
      map_paint(w, dc, ps.rcPaint);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_ERASEBKGND:
      // Reports the background as erased, so Windows does not clear with the class brush and
      // map_paint has to cover the area itself.
      return 1;
    case win::WM_MOVE:
      map_store_placement(w);
      return 0;
    case win::WM_SIZE:
      map_store_placement(w);
      // Windows packs the client width in the low word and the height in the high word.
      map_sized(w, static_cast<int>(lp & 0xFFFF), static_cast<int>((lp >> 16) & 0xFFFF));
      if (map_title_state().window == w) map_resize_title_edit();
      return 0;
    case win::WM_CLOSE:
      // If the title edit cannot end, the close is dropped. The message never reaches the default
      // procedure, which would destroy the window without map_close_window's upkeep.
      if (!map_end_title_edit(nullptr)) return 0;
      map_close_request(w);
      return 0;
    case win::WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<win::MINMAXINFO*>(lp);
      map_min_track_size(w, &info->ptMinTrackSize);
      return 0;
    }
    case MAP_MSG_ACTIVATE:
      map_activate(w, wp != 0);
      return 0;
    case win::WM_COMMAND:
      if (map_context_command(w, static_cast<int>(wp & 0xFFFF))) return 0;
      return win::DefWindowProcA(w, msg, wp, lp);
    default:
      if (map_mouse_message(w, msg, wp, lp)) return 0;
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}
