// The string system functions through the evaluator, with their edge
// cases and the boundaries of each argument.
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr_piece_util.h"
#include "win/kernel_testing.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

struct StringTest : ExprPieceTest {};

TEST_F(StringTest, EdgeCases) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"SubStr(\"xyz\", 0, 2)", "0:xy"},
      {"SubStr(\"xyz\", 2, 10)", "0:yz"},
      {"SubStr(\"xyz\", 3, 2)", "0:"},
      {"SubStr(\"xyz\", 4, 5)", "0:"},
      {"SubStr(12345, 2.7, 3)", "0:23"},  // arguments converted by their letters
      {"UpperCase(\"abc\")", "0:ABC"},
      {"LowerCase(\"\xC0"
       "B\")",
       "0:\xE0"
       "b"},  // letters of the code page
      {"CharCount(\"hello\")", "1:5"},
      {"Find(\"y*t\", \"xyzst\")", "1:2"},
      {"Find(\"\\\\?\", \"x?y\")", "1:2"},
      {"Find(\"Y\", \"xyz\")", "1:0"},
      {"Find(\"\", \"ab\")", "1:1"},
      {"Find(\"a\", \"\")", "1:0"},
      {"Find(\"?z\", \"xyz\")", "1:2"},
      {"RFind(\"a\", \"banana\")", "1:6"},
      {"Replace(\"\", \"q\", \"xyz\")", "0:xyz"},
      {"Replace(\"a\", \"aa\", \"aaa\")", "0:aaaaaa"},
      {"Replace(\"b*d\", \"-\", \"abcdebd\")", "0:a-e-"},
      // The first place of the opening character need not be the match.
      {"Find(\"ab\", \"aab\")", "1:2"},
      {"Find(\"a?c\", \"abxabc\")", "1:4"},
      {"Replace(\"aa\", \"b\", \"aaa\")", "0:ba"},
      {"Replace(\"cat\", \"dog\", \"cat, cat\")", "0:dog, dog"},
      // Texts with bytes of 128 and more step by character.
      {"SubStr(\"caf\xe9s\", 4, 5)", "0:\xe9s"},
      {"Find(\"s\", \"caf\xe9s\")", "1:5"},
      {"Replace(\"\xe9\", \"e\", \"caf\xe9\")", "0:cafe"},
      {"ReplaceWord(\"c?t\", \"dog\", \"cat scatter cut\")", "0:dog scatter dog"},
      {"Strip(\"aA\", \"banAna\")", "0:bnn"},
      {"Reduce(\" \", \"a   b\")", "0:a b"},
      {"Reduce(\"o\", \"foooo  boo\")", "0:fo  bo"},
      {"RepeatString(\"xy\", 0)", "0:"},
      {"RepeatString(\"xy\", 3)", "0:xyxyxy"},
      {"GetWord(2, \"  one  two three \")", "0:two"},
      {"GetWord(4, \"one two\")", "0:"},
      {"WordCount(\"\")", "1:0"},
      {"WordCount(\" a b\\tc \")", "1:3"},
      {"NumCount(\"x1 -2.5 .5\")", "1:3"},
      {"GetNumber(2, \"x1 -2.5\")", "2:-2.5"},
      {"GetNumber(1, \"x1 -2.5\")", "1:1"},
      {"GetNumber(5, \"1 2\")", "1:0"},
      {"GetNumber(0, \"1 2\")", "1:0"},
      {"Char(65)", "0:A"},
      {"Char(100)", "0:d"},
      // Key names: characters as written, keys that type a character, and
      // keys that type none.
      {"Char(\"a\")", "0:a"},
      {"Char(\"?\")", "0:?"},
      {"Char(\" \")", "0: "},
      {"Char(\"\xe9\")", "0:\xe9"},
      {"Char(\"Tab\")", "0:\t"},
      {"Char(\"return\")", "0:\r"},
      {"Char(\"CtrlShifta\")", "0:A"},
      {"Char(\"Esc\")", "0:\x1b"},
      {"Char(\"F1\")", "0:"},
      {"Char(\"LeftArrow\")", "0:"},
      {"Char(\"Help\")", "0:"},
      {"Char(\"Ctrl+A\")", "0:"},
      {"Char(\"xyz\")", "0:"},
      {"Char(\"\")", "0:"},
      {"Code(\"\")", "1:0"},
      {"Code(\"A\")", "1:65"},
      {"LineCount(\"a|b||\", \"|\")", "1:2"},
      {"LineCount(\"|\", \"|\")", "1:1"},
      {"LineCount(\"\")", "1:0"},
      {"GetLine(\"a|b|c\", 2, 3, \"|\")", "0:b|c"},
      {"GetLine(\"a|b\", 0, 0, \"|\")", "0:"},
      {"GetLine(\"a|b|c\", 3, 2, \"|\")", "0:b|c"},
      {"GetLine(\"a|b\", 5, 5, \"|\")", "0:"},
      {"DeleteLine(\"a|b|c\", 1, 1, \"|\")", "0:b|c"},
      {"DeleteLine(\"a|b|c\", 0)", "0:"},
      {"DeleteLine(\"a|b\", 7, 7, \"|\")", "0:a|b"},
      {"InsertLine(\"a\", 1, \"b\", \"|\")", "0:a|b|"},
      {"InsertLine(\"\", 0, \"x\", \"|\")", "0:x|"},
      {"ReplaceLine(\"a|b|c\", 2, \"X\", \"|\")", "0:a|X|c"},
      {"ReplaceString(\"uvwxyz\", 2, 3, \"Q\")", "0:uQyz"},
      {"ReplaceString(\"xyz\", 9, 1, \"Q\")", "0:xyzQ"},
      {"ReplaceString(\"xyz\", 2, 0, \"Q\")", "0:xQyz"},
      {"ReplaceString(\"xyz\", 2, 99, \"Q\")", "0:xQ"},
      {"Capitalize(\"hello big world\")", "0:Hello Big World"},
      {"Capitalize(\"hello big world\", 1)", "0:Hello big world"},
      {"MapChars(\"abc\", 0, 2)", "0:abc"},
      {"Symbol(\"abc def\")", "4:#abc"},
      {"Symbol(\"#abc\")", "4:#abc"},
      {"Symbol(99999)", "4:#"},
      {"String([1, #a])", "0:[1, #a]"},
      {"String(2.5)", "0:2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
}

