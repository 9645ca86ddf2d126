// Engine tasks (engine module 3): timed-task entries with one common
// handler, a table of task types, suspension while the engine is paused,
// and the task list saved in the records file.
#include "engine/extask.h"

#include <cstring>
#include <vector>

#include "engine/exclock.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/pending.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "media/vdoicon.h"
#include "store/tag.h"

namespace {

// Runs the engine's timed work as entries of the shared timed-task list, with the type and two
// arguments kept behind the common TimedTask part, which must stay first for the casts here to
// hold. The list calls fire(), which finds the type's function in g_types. A task is known by its
// type and both arguments, and adding one first searches for the same three. Module messages
// suspend, remove, save and restore the engine's entries and leave others in the list alone.
struct EngineTask {
  TimedTask base;
  int32_t type;
  int32_t argument1;
  int32_t argument2;
};

constexpr uint16_t kStoredSize = 40;
constexpr uint16_t kTaskKind = 4;

int fire(TimedTask* task);

// Only asks for the save; the kernel's request runs it. The answer is argument1, so 1 keeps the
// task repeating and 0 ends it after one go.
int save_records_task(int32_t argument1, int32_t argument2) {
  (void)argument2;
  ex_post_request(
      EXK_REQ_CALLBACK, 0, [](int32_t, intptr_t) { ex_save_state(1); }, 0);
  return argument1;
}

// Indexed by the EXT_ numbers, which are also written into saved records: reordering would make a
// restored task call another function.
EngineTaskProc g_types[EXT_TYPE_COUNT] = {
    ex_trigger_task,      // 0 trigger re-check
    video_task,           // 1 video polling
    ex_motion_task,       // 2 motion step
    save_records_task,    // 3 save the records
    ex_clock_tick,        // 4 clock and time-limit tick
    ex_conditional_task,  // 5 conditional response
    ex_sound_task,        // 6 sound polling
};

// Number of the record holding the saved list, carried in the module's 2-byte state.
uint16_t g_record = 0;

bool is_engine_task(const TimedTask* t) {
  return t->callback == fire && t->size >= sizeof(EngineTask);
}

// Turns the function's answer round: nonzero keeps the task, 0 ends it. A type without a function,
// or one out of range as a restored record may hold, ends too.
int fire(TimedTask* task) {
  auto* t = reinterpret_cast<EngineTask*>(task);
  const int32_t type = t->type, a1 = t->argument1, a2 = t->argument2;
  EngineTaskProc f = type >= 0 && type < EXT_TYPE_COUNT ? g_types[type] : nullptr;
  // The function may add or remove tasks; the record is not touched after.
  return f && f(a1, a2) ? 0 : 1;
}

struct Find {
  int32_t type, a1, a2;
  int32_t number = 0;
};

int find_step(TimedTask* task, intptr_t user) {
  auto* f = reinterpret_cast<Find*>(user);
  if (!is_engine_task(task)) return 0;
  const auto* t = reinterpret_cast<const EngineTask*>(task);
  if (t->type == f->type && t->argument1 == f->a1 && t->argument2 == f->a2) {
    f->number = task->number;
    return 2;
  }
  return 0;
}

int32_t find_task(int32_t type, int32_t a1, int32_t a2) {
  Find f{type, a1, a2};
  task_walk(find_step, reinterpret_cast<intptr_t>(&f));
  return f.number;
}

int suspend_step(TimedTask* task, intptr_t user) {
  if (is_engine_task(task)) task->suspended = static_cast<int32_t>(user);
  return 0;
}

int remove_all_step(TimedTask* task, intptr_t user) {
  (void)user;
  return is_engine_task(task) ? 1 : 0;
}

int count_step(TimedTask* task, intptr_t user) {
  if (is_engine_task(task)) ++*reinterpret_cast<int*>(user);
  return 0;
}

// Writes fixed little-endian offsets that restore_step() reads back; bytes 22 to 27 stay zero.
// Changing the layout breaks lists already saved.
int collect_step(TimedTask* task, intptr_t user) {
  if (!is_engine_task(task)) return 0;
  auto* out = reinterpret_cast<std::vector<uint8_t>*>(user);
  const auto* t = reinterpret_cast<const EngineTask*>(task);
  uint8_t r[kStoredSize] = {};
  le_put16(r + 0, kStoredSize);
  le_put32(r + 2, static_cast<uint32_t>(task->number));
  le_put32(r + 6, 0);  // the handler: an address, put back on restore
  le_put32(r + 10, static_cast<uint32_t>(task->interval));
  le_put32(r + 14, task->due);
  le_put16(r + 18, task->kind);
  le_put16(r + 20, static_cast<uint16_t>(task->suspended));
  le_put32(r + 28, static_cast<uint32_t>(t->type));
  le_put32(r + 32, static_cast<uint32_t>(t->argument1));
  le_put32(r + 36, static_cast<uint32_t>(t->argument2));
  out->insert(out->end(), r, r + kStoredSize);
  return 0;
}

int add_record(int32_t type, int32_t a1, int32_t a2, int32_t interval, int suspended) {
  EngineTask t{};
  t.base.size = sizeof(EngineTask);
  t.base.callback = fire;
  t.base.interval = interval;
  t.base.kind = kTaskKind;
  t.base.suspended = suspended;
  t.type = type;
  t.argument1 = a1;
  t.argument2 = a2;
  return task_add(&t.base) ? 1 : 0;
}

// Takes back only type, arguments and interval; the number, due time and suspended flag are not
// read, and tasks come in suspended. A record of another length is skipped, while a failed add
// sets result 8 and ends the enumeration.
int restore_step(int16_t tag, uint8_t* r, uint16_t length, void* user, TagEnumContext* ctx) {
  (void)tag;
  (void)ctx;
  if (length != kStoredSize) return 1;
  if (!add_record(le_get32s(r + 28), le_get32s(r + 32), le_get32s(r + 36), le_get32s(r + 10), 1)) {
    *static_cast<int*>(user) = 8;
    return 0;
  }
  return 1;
}

}  // namespace

