// The network functions that the authoring side answers itself: the fixed
// answers of the web player's downloads, and the profiling counters of
// Bandwidth and ResetBandwidth.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"

extern const SfBody kSfnetldBodies[];
extern const int kSfnetldBodyCount;

// Enters the selector symbols (#piece, #external, #plugin) in the symbol
// dictionary: done once when the function table is built.
void sfnetld_enter_symbols();
