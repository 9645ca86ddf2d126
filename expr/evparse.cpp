// The parser: token streams into compiled code blocks, by recursive descent
// over the grammar of expressions and calculation scripts.
#include "expr/evparse.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "expr/ev_scan.h"
#include "expr/ev_scan_internal.h"
#include "expr/ev_sfunc.h"
#include "expr/evexpr.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "host/pending.h"
#include "host/ucdesc.h"

namespace {

// Nonzero allows calculation-only variables and functions. A parser reads it once, when it is
// constructed.
int g_calc_context = 0;

// The payload is held without its enclosing kind bytes. The source index also counts blanks, which
// are not kept as tokens, so it still matches the scan's offset and length tables.
struct Tok {
  uint8_t kind;
  std::string data;
  int source;  // index into the scan's offsets
};

// Thrown by fail() to leave the recursion at once. Some callers catch it on the way to replace a
// general error by a more exact one; run() turns it into a return value.
struct Stop {
  int error;
};

// Works in one pass for a stack machine: operands are emitted before their operator, and forward
// jumps are emitted with a dummy operand and patched once their target is known. The methods from
// assignment_expression down to primary form a ladder, lowest precedence first. An object parses
// once, since nothing resets its state.
class Parser {
 public:
  Parser(IconId context, const ScanResult& scan, bool statements)
      : context_(context), statements_(statements), calc_(g_calc_context != 0) {
    split(scan.stream);
  }

  int run() {
    try {
      if (statements_) {
        skip_newlines();
        statement_list();
        skip_newlines();
        if (kind() != TK_END) fail(EXPR_SYNTAX);
      } else {
        // An empty expression is accepted and compiles to OP_END alone.
        if (kind() != TK_END && kind() != TK_NEWLINE) assignment_expression();
        skip_newlines();
        if (kind() != TK_END) fail(EXPR_SYNTAX);
      }
      emit(OP_END, 0);
      return 0;
    } catch (const Stop& s) {
      return s.error;
    } catch (const std::bad_alloc&) {
      return EXPR_OUT_OF_MEMORY;
    }
  }

  int stopped_source() const {
    // split() ends the list with TK_END, so there is a last token to fall back on.
    const size_t i = pos_ < toks_.size() ? pos_ : toks_.size() - 1;
    return toks_[i].source;
  }
  size_t stopped() const { return pos_; }
  const std::vector<CodeInstruction>& code() const { return code_; }
  const std::string& data() const { return data_; }

 private:
  // ---- Tokens ----
  void split(const std::string& stream) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(stream.data());
    const uint32_t size = static_cast<uint32_t>(stream.size());
    uint32_t at = 0;
    int index = 0;
    for (;;) {
      uint8_t k = 0;
      const uint8_t* data = nullptr;
      uint32_t length = 0;
      const bool more = ev_next_token(s, size, &at, &k, &data, &length);
      // The end mark and a malformed token both finish the list with a TK_END.
      if (!more) {
        toks_.push_back(Tok{TK_END, {}, index});
        break;
      }
      if (k != TK_BLANK && k != TK_BLANK_HIGH && k != TK_BLANK_MAPPED) {
        // A run of new lines counts as one.
        if (!(k == TK_NEWLINE && !toks_.empty() && toks_.back().kind == TK_NEWLINE))
          toks_.push_back(Tok{k, std::string(reinterpret_cast<const char*>(data), length), index});
      }
      // Counts dropped tokens too: for a, blank, b the token b gets source index 2 although it is
      // second in the list.
      ++index;
    }
  }

