// Preload, NetPreload and Unload: bringing into memory, within a memory
// budget, what an icon and the icons inside it need at run time, and
// letting it go again.
#pragma once

#include <cstdint>

#include "expr/ev_sfunc.h"

extern const SfBody kSfloadBodies[];
extern const int kSfloadBodyCount;

// The bytes a preload may spend now: the memory budget less what the
// record cache holds (its purgeable records counted as free), less the
// media caches and a reserve. 64 bits wide: the budget may pass 2 GiB.
int64_t sfload_budget();
