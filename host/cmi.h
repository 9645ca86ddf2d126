// Learner tracking: the 57 tracking functions reach the tracking provider,
// a scripting component's global handlers, by function number.
#pragma once

#include <string>

struct ExprValue;

constexpr int CMI_MESSAGE = 274;
constexpr int CMI_FUNCTION_COUNT = 57;

// The handler name of a function number (1 to 57; "" otherwise), and its
// fallback with "ZP" in place of "CMI".
const char* cmi_function_name(int function);
std::string cmi_fallback_name(int function);

// Calls tracking function `function` with its arguments: the handler of its
// name, else of its fallback name; with neither, message 274 (until its
// second button turns it off) and the empty result. The result cell starts
// empty and gets the handler's result. With the trace on, the call and its
// result are written to the trace, a login's arguments after the user id
// as "***".
void cmi_call(ExprValue* out, int argc, int function, const ExprValue* args);

// The call trace switch (BackDoor selector 20).
void cmi_set_call_trace(int on);
int cmi_call_trace();
// The text a trace line shows for a call (tests).
std::string cmi_trace_text(int function, int argc, const ExprValue* args);

// Where tests put a provider of their own in front of the components (null:
// none).
using CmiProviderFn = void (*)(ExprValue* out, int argc, int function, const ExprValue* args);
void cmi_set_test_provider(CmiProviderFn provider);
// Turns message 274 back on (a new run).
void cmi_reset_messages();

// Reports an interaction the learner leaves to the tracking provider
// (CMIAddInteraction): the date and time, its id (its expression, else its
// title), objective, type, correct responses, the learner's response,
// "C"/"W"/"N" for what was matched, the weight ("0" when none, an integer
// as such, else a real to one decimal) and the time spent in it.
void cmi_track_interaction(uint32_t interaction);
// The weight's text from the value of its expression (null: none).
std::string cmi_weight_text(const ExprValue* weight);
