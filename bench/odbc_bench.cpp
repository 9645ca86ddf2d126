// The ODBC library's ODBCExecute (a 10-row SELECT into one text) beside the
// same statement through raw ODBC calls and through SQLite's C interface,
// on one SQLite database; 1,000 statements a run.
#include <sql.h>
#include <sqlext.h>
#undef BOOL
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "win/kernel.h"

namespace {

namespace fs = std::filesystem;

constexpr const char kSelect[] = "SELECT n, s FROM t ORDER BY n";
constexpr int kCalls = 1000;

struct Setup {
  fs::path dir;
  fs::path db;
  win::HMODULE lib;
  // These stay null when the library or the export is not found; BM_OdbcExecute tests open before
  // it calls any of them.
  uint32_t (*open)(int32_t, const char*, const char*, const char*, const char*) = nullptr;
  uint32_t (*execute)(uint32_t, const char*) = nullptr;
  void (*close)(uint32_t) = nullptr;

  Setup() {
    // The random suffix keeps two processes from sharing a database folder.
    dir = fs::temp_directory_path() / ("q5-odbc-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    db = dir / "b.db";
    // Registers the driver and a data source named b. Each temporary stream closes at the end of
    // its statement, and the two variables below point the driver manager at the files, so all
    // this must come before the first connection.
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" Q5_SQLITE3_ODBC_DRIVER "\n";
    std::ofstream(dir / "odbc.ini") << "[b]\nDriver=SQLite3\nDatabase=" << db.string() << "\n";
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, "CREATE TABLE t (n INTEGER, s TEXT)", nullptr, nullptr, nullptr);
    // Ten short rows; the longest text, such as 'row number 9', has 12 characters.
    for (int i = 0; i < 10; ++i) {
      std::string sql =
          "INSERT INTO t VALUES (" + std::to_string(i) + ", 'row number " + std::to_string(i) + "')";
      sqlite3_exec(s, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(s);
    // The loader is given a Windows-style path, so the host path gets a drive and backslashes.
    std::string path = "C:" + (fs::path(Q5_UCDS_DIR) / "odbc.u32").string();
    for (char& c : path)
      if (c == '/') c = '\\';
    lib = win::LoadLibraryA(path.c_str());
    open = reinterpret_cast<decltype(open)>(win::GetProcAddress(lib, "ODBCOpen"));
    execute = reinterpret_cast<decltype(execute)>(win::GetProcAddress(lib, "ODBCExecute"));
    close = reinterpret_cast<decltype(close)>(win::GetProcAddress(lib, "ODBCClose"));
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Setup& setup() {
  // Made at the first call, outside the timed loops, and shared by all three benchmarks.
  static Setup* s = new Setup;
  return *s;
}

void BM_OdbcExecute(benchmark::State& state) {
  Setup& s = setup();
  if (!s.open) {
    state.SkipWithError("odbc.u32 did not load");
    return;
  }
  // The third argument is the data source name written to odbc.ini.
  uint32_t h = s.open(0, "err", "b", "", "");
  if (!h) {
    state.SkipWithError("ODBCOpen failed");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // The result comes back as the 32-bit value of a global memory handle. The caller frees it,
      // or a thousand blocks would pile up on each pass.
      win::HGLOBAL block(s.execute(h, kSelect));
      bytes += win::GlobalSize(block);
      win::GlobalFree(block);
    }
  }
  benchmark::DoNotOptimize(bytes);
  s.close(h);
}
BENCHMARK(BM_OdbcExecute)->Unit(benchmark::kMillisecond);

// The same work by hand: statement, execute, every column of every row as
// text into one string with tabs and carriage returns, drop, commit.
void BM_RawOdbc(benchmark::State& state) {
  // Called only for its effects: the database and the environment variables must be in place
  // before SQLConnect looks up b.
  setup();
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"b", SQL_NTS, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0))) {
    state.SkipWithError("SQLConnect failed");
    return;
  }
  std::string text;
  char buf[30000];
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      SQLHSTMT st;
      SQLAllocStmt(dbc, &st);
      SQLExecDirect(st, (SQLCHAR*)kSelect, SQL_NTS);
      SQLSMALLINT cols = 0;
      SQLNumResultCols(st, &cols);
      text.clear();
      // A separator goes before every row and column but the first, so the text reads 0, tab, row
      // number 0, carriage return, 1 and so on, with nothing at its end.
      for (int row = 0; SQL_SUCCEEDED(SQLFetch(st)); ++row) {
        if (row) text += '\r';
        for (SQLUSMALLINT c = 1; c <= cols; ++c) {
          SQLLEN ind = 0;
          // The buffer is far longer than any value in the table, so one call fetches the whole
          // column. ind is the length in bytes, or negative for NULL, so NULL and empty values add
          // nothing.
          SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
          if (c > 1) text += '\t';
          if (ind > 0) text.append(buf, static_cast<size_t>(ind));
        }
      }
      // Dropping the statement also closes its cursor, before the commit ends the transaction.
      SQLFreeStmt(st, SQL_DROP);
      SQLTransact(env, dbc, SQL_COMMIT);
      benchmark::DoNotOptimize(text.data());
    }
  }
  // ODBC needs this order: disconnect, free the connection, then the environment.
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
}
BENCHMARK(BM_RawOdbc)->Unit(benchmark::kMillisecond);

void BM_SqliteC(benchmark::State& state) {
  Setup& s = setup();
  sqlite3* db = nullptr;
  sqlite3_open(s.db.c_str(), &db);
  std::string text;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      sqlite3_stmt* st = nullptr;
      // Prepared again for each call, so parsing is measured here as it is in the ODBC runs.
      sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
      const int cols = sqlite3_column_count(st);
      text.clear();
      for (int row = 0; sqlite3_step(st) == SQLITE_ROW; ++row) {
        if (row) text += '\r';
        // Columns count from 0 here but from 1 in ODBC.
        for (int c = 0; c < cols; ++c) {
          if (c) text += '\t';
          // NULL comes back as a null pointer and adds nothing, as in the raw ODBC loop. The text
          // is copied at once because the next step or the finalize makes the pointer invalid.
          if (const unsigned char* v = sqlite3_column_text(st, c)) text += reinterpret_cast<const char*>(v);
        }
      }
      // Each statement must be finalized, or sqlite3_close would refuse to close the database.
      sqlite3_finalize(st);
      benchmark::DoNotOptimize(text.data());
    }
  }
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteC)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
