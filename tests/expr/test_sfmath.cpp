// The math system functions through the evaluator: their edge cases,
// conversions by signature letter, and the seeded random generator.
#include <cmath>
#include <set>
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr/sfmath.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

// Checks the math functions mostly through evaluated text, where "1:" marks an integer result and
// "2:" a real one, so the kind is tested along with the number. The exponential is compared as a
// raw double instead, and the random generator is also called directly. That generator keeps one
// state across calls, so a test that expects particular values seeds it first.
struct MathTest : ExprPieceTest {};

TEST_F(MathTest, EdgeCases) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; negative places round to tens
  // or hundreds. MOD takes the sign of the first operand. Separate arguments to Min are cut to
  // integers, so 2.5 and 1.7 give 1, while a list keeps its reals. Sum cuts each item before
  // adding: 1.9 and 2.9 give 1 + 2 = 3. Average cuts towards zero, so -1.5 becomes -1. SQRT works
  // on the magnitude, giving 3 for -9.
  const Case cases[] = {
      {"ABS(-3)", "1:3"},
      {"ABS(-3.5)", "2:3.5"},
      {"ABS(\"-4\")", "1:4"},
      {"Sign(0.0)", "1:0"},
      {"Sign(-2.5)", "1:-1"},
      {"INT(-2.7)", "1:-2"},
      {"INT(7)", "1:7"},
      {"SQRT(-9)", "2:3"},
      {"Round(2.5)", "2:3"},
      {"Round(-2.5)", "2:-3"},
      {"Round(0.5)", "2:1"},
      {"Round(-0.5)", "2:-1"},
      {"Round(1.25, 1)", "2:1.3"},
      {"Round(15, -1)", "2:20"},
      {"Round(1234, -2)", "2:1200"},
      {"Round(7)", "2:7"},
      // Factors or products past what a double holds leave x as it is.
      {"Round(123.456, 308)", "2:123.456"},
      {"Round(123.456, 400)", "2:123.456"},
      {"Round(-123.456, 400)", "2:-123.456"},
      {"Round(123.456, -400)", "2:0"},
      {"Round(0.1, 17)", "2:0.1"},
      {"MOD(7, -3)", "1:1"},
      {"MOD(-7, 3)", "1:-1"},
      {"MOD(7, 0)", "1:0"},
      {"MOD(7.5, 2)", "2:1.5"},
      {"Min(3, 5)", "1:3"},
      {"Max(3, 5)", "1:5"},
      {"Min([4, 2.5, 9])", "2:2.5"},
      {"Min(2.5, 1.7)", "1:1"},
      {"Max([#a: 3, #b: 8])", "1:8"},
      {"Min([])", "1:0"},
      {"Sum([1.9, 2.9])", "1:3"},
      {"Sum(1, 2, 3)", "1:6"},
      {"Average([])", "1:0"},
      {"Average(1, 2)", "1:1"},
      {"Average([-1, -2])", "1:-1"},
      {"Number(\"2.5\")", "2:2.5"},
      {"Number(\"12\")", "1:12"},
      {"Real(3)", "2:3"},
      {"Fraction(-2.75)", "2:-0.75"},
      {"EXP(0)", "2:1"},
      {"LN(1)", "2:0"},
      {"EXP10(2)", "2:100"},
      {"LOG10(1000)", "2:3"},
      {"COS(0) + SIN(0) + TAN(0) + ATAN(0)", "2:1"},
      {"ASIN(1) * 2 > 3.14 & < 3.15", "1:1"},
      {"ACOS(1)", "2:0"},
      {"LN(0) < -1000000", "1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
}

// EXP must be as exact as the run-time exp: the detour through 2^(x·log2 e)
// put it hundreds of units in the last place off for large x.
TEST_F(MathTest, ExpIsExactToTheLastPlace) {
  for (const int x : {-700, -20, 1, 10, 100, 500, 700}) {
    SCOPED_TRACE(x);
    win::HGLOBAL code = nullptr;
    int p = 0, l = 0;
    const std::string text = "EXP(" + std::to_string(x) + ")";
    // The text is compiled and run directly so that the double itself can be compared, without
    // passing through printed digits.
    ASSERT_EQ(ev_compile(kContext, text.c_str(), &code, nullptr, false, '.', ',', 0, &p, &l), 0);
    ExprValue v;
    ASSERT_EQ(ev_eval_code(kContext, code, &v, 1), 0);
    // The value doesn't depend on the compiled code, which can be released as soon as the
    // evaluation ends.
    mem_free(code);
    ASSERT_EQ(v.kind, VK_REAL);
    // Plain equality on purpose: a tolerance would hide an error of a few units in the last place.
    EXPECT_EQ(ev_real(&v), std::exp(static_cast<double>(x)));
    ev_free_value(&v);
  }
}

TEST_F(MathTest, RandomIsSeededAndStaysInItsRange) {
  // Seeding with the same number must restart the same sequence, which the second pair of draws
  // confirms.
  sf_random_seed(1);
  const int first = sf_random_next();
  const int second = sf_random_next();
  sf_random_seed(1);
  EXPECT_EQ(sf_random_next(), first);
  EXPECT_EQ(sf_random_next(), second);
  // The generator's first values from seed 1: bits 16-30 of the state.
  sf_random_seed(1);
  EXPECT_EQ(sf_random_next(), 41);
  EXPECT_EQ(sf_random_next(), 18467);
  std::set<std::string> seen;
  // With even draws, the chance that 400 of them miss a given face is (5/6)^400, about 2 in 10^32,
  // so the full set can be required.
  for (int i = 0; i < 400; ++i) seen.insert(result("Random(1, 6, 1)"));
  EXPECT_EQ(seen, (std::set<std::string>{"1:1", "1:2", "1:3", "1:4", "1:5", "1:6"}));
  seen.clear();
  // The bounds are given in reverse and must still work. A comparison without a left side takes
  // that of the comparison before it, so both tests apply to the same draw.
  for (int i = 0; i < 400; ++i) seen.insert(result("Random(10, 1, 1) >= 1 & <= 10"));
  EXPECT_EQ(seen, (std::set<std::string>{"1:1"}));
  for (int i = 0; i < 100; ++i) {
    // A step of 0 gives a real number between the bounds instead of an integer; the kind is
    // checked before the digits are parsed.
    const std::string r = result("Random(0, 1, 0)");
    ASSERT_EQ(r.substr(0, 2), "2:");
    const double d = std::stod(r.substr(2));
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 1.0);
  }
  // A negative step is accepted too, and the result stays between the bounds.
  EXPECT_EQ(result("Random(1, 2, -1) >= 1 & <= 2"), "1:1");
  EXPECT_EQ(result("Random(1, 10, 0.5) * 2 = INT(Random(1, 10, 0.5) * 2) | 1"), "1:1");
}

}  // namespace
