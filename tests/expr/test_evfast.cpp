// The evaluator's cached execution form where what it resolved ahead
// changes under it: variables renamed, deleted and their numbers reused,
// another block at the same address, another piece running the same code,
// nested evaluations that assign what the outer code holds, lists shared by
// two names, system variables, and the stack's limit around fused steps.
#include <string>
#include <vector>

#include "engine/pending_vars.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evfast.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "expr_piece_util.h"
#include "frame/mem32_w.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

const char* const kNames[] = {"x", "y", "total", "list", "i", "n", "s", "t"};

struct CachedCodeTest : ExprPieceTest {
  int saved_form = EV_FAST_LOOPS;
  void SetUp() override {
    ExprPieceTest::SetUp();
    saved_form = ev_set_fast_form(EV_FAST_ALWAYS);
    for (const char* name : kNames) declare(name);
    ev_set_calc_context(1);
  }
  void TearDown() override {
    ev_set_fast_form(saved_form);
    ev_set_calc_context(0);
    EXPECT_EQ(ev_stack_depth(), 0);
    ExprPieceTest::TearDown();
  }
  static win::HGLOBAL compile(const std::string& text, bool statements = true) {
    win::HGLOBAL code = nullptr;
    int p = 0, l = 0;
    EXPECT_EQ(ev_compile(kContext, text.c_str(), &code, nullptr, statements, '.', ',', 0, &p, &l), 0) << text;
    return code;
  }
  // Runs the block: "error N kind:text".
  static std::string run(win::HGLOBAL code, IconId context = kContext) {
    ExprValue v;
    const int e = ev_eval_code(context, code, &v, 1);
    std::string out = "error " + std::to_string(e) + " " + std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return out;
  }
  static std::string value_of(IconId context, int number) {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(context, number, 0, &v);
    std::string out = std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return out;
  }
  // Every variable of the piece and the status of the last Eval.
  static std::string variables() {
    std::string out;
    for (const char* name : kNames) out += value_of(kContext, ut_lookup_name(nd_make_id(1, 0), name)) + ",";
    return out + value_of(kContext, sysvar_lookup("EvalStatus"));
  }
  // Runs each script interpreted and through the cached form, twice each
  // (the second time from the cache), from no running values; the results
  // and the variables after every run must agree.
  static std::string expect_same_under_both(const std::vector<std::string>& scripts) {
    std::string all;
    for (const std::string& script : scripts) {
      SCOPED_TRACE(script);
      std::string seen[2];
      win::HGLOBAL code = compile(script);
      if (!code) continue;
      for (int form = 0; form < 2; ++form) {
        ev_set_fast_form(form == 1 ? EV_FAST_ALWAYS : EV_FAST_OFF);
        ex_forget_running_values();
        for (int round = 0; round < 2; ++round) {
          const std::string result = run(code);
          seen[form] += result + " | " + variables() + "\n";
        }
      }
      ev_set_fast_form(EV_FAST_ALWAYS);
      mem_free(code);
      EXPECT_EQ(seen[0], seen[1]);
      all += seen[1];
    }
    return all;
  }
};

// The forms' own runs, parameterised: every expectation holds for both.
struct CachedCodeBothTest : CachedCodeTest, testing::WithParamInterface<bool> {
  void SetUp() override {
    CachedCodeTest::SetUp();
    ev_set_fast_form(GetParam() ? EV_FAST_ALWAYS : EV_FAST_OFF);
  }
};

// References name variables by number: a rename changes no number, and a
// new variable that takes a deleted one's number is what the code reaches.
TEST_P(CachedCodeBothTest, VariablesRenamedOrTheirNumbersReusedBetweenRuns) {
  win::HGLOBAL code = compile("x := x + 1\r\ny := x * 10");
  EXPECT_EQ(run(code), "error 0 0:");
  EXPECT_EQ(run(code), "error 0 0:");
  const int number = ut_lookup_name(nd_make_id(1, 0), "x");
  ASSERT_EQ(ut_rename_variable(kContext, nd_make_id(1, 0), number, "renamed"), 0);
  EXPECT_EQ(run(code), "error 0 0:");
  EXPECT_EQ(value_of(kContext, ut_lookup_name(nd_make_id(1, 0), "renamed")), "1:3");
  EXPECT_EQ(value_of(kContext, ut_lookup_name(nd_make_id(1, 0), "y")), "1:30");
  // Deleted while its running value is kept, and made again as another
  // variable under the same number.
  ut_delete_variable(kContext, nd_make_id(1, 0), number);
  ASSERT_EQ(ut_set_variable_name(nd_make_id(1, 0), number, "%", 1), 0);  // the name freed
  ASSERT_EQ(declare("fresh"), number);
  ExprValue before;
  ev_init_value(&before);
  ex_get_variable(kContext, number, 0, &before);
  ev_convert_value(&before, VK_INTEGER);
  const int32_t start = ev_integer(&before);
  ev_free_value(&before);
  EXPECT_EQ(run(code), "error 0 0:");
  EXPECT_EQ(value_of(kContext, number), "1:" + std::to_string(start + 1));
  EXPECT_EQ(value_of(kContext, ut_lookup_name(nd_make_id(1, 0), "y")),
            "1:" + std::to_string(10 * (start + 1)));
  mem_free(code);
}

