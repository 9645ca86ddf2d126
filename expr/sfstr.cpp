// The string system functions: substrings, case, wildcard search and
// replace, words, numbers in text, lines, character codes, character maps,
// and the conversions to symbols and strings.
#include "expr/sfstr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/keynames.h"
#include "frame/charmap.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"

namespace {

// Handlers here take an argument count and array, pull out what they need through arg_text,
// arg_int or ArgText, and answer with a movable text block, an integer or a filled cell. Positions
// that callers pass count characters or lines from 1, so characters() and line_start() turn them
// into byte offsets first, because a character may take two bytes. Searching and replacing share
// the recursive match_at, and the word functions share words(). Texts leave through result() or
// result_bytes(), which cut them to the limit below, and the table at the end ties function
// numbers to handlers.
constexpr size_t kBlockLimit = 65503;  // a result and its NUL fit a movable block

std::string text_of(const ExprValue* v) {
  const char* t = ex_lock_value_text(v);
  std::string s = t;
  ex_unlock_value_text(v);
  return s;
}

// A missing argument or one of another kind reads as the empty text, and arg_int likewise gives
// its fallback. Nothing is converted: the string "5" passed where an integer is expected counts as
// absent.
std::string arg_text(int argc, ExprValue* args, int i) {
  return i < argc && args[i].kind == VK_STRING ? text_of(&args[i]) : std::string();
}

int32_t arg_int(int argc, ExprValue* args, int i, int32_t fallback = 0) {
  return i < argc && args[i].kind == VK_INTEGER ? ev_integer(&args[i]) : fallback;
}

// The text of a string argument read in place, locked while held (the
// empty text for other kinds).
class ArgText {
 public:
  ArgText(int argc, ExprValue* args, int i)
      : v_(i < argc && args[i].kind == VK_STRING ? &args[i] : nullptr),
        text_(v_ ? ex_lock_value_text(v_) : "") {}
  ~ArgText() {
    if (v_) ex_unlock_value_text(v_);
  }
  // A copy would unlock the same value a second time when it is destroyed, so copying is ruled
  // out.
  ArgText(const ArgText&) = delete;
  ArgText& operator=(const ArgText&) = delete;
  const char* data() const { return text_; }
  // Its length, at most `limit`, without counting when the cell keeps it.
  size_t length(size_t limit) const { return v_ ? ex_value_text_length(v_, text_, limit) : 0; }

 private:
  // Must stay declared before text_: members are initialised in this order, and the initialiser of
  // text_ reads v_. Null means that nothing was locked and text_ points at a literal.
  const ExprValue* v_;
  const char* text_;
};

// A result of bytes that need not end in a NUL, cut like result(): a block
// of exactly the bytes and a NUL, for bodies marked SF_EXACT_TEXT. The bytes
// hold no NUL of their own.
win::HGLOBAL result_bytes(const char* p, size_t n) {
  if (n > kBlockLimit) n = kBlockLimit;
  // Every byte is written below: no need to clear the block first.
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(n + 1), MEM_MOVABLE);
  if (!h) return nullptr;
  char* out = static_cast<char*>(mem_lock(h));
  std::memcpy(out, p, n);
  out[n] = '\0';
  mem_unlock(h);
  return h;
}

win::HGLOBAL result(std::string s) {
  if (s.size() > kBlockLimit) s.resize(kBlockLimit);
  return str_new_handle(s.c_str());
}

// Byte offsets of the characters of a text, with the end as the last entry.
std::vector<size_t> characters(const std::string& s) {
  // Entry k is where character k + 1 starts, so there is one entry more than there are characters
  // and the empty text gives just {0}. Characters a to b are the bytes from at[a - 1] up to at[b],
  // which works for the last character too because the end is stored.
  std::vector<size_t> at;
  const char* base = s.c_str();
  for (const char* p = base; *p; p = str_next_char(p)) at.push_back(static_cast<size_t>(p - base));
  at.push_back(s.size());
  return at;
}

