// Shapes drawn by a calculation: 100 to 3,000 boxes drawn by Box in a repeat
// loop into a 640x480 window (each shown at once), beside the same
// rectangle objects added to a shape group and drawn in one screen update
// (the limit). The cost per shape should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <string>

#include "display/objrect.h"
#include "display/screen_w.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_bench_util.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "win/user.h"

namespace {

// Times the same boxes along two paths, a compiled calculation and a shape group filled by hand,
// both drawing under the icon kCalc. set_up prepares one stage and the engine for the whole
// process, so it comes first in each benchmark. Both loops erase kCalc's objects and flush with
// the timer paused, so that one iteration's boxes do not add to the next one's cost.
constexpr int kW = 640, kH = 480;
constexpr IconId kCalc = nd_make_id(1, 7);

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  engine_bench::set_up_stage(kW, kH, true);
  ex_install_hooks();
  ex_set_running_file(1);
  ex_start_records("X:\\shapes.rec");
}

win::HGLOBAL compiled_loop(int n) {
  // For i = 17, x is 629 mod 600 = 29 and y is 901 mod 450 = 1. The farthest edges are 599 + 30 =
  // 629 and 449 + 20 = 469, so every box fits the window. Positions repeat after 1,800 boxes.
  const std::string text = "SetFill(1, RGB(200, 40, 40))\rrepeat with i := 1 to " + std::to_string(n) +
                           "\rx := MOD(i * 37, 600)\ry := MOD(i * 53, 450)\rBox(1, x, y, x + 30, y + 20)"
                           "\rend repeat";
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ev_compile(kCalc, text.c_str(), &code, nullptr, true, '.', ',', 0, &p, &l);
  return code;
}

void BM_CalculationDrawsBoxes(benchmark::State& state) {
  set_up();
  const int n = static_cast<int>(state.range(0));
  // Compiled once, outside the timing; the handle serves every iteration and is freed after the
  // loop.
  win::HGLOBAL code = compiled_loop(n);
  if (!code) {
    state.SkipWithError("the loop does not compile");
    return;
  }
  for (auto _ : state) {
    ExprValue v;
    ev_eval_code(kCalc, code, &v, 1);
    ev_free_value(&v);
    state.PauseTiming();
    ex_erase_object(kCalc, 10);
    ex_flush_display();
    state.ResumeTiming();
  }
  mem_free(code);
  // The inverted rate reads as time per shape: 1,000 shapes in 20 ms give 20 us.
  state.counters["per_shape"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BoxesAddedAndDrawnInOneUpdate(benchmark::State& state) {
  set_up();
  const int n = static_cast<int>(state.range(0));
  ShapeStyle style;
  gfx_shape_init(&style);
  // Red sits in the low byte, so this is the RGB(200, 40, 40) of the calculation.
  style.fill_fg = 0x2828C8;
  for (auto _ : state) {
    DisplayObject* group = ex_drawing_group(kCalc, 2, 0);
    DisplayList* members = dml_group_list(group);
    // UnionRect ignores an empty rectangle, so the first box replaces this one instead of
    // stretching it from the origin.
    win::RECT all{0, 0, 0, 0};
    for (int i = 1; i <= n; ++i) {
      const int x = i * 37 % 600, y = i * 53 % 450;
      const win::RECT r{x, y, x + 30, y + 20};
      ShapeObject s;
      dobj_init_rect(&s, &r, &style, 18);
      dml_append(members, &s.head);
      win::UnionRect(&all, &all, &r);
    }
    obj_rect_set(group->bounds, all);
    ex_unlock_objects();
    scr_invalidate_rect(&all, 2);
    ex_flush_display();
    state.PauseTiming();
    ex_erase_object(kCalc, 10);
    ex_flush_display();
    state.ResumeTiming();
  }
  state.counters["per_shape"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CalculationDrawsBoxes)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxesAddedAndDrawnInOneUpdate)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);
