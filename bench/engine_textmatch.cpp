// Judging a typed entry of 200 words against a text-entry response of 20
// alternatives of 10 words, incremental matching on, beside the word matcher
// alone over the same alternatives: the difference is what the response
// adds (reading the pattern and options, splitting, the used-word sets).
// No alternative matches, so every one is examined.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "expr_bench_util.h"
#include "frame/set.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "text/match.h"
#include "text/mtresp.h"

namespace {

constexpr int kAlternatives = 20;
constexpr int kEntryWords = 200;

std::vector<std::string> alternative_texts() {
  std::vector<std::string> out;
  for (int k = 0; k < kAlternatives; ++k) {
    // Five words the entry holds and five it never does.
    std::string alt = "a b c d e";
    for (int w = 0; w < 5; ++w) alt += std::string(" ") + static_cast<char>('k' + (k + w) % 10);
    out.push_back(alt);
  }
  return out;
}

std::string entry_text() {
  std::string entry;
  for (int i = 0; i < kEntryWords; ++i) {
    if (i) entry += ' ';
    entry += i % 4 ? 'z' : static_cast<char>('a' + (i / 4) % 5);
  }
  return entry;
}

uint32_t response() {
  static uint32_t r = [] {
    expr_bench::set_up();
    const uint32_t interaction = nd_create_icon(1, ND_INTERACTION, "i", 0);
    nd_link_at(interaction, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    const uint32_t icon = nd_create_icon(1, ND_MAP, "r", 0);
    nd_link_at(icon, interaction, ND_LIST_MAIN, 1);
    ans_set_type(icon, ANS_TEXT_ENTRY);
    std::string pattern;
    for (const std::string& alt : alternative_texts()) pattern += (pattern.empty() ? "" : "|") + alt;
    nd_set_title(icon, pattern.c_str());
    nd_set_attr(icon, MT_OPT_INCREMENTAL, 1);
    nd_set_attr(icon, MT_OPT_SURPLUS_WORDS, 1);
    nd_set_attr(icon, MT_OPT_ANY_ORDER, 1);
    nd_set_attr(icon, MT_OPT_IGNORE_CASE, 0);
    nd_set_attr(icon, MT_OPT_IGNORE_SPACES, 0);
    return icon;
  }();
  return r;
}

void BM_MatchResponseIncremental(benchmark::State& st) {
  const uint32_t r = response();
  const std::string entry = entry_text();
  KeySet state = set_create();
  for (auto _ : st) benchmark::DoNotOptimize(mt_match_response(r, entry.c_str(), 1, state));
  if (mt_match_response(r, entry.c_str(), 1, state) != 0) st.SkipWithError("an alternative matched");
  set_free(state);
}
BENCHMARK(BM_MatchResponseIncremental);

// The limit: the word matcher over each alternative, one used set kept.
void BM_MatchWordsAlone(benchmark::State& st) {
  const std::vector<std::string> alts = alternative_texts();
  const std::string entry = entry_text();
  const MatchOptions options{0, 0, 1, 1};
  KeySet used = set_create();
  for (auto _ : st) {
    int best = 0;
    for (size_t k = 0; k < alts.size(); ++k)
      best += mt_match_words(entry.c_str(), static_cast<int>(entry.size()), alts[k].c_str(),
                             static_cast<int>(k + 1), used, &options);
    benchmark::DoNotOptimize(best);
  }
  set_free(used);
}
BENCHMARK(BM_MatchWordsAlone);

}  // namespace
