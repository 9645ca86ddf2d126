// An icon's chunks: the list kept as entry 35 of the icon's data.
#include "store/ndchunk.h"

#include "frame/mem32_w.h"
#include "store/ndworld.h"
#include "store/tag.h"

// Gives chunk list operations an icon to work on, by reading a list from the icon's data and
// storing it back there. Reading makes a fresh handle that the caller must free or pass to a call
// that consumes it. Storing goes by the owner stamped in the list, so replacing stamps first and
// stores after. The copy and data-cutting paths build a new list and end in that same replace. The
// remaining functions read a temporary list or pass the caller's straight on.
ChunkList nd_chunks_new(int slot) {
  return chunk_list_new(slot);
}

ChunkList nd_chunks_get(IconId icon) {
  uint32_t avail = 0;
  const uint8_t* data = nd_data_ptr(icon, &avail);
  uint16_t length = 0;
  const uint8_t* entry = tag_locate(data, avail, ND_TAG_CHUNKS, &length);
  if (!entry) return nullptr;
  // The stored owner means nothing: the list belongs to the icon it is read from.
  int error = 0;
  // An absent entry leaves g_rm_error as it was, while a list that can't be built sets it; the
  // result is null in both cases.
  ChunkList list = chunk_list_from_stored(entry, length, icon, &error);
  if (!list) {
    g_rm_error = error;
    return nullptr;
  }
  return list;
}

int nd_chunks_put(ChunkList list, int store) {
  if (!list) return 0;
  IconId icon = chunk_list_owner(list);
  int r = 0;
  // An empty list removes the entry even when `store` is 0; a list with chunks and `store` 0 is
  // only freed.
  if (chunk_list_count(list) == 0) {
    if (nd_id_number(icon)) r = nd_delete_block(icon, ND_TAG_CHUNKS);
  } else if (store && nd_id_number(icon)) {
    uint32_t size = chunk_list_data_size(list);
    r = nd_put_block(icon, ND_TAG_CHUNKS, mem_lock(list), static_cast<uint16_t>(size));
    mem_unlock(list);
  }
  chunk_list_free(list);
  return r;
}

int nd_chunks_replace(IconId icon, ChunkList list, int delete_old) {
  if (!nd_id_number(icon)) {
    // Without an icon nothing would name the new records, so they go along with the list.
    chunk_list_delete_records(list);
    chunk_list_free(list);
    return 0;
  }
  // The old chunks go only once the new list is stored: a failed store
  // leaves the icon with the chunks it had.
  ChunkList old = delete_old ? nd_chunks_get(icon) : nullptr;
  int r = 0;
  if (list && chunk_list_count(list) != 0) {
    // nd_chunks_put stores under the list's owner, so the stamp has to come first.
    chunk_list_set_owner(list, icon);
    r = nd_chunks_put(list, 1);
  } else {
    chunk_list_free(list);
    if (delete_old) r = nd_delete_block(icon, ND_TAG_CHUNKS);
  }
  if (old) {
    if (r == 0) chunk_list_delete_records(old);
    chunk_list_free(old);
  }
  return r;
}

void nd_chunks_delete_records(ChunkList list) {
  chunk_list_delete_records(list);
}

int nd_chunk_count(IconId icon) {
  ChunkList list = nd_chunks_get(icon);
  int n = chunk_list_count(list);
  chunk_list_free(list);
  return n;
}

int nd_chunk_list_count(ChunkList list) {
  return chunk_list_count(list);
}

uint32_t nd_chunks_total_size(IconId icon) {
  ChunkList list = nd_chunks_get(icon);
  uint32_t n = chunk_list_total_size(list, 0);
  chunk_list_free(list);
  return n;
}

uint32_t nd_chunk_size(ChunkList list, int chunk) {
  return chunk_record_size(list, chunk);
}

void nd_chunks_purge(IconId icon) {
  ChunkList list = nd_chunks_get(icon);
  chunk_list_purge(list);
  chunk_list_free(list);
}

win::HGLOBAL nd_chunk_get(ChunkList list, int chunk) {
  return chunk_get_record(list, chunk);
}
void nd_chunk_release(ChunkList list, int chunk) {
  chunk_release(list, chunk);
}
void nd_chunk_discard(ChunkList list, int chunk) {
  chunk_release_discard(list, chunk);
}
int nd_chunk_put(ChunkList list, int chunk, int16_t type, win::HGLOBAL block, uint32_t size) {
  return chunk_put(list, chunk, type, block, size);
}

int nd_chunk_take(ChunkList list, int chunk, win::HGLOBAL* block, uint32_t* size) {
  *block = chunk_take_record(list, chunk, size, nullptr);
  // The caller gets the memory error whatever the reason for the null block.
  return *block ? 0 : RM_ERR_MEMORY;
}

int nd_chunks_store_data(IconId icon, int16_t type, win::HGLOBAL data, uint32_t start, uint32_t end,
                         uint32_t chunk_size, int first, int delete_old) {
  ChunkList list = chunk_list_from_data(nd_id_file(icon), type, data, start, end, chunk_size, first);
  if (!list) return 0;
  const int count = chunk_list_count(list);
  // The list is consumed by the replace; a copy of it lets a failed store
  // delete the new chunks.
  ChunkList keep = count ? set_copy(list) : nullptr;
  if (count && !keep) {
    // The new records are already in the file here and only this list names them, so they must go
    // before it is freed.
    chunk_list_delete_records(list);
    chunk_list_free(list);
    g_rm_error = RM_ERR_MEMORY;
    return 0;
  }
  int r = nd_chunks_replace(icon, list, delete_old);
  // The replace has freed `list` by now, so only `keep` can still find the records to delete.
  if (r != 0) {
    chunk_list_delete_records(keep);
    chunk_list_free(keep);
    return 0;
  }
  chunk_list_free(keep);
  return 1;
}

int nd_chunks_copy(IconId target, IconId source) {
  ChunkList list = nd_chunks_get(source);
  if (!list) return 0;
  ChunkList copy = nullptr;
  int r = chunk_list_copy(list, nd_id_file(target), &copy);
  chunk_list_free(list);
  if (r != 0) {
    nd_delete_block(target, ND_TAG_CHUNKS);
    return r;
  }
  // With delete_old 0 the target's earlier chunk records are not deleted here; a caller that wants
  // them gone does that beforehand.
  return nd_chunks_replace(target, copy, 0);
}
