// Jumps out to other programs and documents through the real shell calls:
// recording stand-ins for the programs, the printer command and the
// desktop's opener first on PATH show what each was started with; the
// learner is asked first, missing programs are located, shell errors told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/jmpout_w.h"
#include "expr/expr_piece_util.h"
#include "frame/wnd_w.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

// Counts the WM_CLOSE messages that reach the main window. It sits at namespace scope because the
// window procedure is a lambda without captures; SetUp zeroes it, and within one test it only adds
// up.
int g_closes = 0;

struct JumpOutTest : expr_test::ExprPieceTest {
  std::string saved_path;
  win::HWND main_ = nullptr;
  std::vector<std::string> located;  // answers of the locate dialog, in turn ("" cancels)
  int locate_asked = 0;

  // The locate hook captures nothing, so it finds the running fixture through this pointer. SetUp
  // sets it before installing the hook.
  static JumpOutTest*& self() {
    static JumpOutTest* t = nullptr;
    return t;
  }

  // A stand-in program that writes its argument count and arguments, one
  // a line, to NAME.out beside it.
  void stub(const fs::path& at, bool executable = true) {
    fs::create_directories(at.parent_path());
    const std::string out = (dir / (at.filename().string() + ".out")).string();
    // Written under a .tmp name and then renamed, so started(), which polls for the final name,
    // cannot read a half-written file.
    std::ofstream(at) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << out << ".tmp\"\nmv \"" << out
                      << ".tmp\" \"" << out << "\"\n";
    fs::permissions(at, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  // What a stand-in was started with; "" when it was not (after a wait).
  std::string started(const std::string& name, int wait_ms = 3000) {
    const fs::path out = dir / (name + ".out");
    // Polls every 10 ms, so 3000 gives up after 300 rounds. Checks that nothing started wait out
    // the full time and therefore pass 300.
    for (int i = 0; i < wait_ms / 10 && !fs::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(out);
    return s;
  }

  void SetUp() override {
    ExprPieceTest::SetUp();
    self() = this;
    stub(dir / "bin" / "rec.exe");
    stub(dir / "bin" / "tool");
    stub(dir / "path" / "lp");
    stub(dir / "path" / "xdg-open");
    fs::create_directories(dir / "my docs");
    std::ofstream(dir / "my docs" / "a b.txt") << "text";
    std::ofstream(dir / "notes.txt") << "text";
    // The test folder goes in front of the old PATH, so its lp and xdg-open win over installed
    // ones, while the scripts still find mv in the rest.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir / "path").string() + ":" + saved_path).c_str(), 1);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = [](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
      if (m == win::WM_CLOSE) {
        ++g_closes;
        // Handled without DefWindowProcA, which would destroy the window; it has to outlive the
        // jump until TearDown.
        return 0;
      }
      return win::DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "JumpOutMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "JumpOutMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    g_closes = 0;
    win::test::clear_message_boxes();
    // Agreement is remembered for the session, so a yes from an earlier test would suppress the
    // questions expected here.
    jmp_out_forget_answers();
    // Takes the answers by position and cancels once they run out: with one entry the first call
    // returns it with 1, a second returns 0. Cancelled calls are counted too.
    jmp_out_hooks().locate = [](const JumpOutRequest&, std::string* chosen) {
      JumpOutTest* t = self();
      const std::string answer = t->locate_asked < static_cast<int>(t->located.size())
                                     ? t->located[static_cast<size_t>(t->locate_asked)]
                                     : "";
      ++t->locate_asked;
      *chosen = answer;
      return answer.empty() ? 0 : 1;
    };
  }
  void TearDown() override {
    jmp_out_hooks() = JmpOutHooks{};
    jmp_out_forget_answers();
    ::setenv("PATH", saved_path.c_str(), 1);
    // Drops a request a failed test may have left queued, before the main window goes.
    ex_kernel_reset_state();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    ExprPieceTest::TearDown();
  }
  // Queues the jump out as the system functions do and lets the engine
  // take it; the messages are answered in turn.
  void jump(const char* program, const char* document, int print, int back, std::vector<int> answers = {1}) {
    // The answers must be queued first, since the boxes come up inside ex_run_request; jmp_out
    // itself only queues the request. The pump afterwards lets a close still waiting reach the
    // window before g_closes is checked.
    win::test::answer_message_boxes(answers);
    ASSERT_EQ(jmp_out(program, document, print, back), 1);
    ex_run_request();
    win::test::pump_messages();
  }
  static std::string boxes() {
    std::string s;
    for (const auto& b : win::test::message_boxes()) s += b.text + "\n";
    return s;
  }
  std::string host(const char* name) const { return (dir / name).string(); }
};

TEST_F(JumpOutTest, ProgramsGetTheDocumentAsOneArgumentAfterTheLearnerAgreed) {
  jump("R:\\bin\\rec.exe", "R:\\my docs\\a b.txt", 0, 0);
  EXPECT_EQ(started("rec.exe"), "1\nR:\\my docs\\a b.txt\n") << "a path with blanks stays whole";
  EXPECT_EQ(boxes(), "Exit Quillon and start application \"rec.exe\"?\n");
  EXPECT_EQ(g_closes, 1) << "leaving, the program closes";

  win::test::clear_message_boxes();
  jump("R:\\bin\\rec.exe", "R:\\my docs\\a b.txt", 0, 1);
  EXPECT_EQ(started("rec.exe"), "1\nR:\\my docs\\a b.txt\n");
  EXPECT_EQ(boxes(), "Start application \"rec.exe\" beside this piece?\n") << "a return is asked too";
  EXPECT_EQ(g_closes, 1) << "with a return the piece goes on";
  win::test::clear_message_boxes();
  jump("R:\\bin\\rec.exe", "R:\\my docs\\a b.txt", 0, 1);
  EXPECT_EQ(started("rec.exe"), "1\nR:\\my docs\\a b.txt\n");
  EXPECT_EQ(boxes(), "") << "asked once for the session";

  win::test::clear_message_boxes();
  // The same program with another document is not covered by the remembered yes, so the answer 2
  // is what stops it.
  jump("R:\\bin\\rec.exe", "R:\\notes.txt", 0, 1, {2});
  EXPECT_EQ(started("rec.exe", 300), "") << "No starts nothing";
  EXPECT_EQ(locate_asked, 0);
}

TEST_F(JumpOutTest, DocumentsPrintingFallbacksLocatingAndShellErrors) {
  struct Case {
    const char* what;
    const char* program;
    const char* document;
    int print;
    std::vector<std::string> located;
    // Null where nothing should start; such cases are judged by the message and the locate count.
    const char* stub;  // the stand-in that starts
    // The first line is the argument count: printing gives "2", then "--", which ends the options,
    // then the path.
    std::string args;  // what it is started with
    int asked_to_locate;
    const char* message;  // the last message shown
  } cases[] = {
      {"a document alone opens with the desktop's opener",
       "",
       "R:\\notes.txt",
       0,
       {},
       "xdg-open",
       "1\n" + host("notes.txt") + "\n",
       0,
       "Start application \"notes.txt\" beside this piece?"},
      {"a document alone prints",
       "",
       "R:\\my docs\\a b.txt",
       1,
       {},
       "lp",
       "2\n--\n" + host("my docs/a b.txt") + "\n",
       0,
       "Start application \"a b.txt\" beside this piece?"},
      {"a program without extension starts by its command line",
       "R:\\bin\\tool",
       "R:\\my docs\\a b.txt",
       0,
       {},
       "tool",
       "1\nR:\\my docs\\a b.txt\n",
       0,
       "Start application \"tool\" beside this piece?"},
      {"a missing program is located",
       "R:\\bin\\gone.exe",
       "R:\\notes.txt",
       0,
       {"R:\\bin\\rec.exe"},
       "rec.exe",
       "1\nR:\\notes.txt\n",
       1,
       "Start application \"gone.exe\" beside this piece?"},
      {"a document named as the program is no program",
       "R:\\notes.txt",
       "",
       0,
       {},
       nullptr,
       "",
       1,
       "Start application \"notes.txt\" beside this piece?"},
      {"a folder that does not exist is a shell error",
       "R:\\nowhere\\x.exe",
       "",
       0,
       {},
       nullptr,
       "",
       0,
       "Unable to execute due to shell error: 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win::test::clear_message_boxes();
    located = c.located;
    locate_asked = 0;
    // Two answers, because a failing start shows the question and then the error. Each case pairs
    // program and document differently, so no earlier yes hides its question.
    jump(c.program, c.document, c.print, 1, {1, 1});
    if (c.stub) {
      EXPECT_EQ(started(c.stub), c.args);
    }
    EXPECT_EQ(locate_asked, c.asked_to_locate);
    ASSERT_FALSE(win::test::message_boxes().empty());
    EXPECT_EQ(win::test::message_boxes().back().text, c.message);
  }
  EXPECT_EQ(g_closes, 0);
}

TEST_F(JumpOutTest, ARequestDroppedBeforeTheEngineTookItIsFreedAndNeverRuns) {
  // Under the leak-checking tier the dropped request shows as a leak.
  ASSERT_EQ(jmp_out("R:\\bin\\rec.exe", "R:\\notes.txt", 0, 1), 1);
  ex_kernel_reset_state();
  EXPECT_EQ(ex_request_pending(), 0);
  jump("R:\\bin\\tool", "R:\\notes.txt", 0, 1);
  EXPECT_EQ(started("tool"), "1\nR:\\notes.txt\n");
  EXPECT_EQ(started("rec.exe", 300), "") << "the dropped request never runs";
}

TEST(JumpOutKeys, PrintableKeysAreVisibleCharactersBelow128) {
  EXPECT_EQ(key_is_printable('a'), 1);
  EXPECT_EQ(key_is_printable('~'), 1);
  EXPECT_EQ(key_is_printable(' '), 0);
  EXPECT_EQ(key_is_printable('\r'), 0);
  EXPECT_EQ(key_is_printable(127), 0);
  EXPECT_EQ(key_is_printable(0xE9), 0);
  // 0x20000 is bit 17, just above the mask 0x1FFFF, so 0x20061 is reduced to 0x61, 'a'.
  EXPECT_EQ(key_is_printable(0x20000 | 'a'), 1) << "only the low 17 bits count";
}

}  // namespace
