// Decisions, frameworks, countdowns and the inactivity time-out, run by
// idle passes under the hand-driven clock: the paths each branching and
// repeat mode takes, the click-or-key watch, time limits of decisions,
// wait icons and responses, the countdown clock's interval, place and
// face, the time-out postponed by input and firing once, and a decision
// with a running countdown saved and resumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "display_test_util.h"
#include "engine/exclick.h"
#include "engine/exclock.h"
#include "engine/excontxt.h"
#include "engine/exdata.h"
#include "engine/exdecis.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exobj.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/extask.h"
#include "engine/exwind.h"
#include "engine_test_util.h"
#include "expr/sfmath.h"
#include "frame/fixed.h"
#include "frame/main_w.h"
#include "frame/task.h"
#include "host/cmi.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;

struct DecisionTest : EngineTest {
  std::map<uint32_t, std::string> names;

  void SetUp() override {
    EngineTest::SetUp();
    win::test::set_tick(100000);
  }

  IconId named(IconId parent, int16_t type, const char* title, const char* calc = nullptr,
               int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, 0);
    nd_link_at(id, parent, list, 10000);
    if (calc) {
      EXPECT_EQ(ex_store_attached_calc(id, calc), 0) << calc;
    }
    names[nd_id_number(id)] = title;
    return id;
  }
  // A decision with the modes and paths a, b, c (calculations).
  IconId decision(int branching, int repeat, int paths = 3) {
    const IconId d = named(root(), ND_DECISION, "D");
    nd_set_attr(d, EXD_BRANCHING, branching);
    nd_set_attr(d, EXD_REPEAT, repeat);
    const char* titles[] = {"a", "b", "c"};
    for (int i = 0; i < paths; ++i) named(d, ND_CALC, titles[i], "n := n + 1");
    return d;
  }
  // Idle passes as the message loop runs them.
  void idle(int n = 200) {
    for (int i = 0; i < n && !ex_kernel_ended(); ++i) ex_idle_pass(TASK_ALL_KINDS);
  }
  // The clock moves on in steps, with idle passes between.
  void wait_ms(uint32_t ms, uint32_t step = 10) {
    for (uint32_t t = 0; t < ms; t += step) {
      win::test::advance_tick(step);
      idle(4);
    }
  }
  // Trace lines of a kind, with icon numbers read as titles.
  std::vector<std::string> traced(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
      if (line.rfind(kind + " ", 0) != 0) continue;
      const uint32_t n = static_cast<uint32_t>(std::stoul(line.substr(kind.size() + 1)));
      const auto it = names.find(n);
      out.push_back(it != names.end() ? it->second : std::to_string(n));
    }
    return out;
  }
  std::vector<std::string> paths() const { return traced("path"); }
  // A fresh piece for the next case of a table (the fixture's own set-up
  // made the first).
  void again() {
    TearDown();
    SetUp();
    names.clear();
  }
  static ExCountdown countdown(IconId icon) {
    ExCountdown c;
    EXPECT_TRUE(ex_countdown_get(icon, &c));
    return c;
  }
};

using Paths = std::vector<std::string>;

// ---- Decisions ----

TEST_F(DecisionTest, BranchingAndRepeatModes) {
  struct Case {
    const char* what;
    int branching, repeat;
    const char* repeat_count;  // expression 1002
    const char* until;         // expression 1003
    const char* path_number;   // expression 1004
    Paths expected;
  };
  const Case cases[] = {
      {"sequential, once", 0, 0, nullptr, nullptr, nullptr, {"a"}},
      {"sequential until all used", 0, 2, nullptr, nullptr, nullptr, {"a", "b", "c"}},
      {"sequential, five times, wrapping", 0, 3, "5", nullptr, nullptr, {"a", "b", "c", "a", "b"}},
      {"sequential until true", 0, 5, nullptr, "n >= 2", nullptr, {"a", "b"}},
      {"calculated path", 3, 3, "2", nullptr, "3", {"c", "c"}},
      {"calculated path 0 chooses none", 3, 3, "2", nullptr, "0", {}},
      {"calculated path beyond the count", 3, 3, "2", nullptr, "4", {}},
      {"fixed number of times 0", 0, 3, "0", nullptr, nullptr, {}},
      {"unknown branching", 7, 0, nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) again();
    declare("n");
    const IconId d = decision(c.branching, c.repeat);
    if (c.repeat_count) ex_store_icon_expr(d, EXD_REPEAT_COUNT, c.repeat_count, 0);
    if (c.until) ex_store_icon_expr(d, EXD_UNTIL_TRUE, c.until, 0);
    if (c.path_number) ex_store_icon_expr(d, EXD_PATH_NUMBER, c.path_number, 0);
    const IconId after = named(root(), ND_CALC, "after", "n := n + 100");
    start();
    idle();
    EXPECT_TRUE(ex_kernel_ended());
    EXPECT_EQ(paths(), c.expected);
    EXPECT_EQ(value("n"), std::to_string(100 + c.expected.size())) << "the flow goes on after it";
    EXPECT_EQ(ex_rec_count(d), static_cast<int>(c.expected.size()));
    (void)after;
  }
}

