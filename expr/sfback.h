// BackDoor: the hidden maintenance and diagnostic function, a table of
// operations chosen by the first argument.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"

extern const SfBody kSfbackBodies[];
extern const int kSfbackBodyCount;

// The most bytes one filling of a record file (selector 24) may add.
constexpr uint64_t SFBACK_FILL_LIMIT = 64ull << 20;
