// Scripting-component calls: a calculation calling a two-argument method of
// an object of the test counter component (the object and one integer),
// beside the user-code and system-function calls of host_ucd_bench; and
// CMISetData into the tracking provider beside the same upsert through
// SQLite directly.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_bench_util.h"
#include "frame/mem32_w.h"
#include "host/cmi.h"
#include "host/script.h"
#include "host/vokstart.h"
#include "store/utils.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user_peers.h"

namespace {

namespace fs = std::filesystem;
// A calculation that calls a method of a component object and a data call into the tracking
// provider are timed here, with SQLite run directly as the peer of the second. The two component
// benchmarks go through set_up first, which copies the components into a temporary folder, starts
// the host and leaves an object in a variable. The calculation is compiled once outside the timed
// loop, so the loop holds evaluation and the freeing of the result. The SQLite benchmark needs
// none of this and makes its own database.
constexpr IconId kContext = nd_make_id(1, 7);
constexpr int kCalls = 100000;

std::string windows_path(const std::string& host) {
  std::string s = "C:" + host;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The host started once over a folder holding counter.p32, and an object
// in variable "obj".
bool set_up() {
  // 0 means not tried, 1 ready and -1 failed. It goes to -1 before the work starts, so an early
  // return leaves the failure in place and a later call does not try again.
  static int state = 0;
  expr_bench::set_up();
  if (state) return state > 0;
  state = -1;
  const fs::path dir =
      fs::temp_directory_path() / ("q5-script-bench-" + std::to_string(win::GetCurrentProcessId()));
  // copy_file throws when its target exists, so a folder left by an earlier run with the same
  // process id has to go first.
  fs::remove_all(dir);
  fs::create_directories(dir / "MORXS");
  fs::create_directories(dir / "win");
  fs::copy_file(Q5_COUNTER_P32, dir / "MORXS" / "counter.p32");
  fs::copy_file(Q5_CMI_P32, dir / "MORXS" / "cmi.p32");
  static std::string win_folder = (dir / "win").string();
  win::test::set_windows_folder(win_folder.c_str());
  vok_set_component_folder((windows_path((dir / "MORXS").string()) + "\\").c_str());
  // The folders are set before the host starts. Exactly two components must be found, matching the
  // two files copied above.
  if (vok_host_start_all() != 0 || script_start() != 0 || script_component_count() != 2) return false;
  ut_create_variable(nd_make_id(1, 0), "obj", nullptr, nullptr);
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  if (ev_compile(kContext, "obj := NewObject(\"Counter\", 0)", &code, nullptr, 1, '.', ',', 0, &p, &l))
    return false;
  ExprValue v;
  ev_eval_code(kContext, code, &v, 1);
  ev_free_value(&v);
  mem_free(code);
  // The evaluated value was freed unread, so success is judged by there being exactly one live
  // instance.
  state = script_instance_ids().size() == 1 ? 1 : -1;
  return state > 0;
}

void BM_CalcCallObject(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("the counter component is not there");
    return;
  }
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ev_compile(kContext, "CallObject(obj, \"add\", 1)", &code, nullptr, 0, '.', ',', 0, &p, &l);
  if (!code) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    ExprValue v;
    ev_eval_code(kContext, code, &v, 1);
    benchmark::DoNotOptimize(v);
    ev_free_value(&v);
  }
  mem_free(code);
  state.SetItemsProcessed(state.iterations());
}

void BM_CmiSetData(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("the components are not there");
    return;
  }
  ExprValue arg, out;
  ev_init_value(&arg);
  ev_set_string(&arg, "suspend data of the learner");
  for (auto _ : state) {
    cmi_call(&out, 1, 16, &arg);  // CMISetData
    ev_free_value(&out);
  }
  ev_free_value(&arg);
  state.SetItemsProcessed(state.iterations());
}

// The provider's statement prepared and run for each call, as it does.
void BM_SqliteSetData(benchmark::State& state) {
  const fs::path path =
      fs::temp_directory_path() / ("q5-sqlite-bench-" + std::to_string(win::GetCurrentProcessId()));
  fs::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(
      db,
      "CREATE TABLE learner(user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT, PRIMARY KEY(user_id, key))",
      nullptr, nullptr, nullptr);
  // The primary key is the same on each pass, so the first pass inserts and the other 1,999 take
  // the conflict branch and update. No transaction is opened, so each step commits on its own.
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO learner(user_id, key, value) VALUES(?1, ?2, ?3)"
                       " ON CONFLICT(user_id, key) DO UPDATE SET value = excluded.value",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "", 0, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "data", 4, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, "suspend data of the learner", -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // An unfinalized statement would make sqlite3_close below refuse to close the database.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  fs::remove(path);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CalcCallObject)->Iterations(kCalls);
BENCHMARK(BM_CmiSetData)->Iterations(2000);
BENCHMARK(BM_SqliteSetData)->Iterations(2000);

}  // namespace
