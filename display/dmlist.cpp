// Display lists: walking, searching (also inside groups), adding, duplicating
// and removing objects, and the program-wide object id counter.
#include "display/dmlist.h"

#include <cstring>

#include "display/groupobj.h"
#include "display/pending.h"
#include "frame/mem32_w.h"

namespace {

// A list inside an object sits at an even offset, where its handle may not
// have its type's alignment: the handle is tested by value, never through a
// member call on it.
bool has_block(const DisplayList* list) {
  return list->memory.v != 0;
}

uint32_t g_next_id = 1;

uint16_t word_at(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put_word(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}

uint8_t* bytes(void* p) {
  return static_cast<uint8_t*>(p);
}

// Rounds the caller's length up to even in its own record; 0 when the
// record cannot enter a list.
uint32_t prepare_length(DisplayObject* record) {
  uint32_t length = record->length;
  if (length & 1) {
    ++length;
    if (length > 0xFFFF) return 0;
    record->length = static_cast<uint16_t>(length);
  }
  // The record must at least hold its length and id; a longer one than the
  // backward walk can read as a positive length is refused.
  if (length < DML_MIN_OBJECT || length > DML_MAX_OBJECT) return 0;
  return length;
}

// Grows the list by one object of `length` bytes at the end and locks it;
// answers the room (where the old end marker was), null when out of memory.
uint8_t* room_at_end(DisplayList* list, uint32_t length) {
  if (!dml_make_room(list, length + 2)) return nullptr;
  if (!dml_lock(list)) return nullptr;
  uint8_t* room = list->data + list->used - 2;
  list->used += length + 2;
  put_word(list->data + list->used - 2, 0);
  put_word(list->data + list->used - 4, static_cast<uint16_t>(length));
  return room;
}

DisplayObject* find_in(DisplayList* list, uint32_t id, DisplayObject** group) {
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->id == id) return o;
    if (o->message != grp_message) continue;
    DisplayList* nested = dml_group_list(o);
    if (!has_block(nested)) continue;
    if (!dml_lock(nested)) return nullptr;
    DisplayObject* inner_group = nullptr;
    DisplayObject* found = find_in(nested, id, &inner_group);
    if (found) {
      if (inner_group) {
        // Only the innermost list stays locked for the caller.
        dml_unlock(nested);
      } else {
        inner_group = o;
      }
      *group = inner_group;
      return found;
    }
    dml_unlock(nested);
  }
  return nullptr;
}

}  // namespace

int dml_init(DisplayList* list) {
  list->memory = nullptr;
  list->data = nullptr;
  list->used = 0;
  list->lock_count = 0;
  return 1;
}

win::HGLOBAL dml_create(DisplayList* list) {
  list->lock_count = 0;
  list->data = nullptr;
  list->used = 4;
  list->memory = mem_alloc(4, MEM_MOVABLE_ZERO);
  if (!has_block(list)) list->used = 0;
  return list->memory;
}

void dml_free(DisplayList* list) {
  if (has_block(list)) {
    while (list->lock_count > 0) {
      mem_unlock(list->memory);
      --list->lock_count;
    }
    mem_free(list->memory);
  }
  dml_init(list);
}

uint8_t* dml_lock(DisplayList* list) {
  if (!has_block(list)) return nullptr;
  if (list->lock_count == 0) {
    list->data = static_cast<uint8_t*>(mem_lock(list->memory));
    if (!list->data) return nullptr;
  }
  ++list->lock_count;
  return list->data;
}

int dml_unlock(DisplayList* list) {
  if (!has_block(list) || list->lock_count <= 0) return list->lock_count;
  if (--list->lock_count == 0) {
    mem_unlock(list->memory);
    list->data = nullptr;
  }
  return list->lock_count;
}

DisplayObject* dml_first(DisplayList* list) {
  if (!has_block(list) || !list->data || list->used <= 4) return nullptr;
  uint8_t* p = list->data + 2;
  return word_at(p) ? reinterpret_cast<DisplayObject*>(p) : nullptr;
}

