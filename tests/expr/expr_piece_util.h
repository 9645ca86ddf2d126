// An expression-language test fixture over a real piece: the icon store
// with piece 1 created (a calculation icon 7 as the context), the symbol
// dictionary, the value object table and both tables of the language, and
// user variables declared in the piece.
#pragma once

#include <string>

#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr/sysvar.h"
#include "expr_test_util.h"
#include "frame/mem32_w.h"
#include "store/test_icon_util.h"
#include "store/utils.h"

namespace expr_test {

constexpr IconId kContext = nd_make_id(1, 7);

struct ExprPieceTest : icon_test::IconStoreTest, Cells {
  RegionalSettings saved_intl{};
  void SetUp() override {
    IconStoreTest::SetUp();
    str_init_text("E");
    saved_intl = g_intl;
    g_intl.decimal_char = '.';
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(list_tables_init(), 1);
    ASSERT_EQ(sysfunc_table_init(), 1);
    ASSERT_EQ(sysvar_table_init(), 1);
    ASSERT_EQ(create(1, "piece.q5"), 0);
    ASSERT_EQ(nd_create_icon(1, ND_CALC, "Calc", 7), kContext);
  }
  void TearDown() override {
    ex_forget_running_values();
    ex_forget_stored_variables();
    EXPECT_EQ(list_live_count(), 0) << "list objects left alive";
    sysvar_table_free();
    sysfunc_table_free();
    list_tables_free();
    sd_shutdown();
    g_intl = saved_intl;
    IconStoreTest::TearDown();
  }
  static int declare(const char* name) {
    return ut_create_variable(nd_make_id(1, 0), name, nullptr, nullptr);
  }
  // A calculation compiled in the context icon and evaluated: its result as
  // "kind:text", or the compile or run error's number.
  static std::string result(const std::string& text, bool statements = false) {
    win::HGLOBAL code = nullptr;
    int p = 0, l = 0;
    if (int e = ev_compile(kContext, text.c_str(), &code, nullptr, statements, '.', ',', 0, &p, &l))
      return "compile error " + std::to_string(e);
    ExprValue v;
    const int e = ev_eval_code(kContext, code, &v, 1);
    mem_free(code);
    if (e) return "error " + std::to_string(e);
    const std::string s = std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return s;
  }
};

}  // namespace expr_test
