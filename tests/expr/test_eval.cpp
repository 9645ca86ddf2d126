// The evaluator, interpreted and through its cached execution form: every
// operator across kinds, lists element by element, statements and loops,
// assignment and its refusal, the stack's limits, the user's break, and the
// cached form following its block and the variables.
#include <cmath>
#include <string>

#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evfast.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "expr_piece_util.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

// Every test runs interpreted and through the cached execution form.
struct EvalTest : ExprPieceTest, testing::WithParamInterface<bool> {
  int saved_form = EV_FAST_LOOPS;
  void SetUp() override {
    ExprPieceTest::SetUp();
    saved_form = ev_set_fast_form(GetParam() ? EV_FAST_ALWAYS : EV_FAST_OFF);
    for (const char* name : {"x", "y", "total", "list", "i", "s", "t", "u"}) declare(name);
    ev_set_calc_context(1);
  }
  void TearDown() override {
    ev_set_fast_form(saved_form);
    ev_set_calc_context(0);
    EXPECT_EQ(ev_stack_depth(), 0);
    ExprPieceTest::TearDown();
  }

  struct Run {
    int error = -99;
    ExprValue value{};
  };
  static Run run(const std::string& text, bool statements = false, bool allow_assignments = true) {
    Run r;
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    r.error = ev_compile(kContext, text.c_str(), &code, nullptr, statements, '.', ',', 0, &position, &length);
    if (r.error) return r;
    r.error = ev_eval_code(kContext, code, &r.value, allow_assignments);
    mem_free(code);
    return r;
  }
  // The result as "kind:text".
  static std::string result(const std::string& text, bool statements = false) {
    Run r = run(text, statements);
    if (r.error) return "error " + std::to_string(r.error);
    std::string out = std::to_string(r.value.kind) + ":" + text_of(r.value);
    ev_free_value(&r.value);
    return out;
  }
  static std::string variable(const char* name) { return result(name); }
};

TEST_P(EvalTest, OperatorsAcrossKinds) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"7 / 2", "2:3.5"},
      {"7 * 2", "1:14"},
      {"\"3\" + 4", "1:7"},
      {"\"abc\" + 1", "1:1"},
      {"\"2.5\" * 2", "2:5"},
      {"1 / 0", "2:#"},
      {"-1 / 0", "2:#"},
      {"65536 * 32768", "1:-2147483648"},  // integers wrap at 32 bits
      {"65536 * 65536", "1:0"},
      {"-2**2", "2:4"},
      {"2**3**2", "2:64"},
      {"2 ** 0.5 > 1.41 & < 1.42", "1:1"},
      {"\"10\" = 10", "1:1"},
      {"\"abc\" = 0", "1:1"},
      {"\"a\" = \"A\"", "1:0"},
      {"\"a\" < \"b\"", "1:1"},
      {"#a = \"#a\"", "1:1"},
      {"#a < #b", "1:1"},  // symbols order by their texts
      {"#ab > #a", "1:1"},
      {"#b = #B", "1:1"},  // one symbol whatever the case
      {"\"#b\" > #a", "1:1"},
      {"#a <> \"#a\"", "1:0"},
      {"1.5 > 1", "1:1"},
      {"3 <> 3", "1:0"},
      {"~0", "1:1"},
      {"~\"yes\"", "1:0"},
      {"-\"4\"", "1:-4"},
      {"\"ab\" ^ 1 ^ 2.5", "0:ab12.5"},
      {"1 & 0", "1:0"},
      {"0 | \"x\"", "0:x"},
      {"2 > 1 & < 5", "1:1"},
      {"9 > 1 & < 5", "1:0"},
      {"3 = 1 | = 3", "1:1"},
      {"Test(1 > 2, \"yes\", \"no\")", "0:no"},
      {"Test(0, 5)", "1:0"},
      {"[1, 2, 3] + 10", "7:[11, 12, 13]"},
      {"[1, 2, 3] + [1, 1]", "7:[2, 3, 3]"},
      {"10 - [1, 2]", "7:[9, 8]"},
      {"[[1, 2], 3] * 2", "7:[[2, 4], 6]"},
      {"-[#a: 1, #b: -2]", "8:[#a:-1, #b:2]"},
      {"[1, 2] ^ \"x\"", "7:[\"1x\", \"2x\"]"},
      {"[1, 2] = [1, 2]", "1:1"},
      {"[1, 2] < [1, 2, 3]", "1:1"},
      {"5 < [1]", "1:1"},
      {"[9] < [#a: 1]", "1:1"},
      {"\"text\"", "0:text"},
      {"", "0:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
  // The concatenation is cut at 30000 characters.
  ASSERT_EQ(run("s := \"" + std::string(20000, 'a') + "\"", true).error, 0);
  Run r = run("s ^ s");
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(text_of(r.value).size(), 30000u);
  ev_free_value(&r.value);
  ASSERT_EQ(run("s := s ^ \"" + std::string(9999, 'a') + "\"", true).error, 0);  // 29,999: not cut
  r = run("s ^ \"bc\"");
  EXPECT_EQ(text_of(r.value), std::string(29999, 'a') + "b");
  ev_free_value(&r.value);
  r = run("s ^ -12345");  // a number is cut as a text is
  EXPECT_EQ(text_of(r.value), std::string(29999, 'a') + "-");
  ev_free_value(&r.value);
  ASSERT_EQ(run("s := \"ab\"", true).error, 0);
  r = run("s ^ -2147483647 - 1 ^ 0");
  EXPECT_EQ(text_of(r.value), "ab-21474836480");
  ev_free_value(&r.value);
  r = run("-1 / 0");
  EXPECT_EQ(ev_real(&r.value), HUGE_VAL);
}

