// Signed 16.16 fixed-point arithmetic and angles.
#include "frame/fixed.h"

#include <cmath>

namespace {

// sin(i / 16) * 65536 for i = 0 to 25, as the program has always had them.
constexpr uint16_t kSine[26] = {0,     4093,  8170,  12216, 16213, 20148, 24004, 27766, 31419,
                                34950, 38344, 41589, 44671, 47579, 50301, 52827, 55146, 57250,
                                59130, 60780, 62192, 63361, 64283, 64953, 65370, 65532};

// The largest value the format holds, 0x7FFFFFFF / 65536.
constexpr double kLimit = 32768.0 - 1.0 / 65536.0;

uint32_t magnitude(int32_t v) {
  // Negating as unsigned gives 0x80000000 for INT32_MIN, where a signed negation would overflow.
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// A magnitude and a sign made into a result, saturating where it cannot be held.
int32_t signed_result(uint64_t mag, bool negative) {
  if (negative) return mag >= 0x80000000ull ? INT32_MIN : -static_cast<int32_t>(mag);
  return mag > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(mag);
}

}  // namespace

int32_t fx_from_double(double x) {
  // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
  if (std::isnan(x)) return 0;
  if (x >= kLimit) return 0x7FFFFFFF;
  if (x <= -kLimit) return static_cast<int32_t>(0x80000001u);
  return static_cast<int32_t>(x * 65536.0);
}

int32_t fx_mul(int32_t a, int32_t b) {
  // Working on magnitudes truncates toward zero: -1 times 0x8000 gives 0, not -1.
  uint64_t product = (static_cast<uint64_t>(magnitude(a)) * magnitude(b)) >> 16;
  // Capping before the sign is applied makes the lowest product -0x7FFFFFFF.
  if (product > 0x7FFFFFFFull) product = 0x7FFFFFFF;
  return signed_result(product, (a < 0) != (b < 0));
}

int32_t fx_div(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  bool negative = (a < 0) != (b < 0);
  if (a >= -0x8000 && a < 0x8000) {
    // Exact; only -0x8000 / -1 lies outside the range.
    int64_t q = (static_cast<int64_t>(a) * 65536) / b;
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
  }
  uint32_t ua = magnitude(a);
  uint32_t ub = magnitude(b);
  // The divisor is shortened to keep the quotient in 16.16. For 3.0 / 2.0, 0x30000 shifted left by
  // 8 and divided by 0x200 gives 0x18000, which is 1.5.
  uint32_t divisor = ua > 0xFFFFFF ? ub >> 16 : ub >> 8;
  uint64_t q = 0x7FFFFFFF;
  if (divisor != 0) q = ua > 0xFFFFFF ? ua / divisor : (static_cast<uint64_t>(ua) << 8) / divisor;
  return signed_result(q, negative);
}

int32_t fx_sqrt(int32_t n) {
  if (n <= 0) return 0;
  auto v = static_cast<uint32_t>(n);
  uint32_t r = 0;
  // The trial bit walks down the powers of four. For n = 10 it starts at 4, leaving v = 6 and r =
  // 4; at 1 it leaves v = 1 and r = 3, the answer.
  uint32_t bit = 1u << 30;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<int32_t>(r);
}

int32_t fx_atan2(int32_t y, int32_t x) {
  return fx_from_double(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

int32_t fx_angle_of_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return fx_atan2(static_cast<int32_t>(static_cast<int64_t>(y2) - y1),
                  static_cast<int32_t>(static_cast<int64_t>(x2) - x1));
}

int32_t fx_angle_near(int32_t a, int32_t reference) {
  // 64-bit values keep the sums with pi and the added turns from overflowing.
  int64_t v = a;
  int64_t ref = reference;
  if (v < ref - FX_PI) {
    // Rounds up to the fewest turns needed. For a = 0 and reference 1000000 this is 2, giving
    // 823552, which is 176448 away.
    auto turns = static_cast<uint64_t>(ref - v + FX_PI - 1) / FX_TWO_PI;
    v += static_cast<int64_t>(turns) * FX_TWO_PI;
  }
  if (v > ref + FX_PI) {
    auto turns = static_cast<uint64_t>(v - ref + FX_PI - 1) / FX_TWO_PI;
    v -= static_cast<int64_t>(turns) * FX_TWO_PI;
  }
  return static_cast<int32_t>(v);
}

int32_t fx_sin(int32_t angle) {
  // Taking the remainder first also makes the negation below possible for any input.
  int32_t a = angle % FX_TWO_PI;
  int32_t s = 1;
  if (a < 0) {
    a = -a;
    s = -1;
  }
  if (a > FX_PI) {
    s = -s;
    a -= FX_PI;
  }
  if (a > FX_HALF_PI) a = FX_PI - a;
  // Answered directly, because the table's last entry is short of 1.0.
  if (a == FX_HALF_PI) return s * FX_ONE;
  int32_t k = a >> 12;
  int32_t e = kSine[k];
  // The slope comes from the same table read from its far end; k = 0 would index past it, so 1.0
  // is used.
  int32_t f = k == 0 ? FX_ONE : kSine[26 - k];
  // The distance past the table entry. An angle of 65536 gives k = 16 and t = 0, so the result is
  // the entry itself, 55146.
  int32_t t = a & 0xFFF;
  int32_t d = e + ((t * f) >> 16);
  d = d - (((((t * t) >> 10) * d) >> 16) * 192 >> 13);
  // Just below pi/2 the slope term overshoots by up to 23: keep the result a sine.
  if (d > FX_ONE) d = FX_ONE;
  return s * d;
}
