// Compiled expressions: the compile entry and the parser with its grammar,
// the stored code block and its instruction set, and the utilities that walk
// blocks, turn them back into text, rewrite their references, convert their
// byte order and strip or attach their token streams.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "store/node.h"

// Code block header: {u16 total size, u16 code start in 4-byte units, u16
// token-stream offset (0 when the tokens were removed)}.
constexpr int CODE_HEADER_SIZE = 6;
constexpr uint32_t CODE_SIZE_LIMIT = 65489;  // a block must stay below this

// Opcodes.
enum : int16_t {
  OP_END = 0,
  OP_PUSH_REAL = 1,
  OP_PUSH_STRING = 2,
  OP_PUSH_SMALL = 3,
  OP_PUSH_INT = 7,
  OP_PUSH_VAR = 8,
  OP_PUSH_REF = 9,
  OP_ASSIGN_VAR = 10,
  OP_UNARY = 11,
  OP_BINARY = 12,
  OP_RELATION = 13,
  OP_CALL = 14,
  OP_DROP_BELOW = 15,
  OP_AND_JUMP = 16,
  OP_OR_JUMP = 17,
  OP_JUMP_FALSE = 18,
  OP_JUMP = 19,
  OP_POP = 20,
  OP_ICON_VAR = 21,
  OP_PUSH_STRING_HIGH = 22,
  OP_PUSH_STRING_MAPPED = 23,
  OP_PUSH_SYMBOL = 24,
  OP_NEW_LIST = 25,
  OP_NEW_PROPLIST = 26,
  OP_LIST_APPEND = 27,
  OP_PROP_APPEND = 28,
  OP_INDEX = 29,
  OP_STORE_INDEX = 30,
  OP_ICON_REF = 31,
  OP_ASSIGN_REF = 32,
  OP_LOOP_IN = 33,
  OP_LOOP_IN_INDEXED = 34,
  OP_DUP = 35,
};

struct CodeInstruction {
  int16_t op;
  int16_t operand;
};

// Compiles a text into a new code block. 0 with the block; else the error
// number with the position and length of the offending text (characters on
// double-byte systems), and no block. `stopped` receives the index of the
// token at which parsing stopped.
int ev_compile(IconId context, const char* text, win::HGLOBAL* code, int* stopped, int statements,
               char decimal_mark, char separator, int spare, int* error_position, int* error_length);
// Whether functions and variables restricted to calculation icons are
// allowed; returns the previous flag.
int ev_set_calc_context(int flag);

// ---- Walking a block (a locked block's bytes and their size) ----
uint32_t ev_code_total(const uint8_t* block);
uint32_t ev_code_begin(const uint8_t* block);  // byte offset of the first instruction
uint32_t ev_code_end(const uint8_t* block);    // the token offset, or the total size
uint32_t ev_token_offset(const uint8_t* block);
// The instruction at byte offset `at` (advanced past it), with the address
// and length of its data item (none: null and 0). False at the end.
bool ev_next_instruction(const uint8_t* block, uint32_t* at, CodeInstruction* out, const uint8_t** data,
                         uint32_t* data_length);
// The token at byte offset `at` of a token stream of `size` bytes (advanced
// past it), with its data. False at the end token or when the stream is cut.
bool ev_next_token(const uint8_t* stream, uint32_t size, uint32_t* at, uint8_t* kind, const uint8_t** data,
                   uint32_t* data_length);
// Checks that a block's header, instructions, data operands and tokens lie
// inside its bytes (blocks come from files).
bool ev_code_is_sound(const uint8_t* block, uint32_t size);

// ---- Whole-block utilities ----
win::HGLOBAL ev_code_to_text(IconId context, win::HGLOBAL code);
bool ev_code_is_string(win::HGLOBAL code);
// The same for the code stored under a tag of an icon; and whether code is
// stored there that is more than one string.
bool ev_icon_code_is_string(IconId icon, int16_t tag);
bool ev_icon_code_is_not_string(IconId icon, int16_t tag);
// Callback for ev_map_code_refs: a variable reference (function flag 0) or a
// 16-bit function number (flag 1, in ref->number); may change it; false
// stops the walk.
using CodeRefVisit = bool (*)(VariableRef* ref, int function, void* user);
int ev_map_code_refs(win::HGLOBAL code, CodeRefVisit visit, void* user, bool* changed);
// Converts between byte orders; `reading` says the block comes in in the
// other order. False when the block is damaged.
bool ev_swap_code(uint8_t* block, uint32_t size, bool reading);
uint16_t ev_strip_tokens(uint8_t* header);
void ev_attach_tokens(uint8_t* header, uint16_t total);
