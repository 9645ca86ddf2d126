// The engine's walk over calculation icons in nested maps with the
// authoring debugger's per-icon decision installed (no step mode, trace
// off) and without it: the ratio is the debugger's cost per icon.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "shell/debug.h"
#include "store/ndgroup.h"

namespace {

// Times one walk over the same calculation icons with a per-icon stop decision installed and with
// it cleared. The tree is built once and shared by both benchmarks. Each iteration restarts the
// engine and ticks it by hand until it reports its end.
constexpr int kIcons = 2000, kPerMap = 50;

void build_piece() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(64, 64, false);
  nd_clear_root_children(1);
  const uint32_t root = nd_make_id(1, 1);
  uint32_t map = 0;
  for (int i = 0; i < kIcons; ++i) {
    // A new map starts at i = 0, 50, 100 and so on, which gives 2000 / 50 = 40 maps under the
    // root.
    if (i % kPerMap == 0) {
      map = nd_create_icon(1, ND_MAP, "m", 0);
      nd_link_at(map, root, ND_LIST_MAIN, 1 << 20);
    }
    const uint32_t calc = nd_create_icon(1, ND_CALC, "c", 0);
    nd_link_at(calc, map, ND_LIST_MAIN, 1 << 20);
    ex_store_attached_calc(calc, "x := x + 1");
  }
}

void walk(benchmark::State& state, bool debugger) {
  build_piece();
  ex_stop();
  if (ex_start_records("X:\\bench-debug.rec") != 0) {
    state.SkipWithError("the records file does not open");
    return;
  }
  if (debugger) {
    dbg_init();
    dbg_set_trace(0);
  } else {
    ex_set_stop_decision(nullptr);
  }
  for (auto _ : state) {
    ex_restart(0);
    // Called in both variants, so its time is part of both results and not of their difference.
    dbg_reset();
    while (!ex_kernel_ended()) ex_tick();
  }
  state.SetItemsProcessed(state.iterations() * kIcons);
  // The decision outlives the run unless it is cleared here.
  ex_set_stop_decision(nullptr);
  ex_stop();
}

void BM_WalkWithoutDebugger(benchmark::State& state) {
  walk(state, false);
}
void BM_WalkWithDebugger(benchmark::State& state) {
  walk(state, true);
}

BENCHMARK(BM_WalkWithoutDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWithDebugger)->Unit(benchmark::kMillisecond);
// The pair is registered twice in alternation, so drift during the program shows as a gap between
// equal rows.
BENCHMARK(BM_WalkWithoutDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWithDebugger)->Unit(benchmark::kMillisecond);

}  // namespace
