// Calls by argument and result kinds: every kind in and out, narrow results
// widened by their sign, and what is refused without a call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "win/native_call.h"

using namespace win;

namespace {

// Calls plain C++ functions through native_call, which gets only an untyped entry, a list of kinds
// and a list of values. The small functions below are the targets; each makes a wrongly passed
// argument or a wrongly widened result visible in what it returns or writes. The targets that add
// to this counter let a test tell a refused call from one that was made, so tests reset it before
// they rely on it.
int g_calls = 0;

// Packs what it received so that a wrongly passed argument shows.
double mix(uint8_t b, int8_t c, uint16_t w, int16_t s, uint32_t u, int32_t l, float f, double d,
           const char* p) {
  ++g_calls;
  return b + c * 10.0 + w * 100.0 + s * 1000.0 + u + l + f + d + (p ? std::strlen(p) : 0);
}
uint32_t all_bits() {
  ++g_calls;
  return 0xFFFFFFFFu;
}
// The low 16 bits are all ones and the upper half is not zero: read as S16 this is -1, as U16
// 65535, and any leftover upper bits would show.
int32_t low_16_set() {
  return 0x1234FFFF;
}
// The low byte is 0x80: -128 as S8 and 128 as U8.
int32_t low_8_set() {
  return 0x7FFF80;
}
float half(float x) {
  return x / 2;
}
void touch(char* p) {
  ++g_calls;
  p[0] = 'X';
}
// Thirteen arguments: more than the registers take, so some go on the stack.
int32_t many(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, double h, double i,
             double j, double k, double l, int32_t m) {
  return a + b + c + d + e + f + g + static_cast<int32_t>(h + i + j + k + l) + m * 1000;
}

// The signature is lost here, so the kinds given to native_call must match the target's parameters
// one by one.
FARPROC fp(auto* f) {
  return reinterpret_cast<FARPROC>(f);
}

TEST(NativeCall, EveryArgumentKindArrives) {
  const NativeKind kinds[] = {NATIVE_U8,  NATIVE_S8,  NATIVE_U16, NATIVE_S16,    NATIVE_U32,
                              NATIVE_S32, NATIVE_F32, NATIVE_F64, NATIVE_POINTER};
  NativeValue a[9];
  a[0].u = 0x1FF;    // only the low byte: 255
  a[1].u = 0xFE;     // -2
  a[2].u = 0x1FFFF;  // 65535
  a[3].u = 0xFFFE;   // -2
  a[4].u = 7;
  a[5].i = -70000;
  a[6].f = 0.5f;
  a[7].d = 0.25;
  char text[] = "abc";
  a[8].p = text;
  NativeValue r;
  ASSERT_TRUE(native_call(fp(mix), kinds, 9, a, NATIVE_F64, &r));
  // The terms follow mix's weights: 255, -2 * 10, 65535 * 100, -2 * 1000, 7, -70000, 0.5 + 0.25,
  // and 3 for the length of "abc".
  EXPECT_DOUBLE_EQ(r.d, 255 - 20 + 6553500 - 2000 + 7 - 70000 + 0.75 + 3);
}

TEST(NativeCall, NarrowResultsAreWidenedByTheirSign) {
  struct Case {
    FARPROC entry;
    NativeKind kind;
    int64_t expected;
  };
  const Case cases[] = {
      {fp(all_bits), NATIVE_U32, 0xFFFFFFFFll}, {fp(all_bits), NATIVE_S32, -1},
      {fp(low_16_set), NATIVE_S16, -1},         {fp(low_16_set), NATIVE_U16, 65535},
      {fp(low_8_set), NATIVE_S8, -128},         {fp(low_8_set), NATIVE_U8, 128},
  };
  for (const Case& c : cases) {
    NativeValue r;
    ASSERT_TRUE(native_call(c.entry, nullptr, 0, nullptr, c.kind, &r));
    // Unsigned kinds are read from u and signed ones from i, so 0xFFFFFFFF is expected as
    // 4294967295 for U32 but as -1 for S32.
    EXPECT_EQ(
        c.kind == NATIVE_U32 || c.kind == NATIVE_U16 || c.kind == NATIVE_U8 ? static_cast<int64_t>(r.u) : r.i,
        c.expected)
        << static_cast<int>(c.kind);
  }
  NativeValue x, r;
  x.f = 3.0f;
  const NativeKind f32 = NATIVE_F32;
  ASSERT_TRUE(native_call(fp(half), &f32, 1, &x, NATIVE_F32, &r));
  EXPECT_FLOAT_EQ(r.f, 1.5f);
}

TEST(NativeCall, StackArgumentsAndVoidResults) {
  NativeKind kinds[13];
  NativeValue a[13];
  for (int i = 0; i < 13; ++i) {
    // Indexes 7 to 11 are the doubles h to l of many().
    const bool real = i >= 7 && i <= 11;
    kinds[i] = real ? NATIVE_F64 : NATIVE_S32;
    if (real)
      a[i].d = i;
    else
      a[i].i = i;
  }
  NativeValue r;
  ASSERT_TRUE(native_call(fp(many), kinds, 13, a, NATIVE_S32, &r));
  // The last argument is 12 and counts a thousandfold, so losing it or taking its neighbour
  // changes the sum by far more than the others could.
  EXPECT_EQ(r.i, 0 + 1 + 2 + 3 + 4 + 5 + 6 + (7 + 8 + 9 + 10 + 11) + 12000);

  char text[] = "abc";
  NativeValue p;
  p.p = text;
  const NativeKind ptr = NATIVE_POINTER;
  g_calls = 0;
  // A void call may pass null for the result.
  ASSERT_TRUE(native_call(fp(touch), &ptr, 1, &p, NATIVE_VOID, nullptr));
  EXPECT_EQ(g_calls, 1);
  EXPECT_STREQ(text, "Xbc");
}

TEST(NativeCall, RefusesWithoutCalling) {
  g_calls = 0;
  NativeValue a[NATIVE_MAX_ARGUMENTS + 1] = {};
  NativeKind kinds[NATIVE_MAX_ARGUMENTS + 1];
  for (auto& k : kinds) k = NATIVE_S32;
  NativeValue r;
  // Each kind in the list is valid, so only the count, one above the limit, can be the reason for
  // refusal.
  EXPECT_FALSE(native_call(fp(all_bits), kinds, NATIVE_MAX_ARGUMENTS + 1, a, NATIVE_U32, &r));
  const NativeKind bad[] = {NATIVE_VOID};
  EXPECT_FALSE(native_call(fp(all_bits), bad, 1, a, NATIVE_U32, &r));
  const NativeKind unknown[] = {static_cast<NativeKind>(99)};
  EXPECT_FALSE(native_call(fp(all_bits), unknown, 1, a, NATIVE_U32, &r));
  EXPECT_FALSE(native_call(fp(all_bits), nullptr, 0, nullptr, static_cast<NativeKind>(99), &r));
  EXPECT_FALSE(native_call(nullptr, nullptr, 0, nullptr, NATIVE_U32, &r));
  EXPECT_EQ(g_calls, 0);
}

}  // namespace
