// Services of the expression language subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "expr/evxvert.h"
#include "win/kernel.h"
#include "win/user.h"

// The body of every system function not built yet: takes any arguments and
// answers 0 (the empty string, 0.0 or the integer 0 by result kind).
win::HGLOBAL sf_pending_string(int argc, ExprValue* args);
int32_t sf_pending_integer(int argc, ExprValue* args);
double sf_pending_real(int argc, ExprValue* args);
ExprValue* sf_pending_value(ExprValue* cell, int argc, ExprValue* args);
