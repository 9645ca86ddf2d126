// The program's own formatter and the number formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/aprintf.h"
#include "frame/fmtnum.h"
#include "frame/fmtnum_w.h"
#include "frame/intl_w.h"
#include "frame/str.h"

namespace {

// Runs one formatting call on a buffer filled with '#', checks that the returned count is the
// text's length without its NUL, and hands the text back for comparison. The tests after it pin
// exact output: first pf_format with its size limit and plug-in hook, then the real and integer
// formatters under various flags, and last fmt_fixed_digits, which is checked against a decimal
// expansion rounded separately.
std::string fmt(const std::function<int(char*, int)>& call, int size = 128) {
  char buf[256];
  std::memset(buf, '#', sizeof buf);
  int n = call(buf, size);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
  return buf;
}

// The rows hold lambdas because a variadic call cannot be stored as plain data. The sign stands
// before the fill and outside the width, so -42 under %5d takes six characters. %k divides by 1024
// and rounds up: 1025 gives 2, and 0xFFFFFFFF gives 4194304. %s ignores its width, %c keeps the
// low byte (0x141 is 'A'), and an unknown conversion is copied as it stands.
TEST(Aprintf, ConversionsFlagsAndWidths) {
  struct Case {
    std::string expected;
    std::function<int(char*, int)> call;
  } cases[] = {
      {"-   42", [](char* b, int s) { return pf_format(b, s, "%5d", -42); }},
      {"-00042", [](char* b, int s) { return pf_format(b, s, "%05d", -42); }},
      {"   42", [](char* b, int s) { return pf_format(b, s, "%5d", 42); }},
      {"42", [](char* b, int s) { return pf_format(b, s, "%1d", 42); }},
      {"-2147483648", [](char* b, int s) { return pf_format(b, s, "%d", INT32_MIN); }},
      {"4294967295", [](char* b, int s) { return pf_format(b, s, "%u", 0xFFFFFFFFu); }},
      {"0xFF", [](char* b, int s) { return pf_format(b, s, "%#x", 255); }},
      {"FF", [](char* b, int s) { return pf_format(b, s, "%X", 255); }},
      {"000FF", [](char* b, int s) { return pf_format(b, s, "%05x", 255); }},
      {"2K", [](char* b, int s) { return pf_format(b, s, "%#k", 1025); }},
      {"0", [](char* b, int s) { return pf_format(b, s, "%k", 0); }},
      {"4194304", [](char* b, int s) { return pf_format(b, s, "%9k", 0xFFFFFFFFu); }},  // no width fill
      {"abc", [](char* b, int s) { return pf_format(b, s, "%5s", "abc"); }},
      {"<null>", [](char* b, int s) { return pf_format(b, s, "%s", static_cast<const char*>(nullptr)); }},
      {"<null>", [](char* b, int s) { return pf_format(b, s, nullptr); }},
      {"A!", [](char* b, int s) { return pf_format(b, s, "%c%C", 0x141, '!'); }},
      {"50%", [](char* b, int s) { return pf_format(b, s, "%d%%", 50); }},
      {"%q %5y", [](char* b, int s) { return pf_format(b, s, "%q %5y"); }},
      {"12", [](char* b, int s) { return pf_format(b, s, "%ld%lu", 1, 2u); }},
      {"0000ABCD:12345678", [](char* b, int s) { return pf_format(b, s, "%p", 0x12345678u, 0xABCDu); }},
      {"ba", [](char* b, int s) { return pf_format(b, s, "%2$s%1$s", "a", "b"); }},
      {"8 z", [](char* b, int s) { return pf_format(b, s, "%2$d %s", 7, 8, "z"); }},
      {"  7", [](char* b, int s) { return pf_format(b, s, "%1$3d", 7); }},
      {"two-two", [](char* b, int s) { return pf_format(b, s, "%$%s-%s", "one", "two"); }},
      {"two 3", [](char* b, int s) { return pf_format(b, s, "%$%s %3$d", "one", "two", 3); }},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.call), c.expected);
}

