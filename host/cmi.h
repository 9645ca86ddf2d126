// Learner tracking: the 57 tracking functions reach the tracking provider,
// a scripting component's global handlers, by function number.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The wrappers the tracking system variables read through: the integer
// of a function's result, its truth value (0 or 1), and its text (a
// non-text converted, cut to `size` bytes with its end). An index above 0
// is passed as the function's one integer argument (the attempt or
// objective functions). The provider missing, they read 0, 0 and "".
int32_t cmi_get_int(int function, int32_t index = 0);
int cmi_get_bool(int function, int32_t index = 0);
std::string cmi_get_text(int function, int32_t index = 0, size_t size = 4096);
// CMIAttempts and CMIObjectives: one property list per attempt (Score,
// Status, Completed, Failed, Passed, Started) or objective (ID, Score,
// Status and the same four). The provider is asked on the first read of
// a run; each read gives a list of its own.
void cmi_attempts(ExprValue* out);
void cmi_objectives(ExprValue* out);
// The tracking system variables the provider answers (the numeric and
// text ones with a getter, and the two lists): true when `number` is one,
// with its value.
bool cmi_read_variable(int number, ExprValue* out);
// The end of a run: by the piece's tracking options (attributes of its
// root icon), the score (TotalScore cut toward zero), the seconds since
// the run started and the logout are reported; the cached lists go.
void cmi_end_run(uint32_t root);

// Reports an interaction the learner leaves to the tracking provider
// (CMIAddInteraction): the date and time, its id (its expression, else its
// title), objective, type, correct responses, the learner's response,
// "C"/"W"/"N" for what was matched, the weight ("0" when none, an integer
// as such, else a real to one decimal) and the time spent in it.
void cmi_track_interaction(uint32_t interaction);
// The weight's text from the value of its expression (null: none).
std::string cmi_weight_text(const ExprValue* weight);
