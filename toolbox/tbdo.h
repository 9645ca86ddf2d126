// One level of undo for display edits: every change an editing operation
// makes is recorded as an entry of the open step, and undoing a step records
// its reverse, so that a second Undo redoes.
#pragma once

#include <cstdint>

#include "frame/undo.h"

// Entry kinds.
enum TbUndoKind : uint16_t {
  TB_UNDO_ADDED = 0,      // object id: an object was added
  TB_UNDO_DELETED = 1,    // object id: an object was deleted
  TB_UNDO_GEOMETRY = 2,   // the object's own geometry record (first field its id)
  TB_UNDO_ATTRS = 3,      // TbAttrUndo
  TB_UNDO_TEXT = 4,       // the text tool's record (first field the id, second a text block)
  TB_UNDO_GROUPED = 5,    // id array: the group, then its members
  TB_UNDO_UNGROUPED = 6,  // id array: the dissolved group, then the new members
  TB_UNDO_RESTACKED = 7,  // old id, new id
  TB_UNDO_TEXT_AGAIN = 9,
};

// Kind 3's record: the object, the attributes changed and their old values.
#pragma pack(push, 2)
struct TbAttrUndo {
  uint32_t id;
  uint32_t mask;
  uint8_t style[48];  // ShapeStyle as stored
  uint8_t text[48];   // text attributes
  uint8_t third[12];
};
#pragma pack(pop)
static_assert(sizeof(TbAttrUndo) == 116);

int tb_can_undo();
void tb_undo();
void tb_forget_undo();
// 1 when recorded. When the entry cannot be kept the whole undo is forgotten
// and the rest of the step is not recorded either: a step is undone whole or
// not at all.
int tb_record_undo(int kind, const void* data, uint32_t length);
// The recorder handed to objects with message 13 (their geometry record).
void tb_undo_recorder(int kind, const void* data, uint32_t length);
void tb_end_undo_step(int mark_changed);
int tb_record_attr_undo(uint32_t mask, const void* style, const void* text, const void* third, uint32_t id);
void tb_undo_apply(uint16_t kind, void* data, uint16_t length, int mode);
void tb_undo_free(uint16_t kind, void* data, uint16_t length, int mode);
void tb_undo_select(uint32_t id);
int tb_undo_group(const uint32_t* ids, uint32_t length);
int tb_undo_restack(uint32_t old_id, uint32_t new_id);
// The buffer itself (tests read its entries).
UndoLog* tb_undo_log();
