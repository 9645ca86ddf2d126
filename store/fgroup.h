// One-call access to the tagged entries of a whole stored record: each call
// gets the record, reads or changes one entry, stores it back when it
// changed and releases it, so no caller holds a record across its own work.
#pragma once

#include <cstdint>

#include "store/record.h"
#include "store/tag.h"
#include "win/kernel.h"

constexpr uint16_t FG_ANY_TYPE = 0xFFFF;
constexpr int FG_ERR_RANGE = 160;

struct FgRect {
  int32_t left, top, right, bottom;
};

uint16_t fg_get_len(RecordId record, int16_t tag);
uint16_t fg_get_block(RecordId record, int16_t tag, void* buffer, uint16_t size);
uint16_t fg_get_str(RecordId record, int16_t tag, char* buffer, uint16_t size);
win::HGLOBAL fg_get_hand_g(RecordId record, int16_t tag);
int fg_get_rect(RecordId record, int16_t tag, FgRect* rect);
int fg_get_point(RecordId record, int16_t tag, int32_t* x, int32_t* y);

int fg_put_block(RecordId record, uint16_t type, int16_t tag, const void* data, uint16_t length);
int fg_put_hand(RecordId record, uint16_t type, int16_t tag, win::HGLOBAL data, uint16_t length);
int fg_put_str(RecordId record, uint16_t type, int16_t tag, const char* text);
int fg_put_point(RecordId record, uint16_t type, int16_t tag, int32_t x, int32_t y);
int fg_put_rect(RecordId record, uint16_t type, int16_t tag, const FgRect* rect);
int fg_delete_block(RecordId record, int16_t tag);
int fg_delete_in_type(RecordId record, int16_t tag, uint16_t type);

// The entry's data inside the held record, until fg_unlock_block.
uint8_t* fg_lock_block(RecordId record, int16_t tag, uint16_t* length);
int fg_unlock_block(RecordId record, int16_t tag, int changed, uint8_t* data);
int fg_overwrite_block(RecordId record, int16_t tag, const void* data, uint16_t length);
int16_t fg_enum_blocks(RecordId record, TagEnumProc proc, void* user);

// Called by the readers that fail with the last error set; resets it.
void fg_failure(const char* who, RecordId record, int16_t tag);
