// The record manager beside SQLite on the same data: 10,000 records of 200
// bytes to 64 KB (a table of id and blob, WAL mode, synchronous=FULL).
// Random reads cold (records not cached) and warm (a hot set held in the
// cache), a save committing 1,000 changed records with fsync, and compacting
// a file with 30% free space.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/record.h"
#include "store/rmlru.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr int kCompactRecords = 2000;
constexpr int kHotSet = 400;
constexpr int kSaveCount = 1000;

std::vector<uint32_t> make_sizes(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(std::log(200.0), std::log(65536.0));
  std::vector<uint32_t> v(n);
  for (auto& s : v) s = static_cast<uint32_t>(std::exp(d(rng)));
  return v;
}

std::vector<uint8_t> payload(uint32_t size, uint32_t seed) {
  std::vector<uint8_t> b(size);
  uint32_t x = seed * 2654435761u + 7;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<uint8_t>(x);
  }
  return b;
}

// The folder of the benchmark's files, reached as drive B: by our side.
struct Files {
  fs::path dir;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> compact_sizes;

  Files() {
    dir = fs::temp_directory_path() / ("q5bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('B', dir.string().c_str());
    mem_set_budget();
    rm_startup();
    sizes = make_sizes(kRecords, 1);
    compact_sizes = make_sizes(kCompactRecords, 2);
    write_ours("records.qcr", sizes);
    write_sqlite("records.db", sizes);
    make_compaction_files();
  }
  ~Files() {
    rm_shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static std::string win(const std::string& name) { return "B:\\" + name; }
  std::string host(const std::string& name) const { return (dir / name).string(); }

  static int open(int slot, const std::string& name, uint16_t flags) {
    FilePath* p = nullptr;
    fsp_new_from_text(win(name).c_str(), &p);
    RecordFileOpen r{p, static_cast<int16_t>(slot), flags, ut_record_file_header, RM_SIG_PIECE, 1};
    int e = rm_open_file(&r);
    fsp_free(p);
    return e;
  }

  static void put(int slot, uint32_t number, const std::vector<uint8_t>& data) {
    win::HGLOBAL h = mem_new_copy(data.data(), static_cast<uint32_t>(data.size()));
    RecordId id = rm_make_id(slot, number);
    if (rm_put_record(id, -1, h, static_cast<uint32_t>(data.size())) == 0) {
      rm_release_record(id, 0);
    } else {
      mem_free(h);
    }
  }

  static void write_ours(const std::string& name, const std::vector<uint32_t>& s) {
    open(1, name, RM_OPEN_WRITE);
    for (size_t i = 0; i < s.size(); ++i) {
      put(1, static_cast<uint32_t>(i + 1), payload(s[i], static_cast<uint32_t>(i)));
      if (i % 500 == 499) rm_commit(1, 0);  // keeps the changed records in memory few
    }
    rm_commit(1, 0);
    rm_close_file(1);
  }

  static sqlite3* open_db(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    return db;
  }

  void write_sqlite(const std::string& name, const std::vector<uint32_t>& s) const {
    sqlite3* db = open_db(host(name));
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS r (id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r VALUES (?, ?)", -1, &st, nullptr);
    for (size_t i = 0; i < s.size(); ++i) {
      auto data = payload(s[i], static_cast<uint32_t>(i));
      sqlite3_bind_int(st, 1, static_cast<int>(i + 1));
      sqlite3_bind_blob(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  // Templates with 30% of their bytes freed by deletions that are committed
  // without compaction.
  void make_compaction_files() {
    write_ours("compact.qcr", compact_sizes);
    open(1, "compact.qcr", RM_OPEN_WRITE);
    uint64_t total = 0, freed = 0;
    for (uint32_t s : compact_sizes) total += s;
    std::mt19937 rng(3);
    std::vector<int> order(kCompactRecords);
    for (int i = 0; i < kCompactRecords; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> deleted;
    for (int i : order) {
      if (freed * 10 >= total * 3) break;
      rm_delete_record(rm_make_id(1, static_cast<uint32_t>(i + 1)));
      freed += compact_sizes[i];
      deleted.push_back(i + 1);
    }
    rm_commit(1, 0);
    rm_close_file(1);

    write_sqlite("compact.db", compact_sizes);
    sqlite3* db = open_db(host("compact.db"));
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int id : deleted) {
      std::string q = "DELETE FROM r WHERE id=" + std::to_string(id);
      sqlite3_exec(db, q.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

Files& files() {
  static Files f;
  return f;
}

uint32_t random_number(std::mt19937& rng, int n) {
  return static_cast<uint32_t>(rng() % n) + 1;
}

void BM_RecordsRandomReadCold(benchmark::State& state) {
  Files& f = files();
  Files::open(2, "records.qcr", 0);
  rm_set_purge_limit(0);  // nothing stays cached between reads
  std::mt19937 rng(10);
  int64_t bytes = 0;
  for (auto _ : state) {
    RecordId id = rm_make_id(2, random_number(rng, kRecords));
    win::HGLOBAL h = rm_get_record(id);
    benchmark::DoNotOptimize(h);
    bytes += rm_record_size(id, 1);
    rm_release_record(id, 0);
  }
  rm_set_purge_limit(500);
  rm_close_file(2);
  state.SetBytesProcessed(bytes);
  (void)f;
}

void BM_SqliteRandomReadCold(benchmark::State& state) {
  Files& f = files();
  sqlite3* db = Files::open_db(f.host("records.db"));
  sqlite3_exec(db, "PRAGMA cache_size=0", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM r WHERE id=?", -1, &st, nullptr);
  std::mt19937 rng(10);
  int64_t bytes = 0;
  for (auto _ : state) {
    sqlite3_bind_int(st, 1, static_cast<int>(random_number(rng, kRecords)));
    if (sqlite3_step(st) == SQLITE_ROW) {
      const void* p = sqlite3_column_blob(st, 0);
      benchmark::DoNotOptimize(p);
      bytes += sqlite3_column_bytes(st, 0);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetBytesProcessed(bytes);
}

void BM_RecordsRandomReadWarm(benchmark::State& state) {
  Files::open(2, "records.qcr", 0);
  for (int i = 1; i <= kHotSet; ++i) {
    rm_get_record(rm_make_id(2, i));
    rm_release_record(rm_make_id(2, i), 0);
  }
  std::mt19937 rng(11);
  int64_t bytes = 0;
  for (auto _ : state) {
    RecordId id = rm_make_id(2, random_number(rng, kHotSet));
    win::HGLOBAL h = rm_get_record(id);
    const void* p = mem_lock(h);
    benchmark::DoNotOptimize(p);
    mem_unlock(h);
    bytes += rm_record_size(id, 1);
    rm_release_record(id, 0);
  }
  rm_close_file(2);
  state.SetBytesProcessed(bytes);
}

void BM_SqliteRandomReadWarm(benchmark::State& state) {
  Files& f = files();
  sqlite3* db = Files::open_db(f.host("records.db"));
  sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);  // 64 MB: the hot set fits
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM r WHERE id=?", -1, &st, nullptr);
  for (int i = 1; i <= kHotSet; ++i) {
    sqlite3_bind_int(st, 1, i);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  std::mt19937 rng(11);
  int64_t bytes = 0;
  for (auto _ : state) {
    sqlite3_bind_int(st, 1, static_cast<int>(random_number(rng, kHotSet)));
    if (sqlite3_step(st) == SQLITE_ROW) {
      const void* p = sqlite3_column_blob(st, 0);
      benchmark::DoNotOptimize(p);
      bytes += sqlite3_column_bytes(st, 0);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetBytesProcessed(bytes);
}

void BM_RecordsSave1000(benchmark::State& state) {
  Files& f = files();
  Files::open(3, "records.qcr", RM_OPEN_WRITE);
  std::mt19937 rng(12);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> changes;
    for (int i = 0; i < kSaveCount; ++i) {
      uint32_t n = random_number(rng, kRecords);
      changes.emplace_back(n, payload(f.sizes[n - 1], rng()));
    }
    state.ResumeTiming();
    for (auto& [n, data] : changes) Files::put(3, n, data);
    rm_commit(3, 0);
  }
  rm_close_file(3);
}

void BM_SqliteSave1000(benchmark::State& state) {
  Files& f = files();
  sqlite3* db = Files::open_db(f.host("records.db"));
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r VALUES (?, ?)", -1, &st, nullptr);
  std::mt19937 rng(12);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> changes;
    for (int i = 0; i < kSaveCount; ++i) {
      uint32_t n = random_number(rng, kRecords);
      changes.emplace_back(n, payload(f.sizes[n - 1], rng()));
    }
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (auto& [n, data] : changes) {
      sqlite3_bind_int(st, 1, static_cast<int>(n));
      sqlite3_bind_blob(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_RecordsCompact30PercentFree(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.host("compact.qcr"), f.host("work.qcr"), fs::copy_options::overwrite_existing);
    Files::open(4, "work.qcr", RM_OPEN_WRITE);
    Files::put(4, kCompactRecords + 1, payload(16, 1));  // something to commit
    state.ResumeTiming();
    rm_commit(4, 2);
    state.PauseTiming();
    rm_close_file(4);
    state.ResumeTiming();
  }
}

void BM_SqliteVacuum30PercentFree(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.host("compact.db"), f.host("work.db"), fs::copy_options::overwrite_existing);
    sqlite3* db = Files::open_db(f.host("work.db"));
    state.ResumeTiming();
    sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_RecordsRandomReadCold);
BENCHMARK(BM_SqliteRandomReadCold);
BENCHMARK(BM_RecordsRandomReadWarm);
BENCHMARK(BM_SqliteRandomReadWarm);
BENCHMARK(BM_RecordsSave1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteSave1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecordsCompact30PercentFree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteVacuum30PercentFree)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
