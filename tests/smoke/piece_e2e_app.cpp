// A piece kept by an author from one run to the next: "make FOLDER [LEFT]"
// writes fixture.q5p (four calculations on the root's flowline, its map
// window's place stored, LEFT from the work area's left, 10 unless given); "show FOLDER OUT" opens it
// headless as the program opens pieces, writes OUT-trace.txt (the flowline's titles) and OUT-map.png (the
// map's client pixels), and prints the points a script's input uses, in
// the map's client coordinates: the first and second icons, where the
// first is dropped two places down, below the last icon, the third icon's
// title and the map window's close box. "library FOLDER" writes
// L.q5l (two display icons) and fixture.q5p linking one of them, with the
// library's window open at a stored place, and M.q5l (one display icon)
// linked by a second icon, and a third display icon linked to none; "titles FOLDER OUT" opens it, writes
// OUT-map.png, OUT-library.png (L's list) and OUT-library-window.png (L's
// whole window) and prints where the flowline's titles are, L's sort key
// and its icons' titles and comments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/bmpbut_w.h"
#include "fileops/clcmd.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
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

constexpr int16_t kTagComment = 29;  // a library icon's comment

IconId root() {
  return nd_make_id(1, 1);
}

std::string title_of(IconId i) {
  char t[ND_TITLE_MAX] = {};
  title_get(i, t, sizeof t);
  return t;
}

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == win::WM_CLOSE && !cl_close_piece(0)) return 0;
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

// The map window's close box, found by asking the window where its parts
// are (screen coordinates in, the map's client coordinates out).
win::POINT close_box(win::HWND map) {
  win::RECT r{};
  win::GetWindowRect(map, &r);
  for (int y = r.top; y < r.top + 40; ++y) {
    for (int x = r.right - 1; x > r.right - 60; --x) {
      const win::LPARAM at = static_cast<win::LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
      if (win::SendMessageA(map, win::WM_NCHITTEST, 0, at) == win::HTCLOSE) {
        win::POINT p{x, y};
        win::ScreenToClient(map, &p);
        return p;
      }
    }
  }
  return {-10000, -10000};
}

