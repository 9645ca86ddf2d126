// Item containers: records holding items numbered 1 to 2047, each a 16-bit
// use count and its data. The custom cursors keep theirs in two of them per
// file; the record numbers are kept in the file's header.
//
// Stored form (little-endian): u16 item count, then per item, by rising
// number: u16 number, u16 use count, u32 data length, the data.
#pragma once

#include <cstdint>
#include <vector>

#include "store/record.h"

constexpr int IC_MAX_ITEMS = 2047;

struct IcItem {
  uint16_t number = 0;
  uint16_t count = 0;
  std::vector<uint8_t> data;
};

// Reads every item of a container; false when the record cannot be read or
// its bytes do not hold a container (a record of no bytes is an empty one).
bool ic_read_all(RecordId container, std::vector<IcItem>* items);
// Writes the items back as the container record of that type; 0 or an error.
int ic_write_all(RecordId container, int16_t type, const std::vector<IcItem>& items);

// Adds at the first free number from 1; the number, 0 when full or failing.
int ic_add(RecordId container, int16_t type, const void* data, uint32_t length, uint16_t count);
// Adds at a given free number; 0, 5003 when taken or outside 1..2047, or an error.
int ic_add_at(RecordId container, int16_t type, int number, const void* data, uint32_t length,
              uint16_t count);
// Replaces the data of an existing item, keeping its use count; 0, 5002 or an error.
int ic_replace(RecordId container, int16_t type, int number, const void* data, uint32_t length);
// The item's data and use count; false when it has no such item.
bool ic_read(RecordId container, int number, std::vector<uint8_t>* data, uint16_t* count);
// The number of an item whose data is byte for byte the same, else 0.
int ic_find_same(RecordId container, const void* data, uint32_t length);
// Adds delta to the use count; an item falling below 1 is deleted. The new
// count (0 when deleted), -1 when there is no such item or it cannot be written.
int ic_adjust(RecordId container, int16_t type, int number, int delta);
// 0, 5002 when there is no such item, or an error.
int ic_delete(RecordId container, int16_t type, int number);
