// A tracked interaction left by the learner reaches the tracking provider
// as one interaction record, and the weight's text by its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "expr/evparse.h"
#include "host/cmi.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/node.h"

namespace {

using engine_test::EngineTest;

// One entry for each interaction record, holding its arguments as text in call order.
std::vector<std::vector<std::string>> g_calls;

// Sets the result to an empty value before anything else, so calls other than CMIAddInteraction
// still return a valid answer. They are not recorded, which lets the test demand exactly one
// entry.
void provider(ExprValue* out, int argc, int function, const ExprValue* args) {
  ev_init_value(out);
  if (std::string(cmi_function_name(function)) != "CMIAddInteraction") return;
  std::vector<std::string> texts;
  for (int k = 0; k < argc; ++k) texts.push_back(ev_value_as_text(&args[k]));
  g_calls.push_back(texts);
}

struct CmiTrackTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
    cmi_set_test_provider(provider);
  }
  void TearDown() override {
    cmi_set_test_provider(nullptr);
    EngineTest::TearDown();
  }
  // The order of calls matters, because the record names responses by position. Status 1 marks a
  // response as correct and 2 as wrong.
  static IconId response(IconId interaction, const char* title, int status) {
    const IconId r = add(interaction, ND_MAP, title);
    ans_set_type(r, ANS_EVENT);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, 1);  // exits the interaction
    nd_set_attr(r, RO_STATUS, status);
    return r;
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  }
};

TEST_F(CmiTrackTest, ALeftInteractionIsReportedWithItsResponsesResultAndWeight) {
  const IconId quiz = add(root(), ND_INTERACTION, "capital of France");
  nd_set_attr(quiz, 0x2080001, 1);                   // tracked
  nd_set_attr(quiz, nd_attr_key(2, 9, 4, 0xF0), 0);  // choice: positions
  ASSERT_EQ(ex_store_icon_expr(quiz, 1053, "\"geo-1\"", 0), 0);
  // A real result, so the record's weight must read 2.5; whole-number division would give 2.
  ASSERT_EQ(ex_store_icon_expr(quiz, 1054, "5 / 2", 0), 0);
  response(quiz, "Lyon", 2);
  const IconId paris = response(quiz, "Paris", 1);
  response(quiz, "Nice", 2);
  response(quiz, "Paris again", 1);
  // Gives the flow an icon to go on to once the quiz is left.
  add(root(), ND_INTERACTION, "after");
  start();
  // Ticks one at a time so as to stop as soon as the quiz is current, then a few more to let it
  // settle. The assertion after them confirms that it has not been left before the match is made.
  for (int i = 0; i < 400 && ex_current_icon() != quiz; ++i) ticks(1);
  ticks(3);
  ASSERT_EQ(ex_current_icon(), quiz);
  ex_match_response(paris, 1);
  ticks(40);
  ASSERT_EQ(g_calls.size(), 1u) << "one record when the interaction is left";
  const std::vector<std::string>& a = g_calls[0];
  // Fatal, because the checks below index up to a[9].
  ASSERT_EQ(a.size(), 10u);
  // Date and time depend on when the test runs, so only their shape is checked.
  EXPECT_TRUE(std::regex_match(a[0], std::regex(R"(\d\d/\d\d/\d\d)"))) << a[0];
  EXPECT_TRUE(std::regex_match(a[1], std::regex(R"(\d\d:\d\d:\d\d)"))) << a[1];
  EXPECT_EQ(a[2], "capital of France") << "the title when there is no id expression";
  EXPECT_EQ(a[3], "geo-1");
  EXPECT_EQ(a[4], "C");
  // Lyon, Paris, Nice and Paris again take positions 1 to 4, and those with status 1 are 2 and 4.
  // The learner matched Paris, hence 2 in the next field.
  EXPECT_EQ(a[5], "2,4") << "the positions of the correct responses";
  EXPECT_EQ(a[6], "2") << "the learner's response";
  EXPECT_EQ(a[7], "C");
  EXPECT_EQ(a[8], "2.5");
  EXPECT_EQ(a[9], "00:00:00");
}

// The kind of the value decides the form, not its amount: integer 3 gives "3" while real 3.0 gives
// "3.0". A null pointer stands for no weight.
TEST(CmiWeight, IntegersStayWholeRealsKeepOneDecimalNoneIsZero) {
  ExprValue v;
  ev_set_integer(3, &v);
  EXPECT_EQ(cmi_weight_text(&v), "3");
  ev_set_real(2.5, &v);
  EXPECT_EQ(cmi_weight_text(&v), "2.5");
  ev_set_real(3.0, &v);
  EXPECT_EQ(cmi_weight_text(&v), "3.0");
  EXPECT_EQ(cmi_weight_text(nullptr), "0");
}

// A provider with a learner's records: every call is logged by name with
// its arguments as text.
std::vector<std::string> g_log;

