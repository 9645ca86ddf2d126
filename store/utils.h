// The user-variable store: the author's variables of a piece or library,
// kept in the file as records of tagged entries (names, descriptions,
// values, long texts), numbered from 1 and found by name without regard to
// case. Value cells are handled as their 16 stored bytes; what needs the
// expression language (lists and symbols as text, names of system
// variables) goes through hooks that it installs at start-up.
#pragma once

#include <cstdint>

#include "store/node.h"

constexpr int UT_MAX_USER = 8192;
constexpr int UT_NAME_MAX = 40;
constexpr int16_t UT_TYPE_NAMES = 10, UT_TYPE_DESCRIPTIONS = 11, UT_TYPE_VALUES = 12, UT_TYPE_LONG_TEXT = 58;
constexpr int UT_IX_NAMES = 10, UT_IX_DESCRIPTIONS = 11, UT_IX_VALUES = 12;
constexpr int UT_ERR_NOT_USER = 8006;

struct ExprValue;

// What the store asks of the expression language.
struct UtHooks {
  // A list, rectangle, point, object (kinds 5-9) or symbol (4) as text, in a
  // new block; null when it cannot be made.
  win::HGLOBAL (*value_text)(const ExprValue* cell);
  // A stored symbol's text (kind 20) back into the symbol.
  void (*value_from_text)(uint32_t holder, int number, int kind, const char* text, ExprValue* out);
  // The system variable of a name (0 when none) and a system variable's name.
  int (*system_variable)(const char* name);
  int (*system_variable_name)(int number, char* buffer, int size);
  // Frees what a cell owns (a string block or a list reference).
  void (*free_value)(ExprValue* cell);
  // Compiles a text for a context icon and evaluates it; with literal_only
  // a function call fails with 21 and a variable with 22. The expression
  // error number (0: the value is in `out`).
  int (*eval_text)(uint32_t context, const char* text, int literal_only, ExprValue* out, char decimal_mark,
                   char separator);
  // Notes that a variable holds a list value read back from its text.
  void (*note_list_holder)(int number, ExprValue* value);
  // A system variable's initial value and help text (a new block or null).
  void (*system_initial_value)(int number, ExprValue* out);
  win::HGLOBAL (*system_help)(int number);
};
void ut_set_hooks(const UtHooks& hooks);

// What the store tells the presentation engine about the current piece's
// variables; installed by the engine at start-up, unset while it is absent.
struct UtEngineHooks {
  // An editing notice: kind 0 a variable was created, 1 it was deleted.
  void (*notice)(int kind, uint32_t file, int number) = nullptr;
  // Gives a variable's new value to the running engine: taken over (the cell
  // is left empty) or copied.
  void (*set_value)(uint32_t file, int number, ExprValue* value, int take) = nullptr;
};
UtEngineHooks& ut_engine_hooks();

// Contexts: a file context is an IconId whose low 16 bits are 0 (the
// variables of that file); an icon context names an icon whose node data
// holds copies of variables (values under tag 87, descriptions under 86).

// ---- Numbers and names ----
int ut_variable_kind(int number);
int ut_lookup_name(uint32_t file, const char* name);
int ut_find_user_variable(uint32_t file, const char* name);
int ut_find_variable(uint32_t context, int file, const char* name);
// The same with the name copied first (at most 127 characters).
int ut_find_any_variable(uint32_t context, int file, const char* name);
int ut_find_variable_in(uint32_t context, int file, const char* name);
int ut_stored_name(uint32_t file, int number, char* buffer, int size);
int ut_variable_name(int file, int number, char* buffer, int size);
// 0 with the name, or 8006 when the number has none.
int ut_name_error(int file, int number, char* buffer, int size);
int ut_max_number(uint32_t file);
int ut_count_names(uint32_t file);
int ut_count_names_in(int file);
// Variables with a value entry, of the file or of the icon's copies.
int ut_count_values(uint32_t context);
// Both walks stop when the visitor answers 0 and return the number at which
// they stopped, 0 when every entry was visited.
using UtNameVisit = int (*)(uint32_t file, int number, const char* name, void* user);
int ut_for_each_name(uint32_t file, UtNameVisit visit, void* user);
// Each value entry (of the file or of the icon's copies) with its name; the
// first argument of the visitor is the context.
int ut_for_each_variable_used(uint32_t context, UtNameVisit visit, void* user);

// ---- Values and descriptions ----
// User variables their stored value, system variables their initial value,
// anything else the integer 0; true when a value was found.
bool ut_variable_value(uint32_t context, int file, int number, ExprValue* out);
int ut_read_value(uint32_t holder, int number, ExprValue* out);
int ut_store_value(uint32_t holder, int number, const ExprValue* value);
// Stores the value and, when the file is the current piece, gives it to the
// running engine; the caller's cell is left empty either way.
int ut_assign_value(uint32_t file, int number, ExprValue* value);
// ut_store_value for user variables only: 8006 for other numbers.
int ut_set_user_value(uint32_t file, int number, const ExprValue* value);
int ut_set_user_value(uint32_t context, uint32_t file, int number, const ExprValue* value);
bool ut_has_value(uint32_t holder, int number);
// 0 with the value, or 8006 when there is no value entry (the cell then
// holds the integer 0).
int ut_value_error(uint32_t file, int number, ExprValue* out);
// A new block with the description of the holder's variable (system
// variables: their help text); null when none.
win::HGLOBAL ut_variable_description(uint32_t holder, int number);
// The description's text is copied; the handle stays the caller's.
int ut_set_description(uint32_t holder, int number, win::HGLOBAL description);

