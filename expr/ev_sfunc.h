// The system-function table: one record per system function (31000 + i)
// with its entry, category, result kind, call class, signature and flags;
// name look-up, argument queries for the parser, and the dispatch that
// converts arguments by signature letter and wraps the result.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"

constexpr int SF_FIRST = 31000;
constexpr int SF_COUNT = 331;
constexpr int SF_LAST = SF_FIRST + SF_COUNT - 1;
constexpr int SF_NAME_TEXT = 8816;  // + i
constexpr int SF_HELP_TEXT = 9328;  // + i
constexpr int SF_NAME_MAX = 40;
constexpr int SF_LANGUAGE_FIRST = 31500;  // the twelve language elements
constexpr int SF_LANGUAGE_NAME_TEXT = 9316;
constexpr int SF_LANGUAGE_HELP_TEXT = 9828;

// Categories of the Functions window, and two that are never listed.
enum : uint8_t {
  SF_CAT_ALL = 18,
  SF_CAT_LANGUAGE = 12,
  SF_CAT_NOT_PROVIDED = 97,
  SF_CAT_HIDDEN = 99,
};

// Flags.
enum : uint32_t {
  SF_WATCHED = 1,  // an expression calling it depends on changing state
  SF_TARGET = 2,   // callable on a target file
  SF_EVAL = 4,     // reports through EvalStatus and EvalMessage
  SF_IO = 8,       // reports through IOStatus and IOMessage
  // Set by a body, not the data file: its text result is a block of exactly
  // the text and its NUL.
  SF_EXACT_TEXT = 0x10000,
};

// Entry forms by result kind.
using SfStringEntry = win::HGLOBAL (*)(int argc, ExprValue* args);                // 0
using SfIntegerEntry = int32_t (*)(int argc, ExprValue* args);                    // 1 and 4
using SfRealEntry = double (*)(int argc, ExprValue* args);                        // 2
using SfValueEntry = ExprValue* (*)(ExprValue* cell, int argc, ExprValue* args);  // 16 and 18

union SfEntry {
  SfStringEntry string;
  SfIntegerEntry integer;
  SfRealEntry real;
  SfValueEntry value;
};
// A body table entry, by the kind of body it holds.
// A body with the form it was given in, so that the table never calls one
// through the form of another result kind.
enum SfEntryForm : uint8_t { SF_FORM_STRING, SF_FORM_INTEGER, SF_FORM_REAL, SF_FORM_VALUE };
struct SfFormedEntry {
  SfEntry entry;
  SfEntryForm form;
};
inline SfFormedEntry sf_entry(SfStringEntry f) {
  SfFormedEntry e{};
  e.entry.string = f;
  e.form = SF_FORM_STRING;
  return e;
}
inline SfFormedEntry sf_entry(SfIntegerEntry f) {
  SfFormedEntry e{};
  e.entry.integer = f;
  e.form = SF_FORM_INTEGER;
  return e;
}
inline SfFormedEntry sf_entry(SfRealEntry f) {
  SfFormedEntry e{};
  e.entry.real = f;
  e.form = SF_FORM_REAL;
  return e;
}
inline SfFormedEntry sf_entry(SfValueEntry f) {
  SfFormedEntry e{};
  e.entry.value = f;
  e.form = SF_FORM_VALUE;
  return e;
}

struct SystemFunctionRecord {
  SfEntry entry;
  uint8_t category;
  uint8_t result_kind;
  uint8_t call_class;  // 1 calculation icons only, 2 any expression
  const char* signature;
  uint32_t flags;
};

// The fixed description of one function, as the data file gives it.
struct SfTemplate {
  int number;
  const char* name;
  uint8_t category;
  uint8_t result_kind;
  uint8_t call_class;
  const char* signature;
  uint32_t flags;
  const char* module;  // the module that holds its body
};

// A body that a module provides, found by number at start-up.
struct SfBody {
  int number;
  SfFormedEntry entry;
  uint32_t flags = 0;  // SF_EXACT_TEXT
};

int sysfunc_table_init();
// The first function whose body was given in a form its result kind is not
// called through (it keeps its placeholder), or 0.
int sysfunc_misformed_body();
void sysfunc_table_free();
const SystemFunctionRecord* sysfunc_record(int number);  // null outside the table
const SfTemplate* sysfunc_template(int number);
// True while the function still runs the placeholder body.
bool sysfunc_is_placeholder(int number);

int sysfunc_lookup(const char* name);
int sysfunc_resolve(const char* name, int* number);
int sysfunc_name(int number, char* buffer);  // buffer of 41 bytes
int sysfunc_min_args(int number);
int sysfunc_max_args(int number);
int sysfunc_arg_kind(int number, int position);
int sysfunc_call_class(int number);
int sysfunc_has_flag(int number, uint32_t mask);
int sysfunc_category(int number);
int sysfunc_result_kind(int number);
// True for the text functions that only read their arguments: they assign
// nothing, run no code and build their result afresh, so an argument may be
// a borrowed view of a variable's text for the call.
bool sysfunc_reads_arguments_only(int number);
// The help text in a new block (syntax line, line break, description); null
// when there is none or memory runs out. The caller frees it.
win::HGLOBAL sysfunc_help(int number);

int sysfunc_execute(uint32_t context, int number, int argc, ExprValue* args, ExprValue* result);
void sysfunc_dispatch(uint32_t context, int number, int argc, ExprValue* args, ExprValue* result);
uint32_t sysfunc_current_context();
