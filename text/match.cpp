// Text matching: character tests, the wildcard matcher, word splitting and
// the matching of typed answers word by word.
#include "text/match.h"

#include <cstring>
#include <string>

#include "frame/str.h"
#include "text/edbreak.h"

namespace {

constexpr int kMaxStripped = 409;
constexpr int kAllWidths = STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS | STR_WIDTH_KATAKANA;

// Bytes of the character at p, never past end (at least 1 before end).
int clen(const char* p, const char* end) {
  if (p >= end) return 0;
  if (!str_double_byte()) return 1;
  int n = static_cast<int>(str_next_char(p) - p);
  // A step of at least one byte keeps the loops built on clen moving, even at a NUL inside the
  // given length.
  if (n < 1) n = 1;
  // A double-byte character cut off by end counts as one byte, so no caller steps beyond the text.
  if (p + n > end) n = 1;
  return n;
}

bool ascii_punct(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// One character as a NUL-terminated text.
void one_char(const char* p, int n, char out[3]) {
  out[0] = p[0];
  out[1] = n > 1 ? p[1] : 0;
  out[2] = 0;
}

// The characters are copied out as short texts so that the string comparison sees exactly one
// character, with both bytes of a double-byte one.
bool chars_equal(const char* a, int na, const char* b, int nb, int ignore_case) {
  char x[3], y[3];
  one_char(a, na, x);
  one_char(b, nb, y);
  return (ignore_case ? str_compare_nocase(x, y) : str_compare(x, y)) == 0;
}

// Folds the letters a to z alone, unlike chars_equal, which leaves case to the string library.
bool fold_equal(unsigned char a, unsigned char b, int ignore_case) {
  if (a == b) return true;
  if (!ignore_case) return false;
  auto up = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; };
  return up(a) == up(b);
}

bool special(char c) {
  return c == '*' || c == '?' || c == '\\';
}

// Packs 6 bits of group above 10 bits of index: group 2, index 5 gives 2053. Index 1024 would wrap
// to 0. Groups from 32 up turn negative as int16_t, which is why mt_count_used goes back to
// uint16_t before shifting.
int key_of(int group, int index) {
  return ((group & 63) << 10) | (index & 0x3FF);
}

}  // namespace

// ---- Character tests ----

int mt_is_space(const char* c) {
  if (!c) return 0;
  unsigned char b = static_cast<unsigned char>(*c);
  if (b == ' ' || b == '\t' || b == '\r' || b == '\n') return 1;
  // A wide space counts as a space when its half-width form is one.
  if (str_double_byte() && b && str_is_single_byte(c) == 0) return str_char_half_width(c, kAllWidths) == ' ';
  return 0;
}

int mt_is_punct(const char* c) {
  if (!c || !*c) return 0;
  if (str_double_byte()) {
    uint16_t code = str_char_half_width(c, kAllWidths);
    return code < 256 && ascii_punct(static_cast<unsigned char>(code));
  }
  return ascii_punct(static_cast<unsigned char>(*c));
}

// The end of the text is a boundary, and so is any double-byte character, whatever it is.
int mt_is_boundary(const char* c) {
  if (!c || !*c) return 1;
  if (str_double_byte() && !str_is_single_byte(c)) return 1;
  return mt_is_space(c) || mt_is_punct(c);
}

int mt_is_basic_char(const char* c) {
  if (!str_double_byte()) return 1;
  if (c && static_cast<unsigned char>(*c) < 128) return 1;
  if (!c || !str_japanese_mode()) return 0;
  int k = str_char_class(c);
  return k == 129 || k == 131 || k == 135 || k == 193;
}

int mt_all_punct(const char* text, int length) {
  const char* end = text + length;
  for (const char* p = text; p < end; p += clen(p, end))
    if (!mt_is_punct(p)) return 0;
  return 1;
}

// ---- Wildcards ----

