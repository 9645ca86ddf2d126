// The program's formatter and number formatter beside the host's snprintf on
// the same formats.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "frame/aprintf.h"
#include "frame/fmtnum.h"
#include "frame/intl_w.h"

namespace {

// Times pairs of calls that format into a 128-byte stack buffer, one through pf_format or
// fmt_format_real and one through std::snprintf. DoNotOptimize takes each call's result so that
// the compiler keeps the call. The mixed and real-number pairs change one argument per iteration;
// the positional pair repeats constant input.
void BM_pf_format_mixed(benchmark::State& state) {
  char buf[128];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pf_format(buf, sizeof buf, "%s, %d: %5d %x %u", "main2_w", 245, -42 - i, 0xBEEF, 4000000000u));
    ++i;
  }
}
BENCHMARK(BM_pf_format_mixed);

void BM_snprintf_mixed(benchmark::State& state) {
  char buf[128];
  int i = 0;
  for (auto _ : state) {
    // %5d pads to at least five characters: the first pass prints -42 behind two spaces, and i =
    // 9958 gives -10000, six characters wide.
    benchmark::DoNotOptimize(
        std::snprintf(buf, sizeof buf, "%s, %d: %5d %X %u", "main2_w", 245, -42 - i, 0xBEEF, 4000000000u));
    ++i;
  }
}
BENCHMARK(BM_snprintf_mixed);

void BM_pf_format_positional(benchmark::State& state) {
  char buf[128];
  for (auto _ : state)
    benchmark::DoNotOptimize(pf_format(buf, sizeof buf, "%2$s then %1$s", "first", "second"));
}
BENCHMARK(BM_pf_format_positional);

// Numbered arguments are a POSIX extension; this prints "second then first".
void BM_snprintf_positional(benchmark::State& state) {
  char buf[128];
  for (auto _ : state)
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%2$s then %1$s", "first", "second"));
}
BENCHMARK(BM_snprintf_positional);

void BM_fmt_format_real(benchmark::State& state) {
  intl_init();
  char out[128];
  double v = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmt_format_real(v, 0x802, out));
    v += 0.01;
  }
}
BENCHMARK(BM_fmt_format_real);

void BM_snprintf_real(benchmark::State& state) {
  char out[128];
  double v = 1234567.891;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.2f", v));
    v += 0.01;
  }
}
BENCHMARK(BM_snprintf_real);

}  // namespace
