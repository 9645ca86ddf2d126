// The functions that talk to the asset plug-ins behind sprite icons.
#pragma once

#include "expr/ev_sfunc.h"

extern const SfBody kSfmorxBodies[];
extern const int kSfmorxBodyCount;
