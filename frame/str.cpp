// Strings that keep double-byte characters whole, string-table texts and
// choice lists.
#include "frame/str.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

constexpr int kStrEllipsis = 6710;

// One state for the whole program, filled by str_init_text. Until that runs no byte counts as a
// lead byte, so every text is walked byte by byte. double_byte and lead can disagree: a language
// text can switch double_byte on while the code page has no lead bytes.
struct StrState {
  int double_byte = 0;
  char language = 'E';
  int sjis_font = 0;
  bool lead[256] = {};  // lead bytes of the code page, when double-byte
  char ellipsis[9] = {};
  bool ellipsis_loaded = false;
};

StrState g_str;

inline unsigned char ub(const char* p) {
  return static_cast<unsigned char>(*p);
}

inline bool is_lead(unsigned char c) {
  return g_str.lead[c];
}

// Bytes taken by the character at p: 0 at the end, 2 for a double-byte
// character, else 1. A lead byte with a NUL behind it counts as one byte.
inline int char_len(const char* p) {
  if (!*p) return 0;
  // Without the test of p[1], a lone lead byte at the end would make the step jump over the NUL
  // and the walk run on behind the text.
  if (is_lead(ub(p)) && p[1]) return 2;
  return 1;
}

// Symbol pairs of the width conversions: the ASCII character and the trail
// byte of its full-width form after lead byte 0x81.
struct SymbolPair {
  char c;
  unsigned char trail;
};
// Both lookups take the first match, so the order matters for the double quote, which is listed
// twice: widening it gives trail 0x67, while narrowing accepts 0x67 and 0x68 alike.
constexpr SymbolPair kSymbols[32] = {
    {' ', 0x40}, {'!', 0x49}, {'#', 0xF2}, {'$', 0x90}, {'%', 0x93}, {'&', 0x95}, {'(', 0x69},  {')', 0x6A},
    {'*', 0x96}, {'+', 0x7B}, {',', 0x43}, {'-', 0x7C}, {'.', 0x44}, {'/', 0x5E}, {':', 0x46},  {';', 0x47},
    {'<', 0x83}, {'=', 0x81}, {'>', 0x84}, {'?', 0x48}, {'@', 0x97}, {'[', 0x6D}, {'\\', 0x5F}, {']', 0x6E},
    {'^', 0x4F}, {'_', 0x51}, {'{', 0x6F}, {'|', 0x62}, {'}', 0x70}, {'~', 0x60}, {'"', 0x67},  {'"', 0x68},
};

// For each half-width katakana byte 0xA6 to 0xDD, the trail byte of its
// full-width form after lead byte 0x83. The prolonged sound mark 0xB0 has its
// full-width form under another lead byte and no entry here (0).
constexpr unsigned char kKatakana[56] = {
    0x92, 0x40, 0x42, 0x44, 0x46, 0x48, 0x83, 0x85, 0x87, 0x62,  // A6-AF
    0x00, 0x41, 0x43, 0x45, 0x47, 0x49, 0x4A, 0x4C, 0x4E, 0x50,  // B0-B9
    0x52, 0x54, 0x56, 0x58, 0x5A, 0x5C, 0x5E, 0x60, 0x63, 0x65,  // BA-C3
    0x67, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x71, 0x74, 0x77,  // C4-CD
    0x7A, 0x7D, 0x7E, 0x80, 0x81, 0x82, 0x84, 0x86, 0x88, 0x89,  // CE-D7
    0x8A, 0x8B, 0x8C, 0x8D, 0x8F, 0x93,                          // D8-DD
};

// The lead byte goes into the low half, so 0x81 0x40 becomes 0x4081. A trail byte is never 0 here,
// so a double-byte code is above 255 and a single byte is not; convert_width tells the two apart
// by that.
inline uint16_t dbcs_code(unsigned char lead, unsigned char trail) {
  return static_cast<uint16_t>(lead | (trail << 8));
}

// ---- The locale comparison of the code page ----
//
// Texts compare first by their letters without regard to accents and case,
// then by accents, then by case (small letters first), as the system's word
// comparison does. Signs sort before digits, digits before letters;
// double-byte characters sort after all single bytes by their codes.

struct Weights {
  // The three levels of locale_compare. A secondary of 0 means a plain letter or no letter at all;
  // a tertiary of 1 marks a capital, 0 everything else.
  uint32_t primary;
  uint16_t secondary;
  uint8_t tertiary;
};

// Gives the plain capital a letter is sorted under, or 0 when the byte is no letter, which
// weights_of takes as a sign. 0xD7 and 0xF7 lie among the accented letters but are signs, so the
// ranges below leave them out.
uint8_t base_letter_1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 'A' && c <= 'Z') return c;
  switch (c) {
    case 0x8A:
    case 0x9A:
    case 0xDF:
      return 'S';
    case 0x8C:
    case 0x9C:
      return 'O';
    case 0x8E:
    case 0x9E:
      return 'Z';
    case 0x9F:
    case 0xDD:
    case 0xFD:
    case 0xFF:
      return 'Y';
    case 0xC7:
    case 0xE7:
      return 'C';
    case 0xD0:
    case 0xF0:
      return 'D';
    case 0xD1:
    case 0xF1:
      return 'N';
    case 0xDE:
    case 0xFE:
      return 'Z' + 1;  // thorn sorts after z
    default:
      break;
  }
  if ((c >= 0xC0 && c <= 0xC6) || (c >= 0xE0 && c <= 0xE6)) return 'A';
  if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return 'E';
  if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return 'I';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8 || (c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'O';
  if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return 'U';
  return 0;
}

bool is_small_1252(unsigned char c) {
  return (c >= 'a' && c <= 'z') || c == 0x9A || c == 0x9C || c == 0x9E || c == 0xDF ||
         (c >= 0xE0 && c != 0xF7);
}

