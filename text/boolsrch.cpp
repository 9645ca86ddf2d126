// Boolean search texts: the scanner, the compiler and both evaluators.
#include "text/boolsrch.h"

#include <cstring>
#include <vector>

#include "frame/str.h"
#include "frame/wbs.h"
#include "text/match.h"

namespace {

constexpr int kWidths = STR_WIDTH_LETTERS | STR_WIDTH_DIGITS | STR_WIDTH_SYMBOLS;
constexpr size_t kMaxText = 0xFFFF;  // offsets and lengths are 16-bit

bool is_delimiter(const char* p) {
  return str_is_single_byte(p) && *p && std::strchr("&|!() ", *p) != nullptr;
}

struct Compiler {
  BsScanner s;
  uint16_t* out = nullptr;
  int capacity = 0;
  int at = 0;
  int token = BS_TOKEN_END;
  uint16_t error = BS_OK;
  bool full = false;

  // One word; the last word of the area stays free for the closing 0.
  int put(uint16_t word) {
    if (at >= capacity - 1) {
      full = true;
      return -1;
    }
    out[at] = word;
    return at++;
  }
  void next() { token = bs_next_token(&s); }

  void expression() {
    operand();
    while (!error && !full && (token == BS_TOKEN_AND || token == BS_TOKEN_OR)) {
      put(token == BS_TOKEN_AND ? BS_AND : BS_OR);
      const int n = put(0);
      next();
      operand();
      if (n >= 0) out[n] = static_cast<uint16_t>(at - n);
    }
  }

  void operand() {
    const bool negated = token == BS_TOKEN_NOT;
    const int begin = at;
    if (negated) {
      put(BS_NOT);
      next();
    }
    if (token == BS_TOKEN_TERM) {
      put(BS_TERM);
      put(s.start);
      put(s.length);
      put(s.quoted);
      next();
    } else if (token == BS_TOKEN_OPEN) {
      next();
      expression();
      if (error || full) {
        if (!error) error = BS_POSSIBLE_ERROR;
        return;
      }
      if (token != BS_TOKEN_CLOSE) {
        error = BS_MISSING_RIGHT_PAREN;
        return;
      }
      next();
    }
    // Anything else writes nothing and is left for the caller: "a &" is "a".
    // A "!" before nothing is nothing too ("a | !" is "a"): a negation of
    // no operand would negate whatever came before it.
    if (negated && at == begin + 1 && !full) {
      at = begin;
      return;
    }
    if (negated) put(BS_NOT_END);
  }
};

struct Position {
  uint16_t start;
  uint16_t length;
};

bool ask(const char* text, const uint16_t* term, BsTermFunction plain, BsTermFunction phrase, void* state,
         int collecting) {
  BsTermFunction f = term[3] ? phrase : plain;
  return f && f(text, term[1], term[2], state, collecting);
}

// The program's words from `p` up to `count` words or its 0 word.
bool evaluate(const char* text, const uint16_t* p, int count, BsTermFunction plain, BsTermFunction phrase,
              void* state) {
  bool result = true;
  for (int i = 0; i < count && p[i] != BS_END;) {
    switch (p[i]) {
      case BS_AND:
      case BS_OR: {
        const bool go_on = p[i] == BS_AND ? result : !result;
        i = go_on ? i + 2 : i + 1 + p[i + 1];
        break;
      }
      case BS_NOT:
        ++i;
        break;
      case BS_NOT_END:
        result = !result;
        ++i;
        break;
      case BS_TERM:
        result = ask(text, p + i, plain, phrase, state, 0);
        i += 4;
        break;
      default:
        return false;  // not a program of this compiler
    }
  }
  return result;
}

struct Collector {
  const char* text;
  BsTermFunction plain, phrase;
  void* state;
  HandleArray* positions;

  void append(const Position& at) const {
    if (positions) wbs_append(positions, &at);
  }

  // `initial` is the result the operand starts from: what the plain pass
  // would carry into it, so that an operand beginning with an operator
  // ("(| b)") means the same to both evaluators.
  bool run(const uint16_t* p, int count, bool collect, bool initial) const {
    bool result = initial, pending = false;
    Position at{};
    struct Saved {
      bool collect, pending;
      Position at;
    };
    std::vector<Saved> negations;
    for (int i = 0; i < count && p[i] != BS_END;) {
      switch (p[i]) {
        case BS_AND:
        case BS_OR: {
          const bool is_and = p[i] == BS_AND;
          const int n = p[i + 1];
          // An operand that compiled to nothing ("a |") leaves the result
          // as it is, as the plain evaluator has it.
          if (n <= 1) {
            i += 1 + n;
            break;
          }
          // The right operand alone, every time: no short cut.
          const bool right = run(p + i + 2, n - 1, collect, result);
          result = is_and ? right && result : right || result;
          i += 1 + n;
          if ((!is_and || result) && collect && pending) {
            append(at);
            pending = false;
          } else if (is_and && !result) {
            // A term that a false "and" held made nothing true.
            pending = false;
          }
          break;
        }
        case BS_NOT:
          negations.push_back({collect, pending, at});
          collect = false;
          ++i;
          break;
        case BS_NOT_END:
          result = !result;
          if (!negations.empty()) {
            // What became pending inside the negated operand is dropped.
            collect = negations.back().collect;
            pending = negations.back().pending;
            at = negations.back().at;
            negations.pop_back();
          }
          ++i;
          break;
        case BS_TERM:
          result = ask(text, p + i, plain, phrase, state, 1);
          if (result) {
            pending = true;
            at = {p[i + 1], p[i + 2]};
          }
          i += 4;
          break;
        default:
          return false;
      }
    }
    if (collect && pending) append(at);
    return result;
  }
};

}  // namespace

