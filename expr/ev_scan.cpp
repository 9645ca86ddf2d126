// The scanner: one token at a time from the source text, and whole texts
// into token streams with the statement-structure checks of calculation
// scripts.
#include "expr/ev_scan.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr/ev_scan_internal.h"
#include "expr/ev_sfunc.h"
#include "expr/evexpr.h"
#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "host/pending.h"
#include "host/ucdesc.h"

namespace {

// Turns source text into tokens. scan_one reads one token at a position, passing identifiers to
// scan_identifier and the remaining signs to operator_kind. ev_scan_token makes a single such
// call, while ev_scan_internal loops until TK_END, checks nesting and, on request, where
// statements may start, and lets append_token build the stream. A failure travels up as TK_ERROR
// with its place in a Failure. A thread-local memo of resolved variables is set only while
// ev_scan_internal runs.
bool letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}
// The bytes are read as unsigned, because with a signed char a byte above 127 would compare as
// negative.
bool has_high(const std::string& s) {
  for (unsigned char c : s) {
    if (c > 127) return true;
  }
  return false;
}

// Filled in when a scan returns TK_ERROR; offset and length count bytes of the source text, not of
// the lexeme.
struct Failure {
  int error, offset, length;
};

// A whole text names the same few variables again and again, and finding
// one goes through the piece's name and value records each time. While one
// text is scanned nothing can add, remove or rename a variable, so a name
// found once stands for the rest of the text. Only plain names found are
// kept: a failure is reported where it stands, and a name with "@" depends
// on its title.
struct NameMemo {
  std::unordered_map<std::string, VariableRef> found;
};
// Null outside a whole-text scan, so a lone ev_scan_token call resolves each name afresh.
thread_local NameMemo* t_memo = nullptr;

// Puts the earlier memo back on every way out, early returns and exceptions included, so t_memo
// cannot point at a memo that is gone and a nested scan gets one of its own.
class MemoScope {
 public:
  explicit MemoScope(NameMemo* memo) : previous_(t_memo) { t_memo = memo; }
  ~MemoScope() { t_memo = previous_; }
  MemoScope(const MemoScope&) = delete;
  MemoScope& operator=(const MemoScope&) = delete;

 private:
  NameMemo* previous_;
};

// A text framed by its kind byte cannot hold that byte.
bool frames(const std::string& text, uint8_t kind) {
  // Example: a string holding byte 18 cannot be framed as TK_STRING (18), though it could be as
  // TK_STRING_HIGH (28).
  return text.find(static_cast<char>(kind)) == std::string::npos;
}

// Tries the two-character operators before their one-character beginnings: "<>" gives TK_NOT_EQUAL
// with length 2, "<" followed by a blank gives TK_LESS with length 1. Returns 0 when no operator
// starts here. scan_one takes comments and the separator first, so "--" does not arrive here as
// two minus signs.
uint8_t operator_kind(const char* p, int* length) {
  *length = 1;
  switch (*p) {
    case '&':
      return TK_AND;
    case '(':
      return TK_LPAREN;
    case ')':
      return TK_RPAREN;
    case '*':
      if (p[1] == '*') {
        *length = 2;
        return TK_POWER;
      }
      return TK_TIMES;
    case '+':
      return TK_PLUS;
    case '-':
      return TK_MINUS;
    case '/':
      return TK_DIVIDE;
    case ':':
      if (p[1] == '=') {
        *length = 2;
        return TK_ASSIGN;
      }
      return TK_COLON;
    case '<':
      if (p[1] == '=' || p[1] == '>') {
        *length = 2;
        return p[1] == '=' ? TK_LESS_EQUAL : TK_NOT_EQUAL;
      }
      return TK_LESS;
    case '=':
      return TK_EQUAL;
    case '>':
      if (p[1] == '=') {
        *length = 2;
        return TK_GREATER_EQUAL;
      }
      return TK_GREATER;
    case '[':
      return TK_LBRACKET;
    case ']':
      return TK_RBRACKET;
    case '^':
      return TK_CONCAT;
    case '|':
      return TK_OR;
    case '~':
      return TK_NOT;
    default:
      return 0;
  }
}

