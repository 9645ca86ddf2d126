// C run-time floating-point behaviour that the program fixes.
#include <fenv.h>

#include <cfenv>

#include "win/crt.h"

namespace win {

namespace {

struct Bit {
  unsigned win;
  int host;
};

const Bit kBits[] = {
    {_EM_INVALID, FE_INVALID},     {_EM_ZERODIVIDE, FE_DIVBYZERO}, {_EM_OVERFLOW, FE_OVERFLOW},
    {_EM_UNDERFLOW, FE_UNDERFLOW}, {_EM_INEXACT, FE_INEXACT},
};

}  // namespace

unsigned _controlfp(unsigned new_value, unsigned mask) {
  int enabled = fegetexcept();
  for (const Bit& b : kBits) {
    if (!(mask & b.win)) continue;
    if (new_value & b.win) {
      enabled &= ~b.host;  // masked: no trap
    } else {
      enabled |= b.host;
    }
  }
  fedisableexcept(FE_ALL_EXCEPT & ~enabled);
  if (enabled) feenableexcept(enabled);
  unsigned word = _EM_DENORMAL;  // denormal operands never trap on this host
  int now = fegetexcept();
  for (const Bit& b : kBits) {
    if (!(now & b.host)) word |= b.win;
  }
  return word;
}

}  // namespace win
