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

void sf_engine_state_init(uint8_t* state48) {
  (void)state48;
}
void sf_engine_state_restore(const uint8_t* state48) {
  (void)state48;
}
void sf_engine_state_collect(uint8_t* state48) {
  (void)state48;
}