// Scans the identifier at p: a keyword, a function or a variable.
uint8_t scan_identifier(IconId context, const char* t, int p, int* end, std::string* lexeme, Failure* f) {
  // Stays 0 in n for a reference that begins with "@" and so has no name in front.
  const int start = p;
  int n = 0;
  if (t[p] != '@') {
    int w = 0;
    while (letter(t[p + w]) || digit(t[p + w]) || t[p + w] == '_') ++w;
    // Keywords are tried on the first word alone, before the longer name is measured, since a name
    // may run over several words. The longest keyword has 6 letters, and word has room for that
    // and the final zero.
    if (w <= 6) {
      char word[8];
      std::memcpy(word, t + p, static_cast<size_t>(w));
      word[w] = '\0';
      if (uint8_t k = ev_keyword(word)) {
        *end = p + w;
        return k;
      }
    }
    // May cover several words with the blanks between them, but no trailing blanks, so an "@"
    // counts as part of the reference only when it touches the name.
    n = ev_name_length(t + p);
  }
  const std::string name(t + p, static_cast<size_t>(n));
  int q = p + n;
  const bool at = t[q] == '@';
  std::string title;
  bool has_title = false;
  int title_start = q, title_length = 0;
  if (at) {
    ++q;
    if (t[q] == '"') {
      has_title = true;
      // The opening quote's place is kept so that an unclosed title is reported there and not at
      // the end of the line.
      const int quote = q++;
      for (;;) {
        const char c = t[q];
        if (c == '\0' || c == '\r') {
          *f = {EXPR_MISSING_QUOTE, quote, 1};
          return TK_ERROR;
        }
        if (c == '"') {
          ++q;
          break;
        }
        // The backslash is dropped and the next character taken as it is, so \n gives the letter n
        // here, unlike in a string literal. Before the end of the text or line the backslash is
        // kept, and the next turn reports the missing quote.
        if (c == '\\' && t[q + 1] && t[q + 1] != '\r') ++q;
        title += t[q++];
        // Leaves an overlong title early; the length check below then reports it.
        if (q - start > SCAN_IDENTIFIER_MAX) break;
      }
      title_start = quote;
      title_length = q - quote;
    } else if (n == 0) {
      *f = {EXPR_BAD_OPERATOR_USE, start, 1};
      return TK_ERROR;
    }
  }
  if (q - start > SCAN_IDENTIFIER_MAX) {
    *f = {EXPR_PART_TOO_LONG, start, SCAN_IDENTIFIER_MAX + 1};
    return TK_ERROR;
  }
  // The name alone has its own limit of 40 bytes, apart from the 409 for the whole reference with
  // its title.
  if (n > SCAN_NAME_MAX) {
    *f = {EXPR_NAME_TOO_LONG, start, n};
    return TK_ERROR;
  }
  *end = q;
  // A name is a function only when "(" follows, with spaces or tabs allowed between. Those blanks
  // are not consumed, since *end is already set, and so become a token of their own.
  if (!at) {
    int r = q;
    while (t[r] == ' ' || t[r] == '\t') ++r;
    if (t[r] == '(') {
      int number = 0;
      int e = sysfunc_resolve(name.c_str(), &number);
      // Loaded functions are asked only when the system functions do not know the name and gave no
      // number. A successful lookup clears the error, and number then holds what that lookup
      // stored.
      if (e == EXPR_UNDEFINED_FUNCTION && !number && ucd_lookup_loaded(context, name.c_str(), &number) == 0)
        e = 0;
      if (e) {
        *f = {e, start, n};
        return TK_ERROR;
      }
      // A function travels as 2 raw bytes, the size tk_data_size gives for TK_FUNCTION.
      const int16_t v = static_cast<int16_t>(number);
      lexeme->assign(reinterpret_cast<const char*>(&v), 2);
      return TK_FUNCTION;
    }
  }
  VariableRef ref{};
  if (!at && t_memo) {
    auto it = t_memo->found.find(name);
    if (it != t_memo->found.end()) {
      // The 6 bytes must agree with tk_data_size(TK_VARIABLE), and ev_scan_internal copies the
      // same 6 back into a VariableRef.
      lexeme->assign(reinterpret_cast<const char*>(&it->second), 6);
      return TK_VARIABLE;
    }
  }
  // Errors about the icon title mark the title, the others mark the name. A length of 0 is raised
  // to 1 so that there is something to mark, as for a reference with no name before "@".
  if (int e = ev_resolve_variable(context, name.c_str(), has_title ? title.c_str() : nullptr, at, &ref)) {
    if (e == EXPR_NO_SUCH_ICON || e == EXPR_SEVERAL_ICONS || e == EXPR_RESERVED_TITLE)
      *f = {e, title_start, title_length ? title_length : 1};
    else
      *f = {e, start, n ? n : 1};
    return TK_ERROR;
  }
  if (!at && t_memo) t_memo->found.emplace(name, ref);
  lexeme->assign(reinterpret_cast<const char*>(&ref), 6);
  return TK_VARIABLE;
}

