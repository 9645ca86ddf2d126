// The file system functions.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSffileBodies[];
extern const int kSffileBodyCount;
