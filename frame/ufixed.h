// Unsigned 32.32 fixed-point numbers: an integer half and a fraction half
// (2^32 = 1.0).
#pragma once

#include <cstdint>

struct UFixed {
  uint32_t integer;
  uint32_t fraction;
};

void ufx_add(UFixed* a, const UFixed* b);                     // a += b, the fraction's carry into the integer
void ufx_sum(const UFixed* a, UFixed* out, const UFixed* b);  // out = a + b
int ufx_at_least(const UFixed* a, const UFixed* b);           // 1 when a >= b
