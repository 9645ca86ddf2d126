// Message tables of scripting components: the text a component registers to
// describe its methods, read into method descriptors. The same line syntax,
// without kind prefixes and without the heading line, describes the events
// an event source sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kinds of a method entry.
enum ScriptKind : uint16_t {
  SCRIPT_GLOBAL = 0,    // line prefix "*"
  SCRIPT_INSTANCE = 1,  // no prefix
  SCRIPT_CLASS = 2,     // prefix "+"
  SCRIPT_EVENT = 3,     // read without a kind (event tables)
};

// Argument type codes (keywords compare without case).
enum ScriptType : uint16_t {
  SCRIPT_T_INTEGER = 0,  // "integer" or "int"
  SCRIPT_T_FLOAT = 1,
  SCRIPT_T_STRING = 2,
  SCRIPT_T_SYMBOL = 3,
  SCRIPT_T_OBJECT = 4,
  SCRIPT_T_ANY = 5,
  SCRIPT_T_REST = 6,  // "*": any number of further arguments
  SCRIPT_T_BOOLEAN = 7,
  SCRIPT_T_RECT = 8,
  SCRIPT_T_POINT = 9,
  SCRIPT_T_LIST = 10,
};
constexpr int SCRIPT_MAX_ARGS = 32;
constexpr size_t SCRIPT_MAX_NAME = 255;

// One method (or event) of a table.
struct ScriptMethod {
  uint16_t kind = SCRIPT_INSTANCE;
  int16_t number = 0;  // position among the table's entries, from 0
  bool slash = false;  // written with a leading "/"
  bool is_new = false;
  bool is_forget = false;
  std::string name;
  std::string description;  // prototype and comment, as the Functions dialog shows it
  std::string comment;
  std::vector<std::string> arg_names;  // "" for an argument without a name
  std::vector<uint16_t> arg_types;
  int arg_count() const { return static_cast<int>(arg_types.size()); }
};

struct ScriptTable {
  std::string component;
  std::vector<ScriptMethod> methods;
};

// Why a table was refused, with the texts of its message (variant of the
// scripting message; 0 when the table is refused without one).
struct ScriptParseIssue {
  int variant = 0;
  std::string first, second;
};

// Reads a component's message table: the heading line naming the
// component, then its method entries, the first of which must be "new"
// with an object argument. Nothing outside `length` bytes is read (a NUL
// ends the text early). True when the table is accepted.
bool script_parse_table(const char* text, size_t length, ScriptTable* out, ScriptParseIssue* issue);

// Reads an event table: one event per line, no prefixes and no heading.
// Lines without a name are skipped.
void script_parse_events(const char* text, size_t length, std::vector<ScriptMethod>* out);

// The keyword of a type code ("" for an unknown one), and the code of a
// keyword (-1 for none).
const char* script_type_keyword(int code);
int script_type_of(const char* word, size_t length);