TEST_P(EvalTest, ScriptsAssignAndReadBack) {
  EXPECT_EQ(result("x := 5\r\ny = x * 2", true), "0:");  // a script yields the empty string
  EXPECT_EQ(variable("x"), "1:5");
  EXPECT_EQ(variable("y"), "1:10");
  EXPECT_EQ(result("x := y := 3"), "1:3");
  EXPECT_EQ(variable("x"), "1:3");
  EXPECT_EQ(result("total := 0\r\nrepeat with i := 1 to 10\r\n  total := total + i\r\nend repeat", true),
            "0:");
  EXPECT_EQ(variable("total"), "1:55");
  EXPECT_EQ(variable("i"), "1:11");
  // Texts grown in a loop keep every piece; each variable keeps its own.
  EXPECT_EQ(result("s := \"abcdefgh\"\r\nt := s\r\nrepeat with i := 1 to 3\r\n  s := s ^ i ^ \"-\"\r\nend "
                   "repeat\r\nu := s ^ s",
                   true),
            "0:");
  EXPECT_EQ(variable("s"), "0:abcdefgh1-2-3-");
  EXPECT_EQ(variable("t"), "0:abcdefgh");
  EXPECT_EQ(variable("u"), "0:abcdefgh1-2-3-abcdefgh1-2-3-");
  EXPECT_EQ(result("total := 0\r\nrepeat with i := 10 down to 1\r\n  if i = 3 then exit repeat\r\n  total := "
                   "total + i\r\nend repeat",
                   true),
            "0:");
  EXPECT_EQ(variable("total"), "1:49");
  EXPECT_EQ(result("s := \"\"\r\nrepeat with x in [\"a\", \"b\", \"c\"]\r\n  s := s ^ x\r\nend repeat", true),
            "0:");
  EXPECT_EQ(variable("s"), "0:abc");
  EXPECT_EQ(result("x := 0\r\nrepeat while x < 5\r\n  x := x + 2\r\nend repeat", true), "0:");
  EXPECT_EQ(variable("x"), "1:6");
  EXPECT_EQ(result("if x > 5 then\r\n  y := \"big\"\r\nelse\r\n  y := \"small\"\r\nend if", true), "0:");
  EXPECT_EQ(variable("y"), "0:big");
  EXPECT_EQ(result("x := 1\r\nexit\r\nx := 2", true), "0:");
  EXPECT_EQ(variable("x"), "1:1");
  // Lists in variables are shared and change in place.
  EXPECT_EQ(result("list := [1, 2, 3]\r\nlist[2] := 20\r\ny := list", true), "0:");
  EXPECT_EQ(variable("list"), "7:[1, 20, 3]");
  EXPECT_EQ(result("list[5] := 9", true), "0:");
  EXPECT_EQ(variable("list"), "7:[1, 20, 3, 0, 9]");
  EXPECT_EQ(result("list := [#a: 1]\r\nlist[#b] := 2\r\nlist[#a] := list[#a] + 10", true), "0:");
  EXPECT_EQ(variable("list"), "8:[#a:11, #b:2]");
  EXPECT_EQ(result("list := [[1, 2], [3]]\r\nlist[1][2] := 7", true), "0:");
  EXPECT_EQ(variable("list"), "7:[[1, 7], [3]]");
  // Elements read by position or property name; missing ones are empty.
  EXPECT_EQ(result("list[1][2] + list[2][1]"), "1:10");
  EXPECT_EQ(result("list[9]"), "0:");
  EXPECT_EQ(result("list[1][9]"), "0:");
  EXPECT_EQ(result("list := [#a: 1, #b: 2]\r\nx := list[#b]\r\ny := list[#c]", true), "0:");
  EXPECT_EQ(variable("x"), "1:2");
  EXPECT_EQ(variable("y"), "0:");
  // Names looked up again and again in one evaluation, and by their text.
  EXPECT_EQ(result("list := [#c: 3, #a: 1, #b: 2]\r\nx := 0\r\nrepeat with i := 1 to 3\r\n"
                   "  x := x * 1000 + list[#c] * 100 + list[#a] * 10 + list[#b]\r\n  list[#a] := i\r\n"
                   "end repeat\r\ny := list[\"#b\"]",
                   true),
            "0:");
  EXPECT_EQ(variable("x"), "1:312312322");
  EXPECT_EQ(variable("y"), "1:2");
  EXPECT_EQ(variable("list"), "8:[#c:3, #a:3, #b:2]");
  // More names than the evaluation keeps texts of: one is never taken for
  // another.
  EXPECT_EQ(result("list := [#s1: 1, #s2: 2, #s3: 3, #s4: 4, #s5: 5, #s6: 6, #s7: 7, #s8: 8]\r\n"
                   "x := list[#s8] + list[#s9]",
                   true),
            "0:");
  EXPECT_EQ(variable("x"), "1:8");
  EXPECT_EQ(result("list := [0, 0]\r\nrepeat with list[2] := 1 to 3\r\nend repeat", true), "0:");
  EXPECT_EQ(variable("list"), "7:[0, 4]");
  // System variables through their table.
  EXPECT_EQ(result("Precision := \"12\"\r\nx := Precision + 1", true), "0:");
  EXPECT_EQ(variable("x"), "1:13");
}

