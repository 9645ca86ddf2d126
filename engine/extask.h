// Engine tasks (engine module 3): entries of the timed-task list with one
// handler, a table of task types, suspension while paused and persistence
// in the records file.
#pragma once

#include <cstdint>

#include "engine/xv.h"

enum : int32_t {
  EXT_TRIGGER = 0,
  EXT_VIDEO = 1,
  EXT_MOTION = 2,
  EXT_SAVE = 3,
  EXT_CLOCK = 4,
  EXT_RESPONSE = 5,
  EXT_SOUND = 6,
};
constexpr int EXT_TYPE_COUNT = 7;
using EngineTaskProc = int (*)(int32_t argument1, int32_t argument2);

int ex_task_module(EngineMessage* message);
int ex_task_add(int32_t type, int32_t argument1, int32_t argument2, int32_t interval);
int ex_task_ensure(int32_t type, int32_t argument1, int32_t argument2, int32_t interval);
void ex_task_remove(int32_t type, int32_t argument1, int32_t argument2);
int ex_task_exists(int32_t type, int32_t argument1, int32_t argument2);
void ex_task_suspend_all(int run);
int ex_task_count();
// Replaces a task type's function (tests); answers the old one.
EngineTaskProc ex_task_set_function(int32_t type, EngineTaskProc function);
// SaveRecords: minutes > 0 saves every n minutes, else once.
void ex_save_records_every(double minutes);