// Long texts of variables are read by the string functions where they lie:
// what a call answers must not depend on what happens to the variable later,
// in another argument of the same call, or when the text meets itself.
struct VariableTextTest : StringTest {
  void SetUp() override {
    StringTest::SetUp();
    for (const char* name : {"s", "t", "x"}) declare(name);
    // 3,000 characters, far too long to sit in a cell.
    ASSERT_EQ(result("s := RepeatString(\"abcdefghij\", 300)"), "0:" + kLong);
  }
  const std::string kLong = [] {
    std::string t;
    for (int i = 0; i < 300; ++i) t += "abcdefghij";
    return t;
  }();
};

TEST_F(VariableTextTest, ResultsOutliveTheVariablesText) {
  EXPECT_EQ(result("x := SubStr(s, 3, 12)\r\nt := s\r\ns := \"gone\"", true), "0:");
  EXPECT_EQ(result("x"), "0:cdefghijab");
  EXPECT_EQ(result("t"), "0:" + kLong);
  EXPECT_EQ(result("s"), "0:gone");
  // The variable given its own part: the text is let go after the call.
  EXPECT_EQ(result("t := SubStr(t, 2, 2999)\r\nx := CharCount(t)", true), "0:");
  EXPECT_EQ(result("x"), "1:2998");
  EXPECT_EQ(result("SubStr(t, 1, 4)"), "0:bcde");
}

TEST_F(VariableTextTest, TextsMeetingThemselvesAndNestedCalls) {
  const struct {
    const char* text;
    std::string result;
  } cases[] = {
      {"Find(s, s)", "1:1"},
      {"Replace(s, s, s) = s", "1:1"},
      {"CharCount(Replace(SubStr(s, 1, 10), \"-\", s))", "1:300"},
      {"SubStr(s, CharCount(s) - 4, CharCount(SubStr(s, 1, 5000)))", "0:fghij"},
      {"UpperCase(SubStr(s, GetNumber(1, \"x 9\"), 12))", "0:IJAB"},
      {"SubStr(s ^ s, 2999, 3002)", "0:ijab"},
      {"SubStr(s, 2998, 99999)", "0:hij"},
      {"SubStr(s, 3001, 3005)", "0:"},
      // Long results keep their length in the cell; what reads it must agree.
      {"CharCount(SubStr(s, 11, 2010))", "1:2000"},
      {"SubStr(s, 11, 2010) = SubStr(s, 1, 2000)", "1:1"},
      {"CharCount(SubStr(s, 1, 2000) ^ \"x\")", "1:2001"},
      {"SubStr(SubStr(s, 1, 2000), 1995, 2005)", "0:efghij"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
}

TEST_F(VariableTextTest, AVariableAssignedInALaterArgumentIsReadFirst) {
  // The text was read before the assignment replaced it.
  EXPECT_EQ(result("x := SubStr(s, 1, (s := 5))", true), "0:");
  EXPECT_EQ(result("x"), "0:abcde");
  EXPECT_EQ(result("s"), "1:5");
  // The old text's memory is taken again by the new texts of the arguments.
  EXPECT_EQ(result("s := RepeatString(\"abcdefghij\", 300)\r\n"
                   "x := SubStr(s, 1, CharCount(RepeatString((s := \"zyxwvutsrq\"), 300)))",
                   true),
            "0:");
  EXPECT_EQ(result("x"), "0:" + kLong);
  EXPECT_EQ(result("s"), "0:zyxwvutsrq");
}

// Under a code page of two-byte characters, SubStr counts characters, also
// when the two-byte ones come only after the part asked for.
struct DoubleByteStringTest : StringTest {
  void SetUp() override {
    win::test::set_code_page(932);
    str_init_text("J");
    StringTest::SetUp();
    str_init_text("J");
    declare("s");
  }
  void TearDown() override {
    StringTest::TearDown();
    win::test::set_code_page(1252);
    str_init_text("E");
  }
};

TEST_F(DoubleByteStringTest, SubStrStepsByCharacter) {
  ASSERT_EQ(result("s := \"ab\x82\xa0"
                   "cdefghij\x82\xa0"
                   "k\""),
            "0:ab\x82\xa0"
            "cdefghij\x82\xa0"
            "k");
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"SubStr(s, 1, 2)", "0:ab"},
      {"SubStr(s, 3, 4)",
       "0:\x82\xa0"
       "c"},
      {"SubStr(s, 12, 13)",
       "0:\x82\xa0"
       "k"},
      {"SubStr(s, 13, 20)", "0:k"},
      {"SubStr(s, 14, 20)", "0:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
}

}  // namespace