TEST_F(DecisionTest, RandomBranchingFromOneSeed) {
  bool first = true;
  const auto run = [&](int branching, uint32_t seed) {
    if (!first) again();
    first = false;
    declare("n");
    const IconId d = decision(branching, branching == 1 ? 2 : 3);
    ex_store_icon_expr(d, EXD_REPEAT_COUNT, "9", 0);
    start();
    sf_random_seed(seed);
    idle();
    EXPECT_TRUE(ex_kernel_ended());
    return paths();
  };
  // Random to an unused path until all are used: each path once.
  const Paths unused = run(1, 7);
  Paths sorted = unused;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Paths{"a", "b", "c"}));
  EXPECT_EQ(run(1, 7), unused) << "the same seed takes the same order";
  // Random to any path: nine passes, repeats allowed, the same again.
  const Paths any = run(2, 12345);
  ASSERT_EQ(any.size(), 9u);
  EXPECT_EQ(run(2, 12345), any);
  EXPECT_NE(std::count(any.begin(), any.end(), any[0]), 9) << "more than one path over nine passes";
}

TEST_F(DecisionTest, DecisionWithoutPathsIsDoneAtOnce) {
  declare("n");
  const IconId d = decision(0, 2, 0);
  named(root(), ND_CALC, "after", "n := 5");
  start();
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_TRUE(paths().empty());
  EXPECT_EQ(value("n"), "5");
  EXPECT_EQ(ex_rec_count(d), 0);
}

TEST_F(DecisionTest, ResetPathsOnEntryAndUsedMarks) {
  declare("n");
  // Sequential, once per entry, entered three times: the used marks stay
  // from one entry to the next unless the paths are reset on entry.
  const IconId d = decision(0, 0);
  start();
  idle();
  EXPECT_EQ(paths(), Paths{"a"});
  const IconId a = nd_first_child(d);
  EXPECT_EQ(ex_icon_word(a) & EXW_PATH_UNUSED, 0u) << "a used path is marked";
  EXPECT_EQ((ex_icon_word(a) & EXW_COUNT_MASK) >> 16, 1u);
  // Entered again without the reset: sequential takes the next unused path.
  trace.clear();
  ex_set_current(d, EXK_ENTER);
  idle();
  EXPECT_EQ(paths(), Paths{"b"});
  nd_set_attr(d, EXD_RESET_PATHS, 1);
  trace.clear();
  ex_set_current(d, EXK_ENTER);
  idle();
  EXPECT_EQ(paths(), Paths{"a"}) << "every path unused again";
}

TEST_F(DecisionTest, ReplaceSelectionMakesTheTakenPathAvailable) {
  declare("n");
  const IconId d = decision(0, 0);
  // Path a puts itself back: the next entry takes it again, not b.
  ASSERT_EQ(ex_store_attached_calc(nd_first_child(d), "ReplaceSelection()"), 0);
  start();
  idle();
  EXPECT_EQ(ex_last_match(d), nd_first_child(d)) << "the path taken last";
  trace.clear();
  ex_set_current(d, EXK_ENTER);
  idle();
  EXPECT_EQ(paths(), Paths{"a"});
  // The path test and the reset of a decision's paths.
  for (IconId p = nd_first_child(d); p; p = nd_next_sibling(p)) ex_icon_word_set(p, EXW_PATH_UNUSED, 0);
  EXPECT_EQ(ex_decision_path_test(d), 0) << "no path unused";
  ex_decision_reset_paths(d);
  EXPECT_EQ(ex_decision_path_test(d), 1);
  for (IconId p = nd_first_child(d); p; p = nd_next_sibling(p))
    EXPECT_NE(ex_icon_word(p) & EXW_PATH_UNUSED, 0u);
}

TEST_F(DecisionTest, UntilClickRepeatsAndTheWatchSwallowsTheClick) {
  declare("n");
  const IconId d = decision(0, 4, 2);
  start();
  idle(60);
  EXPECT_FALSE(ex_kernel_ended());
  EXPECT_GE(paths().size(), 4u) << "keeps repeating";
  // A click on the empty stage, as the presentation window hands it over.
  ex_mouse_down(100, 100, 0);
  ex_mouse_up(100, 100);
  EXPECT_EQ(ex_click_watch_hit(), 0) << "the click was taken: a second hit is not";
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(ex_click_watch_done(), 0) << "disarmed when the decision is left";
  // Outside a decision the watch takes nothing.
  EXPECT_EQ(ex_click_watch_hit(), 0);
  (void)d;
}

TEST_F(DecisionTest, PendingKeyIsHandledBetweenPassesAndEndsUntilKey) {
  declare("n");
  decision(0, 4, 2);
  start();
  idle(40);
  const size_t before = paths().size();
  ASSERT_GE(before, 2u);
  // A key waiting in the queue: the pass stops in the wait state so that
  // the idle step handles the key first; the watch takes it.
  ASSERT_EQ(exk_queue_key('x'), 1);
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(exk_key_count(), 0);
  EXPECT_LE(paths().size(), before + 1) << "at most the pass under way ran";
}

