// The engine's walk over a piece of calculation icons in nested maps, run to
// the end, as the cost per icon as the piece grows, beside the evaluator
// running the same calculations directly: the ratio is the engine's
// overhead per icon.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "display/screen_w.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "expr/eval.h"
#include "expr_bench_util.h"
#include "frame/task.h"
#include "store/ndgroup.h"
#include "win/user.h"

namespace {

constexpr int kPerMap = 50;

struct Piece {
  std::vector<uint32_t> calcs;
};

// Calculations in maps of kPerMap icons, the maps in maps of kPerMap maps.
void add_calcs(int count, Piece* piece) {
  const uint32_t root = nd_make_id(1, 1);
  uint32_t outer = 0, inner = 0;
  for (int i = 0; i < count; ++i) {
    if (i % (kPerMap * kPerMap) == 0) {
      outer = nd_create_icon(1, ND_MAP, "outer", 0);
      nd_link_at(outer, root, ND_LIST_MAIN, 1 << 20);
    }
    if (i % kPerMap == 0) {
      inner = nd_create_icon(1, ND_MAP, "inner", 0);
      nd_link_at(inner, outer, ND_LIST_MAIN, 1 << 20);
    }
    const uint32_t calc = nd_create_icon(1, ND_CALC, "c", 0);
    nd_link_at(calc, inner, ND_LIST_MAIN, 1 << 20);
    ex_store_attached_calc(calc, "x := x + 1");
    piece->calcs.push_back(calc);
  }
}

void set_up_engine() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(64, 64, false);
}

// One piece per size, grown as the sizes are asked for.
Piece& piece_of(int count) {
  static Piece piece;
  static int built = 0;
  set_up_engine();
  if (count != built) {
    // From an empty root: the walk covers exactly `count` calculations.
    nd_clear_root_children(1);
    piece.calcs.clear();
    add_calcs(count, &piece);
    built = count;
  }
  return piece;
}

void BM_EngineRunsCalculations(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  piece_of(count);
  ex_stop();
  if (ex_start_records("X:\\bench.rec") != 0) {
    state.SkipWithError("the records file does not open");
    return;
  }
  for (auto _ : state) {
    ex_restart(0);
    while (!ex_kernel_ended()) ex_tick();
  }
  state.SetItemsProcessed(state.iterations() * count);
  ex_stop();
}

void BM_EvaluatorRunsCalculations(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Piece& piece = piece_of(count);
  for (auto _ : state) {
    for (uint32_t calc : piece.calcs) benchmark::DoNotOptimize(ex_run_attached_calc(calc));
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Engine and evaluator take turns per size, so that each piece is built once.
BENCHMARK(BM_EngineRunsCalculations)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluatorRunsCalculations)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRunsCalculations)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluatorRunsCalculations)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRunsCalculations)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluatorRunsCalculations)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
