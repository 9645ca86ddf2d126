// The scripting host: the scripting components found at start with their
// methods and global handlers, the objects a piece makes of them, the calls
// into them, and their data saved with the presentation state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/scriptparse.h"
#include "host/vokabi.h"

struct ExprValue;
struct RegDictionary;

// The scripting message (variants 1 to 13) and the result codes of the lists.
constexpr int SCRIPT_MESSAGE = 248;
constexpr int32_t SCRIPT_E_NOMEMORY = static_cast<int32_t>(0x80040002u);
constexpr int32_t SCRIPT_E_NOTFOUND = static_cast<int32_t>(0x80040008u);

// Call kinds.
enum : int { SCRIPT_CALL_GLOBAL = 0, SCRIPT_CALL_INSTANCE = 1, SCRIPT_CALL_CLASS = 2 };

struct ScriptInstance {
  uint32_t id;
  VokInterface* object;  // IVokScripting, one reference held
};

// One scripting component.
struct ScriptComponent {
  RegDictionary* registration = nullptr;  // held
  std::string path;
  std::string name;
  VokIID class_id{};
  std::vector<ScriptMethod> methods;
  std::vector<ScriptInstance> instances;
  VokInterface* global = nullptr;  // the shared instance, held once asked for
};

// Reads every registered message table (at the host's start); 0 or
// SCRIPT_E_NOMEMORY. Stop releases every object and component.
int32_t script_start();
void script_stop();

// Adds a component from its message table (start does so for each
// registration). Answers false when the table is refused, with the message
// its fault calls for.
bool script_add_table(const char* text, size_t length, RegDictionary* registration, const VokIID& class_id,
                      const char* path);

// NewObject: a new object of the named component with the arguments of its
// "new"; its instance id, 0 when none was made.
int32_t script_new_object(const char* component, int argc, ExprValue* args);
// DeleteObject: "forget" called quietly and the object released; an
// unknown id does nothing.
void script_delete_object(int32_t id);
// Calls a method: kind 0 a global handler by name, 1 an instance method of
// object `id`, 2 a class method of the named component. The result cell is
// set to the method's result (left as it was when nothing is called).
void script_call(ExprValue* out, int argc, int kind, const char* component, const char* method, int32_t id,
                 ExprValue* args);
// The global handler of a name (without case) and its component's shared
// instance (not add-referenced; null when none could be had). 0 or
// SCRIPT_E_NOTFOUND.
int32_t script_find_global(const char* name, const ScriptMethod** method, VokInterface** instance);
// Every object forgotten and released (engine reset, piece closed); shared
// instances only at stop.
void script_forget_all(int keep_globals);

// The objects' data as one block of the saved presentation state, and its
// restoring (ids already present keep their state). Restore answers 0, or
// 5001 when the block is damaged (what was read whole is kept).
int32_t script_save_instances(std::vector<uint8_t>* out);
int32_t script_restore_instances(const uint8_t* block, size_t size);

// Piece functions of signature X: the first step of every user-code call.
// True when the call was handled here (a global handler called, or the
// missing handler reported).
bool script_try_call(int file, uint32_t icon, int number, int argc, ExprValue* args, ExprValue* result);
// Makes a piece function of a global handler; its function number, or 0
// (variant 3 shown).
int script_add_function(int file, const char* function_name, const char* handler);
// For X functions: whether the function is one, its argument count (-1
// when not known), the kind the parser gives argument `position`, its help
// text and the component file.
bool script_is_function(int file, int number);
int script_arg_count(int file, int number);
int script_arg_kind(int file, int number, int position);
std::string script_help_text(int file, int number);
std::string script_library_ref(int file, int number);

// The Functions dialog: the components in name order and their methods.
int script_component_count();
const ScriptComponent* script_component_at(int index);
int script_method_count(int index);
const ScriptMethod* script_method_at(int index, int method);
// The live instance ids of all components (tests, the debugger).
std::vector<uint32_t> script_instance_ids();
// Turns the messages of the scripting host back on (a new run).
void script_reset_messages();