// The primary weights lie in separate bands, which fixes the order of the kinds: signs below
// 0x100, digits from 0x1000, letters from 0x2000, high single bytes from 0x8000, double-byte
// characters from 0x10000. So '9' weighs 0x1039 and 'a' and 'A' both weigh 0x2041.
Weights weights_of(const char* p) {
  Weights w{0, 0, 0};
  if (char_len(p) == 2) {
    w.primary = 0x10000u + str_char_code(p);
    return w;
  }
  unsigned char c = ub(p);
  if (g_str.double_byte && c >= 0x80) {  // single bytes above 127 of a double-byte code page
    w.primary = 0x8000u + c;
    return w;
  }
  if (c >= '0' && c <= '9') {
    w.primary = 0x1000u + c;
    return w;
  }
  if (uint8_t base = base_letter_1252(c)) {
    w.primary = 0x2000u + base;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The accent is named by the code of the capital form, so both cases must end on the same
    // number: 0xE9 becomes 0xC9, and 0x9A becomes 0x8A. 0xFF is kept out of the general step
    // because that would give 0xDF, while its capital is 0x9F.
    w.secondary = plain ? 0 : c;
    if (w.secondary >= 0xE0 && w.secondary != 0xF7 && w.secondary != 0xFF)
      w.secondary -= 0x20;  // same accent
    if (c == 0x9A || c == 0x9C || c == 0x9E) w.secondary = static_cast<uint16_t>(c - 0x10);
    if (c == 0xFF) w.secondary = 0x9F;
    w.tertiary = is_small_1252(c) ? 0 : 1;
    return w;
  }
  w.primary = c;  // signs and controls by their code
  return w;
}

// A later level is reached only when the earlier one found no difference over both whole texts, so
// an accent or capital near the start counts less than another letter near the end. Without regard
// to case the third level is left out.
int locale_compare(const char* a, const char* b, bool nocase) {
  // Level 1, then 2, then 3 over the whole of both texts.
  for (int level = 1; level <= (nocase ? 2 : 3); ++level) {
    const char* p = a;
    const char* q = b;
    for (;;) {
      if (!*p || !*q) {
        // A text that is the beginning of the other sorts first. This is settled on level 1; the
        // later levels run only on texts with equally many characters.
        if (*p) return 1;
        if (*q) return -1;
        break;
      }
      Weights x = weights_of(p);
      Weights y = weights_of(q);
      uint32_t u = level == 1 ? x.primary : level == 2 ? x.secondary : x.tertiary;
      uint32_t v = level == 1 ? y.primary : level == 2 ? y.secondary : y.tertiary;
      if (u != v) return u < v ? -1 : 1;
      p += char_len(p);
      q += char_len(q);
    }
  }
  return 0;
}

inline int fold_upper(int c) {
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

}  // namespace

// ---- Set-up ----

int str_code_page_is_double_byte() {
  win::CPINFO info{};
  // A failed query counts as single-byte. So does a code page with characters longer than two
  // bytes, such as UTF-8 with its maximum of 4, because the stepping here knows only lead and
  // trail pairs.
  if (!win::GetCPInfo(win::GetACP(), &info)) return 0;
  return info.MaxCharSize == 2 ? 1 : 0;
}

// The system font of a Shift-JIS system carries the Shift-JIS character set
// (128); on every other code page it is the ANSI set (0).
int str_system_font_charset() {
  return win::GetACP() == 932 ? 128 : 0;
}

int str_system_font_is_sjis() {
  return str_system_font_charset() == 128 ? 1 : 0;
}

// The first character of the text is the language letter, and a '2' behind it switches double-byte
// handling on whatever the code page says. A null or empty text leaves 'E' and the width of the
// code page. Run this before the other functions, since they read the state it sets.
void str_init_text(const char* language_text) {
  g_str.double_byte = str_code_page_is_double_byte();
  g_str.language = 'E';
  if (language_text && language_text[0]) {
    g_str.language = language_text[0];
    if (language_text[1] == '2') g_str.double_byte = 1;
  }
  g_str.sjis_font = str_system_font_is_sjis();
  bool code_page_dbcs = str_code_page_is_double_byte() != 0;
  for (int c = 0; c < 256; ++c) {
    // With double-byte handling forced on over a single-byte code page the table stays empty:
    // characters are still one byte long, but the double-byte branches of the functions below are
    // taken.
    g_str.lead[c] = g_str.double_byte && code_page_dbcs && win::IsDBCSLeadByte(static_cast<win::BYTE>(c));
  }
  // The ellipsis is dropped as well, so the next cut loads its text again.
  g_str.ellipsis_loaded = false;
  g_str.ellipsis[0] = '\0';
}

void str_init(int base, int offset) {
  char text[10] = {};
  // Base and offset both 0 mean that there is no language text, and the defaults of str_init_text
  // apply.
  if (base != 0 || offset != 0) str_load_resource(text, sizeof text, base, offset);
  str_init_text(text);
}

int str_double_byte() {
  return g_str.double_byte;
}
char str_language_letter() {
  return g_str.language;
}
int str_japanese_mode() {
  // Either sign is enough: the language letter or a Shift-JIS system font. The character classes
  // and width conversions depend on this, not on double_byte.
  return (g_str.language == 'J' || g_str.sjis_font) ? 1 : 0;
}

win::HINSTANCE str_instance() {
  return win::GetModuleHandleA(nullptr);
}

// ---- Stepping and measuring ----

uint16_t str_char_code(const char* pos) {
  if (!pos) return 0;
  if (char_len(pos) == 2) return dbcs_code(ub(pos), static_cast<unsigned char>(pos[1]));
  return ub(pos);
}

const char* str_next_char(const char* pos) {
  if (!pos) return nullptr;
  // At the end of the text the length is 0, so the position stays on the NUL; a loop must test for
  // the NUL itself or it never ends.
  return pos + char_len(pos);
}

int str_is_single_byte(const char* pos) {
  if (!pos) return 1;
  return char_len(pos) == 2 ? 0 : 1;
}

