// The authoring debugger over a fixture piece run by idle steps: Reset,
// Step Into and Step Over through maps, the stop flag as anchor, the trace
// lines and the decision on interactions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define Q5_ENGINE_TEST_DATA Q5_SHELL_TEST_DATA
#include "engine/engine_test_util.h"
#include "fileops/open.h"
#include "frame/str.h"
#include "frame/task.h"
#include "media/vdodrv.h"
#include "shell/cmddisp.h"
#include "shell/debug.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "store/ndattr.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

struct DebugTest : EngineTest {
  IconId a = 0, m = 0, b = 0, n = 0, c = 0, d = 0;
  std::vector<std::string> log;

  void SetUp() override {
    EngineTest::SetUp();
    cur_piece_set_file(1);
    mark_reset();
    dbg_init();
    dlgtrace_lines_clear();
    declare("x");
    declare("y");
    a = add(root(), ND_CALC, "A", "x := 1");
    m = add(root(), ND_MAP, "M");
    b = add(m, ND_CALC, "B", "x := x + 10");
    n = add(m, ND_MAP, "N");
    c = add(n, ND_CALC, "C", "y := x * 2");
    d = add(root(), ND_CALC, "D", "x := 0");
  }
  void TearDown() override {
    dbg_shutdown();
    mark_reset();
    cur_piece_set_file(0);
    EngineTest::TearDown();
  }
  std::string name(IconId icon) const {
    for (auto [s, i] : {std::pair{"A", a}, {"M", m}, {"B", b}, {"N", n}, {"C", c}, {"D", d}})
      if (i == icon) return s;
    return std::to_string(nd_id_number(icon));
  }
  // Idle passes, as the message loop runs them, until the run pauses or
  // ends; the trace lines written meanwhile and the stop go into the log.
  void run_until_stop() {
    for (int i = 0; i < 2000 && ex_running_state() && !ex_kernel_ended(); ++i) ex_idle_pass(TASK_ALL_KINDS);
    flush_trace();
    if (ex_kernel_ended())
      log.push_back("stop end");
    else if (ex_running_state())
      log.push_back("still running");
    else
      log.push_back("stop " + name(ex_current_icon()));
  }
  void flush_trace() {
    for (const std::string& line : dlgtrace_lines()) log.push_back(line);
    dlgtrace_lines_clear();
  }
  void command(int id) {
    ASSERT_EQ(cmd_dispatch(id), 1) << id;
    if (id == CMD_RESET || id == CMD_RESET_TO_FLAG) {
      flush_trace();
    } else {
      run_until_stop();
    }
  }
  std::vector<std::string> stops() const {
    std::vector<std::string> s;
    for (const std::string& line : log)
      if (line.rfind("stop ", 0) == 0) s.push_back(line.substr(5));
    return s;
  }
};

TEST_F(DebugTest, StepIntoFromResetWalksIntoEveryMap) {
  start();
  command(CMD_RESET);
  EXPECT_FALSE(ex_running_state()) << "Reset leaves the engine paused";
  EXPECT_EQ(ex_current_icon(), a);
  for (int i = 0; i < 8 && !ex_kernel_ended(); ++i) command(CMD_STEP_INTO);
  EXPECT_EQ(log, read_lines("debug_steps.trace"));
  EXPECT_EQ(value("y"), "22") << "every icon ran once";
}

TEST_F(DebugTest, StepOverRunsAMapWhole) {
  start();
  command(CMD_RESET);
  command(CMD_STEP_OVER);  // A runs, stop before M
  command(CMD_STEP_OVER);  // M runs with B, N and C inside it
  command(CMD_STEP_OVER);  // D
  EXPECT_EQ(stops(), (std::vector<std::string>{"M", "D", "end"}));
  EXPECT_EQ(value("y"), "22");
}

TEST_F(DebugTest, StepOverAfterStepIntoStepsOverTheIconStoppedAt) {
  start();
  command(CMD_RESET);
  command(CMD_STEP_INTO);  // before M
  command(CMD_STEP_INTO);  // before B, inside M
  command(CMD_STEP_OVER);  // B runs, stop before N (still inside M)
  command(CMD_STEP_OVER);  // N runs with C
  EXPECT_EQ(stops(), (std::vector<std::string>{"M", "B", "N", "D"}));
}

TEST_F(DebugTest, StopFlagBeforeTheCurrentIconAnchorsStepOver) {
  start();
  command(CMD_RESET);
  command(CMD_STEP_INTO);  // before M
  command(CMD_STEP_INTO);  // before B
  ASSERT_EQ(ex_current_icon(), b);
  // The flag before B: Step Over anchors on B and stops before N.
  mark_set_place(MARK_STOP, m, ND_LIST_MAIN, 1);
  ASSERT_EQ(mark_icon_at(MARK_STOP), static_cast<int32_t>(b));
  command(CMD_STEP_OVER);
  EXPECT_EQ(stops().back(), "N");
}

