// Learner tracking through the tracking provider component: getters read
// back what setters stored, the other prefix serves when the usual one is
// missing, the trace never shows a password, and a missing provider gives
// one message and empty answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../expr/expr_piece_util.h"
#include "expr/list.h"
#include "host/cmi.h"
#include "host/script.h"
#include "host/vokstart.h"
#include "running_host.h"
#include "shell/pending.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// The host over a component folder holding the given component files; the
// Windows folder (where the provider keeps its database) is `dir`/win.
struct TrackingTest : expr_test::ExprPieceTest {
  fs::path dir;
  void start(const fs::path& folder, const std::vector<std::pair<const char*, const char*>>& files) {
    dir = folder;
    fs::remove_all(dir);
    fs::create_directories(dir / "MORXS");
    fs::create_directories(dir / "win");
    for (const auto& [from, name] : files) fs::copy_file(from, dir / "MORXS" / name);
    win::test::set_windows_folder((dir / "win").string().c_str());
    vok_set_component_folder((host_test::win_path(dir / "MORXS") + "\\").c_str());
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_EQ(script_start(), 0);
    cmi_reset_messages();
    win::test::clear_message_boxes();
    dlgtrace_lines_clear();
  }
  void TearDown() override {
    cmi_set_call_trace(0);
    script_stop();
    vok_host_stop();
    vok_set_component_folder(nullptr);
    win::test::set_windows_folder(nullptr);
    ExprPieceTest::TearDown();
  }
  // A tracking call with integer or text arguments; the answer as text.
  static std::string call(int function, std::vector<std::string> args = {}) {
    std::vector<ExprValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      ev_init_value(&values[i]);
      ev_set_string(&values[i], args[i].c_str());
    }
    ExprValue out;
    cmi_call(&out, int(args.size()), function, values.data());
    const std::string s = std::to_string(out.kind) + ":" + text_of(out);
    ev_free_value(&out);
    for (ExprValue& v : values) ev_free_value(&v);
    return s;
  }
  static fs::path temp(const char* name) {
    return fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(win::GetCurrentProcessId()));
  }
};

enum {
  kGetUserID = 1,
  kGetStatus = 4,
  kGetScore = 5,
  kGetAttempt = 6,
  kGetData = 7,
  kIsCompleted = 11,
  kSetStatus = 14,
  kSetScore = 15,
  kSetData = 16,
  kSetCompleted = 18,
  kGetObjCount = 24,
  kGetObjID = 25,
  kGetObjScore = 26,
  kIsObjPassed = 30,
  kSetObj = 45,
  kAddInteraction = 47,
  kCustomGet = 39,
  kCustomSet = 49,
  kLogin = 54,
};

TEST_F(TrackingTest, GettersReadBackWhatSettersStored) {
  const fs::path d = temp("q5-cmi");
  start(d, {{Q5_CMI_P32, "cmi.p32"}});
  ASSERT_EQ(script_component_count(), 1);
  EXPECT_EQ(call(kLogin, {"alice", "s3cret"}), "1:1");
  EXPECT_EQ(call(kGetUserID), "0:alice");
  EXPECT_EQ(call(kSetScore, {"80"}), "1:1");
  EXPECT_EQ(call(kGetScore), "1:80");
  call(kSetStatus, {"incomplete"});
  EXPECT_EQ(call(kGetStatus), "0:incomplete");
  call(kSetData, {"it's \"quoted\"; DROP TABLE learner; --"});
  EXPECT_EQ(call(kGetData), "0:it's \"quoted\"; DROP TABLE learner; --") << "bound, never spliced";
  EXPECT_EQ(call(kIsCompleted), "1:0");
  call(kSetCompleted, {"1"});
  EXPECT_EQ(call(kIsCompleted), "1:1");
  call(kSetObj, {"obj-1", "70", "passed"});
  call(kSetObj, {"obj-2", "20", "failed"});
  EXPECT_EQ(call(kGetObjCount), "1:2");
  EXPECT_EQ(call(kGetObjID, {"2"}), "0:obj-2");
  EXPECT_EQ(call(kGetObjScore, {"1"}), "1:70");
  EXPECT_EQ(call(kIsObjPassed, {"1"}), "1:1");
  EXPECT_EQ(call(kIsObjPassed, {"2"}), "1:0");
  EXPECT_EQ(call(kGetObjID, {"3"}), "0:");
  call(kCustomSet, {"colour", "blue"});
  EXPECT_EQ(call(kCustomGet, {"colour"}), "0:blue");
  EXPECT_EQ(call(kGetAttempt), "1:1");
  EXPECT_EQ(
      call(kAddInteraction, {"28/12/26", "14:00:00", "q1", "obj-1", "C", "1", "a", "C", "2.5", "00:00:09"}),
      "1:1");
  EXPECT_TRUE(win::test::message_boxes().empty());
  // Nothing of the password reaches the database file.
  script_stop();
  std::ifstream db(d / "win" / "Q5Track.db", std::ios::binary);
  ASSERT_TRUE(db.good());
  const std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("alice"), std::string::npos);
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
  std::error_code ec;
  fs::remove_all(d, ec);
}

