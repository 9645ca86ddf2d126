// Byte-order conversion by record type: the entry rules of the tagged-list
// kinds and the table of record-type converters, which later subsystems
// extend with the types whose layouts they own.
#include <cstring>

#include "frame/mem32_w.h"
#include "frame/swap.h"

namespace {

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Converts one structure when the bytes for it are there.
void swap_layout_in(uint8_t* data, uint32_t length, const uint8_t* layout) {
  if (swap_layout_size(layout) <= length) swap_record(data, layout);
}

const uint8_t kKind2[] = {SWAP_16, SWAP_16, SWAP_16, SWAP_32, SWAP_END};
const uint8_t kKind3[] = {SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_END};
const uint8_t kKind4Tag1[] = {SWAP_SKIP, 4,       SWAP_16, SWAP_32, SWAP_32,   SWAP_32, SWAP_SKIP,
                              8,         SWAP_16, SWAP_16, SWAP_16, SWAP_32,   SWAP_32, SWAP_SKIP,
                              8,         SWAP_16, SWAP_16, SWAP_32, SWAP_SKIP, 32,      SWAP_16,
                              SWAP_16,   SWAP_16, SWAP_16, SWAP_END};
const uint8_t kKind12[] = {SWAP_16, SWAP_32, SWAP_16, SWAP_16, SWAP_16, SWAP_SKIP, 2, SWAP_END};
const uint8_t kKind15Tag2[] = {SWAP_SKIP, 4,         SWAP_32, SWAP_32,   SWAP_32, SWAP_32,   SWAP_16,
                               SWAP_32,   SWAP_SKIP, 32,      SWAP_SKIP, 1,       SWAP_SKIP, 1,
                               SWAP_16,   SWAP_16,   SWAP_32, SWAP_16,   SWAP_32, SWAP_END};

// The entry rules of the tagged-list kinds; the user value is the kind.
int convert_kind_entry(uint16_t tag, void* entry, uint16_t length, int reading, intptr_t user) {
  auto* data = static_cast<uint8_t*>(entry);
  switch (user) {
    case 0:
    case 1:
    case 14:
      swap_int16_array(data, (length / 4u) * 2u);
      break;
    case 2:
      swap_layout_in(data, length, kKind2);
      break;
    case 3:
      swap_layout_in(data, length, kKind3);
      break;
    case 4:
      if (tag == 1) {
        if (length == 96) swap_record(data, kKind4Tag1);
      } else if (tag == 2 || tag == 5 || tag == 7 || tag == 9 || tag == 11 || tag == 13) {
        swap_int32_array(data, length / 4u);
      } else if (tag == 3 && length >= 2) {
        swap_int16(data);
      }
      break;
    case 11:
      swap_value_cell(data, length);
      break;
    case 12:
      swap_layout_in(data, length, kKind12);
      break;
    case 15:
      if (tag == 1 || tag == 5 || tag == 3 || tag == 4 || tag == 6 || tag == 7) {
        swap_int16_array(data, length / 2u);
      } else if (tag == 2) {
        if (length == 96) swap_record(data, kKind15Tag2);
      } else if (tag == 9) {
        swap_int16_array(data, (length / 8u) * 4u);
      }
      break;
    case 16:
    case 17:
    case 18:
      if (swap_hooks().owner_entry)
        return swap_hooks().owner_entry(static_cast<int>(user), tag, data, length, reading);
      break;
    default:  // kinds 5 to 10 and 13: only the tag and length words
      break;
  }
  return 0;
}

// Record-type converters.

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A count or offset at `at` in this machine's order: converted before it is
// read when reading, after it was read when writing (the caller converts
// the header it sits in). 0 when it lies past the record.
uint32_t native32(const uint8_t* data, uint32_t size, uint32_t at) {
  return at + 4 <= size ? load32(data + at) : 0;
}
uint32_t native16(const uint8_t* data, uint32_t size, uint32_t at) {
  return at + 2 <= size ? load16(data + at) : 0;
}

// Converts `count` structures of `stride` bytes from `start`, each by the
// layout, as far as the record holds them whole.
void swap_array_in(uint8_t* data, uint32_t size, uint32_t start, uint32_t stride, uint32_t count,
                   const uint8_t* layout) {
  const uint32_t need = swap_layout_size(layout);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = static_cast<uint64_t>(start) + static_cast<uint64_t>(i) * stride;
    if (at + need > size) break;
    swap_record(data + at, layout);
  }
}

