// The ODBC library through its exports as the host calls them: rows and
// columns as one text, NULLs and trailing blanks, changes, errors in the
// named variable (whole, whatever characters they hold), handle checks, the
// table of 100 connections and the result's cap.
#include <string>
#include <vector>

#include "ucds_test_util.h"

using namespace ucds_test;

namespace {

using OpenFn = uint32_t (*)(int32_t, const char*, const char*, const char*, const char*);
using ExecuteFn = uint32_t (*)(uint32_t, const char*);
using CloseFn = void (*)(uint32_t);

// A driver the same cases run on, with what its messages say.
struct Driver {
  const char* name;
  const char* dsn;
  const char* user;
  const char* password;
  const char* syntax_error;    // in the message of "selec 1"
  const char* range_error;     // in the message of an integer overflow
  bool line_feed_in_messages;  // its messages run over lines
};
const Driver kDrivers[] = {
    {"SQLite", "q", "", "", "near \"selec\": syntax error", "overflow", false},
    {"PostgreSQL", "pg", "q5", "q5pass", "syntax error at or near \"selec\"", "out of range", true},
};

void PrintTo(const Driver& d, std::ostream* os) {
  *os << d.name;
}

// The port of the private PostgreSQL server the test run started, or "".
std::string pg_port() {
  std::ifstream in(fs::path(Q5_PG_DIR) / "port");
  std::string port;
  in >> port;
  return port;
}

struct Odbc : ::testing::TestWithParam<Driver> {
  static OdbcFiles* files;
  static win::HMODULE lib;
  static OpenFn open;
  static ExecuteFn execute;
  static CloseFn close;
  Recorder rec;
  const Driver& d = GetParam();

  static void SetUpTestSuite() {
    files = new OdbcFiles;
    files->add_user_dsn("[q]\nDriver=SQLite3\nDatabase=" + (files->dir / "q.db").string() + "\n");
    if (!pg_port().empty())
      files->add_user_dsn("[pg]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=" + pg_port() +
                          "\nDatabase=postgres\n");
    lib = load("odbc.u32");
    ASSERT_TRUE(lib);
    open = entry<OpenFn>(lib, "ODBCOpen");
    execute = entry<ExecuteFn>(lib, "ODBCExecute");
    close = entry<CloseFn>(lib, "ODBCClose");
    ASSERT_TRUE(open && execute && close);
  }
  static void TearDownTestSuite() {
    win::FreeLibrary(lib);
    delete files;
  }
  void SetUp() override {
    if (std::string(d.dsn) == "pg" && pg_port().empty())
      GTEST_SKIP() << "no PostgreSQL server was started (tests/ucds/pg_server.sh)";
  }

  uint32_t connect() {
    uint32_t h = open(rec.handle(), "err", d.dsn, d.user, d.password);
    EXPECT_NE(h, 0u) << last_error();
    return h;
  }
  static std::string last_error() {
    for (auto it = Recorder::sets().rbegin(); it != Recorder::sets().rend(); ++it)
      if (it->first == "err") return it->second;
    return "<never set>";
  }
  // The text of a statement that must succeed, and the error variable
  // cleared by it.
  std::string run(uint32_t h, const std::string& sql) {
    Recorder::clear();
    uint32_t block = execute(h, sql.c_str());
    EXPECT_NE(block, 0u) << sql << ": " << last_error();
    EXPECT_EQ(last_error(), "") << sql;
    return block ? block_text(block) : std::string();
  }
};
OdbcFiles* Odbc::files;
win::HMODULE Odbc::lib;
OpenFn Odbc::open;
ExecuteFn Odbc::execute;
CloseFn Odbc::close;

}  // namespace

TEST_P(Odbc, RowsAndColumnsNullsAndTrailingBlanks) {
  uint32_t h = connect();
  EXPECT_EQ(last_error(), "");  // opening clears the variable
  run(h, "DROP TABLE IF EXISTS t1");
  EXPECT_EQ(run(h, "CREATE TABLE t1 (n INTEGER, s VARCHAR(20), c CHAR(6))"), "");
  run(h, "INSERT INTO t1 VALUES (1, 'one  ', 'ab')");
  run(h, "INSERT INTO t1 VALUES (2, NULL, NULL)");
  run(h, "INSERT INTO t1 VALUES (3, '  three', 'abcdef')");
  EXPECT_EQ(run(h, "SELECT n, s, c FROM t1 ORDER BY n"), "1\tone\tab\r2\t\t\r3\t  three\tabcdef");
  EXPECT_EQ(run(h, "SELECT s, n FROM t1 WHERE n = 2"), "\t2");
  EXPECT_EQ(run(h, "SELECT n FROM t1 WHERE n > 5"), "");
  // A change returns the empty text and is committed: a second connection
  // sees it.
  EXPECT_EQ(run(h, "UPDATE t1 SET s = 'two' WHERE n = 2"), "");
  EXPECT_EQ(run(h, "UPDATE t1 SET s = 'none' WHERE n = 99"), "");
  uint32_t other = connect();
  EXPECT_EQ(run(other, "SELECT s FROM t1 WHERE n = 2"), "two");
  close(other);
  close(h);
}

