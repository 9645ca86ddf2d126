// Byte-order conversion: the switch, primitives, layout strings, bit-field
// words, tagged-list walks, value cells and offset tables.
#include "frame/swap.h"

#include <cstring>

#include "frame/mem32_w.h"

namespace {

struct SwapState {
  int enabled = 0;
  int reading = 0;
};
SwapState g_swap;

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void store16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

uint16_t reverse16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t reverse32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t field_mask(unsigned width) {
  return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
}

// Moves bit fields between the two ends of an N-bit word. Reading takes the
// fields from the most significant end down and places them from bit 0 up;
// writing does the reverse.
uint32_t rearrange(uint32_t v, const unsigned* widths, int count, unsigned bits, bool reading) {
  uint32_t out = 0;
  unsigned low = 0;
  unsigned high = bits;
  for (int i = 0; i < count; ++i) {
    unsigned w = widths[i];
    if (w == 0 || w > high) break;
    high -= w;
    if (reading) {
      out |= ((v >> high) & field_mask(w)) << low;
    } else {
      out |= ((v >> low) & field_mask(w)) << high;
    }
    low += w;
  }
  return out;
}

// Reads the widths of a bit-field word at `layout` (just past its first
// code); returns the layout behind the last width.
const uint8_t* read_widths(const uint8_t* layout, uint8_t code, unsigned bits, unsigned* widths, int* count) {
  unsigned sum = 0;
  *count = 0;
  while (*count < 32) {
    unsigned w = *layout;
    if (w == 0) break;
    ++layout;
    widths[(*count)++] = w;
    sum += w;
    if (sum >= bits || *layout != code) break;
    ++layout;  // the code in front of the next width
  }
  return layout;
}

}  // namespace

void swap_set_enabled(int flag) {
  g_swap.enabled = flag ? 1 : 0;
}
int swap_enabled() {
  return g_swap.enabled;
}
void swap_set_direction(int reading) {
  g_swap.reading = reading ? 1 : 0;
}
int swap_direction() {
  return g_swap.reading;
}

void swap_int16(void* value) {
  if (!g_swap.enabled || !value) return;
  auto* p = static_cast<uint8_t*>(value);
  store16(p, reverse16(load16(p)));
}

void swap_int32(void* value) {
  if (!g_swap.enabled || !value) return;
  auto* p = static_cast<uint8_t*>(value);
  store32(p, reverse32(load32(p)));
}

void swap_int16_array(void* values, uint32_t count) {
  if (!g_swap.enabled || !values) return;
  auto* p = static_cast<uint8_t*>(values);
  for (uint32_t i = 0; i < (count & 0xFFFFu); ++i) store16(p + 2 * i, reverse16(load16(p + 2 * i)));
}

void swap_int32_array(void* values, uint32_t count) {
  if (!g_swap.enabled || !values) return;
  auto* p = static_cast<uint8_t*>(values);
  for (uint32_t i = 0; i < (count & 0xFFFFu); ++i) store32(p + 4 * i, reverse32(load32(p + 4 * i)));
}

uint8_t* swap_record(void* address, const uint8_t* layout) {
  auto* p = static_cast<uint8_t*>(address);
  if (!p || !layout) return p;
  const bool on = g_swap.enabled != 0;
  for (;;) {
    uint8_t code = *layout++;
    switch (code) {
      case SWAP_SKIP: {
        uint8_t n = *layout;
        if (n == 0) return p;
        ++layout;
        p += n;
        break;
      }
      case SWAP_16:
        if (on) store16(p, reverse16(load16(p)));
        p += 2;
        break;
      case SWAP_2X32:
        if (on) {
          store32(p, reverse32(load32(p)));
          store32(p + 4, reverse32(load32(p + 4)));
        }
        p += 8;
        break;
      case SWAP_32:
        if (on) store32(p, reverse32(load32(p)));
        p += 4;
        break;
      case SWAP_REAL:
        if (on) swap_real(p);
        p += 8;
        break;
      case SWAP_BITS16:
      case SWAP_BITS32: {
        const unsigned bits = code;
        unsigned widths[32];
        int count = 0;
        layout = read_widths(layout, code, bits, widths, &count);
        if (on) {
          uint32_t v = bits == 16 ? load16(p) : load32(p);
          if (v != 0) {
            const bool reading = g_swap.reading != 0;
            if (reading) v = bits == 16 ? reverse16(static_cast<uint16_t>(v)) : reverse32(v);
            v = rearrange(v, widths, count, bits, reading);
            if (!reading) v = bits == 16 ? reverse16(static_cast<uint16_t>(v)) : reverse32(v);
            if (bits == 16) {
              store16(p, static_cast<uint16_t>(v));
            } else {
              store32(p, v);
            }
          }
        }
        p += bits / 8;
        break;
      }
      default:  // the end, or a code this engine does not know
        return p;
    }
  }
}