TEST_F(DecisionTest, TimeLimitEndsARepeatingDecision) {
  declare("n");
  const IconId d = decision(0, 5, 1);
  ex_store_icon_expr(d, EXD_UNTIL_TRUE, "0", 0);
  ex_store_icon_expr(d, EXD_TIME_LIMIT, "1.5", 0);
  nd_set_attr(d, EXD_SHOW_TIME, 1);
  // The path waits a little each pass, so that the clock moves on.
  const IconId w = named(d, ND_WAIT, "w");
  ex_store_icon_expr(w, 1007, "0.1", 0);
  nd_set_attr(d, EXD_BRANCHING, 0);
  named(root(), ND_CALC, "after", "n := n + 100");
  start();
  idle(20);
  ASSERT_TRUE(ex_object_exists(d, EX_CLOCK_OBJECT)) << "the time remaining is shown";
  EXPECT_EQ(countdown(d).duration, 1500u);
  const int beeps = win::test::beep_count();
  wait_ms(1400);
  EXPECT_FALSE(ex_kernel_ended());
  EXPECT_TRUE(traced("timed out").empty());
  wait_ms(200);
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(traced("timed out"), Paths{"D"});
  EXPECT_EQ(ex_rec_time_expired(d), 1);
  EXPECT_EQ(win::test::beep_count(), beeps + 1) << "a shown clock beeps once";
  EXPECT_FALSE(ex_object_exists(d, EX_CLOCK_OBJECT)) << "erased when the decision is left";
  EXPECT_EQ(ex_timed_out_decision(), 0u);
  EXPECT_GE(std::stoi(value("n")), 100);
}

// ---- Countdowns ----

TEST_F(DecisionTest, ClockIntervalRule) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0, 1},          {50, 1},          {127, 1},         {1000, 7},           {1280, 10},
      {1279999, 9999}, {1280127, 10000}, {1280128, 10000}, {30 * 60000, 10000}, {0xFFFFFFFFu, 10000},
  };
  for (auto [millis, interval] : cases) EXPECT_EQ(ex_clock_interval(millis), interval) << millis;
}

TEST_F(DecisionTest, SecondsBecomeMillisecondsClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<double, int32_t> cases[] = {
      {0.5, 500},
      {1.0, 1000},
      {0, 0},
      {-3, 0},
      {nan, 0},
      {2147483.647, 0x7FFFFFFF},
      {4294968.0, 0x7FFFFFFF},
      {1e300, 0x7FFFFFFF},
  };
  for (auto [seconds, millis] : cases) EXPECT_EQ(ex_seconds_to_millis(seconds), millis) << seconds;
}

TEST_F(DecisionTest, HugeWaitTimeDoesNotWrapIntoAShortOne) {
  declare("n");
  // 4294968 seconds in 32-bit milliseconds unguarded would be 704 ms.
  const IconId w = named(root(), ND_WAIT, "w");
  ex_store_icon_expr(w, 1007, "4294968", 0);
  named(root(), ND_CALC, "after", "n := 1");
  start();
  idle(20);
  ASSERT_EQ(ex_current_icon(), w);
  EXPECT_EQ(countdown(w).duration, 0x7FFFFFFFu);
  wait_ms(2000, 100);
  EXPECT_EQ(ex_current_icon(), w) << "still waiting";
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
}

TEST_F(DecisionTest, WaitIconCountdownAndTimeRemaining) {
  declare("n");
  const IconId w = named(root(), ND_WAIT, "w");
  ex_store_icon_expr(w, 1007, "2", 0);
  nd_set_attr(w, 0x2000410, 1);
  named(root(), ND_CALC, "after", "n := 1");
  start();
  idle(20);
  ASSERT_EQ(ex_current_icon(), w);
  EXPECT_EQ(ex_time_remaining(w), 2000u);
  EXPECT_TRUE(ex_task_exists(EXT_CLOCK, static_cast<int32_t>(w), 0));
  wait_ms(500);
  EXPECT_NEAR(static_cast<double>(ex_time_remaining(w)), 1500.0, 20.0);
  EXPECT_EQ(ex_time_remaining(root()), ex_time_remaining(w)) << "a child's countdown counts";
  wait_ms(1550);
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(value("n"), "1");
  EXPECT_FALSE(ex_task_exists(EXT_CLOCK, static_cast<int32_t>(w), 0)) << "the task ended";
}

TEST_F(DecisionTest, CountdownStartedWhilePausedWaitsForResume) {
  const IconId w = named(root(), ND_WAIT, "w");
  start();
  ex_set_running(0);
  ex_start_countdown(w, 1000, 1, 0);
  win::test::advance_tick(5000);
  EXPECT_EQ(ex_time_remaining(w), 1000u) << "held while paused";
  ex_set_running(1);
  win::test::advance_tick(400);
  EXPECT_EQ(ex_time_remaining(w), 600u);
}

