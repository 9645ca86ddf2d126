// The point at a fraction of a motion path, on paths of 10 to 2,000 points
// (every third a curve point, so arcs and straight runs mix), beside a
// straight two-point interpolation, the least such a call can cost. The
// fractions step through the whole path.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "display/curve.h"
#include "frame/mem32_w.h"

namespace {

struct BenchPath {
  MotionPath path{};
  explicit BenchPath(int points) {
    curve_init(&path);
    for (int i = 0; i < points; ++i)
      curve_insert_point(&path, i + 1, 10 + (i * 37) % 600, 10 + ((i * 53) % 400), i % 3 == 1);
    curve_update(&path);
  }
  ~BenchPath() { curve_free(&path); }
};

void BM_CurvePointAt(benchmark::State& state) {
  BenchPath p(static_cast<int>(state.range(0)));
  int32_t t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve_point_at(&p.path, t));
    t = (t + 0x0FFF) & 0xFFFF;
  }
  state.counters["points"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CurvePointAt)->Arg(2)->Arg(10)->Arg(100)->Arg(500)->Arg(2000);

// The limit: the straight interpolation between two points alone.
void BM_StraightInterpolation(benchmark::State& state) {
  const int32_t x0 = 10, y0 = 20, x1 = 600, y1 = 400;
  int32_t t = 0;
  for (auto _ : state) {
    const int64_t x = x0 + ((static_cast<int64_t>(x1 - x0) * t + 32768) >> 16);
    const int64_t y = y0 + ((static_cast<int64_t>(y1 - y0) * t + 32768) >> 16);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    t = (t + 0x0FFF) & 0xFFFF;
  }
}
BENCHMARK(BM_StraightInterpolation);

}  // namespace
