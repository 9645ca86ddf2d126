// Saving list values with the engine's state and restoring them: the saved
// block of one list object, the save and restore passes over a value and the
// lists nested in it, and the end of a restore's slot translation.
#pragma once

#include <cstdint>

#include "expr/list.h"

constexpr int LIST_ERR_RESTORE = 8006;  // no translation table, or the object cannot be made

// The saved block of the value's object in a new movable block: {u8 kind,
// i32 chain bytes C, i32 count, i32 element bytes E}, the chain's 8-byte
// records, the elements (E bytes; property lists and script objects the
// names, then E bytes of values), then, in the order of their cells, the
// texts of element strings not held inside their cell and the names of
// element symbols, each {u32 length, bytes}. Null with length 0 when the
// value refers to nothing or memory runs out.
win::HGLOBAL list_save_block(const ExprValue* list, uint32_t* length);
// Rebuilds the object of a saved cell (its old slot, serial and stamp) from
// its block and makes the cell refer to the new object, whose translation
// from the old slot is recorded. 0; 8004 for a bad argument or a block whose
// parts do not add up; 8006 when no translation table is active or the
// object cannot be made (nothing is left behind).
int list_restore_block(const uint8_t* block, uint32_t length, ExprValue* cell);
// The raw element cells of a list object into (direction 2) or out of
// (direction 1) a buffer of `length` bytes; the bytes copied, 0 when the list
// has no elements or the length is not the elements' own.
uint32_t list_copy_elements(ListObjectBase* object, uint8_t* buffer, uint32_t length, int direction);

// What the engine's variable store supplies: its state record file, where
// each object's block is kept under the object's slot number when saved.
struct ListStateStore {
  bool (*write)(int32_t slot, const uint8_t* block, uint32_t length, void* user);
  // A new movable block with the block saved under the slot, null when
  // there is none.
  win::HGLOBAL (*read)(int32_t slot, uint32_t* length, void* user);
  // The scripting host re-attaches a restored script object; may be null.
  void (*attach_script_object)(const ExprValue* cell, void* user);
  void* user;
};

// Saves a value's object and the lists nested in it, each object once in a
// pass (list_clear_marks starts a pass). 0; 8 when a block cannot be made,
// 8004 when the store cannot write it.
int list_save_value(const ExprValue* cell, const ListStateStore& store);
// Restores a saved cell between list_remap_begin and list_remap_end: an
// object already restored in this pass gains a reference, one still alive
// is kept, any other is rebuilt from its block with its nested lists. The
// cell then refers to the object (the empty string when it could not come
// back, with the error). The rebuilt chain already holds the object's
// variable records: the store puts the cell in place without noting it.
int list_restore_value(ExprValue* cell, const ListStateStore& store);
// Translates the containing-list records of every object rebuilt in the
// pass and frees the translation table.
void list_remap_end();
