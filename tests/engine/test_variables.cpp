// The variable access of a running piece: what an assignment that cannot be
// made leaves behind and tells the learner.
#include <gtest/gtest.h>

#include <string>

#include "engine/pending_vars.h"
#include "engine_test_util.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;

struct VariableTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    win::test::clear_message_boxes();
    start();
  }
  // With `starved`, the copy the assignment makes finds no memory.
  static int assign_text(int number, const char* text, bool starved = false) {
    ExprValue v;
    EXPECT_EQ(ev_set_string(&v, text), 1) << "a block of its own";
    if (starved) win::test::fail_next_allocations(1);
    const int r = ex_set_variable(0, number, expr_test::kContext, &v);
    ev_free_value(&v);
    return r;
  }
};

// With no memory for the copy the old value stands and the caller has the
// error; the learner hears of it once a run, and a new run tells again.
TEST_F(VariableTest, AFailedAssignmentKeepsTheOldValueAndIsReportedOncePerRun) {
  const int s = declare("s");
  const int n = declare("n");
  ASSERT_EQ(assign_text(s, "the first long text"), 0);
  ASSERT_EQ(assign_text(n, "another long text"), 0);
  for (int number : {s, n}) {
    EXPECT_EQ(assign_text(number, "a second long text", true), EV_ERR_MEMORY);
  }
  EXPECT_EQ(value("s"), "the first long text");
  EXPECT_EQ(value("n"), "another long text");
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "once per run";
  EXPECT_NE(win::test::message_boxes()[0].text.find("error 8"), std::string::npos);

  ASSERT_EQ(assign_text(s, "the third long text"), 0);
  EXPECT_EQ(value("s"), "the third long text");

  ex_stop();
  start();
  EXPECT_EQ(assign_text(s, "a fourth long text", true), EV_ERR_MEMORY);
  EXPECT_EQ(win::test::message_boxes().size(), 2u) << "told again in a new run";
}

}  // namespace
