// Icon attributes by attribute key: bit fields and byte runs of an icon's
// subtype and type areas, and a few derived attributes kept elsewhere.
#pragma once

#include <cstdint>

#include "store/ndworld.h"
#include "store/node.h"

// Class in bits 24-31 (0 derived, 1 subtype bits, 2 type bits, 3 subtype
// bytes, 4 type bytes), offset in 16-23, shift in 8-15, mask or length or
// derived code in 0-7.
using IconAttrKey = uint32_t;

constexpr IconAttrKey nd_attr_key(int cls, int offset, int shift, int low) {
  return static_cast<uint32_t>(cls) << 24 | static_cast<uint32_t>(offset) << 16 |
         static_cast<uint32_t>(shift) << 8 | static_cast<uint32_t>(low);
}

constexpr IconAttrKey ND_ATTR_RESPONSE_RECT = 0x3010008;
constexpr IconAttrKey ND_ATTR_GRAPHICS_RECORD = 0x4040002;
constexpr IconAttrKey ND_ATTR_ENTRY_PANE = 0x4000002;
constexpr IconAttrKey ND_ATTR_EXIT_PANE = 0x4020002;

int16_t nd_get_attr(IconId id, IconAttrKey key);
void nd_set_attr(IconId id, IconAttrKey key, int32_t value);
bool nd_get_attr_bytes(IconId id, IconAttrKey key, void* buffer);
bool nd_set_attr_bytes(IconId id, IconAttrKey key, const void* bytes);

int nd_get_response_rect(IconId id, NdRect* rect);
void nd_set_response_rect(IconId id, const NdRect* rect);
int nd_response_area_computed(IconId id);
void nd_set_response_area_computed(IconId id, int value);

RecordId nd_graphics_record(IconId id);
RecordId nd_new_graphics_record(IconId id);
void nd_free_graphics_record(IconId id);