TEST_P(EvalTest, AssignmentWithoutPermissionIsRefused) {
  ASSERT_EQ(run("x := 1", true).error, 0);
  Run r = run("x := 2", false, false);
  EXPECT_EQ(r.error, EXPR_IMPROPER_ASSIGNMENT);
  EXPECT_EQ(variable("x"), "1:1");
  r = run("list := [1]", true);
  r = run("list[1] := 5", false, false);
  EXPECT_EQ(r.error, EXPR_IMPROPER_ASSIGNMENT);
  EXPECT_EQ(variable("list"), "7:[1]");
}

TEST_P(EvalTest, StackLimitsAndMalformedCode) {
  // 41 operands that all stay on the stack until the end.
  std::string deep;
  for (int i = 0; i < 41; ++i) deep += "1 + (";
  deep += "1";
  for (int i = 0; i < 41; ++i) deep += ")";
  // Parentheses nest only 15 deep in the source; lists of lists do not.
  std::string lists = "[";
  for (int i = 0; i < 41; ++i) lists += std::to_string(i) + ", [";
  lists += "]";
  for (int i = 0; i < 41; ++i) lists += "]";
  Run r = run(lists);
  EXPECT_EQ(r.error, EXPR_TOO_COMPLEX);
  EXPECT_TRUE(ev_is_empty(&r.value));
  // A block that is not sound is refused before it runs.
  const uint8_t junk[12] = {12, 0, 1, 0, 0, 0, 99, 0, 0, 0, 0, 0};
  ExprValue v;
  EXPECT_EQ(ev_eval_bytes(kContext, junk, sizeof junk, &v, 1), EV_BAD_OPERAND);
  // An unknown opcode inside a sound-looking block is an internal error.
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ASSERT_EQ(ev_compile(kContext, "1 + 2", &code, nullptr, 0, '.', ',', 0, &p, &l), 0);
  auto* b = static_cast<uint8_t*>(mem_deref(code));
  b[ev_code_begin(b)] = 4;  // op 4 is invalid
  EXPECT_EQ(ev_eval_code(kContext, code, &v, 1), EV_BAD_OPCODE);
  mem_free(code);
}

