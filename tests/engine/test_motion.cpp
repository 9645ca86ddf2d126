// Motion arithmetic: the motion icon's settings, the beyond-range rules,
// durations by time and rate (bounded and safe from non-numbers), timed
// steps under the hand-driven clock, rescaling, and the step tempo read
// from GlobalTempo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/exmotion.h"
#include "engine_test_util.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

constexpr int32_t Q = EXM_ONE / 4;

TEST(MotionSettings, DecodesTheTypeByteAndCountsThreeAsPerpetual) {
  // type 2, concurrency 1, Loop; timing Rate
  ExMotionSettings s = exm_settings(0x25, 0x80);
  EXPECT_EQ(s.type, EXM_PATH_TO_POINT);
  EXPECT_EQ(s.concurrency, EXM_CONCURRENT);
  EXPECT_EQ(s.beyond, EXM_LOOP);
  EXPECT_EQ(s.rate, 1);
  s = exm_settings(0x4E, 0x7F);
  EXPECT_EQ(s.type, EXM_DIRECT_TO_GRID);
  EXPECT_EQ(s.concurrency, EXM_PERPETUAL);
  EXPECT_EQ(s.beyond, EXM_GO_PAST_ENDS);
  EXPECT_EQ(s.rate, 0);
}

TEST(MotionRange, RulesAtAndBeyondTheEnds) {
  struct Case {
    double value, base, end;
    int rule;
    int32_t want;
  } cases[] = {
      {125, 0, 100, EXM_LOOP, Q},  // 1.25 of the range: a quarter
      {125, 0, 100, EXM_STOP_AT_ENDS, EXM_ONE},
      {125, 0, 100, EXM_GO_PAST_ENDS, 5 * Q},  // keeps going past the end
      {-25, 0, 100, EXM_LOOP, 3 * Q},          // negative wraps forwards
      {-25, 0, 100, EXM_STOP_AT_ENDS, 0},
      {-25, 0, 100, EXM_GO_PAST_ENDS, -Q},
      {50, 100, 0, EXM_STOP_AT_ENDS, 2 * Q},  // a falling axis
      {7, 3, 3, EXM_STOP_AT_ENDS, EXM_ONE},   // base equals end: the end
      {1e12, 0, 1, EXM_GO_PAST_ENDS, 0x7FFFFFFF},
      {-1e12, 0, 1, EXM_GO_PAST_ENDS, std::numeric_limits<int32_t>::min()},
      {std::nan(""), 0, 1, EXM_GO_PAST_ENDS, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exm_range_fraction(c.value, c.base, c.end, c.rule), c.want)
        << c.value << " in " << c.base << ".." << c.end << " rule " << c.rule;
}

TEST(MotionDuration, TimeAndRateClampedToThirtyOneBits) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int rate;
    int32_t start, end, length;
    uint32_t want;
  } cases[] = {
      {1, 1, 0, EXM_ONE, 144, 2000},  // 1 s/inch over 144 pixels
      {1, 1, EXM_ONE, 0, 144, 2000},  // backwards is as far
      {0.5, 1, Q, 3 * Q, 288, 1000},  // half the path of 288 pixels
      {2, 1, Q, Q, 144, 0},           // start equals end
      {1.5, 0, 0, 0, 0, 1500},
      {0, 0, 0, EXM_ONE, 10, 0},
      {-3, 0, 0, EXM_ONE, 10, 0},     // a negative time counts as 0
      {3e6, 0, 0, 0, 0, EXM_MAX_MS},  // past 31 bits
      {1e9, 1, 0, EXM_ONE, 30000, EXM_MAX_MS},
      {inf, 0, 0, 0, 0, EXM_MAX_MS},
      {std::nan(""), 0, 0, 0, 0, 0},
      {std::nan(""), 1, 0, EXM_ONE, 144, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exm_duration(c.value, c.rate, c.start, c.end, c.length), c.want)
        << c.value << (c.rate ? " s/in" : " s");
}

struct MotionTiming : ::testing::Test {
  void SetUp() override { win::test::set_tick(5000); }
  void TearDown() override { win::test::use_real_clock(); }
};

