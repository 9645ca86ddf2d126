// The values that variables take while a piece runs (engine module 9): one
// store sorted by owner and number for user, run-time and stored system
// variables, the run-time variables adopted for library references, and
// the per-icon values kept beside them (entry and tracking texts, the
// per-icon EventLastMatched and Preroll, the piece's built-in array).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "expr/ev_sfunc.h"
#include "expr/evxvert.h"

constexpr int EXV_FIRST_RUNTIME = 12289;
constexpr int EXV_LAST_RUNTIME = 16383;
constexpr int EXV_RUNTIME_NAME_MAX = 40;
constexpr int EXV_ARRAY_LAST = 2500;  // the built-in array's highest index

// ---- Access ----
// Every operation takes a context (0 = the current piece), a number and an
// icon index (0 = none). The owner of a user or run-time variable's value
// is the icon when the index names one, else the context's file, else the
// current piece; a reference made from a library is resolved onto the piece
// (or the evaluation context icon) by name.

// The value read is the caller's own (freed by the caller); 1 when it is
// not empty. A user variable never assigned reads its initial value, and
// the store then holds an entry for it.
int ex_get_variable(uint32_t context, int number, uint32_t icon, ExprValue* out);
// The same read for a caller that only looks at the value until nothing
// else has run: a long text comes as a borrowed view of the variable's own
// text (no copy), valid until the variable is assigned or dropped; any
// other value is the caller's own as above. Freeing a view does nothing.
int ex_view_variable(uint32_t context, int number, uint32_t icon, ExprValue* out);
// Assigns a copy of the value. 0, or the error of an assignment that could
// not be made: the old value stays and the learner is told once a run.
int ex_set_variable(uint32_t context, int number, uint32_t icon, ExprValue* value);
// The same, taking the value over instead of copying it; the cell is left
// empty (the empty string) either way.
int ex_take_variable(uint32_t context, int number, uint32_t icon, ExprValue* value);
int ex_set_variable_string(uint32_t context, int number, uint32_t icon, const char* text);
int ex_set_variable_integer(uint32_t context, int number, uint32_t icon, int32_t value);
// Back to the initial value.
int ex_reset_variable(uint32_t context, int number, uint32_t icon);

// The cell of a user variable's entry for evaluators that resolve
// references ahead: made from the initial value when missing. Its address
// holds until an entry is inserted before it or removed, which changes
// ex_running_stamp(). Null for system variables, for references that
// resolve by name (from a library) and when there is no memory. Whoever
// writes through it keeps to ex_take_variable's rules: a list value, or a
// list replaced, goes through ex_take_variable.
struct ExRunningSlot {
  ExprValue value;
  bool held;
};
ExRunningSlot* ex_running_slot(uint32_t context, int number);
uint32_t ex_running_stamp();

// Drops the values of user and run-time variables (a new run, or tests).
void ex_forget_running_values();
// Calls the visitor with (owner, number, value) for each entry of the store,
// after clearing the lists' save marks so that a pass treats each list once;
// stops at the first 0 answer. 1 when every value was visited.
using ExVariableVisit = int (*)(uint32_t owner, int number, const ExprValue* value, void* data);
int ex_vars_for_each(ExVariableVisit visit, void* data);
// Makes an owned value, restored with the engine's state, the value of
// (owner, number); a list's record of the variable is already in its chain.
// A value it takes the place of is freed, or, with `displaced`, handed over
// there for the caller to free.
void ex_put_restored_value(uint32_t owner, int number, const ExprValue* value,
                           ExprValue* displaced = nullptr);
// How many entries the store holds.
uint32_t ex_store_count();

// ---- Stored values (the system variables kept in the store) ----
// Owner 0 is the current piece. A user variable's entry is first made from
// its initial value; 0 and the empty value when there is none.
int ex_read_stored_variable(uint32_t owner, int number, ExprValue* out);
// Stores a copy for (owner, number); 1 on success, 0 on failure.
int ex_store_value(uint32_t owner, int number, const ExprValue* value);
// Removes the entry (a system variable reset by its setter).
void ex_drop_stored_variable(uint32_t owner, int number);
// Drops every stored system variable (tests, shut-down).
void ex_forget_stored_variables();

