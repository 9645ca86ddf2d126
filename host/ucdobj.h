// The host messages that user-code libraries send to the presentation
// window, and the library-driven display objects they make: objects whose
// drawing, hits, clicks, names and state a procedure of the library answers.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "host/ucdtypes.h"
#include "win/kernel.h"
#include "win/user.h"

struct DisplayObject;
struct DisplayMessageArgs;

// Answers host messages 0x6000 to 0x600D (true, the answer set); any other
// message is left to the window (false).
bool ucd_host_message(win::HWND window, win::UINT message, win::WPARAM wp, win::LPARAM lp,
                      win::LRESULT* answer);

// The display-message function of library-driven objects.
int32_t ucd_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Messages 54 to 56 (set and get a property, close a window) name the
// object by its window name; their args' pointer is this record.
struct UcdNamedMessage {
  const char* window;
  const char* property;  // 54, 55
  const char* value;     // 54
  uint32_t answer;       // 55: handle of a movable block with the value text
};

// The library-driven display object: the common head, then these fields,
// then the name (name_size bytes) and the private data.
#pragma pack(push, 2)
struct UcdDisplayObject {
  uint8_t head[54];  // DisplayObject
  uint16_t icon;     // the context icon's number in its file
  uint32_t module;   // the library's instance
  char procedure[64];
  uint64_t address;  // the bound procedure
  uint16_t name_size;
  uint16_t data_length;
};
#pragma pack(pop)
static_assert(sizeof(UcdDisplayObject) == 136);

// Evaluations that host messages run inside user-code calls nest at most
// this deep; a deeper one answers UCD_ERR_TOO_DEEP.
constexpr int UCD_NESTING_MAX = 16;
constexpr int UCD_ERR_TOO_DEEP = 11;

// The id of the newest library-driven object that answers to the name, 0
// when none (for tests and the engine's window functions).
uint32_t ucd_find_object(const char* name);
// The variable a name gives in a context icon (a user, system or run-time
// variable made by an earlier request): 0, or the expression error (22 no
// such variable, 23 a bad icon, 27 a name too long).
int ucd_resolve_var(uint32_t context, const char* name, VariableRef* ref);
