// The trigger pass with many watches and one changed variable, as the cost
// per watch as the list grows, beside evaluating the one dependent
// expression directly: the difference is what the pass spends walking the
// watches that did not change.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/pending_vars.h"
#include "engine/xv.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_bench_util.h"
#include "frame/mem32_w.h"
#include "store/ndworld.h"
#include "store/utils.h"

namespace {

constexpr int16_t kTag = 1600;

// Compiles the expression into the icon and stores what it depends on.
bool watch(uint32_t icon, const char* text) {
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length) != 0) return false;
  nd_put_hand(icon, kTag, code, static_cast<uint16_t>(mem_get_size(code)));
  win::HGLOBAL refs = nullptr;
  int16_t size = 0;
  ex_collect_expr_refs(code, icon, &refs, &size);
  mem_free(code);
  if (!refs) return false;
  nd_put_hand(icon, kTag + 2000, refs, static_cast<uint16_t>(size));
  mem_free(refs);
  return true;
}

struct Watches {
  std::vector<uint32_t> icons;  // the first watches x, the rest y
  int x = 0;
};

Watches& watches_of(int count) {
  static Watches w;
  static bool made = false;
  if (!made) {
    made = true;
    expr_bench::set_up();
    w.x = ut_find_user_variable(nd_make_id(1, 0), "x");
  }
  while (static_cast<int>(w.icons.size()) < count) {
    const uint32_t icon = nd_create_icon(1, ND_DISPLAY, "w", 0);
    watch(icon, w.icons.empty() ? "x * 2" : "y + 1");
    w.icons.push_back(icon);
  }
  return w;
}

void BM_TriggerPassOneChange(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Watches& w = watches_of(count);
  ex_stop();
  if (ex_start_records("X:\\triggers.rec") != 0) {
    state.SkipWithError("the records file does not open");
    return;
  }
  for (int i = 0; i < count; ++i) ex_activate_trigger(TRIG_DISPLAY, w.icons[i], kTag, 0, 0);
  ex_trigger_pass();
  int32_t n = 0;
  for (auto _ : state) {
    ExprValue v;
    ev_set_integer(++n, &v);
    ex_set_variable(nd_make_id(1, 7), w.x, 0, &v);
    ex_trigger_pass();
  }
  state.counters["watches"] = count;
  state.SetItemsProcessed(state.iterations());
  ex_stop();
}

void BM_DependentExpressionDirectly(benchmark::State& state) {
  Watches& w = watches_of(1);
  int32_t n = 0;
  for (auto _ : state) {
    ExprValue v;
    ev_set_integer(++n, &v);
    ex_set_variable(nd_make_id(1, 7), w.x, 0, &v);
    ex_eval_icon_expr(w.icons[0], kTag, &v);
    ev_free_value(&v);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DependentExpressionDirectly);
BENCHMARK(BM_TriggerPassOneChange)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