DisplayObject* dml_last(DisplayList* list) {
  if (!has_block(list) || !list->data || list->used <= 4) return nullptr;
  return dml_prev(list->data + list->used - 2);
}

DisplayObject* dml_find(DisplayList* list, uint32_t id) {
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
    if (o->id == id) return o;
  return nullptr;
}

DisplayObject* dml_find_with_group(DisplayList* list, uint32_t id, DisplayObject** group) {
  *group = nullptr;
  return find_in(list, id, group);
}

DisplayObject* dml_find_deep(DisplayList* list, uint32_t id) {
  DisplayObject* group = nullptr;
  DisplayObject* found = find_in(list, id, &group);
  if (group) dml_unlock(dml_group_list(group));
  return found;
}

uint32_t dml_append(DisplayList* list, DisplayObject* record) {
  uint32_t length = prepare_length(record);
  if (!length) return 0;
  uint8_t* room = room_at_end(list, length);
  if (!room) return 0;
  std::memcpy(room, record, length);
  uint32_t id = dml_next_id();
  reinterpret_cast<DisplayObject*>(room)->id = id;
  dml_unlock(list);
  return id;
}

uint32_t dml_insert_before(DisplayList* list, uint32_t id, DisplayObject* record) {
  uint32_t length = prepare_length(record);
  if (!length) return 0;
  uint32_t old_used = has_block(list) ? list->used : 4;
  uint8_t* room = room_at_end(list, length);
  if (!room) return 0;
  DisplayObject* before = dml_find(list, id);
  if (before) {
    uint8_t* at = bytes(before);
    uint32_t offset = static_cast<uint32_t>(at - list->data);
    std::memmove(at + length + 2, at, old_used - offset);
    room = at;
    put_word(room + length, static_cast<uint16_t>(length));
  }
  std::memcpy(room, record, length);
  uint32_t new_id = dml_next_id();
  reinterpret_cast<DisplayObject*>(room)->id = new_id;
  dml_unlock(list);
  return new_id;
}

DisplayObject* dml_duplicate(DisplayList* list, uint32_t id) {
  DisplayObject* source = dml_find(list, id);
  if (!source) return nullptr;
  uint32_t length = source->length;
  uint8_t* room = room_at_end(list, length);
  if (!room) return nullptr;
  source = dml_find(list, id);  // the block may have moved
  std::memcpy(room, source, length);
  auto* copy = reinterpret_cast<DisplayObject*>(room);
  copy->id = dml_next_id();
  dml_unlock(list);
  return copy;
}

int dml_make_room(DisplayList* list, uint32_t count) {
  if (!has_block(list) && !dml_create(list)) return 0;
  uint64_t wanted = static_cast<uint64_t>(list->used) + count;
  if (wanted > 0xFFFFFFFFu) return 0;
  // Room made earlier is kept: growing to less would give it back.
  if (mem_get_size(list->memory) >= wanted) return 1;
  bool locked = list->lock_count > 0;
  if (locked) mem_unlock(list->memory);
  win::HGLOBAL grown = mem_realloc(list->memory, static_cast<int64_t>(wanted), MEM_MOVABLE_ZERO);
  if (grown) list->memory = grown;
  if (locked) list->data = static_cast<uint8_t*>(mem_lock(list->memory));
  return grown ? 1 : 0;
}

void dml_remove_bytes(DisplayList* list, uint32_t offset, uint32_t count) {
  if (!list->data || offset >= list->used || count > list->used - offset) return;
  std::memmove(list->data + offset, list->data + offset + count, list->used - offset - count);
  list->used -= count;
}

win::HGLOBAL dml_compact(DisplayList* list) {
  if (!has_block(list)) return nullptr;
  bool locked = list->lock_count > 0;
  if (locked) mem_unlock(list->memory);
  win::HGLOBAL shrunk = mem_realloc(list->memory, list->used, MEM_MOVABLE);
  if (shrunk) list->memory = shrunk;
  if (locked) list->data = static_cast<uint8_t*>(mem_lock(list->memory));
  return list->memory;
}

uint32_t dml_next_id() {
  return g_next_id++;
}

void dml_set_next_id(uint32_t value) {
  g_next_id = value;
}
