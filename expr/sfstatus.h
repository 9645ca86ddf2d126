// What the system functions leave for the piece to read after a call:
// EvalStatus with EvalMessage, and IOStatus; and the text of a value.
#pragma once

#include <cstdint>
#include <string>

#include "expr/evxvert.h"
#include "win/types.h"

// Stores EvalStatus and EvalMessage; the message handle (null: none) is
// taken.
void sf_set_eval_status(int error, win::HGLOBAL message);
// Stores IOStatus and answers the code.
int32_t sf_set_io_status(int32_t code);
// The text of a value (a copy: the value is unlocked again).
std::string sf_value_text(const ExprValue* value);
