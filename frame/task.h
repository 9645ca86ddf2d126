// Timed tasks: records with a callback, an interval and a kind that the idle
// step runs when they are due.
#pragma once

#include <cstdint>

struct TimedTask;
// Result: 1 the task is finished, 2 stop the current walk, else keep it.
using TaskCallback = int (*)(TimedTask* task);
using TaskWalkFunction = int (*)(TimedTask* task, intptr_t user);

// The fixed fields; the caller's own data follows them in the caller's record.
struct TimedTask {
  uint16_t size;  // the whole record, fixed fields and the caller's data
  int32_t number;
  TaskCallback callback;
  int32_t interval;
  uint32_t due;
  uint16_t kind;
  int32_t suspended;
  int32_t finished;
};

constexpr uint32_t TASK_ALL_KINDS = 0x7FFF;

int task_init();
void task_free_all();
int32_t task_add(const TimedTask* record);
int32_t task_set(int32_t number, TimedTask* record, uint16_t size, TaskCallback callback, int32_t interval,
                 uint16_t kind);
void task_remove(int32_t number);
int task_run_due(uint32_t mask);
void task_run_all_due();
uint32_t task_next_due(int flag);
int32_t task_walk(TaskWalkFunction function, intptr_t user);
// The number of tasks in the list (finished ones not yet freed included).
int task_count();