TEST_F(DecisionTest, ClocksAtTheDefaultPlaceStandApart) {
  const IconId a = named(root(), ND_WAIT, "a"), b = named(root(), ND_WAIT, "b");
  const IconId c = named(root(), ND_WAIT, "c");
  int16_t fixed[2] = {200, 100};
  nd_put_block(c, 7, fixed, sizeof fixed);
  start();
  ex_start_countdown(a, 1000, 1, 0);
  ex_start_countdown(b, 1000, 1, 0);
  ex_start_countdown(c, 1000, 1, 0);
  win::RECT stage{};
  ex_stage_rect(&stage);
  win::POINT pa{}, pb{}, pc{};
  ASSERT_TRUE(ex_object_position(a, EX_CLOCK_OBJECT, &pa));
  ASSERT_TRUE(ex_object_position(b, EX_CLOCK_OBJECT, &pb));
  ASSERT_TRUE(ex_object_position(c, EX_CLOCK_OBJECT, &pc));
  EXPECT_EQ(pa.x, stage.left + 20);
  EXPECT_EQ(pa.y, stage.bottom - 40);
  EXPECT_EQ(pb.x, pa.x + 30);
  EXPECT_EQ(pb.y, pa.y);
  EXPECT_EQ(pc.x, 200);
  EXPECT_EQ(pc.y, 100);
  int16_t stored[2] = {};
  ASSERT_EQ(nd_get_block(b, 7, stored, sizeof stored), sizeof stored);
  EXPECT_EQ(stored[0], pb.x) << "the moved centre is kept";
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(a, EX_CLOCK_OBJECT, &r));
  EXPECT_EQ(r.right - r.left, 34);
}

TEST_F(DecisionTest, ClockFaceGeometry) {
  // At the start the two ends of the arc meet: no pie.
  ExClockFace f = ex_clock_face(50, 50, 0);
  EXPECT_FALSE(f.pie);
  EXPECT_FALSE(f.full);
  EXPECT_EQ(f.x1, 49);
  EXPECT_EQ(f.y1, 39);
  // A quarter of 348.75 degrees counter-clockwise from 12 o'clock: the end
  // lies up and to the left of the centre.
  f = ex_clock_face(50, 50, FX_ONE / 4);
  ASSERT_TRUE(f.pie);
  EXPECT_LT(f.x2, 49);
  EXPECT_LT(f.y2, 50);
  const int32_t dx = f.x2 + 1 - 50, dy = 50 - f.y2;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 11.0, 0.8);
  // Almost all of the face: the end is just right of 12 o'clock.
  f = ex_clock_face(50, 50, FX_ONE);
  ASSERT_TRUE(f.pie);
  EXPECT_GT(f.x2, 49);
  EXPECT_LT(f.y2, 40);
  EXPECT_TRUE(ex_clock_face(50, 50, FX_ONE + 1).full);
}

// A shown countdown of one second centred at (100, 100), on a piece that
// waits for a click; the clock belongs to an icon that does not run, so
// that it stays on the stage after its time is up. Visits the stage at
// the start, at each quarter of the time and after it.
struct ClockTest : DecisionTest {
  IconId w = 0;
  void run_clock(const std::function<void(const char* when)>& at) {
    const IconId spin = named(root(), ND_WAIT, "spin");
    nd_set_attr(spin, 0x2000780, 1);
    w = nd_create_icon(1, ND_WAIT, "w", 0);
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    int16_t centre[2] = {100, 100};
    nd_put_block(w, 7, centre, sizeof centre);
    start();
    idle(10);
    ASSERT_EQ(ex_current_icon(), spin);
    ex_start_countdown(w, 1000, 1, 0);
    ASSERT_TRUE(ex_object_exists(w, EX_CLOCK_OBJECT));
    ex_flush_pending_update();
    at("clock_0");
    for (const char* when : {"clock_25", "clock_50", "clock_75"}) {
      win::test::advance_tick(250);
      task_run_all_due();
      ex_flush_pending_update();
      at(when);
    }
    win::test::advance_tick(350);
    task_run_all_due();
    idle(5);
    ex_flush_pending_update();
    at("clock_done");
  }
  static std::string kept(const char* when) { return std::string(Q5_ENGINE_TEST_DATA) + "/" + when + ".png"; }
};

TEST_F(ClockTest, ClockPixelsAsTimePasses) {
  const uint32_t kWhite = 0xFFFFFF;
  engine_test::Pixels start_face;
  run_clock([&](const std::string& when) {
    const engine_test::Pixels p = engine_test::stage_pixels(stage);
    if (when == "clock_0") start_face = p;
    if (when == "clock_50") {
      // The left half of the face is white (the white part grows
      // counter-clockwise from 12 o'clock), the right half still as it was.
      EXPECT_EQ(p.at(94, 100), kWhite);
      EXPECT_EQ(p.at(96, 95), kWhite);
      EXPECT_EQ(p.at(105, 100), start_face.at(105, 100));
    }
    if (when == "clock_done") {
      // After the time is up: a white face with a black line up from the centre.
      ExCountdown c;
      ASSERT_TRUE(ex_countdown_get(w, &c));
      EXPECT_NE(c.flags & EXCK_EXPIRED, 0);
      EXPECT_EQ(p.at(100, 94), 0x000000u);
      EXPECT_EQ(p.at(105, 100), kWhite);
      EXPECT_EQ(p.at(94, 104), kWhite);
    }
    // The whole stage as kept.
    const engine_test::Pixels image = engine_test::read_png(kept(when.c_str()));
    ASSERT_EQ(image.w, p.w) << when;
    ASSERT_EQ(image.h, p.h) << when;
    int differ = 0;
    for (size_t i = 0; i < p.rgb.size(); ++i) differ += p.rgb[i] != image.rgb[i];
    EXPECT_EQ(differ, 0) << when;
  });
}

