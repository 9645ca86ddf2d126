// A piece run headless that uses the shipped database libraries the way an
// author does: their functions known only by name (the libraries describe
// them), a data source registered, rows read, an error caught in the
// piece's own variable, the data source removed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../engine/engine_test_util.h"
#include "../ucds/ftp_harness.h"
#include "../ucds/smtp_test_server.h"
#include "engine/exdecis.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/ucdobj.h"
#include "store/ndattr.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

std::string library(const char* name) {
  std::string s = "C:" + (fs::path(Q5_UCDS_DIR) / name).string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct UcdsPieceTest : engine_test::EngineTest {
  fs::path odbc;
  void SetUp() override {
    EngineTest::SetUp();
    ucode_reset();
    win::SetWindowLongPtrA(stage, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(ex_window_proc));
    win::test::clear_message_boxes();
    odbc = dir / "odbc";
    fs::create_directories(odbc / "user");
    std::ofstream(odbc / "odbcinst.ini") << "[SQLite3]\nDriver=" Q5_SQLITE3_ODBC_DRIVER "\n";
    std::ofstream(odbc / "odbc.ini");
    std::ofstream(odbc / "user" / "odbc.ini");
    ::setenv("ODBCSYSINI", odbc.c_str(), 1);
    ::setenv("ODBCINI", (odbc / "user" / "odbc.ini").c_str(), 1);
    // Held for the whole run, the driver manager and the driver stay mapped
    // when connections end, so that the leak checker can name them.
    static const bool held = [] {
      std::string driver = "C:" Q5_SQLITE3_ODBC_DRIVER;
      for (char& c : driver)
        if (c == '/') c = '\\';
      for (const std::string& lib : {std::string("libodbc.so.2"), std::string("libodbcinst.so.2"), driver})
        EXPECT_TRUE(win::LoadLibraryA(lib.c_str())) << lib;
      return true;
    }();
    (void)held;
  }
  void TearDown() override {
    ucd_unload_all();
    EngineTest::TearDown();
  }
  // A function known by its name and library only: the signature comes
  // from the library's own description.
  static void define(const char* name, const char* lib) {
    const int n = ucd_new_function(1, name);
    ASSERT_GT(n, 0);
    ASSERT_EQ(ucd_set_library_path(1, n, library(lib).c_str()), 0);
    std::string signature;
    EXPECT_TRUE(ucd_get_signature(1, n, &signature)) << name;
  }
};

}  // namespace

TEST_F(UcdsPieceTest, RegistersQueriesCatchesAnErrorAndRemoves) {
  define("kRvDBRegister", "dsnreg.u32");
  define("ODBCOpen", "odbc.u32");
  define("ODBCExecute", "odbc.u32");
  define("ODBCClose", "odbc.u32");
  for (const char* v : {"Added", "Db", "Err", "Rows", "Bad", "BadErr", "Removed"})
    ASSERT_GT(declare(v), 0) << v;
  const std::string db = (odbc / "piece.db").string();
  const std::string calc = "Added := kRvDBRegister(1, \"SQLite3\", \"DSN=pt;Database=" + db +
                           ";\")\r"
                           "Db := ODBCOpen(WindowHandle, \"Err\", \"pt\", \"\", \"\")\r"
                           "ODBCExecute(Db, \"CREATE TABLE p (a TEXT, b INTEGER)\")\r"
                           "ODBCExecute(Db, \"INSERT INTO p VALUES ('x', 1)\")\r"
                           "ODBCExecute(Db, \"INSERT INTO p VALUES ('y', NULL)\")\r"
                           "Rows := ODBCExecute(Db, \"SELECT a, b FROM p ORDER BY a\")\r"
                           "Bad := ODBCExecute(Db, \"selec a FROM p\")\r"
                           "BadErr := Err\r"
                           "ODBCClose(Db)\r"
                           "Removed := kRvDBRegister(3, \"SQLite3\", \"DSN=pt\")";
  add(root(), ND_CALC, "Database", calc.c_str());
  start();
  run_to_end();
  EXPECT_EQ(value("Added"), "1");
  EXPECT_NE(value("Db"), "0");
  EXPECT_EQ(value("Rows"), "x\t1\ry\t");
  EXPECT_EQ(value("Bad"), "");
  EXPECT_NE(value("BadErr").find("near \"selec\": syntax error"), std::string::npos) << value("BadErr");
  EXPECT_EQ(value("Err"), "");  // closing cleared it
  EXPECT_EQ(value("Removed"), "1");
}

