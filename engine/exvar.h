// The variables' saved state (engine module 9): the running values of the
// variables written into the records file with the engine state and read
// back on resume, with their long texts, symbol names and lists.
#pragma once

#include <cstdint>

#include "engine/xv.h"

constexpr int16_t EXVAR_STATE_LENGTH = 32;
constexpr uint32_t EXVAR_ENTRY_SIZE = 32;

// The module's answer to the engine messages. Its 32-byte state block holds
// the record numbers of the value entries (word 0) and of the list
// directory (word 5), the next run-time variable number (bytes 26-27) and
// the number of entries (bytes 28-31).
int ex_var_module(EngineMessage* message);