const char* mt_match_at(const char* pos, const char* end, const char* pattern, int ignore_case,
                        int skip_punct, int longest) {
  // Returns where the match ends, which may be before end: "cat" against "cats" gives the position
  // of the "s". A caller wanting the whole text matched must compare the result with end.
  while (pos < end && *pattern) {
    if (*pattern == '*') return mt_match_star(pos, end, pattern, ignore_case, skip_punct, longest);
    if (*pattern == '?') {
      pos += clen(pos, end);
      pattern = str_next_char(pattern);
      continue;
    }
    const char* lit = pattern;
    if (*pattern == '\\') {
      if (!pattern[1]) return nullptr;
      // The escaped character is compared as a plain literal, so "\*" stands for a star in the
      // text.
      lit = pattern + 1;
    }
    int nl = static_cast<int>(str_next_char(lit) - lit);
    int nt = clen(pos, end);
    if (chars_equal(pos, nt, lit, nl, ignore_case)) {
      pos += nt;
      pattern = lit + nl;
    } else if (skip_punct && mt_is_punct(pos)) {
      // Punctuation in the text is passed over after the literal has failed to match it, so
      // punctuation written in the pattern can still match. The pattern stays put: "dont" fits
      // "don't".
      pos += nt;
    } else {
      return nullptr;
    }
  }
  // Pattern left over once the text has run out fails, except for a final star, which may stand
  // for nothing.
  if (!*pattern || (pattern[0] == '*' && !pattern[1])) return pos < end ? pos : end;
  return nullptr;
}

const char* mt_match_star(const char* pos, const char* end, const char* pattern, int ignore_case,
                          int skip_punct, int longest) {
  while (*pattern == '*') ++pattern;
  if (!*pattern) return end;
  const char* best = nullptr;
  // Tries the rest of the pattern at each possible start. For "*b" on "abcb", the first success
  // ends after the first b; with longest set the search goes on and reaches the end of the text.
  // mt_match_word relies on that, since it needs the whole word covered.
  while (pos < end) {
    const char* r = mt_match_at(pos, end, pattern, ignore_case, skip_punct, longest);
    if (r) {
      if (!longest || r >= end) return r;
      if (!best || r > best) best = r;
    }
    pos += clen(pos, end);
    // When the rest begins with a plain single-byte character, the search can jump to its next
    // occurrence. A wildcard, an escape or a double-byte character has to be tried position by
    // position.
    if (!special(*pattern) && str_is_single_byte(pattern)) {
      pos = mt_find_char(pos, end, static_cast<unsigned char>(*pattern), ignore_case);
      if (!pos) break;
    }
  }
  return best;
}

// Steps by whole characters and skips double-byte ones, so a trailing byte equal to c is not taken
// for it.
const char* mt_find_char(const char* pos, const char* end, int c, int ignore_case) {
  for (; pos && pos < end; pos += clen(pos, end))
    if (clen(pos, end) == 1 &&
        fold_equal(static_cast<unsigned char>(*pos), static_cast<unsigned char>(c), ignore_case))
      return pos;
  return nullptr;
}

// Skips each backslash together with the character after it. Looking for "|" in "a\|b|c" finds the
// one at offset 4, not the one at 2.
const char* mt_find_unescaped(const char* text, int c) {
  for (const char* p = text; p && *p;) {
    if (*p == '\\') {
      if (!p[1]) return nullptr;
      p = str_next_char(p + 1);
      continue;
    }
    if (str_is_single_byte(p) && static_cast<unsigned char>(*p) == static_cast<unsigned char>(c)) return p;
    p = str_next_char(p);
  }
  return nullptr;
}

// Closes the gaps in place; the write position can't overtake the read position, so no second
// buffer is needed.
void mt_remove_char(char* text, int c) {
  if (!text) return;
  char* out = text;
  for (char* p = text; *p;) {
    char* next = str_next_char(p);
    if (!(next - p == 1 && static_cast<unsigned char>(*p) == static_cast<unsigned char>(c)))
      while (p < next) *out++ = *p++;
    p = next;
  }
  *out = 0;
}

void mt_strip_escapes(char* text) {
  if (!text) return;
  char* out = text;
  int kept = 0;
  // Stops at an unescaped "--", so "a\*b--c" becomes "a*b". The limit counts characters, not
  // bytes.
  for (char* p = text; *p && kept < kMaxStripped;) {
    if (*p == '\\') {
      ++p;
      if (!*p) break;
    } else if (p[0] == '-' && p[1] == '-') {
      break;
    }
    char* next = str_next_char(p);
    while (p < next) *out++ = *p++;
    ++kept;
  }
  *out = 0;
}

// ---- Words ----

const char* mt_next_word(const char* pos, const char* end, int* length) {
  while (pos < end && mt_is_space(pos)) pos += clen(pos, end);
  if (pos >= end) {
    if (length) *length = 0;
    return nullptr;
  }
  const char* stop = pos;
  while (stop < end && !mt_is_space(stop)) stop += clen(stop, end);
  if (str_double_byte()) {
    // Double-byte text may run on without spaces, so the stretch up to the next space is cut at
    // the first break inside it. A result of 0 or less leaves it whole.
    int brk = edc_next_break(pos, 0, static_cast<int>(stop - pos), EDC_BREAK_DOUBLE_BYTE);
    if (brk > 0) stop = pos + brk;
  }
  if (length) *length = static_cast<int>(stop - pos);
  return pos;
}

