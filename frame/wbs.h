// Handle arrays: growable arrays of fixed-size elements numbered from 1, kept
// back to back in one movable block.
//
// Elements sit at a stride that is the smallest power of two not below the
// element size; element copies move exactly the element size. The descriptor
// is a plain value embedded in its owner's state; all zero means not in use.
// Every operation that raises the count and cannot grow the block returns 0 and
// leaves the array as it was.
#pragma once

#include <cstdint>

#include "win/types.h"

// Key descriptor of searches and sorts: key kind in the high 16 bits, byte
// offset of the key inside the element in the low 16 bits. Kind 2 always
// compares the unsigned 16-bit words at the offset by their difference; for
// other kinds a compare function, when set, decides; without one, kind 1 is an
// unsigned byte, 4 an unsigned 32-bit word, 6 three unsigned 16-bit words, and
// any other n compares n bytes (n = 0: all elements are equal).
using HandleArrayKey = uint32_t;

constexpr HandleArrayKey wbs_key(uint16_t kind, uint16_t offset) {
  return (static_cast<uint32_t>(kind) << 16) | offset;
}

// compare(a, b, key): negative, zero or positive. The whole key descriptor is
// passed on, so a compare function may use it to choose among its own keys.
using HandleArrayCompare = int (*)(const void* a, const void* b, HandleArrayKey key);
// merge(given, stored, key): called by sorted insertion when the key is
// already present; may change the stored element in place.
using HandleArrayMerge = void (*)(void* given, void* stored, HandleArrayKey key);
// Called per element by wbs_for_each; returning 0 stops the walk.
using HandleArrayVisit = int (*)(void* element, void* user);

struct HandleArray {
  uint32_t count;
  uint32_t element_size;
  uint32_t stride;
  uint16_t shift;
  int32_t lock_count;
  uint32_t room;  // the block's size as this module last set it (0: ask the block)
  HandleArrayCompare compare;
  win::HGLOBAL block;
  void* data;  // the block's address while lock_count is above 0
};

int wbs_create(HandleArray* a, uint16_t element_size, HandleArrayCompare compare);
void wbs_attach(HandleArray* a, uint16_t element_size, HandleArrayCompare compare, win::HGLOBAL block,
                uint32_t count);
// Fits the block to the count and hands it to the caller, who then owns it.
void wbs_detach(HandleArray* a, win::HGLOBAL* block, uint32_t* count);
void wbs_free(HandleArray* a);
void wbs_remove_all(HandleArray* a);
int wbs_is_valid(const HandleArray* a);
uint32_t wbs_count(const HandleArray* a);
int wbs_copy(HandleArray* dst, const HandleArray* src);

// Indexes are 1-based; 0 means none.
uint32_t wbs_append(HandleArray* a, const void* element);              // the new count, or 0
int wbs_append_many(HandleArray* a, uint32_t n, const void* element);  // null element: zeros
int wbs_insert(HandleArray* a, uint32_t index, const void* element);   // past the end: appends
int wbs_put(HandleArray* a, uint32_t index, const void* element);
int wbs_get(HandleArray* a, uint32_t index, void* buffer);
int wbs_delete(HandleArray* a, uint32_t index);
uint32_t wbs_for_each(HandleArray* a, HandleArrayVisit visit, void* user);

// Linear searches: the lowest index whose key equals the given element's.
uint32_t wbs_find(HandleArray* a, const void* element, void* buffer, HandleArrayKey key);
uint32_t wbs_take_match(HandleArray* a, void* element, HandleArrayKey key);

// Sorted operations: the array must be sorted ascending by the same key. Among
// equal keys, whichever the binary search probes first is found. They keep
// their key in module state for the length of the call: not re-entrant.
void wbs_sort(HandleArray* a, HandleArrayKey key);
uint32_t wbs_search_sorted(HandleArray* a, const void* element, void* buffer, HandleArrayKey key);
// Without taking a lock: the caller must hold the array locked.
void* wbs_lookup_sorted(HandleArray* a, const void* element, HandleArrayKey key);
uint32_t wbs_take_sorted(HandleArray* a, void* element, HandleArrayKey key);
// Inserts in order and returns the element's index. When the key is present,
// the merge function is called, or without one the given and the stored
// element are exchanged; the count is then unchanged.
uint32_t wbs_insert_sorted(HandleArray* a, void* element, HandleArrayMerge merge, HandleArrayKey key);

// Access brackets; they nest. Addresses from wbs_element, wbs_lookup_sorted or a
// wbs_for_each callback stay valid until the last unlock or the next change of
// the count.
uint32_t wbs_lock(HandleArray* a);
void wbs_unlock(HandleArray* a);
void* wbs_element(HandleArray* a, uint32_t index);
