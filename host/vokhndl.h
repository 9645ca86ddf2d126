// The services object's table of component handles: numbers from 1 that
// name movable blocks for components, handed out oldest-freed first.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// The own data of the services object, after its instance header.
struct VokHandleTable {
  uint32_t block;  // platform handle of the entries, 8 bytes each; 0 none
  uint16_t first_free;
  uint16_t last_free;
  uint16_t used;
  uint16_t capacity;  // a multiple of 32, at most 8192
};
static_assert(sizeof(VokHandleTable) == 12);
constexpr uint16_t VOK_HANDLES_MAX = 8192;
constexpr uint16_t VOK_HANDLES_STEP = 32;

// The table of the services object whose interface object this is, and of
// the services instance itself.
VokHandleTable* vok_handle_table(VokInterface* self);
VokHandleTable* vok_handle_table_of(VokInstance* services);
// Frees the table block only: memory still held by entries stays.
void vok_handle_table_free(VokHandleTable* table);

uint32_t vok_handle_new(VokHandleTable* table, uint32_t size, bool clear);
void vok_handle_free(VokHandleTable* table, uint32_t number);
// The entry's block, now the caller's; the entry is freed. 0 for a number
// out of range or not in use.
uint32_t vok_handle_detach(VokHandleTable* table, uint32_t number);
uint32_t vok_handle_size(VokHandleTable* table, uint32_t number);
// 1 with the new block and size recorded; 0 with the entry unchanged.
uint32_t vok_handle_resize(VokHandleTable* table, uint32_t number, uint32_t size);
void* vok_handle_lock(VokHandleTable* table, uint32_t number);
void vok_handle_unlock(VokHandleTable* table, uint32_t number);

const VokHandleMemoryOps& vok_handle_memory_ops();
const VokHandleDetachOps& vok_handle_detach_ops();
