// The record manager beside SQLite (a table of id and blob, WAL mode,
// synchronous=FULL) and LMDB (integer keys, default durable commits) on the
// same data: 10,000 records of 200 bytes to 64 KB for reads, saves and
// compaction, and files of 1,000 to 60,000 small records for the durable
// one-record commit. Every call's result is checked: a benchmark whose store
// fails stops with an error instead of timing nothing.
//
// Reads: warm over hot sets of 400 to 5,000 records; ours and LMDB's as a
// pointer and copied into the caller's buffer, and as a pointer over 10,000
// to 60,000 distinct small records of a file of 60,000, and records no longer
// cached while 70,000 fill the cache; SQLite's as autocommit
// SELECTs, SELECTs inside one read transaction, and through its blob API
// into the caller's buffer. Saves: the first save of 1,000 changed records
// on a fresh file, and saves 11 to 30 of 30 on one file.
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/record.h"
#include "store/rmlru.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;
using store_bench::sync_file;

constexpr int kRecords = 10000;
constexpr int kCompactRecords = 2000;
constexpr int kSaveCount = 1000;
constexpr int kSteadyWarmUp = 10;  // saves before the steady-state ones are timed

std::vector<uint32_t> make_sizes(int n, uint32_t seed, double lo, double hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(std::log(lo), std::log(hi));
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

uint32_t random_number(std::mt19937& rng, int n) {
  return static_cast<uint32_t>(rng() % n) + 1;
}

// ---- Our side ----

std::string win_path(const std::string& name) {
  return "B:\\" + name;
}

int open_ours(int slot, const std::string& name, uint16_t flags) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(win_path(name).c_str(), &p) != 0 || !p) return -1;
  RecordFileOpen r{p, static_cast<int16_t>(slot), flags, ut_record_file_header, RM_SIG_PIECE, 1};
  int e = rm_open_file(&r);
  fsp_free(p);
  return e;
}

bool put_ours(int slot, uint32_t number, const std::vector<uint8_t>& data) {
  win::HGLOBAL h = mem_new_copy(data.data(), static_cast<uint32_t>(data.size()));
  if (!h) return false;
  RecordId id = rm_make_id(slot, number);
  if (rm_put_record(id, -1, h, static_cast<uint32_t>(data.size())) != 0) {
    mem_free(h);
    return false;
  }
  rm_release_record(id, 0);
  return true;
}

bool write_ours(const std::string& name, const std::vector<uint32_t>& sizes) {
  if (open_ours(1, name, RM_OPEN_WRITE) != 0) return false;
  bool ok = true;
  for (size_t i = 0; i < sizes.size() && ok; ++i) {
    ok = put_ours(1, static_cast<uint32_t>(i + 1), payload(sizes[i], static_cast<uint32_t>(i)));
    if (ok && i % 500 == 499) ok = rm_commit(1, 0) == 0;  // keeps the changed records in memory few
  }
  if (ok) ok = rm_commit(1, 0) == 0;
  return rm_close_file(1) == 0 && ok;
}

// ---- SQLite ----

sqlite3* open_sqlite(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool sqlite_put(sqlite3_stmt* st, uint32_t number, const std::vector<uint8_t>& data) {
  sqlite3_bind_int(st, 1, static_cast<int>(number));
  sqlite3_bind_blob(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return ok;
}

bool write_sqlite(const std::string& path, const std::vector<uint32_t>& sizes) {
  sqlite3* db = open_sqlite(path);
  if (!db) return false;
  bool ok = exec(db, "CREATE TABLE IF NOT EXISTS r (id INTEGER PRIMARY KEY, data BLOB)") && exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r VALUES (?, ?)", -1, &st, nullptr) == SQLITE_OK;
  for (size_t i = 0; i < sizes.size() && ok; ++i)
    ok = sqlite_put(st, static_cast<uint32_t>(i + 1), payload(sizes[i], static_cast<uint32_t>(i)));
  sqlite3_finalize(st);
  ok = ok && exec(db, "COMMIT") && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  return ok;
}

// ---- LMDB ----

struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;
  ~Lmdb() {
    if (env) mdb_env_close(env);
  }
  bool open(const std::string& path) {
    if (mdb_env_create(&env) != 0) return false;
    if (mdb_env_set_mapsize(env, size_t{4} << 30) != 0) return false;
    if (mdb_env_open(env, path.c_str(), MDB_NOSUBDIR, 0644) != 0) return false;
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(env, nullptr, 0, &txn) != 0) return false;
    if (mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &dbi) != 0) {
      mdb_txn_abort(txn);
      return false;
    }
    return mdb_txn_commit(txn) == 0;
  }
  static bool put(MDB_txn* txn, MDB_dbi dbi, uint32_t number, const std::vector<uint8_t>& data) {
    MDB_val k{sizeof number, &number};
    MDB_val v{data.size(), const_cast<uint8_t*>(data.data())};
    return mdb_put(txn, dbi, &k, &v, 0) == 0;
  }
};

