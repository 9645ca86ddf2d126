// Icon expressions read as values and the attached calculation of an icon.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"

constexpr int EX_NO_EXPRESSION = 1000;
constexpr int16_t EX_TAG_ATTACHED_CALC = 1001;

int ex_eval_icon_expr(uint32_t icon, int16_t tag, ExprValue* out);
// The expression's value as 0 or 1, an integer or a real; the default when
// the icon has no such expression.
int ex_eval_icon_bool(uint32_t icon, int16_t tag, int fallback);
int32_t ex_eval_icon_int(uint32_t icon, int16_t tag, int32_t fallback);
double ex_eval_icon_real(uint32_t icon, int16_t tag, double fallback);
// The layer under the tag (0 without one), within -32768..32767; a movie
// icon's layer is at least 1.
int32_t ex_icon_layer(uint32_t icon, int16_t tag);
int32_t ex_clamp_icon_number(uint32_t icon, double value);
// Strictly a number: the value of the icon's expression under the tag as a real; false when it
// has none, fails, or its value is not a number.
bool ex_eval_icon_number(uint32_t icon, int16_t tag, double* value);
int ex_run_attached_calc(uint32_t icon);
// Compiles a calculation and stores it as the icon's attached calculation
// (editors and tests); 0 or the compile error.
int ex_store_attached_calc(uint32_t icon, const char* text);
// Compiles an expression (statements: a calculation) and stores it under the tag.
int ex_store_icon_expr(uint32_t icon, int16_t tag, const char* text, int statements);
