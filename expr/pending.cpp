// Placeholders of the expression language's services (see docs/placeholders.md).
#include "expr/pending.h"

#include <new>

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