bool write_lmdb(const std::string& path, const std::vector<uint32_t>& sizes) {
  Lmdb db;
  if (!db.open(path)) return false;
  MDB_txn* txn = nullptr;
  if (mdb_txn_begin(db.env, nullptr, 0, &txn) != 0) return false;
  bool ok = true;
  for (size_t i = 0; i < sizes.size() && ok; ++i)
    ok = Lmdb::put(txn, db.dbi, static_cast<uint32_t>(i + 1), payload(sizes[i], static_cast<uint32_t>(i)));
  if (!ok) {
    mdb_txn_abort(txn);
    return false;
  }
  return mdb_txn_commit(txn) == 0;
}

// ---- The files of the run ----

struct Files {
  fs::path dir;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> compact_sizes;
  bool ok = false;

  Files() {
    dir = fs::temp_directory_path() / ("q5bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('B', dir.string().c_str());
    if (!store_bench::store_up()) return;
    sizes = make_sizes(kRecords, 1, 200, 65536);
    compact_sizes = make_sizes(kCompactRecords, 2, 200, 65536);
    ok = write_ours("records.qcr", sizes) && write_sqlite(host("records.db"), sizes) &&
         write_lmdb(host("records.mdb"), sizes) && make_compaction_files();
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::string host(const std::string& name) const { return (dir / name).string(); }

  // Templates with 30% of their bytes freed by deletions committed without
  // compaction.
  bool make_compaction_files() {
    if (!write_ours("compact.qcr", compact_sizes) || open_ours(1, "compact.qcr", RM_OPEN_WRITE) != 0)
      return false;
    uint64_t total = 0, freed = 0;
    for (uint32_t s : compact_sizes) total += s;
    std::mt19937 rng(3);
    std::vector<int> order(kCompactRecords);
    for (int i = 0; i < kCompactRecords; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> deleted;
    bool ok = true;
    for (int i : order) {
      if (freed * 10 >= total * 3) break;
      ok = ok && rm_delete_record(rm_make_id(1, static_cast<uint32_t>(i + 1))) == 0;
      freed += compact_sizes[i];
      deleted.push_back(i + 1);
    }
    ok = ok && rm_commit(1, 0) == 0;
    ok = rm_close_file(1) == 0 && ok;
    if (!ok || !write_sqlite(host("compact.db"), compact_sizes)) return false;
    sqlite3* db = open_sqlite(host("compact.db"));
    if (!db) return false;
    ok = exec(db, "BEGIN");
    for (int id : deleted) ok = ok && exec(db, ("DELETE FROM r WHERE id=" + std::to_string(id)).c_str());
    ok = ok && exec(db, "COMMIT") && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return ok;
  }

  // Files of n small records (100 bytes to 2 KB) for the one-record commit,
  // made on first use.
  const std::vector<uint32_t>* commit_files(int n) {
    static std::map<int, std::unique_ptr<std::vector<uint32_t>>> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second.get();
    auto s = std::make_unique<std::vector<uint32_t>>(make_sizes(n, 5, 100, 2048));
    const std::string base = "c" + std::to_string(n);
    if (!write_ours(base + ".qcr", *s) || !write_sqlite(host(base + ".db"), *s) ||
        !write_lmdb(host(base + ".mdb"), *s))
      return nullptr;
    return (made[n] = std::move(s)).get();
  }
};

Files& files() {
  static Files f;
  return f;
}

#define REQUIRE(cond, message)      \
  do {                              \
    if (!(cond)) {                  \
      state.SkipWithError(message); \
      return;                       \
    }                               \
  } while (0)

// The hot set: random record numbers, the same for every store.
std::vector<uint32_t> hot_set(int n) {
  std::mt19937 rng(static_cast<uint32_t>(n));
  std::vector<uint32_t> v(n);
  for (auto& x : v) x = random_number(rng, kRecords);
  return v;
}

// ---- Reads ----

void ours_warm(benchmark::State& state, bool copy) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  REQUIRE(open_ours(2, "records.qcr", 0) == 0, "open failed");
  const std::vector<uint32_t> hot = hot_set(static_cast<int>(state.range(0)));
  for (uint32_t n : hot) {
    if (!rm_get_record(rm_make_id(2, n))) {
      rm_close_file(2);
      REQUIRE(false, "read failed");
    }
    rm_release_record(rm_make_id(2, n), 0);
  }
  std::vector<uint8_t> buffer(65536);
  std::mt19937 rng(11);
  int64_t bytes = 0;
  bool failed = false;
  for (auto _ : state) {
    RecordId id = rm_make_id(2, hot[rng() % hot.size()]);
    win::HGLOBAL h = rm_get_record(id);
    if (!h) {
      failed = true;
      break;
    }
    // A held record stays where it is: its address is read, as the
    // record readers do.
    const void* p = mem_deref(h);
    if (copy) {
      uint32_t n = rm_record_size(id, 1);
      std::memcpy(buffer.data(), p, n);
      bytes += n;
    }
    benchmark::DoNotOptimize(p);
    rm_release_record(id, 0);
  }
  rm_close_file(2);
  REQUIRE(!failed, "read failed");
  if (bytes) state.SetBytesProcessed(bytes);
}

void BM_OursReadWarmPointer(benchmark::State& state) {
  ours_warm(state, false);
}
void BM_OursReadWarmCopy(benchmark::State& state) {
  ours_warm(state, true);
}

enum class SqliteRead { kAutocommit, kOneTransaction, kBlob };

void sqlite_warm(benchmark::State& state, SqliteRead how) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  sqlite3* db = open_sqlite(f.host("records.db"));
  REQUIRE(db, "open failed");
  exec(db, "PRAGMA cache_size=-262144");  // 256 MB: every hot set fits
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT data FROM r WHERE id=?", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    REQUIRE(false, "prepare failed");
  }
  const std::vector<uint32_t> hot = hot_set(static_cast<int>(state.range(0)));
  bool ok = true;
  for (uint32_t n : hot) {
    sqlite3_bind_int(st, 1, static_cast<int>(n));
    ok = ok && sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
  }
  if (how != SqliteRead::kAutocommit) ok = ok && exec(db, "BEGIN");
  sqlite3_blob* blob = nullptr;
  if (how == SqliteRead::kBlob)
    ok = ok && sqlite3_blob_open(db, "main", "r", "data", hot[0], 0, &blob) == SQLITE_OK;
  std::vector<uint8_t> buffer(65536);
  std::mt19937 rng(11);
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!ok) break;
    const uint32_t n = hot[rng() % hot.size()];
    if (how == SqliteRead::kBlob) {
      ok = sqlite3_blob_reopen(blob, n) == SQLITE_OK;
      int size = ok ? sqlite3_blob_bytes(blob) : 0;
      ok = ok && sqlite3_blob_read(blob, buffer.data(), size, 0) == SQLITE_OK;
      bytes += size;
      benchmark::DoNotOptimize(buffer.data());
      continue;
    }
    sqlite3_bind_int(st, 1, static_cast<int>(n));
    ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok) {
      const void* p = sqlite3_column_blob(st, 0);
      benchmark::DoNotOptimize(p);
      bytes += sqlite3_column_bytes(st, 0);
    }
    sqlite3_reset(st);
  }
  if (blob) sqlite3_blob_close(blob);
  if (how != SqliteRead::kAutocommit) exec(db, "COMMIT");
  sqlite3_finalize(st);
  sqlite3_close(db);
  REQUIRE(ok, "read failed");
  if (bytes) state.SetBytesProcessed(bytes);
}