// Writes the kept clock pictures again after the face changed: run with
// --gtest_also_run_disabled_tests.
TEST_F(ClockTest, DISABLED_WriteKeptClockPictures) {
  run_clock([&](const char* when) { ASSERT_TRUE(win::test::save_window_png(stage, kept(when).c_str())); });
}

// ---- Time-limit responses ----

struct TimeLimitTest : DecisionTest {
  IconId quiz = 0, limit = 0;
  void build(const char* seconds, const char* active_if = nullptr) {
    declare("n");
    named(root(), ND_CALC, "init", "n := 0");
    quiz = named(root(), ND_INTERACTION, "quiz");
    limit = named(quiz, ND_MAP, "limit");
    ans_set_type(limit, ANS_TIME_LIMIT);
    nd_set_attr(limit, RO_BRANCH, 1);
    nd_set_attr(limit, RO_PERPETUAL, 0);
    ex_store_icon_expr(limit, RT_TIME_LIMIT, seconds, 0);
    if (active_if) ex_store_icon_expr(limit, RT_ACTIVE_IF, active_if, 0);
    nd_set_attr(limit, 0x1010780, 1);  // show time remaining
    named(limit, ND_CALC, "late", "n := n + 1");
  }
};

TEST_F(TimeLimitTest, ExpiredLimitRunsTheResponse) {
  build("1");
  start();
  idle(40);
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_TRUE(ex_object_exists(limit, EX_CLOCK_OBJECT));
  EXPECT_NE(countdown(limit).flags & EXCK_RESPONSE, 0);
  wait_ms(900);
  EXPECT_EQ(value("n"), "0");
  const int beeps = win::test::beep_count();
  wait_ms(200);
  idle();
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(win::test::beep_count(), beeps + 1);
}

TEST_F(TimeLimitTest, InactiveLimitAsksTheJudgeAndDoesNotRun) {
  build("1", "0");
  start();
  idle(40);
  ASSERT_EQ(ex_current_icon(), quiz);
  const int beeps = win::test::beep_count();
  wait_ms(1500);
  idle();
  EXPECT_EQ(value("n"), "0");
  EXPECT_EQ(win::test::beep_count(), beeps);
  EXPECT_FALSE(ex_task_exists(EXT_CLOCK, static_cast<int32_t>(limit), 0));
}

TEST_F(TimeLimitTest, HoldReleaseAndRestart) {
  build("2");
  start();
  idle(40);
  ASSERT_TRUE(ex_object_exists(limit, EX_CLOCK_OBJECT));
  wait_ms(500);
  ex_hold_countdowns(limit);
  wait_ms(3000, 100);
  EXPECT_EQ(value("n"), "0") << "a held countdown does not expire";
  EXPECT_NEAR(static_cast<double>(ex_time_remaining(limit)), 1500.0, 20.0);
  ex_release_countdowns(limit);
  wait_ms(1000);
  EXPECT_NEAR(static_cast<double>(ex_time_remaining(limit)), 500.0, 20.0);
  ex_restart_countdowns(limit, 2000, 0);
  EXPECT_EQ(ex_time_remaining(limit), 2000u);
  // Pausing the countdowns of the interaction's children stops this one.
  ex_pause_child_countdowns(quiz);
  wait_ms(1000, 100);
  EXPECT_EQ(ex_time_remaining(limit), 2000u);
  EXPECT_EQ(value("n"), "0");
  ex_restart_countdowns(limit, 2000, 0);
  wait_ms(2100);
  idle();
  EXPECT_EQ(value("n"), "1");
}

TEST_F(DecisionTest, RestartOnlyUnexpiredLeavesAnExpiredCountdown) {
  const IconId spin = named(root(), ND_WAIT, "spin");
  nd_set_attr(spin, 0x2000780, 1);
  const IconId w = nd_create_icon(1, ND_WAIT, "w", 0);
  start();
  idle(10);
  const int beeps = win::test::beep_count();
  ex_start_countdown(w, 300, 0, 0);
  wait_ms(400);
  ASSERT_NE(countdown(w).flags & EXCK_EXPIRED, 0);
  EXPECT_EQ(win::test::beep_count(), beeps) << "a hidden clock expires silently";
  ex_restart_countdowns(w, 2000, 1);
  EXPECT_EQ(ex_time_remaining(w), 0u) << "left expired";
  EXPECT_FALSE(ex_task_exists(EXT_CLOCK, static_cast<int32_t>(w), 0));
  ex_restart_countdowns(w, 2000, 0);
  EXPECT_EQ(ex_time_remaining(w), 2000u);
  EXPECT_EQ(countdown(w).flags & EXCK_EXPIRED, 0);
  EXPECT_TRUE(ex_task_exists(EXT_CLOCK, static_cast<int32_t>(w), 0)) << "its task is armed again";
}

