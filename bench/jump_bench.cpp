// A call into a piece of 1,000 icons and back: the caller runs
// JumpFileReturn, the piece called quits at once with option 0, and the
// caller goes on from its calling point with its records carried over;
// beside opening and closing that piece alone through the file
// operations' open flow. The ratio to read: the round trip over the open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/engine_bench_util.h"
#include "bench/store_bench_util.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/jmpstk.h"
#include "engine/xv.h"
#include "expr/evparse.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/dialogs_testing.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

constexpr int kIcons = 1000;

void add(const char* title, const char* calc) {
  const uint32_t id = nd_create_icon(1, ND_CALC, title, 0);
  nd_link_at(id, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
  ex_store_attached_calc(id, calc);
}

bool make(const char* path, int calcs, const char* first) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(path, &p) != 0) return false;
  RecordFileOpen request{p, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  const int r = nd_file_create(&request, 1);
  fsp_free(p);
  if (r != 0) return false;
  ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr);
  add("First", first);
  for (int i = 1; i < calcs; ++i) add("Calc", "score := score + 1");
  const bool ok = nd_file_save(1, 0) == 0 && nd_file_close(1) == 0;
  nd_clear_file_entry(1);
  return ok;
}

bool up() {
  static const bool ok = [] {
    ut_has_v4_shell();
    engine_bench::set_up_stage(64, 64, false);
    win::test::set_message_box_dialogs(false);
    ex_install_hooks();
    ex_set_running_file(1);
    wind_set_open_fake([](int, uint32_t, const win::POINT*, win::HWND) { return win::HWND{}; });
    if (wl_init() != 1 || !map_sel_start()) return false;
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "JumpBenchMain";
    win::RegisterClassA(&wc);
    wnd_set_main_window(win::CreateWindowExA(0, "JumpBenchMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                             480, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr));
    if (map_init() != 1 || fileops_install_hooks() != 1) return false;
    // The expression set-up's own piece goes: these pieces live on disk.
    nd_file_close(1);
    nd_clear_file_entry(1);
    win::CreateDirectoryA("X:\\recs", nullptr);
    return make("X:\\caller.q5p", 1, "JumpFileReturn(\"X:\\\\big.q5p\", \"score\", \"X:\\\\recs\")") &&
           make("X:\\big.q5p", kIcons, "Quit(0)");
  }();
  return ok;
}

void BM_JumpFileReturnAndBack(benchmark::State& state) {
  if (!up()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    if (open_into_piece_slot("X:\\caller.q5p", "X:\\recs\\caller.rec", OPEN_FROM_PRESENTATION) != 0)
      return state.SkipWithError("the caller does not open");
    // Open the caller, run its call, the piece called and the return.
    for (int i = 0; i < 100 && !ex_kernel_ended(); ++i) ex_tick();
    if (!ex_kernel_ended() || jmp_stack_count() != 0) return state.SkipWithError("no way back");
    cl_close_current_piece(0);
  }
}
BENCHMARK(BM_JumpFileReturnAndBack)->Unit(benchmark::kMillisecond);

void BM_OpenThePieceAlone(benchmark::State& state) {
  if (!up()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    if (open_into_piece_slot("X:\\big.q5p", "X:\\recs\\big.rec", OPEN_FROM_PRESENTATION) != 0)
      return state.SkipWithError("the piece does not open");
    cl_close_current_piece(0);
  }
}
BENCHMARK(BM_OpenThePieceAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