// The size counts the terminating NUL, so a size of n leaves room for n - 1 characters, and the
// returned count is what was written, not what the whole text would have needed.
TEST(Aprintf, NeverWritesPastItsSize) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(pf_format(buf, 1, "%d", 12345), 0);
  EXPECT_EQ(buf[0], '\0');
  // The '#' still in place shows that not even one digit of 12345 was written behind the NUL.
  EXPECT_EQ(buf[1], '#');
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(pf_format(buf, 5, "%s", "abcdefgh"), 4);
  EXPECT_STREQ(buf, "abcd");
  // Four characters fill 0 to 3 and the NUL takes 4, so index 5 lies just outside the allowed five
  // bytes.
  EXPECT_EQ(buf[5], '#');
  // With size 0 there is no room even for a NUL, so the buffer must still hold the "abcd" of the
  // call before.
  EXPECT_EQ(pf_format(buf, 0, "x"), 0);
  EXPECT_EQ(buf[0], 'a');
}

TEST(Aprintf, PluginValuesFormatInsideTheOuterCall) {
  // The extension host writes the values; a fake stands in for it and
  // formats with a nested call, as the host does.
  pf_hooks().value_text = [](char* buffer, int size, const void* value) {
    const auto* words = static_cast<const uint32_t*>(value);
    // The count returned here is how the outer call learns how far the nested text reaches. The
    // words 7 and 42 give "v(7:2A)", seven characters.
    return pf_format(buffer, size, "v(%ld:%lx)", words[0], words[1]);
  };
  uint32_t value[2] = {7, 42};
  char buf[64];
  // One bracket, seven characters from the hook, then "] 5" with three more make 11; the 5 also
  // shows that the outer argument list survives the nested call.
  EXPECT_EQ(pf_format(buf, sizeof buf, "[%v] %d", static_cast<const void*>(value), 5), 11);
  EXPECT_STREQ(buf, "[v(7:2A)] 5");
  pf_format(buf, sizeof buf, "%v", static_cast<const void*>(nullptr));
  EXPECT_STREQ(buf, "<null>");
  // Size 6 leaves five characters: "ab" takes two, so the nested text is cut to its first three,
  // "v(7".
  pf_format(buf, 6, "ab%v", static_cast<const void*>(value));
  EXPECT_STREQ(buf, "abv(7");
  // Without the host no plug-in value has a text.
  pf_hooks() = PfHooks{};
  // Without the hook the value is still taken as an argument but adds nothing, so only the two
  // brackets remain. The reset also keeps the fake from later tests.
  EXPECT_EQ(pf_format(buf, sizeof buf, "[%v]", static_cast<const void*>(value)), 2);
  EXPECT_STREQ(buf, "[]");
}

// Sets the text language and the separators before each test, because flags without an explicit
// separator fall back to g_intl and the expected texts depend on it.
class FmtNumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_init_text("E");
    intl_init();  // '.' and ',' without WIN.INI entries
  }
};

// Rounding comes before grouping, so 999.5 becomes 1000 and then "1,000". Bit 0x80 alone separates
// "1.500" from "1.5". A value that cannot be shown gives "#", with the minus kept for negative
// infinity. 1e87 prints the exact value of its nearest double, which lies just below it, hence the
// run of nines.
TEST_F(FmtNumTest, FormatRealTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    uint32_t flags;
    const char* expected;
  } cases[] = {
      {1234567.891, 0x8802, "1,234,567.89"},
      {1234567.891, 0x9A02, "1.234.567,89"},  // point thousands, comma decimals
      {1234567.891, 0x0802, "1234567.89"},
      {0.5, 0, "1"},  // halves move away from zero
      {2.5, 0, "3"},  // (the host's printf gives 2)
      {-2.5, 0, "-3"},
      {0.125, 0x802, ".13"},  // no integer digit without the leading-zero bits
      {0.125, 0x200802, "0.13"},
      {1.005, 0x802, "1"},   // 1.005 lies below the half in binary: 1.00
      {-0.001, 0x802, "0"},  // no negative zero
      {-0.0, 0, "0"},
      {0.0, 0x882, ".00"},
      {5, 0x220000, "005"},
      {5, 0x210000, "05"},
      {123, 0x210000, "123"},
      {1.5, 0x883, "1.500"},
      {1.5, 0x803, "1.5"},
      {1234.5, 0x8000, "1,235"},
      {999.5, 0x8000, "1,000"},
      {123456789.123456789, 0x80A, "123456789.123457"},  // at most 15 significant digits
      {1e100, 0, "#"},
      {inf, 0, "#"},
      {-inf, 0x802, "-#"},
      {std::nan(""), 0, "#"},
      {1e87, 0, "999999999999999959416724456350362731491996089648451439669739009806703922950954425516032"},
      {1e89, 0, "#"},  // 90 digits need more than 90 characters with their marks
  };
  for (const Case& c : cases) {
    char out[128];
    EXPECT_STREQ(fmt_format_real(c.value, c.flags, out), c.expected)
        << c.value << " flags " << std::hex << c.flags;
  }
}

