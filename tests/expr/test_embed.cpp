// Embedded expressions in display text: finding the braces, several marks
// and broken ones, values shown with the text's number format, source text
// back, codes stored in and loaded from the icon, and protected braces.
#include <string>

#include "expr/embed.h"
#include "expr/evexpr.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

struct EmbedTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    ExprValue seven = num(7);
    ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
    ExprValue name = str("Ann");
    ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Name", &name, nullptr), 0);
  }
  void TearDown() override {
    embed_codes_free_all();
    ExprPieceTest::TearDown();
  }
};

TEST_F(EmbedTest, FindingTheEndOfAnExpression) {
  struct Case {
    const char* text;
    int length;
  };
  const Case cases[] = {
      {"{Score} points", 7}, {"{\"}\" ^ Name}", 12}, {"{a \\} b}", 8}, {"{no end", 0}, {"{}", 2}, {"x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(embed_find_end(c.text, static_cast<int>(std::strlen(c.text))), c.length);
  }
}

TEST_F(EmbedTest, SeveralMarksShowTheirValuesAndComeBackAsSource) {
  PlainEmbedText t("Hello {Name}, you have {Score * 2} points {and {Score}");
  // "{and {Score}" is faulty ("and" is no variable): its error is reported,
  // and the scan goes on.
  EXPECT_EQ(embed_expand_text(&t, kContext), EXPR_UNDEFINED_VARIABLE);
  EXPECT_EQ(embed_count_marks(&t), 2);
  embed_convert_runs(&t, kContext, 0);
  EXPECT_EQ(t.text(), "Hello Ann, you have 14 points {and {Score}");

  PlainEmbedText s("{Score}: {  Name  }");
  ASSERT_EQ(embed_expand_text(&s, kContext), 0);
  embed_convert_runs(&s, kContext, 1);
  EXPECT_EQ(s.text(), "{Score}: {  Name}");  // blanks before the end are not kept
  EXPECT_EQ(embed_count_marks(&s), 0);

  PlainEmbedText e("a{Score}b");
  ASSERT_EQ(embed_expand_text(&e, kContext), 0);
  embed_convert_runs(&e, kContext, 2);
  EXPECT_EQ(e.text(), "ab");
}

TEST_F(EmbedTest, ValuesTakeTheTextsNumberFormatAndListSeparator) {
  PlainEmbedText t("{Score / 4} and {[1, 2]}");
  t.set_number_format(0x800 | 0x80 | 2);  // two decimals, zeros kept
  ASSERT_EQ(embed_expand_text(&t, kContext), 0);
  g_intl.list_char = ';';
  embed_convert_runs(&t, kContext, 0);
  EXPECT_EQ(t.text(), "1.75 and [1.00; 2.00]");
}

TEST_F(EmbedTest, EscapedBracesAndProtection) {
  PlainEmbedText t("a \\{ b {Score}");
  ASSERT_EQ(embed_expand_text(&t, kContext), 0);
  embed_convert_runs(&t, kContext, 0);
  EXPECT_EQ(t.text(), "a { b 7");

  PlainEmbedText u("a \\{ b {Score}");
  ASSERT_EQ(embed_expand_text(&u, kContext), 0);
  embed_convert_runs(&u, kContext, 1);
  EXPECT_EQ(u.text(), "a \\{ b {Score}");

  PlainEmbedText v("{literal} and {Score}");
  embed_escape_braces(&v);
  EXPECT_EQ(v.text(), "\\{literal} and \\{Score}");
  v.marks().clear();
  ASSERT_EQ(embed_expand_text(&v, kContext), 0);
  EXPECT_EQ(embed_count_marks(&v), 2);  // both escapes, no expression
  embed_convert_runs(&v, kContext, 0);
  EXPECT_EQ(v.text(), "{literal} and {Score}");
}

TEST_F(EmbedTest, CodesAreStoredInTheIconAndLoadedBack) {
  PlainEmbedText t("{Score + 1}");
  ASSERT_EQ(embed_expand_text(&t, kContext), 0);
  int16_t counter = 1500;
  embed_store_codes(&t, kContext, &counter);
  EXPECT_EQ(counter, 1501);
  ASSERT_EQ(t.marks().size(), 1u);
  EXPECT_EQ(t.marks()[0].code, 1500);
  EXPECT_GT(nd_get_len(kContext, 1500), 0);
  int16_t low = 0, high = 0;
  ASSERT_TRUE(embed_code_range(&t, &low, &high));
  EXPECT_EQ(low, 1500);
  embed_load_codes(&t, kContext);
  EXPECT_LT(t.marks()[0].code, 0);
  embed_convert_runs(&t, kContext, 0);
  EXPECT_EQ(t.text(), "8");
}

}  // namespace
