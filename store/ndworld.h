// Open files of the icon store and the icon data of each icon: a record file
// becomes a piece, library or model with its index record; every icon keeps
// its variable data as one tagged list inside its page's data record.
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"

constexpr int ND_ERR_RANGE = 160;
constexpr int16_t ND_TAG_ENTRY_TEXT = 29;
constexpr int16_t ND_FREE_TAG_FIRST = 1700;
constexpr int16_t ND_FREE_TAG_LAST = 1999;

struct NdPoint {
  int32_t x, y;
};
struct NdRect {
  int32_t left, top, right, bottom;
};

// ---- Files ----
int nd_file_new(int file, bool is_library);
// Deletes what is at the request's path, creates the record file, opens it
// read-write and makes it a new piece ("QLIB": a library).
int nd_file_create(const RecordFileOpen* request, int slot);
int nd_file_open(int file, const RecordFileOpen* request, bool writable, RecordHeaderCheck check,
                 uint32_t signature);
int nd_file_open_slot(int file, bool is_library);
int nd_file_attach(int file, bool is_library);
int nd_file_after_open(int file);
int nd_file_flush(int file);
// The same without the current file's font map, variables and marks: for a
// file still being opened, whose in-memory ones are not its own yet.
int nd_file_flush_stored(int file);
int nd_file_save(int file, int commit_mode);
int nd_file_save_for_package(int file);
void nd_file_release(int file);
int nd_file_close(int file);
bool nd_file_is_open(int file);
bool nd_file_is_changed(int file);
void nd_file_set_changed(int file, bool on);
bool nd_file_is_temporary(int file);
void nd_file_set_temporary(int file, bool on);
bool nd_file_is_untitled(int file);
void nd_file_set_untitled(int file, bool on);
bool nd_file_is_library(int file);
void nd_file_set_library(int file, bool on);
uint16_t nd_index_format(int file);
void nd_set_index_format(int file, uint16_t format);

// ---- Icon data ----
// The icon's list inside its page and the bytes it spans; an icon whose page
// cannot be read reads as the empty list.
const uint8_t* nd_data_ptr(IconId id, uint32_t* length);
win::HGLOBAL nd_data_page(IconId id);
win::HGLOBAL nd_data_copy(IconId id);
int nd_data_store(IconId id, win::HGLOBAL list);
int nd_data_copy_to(IconId from, IconId to);
// As nd_data_copy_to followed by deleting each of `count` (at most 32) tags
// from the copy, stored once.
int nd_data_copy_to_without(IconId from, IconId to, const int16_t* drop, int count);
win::HGLOBAL nd_get_hand(IconId id, int16_t tag);
uint16_t nd_get_len(IconId id, int16_t tag);
uint16_t nd_get_block(IconId id, int16_t tag, void* buffer, uint16_t size);
uint16_t nd_get_str(IconId id, int16_t tag, char* buffer, uint16_t size);
int nd_put_block(IconId id, int16_t tag, const void* data, uint16_t length);
// As nd_put_block, a short list edited on the stack instead of in a block of
// the memory manager: for lists the store itself keeps and rewrites on
// every change of references.
int nd_put_block_on_stack(IconId id, int16_t tag, const void* data, uint16_t length);
int nd_put_hand(IconId id, int16_t tag, win::HGLOBAL data, uint16_t length);
int nd_put_str(IconId id, int16_t tag, const char* text);
int nd_delete_block(IconId id, int16_t tag);
int16_t nd_data_walk(IconId id, TagEnumProc proc, void* user);
uint8_t* nd_lock_block(IconId id, int16_t tag, uint16_t* length);
int nd_unlock_block(IconId id, int16_t tag, int changed, uint8_t* data);
int nd_get_point(IconId id, int16_t tag, NdPoint* point);
int nd_put_point(IconId id, int16_t tag, const NdPoint* point);
int nd_get_rect(IconId id, int16_t tag, NdRect* rect);
int nd_put_rect(IconId id, int16_t tag, const NdRect* rect);
// 1 and the value when the entry is 4 bytes, else 0 (value 0).
int nd_get_long(IconId id, int16_t tag, int32_t* value);
int nd_put_long(IconId id, int16_t tag, int32_t value);
KeySet nd_data_tags(IconId id);
bool nd_find_free_tag(IconId id, int16_t* tag);
uint16_t nd_get_entry_text(IconId id, char* buffer, uint16_t size);
int nd_set_entry_text(IconId id, const char* text);
