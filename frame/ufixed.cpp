// Unsigned 32.32 fixed-point arithmetic.
#include "frame/ufixed.h"

void ufx_add(UFixed* a, const UFixed* b) {
  uint32_t fraction = a->fraction + b->fraction;
  // A wrapped sum is smaller than either operand: 0x80000000 twice gives 0, so 0.5 + 0.5 carries
  // 1.
  uint32_t carry = fraction < a->fraction ? 1 : 0;
  a->integer = a->integer + b->integer + carry;
  a->fraction = fraction;
}

void ufx_sum(const UFixed* a, UFixed* out, const UFixed* b) {
  // Working on a copy lets out be the same object as a or b.
  UFixed r = *a;
  ufx_add(&r, b);
  *out = r;
}

int ufx_at_least(const UFixed* a, const UFixed* b) {
  if (a->integer != b->integer) return a->integer > b->integer ? 1 : 0;
  return a->fraction >= b->fraction ? 1 : 0;
}