// Other code at the same address, of the same or another size, and the
// first code back again.
TEST_P(CachedCodeBothTest, AnotherBlockAtTheSameAddress) {
  auto bytes = [](const char* text) {
    win::HGLOBAL code = compile(text);
    const auto* b = static_cast<const uint8_t*>(mem_deref(code));
    std::vector<uint8_t> out(b, b + mem_get_size(code));
    mem_free(code);
    return out;
  };
  const std::vector<uint8_t> add = bytes("x := x + 1"), times = bytes("x := x * 10 - 1"),
                             loop = bytes("repeat with i := 1 to 3\r\n  x := x ^ \"a\"\r\nend repeat");
  std::vector<uint8_t> at(1024);
  auto run_at = [&](const std::vector<uint8_t>& code) {
    ASSERT_LE(code.size(), at.size());
    std::copy(code.begin(), code.end(), at.begin());
    ExprValue v;
    EXPECT_EQ(ev_eval_bytes(kContext, at.data(), static_cast<uint32_t>(code.size()), &v, 1), 0);
    ev_free_value(&v);
  };
  run_at(add);
  run_at(add);
  run_at(times);
  run_at(add);
  EXPECT_EQ(result("x"), "1:20");
  run_at(loop);
  EXPECT_EQ(result("x"), "0:20aaa");
  run_at(bytes("x := 1"));
  run_at(add);
  EXPECT_EQ(result("x"), "1:2");
}

// Straight code is interpreted, and remembered as checked: bytes damaged in
// place after a run are refused on the next, and run again once mended.
TEST_F(CachedCodeTest, StraightCodeDamagedInPlaceIsCheckedAgain) {
  ev_set_fast_form(EV_FAST_LOOPS);
  win::HGLOBAL code = compile("x := 41 + 1");
  std::vector<uint8_t> at(static_cast<const uint8_t*>(mem_deref(code)),
                          static_cast<const uint8_t*>(mem_deref(code)) + mem_get_size(code));
  mem_free(code);
  const uint32_t size = static_cast<uint32_t>(at.size()), first = ev_code_begin(at.data());
  auto run_at = [&] {
    ExprValue v;
    const int e = ev_eval_bytes(kContext, at.data(), size, &v, 1);
    ev_free_value(&v);
    return e;
  };
  EXPECT_EQ(run_at(), 0);
  EXPECT_EQ(run_at(), 0);
  const uint8_t op[2] = {at[first], at[first + 1]};
  at[first] = 0xFF;
  at[first + 1] = 0x7F;  // no such instruction
  EXPECT_EQ(run_at(), EV_BAD_OPERAND);
  at[first] = op[0];
  at[first + 1] = op[1];
  EXPECT_EQ(run_at(), 0);
  EXPECT_EQ(result("x"), "1:42");
}

// The same block run in two pieces alternately: each piece's variable of
// that number, never the other's.
TEST_P(CachedCodeBothTest, AnotherPieceRunsTheSameCode) {
  ASSERT_EQ(create(2, "other.q5"), 0);
  const IconId other = nd_create_icon(2, ND_CALC, "Calc", 7);
  ASSERT_NE(other, 0u);
  const int number = ut_lookup_name(nd_make_id(1, 0), "x");
  int made = 0;
  for (const char* name : kNames) {
    made = ut_create_variable(nd_make_id(2, 0), name, nullptr, nullptr);
    if (std::string(name) == "x") break;
  }
  ASSERT_EQ(made, number) << "the pieces number their variables alike";
  win::HGLOBAL code = compile("x := x + 1\r\nrepeat with i := 1 to 3\r\n  x := x * 2\r\nend repeat");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(run(code, kContext), "error 0 0:");
    EXPECT_EQ(run(code, other), "error 0 0:");
    EXPECT_EQ(run(code, kContext), "error 0 0:");
  }
  // 0 -> 8 -> 72 -> 584 -> ... in the first piece (four runs), two in the other.
  EXPECT_EQ(value_of(kContext, number), "1:4680");
  EXPECT_EQ(value_of(other, number), "1:72");
  mem_free(code);
}

