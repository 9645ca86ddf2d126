// The 57 tracking functions through a recording provider: the provider
// function number, the arguments as the signature converts them, and the
// answer turned into a string or an integer.
#include <string>
#include <vector>

#include "expr/sfcmi.h"
#include "expr_piece_util.h"
#include "host/cmi.h"
#include "host/pending.h"

namespace {

using expr_test::ExprPieceTest;

// One call as the provider saw it. The kinds are kept beside the texts because the integer 75 and
// the string "75" have the same text.
struct Call {
  int function = 0;
  std::vector<int> kinds;
  std::vector<std::string> texts;
};
// The provider is a plain function with no object of its own, so what it records and what it
// answers pass through these two globals.
std::vector<Call> g_calls;
std::string g_answer;  // empty: the provider leaves the value empty

// Arguments are turned into text during the call, so nothing in the record points at the caller's
// values afterwards. With an empty g_answer the output is not written at all, which is how the
// tests get an empty answer.
void recording_provider(ExprValue* out, int argc, int function, const ExprValue* args) {
  Call c;
  c.function = function;
  for (int i = 0; i < argc; ++i) {
    c.kinds.push_back(args[i].kind);
    c.texts.push_back(ev_value_as_text(&args[i]));
  }
  g_calls.push_back(c);
  if (!g_answer.empty()) ev_set_string(out, g_answer.c_str());
}

// The globals outlive a test, so they are cleared before the provider is installed, and TearDown
// takes the provider out again.
struct TrackingTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    g_calls.clear();
    g_answer.clear();
    cmi_set_test_provider(recording_provider);
  }
  void TearDown() override {
    cmi_set_test_provider(nullptr);
    ExprPieceTest::TearDown();
  }
  // The call of a row with one argument per signature letter: each L gets
  // the text of its position, each S the integer, so the dispatch's
  // conversion shows in what the provider receives.
  static std::string call_of(const SfTemplate& t) {
    std::string call = std::string(t.name) + "(";
    // A null signature and "-" both stand for no arguments.
    const std::string sig = t.signature && std::string(t.signature) != "-" ? t.signature : "";
    for (size_t i = 0; i < sig.size(); ++i) {
      if (i) call += ", ";
      // The signature "LS" gives the arguments "70", 41: each is written in the other type than
      // the one its letter asks for.
      call += sig[i] == 'L' ? "\"" + std::to_string(70 + i) + "\"" : std::to_string(40 + i);
    }
    return call + ")";
  }
};

TEST_F(TrackingTest, EveryRowCallsItsProviderFunctionWithConvertedArguments) {
  for (int r = 0; r < SFCMI_ROW_COUNT; ++r) {
    const SfcmiRow& row = kSfcmiRows[r];
    const SfTemplate* t = sysfunc_template(row.number);
    ASSERT_NE(t, nullptr) << row.number;
    SCOPED_TRACE(t->name);
    EXPECT_FALSE(sysfunc_is_placeholder(row.number));
    EXPECT_EQ(row.string, t->result_kind == VK_STRING);
    EXPECT_EQ(row.provider, r + 1) << "provider numbers follow the table";
    // Clearing in every round lets the size check below prove that this row made exactly one call.
    g_calls.clear();
    // Integer rows answer three times their provider number, 45 for row 15, so an echoed function
    // number could not pass for the answer.
    g_answer = row.string ? "answer " + std::to_string(row.provider) : std::to_string(row.provider * 3);
    const std::string got = result(call_of(*t));
    EXPECT_EQ(got, row.string ? "0:" + g_answer : "1:" + g_answer);
    ASSERT_EQ(g_calls.size(), 1u);
    // This refers into g_calls, and the second call at the end of the loop appends to that vector
    // and may move it, so c must not be used after that call.
    const Call& c = g_calls[0];
    EXPECT_EQ(c.function, row.provider);
    const std::string sig = std::string(t->signature) != "-" ? t->signature : "";
    ASSERT_EQ(c.kinds.size(), sig.size());
    for (size_t i = 0; i < sig.size(); ++i) {
      if (sig[i] == 'L') {
        EXPECT_EQ(c.kinds[i], VK_INTEGER) << i;
        EXPECT_EQ(c.texts[i], std::to_string(70 + i));
      } else {
        EXPECT_EQ(c.kinds[i], VK_STRING) << i;
        EXPECT_EQ(c.texts[i], std::to_string(40 + i));
      }
    }
    g_answer.clear();
    EXPECT_EQ(result(call_of(*t)), row.string ? "0:" : "1:0") << "an empty answer";
  }
}

// The score is written as a string but arrives as an integer, and an answer that is not a number
// comes back as 0. The setter answers 0 here because g_answer is still empty.
TEST_F(TrackingTest, ScoresCrossAsIntegers) {
  EXPECT_EQ(result("CMISetScore(\"75\")"), "1:0");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].function, 15);
  EXPECT_EQ(g_calls[0].kinds, std::vector<int>{VK_INTEGER});
  EXPECT_EQ(g_calls[0].texts, std::vector<std::string>{"75"});
  g_answer = "75";
  EXPECT_EQ(result("CMIGetScore()"), "1:75");
  g_answer = "not a number";
  EXPECT_EQ(result("CMIGetScore()"), "1:0");
}

TEST_F(TrackingTest, WithoutAProviderTheAnswersAreEmpty) {
  cmi_set_test_provider(nullptr);
  EXPECT_EQ(result("CMIGetScore()"), "1:0");
  EXPECT_EQ(result("CMIGetUserName()"), "0:");
}

TEST_F(TrackingTest, TheParserCountsTheArguments) {
  // Ten arguments are refused while compiling, so the dispatch is never reached and the provider
  // records nothing.
  EXPECT_EQ(result("CMIAddInteractionEx(\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\")"),
            "compile error 29");
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