// An equal task is left as it is, its interval too: asking for 500 ms where one runs at 100
// answers 1 and keeps 100. A new one starts suspended if the engine is paused.
int ex_task_add(int32_t type, int32_t a1, int32_t a2, int32_t interval) {
  if (find_task(type, a1, a2)) return 1;
  return add_record(type, a1, a2, interval, ex_is_paused());
}

int ex_task_ensure(int32_t type, int32_t a1, int32_t a2, int32_t interval) {
  return ex_task_add(type, a1, a2, interval);
}

void ex_task_remove(int32_t type, int32_t a1, int32_t a2) {
  if (const int32_t number = find_task(type, a1, a2)) task_remove(number);
}

int ex_task_exists(int32_t type, int32_t a1, int32_t a2) {
  return find_task(type, a1, a2) ? 1 : 0;
}

void ex_task_suspend_all(int run) {
  task_walk(suspend_step, run ? 0 : 1);
}

int ex_task_count() {
  int n = 0;
  task_walk(count_step, reinterpret_cast<intptr_t>(&n));
  return n;
}

EngineTaskProc ex_task_set_function(int32_t type, EngineTaskProc function) {
  if (type < 0 || type >= EXT_TYPE_COUNT) return nullptr;
  EngineTaskProc old = g_types[type];
  g_types[type] = function;
  return old;
}

// Both forms are removed first, since the search needs equal arguments. 0.5 minutes gives a
// repeating task every 30000 ms; 0 or less gives a single go with interval 1.
void ex_save_records_every(double minutes) {
  ex_task_remove(EXT_SAVE, 1, 0);
  ex_task_remove(EXT_SAVE, 0, 0);
  if (minutes > 0)
    ex_task_add(EXT_SAVE, 1, 0, static_cast<int32_t>(minutes * 60000.0));
  else
    ex_task_add(EXT_SAVE, 0, 0, 1);
}

int ex_task_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      g_record = exrec_new_record();
      le_put16(m->state, g_record);
      m->state_length = 2;
      return 0;
    case EM_RESTORE: {
      if (m->state_length != 2) return EX_ERR_STATE_LENGTH;
      g_record = le_get16(m->state);
      uint32_t size = 0;
      win::HGLOBAL h = exrec_read_copy(g_record, &size);
      if (!h) return 8;
      int result = 0;
      int changed = 0;
      // Cleared so that the check after the enumeration sees only this read's errors.
      g_tag_error = 0;
      tag_enum(static_cast<uint8_t*>(mem_deref(h)), size, restore_step, &result, &changed);
      mem_free(h);
      if (g_tag_error) result = 8;
      // Releases the tasks restored as suspended, even after a partial failure.
      ex_task_suspend_all(1);
      return result;
    }
    case EM_SAVE: {
      if (m->state_length != 2) return EX_ERR_STATE_LENGTH;
      le_put16(m->state, g_record);
      std::vector<uint8_t> bytes;
      task_walk(collect_step, reinterpret_cast<intptr_t>(&bytes));
      win::HGLOBAL list = tag_new_list();
      if (!list) return 8;
      int16_t tag = 0;
      // One tag per record, numbered from 1: 80 bytes become tags 1 and 2.
      for (size_t at = 0; at < bytes.size(); at += kStoredSize) {
        if (!tag_put(list, ++tag, bytes.data() + at, kStoredSize)) {
          tag_free_list(list);
          return 8;
        }
      }
      return exrec_put_record(g_record, list, tag_hand_size(list));
    }
    case EM_FREE:
      task_walk(remove_all_step, 0);
      return 0;
    case EM_RESET:
      task_walk(remove_all_step, 0);
      exrec_delete_record(g_record);
      g_record = 0;
      return 0;
    case EM_PAUSE:
    case EM_WINDOW_DESTROYED:
      ex_task_suspend_all(0);
      return 0;
    case EM_RESUME:
      // Running needs both a window and no pause, so this message and the next each check the
      // other condition before releasing the tasks.
      if (ex_window_exists()) ex_task_suspend_all(1);
      return 0;
    case EM_WINDOW_SHOWN:
      if (!ex_kernel_paused_flag()) ex_task_suspend_all(1);
      return 0;
    default:
      return 0;
  }
}
