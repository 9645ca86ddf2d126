// The system-function table: every record against its texts, name look-up,
// argument limits and kinds for the parser, and dispatch conversions.
#include <string>

#include "expr/ev_sfunc.h"
#include "expr_test_util.h"

namespace {

using expr_test::ExprTest;

struct SysFuncTest : ExprTest {
  void SetUp() override {
    ExprTest::SetUp();
    ASSERT_EQ(sysfunc_table_init(), 1);
  }
  void TearDown() override {
    sysfunc_table_free();
    ExprTest::TearDown();
  }
};

TEST_F(SysFuncTest, EveryBodyIsGivenInTheFormItsResultKindIsCalledThrough) {
  EXPECT_EQ(sysfunc_misformed_body(), 0) << "a body would be called through another function type";
}

TEST_F(SysFuncTest, EveryRecordHasItsNameHelpAndAValidSignature) {
  int named = 0;
  for (int n = SF_FIRST; n <= SF_LAST; ++n) {
    SCOPED_TRACE(n);
    const SfTemplate* t = sysfunc_template(n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->number, n);
    char name[SF_NAME_MAX + 1];
    ASSERT_EQ(sysfunc_name(n, name), 0);
    EXPECT_STREQ(name, t->name);
    const int c = sysfunc_category(n);
    EXPECT_TRUE((c >= 1 && c <= 17 && c != SF_CAT_LANGUAGE) || c == SF_CAT_NOT_PROVIDED ||
                c == SF_CAT_HIDDEN);
    EXPECT_TRUE(sysfunc_call_class(n) == 1 || sysfunc_call_class(n) == 2);
    const std::string sig = sysfunc_record(n)->signature;
    // Required letters come first; a "." only ends a signature.
    bool optional = false;
    for (size_t i = 0; i < sig.size(); ++i) {
      if (sig[i] == '.') {
        EXPECT_EQ(i + 1, sig.size());
        continue;
      }
      if (islower(static_cast<unsigned char>(sig[i]))) optional = true;
      if (optional) {
        EXPECT_TRUE(islower(static_cast<unsigned char>(sig[i])));
      }
      EXPECT_NE(sysfunc_arg_kind(n, static_cast<int>(i)), 255);
    }
    if (name[0]) {
      ++named;
      EXPECT_EQ(sysfunc_lookup(name), n);
      win::HGLOBAL help = sysfunc_help(n);
      if (n != 31126) {  // the hidden maintenance function has no help text
        ASSERT_TRUE(help);
        const std::string text = static_cast<const char*>(mem_deref(help));
        EXPECT_EQ(text.rfind(name, 0), 0u) << text;  // begins with the syntax line
        EXPECT_NE(text.find("\r\n"), std::string::npos);
      }
      if (help) mem_free(help);
    }
  }
  EXPECT_EQ(named, SF_COUNT - 1);
}

TEST_F(SysFuncTest, LookUpByNameInAnyCase) {
  struct Case {
    const char* name;
    int number;
    int resolve;
  };
  const Case cases[] = {
      {"ABS", 31000, 0},           {"abs", 31000, 0},
      {"aBs", 31000, 0},           {"substr", 31012, 0},
      {"CMISHOWERRORS", 31330, 0}, {"SetMoov", 31125, 21},  // not provided: the number is still written
      {"NoSuchFunction", 0, 21},   {"", 0, 21},
      {"BackDoor", 31126, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sysfunc_lookup(c.name), c.number);
    int number = -1;
    EXPECT_EQ(sysfunc_resolve(c.name, &number), c.resolve);
    EXPECT_EQ(number, c.number);
  }
  // A long name is looked up by its first 40 characters, and refused by the
  // resolver.
  const std::string long_name = "CMIGetAttemptStatus" + std::string(26, 'x');
  EXPECT_EQ(sysfunc_lookup(long_name.c_str()), 0);
  int number = -1;
  EXPECT_EQ(sysfunc_resolve(long_name.c_str(), &number), 27);
  EXPECT_EQ(number, 0);
  // Function 31190 has no name and cannot be found.
  char name[SF_NAME_MAX + 1];
  EXPECT_EQ(sysfunc_name(31190, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(sysfunc_name(31331, name), 21);
  EXPECT_EQ(sysfunc_name(30999, name), 21);
}

TEST_F(SysFuncTest, LookUpScansTheNamesWhenTheDictionaryCannotBeMade) {
  EXPECT_EQ(sysfunc_lookup("Random"), 31042);
  win::test::fail_next_allocations(1000);
  // With the dictionary's block gone and no memory to rebuild it, lookups
  // scan the names.
  sysfunc_table_free();
  ASSERT_EQ(sysfunc_table_init(), 0);
  win::test::fail_next_allocations(0);
  ASSERT_EQ(sysfunc_table_init(), 1);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(sysfunc_lookup("RANDOM"), 31042);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(sysfunc_lookup("random"), 31042);
}

TEST_F(SysFuncTest, ArgumentLimitsAndKinds) {
  struct Case {
    int number;
    int min, max;
  };
  const Case limits[] = {
      {31046, 1, 3},      // List "Ass"
      {31015, 0, 32767},  // NBF__ "a."
      {31207, 2, 12},     // CallIcon "LYaaaaaaaaaa"
      {31051, 0, 0},      // Beep
      {31126, 1, 32767},  // BackDoor "La."
      {31069, 0, 10},     // Initialize "vvvvvvvvvv"
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(sysfunc_min_args(c.number), c.min);
    EXPECT_EQ(sysfunc_max_args(c.number), c.max);
  }
  struct Kind {
    int number, position, kind;
  };
  const Kind kinds[] = {
      {31126, 0, VK_INTEGER}, {31126, 1, VK_ANY},     {31126, 5, VK_ANY},    {31126, 40, VK_ANY},
      {31013, 0, VK_REAL},    {31013, 1, VK_INTEGER}, {31013, 2, 255},       {31051, 0, 255},
      {31069, 3, VK_VARREF},  {31225, 0, VK_ANY},     {31255, 1, VK_SYMBOL}, {31014, 1, VK_NUMBER},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.number * 100 + k.position);
    EXPECT_EQ(sysfunc_arg_kind(k.number, k.position), k.kind);
  }
  EXPECT_EQ(sysfunc_call_class(31043), 1);  // Quit: calculation icons only
  EXPECT_EQ(sysfunc_call_class(31000), 2);
  EXPECT_EQ(sysfunc_has_flag(31046, SF_EVAL), 1);
  EXPECT_EQ(sysfunc_has_flag(31046, SF_IO), 0);
  EXPECT_EQ(sysfunc_has_flag(31061, SF_IO | SF_WATCHED), 1);
  EXPECT_EQ(sysfunc_has_flag(31115, SF_WATCHED), 1);
  EXPECT_EQ(sysfunc_has_flag(40000, ~0u), 0);
}

TEST_F(SysFuncTest, DispatchConvertsArgumentsBySignatureLetter) {
  // SubStr "SLL": the string stays, 2.7 becomes the integer 2, "5" becomes 5.
  ExprValue args[3] = {num(12345), real(2.7), str("5")};
  ExprValue result = num(99);
  EXPECT_EQ(sysfunc_execute(0x10007, 31012, 3, args, &result), 0);
  EXPECT_EQ(args[0].kind, VK_STRING);
  EXPECT_EQ(text_of(args[0]), "12345");
  EXPECT_EQ(args[1].kind, VK_INTEGER);
  EXPECT_EQ(ev_integer(&args[1]), 2);
  EXPECT_EQ(args[2].kind, VK_INTEGER);
  EXPECT_EQ(ev_integer(&args[2]), 5);
  EXPECT_EQ(text_of(result), "2345");
  ev_free_value(&result);
  // A string body that answers no block gives the empty string.
  ExprValue past[3] = {str("ab"), num(5), num(6)};
  sysfunc_execute(0, 31012, 3, past, &result);
  EXPECT_TRUE(ev_is_empty(&result));
  EXPECT_EQ(sysfunc_current_context(), 0u);

  // BackDoor "La.": the first converted, the rest left alone.
  ExprValue more[3] = {str("3"), str("7"), real(1.5)};
  sysfunc_execute(0, 31126, 3, more, &result);
  EXPECT_EQ(more[0].kind, VK_INTEGER);
  EXPECT_EQ(more[1].kind, VK_STRING);
  EXPECT_EQ(more[2].kind, VK_REAL);
  EXPECT_EQ(result.kind, VK_INTEGER);

  // Round "Rl" and the result kinds of the placeholder bodies.
  ExprValue r[2] = {num(2), str("1")};
  sysfunc_execute(0, 31013, 2, r, &result);
  EXPECT_EQ(r[0].kind, VK_REAL);
  EXPECT_EQ(r[1].kind, VK_INTEGER);
  EXPECT_EQ(result.kind, VK_REAL);
  sysfunc_execute(0, 31235, 1, r, &result);  // Symbol: a symbol result
  EXPECT_EQ(result.kind, VK_SYMBOL);

  // Numbers outside the table call nothing and leave the result alone.
  result = num(42);
  EXPECT_EQ(sysfunc_execute(0, 31331, 0, nullptr, &result), 0);
  EXPECT_EQ(ev_integer(&result), 42);
  for (auto& a : args) ev_free_value(&a);
  for (auto& a : more) ev_free_value(&a);
}

// Every function of the table has its body, the empty ones included.
TEST_F(SysFuncTest, EveryFunctionHasItsBody) {
  for (int n = SF_FIRST; n <= SF_LAST; ++n) EXPECT_FALSE(sysfunc_is_placeholder(n)) << n;
}

}  // namespace
