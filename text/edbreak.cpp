// Word boundaries and the double-byte line-breaking classes.
#include "text/edbreak.h"

#include <cstring>
#include <string>
#include <vector>

#include "frame/str.h"
#include "text/match.h"

namespace {

// Passed to each width conversion here, so that letters, digits, symbols and katakana are all
// converted.
constexpr int kAllWidths = STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS | STR_WIDTH_KATAKANA;
constexpr int kTextSize = 512;

struct BreakTables {
  // Set even in single-byte mode, where classes stays empty, so that the set-up runs once until
  // edc_reset_break_tables clears it.
  int built = 0;
  std::vector<std::vector<uint8_t>> classes;  // by lead byte (0: single-byte); empty: none
  char wide_blank[3] = {};
  std::string pairs_first, pairs_second;  // full-width codes, two bytes each
  EdcBreakTextSource source = nullptr;
};

BreakTables g;

// Gives 0 at or past end and at least 1 before it, so loops that add it advance. A double-byte
// character whose second byte would lie past end counts as one byte, which keeps pos + clen within
// end.
int clen(const char* text, int pos, int end) {
  if (pos >= end) return 0;
  if (!str_double_byte()) return 1;
  int n = static_cast<int>(str_next_char(text + pos) - (text + pos));
  if (n < 1 || pos + n > end) n = 1;
  return n;
}

// A result of 0 or less counts as a failed load in edc_init_break_tables.
int load_text(int index, char* buffer, int size) {
  if (g.source) return g.source(index, buffer, size);
  return str_load_resource(buffer, size, EDC_BREAK_TEXT_FIRST, index);
}

// The first byte in memory is the low byte of a code: 0x4081 gives lead 0x81 and trail 0x40. Codes
// below 256 go under lead 0, the row that edc_break_class uses for single-byte characters.
void code_bytes(uint16_t code, unsigned char* lead, unsigned char* trail) {
  if (code >= 256) {
    *lead = static_cast<unsigned char>(code & 0xFF);
    *trail = static_cast<unsigned char>(code >> 8);
  } else {
    *lead = 0;
    *trail = static_cast<unsigned char>(code);
  }
}

// Needs the 256 rows of g.classes in place. A row gets its 256 entries at its first code, and
// flags are added to those already there, since one character may belong to several classes.
void add_class_code(uint16_t code, uint8_t flags) {
  unsigned char lead, trail;
  code_bytes(code, &lead, &trail);
  std::vector<uint8_t>& t = g.classes[lead];
  if (t.empty()) t.assign(256, 0);
  t[trail] |= flags;
}

// The class goes to the character as written and, for pairs, to its other
// width too, so that either form is found.
void add_class(const char* c, uint8_t flags, bool both_widths) {
  add_class_code(str_char_code(c), flags);
  if (both_widths) {
    add_class_code(str_char_full_width(c, kAllWidths), flags);
    add_class_code(str_char_half_width(c, kAllWidths), flags);
  }
}

// Low byte first, the order in which listed_pair puts the codes together again.
void append_code(std::string* s, uint16_t code) {
  s->push_back(static_cast<char>(code & 0xFF));
  s->push_back(static_cast<char>(code >> 8));
}

uint16_t wide_code(const char* text, int pos) {
  return str_char_full_width(text + pos, kAllWidths);
}

// The pair flags tell only that each character occurs in some pair. With the pairs AB and CD, A
// before D carries both flags but is not listed, so the two codes must match at the same index.
// Both are compared in full width, as they were stored.
bool listed_pair(const char* text, int a, int b) {
  uint16_t wa = wide_code(text, a), wb = wide_code(text, b);
  for (size_t i = 0; i + 1 < g.pairs_first.size(); i += 2) {
    auto fa = static_cast<uint16_t>(static_cast<unsigned char>(g.pairs_first[i]) |
                                    (static_cast<unsigned char>(g.pairs_first[i + 1]) << 8));
    auto fb = static_cast<uint16_t>(static_cast<unsigned char>(g.pairs_second[i]) |
                                    (static_cast<unsigned char>(g.pairs_second[i + 1]) << 8));
    if (fa == wa && fb == wb) return true;
  }
  return false;
}

// The character kind for flag 0x08.
int kind_of(const char* text, int pos, int flags) {
  // 65 counts as 1 and 193 as 129, so a change between those is no boundary. EDC_BREAK_SYMBOLS
  // also folds 3 into 1 and 131 into 129.
  int k = str_char_class(text + pos);
  switch (k) {
    case 0:
      return 0;
    case 1:
    case 65:
      return 1;
    case 3:
      return (flags & EDC_BREAK_SYMBOLS) ? 1 : 3;
    case 129:
    case 193:
      return 129;
    case 131:
      return (flags & EDC_BREAK_SYMBOLS) ? 129 : 131;
    default:
      return k;
  }
}

}  // namespace