uint8_t scan_one(IconId context, const char* t, int* position, std::string* lexeme, char dec, char sep,
                 Failure* f) {
  // On TK_ERROR *position is left where it was; the other results move it past the token, except
  // TK_END when no blanks come before it.
  lexeme->clear();
  int p = *position;
  const unsigned char c = static_cast<unsigned char>(t[p]);
  if (c == 0) return TK_END;
  // "\r" and "\r\n" are each one newline token. A lone "\n" is a blank character and does not end
  // a line.
  if (c == '\r') {
    ++p;
    if (t[p] == '\n') ++p;
    *position = p;
    return TK_NEWLINE;
  }
  // Blanks before a line end or the end of the text are taken into that token. "x  \r" thus gives
  // a variable and a newline of length 3, with no blank token between.
  if (blank_char(static_cast<char>(c))) {
    int q = p;
    while (blank_char(t[q])) ++q;
    if (t[q] == '\r') {
      ++q;
      if (t[q] == '\n') ++q;
      *position = q;
      return TK_NEWLINE;
    }
    if (t[q] == '\0') {
      *position = q;
      return TK_END;
    }
    if (q - p > SCAN_TOKEN_MAX) {
      *f = {EXPR_PART_TOO_LONG, p, SCAN_IDENTIFIER_MAX + 1};
      return TK_ERROR;
    }
    lexeme->assign(t + p, static_cast<size_t>(q - p));
    *position = q;
    return TK_BLANK;
  }
  // The continuation sign, with nothing but spaces or tabs after it on the line, swallows the line
  // end and becomes a blank. The statement checks then see no newline, and both source lines count
  // as one towards SCAN_LINE_MAX.
  if (c == SCAN_CONTINUATION) {
    int q = p + 1;
    while (t[q] == ' ' || t[q] == '\t') ++q;
    if (t[q] == '\r') {
      ++q;
      if (t[q] == '\n') ++q;
      lexeme->assign(1, static_cast<char>(SCAN_CONTINUATION));
      *position = q;
      return TK_BLANK;
    }
    *f = {EXPR_UNKNOWN_OPERATOR, p, 1};
    return TK_ERROR;
  }
  // Tested before the operators, or "--" would read as two minus signs. The comment stops before a
  // line end or a continuation sign, which is scanned as the next token.
  if (c == '-' && t[p + 1] == '-') {
    int q = p + 2;
    while (t[q] && t[q] != '\r' && static_cast<unsigned char>(t[q]) != SCAN_CONTINUATION) ++q;
    if (q - p > SCAN_TOKEN_MAX) {
      *f = {EXPR_PART_TOO_LONG, p, SCAN_IDENTIFIER_MAX + 1};
      return TK_ERROR;
    }
    *lexeme = ";";
    // The two dashes are replaced by the single ";", so the lexeme is one byte shorter than its
    // source.
    lexeme->append(t + p + 2, static_cast<size_t>(q - p - 2));
    const uint8_t kind = g_charmap && has_high(*lexeme) ? TK_BLANK_HIGH : TK_BLANK;
    // The ";" at index 0 explains the arithmetic of the offset: a bad byte at lexeme index 2
    // stands at p + 2 + 2 - 1 = p + 3 in the source.
    if (!frames(*lexeme, kind)) {
      *f = {EXPR_UNKNOWN_OPERATOR, p + 2 + static_cast<int>(lexeme->find(static_cast<char>(kind))) - 1, 1};
      return TK_ERROR;
    }
    *position = q;
    return kind;
  }
  if (letter(static_cast<char>(c)) || c == '_' || c == '@') {
    int end = p;
    const uint8_t k = scan_identifier(context, t, p, &end, lexeme, f);
    if (k != TK_ERROR) *position = end;
    return k;
  }
  // A decimal mark begins a number only when a digit follows. A minus sign is left to be a token
  // of its own.
  if (digit(static_cast<char>(c)) || (c == static_cast<unsigned char>(dec) && digit(t[p + 1]))) {
    int q = p, digits = 0;
    const bool began_with_mark = c == static_cast<unsigned char>(dec);
    bool mark = false;
    while (digit(t[q])) {
      lexeme->push_back(t[q++]);
      ++digits;
    }
    if (t[q] == dec) {
      // Whatever the regional mark is, "." is stored, so the stream does not depend on regional
      // settings: with "," as the mark, "1,5" is kept as 1.5.
      lexeme->push_back('.');
      ++q;
      mark = true;
      while (digit(t[q])) {
        lexeme->push_back(t[q++]);
        ++digits;
      }
    }
    if (q - p > SCAN_TOKEN_MAX) {
      *f = {EXPR_PART_TOO_LONG, p, SCAN_IDENTIFIER_MAX + 1};
      return TK_ERROR;
    }
    *position = q;
    // Nine digits at most make an integer, as 999999999 fits in 32 bits and ten digits may not. So
    // 1234567890 is a real, and so is "12." because of its mark.
    return began_with_mark || mark || digits > 9 ? TK_REAL : TK_INTEGER;
  }
  if (c == '"') {
    int q = p + 1;
    for (;;) {
      const char ch = t[q];
      if (ch == '\0' || ch == '\r') {
        *f = {EXPR_MISSING_QUOTE, p, 1};
        return TK_ERROR;
      }
      if (ch == '"') {
        ++q;
        break;
      }
      if (ch == '\\') {
        const char nx = t[q + 1];
        const char* mapped = nullptr;
        switch (nx) {
          case '"':
            mapped = "\"";
            break;
          case '\\':
            mapped = "\\";
            break;
          case 'r':
            mapped = "\r";
            break;
          case 'n':
            mapped = "\n";
            break;
          case 't':
            mapped = "\t";
            break;
          default:
            break;
        }
        // The escape's two source bytes become one byte in the lexeme.
        if (mapped) {
          lexeme->push_back(*mapped);
          q += 2;
          continue;
        }
        if (str_double_byte() && !str_is_single_byte(t + q + 1) && str_char_code(t + q + 1) == 0x6881) {
          lexeme->append(t + q + 1, 2);  // a full-width double quote
          q += 3;
          continue;
        }
        // An escape that is not known keeps its backslash, and the next character is read in the
        // ordinary way, so \q stays as two characters.
        lexeme->push_back('\\');
        ++q;
        continue;
      }
      // Steps by whole characters, since the second byte of a double-byte character could
      // otherwise pass for a quote or a backslash.
      const char* next = str_next_char(t + q);
      lexeme->append(t + q, static_cast<size_t>(next - (t + q)));
      q = static_cast<int>(next - t);
      if (q - p > SCAN_TOKEN_MAX) {
        *f = {EXPR_PART_TOO_LONG, p, SCAN_IDENTIFIER_MAX + 1};
        return TK_ERROR;
      }
    }
    const uint8_t kind = g_charmap && has_high(*lexeme) ? TK_STRING_HIGH : TK_STRING;
    if (!frames(*lexeme, kind)) {
      *f = {EXPR_UNKNOWN_OPERATOR, p, q - p};
      return TK_ERROR;
    }
    *position = q;
    return kind;
  }
  if (c == '#') {
    int q = p + 1;
    // A symbol must begin with a letter or "_"; otherwise n is 0 and only the "#" is marked as the
    // error. The "#" itself is not stored.
    if (letter(t[q]) || t[q] == '_') {
      while (letter(t[q]) || digit(t[q]) || t[q] == '_') ++q;
    }
    const int n = q - p - 1;
    if (n < 1 || n > SCAN_SYMBOL_MAX) {
      *f = {EXPR_INVALID_SYMBOL, p, n + 1};
      return TK_ERROR;
    }
    lexeme->assign(t + p + 1, static_cast<size_t>(n));
    *position = q;
    return TK_SYMBOL;
  }
  // Comes after numbers and before operators: a character that is both decimal mark and separator
  // belongs to a number when digits stand around it, and a separator that is also an operator sign
  // counts as the separator.
  if (c == static_cast<unsigned char>(sep)) {
    *position = p + 1;
    return TK_SEPARATOR;
  }
  int length = 1;
  if (uint8_t k = operator_kind(t + p, &length)) {
    *position = p + length;
    return k;
  }
  // Marks the whole character, so a double-byte one is not cut in half.
  const int char_length = static_cast<int>(str_next_char(t + p) - (t + p));
  *f = {c == '@' ? EXPR_BAD_OPERATOR_USE : EXPR_UNKNOWN_OPERATOR, p, char_length ? char_length : 1};
  return TK_ERROR;
}

