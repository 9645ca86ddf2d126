// Eval, EvalAssign and CallTarget, with the author's runner reached through
// the wizard stand-in in this process.
#include <gtest/gtest.h>

#include "engine/exkernel.h"
#include "target_test_util.h"
#include "win/user_testing.h"

namespace {

using expr_test::eval_message;
using expr_test::eval_status;

struct SfevalTest : expr_test::TargetTest {
  int x = 0;
  void SetUp() override {
    TargetTest::SetUp();
    x = declare("x");
    ASSERT_GT(x, 0);
    ASSERT_EQ(result("x := 1"), "1:1");
  }
};

TEST_F(SfevalTest, EvalRunsTextAndRefusesAssignmentWhereverItIsNested) {
  struct Case {
    const char* text;
    const char* result;
    int status;
    const char* x_after;
  } cases[] = {
      {R"(Eval("3+4"))", "1:7", 0, "1:1"},
      {R"(Eval("UpperCase(\"ab\") ^ x"))", "0:AB1", 0, "1:1"},
      {R"(Eval("x := 3"))", "0:", 12, "1:1"},
      {R"(EvalAssign("x := 3"))", "1:3", 0, "1:3"},
      // An EvalAssign inside an Eval runs under the Eval's refusal.
      {R"x(Eval("EvalAssign(\"x := 5\")"))x", "0:", 0, "1:1"},
      {R"x(EvalAssign("EvalAssign(\"x := 6\")"))x", "1:6", 0, "1:6"},
      // A text that does not compile runs none of itself.
      {R"(EvalAssign("x := 9 +"))", "0:", 14, "1:1"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(result("x := 1"), "1:1");
    EXPECT_EQ(result(c.text), c.result) << c.text;
    EXPECT_EQ(eval_status(), c.status) << c.text;
    EXPECT_EQ(result("x"), c.x_after) << c.text;
  }
}

TEST_F(SfevalTest, EvalTakesTheDecimalPointAndSeparatorItIsGiven) {
  EXPECT_EQ(result(R"(Eval("1,5 * 2", ","))"), "2:3");
  EXPECT_EQ(result(R"(Eval("[1,5; 2]", ","))"), result("[1.5, 2]"));
  EXPECT_EQ(result(R"(Eval("[1,5| 2]", ",", "|"))"), result("[1.5, 2]"));
  EXPECT_EQ(eval_status(), 0);
}

TEST_F(SfevalTest, ACompileErrorQuotesThePartOfTheTextThatFailed) {
  EXPECT_EQ(result(R"(Eval("1 + (2 * 3"))"), "0:");
  EXPECT_EQ(eval_status(), 8);
  EXPECT_EQ(result(R"(Eval("3 $ 4"))"), "0:");
  EXPECT_EQ(eval_status(), 4);
  EXPECT_NE(eval_message().find("'$'"), std::string::npos) << eval_message();
  EXPECT_EQ(result(R"x(Eval("NoSuchFunction(1)"))x"), "0:");
  EXPECT_EQ(eval_status(), 21);
  EXPECT_NE(eval_message().find("NoSuchFunction"), std::string::npos) << eval_message();
  // A successful Eval clears what the failed one reported.
  EXPECT_EQ(result(R"(Eval("2"))"), "1:2");
  EXPECT_EQ(eval_status(), 0);
  EXPECT_EQ(eval_message(), "");
}

TEST_F(SfevalTest, CallTargetChecksTheNameTheFlagAndTheArgumentCount) {
  struct Case {
    const char* text;
    int status;
    const char* in_message;
  } cases[] = {
      {R"(CallTarget("NoSuchFunction"))", 21, "NoSuchFunction"},
      {R"(CallTarget("Quit", 0))", 47, "Quit"},
      {R"(CallTarget("SetVariable"))", 29, ""},
      {R"(CallTarget("GetCalc", 1, 2))", 15, ""},
      // Not a wizard: no target, and no message box either.
      {R"(CallTarget("GetCalc", 7))", 48, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result(c.text), "0:") << c.text;
    EXPECT_EQ(eval_status(), c.status) << c.text;
    EXPECT_NE(eval_message().find(c.in_message), std::string::npos) << eval_message();
  }
  EXPECT_TRUE(win::test::message_boxes().empty());
}

TEST_F(SfevalTest, AWizardStartedByTheAuthorCallsTheTarget) {
  become_wizard();
  // The secret travels in the environment, never on the command line.
  const WizardLaunch& l = wiz_last_launch();
  const std::string secret = l.environment.substr(l.environment.find('=') + 1);
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(l.command_line.find(secret), std::string::npos);

  EXPECT_EQ(result(R"(CallTarget("SetVariable", 42, "x"))"), "1:0");
  EXPECT_EQ(eval_status(), 0);
  EXPECT_EQ(result("x"), "1:42");
  EXPECT_EQ(result(R"(CallTarget("GetVariable", "x"))"), "1:42");
  EXPECT_EQ(result(R"(CallTarget("GetVariable", "NoSuch"))"), "0:");
  EXPECT_EQ(eval_status(), 22);
  EXPECT_NE(eval_message().find("NoSuch"), std::string::npos) << eval_message();
}

TEST_F(SfevalTest, TheRunnerRefusesCallsWithoutThisRunsSecret) {
  become_wizard();
  const int set_variable = sysfunc_lookup("SetVariable");
  for (const char* secret : {"", "00000000000000000000000000000000", "not the secret"}) {
    ExprValue args[2] = {num(7), str("x")};
    TargetReply reply;
    tgt_serve_call(secret, set_variable, 2, args, &reply);
    EXPECT_EQ(reply.code, 47) << secret;
    tgt_free_reply(&reply);
  }
  EXPECT_EQ(result("x"), "1:1");
  // A wizard whose environment lost the secret is refused as well.
  win::SetEnvironmentVariableA(WIZ_SECRET_VARIABLE, nullptr);
  EXPECT_EQ(result(R"(CallTarget("SetVariable", 7, "x"))"), "0:");
  EXPECT_EQ(eval_status(), 47);
  EXPECT_EQ(result("x"), "1:1");
  // The secret of an earlier run stops working when a new run starts.
  const std::string old = wiz_last_launch().environment;
  become_wizard();
  win::SetEnvironmentVariableA(WIZ_SECRET_VARIABLE, old.substr(old.find('=') + 1).c_str());
  EXPECT_EQ(result(R"(CallTarget("SetVariable", 7, "x"))"), "0:");
  EXPECT_EQ(eval_status(), 47);
  tgt_end_run();
  become_wizard();
  tgt_end_run();
  EXPECT_EQ(result(R"(CallTarget("SetVariable", 7, "x"))"), "0:");
  EXPECT_EQ(eval_status(), 47);
}

TEST_F(SfevalTest, ATargetThatCannotBeReachedEndsTheWizard) {
  become_wizard();
  cur_piece_set_file(0);  // the author closed the piece
  EXPECT_EQ(result(R"(CallTarget("GetCalc", 7))"), "0:");
  EXPECT_EQ(eval_status(), 48);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text,
            "CallTarget cannot locate the target file. The wizard will quit.");
  // ... and the wizard piece is asked to quit.
  EXPECT_TRUE(ex_request_pending());
  ex_run_request();
}

}  // namespace
