// The video controller window: its class, the nine buttons and their
// actions, its placement, the saved position and its tooltips.
#include "media/vdoctl.h"

#include <algorithm>

#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "engine/exwind.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "shell/custbutt.h"
#include "shell/tooltip.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/dialogs.h"
#include "win/gdi.h"

namespace {

using namespace win;

constexpr int kTitle = 6716;
constexpr int kFirstTip = 8119;
constexpr int kSpeedFast = 5, kSpeedNormal = 3, kSpeedSlow = 1;
// The button library's pictures, by button id.
constexpr int kButtonNumbers[VDO_BUTTON_COUNT] = {15, 17, 16, 18, 19, 20, 23, 21, 22};

HINSTANCE instance() {
  return GetModuleHandleA(nullptr);
}

int window_width() {
  return 2 * wnd_palette_side_border() + 208;
}
int window_height() {
  return 2 * wnd_palette_bottom_border() + wnd_small_caption_height() + 21;
}

void give_focus_back() {
  if (const HWND presentation = scr_window()) SetFocus(presentation);
}

// Moves a rectangle back onto the screen: its right and bottom edges
// first, then its left and top.
void keep_on_screen(RECT* r) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (r->right > sw) OffsetRect(r, sw - r->right, 0);
  if (r->bottom > sh) OffsetRect(r, 0, sh - r->bottom);
  if (r->left < 0) OffsetRect(r, -r->left, 0);
  if (r->top < 0) OffsetRect(r, 0, -r->top);
}

void place(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (const HWND properties = video_properties_dialog()) {
    RECT d{};
    GetWindowRect(properties, &d);
    const int left = d.left + ((d.right - d.left) - width) / 2;
    r = RECT{left, d.bottom + 8, left + width, d.bottom + 8 + height};
  } else {
    const uint32_t icon = video_current_icon();
    int16_t saved[2] = {};
    if (icon && nd_is_valid_icon(icon) && nd_get_len(icon, VDO_TAG_CONTROLLER) == sizeof saved &&
        nd_get_block(icon, VDO_TAG_CONTROLLER, saved, sizeof saved) == sizeof saved) {
      r = RECT{saved[0], saved[1], saved[0] + width, saved[1] + height};
    } else if (const HWND presentation = scr_window()) {
      RECT p{};
      GetWindowRect(presentation, &p);
      r = RECT{p.left, p.bottom - height, p.left + width, p.bottom};
    }
    keep_on_screen(&r);
  }
  SetWindowPos(w, HWND(), r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The button under a point of the controller's client area (0: none).
int button_at(int x, int y) {
  if (y < 0 || y >= VDO_BUTTON_HEIGHT || x < 0) return 0;
  // Each button overlaps its left neighbour by a pixel: the one drawn last
  // (the right one) is on top.
  const int n = x / VDO_BUTTON_STEP + 1;
  return n <= VDO_BUTTON_COUNT ? n : 0;
}

RECT button_rect(int n) {
  const int left = (n - 1) * VDO_BUTTON_STEP;
  return RECT{left, 0, left + VDO_BUTTON_WIDTH, VDO_BUTTON_HEIGHT};
}

void track_tip(HWND w, int x, int y, WPARAM keys) {
  const int n = button_at(x, y);
  const bool buttons_down = (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
  if (n && ex_is_paused() && !buttons_down) {
    tt_track_region(w, button_rect(n), x, y, kFirstTip, n - 1, nullptr, false);
  } else {
    tt_mouse_moved(w, x, y);
    tt_hide();
  }
}

// Closing through the system menu: the position is kept in the engine's
// current icon, then the video module stops following the play.
void close_by_user(HWND w) {
  const uint32_t icon = ex_current_icon();
  if (icon && nd_is_valid_icon(icon)) {
    RECT r{};
    GetWindowRect(w, &r);
    const int16_t saved[2] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top)};
    nd_put_block(icon, VDO_TAG_CONTROLLER, saved, sizeof saved);
  }
  video_stop_following();
  if (IsWindow(w)) DestroyWindow(w);
}

LRESULT controller_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      video_state().controller = w;
      wl_register_window(w, VDO_CONTROLLER_KIND, video_current_icon());
      ex_flush_display();
      place(w);
      give_focus_back();
      return 0;
    case WM_COMMAND: {
      const HWND from(static_cast<uint32_t>(lp));
      if (HIWORD(wp) == CBN_CLICK && from && GetParent(from) == w) {
        vdo_controller_action(GetDlgCtrlID(from));
        return 0;
      }
      break;
    }
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) {
        close_by_user(w);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      track_tip(w, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), wp);
      return 0;
    case WM_NCMOUSEMOVE:
      tt_hide();
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      tt_hide();
      return 0;
    case WM_LBUTTONUP:
      tt_hide();
      give_focus_back();
      return 0;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      give_focus_back();
      return 0;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP: {
      const LRESULT result = windoid_default_proc(w, msg, wp, lp);
      give_focus_back();
      return result;
    }
    case WM_DESTROY:
      tt_hide();
      if (video_state().controller == w) video_state().controller = HWND();
      wl_unregister_window(w);
      break;
    default:
      break;
  }
  return windoid_default_proc(w, msg, wp, lp);
}

