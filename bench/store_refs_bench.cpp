// Copying icons between files and rebuilding back-pointers, beside SQLite
// doing the same work on tables of icons and references. Both sides work in
// memory (record slots without a file, an in-memory database), so the
// figures compare the work itself. The figure to watch is the time per icon
// across the sizes: it should stay flat.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/backref.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/ref.h"

namespace {

constexpr int kSource = 21, kTarget = 22;

bool open_memory_piece(int slot) {
  RecordFileOpen request{nullptr, static_cast<int16_t>(slot), RM_OPEN_WRITE, nullptr, RM_SIG_PIECE, 1};
  return rm_open_file(&request) == 0 && nd_file_new(slot, false) == 0;
}
void close_piece(int slot) {
  nd_file_close(slot);
  rm_close_file(slot);
}

// A piece of n icons under one map: erase icons naming the two icons before
// them, motion icons naming the one before, all with a few data entries and
// every tenth with keywords. The references of each icon are in place.
IconId build(int slot, long n) {
  const IconId map = nd_create_icon(slot, ND_MAP, "Subtree", 0);
  nd_link_icon(map, nd_make_id(slot, 1), ND_LIST_MAIN);
  std::vector<uint16_t> numbers;
  IconId last = 0;
  win::HGLOBAL keywords = mem_new_copy("alpha\0beta\0\0", 13);
  for (long k = 0; k < n; ++k) {
    const bool erase = k % 2 == 0;
    const IconId icon = nd_create_icon(slot, erase ? ND_ERASE : ND_MOTION, "", 0);
    if (!icon) return 0;
    nd_link_icon(icon, last ? last : map, last ? 1 : ND_LIST_MAIN);
    last = icon;
    uint8_t list[8] = {};
    const size_t have = numbers.size();
    le_put16(list, have ? numbers[have - 1] : 0);
    le_put16(list + 4, have > 1 ? numbers[have - 2] : 0);
    nd_put_block(icon, erase ? 11 : 12, list, 8);
    nd_put_str(icon, 29, "entry text");
    nd_put_long(icon, 5, static_cast<int32_t>(k));
    if (k % 10 == 0) itext_write(icon, keywords, 13);
    nd_set_attr(icon, 2, 1);
    numbers.push_back(nd_id_number(icon));
  }
  mem_free(keywords);
  return map;
}

struct Copy {
  std::map<uint16_t, uint16_t> numbers;
  std::vector<IconId> made;
  IconId one(IconId source) {
    const IconId target = nd_create_icon(kTarget, nd_icon_type(source), "", 0);
    nd_copy_icon(source, target, ND_COPY_DEEP | ND_COPY_MEDIA);
    numbers[nd_id_number(source)] = nd_id_number(target);
    made.push_back(target);
    return target;
  }
};

void BM_CopySubtreeBetweenFiles(benchmark::State& state) {
  const long n = state.range(0);
  if (!store_bench::store_up() || nd_files_init() != 1 || !open_memory_piece(kSource)) {
    state.SkipWithError("the store did not start");
    return;
  }
  const IconId map = build(kSource, n);
  for (auto _ : state) {
    state.PauseTiming();
    if (!open_memory_piece(kTarget)) {
      state.SkipWithError("no target");
      break;
    }
    state.ResumeTiming();
    // As the clipboard does it: the slots made and linked, each icon's
    // content copied, then the references settled and the back-pointers
    // added.
    Copy c;
    const IconId top = c.one(map);
    nd_link_icon(top, nd_make_id(kTarget, 1), ND_LIST_MAIN);
    IconId previous = 0;
    for (IconId s = nd_first_child(map); s;) {
      const IconId t = c.one(s);
      nd_link_icon(t, previous ? previous : top, previous ? 1 : ND_LIST_MAIN);
      previous = t;
      s = nd_next_sibling(s);
    }
    for (IconId t : c.made) {
      ref_walk_icon_refs(
          t,
          [](RefRecord* r, void* u) {
            auto* numbers = static_cast<std::map<uint16_t, uint16_t>*>(u);
            auto it = numbers->find(static_cast<uint16_t>(r->target & 0xFFFF));
            ref_key_set_slot(r, it == numbers->end() ? 0 : it->second);
            return 1;
          },
          &c.numbers);
      bk_add_icon_refs(t);
    }
    benchmark::DoNotOptimize(c.made.size());
    state.PauseTiming();
    if (static_cast<long>(c.made.size()) != n + 1) state.SkipWithError("the copy missed icons");
    close_piece(kTarget);
    state.ResumeTiming();
  }
  close_piece(kSource);
  nd_files_shutdown();
  state.counters["per_icon"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RebuildBackPointers(benchmark::State& state) {
  const long n = state.range(0);
  if (!store_bench::store_up() || nd_files_init() != 1 || !open_memory_piece(kSource)) {
    state.SkipWithError("the store did not start");
    return;
  }
  build(kSource, n);
  for (auto _ : state) {
    if (!bk_rebuild_file(kSource)) {
      state.SkipWithError("rebuild failed");
      break;
    }
  }
  close_piece(kSource);
  nd_files_shutdown();
  state.counters["per_icon"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The peer: icons and references as rows.
sqlite3* sqlite_piece(long n) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
  const char* schema =
      "CREATE TABLE icons(id INTEGER PRIMARY KEY, parent INTEGER, type INTEGER, data BLOB, keywords BLOB);"
      "CREATE TABLE refs(src INTEGER, dst INTEGER, kind INTEGER);"
      "CREATE TABLE backrefs(dst INTEGER, src INTEGER, count INTEGER, PRIMARY KEY(dst, src)) WITHOUT ROWID;"
      "ATTACH ':memory:' AS other;"
      "CREATE TABLE other.icons(id INTEGER PRIMARY KEY, parent INTEGER, type INTEGER, data BLOB, keywords "
      "BLOB);"
      "CREATE TABLE other.refs(src INTEGER, dst INTEGER, kind INTEGER);"
      "CREATE TABLE other.backrefs(dst INTEGER, src INTEGER, count INTEGER, PRIMARY KEY(dst, src)) WITHOUT "
      "ROWID;"
      "CREATE TABLE other.map(old INTEGER PRIMARY KEY, new INTEGER);";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* icon = nullptr;
  sqlite3_stmt* ref = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO icons VALUES(?, 1, ?, ?, ?)", -1, &icon, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO refs VALUES(?, ?, 1)", -1, &ref, nullptr);
  const char data[] = "entry text and a few words of icon data";
  for (long k = 0; k < n; ++k) {
    sqlite3_bind_int64(icon, 1, k + 7);
    sqlite3_bind_int(icon, 2, k % 2 ? 2 : 3);
    sqlite3_bind_blob(icon, 3, data, sizeof data, SQLITE_STATIC);
    if (k % 10 == 0) {
      sqlite3_bind_blob(icon, 4, "alpha\0beta\0\0", 13, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(icon, 4);
    }
    sqlite3_step(icon);
    sqlite3_reset(icon);
    for (long back = 1; back <= (k % 2 ? 1 : 2) && back <= k; ++back) {
      sqlite3_bind_int64(ref, 1, k + 7);
      sqlite3_bind_int64(ref, 2, k + 7 - back);
      sqlite3_step(ref);
      sqlite3_reset(ref);
    }
  }
  sqlite3_finalize(icon);
  sqlite3_finalize(ref);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

void BM_SqliteCopySubtree(benchmark::State& state) {
  const long n = state.range(0);
  sqlite3* db = sqlite_piece(n);
  if (!db) {
    state.SkipWithError("no database");
    return;
  }
  const char* copy =
      "BEGIN;"
      "INSERT INTO other.map SELECT id, id + 100000 FROM icons;"
      "INSERT INTO other.icons SELECT m.new, 1, type, data, keywords FROM icons JOIN other.map m ON m.old = "
      "id;"
      "INSERT INTO other.refs SELECT a.new, b.new, kind FROM refs JOIN other.map a ON a.old = src "
      "JOIN other.map b ON b.old = dst;"
      "INSERT INTO other.backrefs SELECT dst, src, count(*) FROM other.refs GROUP BY dst, src;"
      "COMMIT;";
  const char* clear =
      "DELETE FROM other.map; DELETE FROM other.icons; DELETE FROM other.refs; DELETE FROM other.backrefs;";
  for (auto _ : state) {
    if (sqlite3_exec(db, copy, nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    state.PauseTiming();
    sqlite3_exec(db, clear, nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
  sqlite3_close(db);
  state.counters["per_icon"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SqliteRebuildBackrefs(benchmark::State& state) {
  const long n = state.range(0);
  sqlite3* db = sqlite_piece(n);
  if (!db) {
    state.SkipWithError("no database");
    return;
  }
  const char* rebuild =
      "BEGIN; DELETE FROM backrefs;"
      "INSERT INTO backrefs SELECT dst, src, count(*) FROM refs GROUP BY dst, src; COMMIT;";
  for (auto _ : state) {
    if (sqlite3_exec(db, rebuild, nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  sqlite3_close(db);
  state.counters["per_icon"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CopySubtreeBetweenFiles)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCopySubtree)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildBackPointers)->Arg(5000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteRebuildBackrefs)->Arg(5000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
