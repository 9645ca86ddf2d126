// The system functions over icons of the running piece: the flowline tree,
// icon types and titles, the icon log, and showing, erasing and layering
// icons' displays and responses.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSficonBodies[];
extern const int kSficonBodyCount;
