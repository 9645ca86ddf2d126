// Icon text records: the keywords (kind 39) and the shared text (kind 38) of
// every icon, kept per page of 256 icons in one slot-table record each.
#pragma once

#include <cstdint>

#include "store/node.h"
#include "store/record.h"
#include "win/kernel.h"

constexpr int16_t ITEXT_TYPE_SHARED = 38;    // kind flag 0
constexpr int16_t ITEXT_TYPE_KEYWORDS = 39;  // kind flag 1
constexpr uint32_t ITEXT_NEW_RECORD_SIZE = 1028;

// The texts' last error: 0, 5002 (the page has no record of the kind), the
// record manager's error, or 8.
int itext_error();

// The index slot of the page's record of the kind.
int itext_index_slot(int page, int kind);
uint32_t itext_table_get(IconId icon, int kind);
void itext_table_set(IconId icon, uint32_t number, int kind);

// The record of the icon's page; for kind 0 an icon linked to a library icon
// names the library icon's page instead. 0 (error 5002) when there is none.
RecordId itext_record_id(IconId icon, int kind);
// The icon's text as a new block the caller frees, padded to an even length;
// null when there is none.
win::HGLOBAL itext_get(IconId icon, uint32_t* length, int kind);
uint32_t itext_size(IconId icon, int kind);
// Stores `length` bytes of `text` (null: empties the entry); 1, or 0 with
// the error set.
int itext_put(IconId icon, win::HGLOBAL text, uint32_t length, int kind);
int itext_copy(IconId from, IconId to, int kind);
int itext_clear(IconId icon, int kind);

// Keyword lists: NUL-ended strings ended by an empty one, then one byte
// naming the character set (0 plain 7-bit, 1 this system's, another value
// the set of the system that wrote it).
win::HGLOBAL itext_read(IconId icon, uint32_t* length);
int itext_write(IconId icon, win::HGLOBAL text, uint32_t length);
uint32_t itext_list_end(const uint8_t* text, uint32_t limit, uint32_t block_size);
win::HGLOBAL itext_fit(win::HGLOBAL text, uint32_t limit);
