// Byte-order conversion of stored records: the program-wide switch and
// direction, the primitive swaps, layout strings, bit-field words, tagged
// lists, value cells and the dispatch by record type.
//
// Stored data is little-endian; files of the other edition hold their
// numbers most significant byte first and lay bit fields out from the other
// end of a word. The converter never decides the order itself: the record
// layer tells it, by switching it on and setting the direction.
#pragma once

#include <cstdint>

#include "win/types.h"

// Layout string codes: a layout is a sequence of codes ended by SWAP_END.
enum : uint8_t {
  SWAP_END = 0,
  SWAP_SKIP = 1,     // followed by the number of bytes to leave as they are
  SWAP_16 = 2,       // a 16-bit field
  SWAP_2X32 = 3,     // two 32-bit fields
  SWAP_32 = 4,       // a 32-bit field
  SWAP_REAL = 5,     // an 8-byte real
  SWAP_BITS16 = 16,  // 16 w, 16 w, ...: one 16-bit word of bit fields
  SWAP_BITS32 = 32,  // 32 w, 32 w, ...: one 32-bit word of bit fields
};

// Format tags of record types kept in the record directory.
constexpr uint16_t SWAP_FORMAT_CONVERTIBLE = 0x4001;
constexpr uint16_t SWAP_FORMAT_PLAIN = 1;

// Errors of the converters.
constexpr int SWAP_ERR_DAMAGED = 5000;  // a tagged list without its end
constexpr int SWAP_ERR_NOT_CONVERTIBLE = 8005;
constexpr int SWAP_ERR_WRONG_TYPE = 8006;

// The switch: while 0 every conversion below does nothing (except swap_real).
void swap_set_enabled(int flag);
int swap_enabled();
// 1 while converting data read in the other order into this machine's order,
// 0 while converting this machine's data into the other order.
void swap_set_direction(int reading);
int swap_direction();

void swap_int16(void* value);
void swap_int32(void* value);
// The count is taken as an unsigned 16-bit number.
void swap_int16_array(void* values, uint32_t count);
void swap_int32_array(void* values, uint32_t count);
// Reverses the eight bytes of a double whatever the switch.
void swap_real(void* value);

// Converts one structure by a layout string; returns the address just behind
// it. The caller makes sure that swap_layout_size(layout) bytes are there.
uint8_t* swap_record(void* address, const uint8_t* layout);
uint8_t* swap_records(void* address, const uint8_t* layout, uint32_t count);
// Bytes that one structure of the layout covers.
uint32_t swap_layout_size(const uint8_t* layout);

// A block that begins with a table of offsets whose first entry, divided by
// the entry size, is the number of entries; converts the table (entries that
// would lie past the block are left alone).
void swap_offsets16(win::HGLOBAL block, int reading);
void swap_offsets32(win::HGLOBAL block, int reading);

// Converts the entries of one tagged list entry (tag, data, length,
// direction, user value); 0 or an error.
using SwapEntryConverter = int (*)(uint16_t tag, void* data, uint16_t length, int reading, intptr_t user);

// Walks a tagged list of `size` bytes ({tag, length, data padded to even}
// entries ended by tag 0), converting the tag and length words and each
// entry's data by the list kind's rules. 0, or 5000 when the list runs past
// its size without its end.
int swap_tagged_list(void* data, uint32_t size, int kind, int reading);
int swap_tagged_list_with(int kind, void* data, int reading, SwapEntryConverter convert, intptr_t user,
                          uint32_t size);

// One stored 16-byte value cell (or a shorter entry holding one) by its kind.
void swap_value_cell(void* cell, uint32_t size);

// The format tag of a record type.
uint16_t swap_format_tag(int16_t type);
// 1 for the types whose content has a byte-order layout (1 to 42, 50 to 62).
int swap_type_is_convertible(int16_t type);

// A record handed to the dispatcher.
struct SwapRecord {
  int16_t type;
  win::HGLOBAL content;
  uint32_t size;  // memory size of the content
  int file;       // record file slot
};

// A converter of one record type; it is called with the switch on and the
// direction set, and with the content locked at `data` (`size` bytes that are
// really there).
using SwapTypeConverter = int (*)(SwapRecord* record, uint8_t* data, uint32_t size, int reading);

// Adds or replaces the converter of a type (1 to 42, 50 to 62); the types
// whose layouts belong to later subsystems join the table this way.
void swap_register_type(int16_t type, SwapTypeConverter convert);

// Converts a record's content in place: 0, 8006 for type -1 or a convertible
// type without a converter, 8005 for type 50, 5000 for a damaged tagged
// list; types outside the convertible ranges are left as they are (0).
int swap_convert_record(SwapRecord* record, int reading);

// Converts a page of icon headers (record type 36) in the current
// direction; nothing while the switch is 0. The switch and direction are as
// before afterwards. 0 or the converter's error.
int swap_header_page(win::HGLOBAL page);

// The entries of tagged lists whose format belongs to a higher subsystem:
// kinds 16 and 17 (custom-button records) and 18 (font records). Installed
// by the subsystem at start-up; unset, only the tag and length words are
// converted. 0 or an error.
struct SwapHooks {
  int (*owner_entry)(int kind, uint16_t tag, void* data, uint16_t length, int reading) = nullptr;
};
SwapHooks& swap_hooks();
