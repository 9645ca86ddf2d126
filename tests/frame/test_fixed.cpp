// Tests of 16.16 and 32.32 fixed-point arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/fixed.h"
#include "frame/ufixed.h"

namespace {

TEST(FixedTest, FromDoubleTruncatesAndSaturates) {
  struct Case {
    double x;
    int32_t want;
  };
  const Case cases[] = {
      {0.0, 0},
      {1.0, 65536},
      {-1.5, -98304},
      {0.5, 32768},
      {-0.00001, 0},  // toward zero
      {1.99999, 131071},
      {32767.99998474121, 0x7FFFFFFF},
      {32767.9999, 2147483641},
      {40000.0, 0x7FFFFFFF},
      {-32767.99998474121, static_cast<int32_t>(0x80000001u)},
      {-40000.0, static_cast<int32_t>(0x80000001u)},
      {std::numeric_limits<double>::infinity(), 0x7FFFFFFF},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_from_double(c.x), c.want) << c.x;
}

TEST(FixedTest, MultiplyKeepsTheSignAndSaturates) {
  struct Case {
    int32_t a, b, want;
  };
  const Case cases[] = {
      {65536, 65536, 65536},
      {-65536, 98304, -98304},
      {-65536, -98304, 98304},
      {3, 65536 / 2, 1},  // magnitudes shifted: 1.5 truncates to 1
      {-3, 65536 / 2, -1},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
      {INT32_MIN, 65536, -0x7FFFFFFF},  // 2^31 does not fit: magnitude 0x7FFFFFFF
      {INT32_MIN, -65536, 0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_mul(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(FixedTest, DivideEdgeValues) {
  struct Case {
    int32_t a, b, want;
  };
  const Case cases[] = {
      {65536, 0, 0x7FFFFFFF},
      {0, 0, 0x7FFFFFFF},
      {-5, 0, INT32_MIN},
      {0x4000, 0x20000, 0x2000},  // small dividend: exact
      {-0x8000, 0x10000, -0x8000},
      {-0x8000, -1, 0x7FFFFFFF},  // 2^31 does not fit
      {0x7FFF, 3, 0x7FFF * 65536 / 3},
      {0x1000000, 0x20000, 0x800000},   // large dividend: by the divisor's integer part
      {0x1000000, 0x1FFFF, 0x1000000},  // whose fraction is dropped
      {0x100000, 0x40000, 0x40000},     // middle: shifted by 8 each
      {-0x100000, 0x40000, -0x40000},
      {0x100000, -0x40000, -0x40000},
      {-0x100000, -0x40000, 0x40000},
      {0x100000, 0x80, 0x7FFFFFFF},  // the divisor vanishes
      {0x100000, -0x80, -0x7FFFFFFF},
      {0x1000000, 0x8000, 0x7FFFFFFF},
      {0xFFFFFF, 0x100, 0x7FFFFFFF},  // quotient beyond the range saturates
      {-0xFFFFFF, 0x100, INT32_MIN},
      {INT32_MIN, 0x10000, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_div(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(FixedTest, SquareRootTruncates) {
  struct Case {
    int32_t n, want;
  };
  for (Case c : {Case{0, 0}, Case{-4, 0}, Case{1, 1}, Case{15, 3}, Case{16, 4}, Case{17, 4},
                 Case{99999999, 9999}, Case{INT32_MAX, 46340}})
    EXPECT_EQ(fx_sqrt(c.n), c.want) << c.n;
}

TEST(FixedTest, SineFromTheTable) {
  struct Case {
    int32_t angle, want;
  };
  const Case cases[] = {
      {0, 0},
      {FX_HALF_PI, 65536},
      {-FX_HALF_PI, -65536},
      {FX_PI, 0},
      {-FX_PI, 0},
      {FX_TWO_PI, 0},
      {4096, 4093},    // a table entry exactly
      {34315, 32787},  // pi / 6: the entry, the slope and the correction
      {-34315, -32787},
      {FX_PI - 34315, 32787},
      {FX_PI + 34315, -32787},
      {FX_TWO_PI + 34315, 32787},
      {3 * FX_HALF_PI, -65536},
      {5 * FX_HALF_PI, 65536},
      {FX_HALF_PI - 1, 65536},  // the table and slope give 65559 here: held to 1.0
      {-(FX_HALF_PI - 1), -65536},
      {100000, 65516},
      {102400, 65532},  // the last table entry
  };
  for (const Case& c : cases) EXPECT_EQ(fx_sin(c.angle), c.want) << c.angle;
  for (int32_t a = -FX_TWO_PI; a <= FX_TWO_PI; a += 997) {
    int32_t s = fx_sin(a);
    ASSERT_LE(s, 65536);
    ASSERT_GE(s, -65536);
    ASSERT_NEAR(s, std::sin(a / 65536.0) * 65536.0, 50.0) << a;
  }
}

TEST(FixedTest, AnglesAndNormalisation) {
  EXPECT_EQ(fx_atan2(65536, 0), 102943);  // pi / 2, truncated
  EXPECT_EQ(fx_atan2(0, 5), 0);
  EXPECT_EQ(fx_atan2(-1, -1), fx_from_double(std::atan2(-1.0, -1.0)));
  EXPECT_EQ(fx_angle_of_line(10, 10, 9, 10), 205887);  // pointing left: pi
  EXPECT_EQ(fx_angle_of_line(0, 0, 3, 3), fx_from_double(std::atan2(3.0, 3.0)));
  struct Case {
    int32_t a, ref, want;
  };
  const Case cases[] = {
      {0, FX_TWO_PI, FX_TWO_PI}, {2 * FX_TWO_PI, 0, 0},      {-FX_PI - 1, 0, FX_PI - 1},
      {FX_PI, 0, FX_PI},  // exactly pi away is within
      {-FX_PI, 0, -FX_PI},       {FX_PI + 1, 0, -FX_PI + 1}, {-5 * FX_TWO_PI + 10, 0, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_angle_near(c.a, c.ref), c.want) << c.a << " near " << c.ref;
}

TEST(UFixedTest, AddCarriesTheFraction) {
  UFixed a{1, 0xFFFFFFFF};
  UFixed b{0, 1};
  ufx_add(&a, &b);
  EXPECT_EQ(a.integer, 2u);
  EXPECT_EQ(a.fraction, 0u);
  UFixed c{5, 0x80000000};
  UFixed out{};
  ufx_sum(&c, &out, &c);
  EXPECT_EQ(out.integer, 11u);
  EXPECT_EQ(out.fraction, 0u);
  EXPECT_EQ(c.integer, 5u);
  ufx_sum(&c, &c, &b);  // the output may be an input
  EXPECT_EQ(c.integer, 5u);
  EXPECT_EQ(c.fraction, 0x80000001u);
}

TEST(UFixedTest, AtLeastComparesIntegersFirst) {
  struct Case {
    UFixed a, b;
    int want;
  };
  const Case cases[] = {
      {{2, 0}, {1, 0xFFFFFFFF}, 1}, {{1, 0xFFFFFFFF}, {2, 0}, 0}, {{3, 7}, {3, 7}, 1},
      {{3, 6}, {3, 7}, 0},          {{3, 8}, {3, 7}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ufx_at_least(&c.a, &c.b), c.want);
}

}  // namespace
