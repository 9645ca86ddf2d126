// The headless replay of the insert, drag, retitle, save and reopen
// session of the authoring program. "replay FOLDER" makes
// the piece M:\replay.q5p with the same commands and input the session
// gives the real program: Insert > Guide Object Icon three times and Edit >
// Undo through the dispatcher, the first icon dragged below the second, its
// title clicked and "Intro" typed, Edit > Undo; then the piece is saved.
// It prints the map-client points of its drag and click. "show FOLDER NAME
// PNG" opens a piece in a map window, prints its root
// flowline (each icon's type, title and the order in which the icons were
// made) and the map's client size, and writes the map's client pixels.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "shell/cmddisp.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

IconId root() {
  return nd_make_id(1, 1);
}

std::string title_of(IconId i) {
  char t[ND_TITLE_MAX] = {};
  title_get(i, t, sizeof t);
  return t;
}

void pump() {
  win::MSG m{};
  for (int n = 0; n < 1000 && win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE); ++n) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

win::HWND g_main{};

bool start() {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "GuidesReplayMain";
  win::RegisterClassA(&wc);
  g_main = win::CreateWindowA("GuidesReplayMain", "replay", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                              1024, 768, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!g_main) return false;
  wnd_set_main_window(g_main);
  // The file layer's hooks, as the program installs them: the flowline
  // marks are kept with the open piece.
  fileops_install_hooks();
  return wl_init() == 1 && map_sel_start() && map_init();
}

// A map-client point of the root's window on the screen.
win::POINT on_screen(win::HWND map, win::POINT p) {
  win::ClientToScreen(map, &p);
  return p;
}

void drag(win::POINT a, win::POINT b) {
  win::test::mouse_move(a.x, a.y);
  win::test::mouse_button(0, true, a.x, a.y);
  pump();
  for (int i = 1; i <= 10; ++i) {
    win::test::mouse_move(a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10);
    pump();
  }
  win::test::mouse_button(0, false, b.x, b.y);
  pump();
}

int replay() {
  if (!start() || open_new_piece("M:\\replay.q5p") != 0) return 1;
  win::HWND map = map_open_window(root(), win::HWND());
  if (!map) return 1;
  map_activate(map, true);
  pump();
  for (int k = 0; k < 3; ++k) cmd_dispatch(CMD_GUIDE_ICON);
  cmd_dispatch(CMD_UNDO);
  pump();
  if (nd_child_list_count(root(), ND_LIST_MAIN) != 2) return 1;
  const IconId first = nd_first_child_in(root(), ND_LIST_MAIN);
  const IconId second = nd_next_sibling(first);
  win::RECT s{};
  map_symbol_rect(first, &s);
  const int step = map_icon_y(second) - map_icon_y(first);
  const win::POINT from{(s.left + s.right) / 2, (s.top + s.bottom) / 2};
  const win::POINT to{map_icon_x(second), map_icon_y(second) + step};
  drag(on_screen(map, from), on_screen(map, to));
  // The dragged icon now stands second: its title is clicked and typed.
  win::RECT t{};
  map_title_rect(first, &t);
  const win::POINT title_at{t.left + 3, (t.top + t.bottom) / 2};
  // The session gives the same input at the same places of its map.
  std::printf("icon %ld %ld\ndrop %ld %ld\ntitle %ld %ld\n", static_cast<long>(from.x),
              static_cast<long>(from.y), static_cast<long>(to.x), static_cast<long>(to.y),
              static_cast<long>(title_at.x), static_cast<long>(title_at.y));
  const win::POINT title = on_screen(map, title_at);
  win::test::mouse_move(title.x, title.y);
  win::test::mouse_click(title.x, title.y);
  pump();
  win::test::type_text("Intro");
  win::test::key_press(win::VK_TAB);
  pump();
  cmd_dispatch(CMD_UNDO);
  pump();
  if (save_file(1, 0, 0, 1, 0, 1) != 0) return 1;
  cl_close_current_piece(0);
  return 0;
}

int show(const std::string& name, const char* png) {
  if (!start() || open_path(("M:\\" + name).c_str()) != 1) return 1;
  win::HWND map = map_window_of(root());
  if (!map) return 1;
  map_activate(map, true);
  pump();
  std::vector<IconId> made;
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i)) made.push_back(i);
  std::vector<IconId> order = made;
  std::sort(order.begin(), order.end());
  std::printf("flowline");
  for (IconId i : made)
    std::printf(" %d:%s:%d", nd_icon_type(i), title_of(i).c_str(),
                static_cast<int>(std::find(order.begin(), order.end(), i) - order.begin()) + 1);
  std::printf("\n");
  win::RECT client{};
  win::GetClientRect(map, &client);
  std::printf("map %ld %ld\n", static_cast<long>(client.right), static_cast<long>(client.bottom));
  win::test::save_window_png(map, png);
  cl_close_current_piece(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: guides_replay_app replay FOLDER | show FOLDER NAME PNG\n");
    return 2;
  }
  const std::string mode = argv[1];
  win::test::map_drive('M', argv[2]);
  win::test::set_screen(1024, 768);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  OpenEngineHooks& h = open_engine_hooks();
  h.restore = [](const char*, int) { return 0; };
  h.start = [](const char*) { return 0; };
  h.reset = [] {};
  h.finish = [](int) { return 0; };
  if (mode == "replay") return replay();
  if (mode == "show" && argc > 4) return show(argv[3], argv[4]);
  return 2;
}
