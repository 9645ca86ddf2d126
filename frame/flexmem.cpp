// Growable buffers collected in one locked movable block.
#include "frame/flexmem.h"

#include <cstring>

#include "frame/mem32_w.h"

// Collects bytes in a movable block that stays locked from flex_begin until flex_finish, growing
// it when an append does not fit. The write address, the used count and the room left move
// together, so used plus room stays the size asked for. A failed allocation frees the block and
// sets the failed mark, after which appends and the finish do nothing. flex_finish hands the block
// to the caller and zeroes the buffer.
int flex_begin(FlexBuffer* buffer, uint32_t initial_room, uint32_t grow_step) {
  std::memset(static_cast<void*>(buffer), 0, sizeof(*buffer));
  buffer->step = grow_step;
  buffer->block = mem_alloc(initial_room, MEM_MOVABLE);
  void* p = buffer->block ? mem_lock(buffer->block) : nullptr;
  if (!p) {
    mem_free(buffer->block);
    buffer->block = {};
    buffer->failed = 1;
    return 0;
  }
  buffer->write = static_cast<unsigned char*>(p);
  buffer->room = initial_room;
  return 1;
}

int flex_append(FlexBuffer* buffer, const void* bytes, uint32_t length) {
  if (buffer->failed || !buffer->block) return 0;
  if (buffer->room < length) {
    // With 90 bytes used, 10 left, 20 to add and a step of 100, room becomes 130 and the block
    // 220; the copy then leaves 110 used and 110 free.
    uint64_t room = static_cast<uint64_t>(buffer->room) + length + buffer->step;
    uint64_t size = buffer->used + room;
    win::HGLOBAL h = size <= 0xFFFFFFFFull
                         ? mem_realloc(buffer->block, static_cast<int64_t>(size), MEM_MOVABLE)
                         : win::HGLOBAL{};
    if (!h) {
      mem_unlock(buffer->block);
      mem_free(buffer->block);
      std::memset(static_cast<void*>(buffer), 0, sizeof(*buffer));
      buffer->failed = 1;
      return 0;
    }
    buffer->block = h;
    buffer->write = static_cast<unsigned char*>(mem_deref(h)) + buffer->used;
    buffer->room = static_cast<uint32_t>(room);
  }
  if (length) std::memcpy(buffer->write, bytes, length);
  buffer->write += length;
  buffer->used += length;
  buffer->room -= length;
  return 1;
}

win::HGLOBAL flex_finish(FlexBuffer* buffer, uint32_t* size) {
  if (buffer->failed || !buffer->block) {
    if (size) *size = 0;
    return {};
  }
  win::HGLOBAL h = buffer->block;
  mem_unlock(h);
  // A failed shrink keeps the larger block; its first `used` bytes are the data.
  win::HGLOBAL fitted = mem_realloc(h, buffer->used, MEM_MOVABLE);
  if (fitted) h = fitted;
  if (size) *size = buffer->used;
  std::memset(static_cast<void*>(buffer), 0, sizeof(*buffer));
  return h;
}