// ---- References across files ----
// The icon whose context an expression is evaluated in on behalf of another
// module (0 clears it); references made from a library icon's code resolve
// onto it.
void ex_set_eval_context(uint32_t icon);
uint32_t ex_eval_context();
// A user variable that code of the owner's file names, as the number the
// owner's piece knows it by: unchanged outside libraries, else the piece's
// variable of that name or a run-time variable adopted for it.
int ex_resolve_reference(uint32_t owner, int number);
// The number that a user variable of one file has in another (by name); 0
// when the other has none. Numbers of other kinds come back unchanged.
int ex_map_variable(int file, int number, int other_file);

// Run-time variables: created for a name that the owner's piece lacks,
// shared by every owner that adopts the same name (without regard to case),
// numbered from 12289 upward and never reused within a run.
int ex_adopt_variable(uint32_t owner, const char* name);
int ex_find_adopted(uint32_t owner, const char* name);
void ex_release_adopted(uint32_t owner, int number);
// A user variable was made in the current piece: a run-time variable of its
// name in use by the piece gives it its value and is released.
void ex_settle_adopted(uint32_t file_context, int number);
// The name of a run-time variable; empty when the number is not in use.
std::string ex_adopted_name(int number);
int ex_adopted_users(int number);

// ---- Per-icon values ----
void ex_set_entry_text(uint32_t icon, const char* text);
// False when the icon has no entry text.
bool ex_get_entry_text(uint32_t icon, std::string* out);
// Appends the response (its position, or the entry text, by the
// interaction's tracking type) to the interaction's tracking text.
void ex_add_tracking_response(uint32_t interaction, uint32_t response);
void ex_clear_tracking_text(uint32_t interaction);
bool ex_get_tracking_text(uint32_t icon, std::string* out);
// EventLastMatched per icon: the value is copied (a list gains a
// reference). Preroll per icon: likewise. Reads of an icon without a value
// give the empty value and 0; the value read is the caller's own.
void ex_set_icon_event_match(uint32_t icon, const ExprValue* value);
int ex_get_icon_event_match(uint32_t icon, ExprValue* out);
void ex_set_icon_preroll(uint32_t icon, const ExprValue* value);
int ex_get_icon_preroll(uint32_t icon, ExprValue* out);

// The built-in array, indexes 0 to 2500: an element never set reads as the
// all-zero value. Setting answers the value stored, or the empty value for
// an index outside the array; 0, or the evaluator error.
int ex_array_get(uint32_t index, ExprValue* out);
int ex_array_set(uint32_t index, const ExprValue* value, ExprValue* out);

// The bodies of ArrayGet and ArraySet for the system-function table.
extern const SfBody kExvaluesBodies[];
extern const int kExvaluesBodyCount;

// Initialize without arguments: every value dropped and the store made
// again, then the judging, search and clicking system variables reset.
int ex_initialize_all();

// Edit notices of the current piece: 0 a variable was made (its entry is
// inserted empty), 1 deleted (its entry removed). 0 or 8.
int ex_variable_notice(int kind, uint32_t owner, int number);

// Drops every value, run-time variable and per-icon value (engine reset).
void ex_values_free();

// What the store keeps beside its entries, as the saved state carries it:
// run-time variables by number {users, name}, texts and values by icon
// number, array elements by index + 1. Values are owned by the holder.
struct ExvAdopted {
  int32_t users;
  std::string name;
};
struct ExvExtras {
  std::map<uint16_t, ExvAdopted> adopted;
  int next_runtime = EXV_FIRST_RUNTIME;
  std::map<uint16_t, std::string> entry_texts, tracking_texts;
  std::map<uint16_t, ExprValue> event_match, preroll, array;
};
const ExvExtras& ex_values_extras();
// Puts restored extras in place of the present ones, which are freed.
void ex_values_replace_extras(ExvExtras* extras);