// Integers written directly give what the real-number formatter gives them,
// with every kind of flags.
TEST_F(FmtNumTest, IntegersMatchTheRealFormatter) {
  // The smallest value is written as a subtraction because 2147483648 does not fit in an int, so
  // negating that literal would not give an int.
  const int32_t values[] = {0, 1, -1, 9, 10, -10, 999, 1000, -123456789, 2147483647, -2147483647 - 1};
  const uint32_t flags[] = {0,
                            FMT_KEEP_ZEROS,
                            FMT_DECIMALS_VALID,
                            FMT_DECIMALS_VALID | FMT_DECIMAL_COMMA,
                            FMT_DECIMALS_VALID | FMT_KEEP_ZEROS | 2,
                            FMT_THOUSANDS_POINT,
                            FMT_GROUP | FMT_THOUSANDS_COMMA,
                            FMT_LEADING_ZEROS | (3u << FMT_MIN_DIGITS_SHIFT)};
  for (int32_t v : values)
    for (uint32_t f : flags) {
      char a[128], b[128];
      // A double holds an int32_t exactly, so the cast adds no rounding and a difference can only
      // come from the formatters.
      EXPECT_STREQ(fmt_format_int(v, f, a), fmt_format_real(static_cast<double>(v), f, b))
          << v << " flags " << std::hex << f;
    }
}

TEST_F(FmtNumTest, IntegersSeparatorsAndPreview) {
  char out[128];
  EXPECT_STREQ(fmt_format_int(-42, 0, out), "-42");
  EXPECT_STREQ(fmt_format_int(1000000, 0x8000, out), "1,000,000");
  EXPECT_EQ(fmt_decimal_char(0x100), '.');
  EXPECT_EQ(fmt_decimal_char(0x200), ',');
  // With both bits set the decimal mark is the point, while the thousands mark below is then the
  // comma; with neither, the decimal mark comes from g_intl.
  EXPECT_EQ(fmt_decimal_char(0x300), '.');
  EXPECT_EQ(fmt_decimal_char(0), g_intl.decimal_char);
  EXPECT_EQ(fmt_thousands_char(0x1000), '.');
  EXPECT_EQ(fmt_thousands_char(0x3000), ',');
  char sample[32];
  fmt_preview_sample(0x802, sample, sizeof sample);
  EXPECT_STREQ(sample, "99998.77");
  // Asks for at least eleven digits. The sample stops at ten, "0000099999", and puts three dots in
  // front for the rest.
  fmt_preview_sample(0x200000 | (11u << 16), sample, sizeof sample);
  EXPECT_STREQ(sample, "...0000099999");  // more than 10 digits asked: 10 shown
  // Room for three characters and the NUL, so "99998.77" is cut to "999".
  fmt_preview_sample(0x802, sample, 4);
  EXPECT_STREQ(sample, "999");
}

TEST(FmtFixedDigits, RoundsHalvesAwayAndReportsThePoint) {
  char digits[420];
  int decpt = 0;
  int negative = 0;
  // The text carries no leading zeros and decpt says where the point falls before its first digit.
  // 0.001 to two places is 0.00, so no digit is left and the point is at minus the number of
  // places.
  EXPECT_STREQ(fmt_fixed_digits(0.001, 2, digits, &decpt, &negative), "");
  EXPECT_EQ(decpt, -2);
  EXPECT_STREQ(fmt_fixed_digits(-99.995, 2, digits, &decpt, &negative),
               "10000");  // just above the half in binary
  // The carry runs through every nine: 99.995 becomes 100.00, the digits "10000" with three of
  // them before the point. The sign is reported apart from the text.
  EXPECT_EQ(decpt, 3);
  EXPECT_EQ(negative, 1);
  EXPECT_STREQ(fmt_fixed_digits(99.985, 2, digits, &decpt, &negative), "9998");  // just below it
  EXPECT_STREQ(fmt_fixed_digits(9.5, 0, digits, &decpt, &negative), "10");
  EXPECT_EQ(decpt, 2);
}

