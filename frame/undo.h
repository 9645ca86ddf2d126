// The undo log of the display editing tools: typed entries recorded in one
// movable block and played back, last first.
//
// An entry is its data, then a u16 kind and a u16 size, so that the log reads
// backwards from its end. The block grows through the bounded resize, so a
// log holds at most 65504 bytes of entries.
#pragma once

#include <cstdint>

#include "win/types.h"

// apply(kind, data, size, 0) and discard(kind, data, size, flag).
using UndoCallback = void (*)(uint16_t kind, void* data, uint16_t size, int flag);
using UndoVisit = void (*)(uint16_t kind, void* data, uint16_t size, void* user);

struct UndoLog {
  win::HGLOBAL block;
  uint32_t used;
  int step_open;
  uint32_t steps;  // closed steps
  UndoCallback apply;
  UndoCallback discard;
};

int undo_init();
void undo_shutdown();
int undo_has_data(const UndoLog* log);
// Appends an entry to the open step. With no step open, the previous log is
// discarded first (flag 0) and a new one begun. Returns 1, or 0 when the block
// cannot grow or the size does not fit the entry's 16-bit size field.
int undo_record(UndoLog* log, uint16_t kind, const void* data, uint32_t size);
void undo_end_step(UndoLog* log);
// Plays the log back, last entry first. Entries recorded by the apply callback
// form the new step (the redo step); the played entries are then discarded
// with flag 1.
void undo_apply(UndoLog* log);
void undo_forget(UndoLog* log);  // closes the step and discards every entry (flag 0)
void undo_discard(UndoLog* log, int flag);
void undo_walk(UndoLog* log, UndoVisit visit, void* user);