TEST_F(TrackingTest, TheTraceShowsCallsButNoPassword) {
  const fs::path d = temp("q5-cmi-trace");
  start(d, {{Q5_CMI_P32, "cmi.p32"}});
  cmi_set_call_trace(1);
  call(kLogin, {"bob", "hunter2", "Bob"});
  call(kSetData, {"a\tb\"c\\"});
  const auto& lines = dlgtrace_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "CMILogin(\"bob\", ***, ***), returned 1");
  EXPECT_EQ(lines[1], "CMISetData(\"a\\tb\\\"c\\\\\"), returned 1");
  std::error_code ec;
  fs::remove_all(d, ec);
}

TEST_F(TrackingTest, TheOtherPrefixServesAndAMissingProviderSaysSoOnce) {
  const fs::path d = temp("q5-cmi-zp");
  start(d, {{Q5_COUNTER_P32, "counter.p32"}});
  EXPECT_EQ(call(kGetScore), "1:64") << "ZPGetScore serves CMIGetScore";
  EXPECT_TRUE(win::test::message_boxes().empty());
  win::test::answer_message_boxes({2});
  EXPECT_EQ(call(kGetStatus), "0:");
  EXPECT_EQ(call(kGetUserID), "0:");
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("the CMI Scripting Morx was not found"),
            std::string::npos);
  std::error_code ec;
  fs::remove_all(d, ec);
}

// Without a provider the attempts are an empty list: the one question
// asked of no provider shows the message once, and nothing more is asked.
TEST_F(TrackingTest, WithoutAProviderTheAttemptsAreAnEmptyListAfterOneMessage) {
  const fs::path d = temp("q5-cmi-none");
  start(d, {});
  win::test::answer_message_boxes({1});
  ExprValue attempts;
  cmi_attempts(&attempts);
  EXPECT_EQ(attempts.kind, VK_LIST);
  EXPECT_EQ(list_count(&attempts), 0);
  ev_free_value(&attempts);
  cmi_attempts(&attempts);
  ev_free_value(&attempts);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  cmi_end_run(0);
  std::error_code ec;
  fs::remove_all(d, ec);
}

}  // namespace

namespace {

// A piece's calculations log in, set a score and report an interaction;
// the database stays in the folder for the sqlite3 program to read (see
// cmi_db_e2e.sh, which runs this test and then reads it; it is run only
// there, so that no other run empties the folder meanwhile).
TEST_F(TrackingTest, DISABLED_APieceLeavesItsRecordsInTheDatabase) {
  start(fs::temp_directory_path() / "q5-cmi-e2e", {{Q5_CMI_P32, "cmi.p32"}});
  const char* const lines[] = {
      "CMILogin(\"alice\", \"pw\", \"Alice\", \"\")",
      "CMISetScore(80)",
      // One line split in two (the parentheses tell the compiler so).
      ("CMIAddInteraction(\"28/12/26\", \"14:00:00\", \"q1\", \"obj-1\", \"C\", \"1\", \"a\", \"C\", \"3\", "
       "\"00:00:04\")"),
      "CMIFinish()",
  };
  for (const char* line : lines) EXPECT_EQ(result(line), "1:1") << line;
  EXPECT_EQ(result("CMIGetScore()"), "1:80");
  EXPECT_TRUE(win::test::message_boxes().empty());
}

}  // namespace
