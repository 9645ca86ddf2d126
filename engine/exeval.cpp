// Icon expressions read as values, and the attached calculation of an icon
// run on its entry.
#include "engine/exeval.h"

#include <cmath>

#include "engine/extrig.h"
#include "engine/pending.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"

// Evaluates expressions stored on icons and stores newly compiled ones. The typed readers, the
// strict number reader and the attached calculation all go through ex_eval_icon_expr, which loads
// the compiled code, runs it and frees it again. It initialises the value before anything can
// fail, so callers free the value whatever the result. EX_NO_EXPRESSION is kept apart from error
// codes because it alone selects a caller's fallback.
int ex_eval_icon_expr(uint32_t icon, int16_t tag, ExprValue* out) {
  ev_init_value(out);
  win::HGLOBAL code = icon ? nd_get_hand(icon, tag) : nullptr;
  if (!code || code == TAG_NO_MEMORY) {
    ev_set_string(out, "");
    return code ? 8 : EX_NO_EXPRESSION;
  }
  const int r = ev_eval_code(icon, code, out, 1);
  mem_free(code);
  return r;
}

namespace {
// Only a missing expression gives the fallback; after an evaluation error the value left behind is
// still converted and read.
template <typename T>
T typed(uint32_t icon, int16_t tag, T fallback, ValueKind kind, T (*read)(const ExprValue*)) {
  ExprValue v;
  if (ex_eval_icon_expr(icon, tag, &v) == EX_NO_EXPRESSION) {
    ev_free_value(&v);
    return fallback;
  }
  ev_convert_value(&v, kind);
  const T out = read(&v);
  ev_free_value(&v);
  return out;
}
}  // namespace

// Goes through a real so that a fraction such as 0.5 counts as 1 instead of being cut to 0.
int ex_eval_icon_bool(uint32_t icon, int16_t tag, int fallback) {
  return typed<double>(icon, tag, fallback, VK_REAL, [](const ExprValue* v) { return ev_real(v); }) != 0 ? 1
                                                                                                         : 0;
}

int32_t ex_eval_icon_int(uint32_t icon, int16_t tag, int32_t fallback) {
  return typed<int32_t>(icon, tag, fallback, VK_INTEGER, [](const ExprValue* v) { return ev_integer(v); });
}

double ex_eval_icon_real(uint32_t icon, int16_t tag, double fallback) {
  return typed<double>(icon, tag, fallback, VK_REAL, [](const ExprValue* v) { return ev_real(v); });
}

int32_t ex_clamp_icon_number(uint32_t icon, double value) {
  // A value that is not a number (0/0) has no place: it counts as 0.
  if (std::isnan(value)) value = 0;
  // The range test comes before the cast because converting a double too large for the integer is
  // undefined: 40000.7 gives 32767, 12.9 gives 12.
  int32_t n = value < -32768 ? -32768 : value > 32767 ? 32767 : static_cast<int32_t>(value);
  if (nd_icon_type(icon) == ND_MOVIE && n < 2) n = 1;
  return n;
}

int32_t ex_icon_layer(uint32_t icon, int16_t tag) {
  // Read as a real so that values beyond 32 bits clamp instead of wrapping.
  return ex_clamp_icon_number(icon, ex_eval_icon_real(icon, tag, 0));
}

bool ex_eval_icon_number(uint32_t icon, int16_t tag, double* value) {
  ExprValue v;
  const int r = ex_eval_icon_expr(icon, tag, &v);
  bool ok = false;
  // No conversion here: a string that spells a number is refused, and *value is left untouched.
  if (r == 0 && v.kind == VK_INTEGER) {
    *value = ev_integer(&v);
    ok = true;
  } else if (r == 0 && v.kind == VK_REAL) {
    *value = ev_real(&v);
    ok = true;
  }
  ev_free_value(&v);
  return ok;
}

int ex_run_attached_calc(uint32_t icon) {
  if (!icon || !nd_get_attr(icon, 1)) return EX_NO_EXPRESSION;
  const int old = ev_set_calc_context(1);
  ExprValue v;
  const int r = ex_eval_icon_expr(icon, EX_TAG_ATTACHED_CALC, &v);
  // The context is put back before the trigger pass, which runs even after a failed calculation.
  ev_set_calc_context(old);
  ev_free_value(&v);
  if (r != EX_NO_EXPRESSION) ex_trigger_pass();
  return r;
}

int ex_store_icon_expr(uint32_t icon, int16_t tag, const char* text, int statements) {
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (const int e = ev_compile(icon, text, &code, nullptr, statements, '.', ',', 0, &position, &length))
    return e;
  const uint32_t size = mem_get_size(code);
  const int r = size <= TAG_MAX_ENTRY ? nd_put_hand(icon, tag, code, static_cast<uint16_t>(size)) : 8;
  mem_free(code);
  return r;
}

int ex_store_attached_calc(uint32_t icon, const char* text) {
  const int r = ex_store_icon_expr(icon, EX_TAG_ATTACHED_CALC, text, 1);
  // Set only after a successful store, since ex_run_attached_calc tests this attribute before it
  // looks for code.
  if (r == 0) nd_set_attr(icon, 1, 1);
  return r;
}