uint8_t* swap_records(void* address, const uint8_t* layout, uint32_t count) {
  auto* p = static_cast<uint8_t*>(address);
  for (uint32_t i = 0; i < count; ++i) p = swap_record(p, layout);
  return p;
}

uint32_t swap_layout_size(const uint8_t* layout) {
  if (!layout) return 0;
  uint32_t size = 0;
  for (;;) {
    uint8_t code = *layout++;
    switch (code) {
      case SWAP_SKIP:
        if (*layout == 0) return size;
        size += *layout++;
        break;
      case SWAP_16:
        size += 2;
        break;
      case SWAP_2X32:
      case SWAP_REAL:
        size += 8;
        break;
      case SWAP_32:
        size += 4;
        break;
      case SWAP_BITS16:
      case SWAP_BITS32: {
        unsigned widths[32];
        int count = 0;
        layout = read_widths(layout, code, code, widths, &count);
        size += code / 8u;
        break;
      }
      default:
        return size;
    }
  }
}

namespace {

void swap_offsets(win::HGLOBAL block, int reading, uint32_t width) {
  if (!g_swap.enabled || !block) return;
  uint32_t size = mem_get_size(block);
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  if (!p) return;
  if (size >= width) {
    auto swap_one = [&](uint8_t* q) {
      if (width == 2) {
        store16(q, reverse16(load16(q)));
      } else {
        store32(q, reverse32(load32(q)));
      }
    };
    if (reading) swap_one(p);
    uint32_t first = width == 2 ? load16(p) : load32(p);
    if (!reading) swap_one(p);
    uint32_t count = first / width;
    if (count > size / width) count = size / width;
    for (uint32_t i = 1; i < count; ++i) swap_one(p + i * width);
  }
  mem_unlock(block);
}

}  // namespace

void swap_offsets16(win::HGLOBAL block, int reading) {
  swap_offsets(block, reading, 2);
}
void swap_offsets32(win::HGLOBAL block, int reading) {
  swap_offsets(block, reading, 4);
}

int swap_tagged_list_with(int /*kind*/, void* data, int reading, SwapEntryConverter convert, intptr_t user,
                          uint32_t size) {
  auto* base = static_cast<uint8_t*>(data);
  if (!base) return SWAP_ERR_DAMAGED;
  const bool on = g_swap.enabled != 0;
  uint32_t at = 0;
  for (;;) {
    if (size < 2 || at > size - 2) return SWAP_ERR_DAMAGED;
    uint8_t* entry = base + at;
    if (load16(entry) == 0) return 0;
    if (at > size - 4) return SWAP_ERR_DAMAGED;
    if (reading && on) {
      store16(entry, reverse16(load16(entry)));
      store16(entry + 2, reverse16(load16(entry + 2)));
    }
    uint16_t tag = load16(entry);
    uint16_t length = load16(entry + 2);
    uint32_t next = at + 4 + ((static_cast<uint32_t>(length) + 1) & ~1u);
    // The data must lie inside the list before anything converts it.
    if (static_cast<uint64_t>(at) + 4 + length > size) return SWAP_ERR_DAMAGED;
    if (length != 0 && convert) {
      int r = convert(tag, entry + 4, length, reading, user);
      if (r != 0) return r;
    }
    if (!reading && on) {
      store16(entry, reverse16(load16(entry)));
      store16(entry + 2, reverse16(load16(entry + 2)));
    }
    if (next > size) return SWAP_ERR_DAMAGED;
    at = next;
  }
}

void swap_value_cell(void* cell, uint32_t size) {
  if (!g_swap.enabled || !cell) return;
  auto* p = static_cast<uint8_t*>(cell);
  if (size < 2) return;
  uint8_t kind = p[1];
  switch (kind) {
    case 0:
    case 19:
    case 20:
      if (size != 16) return;
      swap_int32(p + 4);
      if (p[2] == 2 || p[2] == 3) {
        swap_int16(p + 8);
        swap_int16(p + 10);
      }
      return;
    case 1:
      if (size == 16) swap_int32(p + 2);
      return;
    case 2:
      if (size == 16) swap_real(p + 2);
      return;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      if (size >= 6) swap_int32(p + 2);
      return;
    default:
      return;
  }
}

uint16_t swap_format_tag(int16_t type) {
  if (type == -2 || type == -3 || swap_type_is_convertible(type)) return SWAP_FORMAT_CONVERTIBLE;
  return SWAP_FORMAT_PLAIN;
}

int swap_type_is_convertible(int16_t type) {
  return (type >= 1 && type <= 42) || (type >= 50 && type <= 62);
}
