// The target functions that let a wizard edit the author's piece: read and
// set variables and initial values, create variables, retitle icons, read
// and replace an icon's calculation, and mark a guide-object icon empty.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfconstBodies[];
extern const int kSfconstBodyCount;
