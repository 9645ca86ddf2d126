// Tagged data blocks: a list of entries {i16 tag, u16 length, data padded to
// even length} ended by tag 0, in one movable block. Icons keep all their
// variable data in one such list, and many whole records are one.
//
// Lists that come from a file are checked as they are walked: an entry that
// runs past the bytes there stops the walk and sets g_tag_error to 5000
// (damaged data) instead of reading on.
#pragma once

#include <cstdint>

#include "win/kernel.h"

constexpr uint16_t TAG_MAX_ENTRY = 65498;    // longest data of one entry
constexpr uint32_t TAG_BLOCK_LIMIT = 65504;  // a list stays below this unless large blocks are allowed
constexpr int TAG_ERR_DAMAGED = 5000;
// What the copy-out operations answer when memory runs out (absent: null).
constexpr win::HGLOBAL TAG_NO_MEMORY{0xFFFFFFFFu};

// The damage code of the last walk that found a broken list (0 otherwise);
// reset by the caller.
extern int g_tag_error;

// Per-entry callback of the walks: answers 0 to stop. It may change the data
// in place (never its length) and then sets *changed.
struct TagEnumContext {
  int changed;
};
using TagEnumProc = int (*)(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext* ctx);

constexpr uint32_t tag_padded(uint32_t length) {
  return (length + 1u) & ~1u;
}

// ---- Lists given by address and the number of bytes readable there ----
// Size including the end tag; 0 for a null or damaged list (g_tag_error set).
uint32_t tag_list_size(const uint8_t* list, uint32_t avail);
// 0 when the list is well formed within avail bytes, else 5000.
int tag_check(const uint8_t* list, uint32_t avail);
const uint8_t* tag_find(const uint8_t* list, uint32_t avail, int16_t tag);  // entry head or null
const uint8_t* tag_end(const uint8_t* list, uint32_t avail);                // the end tag or null
int16_t tag_nth(const uint8_t* list, uint32_t avail, int n);
uint16_t tag_length(const uint8_t* list, uint32_t avail, int16_t tag);
uint16_t tag_read(const uint8_t* list, uint32_t avail, int16_t tag, void* buffer, uint16_t size);
uint16_t tag_read_str(const uint8_t* list, uint32_t avail, int16_t tag, char* buffer, uint16_t size);
// New handle with a copy of the data; null when absent, all bits set when out
// of memory.
win::HGLOBAL tag_copy_out(const uint8_t* list, uint32_t avail, int16_t tag);
const uint8_t* tag_locate(const uint8_t* list, uint32_t avail, int16_t tag, uint16_t* length);
int16_t tag_enum(uint8_t* list, uint32_t avail, TagEnumProc proc, void* user, int* changed);

// ---- Lists given by handle (the block's size bounds the walks) ----
constexpr uint32_t tag_empty_size() {
  return 2;
}
win::HGLOBAL tag_new_list();
void tag_free_list(win::HGLOBAL list);
void tag_reset_list(win::HGLOBAL list);
uint32_t tag_hand_size(win::HGLOBAL list);
bool tag_is_empty(win::HGLOBAL list);
win::HGLOBAL tag_get_hand(win::HGLOBAL list, int16_t tag);
uint8_t* tag_lock_hand(win::HGLOBAL list, int16_t tag, uint16_t* length);
void tag_unlock(win::HGLOBAL list, const void* address);
// Appends, replaces, grows or shrinks an entry; length 0 deletes. A null
// data pointer only reserves the room. A failure leaves the list unchanged.
bool tag_write(win::HGLOBAL list, int16_t tag, const void* data, uint16_t length, bool allow_large);
bool tag_put(win::HGLOBAL list, int16_t tag, const void* data, uint16_t length);
bool tag_put_hand(win::HGLOBAL list, int16_t tag, win::HGLOBAL data, uint16_t length);
bool tag_put_str(win::HGLOBAL list, int16_t tag, const char* text);
bool tag_delete(win::HGLOBAL list, int16_t tag);
int16_t tag_enum_hand(win::HGLOBAL list, TagEnumProc proc, void* user, int* changed);
