// The data-source registration library through its export: data sources
// added, changed and removed in private odbc.ini files, attribute lists in
// both forms, and attributes that try to write lines of their own.
#include <string>

#include "ucds_test_util.h"

using namespace ucds_test;

namespace {

using RegisterFn = uint8_t (*)(int16_t, const char*, const char*);
using OpenFn = uint32_t (*)(int32_t, const char*, const char*, const char*, const char*);
using ExecuteFn = uint32_t (*)(uint32_t, const char*);
using CloseFn = void (*)(uint32_t);

// Each test gets a fresh fixture. Members are initialised in the order declared, so the ini files
// are set up before the library loads, and `lib` has its value before `reg` looks up the export.
struct DsnReg : ::testing::Test {
  OdbcFiles files;
  win::HMODULE lib = load("dsnreg.u32");
  // A library that fails to load leaves this null, and the assertion in SetUp then stops the test
  // before its body could call through it.
  RegisterFn reg = lib ? entry<RegisterFn>(lib, "kRvDBRegister") : nullptr;
  void SetUp() override { ASSERT_TRUE(reg); }
  void TearDown() override { win::FreeLibrary(lib); }
  std::string db(const char* name) const { return (files.dir / name).string(); }
};

}  // namespace

// Requests 1, 2 and 3 add, change and remove a user data source; the export answers 1 for done and
// 0 for refused.
TEST_F(DsnReg, AddConfigureAndRemoveAUserDataSource) {
  std::string list = "DSN=t;Description=first;Database=" + db("t.db");
  const std::string given = list;
  EXPECT_EQ(reg(1, "SQLite3", list.c_str()), 1);
  EXPECT_EQ(list, given);  // the caller's text is not changed
  std::string ini = files.user_ini();
  EXPECT_NE(ini.find("[t]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("first"), std::string::npos) << ini;
  EXPECT_NE(ini.find(db("t.db")), std::string::npos) << ini;
  EXPECT_EQ(files.system_ini().find("[t]"), std::string::npos);

  // The old description has to be replaced, not joined by a second one, hence the check below that
  // "first" is gone.
  EXPECT_EQ(reg(2, "SQLite3", "DSN=t;Description=second;"), 1);
  ini = files.user_ini();
  EXPECT_NE(ini.find("second"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("first"), std::string::npos) << ini;
  // A change or removal of one that is not there fails.
  EXPECT_EQ(reg(2, "SQLite3", "DSN=absent;Description=x"), 0);
  EXPECT_EQ(reg(3, "SQLite3", "DSN=absent"), 0);
  // A failed change must not create the section as a side effect.
  EXPECT_EQ(files.user_ini().find("absent"), std::string::npos);

  EXPECT_EQ(reg(3, "SQLite3", "DSN=t"), 1);
  EXPECT_EQ(files.user_ini().find("[t]"), std::string::npos) << files.user_ini();
  // Repeating the same removal now fails, because the first one took the entry away.
  EXPECT_EQ(reg(3, "SQLite3", "DSN=t"), 0);
}

// Requests 4 and 6 are the system-wide forms of 1 and 3, and must leave the user file without the
// entry.
TEST_F(DsnReg, SystemDataSourcesGoToTheSystemFile) {
  EXPECT_EQ(reg(4, "SQLite3", ("DSN=s;Database=" + db("s.db") + ";").c_str()), 1);
  EXPECT_NE(files.system_ini().find("[s]"), std::string::npos);
  EXPECT_EQ(files.user_ini().find("[s]"), std::string::npos);
  EXPECT_EQ(reg(6, "SQLite3", "DSN=s"), 1);
  EXPECT_EQ(files.system_ini().find("[s]"), std::string::npos);
}

TEST_F(DsnReg, ListsWithAndWithoutTheFinalSemicolonAreOne) {
  ASSERT_EQ(reg(1, "SQLite3", "DSN=a;Database=x.db"), 1);
  const std::string a = files.user_ini();
  // Removed in between so that the second add starts without an entry; the whole file texts can
  // then be compared.
  ASSERT_EQ(reg(3, "SQLite3", "DSN=a"), 1);
  ASSERT_EQ(reg(1, "SQLite3", "DSN=a;Database=x.db;"), 1);
  EXPECT_EQ(files.user_ini(), a);
  ASSERT_EQ(reg(3, "SQLite3", "DSN=a;"), 1);
}

TEST_F(DsnReg, RefusedRequests) {
  const std::string before = files.user_ini();
  struct Case {
    int request;
    const char* driver;
    const char* list;
  } cases[] = {
      {1, "SQLite3", ""},                                    // an empty list names no data source
      {1, "No Such Driver", "DSN=x"},                        // an unknown driver
      {1, "SQLite3", "DSN=x]\n[evil;Database=y"},            // a name that would make a section
      {1, "SQLite3", "DSN=x;Database=y\nDriver=/tmp/z.so"},  // a value that would make a line
      {1, "SQLite3", "DSN=x;Data[base=y"},                   // a key that is no key
      {1, "SQLite3", "DSN=x;Database"},                      // a pair without "="
      {7, "SQLite3", "DSN=x"},                               // no such request
      {0, "SQLite3", "DSN=x"},
  };
  // All cases share one pair of files, so the snapshot must still match after each refusal; a
  // partial write would show at the case that made it.
  for (const Case& c : cases) {
    EXPECT_EQ(reg(static_cast<int16_t>(c.request), c.driver, c.list), 0) << c.list;
    EXPECT_EQ(files.user_ini(), before) << c.list;
  }
  EXPECT_EQ(files.system_ini().find("evil"), std::string::npos);
}

TEST_F(DsnReg, EndToEndThroughTheOdbcLibrary) {
  Recorder rec;
  win::HMODULE odbc = load("odbc.u32");
  ASSERT_TRUE(odbc);
  auto open = entry<OpenFn>(odbc, "ODBCOpen");
  auto execute = entry<ExecuteFn>(odbc, "ODBCExecute");
  auto close = entry<CloseFn>(odbc, "ODBCClose");
  ASSERT_EQ(reg(1, "SQLite3", ("DSN=t;Database=" + db("e2e.db")).c_str()), 1);
  // Opening by the name "t" alone shows that the ODBC library finds what the registration wrote.
  // Errors are reported by setting the name "err" through the recorder's handle.
  uint32_t h = open(rec.handle(), "err", "t", "", "");
  ASSERT_NE(h, 0u) << (Recorder::sets().empty() ? "" : Recorder::sets().back().second);
  for (const char* sql : {"CREATE TABLE p (a TEXT, b INTEGER)", "INSERT INTO p VALUES ('x', 1)",
                          "INSERT INTO p VALUES ('y', 2)", "INSERT INTO p VALUES ('z', 3)"}) {
    uint32_t b = execute(h, sql);
    ASSERT_NE(b, 0u) << sql;
    block_text(b);
  }
  uint32_t b = execute(h, "SELECT a, b FROM p ORDER BY b");
  ASSERT_NE(b, 0u);
  // Tabs separate columns and carriage returns separate rows, with none after the last: three rows
  // give two returns. ORDER BY makes the order certain.
  EXPECT_EQ(block_text(b), "x\t1\ry\t2\rz\t3");
  close(h);
  // Calling back() on an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(Recorder::sets().empty());
  EXPECT_EQ(Recorder::sets().back(), std::make_pair(std::string("err"), std::string()));
  EXPECT_EQ(reg(3, "SQLite3", "DSN=t"), 1);
  EXPECT_EQ(files.user_ini().find("[t]"), std::string::npos) << files.user_ini();
  win::FreeLibrary(odbc);
}
