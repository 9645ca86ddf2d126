// Picture utilities: a picture made of one bitmap, whether a picture covers
// its frame opaquely, deleting the records a picture owns, copying a stored
// picture with its bitmap records into another file, and measuring (stored
// size, checksum of the bitmaps, deepest bitmap).
#pragma once

#include <cstdint>

#include "display/pigapi.h"
#include "store/record.h"

struct PigBitmapSpec {
  win::RECT rect;        // source and destination of the bitmap
  int32_t file;          // record-file slot of the new picture
  int32_t mode;          // low 8 bits
  int32_t allow_record;  // a large bitmap may go into a record of its own
};

// A picture holding the one bitmap, or none; never leaves records behind
// when it fails.
PigPicture pig_from_bitmap(win::HGLOBAL bitmap, const PigBitmapSpec* spec);
// 1 when an item covers the whole origin rectangle opaquely, else 0.
int pig_is_opaque(win::HGLOBAL picture, int file);
// Deletes the bitmap records the picture names and releases its media
// elements' stored data; the picture block is left to the caller. 0 at once
// for a missing or invalid picture or no file, else the walk's result.
int pig_play_standard(win::HGLOBAL picture, int file, uint32_t owner);
// The same for a picture that `kept` replaces, except the media items that
// `kept` still holds (the same stored block, or one naming the same
// location tag of the owner): their data and blocks stay for `kept`. When
// `kept` cannot be read whole, every media item stays.
int pig_play_standard_except(win::HGLOBAL picture, int file, uint32_t owner, win::HGLOBAL kept);
// The same for the stored picture record of an icon that is being freed.
void pig_play_stored_picture(int file, uint32_t icon, uint32_t record);
// The new picture record in the destination file, or 0 (nothing of the copy
// is then left there, and the source is untouched).
RecordId pig_copy_to_file(RecordId picture, int dest_file);
// The store's hook for a picture record copied for another icon (`record`,
// in the target's file): every bitmap record and media data record its
// items name in the source's file is copied into the target's file and the
// item names the copy, so that neither icon's picture shares a record with
// the other's. 0; on failure the copies made are deleted again and the
// picture is as it was copied.
int pig_copy_picture_items(uint32_t source, uint32_t target, uint32_t record, int flags);
// Stored bytes of the picture record, its bitmap records and its media
// elements' data.
uint32_t pig_stored_size(RecordId picture, uint32_t owner);
// Calls `visit` with the stored element block of every media item, in
// order; the walk's result, PIG_ERR_NONE for a missing picture and the
// check's error for a damaged one (nothing visited): 0 only when the whole
// picture was read.
using PigMediaVisit = void (*)(void* user, const uint8_t* block, uint32_t size);
int pig_for_each_media(win::HGLOBAL picture, int file, PigMediaVisit visit, void* user);
// The wrapping sum of the 32-bit words of every bitmap item and record.
uint32_t pig_bitmap_checksum(win::HGLOBAL picture, int file);
// The largest bit count of the picture's bitmaps, 0 when it has none.
uint32_t pig_max_bit_depth(win::HGLOBAL picture, int file);