// Types 5 and 7: a header {2, 4, 4, 4}, then n entries from `start`.
int convert_header_array(uint8_t* data, uint32_t size, int reading, uint32_t start, uint32_t stride,
                         const uint8_t* layout) {
  static const uint8_t header[] = {SWAP_16, SWAP_32, SWAP_32, SWAP_32, SWAP_END};
  if (size < swap_layout_size(header)) return 0;
  uint32_t n = 0;
  if (reading) swap_record(data, header);
  n = native32(data, size, 6);
  if (!reading) swap_record(data, header);
  swap_array_in(data, size, start, stride, n, layout);
  return 0;
}

int convert_type5(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  static const uint8_t entry[] = {SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_32, SWAP_END};
  if (r->type != 5) return SWAP_ERR_WRONG_TYPE;
  return convert_header_array(data, size, reading, 16, 16, entry);
}

int convert_type7(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  static const uint8_t entry[] = {SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_32, SWAP_32, SWAP_16, SWAP_END};
  if (r->type != 7) return SWAP_ERR_WRONG_TYPE;
  return convert_header_array(data, size, reading, 512, 512, entry);
}

int convert_type29(SwapRecord*, uint8_t* data, uint32_t size, int) {
  static const uint8_t entry[] = {SWAP_BITS16, 9, SWAP_BITS16, 1, SWAP_BITS16, 1, SWAP_BITS16, 1,
                                  SWAP_BITS16, 1, SWAP_BITS16, 2, SWAP_BITS16, 1, SWAP_BITS16, 8,
                                  SWAP_BITS16, 1, SWAP_BITS16, 1, SWAP_BITS16, 1, SWAP_BITS16, 1,
                                  SWAP_BITS16, 1, SWAP_BITS16, 1, SWAP_BITS16, 2, SWAP_END};
  if (size < 4) return 0;
  swap_int32(data);
  swap_array_in(data, size, 4, 4, (size - 4) / 4, entry);
  return 0;
}

int convert_type51(SwapRecord*, uint8_t* data, uint32_t size, int reading) {
  static const uint8_t header[] = {SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_32, SWAP_32,
                                   SWAP_32, SWAP_32, SWAP_16, SWAP_32, SWAP_32, SWAP_END};
  static const uint8_t element[] = {SWAP_16, SWAP_2X32, SWAP_16, SWAP_16, SWAP_32,
                                    SWAP_32, SWAP_16,   SWAP_32, SWAP_32, SWAP_END};
  static const uint8_t tail[] = {SWAP_32, SWAP_32, SWAP_32, SWAP_16, SWAP_16, SWAP_32,
                                 SWAP_32, SWAP_32, SWAP_32, SWAP_32, SWAP_32, SWAP_END};
  if (size < swap_layout_size(header)) return 0;
  if (reading) swap_record(data, header);
  const uint32_t n1 = native16(data, size, 0), n2 = native16(data, size, 2);
  const uint32_t at1 = native32(data, size, 8), at2 = native32(data, size, 12),
                 at3 = native32(data, size, 16);
  if (!reading) swap_record(data, header);
  swap_array_in(data, size, at1, 32, n1, element);
  swap_array_in(data, size, at2, 32, n2, element);
  swap_array_in(data, size, at3, 40, 1, tail);
  return 0;
}

int convert_type53(SwapRecord*, uint8_t* data, uint32_t size, int reading) {
  static const uint8_t info[] = {SWAP_32, SWAP_32, SWAP_32, SWAP_16, SWAP_16, SWAP_32,
                                 SWAP_32, SWAP_32, SWAP_32, SWAP_32, SWAP_32, SWAP_END};
  if (size < 40) return 0;
  if (reading) swap_record(data, info);
  // Where a second bitmap would begin: behind the header, the colours and
  // the image of the first.
  const uint32_t header = load32(data), bits = load16(data + 14), used = load32(data + 32);
  const int32_t width = static_cast<int32_t>(load32(data + 4)),
                height = static_cast<int32_t>(load32(data + 8));
  uint64_t image = load32(data + 20);
  if (image == 0) {
    const uint64_t row =
        (static_cast<uint64_t>(width < 0 ? -static_cast<int64_t>(width) : width) * bits + 31) / 32 * 4;
    image = row * static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  }
  const uint64_t colours = used ? used : (bits && bits <= 8 ? (1u << bits) : 0);
  if (!reading) swap_record(data, info);
  const uint64_t second = header + colours * 4 + image;
  if (header >= 40 && second + 40 <= size) swap_record(data + second, info);
  return 0;
}

