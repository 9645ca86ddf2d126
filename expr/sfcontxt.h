// The target functions over the current file's properties and the framework
// functions over the engine's page history and search.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfcontxtBodies[];
extern const int kSfcontxtBodyCount;