bool is_literal(uint8_t k) {
  switch (k) {
    case TK_INTEGER:
    case TK_STRING:
    case TK_REAL:
    case TK_FALSE:
    case TK_TRUE:
    case TK_STRING_HIGH:
    case TK_STRING_MAPPED:
    case TK_SYMBOL:
    case TK_ON:
    case TK_OFF:
      return true;
    default:
      return false;
  }
}

// Relies on the kinds from TK_TIMES (3) to TK_NOT (15) staying consecutive. TK_ASSIGN is 16 and
// must stay outside, since an assignment is what a pending variable waits for.
bool is_operator(uint8_t k) {
  return (k >= TK_TIMES && k <= TK_NOT) || k == TK_CONCAT || k == TK_POWER || k == TK_COLON;
}

// The statement-structure state of one level of parentheses and brackets.
struct Level {
  // Stays 0 on the outermost level, which no closing sign may end.
  uint8_t opener = 0;
  // Set when a variable stood where a statement may start; it must then meet an assignment or
  // "in". The offset, length and reference below belong to that variable and serve the error
  // reports.
  bool assign_pending = false;
  int var_offset = 0, var_length = 0;
  VariableRef var{};
  bool test_statement = false;
};

}  // namespace

bool tk_has_text(uint8_t kind) {
  switch (kind) {
    case TK_INTEGER:
    case TK_STRING:
    case TK_REAL:
    case TK_BLANK:
    case TK_STRING_HIGH:
    case TK_STRING_MAPPED:
    case TK_BLANK_HIGH:
    case TK_BLANK_MAPPED:
    case TK_SYMBOL:
      return true;
    default:
      return false;
  }
}

