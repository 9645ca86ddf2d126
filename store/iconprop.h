// The icon property table: names, value kinds, categories and accessors of
// the icon settings that the batch property dialog applies to many icons
// and that scripts reach by symbol, built once at start-up.
#pragma once

#include <cstdint>

#include "store/node.h"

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

bool iprop_find_by_symbol(uint32_t symbol, IconPropertyEntry* entry, int* index);
bool iprop_symbol_to_option(int index, uint32_t symbol, int* option);
bool iprop_option_to_symbol(int index, int option, uint32_t* symbol);
