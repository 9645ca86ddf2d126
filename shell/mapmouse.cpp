// Presses, moves, releases and keys of map windows.
#include "shell/mapmouse.h"

#include <algorithm>

#include "fileops/clwin.h"
#include "frame/str.h"
#include "shell/cmdact.h"
#include "shell/mapdraw.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maprtype.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/marq.h"
#include "shell/palette.h"
#include "shell/pending.h"
#include "shell/pending_mouse.h"
#include "shell/popmenu.h"
#include "shell/tbar.h"
#include "shell/tooltip.h"
#include "shell/wind_a.h"
#include "store/ndgroup.h"
#include "win/user_messages.h"

namespace {

int g_state = MAP_DRAG_IDLE;
MapPress g_press;
// Set while this module gives the capture back itself, so the capture
// notice it causes is not taken for a lost press.
bool g_releasing = false;
// The animated marquee of a drag over the background.
Marquee* g_marquee = nullptr;

void end_marquee() {
  marq_destroy_animated(g_marquee);
  g_marquee = nullptr;
}

constexpr int kTipBase = 8064;
constexpr int kWindowCalcEditor = 107;
constexpr int kWindowCalcProperties = 201;

struct PaletteTool {
  int16_t type;
  int tool;
  int tip;
};
constexpr PaletteTool kTools[] = {
    {ND_DISPLAY, 0, 19}, {2, 1, 20},   {3, 2, 21},   {7, 3, 22},   {13, 4, 23},
    {12, 5, 24},         {5, 6, 25},   {4, 7, 26},   {8, 8, 27},   {6, 9, 28},
    {9, 10, 29},         {10, 11, 30}, {11, 12, 31}, {14, 17, 35}, {ND_GUIDE, 18, 36},
};
constexpr int kToolStartFlag = 13, kToolStopFlag = 14;

const PaletteTool* tool_of(int16_t type) {
  for (const PaletteTool& t : kTools) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

void capture(win::HWND w) {
  win::SetCapture(w);
}

void release_capture() {
  g_releasing = true;
  if (win::GetCapture()) win::ReleaseCapture();
  g_releasing = false;
}

void toggle(IconId icon) {
  if (map_icon_selected(icon)) {
    map_deselect_icon(icon);
  } else {
    map_select_icon(icon);
  }
}

void record_press(const MapMouse& m, IconId icon) {
  g_press = {};
  g_press.window = m.window;
  g_press.x = m.x;
  g_press.y = m.y;
  g_press.shift = m.shift;
  g_press.right = m.right;
  g_press.icon = icon;
}

int distance2(const MapMouse& m) {
  const int dx = m.x - g_press.x, dy = m.y - g_press.y;
  return dx * dx + dy * dy;
}

IconId window_map(win::HWND w) {
  const MapView* v = map_view_of_window(w);
  return v ? v->map : 0;
}

void draw_divider_figure(win::HWND w) {
  const IconId map = window_map(w);
  if (!map) return;
  win::HDC dc = win::GetDC(w);
  if (!dc) return;
  win::RECT exit_pane;
  map_pane_rect(map, ND_LIST_EXIT, &exit_pane);
  map_draw_divider(dc, exit_pane, true);
  win::ReleaseDC(w, dc);
}

bool meets(const win::RECT& a, const win::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Toggles every shown icon whose symbol meets the rect: the flowline icons
// of each list and the attached icons shown in each container's columns.
void toggle_in_rect(win::HWND w, const win::RECT& r) {
  const IconId map = window_map(w);
  if (!map) return;
  for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
    for (IconId i = map_list_head(map, list); i; i = nd_next_sibling(i)) {
      win::RECT s;
      map_symbol_rect(i, &s);
      if (meets(s, r)) toggle(i);
      if (!map_is_container(i)) continue;
      for (IconId a = nd_first_child_in(i, ND_LIST_MAIN); a; a = nd_next_sibling(a)) {
        if (!map_attached_column(a)) continue;
        map_symbol_rect(a, &s);
        if (meets(s, r)) toggle(a);
      }
    }
  }
}

void open_and_edit(IconId icon, const MapMouse& m, bool branch) {
  g_press.open_ctrl = m.ctrl;
  map_open_icon(icon, m.alt, branch, m.ctrl, m.shift);
  g_press.open_ctrl = false;
  if (!branch && nd_is_valid_icon(icon) && !map_icon_selected(icon)) map_select_icon(icon);
  map_title_edit_selection();
}

void press_background(const MapMouse& m) {
  if (!m.shift) map_deselect_all(map_active_window());
  record_press(m, 0);
  capture(m.window);
  g_state = MAP_DRAG_BACKGROUND;
}

// The cyclic flowline order of the list holding an icon: each icon, then
// the attached icons of a container.
std::vector<IconId> step_order(IconId icon) {
  const IconId member = nd_is_attached(icon) ? nd_parent(icon) : icon;
  const IconId parent = nd_parent(member);
  std::vector<IconId> order;
  if (!parent) return order;
  const int list = nd_child_list_of(parent, member);
  for (IconId i = nd_first_child_in(parent, list); i; i = nd_next_sibling(i)) {
    order.push_back(i);
    if (!map_is_container(i)) continue;
    for (IconId a = nd_first_child_in(i, ND_LIST_MAIN); a; a = nd_next_sibling(a)) order.push_back(a);
  }
  return order;
}

}  // namespace

int map_drag_state() {
  return g_state;
}

const MapPress& map_press() {
  return g_press;
}

const Marquee* map_marquee() {
  return g_marquee;
}

void map_mouse_reset() {
  end_marquee();
  g_state = MAP_DRAG_IDLE;
  g_press = {};
}

void map_mouse_record(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, MapMouse* out) {
  *out = {};
  out->window = w;
  out->x = static_cast<int16_t>(lp & 0xFFFF);
  out->y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  out->double_click = msg == win::WM_LBUTTONDBLCLK || msg == win::WM_RBUTTONDBLCLK;
  out->shift = (wp & win::MK_SHIFT) != 0;
  out->ctrl = (wp & win::MK_CONTROL) != 0;
  out->alt = win::GetKeyState(win::VK_MENU) < 0;
  const bool right_message =
      msg == win::WM_RBUTTONDOWN || msg == win::WM_RBUTTONUP || msg == win::WM_RBUTTONDBLCLK;
  out->right = right_message || (wp & win::MK_RBUTTON) != 0;
  out->any_down = (wp & (win::MK_LBUTTON | win::MK_RBUTTON | win::MK_MBUTTON)) != 0;
}

void map_hide_tooltip() {
  tt_hide();
}

void map_mouse_down(const MapMouse& m) {
  map_hide_tooltip();
  if (g_state != MAP_DRAG_IDLE) return;
  win::HWND w = m.window;
  if (w != map_active_window()) map_bring_to_front(w);
  MapHit hit;
  map_hit_test(w, m.x, m.y, &hit);
  bool shown = false;
  if (!map_end_title_edit(nullptr, &shown)) return;
  if (shown && !m.double_click) return;

  if (m.right) {
    if (!m.shift) map_deselect_all(w);
    record_press(m, hit.region == MAP_HIT_SYMBOL ? hit.icon : 0);
    if (hit.region == MAP_HIT_SYMBOL) {
      toggle(hit.icon);
      capture(w);
      g_state = MAP_DRAG_ICON;
    } else {
      g_state = MAP_DRAG_IDLE;
    }
    return;
  }

  switch (hit.region) {
    case MAP_HIT_SYMBOL: {
      if (m.double_click) {
        IconId icon = hit.icon;
        if (m.alt && g_press.icon && g_press.window == w && nd_is_valid_icon(g_press.icon)) {
          icon = g_press.icon;
          release_capture();
          g_state = MAP_DRAG_IDLE;
        }
        open_and_edit(icon, m, false);
        return;
      }
      if (!m.shift) map_deselect_all(w);
      toggle(hit.icon);
      record_press(m, hit.icon);
      capture(w);
      g_state = MAP_DRAG_ICON;
      return;
    }
    case MAP_HIT_TITLE:
      if (map_single_selection(map_active_window()) != hit.icon) {
        map_deselect_all(w);
        map_select_icon(hit.icon);
      }
      map_begin_title_edit(hit.icon);
      return;
    case MAP_HIT_LIST_BAR: {
      const int before = map_attached_top(hit.icon);
      map_list_scroll_click(hit.icon, m.x, m.y);
      if (map_attached_top(hit.icon) != before) map_redraw_branches(hit.icon);
      map_title_edit_selection();
      return;
    }
    case MAP_HIT_STATUS:
      if (m.ctrl) map_cycle_status(hit.icon);
      map_deselect_all(w);
      return;
    case MAP_HIT_BRANCH:
      if (m.double_click) {
        open_and_edit(hit.icon, m, true);
      } else {
        map_deselect_all(w);
      }
      return;
    case MAP_HIT_START:
    case MAP_HIT_STOP: {
      const bool start = hit.region == MAP_HIT_START;
      mark_set_place(start ? MARK_START : MARK_STOP, 0, 0, 0);
      win::UpdateWindow(w);
      pal_begin_drag(w, start ? kToolStartFlag : kToolStopFlag, 0);
      map_deselect_all(w);
      return;
    }
    case MAP_HIT_MARKER:
      if (m.ctrl) map_cycle_branch(hit.icon);
      map_deselect_all(w);
      return;
    case MAP_HIT_DIVIDER:
      record_press(m, 0);
      g_press.divider = map_divider(window_map(w));
      capture(w);
      g_state = MAP_DRAG_DIVIDER;
      return;
    case MAP_HIT_CALC:
      if (m.double_click) {
        win::POINT at{};
        map_icon_screen_point(w, hit.icon, &at);
        wind_open(m.alt || m.ctrl ? kWindowCalcProperties : kWindowCalcEditor, hit.icon, &at);
        map_title_edit_selection();
        return;
      }
      press_background(m);
      return;
    default:
      press_background(m);
      return;
  }
}

void map_mouse_move(const MapMouse& m) {
  switch (g_state) {
    case MAP_DRAG_IDLE: {
      if (m.any_down) {
        map_hide_tooltip();
        return;
      }
      MapHit hit;
      map_hit_test(m.window, m.x, m.y, &hit);
      const PaletteTool* t = hit.region == MAP_HIT_SYMBOL ? tool_of(nd_icon_type(hit.icon)) : nullptr;
      if (!t) {
        tt_mouse_moved(m.window, m.x, m.y);
        return;
      }
      char text[65] = {};
      if (t->type != ND_SPRITE || !sprite_display_name(hit.icon, text, sizeof text) || !text[0])
        str_load_resource(text, sizeof text, kTipBase, t->tip);
      tt_track_region(m.window, hit.rect, m.x, m.y, 0, 0, text, false);
      return;
    }
    case MAP_DRAG_MARQUEE:
      marq_resize_animated(g_marquee, m.x - 1, m.y - 1);
      return;
    case MAP_DRAG_ICON:
      if (distance2(m) < MAP_DRAG_THRESHOLD) return;
      release_capture();
      g_state = MAP_DRAG_IDLE;
      if (!g_press.right) {
        const PaletteTool* t = tool_of(nd_icon_type(g_press.icon));
        pal_begin_drag(m.window, t ? t->tool : 0, g_press.icon);
      }
      return;
    case MAP_DRAG_BACKGROUND:
      if (distance2(m) < MAP_DRAG_THRESHOLD) return;
      win::UpdateWindow(m.window);
      g_marquee = marq_create_animated(m.window, g_press.x, g_press.y, m.x - 1, m.y - 1);
      g_state = MAP_DRAG_MARQUEE;
      return;
    case MAP_DRAG_DIVIDER: {
      const IconId map = window_map(m.window);
      if (!map) return;
      win::RECT client{};
      win::GetClientRect(m.window, &client);
      const int32_t old = map_divider(map);
      const int32_t now =
          std::max<int32_t>(std::min<int32_t>(old + (m.y - g_press.y), client.bottom - 20), 20);
      if (now == old) return;
      draw_divider_figure(m.window);
      map_set_divider(map, now);
      draw_divider_figure(m.window);
      g_press.x = m.x;
      g_press.y = m.y;
      return;
    }
    default:
      return;
  }
}

void map_mouse_up(const MapMouse& m) {
  map_hide_tooltip();
  if (g_state == MAP_DRAG_ICON && m.right) {
    if (m.ctrl) {
      if (map_preview_icon(g_press.window, g_press.icon)) {
        g_state = MAP_DRAG_IDLE;
        release_capture();
        // Any click, in this window or not, ends the preview.
        map_preview_capture();
        win::SetFocus(g_press.window);
        return;
      }
    } else {
      g_state = MAP_DRAG_IDLE;
      release_capture();
      if (popmenu_show({m.window, {m.x, m.y}, POPMENU_ICON, g_press.icon})) return;
    }
  }
  if (m.right) {
    g_state = MAP_DRAG_IDLE;
    release_capture();
    if (popmenu_show({m.window, {m.x, m.y}, POPMENU_BACKGROUND, 0})) return;
  }
  release_capture();
  switch (g_state) {
    case MAP_DRAG_MARQUEE: {
      end_marquee();
      const win::RECT r{std::min(g_press.x, m.x), std::min(g_press.y, m.y), std::max(g_press.x, m.x) + 1,
                        std::max(g_press.y, m.y) + 1};
      toggle_in_rect(m.window, r);
      break;
    }
    case MAP_DRAG_BACKGROUND:
      if (!g_press.shift) {
        const win::POINT p{g_press.x, g_press.y};
        mark_place(g_press.window, MARK_PASTE, &p);
      }
      break;
    case MAP_DRAG_DIVIDER:
      win::InvalidateRect(m.window, nullptr, 1);
      break;
    default:
      break;
  }
  g_state = MAP_DRAG_IDLE;
  map_title_edit_selection();
}

void map_mouse_capture_lost(win::HWND window) {
  if (g_releasing || g_state == MAP_DRAG_IDLE || window != g_press.window) return;
  switch (g_state) {
    case MAP_DRAG_MARQUEE:
      end_marquee();
      break;
    case MAP_DRAG_DIVIDER:
      if (const IconId map = window_map(window)) {
        draw_divider_figure(window);
        map_set_divider(map, g_press.divider);
        win::InvalidateRect(window, nullptr, 1);
      }
      break;
    default:
      break;
  }
  g_state = MAP_DRAG_IDLE;
}

void map_key(win::HWND w, uint32_t key) {
  const TitleEditState& t = map_title_state();
  if (key == 8 || key == MAP_KEY_DELETE) {
    if (t.editing && win::GetFocus() == t.edit) return;
    if (!map_end_title_edit(nullptr)) return;
    if (map_has_selection(map_active_window())) {
      EditAction a;
      a.kind = ACT_CLEAR;
      a.window = map_active_window();
      cmd_do_action(&a);
    }
    return;
  }
  if (key == 9 || key == 13) {
    if (t.editing && t.window != w) return;
    map_title_step(win::GetKeyState(win::VK_SHIFT) >= 0);
  }
}

IconId map_title_step_from(IconId icon, bool forward) {
  const std::vector<IconId> order = step_order(icon);
  const auto it = std::find(order.begin(), order.end(), icon);
  if (it == order.end()) return icon;
  const size_t n = order.size(), at = static_cast<size_t>(it - order.begin());
  return order[forward ? (at + 1) % n : (at + n - 1) % n];
}

void map_title_step(bool forward) {
  const IconId start = map_single_selection(map_active_window());
  if (!start) return;
  map_edit_title_of(map_title_step_from(start, forward));
  tbar_refresh_if_stale();
}

void map_edit_title_of(IconId icon) {
  if (!icon || !nd_is_valid_icon(icon)) return;
  map_deselect_all(map_active_window());
  if (!map_end_title_edit(nullptr)) return;
  if (nd_is_attached(icon)) map_scroll_list_to_icon(map_window_of(nd_flowline_owner(nd_parent(icon))), icon);
  if (nd_is_within(icon, nd_make_id(nd_id_file(icon), 2))) {
    cl_begin_title_edit(map_window_of_icon(icon), icon, CLWND_FIELD_TITLE);
    return;
  }
  map_select_icon(icon);
  map_begin_title_edit(icon);
}

bool map_mouse_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  MapMouse m;
  switch (msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONDBLCLK:
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP:
      map_mouse_record(w, msg, wp, lp, &m);
      if (pal_drag_mouse(w, msg, m.x, m.y)) return true;
      if (msg == win::WM_MOUSEMOVE) {
        map_mouse_move(m);
      } else if (msg == win::WM_LBUTTONUP || msg == win::WM_RBUTTONUP) {
        map_mouse_up(m);
      } else {
        map_mouse_down(m);
      }
      return true;
    case win::WM_CAPTURECHANGED:
    case win::WM_CANCELMODE:
      if (!g_releasing) pal_drag_mouse(w, msg, 0, 0);
      map_mouse_capture_lost(w);
      return msg == win::WM_CAPTURECHANGED;
    case win::WM_CHAR:
      map_key(w, static_cast<uint32_t>(wp));
      return true;
    case win::WM_KEYDOWN:
      if (wp != win::VK_DELETE) return false;
      map_key(w, MAP_KEY_DELETE);
      return true;
    default:
      return false;
  }
}
