// Status variables and value texts shared by the system functions.
#include "expr/sfstatus.h"

#include "engine/exvalues.h"
#include "expr/sysvar.h"

// Wraps a status, a message or an I/O code in a temporary ExprValue and stores it under its
// variable number with index 0, while sf_value_text copies the text out before unlocking the value
// it came from.
void sf_set_eval_status(int error, win::HGLOBAL message) {
  ExprValue status;
  ev_set_integer(error, &status);
  ex_store_value(0, SV_EVAL_STATUS, &status);
  ExprValue text;
  ev_init_value(&text);
  ev_set_string_handle(&text, message);
  ex_store_value(0, SV_EVAL_MESSAGE, &text);
  ev_free_value(&text);
}

int32_t sf_set_io_status(int32_t code) {
  ExprValue v;
  ev_set_integer(code, &v);
  ex_store_value(0, SV_IO_STATUS, &v);
  return code;
}

std::string sf_value_text(const ExprValue* value) {
  std::string s = ex_lock_value_text(value);
  ex_unlock_value_text(value);
  return s;
}
