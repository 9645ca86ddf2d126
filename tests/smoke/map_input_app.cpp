// A map window worked with the mouse and keys: a root flowline of six
// calculations in one map window. Prints the points the input uses (in the
// main window's client area) and where the map's client area lies, then
// runs until the main window is closed. When it closes it writes a trace of
// the flowline's titles, the selection and the edit actions carried out,
// and the map window's pixels. With "inject" the same input is injected on
// the running backend by the program itself.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

IconId g_root = 0;
win::HWND g_map{};
std::string g_prefix;
std::vector<int> g_actions;
std::vector<std::string> g_selections;  // after each left release
EditAction g_seen;

std::string title_of(IconId i) {
  char t[ND_TITLE_MAX] = {};
  title_get(i, t, sizeof t);
  return t;
}

void note_action() {
  const EditAction& a = cmd_last_action();
  if (a.kind &&
      (a.kind != g_seen.kind || a.icon != g_seen.icon || std::strcmp(a.old_text, g_seen.old_text))) {
    g_actions.push_back(a.kind);
    g_seen = a;
  }
}

std::string selection() {
  std::string out;
  for (IconId i = nd_first_child_in(g_root, ND_LIST_MAIN); i; i = nd_next_sibling(i))
    if (map_icon_selected(i)) out += (out.empty() ? "" : ",") + title_of(i);
  return out.empty() ? "-" : out;
}

// After each message: an edit action carried out, the selection a left
// release left.
void note(const win::MSG& m) {
  if (m.message == win::WM_LBUTTONUP) g_selections.push_back(selection());
  note_action();
}

void write_trace() {
  std::ofstream out(g_prefix + "-trace.txt");
  out << "tree:";
  for (IconId i = nd_first_child_in(g_root, ND_LIST_MAIN); i; i = nd_next_sibling(i))
    out << " " << title_of(i);
  out << "\nselections:";
  for (const std::string& t : g_selections) out << " " << t;
  out << "\nselection: " << selection();
  out << "\nactions:";
  for (int k : g_actions) out << " " << k;
  out << "\nlast: " << cmd_last_action().kind << "\n";
}

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == win::WM_CLOSE && g_map) {
    write_trace();
    win::test::save_window_png(g_map, (g_prefix + "-map.png").c_str());
  }
  if (msg == win::WM_DESTROY) {
    map_reset_for_close();
    g_map = {};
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
    note(m);
  }
}

struct Points {
  win::POINT icon, drop, title, shift1, shift2, marquee_from, marquee_to, background;
};

// Main-window client coordinates of a map-client point.
win::POINT in_main(win::HWND main, win::POINT p) {
  win::ClientToScreen(g_map, &p);
  win::ScreenToClient(main, &p);
  return p;
}

Points plan(win::HWND main, const std::vector<IconId>& icons) {
  auto sym = [](IconId i) {
    win::RECT r;
    map_symbol_rect(i, &r);
    return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  win::RECT t2, s3, s5;
  map_title_rect(icons[2], &t2);
  map_symbol_rect(icons[3], &s3);
  map_symbol_rect(icons[5], &s5);
  Points p;
  p.icon = sym(icons[0]);
  // Between the third and fourth icon: the first goes two places down.
  p.drop = {map_icon_x(icons[3]), map_icon_y(icons[3])};
  // The moved icon's title once it stands third.
  p.title = {t2.left + 3, (t2.top + t2.bottom) / 2};
  p.shift1 = sym(icons[0]);  // the second icon, now first
  p.shift2 = sym(icons[4]);
  p.marquee_from = {s3.right + 60, s3.top - 3};
  p.marquee_to = {s5.left - 6, s5.bottom + 3};
  p.background = {s5.right + 120, s5.bottom + 40};
  for (win::POINT* q :
       {&p.icon, &p.drop, &p.title, &p.shift1, &p.shift2, &p.marquee_from, &p.marquee_to, &p.background})
    *q = in_main(main, *q);
  return p;
}

// The same input the smoke script gives with xdotool, on the backend.
void inject(win::HWND main, const Points& p) {
  auto at = [main](win::POINT q) {
    win::POINT s = q;
    win::ClientToScreen(main, &s);
    return s;
  };
  auto drag = [&](win::POINT from, win::POINT to) {
    win::POINT a = at(from), b = at(to);
    win::test::mouse_move(a.x, a.y);
    win::test::mouse_button(0, true, a.x, a.y);
    pump();
    for (int i = 1; i <= 10; ++i) {
      win::test::mouse_move(a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10);
      pump();
    }
    win::test::mouse_button(0, false, b.x, b.y);
    pump();
  };
  auto click = [&](win::POINT q) {
    win::POINT s = at(q);
    win::test::mouse_move(s.x, s.y);
    win::test::mouse_click(s.x, s.y);
    pump();
  };
  drag(p.icon, p.drop);
  click(p.title);
  win::test::type_text("Intro");
  win::test::key_press(win::VK_TAB);
  pump();
  win::test::key_event(win::VK_SHIFT, true);
  pump();
  click(p.shift1);
  click(p.shift2);
  win::test::key_event(win::VK_SHIFT, false);
  pump();
  drag(p.marquee_from, p.marquee_to);
  click(p.background);
  win::test::key_event(win::VK_MENU, true);
  win::test::key_press(win::VK_F4);
  win::test::key_event(win::VK_MENU, false);
  pump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: map_input_app FOLDER OUT-PREFIX [inject]\n");
    return 2;
  }
  const bool injected = argc > 3 && std::strcmp(argv[3], "inject") == 0;
  g_prefix = argv[2];
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\input.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);
  // The piece is the open one: selections and title edits belong to it.
  cur_piece_set_file(1);
  open_set_piece_open(1);

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "MapInputMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  win::HWND main =
      win::CreateWindowA("MapInputMain", "Quillon 5 map input", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                         0, 700, 520, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  wnd_set_main_window(main);
  if (!map_init()) return 1;
  g_root = nd_make_id(1, 1);
  std::vector<IconId> icons;
  for (const char* t : {"A", "B", "C", "D", "E", "F"}) {
    IconId i = nd_create_icon(1, ND_CALC, t, 0);
    nd_link_at(i, g_root, ND_LIST_MAIN, nd_child_list_count(g_root, ND_LIST_MAIN) + 1);
    icons.push_back(i);
  }
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(g_root, MAP_TAG_PLACEMENT, placement, sizeof placement);
  g_map = map_open_window(g_root, win::HWND());
  if (!g_map) return 1;
  map_activate(g_map, true);
  pump();
  const Points p = plan(main, icons);
  win::POINT origin = in_main(main, {0, 0});
  win::RECT client{};
  win::GetClientRect(g_map, &client);
  std::printf("map %ld %ld %ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
              static_cast<long>(client.right), static_cast<long>(client.bottom));
  const std::pair<const char*, win::POINT> named[] = {{"icon", p.icon},
                                                      {"drop", p.drop},
                                                      {"title", p.title},
                                                      {"shift1", p.shift1},
                                                      {"shift2", p.shift2},
                                                      {"marquee_from", p.marquee_from},
                                                      {"marquee_to", p.marquee_to},
                                                      {"background", p.background}};
  for (const auto& [name, q] : named)
    std::printf("point %s %ld %ld\n", name, static_cast<long>(q.x), static_cast<long>(q.y));
  std::printf("ready\n");
  std::fflush(stdout);
  if (injected) {
    inject(main, p);
    return win::IsWindow(main) ? 1 : 0;
  }
  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
    note(m);
  }
  return 0;
}