void edc_set_break_text_source(EdcBreakTextSource source) {
  g.source = source;
  // Tables built from the former source are dropped; the next query builds them from the new one.
  edc_reset_break_tables();
}

// The source stays set, so a rebuild reads the same texts again. Must run after a change of code
// page, since built would otherwise keep the old tables in use.
void edc_reset_break_tables() {
  g.built = 0;
  g.classes.clear();
  g.pairs_first.clear();
  g.pairs_second.clear();
  std::memset(g.wide_blank, 0, sizeof g.wide_blank);
}

void edc_init_break_tables() {
  if (g.built) return;
  g.built = 1;
  if (!str_double_byte()) return;
  g.classes.assign(256, {});
  // Two bytes and a NUL; edc_is_blank compares the two bytes.
  str_to_full_width(" ", g.wide_blank, sizeof g.wide_blank, kAllWidths);
  char texts[EDC_BREAK_TEXT_COUNT][kTextSize];
  for (int i = 0; i < EDC_BREAK_TEXT_COUNT; ++i) {
    texts[i][0] = 0;
    // A text that fails to load becomes empty and adds no classes, while the others still count.
    if (load_text(i, texts[i], kTextSize) <= 0) texts[i][0] = 0;
    texts[i][kTextSize - 1] = 0;
  }
  for (int i = 0; i < 4; ++i) {
    uint8_t flag = i < 2 ? EDC_NO_BREAK_BEFORE : EDC_NO_BREAK_AFTER;
    for (const char* p = texts[i]; *p; p = str_next_char(p)) add_class(p, flag, false);
  }
  // Digits are entered in both widths, so that a number is recognised however it was typed.
  for (char d = '0'; d <= '9'; ++d) {
    char one[2] = {d, 0};
    add_class(one, EDC_DIGIT, true);
  }
  const char* a = texts[4];
  const char* b = texts[5];
  bool pairs_ok = true;
  // The two texts are read in step and the shorter one ends the walk. A '0' stands for any digit:
  // if text 4 held "$0" and text 5 "0%", '$' would get EDC_BEFORE_DIGIT and '%' EDC_AFTER_DIGIT.
  while (*a && *b) {
    bool za = *a == '0', zb = *b == '0';
    if (za && zb) {
      // '0' against '0' keeps digits together: each digit gets both flags, so edc_break_allowed
      // refuses a break inside a number.
      for (char d = '0'; d <= '9'; ++d) {
        char one[2] = {d, 0};
        add_class(one, EDC_AFTER_DIGIT | EDC_BEFORE_DIGIT, true);
      }
    } else if (za) {
      add_class(b, EDC_AFTER_DIGIT, false);
    } else if (zb) {
      add_class(a, EDC_BEFORE_DIGIT, false);
    } else {
      add_class(a, EDC_PAIR_FIRST, true);
      add_class(b, EDC_PAIR_SECOND, true);
      // An append that fails can leave the two strings out of step. Both are then emptied after
      // the loop, because listed_pair uses the size of the first to index the second; the other
      // classes stay.
      try {
        append_code(&g.pairs_first, str_char_full_width(a, kAllWidths));
        append_code(&g.pairs_second, str_char_full_width(b, kAllWidths));
      } catch (...) {
        pairs_ok = false;
      }
    }
    a = str_next_char(a);
    b = str_next_char(b);
  }
  if (!pairs_ok) {
    g.pairs_first.clear();
    g.pairs_second.clear();
  }
}

int edc_break_class(const char* text, int pos, int end) {
  edc_init_break_tables();
  // Class 0 forbids nothing. It is the answer in single-byte mode, at or past end and at a NUL.
  if (g.classes.empty() || pos >= end || !text[pos]) return 0;
  unsigned char lead = 0, trail = static_cast<unsigned char>(text[pos]);
  if (clen(text, pos, end) == 2) {
    lead = static_cast<unsigned char>(text[pos]);
    trail = static_cast<unsigned char>(text[pos + 1]);
  }
  const std::vector<uint8_t>& t = g.classes[lead];
  return t.empty() ? 0 : t[trail];
}

