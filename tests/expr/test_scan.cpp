// The scanner: tokens of every kind, numbers, strings, names, keywords and
// symbols, the statement checks of scripts, and the errors with their places.
#include <string>
#include <vector>

#include "expr/ev_scan.h"
#include "expr/ev_sfunc.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr/sysvar.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

// Fixture for scanning against five variables, numbered in the order declared: x 1, y 2, my var 3,
// Score 4, e5 5. scan() writes the token stream as text, so tests compare strings.
struct ScanTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    for (const char* name : {"x", "y", "my var", "Score", "e5"}) declare(name);
  }
  void TearDown() override { ExprPieceTest::TearDown(); }

  struct Result {
    int error = 0, offset = 0, length = 0;
    std::string tokens;  // "kind:lexeme kind ..." with blanks left out
  };

  // On an error no handle comes back, and offset and length give the place. On success the stream
  // must end in TK_END, which size includes but the token walk does not report.
  static Result scan(const char* text, bool statements = false, char dec = '.', char sep = ',') {
    Result r;
    win::HGLOBAL h = nullptr;
    uint32_t size = 0;
    r.error = ev_scan_text(kContext, text, statements, dec, sep, &h, &r.offset, &r.length, &size);
    if (r.error) {
      EXPECT_FALSE(h);
      return r;
    }
    const auto* s = static_cast<const uint8_t*>(mem_deref(h));
    EXPECT_EQ(s[size - 1], TK_END);
    uint32_t at = 0;
    uint8_t k = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    while (ev_next_token(s, size, &at, &k, &data, &length)) {
      if (k == TK_BLANK) continue;
      if (!r.tokens.empty()) r.tokens += ' ';
      r.tokens += std::to_string(k);
      // A reference is shown as number/qualifier/icon, so Tries@ x begins with 24:8204/1/0.
      if (k == TK_VARIABLE) {
        VariableRef ref;
        std::memcpy(&ref, data, 6);
        r.tokens += ":" + std::to_string(ref.number) + "/" + std::to_string(ref.qualifier) + "/" +
                    std::to_string(ref.icon);
      } else if (k == TK_FUNCTION) {
        int16_t n;
        std::memcpy(&n, data, 2);
        r.tokens += ":" + std::to_string(static_cast<uint16_t>(n));
      } else if (data) {
        r.tokens += ":" + std::string(reinterpret_cast<const char*>(data), length);
      }
    }
    mem_free(h);
    return r;
  }
};

TEST_F(ScanTest, TokensOfExpressions) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  // The longest operator wins: <> is 12, while < > with a blank between gives 9 and 8. Number
  // tokens keep their digits as written, so .5 and 5. stay as they are. Function names match in
  // either case, and a blank may stand before the parenthesis.
  const Case cases[] = {
      {"12345", "17:12345"},
      {"1234567890", "19:1234567890"},  // ten digits make a real
      {"123456789", "17:123456789"},
      {".5 + 5.", "19:.5 5 19:5."},
      {"1e5", "17:1 24:5/0/0"},  // no exponent: the integer 1 and the variable e5
      {"\"a\\qb\"", "18:a\\qb"},
      {"\"\\\"\\\\\\r\\n\\t\"", "18:\"\\\r\n\t"},
      {"#abc_1", "34:abc_1"},
      {"x=y <> 1 <= 2 >= 3 < > & | ~ ^ ** * / - : :=",
       "24:1/0/0 7 24:2/0/0 12 17:1 10 17:2 11 17:3 9 8 13 14 15 35 37 3 4 6 39 16"},
      {"[1, (2)]", "53 17:1 38 1 17:2 2 54"},
      {"my var + 1", "24:3/0/0 5 17:1"},
      {"x then y", "24:1/0/0 43 24:2/0/0"},
      {"TRUE FALSE on OFF", "21 20 40 41"},
      {"if x then else end repeat while exit next with to down in Test",
       "42 24:1/0/0 43 44 45 46 47 48 49 50 51 52 55 36"},
      {"Random(1, 2, 3)", "33:31042 1 17:1 38 17:2 38 17:3 2"},
      {"random (1, 2, 3)", "33:31042 1 17:1 38 17:2 38 17:3 2"},
      {"Pi", "24:8261/0/0"},
      {"x -- a note", "24:1/0/0"},  // the comment is a blank token
      {"x \r\n  y", "24:1/0/0 23 24:2/0/0"},
      {"x + \xAC  \r\n y", "24:1/0/0 5 24:2/0/0"},  // a continuation, no new line
      {"Tries@ x", "24:8204/1/0 24:1/0/0"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result r = scan(c.text);
    EXPECT_EQ(r.error, 0) << r.offset;
    EXPECT_EQ(r.tokens, c.tokens);
  }
}