// ---- Frameworks ----

struct FrameworkTest : DecisionTest {
  IconId frame = 0, entry = 0, page1 = 0, page2 = 0;
  void build(bool with_entry, int pages) {
    declare("n");
    entry = page1 = page2 = 0;
    frame = named(root(), ND_FRAMEWORK, "F");
    if (with_entry) entry = named(frame, ND_CALC, "entry", "n := n + 10", ND_LIST_ENTRY);
    if (pages >= 1) page1 = named(frame, ND_MAP, "page1");
    if (pages >= 2) page2 = named(frame, ND_MAP, "page2");
    if (page1) named(page1, ND_CALC, "p1", "n := n + 1");
    if (page2) named(page2, ND_CALC, "p2", "n := n + 2");
  }
  std::vector<std::string> entered() const {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
      if (line.rfind("enter ", 0) != 0) continue;
      const uint32_t n = static_cast<uint32_t>(std::stoul(line.substr(6)));
      const auto it = names.find(n);
      if (it != names.end()) out.push_back(it->second);
    }
    return out;
  }
};

TEST_F(FrameworkTest, EntryPaneThenFirstPageThenStop) {
  build(true, 2);
  start();
  idle();
  EXPECT_EQ(entered(), (Paths{"F", "entry", "page1", "p1"}));
  EXPECT_EQ(ex_kernel_state(), EXK_STOPPED);
  EXPECT_EQ(value("n"), "11");
  EXPECT_EQ(ex_rec_value(frame), static_cast<int32_t>(page1));
  EXPECT_EQ(ex_rec_count(frame), 1);
  EXPECT_EQ((ex_icon_word(page1) & EXW_COUNT_MASK) >> 16, 1u) << "times visited";
  EXPECT_EQ((ex_icon_word(page2) & EXW_COUNT_MASK) >> 16, 0u);
}

TEST_F(FrameworkTest, PanesAndPagesTable) {
  struct Case {
    const char* what;
    bool entry;
    int pages;
    Paths expected;
    const char* n;
  };
  const Case cases[] = {
      {"empty entry pane: first page at once", false, 2, {"F", "page1", "p1"}, "1"},
      {"no pages: stops after the entry pane", true, 0, {"F", "entry"}, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) again();
    build(c.entry, c.pages);
    start();
    idle();
    EXPECT_EQ(entered(), c.expected);
    EXPECT_EQ(value("n"), c.n);
    EXPECT_EQ(ex_kernel_state(), EXK_STOPPED);
  }
}

TEST_F(FrameworkTest, FrameworkWithoutPanesOrPagesIsDone) {
  build(false, 0);
  named(root(), ND_CALC, "after", "n := 3");
  start();
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(value("n"), "3");
}

TEST_F(FrameworkTest, PerpetualResponsesOfThePageAreTakenDown) {
  build(false, 2);
  const IconId menu = named(page1, ND_INTERACTION, "menu");
  const IconId spot = named(menu, ND_MAP, "spot");
  ans_set_type(spot, ANS_HOT_SPOT);
  nd_set_attr(spot, RO_PERPETUAL, 1);
  nd_set_attr(spot, RO_BRANCH, 3);
  NdRect area{10, 10, 50, 50};
  nd_set_response_rect(spot, &area);
  start();
  idle();
  ASSERT_EQ(ex_kernel_state(), EXK_STOPPED);
  ASSERT_TRUE(ex_is_perpetual_listed(spot));
  // Moving on to the next page (as navigation does) takes them down.
  ex_enter_child(frame, page2, 2);
  EXPECT_FALSE(ex_is_perpetual_listed(spot));
  EXPECT_EQ(ex_rec_value(frame), static_cast<int32_t>(page2));
  EXPECT_EQ(ex_rec_count(frame), 2);
  idle();
  EXPECT_EQ(value("n"), "3");
}

// ---- The inactivity time-out ----

struct TimeOutTest : DecisionTest {
  IconId spin = 0, target = 0;
  void build() {
    declare("n");
    named(root(), ND_CALC, "init", "n := 0");
    // A wait without end keeps the piece running; the target is outside it.
    spin = named(root(), ND_WAIT, "spin");
    nd_set_attr(spin, 0x2000780, 1);  // ends on a click only
    target = named(root(), ND_CALC, "target", "n := n + 1");
  }
  void type_key() {
    win::MSG msg{};
    msg.hwnd = stage;
    msg.message = win::WM_KEYDOWN;
    msg.wParam = 'A';
    main_dispatch_message(&msg);
  }
};

TEST_F(TimeOutTest, LimitInMilliseconds) {
  ex_set_time_out_limit(0.5);
  EXPECT_DOUBLE_EQ(ex_time_out_limit(), 0.5);
  ex_set_time_out_limit(-2);
  EXPECT_DOUBLE_EQ(ex_time_out_limit(), 0);
  ex_set_time_out_limit(1e12);
  EXPECT_DOUBLE_EQ(ex_time_out_limit(), 0x7FFFFFFF / 1000.0);
  ex_set_time_out_limit(0);
  EXPECT_EQ(ex_time_out_configured(), 0);
}