int edc_is_blank(const char* text, int pos, int end) {
  if (pos >= end) return 0;
  if (text[pos] == ' ') return 1;
  if (!str_double_byte()) return 0;
  edc_init_break_tables();
  return g.wide_blank[0] && clen(text, pos, end) == 2 && text[pos] == g.wide_blank[0] &&
         text[pos + 1] == g.wide_blank[1];
}

// Here a and b are the starts of neighbouring characters, a first. Each rule can only refuse; what
// no rule refuses may break.
int edc_break_allowed(const char* text, int a, int b, int end, int flags) {
  edc_init_break_tables();
  if (flags & EDC_BREAK_DOUBLE_BYTE) {
    int ca = edc_break_class(text, a, end), cb = edc_break_class(text, b, end);
    if (ca & EDC_NO_BREAK_AFTER) return 0;
    if (cb & EDC_NO_BREAK_BEFORE) return 0;
    if ((ca & EDC_DIGIT) && (cb & EDC_AFTER_DIGIT)) return 0;
    if ((ca & EDC_BEFORE_DIGIT) && (cb & EDC_DIGIT)) return 0;
    if ((ca & EDC_PAIR_FIRST) && (cb & EDC_PAIR_SECOND) && listed_pair(text, a, b)) return 0;
  }
  if (!(flags & EDC_BREAK_KIND_CHANGE)) {
    if (mt_is_basic_char(text + a) && mt_is_basic_char(text + b)) return 0;
  } else {
    int ka = kind_of(text, a, flags);
    // Kind 0 never joins, not even with another 0, so such characters may be parted from each
    // neighbour.
    if (ka != 0 && ka == kind_of(text, b, flags)) return 0;
  }
  return 1;
}

// Passes leading blanks, then goes on to the next blank or allowed break, taking at least one
// character of the word. For " ab cd" from 0, with no break allowed inside "ab", the result is 3;
// with EDC_BREAK_SKIP_BLANKS it is 4 and with EDC_BREAK_AFTER_BLANKS 1.
int edc_next_break(const char* text, int pos, int end, int flags) {
  edc_init_break_tables();
  int start = pos;
  while (pos < end && edc_is_blank(text, pos, end)) pos += clen(text, pos, end);
  if (pos > start && (flags & EDC_BREAK_AFTER_BLANKS)) return pos;
  bool dbcs = str_double_byte() != 0;
  while (pos < end && !edc_is_blank(text, pos, end)) {
    int next = pos + clen(text, pos, end);
    if (dbcs && next < end && !edc_is_blank(text, next, end) &&
        edc_break_allowed(text, pos, next, end, flags)) {
      pos = next;
      break;
    }
    pos = next;
  }
  if (flags & EDC_BREAK_SKIP_BLANKS)
    while (pos < end && edc_is_blank(text, pos, end)) pos += clen(text, pos, end);
  return pos < end ? pos : end;
}

int edc_prev_break(const char* text, int pos, int limit, int flags) {
  edc_init_break_tables();
  if (pos <= limit) return limit;
  // Character starts from the limit up to the position.
  std::vector<int> starts;
  // Walked forwards because a byte alone does not tell whether it is the second half of a
  // character. The limit must therefore be the start of a character.
  for (int p = limit; p < pos; p += clen(text, p, pos)) starts.push_back(p);
  if (starts.empty()) return limit;
  int end = pos;
  int i;  // index into starts of the current character
  if (flags & EDC_BREAK_FROM_HERE) {
    end = pos + clen(text, pos, pos + 2);
    // The position itself, one character back when it is a blank after a blank.
    if (edc_is_blank(text, pos, end) && edc_is_blank(text, starts.back(), end)) {
      i = static_cast<int>(starts.size()) - 1;
    } else {
      starts.push_back(pos);
      i = static_cast<int>(starts.size()) - 1;
    }
  } else {
    // Blanks just before the position are passed over first, so the search begins in the word
    // before them.
    i = static_cast<int>(starts.size()) - 1;
    while (i > 0 && edc_is_blank(text, starts[i], end)) --i;
  }
  bool dbcs = str_double_byte() != 0;
  if (edc_is_blank(text, starts[i], end)) return starts[i];
  // Compares each character with the one before it. A blank gives its own position, an allowed
  // break the start of the character that follows the break.
  for (; i > 0; --i) {
    if (edc_is_blank(text, starts[i - 1], end)) return starts[i - 1];
    if (dbcs && edc_break_allowed(text, starts[i - 1], starts[i], end, flags)) return starts[i];
  }
  return limit;
}
