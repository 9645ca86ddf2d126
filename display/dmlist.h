// Display lists: the movable block of variable-length display objects that a
// view walks in stacking order, the common head of every object, and the
// program-wide object id counter.
#pragma once

#include <cstdint>
#include <cstring>

#include "win/kernel.h"
#include "win/types.h"

struct DisplayObject;
struct DisplayMessageArgs;

// A kind's message function: (object, message code, argument block) -> answer.
using DisplayMessageFn = int32_t (*)(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Objects sit at even offsets of their list's block, so every record that
// lives in a list is laid out with 2-byte alignment.
#pragma pack(push, 2)

// A rectangle inside a display object (left, top, right, bottom; right and
// bottom exclusive). Kept as its own type because the objects it lives in
// are only 2-byte aligned.
struct ObjRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The head every display object starts with; the kind's data follows it.
struct DisplayObject {
  uint16_t length;           // bytes of the whole object, even, at most 32766
  uint32_t id;               // program-wide id, given when the object enters a list
  DisplayMessageFn message;  // the kind's message function
  uint16_t flags;            // selection, layer, visibility and kind bits
  ObjRect bounds;            // scene coordinates
  uint16_t redraw_list;      // update lists (offsets into the update pool)
  uint16_t invalid_list;
  uint16_t spare_list;
  ObjRect saved_bounds;
};

// A list record, embedded by its owner; all zero means no list yet.
struct DisplayList {
  win::HGLOBAL memory;
  uint8_t* data;  // the block's address while locked, else null
  uint32_t used;  // bytes in use; 4 for an empty list
  int16_t lock_count;
};

#pragma pack(pop)

static_assert(sizeof(ObjRect) == 16 && alignof(ObjRect) == 2);
static_assert(sizeof(DisplayObject) == 54 && alignof(DisplayObject) == 2);

// The longest object a list takes: its length must read as a positive
// 16-bit value when a backward walk meets its trailing copy.
constexpr uint32_t DML_MAX_OBJECT = 32766;
// The shortest record a list takes: its length word and id.
constexpr uint32_t DML_MIN_OBJECT = 6;

inline win::RECT obj_rect_get(const ObjRect& r) {
  return win::RECT{r.left, r.top, r.right, r.bottom};
}
inline void obj_rect_set(ObjRect& r, const win::RECT& from) {
  r.left = from.left;
  r.top = from.top;
  r.right = from.right;
  r.bottom = from.bottom;
}

int dml_init(DisplayList* list);
win::HGLOBAL dml_create(DisplayList* list);
void dml_free(DisplayList* list);
uint8_t* dml_lock(DisplayList* list);
int dml_unlock(DisplayList* list);

DisplayObject* dml_first(DisplayList* list);
DisplayObject* dml_last(DisplayList* list);
// Inline: the screen's walks step through every object of a list on each
// update.
inline DisplayObject* dml_next(DisplayObject* object) {
  uint8_t* p = reinterpret_cast<uint8_t*>(object) + object->length + 2;
  uint16_t word;
  std::memcpy(&word, p, 2);
  return word ? reinterpret_cast<DisplayObject*>(p) : nullptr;
}
// Also takes the end marker's position (data + used - 2).
inline DisplayObject* dml_prev(void* object) {
  uint8_t* p = static_cast<uint8_t*>(object) - 2;
  uint16_t word;
  std::memcpy(&word, p, 2);
  p -= static_cast<int16_t>(word);
  std::memcpy(&word, p, 2);
  return word ? reinterpret_cast<DisplayObject*>(p) : nullptr;
}

DisplayObject* dml_find(DisplayList* list, uint32_t id);
DisplayObject* dml_find_deep(DisplayList* list, uint32_t id);
// As dml_find_deep; *group is the innermost group holding the object (null
// when it lies in the list itself), and that group's nested list stays
// locked for the caller.
DisplayObject* dml_find_with_group(DisplayList* list, uint32_t id, DisplayObject** group);

// The record starts with its length word, which is first rounded up to even
// in the caller's record. Answers the new id; 0 when out of memory or when
// the record is longer than DML_MAX_OBJECT bytes.
uint32_t dml_append(DisplayList* list, DisplayObject* record);
uint32_t dml_insert_before(DisplayList* list, uint32_t id, DisplayObject* record);
DisplayObject* dml_duplicate(DisplayList* list, uint32_t id);

int dml_make_room(DisplayList* list, uint32_t count);
void dml_remove_bytes(DisplayList* list, uint32_t offset, uint32_t count);
win::HGLOBAL dml_compact(DisplayList* list);

uint32_t dml_next_id();
void dml_set_next_id(uint32_t value);

// The nested list of a group object (its kind data starts right after the head).
inline DisplayList* dml_group_list(DisplayObject* group) {
  return reinterpret_cast<DisplayList*>(reinterpret_cast<uint8_t*>(group) + sizeof(DisplayObject));
}
