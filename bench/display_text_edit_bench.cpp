// Typing into text objects: 10,000 characters inserted one at a time into
// texts of growing size (the cap of 32,766 bytes bounds the largest).
#include <benchmark/benchmark.h>

#include <string>

#include "frame/str.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/pending.h"

namespace {

void BM_TypeIntoText(benchmark::State& state) {
  str_init_text("E");
  const int base = static_cast<int>(state.range(0));
  const int typed = static_cast<int>(state.range(1));
  std::string start(static_cast<size_t>(base), 'a');
  // Positions 60, 121, 182 and so on break the letters into runs of 60. An empty start skips the
  // loop.
  for (size_t i = 60; i < start.size(); i += 61) start[i] = (i % 600 == 0) ? '\r' : ' ';
  win::RECT r{0, 0, 400, 32000};
  for (auto _ : state) {
    state.PauseTiming();
    TextHandle ed = ed_create(&r, &r, 1, win::HWND());
    ed_insert_text(ed, start.data(), base);
    // An empty selection in the middle, so each typed character goes in ahead of half the starting
    // text.
    ed_set_selection(ed, win::HDC(), base / 2, base / 2);
    state.ResumeTiming();
    for (int i = 0; i < typed; ++i) ed_type_char(ed, win::HDC(), 'a' + i % 26);
    state.PauseTiming();
    if (ed_text_length(ed) != base + typed) state.SkipWithError("characters were lost");
    ed_destroy(ed);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * typed);
}
// The last pair reaches the cap exactly: 22,766 + 10,000 = 32,766. A larger sum would trip the
// length check above.
BENCHMARK(BM_TypeIntoText)
    ->Args({0, 10000})
    ->Args({10000, 10000})
    ->Args({20000, 10000})
    ->Args({22766, 10000});

}  // namespace
