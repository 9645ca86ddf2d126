// Next-page navigation across a framework of 1,000 pages, per jump, beside
// the engine's walk entering one calculation icon; and a jump out of ten
// nested frameworks, per container left.
#include <benchmark/benchmark.h>

#include "engine/exhylk.h"
#include "engine/exkernel.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "store/ndgroup.h"
#include "text/hyper.h"

namespace {

constexpr int kPages = 1000;
constexpr int kDepth = 10;

uint32_t link(int16_t type, uint32_t parent) {
  const uint32_t icon = nd_create_icon(1, type, "i", 0);
  nd_link_at(icon, parent, ND_LIST_MAIN, 1 << 20);
  return icon;
}

uint32_t g_frame = 0, g_inner = 0, g_target = 0;

// 0: a framework of kPages empty pages; 1: kPages calculations in a map;
// 2: kDepth nested frameworks (each the first page of the one outside),
// the innermost with one page, and a calculation after them.
void build(int which) {
  static bool stage = false;
  if (!stage) {
    stage = true;
    engine_bench::set_up_stage(64, 64, false);
  }
  static int built = -1;
  if (built == which) return;
  built = which;
  nd_clear_root_children(1);
  const uint32_t root = nd_make_id(1, 1);
  if (which == 0) {
    g_frame = link(ND_FRAMEWORK, root);
    for (int i = 0; i < kPages; ++i) link(ND_MAP, g_frame);
  } else if (which == 1) {
    const uint32_t map = link(ND_MAP, root);
    for (int i = 0; i < kPages; ++i) link(ND_CALC, map);
  } else {
    uint32_t at = root;
    for (int i = 0; i < kDepth; ++i) at = link(ND_FRAMEWORK, at);
    g_inner = link(ND_MAP, at);
    g_target = link(ND_CALC, root);
  }
}

bool start(benchmark::State& state) {
  ex_stop();
  if (ex_start_records("X:\\bench.rec") != 0) {
    state.SkipWithError("the records file does not open");
    return false;
  }
  return true;
}

void settle() {
  for (int i = 0; i < 100 && ex_kernel_state() != EXK_STOPPED && !ex_kernel_ended(); ++i) ex_tick();
}

void BM_NextPageAcrossAFramework(benchmark::State& state) {
  build(0);
  if (!start(state)) return;
  ex_restart(0);
  settle();
  HyperLink next;
  next.type = HYPER_NEXT;
  for (auto _ : state) {
    next.owner = next.settings = ex_current_icon();
    ex_navigate(&next);
    settle();
  }
  state.SetItemsProcessed(state.iterations());
  ex_stop();
}

void BM_WalkEntersCalculations(benchmark::State& state) {
  build(1);
  if (!start(state)) return;
  for (auto _ : state) {
    ex_restart(0);
    while (!ex_kernel_ended()) ex_tick();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  ex_stop();
}

void BM_JumpOutOfNestedFrameworks(benchmark::State& state) {
  build(2);
  if (!start(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    ex_restart(0);
    settle();
    state.ResumeTiming();
    ex_jump_to_icon(g_target, 3);
  }
  // Per container left: the page and the ten frameworks.
  state.SetItemsProcessed(state.iterations() * (kDepth + 1));
  ex_stop();
}

BENCHMARK(BM_NextPageAcrossAFramework)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkEntersCalculations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpOutOfNestedFrameworks)->Unit(benchmark::kMicrosecond);

}  // namespace
