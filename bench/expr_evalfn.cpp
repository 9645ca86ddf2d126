// Eval('3 + 4 * x') beside the same expression compiled once and run (the
// limit Eval can approach) and Lua 5.4 loading and calling the same
// expression each time. Each iteration makes 10,000 calls; the items
// processed give the cost per call.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "expr/eval.h"
#include "expr_bench_util.h"

namespace {

// Times three ways of getting the value of one expression, with x set to 5 beforehand in each. The
// function call and the Lua side start from the text on every call and check that the answer is
// 23, while the middle benchmark compiles once and only repeats the evaluation. All three make the
// same number of calls per iteration and report them as items, so their rates compare directly.
constexpr int kCalls = 10000;
constexpr int kEval = 31054;
// Setting x, compiling and evaluating all use this one id, so the x in the expression is the one
// that set_x assigned.
constexpr IconId kContext = nd_make_id(1, 7);
const char kText[] = "3 + 4 * x";

// Assigns x by compiling and running a statement. Callers run expr_bench::set_up first.
void set_x() {
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ev_compile(kContext, "x := 5", &code, nullptr, 1, '.', ',', 0, &p, &l);
  ExprValue v;
  ev_eval_code(kContext, code, &v, 1);
  ev_free_value(&v);
  mem_free(code);
}

void BM_EvalFunction(benchmark::State& state) {
  expr_bench::set_up();
  set_x();
  ExprValue text;
  ev_set_string(&text, kText);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // Each call gets a fresh copy of the struct, so whatever is written to arg leaves text
      // itself as it was for the next call.
      ExprValue arg = text, result;
      sysfunc_dispatch(kContext, kEval, 1, &arg, &result);
      if (result.kind != VK_INTEGER || ev_integer(&result) != 23)
        state.SkipWithError("Eval gave another value");
      ev_free_value(&result);
    }
  }
  ev_free_value(&text);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
}

void BM_CompiledOnceAndRun(benchmark::State& state) {
  expr_bench::set_up();
  set_x();
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  // An expression is compiled and evaluated with flag 0, while the assignment in set_x uses 1 for
  // both steps.
  if (ev_compile(kContext, kText, &code, nullptr, 0, '.', ',', 0, &p, &l)) state.SkipWithError("no compile");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      ExprValue result;
      ev_eval_code(kContext, code, &result, 0);
      benchmark::DoNotOptimize(result);
      ev_free_value(&result);
    }
  }
  mem_free(code);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
}

void BM_LuaLoadAndCall(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_pushinteger(L, 5);
  lua_setglobal(L, "x");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      if (luaL_loadstring(L, "return 3 + 4 * x") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        state.SkipWithError("Lua failed");
      if (lua_tointeger(L, -1) != 23) state.SkipWithError("Lua gave another value");
      // Each call leaves one result, so without this pop the stack would grow by 10,000 values per
      // iteration.
      lua_pop(L, 1);
    }
  }
  lua_close(L);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
}

// One iteration is 10,000 calls, so 5 ms shown here means 500 ns per call.
BENCHMARK(BM_EvalFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledOnceAndRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoadAndCall)->Unit(benchmark::kMillisecond);

}  // namespace
