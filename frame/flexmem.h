// Growable buffers: bytes of unknown total length collected in one locked
// movable block.
#pragma once

#include <cstdint>

#include "win/types.h"

struct FlexBuffer {
  win::HGLOBAL block;
  unsigned char* write;  // the next byte to write, inside the locked block
  uint32_t used;
  uint32_t room;  // bytes left behind the write address
  uint32_t step;  // extra room added with each growth
  int failed;
};

int flex_begin(FlexBuffer* buffer, uint32_t initial_room, uint32_t grow_step);
// Once a growth has failed the block is gone and every append does nothing.
int flex_append(FlexBuffer* buffer, const void* bytes, uint32_t length);
// Unlocks, fits the block to the bytes used and hands it over; null and 0
// when the buffer failed.
win::HGLOBAL flex_finish(FlexBuffer* buffer, uint32_t* size);