int convert_type54(SwapRecord*, uint8_t* data, uint32_t size, int) {
  static const uint8_t layout[] = {SWAP_16,   SWAP_32, SWAP_32, SWAP_16,   SWAP_32, SWAP_32,
                                   SWAP_SKIP, 2,       SWAP_16, SWAP_SKIP, 4,       SWAP_REAL,
                                   SWAP_16,   SWAP_32, SWAP_16, SWAP_16,   SWAP_16, SWAP_END};
  swap_layout_in(data, size, layout);
  return 0;
}

int convert_type57_entry(uint16_t tag, void* entry, uint16_t length, int reading, intptr_t) {
  if (tag < 1 || tag > 7 || length < 4) return 0;
  auto* p = static_cast<uint8_t*>(entry);
  if (reading) swap_int16(p);
  uint32_t count = load16(p);
  if (!reading) swap_int16(p);
  if (count > (length - 4u) / 4u) count = (length - 4u) / 4u;
  swap_int32_array(p + 4, count);
  return 0;
}

int convert_type57(SwapRecord*, uint8_t* data, uint32_t size, int reading) {
  return swap_tagged_list_with(0, data, reading, convert_type57_entry, 0, size);
}

int convert_first_two_32(SwapRecord*, uint8_t* data, uint32_t size, int) {
  if (size >= 8) swap_int32_array(data, 2);
  return 0;
}

int convert_type6(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  if (r->type != 6) return SWAP_ERR_WRONG_TYPE;
  return convert_first_two_32(r, data, size, reading);
}

int convert_type8(SwapRecord* r, uint8_t* data, uint32_t size, int) {
  static const uint8_t layout[] = {SWAP_16, SWAP_16, SWAP_16, SWAP_16, SWAP_32, SWAP_32, SWAP_16, SWAP_END};
  if (r->type != 8) return SWAP_ERR_WRONG_TYPE;
  swap_layout_in(data, size, layout);
  return 0;
}

int convert_type9(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  if (r->type != 9) return SWAP_ERR_WRONG_TYPE;
  return convert_first_two_32(r, data, size, reading);
}

int convert_type2(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  if (r->type != 2) return SWAP_ERR_WRONG_TYPE;
  return convert_first_two_32(r, data, size, reading);
}

int tagged_kind(int16_t type) {
  switch (type) {
    case 10:
      return 5;
    case 31:
      return 16;
    case 33:
      return 17;
    case 11:
      return 6;
    case 12:
      return 11;
    case 13:
      return 7;
    case 14:
      return 8;
    case 15:
      return 9;
    case 16:
      return 13;
    case 17:
      return 10;
    case 18:
      return 15;
    case 19:
      return 0;
    case 20:
      return 1;
    case 21:
      return 2;
    case 22:
      return 3;
    case 23:
      return 4;
    case 24:
    case 26:
      return 12;
    case 27:
      return 14;
    case 35:
      return 9;
    default:
      return -1;
  }
}

int convert_tagged(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  return swap_tagged_list(data, size, tagged_kind(r->type), reading);
}

int convert_16bit_values(SwapRecord*, uint8_t* data, uint32_t size, int) {
  // Counts above 65535 go in pieces, the array swap taking 16-bit counts.
  for (uint32_t done = 0; done < size / 2;) {
    uint32_t n = size / 2 - done;
    if (n > 0xFFFF) n = 0xFFFF;
    swap_int16_array(data + 2 * done, n);
    done += n;
  }
  return 0;
}

int convert_16bit_pairs(SwapRecord* r, uint8_t* data, uint32_t size, int reading) {
  return convert_16bit_values(r, data, (size / 4u) * 4u, reading);
}

