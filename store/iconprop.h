// The icon property table: names, value kinds, categories and accessors of
// the icon settings that the batch property dialog applies to many icons
// and that scripts reach by symbol, built once at start-up.
#pragma once

#include <cstdint>

#include "store/ndattr.h"
#include "store/ndworld.h"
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
  // The list properties carry the address of a value of the expression
  // language here: 32 bits cannot hold an address on this platform.
  void* address = nullptr;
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
// The attached calculation and the object properties (hot object, target
// object, motion object).
void iprop_install_objects();
// Transitions, their times and affected areas.
void iprop_install_transitions();
// The cursor and the button of responses.
void iprop_install_cursor_and_button();

// The value of a transition property (a zero-filled movable block).
struct TransitionValue {
  int32_t number;  // 0 none, 1 to 254 built in, 255 or more a plug-in transition
  char name[32];
  char symbol[32];    // the registry name of a plug-in transition
  char category[32];  // its category's display name; "[internal]" for built-in ones
  uint32_t settings;  // handle of the plug-in transition's settings, 0 for none
};
constexpr int IPROP_INTERNAL_CATEGORY_TEXT = 7864;

// Transition attributes: the whole type-area byte of the icon's transition
// (its erase transition with `erase`), 0 for icons without one; with the
// area key of the affected-area switch (0 for none).
IconAttrKey iprop_transition_key(int16_t type, int erase);
bool iprop_transition_attrs(IconId icon, IconAttrKey* area, IconAttrKey* transition, int erase);
// Capabilities: bit 7 takes a duration, bit 6 a smoothness, bits 2 and 3
// offer the choice of area, bits 0-1 2 when it names a default area.
uint8_t iprop_transition_caps(IconId icon, IconAttrKey transition, int32_t* area, int32_t* chunk,
                              int32_t* duration, int erase);
void iprop_apply_transition_defaults(IconId icon, IconAttrKey transition, int16_t duration_tag,
                                     int16_t smoothness_tag, int area);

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
  // Compiles and evaluates a text for the icon as an integer; false when it
  // gives none.
  bool (*eval_text)(IconId icon, const char* text, int32_t* value) = nullptr;
  // The rectangle an icon's object takes on the screen; false when it is not
  // shown (the presentation engine).
  bool (*object_rect)(IconId object, NdRect* rect) = nullptr;
  // Transitions (the display's transition module and registry): a built-in
  // transition's display name for an icon, and the capabilities and
  // defaults of a built-in or a plug-in transition (by its symbol).
  bool (*builtin_name)(IconId icon, int number, char* buffer, int size) = nullptr;
  uint8_t (*builtin_caps)(int number, int32_t* area, int32_t* chunk, int32_t* duration) = nullptr;
  bool (*plugin_category)(const char* symbol, char* buffer, int size) = nullptr;
  uint8_t (*plugin_caps)(const char* symbol, int32_t* area, int32_t* chunk, int32_t* duration) = nullptr;
  // Custom cursors and buttons (the display): a new cursor for a response,
  // releasing the use of the cursor it had and counting the new one's,
  // gives the number to store (a custom cursor's + 50); a new button does
  // the same for buttons and gives the button's size.
  bool (*change_cursor)(IconId icon, int old_number, int custom, int32_t cursor, int* number) = nullptr;
  bool (*change_button)(IconId icon, int old_number, int32_t button, int* width, int* height) = nullptr;
};
IpropHooks& iprop_hooks();

// One element of a list value as the motion-path properties see it.
enum : uint8_t {
  IPROP_ITEM_OTHER = 0,
  IPROP_ITEM_POINT = 1,
  IPROP_ITEM_SYMBOL = 2,
};
struct IpropListItem {
  uint8_t kind;
  int32_t x, y;     // a point
  uint32_t symbol;  // a symbol
};

// The change that the Mode and Anti-alias setters make to every object of
// a display.
struct IpropDisplayChange {
  int set_antialias;
  int antialias;
  int set_mode;
  int mode;
};

// What the motion-path and display-rewriting properties ask of the
// expression language, the display and the text objects, installed by them
// at start-up. Unset: the path properties answer 0, a display's objects and
// an entry field's text are not rewritten (the setters answer 0), and a
// changed path gets straight segments only.
struct IpropListHooks {
  // The element count of a linear list value, -1 when the value is not one;
  // an element by index from 1.
  int (*list_count)(const void* value) = nullptr;
  bool (*list_item)(const void* value, int index, IpropListItem* item) = nullptr;
  // Makes the value a new linear list of the items; false when memory fails.
  bool (*make_list)(void* value, const IpropListItem* items, int count) = nullptr;
  // Brings the geometry of stored path points (32 bytes each) up to date.
  void (*path_geometry)(uint8_t* points, int count) = nullptr;
  // Rewrites the stored picture record of a display or interaction icon
  // with the change applied to every item; the bitmap records it names go
  // with it. 0 (also when nothing changed), 5002 or the record manager's
  // error when it cannot be read, 8 when memory runs out.
  int (*change_display)(IconId icon, uint32_t picture, const IpropDisplayChange* change) = nullptr;
  // A stored text record of `size` bytes with the change applied: 0 with a
  // new record (null when nothing changed) and its size, else an error.
  int (*change_text)(const void* record, uint32_t size, int file, const IpropDisplayChange* change,
                     win::HGLOBAL* result, uint32_t* result_size) = nullptr;
  // The stored text record of an interaction's entry field as the engine
  // makes it when the icon has none (tag 17); null when it cannot.
  win::HGLOBAL (*entry_field_default)(IconId icon, uint32_t* size) = nullptr;
};
IpropListHooks& iprop_list_hooks();

// Rewrites the objects of a display or interaction icon's picture: 0 (also
// when it has no picture or nothing changed), 5002 or the record manager's
// error when the picture cannot be read, 8 when memory runs out, 8004 for
// other icons.
int iprop_change_display(IconId icon, const IpropDisplayChange* change);
// The motion path, the display rewriting and the entry field's text mode.
void iprop_install_paths_and_displays();

bool iprop_find_by_symbol(uint32_t symbol, IconPropertyEntry* entry, int* index);
bool iprop_symbol_to_option(int index, uint32_t symbol, int* option);
bool iprop_option_to_symbol(int index, int option, uint32_t* symbol);
