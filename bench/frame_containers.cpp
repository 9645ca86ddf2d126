// Sorted insertion, keyed search and sorting of 100,000 elements with the
// handle array and the shared sort, beside std::lower_bound + insert and
// std::sort on the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "frame/sort.h"
#include "frame/wbs.h"

namespace {

// Times three operations on 8-byte elements ordered by their first field, pairing the wbs_ array
// functions and sort_array with std::vector code. The benchmarks draw their keys from keys(), so
// both sides of a pair meet the same values in the same order. The insertion pair builds its
// container inside the timed loop; the search pair builds and sorts once before it; the sorts
// refill their input with timing paused, because a sort leaves nothing unsorted for the next
// iteration.
constexpr int kCount = 100000;
// Must agree with the layout of Element: moving key away from offset 0 would break this and the
// four-byte read in compare_elements.
constexpr HandleArrayKey kKey = wbs_key(4, 0);  // u32 at offset 0

struct Element {
  uint32_t key;
  uint32_t value;
};

// The fixed seed makes runs comparable, and the static is filled once, on the first call. Draws
// are not checked for duplicates.
const std::vector<uint32_t>& keys() {
  static const std::vector<uint32_t> k = [] {
    std::mt19937 rng(12345);
    std::vector<uint32_t> v(kCount);
    for (auto& x : v) x = rng();
    return v;
  }();
  return k;
}

bool less_key(const Element& a, const Element& b) {
  return a.key < b.key;
}

void BM_HandleArrayInsertSorted(benchmark::State& state) {
  for (auto _ : state) {
    HandleArray a;
    wbs_create(&a, sizeof(Element), nullptr);
    for (uint32_t k : keys()) {
      Element e{k, 0};
      wbs_insert_sorted(&a, &e, nullptr, kKey);
    }
    benchmark::DoNotOptimize(wbs_count(&a));
    wbs_free(&a);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HandleArrayInsertSorted)->Unit(benchmark::kMillisecond);

void BM_StdLowerBoundInsert(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Element> v;
    for (uint32_t k : keys()) {
      Element e{k, 0};
      auto it = std::lower_bound(v.begin(), v.end(), e, less_key);
      // Tests for end before dereferencing. An equal key is overwritten, so the vector holds one
      // element per distinct key; otherwise insert shifts the tail up.
      if (it != v.end() && it->key == k) {
        *it = e;
      } else {
        v.insert(it, e);
      }
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdLowerBoundInsert)->Unit(benchmark::kMillisecond);

void BM_HandleArraySearchSorted(benchmark::State& state) {
  HandleArray a;
  wbs_create(&a, sizeof(Element), nullptr);
  for (uint32_t k : keys()) {
    Element e{k, 1};
    wbs_append(&a, &e);
  }
  // Appending left the elements in draw order, and the search needs them sorted.
  wbs_sort(&a, kKey);
  for (auto _ : state) {
    uint32_t found = 0;
    for (uint32_t k : keys()) {
      Element e{k, 0};
      found += wbs_search_sorted(&a, &e, nullptr, kKey) != 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  wbs_free(&a);
}
BENCHMARK(BM_HandleArraySearchSorted)->Unit(benchmark::kMillisecond);

void BM_StdLowerBoundSearch(benchmark::State& state) {
  std::vector<Element> v;
  for (uint32_t k : keys()) v.push_back({k, 1});
  std::sort(v.begin(), v.end(), less_key);
  for (auto _ : state) {
    uint32_t found = 0;
    for (uint32_t k : keys()) {
      Element e{k, 0};
      auto it = std::lower_bound(v.begin(), v.end(), e, less_key);
      found += it != v.end() && it->key == k;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdLowerBoundSearch)->Unit(benchmark::kMillisecond);

void BM_HandleArraySort(benchmark::State& state) {
  HandleArray a;
  wbs_create(&a, sizeof(Element), nullptr);
  for (uint32_t k : keys()) {
    Element e{k, 0};
    wbs_append(&a, &e);
  }
  for (auto _ : state) {
    state.PauseTiming();
    wbs_lock(&a);
    // Element numbers start at 1, so this is the first of kCount adjacent elements. p is used only
    // while the array is locked.
    auto* p = static_cast<Element*>(wbs_element(&a, 1));
    for (int i = 0; i < kCount; ++i) p[i] = {keys()[i], 0};
    wbs_unlock(&a);
    state.ResumeTiming();
    wbs_sort(&a, kKey);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  wbs_free(&a);
}
BENCHMARK(BM_HandleArraySort)->Unit(benchmark::kMillisecond);

// Compares instead of subtracting, since a 32-bit difference wraps: 0 - 4000000000 gives
// 294967296, which would put 0 last.
int compare_elements(const void* a, const void* b) {
  uint32_t x;
  uint32_t y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void BM_SortArray(benchmark::State& state) {
  std::vector<Element> v(kCount);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kCount; ++i) v[i] = {keys()[i], 0};
    state.ResumeTiming();
    sort_array(v.data(), kCount, sizeof(Element), compare_elements);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SortArray)->Unit(benchmark::kMillisecond);

void BM_StdSort(benchmark::State& state) {
  std::vector<Element> v(kCount);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kCount; ++i) v[i] = {keys()[i], 0};
    state.ResumeTiming();
    std::sort(v.begin(), v.end(), less_key);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