void BM_SqliteReadWarmAutocommit(benchmark::State& state) {
  sqlite_warm(state, SqliteRead::kAutocommit);
}
void BM_SqliteReadWarmOneTransaction(benchmark::State& state) {
  sqlite_warm(state, SqliteRead::kOneTransaction);
}
void BM_SqliteReadWarmBlobCopy(benchmark::State& state) {
  sqlite_warm(state, SqliteRead::kBlob);
}

void lmdb_warm(benchmark::State& state, bool copy) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  Lmdb db;
  REQUIRE(db.open(f.host("records.mdb")), "open failed");
  MDB_txn* txn = nullptr;
  REQUIRE(mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn) == 0, "read transaction failed");
  const std::vector<uint32_t> hot = hot_set(static_cast<int>(state.range(0)));
  bool ok = true;
  for (uint32_t n : hot) {
    MDB_val k{sizeof n, &n}, v{};
    ok = ok && mdb_get(txn, db.dbi, &k, &v) == 0;
  }
  std::vector<uint8_t> buffer(65536);
  std::mt19937 rng(11);
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!ok) break;
    uint32_t n = hot[rng() % hot.size()];
    MDB_val k{sizeof n, &n}, v{};
    ok = mdb_get(txn, db.dbi, &k, &v) == 0;
    if (copy && ok) {
      std::memcpy(buffer.data(), v.mv_data, v.mv_size);
      bytes += static_cast<int64_t>(v.mv_size);
    }
    benchmark::DoNotOptimize(v.mv_data);
  }
  mdb_txn_abort(txn);
  REQUIRE(ok, "read failed");
  if (bytes) state.SetBytesProcessed(bytes);
}

