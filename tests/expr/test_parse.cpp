// The parser and compiled code: the code of each construct, precedence, the
// errors of expressions and statements, the block layout, code back to text,
// stripping and attaching tokens, byte-order conversion and reference maps.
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

// Fixture for compiling against the four variables declared here. compile() checks any block it
// gets with ev_code_is_sound and lists its instructions through code_of(), so tests compare
// strings and not bytes.
struct ParseTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    // The order sets the numbers the expected listings rely on: x is v1, y is v2 and i is v3. A
    // name added in front would shift them.
    for (const char* name : {"x", "y", "i", "list"}) declare(name);
    ev_set_calc_context(1);
  }
  void TearDown() override {
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }

  // The instructions of a block as text: "op" or "op:operand", data operands
  // shown by their value.
  static std::string code_of(win::HGLOBAL h) {
    const auto* b = static_cast<const uint8_t*>(mem_deref(h));
    std::string out;
    uint32_t at = ev_code_begin(b);
    CodeInstruction i{};
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    while (ev_next_instruction(b, &at, &i, &data, &length)) {
      if (!out.empty()) out += ' ';
      out += std::to_string(i.op);
      if (i.op == OP_PUSH_REAL) {
        double d;
        // Operands in the data area are packed without alignment, so they are copied out and not
        // read through a cast pointer. In BlockLayout the real starts at byte 12, after a 6-byte
        // header and a 6-byte reference.
        std::memcpy(&d, data, 8);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, ":%g", d);
        out += buffer;
      } else if (i.op == OP_PUSH_STRING || i.op == OP_PUSH_SYMBOL) {
        out += ":" + std::string(reinterpret_cast<const char*>(data));
      } else if (i.op == OP_PUSH_INT) {
        int32_t v;
        std::memcpy(&v, data, 4);
        out += ":" + std::to_string(v);
      } else if (i.op == OP_CALL) {
        // Argument count, then function number: 14:3/31042 calls function 31042 with three
        // arguments.
        int16_t d[2];
        std::memcpy(d, data, 4);
        out += ":" + std::to_string(d[0]) + "/" + std::to_string(static_cast<uint16_t>(d[1]));
      } else if (data && length == 6) {
        // A six-byte operand is a variable reference. A nonzero qualifier shows as @, so Tries@ 7
        // ends in 21:v8204@.
        VariableRef r;
        std::memcpy(&r, data, 6);
        out += ":v" + std::to_string(r.number) + (r.qualifier ? "@" : "");
      } else if (i.operand || i.op == OP_PUSH_SMALL || (i.op >= OP_AND_JUMP && i.op <= OP_JUMP)) {
        // A zero operand is left out except where it carries meaning: 3:0 pushes zero and 19:0
        // jumps to the first instruction.
        out += ":" + std::to_string(i.operand);
      }
    }
    return out;
  }

  // block stays null unless compile() was asked to keep it. A kept block belongs to the test,
  // which must free it.
  struct Compiled {
    int error = 0, position = 0, length = 0;
    std::string code;
    win::HGLOBAL block = nullptr;
  };
  static Compiled compile(const std::string& text, bool statements = false, bool keep = false) {
    Compiled c;
    c.error = ev_compile(kContext, text.c_str(), &c.block, nullptr, statements, '.', ',', 0, &c.position,
                         &c.length);
    if (c.block) {
      EXPECT_TRUE(ev_code_is_sound(static_cast<const uint8_t*>(mem_deref(c.block)), mem_get_size(c.block)));
      c.code = code_of(c.block);
      if (!keep) {
        mem_free(c.block);
        c.block = nullptr;
      }
    }
    return c;
  }
  static std::string text_of_code(win::HGLOBAL block) {
    win::HGLOBAL t = ev_code_to_text(kContext, block);
    std::string s = static_cast<const char*>(mem_deref(t));
    mem_free(t);
    return s;
  }
};