// A text without bytes of 128 or more: every character is one byte, in any
// code page.
bool is_ascii(const char* p, size_t n) {
  // 64 bytes a round in four independent 16-byte lanes, then words.
  using Lane = uint64_t __attribute__((vector_size(16)));
  Lane lanes = {0, 0};
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    Lane a, b, c, d;
    std::memcpy(&a, p + i, 16);
    std::memcpy(&b, p + i + 16, 16);
    std::memcpy(&c, p + i + 32, 16);
    std::memcpy(&d, p + i + 48, 16);
    lanes |= (a | b) | (c | d);
  }
  uint64_t high = lanes[0] | lanes[1];
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    high |= word;
  }
  for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  // The loops OR the bytes together, so a top bit set in one of them survives to this single test.
  // The mask holds the top bit of the eight bytes in the word; bytes of the tail loop land in the
  // lowest one.
  return (high & 0x8080808080808080ull) == 0;
}
bool is_ascii(const std::string& s) {
  return is_ascii(s.data(), s.size());
}

size_t char_length(const std::string& s, size_t at) {
  return static_cast<size_t>(str_next_char(s.c_str() + at) - (s.c_str() + at));
}

// The length in bytes of the wildcard match of a pattern at a position, or
// -1 when it does not match there.
long match_at(const std::string& pattern, size_t pi, const std::string& text, size_t ti) {
  if (pi >= pattern.size()) return 0;
  const char c = pattern[pi];
  // Tries the rest of the pattern at ti first and then one character further each time, so the
  // star takes as few characters as it can. For "a*c" on "abcc" the star takes "b" and the match
  // is 3 bytes long, not 4. The end of the text is tried as well, which lets a closing star match
  // nothing, and the return there comes before the step so that t never passes the end.
  if (c == '*') {
    for (size_t t = ti;; t += char_length(text, t)) {
      const long rest = match_at(pattern, pi + 1, text, t);
      if (rest >= 0) return static_cast<long>(t - ti) + rest;
      if (t >= text.size()) return -1;
    }
  }
  if (ti >= text.size()) return -1;
  const size_t tl = char_length(text, ti);
  if (c == '?') {
    const long rest = match_at(pattern, pi + 1, text, ti + tl);
    return rest < 0 ? -1 : static_cast<long>(tl) + rest;
  }
  size_t p = pi;
  // A backslash makes the next character literal, so "\*" matches a star. With nothing after it
  // the pattern cannot match.
  if (c == '\\') {
    ++p;
    if (p >= pattern.size()) return -1;
  }
  const size_t pl = char_length(pattern, p);
  // Whole characters are compared, lengths first, so a single byte never matches half of a
  // two-byte character.
  if (pl != tl || pattern.compare(p, pl, text, ti, tl) != 0) return -1;
  const long rest = match_at(pattern, p + pl, text, ti + tl);
  return rest < 0 ? -1 : static_cast<long>(tl) + rest;
}

bool separator(const std::string& s, size_t at) {
  const char c = s[at];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
  // One two-byte character also separates words. It is looked for only while a two-byte code page
  // is in use.
  return str_double_byte() && !str_is_single_byte(s.c_str() + at) && str_char_code(s.c_str() + at) == 0x4081;
}

struct Span {
  size_t start, end;
};

// Spans are half open and never empty: a run of separators counts as one, and those at either end
// of the text yield nothing. " ab  c" gives {1, 3} and {5, 6}.
std::vector<Span> words(const std::string& s) {
  std::vector<Span> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && separator(s, i)) i += char_length(s, i);
    if (i >= s.size()) break;
    const size_t start = i;
    while (i < s.size() && !separator(s, i)) i += char_length(s, i);
    out.push_back(Span{start, i});
  }
  return out;
}

bool is_in(const std::string& set, char c) {
  return c && set.find(c) != std::string::npos;
}

