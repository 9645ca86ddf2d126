// A floating palette and the map's marquee on screen: a piece with a few
// icons shown in a map window inside the main window, and a palette window
// owned by the main window whose procedure ends in windoid_default_proc.
// It prints where the map's client area lies in the main window's client
// area, the palette's visibility as it changes ("palette shown", "palette
// hidden"), each marquee created or changed ("marquee L T R B phase P", in
// map-client coordinates), and for each K key the window that got it and
// whether the main window is the active one ("key main active" when both
// hold). An S key steps the marquee's pattern by one phase. Runs until the
// main window is closed.
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/maplay.h"
#include "shell/mapmouse.h"
#include "shell/mapwin.h"
#include "shell/marq.h"
#include "shell/windoid.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/kernel_testing.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

win::HWND g_main, g_palette;

void say(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == win::WM_NCACTIVATE) {
    win::LRESULT r = 0;
    if (windoid_keeps_main_active(w, wp, lp, &r)) return r;
  }
  if (msg == win::WM_DESTROY) {
    map_reset_for_close();
    win::PostQuitMessage(0);
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

win::LRESULT palette_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_SHOWWINDOW) say(wp ? "palette shown" : "palette hidden");
  return windoid_default_proc(w, msg, wp, lp);
}

IconId add(IconId parent, int16_t type, const char* title) {
  IconId i = nd_create_icon(1, type, title, 0);
  nd_link_at(i, parent, ND_LIST_MAIN, nd_child_list_count(parent, ND_LIST_MAIN) + 1);
  return i;
}

void report_marquee() {
  static Marquee last{};
  const Marquee* m = map_marquee();
  if (!m) {
    if (last.window) say("marquee none");
    last = {};
    return;
  }
  if (m->window == last.window && m->corner_x == last.corner_x && m->corner_y == last.corner_y &&
      m->phase == last.phase)
    return;
  last = *m;
  say("marquee " + std::to_string(std::min(m->anchor_x, m->corner_x)) + " " +
      std::to_string(std::min(m->anchor_y, m->corner_y)) + " " +
      std::to_string(std::max(m->anchor_x, m->corner_x)) + " " +
      std::to_string(std::max(m->anchor_y, m->corner_y)) + " phase " + std::to_string(m->phase));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: palette_demo_app FOLDER\n");
    return 2;
  }
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1 || !task_init()) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\palette.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "PaletteDemoMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  wc.lpfnWndProc = palette_proc;
  wc.lpszClassName = "PaletteDemoPalette";
  win::RegisterClassA(&wc);
  g_main = win::CreateWindowA("PaletteDemoMain", "Quillon 5 palette demo",
                              win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 700, 500, win::HWND{},
                              win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!g_main) return 1;
  wnd_set_main_window(g_main);
  if (!map_init()) return 1;
  windoid_update_caption_delta();
  windoid_install_hooks();
  const IconId root = nd_make_id(1, 1);
  add(root, ND_DISPLAY, "Welcome");
  add(root, ND_CALC, "Count");
  add(root, ND_WAIT, "Pause");
  const int16_t placement[4] = {10, 10, 420, 400};
  nd_put_block(root, MAP_TAG_PLACEMENT, placement, sizeof placement);
  win::HWND map = map_open_window(root, win::HWND());
  if (!map) return 1;
  map_activate(map, true);
  g_palette = win::CreateWindowExA(win::WS_EX_TOOLWINDOW, "PaletteDemoPalette", "Lines palette",
                                   win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 480, 60, 150, 120,
                                   g_main, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!g_palette) return 1;
  win::ShowWindow(g_palette, win::SW_SHOWNA);
  win::SetActiveWindow(g_main);
  win::SetFocus(g_main);

  win::POINT origin{0, 0}, main_origin{0, 0};
  win::ClientToScreen(map, &origin);
  win::ClientToScreen(g_main, &main_origin);
  win::RECT client{};
  win::GetClientRect(map, &client);
  say("map " + std::to_string(origin.x - main_origin.x) + " " + std::to_string(origin.y - main_origin.y) +
      " " + std::to_string(client.right) + " " + std::to_string(client.bottom));

  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    if (m.message == win::WM_KEYDOWN && m.wParam == 'K') {
      const bool to_main = m.hwnd == g_main || win::IsChild(g_main, m.hwnd);
      const bool active = win::GetActiveWindow() == g_main;
      say(std::string("key ") +
          (to_main               ? "main"
           : m.hwnd == g_palette ? "palette"
                                 : "other") +
          (active ? " active" : " inactive"));
      continue;
    }
    if (m.message == win::WM_KEYDOWN && m.wParam == 'S') {
      if (const Marquee* q = map_marquee()) marq_step(const_cast<Marquee*>(q));
      report_marquee();
      continue;
    }
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
    report_marquee();
  }
  return 0;
}