TEST_F(ScanTest, RegionalMarksGivenPerCall) {
  // With ',' as the decimal mark 1,5 is one number, stored as 1.5, and ';' takes kind 38, which
  // ',' has elsewhere. The stored form does not depend on the marks typed.
  Result r = scan("Round(1,5; 2)", false, ',', ';');
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.tokens, "33:31013 1 19:1.5 38 17:2 2");
  // With no digit beside it the decimal mark is neither a number nor a separator, so it is refused
  // at offset 2.
  r = scan("x ,y", false, ',', ';');
  EXPECT_EQ(r.error, EXPR_UNKNOWN_OPERATOR);
  EXPECT_EQ(r.offset, 2);
  EXPECT_EQ(r.length, 1);
}

TEST_F(ScanTest, CommentsAndContinuationsStayInTheStream) {
  win::HGLOBAL h = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ev_scan_text(kContext, "x -- note", 0, '.', ',', &h, nullptr, nullptr, &size), 0);
  const std::string s(static_cast<const char*>(mem_deref(h)), size);
  // The note is framed at both ends by its kind, 0x19, and its two dashes are stored as one ';'.
  // The length 8 counts both frame bytes and the six characters between.
  EXPECT_NE(s.find(std::string("\x19; note\x19", 8)), std::string::npos);
  mem_free(h);
}

TEST_F(ScanTest, ErrorsWithTheirPlaces) {
  struct Case {
    const char* text;
    bool statements;
    int error, offset, length;
  };
  // The table holds bare pointers into these strings, so they are named here to live as long as it
  // does.
  const std::string long_name(41, 'n');
  const std::string long_title = "x@\"" + std::string(420, 't') + "\"";
  // The error falls on the sixteenth parenthesis, at offset 15, so fifteen levels are accepted.
  const std::string deep = std::string(16, '(') + "1" + std::string(16, ')');
  // 1e5 passes as the number 1 followed by the variable e5, so the undefined e6 at offset 6 is
  // what fails in that row. An overlong title is marked for 410 characters, not for its full
  // length.
  const Case cases[] = {
      {"\"open", false, EXPR_MISSING_QUOTE, 0, 1},
      {"x + \"a\rb\"", false, EXPR_MISSING_QUOTE, 4, 1},
      {"1 $ 2", false, EXPR_UNKNOWN_OPERATOR, 2, 1},
      {"1 @", false, EXPR_BAD_OPERATOR_USE, 2, 1},
      {"# x", false, EXPR_INVALID_SYMBOL, 0, 1},
      {long_name.c_str(), false, EXPR_NAME_TOO_LONG, 0, 41},
      {long_title.c_str(), false, EXPR_PART_TOO_LONG, 0, 410},
      {"1 + nothing", false, EXPR_UNDEFINED_VARIABLE, 4, 7},
      {"1e5 + e6", false, EXPR_UNDEFINED_VARIABLE, 6, 2},
      {"SetMoov(1)", false, EXPR_UNDEFINED_FUNCTION, 0, 7},
      {"NoSuch(1)", false, EXPR_UNDEFINED_FUNCTION, 0, 6},
      {"Pi@x", false, EXPR_NO_AT_FOR_VARIABLE, 0, 2},
      {"1)", false, EXPR_MISSING_LEFT_PAREN, 1, 1},
      {"(1]", false, EXPR_MISSING_LEFT_PAREN, 2, 1},
      {deep.c_str(), false, EXPR_TOO_COMPLEX, 15, 1},
      // Statement structure.
      {"5", true, EXPR_EXPECTED_CALL_OR_ASSIGNMENT, 0, 1},
      {"x", true, EXPR_EXPECTED_ASSIGNMENT, 0, 1},
      {"x + 1", true, EXPR_EXPECTED_ASSIGNMENT, 2, 1},
      {"Pi := 3", true, EXPR_IMPROPER_ASSIGNMENT, 0, 2},
      {"x := 1\r\ny", true, EXPR_EXPECTED_ASSIGNMENT, 8, 1},
      {"(x)", true, EXPR_EXPECTED_ASSIGNMENT, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result r = scan(c.text, c.statements);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.length, c.length);
  }
}

