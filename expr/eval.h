// The evaluator: runs compiled code blocks in the context of an icon over
// the program-wide value stack and yields one value; the operators behind
// the instructions.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "store/node.h"

constexpr int EV_STACK_SIZE = 40;
constexpr int EV_CONCAT_MAX = 30000;

// Internal error codes of an evaluation.
enum : int {
  EV_BAD_OPCODE = -1,
  EV_BAD_OPERAND = -2,
  EV_BAD_OPERATOR = -3,
  EV_UNDERFLOW = -4,
  EV_STOPPED = -6,
};

// Runs the code; returns the error number (0 also for a stopped
// evaluation). The result is the one value the code leaves, else the empty
// string; the caller owns it.
int ev_eval_code(IconId context, win::HGLOBAL code, ExprValue* out, int allow_assignments);
// The same over a locked block's bytes.
int ev_eval_bytes(IconId context, const uint8_t* code, uint32_t size, ExprValue* out, int allow_assignments);
IconId ev_current_icon();
// The error of the evaluation in progress; system functions may set it.
int ev_error();
void ev_set_error(int error);
// False inside an evaluation that may not assign.
bool ev_may_assign();
// How many cells are on the value stack now (for tests).
int ev_stack_depth();

// A variable's current value for a reference read in the context icon; the
// caller owns it.
void ev_deref(IconId context, const VariableRef& ref, ExprValue* out);

// ---- Operators (evalreal) ----
// Each replaces *a by the result and frees what it no longer needs; b is
// left to the caller. Answers an error code (0, 11, or -3).
int ev_unary(int op, ExprValue* a);
int ev_op_binary(int op, ExprValue* a, const ExprValue* b);
int ev_concat(ExprValue* a, const ExprValue* b);
int ev_arith(int op, ExprValue* a, const ExprValue* b);
// The relation's truth (0 or 1), or -3 for an unknown relation.
int ev_compare(int relation, const ExprValue* a, const ExprValue* b);
int ev_compare_lists(const ExprValue* a, const ExprValue* b);
// Element of a list by index or property name; the empty string when there
// is none. The caller owns the result.
void ev_index_get(const ExprValue* list, const ExprValue* index, ExprValue* out);
// Stores a copy of the value into the list at the index or under the name.
void ev_index_set(const ExprValue* list, const ExprValue* index, const ExprValue* value);
