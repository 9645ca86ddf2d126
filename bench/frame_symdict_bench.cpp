// Symbol look-up in the program's dictionary beside a hash map on C strings
// that ignores case as the dictionary does.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "frame/str.h"
#include "frame/symdict.h"

namespace {

// Times look-up and insertion of generated names in the symdict functions and in
// std::unordered_map. Both sides take the names from make_names, which gives the same list for the
// same count. The look-up benchmarks fill their table before timing and then cycle through the
// names, so each search is for a name that was put in. The dictionary is shared state, so its
// benchmarks bracket their work with sd_init and sd_shutdown.
std::vector<std::string> make_names(int n) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(n));
  // The product wraps as unsigned before the remainder is taken: 0 gives Symbol_0 and 1 gives
  // Symbol_427799.
  for (int i = 0; i < n; ++i) names.push_back("Symbol_" + std::to_string(i * 2654435761u % 1000003u));
  return names;
}

void BM_symdict_find(benchmark::State& state) {
  str_init_text("E");
  sd_shutdown();
  sd_init();
  auto names = make_names(static_cast<int>(state.range(0)));
  for (const auto& n : names) symdict_intern(n.c_str(), 0);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(symdict_find(names[i].c_str()));
    if (++i == names.size()) i = 0;
  }
  sd_shutdown();
}
BENCHMARK(BM_symdict_find)->Arg(500)->Arg(5000)->Arg(20000);

// The peer: a hash map on C strings that, like the dictionary, ignores case.
struct NoCaseHash {
  // Must fold case exactly as NoCaseEqual does, since the map needs equal keys to have equal
  // hashes.
  size_t operator()(const char* s) const {
    size_t h = 14695981039346656037ull;
    for (; *s; ++s)
      h = (h ^ static_cast<unsigned char>(*s >= 'A' && *s <= 'Z' ? *s + 32 : *s)) * 1099511628211ull;
    return h;
  }
};
struct NoCaseEqual {
  bool operator()(const char* a, const char* b) const { return strcasecmp_ascii(a, b) == 0; }
  static int strcasecmp_ascii(const char* a, const char* b) {
    for (;; ++a, ++b) {
      const int x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a, y = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
      // Stops at the first difference or the shared terminator; "ab" against "abc" gives 0 - 99, a
      // negative result.
      if (x != y || !x) return x - y;
    }
  }
};

void BM_unordered_map_find(benchmark::State& state) {
  auto names = make_names(static_cast<int>(state.range(0)));
  // Keys are pointers into names, so names must outlive the map and stay unchanged.
  std::unordered_map<const char*, int, NoCaseHash, NoCaseEqual> map;
  for (size_t k = 0; k < names.size(); ++k) map.emplace(names[k].c_str(), static_cast<int>(k + 1));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(names[i].c_str()));
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(BM_unordered_map_find)->Arg(500)->Arg(5000)->Arg(20000);

void BM_symdict_intern_new(benchmark::State& state) {
  str_init_text("E");
  auto names = make_names(2000);
  for (auto _ : state) {
    // The restart is untimed; without it, later iterations would meet names already interned.
    state.PauseTiming();
    sd_shutdown();
    sd_init();
    state.ResumeTiming();
    for (const auto& n : names) benchmark::DoNotOptimize(symdict_intern(n.c_str(), 0));
  }
  sd_shutdown();
}
BENCHMARK(BM_symdict_intern_new);

void BM_unordered_map_insert_new(benchmark::State& state) {
  auto names = make_names(2000);
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    int k = 0;
    for (const auto& n : names) benchmark::DoNotOptimize(map.emplace(n, ++k));
  }
}
BENCHMARK(BM_unordered_map_insert_new);

}  // namespace
