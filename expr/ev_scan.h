// The scanner: source text of expressions and calculation scripts into the
// token stream that the parser reads and that compiled code keeps, with
// identifiers resolved to keywords, functions and variables, and the first
// check of statement structure.
#pragma once

#include <cstdint>
#include <string>

#include "expr/evxvert.h"
#include "store/node.h"

// Token kinds. A token with text or data is framed by its kind byte on both
// sides.
enum : uint8_t {
  TK_END = 0,
  TK_LPAREN = 1,
  TK_RPAREN = 2,
  TK_TIMES = 3,
  TK_DIVIDE = 4,
  TK_PLUS = 5,
  TK_MINUS = 6,
  TK_EQUAL = 7,
  TK_GREATER = 8,
  TK_LESS = 9,
  TK_LESS_EQUAL = 10,
  TK_GREATER_EQUAL = 11,
  TK_NOT_EQUAL = 12,
  TK_AND = 13,
  TK_OR = 14,
  TK_NOT = 15,
  TK_ASSIGN = 16,
  TK_INTEGER = 17,
  TK_STRING = 18,
  TK_REAL = 19,
  TK_FALSE = 20,
  TK_TRUE = 21,
  TK_DATUM = 22,
  TK_NEWLINE = 23,
  TK_VARIABLE = 24,
  TK_BLANK = 25,
  TK_BAD_OPERATOR = 26,
  TK_ERROR = 27,
  TK_STRING_HIGH = 28,
  TK_STRING_MAPPED = 29,
  TK_BLANK_HIGH = 30,
  TK_BLANK_MAPPED = 31,
  TK_FUNCTION = 33,
  TK_SYMBOL = 34,
  TK_CONCAT = 35,
  TK_TEST = 36,
  TK_POWER = 37,
  TK_SEPARATOR = 38,
  TK_COLON = 39,
  TK_ON = 40,
  TK_OFF = 41,
  TK_IF = 42,
  TK_THEN = 43,
  TK_ELSE = 44,
  TK_ENDKW = 45,
  TK_REPEAT = 46,
  TK_WHILE = 47,
  TK_EXIT = 48,
  TK_NEXT = 49,
  TK_WITH = 50,
  TK_TO = 51,
  TK_DOWN = 52,
  TK_LBRACKET = 53,
  TK_RBRACKET = 54,
  TK_IN = 55,
};

constexpr int SCAN_TOKEN_MAX = 29999;
constexpr int SCAN_IDENTIFIER_MAX = 409;
constexpr int SCAN_NAME_MAX = 40;
constexpr int SCAN_SYMBOL_MAX = 255;
constexpr int SCAN_LINE_MAX = 29999;
constexpr int SCAN_NESTING_MAX = 15;
constexpr uint8_t SCAN_CONTINUATION = 0xAC;

// Whether a kind carries text (framed, ended by its kind byte) or data of a
// fixed size; 0 for a bare token.
bool tk_has_text(uint8_t kind);
int tk_data_size(uint8_t kind);  // 6 for 24, 2 for 33, 4 for 22, else 0

// Scans a whole text. 0 with a new token stream (ended by token 0) and its
// length; else the error number with the byte offset and length of the
// offending text.
int ev_scan_text(IconId context, const char* text, int statements, char decimal_mark, char separator,
                 win::HGLOBAL* stream, int* error_offset, int* error_length,
                 uint32_t* stream_length = nullptr);

// One token at *position (advanced past it); the lexeme (text or data) goes
// to `lexeme`. Returns the kind, TK_ERROR with the error set.
uint8_t ev_scan_token(IconId context, const char* text, int* position, std::string* lexeme, char decimal_mark,
                      char separator, int* error, int* error_offset, int* error_length);

int ev_identifier_length(const char* text);
int ev_name_length(const char* text);
int ev_split_reference(const char* text, char* name, int name_room, char* title, int title_room);
bool ev_is_identifier_char(const char* position);
int ev_symbol_length(const char* text);
uint8_t ev_keyword(const char* word);
int ev_is_keyword(const char* word);
int ev_is_comment_line(const char* text);
void ev_normalise_width(char* text);

int ev_resolve_variable(IconId context, const char* name, const char* title, bool at, VariableRef* out);
int ev_resolve_icon_title(int file, const char* title, uint16_t* icon_number);
bool ev_variable_assignable(const VariableRef& ref);

// The string ids of the names that became system names after a version:
// system variables first, then system functions.
void ev_version_name_tables(int version, const int** variables, int* variable_count, const int** functions,
                            int* function_count);

// The regional marks a scan uses when it is given 0.
char ev_default_decimal_mark();
char ev_default_separator();