// Data has a known size, so it may contain its own kind byte, which framed text may not.
int tk_data_size(uint8_t kind) {
  switch (kind) {
    case TK_VARIABLE:
      return 6;
    case TK_FUNCTION:
      return 2;
    case TK_DATUM:
      return 4;
    default:
      return 0;
  }
}

// The lexeme and the three error pointers may be null. Without an error the three values are set
// to 0, and a mark given as 0 takes the regional default.
uint8_t ev_scan_token(IconId context, const char* text, int* position, std::string* lexeme, char decimal_mark,
                      char separator, int* error, int* error_offset, int* error_length) {
  Failure f{0, 0, 0};
  std::string local;
  if (!lexeme) lexeme = &local;
  const char dec = decimal_mark ? decimal_mark : ev_default_decimal_mark();
  const char sep = separator ? separator : ev_default_separator();
  uint8_t k;
  // Turns a failed allocation into an ordinary error token, so that no exception reaches the
  // caller.
  try {
    k = scan_one(context, text, position, lexeme, dec, sep, &f);
  } catch (const std::bad_alloc&) {
    f = {EXPR_OUT_OF_MEMORY, *position, 1};
    k = TK_ERROR;
  }
  if (error) *error = f.error;
  if (error_offset) *error_offset = f.offset;
  if (error_length) *error_length = f.length;
  return k;
}