// Warm reads over many small records: the first n of a shuffled list of
// the 60,000 records of the one-record commit's largest file, every one read
// before the timer starts.
constexpr int kManyRecords = 60000;

std::vector<uint32_t> many_hot_set(int n) {
  std::vector<uint32_t> v(kManyRecords);
  for (int i = 0; i < kManyRecords; ++i) v[i] = static_cast<uint32_t>(i + 1);
  std::shuffle(v.begin(), v.end(), std::mt19937(17));
  v.resize(std::min(n, kManyRecords));
  return v;
}

void BM_OursReadWarmMany(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok && f.commit_files(kManyRecords), "the files were not made");
  REQUIRE(open_ours(2, "c" + std::to_string(kManyRecords) + ".qcr", 0) == 0, "open failed");
  const std::vector<uint32_t> hot = many_hot_set(static_cast<int>(state.range(0)));
  bool failed = false;
  for (uint32_t n : hot) {
    failed = failed || !rm_get_record(rm_make_id(2, n));
    rm_release_record(rm_make_id(2, n), 0);
  }
  // Every one of them is still in memory.
  uint32_t cached = 0;
  for (uint32_t n : hot) cached += rm_cache_find(rm_make_id(2, n), nullptr) != 0;
  std::mt19937 rng(11);
  for (auto _ : state) {
    if (failed) break;
    RecordId id = rm_make_id(2, hot[rng() % hot.size()]);
    win::HGLOBAL h = rm_get_record(id);
    if (!h) {
      failed = true;
      break;
    }
    benchmark::DoNotOptimize(mem_deref(h));
    rm_release_record(id, 0);
  }
  rm_close_file(2);
  REQUIRE(!failed, "read failed");
  state.counters["cached"] = static_cast<double>(cached) / static_cast<double>(hot.size());
}

// Reads of records no longer cached while the cache is full: the 60,000
// and 10,000 small records of two files read once fill its 65,535 entries,
// mostly with kept records, and every read after that gives up the oldest
// kept record for the one read.
void BM_OursReadPastFullCache(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok && f.commit_files(kManyRecords) && f.commit_files(10000), "the files were not made");
  REQUIRE(open_ours(2, "c" + std::to_string(kManyRecords) + ".qcr", 0) == 0, "open failed");
  if (open_ours(3, "c10000.qcr", 0) != 0) {
    rm_close_file(2);
    REQUIRE(false, "open failed");
  }
  auto read = [](int slot, uint32_t n) {
    const RecordId id = rm_make_id(slot, n);
    const bool ok = rm_get_record(id) != nullptr;
    rm_release_record(id, 0);
    return ok;
  };
  bool ok = true;
  for (uint32_t n = 1; n <= 10000 && ok; ++n) ok = read(3, n);
  for (uint32_t n = 1; n <= static_cast<uint32_t>(kManyRecords) && ok; ++n) ok = read(2, n);
  const uint32_t released = rm_kept_count() + rm_purge_count();
  // Round the 70,000 records in the order they were read: each was
  // given up before it comes again.
  uint32_t next = 0;
  for (auto _ : state) {
    if (!ok) break;
    ok = next < 10000 ? read(3, next + 1) : read(2, next - 10000 + 1);
    next = (next + 1) % (10000 + kManyRecords);
  }
  rm_close_file(3);
  rm_close_file(2);
  REQUIRE(ok, "read failed");
  state.counters["released"] = static_cast<double>(released);
}

