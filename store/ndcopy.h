// Copying one icon's content into another slot (in the same or another open
// file) and deleting an icon's content: header, title, stamp, data, texts,
// graphics record and chunks follow the icon in a fixed order.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "store/record.h"

enum : int {
  ND_COPY_DEEP = 1,     // the icon's data, its icon variables and its texts
  ND_COPY_MEDIA = 2,    // the graphics record, the shared text, the chunks
  ND_COPY_LIBRARY = 4,  // the library link in the target file's own list
  ND_COPY_PALETTE = 8,  // a copied picture's colours in the target's palette
};

// 0 or an error (8, 5003, 8006 or the failing record operation's).
int nd_copy_icon(IconId source, IconId target, int flags);
int nd_copy_graphics_record(IconId source, IconId target, int flags);
// Copies a record under a new id (same type and size); 0 or an error.
int nd_copy_record(RecordId from, RecordId to);
// The icon must be unlinked from the tree already.
void nd_delete_icon(IconId icon);
uint32_t nd_icon_size(IconId icon);
bool nd_has_graphics_record(IconId icon);
