// Whole-word search of a large piece: building every display's word index
// beside SQLite FTS5 (porter unicode61) indexing the same texts in one
// transaction, with both index sizes; and the stemmer over the word list
// beside Snowball's English stemmer, as a speed peer only (the two stem
// differently). The piece: 10,000 display pages of about 300 words each,
// drawn from the wamerican list with a Zipf distribution and a fixed seed.
#include <benchmark/benchmark.h>
#include <libstemmer.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A stored text record holding only its characters (a 76-byte header of
// version 10, then the text).
std::vector<uint8_t> stored_text(const std::string& text) {
  std::vector<uint8_t> b(76 + text.size() + text.size() % 2, 0);
  le_put32(&b[0], 10);
  le_put16(&b[8], 400);
  le_put16(&b[10], 300);
  le_put32(&b[38], static_cast<uint32_t>(text.size()));
  b[72] = 1;
  std::memcpy(&b[76], text.data(), text.size());
  return b;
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
    const IconId root = nd_make_id(kSlot, 2);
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
      const std::vector<uint8_t> record = stored_text(text);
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
  for (auto _ : state) benchmark::DoNotOptimize(wi_rebuild_all(nd_make_id(kSlot, 2), nullptr));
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

}  // namespace

BENCHMARK_MAIN();