// Stepping from the start of the text is what the system's previous-character
// function does too, so both ways of the threshold give the same position.
const char* str_prev_char(const char* start, const char* pos, int /*threshold*/) {
  if (!start || !pos) return nullptr;
  if (pos <= start) return start;
  if (!g_str.double_byte) return pos - 1;
  // A trail byte can have the value of a lead byte or of an ASCII character, so the byte before
  // pos does not tell where its character began. For 0x81 0x40 'A' and pos on the 'A', the first
  // step of 2 reaches pos and start is returned. A pos inside a character gives the start of that
  // character.
  const char* p = start;
  for (;;) {
    int n = char_len(p);
    if (n == 0 || p + n >= pos) return p;
    p += n;
  }
}

int str_char_count(const char* text) {
  if (!text) return 0;
  if (!g_str.double_byte) return static_cast<int>(std::strlen(text));
  int count = 0;
  for (const char* p = text; *p; p += char_len(p)) ++count;
  return count;
}

int str_bytes_for_chars(const char* text, int length, int n) {
  if (!text) return 0;
  if (length == 0) length = static_cast<int>(std::strlen(text));
  // An n outside 0 to length is handed back unchanged. Comparing characters with bytes is sound
  // here because each character takes at least one byte.
  if (n < 0 || n > length) return n;
  const char* p = text;
  const char* end = text + length;
  while (n > 0 && p < end && *p) {
    p += char_len(p);
    --n;
  }
  // A double-byte character that straddles the given length is counted only up to that length.
  if (p > end) p = end;
  return static_cast<int>(p - text);
}

int str_chars_for_bytes(const char* text, int length, int n) {
  if (!text) return 0;
  if (length == 0) length = static_cast<int>(std::strlen(text));
  if (n < 0 || n > length) return n;
  int count = 0;
  const char* p = text;
  while (*p) {
    int k = char_len(p);
    // A character that fits only in part is not counted. For 0x82 0xA0 'b', an n of 1 gives 0, 2
    // gives 1 and 3 gives 2.
    if ((p - text) + k > n) break;
    p += k;
    ++count;
  }
  return count;
}

// Counts the single-byte or the double-byte characters that lie wholly within the first limit
// bytes. For 'a', one double-byte character and 'b', a limit of 3 gives one of each, and a limit
// of 2 gives one single and no double.
int str_count_by_width(const char* text, int limit, int single_byte) {
  if (!text) return 0;
  if (!g_str.double_byte) {
    if (!single_byte) return 0;
    int len = static_cast<int>(std::strlen(text));
    return len < limit ? len : (limit < 0 ? 0 : limit);
  }
  int singles = 0;
  int doubles = 0;
  const char* p = text;
  while (*p) {
    int k = char_len(p);
    if ((p - text) + k > limit) break;
    if (k == 2) {
      ++doubles;
    } else {
      ++singles;
    }
    p += k;
  }
  return single_byte ? singles : doubles;
}

int str_prefix_bytes(const char* text, int n) {
  if (!text || n <= 0) return 0;
  const char* p = text;
  while (*p) {
    int k = char_len(p);
    // The test is >=, so the result stays below n: "abc" with n 3 gives 2. A caller that allows n
    // bytes passes n + 1, as str_cut_with_ellipsis does.
    if ((p - text) + k >= n) break;
    p += k;
  }
  return static_cast<int>(p - text);
}

// In Japanese mode a full-width character gets the class of its single-byte counterpart plus 128:
// letters 1 and 129, digits 65 and 193, katakana 4 and 132, blanks 7 and 135. A null pointer or
// the end of the text gives 0.
int str_char_class(const char* pos) {
  if (!pos || !*pos) return 0;
  unsigned char c = ub(pos);
  int len = char_len(pos);
  auto single_ascii = [](unsigned char b) {
    if (b <= 32) return 7;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return 1;
    if (b >= '0' && b <= '9') return 65;
    return 3;
  };
  if (!str_japanese_mode()) {
    if (len == 2) return 136;
    if (c > 127) return 8;
    return single_ascii(c);
  }
  if (c < 128) return single_ascii(c);
  if (is_lead(c) && pos[1] == '\0') return 8;
  if (len == 1) {
    if (c >= 166 && c <= 221) return 4;
    if ((c >= 160 && c <= 165) || c == 222 || c == 223) return 3;
    return 8;
  }
  unsigned char t = static_cast<unsigned char>(pos[1]);
  switch (c) {
    case 0x81:
      return t == 0x40 ? 135 : 131;
    case 0x82:
      // These are the trail ranges that str_char_half_width turns into letters, and the next test
      // has its range for digits; the functions have to agree on them.
      if ((t >= 0x60 && t <= 0x79) || (t >= 0x81 && t <= 0x9A)) return 129;
      if (t >= 0x4F && t <= 0x58) return 193;
      return 133;
    case 0x83:
      return t <= 0x96 ? 132 : 131;
    case 0x84:
    case 0x87:
      return 131;
    case 0x80:
    case 0x85:
    case 0x86:
      return 136;
    default:
      return 134;
  }
}

// ---- Comparison ----

int str_compare(const char* a, const char* b) {
  // Null sorts before any text, the empty one included, and two nulls are equal. The other
  // comparisons below follow the same rule.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (;; ++a, ++b) {
    unsigned char x = ub(a);
    unsigned char y = ub(b);
    // All bytes so far were equal and below 128, so none was a lead byte and both pointers stand
    // on the start of a character. The locale comparison can therefore begin here instead of at
    // the start. Texts that differ earlier are ordered by their byte values alone.
    if (x > 127 || y > 127) return locale_compare(a, b, false);
    if (x != y) return x - y;
    if (!x) return 0;
  }
}

int str_compare_plain(const char* a, const char* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (;; ++a, ++b) {
    unsigned char x = ub(a);
    unsigned char y = ub(b);
    if (x != y) return x - y;
    if (!x) return 0;
  }
}

int str_compare_nocase(const char* a, const char* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (;; ++a, ++b) {
    int x = ub(a);
    int y = ub(b);
    // The texts before this point differ at most in case, which the nocase comparison ignores too,
    // so only the rest is passed on.
    if (x > 127 || y > 127) return locale_compare(a, b, true);
    x = fold_upper(x);
    y = fold_upper(y);
    if (x != y) return x - y;
    if (!x) return 0;
  }
}

