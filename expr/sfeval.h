// Eval and EvalAssign (an expression held in a string, compiled and run in
// the calling icon's context) and CallTarget (a system function run on the
// piece of the author who started this wizard).
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfevalBodies[];
extern const int kSfevalBodyCount;