void bs_scan_begin(BsScanner* s, const char* text) {
  *s = BsScanner{};
  s->text = text ? text : "";
  s->pos = s->text;
}

int bs_next_token(BsScanner* s) {
  while (*s->pos && mt_is_space(s->pos)) s->pos = str_next_char(s->pos);
  if (!*s->pos) return s->last = BS_TOKEN_END;
  const int previous = s->last;
  const uint16_t c = str_char_half_width(s->pos, kWidths);
  if (c == '!') {
    // "a !b" is "a & !b": the "!" is read again as not.
    if (previous == BS_TOKEN_TERM || previous == BS_TOKEN_CLOSE) return s->last = BS_TOKEN_AND;
    s->pos = str_next_char(s->pos);
    return s->last = BS_TOKEN_NOT;
  }
  const int single = c == '&'   ? BS_TOKEN_AND
                     : c == '|' ? BS_TOKEN_OR
                     : c == '(' ? BS_TOKEN_OPEN
                     : c == ')' ? BS_TOKEN_CLOSE
                                : BS_TOKEN_END;
  if (single != BS_TOKEN_END) {
    s->pos = str_next_char(s->pos);
    return s->last = single;
  }
  // Two terms side by side are joined by and.
  if (previous == BS_TOKEN_TERM) return s->last = BS_TOKEN_AND;
  const char* begin = s->pos;
  const char* p = begin;
  s->quoted = 0;
  while (*p && !is_delimiter(p)) {
    if (*p == '\\' && str_is_single_byte(p)) {
      ++p;
      if (*p) p = str_next_char(p);
      continue;
    }
    if (*p == '"' && str_is_single_byte(p)) {
      // A phrase: everything up to the next double quote that no backslash
      // stands before, delimiters included.
      const char* q = p + 1;
      bool escaped = false;
      while (*q && !(*q == '"' && !escaped && str_is_single_byte(q))) {
        escaped = *q == '\\' && str_is_single_byte(q) && !escaped;
        q = str_next_char(q);
      }
      if (!*q) {
        s->pos = q;
        return s->last = BS_TOKEN_OPEN_PHRASE;
      }
      s->start = static_cast<uint16_t>(p + 1 - s->text);
      s->length = static_cast<uint16_t>(q - (p + 1));
      s->quoted = 1;
      s->pos = q + 1;
      return s->last = BS_TOKEN_TERM;
    }
    p = str_next_char(p);
  }
  s->start = static_cast<uint16_t>(begin - s->text);
  s->length = static_cast<uint16_t>(p - begin);
  s->pos = p;
  return s->last = BS_TOKEN_TERM;
}

uint16_t bs_compile(const char* text, uint16_t* program, int capacity) {
  if (!program || capacity < 1) return BS_SYNTAX_ERROR;
  program[0] = BS_END;
  if (!text) text = "";
  if (std::strlen(text) > kMaxText) return BS_SYNTAX_ERROR;
  Compiler c;
  c.out = program;
  c.capacity = capacity;
  bs_scan_begin(&c.s, text);
  c.next();
  c.expression();
  if (!c.error && !c.full) {
    if (c.token == BS_TOKEN_CLOSE) {
      c.error = BS_MISSING_LEFT_PAREN;
    } else {
      c.next();
      if (c.token != BS_TOKEN_END) c.error = BS_BAD_END;
    }
  }
  // A program that does not fit its area is not run half-made.
  if (c.full) c.error = BS_SYNTAX_ERROR;
  if (c.error) {
    program[0] = BS_END;
    return c.error;
  }
  program[c.at] = BS_END;
  return BS_OK;
}

bool bs_evaluate(const char* text, const uint16_t* program, BsTermFunction term, BsTermFunction phrase,
                 void* state) {
  if (!program || program[0] == BS_END) return false;
  return evaluate(text, program, 0x7FFFFFFF, term, phrase, state);
}

bool bs_evaluate_collect(const char* text, const uint16_t* program, BsTermFunction term,
                         BsTermFunction phrase, void* state, HandleArray* positions) {
  if (!program || program[0] == BS_END) return false;
  const Collector c{text, term, phrase, state, positions};
  return c.run(program, 0x7FFFFFFF, true, true);
}

bool btn_same_id(uint32_t a, uint32_t b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
