// The program-file operations of the resource module: finding a resource of
// a 16-bit program file and exchanging the contents of two resources of
// equal length. Offsets and lengths read from the file are held against
// its length.
#pragma once

#include <cstdint>

#include "fileops/pef.h"
#include "store/record.h"
#include "win/kernel.h"

constexpr int RESED_DIFFERENT_LENGTHS = 5000;

// Resource `type`, `id` of a 16-bit program file: 1 with its file offset
// and length (both inside the file), 0 when not found or not of that
// format.
int resed_ne_find_resource(const ExeIo& io, uint16_t type, uint16_t id, uint32_t* offset, uint32_t* length);
// Writes each of the two ranges' bytes in the other's place: 0, 5000 when
// the lengths differ, or PEF_IO when a read or write fails.
int resed_swap_resources(const ExeIo& io, uint32_t offset_a, uint32_t length_a, uint32_t offset_b,
                         uint32_t length_b);

// ---- Counted entries (resed_cnt.cpp) ----
// Shared resources once per file: a tagged list whose tag is the entry's
// id (1 to 2047) and whose data is a signed 16-bit use count followed by
// the resource bytes. An entry whose count falls to 0 or below goes.
constexpr int RESED_MAX_ID = 2047;
constexpr int RESED_FILL_PATTERNS = 36;

// A list held in memory: the first entry with equal bytes (0: none); a new
// entry at the lowest free id with a starting count (0: no id or memory);
// a copy of an entry's bytes (null when absent).
int resed_find_equal(win::HGLOBAL list, const void* bytes, uint32_t length);
int resed_add(win::HGLOBAL list, const void* bytes, uint32_t length, int16_t count);
win::HGLOBAL resed_entry_bytes(win::HGLOBAL list, int id, uint32_t* length);

// A list stored in a record of a file.
int resed_find_equal_in_record(RecordId record, const void* bytes, uint32_t length);
int resed_add_to_record(RecordId record, uint16_t type, const void* bytes, uint32_t length, int16_t count);
int resed_add_hand_to_record(RecordId record, uint16_t type, win::HGLOBAL bytes, int16_t count);
// The length of an entry's bytes (0 when absent or without bytes).
uint32_t resed_entry_length(RecordId record, int id);
// The entry's bytes in place, until resed_unlock_entry (changed: written
// back; 0 or the record manager's error).
uint8_t* resed_lock_entry(RecordId record, int id, uint32_t* length);
int resed_unlock_entry(RecordId record, int id, int changed, uint8_t* bytes);
// Overwrites the bytes in place (the same length only); 1 on success.
int resed_write_entry(RecordId record, int id, const void* bytes, uint32_t length);
// Adds delta to the count; at 0 or below the entry is deleted. 1 on
// success, 0 when the entry is missing or cannot be changed.
int resed_change_count(RecordId record, int id, int delta);
int resed_use_count(RecordId record, int id);
// Bytes of the entry's length overwrite it and it keeps its id; others go
// into a new entry with its count at the lowest free id: the id to use.
int resed_replace_entry(RecordId record, uint16_t type, int id, const void* bytes, uint32_t length);
// Calls `visit` for each entry (stops when it answers 0).
using ResedVisit = int (*)(int id, const uint8_t* bytes, uint32_t length, void* user);
using ResedCountedVisit = int (*)(int id, const uint8_t* bytes, uint32_t length, int count, void* user);
void resed_for_each(RecordId record, ResedVisit visit, void* user);
void resed_for_each_counted(RecordId record, ResedCountedVisit visit, void* user);

// The program's own resources: one by number and numeric type (null when
// absent); fill pattern 0 to 35 (1, or 0 when out of range); and the number
// (index + 1) of the last pattern from 35 down to 1 equal to the bytes, 0
// when none is.
win::HGLOBAL resed_load_resource(win::HINSTANCE instance, int id, int type);
int resed_fill_pattern(int index, uint8_t out[8]);
int resed_fill_pattern_number(const uint8_t pattern[8]);
