// The icon property table: names, value kinds, categories and accessors of
// the icon settings that the batch property dialog applies to many icons
// and that scripts reach by symbol, built once at start-up.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "win/kernel.h"

constexpr int IPROP_COUNT = 67;

enum : uint8_t {
  IPROP_DECISION = 0,
  IPROP_LAYOUT = 1,
  IPROP_MISCELLANEOUS = 2,
  IPROP_INTERACTION = 3,
  IPROP_SCREEN = 4,
  IPROP_TIMING = 5,
  IPROP_TRANSITIONS = 6,
};
constexpr int IPROP_CATEGORY_TEXTS = 8704;  // + category; 8711 is "All"

enum : uint8_t {
  IPROP_TRANSITION = 1,
  IPROP_CHOICE = 2,
  IPROP_EXPRESSION = 3,
  IPROP_SWITCH = 4,
  IPROP_CALCULATION = 6,
  IPROP_BUTTON = 7,
  IPROP_CURSOR = 8,
  IPROP_TRANSITION_TIME = 9,
  IPROP_AFFECTED_AREA = 10,
  IPROP_LIST = 11,
};

enum : uint8_t {
  IPROP_IN_DIALOG = 1,
  IPROP_SCRIPTED = 2,
};

// The texts of entry i: display name, dialog label or option list, scripting
// name, scripting option words.
constexpr int IPROP_NAME_TEXTS = 10864;
constexpr int IPROP_LABEL_TEXTS = 10931;
constexpr int IPROP_SCRIPT_TEXTS = 10998;
constexpr int IPROP_WORD_TEXTS = 11065;

// A value on its way to or from a property: a number, handle or address and
// a mode or flag.
struct PropValue {
  uint32_t value;
  int32_t mode;
};
using PropGetter = bool (*)(IconId icon, PropValue* out);
using PropSetter = bool (*)(IconId icon, const PropValue* in);

struct IconPropertyEntry {
  PropGetter getter;
  PropSetter setter;
  uint8_t category;
  uint8_t kind;
  int32_t dialog_state[2];
  uint32_t symbol;
  uint8_t flags;
};

// Builds the table (phase 2 of start-up); 1, or 0 when memory runs out, a
// scripting name is missing or a symbol cannot be interned. Names interned
// before a failure stay usable.
int register_icon_properties();
void iprop_release();
// The entry, or null before the table is built or outside 0..66.
const IconPropertyEntry* iprop_entry(int index);
// Gives an entry its accessors (the modules that know where an icon keeps
// the setting install them); entries without one answer 0.
void iprop_install(int index, PropGetter getter, PropSetter setter);

// Whether the option list of a choice entry (its dialog texts) holds the
// option number.
bool iprop_has_option(int index, int option);
// Installs the setters of the switches and choices and the getter of Erase
// When; called by register_icon_properties.
void iprop_install_switches_and_choices();

void iprop_install_expressions();

// Compiled expressions of icon properties: the code under a tag t and, but
// for the calculation, its reference list under t + 2000. 0, 8 (out of
// memory), 8015 (the author cancelled a prompt of the check), 8006 (any
// other compile error) or 11 (references could not be collected); the
// status and its message also go to EvalStatus and EvalMessage.
int iprop_set_expression_text(IconId icon, const char* text, int16_t tag, int calculation);
bool iprop_set_expression(IconId icon, int16_t tag, win::HGLOBAL text);
win::HGLOBAL iprop_get_expression_text(IconId icon, int16_t tag);
bool iprop_position_allows(IconId icon, int16_t tag);
void iprop_update_response_rect(IconId icon);
int iprop_map_mode(int option);
int iprop_map_movie_mode(int option);

// What the property setters ask of the expression language and the
// presentation engine, installed by them at start-up. Unset: expressions
// cannot be compiled (8006), no reference list is stored, nothing is
// evaluated and the status goes nowhere.
struct IpropHooks {
  // 0 with the new code, or the check's error number and its position.
  int (*compile)(IconId icon, const char* text, int calculation, win::HGLOBAL* code, int* position) = nullptr;
  // The expression-error text of an error with the fragment at the position.
  win::HGLOBAL (*error_text)(int error, const char* text, int position) = nullptr;
  win::HGLOBAL (*code_to_text)(IconId icon, win::HGLOBAL code) = nullptr;
  // The references of compiled code as the engine keeps them; 0 or 8.
  int (*collect_refs)(IconId icon, win::HGLOBAL code, win::HGLOBAL* list) = nullptr;
  // The value of the code under a tag as a number; false when it has none.
  bool (*eval_number)(IconId icon, int16_t tag, int32_t* value) = nullptr;
  void (*report)(int status, const char* message) = nullptr;
};
IpropHooks& iprop_hooks();

bool iprop_find_by_symbol(uint32_t symbol, IconPropertyEntry* entry, int* index);
bool iprop_symbol_to_option(int index, uint32_t symbol, int* option);
bool iprop_option_to_symbol(int index, int option, uint32_t* symbol);
