// The empty system-function body: takes any arguments and returns 0, for the
// functions kept only so that older pieces still compile.
#pragma once

#include "expr/ev_sfunc.h"

int32_t evstub_empty(int argc, ExprValue* args);
// The bodies of this module for the function table.
extern const SfBody kEvstubBodies[];
extern const int kEvstubBodyCount;
