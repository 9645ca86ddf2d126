// An icon's chunks: the chunk list kept as tagged entry 35 of the icon's
// data, and every chunk operation on an icon made through a list read from
// there.
#pragma once

#include <cstdint>

#include "store/chunk.h"
#include "store/node.h"

constexpr int16_t ND_TAG_CHUNKS = 35;

ChunkList nd_chunks_new(int slot);
// The icon's list as a new handle with element 1 stamped with the icon; null
// when the icon has none, its entry is damaged or memory runs out.
ChunkList nd_chunks_get(IconId icon);
// Stores a list with chunks as entry 35 of the icon in element 1 (when
// `store` is set); a list without chunks deletes the entry. The list is
// consumed. 0 or the icon data's error.
int nd_chunks_put(ChunkList list, int store);
// Stamps the new list (when given) with the icon and stores it when it holds
// a chunk; with `delete_old`, the icon's old chunk records are deleted once
// that succeeded (without a new chunk, its entry goes too). A failed store
// keeps the old chunks. The list is consumed; icon 0 deletes its records.
int nd_chunks_replace(IconId icon, ChunkList list, int delete_old);
void nd_chunks_delete_records(ChunkList list);
int nd_chunk_count(IconId icon);
int nd_chunk_list_count(ChunkList list);
uint32_t nd_chunks_total_size(IconId icon);
uint32_t nd_chunk_size(ChunkList list, int chunk);
void nd_chunks_purge(IconId icon);
win::HGLOBAL nd_chunk_get(ChunkList list, int chunk);
void nd_chunk_release(ChunkList list, int chunk);
void nd_chunk_discard(ChunkList list, int chunk);
int nd_chunk_put(ChunkList list, int chunk, int16_t type, win::HGLOBAL block, uint32_t size);
// 0, or 8 when no block came back.
int nd_chunk_take(ChunkList list, int chunk, win::HGLOBAL* block, uint32_t* size);
// Cuts bytes start .. end-1 of `data` into chunks of the icon's file and
// gives them to the icon; 1 on success, 0 on failure with nothing left.
int nd_chunks_store_data(IconId icon, int16_t type, win::HGLOBAL data, uint32_t start, uint32_t end,
                         uint32_t chunk_size, int first, int delete_old);
// Copies the source icon's chunks into the target's file for the target; 0
// or the error (the target's entry deleted on failure).
int nd_chunks_copy(IconId target, IconId source);