  // Reading past the list gives TK_END, so lookahead needs no bounds test.
  uint8_t kind(size_t ahead = 0) const {
    const size_t i = pos_ + ahead;
    return i < toks_.size() ? toks_[i].kind : static_cast<uint8_t>(TK_END);
  }
  const Tok& tok() const { return toks_[pos_ < toks_.size() ? pos_ : toks_.size() - 1]; }
  void advance() {
    // Stays on the final TK_END instead of stepping off it.
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  [[noreturn]] void fail(int error) { throw Stop{error}; }
  void expect(uint8_t k, int error) {
    if (kind() != k) fail(error);
    advance();
  }
  void skip_newlines() {
    while (kind() == TK_NEWLINE) advance();
  }

  // ---- Output ----
  int emit(int16_t op, int16_t operand) {
    code_.push_back(CodeInstruction{op, operand});
    return static_cast<int>(code_.size()) - 1;
  }
  // Appends to the data area and returns the offset from the start of the finished block, which is
  // why the header size is added now. Bytes once placed never move, so offsets already in
  // instructions stay right. Readers convert the 16-bit result back to unsigned.
  int16_t datum(const void* bytes, size_t n) {
    const size_t at = CODE_HEADER_SIZE + data_.size();
    if (at + n >= CODE_SIZE_LIMIT) fail(EXPR_TOO_LONG);
    data_.append(static_cast<const char*>(bytes), n);
    return static_cast<int16_t>(at);
  }
  int16_t datum_text(const std::string& s) {
    std::string z = s;
    z.push_back('\0');
    return datum(z.data(), z.size());
  }
  int here() const { return static_cast<int>(code_.size()); }
  // Jump targets are instruction indexes; here() is the index that the next emitted instruction
  // will get.
  void patch(int at, int target) { code_[static_cast<size_t>(at)].operand = static_cast<int16_t>(target); }

  struct Mark {
    size_t pos;
    size_t code;
  };
  Mark mark() const { return Mark{pos_, code_.size()}; }
  void restore(const Mark& m) {
    // Position and instructions are enough to undo a failed attempt. Data items added meanwhile
    // stay in the block unused, and later ones simply follow them.
    pos_ = m.pos;
    code_.resize(m.code);
  }

  // ---- Expressions ----
  static bool is_relation(uint8_t k) { return k >= TK_EQUAL && k <= TK_NOT_EQUAL; }

  // Compiles a reference (an assignment target): op 9 or 31, or a
  // subscripted list whose last op 29 is dropped. Answers whether it is
  // subscripted.
  bool reference() {
    int subscripted = 0;
    variable(true, &subscripted);
    return subscripted != 0;
  }

  // One token does not tell an assignment from a value that starts with a variable, so the target
  // is compiled as a reference first, and taken back if no := follows. For x := 5 this gives
  // PUSH_REF x, PUSH_SMALL 5, ASSIGN_REF.
  void assignment_expression() {
    if (kind() == TK_VARIABLE) {
      const Mark m = mark();
      bool ok = false;
      bool subscripted = false;
      try {
        subscripted = reference();
        ok = kind() == TK_ASSIGN;
      } catch (const Stop&) {
        // The error is not lost: after the restore, or_and() parses the same tokens and reports
        // what it finds.
        ok = false;
      }
      if (ok) {
        advance();
        // Recursion makes assignment group to the right: a := b := 3 sets b first, then a.
        assignment_expression();
        emit(subscripted ? OP_STORE_INDEX : OP_ASSIGN_REF, 0);
        return;
      }
      restore(m);
    }
    or_and();
  }

  // And and or share one precedence level and are taken from left to right. For a & b the code is
  // PUSH_VAR a, AND_JUMP 3, PUSH_VAR b: the jump leads past the right operand to index 3. An
  // operator followed by a relation is left to comparison().
  void or_and() {
    comparison();
    while ((kind() == TK_AND || kind() == TK_OR) && !is_relation(kind(1))) {
      const int jump = emit(kind() == TK_AND ? OP_AND_JUMP : OP_OR_JUMP, 0);
      advance();
      operand_after_operator([this] { comparison(); });
      patch(jump, here());
    }
  }

  void comparison() {
    concatenation();
    if (!is_relation(kind())) return;
    uint8_t relation = kind();
    advance();
    operand_after_operator([this] { concatenation(); });
    // The token kind itself serves as the relation's operand, so these kind values are part of the
    // compiled format.
    emit(OP_RELATION, relation);
    // "x > 1 & < 5": further tests against the same left operand.
    while ((kind() == TK_AND || kind() == TK_OR) && is_relation(kind(1))) {
      const int jump = emit(kind() == TK_AND ? OP_AND_JUMP : OP_OR_JUMP, 0);
      advance();
      relation = kind();
      advance();
      operand_after_operator([this] { concatenation(); });
      emit(OP_RELATION, relation);
      // In x > 1 & < 5 the instructions 0 to 2 make the first test, the jump is 3, the second test
      // is 4 and 5, and the jump leads to 6. There DROP_BELOW follows, so the left operand is
      // removed on both paths, and not before the last test.
      patch(jump, here());
    }
    emit(OP_DROP_BELOW, 0);
  }

  void concatenation() {
    sum();
    while (kind() == TK_CONCAT) {
      advance();
      operand_after_operator([this] { sum(); });
      emit(OP_BINARY, TK_CONCAT);
    }
  }

  // The loop groups to the left: 7 - 2 - 1 is compiled as (7 - 2) - 1 and gives 4.
  // concatenation(), term() and power() follow the same pattern.
  void sum() {
    term();
    while (kind() == TK_PLUS || kind() == TK_MINUS) {
      const uint8_t op = kind();
      advance();
      operand_after_operator([this] { term(); });
      emit(OP_BINARY, op);
    }
  }

  void term() {
    power();
    while (kind() == TK_TIMES || kind() == TK_DIVIDE) {
      const uint8_t op = kind();
      advance();
      operand_after_operator([this] { power(); });
      emit(OP_BINARY, op);
    }
  }

  // Powers group to the left as well, so 2 ** 3 ** 2 is 8 ** 2, or 64. Both sides come from
  // unary(), so a sign binds tighter than the power.
  void power() {
    unary();
    while (kind() == TK_POWER) {
      advance();
      operand_after_operator([this] { unary(); });
      emit(OP_BINARY, TK_POWER);
    }
  }

  void unary() {
    if (kind() == TK_PLUS || kind() == TK_MINUS || kind() == TK_NOT) {
      const uint8_t op = kind();
      advance();
      // The operand is a primary, so a second sign directly after the first is reported as a
      // missing operand; it needs parentheses.
      operand_after_operator([this] { primary(); });
      emit(OP_UNARY, op);
      return;
    }
    primary();
  }

  // An operand that is missing after an operator is error 14.
  template <class F>
  void operand_after_operator(F parse) {
    try {
      parse();
    } catch (const Stop& s) {
      // Just the plain "no expression here" is renamed; an error from deeper inside the operand is
      // more exact and passes on. The position does not move, so it is still reported at the same
      // token.
      if (s.error == EXPR_EXPECTED_EXPRESSION) fail(EXPR_OPERAND_MISSING);
      throw;
    }
  }

  void primary() {
    // The reference stays good across advance(), because the token list does not change after
    // construction.
    const Tok& t = tok();
    switch (t.kind) {
      case TK_LPAREN:
        advance();
        assignment_expression();
        expect(TK_RPAREN, EXPR_MISSING_RIGHT_PAREN);
        return;
      case TK_INTEGER: {
        int64_t v = 0;
        for (char c : t.data) {
          // Digits stop being added once the value reaches 2 to the 40th, so a long run of them
          // cannot overflow, and the value is still above the 32-bit limit tested below.
          if (v < (int64_t{1} << 40)) v = v * 10 + (c - '0');
        }
        // Values up to 32767 fit in the operand itself; 40000 needs a 4-byte data item. Larger
        // than 32 bits is clamped, so 3000000000 becomes 2147483647.
        if (v <= 32767) {
          emit(OP_PUSH_SMALL, static_cast<int16_t>(v));
        } else {
          const int32_t x = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
          emit(OP_PUSH_INT, datum(&x, 4));
        }
        advance();
        return;
      }
      case TK_REAL: {
        const double d = ev_text_to_real(t.data.c_str());
        emit(OP_PUSH_REAL, datum(&d, 8));
        advance();
        return;
      }
      case TK_STRING:
      case TK_STRING_HIGH:
      case TK_STRING_MAPPED: {
        // Three token kinds map to three opcodes, so the kind of string survives into the compiled
        // code.
        const int16_t op = t.kind == TK_STRING
                               ? OP_PUSH_STRING
                               : (t.kind == TK_STRING_HIGH ? OP_PUSH_STRING_HIGH : OP_PUSH_STRING_MAPPED);
        emit(op, datum_text(t.data));
        advance();
        return;
      }
      case TK_SYMBOL:
        emit(OP_PUSH_SYMBOL, datum_text(t.data));
        advance();
        return;
      case TK_TRUE:
      case TK_ON:
        emit(OP_PUSH_SMALL, 1);
        advance();
        return;
      case TK_FALSE:
      case TK_OFF:
        emit(OP_PUSH_SMALL, 0);
        advance();
        return;
      case TK_VARIABLE:
        variable(false, nullptr);
        return;
      case TK_FUNCTION:
        call();
        return;
      case TK_TEST:
        test();
        return;
      case TK_LBRACKET:
        list_literal();
        return;
      default:
        fail(EXPR_EXPECTED_EXPRESSION);
    }
  }

  // Compiles a variable with its subscripts, either for its value or, with want_reference, as a
  // target for a later store. Only the reference form reports through subscripted, and the value
  // form passes null.
  void variable(bool want_reference, int* subscripted) {
    VariableRef ref{};
    std::memcpy(&ref, tok().data.data(), 6);
    const int number = static_cast<uint16_t>(ref.number);
    if (!calc_ && number >= SV_FIRST && number <= SV_LAST && sysvar_has_flag(number, SV_CALC_ONLY))
      fail(EXPR_CALC_ONLY_VARIABLE);
    advance();
    if (ref.qualifier == 1) {
      // The icon is computed at run time from the primary that follows.
      try {
        primary();
      } catch (const Stop& s) {
        if (s.error == EXPR_EXPECTED_EXPRESSION) fail(EXPR_OPERAND_MISSING);
        throw;
      }
      // The icon's expression was emitted just before, so its value is already on the stack when
      // this instruction runs.
      emit(want_reference ? OP_ICON_REF : OP_ICON_VAR, datum(&ref, 6));
    } else {
      emit(want_reference ? OP_PUSH_REF : OP_PUSH_VAR, datum(&ref, 6));
    }
    bool indexed = false;
    while (kind() == TK_LBRACKET) {
      advance();
      // An empty pair of brackets adds no index.
      if (kind() == TK_RBRACKET) {
        advance();
        continue;
      }
      for (;;) {
        try {
          assignment_expression();
        } catch (const Stop& s) {
          if (s.error == EXPR_EXPECTED_EXPRESSION || s.error == EXPR_OPERAND_MISSING)
            fail(EXPR_INVALID_SUBSCRIPT);
          throw;
        }
        // One index step for each subscript, so x[1, 2] and x[1][2] give the same code.
        emit(OP_INDEX, 0);
        indexed = true;
        if (kind() != TK_SEPARATOR) break;
        advance();
      }
      expect(TK_RBRACKET, EXPR_INVALID_SUBSCRIPT);
    }
    if (want_reference && indexed && !code_.empty() && code_.back().op == OP_INDEX) {
      // A store needs the container and the last subscript, not the element's value, so the final
      // index step is taken off again. For x[3] := 7 that leaves PUSH_REF x, PUSH_SMALL 3,
      // PUSH_SMALL 7, STORE_INDEX.
      code_.pop_back();
      if (subscripted) *subscripted = 1;
    }
  }

  void call() {
    int16_t number = 0;
    std::memcpy(&number, tok().data.data(), 2);
    const int n = static_cast<uint16_t>(number);
    advance();
    int minimum = 0, maximum = 0;
    const bool is_system = n >= SF_FIRST && n <= SF_LAST;
    if (is_system) {
      if (sysfunc_call_class(n) == 1 && !calc_) fail(EXPR_CALC_ONLY_FUNCTION);
      minimum = sysfunc_min_args(n);
      maximum = sysfunc_max_args(n);
    } else if (ucd_function_signature(nd_id_file(context_), n, &minimum, &maximum) != 0) {
      fail(EXPR_RELOAD_FUNCTION);
    }
    expect(TK_LPAREN, EXPR_MISSING_LEFT_PAREN);
    int argc = 0;
    if (kind() != TK_RPAREN) {
      for (;;) {
        const int arg_kind =
            is_system ? sysfunc_arg_kind(n, argc) : ucd_argument_kind(argc, nd_id_file(context_), n);
        // An empty place between separators, or after the last one, counts as an argument and
        // passes 0: f(1,) has two arguments. A directly closed f() has none, as the test before
        // the loop sees to.
        if (kind() == TK_SEPARATOR || (kind() == TK_RPAREN && argc > 0)) {
          emit(OP_PUSH_SMALL, 0);  // an empty argument
        } else if (arg_kind == VK_VARREF && kind() == TK_VARIABLE) {
          variable(true, nullptr);
        } else if (arg_kind == VK_VARREF && argc < minimum) {
          fail(EXPR_ARGUMENT_NOT_VARIABLE);
        } else {
          assignment_expression();
        }
        ++argc;
        if (kind() != TK_SEPARATOR) break;
        advance();
      }
    }
    expect(TK_RPAREN, EXPR_MISSING_RIGHT_PAREN);
    if (argc < minimum) fail(EXPR_NOT_ENOUGH_ARGUMENTS);
    if (argc > maximum) fail(EXPR_TOO_MANY_ARGUMENTS);
    // Count first, then function number. The walkers in expr/evlist.cpp take the number from byte
    // 2 of this item.
    const int16_t descriptor[2] = {static_cast<int16_t>(argc), number};
    emit(OP_CALL, datum(descriptor, 4));
  }

  // Compiled as a branch so that one of the two values is evaluated. Test(c, 5) with a
  // one-instruction condition gives c at 0, JUMP_FALSE 4, PUSH 5, JUMP 5, PUSH 0. The 0 stands for
  // the missing third argument, so both paths leave one value.
  void test() {
    advance();
    expect(TK_LPAREN, EXPR_MISSING_LEFT_PAREN);
    assignment_expression();
    expect(TK_SEPARATOR, EXPR_TEST_ARGUMENTS);
    const int to_false = emit(OP_JUMP_FALSE, 0);
    assignment_expression();
    const int past = emit(OP_JUMP, 0);
    patch(to_false, here());
    if (kind() == TK_SEPARATOR) {
      advance();
      assignment_expression();
    } else {
      emit(OP_PUSH_SMALL, 0);
    }
    patch(past, here());
    expect(TK_RPAREN, EXPR_MISSING_RIGHT_PAREN);
  }

  void list_literal() {
    advance();
    if (kind() == TK_RBRACKET) {
      emit(OP_NEW_LIST, 0);
      advance();
      return;
    }
    if (kind() == TK_COLON && kind(1) == TK_RBRACKET) {
      emit(OP_NEW_PROPLIST, 0);
      advance();
      advance();
      return;
    }
    // Whether this is a plain or a property list shows after the first element, but the list has
    // to be created before it. The instruction is therefore emitted as a plain list and changed
    // below if a colon follows.
    const int head = emit(OP_NEW_LIST, 0);
    auto element = [this] {
      try {
        assignment_expression();
      } catch (const Stop& s) {
        if (s.error == EXPR_EXPECTED_EXPRESSION || s.error == EXPR_OPERAND_MISSING) fail(EXPR_INVALID_LIST);
        throw;
      }
    };
    element();
    const bool property = kind() == TK_COLON;
    if (property) {
      code_[static_cast<size_t>(head)].op = OP_NEW_PROPLIST;
      advance();
      element();
      emit(OP_PROP_APPEND, 0);
    } else {
      emit(OP_LIST_APPEND, 0);
    }
    while (kind() == TK_SEPARATOR) {
      advance();
      element();
      // The first element decides for the whole literal: a property list demands a colon in each
      // further pair, and a colon in a plain list ends in the error below.
      if (property) {
        expect(TK_COLON, EXPR_INVALID_LIST);
        element();
        emit(OP_PROP_APPEND, 0);
      } else {
        emit(OP_LIST_APPEND, 0);
      }
    }
    if (kind() == TK_RBRACKET) {
      advance();
      return;
    }
    // Text that simply stops lacks its bracket; any other token here is a malformed list.
    fail(kind() == TK_END || kind() == TK_NEWLINE || kind() == TK_RPAREN ? EXPR_EXPECTED_BRACKET
                                                                         : EXPR_INVALID_LIST);
  }

  // ---- Statements ----
  static bool ends_block(uint8_t k) { return k == TK_END || k == TK_ENDKW || k == TK_ELSE; }

  // Stops in front of end, else or the end of the text without consuming it, because only the
  // caller knows which of them is allowed. Statements have to be separated by a new line.
  void statement_list() {
    for (;;) {
      skip_newlines();
      if (ends_block(kind())) return;
      statement();
      if (kind() == TK_NEWLINE) continue;
      if (ends_block(kind())) return;
      fail(EXPR_SYNTAX);
    }
  }

  void statement() {
    switch (kind()) {
      case TK_VARIABLE: {
        const size_t before = code_.size();
        assignment_expression();
        // The last instruction tells whether the expression was an assignment: x + 1 ends in a
        // BINARY and is refused.
        const int16_t last = code_.size() > before ? code_.back().op : static_cast<int16_t>(OP_END);
        if (last != OP_ASSIGN_REF && last != OP_STORE_INDEX) fail(EXPR_EXPECTED_ASSIGNMENT);
        // An assignment and a call leave their value on the stack. Dropping it keeps the depth the
        // same between statements, which the loops need because they hold their own cells there.
        emit(OP_POP, 0);
        return;
      }
      case TK_FUNCTION:
      case TK_TEST:
        primary();
        emit(OP_POP, 0);
        return;
      case TK_IF:
        if_statement();
        return;
      case TK_REPEAT:
        repeat_statement();
        return;
      case TK_EXIT:
        advance();
        if (kind() == TK_REPEAT) {
          if (loop_start_ < 0) fail(EXPR_EXIT_OUTSIDE_LOOP);
          advance();
          // The end of the loop is not known yet, so the unpatched exits form a chain through
          // their operands: with exits at 5 and 9, instruction 9 holds 5, instruction 5 holds -1,
          // and exit_chain_ is 9.
          exit_chain_ = emit(OP_JUMP, static_cast<int16_t>(exit_chain_));
        } else {
          emit(OP_END, 0);
        }
        return;
      case TK_NEXT:
        advance();
        if (kind() != TK_REPEAT) fail(EXPR_EXPECTED_REPEAT);
        if (loop_start_ < 0) fail(EXPR_EXIT_OUTSIDE_LOOP);
        advance();
        // The start of the loop is already known, so this jump needs no patch. In counting loops
        // it leads to the step, so the variable still advances.
        emit(OP_JUMP, static_cast<int16_t>(loop_start_));
        return;
      default:
        fail(EXPR_EXPECTED_STATEMENT);
    }
  }

  void end_if() {
    expect(TK_ENDKW, EXPR_EXPECTED_END);
    expect(TK_IF, EXPR_EXPECTED_IF);
  }

  void else_part() {
    advance();  // else
    // A new line opens a block that needs its own end if. Otherwise one statement follows, and for
    // else if that nested statement consumes the end if, so one closes the whole chain.
    if (kind() == TK_NEWLINE) {
      statement_list();
      end_if();
    } else {
      statement();
    }
  }

  void if_statement() {
    advance();
    assignment_expression();
    expect(TK_THEN, EXPR_EXPECTED_THEN);
    const int to_else = emit(OP_JUMP_FALSE, 0);
    if (kind() == TK_NEWLINE) {
      statement_list();
      if (kind() == TK_ELSE) {
        const int past = emit(OP_JUMP, 0);
        patch(to_else, here());
        else_part();
        patch(past, here());
      } else {
        end_if();
        patch(to_else, here());
      }
      return;
    }
    statement();
    const bool else_now = kind() == TK_ELSE;
    // An else may stand on the line after a one-line if. The new line is consumed just in that
    // case; otherwise statement_list() needs it as the separator.
    const bool else_next = kind() == TK_NEWLINE && kind(1) == TK_ELSE;
    if (else_now || else_next) {
      if (else_next) advance();
      const int past = emit(OP_JUMP, 0);
      patch(to_else, here());
      else_part();
      patch(past, here());
    } else {
      patch(to_else, here());
    }
  }

  // Patches the exit jumps of the loop now closing to the loop's end.
  void close_loop(int saved_start, int saved_chain) {
    for (int j = exit_chain_; j >= 0;) {
      // The link has to be read before patch() overwrites it with the target.
      const int next = code_[static_cast<size_t>(j)].operand;
      patch(j, here());
      j = next;
    }
    loop_start_ = saved_start;
    exit_chain_ = saved_chain;
  }

  void loop_body() {
    statement_list();
    expect(TK_ENDKW, EXPR_EXPECTED_END);
    expect(TK_REPEAT, EXPR_EXPECTED_REPEAT);
  }

  void repeat_statement() {
    advance();
    const int saved_start = loop_start_, saved_chain = exit_chain_;
    // A nested loop starts its own chain, so its exits are not mixed with those of the loop around
    // it; close_loop() puts the outer values back.
    exit_chain_ = -1;
    if (kind() == TK_WHILE) {
      advance();
      loop_start_ = here();
      assignment_expression();
      // The failing condition is one more exit and joins the chain, so close_loop() patches it
      // with the others.
      exit_chain_ = emit(OP_JUMP_FALSE, static_cast<int16_t>(exit_chain_));
      if (kind() != TK_NEWLINE) fail(EXPR_SYNTAX);
      loop_body();
      emit(OP_JUMP, static_cast<int16_t>(loop_start_));
      close_loop(saved_start, saved_chain);
      return;
    }
    if (kind() != TK_WITH) fail(EXPR_REPEAT_WHILE_OR_WITH);
    advance();
    if (kind() != TK_VARIABLE) fail(EXPR_BAD_REPEAT_WITH);
    const bool subscripted = reference();
    if (kind() == TK_IN) {
      advance();
      // The position counter starts at 0 and is raised at the top of each pass, so the first pass
      // uses 1. It lies above the reference for the whole loop.
      emit(OP_PUSH_SMALL, 0);
      loop_start_ = here();
      emit(OP_PUSH_SMALL, 1);
      emit(OP_BINARY, TK_PLUS);
      // A subscripted target takes two cells, container and subscript, instead of one, which is
      // why the operand is one higher.
      emit(OP_DUP, subscripted ? 3 : 2);
      // Stands after the loop's start, so the list expression is evaluated again on each pass.
      assignment_expression();
      emit(subscripted ? OP_LOOP_IN_INDEXED : OP_LOOP_IN, 0);
      exit_chain_ = emit(OP_JUMP_FALSE, static_cast<int16_t>(exit_chain_));
      if (kind() != TK_NEWLINE) fail(EXPR_EXPECTED_NEW_LINE);
      loop_body();
      emit(OP_JUMP, static_cast<int16_t>(loop_start_));
      close_loop(saved_start, saved_chain);
      // Exits were just patched to this place, so they also run these pops, which remove the
      // counter and the reference. Emitting them before close_loop() would leave those cells on
      // the stack.
      emit(OP_POP, 0);
      emit(OP_POP, 0);
      if (subscripted) emit(OP_POP, 0);
      return;
    }
    if (kind() != TK_ASSIGN) fail(EXPR_BAD_REPEAT_WITH);
    advance();
    // Storing uses up the target's cells, so a copy is made for the first assignment and the
    // original stays for the steps.
    emit(OP_DUP, subscripted ? 2 : 1);
    assignment_expression();
    // The first pass skips the step. For repeat with i := 1 to 3 the step begins at 4 and this
    // jump at 3 leads to 8, where the assignment is shared by the first pass and the later ones.
    const int to_assign = emit(OP_JUMP, 0);
    bool down = false;
    if (kind() == TK_DOWN) {
      down = true;
      advance();
    }
    if (kind() != TK_TO) fail(EXPR_BAD_REPEAT_WITH);
    advance();
    loop_start_ = here();
    if (subscripted) {
      emit(OP_DUP, 2);
      emit(OP_DUP, -2);
      emit(OP_INDEX, 0);
    } else {
      emit(OP_DUP, 1);
      emit(OP_DUP, -1);
    }
    emit(OP_PUSH_SMALL, 1);
    emit(OP_BINARY, down ? TK_MINUS : TK_PLUS);
    patch(to_assign, here());
    emit(subscripted ? OP_STORE_INDEX : OP_ASSIGN_REF, 0);
    // The limit lies inside the loop and is evaluated on each pass, so a body that changes it
    // changes the number of passes. The test includes the limit and comes before the body: 1 to 0
    // runs it not at all.
    assignment_expression();
    emit(OP_RELATION, down ? TK_GREATER_EQUAL : TK_LESS_EQUAL);
    emit(OP_DROP_BELOW, 0);
    exit_chain_ = emit(OP_JUMP_FALSE, static_cast<int16_t>(exit_chain_));
    if (kind() != TK_NEWLINE) fail(EXPR_EXPECTED_NEW_LINE);
    loop_body();
    emit(OP_JUMP, static_cast<int16_t>(loop_start_));
    close_loop(saved_start, saved_chain);
    // Reached by the failed test and by exits alike; removes the target cells kept for the steps.
    emit(OP_POP, 0);
    if (subscripted) emit(OP_POP, 0);
  }

  IconId context_;
  bool statements_;
  bool calc_;
  std::vector<Tok> toks_;
  size_t pos_ = 0;
  std::vector<CodeInstruction> code_;
  std::string data_;
  // Index where the next pass begins, or -1 outside loops, which is how exit repeat and next
  // repeat are refused there.
  int loop_start_ = -1;
  // Latest unpatched exit jump of the innermost loop, or -1 for none.
  int exit_chain_ = -1;
};

// Byte offsets into a character position on double-byte systems.
int characters(const char* text, int bytes) {
  // Byte and character counts differ only on double-byte systems; there, characters are stepped
  // through up to the given byte.
  if (!str_double_byte()) return bytes;
  int n = 0;
  for (const char* p = text; *p && p < text + bytes; p = str_next_char(p)) ++n;
  return n;
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Returns the previous setting so that a caller can put it back. The flag is global and holds for
// later compilations until it is set again.
int ev_set_calc_context(int flag) {
  const int old = g_calc_context;
  g_calc_context = flag;
  return old;
}

// Scans, parses and lays out the block; returns 0 or the error. The outputs are cleared first, so
// on failure the code handle is null. Error position and length count characters, not bytes.
int ev_compile(IconId context, const char* text, win::HGLOBAL* code, int* stopped, int statements,
               char decimal_mark, char separator, int /*spare*/, int* error_position, int* error_length) {
  if (code) *code = nullptr;
  if (stopped) *stopped = 0;
  if (error_position) *error_position = 0;
  if (error_length) *error_length = 0;
  if (!text) text = "";
  std::string source = text;
  if (str_double_byte()) {
    // The conversion works in place on a terminated buffer and may change the text's length, so
    // the string is cut to the new end afterwards.
    source.push_back('\0');
    ev_normalise_width(source.data());
    source.resize(std::strlen(source.c_str()));
  }
  const int whole = characters(source.c_str(), static_cast<int>(source.size()));
  auto report = [&](int error, int offset, int length) {
    // These two errors belong to no single place, so the whole text is marked.
    if (error == EXPR_TOO_LONG || error == EXPR_OUT_OF_MEMORY) {
      if (error_position) *error_position = 0;
      if (error_length) *error_length = whole;
    } else {
      if (error_position) *error_position = characters(source.c_str(), offset);
      if (error_length) *error_length = characters(source.c_str() + offset, length);
    }
    return error;
  };
  ScanResult scan;
  try {
    if (int e = ev_scan_internal(context, source.c_str(), statements != 0, decimal_mark, separator, &scan))
      return report(e, scan.error_offset, scan.error_length);
    Parser parser(context, scan, statements != 0);
    int e = parser.run();
    if (stopped) *stopped = static_cast<int>(parser.stopped());
    if (e) {
      const int index = parser.stopped_source();
      // A token index beyond the scan's table stands for the end of the text, and the error is
      // then placed there.
      const int offset = index < static_cast<int>(scan.offsets.size())
                             ? scan.offsets[static_cast<size_t>(index)]
                             : static_cast<int>(source.size());
      const int length =
          index < static_cast<int>(scan.lengths.size()) ? scan.lengths[static_cast<size_t>(index)] : 0;
      return report(e, offset, length);
    }
    // Header, data padded to 4 bytes, instructions, tokens.
    const std::string& data = parser.data();
    uint32_t code_at = CODE_HEADER_SIZE + static_cast<uint32_t>(data.size());
    // Rounds up to a multiple of 4, for instance 13 to 16, since the header stores this offset
    // divided by 4.
    code_at = (code_at + 3) & ~3u;
    const uint32_t tokens_at = code_at + 4u * static_cast<uint32_t>(parser.code().size());
    const uint32_t total = tokens_at + static_cast<uint32_t>(scan.stream.size());
    if (total >= CODE_SIZE_LIMIT) return report(EXPR_TOO_LONG, 0, 0);
    win::HGLOBAL h = mem_alloc(total, MEM_MOVABLE_ZERO);
    if (!h) return report(EXPR_OUT_OF_MEMORY, 0, 0);
    auto* b = static_cast<uint8_t*>(mem_deref(h));
    // The padding between data and instructions is zero as well, so it holds no leftover memory.
    std::memset(b, 0, total);
    put16(b, static_cast<uint16_t>(total));
    put16(b + 2, static_cast<uint16_t>(code_at / 4));
    put16(b + 4, static_cast<uint16_t>(tokens_at));
    std::memcpy(b + CODE_HEADER_SIZE, data.data(), data.size());
    uint8_t* p = b + code_at;
    for (const CodeInstruction& i : parser.code()) {
      put16(p, static_cast<uint16_t>(i.op));
      put16(p + 2, static_cast<uint16_t>(i.operand));
      p += 4;
    }
    // The complete scan, blanks and comments included, is kept with the code, so ev_code_to_text
    // can rebuild the source.
    std::memcpy(b + tokens_at, scan.stream.data(), scan.stream.size());
    if (code) {
      *code = h;
    } else {
      // Without a place for the result the call serves as a check, and the finished block is
      // released here.
      mem_free(h);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return report(EXPR_OUT_OF_MEMORY, 0, 0);
  }
}