void BM_LmdbReadWarmMany(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok && f.commit_files(kManyRecords), "the files were not made");
  Lmdb db;
  REQUIRE(db.open(f.host("c" + std::to_string(kManyRecords) + ".mdb")), "open failed");
  MDB_txn* txn = nullptr;
  REQUIRE(mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn) == 0, "read transaction failed");
  const std::vector<uint32_t> hot = many_hot_set(static_cast<int>(state.range(0)));
  bool ok = true;
  for (uint32_t n : hot) {
    MDB_val k{sizeof n, &n}, v{};
    ok = ok && mdb_get(txn, db.dbi, &k, &v) == 0;
  }
  std::mt19937 rng(11);
  for (auto _ : state) {
    if (!ok) break;
    uint32_t n = hot[rng() % hot.size()];
    MDB_val k{sizeof n, &n}, v{};
    ok = mdb_get(txn, db.dbi, &k, &v) == 0;
    benchmark::DoNotOptimize(v.mv_data);
  }
  mdb_txn_abort(txn);
  REQUIRE(ok, "read failed");
}

void BM_LmdbReadWarmPointer(benchmark::State& state) {
  lmdb_warm(state, false);
}
void BM_LmdbReadWarmCopy(benchmark::State& state) {
  lmdb_warm(state, true);
}

void BM_OursReadCold(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  REQUIRE(open_ours(2, "records.qcr", 0) == 0, "open failed");
  rm_set_purge_limit(0);  // nothing stays cached between reads
  std::mt19937 rng(10);
  int64_t bytes = 0;
  bool ok = true;
  for (auto _ : state) {
    RecordId id = rm_make_id(2, random_number(rng, kRecords));
    win::HGLOBAL h = rm_get_record(id);
    if (!(ok = h != nullptr)) break;
    benchmark::DoNotOptimize(h);
    bytes += rm_record_size(id, 1);
    rm_release_record(id, 0);
  }
  rm_set_purge_limit(RM_PURGE_LIMIT_DEFAULT);
  rm_close_file(2);
  REQUIRE(ok, "read failed");
  if (bytes) state.SetBytesProcessed(bytes);
}

void BM_SqliteReadCold(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  sqlite3* db = open_sqlite(f.host("records.db"));
  REQUIRE(db, "open failed");
  exec(db, "PRAGMA cache_size=0");
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "SELECT data FROM r WHERE id=?", -1, &st, nullptr) == SQLITE_OK;
  std::mt19937 rng(10);
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!ok) break;
    sqlite3_bind_int(st, 1, static_cast<int>(random_number(rng, kRecords)));
    ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok) {
      benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
      bytes += sqlite3_column_bytes(st, 0);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  REQUIRE(ok, "read failed");
  if (bytes) state.SetBytesProcessed(bytes);
}

// ---- Saves of 1,000 changed records ----

struct Changes {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> list;
  Changes(std::mt19937& rng, const std::vector<uint32_t>& sizes) {
    for (int i = 0; i < kSaveCount; ++i) {
      uint32_t n = random_number(rng, kRecords);
      list.emplace_back(n, payload(sizes[n - 1], rng()));
    }
  }
};

bool save_ours(int slot, const Changes& c) {
  for (auto& [n, data] : c.list) {
    if (!put_ours(slot, n, data)) return false;
  }
  return rm_commit(slot, 0) == 0;
}

// Each save on a fresh copy of the file.
void BM_OursSaveFirst(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  std::mt19937 rng(12);
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.host("records.qcr"), f.host("work.qcr"), fs::copy_options::overwrite_existing);
    REQUIRE(sync_file(win_path("work.qcr")), "sync failed");
    REQUIRE(open_ours(3, "work.qcr", RM_OPEN_WRITE) == 0, "open failed");
    Changes c(rng, f.sizes);
    state.ResumeTiming();
    bool ok = save_ours(3, c);
    state.PauseTiming();
    rm_close_file(3);
    state.ResumeTiming();
    REQUIRE(ok, "save failed");
  }
}

