// The Control menu's commands against the engine on a fixture piece:
// Restart from the beginning and from the start flag, and Play after a
// pause running one step of the kernel at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_util.h"
#include "fileops/open.h"
#include "shell/cmddisp.h"
#include "shell/debug.h"
#include "shell/mark.h"
#include "shell/pending.h"

namespace {

using engine_test::EngineTest;

struct ControlMenuTest : EngineTest {
  IconId a = 0, m = 0, b = 0, c = 0;
  // root: A "x := 1", map M [B "x := x + 10"], C "y := x * 2"
  void SetUp() override {
    EngineTest::SetUp();
    cur_piece_set_file(1);
    mark_reset();
    dbg_set_mode(DBG_STEP_INTO);  // each command below resets it
    declare("x");
    declare("y");
    a = add(root(), ND_CALC, "A", "x := 1");
    m = add(root(), ND_MAP, "M");
    b = add(m, ND_CALC, "B", "x := x + 10");
    c = add(root(), ND_CALC, "C", "y := x * 2");
  }
  void TearDown() override {
    mark_reset();
    cur_piece_set_file(0);
    EngineTest::TearDown();
  }
  bool traced(const char* line) const { return std::find(trace.begin(), trace.end(), line) != trace.end(); }
};

TEST_F(ControlMenuTest, RestartRunsFromTheBeginning) {
  start();
  run_to_end();
  ASSERT_EQ(value("y"), "22");
  trace.clear();
  EXPECT_EQ(cmd_dispatch(CMD_RESTART), 1);
  EXPECT_TRUE(traced("message reset"));
  EXPECT_TRUE(traced("message init"));
  EXPECT_EQ(ex_current_icon(), root());
  EXPECT_EQ(ex_running_state(), 1);
  EXPECT_FALSE(cmd_run_starting()) << "the run-start flag is lowered at the end";
  EXPECT_EQ(dbg_state().step_mode, DBG_RUN);
  run_to_end();
  EXPECT_EQ(value("y"), "22");
}

TEST_F(ControlMenuTest, RestartFromTheFlagEntersTheFlaggedIcon) {
  start();
  mark_set_place(MARK_START, m, ND_LIST_MAIN, 1);  // before B
  ASSERT_TRUE(mark_start_flag_placed());
  EXPECT_EQ(cmd_dispatch(CMD_RESTART_FROM_FLAG), 1);
  EXPECT_EQ(ex_current_icon(), b);
  EXPECT_EQ(ex_running_state(), 1);
  run_to_end();
  EXPECT_EQ(value("y"), "20") << "A was never run: x is 0 + 10";
}

TEST_F(ControlMenuTest, PlayAfterAPauseStepsTheKernelAtOnce) {
  start();
  ASSERT_EQ(ex_kernel_step(), 0);  // the root entered
  ASSERT_EQ(ex_current_icon(), root());
  ASSERT_EQ(ex_kernel_state(), EXK_EXECUTE);
  ex_set_running(0);
  ASSERT_EQ(ex_running_state(), 0);
  EXPECT_EQ(cmd_dispatch(CMD_PLAY_PAUSE), 1);
  EXPECT_EQ(ex_running_state(), 1);
  // One step at once, before any idle pass: the root's first icon is current.
  EXPECT_EQ(ex_current_icon(), a);
  EXPECT_EQ(ex_kernel_state(), EXK_ENTER);
  EXPECT_EQ(dbg_state().step_mode, DBG_RUN);
  EXPECT_EQ(dbg_state().current, root()) << "the debugger is reset before the run resumes";
  run_to_end();
  EXPECT_EQ(value("y"), "22");
}

}  // namespace
