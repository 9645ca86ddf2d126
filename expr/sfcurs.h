// The system functions that set and show the pointer: SetCursor and
// ShowCursor, over the display's cursors.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfcursBodies[];
extern const int kSfcursBodyCount;
