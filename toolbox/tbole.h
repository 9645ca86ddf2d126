// The display editor's OLE objects: made from a picture's OLE item with the
// item's drawing mode, drawn as a crossed box when the stored object cannot
// be read, giving their record back when the display is written out, and
// made static in their place.
#pragma once

#include <cstdint>

#include "media/oleobj.h"

int32_t tb_ole_object_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// Fills an object (not yet in a list) from the stored record: 1, or 0 when
// memory fails. A damaged record is kept to be written back as it came.
int tb_ole_from_stored(OleDisplayObject* object, const void* data, uint32_t size, const win::RECT* rect,
                       uint8_t mode, uint16_t flags);
// The object's record and its size; none when it has none or memory fails.
win::HGLOBAL tb_ole_data(const DisplayObject* object, uint32_t* size);

// The selected live OLE objects of the display being edited.
int tb_selected_ole_count();
// Edit > OLE Object > Make Static in the display editor: each selected OLE
// object is replaced by a bitmap of what it shows at its bounds, masked by
// its drawing mode as the piece-wide Make Static does; undoable. The number
// of objects made static.
int tb_make_static_selected();