TEST_F(DebugTest, StopFlagStopsTheRunBeforeAndAfterItsIcon) {
  start();
  mark_set_place(MARK_STOP, m, ND_LIST_MAIN, 1);  // before B
  command(CMD_RESTART);
  EXPECT_EQ(stops(), std::vector<std::string>{"B"});
  EXPECT_EQ(value("x"), "1") << "B has not run";
  // After the last icon of N: the run stops once C is done.
  mark_set_place(MARK_STOP, n, ND_LIST_MAIN, 2);
  ASSERT_EQ(mark_icon_at(MARK_STOP), -static_cast<int32_t>(c));
  command(CMD_RESTART);
  EXPECT_EQ(stops().back(), "C");
  EXPECT_EQ(value("y"), "22");
}

TEST_F(DebugTest, TraceOffStillStopsAndNothingIsWritten) {
  start();
  dbg_set_trace(0);
  command(CMD_RESET);
  command(CMD_STEP_INTO);
  command(CMD_STEP_INTO);
  EXPECT_EQ(log, (std::vector<std::string>{"stop M", "stop B"}));
}

TEST_F(DebugTest, PlayClearsTheStepModeAndRunsToTheEnd) {
  start();
  command(CMD_RESET);
  command(CMD_STEP_INTO);
  command(CMD_PLAY_PAUSE);
  EXPECT_EQ(stops(), (std::vector<std::string>{"M", "end"}));
  EXPECT_EQ(dbg_state().step_mode, DBG_RUN);
}

