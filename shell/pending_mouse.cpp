// Placeholders of the services the map mouse and keys call.
#include "shell/pending_mouse.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/mark.h"
#include "win/gdi.h"
#include "win/user_messages.h"

namespace {

std::vector<PalDragRecord> g_drags;
std::vector<std::string> g_popups;
int g_previews = 0;

struct PalDrag {
  bool on = false;
  win::HWND window{};
  int tool = 0;
  IconId icon = 0;
} g_drag;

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

int sprite_display_name(IconId, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

bool lib_title_editing() {
  return false;
}
void lib_begin_title_edit(IconId) {}

void map_mouse_placeholders_reset() {
  g_drags.clear();
  g_popups.clear();
  g_previews = 0;
  g_drag = {};
}
