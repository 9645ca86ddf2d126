// Calls of user-code functions: the arguments converted by their type
// letters, the entry called through the platform's native call, and the
// result converted back into a value.
#pragma once

#include <cstdint>

struct ExprValue;

// The longest text a string result keeps, and the bytes searched for its
// terminator.
constexpr int UCD_STRING_RESULT_MAX = 30000;

// Calls function `number` of the calling icon's file with `argc` values;
// the result cell is set, or left as it was when the call fails (the
// failure is reported with message 115).
void ucd_call_function(uint32_t icon, int number, int argc, ExprValue* args, ExprValue* result);
// The same as the expression evaluator calls it.
void ucd_call(int number, uint32_t context, int argc, ExprValue* args, ExprValue* result);

// Checks a string block a library returned and hands it to the result:
// the empty string for none; an invalid or discarded handle (message 115
// variant 8, a discarded one freed) also gives the empty string; a text
// without a terminator inside the block or the first 30001 bytes is cut
// (variant 9 or 10). `who` names the entry in the messages.
void ucd_check_string_result(uint32_t handle, const char* who, ExprValue* result);