// The numbers of a text: an optional sign, digits, an optional decimal mark
// and more digits; or a sign, a decimal mark and at least one digit.
std::vector<std::string> numbers(const std::string& s) {
  const std::string signs = "+-";
  std::string marks = ".";
  if (g_intl.decimal_char) marks.push_back(g_intl.decimal_char);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t p = i;
    std::string number;
    // The sign is taken before it is known whether digits follow. In "+-3" the plus leads to no
    // digits, so the scan moves on one character and finds "-3". In "5-3" the minus opens a second
    // number, giving "5" and "-3".
    if (is_in(signs, s[p])) number.push_back(s[p++]);
    size_t digits = 0;
    while (p < s.size() && digit(s[p])) {
      number.push_back(s[p++]);
      ++digits;
    }
    if (p < s.size() && is_in(marks, s[p]) && p + 1 < s.size() && digit(s[p + 1])) {
      // The mark is kept as a point whichever one the text used: with a comma as the regional
      // mark, "2,5" becomes "2.5". Only one mark is taken into a number, so "1.2.3" gives "1.2"
      // and ".3".
      number.push_back('.');
      ++p;
      while (p < s.size() && digit(s[p])) {
        number.push_back(s[p++]);
        ++digits;
      }
    } else if (p < s.size() && is_in(marks, s[p]) && digits) {
      ++p;  // a trailing mark belongs to the number
    }
    if (digits) {
      out.push_back(number);
      i = p;
    } else {
      i += char_length(s, i);
    }
  }
  return out;
}

// Only the first byte of the argument counts. A missing or empty one means lines end in a carriage
// return.
char delimiter(int argc, ExprValue* args, int i) {
  const std::string d = arg_text(argc, args, i);
  return d.empty() ? '\r' : d[0];
}

// The byte offset where line n (from 1) starts; past the last line, the end
// and the count of lines missing.
size_t line_start(const std::string& s, int n, char delim, int* missing) {
  size_t at = 0;
  *missing = 0;
  for (int line = 1; line < n; ++line) {
    const size_t d = s.find(delim, at);
    if (d == std::string::npos) {
      *missing = n - line;
      return s.size();
    }
    at = d + 1;
  }
  return at;
}

void line_range(int argc, ExprValue* args, int* n, int* m) {
  *n = arg_int(argc, args, 1);
  *m = argc >= 3 ? arg_int(argc, args, 2) : *n;
  if (*m < *n) std::swap(*n, *m);
  if (*n == 0 && *m != 0) *n = 1;
}

std::string insert_line(std::string s, int n, const std::string& add, char delim) {
  if (n < 0) n = 0;
  int missing = 0;
  size_t at = n == 0 ? 0 : line_start(s, n + 1, delim, &missing);
  if (missing > 0) {
    // Delimiters appended until line n + 1 would begin at the end.
    int needed = missing;
    if (s.empty() || s.back() == delim) --needed;
    if (s.empty() && n >= 1) needed = n;
    for (int k = 0; k < needed; ++k) s.push_back(delim);
    at = s.size();
  }
  s.insert(at, add + delim);
  return s;
}

std::string delete_lines(const std::string& s, int n, int m, char delim) {
  if (n == 0 && m == 0) return "";
  int missing = 0;
  const size_t from = line_start(s, n, delim, &missing);
  if (missing > 0 || from >= s.size()) return s;
  int after = 0;
  const size_t to = line_start(s, m + 1, delim, &after);
  return s.substr(0, from) + s.substr(to);
}

// ---- Handlers ----

win::HGLOBAL f_substr(int argc, ExprValue* args) {
  // Raising first to 1 before the comparison means that a last of 0 or less returns here, so the
  // cast to size_t further down sees only positive numbers.
  int first = arg_int(argc, args, 1), last = arg_int(argc, args, 2);
  if (first < 1) first = 1;
  if (last < first) return nullptr;
  const ArgText text(argc, args, 0);
  // Characters 1 to `last` are single bytes when no code page of two-byte
  // characters is in use or the bytes before them are below 128; what
  // follows does not move them.
  const size_t through = text.length(static_cast<size_t>(last));
  // Here characters and bytes coincide, and the bytes are taken from the locked text without
  // copying all of it. Characters 2 to 4 of "hello" have through = 4, so 3 bytes from offset 1
  // give "ell". Since length() stops at the end of the text, a last beyond it needs no further
  // check.
  if (!str_double_byte() || is_ascii(text.data(), through)) {
    if (static_cast<size_t>(first) > through) return nullptr;
    return result_bytes(text.data() + first - 1, through - static_cast<size_t>(first - 1));
  }
  const std::string s(text.data());
  const std::vector<size_t> at = characters(s);
  const int count = static_cast<int>(at.size()) - 1;
  if (first < 1) first = 1;
  if (first > count || last < first) return nullptr;
  if (last > count) last = count;
  return result(s.substr(at[first - 1], at[last] - at[first - 1]));
}

