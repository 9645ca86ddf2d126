// Every built-in transition at duration 0 over a whole 640x480 and 1280x800
// area between two 32-bit surfaces, as time per transition and frames
// (paced steps and cells) per second, beside one full-area BitBlt and a
// memcpy of the same bytes (the limits); and each at its default settings
// on the real clock, against its duration plus one step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/fx.h"
#include "display/fxset.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace {

// A 32-bit device bitmap in a memory context, as the screen's buffers are.
struct Surface {
  // The surface owns both the context and the bitmap, and the bitmap stays selected for the whole
  // of its life.
  win::HDC dc{};
  win::HBITMAP bm{};
  // What the context held at first, put back before the two are deleted.
  win::HGDIOBJ old{};
  Surface(int w, int h, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    // The multiplier scatters neighbouring values, and the mask keeps the top byte zero. With
    // seeds 1 and 2 each pixel differs between the two surfaces; the first is 1 in one and 2 in
    // the other.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = (static_cast<uint32_t>(i) * 2654435761u + seed) & 0xFFFFFF;
    dc = win::CreateCompatibleDC(win::HDC());
    bm = win::CreateBitmap(w, h, 1, 32, pixels.data());
    old = win::SelectObject(dc, bm);
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
};

// The two numbers of each pair arrive in the benchmarks as range(0), the width, and range(1), the
// height.
void sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 800});
}

// One transition at duration 0 with its default chunk.
void BM_Transition(benchmark::State& state, int number) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Surface a(w, h, 1), b(w, h, 2);
  const win::RECT all{0, 0, w, h};
  int32_t smoothness = 0, duration = 0;
  // Only the smoothness is used here; the default duration is read but 0 is passed to the run.
  fx_default_settings(number, &smoothness, &duration);
  // The two blind effects take a smoothness worked out from the area instead of their default. For
  // the venetian one a height of 480 gives 128 - 48 = 80 and 800 gives 48. For the vertical one a
  // width of 640 gives 64 and 1280 gives 0.
  const int32_t chunk = fx_chunk_of(number == FX_VENETIAN   ? 128 - h / 10
                                    : number == FX_VERTICAL ? 128 - w / 10
                                                            : smoothness);
  // The counter is a running total, so the frames of this run are found by subtracting its value
  // at the start.
  const uint64_t frames = fx_frames_drawn();
  for (auto _ : state) benchmark::DoNotOptimize(fx_run_builtin(number, a.dc, b.dc, &all, chunk, 0));
  // As a rate, the frame total is divided by the elapsed time; the counter after it divides by the
  // iterations and gives frames per transition.
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(fx_frames_drawn() - frames), benchmark::Counter::kIsRate);
  state.counters["frames"] =
      static_cast<double>(fx_frames_drawn() - frames) / static_cast<double>(state.iterations());
  // Four bytes per pixel, so 640 × 480 counts as 1,228,800 bytes per pass. The two limits count
  // the same amount, which makes the throughput figures comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

// The limits: one full-area BitBlt and a memcpy of the same bytes.
void BM_FullBitBlt(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Surface a(w, h, 1), b(w, h, 2);
  for (auto _ : state) benchmark::DoNotOptimize(win::BitBlt(a.dc, 0, 0, w, h, b.dc, 0, 0, win::SRCCOPY));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4;
  std::vector<uint8_t> from(n, 1), to(n, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    // Makes the compiler treat the copied bytes as used, so that it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// At its default settings on the real clock at 1280x800: the time it took
// beside its duration (the limit is the duration plus one step).
void BM_DefaultSettings(benchmark::State& state, int number) {
  // The elapsed time below comes from GetTickCount, so the clock has to advance by itself.
  win::test::use_real_clock();
  const int w = 1280, h = 800;
  Surface a(w, h, 1), b(w, h, 2);
  const win::RECT all{0, 0, w, h};
  int32_t smoothness = 0, duration = 0;
  fx_default_settings(number, &smoothness, &duration);
  const int32_t chunk = fx_chunk_of(number == FX_VENETIAN   ? 128 - h / 10
                                    : number == FX_VERTICAL ? 128 - w / 10
                                                            : smoothness);
  double worst = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const uint64_t f0 = fx_frames_drawn();
    // The difference of two unsigned ticks stays right when the counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    const uint32_t t0 = win::GetTickCount();
    fx_run_builtin(number, a.dc, b.dc, &all, chunk, static_cast<uint32_t>(duration));
    // Keeps the slowest pass, while the frame count below is that of the last pass.
    worst = std::max(worst, static_cast<double>(win::GetTickCount() - t0));
    frames = fx_frames_drawn() - f0;
  }
  state.counters["ms"] = worst;
  state.counters["duration_ms"] = duration;
  // The average length of a step, or 0 if nothing was drawn. With a duration of 1,000 ms and 50
  // frames it is 20 ms, so the time to compare "ms" with would be 1,020.
  state.counters["step_ms"] = frames ? static_cast<double>(duration) / static_cast<double>(frames) : 0;
  state.counters["frames"] = static_cast<double>(frames);
}

}  // namespace

BENCHMARK(BM_FullBitBlt)->Apply(sizes);
BENCHMARK(BM_Memcpy)->Apply(sizes);
// The second argument becomes part of the benchmark's name and the third is passed as the effect
// number. Each of these lines runs at both sizes.
BENCHMARK_CAPTURE(BM_Transition, spiral, FX_SPIRAL)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, build_up, FX_BUILD_UP)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, build_down, FX_BUILD_DOWN)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, build_right, FX_BUILD_RIGHT)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, build_left, FX_BUILD_LEFT)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, iris_in, FX_IRIS_IN)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, iris_out, FX_IRIS_OUT)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, venetian, FX_VENETIAN)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, vertical, FX_VERTICAL)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, barn_close, FX_BARN_CLOSE)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, barn_open, FX_BARN_OPEN)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, fade_in, FX_FADE_IN)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, mosaic, FX_MOSAIC)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Transition, pattern, FX_PATTERN)->Apply(sizes);
// The count is fixed at two because a pass lasts as long as the effect's real duration, and the
// library would otherwise choose the count itself.
BENCHMARK_CAPTURE(BM_DefaultSettings, spiral, FX_SPIRAL)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, build_up, FX_BUILD_UP)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, iris_in, FX_IRIS_IN)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, iris_out, FX_IRIS_OUT)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, venetian, FX_VENETIAN)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, vertical, FX_VERTICAL)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, barn_close, FX_BARN_CLOSE)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, barn_open, FX_BARN_OPEN)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DefaultSettings, fade_in, FX_FADE_IN)->Iterations(2)->Unit(benchmark::kMillisecond);
// The build_down, build_right, build_left and mosaic effects are timed at duration 0 only.
BENCHMARK_CAPTURE(BM_DefaultSettings, pattern, FX_PATTERN)->Iterations(2)->Unit(benchmark::kMillisecond);
