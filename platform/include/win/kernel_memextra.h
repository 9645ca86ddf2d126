// Memory services beyond the kernel's blocks: the count of discards, by
// which a holder of many discardable blocks learns that none of them was
// discarded without asking each.
#pragma once

#include "win/kernel.h"

namespace win {

// Discards made since the program started (by GlobalDiscard or a
// reallocation to 0 bytes): while the count stays the same, no block has
// been discarded.
WINAPI_EXPORT DWORD GlobalDiscardCount();

}  // namespace win