// The call is logged before it is answered, so unanswered functions are counted too. Those without
// a case below return the empty value, which the tests read as empty text or 0.
void learner(ExprValue* out, int argc, int function, const ExprValue* args) {
  ev_init_value(out);
  const std::string name = cmi_function_name(function);
  std::string line = name;
  for (int k = 0; k < argc; ++k) line += " " + ev_value_as_text(&args[k]);
  g_log.push_back(line);
  // Calls without arguments have no args[0] to read, so the index falls back to 0.
  const int32_t i = argc ? ev_integer(&args[0]) : 0;
  if (name == "CMIGetScore") ev_set_integer(80, out);
  if (name == "CMIIsPassed") ev_set_integer(5, out);  // any true value reads 1
  if (name == "CMIGetUserName") ev_set_string(out, "Ada");
  if (name == "CMIGetMasteryScore") ev_set_string(out, "75");  // a text converted
  if (name == "CMIGetAttempt") ev_set_integer(2, out);
  // Attempt 2 scores 20, so a score shows which attempt was asked about. Attempt 2 also gets a
  // 300-character status, to test the limit on its length.
  if (name == "CMIGetAttemptScore") ev_set_integer(10 * i, out);
  if (name == "CMIGetAttemptStatus")
    ev_set_string(out, i == 2 ? std::string(300, 's').c_str() : "incomplete");
  if (name == "CMIIsAttemptPassed") ev_set_integer(i == 2, out);
  if (name == "CMIGetObjCount") ev_set_integer(1, out);
  if (name == "CMIGetObjID") ev_set_string(out, "geo-1");
}

struct CmiVariablesTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    declare("v");
    g_log.clear();
    cmi_set_test_provider(learner);
  }
  void TearDown() override {
    // Ends the run while the provider is still installed, dropping the lists kept for it so that
    // the next test asks for them afresh.
    cmi_end_run(0);
    cmi_set_test_provider(nullptr);
    EngineTest::TearDown();
  }
  // The value of an expression assigned in a calculation, as text.
  std::string read(const std::string& expression) {
    // The tracking variables belong to calculations.
    const int was = ev_set_calc_context(1);
    // Runs as a calculation under the context set above. The former context is put back before the
    // check, so a failing expression does not leave it changed for later reads.
    const std::string r = result("v := " + expression, true);
    ev_set_calc_context(was);
    EXPECT_EQ(r.find("error"), std::string::npos) << expression << ": " << r;
    return value("v");
  }
  // Compares whole lines, arguments included: "CMIGetAttemptScore 2" does not count the call for
  // attempt 1.
  static int asked(const std::string& line) {
    return static_cast<int>(std::count(g_log.begin(), g_log.end(), line));
  }
};

TEST_F(CmiVariablesTest, TrackingVariablesReadTheProvider) {
  EXPECT_EQ(read("CMIScore"), "80");
  EXPECT_EQ(read("CMIPassed"), "1");
  EXPECT_EQ(read("CMIFailed"), "0");
  EXPECT_EQ(read("CMIUserName"), "Ada");
  EXPECT_EQ(read("CMIMasteryScore"), "75");
  EXPECT_EQ(read("CMIStatus"), "") << "no answer reads the empty text";
  EXPECT_EQ(asked("CMIGetScore"), 1);
}

// The lists are asked of the provider once a run; each read is a list of
// its own, and the end of the run forgets them.
TEST_F(CmiVariablesTest, AttemptsAndObjectivesAreAskedOnceARun) {
  EXPECT_EQ(read("ListCount(CMIAttempts)"), "2");
  EXPECT_EQ(read("CMIAttempts[2][#Score]"), "20");
  EXPECT_EQ(read("CMIAttempts[1][#Status]"), "incomplete");
  // The provider's status of 300 characters is cut to 199.
  EXPECT_EQ(read("CharCount(CMIAttempts[2][#Status])"), "199");
  EXPECT_EQ(read("CMIAttempts[2][#Passed]"), "1");
  EXPECT_EQ(read("CMIAttempts[1][#Passed]"), "0");
  // Deletes an entry from the list held in v, then reads the variable again. If both were the same
  // list the count would be 1.
  EXPECT_EQ(read("CMIAttempts\r\nDeleteAtIndex(v, 1)\r\nv := ListCount(CMIAttempts)"), "2")
      << "a read's list is its own";
  // All the reads above were served by a single request to the provider.
  EXPECT_EQ(asked("CMIGetAttempt"), 1);
  EXPECT_EQ(asked("CMIGetAttemptScore 2"), 1);
  EXPECT_EQ(read("CMIObjectives[1][#ID]"), "geo-1");
  EXPECT_EQ(read("CMIObjectives[1][#Started]"), "0");
  cmi_end_run(0);
  EXPECT_EQ(read("ListCount(CMIAttempts)"), "2");
  EXPECT_EQ(asked("CMIGetAttempt"), 2) << "asked again after the end of the run";
}

// The piece's tracking options decide what the end of a run reports.
TEST_F(CmiVariablesTest, TheEndOfARunReportsWhatThePieceAsks) {
  cmi_end_run(root());
  EXPECT_TRUE(g_log.empty()) << "no option set";
  nd_set_attr(root(), 0x20A0001, 1);
  nd_set_attr(root(), 0x20B0520, 1);
  cmi_end_run(root());
  EXPECT_EQ(g_log, (std::vector<std::string>{"CMISetScore 0", "CMISetLoggedOut"}));
  g_log.clear();
  // Turns the first two options off again, so the single entry expected below can come only from
  // the third.
  nd_set_attr(root(), 0x20A0001, 0);
  nd_set_attr(root(), 0x20B0520, 0);
  nd_set_attr(root(), 0x20B0780, 1);
  cmi_end_run(root());
  ASSERT_EQ(g_log.size(), 1u);
  // rfind with position 0 tests for a prefix; the time that follows varies and is left unchecked.
  EXPECT_EQ(g_log[0].rfind("CMISetTime ", 0), 0u) << g_log[0];
}

}  // namespace
