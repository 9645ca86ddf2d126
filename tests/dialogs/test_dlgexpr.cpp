// The expression field check over a real piece: what compiles, the offers
// to create an unknown variable or load an unknown function, and the error
// message for the rest.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/dlgexpr.h"
#include "dialogs/pending.h"
#include "expr/evexpr.h"
#include "expr/expr_piece_util.h"
#include "win/user_testing.h"

namespace {

using expr_test::kContext;

std::vector<std::pair<int, int>> g_selected;
void note_selection(intptr_t value, int start, int end) {
  EXPECT_EQ(value, 77);
  g_selected.emplace_back(start, end);
}

struct DlgExpr : expr_test::ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    g_selected.clear();
    dlg_expr_asks() = DlgExprAsks{};
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    dlg_expr_asks() = DlgExprAsks{};
    ExprPieceTest::TearDown();
  }
  static int check(const char* text, int* start = nullptr, int* end = nullptr) {
    return dlg_check_expr_text(kContext, text, nullptr, nullptr, 0, start, end, note_selection, 77);
  }
  static size_t boxes() { return win::test::message_boxes().size(); }
};

TEST_F(DlgExpr, ValidTextCompilesWithoutAsking) {
  win::HGLOBAL code{};
  EXPECT_EQ(dlg_check_expr_text(kContext, "1 + 2", &code, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(code);
  mem_free(code);
  EXPECT_EQ(boxes(), 0u);
  EXPECT_TRUE(g_selected.empty());
}

TEST_F(DlgExpr, UnknownVariableOffersTheNewVariableDialog) {
  int start = -1, end = -1;
  // Declined: the error comes back without a message, its range selected.
  EXPECT_EQ(check("3 + Count", &start, &end), EXPR_UNDEFINED_VARIABLE);
  EXPECT_EQ(dlg_expr_asks().variables, std::vector<std::string>{"Count"});
  EXPECT_EQ(boxes(), 0u);
  ASSERT_EQ(g_selected.size(), 2u);
  EXPECT_EQ(g_selected[0], g_selected[1]);
  EXPECT_EQ(g_selected[0], std::make_pair(start, end));
  EXPECT_EQ(start, 4);

  // Created: the text is compiled again and passes.
  g_selected.clear();
  dlg_expr_asks().new_variable = [](IconId, const char* name) { return declare(name) ? 1 : 0; };
  EXPECT_EQ(check("3 + Count"), 0);
  EXPECT_EQ(g_selected.back(), std::make_pair(0, 0));
  EXPECT_EQ(boxes(), 0u);
}

TEST_F(DlgExpr, AVariableOfAnotherIconIsOfferedOnlyWhenTheIconExists) {
  // The icon exists: the name alone is offered.
  EXPECT_EQ(check("Total@\"Calc\""), EXPR_UNDEFINED_VARIABLE);
  EXPECT_EQ(dlg_expr_asks().variables, std::vector<std::string>{"Total"});
  // No such icon: its lookup's error is shown, no dialog is offered.
  dlg_expr_asks().variables.clear();
  const int error = check("Total@\"Missing\"");
  EXPECT_EQ(error, EXPR_NO_SUCH_ICON);
  EXPECT_TRUE(dlg_expr_asks().variables.empty());
  ASSERT_EQ(boxes(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Please correct your expression."), std::string::npos);
}

TEST_F(DlgExpr, UnknownFunctionOffersLoadingIt) {
  EXPECT_EQ(check("Blend(1, 2)"), EXPR_UNDEFINED_FUNCTION);
  EXPECT_EQ(dlg_expr_asks().functions, std::vector<std::string>{"Blend"});
  EXPECT_EQ(boxes(), 0u);
  // A load that does not mend the text is not offered for ever: the error
  // is shown in the end.
  dlg_expr_asks().load_function = [](IconId, const char*) { return 1; };
  EXPECT_EQ(check("Blend(1, 2)"), EXPR_UNDEFINED_FUNCTION);
  EXPECT_GT(dlg_expr_asks().functions.size(), 2u);
  EXPECT_EQ(boxes(), 1u);
}

TEST_F(DlgExpr, OtherErrorsAreShownWithTheirRange) {
  int start = -1, end = -1;
  const int error = check("(1 + 2", &start, &end);
  EXPECT_NE(error, 0);
  EXPECT_NE(error, EXPR_UNDEFINED_VARIABLE);
  ASSERT_EQ(boxes(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Please correct your expression."), std::string::npos);
  ASSERT_EQ(g_selected.size(), 2u);
  EXPECT_EQ(g_selected[1], std::make_pair(start, end));
  EXPECT_TRUE(dlg_expr_asks().variables.empty());
}

}  // namespace