INSTANTIATE_TEST_SUITE_P(BothForms, CachedCodeBothTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Cached" : "Interpreted";
                         });

// Code that a list's change notice runs (the one way code nests inside an
// evaluation while Eval and user functions are placeholders), or the
// engine forgetting the running values or renaming a variable meanwhile.
win::HGLOBAL g_nested = nullptr;
enum class Meanwhile { run_code, forget_values, rename } g_meanwhile = Meanwhile::run_code;
int g_nesting = 0;
int g_too_complex = 0;  // nested runs that met the stack's limit
int g_notices = 0;
void on_list_change(int32_t, int16_t) {
  if (g_nesting) return;  // code of its own that changes a list
  ++g_nesting;
  ++g_notices;
  if (g_meanwhile == Meanwhile::run_code && g_nested) {
    ExprValue v;
    if (ev_eval_code(kContext, g_nested, &v, 1) == EXPR_TOO_COMPLEX) ++g_too_complex;
    ev_free_value(&v);
  } else if (g_meanwhile == Meanwhile::forget_values) {
    ex_forget_running_values();
  } else if (g_meanwhile == Meanwhile::rename) {
    const int number = ut_lookup_name(nd_make_id(1, 0), "x");
    ut_rename_variable(kContext, nd_make_id(1, 0), number, "x2");
    ut_rename_variable(kContext, nd_make_id(1, 0), number, "x");
  }
  --g_nesting;
}

// Each element store of the outer code runs the nested code, which
// assigns what the outer code holds resolved: its loop counter, its bound,
// a text it appends to, the list it stores into, a list shared by two
// names; and the running values forgotten or a variable renamed there.
TEST_F(CachedCodeTest, NestedCodeChangesWhatTheOuterCodeResolved) {
  struct Case {
    const char* outer;
    const char* nested;
    Meanwhile meanwhile;
  };
  const char* const loop =
      "list := [0]\r\nrepeat with i := 1 to 5\r\n  x := x + 1\r\n  list[1] := i\r\n  y := x * 2\r\nend "
      "repeat";
  const Case cases[] = {
      {"list := [0]\r\nx := 1\r\nrepeat with i := 1 to 5\r\n  x := x + 1\r\n  list[1] := i\r\n  y := "
       "x\r\nend repeat",
       "x := x * 2", Meanwhile::run_code},
      {"list := [0]\r\ntotal := 0\r\nrepeat with i := 1 to 10\r\n  total := total + i\r\n  list[1] := "
       "i\r\nend "
       "repeat",
       "i := i + 3", Meanwhile::run_code},
      {"list := [0]\r\nn := 9\r\ntotal := 0\r\nrepeat with i := 1 to n\r\n  total := total + i\r\n  list[1] "
       ":= "
       "i\r\nend repeat",
       "n := n - 2", Meanwhile::run_code},
      {"list := [0]\r\ns := \"start\"\r\nrepeat with i := 1 to 4\r\n  s := s ^ \"ab\"\r\n  list[1] := i\r\n  "
       "t := "
       "s\r\nend repeat",
       "s := 7", Meanwhile::run_code},
      {"list := [0]\r\ns := \"start text\"\r\nrepeat with i := 1 to 4\r\n  s := s ^ \"ab\"\r\n  list[1] := "
       "i\r\n  s "
       ":= s ^ \"-\"\r\nend repeat",
       "s := s ^ \"nested text\"", Meanwhile::run_code},
      {"list := [1, 2, 3]\r\nrepeat with i := 1 to 3\r\n  list[i] := i * 5\r\n  x := list[i]\r\n  y := "
       "list[1]\r\nend repeat",
       "list := [9, 8, 7, 6]", Meanwhile::run_code},
      {"list := [#a: 1]\r\nrepeat with i := 1 to 3\r\n  list[#a] := list[#a] + i\r\n  x := list[#a]\r\nend "
       "repeat",
       "list := [#a: 10]", Meanwhile::run_code},
      {"list := [1, 2, 3]\r\nt := list\r\nrepeat with i := 1 to 3\r\n  list[i] := i * 10\r\n  x := t[i]\r\n  "
       "y := "
       "list[i]\r\nend repeat",
       "t := [4, 5, 6]", Meanwhile::run_code},
      {"list := [1, 2, 3]\r\nt := list\r\nrepeat with i := 1 to 3\r\n  t[i] := i * 10\r\n  x := "
       "list[i]\r\nend "
       "repeat",
       "list := 0", Meanwhile::run_code},
      {"list := [0]\r\nx := 1\r\nTotalCorrect := 0\r\nrepeat with i := 1 to 3\r\n  TotalCorrect := "
       "TotalCorrect + "
       "i\r\n  list[1] := i\r\n  x := TotalCorrect\r\nend repeat",
       "TotalCorrect := TotalCorrect * 10", Meanwhile::run_code},
      {"list := [0]\r\nx := 1\r\nt := \"text of some length\"\r\nrepeat with i := 1 to 4\r\n  x := x + 1\r\n "
       " t := "
       "t ^ \"ab\"\r\n  list[1] := i\r\n  y := x\r\nend repeat",
       nullptr, Meanwhile::forget_values},
      {loop, nullptr, Meanwhile::rename},
  };
  list_set_variable_notice(on_list_change);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outer) + " / " + (c.nested ? c.nested : "-"));
    g_nested = c.nested && *c.nested ? compile(c.nested) : nullptr;
    g_meanwhile = c.meanwhile;
    expect_same_under_both({c.outer});
    if (g_nested) mem_free(g_nested);
    g_nested = nullptr;
  }
  list_set_variable_notice(nullptr);
}

