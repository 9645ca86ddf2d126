// Reversing the bytes of an 8-byte real.
#include <cstdint>
#include <cstring>

#include "frame/swap.h"

void swap_real(void* value) {
  if (!value) return;
  uint8_t b[8];
  std::memcpy(b, value, 8);
  for (int i = 0; i < 4; ++i) {
    uint8_t t = b[i];
    b[i] = b[7 - i];
    b[7 - i] = t;
  }
  std::memcpy(value, b, 8);
}