// Saves 11 to 30 of 30 on one file: the cost of a save once the file's free
// space has been churned by the saves before.
void BM_OursSaveSteady(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  fs::copy_file(f.host("records.qcr"), f.host("steady.qcr"), fs::copy_options::overwrite_existing);
  REQUIRE(sync_file(win_path("steady.qcr")), "sync failed");
  REQUIRE(open_ours(3, "steady.qcr", RM_OPEN_WRITE) == 0, "open failed");
  std::mt19937 rng(12);
  bool ok = true;
  for (int i = 0; i < kSteadyWarmUp && ok; ++i) ok = save_ours(3, Changes(rng, f.sizes));
  for (auto _ : state) {
    if (!ok) break;
    state.PauseTiming();
    Changes c(rng, f.sizes);
    state.ResumeTiming();
    ok = save_ours(3, c);
  }
  rm_close_file(3);
  REQUIRE(ok, "save failed");
}

void BM_SqliteSave(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  sqlite3* db = open_sqlite(f.host("records.db"));
  REQUIRE(db, "open failed");
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r VALUES (?, ?)", -1, &st, nullptr) == SQLITE_OK;
  std::mt19937 rng(12);
  for (auto _ : state) {
    if (!ok) break;
    state.PauseTiming();
    Changes c(rng, f.sizes);
    state.ResumeTiming();
    ok = exec(db, "BEGIN");
    for (auto& [n, data] : c.list) ok = ok && sqlite_put(st, n, data);
    ok = ok && exec(db, "COMMIT");
  }
  sqlite3_finalize(st);
  ok = exec(db, "PRAGMA wal_checkpoint(TRUNCATE)") && ok;
  sqlite3_close(db);
  REQUIRE(ok, "save failed");
}

void BM_LmdbSave(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  Lmdb db;
  REQUIRE(db.open(f.host("records.mdb")), "open failed");
  std::mt19937 rng(12);
  bool ok = true;
  for (auto _ : state) {
    if (!ok) break;
    state.PauseTiming();
    Changes c(rng, f.sizes);
    state.ResumeTiming();
    MDB_txn* txn = nullptr;
    ok = mdb_txn_begin(db.env, nullptr, 0, &txn) == 0;
    for (auto& [n, data] : c.list) ok = ok && Lmdb::put(txn, db.dbi, n, data);
    if (ok) {
      ok = mdb_txn_commit(txn) == 0;
    } else if (txn) {
      mdb_txn_abort(txn);
    }
  }
  REQUIRE(ok, "save failed");
}

// ---- The durable commit of one changed record ----

// New contents made before the timer: 16 kinds of bytes, cut to the size.
struct Contents {
  std::vector<std::vector<uint8_t>> kinds;
  Contents() {
    for (uint32_t k = 0; k < 16; ++k) kinds.push_back(payload(2048, 100 + k));
  }
  std::vector<uint8_t> get(uint32_t size, uint32_t which) const {
    const auto& b = kinds[which % kinds.size()];
    return std::vector<uint8_t>(b.begin(), b.begin() + std::min<size_t>(size, b.size()));
  }
};

void BM_OursCommitOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  const std::vector<uint32_t>* sizes = f.commit_files(n);
  REQUIRE(sizes, "the files were not made");
  REQUIRE(open_ours(3, "c" + std::to_string(n) + ".qcr", RM_OPEN_WRITE) == 0, "open failed");
  const Contents contents;
  std::mt19937 rng(13);
  bool ok = true;
  for (auto _ : state) {
    uint32_t k = random_number(rng, n);
    ok = put_ours(3, k, contents.get((*sizes)[k - 1], rng())) && rm_commit(3, 0) == 0;
    if (!ok) break;
  }
  rm_close_file(3);
  REQUIRE(ok, "commit failed");
}