// A piece opens a modeless scrolling text window, sets and reads its text,
// place and visibility through the window functions and closes it; the
// window goes with the object and nothing holds the library afterwards.
TEST_F(UcdsPieceTest, ScrollingWindowIsDrivenByTheWindowFunctions) {
  define("ScrollEdit", "scroltxt.u32");
  for (const char* v : {"Opened", "Text", "Loc", "Start", "Vis", "Missing", "After", "ScrollEdit_Error"})
    ASSERT_GT(declare(v), 0) << v;
  win::ShowWindow(stage, win::SW_SHOW);
  add(root(), ND_CALC, "Notes",
      "Opened := ScrollEdit(\"\", \"Notes\", \"100, 100, 300, 400\", \"13\", \"Key\", \"\", 0)\r"
      "Start := GetProperty(\"notes\", \"Location\")\r"
      "SetProperty(\"Notes\", \"Text\", \"one\\rtwo\")\r"
      "SetProperty(\"Notes\", \"Location\", \"120,80\")\r"
      "SetProperty(\"Notes\", \"Visible\", \"true\")\r"
      "Text := GetProperty(\"Notes\", \"text\")\r"
      "Loc := GetProperty(\"Notes\", \"Loc\")\r"
      "Vis := GetProperty(\"Notes\", \"Visible\")\r"
      "Missing := GetProperty(\"Notes\", \"Colour\")\r"
      "CloseWindow(\"Notes\")\r"
      "After := GetProperty(\"Notes\", \"Text\")");
  start();
  const std::string lib = library("scroltxt.u32");
  run_to_end();
  EXPECT_EQ(value("Opened"), "");
  EXPECT_EQ(value("ScrollEdit_Error"), "");
  EXPECT_EQ(value("Start"), "100,100");
  EXPECT_EQ(value("Text"), "one\rtwo");
  EXPECT_EQ(value("Loc"), "120,80");
  EXPECT_EQ(value("Vis"), "true");
  EXPECT_EQ(value("Missing"), "");
  EXPECT_EQ(value("After"), "");
  // The closed object goes with the next update, and its window with it.
  ex_flush_pending_update();
  EXPECT_EQ(ucd_find_object("Notes"), 0u);
  EXPECT_FALSE(win::FindWindowA("edit", "Notes"));
  // The library sits outside the piece's folder: loading it was asked once,
  // for the function call and the object alike.
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("outside its own folder"), std::string::npos);
  ucd_unload_all();
  EXPECT_FALSE(win::GetModuleHandleA(lib.c_str())) << "the closed object let its library go";
}

