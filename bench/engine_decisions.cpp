// A decision repeated a fixed number of times over one calculation path,
// per pass, beside the engine's walk over as many calculation icons in a
// map: the ratio is what a decision's pass costs over a plain icon.
#include <benchmark/benchmark.h>

#include "engine/exdecis.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"

namespace {

constexpr int kPasses = 10000;

void set_up_engine() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(64, 64, false);
}

uint32_t link(int16_t type, uint32_t parent) {
  const uint32_t icon = nd_create_icon(1, type, "i", 0);
  nd_link_at(icon, parent, ND_LIST_MAIN, 1 << 20);
  return icon;
}

// 0: a decision of one calculation path, repeated kPasses times; 1: kPasses
// calculations in one map.
void build(int which) {
  static int built = -1;
  set_up_engine();
  if (built == which) return;
  built = which;
  nd_clear_root_children(1);
  const uint32_t root = nd_make_id(1, 1);
  if (which == 0) {
    const uint32_t d = link(ND_DECISION, root);
    nd_set_attr(d, EXD_BRANCHING, 0);
    nd_set_attr(d, EXD_REPEAT, 3);
    ex_store_icon_expr(d, EXD_REPEAT_COUNT, "10000", 0);
    ex_store_attached_calc(link(ND_CALC, d), "x := x + 1");
  } else {
    const uint32_t map = link(ND_MAP, root);
    for (int i = 0; i < kPasses; ++i) ex_store_attached_calc(link(ND_CALC, map), "x := x + 1");
  }
}

void run(benchmark::State& state, int which) {
  build(which);
  ex_stop();
  if (ex_start_records("X:\\bench.rec") != 0) {
    state.SkipWithError("the records file does not open");
    return;
  }
  for (auto _ : state) {
    ex_restart(0);
    while (!ex_kernel_ended()) ex_tick();
  }
  state.SetItemsProcessed(state.iterations() * kPasses);
  ex_stop();
}

void BM_DecisionRepeatedPasses(benchmark::State& state) {
  run(state, 0);
}
void BM_EngineWalksCalculations(benchmark::State& state) {
  run(state, 1);
}

BENCHMARK(BM_DecisionRepeatedPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineWalksCalculations)->Unit(benchmark::kMillisecond);

}  // namespace
