// Run-length coding and decoding of a 640x480 8-bit frame in which 5% of the
// pixels changed since the previous frame, beside zlib at level 1 on the same
// bytes for scale; and update-list merging of 10,000 rectangles.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/dibrle.h"
#include "display/rlist.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

struct Frames {
  std::vector<uint8_t> prev, next;
};

// A picture-like previous frame (bands and blocks of colour) and a next
// frame with 5% of its pixels changed, in small clusters as moving objects
// change them.
const Frames& frames() {
  static const Frames f = [] {
    Frames fr;
    std::mt19937 rng(5);
    fr.prev.resize(kWidth * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        fr.prev[y * kWidth + x] = static_cast<uint8_t>((x / 40 + y / 30) * 7);
    fr.next = fr.prev;
    size_t target = fr.next.size() / 20, changed = 0;
    while (changed < target) {
      size_t at = rng() % fr.next.size();
      for (int k = 0; k < 8 && at + k < fr.next.size() && changed < target; ++k, ++changed)
        fr.next[at + k] = static_cast<uint8_t>(fr.next[at + k] + 1 + rng() % 200);
    }
    return fr;
  }();
  return f;
}

DibHeader frame_header() {
  DibHeader h{};
  h.size = 40;
  h.width = kWidth;
  h.height = kHeight;
  h.planes = 1;
  h.bit_count = 8;
  return h;
}

void BM_RleEncodeChanges(benchmark::State& state) {
  const Frames& f = frames();
  DibHeader h = frame_header();
  std::vector<uint8_t> out(dib_rle_encode_room(&h));
  uint32_t n = 0;
  for (auto _ : state) {
    n = dib_rle_encode(&h, f.next.data(), f.prev.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = n;
  state.SetBytesProcessed(state.iterations() * f.next.size());
}
BENCHMARK(BM_RleEncodeChanges);

void BM_RleDecodeChanges(benchmark::State& state) {
  const Frames& f = frames();
  DibHeader h = frame_header();
  std::vector<uint8_t> coded(dib_rle_encode_room(&h));
  coded.resize(dib_rle_encode(&h, f.next.data(), f.prev.data(), coded.data()));
  std::vector<uint8_t> frame = f.prev;
  for (auto _ : state) {
    dib_rle_decode(coded.data(), static_cast<uint32_t>(coded.size()), frame.data(),
                   static_cast<uint32_t>(frame.size()), &h);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(state.iterations() * f.next.size());
}
BENCHMARK(BM_RleDecodeChanges);

// For scale: zlib at level 1 on the whole next frame, and its inflation.
void BM_ZlibLevel1Deflate(benchmark::State& state) {
  const Frames& f = frames();
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(f.next.size())));
  uLongf n = 0;
  for (auto _ : state) {
    n = static_cast<uLongf>(out.size());
    compress2(out.data(), &n, f.next.data(), static_cast<uLong>(f.next.size()), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(n);
  state.SetBytesProcessed(state.iterations() * f.next.size());
}
BENCHMARK(BM_ZlibLevel1Deflate);

void BM_ZlibLevel1Inflate(benchmark::State& state) {
  const Frames& f = frames();
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(f.next.size())));
  uLongf n = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &n, f.next.data(), static_cast<uLong>(f.next.size()), 1);
  std::vector<uint8_t> back(f.next.size());
  for (auto _ : state) {
    uLongf m = static_cast<uLongf>(back.size());
    uncompress(back.data(), &m, packed.data(), n);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * f.next.size());
}
BENCHMARK(BM_ZlibLevel1Inflate);

// 10,000 small rectangles scattered over the screen, added to one list (each
// merged into an entry it nearly meets) and then coalesced.
void BM_UpdateListMerge10000(benchmark::State& state) {
  std::mt19937 rng(9);
  std::vector<win::RECT> rects(10000);
  for (auto& r : rects) {
    int32_t x = static_cast<int32_t>(rng() % kWidth), y = static_cast<int32_t>(rng() % kHeight);
    r = win::RECT{x, y, x + 1 + static_cast<int32_t>(rng() % 12), y + 1 + static_cast<int32_t>(rng() % 12)};
  }
  int entries = 0;
  for (auto _ : state) {
    UpdateList list = 0;
    for (const auto& r : rects) list = rl_add_rect(list, &r);
    list = rl_coalesce(list);
    entries = rl_count(list);
    rl_free_pool();
  }
  state.counters["entries"] = entries;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
}
BENCHMARK(BM_UpdateListMerge10000);

// The same rectangles spread over a large scene, so that few merge and the
// list stays long: the walk per addition dominates.
void BM_UpdateListSparse3000(benchmark::State& state) {
  std::mt19937 rng(11);
  std::vector<win::RECT> rects(3000);
  for (auto& r : rects) {
    int32_t x = static_cast<int32_t>(rng() % 20000), y = static_cast<int32_t>(rng() % 20000);
    r = win::RECT{x, y, x + 5, y + 5};
  }
  int entries = 0;
  for (auto _ : state) {
    UpdateList list = 0;
    for (const auto& r : rects) list = rl_add_rect(list, &r);
    entries = rl_count(list);
    rl_free_pool();
  }
  state.counters["entries"] = entries;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rects.size()));
}
BENCHMARK(BM_UpdateListSparse3000);

}  // namespace
BENCHMARK_MAIN();
