// The list, rectangle and point system functions.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSflistBodies[];
extern const int kSflistBodyCount;
