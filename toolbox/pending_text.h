// Placeholders of the display editor's text objects as pictures need them:
// an object that keeps a stored text record as it came, and gives it back
// for packing; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "win/kernel.h"
#include "win/types.h"

#pragma pack(push, 2)
struct TbTextObject {
  DisplayObject head;
  // The stored text record's block, owned by the object; kept as bytes
  // because objects in lists are only 2-byte aligned.
  uint8_t record[sizeof(win::HGLOBAL)];
  uint32_t size;
  uint32_t owner;  // high 16 bits: the file of the text
};
#pragma pack(pop)

win::HGLOBAL tb_text_record(const DisplayObject* object);

int32_t tb_text_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// Fills a text object record (not yet in a list) from a stored text record
// of `size` bytes, shown in `rect`: 1, or 0 when memory fails.
int tb_text_from_stored(TbTextObject* object, const void* record, uint32_t size, const win::RECT* rect,
                        uint32_t owner, uint16_t flags);
// A text object's content packed as a stored text record: a new block and
// its size, or none when memory fails. `flags` choose the packing.
win::HGLOBAL tb_text_pack(DisplayObject* object, uint32_t flags, uint32_t* size);