TEST_F(TimeOutTest, InputPostponesAndTheTimeOutFiresOnce) {
  build();
  start();
  idle(20);
  ASSERT_EQ(ex_current_icon(), spin);
  ex_set_time_out_target(target);
  ex_set_time_out_limit(2);
  EXPECT_EQ(ex_time_out_armed(), 1);
  EXPECT_DOUBLE_EQ(ex_time_out_remaining(), 2.0);
  // Keys typed every second keep it from firing.
  for (int i = 0; i < 4; ++i) {
    wait_ms(1000, 50);
    type_key();
  }
  EXPECT_EQ(value("n"), "0");
  EXPECT_EQ(ex_current_icon(), spin);
  EXPECT_NEAR(ex_time_out_remaining(), 2.0, 0.06);
  // Input stops: it fires after the limit.
  wait_ms(1900, 50);
  EXPECT_EQ(value("n"), "0");
  wait_ms(200, 50);
  idle();
  EXPECT_EQ(traced("time-out"), Paths{"target"});
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(ex_time_out_configured(), 0) << "it must be set again";
  EXPECT_FALSE(ex_task_exists(EXT_CLOCK, 1, 1));
  // Nothing fires again, whatever the input.
  type_key();
  wait_ms(5000, 100);
  EXPECT_EQ(traced("time-out").size(), 1u);
}

// A piece that tracks time-outs tells the tracking provider when one
// fires.
TEST_F(TimeOutTest, ATrackedPieceReportsTheTimeOut) {
  static std::vector<int> calls;
  calls.clear();
  cmi_set_test_provider([](ExprValue* out, int, int function, const ExprValue*) {
    ev_init_value(out);
    calls.push_back(function);
  });
  build();
  nd_set_attr(root(), 0x20B0640, 1);
  start();
  idle(20);
  ex_set_time_out_target(target);
  ex_set_time_out_limit(1);
  wait_ms(1200, 50);
  idle();
  cmi_set_test_provider(nullptr);
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(calls, std::vector<int>{43}) << "CMISetTimedOut";
}

// A time-out whose target is a perpetual response that returns: the
// response is called from the waiting interaction and the flow comes back
// to it, waiting as before; a jump would have left the interaction.
TEST_F(TimeOutTest, AReturningTargetIsCalledAndTheFlowComesBack) {
  declare("n");
  named(root(), ND_CALC, "init", "n := 0");
  const IconId menu = named(root(), ND_INTERACTION, "menu");
  const IconId go = named(menu, ND_MAP, "g");
  ans_set_type(go, ANS_KEYPRESS);
  nd_set_attr(go, RO_BRANCH, 1);
  const IconId help = named(menu, ND_MAP, "help");
  ans_set_type(help, ANS_HOT_SPOT);
  nd_set_attr(help, RO_PERPETUAL, 1);
  nd_set_attr(help, RO_BRANCH, 3);
  const NdRect far{500, 500, 510, 510};
  nd_set_response_rect(help, &far);
  named(help, ND_CALC, "remind", "n := n + 1");
  const IconId quiz = named(root(), ND_INTERACTION, "quiz");
  const IconId answer = named(quiz, ND_MAP, "z");
  ans_set_type(answer, ANS_KEYPRESS);
  start();
  idle(20);
  ASSERT_EQ(ex_current_icon(), menu);
  JudgeEvent key;
  key.kind = 6;
  key.key = 'g';
  uint32_t out[2] = {};
  ASSERT_TRUE(ex_judge(&key, out));
  ex_match_response(out[0], 1);
  idle(20);
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_EQ(ex_kernel_state(), EXK_WAIT);
  ex_set_time_out_target(help);
  ex_set_time_out_limit(1);
  wait_ms(1200, 50);
  idle();
  EXPECT_EQ(traced("time-out"), Paths{"help"});
  EXPECT_EQ(traced("call"), Paths{"help"});
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(ex_current_icon(), quiz);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
}

TEST_F(TimeOutTest, NotArmedWhilePaused) {
  build();
  start();
  idle(20);
  ex_set_running(0);
  ex_set_time_out_target(target);
  ex_set_time_out_limit(1);
  EXPECT_EQ(ex_time_out_armed(), 0);
  ex_time_out_after_message();
  EXPECT_EQ(ex_time_out_armed(), 0);
  ex_set_running(1);
  ex_time_out_after_message();
  EXPECT_EQ(ex_time_out_armed(), 1) << "armed after the next message once running";
}

// ---- Save and resume ----