// A piece fetches a course file and lists a folder over FTP without ever
// blocking: each operation is started by a calculation, then a decision
// repeats its one path, which polls FtpStatus, until the status is no
// longer 1, while the message loop (pumped between idle steps) carries the
// socket events.
TEST_F(UcdsPieceTest, FetchesAFileAndListsAFolderByPolling) {
  for (const char* f : {"FtpOpen", "FtpConnect", "FtpRetrieve", "FtpNameList", "FtpStatus", "FtpResult",
                        "FtpDisconnect", "FtpClose"})
    define(f, "ftp.u32");
  for (const char* v : {"Id", "St", "Connected", "Got", "Listed", "Names", "Closed"})
    ASSERT_GT(declare(v), 0) << v;
  fs::create_directories(dir / "served" / "unit1");
  std::ofstream(dir / "served" / "unit1" / "lesson.txt", std::ios::binary) << "Lesson one\r\n";
  std::ofstream(dir / "served" / "unit1" / "quiz.txt", std::ios::binary) << "Q";
  ftp_test::Server server;
  ASSERT_TRUE(server.start("pyftpdlib", dir / "served"));
  const std::string local = "R:/lesson.txt";  // the fixture's folder
  auto wait = [&](const char* title) {
    add(root(), ND_CALC, "Reset", "St := 1");
    const IconId d = add(root(), ND_DECISION, title);
    nd_set_attr(d, EXD_BRANCHING, 0);
    nd_set_attr(d, EXD_REPEAT, 5);
    ASSERT_EQ(ex_store_icon_expr(d, EXD_UNTIL_TRUE, "St <> 1", 0), 0);
    add(d, ND_CALC, "Poll", "St := FtpStatus(Id)");
  };
  add(root(), ND_CALC, "Open",
      ("Id := FtpOpen()\rFtpConnect(Id, \"127.0.0.1\", \"" + server.port_text() + "\", \"u\", \"p\")")
          .c_str());
  wait("Connecting");
  add(root(), ND_CALC, "Fetch",
      ("Connected := St\rFtpRetrieve(Id, \"unit1/lesson.txt\", \"" + local + "\")").c_str());
  wait("Fetching");
  add(root(), ND_CALC, "List", "Got := St\rFtpNameList(Id, \"unit1\")");
  wait("Listing");
  add(root(), ND_CALC, "Done", "Listed := St\rNames := FtpResult(Id)\rFtpDisconnect(Id)");
  wait("Leaving");
  add(root(), ND_CALC, "Close", "Closed := St\rFtpClose(Id)");
  start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ex_kernel_ended() && std::chrono::steady_clock::now() < until) {
    ftp_test::Library::pump(1);
    ex_tick();
  }
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(value("Connected"), "0");
  EXPECT_EQ(value("Got"), "0");
  EXPECT_EQ(value("Listed"), "0");
  EXPECT_EQ(value("Closed"), "-3");  // disconnected
  EXPECT_TRUE(value("Names") == "unit1/lesson.txt\runit1/quiz.txt\r" ||
              value("Names") == "lesson.txt\rquiz.txt\r")
      << value("Names");
  std::ifstream got(dir / "lesson.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()),
            "Lesson one\r\n");
}

// A piece sends a learner's result by mail without blocking: the send is
// started by a calculation naming the variable the library reports into,
// and a decision repeats until the report is no longer empty, while the
// message loop carries the socket events. The server received the message.
TEST_F(UcdsPieceTest, SendsMailAndWaitsForTheReport) {
  // Held for the whole run, as the database drivers above are: the mail
  // library keeps what its start-up made until the process ends.
  static const bool held = win::LoadLibraryA(library("smtp.u32").c_str()) != win::HMODULE{};
  ASSERT_TRUE(held);
  define("qzSend", "smtp.u32");
  for (const char* v : {"Report", "Sent"}) ASSERT_GT(declare(v), 0) << v;
  std::string store;
  const int port = smtp_test::start_server("", &store);
  ASSERT_GT(port, 0);
  add(root(), ND_CALC, "Send",
      ("Report := \"\"\rSent := qzSend(\"127.0.0.1:" + std::to_string(port) +
       "\", \"tutor@school.test\", \"ann@school.test\", \"Quiz 3\", \"Score: 9 of 10\", \"Report\")")
          .c_str());
  const IconId d = add(root(), ND_DECISION, "Sending");
  nd_set_attr(d, EXD_BRANCHING, 0);
  nd_set_attr(d, EXD_REPEAT, 5);
  ASSERT_EQ(ex_store_icon_expr(d, EXD_UNTIL_TRUE, "Report <> \"\"", 0), 0);
  add(d, ND_CALC, "Wait", "Sent := Sent");
  start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ex_kernel_ended() && std::chrono::steady_clock::now() < until) {
    ftp_test::Library::pump(1);
    ex_tick();
  }
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(value("Sent"), "1");
  EXPECT_EQ(value("Report"), "Message sent");
  const smtp_test::Stored got = smtp_test::read_store(store);
  EXPECT_EQ(got.fields.at("Subject"), "Quiz 3") << store;
  EXPECT_TRUE(smtp_test::has(got.body, "Score: 9 of 10"));
}
