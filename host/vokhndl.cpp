// Component handles: a table of {block, size} entries grown 32 at a time,
// whose free entries form a chain so that a freed number comes back only
// after every number freed before it.
#include "host/vokhndl.h"

#include <cstring>

#include "frame/mem32_w.h"
#include "host/vokfdata.h"

namespace {

struct Entry {
  uint32_t block;
  uint32_t size;  // of a free entry: the low 16 bits number the next free one
};

Entry* entries(VokHandleTable* t) {
  return t->block ? static_cast<Entry*>(mem_deref(win::handle_from<win::HGLOBAL>(t->block))) : nullptr;
}

// The entry in use with that number, else null.
Entry* in_use(VokHandleTable* t, uint32_t number) {
  if (!t || number == 0 || number > t->capacity) return nullptr;
  Entry* e = entries(t);
  if (!e || !e[number - 1].block) return nullptr;
  return &e[number - 1];
}

void grow(VokHandleTable* t) {
  if (t->capacity >= VOK_HANDLES_MAX) return;
  const uint32_t old = t->capacity;
  const uint32_t bytes = (old + VOK_HANDLES_STEP) * sizeof(Entry);
  win::HGLOBAL block = win::handle_from<win::HGLOBAL>(t->block);
  if (!block) {
    block = mem_alloc(bytes, MEM_MOVABLE_ZERO);
  } else {
    block = mem_realloc(block, bytes, MEM_MOVABLE_ZERO);
  }
  if (!block) return;
  t->block = block.v;
  Entry* e = entries(t);
  std::memset(&e[old], 0, VOK_HANDLES_STEP * sizeof(Entry));
  for (uint32_t i = old + 1; i < old + VOK_HANDLES_STEP; ++i) e[i - 1].size = i + 1;
  // The new entries join the end of the chain (it is empty: the table was full).
  t->first_free = static_cast<uint16_t>(old + 1);
  t->last_free = static_cast<uint16_t>(old + VOK_HANDLES_STEP);
  t->capacity = static_cast<uint16_t>(old + VOK_HANDLES_STEP);
}

void release_entry(VokHandleTable* t, uint32_t number) {
  Entry* e = entries(t);
  e[number - 1] = Entry{0, 0};
  if (t->last_free) {
    e[t->last_free - 1].size = number;
  } else {
    t->first_free = static_cast<uint16_t>(number);
  }
  t->last_free = static_cast<uint16_t>(number);
  t->used--;
}

}  // namespace

VokHandleTable* vok_handle_table_of(VokInstance* services) {
  if (!services) return nullptr;
  return reinterpret_cast<VokHandleTable*>(reinterpret_cast<uint8_t*>(services) + sizeof(VokInstance));
}

VokHandleTable* vok_handle_table(VokInterface* self) {
  return self ? vok_handle_table_of(reinterpret_cast<VokInterfaceObject*>(self)->owner) : nullptr;
}

void vok_handle_table_free(VokHandleTable* t) {
  if (!t) return;
  if (t->block) mem_free(win::handle_from<win::HGLOBAL>(t->block));
  *t = VokHandleTable{};
}

uint32_t vok_handle_new(VokHandleTable* t, uint32_t size, bool clear) {
  if (!t) return 0;
  if (t->used == t->capacity) grow(t);
  if (t->used >= t->capacity || !t->first_free) return 0;
  win::HGLOBAL block = mem_alloc(size, clear ? MEM_MOVABLE_ZERO : MEM_MOVABLE);
  if (!block) return 0;
  Entry* e = entries(t);
  const uint32_t number = t->first_free;
  t->first_free = static_cast<uint16_t>(e[number - 1].size & 0xFFFF);
  if (!t->first_free) t->last_free = 0;
  e[number - 1] = Entry{block.v, size};
  t->used++;
  return number;
}

void vok_handle_free(VokHandleTable* t, uint32_t number) {
  Entry* e = in_use(t, number);
  if (!e) return;
  mem_free(win::handle_from<win::HGLOBAL>(e->block));
  release_entry(t, number);
}

uint32_t vok_handle_detach(VokHandleTable* t, uint32_t number) {
  Entry* e = in_use(t, number);
  if (!e) return 0;
  const uint32_t block = e->block;
  release_entry(t, number);
  return block;
}

uint32_t vok_handle_size(VokHandleTable* t, uint32_t number) {
  Entry* e = in_use(t, number);
  return e ? e->size : 0;
}

uint32_t vok_handle_resize(VokHandleTable* t, uint32_t number, uint32_t size) {
  Entry* e = in_use(t, number);
  if (!e) return 0;
  win::HGLOBAL block = mem_realloc(win::handle_from<win::HGLOBAL>(e->block), size, MEM_MOVABLE);
  if (!block) return 0;
  e = in_use(t, number);
  *e = Entry{block.v, size};
  return 1;
}

void* vok_handle_lock(VokHandleTable* t, uint32_t number) {
  Entry* e = in_use(t, number);
  return e ? mem_lock(win::handle_from<win::HGLOBAL>(e->block)) : nullptr;
}

void vok_handle_unlock(VokHandleTable* t, uint32_t number) {
  if (Entry* e = in_use(t, number)) mem_unlock(win::handle_from<win::HGLOBAL>(e->block));
}

namespace {

uint32_t op_new(VokInterface* self, uint32_t size) {
  return vok_handle_new(vok_handle_table(self), size, false);
}
uint32_t op_new_clear(VokInterface* self, uint32_t size) {
  return vok_handle_new(vok_handle_table(self), size, true);
}
void op_free(VokInterface* self, uint32_t h) {
  vok_handle_free(vok_handle_table(self), h);
}
uint32_t op_size(VokInterface* self, uint32_t h) {
  return vok_handle_size(vok_handle_table(self), h);
}
uint32_t op_resize(VokInterface* self, uint32_t h, uint32_t size) {
  return vok_handle_resize(vok_handle_table(self), h, size);
}
void* op_lock(VokInterface* self, uint32_t h) {
  return vok_handle_lock(vok_handle_table(self), h);
}
uint32_t op_unlock(VokInterface* self, uint32_t h) {
  vok_handle_unlock(vok_handle_table(self), h);
  return 0;
}
uint32_t op_available(VokInterface*) {
  win::MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  win::GlobalMemoryStatus(&status);
  return static_cast<uint32_t>(status.dwAvailVirtual);
}
uint32_t op_detach(VokInterface* self, uint32_t h) {
  return vok_handle_detach(vok_handle_table(self), h);
}

const VokHandleMemoryOps kMemoryOps = {
    {}, op_new, op_new_clear, op_free, op_size, op_resize, op_lock, op_unlock, op_available,
};
const VokHandleDetachOps kDetachOps = {{}, op_detach};

}  // namespace

const VokHandleMemoryOps& vok_handle_memory_ops() {
  return kMemoryOps;
}
const VokHandleDetachOps& vok_handle_detach_ops() {
  return kDetachOps;
}
