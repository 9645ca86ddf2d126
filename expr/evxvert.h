// Value cells of the expression language: the 16-byte ExprValue, its string
// storage forms, making, copying and freeing cells, conversions between
// kinds, truth, equality and order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "win/types.h"

// Kinds of a value cell.
enum ValueKind : uint8_t {
  VK_STRING = 0,
  VK_INTEGER = 1,
  VK_REAL = 2,
  VK_VARREF = 3,
  VK_SYMBOL = 4,
  VK_RECT = 5,
  VK_POINT = 6,
  VK_LIST = 7,
  VK_PROPLIST = 8,
  VK_OBJECT = 9,
  VK_NUMBER = 16,  // asked-for kind: integer or real as the value reads
  VK_ANY = 18,     // asked-for kind: leave the value as it is
};

// Where the text of a string cell lives (byte 2).
enum : uint8_t {
  VS_INLINE = 0,    // bytes 8..15, at most 7 characters
  VS_BLOCK = 1,     // a movable block owned by the cell, handle at 8..11
  VS_RECORD = 2,    // a piece record, RecordId (u16 at 10..11) << 16 | (u16 at 8..9)
  VS_STATE = 3,     // a record of the engine's saved-state file, number at 8..9
  VS_BORROWED = 4,  // text owned elsewhere; its address fills bytes 8..15
};

// The cell: spare byte, kind byte, 14 bytes of payload read by kind. Fields are
// unaligned and read through the accessors below; an all-zero cell is the
// empty string.
struct ExprValue {
  uint8_t spare;
  uint8_t kind;
  uint8_t payload[14];
};
static_assert(sizeof(ExprValue) == 16, "a value cell is 16 bytes");

// A reference to a variable: number, qualifier (1 = no icon), icon number.
struct VariableRef {
  int16_t number;
  int16_t qualifier;
  int16_t icon;
};

// Byte access to a cell at the offsets the layout gives (offsets count from
// the start of the cell).
inline int32_t ev_get_i32(const ExprValue* v, int offset) {
  int32_t x;
  std::memcpy(&x, reinterpret_cast<const uint8_t*>(v) + offset, 4);
  return x;
}
inline void ev_put_i32(ExprValue* v, int offset, int32_t x) {
  std::memcpy(reinterpret_cast<uint8_t*>(v) + offset, &x, 4);
}
inline uint16_t ev_get_u16(const ExprValue* v, int offset) {
  uint16_t x;
  std::memcpy(&x, reinterpret_cast<const uint8_t*>(v) + offset, 2);
  return x;
}
inline void ev_put_u16(ExprValue* v, int offset, uint16_t x) {
  std::memcpy(reinterpret_cast<uint8_t*>(v) + offset, &x, 2);
}
inline int32_t ev_integer(const ExprValue* v) {
  return ev_get_i32(v, 2);
}
inline double ev_real(const ExprValue* v) {
  double d;
  std::memcpy(&d, v->payload, 8);
  return d;
}
inline uint8_t ev_string_form(const ExprValue* v) {
  return v->payload[0];
}
inline VariableRef ev_varref(const ExprValue* v) {
  VariableRef r;
  std::memcpy(&r, v->payload, 6);
  return r;
}
// Object reference of kinds 5 to 9: table slot, object serial, creation stamp.
inline int32_t ev_object_slot(const ExprValue* v) {
  return ev_get_i32(v, 2);
}
inline uint32_t ev_object_serial(const ExprValue* v) {
  return static_cast<uint32_t>(ev_get_i32(v, 6));
}
inline uint32_t ev_object_stamp(const ExprValue* v) {
  return static_cast<uint32_t>(ev_get_i32(v, 10));
}
inline bool ev_is_list_kind(int kind) {
  return kind >= VK_RECT && kind <= VK_OBJECT;
}

