// Placeholders of the expression language's services (see docs/placeholders.md).
#include "expr/pending.h"

#include <new>

#include "engine/pending_vars.h"

win::HGLOBAL sf_pending_string(int, ExprValue*) {
  return nullptr;
}
int32_t sf_pending_integer(int, ExprValue*) {
  return 0;
}
double sf_pending_real(int, ExprValue*) {
  return 0.0;
}
ExprValue* sf_pending_value(ExprValue* cell, int, ExprValue*) {
  ev_set_integer(0, cell);
  return cell;
}

namespace {
void stored(int index, int kind, ExprValue* out) {
  ex_read_stored_variable(0, 8193 + index, out);
  ev_convert_value(out, kind);
}
}  // namespace

int32_t sysvar_numeric(int index, uint32_t) {
  ExprValue v;
  stored(index, VK_INTEGER, &v);
  return ev_integer(&v);
}
void sysvar_string(int index, uint32_t, ExprValue* out) {
  stored(index, VK_STRING, out);
}
double sysvar_real(int index, uint32_t) {
  ExprValue v;
  stored(index, VK_REAL, &v);
  return ev_real(&v);
}
void sysvar_list(int index, uint32_t, ExprValue* out) {
  ex_read_stored_variable(0, 8193 + index, out);
}
