// User-code calls: a calculation calling an "LLL" function of a user-code
// library beside the same calculation calling the system function Max, and
// the maths library's pow through a "DDD" description beside pow called
// directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_bench_util.h"
#include "frame/mem32_w.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"

namespace {

constexpr IconId kContext = nd_make_id(1, 7);
constexpr int kCalls = 100000;

std::string windows_path(const std::string& host) {
  std::string s = "C:" + host;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

void set_up() {
  static bool done = false;
  expr_bench::set_up();
  if (done) return;
  done = true;
  ucode_reset();
  // Both libraries lie outside the allowed folders; the headless message
  // box answers its first button, "Load".
  const int add = ucd_new_function(1, "AddUp");
  ucd_set_signature(1, add, 'L', "LL");
  ucd_set_entry_name(1, add, "add_ll");
  ucd_set_library_path(1, add, windows_path(Q5_UCD_TESTLIB).c_str());
  const int power = ucd_new_function(1, "Power");
  ucd_set_signature(1, power, 'D', "DD");
  ucd_set_entry_name(1, power, "pow");
  ucd_set_library_path(1, power, windows_path(Q5_LIBM).c_str());
}

win::HGLOBAL compile(const char* text) {
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ev_compile(kContext, text, &code, nullptr, 0, '.', ',', 0, &p, &l);
  return code;
}

void run(benchmark::State& state, const char* text) {
  set_up();
  win::HGLOBAL code = compile(text);
  if (!code) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    ExprValue v;
    ev_eval_code(kContext, code, &v, 1);
    benchmark::DoNotOptimize(v);
    ev_free_value(&v);
  }
  mem_free(code);
  state.SetItemsProcessed(state.iterations());
}

void BM_CalcUserCodeLLL(benchmark::State& state) {
  run(state, "AddUp(7, 35)");
}
void BM_CalcSystemMax(benchmark::State& state) {
  run(state, "Max(7, 35)");
}
void BM_CalcUserCodePow(benchmark::State& state) {
  run(state, "Power(2.5, 1.5)");
}
void BM_PowDirect(benchmark::State& state) {
  volatile double base = 2.5, exponent = 1.5;
  for (auto _ : state) benchmark::DoNotOptimize(std::pow(base, exponent));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CalcUserCodeLLL)->Iterations(kCalls);
BENCHMARK(BM_CalcSystemMax)->Iterations(kCalls);
BENCHMARK(BM_CalcUserCodePow)->Iterations(kCalls);
BENCHMARK(BM_PowDirect)->Iterations(kCalls);

}  // namespace

BENCHMARK_MAIN();
