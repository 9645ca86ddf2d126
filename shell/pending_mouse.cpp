// Placeholders of the services the map mouse and keys call.
#include "shell/pending_mouse.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/pending_marks.h"
#include "win/gdi.h"
#include "win/user_messages.h"

namespace {

std::vector<PalDragRecord> g_drags;
std::vector<std::string> g_popups;
std::string g_tip;
int g_previews = 0;

struct PalDrag {
  bool on = false;
  win::HWND window{};
  int tool = 0;
  IconId icon = 0;
} g_drag;

struct Marquee {
  bool shown = false;
  win::HWND window{};
  win::RECT r{};
} g_marquee;

void invert_frame(win::HWND w, const win::RECT& r) {
  win::HDC dc = win::GetDC(w);
  if (!dc) return;
  win::RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right) + 1,
              std::max(r.top, r.bottom) + 1};
  win::DrawFocusRect(dc, &n);
  win::ReleaseDC(w, dc);
}

}  // namespace

void pal_begin_drag(win::HWND window, int tool, IconId icon) {
  g_drags.push_back({tool, icon});
  g_drag = {true, window, tool, icon};
  win::SetCapture(window);
}
bool pal_dragging() {
  return g_drag.on;
}
void pal_cancel_drag() {
  g_drag = {};
}
const std::vector<PalDragRecord>& pal_drag_log() {
  return g_drags;
}

bool pal_drag_mouse(win::HWND window, uint32_t msg, int x, int y) {
  if (!g_drag.on) return false;
  if (msg == win::WM_CAPTURECHANGED || msg == win::WM_CANCELMODE) {
    g_drag = {};
    return true;
  }
  if (msg != win::WM_LBUTTONUP && msg != win::WM_RBUTTONUP) return msg == win::WM_MOUSEMOVE;
  const PalDrag d = g_drag;
  g_drag = {};
  win::ReleaseCapture();
  win::POINT p{x, y};
  win::ClientToScreen(window, &p);
  win::HWND target = win::WindowFromPoint(p);
  const MapView* v = map_view_of_window(target);
  if (!v) return true;
  const IconId source = d.icon                         ? d.icon
                        : map_view_of_window(d.window) ? map_view_of_window(d.window)->map
                                                       : 0;
  if (!source || nd_id_file(source) != nd_id_file(v->map)) return true;
  win::ScreenToClient(target, &p);
  if (d.tool == 13 || d.tool == 14) {
    mark_place(target, d.tool == 13 ? MARK_START : MARK_STOP, &p);
    return true;
  }
  EditAction a;
  a.kind = ACT_MOVE;
  a.window = target;
  a.icon = d.icon;
  a.point = p;
  cmd_do_action(&a);
  return true;
}

bool map_preview_icon(win::HWND, IconId) {
  ++g_previews;
  return false;
}
int map_preview_count() {
  return g_previews;
}

bool map_popup_menu(win::HWND, const char* name, IconId, int, int) {
  g_popups.emplace_back(name ? name : "");
  return true;
}
const std::vector<std::string>& map_popup_log() {
  return g_popups;
}

void tt_track_region(win::HWND, const win::RECT&, const char* text) {
  g_tip = text ? text : "";
}
void tt_mouse_moved(win::HWND, int, int) {
  g_tip.clear();
}
const std::string& tooltip_armed_text() {
  return g_tip;
}
namespace {
int g_relay_open = 0, g_relays = 0;
}  // namespace
void tt_relay_begin(win::HWND, int, int, int, int) {
  ++g_relay_open;
}
void tt_relay_end() {
  --g_relay_open;
  ++g_relays;
}
int tt_relay_open() {
  return g_relay_open;
}
int tt_relay_count() {
  return g_relays;
}
int sprite_display_name(IconId, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

void marquee_begin(win::HWND window, int x0, int y0, int x1, int y1) {
  if (g_marquee.shown) marquee_end();
  g_marquee = {true, window, {x0, y0, x1, y1}};
  invert_frame(window, g_marquee.r);
}
void marquee_move(int x, int y) {
  if (!g_marquee.shown) return;
  invert_frame(g_marquee.window, g_marquee.r);
  g_marquee.r.right = x;
  g_marquee.r.bottom = y;
  invert_frame(g_marquee.window, g_marquee.r);
}
void marquee_end() {
  if (!g_marquee.shown) return;
  invert_frame(g_marquee.window, g_marquee.r);
  g_marquee = {};
}
bool marquee_shown() {
  return g_marquee.shown;
}

bool lib_title_editing() {
  return false;
}
void lib_begin_title_edit(IconId) {}

void map_mouse_placeholders_reset() {
  g_drags.clear();
  g_popups.clear();
  g_tip.clear();
  g_previews = 0;
  g_drag = {};
  g_marquee = {};
}