TEST_F(ScanTest, HostileBytesGiveErrorsNotDamage) {
  // A text carries no byte equal to the kind that frames it, a lone
  // continuation byte is no operator, and nothing reads past the end.
  struct Case {
    std::string text;
    int error;
  };
  // Made of short pieces, so the limit on a single part is not met and the length of the whole
  // text is what counts.
  std::string long_line = "x := 1";
  while (long_line.size() < 30010) long_line += " + 1";
  // Literals are split after \x12 and \x19 because the hex escape would take the following b as
  // another digit. These bytes are 18 and 25, the kinds that frame a string and a comment, so one
  // inside the text would end its token early.
  const Case cases[] = {
      {std::string("\"a\x12"
                   "b\""),
       EXPR_UNKNOWN_OPERATOR},
      {std::string("x -- a\x19"
                   "b"),
       EXPR_UNKNOWN_OPERATOR},
      {std::string("x \xAC"), EXPR_UNKNOWN_OPERATOR},
      {std::string("x + \x01"), EXPR_UNKNOWN_OPERATOR},
      {std::string(30001, '1'), EXPR_PART_TOO_LONG},
      {long_line, EXPR_TOO_LONG},
      {std::string("\"") + std::string(100, '\\'), EXPR_MISSING_QUOTE},
      {std::string("#") + std::string(256, 'a'), EXPR_INVALID_SYMBOL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(scan(c.text.c_str()).error, c.error);
  }
  // Text after a NUL is not read.
  const char with_nul[] = "x\0$$$";
  // A $ is refused as an unknown operator elsewhere, so success here shows that reading stopped at
  // the NUL.
  EXPECT_EQ(scan(with_nul).error, 0);
}

TEST_F(ScanTest, AnEqualsSignAssignsOnlyWhereAStatementStarts) {
  // The same text gives kind 16, assignment, as a statement and kind 7, comparison, as an
  // expression.
  EXPECT_EQ(scan("x = 5", true).tokens, "24:1/0/0 16 17:5");
  EXPECT_EQ(scan("x = 5", false).tokens, "24:1/0/0 7 17:5");
  // An expression follows if, so its = compares; then opens a new statement, where = assigns.
  EXPECT_EQ(scan("if x = 5 then y = 1", true).tokens, "42 24:1/0/0 7 17:5 43 24:2/0/0 16 17:1");
  EXPECT_EQ(scan("x[1] = 2", true).tokens, "24:1/0/0 53 17:1 54 16 17:2");
  // After each comma of a Test() standing as a statement, a statement may
  // start again.
  EXPECT_EQ(scan("Test(x = 1, y = 2, x = 3)", true).tokens,
            "36 1 24:1/0/0 7 17:1 38 24:2/0/0 16 17:2 38 24:1/0/0 16 17:3 2");
  EXPECT_EQ(scan("repeat with x in [1]", true).error, 0);
  // The loop variable is assigned to, so Pi is refused here just as it is to the left of :=.
  EXPECT_EQ(scan("repeat with Pi in [1]", true).error, EXPR_IMPROPER_ASSIGNMENT);
}

TEST_F(ScanTest, NamesKeywordsAndReferences) {
  EXPECT_EQ(ev_keyword("THEN"), TK_THEN);
  EXPECT_EQ(ev_keyword("test"), TK_TEST);
  EXPECT_EQ(ev_keyword("repeats"), 0);
  EXPECT_EQ(ev_is_keyword("Down"), 1);
  // Blanks inside a name count as typed, two here, but those after it do not. A keyword ends a
  // name as well, so the next line gives 1.
  EXPECT_EQ(ev_name_length("my  var + 1"), 7);
  EXPECT_EQ(ev_name_length("a then b"), 1);
  EXPECT_EQ(ev_name_length("9a"), 0);
  // Counts the source as written, with its quotes and backslashes; the split below takes them out
  // of the title.
  EXPECT_EQ(ev_identifier_length("Tries@\"The \\\"Q\\\"\" + 1"), 17);
  char name[41], title[410];
  ASSERT_EQ(ev_split_reference("Tries@\"The \\\"Q\\\"\"", name, sizeof name, title, sizeof title), 1);
  EXPECT_STREQ(name, "Tries");
  EXPECT_STREQ(title, "The \"Q\"");
  // Tries needs 6 bytes with its terminator and is offered 3, which makes the split fail.
  EXPECT_EQ(ev_split_reference("Tries", name, 3, title, sizeof title), 0);
  EXPECT_EQ(ev_is_comment_line("-- note"), 2);
  EXPECT_EQ(ev_is_comment_line("- note"), 0);
  EXPECT_TRUE(ev_is_identifier_char("a"));
  EXPECT_TRUE(ev_is_identifier_char(" "));
  EXPECT_FALSE(ev_is_identifier_char("+"));
  VariableRef ref{};
  // An empty name is no error and resolves to SV_UNNAMED.
  EXPECT_EQ(ev_resolve_variable(kContext, "", nullptr, false, &ref), 0);
  EXPECT_EQ(ref.number, SV_UNNAMED);
  // Lower case still finds Score, the fourth name declared in SetUp.
  EXPECT_EQ(ev_resolve_variable(kContext, "score", nullptr, false, &ref), 0);
  EXPECT_EQ(ref.number, 4);
  EXPECT_TRUE(ev_variable_assignable(ref));
  EXPECT_TRUE(ev_variable_assignable(VariableRef{static_cast<int16_t>(SV_FIRST_NAME), 0, 0}));
  EXPECT_FALSE(ev_variable_assignable(VariableRef{8261, 0, 0}));  // Pi
}

TEST_F(ScanTest, NamesOfEarlierVersions) {
  const int *vars = nullptr, *funcs = nullptr;
  int nv = 0, nf = 0;
  ev_version_name_tables(300, &vars, &nv, &funcs, &nf);
  EXPECT_EQ(nv, 53);
  EXPECT_EQ(nf, 140);
  EXPECT_EQ(vars[0], 9840 + 189);
  EXPECT_EQ(funcs[0], 8816 + 181);
  // From 300 to 350 the variable count drops by nine, 53 to 44, and the first number moves up by
  // nine, 189 to 198.
  ev_version_name_tables(350, &vars, &nv, &funcs, &nf);
  EXPECT_EQ(nv, 44);
  EXPECT_EQ(nf, 135);
  EXPECT_EQ(vars[0], 9840 + 198);
  ev_version_name_tables(400, &vars, &nv, &funcs, &nf);
  EXPECT_EQ(nv, 37);
  EXPECT_EQ(nf, 88);
  EXPECT_EQ(funcs[0], 8816 + 243);
  EXPECT_EQ(vars[nv - 1], 9840 + 244);
}

TEST_F(ScanTest, ErrorMessages) {
  struct Case {
    int error;
    const char* source;
    int offset, length;
    const char* message;
  };
  const std::string long_fragment(500, 'z');
  // 0 and 57 give an empty text, but still a handle to free. Numbers outside the table, such as -4
  // and 99, are reported as internal errors. 22 and 21 quote the fragment at offset and length,
  // Score being 5 characters from 4, while 5 leaves it out.
  const Case cases[] = {
      {0, "", 0, 0, ""},
      {57, "", 0, 0, ""},
      {-4, "", 0, 0, "An internal error -4 occurred."},
      {99, "", 0, 0, "An internal error 99 occurred."},
      {22, "1 + Score", 4, 5, "Variable 'Score' is not defined."},
      {5, "anything", 0, 8, "Syntax error."},
      {21, "Foo(1)", 0, 3, "Function 'Foo()' is not defined."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    win::HGLOBAL h = expr_error_text(c.error, c.source, c.offset, c.length);
    ASSERT_TRUE(h);
    EXPECT_STREQ(static_cast<const char*>(mem_deref(h)), c.message);
    mem_free(h);
  }
  // A fragment of 500 characters cannot stretch the message past 409.
  win::HGLOBAL h = expr_error_text(22, long_fragment.c_str(), 0, 500);
  const std::string m = static_cast<const char*>(mem_deref(h));
  EXPECT_EQ(m.size(), 409u);
  mem_free(h);
  // Every error with a text has one.
  for (int n = 1; n <= 56; ++n) {
    // The fragment adds a single character, so a length above 5 has to come from the message
    // itself.
    win::HGLOBAL t = expr_error_text(n, "f", 0, 1);
    EXPECT_GT(std::strlen(static_cast<const char*>(mem_deref(t))), 5u) << n;
    mem_free(t);
  }
}

}  // namespace
