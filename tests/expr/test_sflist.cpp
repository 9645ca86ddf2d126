// The list, rectangle and point system functions through the evaluator:
// lists changed in place through variables, sorting in parallel, copies,
// conversions with List, and the rectangle arithmetic.
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr/sysvar.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

// Evaluates list, rectangle and point functions as text and compares the printed results. The
// number before the colon is the kind: 4 symbol, 5 rectangle, 6 point, 7 linear list, 8 property
// list. Functions that change a list work on the one held by the variable, so the tests assign it,
// call the function and read the variable back; set-up must declare those names first. Passing
// true to result() runs statements, which give an empty string, instead of a single expression.
struct ListFunctionTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    for (const char* name : {"A", "B", "L", "P", "R", "x"}) declare(name);
    ev_set_calc_context(1);
  }
  void TearDown() override {
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
};

// Wrong input is told apart from an empty answer: counting or searching something that isn't a
// list gives -1, a value not found gives 0, and reading past the end gives an empty string.
TEST_F(ListFunctionTest, ReadingAndMaking) {
  struct Case {
    const char* text;
    const char* result;
  };
  // FindValue's third argument is where the search starts, so from position 2 the next 3 is at 3.
  // List takes a decimal mark and a separator, which turns "1,5; 2" into 1.5 and 2. Rect keeps
  // four numbers as given but orders the corners of two points. PointInRect counts the edges as
  // inside. Intersect takes the larger left and top and the smaller right and bottom, so
  // rectangles that don't meet give an inverted one: 10, 10, 5, 5.
  const Case cases[] = {
      {"ListCount(5)", "1:-1"},
      {"ListCount([])", "1:0"},
      {"ListCount([#a: 1, #b: 2])", "1:2"},
      {"FindValue([3, 4, 3], 3, 2)", "1:3"},
      {"FindValue([3], 9)", "1:0"},
      {"FindValue(5, 5)", "1:-1"},
      {"FindProperty([#a: 1, #B: 2], #b)", "1:2"},
      {"PropertyAtIndex([#a: 1, #b: 2], 2)", "4:#b"},
      {"PropertyAtIndex([1], 1)", "0:"},
      {"ValueAtIndex([#a: 1, #b: 2], 2)", "1:2"},
      {"ValueAtIndex([7, 8], 3)", "0:"},
      {"TypeOf(3)", "4:#integer"},
      {"TypeOf(\"x\")", "4:#string"},
      {"TypeOf(Rect(0, 0, 1, 1))", "4:#rect"},
      {"TypeOf([:])", "4:#propList"},
      {"List(5)", "7:[5]"},
      {"List(\"[1,2]\")", "7:[1, 2]"},
      {"List(\"[1,5; 2]\", \",\", \";\")", "7:[1.5, 2]"},
      {"List([1])", "7:[1]"},
      {"Array(0, 2, 3)", "7:[[0, 0, 0], [0, 0, 0]]"},
      {"Array(0, 0)", "7:[]"},
      {"Array(1, -1)", "0:"},
      {"CopyList([1, [2, [3]], #a])", "7:[1, [2, [3]], #a]"},
      {"CopyList(5)", "0:"},
      {"Rect(10, 20, 5, 8)", "5:rect(10, 20, 5, 8)"},
      {"Rect(Point(10, 20), Point(5, 8))", "5:rect(5, 8, 10, 20)"},
      {"Rect(1, 2)", "0:"},
      {"Point(3, 4)", "6:point(3, 4)"},
      {"PointInRect(Rect(0, 0, 10, 10), Point(10, 10))", "1:1"},
      {"PointInRect(Rect(0, 0, 10, 10), Point(11, 5))", "1:0"},
      {"Intersect(Rect(0, 0, 5, 5), Rect(10, 10, 20, 20))", "5:rect(10, 10, 5, 5)"},
      {"UnionRect(Rect(0, 0, 5, 5), Rect(10, 10, 20, 20))", "5:rect(0, 0, 20, 20)"},
      {"OffsetRect(5, 1, 1)", "1:-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
}

TEST_F(ListFunctionTest, ChangesReachTheListInTheVariable) {
  // Position 5 in a list of two fills places 3 and 4 with zeros before the value goes in.
  EXPECT_EQ(result("L := [1, 2]\r\nx := AddLinear(L, 5, 5)", true), "0:");
  EXPECT_EQ(result("L"), "7:[1, 2, 0, 0, 5]");
  // Positions start at 1, so 0 is refused with 8004 and the list stays as it was.
  EXPECT_EQ(result("AddLinear(L, 9, 0)"), "1:8004");
  EXPECT_EQ(result("L"), "7:[1, 2, 0, 0, 5]");
  EXPECT_EQ(result("AddLinear(L, L)"), "1:-1");  // it would contain itself
  // A property list isn't padded: position 99 just puts the new entry at the end.
  EXPECT_EQ(result("P := [#a: 1, #b: 2]\r\nx := AddProperty(P, #c, 3, 99)", true), "0:");
  EXPECT_EQ(result("P"), "8:[#a:1, #b:2, #c:3]");
  // Property names match without regard to case, so #B removes #b.
  EXPECT_EQ(result("DeleteAtProperty(P, #B)"), "1:0");
  EXPECT_EQ(result("DeleteAtProperty(P, #zz)"), "1:-1");
  EXPECT_EQ(result("DeleteAtIndex(P, 9)"), "1:8004");
  // The value comes before the index, so 7 is stored at position 1.
  EXPECT_EQ(result("SetAtIndex(P, 7, 1)"), "1:0");
  EXPECT_EQ(result("P"), "8:[#a:7, #c:3]");
  // Each side moves outwards by 15: the left goes from 0 to -15 and the right from 10 to 25.
  EXPECT_EQ(result("R := Rect(0, 0, 10, 10)\r\nx := InflateRect(R, 15, 0)", true), "0:");
  EXPECT_EQ(result("R"), "5:rect(-15, 0, 25, 10)");
  EXPECT_EQ(result("OffsetRect(R, 1, 2)"), "1:0");
  EXPECT_EQ(result("R"), "5:rect(-14, 2, 26, 12)");
}

TEST_F(ListFunctionTest, SortingListsInParallel) {
  // FALSE asks for descending order. A is the key, and B is rearranged by the same moves, so 30
  // stays paired with 3.
  EXPECT_EQ(result("A := [2, 1, 3]\r\nB := [20, 10, 30]\r\nx := SortByValue(A, B, FALSE)", true), "0:");
  EXPECT_EQ(result("x"), "1:0");
  EXPECT_EQ(result("A"), "7:[3, 2, 1]");
  EXPECT_EQ(result("B"), "7:[30, 20, 10]");
  // An argument that isn't a list makes the whole sort fail with -1.
  EXPECT_EQ(result("SortByValue(A, 1, B)"), "1:-1");
  EXPECT_EQ(result("SortByValue(A, [1])"), "1:-1");  // counts differ
  EXPECT_EQ(result("P := [#b: 1, #a: 2]\r\nx := SortByProperty(P)", true), "0:");
  EXPECT_EQ(result("P"), "8:[#a:2, #b:1]");
  // A is a linear list and has no properties to sort by.
  EXPECT_EQ(result("SortByProperty(A)"), "1:-1");
}

TEST_F(ListFunctionTest, ListReportsParseErrorsInEvalStatus) {
  EXPECT_EQ(result("List(\"[1, 2\")"), "0:");
  ExprValue status, message;
  ex_get_variable(kContext, SV_EVAL_STATUS, 0, &status);
  ex_get_variable(kContext, SV_EVAL_MESSAGE, 0, &message);
  EXPECT_EQ(text_of(status), "45");
  EXPECT_EQ(text_of(message), "']' was expected.");
  // The message is a string value, which its receiver releases.
  ev_free_value(&message);
  EXPECT_EQ(result("List(\"[1]\")"), "7:[1]");
  // A successful List sets the status back to 0, so an old error doesn't linger.
  ex_get_variable(kContext, SV_EVAL_STATUS, 0, &status);
  EXPECT_EQ(text_of(status), "0");
}

}  // namespace
