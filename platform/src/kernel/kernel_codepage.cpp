// Code page 1252 and its conversion to and from UTF-8, letter case, and the
// switchable double-byte model (code page 932).
#include <atomic>

#include "kernel/kernel_internal.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

// Unicode values of bytes 0x80-0x9F; the rest of the page is Latin-1. The
// five bytes 1252 leaves undefined map to the C1 control of the same value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Holds 1252 or 932 only. It steers GetACP, GetOEMCP and the lead-byte tests; the UTF-8
// conversions and letter case below use 1252 whatever it says.
std::atomic<UINT> g_code_page{1252};

char32_t to_unicode(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

// The 1252 byte of a code point, or -1.
int from_unicode(char32_t u) {
  // Code points 0x80 to 0x9F are left to the table search: U+0081 is found there and gives byte
  // 0x81, while U+0080 is not in it and gives -1.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == u) return 0x80 + i;
  }
  return -1;
}

// Three bytes are enough for to_unicode(), whose highest value is 0x2122. For example 0x20AC
// becomes E2 82 AC.
void put_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns -1 for a broken
// sequence (i then moves past one byte).
long next_utf8(std::string_view text, size_t& i) {
  // The caller must ensure i < text.size().
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra;
  char32_t u;
  // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall to the error branch with
  // stray continuation bytes; this is why the later overlong test skips two-byte sequences.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    u = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    u = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    u = c & 0x07;
  } else {
    ++i;
    return -1;
  }
  // i + extra is the index of the last byte needed, so a sequence cut off by the end of the text
  // is broken.
  if (i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xC0) != 0x80) {
      // Skipping just the lead byte lets the next character survive: C3 41 yields -1 and then 'A'.
      ++i;
      return -1;
    }
    u = (u << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are broken.
  if ((extra == 2 && u < 0x800) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF)) ||
      (u >= 0xD800 && u <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += extra + 1;
  return static_cast<long>(u);
}

}  // namespace

std::string cp1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) put_utf8(out, to_unicode(static_cast<unsigned char>(ch)));
  return out;
}

// Each broken sequence or character outside 1252 becomes '?' and makes the result false, yet *out
// still receives the whole text. A null out only asks whether the conversion is exact. Since the
// result is built apart and moved at the end, text may view *out itself.
bool utf8_to_cp1252_exact(std::string_view text, std::string* out) {
  std::string r;
  r.reserve(text.size());
  bool exact = true;
  size_t i = 0;
  while (i < text.size()) {
    long u = next_utf8(text, i);
    int b = u < 0 ? -1 : from_unicode(static_cast<char32_t>(u));
    if (b < 0) {
      exact = false;
      r += '?';
    } else {
      r += static_cast<char>(b);
    }
  }
  if (out) *out = std::move(r);
  return exact;
}

std::string utf8_to_cp1252(std::string_view text) {
  std::string out;
  utf8_to_cp1252_exact(text, &out);
  return out;
}

unsigned char cp1252_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // 0xF7 is the division sign, not a letter. 0xFF is handled in the switch because subtracting 32
  // would give 0xDF, a different letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

unsigned char cp1252_lower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // The range ends at 0xDE because 0xDF has no capital in this page; 0xD7 is the multiplication
  // sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

// Orders by the unsigned value of the capitals, not by any language's rules, so '_' (0x5F) sorts
// after 'z', which compares as 0x5A. When one text is a prefix of the other, the shorter comes
// first.
int compare_nocase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = cp1252_upper(static_cast<unsigned char>(a[i]));
    unsigned char y = cp1252_upper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compare_nocase(a, b) == 0;
}

UINT GetACP() {
  return g_code_page.load();
}
// The OEM page follows the ANSI one: 932 for both, otherwise 437.
UINT GetOEMCP() {
  return g_code_page.load() == 932 ? 932 : 437;
}

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE c) {
  // The two placeholder values are resolved to real pages first, so the comparison with 932 also
  // covers the current default.
  if (code_page == CP_ACP) code_page = GetACP();
  if (code_page == CP_OEMCP) code_page = GetOEMCP();
  if (code_page != 932) return FALSE;
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

BOOL IsDBCSLeadByte(BYTE c) {
  return IsDBCSLeadByteEx(GetACP(), c);
}

BOOL GetCPInfo(UINT code_page, CPINFO* info) {
  if (code_page == CP_ACP) code_page = GetACP();
  if (code_page == CP_OEMCP) code_page = GetOEMCP();
  // 437 and 850 are described too, although set_code_page() can never make them the ANSI page.
  if (!info || (code_page != 1252 && code_page != 932 && code_page != 437 && code_page != 850)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = CPINFO{};
  info->DefaultChar[0] = '?';
  if (code_page == 932) {
    info->MaxCharSize = 2;
    // Lead bytes are stored as first and last of each range, the same two that IsDBCSLeadByteEx
    // tests; the cleared structure supplies the zero pair that ends the list.
    info->LeadByte[0] = 0x81;
    info->LeadByte[1] = 0x9F;
    info->LeadByte[2] = 0xE0;
    info->LeadByte[3] = 0xFC;
  } else {
    info->MaxCharSize = 1;
  }
  return TRUE;
}

void test::set_code_page(UINT code_page) {
  // Any value other than 932 selects 1252.
  g_code_page = code_page == 932 ? 932 : 1252;
}

}  // namespace win