void BM_SqliteCommitOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  const std::vector<uint32_t>* sizes = f.commit_files(n);
  REQUIRE(sizes, "the files were not made");
  sqlite3* db = open_sqlite(f.host("c" + std::to_string(n) + ".db"));
  REQUIRE(db, "open failed");
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO r VALUES (?, ?)", -1, &st, nullptr) == SQLITE_OK;
  const Contents contents;
  std::mt19937 rng(13);
  for (auto _ : state) {
    if (!ok) break;
    uint32_t k = random_number(rng, n);
    ok = sqlite_put(st, k, contents.get((*sizes)[k - 1], rng()));  // its own transaction
  }
  sqlite3_finalize(st);
  ok = exec(db, "PRAGMA wal_checkpoint(TRUNCATE)") && ok;
  sqlite3_close(db);
  REQUIRE(ok, "commit failed");
}

void BM_LmdbCommitOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  const std::vector<uint32_t>* sizes = f.commit_files(n);
  REQUIRE(sizes, "the files were not made");
  Lmdb db;
  REQUIRE(db.open(f.host("c" + std::to_string(n) + ".mdb")), "open failed");
  const Contents contents;
  std::mt19937 rng(13);
  bool ok = true;
  for (auto _ : state) {
    uint32_t k = random_number(rng, n);
    MDB_txn* txn = nullptr;
    ok = mdb_txn_begin(db.env, nullptr, 0, &txn) == 0;
    if (ok && !Lmdb::put(txn, db.dbi, k, contents.get((*sizes)[k - 1], rng()))) {
      mdb_txn_abort(txn);
      ok = false;
    }
    if (!ok || mdb_txn_commit(txn) != 0) {
      ok = false;
      break;
    }
  }
  REQUIRE(ok, "commit failed");
}

// ---- Compaction of a file with 30% free space ----

void BM_OursCompact(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.host("compact.qcr"), f.host("work.qcr"), fs::copy_options::overwrite_existing);
    REQUIRE(sync_file(win_path("work.qcr")), "sync failed");
    REQUIRE(open_ours(4, "work.qcr", RM_OPEN_WRITE) == 0, "open failed");
    REQUIRE(put_ours(4, kCompactRecords + 1, payload(16, 1)), "put failed");  // something to commit
    state.ResumeTiming();
    int r = rm_commit(4, 2);
    state.PauseTiming();
    rm_close_file(4);
    state.ResumeTiming();
    REQUIRE(r == 0, "compaction failed");
  }
}

void BM_SqliteVacuum(benchmark::State& state) {
  Files& f = files();
  REQUIRE(f.ok, "the files were not made");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(f.host("work.db-wal"));
    fs::remove(f.host("work.db-shm"));
    fs::copy_file(f.host("compact.db"), f.host("work.db"), fs::copy_options::overwrite_existing);
    REQUIRE(sync_file(win_path("work.db")), "sync failed");
    sqlite3* db = open_sqlite(f.host("work.db"));
    REQUIRE(db, "open failed");
    state.ResumeTiming();
    // In WAL mode the compacted pages reach the database file at the
    // checkpoint, which belongs to the work.
    bool ok = exec(db, "VACUUM") && exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
    REQUIRE(ok, "vacuum failed");
  }
}

void hot_sets(benchmark::internal::Benchmark* b) {
  for (int n : {400, 1000, 2000, 5000}) b->Arg(n);
}
void many_hot_sets(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 30000, 60000}) b->Arg(n);
}
void record_counts(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 60000}) b->Arg(n);
}

BENCHMARK(BM_OursReadWarmPointer)->Apply(hot_sets);
BENCHMARK(BM_LmdbReadWarmPointer)->Apply(hot_sets);
BENCHMARK(BM_OursReadWarmMany)->Apply(many_hot_sets);
BENCHMARK(BM_LmdbReadWarmMany)->Apply(many_hot_sets);
BENCHMARK(BM_OursReadPastFullCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursReadWarmCopy)->Apply(hot_sets);
BENCHMARK(BM_LmdbReadWarmCopy)->Apply(hot_sets);
BENCHMARK(BM_SqliteReadWarmAutocommit)->Apply(hot_sets);
BENCHMARK(BM_SqliteReadWarmOneTransaction)->Apply(hot_sets);
BENCHMARK(BM_SqliteReadWarmBlobCopy)->Apply(hot_sets);
BENCHMARK(BM_OursReadCold);
BENCHMARK(BM_SqliteReadCold);
BENCHMARK(BM_OursSaveFirst)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OursSaveSteady)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SqliteSave)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LmdbSave)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OursCommitOne)->Apply(record_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCommitOne)->Apply(record_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LmdbCommitOne)->Apply(record_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursCompact)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteVacuum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
