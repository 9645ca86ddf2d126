// Boolean search texts: terms and quoted phrases joined by "&" (and), "|"
// (or) and "!" (not), grouped with parentheses, compiled once into a small
// program of 16-bit words and evaluated against one icon at a time. The
// evaluator looks at no text itself: it asks its caller about each term.
#pragma once

#include <cstdint>

struct HandleArray;

// The program area find and change keeps for a search text.
constexpr int BS_PROGRAM_WORDS = 511;

// Program words.
enum : uint16_t {
  BS_END = 0,
  BS_AND = 3,      // 3, n: n counts from the n word to the word after the right operand
  BS_OR = 4,       // 4, n
  BS_NOT_END = 5,  // ends a negated operand
  BS_TERM = 6,     // 6, start, length, quoted: a term at a byte offset of the search text
  BS_NOT = 7,      // begins a negated operand
};

// Compilation errors, the word choices of message 232.
enum : uint16_t {
  BS_OK = 0,
  BS_MISSING_RIGHT_PAREN = 1,
  BS_POSSIBLE_ERROR = 2,
  BS_SYNTAX_ERROR = 3,  // also: the program does not fit its area
  BS_BAD_END = 4,
  BS_MISSING_CRITERIA = 5,
  BS_MISSING_LEFT_PAREN = 6,
};
constexpr int BS_MESSAGE = 232;

// Token kinds of the scanner.
enum : int {
  BS_TOKEN_END = 0,
  BS_TOKEN_OPEN = 1,
  BS_TOKEN_CLOSE = 2,
  BS_TOKEN_AND = 3,
  BS_TOKEN_OR = 4,
  BS_TOKEN_NOT = 5,
  BS_TOKEN_TERM = 6,
  BS_TOKEN_OPEN_PHRASE = -1,  // a phrase without its closing double quote
};

// Compiles into `program`, which holds `capacity` words, ending it with a
// 0 word on success. A text whose program would not fit gives
// BS_SYNTAX_ERROR.
uint16_t bs_compile(const char* text, uint16_t* program, int capacity = BS_PROGRAM_WORDS);

// Answers whether the term (length bytes at byte offset start of the search
// text) is found; collecting is 1 when called by bs_evaluate_collect.
using BsTermFunction = bool (*)(const char* text, int start, int length, void* state, int collecting);

// Short cuts: the right operand of a true "or" or a false "and" is not
// asked. An empty program is false.
bool bs_evaluate(const char* text, const uint16_t* program, BsTermFunction term, BsTermFunction phrase,
                 void* state);
// Asks every operand and appends the {start, length} of each term that made
// the expression true to `positions` (4-byte elements), in the order they
// were confirmed; terms under a "not" are never recorded.
bool bs_evaluate_collect(const char* text, const uint16_t* program, BsTermFunction term,
                         BsTermFunction phrase, void* state, HandleArray* positions);

// Two 32-bit button ids compared byte by byte.
bool btn_same_id(uint32_t a, uint32_t b);

// The scanner, for the compiler and tests.
struct BsScanner {
  const char* text = nullptr;
  const char* pos = nullptr;
  int last = BS_TOKEN_END;
  uint16_t start = 0;
  uint16_t length = 0;
  uint16_t quoted = 0;
};
void bs_scan_begin(BsScanner* s, const char* text);
int bs_next_token(BsScanner* s);
