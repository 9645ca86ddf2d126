// SetCursor(type) and ShowCursor(on): the argument arrives as an integer.
#include "expr/sfcurs.h"

#include "display/curs.h"
#include "expr/evxvert.h"

namespace {

int32_t f_setcursor(int argc, ExprValue* args) {
  return argc == 1 ? curs_fn_set_cursor(ev_integer(&args[0])) : 0;
}

int32_t f_showcursor(int argc, ExprValue* args) {
  return argc == 1 ? curs_fn_show_cursor(ev_integer(&args[0])) : 0;
}

SfEntry as_integer(SfIntegerEntry f) {
  SfEntry e{};
  e.integer = f;
  return e;
}

}  // namespace

const SfBody kSfcursBodies[] = {
    {31016, as_integer(f_setcursor)},
    {31070, as_integer(f_showcursor)},
};
const int kSfcursBodyCount = static_cast<int>(sizeof kSfcursBodies / sizeof kSfcursBodies[0]);