win::HGLOBAL f_upper(int argc, ExprValue* args) {
  // The case change is made in place in a local copy, so the argument keeps its text.
  std::string s = arg_text(argc, args, 0);
  str_upper(s.data());
  return result(s);
}

win::HGLOBAL f_lower(int argc, ExprValue* args) {
  std::string s = arg_text(argc, args, 0);
  str_lower(s.data());
  return result(s);
}

int32_t f_charcount(int argc, ExprValue* args) {
  // The last entry of characters() is the end and not a character, hence the minus one. Only the
  // low 16 bits of the count are kept.
  return static_cast<uint16_t>(characters(arg_text(argc, args, 0)).size() - 1);
}

win::HGLOBAL f_strip(int argc, ExprValue* args) {
  const std::string set = arg_text(argc, args, 0), s = arg_text(argc, args, 1);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t l = char_length(s, i);
    bool drop = false;
    // The set is walked by characters, so a byte inside a two-byte character is not taken for a
    // member.
    for (size_t k = 0; k < set.size() && !drop; k += char_length(set, k))
      drop = set.compare(k, char_length(set, k), s, i, l) == 0;
    if (!drop) out.append(s, i, l);
    i += l;
  }
  return result(out);
}

win::HGLOBAL f_reduce(int argc, ExprValue* args) {
  const std::string set = arg_text(argc, args, 0), s = arg_text(argc, args, 1);
  std::string out;
  std::string previous;
  for (size_t i = 0; i < s.size();) {
    const size_t l = char_length(s, i);
    const std::string c = s.substr(i, l);
    const bool member = set.find(c) != std::string::npos;
    if (!(member && c == previous)) out += c;
    // Remembered even when the character was dropped, so that a run of any length shrinks to one.
    // With the set "a", "aaabb" becomes "abb": the b is no member and keeps its repeats.
    previous = c;
    i += l;
  }
  return result(out);
}

win::HGLOBAL f_repeat(int argc, ExprValue* args) {
  const std::string s = arg_text(argc, args, 0);
  int32_t n = arg_int(argc, args, 1);
  if (n < 1 || s.empty()) return nullptr;
  if (n > 32767) n = 32767;
  std::string out;
  // Stops once the text is past what result() keeps, instead of building up to 32767 copies. A
  // text of 100 bytes repeated 1000 times ends after 656 copies and is then cut.
  for (int32_t k = 0; k < n && out.size() <= kBlockLimit; ++k) out += s;
  return result(out);
}