// ---- Life of variables ----
// Whether a text can name a variable: 1 to 40 characters, not the mark of a
// freed number.
bool ut_name_ok(const char* name);
int ut_create_variable(uint32_t file, const char* name, const ExprValue* value, win::HGLOBAL description);
void ut_delete_variable(uint32_t context, uint32_t file, int number);
// Deletes a user variable that nothing refers to and frees its number and
// name as well (a deleted variable keeps its name for its references).
void ut_free_variable(uint32_t file, int number);
int ut_set_variable_name(uint32_t file, int number, const char* name, int rebuild);
// Writes the name after deleting the file's saved name table.
int ut_set_name_plain(int file, int number, const char* name);
// Renaming keeps the variable's number, so that every reference to it stays
// right and shows the new name; 8006 when another variable or a system
// variable has the name.
int ut_rename_variable(uint32_t context, uint32_t file, int number, const char* name);
// Moves a variable (value and description) into another file under a name;
// into its own file this is ut_rename_variable. 0 with the new number, or
// 8006 (a bad or taken name, a missing variable, a failed creation).
int ut_move_variable(uint32_t context, uint32_t source, int number, uint32_t target, const char* name,
                     int* new_number);
// Copies a variable (value and description) into another holder under the
// given name or its own. Where the target has a variable of that name (user
// or system), its number is answered and, with `overwrite`, a user
// variable's value and description are replaced; otherwise the variable is
// made. 0 with the number, 8006 (missing variable, bad name, failed
// creation), 8 (memory) or 5003 (no record number).
int ut_copy_variable(uint32_t source, int number, uint32_t target, int* new_number, int overwrite,
                     const char* name);
// Copies every variable with a value of the source context, overwriting; 0,
// the first error, or 8006 when the walk stopped early.
int ut_copy_all_variables(uint32_t source, uint32_t target);
// Removes an icon's copies of variables (tags 87, 86) and their back-pointer
// lists (88), with the long texts its copies own; 0 or the first error.
int ut_delete_icon_variables(uint32_t icon);
// Carries the variables an icon uses into the file of its copy, made by
// nd_copy_icon (the copy's data still names the source file's numbers):
// every user variable its references name is copied by name (the target's
// variable of that name is kept), the icon's own copies of variables follow
// it, and the references are made to name the target's numbers. 0, or 8006
// when a variable cannot be carried.
int ut_copy_icon_variables(uint32_t source, uint32_t target);
// Changes whenever a variable is created, deleted or renamed or a name
// table is dropped: whoever keeps variables resolved ahead resolves again.
uint32_t ut_layout_stamp();

// ---- Name table ----
// The names of a file to their numbers: the look-up cache, and the table
// saved with the file as record type 34 (index slot 35), a plain hash table
// of the upper-cased names cut to 40 characters.
constexpr int16_t UT_TYPE_NAME_TABLE = 34;
constexpr int UT_IX_NAME_TABLE = 35;
bool ut_name_table_build(int file);
int ut_name_table_check(int file);             // 0, or 5002 when it cannot be built
int ut_name_table_save(int file);              // 0 or an error code
int ut_name_table_save_for_package(int file);  // 0 or 8
void ut_name_table_drop(int file);
void ut_name_table_delete_record(int file);
uint32_t ut_name_table_bytes(int count);

// ---- Text operations ----
// A variable reference as the author reads it: the name (with `raw_name` the
// stored name of a deleted variable too), "DeletedVariable" for none, and
// with an icon an at sign and the icon's title quoted ("DeletedIcon" for an
// icon that is gone).
void ut_format_variable_ref(uint32_t context, int number, uint32_t icon, int raw_name, char* buffer,
                            int size);
// Compiles and evaluates a text for a context icon (in literal-only mode
// function calls fail with 21 and variables with 22); the error position
// and length end as 0 and 32767. The expression error number.
int ut_eval_expression_text(uint32_t context, const char* text, int literal_only, ExprValue* out,
                            int* error_position, int* error_length, char decimal_mark, char separator);
// Turns the stored text in `value` (a string) into the value it writes, in
// place; an empty value when the text cannot be read.
void ut_value_from_list_text(uint32_t holder, int number, ExprValue* value);
// The length of the NUL-terminated text in a block, 0 for none.
int ut_handle_string_length(win::HGLOBAL handle);

// The icon store's calls when the current piece opens, saves and closes.
int vars_load_file(int file);
int vars_save_file(int file);
void vars_release_file(int file);
