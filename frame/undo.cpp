// The display editing tools' undo log in one movable block.
#include "frame/undo.h"

#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

constexpr uint32_t kTrailer = 4;  // u16 kind, u16 size

// Calls fn(kind, data, size) for each entry of the used bytes, last first.
// Entries of 0 bytes are entries like any other: the walk ends at the start of
// the block, so nothing recorded before them is skipped.
template <class Fn>
void walk(win::HGLOBAL block, uint32_t used, Fn fn) {
  if (!block || used == 0) return;
  auto* p = static_cast<unsigned char*>(mem_lock(block));
  if (p) {
    uint32_t pos = used;
    while (pos >= kTrailer) {
      uint16_t size = le_get16(p + pos - 2);
      uint16_t kind = le_get16(p + pos - 4);
      if (static_cast<uint32_t>(size) + kTrailer > pos) break;  // not an entry
      pos -= size + kTrailer;
      fn(kind, p + pos, size);
    }
  }
  mem_unlock(block);
}

void discard_block(win::HGLOBAL block, uint32_t used, UndoCallback discard, int flag) {
  if (discard)
    walk(block, used, [&](uint16_t kind, void* data, uint16_t size) { discard(kind, data, size, flag); });
  mem_free(block);
}

}  // namespace

int undo_init() {
  return 1;
}
void undo_shutdown() {}

int undo_has_data(const UndoLog* log) {
  return log->block ? 1 : 0;
}

int undo_record(UndoLog* log, uint16_t kind, const void* data, uint32_t size) {
  if (size > 0xFFFF) return 0;
  if (!log->step_open) {
    undo_discard(log, 0);
    log->block = mem_alloc(0, MEM_MOVABLE);
    if (!log->block) return 0;
  } else if (!log->block) {
    return 0;
  }
  uint64_t end = static_cast<uint64_t>(log->used) + size + kTrailer;
  if (end > MEM_SET_SIZE_LIMIT || !mem_set_size(log->block, static_cast<uint32_t>(end), MEM_MOVABLE))
    return 0;
  auto* p = static_cast<unsigned char*>(mem_deref(log->block)) + log->used;
  if (size) std::memcpy(p, data, size);
  le_put16(p + size, kind);
  le_put16(p + size + 2, static_cast<uint16_t>(size));
  log->used = static_cast<uint32_t>(end);
  log->step_open = 1;
  return 1;
}

void undo_end_step(UndoLog* log) {
  if (!log->step_open) return;
  log->step_open = 0;
  log->steps += 1;
}

void undo_apply(UndoLog* log) {
  undo_end_step(log);
  win::HGLOBAL played = log->block;
  uint32_t used = log->used;
  log->block = {};
  log->used = 0;
  if (log->apply) {
    UndoCallback apply = log->apply;
    walk(played, used, [&](uint16_t kind, void* data, uint16_t size) { apply(kind, data, size, 0); });
  }
  undo_end_step(log);
  if (played) discard_block(played, used, log->discard, 1);
}

void undo_forget(UndoLog* log) {
  undo_end_step(log);
  undo_discard(log, 0);
}

void undo_discard(UndoLog* log, int flag) {
  win::HGLOBAL block = log->block;
  uint32_t used = log->used;
  log->block = {};
  log->used = 0;
  if (block) discard_block(block, used, log->discard, flag);
}

void undo_walk(UndoLog* log, UndoVisit visit, void* user) {
  if (!visit) return;
  walk(log->block, log->used,
       [&](uint16_t kind, void* data, uint16_t size) { visit(kind, data, size, user); });
}
