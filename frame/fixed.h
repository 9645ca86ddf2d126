// Signed 16.16 fixed-point numbers (65536 = 1.0) and angles in 16.16 radians.
#pragma once

#include <cstdint>

constexpr int32_t FX_ONE = 65536;
constexpr int32_t FX_PI = 205888;       // 0x32440
constexpr int32_t FX_HALF_PI = 102944;  // 0x19220
constexpr int32_t FX_TWO_PI = 411776;   // 0x64880

// x * 65536 truncated toward zero; 0x7FFFFFFF at or above 32768 - 1/65536 and
// 0x80000001 at or below its negative (NaN gives 0).
int32_t fx_from_double(double x);
// The product, its magnitude saturating at 0x7FFFFFFF.
int32_t fx_mul(int32_t a, int32_t b);
// a / b; b = 0 gives 0x80000000 for a negative a, else 0x7FFFFFFF. Quotients
// beyond the range saturate.
int32_t fx_div(int32_t a, int32_t b);
// The truncated square root of a positive integer; 0 for n <= 0.
int32_t fx_sqrt(int32_t n);
int32_t fx_atan2(int32_t y, int32_t x);
int32_t fx_angle_of_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// a plus or minus whole turns, so that it lies within pi of the reference.
int32_t fx_angle_near(int32_t a, int32_t reference);
// The sine, from -65536 to 65536, from a 26-entry table with a correction.
int32_t fx_sin(int32_t angle);
