// FindText over a piece of 1,000 framework pages of 200 words each, in the
// foreground with page results, beside a plain std::search of the same
// texts for the same word; and the same search in the background, run to
// its end by idle passes, reporting the longest slice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "display/pigapi.h"
#include "engine/exsearch.h"
#include "engine_bench_util.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

// Generates repeatable page texts, stores them as text pictures under one framework icon, and
// searches them for a planted word. The engine's search runs once as a blocking call and once as a
// background task driven from a loop here, while the plain scan reads the same strings straight
// from memory. All three share one Piece, and the engine searches check the page count against the
// number planted.
constexpr int kPages = 1000;
constexpr int kWords = 200;
const char* const kWord = "lantern";

// 200 words a page from a vocabulary of 2,000 made-up words; one page in
// ten holds the word searched for.
std::vector<std::string> page_texts() {
  // The fixed seed gives the same vocabulary and pages on every run, so results can be compared
  // between runs.
  std::mt19937 random(20261228);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 2000; ++i) {
    std::string w;
    for (int k = 0, n = 3 + static_cast<int>(random() % 7); k < n; ++k)
      w += static_cast<char>('a' + random() % 26);
    // Made-up words have 3 to 9 letters, so one could come out as the word searched for. It is
    // dropped, which leaves the planted copies as the only ones.
    if (w != kWord) vocabulary.push_back(w);
  }
  std::vector<std::string> pages(kPages);
  for (int p = 0; p < kPages; ++p) {
    for (int k = 0; k < kWords; ++k) {
      if (k) pages[p] += ' ';
      // The word is planted on pages 3, 13, 23 up to 993, which makes 100 pages, and at index 100,
      // so it has neighbours on both sides.
      pages[p] += (p % 10 == 3 && k == 100) ? kWord : vocabulary[random() % vocabulary.size()];
    }
  }
  return pages;
}

// Building can stop early at a failed step, and ready then stays false, which makes the engine
// benchmarks skip. The texts are filled before the first such step, so the plain scan can use them
// either way.
struct Piece {
  std::vector<std::string> texts;
  bool ready = false;
  Piece() {
    engine_bench::set_up_stage(64, 64, false);
    nd_file_hooks().current_file = [] { return 1; };
    texts = page_texts();
    const uint32_t frame = nd_create_icon(1, ND_FRAMEWORK, "Book", 0);
    nd_link_at(frame, nd_make_id(1, 1), ND_LIST_MAIN, 1 << 20);
    for (const std::string& text : texts) {
      const uint32_t page = nd_create_icon(1, ND_MAP, "Page", 0);
      nd_link_at(page, frame, ND_LIST_MAIN, 1 << 20);
      const uint32_t shown = nd_create_icon(1, ND_DISPLAY, "Text", 0);
      nd_link_at(shown, page, ND_LIST_MAIN, 1);
      PigContext c{};
      PigDrawState emitted{}, pending{};
      pig_state_init(&emitted);
      pig_state_init(&pending);
      c.emitted = &emitted;
      c.pending = &pending;
      if (pig_open_writer(1, &c, 4096, 4096) != 0) return;
      const std::vector<uint8_t> record = store_bench::stored_text(text);
      const win::RECT box{0, 0, 400, 300};
      pig_record_text(&c, &box, record.data(), static_cast<uint32_t>(record.size()));
      win::HGLOBAL picture = pig_close(&c).picture;
      const RecordId rec = nd_new_graphics_record(shown);
      if (!picture || !rec || rm_put_record(rec, 52, picture, mem_get_size(picture)) != 0) return;
      rm_release_record(rec, 0);
    }
    ready = true;
  }
};

// The static is made at the first call, so the pages are not built when no benchmark here runs.
Piece& piece() {
  static Piece p;
  return p;
}

void BM_FindTextForeground(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  int32_t found = 0;
  for (auto _ : state) found = ex_find_text(kWord, 0, EX_SEARCH_TEXT, 0, 0, 1, 0, nullptr, nullptr, 0);
  // 1000 / 10 = 100 pages are expected; any other count marks the run as failed.
  if (found != kPages / 10) state.SkipWithError("the search missed pages");
  state.counters["pages_found"] = found;
}
BENCHMARK(BM_FindTextForeground)->Unit(benchmark::kMillisecond);

void BM_PlainScanStdSearch(benchmark::State& state) {
  Piece& p = piece();
  // A space on both sides makes this a whole-word search, and padding each text the same way lets
  // a word at either end match. The padded copy is made inside the timed loop, so it is part of
  // the result.
  const std::string word = std::string(" ") + kWord + " ";
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& t : p.texts) {
      const std::string padded = " " + t + " ";
      if (std::search(padded.begin(), padded.end(), word.begin(), word.end()) != padded.end()) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["pages_found"] = found;
}
BENCHMARK(BM_PlainScanStdSearch)->Unit(benchmark::kMillisecond);

void BM_FindTextBackground(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  for (auto _ : state) {
    // Each iteration drops the previous search before starting a new one. The call then only
    // starts the work, and the loop below runs due tasks until the search reports its end.
    ex_search_reset();
    ex_find_text(kWord, 0, EX_SEARCH_TEXT, 0, 0, 1, 1, nullptr, nullptr, 0);
    while (ex_search_running()) task_run_all_due();
  }
  if (ex_found_count() != kPages / 10) state.SkipWithError("the search missed pages");
  state.counters["longest_slice_ms"] = static_cast<double>(ex_search_longest_slice());
}
BENCHMARK(BM_FindTextBackground)->Unit(benchmark::kMillisecond);

}  // namespace
