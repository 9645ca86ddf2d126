// Tool components: every registration of the component folder whose
// interface is IVokTool, one per display name (compared without regard to
// case), for the authoring shell's menu; choosing an entry creates the tool
// and runs it, and the menu's enabling asks it.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// IVokTool: 3 Invoke(), 4 GetEnabled(out value).
struct VokToolOps {
  VokUnknownOps unk;
  VokResult (*invoke)(VokInterface* self);
  VokResult (*get_enabled)(VokInterface* self, int32_t* enabled);
};
extern const VokIID IID_IVokTool;

struct RegDictionary;
struct ToolRecord {
  uint32_t symbol;              // of the display name in the program's symbol dictionary
  RegDictionary* registration;  // held
  RegDictionary* file;          // held
  int32_t flag;
  int32_t command;  // given by the menu builder; 0 until then
  int32_t always_enabled;
};

// At service start: fills the list from the component folder's
// registrations (0); at stop: releases every record, the last first.
int32_t tool_list_start();
void tool_list_free();
// Adds the registration as a tool: its displayNameString (at most 32 bytes)
// is required; a name already listed keeps the record enumerated first.
VokResult tool_list_add(RegDictionary* registration, RegDictionary* file, int32_t flag);
// 1-based access for the menu builder (which numbers the entries from 4000
// in list order). tool_list_get answers false past the end.
int tool_list_count();
bool tool_list_get(int index, const ToolRecord** out);
void tool_list_set_command(int index, int32_t command);
// The entry's display name and its registration's displayCategoryString
// (empty when it has none), each cut to fit `size` bytes; false past the
// end.
bool tool_list_texts(int index, char* name, int name_size, char* category, int category_size);
// Creates the tool of a menu command and calls Invoke; false when no record
// has that command or the tool cannot be made.
bool tool_run(int32_t command);
// A non-zero alwaysEnabled, else the tool's GetEnabled (0 when it cannot be
// made or the call fails).
int32_t tool_is_enabled(int32_t command);
// The menu's question: -1 when the command is no tool's, else its enabling.
int tool_item_enabled(int command);
