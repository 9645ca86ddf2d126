// Display sequence stamps (engine module 10): 9-bit stamps handed out in
// execution order, the dead ranges that erasing leaves, and renumbering.
#pragma once

#include <cstdint>

#include "engine/xv.h"

int ex_seq_module(EngineMessage* message);
int exseq_init();
int ex_next_stamp();
int ex_stamp_counter();
void ex_add_dead_range(int low, int high);
int ex_stamp_dead(int stamp);
int ex_live_stamp(uint32_t icon);
int ex_dead_range_count();
void ex_renumber_stamps();