// Returns 0 or the first error met, with its place in result. Without statements only the tokens,
// the line length and the matching of closing signs and nesting depth are checked.
int ev_scan_internal(IconId context, const char* text, bool statements, char decimal_mark, char separator,
                     ScanResult* result) {
  result->stream.clear();
  result->offsets.clear();
  result->error_offset = result->error_length = 0;
  if (!text) text = "";
  const char dec = decimal_mark ? decimal_mark : ev_default_decimal_mark();
  const char sep = separator ? separator : ev_default_separator();
  auto fail = [result](int error, int offset, int length) {
    result->error_offset = offset;
    result->error_length = length;
    return error;
  };
  // Declared before the scope, so that the pointer is put back before the memo is destroyed.
  NameMemo memo;
  MemoScope scope(&memo);
  try {
    // The outermost level is there from the start and is not popped, which keeps front() and
    // back() valid.
    std::vector<Level> levels(1);
    // True where a new statement may begin. unmet notes a line that began with something unfit to
    // start one, and test_next a statement-level Test whose "(" has yet to come.
    bool may_start = statements;
    bool unmet = false;
    bool test_next = false;
    int line_start = 0;
    int position = 0;
    std::string lexeme;
    for (;;) {
      const int start = position;
      Failure f{0, 0, 0};
      uint8_t k = scan_one(context, text, &position, &lexeme, dec, sep, &f);
      if (k == TK_ERROR) return fail(f.error, f.offset, f.length);
      const int length = position - start;
      if (position - line_start > SCAN_LINE_MAX + 1 && k != TK_NEWLINE)
        return fail(EXPR_TOO_LONG, start, length ? length : 1);
      // Must not be used after the push_back below, which may move the levels.
      Level& level = levels.back();
      if (statements) {
        if (k == TK_NEWLINE || k == TK_END) {
          // A variable alone on a line fails here, and the error marks the variable and not the
          // line end.
          if (levels.front().assign_pending || (levels.size() == 1 && level.assign_pending))
            return fail(EXPR_EXPECTED_ASSIGNMENT, levels.front().var_offset, levels.front().var_length);
          // For "+ 1" the plus sets unmet, and the error is reported only here, at the end of the
          // line.
          if (unmet) return fail(EXPR_EXPECTED_ASSIGNMENT, start, length ? length : 1);
          may_start = true;
          unmet = false;
        } else if (k == TK_BLANK || k == TK_BLANK_HIGH || k == TK_BLANK_MAPPED) {
          // nothing
        } else if (k == TK_THEN || k == TK_ELSE || k == TK_WITH) {
          may_start = true;
        } else if (k == TK_IF || k == TK_ENDKW || k == TK_REPEAT || k == TK_WHILE || k == TK_EXIT ||
                   k == TK_NEXT) {
          // A condition, a count or a closing word follows these, so a variable after them is read
          // and not assigned.
          may_start = false;
        } else if (k == TK_VARIABLE) {
          if (may_start) {
            level.assign_pending = true;
            level.var_offset = start;
            level.var_length = length;
            std::memcpy(&level.var, lexeme.data(), 6);
            may_start = false;
          }
        } else if (k == TK_EQUAL && level.assign_pending) {
          // Only "=" after a pending variable is rewritten. In "if x = 1 then y = 2" the first
          // stays a comparison, because "if" cleared may_start, and the second becomes TK_ASSIGN,
          // because "then" set it again. The changed kind also goes into the stream and through
          // the assignment check below.
          k = TK_ASSIGN;
        } else if (is_literal(k)) {
          if (may_start) return fail(EXPR_EXPECTED_CALL_OR_ASSIGNMENT, start, length);
        } else if (k == TK_FUNCTION || k == TK_TEST) {
          if (may_start) {
            may_start = false;
            if (k == TK_TEST) test_next = true;  // for the "(" that follows
          }
        } else if (k != TK_LPAREN && k != TK_LBRACKET && k != TK_RPAREN && k != TK_RBRACKET &&
                   k != TK_ASSIGN && k != TK_IN) {
          if (may_start) {
            unmet = true;
            may_start = false;
          }
        }
        // "in" counts as an assignment too: in "repeat with x in list" the word "with" makes x
        // pending, and "in" settles it once x proves assignable.
        if (k == TK_ASSIGN || k == TK_IN) {
          if (level.assign_pending) {
            if (!ev_variable_assignable(level.var))
              return fail(EXPR_IMPROPER_ASSIGNMENT, level.var_offset, level.var_length);
            level.assign_pending = false;
          }
        } else if (is_operator(k) || k == TK_SEPARATOR) {
          // "x + 1" as a statement fails at the plus sign, since x still waits for its assignment.
          if (level.assign_pending) return fail(EXPR_EXPECTED_ASSIGNMENT, start, length);
          // In "Test(a = 1, b := 2)" the first part is a condition, so a is not pending; after the
          // separator b may start a statement.
          if (k == TK_SEPARATOR && level.test_statement) may_start = true;
        }
        if ((k == TK_LPAREN || k == TK_LBRACKET) && may_start) {
          unmet = true;
          may_start = false;
        }
      }
      if (k == TK_LPAREN || k == TK_LBRACKET) {
        // The size counts the outermost level too: the 15th opening sign comes at size 15 and
        // passes, the 16th at size 16 and fails.
        if (static_cast<int>(levels.size()) > SCAN_NESTING_MAX) return fail(EXPR_TOO_COMPLEX, start, length);
        Level next;
        next.opener = k;
        // A Test() that stands as a statement lets statements start after
        // each of its separators.
        next.test_statement = k == TK_LPAREN && test_next;
        levels.push_back(next);
      } else if (k == TK_RPAREN || k == TK_RBRACKET) {
        const uint8_t want = k == TK_RPAREN ? TK_LPAREN : TK_LBRACKET;
        // Catches a closing sign with nothing open as well as a mismatched pair such as "(]".
        if (levels.size() == 1 || levels.back().opener != want)
          return fail(EXPR_MISSING_LEFT_PAREN, start, length);
        if (statements && levels.back().assign_pending)
          return fail(EXPR_EXPECTED_ASSIGNMENT, levels.back().var_offset, levels.back().var_length);
        levels.pop_back();
      }
      // Only blanks may stand between Test and its "(" without ending the wait.
      if (k != TK_TEST && k != TK_LPAREN && k != TK_BLANK && k != TK_BLANK_HIGH && k != TK_BLANK_MAPPED)
        test_next = false;
      if (k == TK_LPAREN) test_next = false;
      if (k == TK_NEWLINE) line_start = position;
      result->offsets.push_back(start);
      result->lengths.push_back(length);
      // TK_END is appended as well before the loop ends, which gives the stream its closing 0.
      append_token(&result->stream, k, lexeme);
      if (k == TK_END) break;
    }
  } catch (const std::bad_alloc&) {
    return fail(EXPR_OUT_OF_MEMORY, 0, static_cast<int>(std::strlen(text)));
  }
  return 0;
}