int str_compare_nocase_plain(const char* a, const char* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (;; ++a, ++b) {
    int x = fold_upper(ub(a));
    int y = fold_upper(ub(b));
    if (x != y) return x - y;
    if (!x) return 0;
  }
}

int str_compare_n(const char* a, const char* b, int n) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  for (int i = 0; i < n; ++i) {
    // Bytes are compared as signed values here, unlike in str_compare_plain: 0xE9 counts as -23
    // and so sorts before 'a', where the plain comparison puts it after. An n of 0 or less makes
    // the texts equal.
    signed char x = static_cast<signed char>(a[i]);
    signed char y = static_cast<signed char>(b[i]);
    if (x != y) return x - y;
    if (!x) return 0;
  }
  return 0;
}

int str_first_char_equal(const char* a, const char* b) {
  // An empty text has no first character, so even two empty texts are not equal here.
  if (!a || !b || !*a || !*b) return 0;
  if (char_len(a) != char_len(b)) return 0;
  return str_char_code(a) == str_char_code(b) ? 1 : 0;
}

int str_char_in_set(const char* pos, const char* set) {
  if (!pos || !set || !*pos) return 0;
  uint16_t code = str_char_code(pos);
  // The set is walked by whole characters, so neither half of a double-byte character in it can
  // match a single byte of the text. The end of the text is in no set, which the loops of tokenize
  // rely on.
  for (const char* s = set; *s; s += char_len(s)) {
    if (str_char_code(s) == code) return 1;
  }
  return 0;
}

// ---- Case mapping ----

namespace {

// Maps one single-byte character; the caller must keep trail bytes away from it. 0xF7 is a sign
// inside the range of letters, and 0xDF has no capital in the code page, so both stay as they are.
unsigned char upper_1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (g_str.double_byte) return c;  // bytes above 127 are no letters of their own
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 0x10);
  if (c == 0xFF) return 0x9F;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

unsigned char lower_1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (g_str.double_byte) return c;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);
  if (c == 0x9F) return 0xFF;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  return c;
}

}  // namespace

char* str_upper(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; p += char_len(p)) {
    // Only single-byte characters are mapped. A trail byte such as 0x61 looks like 'a', and
    // changing it would turn the double-byte character into another one.
    if (char_len(p) == 1) *p = static_cast<char>(upper_1252(ub(p)));
  }
  return text;
}

char* str_lower(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; p += char_len(p)) {
    if (char_len(p) == 1) *p = static_cast<char>(lower_1252(ub(p)));
  }
  return text;
}

// ---- Searching ----

const char* str_find_char(const char* text, int c) {
  if (!text) return nullptr;
  if (!g_str.double_byte) return std::strchr(text, c);
  char ch = static_cast<char>(c);
  const char* p = text;
  for (; *p; p += char_len(p)) {
    if (char_len(p) == 1 && *p == ch) return p;
  }
  // Searching for the NUL finds the end of the text, as strchr does, so both branches answer
  // alike.
  return ch == '\0' ? p : nullptr;
}

const char* str_find_last_char(const char* text, int c) {
  if (!text) return nullptr;
  if (!g_str.double_byte) return std::strrchr(text, c);
  char ch = static_cast<char>(c);
  const char* found = nullptr;
  const char* p = text;
  for (; *p; p += char_len(p)) {
    if (char_len(p) == 1 && *p == ch) found = p;
  }
  return ch == '\0' ? p : found;
}

const char* str_find_any_char(const char* text, const char* set) {
  if (!text || !set) return nullptr;
  if (!g_str.double_byte) {
    const char* p = std::strpbrk(text, set);
    return p;
  }
  for (const char* p = text; *p; p += char_len(p)) {
    // strpbrk compares bytes and could stop on a trail byte; this walk stops only at the start of
    // a character.
    if (str_char_in_set(p, set)) return p;
  }
  return nullptr;
}

const char* str_find_substring(const char* text, const char* part) {
  if (!text || !part) return nullptr;
  if (!g_str.double_byte) return std::strstr(text, part);
  size_t n = std::strlen(part);
  if (n == 0) return text;
  for (const char* p = text; *p; p += char_len(p)) {
    // A match is accepted only where a character begins, so a part cannot be found starting at the
    // second byte of a double-byte character.
    if (std::strncmp(p, part, n) == 0) return p;
  }
  return nullptr;
}

namespace {

// The tokenizers' shared walk: skips leading separators, cuts the token at the
// next separator and remembers where to go on.
char* tokenize(char* text, const char* separators, char** state) {
  // A null text goes on from the saved state, which points into the caller's buffer; that buffer
  // must stay in place until the walk is over. The text is cut up as it is read. Runs of
  // separators count as one: "a,,b" gives "a" and "b", with no empty token between.
  char* p = text ? text : *state;
  if (!p || !separators) return nullptr;
  while (*p && str_char_in_set(p, separators)) p += char_len(p);
  // The state is left on the NUL, so further calls with a null text keep returning null.
  if (!*p) {
    *state = p;
    return nullptr;
  }
  char* token = p;
  while (*p && !str_char_in_set(p, separators)) p += char_len(p);
  if (*p) {
    int k = char_len(p);
    // Both bytes of a double-byte separator are cleared, so no stray trail byte is left behind the
    // token.
    std::memset(p, 0, static_cast<size_t>(k));
    p += k;
  }
  *state = p;
  return token;
}

char* g_tokenize_state = nullptr;
// Lines have a state of their own, so the text of a line can be split with str_tokenize without
// losing the place in the line walk. Each state serves one walk at a time.
char* g_line_state = nullptr;

}  // namespace

char* str_tokenize(char* text, const char* separators) {
  return tokenize(text, separators, &g_tokenize_state);
}

// ---- Copying and building ----

int str_copy_bounded(char* dest, const char* src, int size) {
  if (!dest || size < 1) return 0;
  if (!src) {
    dest[0] = '\0';
    return 0;
  }
  int n = 0;
  while (src[n]) {
    int k = char_len(src + n);
    // One byte is kept for the NUL, and a character that does not fit whole is left out: "ab" and
    // a double-byte character with size 4 give just "ab" and the result 2.
    if (n + k > size - 1) break;
    n += k;
  }
  // The areas may overlap. With dest equal to src the call only cuts the text in place.
  if (dest != src) std::memmove(dest, src, static_cast<size_t>(n));
  dest[n] = '\0';
  return n;
}

