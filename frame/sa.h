// String arrays: NUL-terminated texts packed into one movable block behind an
// 8-byte header {u32 0, u32 used size}. A text is addressed by the byte offset
// of its first character from the start of the block (valid offsets are 8 up
// to the used size - 1); inserting, deleting or replacing a text moves the
// offsets of every text behind it. The block is also the stored form.
#pragma once

#include <cstdint>

#include "win/types.h"

struct StringArray {
  win::HGLOBAL block;
  char* data;  // the block's address while locked
  int16_t lock_count;
};

constexpr uint32_t SA_HEADER_SIZE = 8;

// Makes a new block holding a copy of the texts in `texts` (a block of packed
// texts without a header; none for an empty array) and 2048 spare bytes.
int sa_open(StringArray* sa, win::HGLOBAL texts);
// Takes over a block that already has the layout above; a used size that
// disagrees with the block is brought within it.
void sa_attach(StringArray* sa, win::HGLOBAL block);
win::HGLOBAL sa_detach(StringArray* sa);
void sa_free(StringArray* sa);
int sa_is_open(const StringArray* sa);
uint32_t sa_used_size(StringArray* sa);
uint32_t sa_compact(StringArray* sa);  // the used size, or 0 when the resize fails

// Inserts text and its NUL at the offset (below 8: appends). Returns the offset
// where it was stored; 0 when the offset lies beyond the used size or the block
// cannot grow.
uint32_t sa_add_string(StringArray* sa, const char* text, uint32_t offset);
// Copies the text at the offset, cut to size - 1 bytes and NUL-terminated; an
// invalid offset gives an empty text.
void sa_get_string(StringArray* sa, uint32_t offset, char* buffer, uint32_t size);
uint32_t sa_string_size(StringArray* sa, uint32_t offset);    // length + 1; 0 when invalid
uint32_t sa_delete_string(StringArray* sa, uint32_t offset);  // bytes removed
// The change in bytes (new - old); an empty text removes the old one whole.
int32_t sa_replace_string(StringArray* sa, uint32_t offset, const char* text);
// Locks one level (left taken; release it with sa_unlock) and gives the block's
// address (with_header) or its first text's, and returns the used size, or the
// used size - 8 without the header.
uint32_t sa_lock_data(StringArray* sa, int with_header, char** address);
void sa_lock(StringArray* sa);
void sa_unlock(StringArray* sa);