int convert_value_cells(SwapRecord*, uint8_t* data, uint32_t size, int) {
  for (uint32_t i = size / 16; i > 0; --i) swap_value_cell(data + 16 * (i - 1), 16);
  return 0;
}

// A 16-bit count, then that many 16-bit values; the count is used in this
// machine's order (converted first when reading, last when writing).
int convert_key_set(SwapRecord*, uint8_t* data, uint32_t size, int reading) {
  if (size < 2) return 0;
  if (reading) swap_int16(data);
  uint32_t count = load16(data);
  if (!reading) swap_int16(data);
  if (count > (size - 2) / 2) count = (size - 2) / 2;
  swap_int16_array(data + 2, count);
  return 0;
}

int convert_nothing(SwapRecord*, uint8_t*, uint32_t, int) {
  return 0;
}
int convert_refused(SwapRecord*, uint8_t*, uint32_t, int) {
  return SWAP_ERR_NOT_CONVERTIBLE;
}

// Converters by type: index type for 1 to 42, 43 + (type - 50) for 50 to 62.
constexpr int kTableSize = 43 + 13;
SwapTypeConverter g_converters[kTableSize];
bool g_table_ready = false;

int table_index(int16_t type) {
  if (type >= 1 && type <= 42) return type;
  if (type >= 50 && type <= 62) return 43 + (type - 50);
  return -1;
}

void fill_table() {
  if (g_table_ready) return;
  g_table_ready = true;
  auto set = [](int16_t type, SwapTypeConverter c) { g_converters[table_index(type)] = c; };
  set(2, convert_type2);
  set(5, convert_type5);
  set(7, convert_type7);
  set(10, convert_tagged);
  set(29, convert_type29);
  set(31, convert_tagged);
  set(33, convert_tagged);
  set(51, convert_type51);
  set(53, convert_type53);
  set(54, convert_type54);
  set(57, convert_type57);
  set(6, convert_type6);
  set(8, convert_type8);
  set(9, convert_type9);
  for (int16_t t = 11; t <= 24; ++t) set(t, convert_tagged);
  set(26, convert_tagged);
  set(27, convert_tagged);
  set(35, convert_tagged);
  set(28, convert_16bit_values);
  set(34, convert_16bit_values);
  set(32, convert_16bit_pairs);
  set(30, convert_value_cells);
  set(41, convert_key_set);
  set(42, convert_key_set);
  set(50, convert_refused);
  for (int16_t t = 55; t <= 62; ++t) {
    if (t != 57) set(t, convert_nothing);
  }
}

SwapHooks g_hooks;

}  // namespace

SwapHooks& swap_hooks() {
  return g_hooks;
}

int swap_tagged_list(void* data, uint32_t size, int kind, int reading) {
  return swap_tagged_list_with(kind, data, reading, convert_kind_entry, kind, size);
}

void swap_register_type(int16_t type, SwapTypeConverter convert) {
  fill_table();
  int i = table_index(type);
  if (i >= 0) g_converters[i] = convert;
}

int swap_header_page(win::HGLOBAL page) {
  if (!swap_enabled() || !page) return 0;
  const int reading = swap_direction();
  SwapRecord record{36, page, mem_get_size(page), 0};
  const int r = swap_convert_record(&record, reading);
  swap_set_enabled(1);
  swap_set_direction(reading);
  return r;
}

int swap_convert_record(SwapRecord* record, int reading) {
  if (!record) return SWAP_ERR_WRONG_TYPE;
  if (record->type == -1) return SWAP_ERR_WRONG_TYPE;
  int i = table_index(record->type);
  if (i < 0) return 0;
  fill_table();
  SwapTypeConverter convert = g_converters[i];
  if (!convert) return SWAP_ERR_WRONG_TYPE;
  uint32_t size = record->size;
  uint32_t there = mem_get_size(record->content);
  if (size > there) size = there;
  auto* data = static_cast<uint8_t*>(record->content ? mem_lock(record->content) : nullptr);
  if (!data && size) return SWAP_ERR_WRONG_TYPE;
  swap_set_enabled(1);
  swap_set_direction(reading);
  int r = convert(record, data, size, reading);
  swap_set_direction(0);
  swap_set_enabled(0);
  if (data) mem_unlock(record->content);
  return r;
}
