// SetCursor(type) and ShowCursor(on): the argument arrives as an integer.
#include "expr/sfcurs.h"

#include "display/curs.h"
#include "expr/evxvert.h"

namespace {

// Without exactly one argument nothing is changed and the answer is 0; otherwise the display's own
// result goes straight back to the caller. f_showcursor keeps the same rule.
int32_t f_setcursor(int argc, ExprValue* args) {
  return argc == 1 ? curs_fn_set_cursor(ev_integer(&args[0])) : 0;
}

int32_t f_showcursor(int argc, ExprValue* args) {
  return argc == 1 ? curs_fn_show_cursor(ev_integer(&args[0])) : 0;
}

}  // namespace

const SfBody kSfcursBodies[] = {
    {31016, sf_entry(f_setcursor)},
    {31070, sf_entry(f_showcursor)},
};
const int kSfcursBodyCount = static_cast<int>(sizeof kSfcursBodies / sizeof kSfcursBodies[0]);