TEST_P(EvalTest, NestedEvaluationsShareTheStack) {
  EXPECT_EQ(ev_stack_depth(), 0);
  Run r = run("[1, [2, [3]]]");
  EXPECT_EQ(ev_stack_depth(), 0);
  EXPECT_EQ(text_of(r.value), "[1, [2, [3]]]");
  ev_free_value(&r.value);
}

TEST_P(EvalTest, CtrlBreakStopsALoop) {
  win::test::key_event(win::VK_CONTROL, true);
  win::test::key_event(win::VK_CANCEL, true);
  Run r = run("repeat while TRUE\r\n  x := 1\r\nend repeat", true);
  win::test::key_event(win::VK_CANCEL, false);
  win::test::key_event(win::VK_CONTROL, false);
  EXPECT_EQ(r.error, 0);  // a stop is no error
  EXPECT_TRUE(ev_is_empty(&r.value));
  EXPECT_EQ(variable("x"), "0:");  // stopped before the first round: still empty
  // A counting loop polls as well, after its first assignment of the count.
  win::test::key_event(win::VK_CONTROL, true);
  win::test::key_event(win::VK_CANCEL, true);
  r = run("repeat with i := 1 to 100000\r\n  x := i\r\nend repeat", true);
  win::test::key_event(win::VK_CANCEL, false);
  win::test::key_event(win::VK_CONTROL, false);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(variable("i"), "1:1");
  EXPECT_EQ(variable("x"), "0:");
}

// The two forms agree on loops and statements whose values take the fused
// steps and the ways around them (reals, texts and lists where integers
// were expected, bounds that change, variables not yet running).
TEST_P(EvalTest, CachedFormAgreesWithTheInterpreter) {
  if (!GetParam()) GTEST_SKIP() << "runs both forms itself";
  const char* scripts[] = {
      "total := 0\r\nrepeat with i := 1 to 100\r\n  total := total + i * 2 - 1\r\nend repeat",
      "total := 0\r\nrepeat with i := 1.5 to 4\r\n  total := total + i\r\nend repeat",
      "total := 0\r\nrepeat with i := 10 down to \"3\"\r\n  total := total * 2 + i\r\nend repeat",
      "x := 5\r\ntotal := 0\r\nrepeat with i := 1 to x\r\n  x := x - 1\r\n  total := total + i\r\nend repeat",
      "repeat with i := 1 to 3\r\n  i := i ^ \"\"\r\nend repeat\r\nx := i",
      "s := \"\"\r\nrepeat with i := 1 to 300\r\n  s := s ^ \"abc\"\r\nend repeat\r\nx := Length(s)",
      "s := \"a text of some length\"\r\nrepeat with i := 1 to 5\r\n  s := s ^ \"-\"\r\n  t := s\r\nend "
      "repeat",
      "s := 7\r\nrepeat with i := 1 to 3\r\n  s := s ^ \"x\"\r\nend repeat",
      // Numbers put on a text, up to and past the length a text is cut at,
      // and values other than whole numbers in their place.
      "s := \"\"\r\nrepeat with i := 1 to 7000\r\n  s := s ^ i ^ \",\"\r\nend repeat",
      "s := \"a\"\r\nx := 1.5\r\nrepeat with i := 1 to 4\r\n  s := s ^ x ^ \";\"\r\n  x := x * -2\r\n"
      "  if i = 2 then x := [i]\r\nend repeat",
      "list := []\r\nrepeat with i := 1 to 50\r\n  list[i] := i * i\r\nend repeat\r\ntotal := 0\r\n"
      "repeat with i := 1 to 60\r\n  total := total + list[i]\r\nend repeat",
      "list := [#a: 1, #b: 2]\r\nrepeat with i := 1 to 20\r\n  list[#a] := list[#a] + list[#b]\r\n  list[#b] "
      ":= i\r\nend "
      "repeat",
      "list := [#b: 1, #a: 2]\r\nx := list[#a] + list[\"#b\"] + list[#c]\r\nlist[#c] := 3",
      // Properties that move while a loop reads and stores them.
      "list := [#a: 1, #b: 2, #c: 3, #d: 4]\r\nx := 0\r\nrepeat with i := 1 to 3\r\n  x := x * 10 + "
      "list[#d]\r\n"
      "  DeleteAtIndex(list, 1)\r\n  list[#e] := i\r\n  list[#d] := list[#d] + 1\r\nend repeat",
      "list := [#d: 4, #c: 3, #b: 2]\r\nx := 0\r\nrepeat with i := 1 to 3\r\n  x := x * 10 + list[#c]\r\n"
      "  SortByProperty(list)\r\n  AddProperty(list, #a, i)\r\n  list[#c] := list[#c] + 1\r\nend repeat",
      "list := \"text\"\r\nlist[2] := 5\r\nx := list[1]",
      "x := [1, 2]\r\nrepeat with i := 1 to 3\r\n  x := x + i\r\nend repeat",
      "repeat with i := 1 to 5\r\n  x := ABS(i - 3) & i > 1 | 0\r\nend repeat",
      "u := u + 1\r\ny := u * 2",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::string seen[2];
    for (int form = 0; form < 2; ++form) {
      ev_set_fast_form(form == 1 ? EV_FAST_ALWAYS : EV_FAST_OFF);
      ex_forget_running_values();
      // Twice: the second run of the cached form comes from the cache.
      for (int round = 0; round < 2; ++round) {
        seen[form] += result(script, true) + ";";
        for (const char* name : {"x", "y", "total", "list", "i", "s", "t", "u"})
          seen[form] += variable(name) + ",";
      }
    }
    EXPECT_EQ(seen[0], seen[1]);
  }
}

