// Movable memory blocks: the thin layer over the platform's global memory
// that every module allocates through.
#pragma once

#include <cstdint>

#include "win/kernel.h"

// Allocation flags (the platform's global allocation flags).
constexpr uint16_t MEM_MOVABLE = 0x0002;
constexpr uint16_t MEM_ZEROINIT = 0x0040;
constexpr uint16_t MEM_MOVABLE_ZERO = 0x0042;

// Largest sizes that the bounded resize functions accept.
constexpr uint32_t MEM_SET_SIZE_LIMIT = 65504;
constexpr uint32_t MEM_PUT_AT_LIMIT = 65535;

// The program-wide memory budget in bytes (total physical memory less 5 MiB).
extern uint32_t g_mem_budget;

void mem_set_budget();
win::HGLOBAL mem_alloc(uint32_t size, uint16_t flags);
void* mem_alloc_locked(uint32_t size, uint16_t flags);
win::HGLOBAL mem_new_copy(const void* src, uint32_t length);
void* mem_copy_locked(const void* src, uint32_t length);
win::HGLOBAL mem_dup(win::HGLOBAL h);
int mem_set_size(win::HGLOBAL h, uint32_t size, uint16_t flags);
win::HGLOBAL mem_realloc(win::HGLOBAL h, int64_t size, uint16_t flags);
int mem_put_at(win::HGLOBAL h, const void* src, uint32_t length, uint32_t offset);
win::HGLOBAL mem_put_at_any(win::HGLOBAL h, const void* src, uint32_t length, uint32_t offset);
void mem_free(win::HGLOBAL h);
void mem_free_locked(void* data);
uint32_t mem_get_size(win::HGLOBAL h);
int mem_is_discarded(win::HGLOBAL h);
// Blocks discarded so far: unchanged, no block was discarded meanwhile.
uint32_t mem_discard_count();
int mem_set_discardable(win::HGLOBAL h, int on);
int mem_compare(win::HGLOBAL a, win::HGLOBAL b);
uint32_t mem_get_available();
uint32_t mem_get_available_for(uint32_t size);
int mem_request_too_large(int64_t size);
win::HGLOBAL mem_alloc_largest(uint32_t minimum, uint32_t wanted);
void* mem_zero_param_block(void* block, uint32_t size);

// Lock and unlock a block; the address stays put while the lock count is above 0.
inline void* mem_lock(win::HGLOBAL h) {
  return win::GlobalLock(h);
}
inline void mem_unlock(win::HGLOBAL h) {
  win::GlobalUnlock(h);
}
// The block's current address without locking (valid until it is resized or freed).
inline void* mem_deref(win::HGLOBAL h) {
  return win::GlobalDeref(h);
}
