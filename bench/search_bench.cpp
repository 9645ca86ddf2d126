// Whole-word search of a large piece: building every display's word index
// beside SQLite FTS5 (porter unicode61) indexing the same texts in one
// transaction, with both index sizes; and the stemmer over the word list
// beside Snowball's English stemmer, as a speed peer only (the two stem
// differently); and whole-word find passes over the piece (answered from
// the indexes, reading the matching pages, and as a plain scan without
// indexes) beside FTS5 MATCH giving the row ids and highlight() giving the
// positions. The piece: 10,000 display pages of about 300 words each,
// drawn from the wamerican list with a Zipf distribution and a fixed seed.
#include <benchmark/benchmark.h>
#include <libstemmer.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "display/pigapi.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/find.h"
#include "text/stem.h"
#include "text/wordidx.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlot = 1;
constexpr int kPages = 10000;
constexpr int kWordsPerPage = 300;
constexpr uint32_t kSeed = 20261227;

std::vector<std::string> word_list() {
  std::vector<std::string> words;
  std::ifstream in("/usr/share/dict/american-english");
  std::string w;
  while (std::getline(in, w))
    if (!w.empty() && w.size() <= 63) words.push_back(w);
  return words;
}

// The pages' texts: Zipf-distributed ranks over the list (s = 1).
std::vector<std::string> page_texts(const std::vector<std::string>& words) {
  std::vector<double> weights(words.size());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::mt19937 random(kSeed);
  // The ranks go to the words in a shuffled order, so that frequent words
  // are not all at the start of the alphabet.
  std::vector<size_t> order(words.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::string> pages(kPages);
  for (std::string& p : pages) {
    for (int k = 0; k < kWordsPerPage; ++k) {
      if (k) p += k % 12 == 11 ? ". " : " ";
      p += words[order[pick(random)]];
    }
  }
  return pages;
}

struct Piece {
  fs::path dir;
  std::vector<std::string> words;
  std::vector<std::string> pages;
  std::vector<IconId> icons;
  bool ready = false;
  const char* why = "the store did not start";

  Piece() {
    dir = fs::temp_directory_path() / ("q5search-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('S', dir.string().c_str());
    str_init_text("E");
    if (!store_bench::store_up() || nd_files_init() != 1 || !stem_init()) return;
    why = "the wamerican word list is needed";
    words = word_list();
    if (words.size() < 100000) return;
    why = "the piece could not be made";
    pages = page_texts(words);
    FilePath* path = nullptr;
    fsp_new_from_text("S:\\search.q5p", &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const bool made = nd_file_create(&r, kSlot) == 0;
    fsp_free(path);
    if (!made) return;
    nd_file_hooks().current_file = [] { return kSlot; };
    const IconId root = nd_make_id(kSlot, 1);
    for (const std::string& text : pages) {
      const IconId id = nd_create_icon(kSlot, ND_DISPLAY, "", 0);
      why = "an icon could not be made";
      if (!id) return;
      nd_link_at(id, root, ND_LIST_MAIN, 100000);
      PigContext c{};
      PigDrawState emitted{}, pending{};
      pig_state_init(&emitted);
      pig_state_init(&pending);
      c.emitted = &emitted;
      c.pending = &pending;
      why = "a picture could not be recorded";
      if (pig_open_writer(kSlot, &c, 4096, 4096) != 0) return;
      const std::vector<uint8_t> record = store_bench::stored_text(text);
      const win::RECT box{0, 0, 400, 300};
      pig_record_text(&c, &box, record.data(), static_cast<uint32_t>(record.size()));
      win::HGLOBAL picture = pig_close(&c).picture;
      const RecordId rec = nd_new_graphics_record(id);
      why = "a picture could not be stored";
      if (!picture || !rec || rm_put_record(rec, 52, picture, mem_get_size(picture)) != 0) return;
      rm_release_record(rec, 0);
      icons.push_back(id);
      // Saved as it grows, as an author's piece is: the records go to the
      // disk instead of piling up in memory.
      why = "the piece could not be saved";
      if (icons.size() % 500 == 0 && nd_file_save(kSlot, 0) != 0) return;
    }
    if (nd_file_save(kSlot, 0) != 0) return;
    ready = true;
  }
  ~Piece() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  int64_t index_bytes() const {
    int64_t total = 0;
    for (IconId id : icons) total += itext_size(id, 0);
    return total;
  }
};

Piece& piece() {
  static Piece p;
  return p;
}

void BM_WordIndexRebuildAll(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ready) {
    state.SkipWithError(p.why);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(wi_rebuild_all(nd_make_id(kSlot, 1), nullptr));
  state.counters["pages"] = kPages;
  state.counters["index_bytes"] = static_cast<double>(p.index_bytes());
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WordIndexRebuildAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fts5IndexAll(benchmark::State& state) {
  Piece& p = piece();
  if (!p.ready) {
    state.SkipWithError(p.why);
    return;
  }
  int64_t bytes = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = (p.dir / ("fts" + std::to_string(round++) + ".db")).string();
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE VIRTUAL TABLE pages USING fts5(body, content='', tokenize='porter unicode61');",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("FTS5 is not available");
      sqlite3_close(db);
      return;
    }
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pages(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
    for (size_t i = 0; i < p.pages.size(); ++i) {
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
      sqlite3_bind_text(insert, 2, p.pages[i].c_str(), static_cast<int>(p.pages[i].size()), SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_stmt* size = nullptr;
    sqlite3_prepare_v2(db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()", -1,
                       &size, nullptr);
    if (sqlite3_step(size) == SQLITE_ROW) bytes = sqlite3_column_int64(size, 0);
    sqlite3_finalize(size);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["pages"] = kPages;
  state.counters["index_bytes"] = static_cast<double>(bytes);
  state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Fts5IndexAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StemWordList(benchmark::State& state) {
  Piece& p = piece();
  if (p.words.empty()) {
    state.SkipWithError("the wamerican list is needed");
    return;
  }
  char out[66];
  for (auto _ : state) {
    for (const std::string& w : p.words) {
      stem_word(out, w.c_str());
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.counters["words_per_s"] =
      benchmark::Counter(static_cast<double>(p.words.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StemWordList)->Unit(benchmark::kMillisecond);

void BM_SnowballEnglishWordList(benchmark::State& state) {
  Piece& p = piece();
  sb_stemmer* stemmer = sb_stemmer_new("english", nullptr);
  if (p.words.empty() || !stemmer) {
    state.SkipWithError("the wamerican list and Snowball's English stemmer are needed");
    if (stemmer) sb_stemmer_delete(stemmer);
    return;
  }
  for (auto _ : state) {
    for (const std::string& w : p.words) {
      const sb_symbol* s =
          sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(w.c_str()), static_cast<int>(w.size()));
      benchmark::DoNotOptimize(s);
    }
  }
  sb_stemmer_delete(stemmer);
  state.counters["words_per_s"] =
      benchmark::Counter(static_cast<double>(p.words.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SnowballEnglishWordList)->Unit(benchmark::kMillisecond);

// ---- Find passes beside FTS5 queries ----

// The queries: a rare word, a common word, two words, and a boolean
// expression; each also as FTS5 writes it.
struct Query {
  std::string find;
  std::string fts;
  bool boolean;
};

struct Queries {
  std::vector<Query> list;
  sqlite3* db = nullptr;
  bool ready = false;
  const char* why = "the piece is needed";
};

// Words of a page as the word index splits them, lower-cased.
std::vector<std::string> page_words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      w += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

Queries& queries() {
  static Queries q;
  static bool made = false;
  if (made) return q;
  made = true;
  Piece& p = piece();
  if (!p.ready) {
    q.why = p.why;
    return q;
  }
  // Document frequencies of plain lower-case words.
  std::map<std::string, int> df;
  for (const std::string& page : p.pages) {
    std::vector<std::string> words = page_words(page);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (const std::string& w : words) ++df[w];
  }
  auto pick = [&](int low, int high) {
    std::string best;
    for (const auto& [w, n] : df)
      if (n >= low && n <= high && w.size() >= 5) return w;
    return best;
  };
  std::string common;
  int most = 0;
  for (const auto& [w, n] : df)
    if (n > most && w.size() >= 4) most = n, common = w;
  const std::string rare = pick(3, 6), middle = pick(200, 400), other = pick(1500, 3000);
  // Two words that stand together in a page (its fourth and fifth).
  const std::vector<std::string> sample = page_words(p.pages[17]);
  const std::string pair = sample.size() > 5 ? sample[3] + " " + sample[4] : "";
  if (common.empty() || rare.empty() || middle.empty() || other.empty() || pair.empty()) {
    q.why = "the piece has no words of the wanted frequencies";
    return q;
  }
  q.list = {
      {rare, rare, false},
      {common, common, false},
      // Two words as find searches them: the one text (the index only
      // passes over the pages that lack either word), so FTS5's phrase.
      {pair, "\"" + pair + "\"", false},
      {middle + " | " + rare + " & !" + other, "(" + middle + " OR " + rare + ") NOT " + other, true},
  };
  q.why = "FTS5 is not available";
  const std::string file = (p.dir / "query.db").string();
  if (sqlite3_open(file.c_str(), &q.db) != SQLITE_OK ||
      sqlite3_exec(q.db,
                   "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                   "CREATE VIRTUAL TABLE pages USING fts5(body, tokenize='porter unicode61');",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return q;
  sqlite3_exec(q.db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(q.db, "INSERT INTO pages(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
  for (size_t i = 0; i < p.pages.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, p.pages[i].c_str(), static_cast<int>(p.pages[i].size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(q.db, "COMMIT", nullptr, nullptr, nullptr);
  // The word indexes of the pages, as BM_WordIndexRebuildAll makes them.
  wi_rebuild_all(nd_make_id(kSlot, 1), nullptr);
  q.ready = true;
  return q;
}

enum FindMode { kFromIndex = 0, kExact = 1, kScan = 2 };

// One complete find pass over the pages' display text; the number of
// matches.
int find_pass(const Query& query, int mode) {
  FindSettings settings{};
  std::snprintf(settings.search, sizeof settings.search, "%s", query.find.c_str());
  settings.scope = FC_SCOPE_GIVEN;
  settings.first = nd_make_id(kSlot, 1);
  settings.search_display = 1;
  settings.whole_words = 1;
  settings.boolean_mode = query.boolean ? 1 : 0;
  settings.exact_positions = mode == kFromIndex ? 0 : 1;
  FindState state{};
  if (!fc_start_search(&state, &settings)) return -1;
  if (mode == kScan && state.index) {
    // Without indexes every page is read.
    wi_close(state.index, false);
    state.index = nullptr;
  }
  int matches = 0;
  while (fc_search_step(&state, &settings)) ++matches;
  fc_end_search(&state);
  return matches;
}

void BM_FindPass(benchmark::State& state) {
  Queries& q = queries();
  if (!q.ready) {
    state.SkipWithError(q.why);
    return;
  }
  const Query& query = q.list[static_cast<size_t>(state.range(0))];
  const int mode = static_cast<int>(state.range(1));
  int matches = 0;
  for (auto _ : state) benchmark::DoNotOptimize(matches = find_pass(query, mode));
  state.SetLabel(query.find);
  state.counters["matches"] = matches;
}
// Arguments: the query (0 rare, 1 common, 2 two words, 3 boolean) and the
// mode (0 from the indexes, 1 reading the matching pages, 2 plain scan).
BENCHMARK(BM_FindPass)
    ->ArgsProduct({{0, 1, 2, 3}, {kFromIndex, kExact, kScan}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Fts5Query(benchmark::State& state) {
  Queries& q = queries();
  if (!q.ready) {
    state.SkipWithError(q.why);
    return;
  }
  const Query& query = q.list[static_cast<size_t>(state.range(0))];
  const bool positions = state.range(1) != 0;
  const char* sql = positions ? "SELECT rowid, highlight(pages, 0, '[', ']') FROM pages WHERE pages MATCH ?"
                              : "SELECT rowid FROM pages WHERE pages MATCH ?";
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(q.db, sql, -1, &select, nullptr) != SQLITE_OK) {
    state.SkipWithError("the query cannot be prepared");
    return;
  }
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    sqlite3_bind_text(select, 1, query.fts.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
      if (positions) benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
      ++rows;
    }
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  state.SetLabel(query.fts);
  state.counters["rows"] = rows;
}
// Arguments: the query and whether highlight() gives the positions.
BENCHMARK(BM_Fts5Query)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
