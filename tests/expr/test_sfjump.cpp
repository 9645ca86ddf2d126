// The jump functions: requests handed to the engine and the calculation
// stopped, jump blocks and resume files on the real file system, and the
// resume file kept when the jump it records fails.
#include <filesystem>
#include <string>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/jump_recorder.h"
#include "expr/evparse.h"
#include "expr_piece_util.h"
#include "store/ndgroup.h"
#include "win/user_testing.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;
namespace fs = std::filesystem;

// Runs jump statements inside a calculation and separates posting a request from carrying it out.
// A jump that is accepted leaves one pending request and stops the calculation; ex_run_request
// then performs it, which either changes the current icon or reaches the recorder, whose answer
// decides whether the jump succeeded. The pending request and the jump stack belong to the engine
// and not to the fixture, so tear-down clears both. Paths on R: lead into the test's own
// directory, where the resume files are really written.
struct JumpFunctionTest : ExprPieceTest {
  IconId a = 0, b = 0;
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
    declare("after");
    a = nd_create_icon(1, ND_DISPLAY, "A", 0);
    b = nd_create_icon(1, ND_DISPLAY, "B", 0);
    nd_link_at(a, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    nd_link_at(b, nd_make_id(1, 1), ND_LIST_MAIN, 2);
    jump_test::record_jumps(true, 1, "R:\\left.q5");
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    // A request left pending would make the next test's calls be refused, so it is dropped here.
    ex_kernel_reset_state();
    jmp_free_stack();
    jump_test::record_jumps(false);
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
  // Runs the statements; "after" tells whether the line after the call ran.
  bool ran_past(const std::string& call) {
    // The statements are separated by carriage returns. Setting "after" to 0 first keeps a 1 from
    // an earlier run from counting; if the call stops the calculation, the last assignment is not
    // reached and the 0 remains.
    result("after := 0\r" + call + "\rafter := 1", true);
    return result("after") == "1:1";
  }
  std::string resume_file() { return (dir / "recs" / "RESUME.QN0").string(); }
  // A resume file holding two entries, the newest naming "second.q5".
  void write_resume_file() {
    fs::create_directories(dir / "recs");
    FilePath *first = nullptr, *second = nullptr, *folder = nullptr, *file = nullptr;
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(fsp_new_from_text("R:\\first.q5", &first), 0);
    ASSERT_EQ(fsp_new_from_text("R:\\second.q5", &second), 0);
    ASSERT_EQ(fsp_new_from_folder("R:\\recs", &folder), 0);
    ASSERT_EQ(fsp_new_from_folder("R:\\recs", &file), 0);
    // The path starts as the folder and is turned in place into that of the resume file inside it.
    jmp_resume_path(file);
    EXPECT_EQ(jmp_push(first, folder, "a"), 1);
    // Pushed last, so this is the newest entry and the one a resume takes first.
    EXPECT_EQ(jmp_push(second, folder, "score,name*"), 1);
    EXPECT_EQ(jmp_save_resume(file), 0);
    for (FilePath* p : {first, second, folder, file}) fsp_free(p);
    // With the stack emptied, what a test resumes can come only from the file.
    jmp_free_stack();
    ASSERT_TRUE(fs::exists(resume_file()));
  }
};

// Zero and two icons that can't be jumped to are refused without stopping the calculation, so the
// line after the call runs and nothing is pending.
TEST_F(JumpFunctionTest, GoToOfIconsThatCannotBeTargetsDoesNothing) {
  for (const std::string& call : {std::string("GoTo(0)"), "GoTo(" + std::to_string(nd_make_id(1, 6)) + ")",
                                  "GoTo(" + std::to_string(nd_make_id(1, 999)) + ")"}) {
    EXPECT_TRUE(ran_past(call)) << call;
    EXPECT_FALSE(ex_request_pending()) << call;
  }
}

TEST_F(JumpFunctionTest, TheFirstGoToStopsTheCalculation) {
  // The first call ends the calculation, so the jump to B is not reached and A becomes the current
  // icon.
  EXPECT_FALSE(ran_past("GoTo(IconID(\"A\"))\rGoTo(IconID(\"B\"))"));
  ASSERT_TRUE(ex_request_pending());
  ex_run_request();
  EXPECT_EQ(ex_current_icon(), a);
}

TEST_F(JumpFunctionTest, RestartAndQuitPostARequestAndStop) {
  for (const char* call : {"Restart()", "Quit()", "QuitRestart(1)"}) {
    EXPECT_FALSE(ran_past(call)) << call;
    EXPECT_TRUE(ex_request_pending()) << call;
    // A second request while one is pending is refused: the calculation
    // goes on.
    EXPECT_TRUE(ran_past("Restart()")) << call;
    // Without the reset the next call in the loop would find a request pending and be refused.
    ex_kernel_reset_state();
  }
}

TEST_F(JumpFunctionTest, JumpFileWithoutAFileNameShowsMessage28AndGoesOn) {
  for (const char* call : {"JumpFile(\"\")", "JumpFile(\"R:\\\\folder\\\\\")"}) {
    // Cleared for each call, so that exactly one box can be expected every time.
    win::test::clear_message_boxes();
    EXPECT_TRUE(ran_past(call)) << call;
    EXPECT_FALSE(ex_request_pending());
    ASSERT_EQ(win::test::message_boxes().size(), 1u) << call;
    EXPECT_NE(win::test::message_boxes()[0].text.find("No filename is specified."), std::string::npos);
  }
  EXPECT_TRUE(jump_test::recorder().calls.empty());
}

TEST_F(JumpFunctionTest, JumpFileBuildsTheJumpAndMakesTheRecordsFolder) {
  // The arguments are the target, the variables to carry and the records folder. The folder
  // doesn't exist yet and is made during the calculation, before the jump itself; the jump
  // receives it with a closing backslash.
  EXPECT_FALSE(ran_past("JumpFile(\"R:\\\\other.q5\", \"score,name*\", \"R:\\\\recs\")"));
  EXPECT_TRUE(fs::is_directory(dir / "recs"));
  ASSERT_TRUE(ex_request_pending());
  EXPECT_TRUE(jump_test::recorder().calls.empty()) << "nothing happens before the calculation ends";
  ex_run_request();
  ASSERT_EQ(jump_test::recorder().calls.size(), 1u);
  const jump_test::JumpCall& c = jump_test::recorder().calls[0];
  EXPECT_EQ(c.target, "R:\\other.q5");
  EXPECT_EQ(c.folder, "R:\\recs\\");
  EXPECT_EQ(c.variables, "score,name*");
  EXPECT_EQ(c.flags, 0);
  EXPECT_EQ(jmp_stack_count(), 0) << "JumpFile leaves no way back";
}

TEST_F(JumpFunctionTest, JumpFileReturnPushesTheFileLeftOnlyWhenTheJumpSucceeds) {
  EXPECT_FALSE(ran_past("JumpFileReturn(\"R:\\\\other.q5\", \"\", \"\")"));
  ex_run_request();
  ASSERT_EQ(jump_test::recorder().calls.size(), 1u);
  EXPECT_EQ(jump_test::recorder().calls[0].flags, JMP_RETURN);
  // An empty folder argument counts as absent: the current records folder.
  char current[262] = {};
  ex_records_folder_text(current, sizeof current);
  EXPECT_EQ(jump_test::recorder().calls[0].folder, current);
  // The recorder answered with success, so the file being left was pushed as the way back.
  EXPECT_EQ(jmp_stack_count(), 1);

  // From here the recorder reports failure. The second jump is still attempted, so two calls are
  // recorded, but the stack stays at 1 because nothing is pushed for it.
  jump_test::recorder().answer = 0;
  ran_past("JumpFileReturn(\"R:\\\\other.q5\")");
  ex_run_request();
  EXPECT_EQ(jump_test::recorder().calls.size(), 2u);
  EXPECT_EQ(jmp_stack_count(), 1);
}

TEST_F(JumpFunctionTest, ResumeFileJumpsToTheNewestEntryAndThenDeletesTheFile) {
  write_resume_file();
  // Asking for the name only reads the file, which the resume below still needs.
  EXPECT_EQ(result("ResumeFileName(\"R:\\\\recs\")"), "0:second.q5");
  EXPECT_FALSE(ran_past("ResumeFile(\"R:\\\\recs\")"));
  EXPECT_TRUE(fs::exists(resume_file())) << "nothing happens before the calculation ends";
  ex_run_request();
  ASSERT_EQ(jump_test::recorder().calls.size(), 1u);
  EXPECT_EQ(jump_test::recorder().calls[0].target, "R:\\second.q5");
  EXPECT_EQ(jump_test::recorder().calls[0].variables, "score,name*");
  EXPECT_EQ(jump_test::recorder().calls[0].flags, JMP_RESUME);
  // The file goes only after the jump has succeeded.
  EXPECT_FALSE(fs::exists(resume_file()));
  // The file held two entries; the newest was used up by the jump and the one for first.q5
  // remains.
  EXPECT_EQ(jmp_stack_count(), 1) << "the older entry stays in the engine's stack";
}

TEST_F(JumpFunctionTest, AFailedResumeKeepsTheResumeFile) {
  write_resume_file();
  jump_test::recorder().answer = 0;
  ran_past("ResumeFile(\"R:\\\\recs\")");
  ex_run_request();
  EXPECT_EQ(jump_test::recorder().calls.size(), 1u);
  // The jump was tried and failed, so the file stays and still names the same target, and the
  // resume can be repeated.
  EXPECT_TRUE(fs::exists(resume_file()));
  EXPECT_EQ(result("ResumeFileName(\"R:\\\\recs\")"), "0:second.q5");
}

TEST_F(JumpFunctionTest, ResumeFileNameWithoutAResumeFileIsEmpty) {
  EXPECT_EQ(result("ResumeFileName(\"R:\\\\nowhere\")"), "0:");
  ran_past("ResumeFile(\"R:\\\\nowhere\")");
  // Running the engine's request step shows that no jump was left waiting for later.
  ex_run_request();
  EXPECT_TRUE(jump_test::recorder().calls.empty());
}

}  // namespace
