// Byte-order layouts of the icon store's records and of the tagged entries
// of each icon's data.
#include "store/ndswap.h"

#include <cstring>
#include <vector>

#include "frame/swap.h"
#include "store/node.h"

namespace {

NdSwapHooks g_hooks;

uint32_t load(const uint8_t* p, int width) {
  if (width == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void swap_one(uint8_t* p, int width) {
  if (width == 2) {
    swap_int16(p);
  } else {
    swap_int32(p);
  }
}

// A table of offsets whose first entry over the width is the entry count:
// converted, and its offsets (in this machine's order) handed back. Damage
// when the table does not fit the record or its offsets run backwards or
// past it.
int offset_table(uint8_t* data, uint32_t size, int width, int reading, std::vector<uint32_t>* out) {
  out->clear();
  if (size < static_cast<uint32_t>(width)) return 0;
  if (reading) swap_one(data, width);
  const uint32_t first = load(data, width);
  const uint32_t count = first / width;
  const bool sound = first % width == 0 && count >= 1 && first <= size;
  if (!sound) {
    if (reading) swap_one(data, width);  // left as it came
    return SWAP_ERR_DAMAGED;
  }
  for (uint32_t i = 1; i < count; ++i) {
    if (reading) swap_one(data + width * i, width);
  }
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) (*out)[i] = load(data + width * i, width);
  if (!reading) {
    for (uint32_t i = 0; i < count; ++i) swap_one(data + width * i, width);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if ((*out)[i] > size || (i && (*out)[i] < (*out)[i - 1])) return SWAP_ERR_DAMAGED;
  }
  return 0;
}

void swap_in(uint8_t* data, uint32_t length, const uint8_t* layout) {
  if (swap_layout_size(layout) <= length) swap_record(data, layout);
}

const uint8_t k12[] = {SWAP_16, SWAP_16, SWAP_32, SWAP_END};
const uint8_t k2x32[] = {SWAP_2X32, SWAP_END};
const uint8_t k16[] = {SWAP_32, SWAP_32, SWAP_END};
const uint8_t k28[] = {SWAP_16, SWAP_32, SWAP_16, SWAP_2X32, SWAP_16, SWAP_16, SWAP_16,
                       SWAP_16, SWAP_16, SWAP_16, SWAP_16,   SWAP_32, SWAP_16, SWAP_END};
const uint8_t k32[] = {SWAP_16, SWAP_32, SWAP_16, SWAP_16, SWAP_END};
const uint8_t k33[] = {SWAP_16, SWAP_32, SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_END};
const uint8_t k53[] = {SWAP_16, SWAP_32, SWAP_32, SWAP_END};
const uint8_t k59[] = {SWAP_16, SWAP_16, SWAP_END};
const uint8_t k84[] = {SWAP_2X32, SWAP_16, SWAP_END};

int inner_senders(uint16_t tag, void* data, uint16_t length, int, intptr_t) {
  if (tag == 1 && length >= 2) swap_int16(data);
  return 0;
}

int outer_list(uint16_t, void* data, uint16_t length, int reading, intptr_t senders) {
  return swap_tagged_list_with(0, data, reading, senders ? inner_senders : nullptr, 0, length);
}

int node_entry(uint16_t tag, void* entry, uint16_t length, int reading, intptr_t) {
  auto* d = static_cast<uint8_t*>(entry);
  const int16_t t = static_cast<int16_t>(tag);
  if (t >= 1000 && t <= 2999) return g_hooks.code ? g_hooks.code(d, length, reading) : 0;
  if (t >= 3000 && t <= 4999) return g_hooks.trigger ? g_hooks.trigger(d, length, reading) : 0;
  switch (t) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 50:
    case 51:
    case 52:
    case 61:
      swap_int32_array(d, length / 4u);
      break;
    case 11:
    case 14:
    case 30:
    case 39:
      swap_int16_array(d, length / 2u);
      break;
    case 12:
      swap_in(d, length, k12);
      break;
    case 13:
    case 21:
      swap_in(d, length, k2x32);
      break;
    case 15:
      return g_hooks.curve ? g_hooks.curve(d, length, reading) : 0;
    case 16:
      swap_in(d, length, k16);
      break;
    case 17:
      return g_hooks.packed_text ? g_hooks.packed_text(d, length, reading) : 0;
    case 26:
    case 31:
    case 60:
    case 62:
    case 79:
    case 80:
      if (length >= 4) swap_int32(d);
      break;
    case 28:
      swap_in(d, length, k28);
      break;
    case 32:
      swap_in(d, length, k32);
      break;
    case 33:
      swap_in(d, length, k33);
      break;
    case 35:
      if (length >= 4) {
        swap_int16_array(d, 2);
        swap_int32_array(d + 4, (length - 4u) / 4u);
      }
      break;
    case 36:
    case 75:
      if (length >= 4) swap_int16_array(d, 2);
      break;
    case 40:
      if (length >= 2) swap_int16(d);
      break;
    case 53:
      swap_in(d, length, k53);
      break;
    case 59:
      swap_in(d, length, k59);
      break;
    case 77:
    case 78:
      return swap_tagged_list_with(0, d, reading, outer_list, t == 78 ? 1 : 0, length);
    case 84:
      swap_in(d, length, k84);
      break;
    case 86:
      return swap_tagged_list(d, length, 6, reading);
    case 87:
      return swap_tagged_list(d, length, 11, reading);
    case 88:
      return swap_tagged_list(d, length, 0, reading);
    default:
      break;
  }
  return 0;
}

int convert_index(SwapRecord* r, uint8_t* data, uint32_t size, int) {
  if (r->type != 1) return SWAP_ERR_WRONG_TYPE;
  swap_int16_array(data, std::min<uint32_t>(606, size / 2));
  return 0;
}

// The file's slot count (index slot 0), bounded by what the record holds.
uint32_t slots_in(const SwapRecord* r, uint32_t size, uint32_t entry) {
  const uint32_t count = nd_file_entry(r->file) ? nd_index_slot(r->file, ND_IX_COUNT) : 0;
  const uint32_t fits = size / entry;
  return count && count < fits ? count : fits;
}

int convert_stamps(SwapRecord* r, uint8_t* data, uint32_t size, int) {
  static const uint8_t entry[] = {SWAP_32,     SWAP_BITS32, 1,           SWAP_BITS32, 1,
                                  SWAP_BITS32, 4,           SWAP_BITS32, 26,          SWAP_END};
  if (r->type != 3) return SWAP_ERR_WRONG_TYPE;
  swap_records(data, entry, slots_in(r, size, 8));
  return 0;
}

int convert_names(SwapRecord* r, uint8_t* data, uint32_t size, int) {
  static const uint8_t entry[] = {SWAP_BITS32, 1, SWAP_BITS32, 7, SWAP_BITS32, 24, SWAP_END};
  if (r->type != 4) return SWAP_ERR_WRONG_TYPE;
  swap_records(data, entry, slots_in(r, size, 4));
  return 0;
}

int convert_header_page(SwapRecord*, uint8_t* data, uint32_t size, int reading) {
  static const uint8_t header[] = {SWAP_BITS32, 20,      SWAP_BITS32, 1,       SWAP_BITS32, 1,
                                   SWAP_BITS32, 2,       SWAP_BITS32, 4,       SWAP_BITS32, 4,
                                   SWAP_16,     SWAP_16, SWAP_16,     SWAP_END};
  std::vector<uint32_t> at;
  int r = offset_table(data, size, 2, reading, &at);
  if (r != 0) return r;
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    if (at[i] < at[i + 1] && at[i] + 10 <= size) swap_record(data + at[i], header);
  }
  return 0;
}

