// A running piece that zooms a rectangle to the presentation window and then
// lets the user drag a box: built through the store, started by the first
// press of the mouse in the presentation window and run by idle steps; the
// engine's own mouse handling takes the moves and the release. When the box
// is made it writes the presentation window's pixels as a PNG file and
// prints the box.
#include <cstdio>
#include <cstring>

#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sfgraf.h"
#include "expr/sysvar.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == win::WM_DESTROY) {
    ex_stop();
    sim_close_window(0);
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

IconId add(const char* title, const char* code) {
  const IconId root = nd_make_id(1, 1);
  IconId i = nd_create_icon(1, ND_CALC, title, 0);
  nd_link_at(i, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
  ex_store_attached_calc(i, code);
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sf_draw_app FOLDER OUT.png\n");
    return 2;
  }
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  str_init_text("E");
  sd_init();
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\draw.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);
  task_init();
  exk_key_queue_init();

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "SfDrawMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  win::HWND main =
      win::CreateWindowA("SfDrawMain", "Quillon 5 drawing demo", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                         0, 0, 720, 580, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  wnd_set_main_window(main);
  sim_register_classes(win::HINSTANCE{});
  sim_open_window(win::HWND{});
  win::HWND presentation = sim_window();
  if (!presentation) return 1;
  ex_install_hooks();
  ex_set_running_file(1);
  ev_set_calc_context(1);
  add("Zoom", "ZoomRect(100, 80)");
  const IconId drag = add("Drag", "SetFrame(1, RGB(0, 0, 0))\rDrawBox(2)");
  pump();
  scr_update();
  pump();

  win::POINT origin{0, 0}, main_origin{0, 0};
  win::ClientToScreen(presentation, &origin);
  win::ClientToScreen(main, &main_origin);
  win::RECT client{};
  win::GetClientRect(presentation, &client);
  std::printf("presentation %ld %ld %ld %ld\n", static_cast<long>(origin.x - main_origin.x),
              static_cast<long>(origin.y - main_origin.y), static_cast<long>(client.right),
              static_cast<long>(client.bottom));
  std::fflush(stdout);

  // Everything goes through the windows' own procedures, so that the
  // engine's mouse handling drives the drag; the program only starts the
  // run at the first press and reports once the release made the box.
  bool started = false, reported = false;
  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    const bool first_press = m.hwnd == presentation && m.message == win::WM_LBUTTONDOWN && !started;
    if (first_press) {
      started = true;
      if (ex_start_records("M:\\draw.rec") != 0) return 1;
    }
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
    if (first_press) {
      for (int i = 0; i < 1000 && !sfgraf_dragging() && !ex_kernel_ended(); ++i) ex_tick();
      std::printf("dragging %d\n", sfgraf_dragging());
      std::fflush(stdout);
      continue;
    }
    if (started && !reported && m.hwnd == presentation && m.message == win::WM_LBUTTONUP) {
      reported = true;
      for (int i = 0; i < 1000 && !ex_kernel_ended(); ++i) ex_tick();
      ex_flush_display();
      pump();
      win::RECT box{};
      ex_object_rect(drag, 10, &box);
      if (!win::test::save_window_png(presentation, argv[2])) return 1;
      std::printf("drawn %ld %ld %ld %ld\n", static_cast<long>(box.left), static_cast<long>(box.top),
                  static_cast<long>(box.right), static_cast<long>(box.bottom));
      std::fflush(stdout);
    }
  }
  return 0;
}