int mt_count_words(const char* text) {
  if (!text) return 0;
  const char* end = text + std::strlen(text);
  int n = 0, len = 0;
  for (const char* p = mt_next_word(text, end, &len); p; p = mt_next_word(p + len, end, &len)) ++n;
  return n;
}

// Judges whether the match from ms to me stands as a word of its own. In single-byte mode the end
// alone is checked. In double-byte mode both neighbours count, and one of the same character class
// as the match's adjoining character means the word goes on.
int mt_whole_word_ok(const char* text, const char* ms, const char* me) {
  if (ms == me) return 0;
  if (!str_double_byte()) return mt_is_boundary(me);
  auto edge = [](const char* c) { return !c || !*c || mt_is_space(c) || mt_is_punct(c); };
  auto cls = [](const char* c) { return str_char_class(c) & 63; };
  if (!edge(me)) {
    const char* last = ms;
    // The last character is found by walking from the start, because a byte seen backwards may be
    // either half of a character.
    for (const char* p = ms; p < me; p += clen(p, me)) last = p;
    if (cls(me) == cls(last)) return 0;
  }
  if (ms > text) {
    const char* before = text;
    for (const char* p = text; p < ms; p += clen(p, ms)) before = p;
    if (!edge(before) && cls(before) == cls(ms)) return 0;
  }
  return 1;
}

// ---- Answers ----

int mt_mark_word_used(KeySet used, int group, int index) {
  return used && set16_add(used, static_cast<int16_t>(key_of(group, index)));
}

int mt_word_is_used(KeySet used, int group, int index) {
  return used && set16_contains(used, static_cast<int16_t>(key_of(group, index)));
}

int mt_count_used(KeySet used, int group) {
  int n = 0;
  for (int i = 1; i <= set_entry_count(used); ++i)
    if (((static_cast<uint16_t>(set16_get(used, i)) >> 10) & 63) == (group & 63)) ++n;
  return n;
}

// Returns the number, counted from 1, of the first unused pattern word that fits the whole word,
// or 0. The word is not marked here; that is left to the caller.
int mt_match_word(const char* word, int length, const char* pattern, int group, KeySet used, int ignore_case,
                  int skip_punct) {
  const char* end = word + length;
  const char* pend = pattern + std::strlen(pattern);
  int index = 0, plen = 0;
  for (const char* p = mt_next_word(pattern, pend, &plen); p; p = mt_next_word(p + plen, pend, &plen)) {
    ++index;
    // The copy gives the pattern word its own NUL, at which mt_match_at stops; otherwise it would
    // read on into the next word.
    std::string one(p, static_cast<size_t>(plen));
    const char* r = mt_match_at(word, end, one.c_str(), ignore_case, skip_punct, 1);
    if (length == 0 && one == "*") r = word;
    // With skip_punct the unmatched tail may be punctuation, so "Paris." fits "Paris".
    bool fits = r && (r == end || (skip_punct && mt_all_punct(r, static_cast<int>(end - r))));
    // A used word is passed over and the search goes on, so an answer repeating a word needs it
    // twice in the pattern.
    if (fits && !mt_word_is_used(used, group, index)) return index;
  }
  return 0;
}

// Returns the count of matched words, or -1 at a word that neither fits nor may be ignored.
// Pattern words left unmatched are not reported, and marks made before a negative result stay in
// the set.
int mt_match_words(const char* text, int length, const char* pattern, int group, KeySet used,
                   const MatchOptions* o) {
  const char* end = text + length;
  int last = 0, count = 0, wlen = 0;
  for (const char* w = mt_next_word(text, end, &wlen); w; w = mt_next_word(w + wlen, end, &wlen)) {
    int index = mt_match_word(w, wlen, pattern, group, used, o->ignore_case, o->skip_punct);
    // With order required, "green red" against "red green" matches green as 2; red is then 1, not
    // above 2, and is treated as a surplus word.
    if (index && (index > last || o->any_order)) {
      ++count;
      // A word left unmarked could be counted again: nothing is decided.
      if (!mt_mark_word_used(used, group, index)) return -2;
      last = index;
      continue;
    }
    if (o->surplus_words || (o->skip_punct && mt_all_punct(w, wlen))) continue;
    return -1;
  }
  return count;
}