// The decision alone, over an interaction I with one response R and the
// icon E after it: the sequence the engine asks in, and where it stops.
TEST_F(DebugTest, StepOverAnInteractionStopsOnlyAfterIt) {
  const IconId i = add(root(), ND_INTERACTION, "I");
  const IconId r = add(i, ND_CALC, "R");
  const IconId e = add(root(), ND_CALC, "E");
  dbg_reset_at(0, static_cast<int32_t>(nd_id_number(a)));
  struct Ask {
    IconId icon;
    int32_t state;
  };
  // Stopped before I after A ran (A is the previous icon), Step Over: I is
  // anchored and stops at once; resumed, its response runs and nothing
  // stops until E is entered.
  const std::vector<Ask> asks = {{i, EXK_ENTER},   {i, EXK_EXECUTE}, {i, EXK_WAIT}, {r, EXK_ENTER},
                                 {r, EXK_EXECUTE}, {r, EXK_DONE},    {i, EXK_DONE}, {e, EXK_ENTER}};
  std::vector<int> answers;
  for (const Ask& ask : asks) answers.push_back(dbg_should_stop(ask.icon, ask.state));
  EXPECT_EQ(answers, (std::vector<int>(8, 0))) << "no step mode: nothing stops";
  EXPECT_EQ(dlgtrace_lines(), (std::vector<std::string>{"1:INT:I(enter)", "1:CLC:R"}));
  dlgtrace_lines_clear();
  answers.clear();
  dbg_reset_at(0, static_cast<int32_t>(nd_id_number(a)));
  dbg_set_mode(DBG_STEP_OVER);
  for (const Ask& ask : asks) answers.push_back(dbg_should_stop(ask.icon, ask.state));
  EXPECT_EQ(answers, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(dlgtrace_lines(), (std::vector<std::string>{"1:INT:I(enter)", "1:CLC:R", "1:INT:I(exit)"}));
}

TEST_F(DebugTest, RootNeverStopsAndEndStopsAStep) {
  const IconId top = root();
  dbg_reset_at(0, static_cast<int32_t>(nd_id_number(a)));
  dbg_set_mode(DBG_STEP_INTO);
  for (int32_t state : {EXK_ENTER, EXK_EXECUTE, EXK_DONE}) EXPECT_EQ(dbg_should_stop(top, state), 0) << state;
  EXPECT_EQ(dbg_should_stop(top, EXK_ENDED), 1);
  dbg_reset();
  EXPECT_EQ(dbg_should_stop(top, EXK_ENDED), 0) << "a normal run ends without a stop";
}

// A medium that plays on past its start tells the step through the
// engine: in Step Into that it started, which ends the step into it (the
// next icon entered stops, a Step Over waits for it); in Step Over that
// the icon it waits for ended. Notices of another mode or icon change
// nothing, and without the debugger the engine's step mode is 0.
TEST_F(DebugTest, AVideoIconTellsTheStepItStartedAndEnded) {
  dbg_set_mode(DBG_STEP_INTO);
  EXPECT_EQ(ex_step_mode(), DBG_STEP_INTO);
  ex_step_icon_done(DBG_STEP_OVER, ND_VIDEO, b);
  EXPECT_EQ(dbg_state().step_mode, DBG_STEP_INTO);
  EXPECT_FALSE(dbg_state().stop_next);
  ex_step_icon_done(DBG_STEP_INTO, ND_VIDEO, b);
  EXPECT_EQ(ex_step_mode(), DBG_STEP_OVER);
  EXPECT_EQ(dbg_state().anchor, b);
  EXPECT_TRUE(dbg_state().stop_next);
  EXPECT_EQ(dbg_should_stop(c, EXK_ENTER), 1) << "the next icon entered stops the run";

  dbg_reset();
  dbg_set_mode(DBG_STEP_OVER);
  EXPECT_EQ(dbg_should_stop(b, EXK_ENTER), 0);  // the first icon: anchored, no stop
  ASSERT_EQ(dbg_state().anchor, b);
  ex_step_icon_done(DBG_STEP_OVER, ND_VIDEO, c);
  EXPECT_FALSE(dbg_state().stop_next) << "not the icon the step waits for";
  ex_step_icon_done(DBG_STEP_OVER, ND_VIDEO, b);
  EXPECT_TRUE(dbg_state().stop_next);
  EXPECT_EQ(dbg_should_stop(c, EXK_ENTER), 1);

  dbg_shutdown();
  EXPECT_EQ(ex_step_mode(), 0);
  ex_step_icon_done(DBG_STEP_INTO, ND_VIDEO, b);  // goes nowhere
  dbg_init();
}

// A player whose play stays busy for ten polls unless it is stopped;
// whether the last play ran out by itself.
int g_busy = 0;
bool g_ran_out = false;
int16_t busy_player(VideoDeviceBlock*, int16_t message, intptr_t argument) {
  if (message == VDM_PLAY) {
    g_busy = 10;
    g_ran_out = false;
  }
  if (message == VDM_STOP) g_busy = 0;
  if (message == VDM_LAST_FRAME) *reinterpret_cast<int32_t*>(argument) = 1000;
  if (message == VDM_BUSY && g_busy > 0 && --g_busy == 0) g_ran_out = true;
  return message == VDM_BUSY && g_busy > 0 ? 1 : 0;
}

// Stepping through the engine over a video icon V that plays, with E
// after it: Step Into and Step Over from V both stop before E and never on
// V again; once the play is over when V waits until done, at once (the
// stop then ending the play) when it is concurrent.
TEST_F(DebugTest, StepsOverAPlayingVideoIconStopBeforeTheIconAfterIt) {
  const IconId v = add(root(), ND_VIDEO, "V");
  nd_set_attr(v, nd_attr_key(2, 1, 3, 0x38), 3);  // the normal rate: it plays
  const IconId e = add(root(), ND_CALC, "E", "y := 5");
  for (int concurrent : {0, 1}) {
    for (int step : {CMD_STEP_INTO, CMD_STEP_OVER}) {
      SCOPED_TRACE(testing::Message() << "step " << step << (concurrent ? ", concurrent" : ""));
      nd_set_attr(v, nd_attr_key(2, 0, 0, 1), concurrent);
      video_init();
      VideoState& video = video_state();
      str_copy_bounded(video.player_name, "Busy", sizeof video.player_name);
      str_copy_bounded(video.overlay_name, "None", sizeof video.overlay_name);
      video.player = busy_player;
      video.overlay = vdo_inert_driver;
      g_busy = 0;
      g_ran_out = false;
      start();
      command(CMD_RESET);
      dbg_reset_at(1, static_cast<int32_t>(nd_id_number(d)));
      command(CMD_STEP_OVER);  // D runs, stop before V
      ASSERT_EQ(ex_current_icon(), v);
      log.clear();
      // The video task is timed: the clock moves on between idle passes.
      ASSERT_EQ(cmd_dispatch(step), 1);
      for (int i = 0; i < 400 && ex_running_state() && !ex_kernel_ended(); ++i) {
        win::test::advance_tick(100);
        ex_idle_pass(TASK_ALL_KINDS);
      }
      run_until_stop();
      EXPECT_EQ(stops(), std::vector<std::string>{std::to_string(nd_id_number(e))});
      EXPECT_EQ(ex_current_icon(), e);
      EXPECT_EQ(g_ran_out, concurrent == 0) << "only an icon that waits until done waits for the play";
      EXPECT_NE(value("y"), "5") << "E has not run";
      ex_stop();
    }
  }
  video_init();
}

}  // namespace
