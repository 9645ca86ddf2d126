// The empty body and the script-object functions: argument counts checked
// before the scripting host is asked, and the host's answers passed on.
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

struct ScriptObjectTest : ExprPieceTest {};

TEST_F(ScriptObjectTest, CallsWithTheirArgumentCounts) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"NewObject()", "compile error 29"},      // a class name is required
      {"NewObject(\"Counter\", 1, 2)", "1:0"},  // no scripting component: no object
      {"DeleteObject(5)", "1:0"},
      {"CallObject(5)", "compile error 29"},  // the parser needs the handler's name
      {"CallObject(5, \"\")", "1:0"},         // an empty name calls nothing
      {"CallObject(5, \"tick\", 1)", "1:0"},
      {"CallParentObject(\"Counter\", \"new\")", "1:0"},
      {"NBF__(1, 2, 3) + InfoWindRect() + KillTrigger(\"x\")", "1:0"},
      {"SetMoov()", "compile error 21"},  // not provided on this platform
      {"Test(1, 2, 3)", "1:2"},           // compiled inline, never the empty body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
  // Called without the parser's checks, the bodies still refuse short calls.
  ExprValue r = num(7);
  sysfunc_execute(kContext, 31199, 0, nullptr, &r);
  EXPECT_EQ(text_of(r), "0");
  ExprValue two[2] = {num(1), num(2)};
  sysfunc_execute(kContext, 31200, 2, two, &r);
  EXPECT_EQ(text_of(r), "0");
  ExprValue one[1] = {num(1)};
  sysfunc_execute(kContext, 31201, 1, one, &r);
  EXPECT_EQ(text_of(r), "0");
}

}  // namespace
