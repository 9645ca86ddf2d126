// Presentation window placement, the main window's caption modes and the
// work-area conversions.
#include "frame/wndpt.h"

#include <algorithm>
#include <cstdlib>

#include "frame/version.h"
#include "frame/wnd_w.h"

namespace {

using namespace win;

// Separate from the WndHooks of the window utilities; both objects sit in unnamed namespaces, so
// the equal names don't clash. A hook is tested for null before it is called.
WndptHooks g_hooks;
// 0 shows the maximized main window normally, 1 pushes its caption above the monitor's top edge,
// and 2 pushes caption and menu bar. It can be set while the window isn't maximized and then waits
// for the next maximizing.
int g_caption_mode = 0;
int g_menu_bar_shown = -1;  // as last set by wnd_show_menu_bar; -1 never set

// The user's own metrics, read once, and whether the forced ones are in place. `saved` keeps a
// second reading from storing forced values as the user's, and `forced` tells whether there is
// anything to undo.
struct SavedMetrics {
  bool saved = false;
  bool forced = false;
  int border = 0;
  int caption = 0;
  int menu = 0;
};
SavedMetrics g_metrics;

// The older system's window metrics.
constexpr int kForcedBorder = 1;
constexpr int kForcedCaption = 20;
constexpr int kForcedMenu = 17;

// The size field must be filled before the call. If the call fails, the heights stay 0, and
// wnd_restore_metrics doesn't write a 0 back.
NONCLIENTMETRICSA nonclient_metrics() {
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  return m;
}

void save_metrics() {
  if (g_metrics.saved) return;
  SystemParametersInfoA(SPI_GETBORDER, 0, &g_metrics.border, 0);
  NONCLIENTMETRICSA m = nonclient_metrics();
  g_metrics.caption = m.iCaptionHeight;
  g_metrics.menu = m.iMenuHeight;
  g_metrics.saved = true;
}

// Client sizes of the window size options; 1 and 2 are computed.
constexpr SIZE kOptionSizes[16] = {{512, 342},  {0, 0},     {0, 0},     {640, 480}, {640, 350}, {800, 600},
                                   {1024, 768}, {512, 384}, {640, 400}, {640, 400}, {640, 480}, {512, 384},
                                   {640, 480},  {640, 870}, {832, 624}, {1152, 870}};

// A missing hook or a negative answer selects the default: title bar and menu bar present, size
// option 3 (640 by 480), and 0 for the rest.
int property(int which) {
  int v = g_hooks.piece_property ? g_hooks.piece_property(which) : -1;
  if (v >= 0) return v;
  switch (which) {
    case WND_PROP_TITLE_BAR:
    case WND_PROP_MENU_BAR:
      return 1;
    case WND_PROP_SIZE_OPTION:
      return 3;
    default:
      return 0;
  }
}

// An option outside the table falls back to 2, the size computed from the work area.
int size_option() {
  int option = property(WND_PROP_SIZE_OPTION);
  return option < 0 || option > 15 ? 2 : option;
}

bool running() {
  return g_hooks.piece_running && g_hooks.piece_running();
}

int caption_height() {
  return GetSystemMetrics(SM_CYCAPTION);
}
int menu_height() {
  return GetSystemMetrics(SM_CYMENU);
}
int screen_width() {
  return GetSystemMetrics(SM_CXSCREEN);
}
int screen_height() {
  return GetSystemMetrics(SM_CYSCREEN);
}

// The main window's maximized position and size in a caption mode.
void maximized_place(int mode, POINT* position, SIZE* size) {
  HWND main = wnd_main_window();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = main_monitor_from_window(main, MONITOR_DEFAULTTONEAREST);
  // If the monitor can't be described, the primary screen is used.
  if (!main_get_monitor_info(monitor, &info)) info.rcMonitor = RECT{0, 0, screen_width(), screen_height()};
  int fx = GetSystemMetrics(SM_CXFRAME);
  int fy = GetSystemMetrics(SM_CYFRAME);
  // The window grows by `extra` and moves up by the same amount, so its bottom edge stays. With a
  // 1024 by 768 monitor, frames of 4 and caption and menu metrics of 19, mode 1 has an extra of
  // 18, top -22 and height 794; mode 2 has 37, -41 and 813. Both end at 772. The 1 taken off
  // leaves one row of overlap at the monitor's edge.
  int extra = mode == 1 ? caption_height() - 1 : mode == 2 ? menu_height() + caption_height() - 1 : 0;
  size->cx = info.rcMonitor.right - info.rcMonitor.left + 2 * fx;
  size->cy = info.rcMonitor.bottom - info.rcMonitor.top + 2 * fy + extra;
  position->x = info.rcMonitor.left - fx;
  position->y = info.rcMonitor.top - fy - extra;
}

// The menu item is wanted when the main window is maximized with its caption off the monitor, so
// this runs after size and move changes.
void system_menu_item_for_state() {
  if (g_hooks.show_system_menu_item)
    g_hooks.show_system_menu_item(wnd_main_maximized() && g_caption_mode != 0);
}

RECT rect_of(int x, int y, SIZE s) {
  return RECT{x, y, x + s.cx, y + s.cy};
}

}  // namespace

