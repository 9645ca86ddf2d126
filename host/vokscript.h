// The scripting interface between the host and a scripting component: what
// a component implements so that pieces can make its objects and call its
// methods. Components build against this header and host/vokabi.h alone.
//
// A scripting component registers, for its class, a registration of the
// interface below whose dictionary holds the text value "msgTable": the
// heading line "morx Name", then one line per method (see host/scriptparse.h
// for the syntax). The first method must be "new" with an object argument.
//
// Instance and class methods get, as their first argument, the integer
// instance id of the object they are called for (0 for a class method),
// never an address: ids fit the 32-bit integers of the expression language,
// and a piece can only name objects the host knows.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// The record of one call: the object called, 0, the method's number (its
// position in the message table, "new" is 0), the result (empty before the
// call; the component leaves its own value there, which the host takes
// over), and the arguments (the host keeps and releases them).
struct VokScriptCall {
  VokInterface* instance;
  uint32_t reserved;
  uint32_t method;
  VokValue result;
  uint32_t count;
  VokValue* args;
};

// IVokScripting: 3 Call(record).
struct VokScriptingOps {
  VokUnknownOps unk;
  VokResult (*call)(VokInterface* self, VokScriptCall* record);
};

// {5C3A9A10-7D21-4E0B-9F3A-2B6E0C4D1A01}
inline constexpr VokIID IID_IVokScripting = {
    0x5C3A9A10, 0x7D21, 0x4E0B, {0x9F, 0x3A, 0x2B, 0x6E, 0x0C, 0x4D, 0x1A, 0x01}};
