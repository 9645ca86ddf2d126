// The arguments a program's entry takes from its whole command line.
#include <gtest/gtest.h>

#include <string>

#include "frame/cmdtail.h"

TEST(CmdTail, TheProgramNameAndTheBlanksAfterItAreSkipped) {
  struct Case {
    const char* line;
    const char* arguments;
  } cases[] = {
      {"q5w32 piece.q5p", "piece.q5p"},
      {"q5w32\t  -r \"a b.q5p\"", "-r \"a b.q5p\""},
      {"\"C:\\My Programs\\q5w32.exe\" piece.q5p", "piece.q5p"},
      {"\"C:\\Open quote only", ""},
      {"q5w32", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(cmd_arguments_of(c.line)), c.arguments) << c.line;
  EXPECT_STREQ(cmd_arguments_of(nullptr), "");
}
