// The presentation window's demonstration: a main window with the
// presentation window in it, the demonstration scene drawn, one object moved
// and one erased; writes the presentation window's pixels as a PNG file and
// prints where its client area lies in the main window's client area. With
// "wait" it then runs until the main window is closed.
#include <cstdio>
#include <cstring>

#include "../display/demo_scene.h"
#include "display/sim.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"

namespace {

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == win::WM_DESTROY) {
    sim_close_window(0);
    win::PostQuitMessage(0);
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

// Dispatches what is waiting, paint messages included.
void pump() {
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: prs_demo_app OUT.png [wait]\n");
    return 2;
  }
  bool wait = argc > 2 && std::strcmp(argv[2], "wait") == 0;
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "PrsDemoMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA("PrsDemoMain", "Quillon 5 presentation demo",
                                      win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 720, 580, win::HWND{},
                                      win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  sim_register_classes(win::HINSTANCE{});
  sim_open_window(win::HWND{});
  win::HWND presentation = sim_window();
  if (!presentation) return 1;
  pump();
  screen_test::DemoScene scene = screen_test::build_demo_scene();
  pump();
  scr_update();
  screen_test::demo_move_and_erase(scene);
  scr_update();
  pump();
  if (!win::test::save_window_png(presentation, argv[1])) return 1;
  win::POINT origin{0, 0}, main_origin{0, 0};
  win::ClientToScreen(presentation, &origin);
  win::ClientToScreen(main, &main_origin);
  win::RECT client{};
  win::GetClientRect(presentation, &client);
  std::printf("presentation %ld %ld %ld %ld\n", static_cast<long>(origin.x - main_origin.x),
              static_cast<long>(origin.y - main_origin.y), static_cast<long>(client.right),
              static_cast<long>(client.bottom));
  std::fflush(stdout);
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