// The digits and point against the value's whole decimal expansion (every
// value here ends within 200 places), rounded by hand: exact halves, values
// a unit in the last binary place on either side of them, and values of
// every size from millionths to beyond 2^62.
TEST(FmtFixedDigits, AgreesWithTheWholeExpansion) {
  auto expected = [](double v, int d, int* point) {
    char text[600];
    // Printing 200 places writes these values out in full, so printf itself has nothing to round
    // and its own rule for halves plays no part.
    std::snprintf(text, sizeof text, "%.*f", 200, std::fabs(v));
    std::string all(text, std::strchr(text, '.') - text);
    const char* dot = std::strchr(text, '.');
    all.append(dot + 1, static_cast<size_t>(d));
    // As nothing before this was rounded, the first dropped digit decides alone: 5 or more is at
    // least half and moves away from zero. 2.5 to 0 places has "2" and drops a 5, giving "3".
    if (dot[1 + d] >= '5') {
      int i = static_cast<int>(all.size()) - 1;
      for (; i >= 0 && all[static_cast<size_t>(i)] == '9'; --i) all[static_cast<size_t>(i)] = '0';
      // Reached when all the kept digits were nines: 9.5 to 0 places turns "9" into "0" and then
      // puts a 1 in front, giving "10" with the point after 2.
      if (i < 0)
        all.insert(all.begin(), '1');
      else
        ++all[static_cast<size_t>(i)];
    }
    // With only zeros the search answers npos, and min turns that into the whole length, so the
    // text becomes empty. For 0.001 to two places that leaves "" and a point at -2.
    all.erase(0, std::min(all.find_first_not_of('0'), all.size()));
    *point = static_cast<int>(all.size()) - d;
    return all;
  };
  // Hand-picked: exact halves, decimals whose binary form lies slightly beside the half, and
  // 4503599627370495.5, the last double below 2^52 and so the largest that can still end in .5.
  std::vector<double> values = {
      0.125,      2.5,   0.5,      1e15 + 0.5,         4503599627370495.5,   0.045,  1.005,
      123456.785, 9.995, 0.000001, 9007199254740993.0, 4.611686018427388e18, 9.3e18, 1e-20};
  // A fixed seed gives the same 400 values on each run, so a failure can be repeated. The
  // multiplication wraps modulo 2^64 on purpose for an unsigned type.
  uint64_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = std::ldexp(1.0, static_cast<int>(seed >> 58) - 20);  // 2^-20 .. 2^43
    // The shift leaves 53 bits, as many as a double's significand holds; dividing by 2^53 brings
    // them into 0 up to but not including 1 before scaling.
    values.push_back(unit * static_cast<double>(seed >> 11) / 9007199254740992.0 * 1000.0);
  }
  for (int d = 0; d <= 6; ++d) {
    for (int k : {1, 7, 123, 99999}) {
      // For k = 1 and d = 2 this is 0.015, halfway between 0.01 and 0.02. Its two neighbouring
      // doubles are added too, so that a formatter which treats "nearly half" as half is caught.
      const double half = (k + 0.5) / std::pow(10.0, d);
      values.push_back(half);
      values.push_back(std::nextafter(half, 0.0));
      values.push_back(std::nextafter(half, 1e300));
    }
  }
  char digits[420];
  for (double v : values) {
    for (int d : {0, 1, 2, 3, 6, 12, 19, 25}) {
      for (double signed_v : {v, -v}) {
        int decpt = 0, negative = 0, point = 0;
        const std::string want = expected(signed_v, d, &point);
        EXPECT_EQ(fmt_fixed_digits(signed_v, d, digits, &decpt, &negative), want) << signed_v << " to " << d;
        EXPECT_EQ(decpt, point) << signed_v << " to " << d;
        // The sign follows the value and not the rounded text: -1e-20 to 0 places has no digits
        // left but still reports 1.
        EXPECT_EQ(negative, signed_v < 0 ? 1 : 0);
      }
    }
  }
}

}  // namespace