char* str_append_bounded(char* dest, const char* src, int size) {
  if (!dest || !src || size < 1) return dest;
  int len = static_cast<int>(std::strlen(dest));
  // size is the whole buffer, not the room left. A text that already fills it stays as it is.
  if (len >= size - 1) return dest;
  str_copy_bounded(dest + len, src, size - len);
  return dest;
}

win::HGLOBAL str_new_handle(const char* text) {
  if (!text) text = "";
  return mem_new_copy(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

win::HGLOBAL str_new_handle_n(const char* text, int n) {
  if (n < 0) n = 0;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(n) + 1, MEM_MOVABLE_ZERO);
  if (!h) return h;
  char* p = static_cast<char*>(mem_lock(h));
  if (text) {
    // The source is read for at most n bytes, so it need not end in a NUL within them. When it is
    // shorter, the zeroed block supplies the rest.
    size_t have = strnlen(text, static_cast<size_t>(n));
    std::memcpy(p, text, have);
  }
  p[n] = '\0';
  mem_unlock(h);
  return h;
}

// Bytes past the text's end are never read: a span that runs past the NUL
// takes the rest of the text with it.
char* str_replace_span(char* text, const char* insert, int first, int last, int size) {
  if (!text) return nullptr;
  if (!insert) insert = "";
  int len = static_cast<int>(std::strlen(text));
  int ins = static_cast<int>(std::strlen(insert));
  if (first < 0 || last < first || last > size || first > len) return nullptr;
  if (len - (last - first) + ins > size) return nullptr;
  // last is the final byte replaced, not the one behind it: in "abcd", first 1 and last 2 with the
  // insert "X" give "aXd".
  int tail_start = last + 1 <= len ? last + 1 : len;
  int tail_len = len - tail_start;
  // The tail has to move before the insert is written, or a longer insert would overwrite it. The
  // extra byte carries the NUL along.
  std::memmove(text + first + ins, text + tail_start, static_cast<size_t>(tail_len) + 1);
  std::memcpy(text + first, insert, static_cast<size_t>(ins));
  return text;
}

void str_cut_with_ellipsis(char* text, int n) {
  if (!text || n < 0) return;
  if (!g_str.ellipsis_loaded) {
    str_load_resource(g_str.ellipsis, sizeof g_str.ellipsis, kStrEllipsis, 0);
    // When the string table has no ellipsis three dots stand in. The text is loaded once and kept
    // until the next str_init_text.
    if (!g_str.ellipsis[0]) std::strcpy(g_str.ellipsis, "...");
    g_str.ellipsis_loaded = true;
  }
  int len = static_cast<int>(std::strlen(text));
  if (len <= n) return;
  int e = static_cast<int>(std::strlen(g_str.ellipsis));
  if (e > n) e = n;
  // The 1 is added because str_prefix_bytes stays below its limit. "abcdefgh" with n 5 and "..."
  // asks for a prefix below 3, keeps "ab" and becomes "ab...". In double-byte text the result can
  // be a byte shorter than n, since no character is split.
  int keep = str_prefix_bytes(text, n - e + 1);
  std::memcpy(text + keep, g_str.ellipsis, static_cast<size_t>(e));
  text[keep + e] = '\0';
}

// ---- Quoting and escaping ----

void str_quote(char* text, int size) {
  // size covers the whole buffer; two quotes and the NUL are the least that is written.
  if (!text || size < 3) return;
  if (size > 512) size = 512;
  char out[512];
  int n = 0;
  out[n++] = '"';
  for (const char* p = text; *p;) {
    int k = char_len(p);
    bool esc = k == 1 && (*p == '"' || *p == '\\');
    int need = k + (esc ? 1 : 0);
    // Text that does not fit is dropped, but a backslash is never separated from its character.
    // With size 5, the text ab followed by a quote becomes "ab" in quotes, which fills the 5 bytes
    // with the NUL.
    if (n + need + 2 > size) break;  // the closing quote and the NUL must fit
    if (esc) out[n++] = '\\';
    std::memcpy(out + n, p, static_cast<size_t>(k));
    n += k;
    p += k;
  }
  out[n++] = '"';
  out[n] = '\0';
  std::memcpy(text, out, static_cast<size_t>(n) + 1);
}

void str_unquote(char* text) {
  // A text that does not begin with a quote is left alone, backslashes included.
  if (!text || text[0] != '"') return;
  const char* src = text + 1;
  char* dst = text;
  while (*src) {
    // The character behind a backslash is copied without being looked at, so an escaped quote at
    // the end is not taken for the closing one. A backslash that ends the text is kept.
    if (*src == '\\' && src[1]) {
      ++src;
    } else if (*src == '"' && src[1] == '\0') {
      break;
    }
    // The write position is always behind the read position, so the text can be shortened in
    // place.
    int k = char_len(src);
    std::memmove(dst, src, static_cast<size_t>(k));
    dst += k;
    src += k;
  }
  *dst = '\0';
}

// Replaces each character found in chars by a backslash and the letter at the same place in
// letters. With a counter the text is not changed: the bytes it would grow by are added to the
// counter, so one counter can sum up several texts.
int str_escape(char* text, int size, const char* chars, const char* letters, int* counter, int quote) {
  if (!text || !chars || !letters) return 0;
  size_t nletters = std::strlen(letters);
  int added = 0;
  for (const char* p = text; *p; p += char_len(p)) {
    if (char_len(p) != 1) continue;
    const char* hit = std::strchr(chars, *p);
    // When chars is the longer list, its characters without a partner in letters are not escaped.
    // The same test guards the lookup in the second pass.
    if (hit && static_cast<size_t>(hit - chars) < nletters) ++added;
  }
  if (counter) {
    *counter += added + (quote ? 2 : 0);
    return 1;
  }
  int len = static_cast<int>(std::strlen(text));
  // The length is checked before anything is written, so a result of 0 means that the text is
  // unchanged.
  if (len + added + 1 > size) return 0;
  std::string out;
  out.reserve(static_cast<size_t>(len + added + 2));
  for (const char* p = text; *p;) {
    int k = char_len(p);
    const char* hit = k == 1 ? std::strchr(chars, *p) : nullptr;
    if (hit && static_cast<size_t>(hit - chars) < nletters) {
      out += '\\';
      out += letters[hit - chars];
    } else {
      out.append(p, static_cast<size_t>(k));
    }
    p += k;
  }
  // The quotes are added only when both and the NUL fit; otherwise the escaped text goes without
  // them and the result is still 1.
  if (quote && static_cast<int>(out.size()) + 3 <= size) out = '"' + out + '"';
  std::memcpy(text, out.c_str(), out.size() + 1);
  return 1;
}

// The reverse of str_escape, with the two lists in the opposite order. The text never grows, so it
// is rewritten in place.
void str_unescape(char* text, const char* letters, const char* chars, int quote) {
  if (!text || !letters || !chars) return;
  size_t nchars = std::strlen(chars);
  const char* src = text;
  char* dst = text;
  if (quote && *src == '"') ++src;
  while (*src) {
    if (quote && *src == '"' && src[1] == '\0') break;
    if (*src == '\\' && src[1]) {
      const char* hit = std::strchr(letters, src[1]);
      // A backslash before a letter that is not listed is no escape; it falls through and is
      // copied like any other character.
      if (hit && static_cast<size_t>(hit - letters) < nchars) {
        *dst++ = chars[hit - letters];
        src += 2;
        continue;
      }
    }
    int k = char_len(src);
    std::memmove(dst, src, static_cast<size_t>(k));
    dst += k;
    src += k;
  }
  *dst = '\0';
}

// ---- Line ends and characters ----

void str_cr_to_crlf(char* text, int size) {
  if (!text) return;
  int len = static_cast<int>(std::strlen(text));
  for (int i = 0; i < len; ++i) {
    // At the last character text[i + 1] is the NUL, so a CR that ends the text gets its LF too.
    // Pairs that are already complete are skipped.
    if (text[i] != '\r' || text[i + 1] == '\n') continue;
    if (len + 2 > size) break;  // the grown text and its NUL must fit
    // The bytes moved are those behind the CR and the NUL. "a\rb" has length 3, so at i = 1 two
    // bytes move, and the grown text needs a size of 5.
    std::memmove(text + i + 2, text + i + 1, static_cast<size_t>(len - i));
    text[i + 1] = '\n';
    ++len;
    ++i;
  }
}

char* str_crlf_to_cr(char* text, int lone_lf_too) {
  if (!text) return nullptr;
  // The result is never longer than the text, so both pointers can work in the same buffer.
  char* dst = text;
  for (const char* src = text; *src; ++src) {
    if (*src == '\r' && src[1] == '\n') {
      *dst++ = '\r';
      ++src;
    } else if (*src == '\n' && lone_lf_too) {
      *dst++ = '\r';
    } else {
      *dst++ = *src;
    }
  }
  *dst = '\0';
  return text;
}

int str_count_cr(const char* text) {
  if (!text) return 0;
  int n = 0;
  for (; *text; ++text) n += *text == '\r';
  return n;
}

char* str_replace_char(char* text, int from, int to) {
  if (!text) return nullptr;
  char f = static_cast<char>(from);
  char t = static_cast<char>(to);
  for (char* p = text; *p; p += char_len(p)) {
    // A trail byte equal to the character sought is left alone. A replacement of NUL cuts the text
    // at the first match.
    if (char_len(p) == 1 && *p == f) {
      *p = t;
      if (t == '\0') break;
    }
  }
  return text;
}

// ---- Numbers ----

namespace {

bool is_space_char(const char* p) {
  char c = *p;
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
  return g_str.double_byte && char_len(p) == 2 && str_char_code(p) == dbcs_code(0x81, 0x40);
}

// The half-width form of a digit or sign, or 0 when the character is neither.
int half_digit_or_sign(const char* p) {
  // Outside Japanese mode the width conversion returns the character unchanged, so full-width
  // digits count as digits only in that mode. The NUL gives 0, which ends the digit loops of the
  // callers.
  uint16_t code = char_len(p) == 2 ? str_char_half_width(p, STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS) : ub(p);
  if (code > 255) return 0;
  if ((code >= '0' && code <= '9') || code == '+' || code == '-') return code;
  return 0;
}

}  // namespace

int32_t str_to_int(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p && is_space_char(p)) p += char_len(p);
  bool negative = false;
  int c = *p ? half_digit_or_sign(p) : 0;
  if (c == '+' || c == '-') {
    negative = c == '-';
    p += char_len(p);
  }
  uint32_t value = 0;
  while (*p) {
    c = half_digit_or_sign(p);
    if (c < '0' || c > '9') break;
    // Unsigned arithmetic makes an overflow wrap instead of being undefined: "4294967297" gives 1.
    // It also lets "-2147483648" pass, whose digits alone would not fit an int32_t.
    value = value * 10u + static_cast<uint32_t>(c - '0');
    p += char_len(p);
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t str_parse_long(const char* text, const char** end, int base) {
  if (!text) {
    if (end) *end = nullptr;
    return 0;
  }
  char copy[256];
  // Only the first 255 bytes are looked at; the local copy gives strtoll a NUL to stop at.
  size_t n = strnlen(text, 255);
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  char* stop = copy;
  errno = 0;
  long long v = std::strtoll(copy, &stop, base);
  // The stop position is carried over from the copy to the caller's text: "12ab" in base 10 gives
  // 12 and an end at offset 2. Without a number the end is the start of the text.
  if (end) *end = text + (stop - copy);
  // A long is 32 bits in the program: out-of-range values saturate.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

char* str_next_line_number(char* text, int32_t* number) {
  // Pass the text for the first line and null for the following ones. Empty lines are skipped,
  // because tokenize treats a run of line feeds as one separator.
  char* line = tokenize(text, "\n", &g_line_state);
  if (!line) return nullptr;
  if (number) *number = str_to_int(line);
  char* p = line;
  while (*p && is_space_char(p)) p += char_len(p);
  if (*p && (half_digit_or_sign(p) == '+' || half_digit_or_sign(p) == '-')) p += char_len(p);
  while (*p) {
    int c = half_digit_or_sign(p);
    if (c < '0' || c > '9') break;
    p += char_len(p);
  }
  // Just one blank after the number is skipped, further ones belong to the text: "12 Title" gives
  // 12 and "Title". A line without a number gives 0 and its text without leading blanks.
  if (*p && is_space_char(p)) p += char_len(p);
  return p;
}

void str_remove_thousands(char* text) {
  if (!text) return;
  char sep = g_intl.thousands_char;
  if (!sep) return;
  char* dst = text;
  for (const char* src = text; *src;) {
    int k = char_len(src);
    // Every occurrence goes, wherever it stands, so "1,23" becomes "123" when the separator is a
    // comma; the grouping is not checked.
    if (!(k == 1 && *src == sep)) {
      std::memmove(dst, src, static_cast<size_t>(k));
      dst += k;
    }
    src += k;
  }
  *dst = '\0';
}

// Rewrites a number in the local notation with ASCII digits, signs and a point. Characters in none
// of the three sets are dropped without a sign of it, and output that does not fit is cut off.
void str_number_to_plain(char* buffer, int size, const char* text) {
  if (!buffer || size < 1) return;
  int n = 0;
  if (text) {
    for (const char* p = text; *p && n < size - 1; p += char_len(p)) {
      if (str_char_in_set(p, g_intl.digit_chars)) {
        int c = half_digit_or_sign(p);
        if (c) buffer[n++] = static_cast<char>(c);
      } else if (str_char_in_set(p, g_intl.sign_chars)) {
        // The sign set holds plus and minus in pairs: "+-", then their
        // full-width forms.
        int index = 0;
        for (const char* s = g_intl.sign_chars; *s && str_char_code(s) != str_char_code(p); s += char_len(s))
          ++index;
        // The full-width minus stands at index 3 of the sign set and the plain one at index 1;
        // both are odd and give '-'. The set must keep its pairs in this order.
        buffer[n++] = index % 2 == 0 ? '+' : '-';
      } else if (str_char_in_set(p, g_intl.decimal_marks)) {
        buffer[n++] = '.';
      }
    }
  }
  buffer[n] = '\0';
}

// ---- Width conversions ----

uint16_t str_char_full_width(const char* pos, int flags) {
  if (!pos) return 0;
  uint16_t own = str_char_code(pos);
  if (!str_japanese_mode()) return own;
  if (!*pos) return 0;
  if (char_len(pos) == 2) return own;
  unsigned char c = ub(pos);
  if (c > 127) {
    // The table starts at byte 166, and the test against 0x40 leaves out its 0 entry, which is no
    // valid trail byte.
    if ((flags & STR_WIDTH_KATAKANA) && c >= 166 && c <= 221 && kKatakana[c - 166] >= 0x40) {
      return dbcs_code(0x83, kKatakana[c - 166]);
    }
    return own;
  }
  if (flags & STR_WIDTH_LETTERS) {
    if (c >= 'A' && c <= 'Z') return dbcs_code(0x82, static_cast<unsigned char>(c + 0x1F));
    if (c >= 'a' && c <= 'z') return dbcs_code(0x82, static_cast<unsigned char>(c - 1));
  }
  if ((flags & STR_WIDTH_DIGITS) && c >= '0' && c <= '9') {
    // '0' is 0x30 and becomes trail 0x4F, '9' becomes 0x58; str_char_half_width takes the same 31
    // off again.
    return dbcs_code(0x82, static_cast<unsigned char>(c + 0x1F));
  }
  if (flags & STR_WIDTH_SYMBOLS) {
    for (const SymbolPair& s : kSymbols) {
      if (s.c == static_cast<char>(c)) return dbcs_code(0x81, s.trail);
    }
  }
  return own;
}

uint16_t str_char_half_width(const char* pos, int flags) {
  if (!pos) return 0;
  uint16_t own = str_char_code(pos);
  if (!str_japanese_mode()) return own;
  unsigned char c = ub(pos);
  if (c == 0 || c < 128 || (c >= 0xA1 && c <= 0xDF)) return c;
  unsigned char t = static_cast<unsigned char>(pos[1]);
  // No trail byte lies below 0x40, so this is a lone lead byte, for instance one with the NUL
  // behind it, and it is returned by itself.
  if (t < 0x40) return c;
  if (c == 0x81 && (flags & STR_WIDTH_SYMBOLS)) {
    for (const SymbolPair& s : kSymbols) {
      if (s.trail == t) return static_cast<unsigned char>(s.c);
    }
  } else if (c == 0x82) {
    if (flags & STR_WIDTH_LETTERS) {
      if (t >= 0x60 && t <= 0x79) return static_cast<uint16_t>(t - 31);
      if (t >= 0x81 && t <= 0x9A) return static_cast<uint16_t>(t - 32);
    }
    if ((flags & STR_WIDTH_DIGITS) && t >= 0x4F && t <= 0x58) return static_cast<uint16_t>(t - 31);
  } else if (c == 0x83 && (flags & STR_WIDTH_KATAKANA)) {
    for (int i = 0; i < 56; ++i) {
      // The reverse of the table lookup: trail 0x40 stands at index 1 and gives 167. The 0 entry
      // is never matched, since t is at least 0x40 here.
      if (kKatakana[i] == t) return static_cast<uint16_t>(166 + i);
    }
  }
  return dbcs_code(c, t);
}

namespace {

void convert_width(const char* src, char* dest, int size, int flags, bool full) {
  if (!dest || size < 1) return;
  if (!src) {
    dest[0] = '\0';
    return;
  }
  if (!g_str.double_byte) {
    if (src != dest) str_copy_bounded(dest, src, size - 1 > 0 ? size - 1 : 1);
    return;
  }
  // The result is built apart from both buffers, because src and dest may be the same and a
  // widened text would overtake its own source.
  std::string out;
  for (const char* p = src; *p; p += char_len(p)) {
    uint16_t code = full ? str_char_full_width(p, flags) : str_char_half_width(p, flags);
    int k = code > 255 ? 2 : 1;
    if (static_cast<int>(out.size()) + k > size - 1) break;
    // The low half of the code is the lead byte, so it is written first: 0x4081 comes out as 0x81
    // 0x40.
    out += static_cast<char>(code & 0xFF);
    if (k == 2) out += static_cast<char>(code >> 8);
  }
  std::memcpy(dest, out.c_str(), out.size() + 1);
}

}  // namespace

void str_to_full_width(const char* src, char* dest, int size, int flags) {
  convert_width(src, dest, size, flags, true);
}

void str_to_half_width(const char* src, char* dest, int size, int flags) {
  convert_width(src, dest, size, flags, false);
}

// ---- String-table texts and choice lists ----

int str_load_resource(char* buffer, int size, int base, int offset) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  // The sum is cut to 16 bits, the range of string-table numbers.
  auto id = static_cast<uint16_t>(static_cast<uint16_t>(base) + static_cast<uint16_t>(offset));
  int n = win::LoadStringA(str_instance(), id, buffer, size);
  if (n < 0) n = 0;
  // A text that is missing from the table leaves the buffer empty and gives 0. The limit keeps the
  // closing NUL inside the buffer.
  if (n >= size) n = size - 1;
  buffer[n] = '\0';
  return n;
}

// Reads one entry of a list such as "1One|2Two": the first call gives 1 and "One" and moves the
// position to 5. The position also moves past an entry that is rejected with 0, while at the end
// of the list it stays where it is.
int str_choice_next(const char* list, int length, int* position, int* number, char* buffer, int size) {
  if (!list || !position) return 0;
  int pos = *position;
  if (pos < 0 || pos >= length || !list[pos]) return 0;
  int end = pos;
  // The list is stepped by characters because '|' is 0x7C, which is also a valid trail byte, as in
  // the full-width minus.
  while (end < length && list[end] && list[end] != '|') {
    int k = char_len(list + end);
    // A character that would reach beyond length counts as one byte, so end never passes it.
    end += (end + k > length) ? 1 : k;
  }
  *position = (end < length && list[end] == '|') ? end + 1 : end;
  // The entry: optional blanks, its number, its text.
  std::string entry(list + pos, static_cast<size_t>(end - pos));
  const char* p = entry.c_str();
  while (*p && is_space_char(p)) p += char_len(p);
  int first = half_digit_or_sign(p);
  if (first < '0' || first > '9') return 0;
  int value = str_to_int(p);
  while (*p) {
    int c = half_digit_or_sign(p);
    if (c < '0' || c > '9') break;
    p += char_len(p);
  }
  if (number) *number = value;
  if (buffer && size >= 1) str_copy_bounded(buffer, p, size);
  // An entry needs a text behind its number to count. A blank between the two is part of the text.
  // For a bare number the result is 0, though number and buffer have been filled.
  return *p ? 1 : 0;
}

int str_choice_text_in(const char* list, int number, char* buffer, int size) {
  if (buffer && size >= 1) buffer[0] = '\0';
  if (!list) return 0;
  int length = static_cast<int>(std::strlen(list));
  int pos = 0;
  char text[256];
  while (pos < length) {
    int n = 0;
    int before = pos;
    int ok = str_choice_next(list, length, &pos, &n, text, sizeof text);
    if (ok && n == number) {
      if (buffer && size >= 1) str_copy_bounded(buffer, text, size);
      return 1;
    }
    // A result of 0 may only mean a rejected entry, so the search goes on as long as the position
    // moves.
    if (pos == before) break;
  }
  return 0;
}

int str_choice_number_in(const char* list, int* number, const char* name) {
  if (!list || !name) return 0;
  int length = static_cast<int>(std::strlen(list));
  int name_len = static_cast<int>(std::strlen(name));
  int pos = 0;
  char text[256];
  while (pos < length) {
    int n = 0;
    int before = pos;
    int ok = str_choice_next(list, length, &pos, &n, text, sizeof text);
    // The name has to match only the beginning of the entry's text, and the first such entry wins:
    // in "1Red|2Reddish", "Red" gives 1 and "Redd" gives 2.
    if (ok && std::strncmp(text, name, static_cast<size_t>(name_len)) == 0) {
      if (number) *number = n;
      return 1;
    }
    if (pos == before) break;
  }
  return 0;
}

int str_choice_text(int base, int offset, int number, char* buffer, int size) {
  char list[256];
  // If the text cannot be loaded the list is empty, and the search returns 0 with an empty buffer.
  str_load_resource(list, sizeof list, base, offset);
  return str_choice_text_in(list, number, buffer, size);
}

int str_choice_number(int base, int offset, int* number, const char* name) {
  char list[256];
  str_load_resource(list, sizeof list, base, offset);
  return str_choice_number_in(list, number, name);
}

namespace {
bool str_is_blank(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

// Removes the word where blanks or the ends of the text enclose it, and returns value if it was
// found at least once. Part of a longer word is left alone.
int str_remove_all(char* text, const char* word, int value) {
  if (!text || !word || !*word) return 0;
  const size_t n = std::strlen(word);
  int removed = 0;
  char* p = std::strstr(text, word);
  while (p) {
    const bool starts = p == text || str_is_blank(p[-1]);
    const bool ends = p[n] == '\0' || str_is_blank(p[n]);
    if (starts && ends) {
      // Only the word goes, the blanks around it stay: removing "x" from "a x b" leaves two
      // blanks. The rest of the text moves up to p, so the search resumes at p itself.
      std::memmove(p, p + n, std::strlen(p + n) + 1);
      removed = 1;
      p = std::strstr(p, word);
    } else {
      p = std::strstr(p + 1, word);
    }
  }
  // Leading blanks are taken off even when no word was removed.
  const size_t lead = std::strspn(text, " \t");
  if (lead) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  return removed ? value : 0;
}