// A cached form follows its block and the variables: bytes changed in
// place, running values forgotten, variables deleted and made again.
TEST_P(EvalTest, CachedFormsFollowTheirBlocksAndVariables) {
  win::HGLOBAL code = nullptr;
  int p = 0, l = 0;
  ASSERT_EQ(ev_compile(kContext, "x := x + 3", &code, nullptr, 1, '.', ',', 0, &p, &l), 0);
  ExprValue v;
  ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
  ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
  EXPECT_EQ(variable("x"), "1:6");
  // The same block, its constant changed in place.
  auto* b = static_cast<uint8_t*>(mem_deref(code));
  bool changed = false;
  for (uint32_t at = ev_code_begin(b); at + 4 <= ev_code_end(b); at += 4) {
    if (b[at] == OP_PUSH_SMALL && b[at + 2] == 3) b[at + 2] = 10, changed = true;
  }
  ASSERT_TRUE(changed);
  ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
  EXPECT_EQ(variable("x"), "1:16");
  // The running values go: the block reads the stored value (none: 0).
  ex_forget_running_values();
  ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
  EXPECT_EQ(variable("x"), "1:10");
  // The variable deleted and made again under its number.
  const int number = ut_lookup_name(nd_make_id(1, 0), "x");
  ut_delete_variable(kContext, nd_make_id(1, 0), number);
  ex_forget_running_values();
  ASSERT_EQ(declare("x"), number);
  ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
  ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
  EXPECT_EQ(variable("x"), "1:20");
  mem_free(code);
}

// Code that a list's change notice runs may replace the very list being
// changed; the element store keeps the list alive until it is done.
TEST_P(EvalTest, AListReplacedByItsOwnNoticeStaysAliveWhileItChanges) {
  static win::HGLOBAL replace = nullptr;
  static int notices = 0;
  int p = 0, l = 0;
  ASSERT_EQ(ev_compile(kContext, "list := 0", &replace, nullptr, 1, '.', ',', 0, &p, &l), 0);
  notices = 0;
  list_set_variable_notice([](int32_t, int16_t) {
    ++notices;
    ExprValue v;
    ev_eval_code(kContext, replace, &v, 1);
    ev_free_value(&v);
  });
  EXPECT_EQ(
      result("list := [1, 2]\r\nrepeat with i := 1 to 3\r\n  list[i] := i\r\nend repeat\r\nx := list", true),
      "0:");
  list_set_variable_notice(nullptr);
  mem_free(replace);
  EXPECT_GE(notices, 1);
  EXPECT_EQ(variable("list"), "1:0");
  EXPECT_EQ(variable("x"), "1:0");
}

INSTANTIATE_TEST_SUITE_P(BothForms, EvalTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "Cached" : "Interpreted";
});

}  // namespace
