// The OLE functions: verbs, iconic display, link updating and triggering of
// the OLE object a display or interaction icon shows.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfoleBodies[];
extern const int kSfoleBodyCount;