// The caller owns the block returned in *stream. With a null stream the text is still checked and
// measured, and the block is freed at once.
int ev_scan_text(IconId context, const char* text, int statements, char decimal_mark, char separator,
                 win::HGLOBAL* stream, int* error_offset, int* error_length, uint32_t* stream_length) {
  if (stream) *stream = nullptr;
  if (stream_length) *stream_length = 0;
  ScanResult r;
  const int e = ev_scan_internal(context, text, statements != 0, decimal_mark, separator, &r);
  if (error_offset) *error_offset = r.error_offset;
  if (error_length) *error_length = r.error_length;
  if (e) return e;
  // Copied by size and not as a C string, since the data of variables and functions may contain
  // zero bytes.
  win::HGLOBAL h = mem_new_copy(r.stream.data(), static_cast<uint32_t>(r.stream.size()));
  if (!h) {
    if (error_offset) *error_offset = 0;
    if (error_length) *error_length = static_cast<int>(std::strlen(text ? text : ""));
    return EXPR_OUT_OF_MEMORY;
  }
  if (stream) {
    *stream = h;
  } else {
    mem_free(h);
  }
  if (stream_length) *stream_length = static_cast<uint32_t>(r.stream.size());
  return 0;
}

// Example: the integer 12 becomes the bytes 17, '1', '2', 17, while "(" is the single byte 1.
void append_token(std::string* stream, uint8_t kind, const std::string& lexeme) {
  stream->push_back(static_cast<char>(kind));
  if (tk_has_text(kind) || tk_data_size(kind)) {
    stream->append(lexeme);
    stream->push_back(static_cast<char>(kind));
  }
}