WndptHooks& wndpt_hooks() {
  return g_hooks;
}

void wndpt_reset_for_test() {
  g_caption_mode = 0;
  g_menu_bar_shown = -1;
  g_metrics = SavedMetrics{};
}

// Option 1 is the whole screen and 2 the work area less a window frame; the others come from the
// table. The clamp to 0 covers a work area smaller than the frames, as before the main window
// exists.
SIZE wnd_option_size(int option) {
  if (option < 0 || option > 15) option = 2;
  if (option == 1) return SIZE{screen_width(), screen_height()};
  if (option == 2) {
    RECT area{};
    wnd_work_area(&area);
    int fx = GetSystemMetrics(SM_CXFRAME);
    int fy = GetSystemMetrics(SM_CYFRAME);
    return SIZE{std::max(0, area.right - area.left - 2 * fx), std::max(0, area.bottom - area.top - 2 * fy)};
  }
  return kOptionSizes[option];
}

// ---------------------------------------------------------------------------
// Main window

void wnd_main_on_create(HWND main_window) {
  wnd_set_main_window(main_window);
  save_metrics();
  // On a screen 768 high the window is 705 high, starting at 2,2. Screens under 400 lines give it
  // their full height.
  int height = screen_height() < 400 ? screen_height() : screen_height() - 63;
  SetWindowPos(main_window, HWND{}, 2, 2, screen_width() - 4, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void wnd_main_on_size(HWND /*main_window*/, WPARAM /*size_type*/, LPARAM /*lp*/) {
  system_menu_item_for_state();
  if (g_hooks.ole_resize_in_place) g_hooks.ole_resize_in_place();
}

void wnd_main_on_move(HWND /*main_window*/) {
  system_menu_item_for_state();
}

// Answers the system's question about size limits, and so applies the caption mode whenever the
// main window is maximized.
void wnd_main_minmax(MINMAXINFO* info) {
  if (!info) return;
  POINT position{};
  SIZE size{};
  maximized_place(g_caption_mode, &position, &size);
  info->ptMaxSize = POINT{size.cx, size.cy};
  info->ptMaxPosition = position;
  info->ptMinTrackSize = POINT{200, 50};
  int fx = GetSystemMetrics(SM_CXFRAME);
  int fy = GetSystemMetrics(SM_CYFRAME);
  int extra = g_caption_mode == 1   ? caption_height() - 1
              : g_caption_mode == 2 ? menu_height() + caption_height() - 1
                                    : 0;
  // The tracking limit must grow by the same `extra` as the maximized size, or the system would
  // cut the enlarged window back. It spans the virtual screen so the window can be stretched over
  // several monitors.
  info->ptMaxTrackSize = POINT{main_get_system_metrics(SM_CXVIRTUALSCREEN) + 2 * fx,
                               main_get_system_metrics(SM_CYVIRTUALSCREEN) + 2 * fy + extra};
}

// Returns 0 by 0 when no monitor can be found or described.
SIZE wnd_monitor_size(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = main_monitor_from_window(window, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !main_get_monitor_info(monitor, &info)) return SIZE{0, 0};
  return SIZE{info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
}

int wnd_caption_mode() {
  return g_caption_mode;
}

void wnd_set_caption_mode(int mode) {
  if (mode == g_caption_mode) return;
  // Stored before the window is touched, because resizing can make the system ask for limits, and
  // wnd_main_minmax reads this value.
  g_caption_mode = mode;
  if (!wnd_main_maximized()) return;
  HWND main = wnd_main_window();
  RECT now{};
  GetWindowRect(main, &now);
  POINT position{};
  SIZE size{};
  maximized_place(mode, &position, &size);
  constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE;
  // Position and size change in two steps, and the order decides what shows in between. When the
  // window goes up, as from mode 0 to 2, it grows first so its bottom edge doesn't leave a gap at
  // the foot of the screen. When it goes down, it moves first and shrinks afterwards. With the v4
  // shell it always moves first.
  if (ut_has_v4_shell() || position.y > now.top) {
    SetWindowPos(main, HWND{}, position.x, position.y, 0, 0, kQuiet | SWP_NOSIZE);
    SetWindowPos(main, HWND{}, 0, 0, size.cx, size.cy, kQuiet | SWP_NOMOVE);
  } else {
    SetWindowPos(main, HWND{}, 0, 0, size.cx, size.cy, kQuiet | SWP_NOMOVE);
    SetWindowPos(main, HWND{}, position.x, position.y, 0, 0, kQuiet | SWP_NOSIZE);
  }
}

void wnd_reset_caption_mode() {
  wnd_set_caption_mode(0);
}

// True when the maximized window stands where mode 1 puts it on a monitor starting at 0: with top
// -22, caption 19 and frame 4 the sum is 1. Mode 0 gives 19 and mode 2 gives -18, so neither
// counts.
int wnd_main_caption_hidden() {
  int top = 0;
  if (wnd_main_maximized()) {
    RECT r{};
    GetWindowRect(wnd_main_window(), &r);
    top = r.top;
  }
  return top + caption_height() + GetSystemMetrics(SM_CYFRAME) == 1 ? 1 : 0;
}

// Follows the piece's property both ways: if the property is off, metrics forced earlier are put
// back. Does nothing without the v4 shell.
void wnd_force_old_metrics() {
  if (!ut_has_v4_shell()) return;
  if (!property(WND_PROP_OLD_METRICS)) {
    wnd_restore_metrics();
    return;
  }
  // Must come before the first change, or the forced values would be saved as the user's.
  save_metrics();
  // Only the values that differ are set.
  int border = 0;
  SystemParametersInfoA(SPI_GETBORDER, 0, &border, 0);
  if (border != kForcedBorder) SystemParametersInfoA(SPI_SETBORDER, kForcedBorder, nullptr, SPIF_SENDCHANGE);
  NONCLIENTMETRICSA m = nonclient_metrics();
  if (m.iCaptionHeight != kForcedCaption || m.iMenuHeight != kForcedMenu) {
    m.iCaptionHeight = kForcedCaption;
    m.iMenuHeight = kForcedMenu;
    SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof m, &m, SPIF_SENDCHANGE);
  }
  g_metrics.forced = true;
}

void wnd_restore_metrics() {
  if (!g_metrics.forced) return;
  // A value the user changed meanwhile is the user's: only the fields that
  // still hold the forced values go back.
  int border = 0;
  SystemParametersInfoA(SPI_GETBORDER, 0, &border, 0);
  // A saved value of 0 means it couldn't be read, and one equal to the forced value needs no
  // change; neither is written.
  if (border == kForcedBorder && g_metrics.border != kForcedBorder && g_metrics.border > 0)
    SystemParametersInfoA(SPI_SETBORDER, static_cast<UINT>(g_metrics.border), nullptr, SPIF_SENDCHANGE);
  NONCLIENTMETRICSA m = nonclient_metrics();
  bool changed = false;
  if (m.iCaptionHeight == kForcedCaption && g_metrics.caption > 0 && g_metrics.caption != kForcedCaption) {
    m.iCaptionHeight = g_metrics.caption;
    changed = true;
  }
  if (m.iMenuHeight == kForcedMenu && g_metrics.menu > 0 && g_metrics.menu != kForcedMenu) {
    m.iMenuHeight = g_metrics.menu;
    changed = true;
  }
  // Caption and menu heights travel in one structure, so they are set together and the other
  // windows are told once.
  if (changed) SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof m, &m, SPIF_SENDCHANGE);
  g_metrics.forced = false;
}

// ---------------------------------------------------------------------------
// Presentation window

int wnd_presentation_stored_rect(int option, RECT* out) {
  if (option < 0 || option > 15) option = 2;
  SIZE size = wnd_option_size(option);
  int16_t v[4] = {0, 0, 0, 0};
  uint32_t root = g_hooks.root_icon ? g_hooks.root_icon() : 0;
  bool stored = root && g_hooks.read_icon_rect && g_hooks.read_icon_rect(root, WND_PRESENTATION_RECT_TAG, v);
  if (!stored) {
    *out = rect_of(0, 0, size);
    return 0;
  }
  if (option == 2) size = SIZE{std::abs(static_cast<int>(v[2])), std::abs(static_cast<int>(v[3]))};
  *out = rect_of(v[0], v[1], size);
  return 1;
}

// Judges by height alone: a client that leaves no more than a caption and 5 pixels free. On a
// screen 768 high with a caption of 19, that starts at 744. Option 2 never counts as filling.
int wnd_presentation_fills_screen() {
  int option = size_option();
  if (option == 2) return 0;
  return wnd_option_size(option).cy >= screen_height() - caption_height() - 5 ? 1 : 0;
}

// Later steps override earlier ones: the default place below the toolbar, then a reachable stored
// place, then the screen corner for a filling size, and finally the origin of an existing window.
void wnd_presentation_rect(RECT* out) {
  int option = size_option();
  RECT stored{};
  bool has = wnd_presentation_stored_rect(option, &stored);
  SIZE size{stored.right - stored.left, stored.bottom - stored.top};
  int toolbar = wnd_toolbar_height();
  int x = -1;
  int y = toolbar - 1;
  if (has) {
    RECT moved = stored;
    OffsetRect(&moved, 0, toolbar);
    RECT kept = moved;
    wnd_keep_reachable(&kept, 0);
    // wnd_keep_reachable serves as a test here. If it would shift the rect, the stored place is
    // dropped rather than corrected.
    if (EqualRect(&kept, &moved)) {
      x = moved.left;
      y = moved.top;
    }
  }
  if (wnd_presentation_fills_screen()) {
    x = -1;
    y = -1;
  }
  // A size taken from an option makes room for the title bar. A stored option 2 size was measured
  // as a client area and is left alone.
  if ((!has || option != 2) && property(WND_PROP_TITLE_BAR)) size.cy -= caption_height() - 1;
  if (HWND window = wnd_presentation_window()) {
    POINT at = wnd_get_origin(window);
    x = at.x;
    y = at.y;
  }
  *out = rect_of(x, y, size);
}

void wnd_presentation_content_rect(RECT* out) {
  wnd_presentation_rect(out);
  if (property(WND_PROP_MENU_BAR) && (property(WND_PROP_TITLE_BAR) || size_option() != 2))
    out->bottom -= menu_height();
}

// The window's top is compared in its parent's client terms. With caption and menu metrics of 19
// the limit is 36, so a top of -1 lies over the bars and a top of 36 doesn't.
int wnd_presentation_over_menu() {
  HWND window = wnd_presentation_window();
  if (!window || !wnd_presentation_fills_screen()) return 0;
  return wnd_get_origin(window).y < caption_height() + menu_height() - 2 ? 1 : 0;
}

// Computes an outer rect from the stored or optional client size and the window's actual style,
// then places it. For a filling size it also sets the main window's caption mode, even if
// `only_if_changed` then finds nothing to move.
void wnd_size_presentation_window(HWND window, int only_if_changed) {
  if (!window) return;
  int option = size_option();
  RECT stored{};
  bool has = wnd_presentation_stored_rect(option, &stored);
  bool menu = property(WND_PROP_MENU_BAR) != 0;
  bool title = property(WND_PROP_TITLE_BAR) != 0;
  bool overlay = property(WND_PROP_OVERLAY_MENU) != 0;
  RECT frame{};
  wnd_get_frame_sizes(window, &frame);
  uint32_t style = wnd_get_style(window);
  int width = stored.right - stored.left;
  int height = stored.bottom - stored.top;
  RECT target{};
  if (wnd_presentation_fills_screen()) {
    bool run = running();
    int x = stored.left;
    int y = stored.top;
    // Both forms put the client's left edge at 0. While running, x is the client origin for
    // wnd_rect_for_client_offset; otherwise it is the outer corner, which must lie one frame width
    // outside.
    if (width >= screen_width()) x = run ? 0 : -frame.left;
    if (height >= screen_height()) y = run ? 0 : -frame.top;
    if (title && wnd_main_maximized()) system_menu_item_for_state();
    // Replaces the y chosen above, so it has to come after it.
    if (!title) y = run ? -menu_height() : -1;
    if (run)
      wnd_rect_for_client_offset(style, 0, x, y, width, height, &target);
    else
      wnd_rect_for_client(style, 0, x, y, width, height, &target);
    wnd_set_caption_mode(run ? 1 : 2);
  } else {
    // The menu takes its room out of the height. An overlay menu takes one pixel less.
    if (menu) height -= overlay ? menu_height() - 1 : menu_height();
    wnd_rect_for_client(style, menu ? 1 : 0, stored.left, stored.top, width, height, &target);
  }
  if (ut_has_v4_shell() && menu && !overlay) target.bottom += 1;
  if (only_if_changed) {
    RECT now{};
    // Read through wnd_get_rect so that a child's rect is in the same parent terms as `target`.
    wnd_get_rect(window, &now);
    if (EqualRect(&now, &target)) return;
  }
  int w = target.right - target.left;
  int h = target.bottom - target.top;
  if (!has || property(WND_PROP_CENTER)) {
    // The size is set first because centring depends on it. A window without a stored place is
    // centred even if the property doesn't ask for it.
    SetWindowPos(window, HWND{}, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (g_hooks.center_window) {
      g_hooks.center_window(window);
    } else {
      // The display's centring: on the screen, nothing else changed.
      POINT at{(screen_width() - w) / 2, (screen_height() - h) / 2};
      if (HWND parent = wnd_parent_if_child(window)) ScreenToClient(parent, &at);
      wnd_move(window, at.x, at.y);
    }
  } else {
    SetWindowPos(window, HWND{}, target.left, target.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void wnd_center_presentation(HWND window) {
  HWND main = wnd_main_window();
  // A minimized main window has no useful client origin to convert with, so nothing is moved.
  if (!window || (main && IsIconic(main))) return;
  RECT r{};
  wnd_get_rect(window, &r);
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  int counted = height;
  // WS_CAPTION consists of two style bits, so both have to be present. A caption the piece doesn't
  // want is counted in the height, which places the window higher.
  if ((wnd_get_style(window) & WS_CAPTION) == WS_CAPTION && !property(WND_PROP_TITLE_BAR))
    counted += caption_height();
  POINT at{(screen_width() - width) / 2, (screen_height() - counted) / 2};
  if (HWND parent = wnd_parent_if_child(window)) ScreenToClient(parent, &at);
  RECT placed = rect_of(at.x, at.y, SIZE{width, height});
  wnd_keep_reachable(&placed, 1);
  // When the window leaves no room for caption and menu bar, both are moved off the screen.
  if (counted > screen_height() - caption_height() - menu_height()) wnd_set_caption_mode(2);
  wnd_move(window, placed.left, placed.top);
}

void wnd_center_presentation_if_shown() {
  HWND window = wnd_presentation_window();
  if (window && IsWindowVisible(window)) wnd_center_presentation(window);
}

// Stores the outer origin with the client size, which is the mix wnd_presentation_stored_rect
// expects. An empty client area isn't stored, so a collapsed window can't replace a good size.
void wnd_save_presentation_rect(HWND window) {
  if (!window || !g_hooks.write_icon_rect || !g_hooks.root_icon) return;
  uint32_t root = g_hooks.root_icon();
  if (!root) return;
  POINT at = wnd_get_origin(window);
  SIZE size = wnd_get_client_size(window);
  if (size.cx == 0 || size.cy == 0) return;
  // The toolbar's height is taken off, so the place stays right when the toolbar is later shown or
  // hidden.
  int16_t v[4] = {static_cast<int16_t>(at.x), static_cast<int16_t>(at.y - wnd_toolbar_height()),
                  static_cast<int16_t>(size.cx), static_cast<int16_t>(size.cy)};
  int16_t old[4] = {0, 0, 0, 0};
  // An unchanged rect isn't written again.
  if (g_hooks.read_icon_rect && g_hooks.read_icon_rect(root, WND_PRESENTATION_RECT_TAG, old) &&
      std::equal(v, v + 4, old))
    return;
  g_hooks.write_icon_rect(root, WND_PRESENTATION_RECT_TAG, v);
}

void wnd_show_menu_bar(int on) {
  on = on ? 1 : 0;
  HWND window = wnd_presentation_window();
  HWND cover{};
  // The cover is put over the window's area before the changes and removed last, which hides the
  // steps in between.
  if (window && g_hooks.cover_create) {
    RECT r{};
    wnd_get_rect(window, &r);
    cover = g_hooks.cover_create(&r);
  }
  int mode = on ? 1 : 2;
  // The mode is compared as well, since other functions here can change it without touching
  // g_menu_bar_shown.
  if (on != g_menu_bar_shown || mode != g_caption_mode) {
    // The first call has no earlier state to shift from, so it sets the mode without moving the
    // window. Later changes move it by one menu height.
    bool moving = g_menu_bar_shown != -1 && on != g_menu_bar_shown;
    g_menu_bar_shown = on;
    wnd_set_caption_mode(mode);
    if (window && moving) {
      POINT at = wnd_get_origin(window);
      wnd_move(window, at.x, at.y + (on ? menu_height() : -menu_height()));
    }
    if (g_hooks.toolbar_allow) g_hooks.toolbar_allow(on);
  }
  if (cover && g_hooks.cover_destroy) g_hooks.cover_destroy(cover);
}

void wnd_restore_from_caption() {
  HWND window = wnd_presentation_window();
  if (!window || !wnd_presentation_over_menu()) return;
  int border_x = GetSystemMetrics(SM_CXBORDER);
  int border_y = GetSystemMetrics(SM_CYBORDER);
  // With the piece's title bar on, only the border lies outside. With it off, the caption does
  // too: border 1 and caption 19 give a top of -19.
  int top = property(WND_PROP_TITLE_BAR) ? -border_y : 1 - border_y - caption_height();
  wnd_move(window, -border_x, top);
}

void wnd_give_title_bar_back() {
  if (wnd_presentation_over_menu()) wnd_set_caption_mode(0);
}

void wnd_hide_title_bar() {
  // Mode 2 isn't reported as a hidden caption, so from there this changes to mode 1 and brings the
  // menu bar back.
  if (wnd_presentation_over_menu() && !wnd_main_caption_hidden()) wnd_set_caption_mode(1);
}

void wnd_toggle_bars_above() {
  // Both mode 0 and mode 1 go to 2; only 2 goes back to 0.
  if (wnd_presentation_over_menu()) wnd_set_caption_mode(wnd_caption_mode() == 2 ? 0 : 2);
}

// ---------------------------------------------------------------------------
// Work-area conversions

namespace {

// Without a main window the origin is 0,0, so screen points pass through unshifted.
POINT client_origin_on_screen() {
  POINT p{0, 0};
  if (HWND main = wnd_main_window()) ClientToScreen(main, &p);
  return p;
}

}  // namespace

// Changes the point in place, unlike the overload that returns one. With a toolbar of 40 and a
// client origin at 100,120, the screen point 500,300 becomes 400,140.
void wnd_point_to_work_area(POINT* p, int screen) {
  p->y -= wnd_toolbar_height();
  if (screen) {
    POINT o = client_origin_on_screen();
    p->x -= o.x;
    p->y -= o.y;
  }
}

void wnd_point_from_work_area(POINT* p, int screen) {
  p->y += wnd_toolbar_height();
  if (screen) {
    POINT o = client_origin_on_screen();
    p->x += o.x;
    p->y += o.y;
  }
}

// Views the four values of the rect as two points. With `both_corners` off the second pair stays
// as it is, which suits data holding a width and height there.
void wnd_rect_to_work_area(RECT* r, int screen, int both_corners) {
  auto* corners = reinterpret_cast<POINT*>(r);
  wnd_point_to_work_area(&corners[0], screen);
  if (both_corners) wnd_point_to_work_area(&corners[1], screen);
}

void wnd_rect_from_work_area(RECT* r, int screen, int both_corners) {
  auto* corners = reinterpret_cast<POINT*>(r);
  wnd_point_from_work_area(&corners[0], screen);
  if (both_corners) wnd_point_from_work_area(&corners[1], screen);
}

// On failure `out` is left untouched. `both_corners` must match the value used when writing, or
// the second pair comes back shifted.
int wnd_read_icon_rect(uint32_t icon, int tag, RECT* out, int screen, int both_corners) {
  int16_t v[4];
  if (!g_hooks.read_icon_rect || !g_hooks.read_icon_rect(icon, tag, v)) return 0;
  *out = RECT{v[0], v[1], v[2], v[3]};
  wnd_rect_from_work_area(out, screen, both_corners);
  return 1;
}

int wnd_write_icon_rect(uint32_t icon, int tag, const RECT* r, int screen, int both_corners) {
  if (!g_hooks.write_icon_rect) return 0;
  // Works on a copy, so the caller's rect keeps its terms.
  RECT w = *r;
  wnd_rect_to_work_area(&w, screen, both_corners);
  int16_t v[4] = {static_cast<int16_t>(w.left), static_cast<int16_t>(w.top), static_cast<int16_t>(w.right),
                  static_cast<int16_t>(w.bottom)};
  return g_hooks.write_icon_rect(icon, tag, v);
}

// A position from the hook wins. Otherwise the place depends on the kind and hangs mostly from the
// main client area's right edge, so a narrow window can give a negative x. An unknown kind gets
// 0,0.
POINT wnd_default_tool_pos(uint32_t icon, int kind) {
  POINT stored{};
  if (g_hooks.tool_position && g_hooks.tool_position(icon, kind, &stored)) return stored;
  RECT area{};
  wnd_main_client_rect(&area);
  switch (kind) {
    case 2:
      return POINT{area.right - 151, area.top + 5};
    case 5:
      // A client 600 wide gives 98,69, while one 1000 wide gives 716,317.
      return area.right - area.left <= 600 ? POINT{area.right - 502, area.top + 69}
                                           : POINT{area.right - 284, area.top + 317};
    case 7:
      return POINT{area.right - 93, area.top + 69};
    case 9:
      return POINT{area.right - 153, area.top + 69};
    case 11:
      return POINT{area.right - 222, area.top + 69};
    case 15:
      return POINT{area.right - 309, area.top + 69};
    case 13:
      return POINT{200, 200};
    default:
      return POINT{0, 0};
  }
}
