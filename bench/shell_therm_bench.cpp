// The progress window's cost to the work it reports: 200,000 slices of a
// small piece of work, each moving the bar (therm_set_pos) and pumping
// messages (therm_pump), beside the same slices alone (the limit); the
// difference per slice is what packaging, printing and imports pay.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame/str.h"
#include "shell/therm_w.h"
#include "win/user_testing.h"

namespace {

constexpr int kSlices = 200000;

// One slice of work: a few hundred operations, as copying a block would be.
inline uint32_t work(uint32_t seed) {
  uint32_t h = seed;
  for (int k = 0; k < 64; ++k) h = (h ^ static_cast<uint32_t>(k)) * 16777619u;
  return h;
}

void BM_SlicesAlone(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t h = 2166136261u;
    for (int s = 0; s < kSlices; ++s) h = work(h + static_cast<uint32_t>(s));
    benchmark::DoNotOptimize(h);
  }
  state.SetItemsProcessed(state.iterations() * kSlices);
}
BENCHMARK(BM_SlicesAlone)->Unit(benchmark::kMillisecond);

void BM_SlicesWithProgress(benchmark::State& state) {
  win::test::reset_user();
  therm_register(str_instance());
  if (!therm_open("Packaging", 0, kSlices, 1, THERM_TEMPLATE_PLAIN)) {
    state.SkipWithError("no progress dialog");
    return;
  }
  int cancels = 0;
  for (auto _ : state) {
    uint32_t h = 2166136261u;
    for (int s = 0; s < kSlices; ++s) {
      h = work(h + static_cast<uint32_t>(s));
      therm_set_pos(s, nullptr);
      cancels += therm_pump();
    }
    benchmark::DoNotOptimize(h);
  }
  therm_close();
  benchmark::DoNotOptimize(cancels);
  state.SetItemsProcessed(state.iterations() * kSlices);
  win::test::reset_user();
}
BENCHMARK(BM_SlicesWithProgress)->Unit(benchmark::kMillisecond);

}  // namespace