TEST_F(MotionTiming, StepsFromStartToEndAndIsDoneOnlyAtTheEnd) {
  ExMotionTiming t{};
  exm_start_timing(&t, 2000, Q, 3 * Q, 0);
  bool done = true;
  EXPECT_EQ(exm_step(&t, &done), Q);
  EXPECT_FALSE(done);
  win::test::advance_tick(1000);
  EXPECT_EQ(exm_step(&t, &done), 2 * Q);
  EXPECT_FALSE(done);
  win::test::advance_tick(999);
  EXPECT_LT(exm_step(&t, &done), 3 * Q);
  EXPECT_FALSE(done);
  win::test::advance_tick(1);
  EXPECT_EQ(exm_step(&t, &done), 3 * Q);  // exactly the end fraction
  EXPECT_TRUE(done);
  EXPECT_EQ(t.current, 3 * Q);
}

TEST_F(MotionTiming, ZeroDurationEndsAtOnceAndRepeatStartsOverFromZero) {
  ExMotionTiming t{};
  bool done = false;
  exm_start_timing(&t, 0, 0, EXM_ONE, 0);
  EXPECT_EQ(exm_step(&t, &done), EXM_ONE);
  EXPECT_TRUE(done);

  exm_start_timing(&t, 1000, Q, EXM_ONE, 1);
  win::test::advance_tick(1200);
  EXPECT_EQ(exm_step(&t, &done), EXM_ONE);  // the end is shown once
  EXPECT_FALSE(done);
  EXPECT_EQ(t.start, 0);
  win::test::advance_tick(500);  // the timer restarted at the end
  EXPECT_EQ(exm_step(&t, &done), 2 * Q);
  EXPECT_FALSE(done);
}

TEST_F(MotionTiming, LongDurationsDoNotWrapTheFraction) {
  // Elapsed << 16 overflows 32 bits after about 65 seconds.
  ExMotionTiming t{};
  exm_start_timing(&t, 400000, 0, EXM_ONE, 0);
  win::test::advance_tick(100000);
  bool done = true;
  EXPECT_EQ(exm_step(&t, &done), Q);
  EXPECT_FALSE(done);
  exm_start_timing(&t, EXM_MAX_MS, -EXM_ONE * 20000, EXM_ONE * 20000, 0);
  win::test::advance_tick(EXM_MAX_MS / 2);
  // Halfway through a 40000-path span: near the middle, within the 16.16
  // step of the time fraction.
  EXPECT_NEAR(exm_step(&t, &done), 0, EXM_ONE);
}

TEST_F(MotionTiming, ANewTimeGoesOnFromTheFractionCovered) {
  ExMotionTiming t{};
  exm_start_timing(&t, 1000, 0, EXM_ONE, 0);
  win::test::advance_tick(500);
  bool done = false;
  EXPECT_EQ(exm_step(&t, &done), 2 * Q);
  exm_rescale(&t, 4000);  // half of 4 seconds already covered
  EXPECT_EQ(exm_step(&t, &done), 2 * Q);
  win::test::advance_tick(1000);
  EXPECT_EQ(exm_step(&t, &done), 3 * Q);
  win::test::advance_tick(1000);
  EXPECT_EQ(exm_step(&t, &done), EXM_ONE);
  EXPECT_TRUE(done);
}

TEST_F(MotionTiming, TempoPeriodsAndSteps) {
  exm_set_tempo(4);
  EXPECT_EQ(exm_tempo_on(), 1);
  EXPECT_EQ(exm_tempo_period(), 250u);
  EXPECT_TRUE(exm_tempo_due(100));  // the first pass after reading steps
  EXPECT_FALSE(exm_tempo_due(349));
  EXPECT_TRUE(exm_tempo_due(350));
  exm_set_tempo(1e-12);  // a period too long for 32 bits
  EXPECT_EQ(exm_tempo_period(), 0xFFFFFFFFu);
  for (double off : {0.0, -2.0, std::nan("")}) {
    exm_set_tempo(off);
    EXPECT_EQ(exm_tempo_on(), 0) << off;
    EXPECT_FALSE(exm_tempo_due(1000));
  }
}

TEST_F(EngineTest, AssigningGlobalTempoReadsTheStepPeriod) {
  ExprValue v;
  ev_set_real(20, &v);
  sysvar_set(0, SV_GLOBAL_TEMPO, 0, &v);
  EXPECT_EQ(exm_tempo_on(), 1);
  EXPECT_EQ(exm_tempo_period(), 50u);
  ev_set_integer(0, &v);
  sysvar_set(0, SV_GLOBAL_TEMPO, 0, &v);
  EXPECT_EQ(exm_tempo_on(), 0);
}

}  // namespace
