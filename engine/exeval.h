// Icon expressions read as values and the attached calculation of an icon.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"

constexpr int EX_NO_EXPRESSION = 1000;
constexpr int16_t EX_TAG_ATTACHED_CALC = 1001;

int ex_eval_icon_expr(uint32_t icon, int16_t tag, ExprValue* out);
// The value of the icon's expression under the tag as a real; false when it
// has none, fails, or its value is not a number.
bool ex_eval_icon_real(uint32_t icon, int16_t tag, double* value);
int ex_run_attached_calc(uint32_t icon);
// Compiles a calculation and stores it as the icon's attached calculation
// (editors and tests); 0 or the compile error.
int ex_store_attached_calc(uint32_t icon, const char* text);
// Compiles an expression (statements: a calculation) and stores it under the tag.
int ex_store_icon_expr(uint32_t icon, int16_t tag, const char* text, int statements);