// The fused steps at the stack's limit: code nested in a change of a list
// deep inside a calculation of many arguments starts high on the shared
// stack, and each fused step runs where the interpreter still has room and
// gives way exactly where it runs out.
TEST_F(CachedCodeTest, FusedStepsAtTheStackLimit) {
  // Calls of Max with `args` arguments, three deep, around `inner`.
  auto deep = [](int args, const std::string& inner) {
    std::string open, close;
    for (int level = 0; level < 3; ++level) {
      open += "Max(";
      for (int k = 1; k < args; ++k) open += std::to_string(k) + ", ";
      close += ")";
    }
    return open + inner + close;
  };
  const std::string outer =
      "list := [0]\r\nx := 3\r\ni := 2\r\ns := \"some text\"\r\nrepeat with n := 1 to 2\r\n  y := " +
      deep(4, "ListCount(AddLinear(list, n))") + "\r\nend repeat";
  list_set_variable_notice(on_list_change);
  g_meanwhile = Meanwhile::run_code;
  g_too_complex = 0;
  g_notices = 0;
  int cases = 0;
  for (const char* inner : {"x * 2", "i - 1", "list[1]", "t[#a]", "list[i]", "ABS(x)"}) {
    for (int args = 1; args <= 10; ++args) {
      const std::string nested =
          "t := [#a: 1]\r\ny := " + deep(args, inner) + "\r\ns := s ^ \"ab\"\r\nx := x + 1";
      SCOPED_TRACE(nested);
      g_nested = compile(nested);
      ++cases;
      expect_same_under_both({outer});
      mem_free(g_nested);
      g_nested = nullptr;
    }
  }
  list_set_variable_notice(nullptr);
  EXPECT_EQ(g_notices, cases * 2 * 2 * 2);  // two forms, two runs, two rounds
  EXPECT_GT(g_too_complex, 0) << "no nested code met the limit";
  EXPECT_LT(g_too_complex, g_notices / 2) << "most nested code met the limit";
}

// Counting loops nested `depth` deep keep one cell each on the stack, so
// the statements inside start that high: each fused form must run exactly
// where the interpreter has room and give way where it runs out.
TEST_F(CachedCodeTest, FusedAssignmentsDeepInNestedLoops) {
  for (const char* inner : {"x := ABS(y) + 1", "x := x + y", "x := x * 2 + 1", "x := y - ABS(x)"}) {
    for (int depth = 34; depth <= 39; ++depth) {
      std::string script = "x := 1\r\ny := 5\r\n", close;
      for (int k = 0; k < depth; ++k) {
        script += "repeat with i := 1 to 1\r\n";
        close += "end repeat\r\n";
      }
      SCOPED_TRACE(depth);
      expect_same_under_both({script + inner + "\r\n" + close});
    }
  }
}

}  // namespace