// Operands come before their operators, so 1 + 2 * 3 works out the product first. Jump operands
// count instructions from 0: in x > 1 & < 5, 16:6 leads to op 15 and passes over the second
// comparison.
TEST_F(ParseTest, CodeOfExpressions) {
  struct Case {
    const char* text;
    const char* code;
  };
  // Minus binds tighter than **, so -2**2 is (-2)**2, and ** groups from the left, so 2**3**2 is
  // (2**3)**2. An assigned variable, like the arguments of Initialize, is pushed with op 9 where a
  // read uses op 8. The blank argument in List(x, , 2) becomes 3:0 and still counts, and Test()
  // without a third argument pushes 3:0 in that branch.
  const Case cases[] = {
      {"", "0"},
      {"[1, 2]", "25 3:1 27 3:2 27 0"},
      {"[#a: 1]", "26 24:a 3:1 28 0"},
      {"[]", "25 0"},
      {"[:]", "26 0"},
      {"-2**2", "3:2 11:6 3:2 12:37 0"},
      {"2**3**2", "3:2 3:3 12:37 3:2 12:37 0"},
      {"1 + 2 * 3", "3:1 3:2 3:3 12:3 12:5 0"},
      {"(1 + 2) * 3", "3:1 3:2 12:5 3:3 12:3 0"},
      {"\"a\" ^ \"b\"", "2:a 2:b 12:35 0"},
      {"x > 1 & < 5", "8:v1 3:1 13:8 16:6 3:5 13:9 15 0"},
      {"x = 1 | = 2", "8:v1 3:1 13:7 17:6 3:2 13:7 15 0"},
      {"x & y", "8:v1 16:3 8:v2 0"},
      {"~x", "8:v1 11:15 0"},
      {"40000 + 2.5", "7:40000 1:2.5 12:5 0"},
      {"TRUE + OFF", "3:1 3:0 12:5 0"},
      {"x := y := 1", "9:v1 9:v2 3:1 32 32 0"},
      {"x[1, 2]", "8:v1 3:1 29 3:2 29 0"},
      {"x[2] := 5", "9:v1 3:2 3:5 30 0"},
      {"x[1][2] := 5", "9:v1 3:1 29 3:2 3:5 30 0"},
      {"Test(x > 1, 5)", "8:v1 3:1 13:8 15 18:7 3:5 19:8 3:0 0"},
      {"Test(x, 5, 6)", "8:v1 18:4 3:5 19:5 3:6 0"},
      {"Random(1, 2, 3)", "3:1 3:2 3:3 14:3/31042 0"},
      {"List(x, , 2)", "8:v1 3:0 3:2 14:3/31046 0"},
      {"Initialize(x, y)", "9:v1 9:v2 14:2/31069 0"},
      {"Tries@ 7", "3:7 21:v8204@ 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Compiled r = compile(c.text);
    EXPECT_EQ(r.error, 0) << r.position;
    EXPECT_EQ(r.code, c.code);
  }
}

// A statement drops its leftover value with op 20, which an assignment compiled as an expression
// lacks. In the repeat while rows, exit repeat jumps past the loop and next repeat back to its
// condition: 19:5 and 19:0.
TEST_F(ParseTest, CodeOfStatements) {
  struct Case {
    const char* text;
    const char* code;
  };
  // In the if with an else, 18:7 leads to the else part and 19:11 passes over it. In the loop from
  // 1 to 3, 19:8 lets the first pass store the start value without adding; later passes return to
  // 4, add 1, store and compare, until 18:14 leaves. The loop over a list starts its counter at 0
  // and returns to 2, so the list expression is evaluated anew on each pass.
  const Case cases[] = {
      {"x := 1\r\ny = 2", "9:v1 3:1 32 20 9:v2 3:2 32 20 0"},
      {"exit", "0 0"},
      {"if x then y := 1", "8:v1 18:6 9:v2 3:1 32 20 0"},
      {"if x then y := 1 else y := 2", "8:v1 18:7 9:v2 3:1 32 20 19:11 9:v2 3:2 32 20 0"},
      {"if x then y := 1\r\nelse y := 2", "8:v1 18:7 9:v2 3:1 32 20 19:11 9:v2 3:2 32 20 0"},
      {"if x then\r\ny := 1\r\nend if", "8:v1 18:6 9:v2 3:1 32 20 0"},
      {"repeat while x\r\nx := 0\r\nend repeat", "8:v1 18:7 9:v1 3:0 32 20 19:0 0"},
      {"repeat while x\r\nexit repeat\r\nnext repeat\r\nend repeat", "8:v1 18:5 19:5 19:0 19:0 0"},
      {"repeat with i := 1 to 3\r\nend repeat",
       "9:v3 35:1 3:1 19:8 35:1 35:-1 3:1 12:5 32 3:3 13:10 15 18:14 19:4 20 0"},
      {"repeat with i := 3 down to 1\r\nend repeat",
       "9:v3 35:1 3:3 19:8 35:1 35:-1 3:1 12:6 32 3:1 13:11 15 18:14 19:4 20 0"},
      {"repeat with i in [4, 5]\r\nend repeat",
       "9:v3 3:0 3:1 12:5 35:2 25 3:4 27 3:5 27 33 18:13 19:2 20 20 0"},
      {"Beep()", "14:0/31051 20 0"},
      {"Test(x, y := 1)", "8:v1 18:6 9:v2 3:1 32 19:7 3:0 20 0"},
      {"-- only a comment", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Compiled r = compile(c.text, true);
    EXPECT_EQ(r.error, 0) << r.position;
    EXPECT_EQ(r.code, c.code);
  }
}

// Position and length mark the offending part, counted from 0. Where the text ends too early the
// length is 0 and the position is the text's end: "(1" gives 2.
TEST_F(ParseTest, Errors) {
  struct Case {
    const char* text;
    bool statements;
    int error, position, length;
  };
  // A line end counts as two characters. In the if block closed by end repeat, the first line
  // takes 11 with its end, the second 8, and "end" with its blank 4, so the wrong word is at 23.
  const Case cases[] = {
      {"(1", false, EXPR_MISSING_RIGHT_PAREN, 2, 0},
      {"Random(1, 2", false, EXPR_MISSING_RIGHT_PAREN, 11, 0},
      {"List()", false, EXPR_NOT_ENOUGH_ARGUMENTS, 6, 0},
      {"List(1, 2, 3, 4)", false, EXPR_TOO_MANY_ARGUMENTS, 16, 0},
      {"Test(1)", false, EXPR_TEST_ARGUMENTS, 6, 1},
      {"[1, 2", false, EXPR_EXPECTED_BRACKET, 5, 0},
      {"[1 2]", false, EXPR_INVALID_LIST, 3, 1},
      {"[#a: 1, 2]", false, EXPR_INVALID_LIST, 9, 1},
      {"1 +", false, EXPR_OPERAND_MISSING, 3, 0},
      {"*", false, EXPR_EXPECTED_EXPRESSION, 0, 1},
      {"x[]]", false, EXPR_MISSING_LEFT_PAREN, 3, 1},
      {"x[,]", false, EXPR_INVALID_SUBSCRIPT, 2, 1},
      {"1 2", false, EXPR_SYNTAX, 2, 1},
      {"if x", false, EXPR_EXPECTED_EXPRESSION, 0, 2},
      {"exit repeat", true, EXPR_EXIT_OUTSIDE_LOOP, 5, 6},
      {"next repeat", true, EXPR_EXIT_OUTSIDE_LOOP, 5, 6},
      {"if x\r\ny := 1", true, EXPR_EXPECTED_THEN, 4, 2},
      {"if x then\r\ny := 1", true, EXPR_EXPECTED_END, 17, 0},
      {"if x then\r\ny := 1\r\nend repeat", true, EXPR_EXPECTED_IF, 23, 6},
      {"repeat x := 1", true, EXPR_REPEAT_WHILE_OR_WITH, 7, 1},
      {"repeat while x\r\ny := 1\r\nend", true, EXPR_EXPECTED_REPEAT, 27, 0},
      {"repeat while x\r\ny := 1", true, EXPR_EXPECTED_END, 22, 0},
      {"repeat with i := 1 to 3 y := 1", true, EXPR_EXPECTED_NEW_LINE, 24, 1},
      {"repeat with i := 1 3\r\nend repeat", true, EXPR_BAD_REPEAT_WITH, 19, 1},
      {"repeat with 5 := 1 to 3\r\nend repeat", true, EXPR_EXPECTED_CALL_OR_ASSIGNMENT, 12, 1},
      {"then", true, EXPR_EXPECTED_STATEMENT, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Compiled r = compile(c.text, c.statements);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.length, c.length);
  }
  // Functions kept for calculation icons are refused elsewhere.
  ev_set_calc_context(0);
  EXPECT_EQ(compile("Quit()").error, EXPR_CALC_ONLY_FUNCTION);
  EXPECT_EQ(compile("CMIScore").error, EXPR_CALC_ONLY_VARIABLE);
  ev_set_calc_context(1);
  // The same call compiles once the setting is back, so the refusal came from the setting and not
  // from the name.
  EXPECT_EQ(compile("Quit()").error, 0);
}

TEST_F(ParseTest, BlockLayout) {
  Compiled c = compile("x := 2.5 + \"text\"", false, true);
  ASSERT_EQ(c.error, 0);
  const auto* b = static_cast<const uint8_t*>(mem_deref(c.block));
  const uint32_t total = ev_code_total(b);
  EXPECT_EQ(total, mem_get_size(c.block));
  // Header 6, data: the reference (6), the real (8), the string (5), padded
  // to 28; then 6 instructions; then the tokens.
  EXPECT_EQ(ev_code_begin(b), 28u);
  // The six instructions, ops 9 1 2 12 32 0, take 4 bytes apiece, so the tokens begin at 52.
  EXPECT_EQ(ev_token_offset(b), 28u + 6 * 4);
  EXPECT_EQ(b[total - 1], TK_END);
  // A copy of the header is enough: stripping and attaching work within these six bytes. Stripping
  // returns the size without tokens, 52, and sets the token offset to 0.
  uint8_t header[6];
  std::memcpy(header, b, 6);
  uint8_t stripped[6];
  std::memcpy(stripped, b, 6);
  EXPECT_EQ(ev_strip_tokens(stripped), 28u + 6 * 4);
  EXPECT_EQ(ev_token_offset(stripped), 0u);
  EXPECT_EQ(ev_strip_tokens(stripped), 28u + 6 * 4);  // a second strip changes nothing
  ev_attach_tokens(stripped, static_cast<uint16_t>(total));
  EXPECT_EQ(std::memcmp(stripped, header, 6), 0);
  mem_free(c.block);
}

// The text is rebuilt from the tokens, which keep blanks, comments and continuations, so a row
// must come back exactly as typed. Compiling it again must give the same instructions.
TEST_F(ParseTest, CodeBackToTextRoundTrips) {
  const char* corpus[] = {
      "x := 1 + 2",
      "y := \"a \\\"quoted\\\" \\\\ text\\twith tab\"",
      "x := [1, 2.5, #sym, [\"nested\"]]",
      "x := [#a:1, #b:[:]]",
      "if x > 1 & < 5 then y := Random(1, 10, 1) -- a comment",
      "repeat with i := 1 to 10\r\n  y := y ^ i\r\nend repeat",
      "repeat with i in list\r\n  exit repeat\r\nend repeat",
      "x := Test(y = 1, \"one\", \"other\")",
      "x[1] := Pi * 2",
      "x := 1 + \xAC\r\n  2",
      "x := Tries@ 7",
      "x := ~(y <> 3) | x <= 2",
  };
  for (const char* source : corpus) {
    SCOPED_TRACE(source);
    Compiled c = compile(source, true, true);
    ASSERT_EQ(c.error, 0) << c.position;
    const std::string text = text_of_code(c.block);
    EXPECT_EQ(text, source);
    Compiled again = compile(text, true);
    EXPECT_EQ(again.code, c.code);
    mem_free(c.block);
  }
  // An assignment written with "=" comes back with ":=".
  Compiled c = compile("x = 1", true, true);
  // Where a statement starts, the scanner gives = the same kind as :=, so the tokens no longer
  // tell which was typed.
  EXPECT_EQ(text_of_code(c.block), "x := 1");
  mem_free(c.block);
  // Regional marks apply when shown.
  g_intl.decimal_char = ',';
  g_intl.list_char = ';';
  // compile() still passes '.' and ',' for reading the source; the changed marks count when the
  // tokens are turned back into text.
  c = compile("x := Random(1.5, 2, 1)", true, true);
  EXPECT_EQ(text_of_code(c.block), "x := Random(1,5; 2; 1)");
  mem_free(c.block);
}

TEST_F(ParseTest, StringCodeAndReferenceMaps) {
  Compiled s = compile("  \"only a string\"  ", false, true);
  EXPECT_TRUE(ev_code_is_string(s.block));
  // Code counts as a string when it is a single literal. Joining two literals makes it an
  // expression, though its result is text.
  Compiled n = compile("\"a\" ^ \"b\"", false, true);
  EXPECT_FALSE(ev_code_is_string(n.block));
  // The same asked of code stored under an icon's tags; none is neither.
  ASSERT_EQ(nd_put_hand(kContext, 1007, s.block, static_cast<uint16_t>(mem_get_size(s.block))), 0);
  ASSERT_EQ(nd_put_hand(kContext, 1032, n.block, static_cast<uint16_t>(mem_get_size(n.block))), 0);
  EXPECT_TRUE(ev_icon_code_is_string(kContext, 1007));
  EXPECT_FALSE(ev_icon_code_is_not_string(kContext, 1007));
  EXPECT_FALSE(ev_icon_code_is_string(kContext, 1032));
  EXPECT_TRUE(ev_icon_code_is_not_string(kContext, 1032));
  // With nothing stored under 1044 both answers are false, so neither function can stand in for
  // the negation of the other.
  EXPECT_FALSE(ev_icon_code_is_string(kContext, 1044));
  EXPECT_FALSE(ev_icon_code_is_not_string(kContext, 1044));
  mem_free(s.block);
  mem_free(n.block);

  // The callback meets a reference twice, in the instructions and in the tokens. function is 0 for
  // a variable and nonzero for a function. What it writes to ref changes the block in place.
  Compiled c = compile("x := Random(y, 2, 3)", true, true);
  struct Seen {
    std::vector<int> vars, functions;
  } seen;
  bool changed = false;
  ASSERT_EQ(ev_map_code_refs(
                c.block,
                [](VariableRef* ref, int function, void* user) {
                  auto* s = static_cast<Seen*>(user);
                  (function ? s->functions : s->vars).push_back(static_cast<uint16_t>(ref->number));
                  if (!function && ref->number == 2) ref->number = 1;  // y becomes x
                  return true;
                },
                &seen, &changed),
            1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(seen.vars, (std::vector<int>{1, 2, 1, 2}));  // the instructions, then the tokens
  EXPECT_EQ(seen.functions, (std::vector<int>{31042, 31042}));
  // Text is made from the tokens, so this shows that the new number reached them and not just the
  // instructions.
  EXPECT_EQ(text_of_code(c.block), "x := Random(x, 2, 3)");
  mem_free(c.block);
}

TEST_F(ParseTest, ByteOrderConversionRoundTrips) {
  Compiled c = compile("x := [2.5, 70000, #s, \"t\"]\r\ny := Random(x, 1, 2)", true, true);
  ASSERT_EQ(c.error, 0);
  const uint32_t size = mem_get_size(c.block);
  std::vector<uint8_t> original(size), block(size);
  std::memcpy(original.data(), mem_deref(c.block), size);
  block = original;
  // The last argument gives the direction: false starts from this machine's order, true from the
  // other one.
  ASSERT_TRUE(ev_swap_code(block.data(), size, false));  // written in the other order
  EXPECT_NE(block, original);
  EXPECT_EQ(block[0], original[1]);                     // the total size's bytes exchanged
  ASSERT_TRUE(ev_swap_code(block.data(), size, true));  // and read back
  EXPECT_EQ(block, original);
  // Damaged headers are refused, the bytes left alone.
  std::vector<uint8_t> bad(8, 0xFF);
  // The first two bytes read as a total of 65535 in either order, far more than the 8 bytes given.
  EXPECT_FALSE(ev_swap_code(bad.data(), 8, true));
  EXPECT_EQ(bad, std::vector<uint8_t>(8, 0xFF));
  mem_free(c.block);
}

}  // namespace

namespace {

// A compiled calculation keeps its sizes in 16 bits: the longest that fits
// compiles whole, and one statement more is refused as too long, the whole
// text marked, with no block.
TEST_F(ParseTest, ACalculationPastTheCodeSizeCapIsRefusedAsTooLong) {
  // Must lie past the cap, since the search below takes it as its refused end; the assertion on
  // most confirms it.
  constexpr int kMost = 1000;
  for (int i = 1; i <= kMost; ++i) declare(("g" + std::to_string(i)).c_str());
  auto text_of = [](int statements) {
    std::string text;
    // A statement uses a variable of its own, as in g7 := g7 + 1, and adds six 4-byte instructions
    // besides its references and tokens.
    for (int i = 1; i <= statements; ++i) {
      const std::string g = "g" + std::to_string(i);
      text += g + " := " + g + " + 1\r\n";
    }
    return text;
  };
  struct Compiled {
    int error;
    uint32_t size;
    int position, length;
  };
  auto compile = [&](int statements) {
    const std::string text = text_of(statements);
    win::HGLOBAL code = nullptr;
    // The -1 values make sure that the place checked after a refusal was set by the compiler.
    Compiled c{0, 0, -1, -1};
    c.error = ev_compile(kContext, text.c_str(), &code, nullptr, 1, '.', ',', 0, &c.position, &c.length);
    if (code) {
      c.size = mem_get_size(code);
      mem_free(code);
    }
    return c;
  };
  ASSERT_EQ(compile(1).error, 0);
  const Compiled most = compile(kMost);
  ASSERT_EQ(most.error, EXPR_TOO_LONG);
  EXPECT_EQ(most.size, 0u) << "no block";
  EXPECT_EQ(most.position, 0);
  EXPECT_EQ(most.length, static_cast<int>(text_of(kMost).size()));
  // The longest that compiles.
  int fits = 1, refused = kMost;
  // Before and after each round fits compiles and refused does not, so the loop ends with the two
  // side by side. From 1 and 1000 it tries 500, then 250 or 750, and needs about ten rounds.
  while (refused - fits > 1) {
    const int mid = (fits + refused) / 2;
    (compile(mid).error == 0 ? fits : refused) = mid;
  }
  const Compiled longest = compile(fits);
  EXPECT_LT(longest.size, CODE_SIZE_LIMIT);
  // One more statement adds less than 100 bytes, so the longest block that fits must end within
  // that distance of the limit.
  EXPECT_GT(longest.size + 100, CODE_SIZE_LIMIT) << "refused well before the cap";
  EXPECT_EQ(compile(refused).error, EXPR_TOO_LONG);
}

}  // namespace