int32_t find_in(int argc, ExprValue* args, bool backward) {
  const std::string pattern = arg_text(argc, args, 0), s = arg_text(argc, args, 1);
  if (s.empty()) return 0;
  // An empty pattern is treated like a star to keep it out of the quick path, which needs a first
  // character to look for. It then matches at the first character tried: the first one forward,
  // the last one backward. 0 stands for not found and is also the answer for an empty text.
  const char lead = pattern.empty() ? '*' : pattern[0];
  if (!backward && lead != '*' && lead != '?' && lead != '\\' && static_cast<unsigned char>(lead) < 0x80 &&
      is_ascii(s)) {
    // Single bytes: only the places of the pattern's first character can match.
    for (size_t i = s.find(lead); i != std::string::npos; i = s.find(lead, i + 1)) {
      // In a text of single bytes the offset plus one is the character number, so this agrees with
      // what the slower loop answers.
      if (match_at(pattern, 0, s, i) >= 0) return static_cast<uint16_t>(i + 1);
    }
    return 0;
  }
  const std::vector<size_t> at = characters(s);
  const int count = static_cast<int>(at.size()) - 1;
  for (int k = 0; k < count; ++k) {
    const int i = backward ? count - 1 - k : k;
    if (match_at(pattern, 0, s, at[static_cast<size_t>(i)]) >= 0) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

int32_t f_find(int argc, ExprValue* args) {
  return find_in(argc, args, false);
}
int32_t f_rfind(int argc, ExprValue* args) {
  return find_in(argc, args, true);
}

win::HGLOBAL f_replace(int argc, ExprValue* args) {
  const std::string pattern = arg_text(argc, args, 0), with = arg_text(argc, args, 1);
  std::string s = arg_text(argc, args, 2);
  if (pattern.empty()) return result(s);
  // In a text of single bytes, a pattern that opens with a plain character
  // can only match where that character stands.
  const char lead = pattern[0];
  const bool skip =
      lead != '*' && lead != '?' && lead != '\\' && static_cast<unsigned char>(lead) < 0x80 && is_ascii(s);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (skip) {
      size_t next = s.find(lead, i);
      if (next == std::string::npos) next = s.size();
      out.append(s, i, next - i);
      i = next;
      if (i >= s.size() || out.size() > kBlockLimit) break;
    }
    const long m = match_at(pattern, 0, s, i);
    // A match of length 0, as "*" gives, must not count: i would not advance and the loop would
    // never end. Such a place is copied as an ordinary character. The replacement goes straight to
    // out and is not searched again.
    if (m > 0) {
      out += with;
      i += static_cast<size_t>(m);
      if (out.size() > kBlockLimit) break;
    } else {
      const size_t l = char_length(s, i);
      out.append(s, i, l);
      i += l;
    }
  }
  return result(out);
}

win::HGLOBAL f_replace_word(int argc, ExprValue* args) {
  const std::string pattern = arg_text(argc, args, 0), with = arg_text(argc, args, 1);
  const std::string s = arg_text(argc, args, 2);
  std::string out;
  size_t copied = 0;
  for (const Span& w : words(s)) {
    const std::string word = s.substr(w.start, w.end - w.start);
    const long m = match_at(pattern, 0, word, 0);
    // The pattern has to cover the word to its last byte. Text between replaced words, separators
    // included, is copied as it stands from the end of the previous replacement.
    if (m >= 0 && static_cast<size_t>(m) == word.size()) {
      out.append(s, copied, w.start - copied);
      out += with;
      copied = w.end;
    }
  }
  out.append(s, copied, std::string::npos);
  return result(out);
}

int32_t f_wordcount(int argc, ExprValue* args) {
  return static_cast<int32_t>(words(arg_text(argc, args, 0)).size());
}

win::HGLOBAL f_getword(int argc, ExprValue* args) {
  const int32_t n = arg_int(argc, args, 0);
  const std::string s = arg_text(argc, args, 1);
  const std::vector<Span> w = words(s);
  if (n < 1 || n > static_cast<int32_t>(w.size())) return nullptr;
  const Span& x = w[static_cast<size_t>(n - 1)];
  return result(s.substr(x.start, x.end - x.start));
}

int32_t f_numcount(int argc, ExprValue* args) {
  return static_cast<int32_t>(numbers(arg_text(argc, args, 0)).size());
}

ExprValue* f_getnumber(ExprValue* cell, int argc, ExprValue* args) {
  const int32_t n = arg_int(argc, args, 0);
  const std::vector<std::string> found = numbers(arg_text(argc, args, 1));
  // The cell holds 0 before the number is checked, so asking for a number the text does not have
  // answers 0.
  ev_set_integer(0, cell);
  if (n < 1 || n > static_cast<int32_t>(found.size())) return cell;
  ev_set_string(cell, found[static_cast<size_t>(n - 1)].c_str());
  ev_convert_value(cell, VK_NUMBER);
  return cell;
}

// The character a key name types: a character key gives itself and the
// keys that type a control character give it (Esc included); other keys, such
// as the function and arrow keys, type none (their codes' low bytes would be
// unrelated letters).
constexpr int kKeyNameLimit = 99;  // characters of the text looked up
int typed_character(const std::string& name) {
  const KeyCode code = key_name_to_code(name.c_str());
  // Esc is the one virtual key let through, because its code is also the control character it
  // types.
  if (code & KEY_VIRTUAL) return (code & 0xFFFF) == 0x1B ? 0x1B : 0;
  const KeyCode c = code & 0xFFFF;
  return c < 256 ? static_cast<int>(c) : 0;
}

win::HGLOBAL f_char(int argc, ExprValue* args) {
  const std::string s = arg_text(argc, args, 0);
  if (s.empty() || !str_is_single_byte(s.c_str())) return nullptr;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  int code = 0;
  if (c >= '0' && c <= '9') {
    // A leading digit means a character code, not the key of that name: "65" gives "A". Only the
    // low byte counts, so "321" gives "A" too, and "0" or "256" gives no text.
    code = str_to_int(s.c_str()) & 0xFF;
  } else if (c < 32) {
    code = c;
  } else {
    code = typed_character(s.substr(0, static_cast<size_t>(str_prefix_bytes(s.c_str(), kKeyNameLimit + 1))));
  }
  if (code == 0) return nullptr;
  const char out[2] = {static_cast<char>(code), '\0'};
  return result(out);
}

int32_t f_code(int argc, ExprValue* args) {
  const std::string s = arg_text(argc, args, 0);
  if (s.empty() || !str_is_single_byte(s.c_str())) return 0;
  return static_cast<unsigned char>(s[0]);
}

win::HGLOBAL f_capitalize(int argc, ExprValue* args) {
  std::string s = arg_text(argc, args, 0);
  const bool first_only = argc == 2 && arg_int(argc, args, 1) == 1;
  // The spans are computed once, before the first change. They stay right because one byte is
  // replaced by one byte, and a word that opens with a two-byte character is left alone.
  for (const Span& w : words(s)) {
    if (str_is_single_byte(s.c_str() + w.start)) {
      char c[2] = {s[w.start], '\0'};
      str_upper(c);
      s[w.start] = c[0];
    }
    if (first_only) break;
  }
  return result(s);
}

win::HGLOBAL f_getline(int argc, ExprValue* args) {
  const std::string s = arg_text(argc, args, 0);
  const char delim = delimiter(argc, args, 3);
  int n = 0, m = 0;
  line_range(argc, args, &n, &m);
  if (n == 0 && m == 0) return nullptr;
  int missing = 0;
  const size_t from = line_start(s, n, delim, &missing);
  if (missing > 0) return nullptr;
  int after = 0;
  size_t to = line_start(s, m + 1, delim, &after);
  if (after == 0 && to > from) --to;  // without the delimiter that ends the run
  if (to <= from) return nullptr;
  return result(s.substr(from, to - from));
}

win::HGLOBAL f_deleteline(int argc, ExprValue* args) {
  int n = 0, m = 0;
  line_range(argc, args, &n, &m);
  return result(delete_lines(arg_text(argc, args, 0), n, m, delimiter(argc, args, 3)));
}

win::HGLOBAL f_insertline(int argc, ExprValue* args) {
  return result(insert_line(arg_text(argc, args, 0), arg_int(argc, args, 1), arg_text(argc, args, 2),
                            delimiter(argc, args, 3)));
}

win::HGLOBAL f_replaceline(int argc, ExprValue* args) {
  const int n = arg_int(argc, args, 1);
  const char delim = delimiter(argc, args, 3);
  // The old line is removed first, so the new one goes in after line n - 1: "a\rb\rc" with n = 2
  // becomes "a\rc" and then "a\rx\rc". With n = 0 the whole text is removed and the new line
  // stands alone.
  const std::string deleted = delete_lines(arg_text(argc, args, 0), n, n, delim);
  return result(insert_line(deleted, n - 1, arg_text(argc, args, 2), delim));
}

win::HGLOBAL f_replacestring(int argc, ExprValue* args) {
  const std::string s = arg_text(argc, args, 0), with = arg_text(argc, args, 3);
  const int32_t start = arg_int(argc, args, 1);
  int32_t length = arg_int(argc, args, 2);
  if (length < 0) length = 0;
  const std::vector<size_t> at = characters(s);
  const int count = static_cast<int>(at.size()) - 1;
  if (start < 1 || start > count) return result(s + with);
  // Computed in 64 bits because start plus a large length can exceed an int. For "abcd" from 2 for
  // 2 characters, end is 4 and to is 3, so "X" gives "aXd". A length of 0 inserts before start,
  // and a start outside the text appends.
  const int64_t end = static_cast<int64_t>(start) + length;  // the character after the run
  const size_t from = at[static_cast<size_t>(start - 1)];
  const size_t to = end - 1 > count ? s.size() : at[static_cast<size_t>(end - 1)];
  return result(s.substr(0, from) + with + s.substr(to));
}

int32_t f_linecount(int argc, ExprValue* args) {
  const std::string s = arg_text(argc, args, 0);
  if (s.empty()) return 0;
  const char delim = delimiter(argc, args, 1);
  int32_t n = 1;
  for (char c : s) n += c == delim;
  // Delimiters at the end do not open further lines: "a\rb\r\r" counts 4 and drops to 2. The loop
  // leaves the first byte alone, so a text that is one delimiter needs the next line to count as
  // 1.
  for (size_t i = s.size(); i > 1 && s[i - 1] == delim; --i) --n;
  if (s.size() == 1 && s[0] == delim) n = 1;
  return n;
}

win::HGLOBAL f_mapchars(int argc, ExprValue* args) {
  std::string s = arg_text(argc, args, 0);
  const int32_t from = arg_int(argc, args, 1);
  const int32_t to = argc >= 3 ? arg_int(argc, args, 2) : 1;
  // Without a loaded map, or when either number is 0 or both are the same, the text comes back
  // unchanged.
  if (g_charmap && from && to && from != to) cmap_map_text(g_charmap, s.data(), from, to);
  return result(s);
}

int32_t f_symbol(int argc, ExprValue* args) {
  if (argc != 1) return 0;
  if (args[0].kind == VK_STRING) {
    const std::string s = text_of(&args[0]);
    // A leading "#" is left out, so "#name" and "name" give the same symbol.
    return static_cast<int32_t>(symdict_intern(s.c_str()[0] == '#' ? s.c_str() + 1 : s.c_str(), 1));
  }
  ExprValue v;
  ev_copy_value(&v, &args[0]);
  ev_convert_value(&v, VK_SYMBOL);
  const int32_t n = ev_integer(&v);
  char name[256];
  name[0] = '\0';
  symdict_name(static_cast<uint32_t>(n), name, sizeof name);
  // The name buffer was emptied before the lookup, so a number for which no name is written
  // answers 0 instead of passing as a symbol.
  return n > 0 && name[0] ? n : 0;
}

win::HGLOBAL f_string(int argc, ExprValue* args) {
  if (argc != 1) return nullptr;
  ExprValue v;
  // The conversion changes a value in place, so it is done on a copy. The text is taken out of
  // that copy before it is freed.
  ev_copy_value(&v, &args[0]);
  ev_convert_value(&v, VK_STRING);
  const std::string s = text_of(&v);
  ev_free_value(&v);
  return result(s);
}

}  // namespace

