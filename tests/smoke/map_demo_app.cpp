// Flowline map windows on screen: builds a piece through the store (a
// display icon, an interaction with nine responses scrolled to the third, a
// repeating decision, a framework with pages and both panes, a nested map
// and a 60-character title), opens the root's and the framework's windows,
// checks the flowline's column, a branch line and the cut title in their
// pixels, writes each window's pixels as PNG files and prints where each
// client area lies in the main window's client area. With "wait" it then
// runs until the main window is closed, carrying out one step of an edit
// script on the root's flowline for each N key pressed; with "script" it
// runs every step at once. After each step the root window's pixels go to
// a PNG file and "step K" is printed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maprtype.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

bool run_step();

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == win::WM_KEYDOWN && wp == 'N') {
    run_step();
    return 0;
  }
  if (msg == win::WM_DESTROY) {
    map_reset_for_close();
    win::PostQuitMessage(0);
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

void pump() {
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

IconId add(IconId parent, int16_t type, const char* title, int list = ND_LIST_MAIN) {
  IconId i = nd_create_icon(1, type, title, 0);
  nd_link_at(i, parent, list, nd_child_list_count(parent, list) + 1);
  return i;
}

struct Built {
  IconId root, framework, interaction, decision;
};
Built g_built;
std::string g_prefix;
int g_step = 0;

Built build_piece() {
  const IconId root = nd_make_id(1, 1);
  add(root, ND_DISPLAY, "Title screen");
  IconId k = add(root, ND_INTERACTION, "Ask");
  for (int i = 0; i < 9; ++i) {
    std::string t = "Answer " + std::to_string(i + 1);
    IconId r = add(k, ND_MAP, t.c_str());
    ans_reset_response_attrs(r, 0);
    ans_set_type(r, static_cast<int16_t>(i % 3 == 0 ? 3 : 7));
    nd_set_attr(r, 0x01000430, i % 4);
  }
  map_set_attached_top(k, 2);
  IconId d = add(root, ND_DECISION, "A sixty character title that goes on and on beyond the list");
  nd_set_attr(d, 0x020005E0, 3);
  for (int i = 0; i < 3; ++i) add(d, ND_MAP, "Path");
  IconId f = add(root, ND_FRAMEWORK, "Frame");
  add(f, ND_DISPLAY, "Entry display", ND_LIST_ENTRY);
  add(f, ND_CALC, "Exit calc", ND_LIST_EXIT);
  for (int i = 0; i < 3; ++i) add(f, ND_MAP, "Page");
  IconId nested = add(root, ND_MAP, "Nested");
  add(nested, ND_WAIT, "Inside");
  add(root, ND_CALC, "Last");
  return {root, f, k, d};
}

IconId titled(IconId parent, const char* title) {
  for (IconId i = nd_first_child(parent); i; i = nd_next_sibling(i)) {
    char t[ND_TITLE_MAX] = {};
    title_get(i, t, sizeof t);
    if (std::strcmp(t, title) == 0) return i;
  }
  return 0;
}

// One step of the edit script on the root's flowline, its window's pixels
// saved afterwards.
bool run_step() {
  const Built& b = g_built;
  win::HWND w = map_window_of(b.root);
  if (!w || g_step >= 6) return false;
  map_activate(w, true);
  map_sel_clear_all();
  switch (++g_step) {
    case 1: {  // a new display icon dropped before the interaction
      IconId icon = 0;
      map_drop_at_point(w, ND_DISPLAY, {map_icon_x(b.interaction), map_icon_y(b.interaction)}, &icon, false);
      break;
    }
    case 2: {  // the first icon moved two places down
      EditAction a;
      a.kind = ACT_MOVE;
      a.window = w;
      a.icon = titled(b.root, "Title screen");
      a.point = {map_icon_x(b.decision), map_icon_y(b.decision)};
      cmd_do_action(&a);
      break;
    }
    case 3:  // the interaction's first shown response cycles its branch
      map_cycle_branch(nd_nth_child_in(map_attached_top(b.interaction) + 1, b.interaction, ND_LIST_MAIN));
      break;
    case 4: {  // the last two icons grouped
      map_select_icon(titled(b.root, "Nested"));
      map_select_icon(titled(b.root, "Last"));
      EditAction g;
      g.kind = ACT_GROUP;
      g.window = w;
      cmd_do_action(&g);
      break;
    }
    default:  // Undo (the group goes), and Undo again (it comes back)
      cmd_undo();
      break;
  }
  win::SetFocus(wnd_main_window());
  win::InvalidateRect(w, nullptr, true);
  pump();
  const std::string name = g_prefix + "-step" + std::to_string(g_step) + ".png";
  if (!win::test::save_window_png(w, name.c_str())) return false;
  std::printf("step %d\n", g_step);
  std::fflush(stdout);
  return true;
}

bool dark(const std::vector<uint32_t>& px, int w, int x, int y) {
  return (px[y * w + x] & 0xFFFFFF) == 0;
}

bool probes(const Built& b) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!win::test::window_pixels(map_window_of(b.root), &px, &w, &h)) return false;
  const int x = g_map_metrics.FlowX;
  // The flowline between the first two icons.
  const int y0 = map_icon_y(nd_first_child(b.root)) + 17, y1 = map_icon_y(b.interaction) - 5;
  for (int y = y0; y < y1; ++y) {
    if (!dark(px, w, x, y)) {
      std::printf("probe: the flowline breaks at %d\n", y);
      return false;
    }
  }
  // The interaction's branch line past its first column.
  const int yb = map_icon_y(b.interaction) + g_map_metrics.BranchY;
  if (!dark(px, w, x + g_map_metrics.ColumnPitch + 12, yb)) {
    std::printf("probe: no branch line at %d\n", yb);
    return false;
  }
  // The decision's long title is cut to the space before its title list:
  // no ink from there on along its title's row.
  const int ty = map_icon_y(b.decision) + g_map_metrics.ContainerTitleBaseline - 3;
  const int cut = g_map_metrics.FlowX + g_map_metrics.ContainerTitleX + map_title_max_width(b.decision);
  for (int xx = cut; xx < map_branch_end_x(b.decision); ++xx) {
    if (dark(px, w, xx, ty)) {
      std::printf("probe: the long title is not cut (ink at %d)\n", xx);
      return false;
    }
  }
  std::printf("probes ok\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: map_demo_app FOLDER OUT-PREFIX [wait]\n");
    return 2;
  }
  const bool wait = argc > 3 && std::strcmp(argv[3], "wait") == 0;
  const bool script = argc > 3 && std::strcmp(argv[3], "script") == 0;
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\demo.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "MapDemoMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  win::HWND main =
      win::CreateWindowA("MapDemoMain", "Quillon 5 map demo", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                         0, 900, 640, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  wnd_set_main_window(main);
  if (!map_init()) return 1;
  const Built b = g_built = build_piece();
  const int16_t placement[4] = {10, 10, 420, 400};
  nd_put_block(b.root, MAP_TAG_PLACEMENT, placement, sizeof placement);
  win::HWND wr = map_open_window(b.root, win::HWND());
  const int16_t beside[4] = {450, 10, 300, 200};
  nd_put_block(b.framework, MAP_TAG_PLACEMENT, beside, sizeof beside);
  win::HWND wf = map_open_window(b.framework, win::HWND());
  if (!wr || !wf) return 1;
  map_set_attached_top(b.interaction, 2);
  win::InvalidateRect(wr, nullptr, true);
  pump();
  const bool probed = probes(b);
  const std::string prefix = g_prefix = argv[2];
  int n = 0;
  for (win::HWND w : {wr, wf}) {
    const std::string name = prefix + (n++ ? "-framework.png" : "-root.png");
    if (!win::test::save_window_png(w, name.c_str())) return 1;
    win::POINT origin{0, 0}, main_origin{0, 0};
    win::ClientToScreen(w, &origin);
    win::ClientToScreen(main, &main_origin);
    win::RECT client{};
    win::GetClientRect(w, &client);
    std::printf("map %ld %ld %ld %ld\n", static_cast<long>(origin.x - main_origin.x),
                static_cast<long>(origin.y - main_origin.y), static_cast<long>(client.right),
                static_cast<long>(client.bottom));
  }
  std::fflush(stdout);
  if (!probed) return 1;
  if (script) {
    while (g_step < 6)
      if (!run_step()) return 1;
  }
  win::SetFocus(main);
  if (!wait) {
    win::DestroyWindow(main);
    return 0;
  }
  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
  return 0;
}
