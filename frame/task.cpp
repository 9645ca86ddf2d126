// Timed tasks run from the idle step when due.
#include "frame/task.h"

#include <cstring>

#include "frame/clk.h"
#include "frame/mem32_w.h"

namespace {

// A due task runs again interval - kEarly milliseconds after its pass.
constexpr int32_t kEarly = 56;

// A non-null handles block marks the list as set up. New numbers come from last_number, which
// moves on only when an append succeeds; finished_present tells task_run_due that there are
// records to free.
struct TaskList {
  win::HGLOBAL handles;  // the record handles, 4 bytes each
  uint16_t count = 0;
  int32_t last_number = 0;
  int work_pending = 0;
  int finished_present = 0;
  uint32_t last_pass = 0;
};

TaskList g_tasks;

uint32_t* handle_slots() {
  return static_cast<uint32_t*>(mem_deref(g_tasks.handles));
}

win::HGLOBAL task_handle(int i) {
  return win::handle_from<win::HGLOBAL>(handle_slots()[i]);
}

// Appends a copy of the record; false when memory runs out.
bool append_copy(const TimedTask* record) {
  win::HGLOBAL copy = mem_new_copy(record, record->size);
  if (!copy) return false;
  // The 16-bit count caps the list at 65535 tasks. When the list cannot grow, the copy is freed
  // here, since no slot holds its handle yet.
  if (g_tasks.count == 0xFFFF ||
      mem_set_size(g_tasks.handles, (static_cast<uint32_t>(g_tasks.count) + 1) * 4, MEM_MOVABLE) == 0) {
    mem_free(copy);
    return false;
  }
  // The slots are looked up after the resize, which may have moved the block.
  handle_slots()[g_tasks.count] = copy.v;
  ++g_tasks.count;
  return true;
}

void free_finished() {
  uint32_t* slots = handle_slots();
  // Unfinished handles slide down in order: A, finished B, C becomes A, C with a count of 2.
  // task_run_due calls this after its walk, because moving slots would upset the walk's index.
  int kept = 0;
  for (int i = 0; i < g_tasks.count; ++i) {
    win::HGLOBAL h = win::handle_from<win::HGLOBAL>(slots[i]);
    const auto* rec = static_cast<const TimedTask*>(mem_deref(h));
    if (rec && rec->finished) {
      mem_free(h);
    } else {
      slots[kept++] = slots[i];
    }
  }
  g_tasks.count = static_cast<uint16_t>(kept);
  g_tasks.finished_present = 0;
}

}  // namespace

int task_init() {
  if (g_tasks.handles) return 1;
  g_tasks = TaskList{};
  g_tasks.handles = mem_alloc(0, MEM_MOVABLE_ZERO);
  return g_tasks.handles ? 1 : 0;
}

void task_free_all() {
  if (!g_tasks.handles) return;
  // The records go first, as their handles are read from the block freed next.
  for (int i = 0; i < g_tasks.count; ++i) mem_free(task_handle(i));
  mem_free(g_tasks.handles);
  g_tasks = TaskList{};
}

int task_count() {
  return g_tasks.count;
}

int32_t task_add(const TimedTask* record) {
  if (!g_tasks.handles || !record || record->size < sizeof(TimedTask)) return 0;
  int32_t number = g_tasks.last_number + 1;
  if (!append_copy(record)) return 0;
  g_tasks.last_number = number;
  auto* copy = static_cast<TimedTask*>(mem_deref(task_handle(g_tasks.count - 1)));
  copy->number = number;
  copy->finished = 0;
  // Due at once: the interval counts only from the first run.
  copy->due = clk_get_millis();
  if (!copy->suspended) g_tasks.work_pending = 1;
  return number;
}

int32_t task_set(int32_t number, TimedTask* record, uint16_t size, TaskCallback callback, int32_t interval,
                 uint16_t kind) {
  if (!g_tasks.handles || !record || size < sizeof(TimedTask)) return 0;
  record->size = size;
  record->callback = callback;
  record->interval = interval;
  record->kind = kind;
  record->suspended = 0;
  record->finished = 0;
  // At time 5000 an interval of 1000 falls due at 5944. An interval of 10 gives a negative
  // difference and, through unsigned wrapping, 4954, which is already past.
  record->due = clk_get_millis() + static_cast<uint32_t>(interval - kEarly);
  int32_t new_number = number != 0 ? number : g_tasks.last_number + 1;
  record->number = new_number;
  // Appending before the old task is retired means that a failed allocation leaves the old one
  // running.
  if (!append_copy(record)) return 0;
  if (number != 0) {
    // The old task of that number goes; the new one, just appended, keeps it.
    for (int i = 0; i < g_tasks.count - 1; ++i) {
      auto* rec = static_cast<TimedTask*>(mem_deref(task_handle(i)));
      if (rec && rec->number == number && !rec->finished) {
        rec->finished = 1;
        g_tasks.finished_present = 1;
      }
    }
  } else {
    g_tasks.last_number = new_number;
  }
  g_tasks.work_pending = 1;
  return new_number;
}