TEST_F(DecisionTest, SaveAndResumeInADecisionWithARunningCountdown) {
  declare("n");
  const IconId d = decision(0, 2, 0);
  const IconId w1 = named(d, ND_WAIT, "w1");
  ex_store_icon_expr(w1, 1007, "2", 0);
  nd_set_attr(w1, 0x2000410, 1);
  named(d, ND_CALC, "c2", "n := n + 1");
  named(root(), ND_CALC, "after", "n := n + 100");
  start();
  idle(20);
  ASSERT_EQ(ex_current_icon(), w1);
  wait_ms(500);
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  idle(5);
  EXPECT_EQ(ex_current_icon(), w1) << "back in the first path";
  EXPECT_EQ(ex_rec_count(d), 1);
  ASSERT_TRUE(ex_object_exists(w1, EX_CLOCK_OBJECT)) << "the countdown came back";
  EXPECT_TRUE(ex_task_exists(EXT_CLOCK, static_cast<int32_t>(w1), 0));
  EXPECT_NEAR(static_cast<double>(ex_time_remaining(w1)), 1500.0, 50.0);
  wait_ms(1600);
  idle();
  EXPECT_TRUE(ex_kernel_ended());
  EXPECT_EQ(value("n"), "101") << "the second path ran, then the flow went on";
}

// ---- The fixture piece ----

// One piece with every kind of the module, run by idle steps under the
// hand-driven clock: the trace of paths, time limits, the time-out and the
// framework's panes and pages is kept in tests/engine/data.
TEST_F(TimeOutTest, FixturePieceKeepsItsTrace) {
  declare("n");
  named(root(), ND_CALC, "init", "n := 0");
  decision(0, 2);  // "D": sequential until all of a, b and c are used
  const IconId rnd = named(root(), ND_DECISION, "rnd");
  nd_set_attr(rnd, EXD_BRANCHING, 2);  // random, any path
  nd_set_attr(rnd, EXD_REPEAT, 3);
  ex_store_icon_expr(rnd, EXD_REPEAT_COUNT, "4", 0);
  for (const char* t : {"r1", "r2", "r3"}) named(rnd, ND_CALC, t, "n := n + 1");
  // Repeated until a click; each pass waits half a second.
  const IconId clicked = named(root(), ND_DECISION, "click");
  nd_set_attr(clicked, EXD_REPEAT, 4);
  for (const char* t : {"k1", "k2"}) {
    const IconId path = named(clicked, ND_MAP, t);
    const IconId w = named(path, ND_WAIT, "half");
    ex_store_icon_expr(w, 1007, "0.5", 0);
  }
  // Repeated until never, ended by its shown time limit of 1.5 seconds.
  const IconId timed = named(root(), ND_DECISION, "timed");
  nd_set_attr(timed, EXD_REPEAT, 5);
  ex_store_icon_expr(timed, EXD_UNTIL_TRUE, "0", 0);
  ex_store_icon_expr(timed, EXD_TIME_LIMIT, "1.5", 0);
  nd_set_attr(timed, EXD_SHOW_TIME, 1);
  const IconId tick = named(timed, ND_WAIT, "t1");
  ex_store_icon_expr(tick, 1007, "0.4", 0);
  // A wait icon with a shown countdown of one second.
  const IconId pause = named(root(), ND_WAIT, "pause");
  ex_store_icon_expr(pause, 1007, "1", 0);
  nd_set_attr(pause, 0x2000410, 1);
  // Waits for a key until the time-out jumps past it.
  const IconId quiz = named(root(), ND_INTERACTION, "quiz");
  const IconId key = named(quiz, ND_MAP, "z");
  ans_set_type(key, ANS_KEYPRESS);
  const IconId late = named(root(), ND_CALC, "late", "n := n + 1000");
  const IconId frame = named(root(), ND_FRAMEWORK, "F");
  named(frame, ND_CALC, "entry", "n := n + 10", ND_LIST_ENTRY);
  const IconId page1 = named(frame, ND_MAP, "page1");
  named(page1, ND_CALC, "p1", "n := n + 1");
  const IconId page2 = named(frame, ND_MAP, "page2");
  named(page2, ND_CALC, "p2", "n := n + 2");

  start();
  sf_random_seed(12345);
  for (int k = 0; k < 100 && ex_current_icon() != clicked; ++k) idle(1);
  ASSERT_EQ(ex_current_icon(), clicked);
  wait_ms(1200);
  ex_mouse_down(100, 100, 0);
  ex_mouse_up(100, 100);
  wait_ms(3500);  // the rest of the pass, the time limit, the countdown
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_EQ(ex_kernel_state(), EXK_WAIT);
  ex_set_time_out_target(late);
  ex_set_time_out_limit(2);
  for (int k = 0; k < 3; ++k) {
    wait_ms(1000, 50);
    type_key();
  }
  EXPECT_EQ(ex_current_icon(), quiz) << "keys keep the time-out from firing";
  wait_ms(2500, 50);
  idle();
  EXPECT_EQ(ex_kernel_state(), EXK_STOPPED) << "the framework shows its first page and stops";

  std::vector<std::string> lines;
  for (const std::string& line : trace) {
    for (const std::string kind : {"enter", "path", "timed out", "time-out"}) {
      if (line.rfind(kind + " ", 0) != 0) continue;
      const auto it = names.find(static_cast<uint32_t>(std::stoul(line.substr(kind.size() + 1))));
      if (it != names.end()) lines.push_back(kind + " " + it->second);
    }
  }
  lines.push_back("n=" + value("n"));
  EXPECT_EQ(lines, read_lines("decisions_fixture.trace"));
  (void)page2;
}

}  // namespace