bool register_classes() {
  if (!custbutt_register(instance())) return false;
  WNDCLASSA known{};
  if (GetClassInfoA(instance(), VDO_CONTROLLER_CLASS, &known)) return true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = controller_proc;
  wc.hInstance = instance();
  wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = VDO_CONTROLLER_CLASS;
  return RegisterClassA(&wc) != 0;
}

void open_controller(uint32_t icon) {
  if (video_state().controller && IsWindow(video_state().controller)) return;
  if (!register_classes()) return;
  video_state().icon = icon;
  char title[64] = "";
  str_load_resource(title, sizeof title, kTitle, 0);
  DWORD style = WS_POPUP | WS_CAPTION;
  if (!video_properties_dialog()) style |= WS_SYSMENU;
  const HWND w =
      CreateWindowExA(WS_EX_PALETTEWINDOW, VDO_CONTROLLER_CLASS, title, style, 100, 100, window_width(),
                      window_height(), wnd_main_window(), HMENU(), instance(), nullptr);
  if (!w) return;
  for (int n = 1; n <= VDO_BUTTON_COUNT; ++n) {
    const HWND b = CreateWindowExA(0, CUSTBUTT_CLASS, "", WS_CHILD | WS_VISIBLE, (n - 1) * VDO_BUTTON_STEP, 0,
                                   VDO_BUTTON_WIDTH, VDO_BUTTON_HEIGHT, w, HMENU(static_cast<uint32_t>(n)),
                                   instance(), nullptr);
    if (b) SendMessageA(b, CBM_SET_NUMBER, static_cast<WPARAM>(kButtonNumbers[n - 1]), 0);
  }
  ShowWindow(w, SW_SHOWNORMAL);
}

}  // namespace

void vdo_show_controller(uint32_t icon) {
  open_controller(icon);
}

void vdo_show_controller_below(uint32_t icon, HWND properties) {
  video_set_properties_dialog(properties);
  open_controller(icon);
}

void vdo_close_controller() {
  const HWND w = video_state().controller;
  video_state().controller = HWND();
  if (w && IsWindow(w)) DestroyWindow(w);
}

HWND vdo_controller() {
  return video_state().controller;
}

void vdo_controller_action(int button) {
  const int32_t start = std::max<int32_t>(video_start_frame(), 0);
  const int32_t end = std::max<int32_t>(video_end_frame(), 0);
  const int32_t low = std::min(start, end), high = std::max(start, end);
  struct Play {
    int speed;
    bool forward;
    bool normal;
  };
  switch (button) {
    case VDO_FRAME_BACKWARD:
      if (video_current_frame() > low) video_send(VDM_STEP_BACKWARD, 0);
      return;
    case VDO_PAUSE:
      vdo_stop();
      return;
    case VDO_FRAME_FORWARD:
      if (video_current_frame() < high) video_send(VDM_STEP_FORWARD, 0);
      return;
    default:
      break;
  }
  static const Play plays[] = {
      {kSpeedFast, false, false}, {kSpeedNormal, false, false},
      {kSpeedSlow, false, false}, {0, false, false},
      {0, false, false},          {0, false, false},
      {kSpeedSlow, true, false},  {kSpeedNormal, true, true},
      {kSpeedFast, true, false},
  };
  if (button < 1 || button > VDO_BUTTON_COUNT) return;
  const Play& p = plays[button - 1];
  video_set_speed(p.speed);
  video_play_to(p.forward ? high : low, p.normal, !p.forward);
}

void video_mark_button(HWND window, int n) {
  for (int i = 1; i <= VDO_BUTTON_COUNT; ++i)
    if (const HWND b = GetDlgItem(window, i)) SendMessageA(b, CBM_SET_ON, i == n ? 1 : 0, 0);
}

void video_mark_direction(HWND window, uint32_t icon, int event) {
  if (event == VDO_EVENT_TAKE_START || event == VDO_EVENT_TAKE_END) {
    video_mark_button(window, VDO_PAUSE);
    return;
  }
  if (event != VDO_EVENT_FRAMES_CHANGED) return;
  int32_t start = 0, end = 0;
  if (!video_icon_frame(icon, VDO_EXPR_START, &start) || start < 0) start = 0;
  if (!video_icon_frame(icon, VDO_EXPR_END, &end)) end = 0;
  end = std::min<int32_t>(end, 65535);
  video_mark_button(window, end < start ? VDO_REVERSE : end > start ? VDO_PLAY : VDO_PAUSE);
}