// ---- Makers (each clears the whole cell first) ----
// The small makers write the cell in one 16-byte store: a cell written
// field by field and then copied whole makes the processor wait for the
// narrow stores, which is most of an evaluation's time in a loop.
static_assert(std::endian::native == std::endian::little, "cells are built as little-endian words");
using EvCellBits = uint64_t __attribute__((vector_size(16)));
inline void ev_put_cell(ExprValue* v, uint64_t low, uint64_t high) {
  const EvCellBits bits = {low, high};
  std::memcpy(v, &bits, sizeof bits);
}
inline void ev_init_value(ExprValue* v) {
  ev_put_cell(v, 0, 0);
}
inline void ev_set_kind_word(int kind, int32_t word, ExprValue* v) {
  ev_put_cell(v,
              static_cast<uint64_t>(static_cast<uint8_t>(kind)) << 8 |
                  static_cast<uint64_t>(static_cast<uint32_t>(word)) << 16,
              0);
}
inline void ev_set_integer(int32_t x, ExprValue* v) {
  ev_set_kind_word(VK_INTEGER, x, v);
}
inline void ev_set_symbol(int32_t symbol, ExprValue* v) {
  ev_set_kind_word(VK_SYMBOL, symbol, v);
}
inline void ev_set_real(double x, ExprValue* v) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  ev_put_cell(v, static_cast<uint64_t>(VK_REAL) << 8 | bits << 16, bits >> 48);
}
inline void ev_set_varref(const VariableRef& ref, ExprValue* v) {
  const uint64_t word = static_cast<uint64_t>(static_cast<uint16_t>(ref.number)) |
                        static_cast<uint64_t>(static_cast<uint16_t>(ref.qualifier)) << 16 |
                        static_cast<uint64_t>(static_cast<uint16_t>(ref.icon)) << 32;
  ev_put_cell(v, static_cast<uint64_t>(VK_VARREF) << 8 | word << 16, word >> 48);
}
// Copies the text: inline when it fits, else a new block (1). Out of memory
// keeps the first 7 characters inline with length 8 and answers 0.
int ev_set_string(ExprValue* v, const char* text);
// Takes the block over; short texts move inline and the block is freed. A
// null handle gives the empty string. Answers the length with its NUL.
int32_t ev_set_string_handle(ExprValue* v, win::HGLOBAL handle);
// The same for a block that holds its text and the NUL and nothing after
// them, so that its size gives the length without a search.
int32_t ev_set_string_exact(ExprValue* v, win::HGLOBAL handle);
// A string cell that refers to text owned elsewhere (compiled code's
// literals); the text must outlive the cell.
void ev_set_string_borrowed(ExprValue* v, const char* text);
// The same for a text whose length with its NUL is known.
void ev_set_string_view(ExprValue* v, const char* text, int32_t length);
// A string cell of a stored record (piece record or the engine's state file).
void ev_set_string_record(ExprValue* v, uint32_t record_id, int32_t length);
void ev_set_string_state(ExprValue* v, uint16_t record_number, int32_t length);

// ---- Queries and life ----
inline bool ev_is_empty(const ExprValue* v) {
  return v->kind == VK_STRING && v->payload[0] == VS_INLINE && reinterpret_cast<const uint8_t*>(v)[8] == 0;
}
// 0; 8 when a string could not be copied; 8010 when an object's slot is no
// longer live (the bytes are copied all the same).
int ev_copy_value_held(ExprValue* dst, const ExprValue* src);
void ev_free_value_held(ExprValue* v);
// Cells that hold nothing outside themselves (numbers, symbols, references,
// inline and borrowed strings) are copied and freed here without a call.
inline bool ev_holds_storage(const ExprValue* v) {
  return v->kind == VK_STRING ? v->payload[0] != VS_INLINE && v->payload[0] != VS_BORROWED
                              : ev_is_list_kind(v->kind);
}
inline int ev_copy_value(ExprValue* dst, const ExprValue* src) {
  if (src->kind == VK_STRING || ev_is_list_kind(src->kind)) return ev_copy_value_held(dst, src);
  *dst = *src;
  return 0;
}
inline void ev_free_value(ExprValue* v) {
  if (ev_holds_storage(v)) ev_free_value_held(v);
}
// The text of a string cell by its storage form, locked until
// ex_unlock_value_text; a constant empty text when there is none.
const char* ex_lock_value_text(const ExprValue* v);
void ex_unlock_value_text(const ExprValue* v);
// What a value reads as when converted to a string (the value is unchanged).
std::string ev_value_as_text(const ExprValue* v);
// The length of a locked value text, at most `limit`: from the length a
// block or borrowed cell keeps, else counted.
size_t ex_value_text_length(const ExprValue* v, const char* text, size_t limit);

// While held (level above 0), the texts of symbols compared are kept rather
// than read from the symbol dictionary each time. Whoever holds them lets go
// (level 0, which forgets them) around code that may replace the
// dictionary, and forgets them after the engine was reached. Answers the
// level before.
int ev_hold_symbol_names(int level);
void ev_forget_symbol_names();

// ---- Conversions ----
int ev_convert_value(ExprValue* v, int kind);
int ev_convert_value_fmt(ExprValue* v, int kind, int use_defaults, uint32_t format_flags);
int32_t ev_to_boolean(ExprValue* v);
bool ev_values_equal(const ExprValue* a, const ExprValue* b);
int ev_compare_text(const ExprValue* a, const ExprValue* b);
int ev_compare_order(const ExprValue* a, const ExprValue* b);
// ev_compare_order of two symbols.
int ev_symbol_order(const ExprValue* a, const ExprValue* b);
// Number to text under the given flags, or the defaults (integers 0, reals
// 0x80B) when use_defaults is set. Buffer of at least 128 bytes.
char* ev_number_text(const ExprValue* v, int use_defaults, uint32_t format_flags, char* out);
// True when the text is one of the words for true (1) or false (0); -1 when
// it is neither.
int ev_boolean_word(const char* text);

char ev_get_list_separator();
char ev_set_list_separator(char c);

double ev_text_to_real(const char* text);
void ev_extended_to_double(const uint8_t* ten_bytes, double* out);

// The error codes of the cell and list layer.
enum : int {
  EV_OK = 0,
  EV_ERR_MEMORY = 8,
  EV_ERR_ARGUMENT = 8004,
  EV_ERR_STALE = 8010,
};

// The engine's saved-state record file, for strings of storage form 3; set
// by the presentation engine while it holds one (0 = none).
void ev_set_state_file_slot(int slot);
int ev_state_file_slot();
