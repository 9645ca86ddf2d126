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
  // A stored text of a list (kind 19) or symbol (20) back into its value.
  void (*value_from_text)(uint32_t holder, int number, int kind, const char* text, ExprValue* out);
  // The system variable of a name (0 when none) and a system variable's name.
  int (*system_variable)(const char* name);
  int (*system_variable_name)(int number, char* buffer, int size);
  // Frees what a cell owns (a string block or a list reference).
  void (*free_value)(ExprValue* cell);
};
void ut_set_hooks(const UtHooks& hooks);

int ut_variable_kind(int number);
int ut_lookup_name(uint32_t file, const char* name);
int ut_find_user_variable(uint32_t file, const char* name);
int ut_find_variable(uint32_t context, int file, const char* name);
int ut_stored_name(uint32_t file, int number, char* buffer, int size);
int ut_variable_name(int file, int number, char* buffer, int size);
int ut_max_number(uint32_t file);
int ut_count_names(uint32_t file);
using UtNameVisit = int (*)(uint32_t file, int number, const char* name, void* user);
int ut_for_each_name(uint32_t file, UtNameVisit visit, void* user);

int ut_read_value(uint32_t holder, int number, ExprValue* out);
int ut_store_value(uint32_t holder, int number, const ExprValue* value);
bool ut_has_value(uint32_t holder, int number);
win::HGLOBAL ut_variable_description(uint32_t file, int number);
// The description's text is copied; the handle stays the caller's.
int ut_set_description(uint32_t holder, int number, win::HGLOBAL description);

int ut_create_variable(uint32_t file, const char* name, const ExprValue* value, win::HGLOBAL description);
void ut_delete_variable(uint32_t context, uint32_t file, int number);
int ut_set_variable_name(uint32_t file, int number, const char* name, int rebuild);
int ut_rename_variable(uint32_t context, uint32_t file, int number, const char* name);
// Changes whenever a variable is created, deleted or renamed or a name
// table is dropped: whoever keeps variables resolved ahead resolves again.
uint32_t ut_layout_stamp();

// The icon store's calls when the current piece opens, saves and closes.
int vars_load_file(int file);
int vars_save_file(int file);
void vars_release_file(int file);
