// The time base and elapsed-time timers on the driven tick count.
#include <gtest/gtest.h>

#include "frame/clk.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace {

class ClkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::set_tick(10000);
    clk_init();
  }
  void TearDown() override {
    clk_shutdown();
    win::test::use_real_clock();
  }
};

TEST_F(ClkTest, TheTimeBaseFollowsTheTickCount) {
  EXPECT_EQ(clk_get_millis(), 10000u);
  win::test::advance_tick(25);
  EXPECT_EQ(clk_get_millis(), 10025u);
}

TEST_F(ClkTest, PausingFreezesAndResumingContinues) {
  ElapsedTimer t{};
  EXPECT_EQ(clk_timer_op(&t, CLK_START), 10000u);
  win::test::advance_tick(1500);
  EXPECT_EQ(clk_elapsed(&t), 1500u);
  EXPECT_EQ(clk_timer_op(&t, CLK_PAUSE), 1500u);  // running to stopped: the frozen value
  win::test::advance_tick(5000);
  EXPECT_EQ(clk_elapsed(&t), 1500u);
  EXPECT_EQ(clk_timer_op(&t, CLK_PAUSE), 1u);               // no change: 1 while stopped
  EXPECT_EQ(clk_timer_op(&t, CLK_RESUME), 16500u - 1500u);  // the new start
  win::test::advance_tick(100);
  EXPECT_EQ(clk_elapsed(&t), 1600u);
  EXPECT_EQ(clk_timer_op(&t, CLK_RESUME), 0u);  // no change: 0 while running
}

TEST_F(ClkTest, HoldsAndPauseStackUp) {
  ElapsedTimer t{};
  clk_timer_op(&t, CLK_START);
  win::test::advance_tick(200);
  clk_timer_op(&t, CLK_HOLD1);
  clk_timer_op(&t, CLK_HOLD2);
  clk_timer_op(&t, CLK_PAUSE);
  win::test::advance_tick(300);
  EXPECT_EQ(clk_timer_op(&t, CLK_RELEASE1), 1u);
  EXPECT_EQ(clk_timer_op(&t, CLK_RESUME), 1u);
  EXPECT_EQ(clk_elapsed(&t), 200u);
  clk_timer_op(&t, CLK_RELEASE2);  // the last one: running again
  win::test::advance_tick(50);
  EXPECT_EQ(clk_elapsed(&t), 250u);
  EXPECT_EQ(clk_timer_op(&t, 99), 0u);  // unknown operations change nothing
  EXPECT_EQ(clk_timer_op(&t, CLK_START), 10550u);
  EXPECT_EQ(clk_elapsed(&t), 0u);
}

TEST_F(ClkTest, SetElapsedRatioAndCycles) {
  ElapsedTimer t{};
  clk_timer_op(&t, CLK_START);
  EXPECT_EQ(clk_set_elapsed(&t, 400), 10000u - 400u);
  EXPECT_EQ(clk_elapsed(&t), 400u);
  clk_timer_op(&t, CLK_PAUSE);
  EXPECT_EQ(clk_set_elapsed(&t, 250), 0u);
  EXPECT_EQ(clk_elapsed(&t), 250u);
  EXPECT_EQ(clk_elapsed_ratio(&t, 1000), 0x4000);
  EXPECT_EQ(clk_elapsed_ratio(&t, 0), 0x10000);

  int16_t pos = -1;
  EXPECT_EQ(clk_cycles(&t, 100, 1000, 0, &pos), 0);
  EXPECT_EQ(pos, 500);  // half way through the third period
  EXPECT_EQ(clk_cycles(&t, 100, 1000, 3, &pos), 0);
  EXPECT_EQ(clk_cycles(&t, 100, 1000, 2, &pos), 1);  // two whole periods reached
  EXPECT_EQ(clk_cycles(&t, 0, 1000, 1, &pos), 1);    // period 0: one period
  // Long runs: many periods are taken off in steps before the division.
  clk_set_elapsed(&t, 3000000);
  EXPECT_EQ(clk_cycles(&t, 7, 700, 428572, &pos), 0);
  EXPECT_EQ(pos, 299);  // 3 of 7 through the period, scaled by 700 and truncated
  EXPECT_EQ(clk_cycles(&t, 7, 700, 428571, &pos), 1);
}

}  // namespace
