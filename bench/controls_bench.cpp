// The standard controls at size: filling a sorted list box (beside a
// std::multiset of the same strings, whose insertion is n log n), and a
// 1 MB multi-line edit scrolled from top to bottom a page at a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "win/dialogs.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Times the list box and edit controls through the messages a program would send them. The two
// fill benchmarks take their strings from words(), which gives the same sequence for the same
// count, so the sorted list box and the multiset do equal work. The control benchmarks put their
// control in a fresh window from parent(), and main() resets the user state around the whole run.
std::vector<std::string> words(size_t n) {
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Exactly large enough: "Item " is 5 characters, the largest 32-bit number has 10 digits, and
    // the terminator makes 16. Shorter numbers are padded with zeros, so 42 gives "Item 00000042".
    char t[16];
    std::snprintf(t, sizeof t, "Item %08u", static_cast<unsigned>(rng()));
    out.emplace_back(t);
  }
  return out;
}

HWND parent() {
  // The class is registered on the first call only, as a second registration of the same name
  // would fail.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "BenchParent";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "BenchParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, HWND(), HMENU(),
                         HINSTANCE(), nullptr);
}

void ListBoxSortedFill(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> w = words(n);
  HWND p = parent();
  for (auto _ : state) {
    // A new list box for each pass, so that every fill starts from empty. Creating and destroying
    // it is part of the measured time.
    HWND l = CreateWindowExA(0, "ListBox", "", WS_CHILD | LBS_SORT | WS_VSCROLL, 0, 0, 200, 200, p,
                             child_id_menu(1), HINSTANCE(), nullptr);
    for (const std::string& s : w) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    benchmark::DoNotOptimize(SendMessageA(l, LB_GETCOUNT, 0, 0));
    DestroyWindow(l);
  }
  DestroyWindow(p);
  state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(ListBoxSortedFill)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

void MultisetFill(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> w = words(n);
  for (auto _ : state) {
    // A multiset keeps duplicate strings, as a list box does.
    std::multiset<std::string> s;
    for (const std::string& x : w) s.insert(x);
    benchmark::DoNotOptimize(s.size());
  }
  state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(MultisetFill)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

void EditMegabyteScrolled(benchmark::State& state) {
  std::string text;
  // Each line is 63 bytes, so the loop ends after 16,645 lines with 1,048,635 bytes.
  while (text.size() < 1024 * 1024)
    text += "The quick brown fox jumps over the lazy dog, line after line.\r\n";
  HWND p = parent();
  ShowWindow(p, SW_SHOW);
  HWND e = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0, 380, 260,
                           p, child_id_menu(1), HINSTANCE(), nullptr);
  SetWindowTextA(e, text.c_str());
  LRESULT lines = SendMessageA(e, EM_GETLINECOUNT, 0, 0);
  for (auto _ : state) {
    // Scrolling up by the full line count reaches the top from any position, so each pass starts
    // at the first line.
    SendMessageA(e, EM_LINESCROLL, 0, -lines);
    int pages = 0;
    for (;;) {
      LRESULT r = SendMessageA(e, EM_SCROLL, SB_PAGEDOWN, 0);
      // Paints now, so that each page is drawn and not merged with the next.
      UpdateWindow(e);
      ++pages;
      // The low word of the result is the number of lines scrolled. Zero means the end was
      // reached; that last call is still counted as a page.
      if (static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(r))) == 0) break;
    }
    benchmark::DoNotOptimize(pages);
  }
  state.counters["lines"] = static_cast<double>(lines);
  DestroyWindow(p);
}
BENCHMARK(EditMegabyteScrolled)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  win::test::reset_user();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  win::test::reset_user();
  return 0;
}
