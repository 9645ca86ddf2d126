// Chunk lists: data larger than one record kept as numbered chunk records
// of one record file, and the list (a 32-bit key set) that names them.
//
// Element 1 of a list holds the file slot in bits 16-31 and the owner icon's
// number in bits 0-15; elements 2 .. n+1 hold the record numbers of chunks
// 1 .. n (sign-extended from 16 bits, 0 for a chunk without a record).
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "store/record.h"
#include "win/kernel.h"

using ChunkList = KeySet;

// Callers cut data into chunks of at most this many bytes.
constexpr uint32_t CHUNK_MAX_SIZE = 4096;
// Most chunks one list can name (its key set less the owner element).
constexpr int CHUNK_MAX_COUNT = SET32_MAX_KEYS - 1;

ChunkList chunk_list_new(int slot);
uint32_t chunk_list_owner(ChunkList list);
void chunk_list_set_owner(ChunkList list, uint32_t value);
void chunk_list_free(ChunkList list);
int chunk_list_count(ChunkList list);
// Byte size of the stored form: count, two zero bytes and the elements.
uint32_t chunk_list_data_size(ChunkList list);

// The chunk's record (0 in the low half when it has none); 0 for a chunk
// number outside the list.
RecordId chunk_record_id(ChunkList list, int chunk);
uint32_t chunk_record_size(ChunkList list, int chunk);
// Sum of the chunk records' in-memory sizes (stored sizes when `memory` is 0).
uint32_t chunk_list_total_size(ChunkList list, int memory);

win::HGLOBAL chunk_get_record(ChunkList list, int chunk);
void chunk_release(ChunkList list, int chunk);
void chunk_release_discard(ChunkList list, int chunk);
// The chunk's data as a block the caller owns; null with the record
// manager's error when it cannot be had.
win::HGLOBAL chunk_take_record(ChunkList list, int chunk, uint32_t* size, int16_t* type);
// Stores `block` (consumed on success) as the chunk's record, giving a chunk
// without a record the first free number at or above 2 of the list's file.
// 0, 5003 when the file has no free number, 8 when the list cannot grow,
// 8004 for a chunk number below 1, or the record manager's error. The new
// record stays held, as after a put.
int chunk_put(ChunkList list, int chunk, int16_t type, win::HGLOBAL block, uint32_t size);

void chunk_list_delete_records(ChunkList list);
void chunk_list_purge(ChunkList list);

// One new block with the data of chunks first .. n, sized to their total;
// null when there is no chunk, a chunk cannot be read or memory runs out.
// A first number past the last chunk gives an empty block.
win::HGLOBAL chunk_list_read_all(ChunkList list, int first, uint32_t* length);
// A new list whose chunks, numbered from `first`, hold bytes start .. end-1
// of `data`, each `chunk_size` bytes but the last; null on failure, with the
// chunks already written deleted.
ChunkList chunk_list_from_data(int slot, int16_t type, win::HGLOBAL data, uint32_t start, uint32_t end,
                               uint32_t chunk_size, int first);
// Copies every chunk into new records of `target_slot`; 0 or an error, and
// no list and no new record left behind on failure.
int chunk_list_copy(ChunkList list, int target_slot, ChunkList* out);
// Wrapping sum of the first (size - 1) / 4 little-endian words of every
// chunk record.
uint32_t chunk_list_checksum(ChunkList list);
// Asks the file layer to fetch ahead the bytes of chunks first .. last that
// are not in memory; 1 when every chunk has a directory entry. The record
// manager's last error receives the file layer's answer.
int chunk_list_prefetch(ChunkList list, int first, int last);
// 1 when the file layer has the bytes of chunks first .. last at hand.
int chunk_list_available(ChunkList list, int first, int last);

// The list read back from its stored form (`length` bytes at `data`), with
// element 1 replaced by `owner` (the stored owner means nothing once the
// list is read); null with *error 5000 when the count or the owner's slot
// does not fit, 8 when memory runs out.
ChunkList chunk_list_from_stored(const uint8_t* data, uint32_t length, uint32_t owner, int* error);
