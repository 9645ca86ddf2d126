// GetDispText and SetDispText: the plain text of the n-th text item of a
// display or interaction icon's stored picture, and replacing it.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfdispBodies[];
extern const int kSfdispBodyCount;