int make(const char* folder, int left) {
  (void)folder;
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  for (const char* t : {"Intro", "Quiz", "Score", "End"}) {
    IconId i = nd_create_icon(1, ND_CALC, t, 0);
    nd_link_at(i, root(), ND_LIST_MAIN, nd_child_list_count(root(), ND_LIST_MAIN) + 1);
  }
  const int16_t placement[4] = {static_cast<int16_t>(left), 10, static_cast<int16_t>(left + 390), 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

// A library beside the piece: "Alpha" and "Beta", the piece linking Alpha;
// its window stored open at (560, 60), 300 by 200 in work-area terms.
int make_library(const char* folder) {
  (void)folder;
  FilePath* path = nullptr;
  if (fsp_new_from_text("M:\\L.q5l", &path) != 0) return 1;
  CurrentPieceRecord record;
  record.path = path;
  record.file = 20;
  if (open_create_record_file(&record, 1) != 0) return 1;
  for (const char* t : {"Beta", "Alpha"}) {
    IconId i = nd_create_icon(20, ND_DISPLAY, t, 0);
    nd_link_at(i, nd_make_id(20, CLIB_ROOT_ICON), ND_LIST_MAIN, 1);
  }
  if (nd_file_save(20, 0) != 0) return 1;
  cl_close_file_record(&record);
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  FilePath* again = nullptr;
  fsp_new_from_text("M:\\L.q5l", &again);
  const int entry = cl_new_entry(0, 0, nullptr);
  cl_set_entry_path(entry, again, 1);
  if (clib_open_library(1, again, entry, 0, 0) != 0) return 1;
  fsp_free(again);
  IconId alpha = 0;
  for (IconId i = nd_first_child_in(nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON), ND_LIST_MAIN); i;
       i = nd_next_sibling(i))
    if (title_of(i) == "Alpha") alpha = i;
  IconId pic = nd_create_icon(1, ND_DISPLAY, "Pic", 0);
  nd_link_at(pic, root(), ND_LIST_MAIN, 1);
  if (!alpha || !clib_link_icon(entry, pic, alpha, true)) return 1;
  // A second library, M.q5l, whose "Gamma" the piece's "Shot" links.
  FilePath* second = nullptr;
  fsp_new_from_text("M:\\M.q5l", &second);
  CurrentPieceRecord made;
  made.path = fsp_copy(second);
  made.file = 20;
  if (open_create_record_file(&made, 1) != 0) return 1;
  IconId gamma_made = nd_create_icon(20, ND_DISPLAY, "Gamma", 0);
  nd_link_at(gamma_made, nd_make_id(20, CLIB_ROOT_ICON), ND_LIST_MAIN, 1);
  if (nd_file_save(20, 0) != 0) return 1;
  cl_close_file_record(&made);
  const int other = cl_new_entry(0, 0, nullptr);
  cl_set_entry_path(other, second, 1);
  if (clib_open_library(1, second, other, 0, 0) != 0) return 1;
  fsp_free(second);
  const IconId gamma = nd_first_child_in(nd_make_id(cl_open_file_id(other), CLIB_ROOT_ICON), ND_LIST_MAIN);
  IconId shot = nd_create_icon(1, ND_DISPLAY, "Shot", 0);
  nd_link_at(shot, root(), ND_LIST_MAIN, 2);
  if (!gamma || !clib_link_icon(other, shot, gamma, true)) return 1;
  // "Free", linked to nothing, for dragging into a library.
  IconId free_icon = nd_create_icon(1, ND_DISPLAY, "Free", 0);
  nd_link_at(free_icon, root(), ND_LIST_MAIN, 3);
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  uint8_t* e = cl_entry(entry);
  le_put16(e + CL_OFF_WIN_X, 560);
  le_put16(e + CL_OFF_WIN_Y, 60);
  le_put16(e + CL_OFF_WIN_W, 300);
  le_put16(e + CL_OFF_WIN_H, 200);
  cl_entry_set_flag(entry, CL_WINDOW_OPEN, 1);
  // M's window below L's, at (560, 330), 300 by 150.
  uint8_t* m = cl_entry(other);
  le_put16(m + CL_OFF_WIN_X, 560);
  le_put16(m + CL_OFF_WIN_Y, 330);
  le_put16(m + CL_OFF_WIN_W, 300);
  le_put16(m + CL_OFF_WIN_H, 150);
  cl_entry_set_flag(other, CL_WINDOW_OPEN, 1);
  // Both libraries are saved with the link names their icons took, as an
  // author leaves them: neither has anything unsaved when the piece opens.
  for (int e : {entry, other})
    if (nd_file_save(cl_open_file_id(e), 0) != 0) return 1;
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: piece_e2e_app make|show|library|titles FOLDER [OUT-PREFIX]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string prefix = argc > 3 ? argv[3] : "out";
  win::test::map_drive('M', argv[2]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  // No presentation engine here: no learner records.
  OpenEngineHooks& h = open_engine_hooks();
  h.restore = [](const char*, int) { return 0; };
  h.start = [](const char*) { return 0; };
  h.reset = [] {};
  h.finish = [](int) { return 0; };
  clib_init();
  if (mode == "make") return make(argv[2], argc > 3 ? std::atoi(argv[3]) : 10);
  if (mode == "library") return make_library(argv[2]);

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "PieceE2EMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  win::HWND main =
      win::CreateWindowA("PieceE2EMain", "Quillon 5 piece", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                         700, 520, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  wnd_set_main_window(main);
  if (wl_init() != 1 || !map_sel_start() || !map_init()) return 1;
  // The library windows the piece keeps open come back with it.
  if (mode == "titles" && (bmpbutt_register(win::HINSTANCE()) != 1 || clwnd_register() != 1)) return 1;
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  win::HWND map = map_window_of(root());
  if (!map) return 1;
  map_activate(map, true);
  win::InvalidateRect(map, nullptr, true);
  pump();
  win::test::save_window_png(map, (prefix + "-map.png").c_str());
  if (mode == "titles") {
    // L's list as the headless backend draws it.
    for (int entry = 1; entry <= 40; ++entry) {
      win::HWND w = clwnd_window_of_entry(entry);
      char name[64] = "";
      if (w) cl_open_file_name(entry, name, sizeof name);
      if (w && std::strcmp(name, "L.q5l") == 0) {
        win::HWND list = clwnd_list_of(w);
        win::InvalidateRect(list, nullptr, true);
        pump();
        win::test::save_window_png(list, (prefix + "-library.png").c_str());
        // The whole window, its header buttons with the sort column's
        // pressed, and what its rows hold.
        win::InvalidateRect(w, nullptr, true);
        pump();
        win::test::save_window_png(w, (prefix + "-library-window.png").c_str());
        std::printf("sort %d\n", clwnd_sort_key(entry));
        for (IconId i = nd_first_child_in(nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON), ND_LIST_MAIN);
             i; i = nd_next_sibling(i)) {
          char comment[ND_TITLE_MAX + 1] = "";
          nd_get_str(i, kTagComment, comment, sizeof comment);
          std::printf("row %s|%s\n", title_of(i).c_str(), comment);
        }
      }
    }
    // Where each title of the root's flowline is drawn, in the map's
    // client area (the saved pixels).
    for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      win::RECT r{};
      map_title_rect(i, &r);
      std::printf("title %s %ld %ld %ld %ld\n", title_of(i).c_str(), static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    }
    cl_close_current_piece(0);
    return 0;
  }
  if (mode == "show") {
    std::ofstream out(prefix + "-trace.txt");
    out << "tree:";
    std::vector<IconId> icons;
    for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      out << " " << title_of(i);
      icons.push_back(i);
    }
    out << "\nchanged: " << nd_file_is_changed(1) << "\n";
    if (icons.size() == 4) {
      win::RECT r{};
      map_symbol_rect(icons[0], &r);
      win::RECT third{};
      map_title_rect(icons[2], &third);
      const win::POINT close = close_box(map);
      win::RECT second{}, last{};
      map_symbol_rect(icons[1], &second);
      map_symbol_rect(icons[3], &last);
      const std::pair<const char*, win::POINT> named[] = {
          {"icon", {(r.left + r.right) / 2, (r.top + r.bottom) / 2}},
          {"second", {(second.left + second.right) / 2, (second.top + second.bottom) / 2}},
          // Below the last icon, where an icon dropped from the icon palette
          // goes at the flowline's end.
          {"after", {(last.left + last.right) / 2, last.bottom + 20}},
          // Between the third and fourth icon: the first goes two places down.
          {"drop", {map_icon_x(icons[3]), map_icon_y(icons[3])}},
          // The title of the icon standing third, where the moved one goes.
          {"title", {third.left + 3, (third.top + third.bottom) / 2}},
          {"close", close}};
      for (const auto& [name, q] : named)
        std::printf("point %s %ld %ld\n", name, static_cast<long>(q.x), static_cast<long>(q.y));
    }
    cl_close_current_piece(0);
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
