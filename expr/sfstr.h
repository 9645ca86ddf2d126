// The string system functions.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfstrBodies[];
extern const int kSfstrBodyCount;
