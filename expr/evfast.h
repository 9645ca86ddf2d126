// The evaluator's execution form of a code block: decoded once, kept in a
// cache by block, with user-variable references resolved to the running
// values' slots and the common loop steps fused into single instructions.
// What it does not cover runs instruction by instruction in the
// interpreter (expr/eval).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pending_vars.h"
#include "expr/evxvert.h"
#include "store/node.h"

// Instructions of the execution form.
enum FastOp : uint8_t {
  FX_ORIGINAL,       // the block's instructions first..first+count-1, interpreted
  FX_END,            // the evaluation ends
  FX_PUSH_CELL,      // a number or a reference, made once: `cell`
  FX_PUSH_TEXT,      // a literal of the block, borrowed: its offset in `offset`
  FX_PUSH_SYMBOL,    // the symbol named at `offset`, interned once per evaluation
  FX_PUSH_VAR,       // user variable `var` by its slot
  FX_BINARY,         // operator `operand` on the two top cells
  FX_BINARY_CELL,    // operator `operand` on the top cell and `cell`
  FX_VAR_BINARY,     // user variable `var`, operator `operand` with `cell`, pushed
  FX_POP,            // drops the top cell
  FX_JUMP,           // to `target`
  FX_JUMP_FALSE,     // polls Ctrl+Break, pops the truth, to `target` when false
  FX_AND_JUMP,       // AND_JUMP / OR_JUMP (`operand` 1 for AND) to `target`
  FX_ASSIGN_POP,     // a statement's assignment to user variable `var`
  FX_APPEND,         // var := var ^ literal at `offset` (`length` bytes)
  FX_APPEND_VAR,     // var := var ^ user variable `var2` ^ literal at `offset` (`length` bytes)
  FX_STEP,           // a counting loop's next value of `var` (`operand` +1 or -1)
  FX_TEST,           // a counting loop's assignment of `var` and test against
                     // `cell` or user variable `var2`, relation `operand`, exit to `target`
  FX_INDEX_VAR,      // user variable `var` indexed by `cell` (or `var2`, or a
                     // symbol at `offset`)
  FX_STORE_INDEX,    // element store into user variable `var` (dropped after)
  FX_CALL,           // function `var` on `operand` arguments
  FX_PUSH_REF_VAR,   // user variable `var`'s reference (`cell`) and then its value
  FX_BINARY_ASSIGN,  // operator `operand` on the two top cells, assigned to `var`, dropped
  FX_CELL_ASSIGN,    // operator `operand` on the top cell and `cell`, the same
  FX_LOOP,           // FX_STEP by `length` (1 or -1) and the FX_TEST after it at once,
                     // the loop's body after that FX_TEST; entered by the jump back
};

// Symbol names a form interns once per evaluation, at most.
constexpr int FAST_SYMBOLS_MAX = 32;

// Where the second operand of an instruction comes from.
enum : uint8_t { FX_FROM_CELL = 0, FX_FROM_VAR = 1, FX_FROM_SYMBOL = 2 };

struct FastInsn {
  FastOp op = FX_ORIGINAL;
  uint8_t from = FX_FROM_CELL;
  int16_t operand = 0;
  uint16_t var = 0;
  uint16_t var2 = 0;
  uint16_t offset = 0;
  uint16_t length = 0;
  uint16_t first = 0;  // the block's instruction index this one starts at
  uint16_t count = 1;  // how many of the block's instructions it covers
  int32_t target = 0;  // index into the execution form (jumps)
  ExprValue cell{};
  struct FastVar* v = nullptr;  // vars[var] and vars[var2] once decoded
  struct FastVar* v2 = nullptr;
  // The list object of the variable's cell last met (element reads and
  // stores): a cell that a variable holds keeps its object alive, and an
  // object's serial is never given again.
  mutable ExprValue seen{};
  mutable class ListObjectBase* seen_object = nullptr;
  mutable uint32_t seen_stamp = 0;
  // Where that object's property list last had the symbol `seen_key`, while
  // its names' change count stays `seen_changes` (0: not known).
  mutable int32_t seen_position = 0;
  mutable int32_t seen_key = 0;
  mutable uint32_t seen_changes = 0;
};

// A user variable the form refers to: its reference as the cell that
// names it, and the slot of its running value once resolved.
struct FastVar {
  ExprValue ref{};
  int number = 0;
  ExRunningSlot* slot = nullptr;
};

struct FastProgram {
  std::vector<uint8_t> bytes;    // the block as decoded, to know it again
  std::vector<FastInsn> code;    // ends with FX_END
  std::vector<int32_t> fast_of;  // block instruction index -> form index, or -1
  std::vector<FastVar> vars;
  uint32_t begin = 0, count = 0;  // the block's instructions
  int symbols = 0;                // symbol names interned per evaluation
  // What the slots were resolved for.
  uint32_t file = 0xFFFFFFFFu, running_stamp = 0, layout_stamp = 0;
};

// The execution form of a block (decoded on first use, then from the cache
// while the block's bytes stay the same; null while the form is off). False
// when the block is not sound (nothing may run).
bool ev_fast_program(const uint8_t* block, uint32_t size, std::shared_ptr<FastProgram>* out);
// Resolves the variables' slots for an evaluation in the context icon when
// what they were resolved for has changed.
void ev_fast_resolve(FastProgram& program, IconId context);
// Which blocks run through the execution form: none (every block is
// interpreted), blocks with a loop (the default: straight code runs once
// per evaluation, so decoding it gains little and would crowd the cache),
// or every block (tests compare the forms on all code). Answers the setting
// before.
enum : int { EV_FAST_OFF = 0, EV_FAST_LOOPS = 1, EV_FAST_ALWAYS = 2 };
int ev_set_fast_form(int mode);
// Drops every cached form.
void ev_fast_forget();

// Whether the cell pushed just before the instruction at byte offset `at`
// is read only by a call of a text function that merely reads its
// arguments, with nothing before that call but pushes of constants and
// user variables and other such calls. Then no variable can change before
// the call is done, and the cell may view the variable's text.
bool ev_only_read_by_call(const uint8_t* block, uint32_t at, uint32_t end);
