// Services of the piece store that the character maps call before this
// subsystem is built; see docs/placeholders.md. Records, icon data and index
// slots are kept in memory only: nothing reaches a file.
#pragma once

#include <cstdint>

// A new record id (file << 16 | number) with the first free number at or
// above the given id's number; 0 when none is left.
uint32_t rm_new_record(uint32_t id);
// The tagged entries of a stored record.
uint16_t fg_get_len(uint32_t record, int16_t tag);
uint16_t fg_get_block(uint32_t record, int16_t tag, void* buffer, uint16_t size);
int fg_put_block(uint32_t record, uint16_t type, int16_t tag, const void* data, uint16_t length);
// A 4-byte entry of an icon's data; 0 when the entry is not 4 bytes.
int nd_get_long(uint32_t icon, int16_t tag, int32_t* value);
int nd_put_long(uint32_t icon, int16_t tag, int32_t value);
// An entry of the open file's index record.
uint32_t nd_index_slot(int file, int slot);
void nd_set_index_slot(int file, int slot, uint32_t value);
// Forgets everything kept (for tests).
void store_pending_strings_reset();
