// Placeholder of media element display objects as pictures need them: an
// object that keeps a picture's media item (kind, source rectangle, data)
// as it came and gives it back; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "display/dispobj.h"

#pragma pack(push, 2)
struct MedElementObject {
  DisplayObject head;
  int16_t kind;
  ObjRect source;
  uint8_t mode;
  uint8_t reserved;
  uint32_t fill_fg, fill_bg;
  uint8_t data[sizeof(win::HGLOBAL)];  // the item's data, owned; kept as bytes (2-byte alignment)
  uint32_t size;
  uint32_t owner;
};
#pragma pack(pop)

// The message function of media element objects: frees the kept data,
// answers the rest as the default does.
int32_t med_object_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// Fills a record (not yet in a list) with a copy of the data: 1, or 0 when
// memory fails.
int med_element_from_stored(MedElementObject* object, int16_t kind, const win::RECT* rect,
                            const win::RECT* source, const void* data, uint32_t size, uint32_t owner,
                            uint16_t flags);
// A copy of the object's data and its size; none when it has none or memory
// fails.
win::HGLOBAL med_element_data(const DisplayObject* object, uint32_t* size);
// The frames of the element's media; nothing is loaded yet: 1.
int32_t med_element_frame_count(const DisplayObject* object);