// Pairs function numbers with handlers, and the rows are not in numeric order. Only f_substr
// carries SF_EXACT_TEXT, because it is the one that returns blocks from result_bytes().
const SfBody kSfstrBodies[] = {
    {31012, sf_entry(f_substr), SF_EXACT_TEXT},
    {31019, sf_entry(f_upper)},
    {31020, sf_entry(f_lower)},
    {31021, sf_entry(f_charcount)},
    {31022, sf_entry(f_strip)},
    {31023, sf_entry(f_reduce)},
    {31024, sf_entry(f_repeat)},
    {31025, sf_entry(f_find)},
    {31026, sf_entry(f_rfind)},
    {31027, sf_entry(f_replace)},
    {31028, sf_entry(f_replace_word)},
    {31029, sf_entry(f_wordcount)},
    {31030, sf_entry(f_getword)},
    {31031, sf_entry(f_numcount)},
    {31032, sf_entry(f_getnumber)},
    {31062, sf_entry(f_char)},
    {31171, sf_entry(f_code)},
    {31072, sf_entry(f_capitalize)},
    {31073, sf_entry(f_getline)},
    {31076, sf_entry(f_deleteline)},
    {31077, sf_entry(f_replaceline)},
    {31078, sf_entry(f_insertline)},
    {31118, sf_entry(f_replacestring)},
    {31093, sf_entry(f_linecount)},
    {31196, sf_entry(f_mapchars)},
    {31235, sf_entry(f_symbol)},
    {31236, sf_entry(f_string)},
};
// Worked out from the table, so a new row is counted without a change here.
const int kSfstrBodyCount = static_cast<int>(sizeof kSfstrBodies / sizeof kSfstrBodies[0]);