int convert_data_page(SwapRecord*, uint8_t* data, uint32_t size, int reading) {
  std::vector<uint32_t> at;
  int r = offset_table(data, size, 4, reading, &at);
  if (r != 0) return r;
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    if (at[i] >= at[i + 1]) continue;  // an empty entry
    r = nd_swap_icon_data(data + at[i], at[i + 1] - at[i], reading);
    if (r != 0) return r;
  }
  return 0;
}

int convert_texts(SwapRecord* rec, uint8_t* data, uint32_t size, int reading) {
  std::vector<uint32_t> at;
  int r = offset_table(data, size, 4, reading, &at);
  if (r != 0 || rec->type == 39) return r;
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    if (at[i] + 2 <= at[i + 1]) swap_int16(data + at[i]);
  }
  return 0;
}

}  // namespace

NdSwapHooks& nd_swap_hooks() {
  return g_hooks;
}

int nd_swap_icon_data(uint8_t* list, uint32_t size, int reading) {
  return swap_tagged_list_with(0, list, reading, node_entry, 0, size);
}

void nd_register_swaps() {
  swap_register_type(1, convert_index);
  swap_register_type(3, convert_stamps);
  swap_register_type(4, convert_names);
  swap_register_type(36, convert_header_page);
  swap_register_type(37, convert_data_page);
  swap_register_type(38, convert_texts);
  swap_register_type(39, convert_texts);
}
