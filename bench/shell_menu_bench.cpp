// The menu states: one full pass over the authoring bar (every update
// procedure, in post-order) with a piece of 2,000 icons open, 50 map
// windows and 20 library windows registered, beside one redraw of the same
// menu bar (the limit). Every menu opening and each idle toolbar refresh
// pays a pass.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/wnd_w.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/kernel_testing.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlot = 22;
constexpr int kIcons = 2000;

// The constructor returns at the first failing step and leaves ok false, so both benchmarks test
// ok before they touch the menu or main.
struct Setup {
  fs::path dir;
  win::HWND main;
  bool ok = false;
  Setup() {
    dir = fs::temp_directory_path() / ("q5menu-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('J', dir.string().c_str());
    win::test::reset_user();
    // Entry 1 is looked up first, so nd_files_init runs only when no earlier benchmark of the run
    // has left the files started.
    if (!store_bench::store_up() || (!nd_file_entry(1) && nd_files_init() != 1)) return;
    FilePath* path = nullptr;
    fsp_new_from_text("J:\\menus.q5", &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int made = nd_file_create(&r, kSlot);
    fsp_free(path);
    if (made != 0) return;
    const IconId root = nd_make_id(kSlot, 1);
    for (int k = 0; k < kIcons; ++k) {
      IconId i = nd_create_icon(kSlot, ND_DISPLAY, "An icon title", 0);
      if (!i) return;
      // Positions count from 1, so the icons fill places 1 to 2000 of the root's main list in
      // creation order.
      nd_link_at(i, root, ND_LIST_MAIN, k + 1);
    }
    cur_piece_set_file(kSlot);
    open_set_piece_open(1);

    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MenuBenchMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(
        0, "MenuBenchMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 1000, 700, win::HWND(),
        win::LoadMenuA(win::HINSTANCE(), win::MAKEINTRESOURCE(1)), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    // 50 map windows and 20 library windows over the main window.
    for (int k = 0; k < 70; ++k) {
      win::HWND w = win::CreateWindowExA(0, "MenuBenchMain", "map", win::WS_CHILD | win::WS_VISIBLE, 10 + k,
                                         10 + k, 300, 200, main, win::HMENU(), win::HINSTANCE(), nullptr);
      // All 70 windows share one plain class; only the kind given here tells them apart. k from 0
      // to 49 registers maps, 50 to 69 libraries, and k is also the value stored with the window.
      wl_register_window(w, k < 50 ? WK_MAP : WK_LIBRARY, static_cast<uint32_t>(k));
    }
    // Started last, once the piece is open, the window carries its menu and the list is filled, so
    // ok also vouches for every step before it.
    ok = menu_start_for(main) == 1;
  }
  ~Setup() {
    menu_stop();
    std::error_code ec;
    // The error_code form reports a failed removal through ec instead of throwing out of the
    // destructor.
    fs::remove_all(dir, ec);
  }
};

Setup& setup() {
  // Built on the first call, which both benchmarks make before their timed loop, and then shared,
  // so neither one times the building of 2,000 icons.
  static Setup s;
  return s;
}

void BM_UpdateStatesPass(benchmark::State& state) {
  if (!setup().ok) {
    state.SkipWithError("no piece or menu bar");
    return;
  }
  for (auto _ : state) menu_update_states();
  // One item is one pass, so the items rate reads as passes per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateStatesPass)->Unit(benchmark::kMicrosecond);

void BM_DrawMenuBar(benchmark::State& state) {
  if (!setup().ok) {
    state.SkipWithError("no piece or menu bar");
    return;
  }
  for (auto _ : state) win::DrawMenuBar(setup().main);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawMenuBar)->Unit(benchmark::kMicrosecond);

}  // namespace
