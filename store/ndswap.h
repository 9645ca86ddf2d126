// Byte-order layouts of the icon store's own records: the file index, the
// stamp and name tables, the pages of icon headers and icon data (each
// icon's tagged entries by tag) and the icon text records.
#pragma once

#include <cstdint>

// Registers the converters with the record-type table; part of the icon
// store's start-up.
void nd_register_swaps();

// Entries whose format belongs to a higher subsystem, installed by it at
// start-up; unset, they stay byte for byte. Each gets the entry's data and
// length and answers 0 or an error.
struct NdSwapHooks {
  int (*curve)(void* data, uint16_t length, int reading) = nullptr;        // tag 15
  int (*packed_text)(void* data, uint16_t length, int reading) = nullptr;  // tag 17
  int (*code)(void* data, uint16_t length, int reading) = nullptr;         // tags 1000 to 2999
  int (*trigger)(void* data, uint16_t length, int reading) = nullptr;      // tags 3000 to 4999
};
NdSwapHooks& nd_swap_hooks();

// One icon's tagged list of node data; 0 or an error.
int nd_swap_icon_data(uint8_t* list, uint32_t size, int reading);
