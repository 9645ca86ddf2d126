// The target functions that read and set the current file's properties.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfcontxtBodies[];
extern const int kSfcontxtBodyCount;
