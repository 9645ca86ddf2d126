// Number formatting by number-format flags.
#include "frame/fmtnum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/fmtnum_w.h"

namespace {

// Digits printed past the wanted decimals to decide the rounding. A double
// that is not exactly halfway between two results differs from the halfway
// point within the first 40 of them, so 45 digits tell exact halves from
// values just above or below.
constexpr int kGuardDigits = 45;

// The same rounding done exactly in integers, for the values where that is
// cheap: value = m * 2^e, so value * 10^d = m * 10^d * 2^e, rounded by the
// bits shifted out. False where the product does not fit 127 bits (the
// caller then prints the expansion).
bool fixed_digits_by_integers(double magnitude, int decimals, char* digits, int* decpt) {
  if (decimals > 19) return false;
  int e = 0;
  const double fraction = std::frexp(magnitude, &e);  // magnitude = fraction * 2^e, fraction in [0.5, 1)
  const auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  e -= 53;  // magnitude = m * 2^e exactly
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  unsigned __int128 q = static_cast<unsigned __int128>(m) * scale;  // below 2^117
  if (e >= 0) {
    if (e > 9) return false;
    q <<= e;
  } else {
    const int shift = -e;
    if (shift > 120) return false;
    const unsigned __int128 rest = q & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    q >>= shift;
    if (rest >= half) ++q;  // halves away from zero
  }
  char text[48];
  int n = 0;
  while (q > UINT64_MAX) {
    text[n++] = static_cast<char>('0' + static_cast<int>(q % 10));
    q /= 10;
  }
  for (auto low = static_cast<uint64_t>(q); low; low /= 10) text[n++] = static_cast<char>('0' + low % 10);
  for (int i = 0; i < n; ++i) digits[i] = text[n - 1 - i];
  digits[n] = '\0';
  *decpt = n - decimals;
  return true;
}

}  // namespace

char* fmt_fixed_digits(double value, int decimals, char* digits, int* decpt, int* negative) {
  if (decimals < 0) decimals = 0;
  if (decimals > 40) decimals = 40;
  *negative = std::signbit(value) ? 1 : 0;
  if (!std::isfinite(value)) {
    std::strcpy(digits, std::isinf(value) ? "1#INF" : "1#QNAN");
    *decpt = 1;
    return digits;
  }
  if (value == 0) {
    digits[0] = '\0';
    *decpt = -decimals;
    return digits;
  }
  if (fixed_digits_by_integers(std::fabs(value), decimals, digits, decpt)) return digits;
  // The exact decimal expansion to the guard digits (the host's conversion is
  // exact there); the rounding is done here, halves away from zero.
  char text[420];
  std::snprintf(text, sizeof text, "%.*f", decimals + kGuardDigits, std::fabs(value));
  std::string all;
  const char* dot = std::strchr(text, '.');
  size_t int_len = dot ? static_cast<size_t>(dot - text) : std::strlen(text);
  all.assign(text, int_len);
  if (dot) all.append(dot + 1, static_cast<size_t>(decimals));
  const char* guard = dot ? dot + 1 + decimals : "";
  bool round_up = guard[0] >= '5';
  if (round_up) {
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
      if (all[static_cast<size_t>(i)] == '9') {
        all[static_cast<size_t>(i)] = '0';
      } else {
        ++all[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) all.insert(all.begin(), '1');
  }
  size_t first = all.find_first_not_of('0');
  if (first == std::string::npos)
    all.clear();
  else
    all.erase(0, first);
  std::memcpy(digits, all.c_str(), all.size() + 1);
  *decpt = static_cast<int>(all.size()) - decimals;
  return digits;
}

char* fmt_format_real(double value, uint32_t flags, char* out) {
  int d = (flags & FMT_DECIMALS_VALID) ? static_cast<int>(flags & FMT_DECIMALS_MASK) : 0;
  char digits[420];
  int decpt = 0;
  int negative = 0;
  fmt_fixed_digits(value, d, digits, &decpt, &negative);
  if (d + decpt > 15) {
    d = 15 - decpt > 0 ? 15 - decpt : 0;
    fmt_fixed_digits(value, d, digits, &decpt, &negative);
  }
  std::string num(digits);
  if (decpt < 0) {
    num.insert(0, static_cast<size_t>(-decpt), '0');
    decpt = 0;
  }
  std::string s;
  if (negative) s += '-';
  if (d == 0 && !num.empty() && num[0] == '1') {
    char again[420];
    int decpt5 = 0;
    int negative5 = 0;
    fmt_fixed_digits(value, 5, again, &decpt5, &negative5);
    if (again[1] == '#') {
      num = again;
      decpt = decpt5;
    }
  }
  if (d + decpt + 2 > 90 || num.compare(0, 2, "1#") == 0) {
    s += '#';
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
  }
  if (flags & (FMT_LEADING_ZEROS | FMT_LEADING_ZEROS2)) {
    int z = static_cast<int>((flags & FMT_MIN_DIGITS_MASK) >> FMT_MIN_DIGITS_SHIFT) + 1 - decpt;
    if (z > 0) {
      num.insert(0, static_cast<size_t>(z), '0');
      decpt += z;
    }
  }
  char thousands = fmt_thousands_char(flags);
  char decimal = fmt_decimal_char(flags);
  bool group = (flags & FMT_GROUP) && thousands;
  if (num.size() < static_cast<size_t>(decpt + d))
    num.append(static_cast<size_t>(decpt + d) - num.size(), '0');
  if (decpt > 0) {
    int first = decpt % 3 == 0 ? 3 : decpt % 3;
    for (int i = 0; i < decpt; ++i) {
      if (group && i > 0 && (i - first) % 3 == 0) s += thousands;
      s += num[static_cast<size_t>(i)];
    }
  }
  if (d >= 1) {
    std::string decimals = num.substr(static_cast<size_t>(decpt), static_cast<size_t>(d));
    if (!(flags & FMT_KEEP_ZEROS)) {
      size_t last = decimals.find_last_not_of('0');
      decimals.erase(last == std::string::npos ? 0 : last + 1);
    }
    if (!decimals.empty()) {
      if (decimal) s += decimal;
      s += decimals;
    } else if (decpt <= 0) {
      s += '0';
    }
  } else if (decpt <= 0) {
    s += '0';
  }
  // No negative zero.
  if (!s.empty() && s[0] == '-') {
    bool zero = true;
    for (size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      if (c != '0' && c != thousands && c != decimal) zero = false;
    }
    if (zero) s.erase(0, 1);
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

char* fmt_format_int(int32_t value, uint32_t flags, char* out) {
  // Without decimals, grouping or leading zeros an integer is its plain
  // digits, written here without the real-number conversion.
  const bool decimals = (flags & FMT_DECIMALS_VALID) && (flags & FMT_DECIMALS_MASK) != 0;
  if (decimals || (flags & (FMT_GROUP | FMT_LEADING_ZEROS | FMT_LEADING_ZEROS2)))
    return fmt_format_real(static_cast<double>(value), flags, out);
  char digits[12];
  int n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  char* p = out;
  if (value < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return out;
}
