// C run-time services that the program fixes exactly, written here rather than
// taken from the host's C library.
#pragma once

#include "win/types.h"

namespace win {

// Floating-point control word. Bits set in the exception-mask part mean the
// exception is masked (no trap).
constexpr unsigned _EM_INVALID = 0x00000010;
constexpr unsigned _EM_DENORMAL = 0x00080000;
constexpr unsigned _EM_ZERODIVIDE = 0x00000008;
constexpr unsigned _EM_OVERFLOW = 0x00000004;
constexpr unsigned _EM_UNDERFLOW = 0x00000002;
constexpr unsigned _EM_INEXACT = 0x00000001;
constexpr unsigned _MCW_EM = 0x0008001F;

// Sets the bits of `mask` in the control word to those of `new_value` and
// returns the resulting control word. Only the exception mask bits are
// supported; other bits read as 0.
unsigned _controlfp(unsigned new_value, unsigned mask);

}  // namespace win
