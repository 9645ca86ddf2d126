// An expression-language test fixture: the symbol dictionary and the value
// object table started, and helpers that make and read cells.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "expr/evxvert.h"
#include "expr/list.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "win/kernel_testing.h"

namespace expr_test {

// Making and reading cells.
struct Cells {
  static ExprValue str(const char* text) {
    ExprValue v;
    ev_set_string(&v, text);
    return v;
  }
  static ExprValue num(int32_t x) {
    ExprValue v;
    ev_set_integer(x, &v);
    return v;
  }
  static ExprValue real(double x) {
    ExprValue v;
    ev_set_real(x, &v);
    return v;
  }
  static ExprValue sym(const char* name) {
    ExprValue v;
    ev_set_symbol(static_cast<int32_t>(symdict_intern(name, 1)), &v);
    return v;
  }
  static std::string text_of(const ExprValue& v) { return ev_value_as_text(&v); }
  // A linear list of the given cells (the cells are freed).
  static ExprValue list_of(std::initializer_list<ExprValue> items) {
    ExprValue l;
    ev_init_value(&l);
    EXPECT_NE(list_new_object(VK_LIST, 0, &l), nullptr);
    for (ExprValue v : items) {
      EXPECT_EQ(list_append(&l, &v), 0);
      ev_free_value(&v);
    }
    return l;
  }
};

struct ExprTest : ::testing::Test, Cells {
  size_t live_blocks = 0;
  RegionalSettings saved_intl{};

  void SetUp() override {
    str_init_text("E");
    saved_intl = g_intl;
    g_intl.decimal_char = '.';
    live_blocks = win::test::live_block_count();
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(list_tables_init(), 1);
  }
  void TearDown() override {
    EXPECT_EQ(list_live_count(), 0) << "list objects left alive";
    list_tables_free();
    sd_shutdown();
    g_intl = saved_intl;
    EXPECT_EQ(win::test::live_block_count(), live_blocks) << "memory blocks left behind";
  }
};

}  // namespace expr_test
