// Placeholder of the display editor's OLE objects as pictures need them: an
// object that keeps the stored OLE data of a picture's item as it came and
// gives it back; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

#pragma pack(push, 2)
struct TbOleObject {
  DisplayObject head;
  uint8_t data[sizeof(win::HGLOBAL)];  // the stored OLE data, owned; kept as bytes (2-byte alignment)
  uint32_t size;
  uint8_t mode;
  uint8_t reserved;
};
#pragma pack(pop)

int32_t tb_ole_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// Fills a record (not yet in a list) with a copy of the data: 1, or 0 when
// memory fails.
int tb_ole_from_stored(TbOleObject* object, const void* data, uint32_t size, const win::RECT* rect,
                       uint8_t mode, uint16_t flags);
// A copy of the object's data and its size; none when it has none or memory
// fails.
win::HGLOBAL tb_ole_data(const DisplayObject* object, uint32_t* size);