TEST_P(Odbc, DriverErrorsArriveWholeAsTextAndSuccessClearsThem) {
  uint32_t h = connect();
  Recorder::clear();
  EXPECT_EQ(execute(h, "selec 1"), 0u);
  const std::string e = last_error();
  EXPECT_NE(e.find(d.syntax_error), std::string::npos) << e;
  EXPECT_EQ(e.find('\n') != std::string::npos, d.line_feed_in_messages) << e;
  EXPECT_EQ(Recorder::others(), std::vector<uint32_t>{});  // nothing is compiled by the host
  EXPECT_EQ(execute(h, "SELECT * FROM no_such_table"), 0u);
  EXPECT_NE(last_error().find("no_such_table"), std::string::npos) << last_error();
  EXPECT_EQ(run(h, "SELECT 'a\"b', 'c:=d'"), "a\"b\tc:=d");
  // A row that fails as it is fetched is an error, not the end of the rows
  // (a driver that reads every row at once fails the statement itself).
  for (const char* sql :
       {"SELECT abs(-9223372036854775807 - 1)", "SELECT 1 UNION ALL SELECT abs(-9223372036854775807 - 1)"}) {
    Recorder::clear();
    EXPECT_EQ(execute(h, sql), 0u) << sql;
    EXPECT_NE(last_error().find(d.range_error), std::string::npos) << sql << ": " << last_error();
  }
  close(h);
}

TEST_P(Odbc, OpeningFailuresAndHandleChecks) {
  // A data source that does not exist: 0, and the driver manager's message
  // (which never holds the password).
  Recorder::clear();
  EXPECT_EQ(open(rec.handle(), "err", "nowhere", "me", "s3cret"), 0u);
  std::string e = last_error();
  EXPECT_NE(e.find("Data source name not found"), std::string::npos) << e;
  EXPECT_EQ(e.find("s3cret"), std::string::npos);
  // A server that checks passwords refuses a wrong one, and says so
  // without it.
  if (d.password[0]) {
    Recorder::clear();
    EXPECT_EQ(open(rec.handle(), "err", d.dsn, d.user, "s3cret"), 0u);
    e = last_error();
    EXPECT_NE(e.find("password authentication failed"), std::string::npos) << e;
    EXPECT_EQ(e.find("s3cret"), std::string::npos) << e;
  }
  // No window: nothing is sent.
  Recorder::clear();
  EXPECT_EQ(open(0, "err", "nowhere", "", ""), 0u);
  EXPECT_TRUE(Recorder::sets().empty());
  // A variable name no record holds is refused.
  EXPECT_EQ(open(rec.handle(), std::string(64, 'v').c_str(), d.dsn, d.user, d.password), 0u);

  // Closed and made-up handles do nothing and say nothing.
  uint32_t h = connect();
  close(h);
  Recorder::clear();
  EXPECT_EQ(execute(h, "SELECT 1"), 0u);
  close(h);
  EXPECT_EQ(execute(0, "SELECT 1"), 0u);
  EXPECT_EQ(execute(h + 1, "SELECT 1"), 0u);
  EXPECT_TRUE(Recorder::sets().empty());
}

TEST_P(Odbc, AHundredConnectionsAtMost) {
  std::vector<uint32_t> open_ones;
  for (int i = 0; i < 100; ++i) open_ones.push_back(connect());
  Recorder::clear();
  EXPECT_EQ(open(rec.handle(), "err", d.dsn, d.user, d.password), 0u);
  EXPECT_TRUE(Recorder::sets().empty());  // the variable is left as it was
  // Closing one from the middle keeps the others usable and frees a place.
  close(open_ones[50]);
  EXPECT_EQ(run(open_ones[99], "SELECT 7"), "7");
  uint32_t again = connect();
  for (size_t i = 0; i < open_ones.size(); ++i)
    if (i != 50) close(open_ones[i]);
  close(again);
}

TEST_P(Odbc, AResultPastTheCapKeepsWholeRowsAndSaysSo) {
  uint32_t h = connect();
  run(h, "DROP TABLE IF EXISTS big");
  run(h, "CREATE TABLE big (n INTEGER, s TEXT)");
  const std::string value(995, 'x');
  for (int i = 0; i < 40; ++i) run(h, "INSERT INTO big VALUES (" + std::to_string(i) + ", '" + value + "')");
  Recorder::clear();
  uint32_t block = execute(h, "SELECT n, s FROM big ORDER BY n");
  ASSERT_NE(block, 0u);
  const std::string text = block_text(block);
  EXPECT_LT(text.size(), 32000u);
  EXPECT_NE(last_error().find("cut short"), std::string::npos) << last_error();
  // Every row that arrived is whole, numbered from 0 without a gap.
  size_t rows = 0, at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    EXPECT_EQ(text.substr(at, end - at), std::to_string(rows) + "\t" + value);
    ++rows;
    at = end + 1;
  }
  EXPECT_EQ(rows, 32u);  // 32 rows of about 1,000 bytes fit in 32,000; the 33rd does not
  // One value longer than the value buffer is not cut silently either.
  Recorder::clear();
  block = execute(h, ("SELECT 'a', '" + std::string(30000, 'y') + "'").c_str());
  ASSERT_NE(block, 0u);
  EXPECT_EQ(block_text(block), "");
  EXPECT_NE(last_error().find("cut short"), std::string::npos);
  close(h);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Odbc, ::testing::ValuesIn(kDrivers),
                         [](const ::testing::TestParamInfo<Driver>& i) { return std::string(i.param.name); });