int32_t task_walk(TaskWalkFunction function, intptr_t user) {
  if (!g_tasks.handles || !function) return 0;
  // Tasks that callbacks add during the walk are seen by later walks.
  int n = g_tasks.count;
  for (int i = 0; i < n && i < g_tasks.count; ++i) {
    // The handle is fetched anew each round because a callback that adds a task resizes the handle
    // block.
    win::HGLOBAL h = task_handle(i);
    auto* rec = static_cast<TimedTask*>(mem_lock(h));
    if (!rec) continue;
    if (rec->size == 0) {
      int32_t number = rec->number;
      mem_unlock(h);
      return number;
    }
    if (rec->finished) {
      g_tasks.finished_present = 1;
      mem_unlock(h);
      continue;
    }
    int result = function(rec, user);
    // A task that is neither suspended nor finished counts as pending, even when run_step passed
    // it over as not yet due.
    if (!rec->suspended && result != 1) g_tasks.work_pending = 1;
    if (result == 1) {
      rec->finished = 1;
      g_tasks.finished_present = 1;
    }
    int32_t number = rec->number;
    mem_unlock(h);
    if (result == 2) return number;
  }
  return 0;
}

namespace {

struct RunPass {
  uint32_t now;
  uint32_t mask;
};

int run_step(TimedTask* task, intptr_t user) {
  const auto* pass = reinterpret_cast<const RunPass*>(user);
  if (task->suspended || (task->kind & pass->mask) == 0 || pass->now < task->due) return 0;
  int result = task->callback ? task->callback(task) : 1;
  // Counted from the start of the pass, so a slow callback does not push the next run back.
  task->due = pass->now + static_cast<uint32_t>(task->interval - kEarly);
  return result;
}

int remove_step(TimedTask* task, intptr_t user) {
  auto* state = reinterpret_cast<int32_t*>(user);  // [0] the number, [1] found
  // Returning 1 on the match makes task_walk mark it finished; the record after it then stops the
  // walk here. The number 0 stops it at the first record.
  if (state[1] || state[0] == 0) return 2;
  if (task->number == state[0]) {
    state[1] = 1;
    return 1;
  }
  return 0;
}

struct NextDue {
  uint32_t now;
  uint32_t best;
};

int next_due_step(TimedTask* task, intptr_t user) {
  auto* state = reinterpret_cast<NextDue*>(user);
  if (task->suspended) return 0;
  if (task->due <= state->now) {
    state->best = 0;
    return 2;
  }
  uint32_t wait = task->due - state->now;
  if (wait < state->best) state->best = wait;
  return 0;
}

}  // namespace

void task_remove(int32_t number) {
  int32_t state[2] = {number, 0};
  task_walk(remove_step, reinterpret_cast<intptr_t>(state));
}

int task_run_due(uint32_t mask) {
  if (!g_tasks.handles) return 0;
  RunPass pass{clk_get_millis(), mask};
  if (pass.now < g_tasks.last_pass) {
    // The time base wrapped: tasks waiting for old due times run at once.
    for (int i = 0; i < g_tasks.count; ++i) {
      auto* rec = static_cast<TimedTask*>(mem_deref(task_handle(i)));
      // With an interval of 1000, a due time above 944 becomes 0, which passes run_step's time
      // test. The 64-bit compare keeps the limit negative for intervals under 56.
      if (rec && static_cast<int64_t>(rec->due) > static_cast<int64_t>(rec->interval) - kEarly) rec->due = 0;
    }
  }
  // Cleared before the walk, which sets it again for tasks that remain.
  g_tasks.work_pending = 0;
  task_walk(run_step, reinterpret_cast<intptr_t>(&pass));
  g_tasks.last_pass = pass.now;
  if (g_tasks.finished_present) free_finished();
  return g_tasks.work_pending;
}

void task_run_all_due() {
  task_run_due(TASK_ALL_KINDS);
}

uint32_t task_next_due(int flag) {
  NextDue state{clk_get_millis(), 0xFFFFFFFEu};
  task_walk(next_due_step, reinterpret_cast<intptr_t>(&state));
  // A wait of 500 gives 498, and one of 2 or less gives 0 instead of wrapping. With no active task
  // the large start value is what gets reduced.
  if (flag) return state.best <= 2 ? 0 : state.best - 2;
  return state.best;
}
