// BitmapBlock layout: colour counts, colour-table and image sizes, the bits'
// address, colour-table entries and logical palettes.
#include "display/dib.h"

#include <cstdint>
#include <cstring>

#include "frame/mem32_w.h"

// Works out where the parts of a BitmapBlock lie and whether they all fit in it. dib_num_colors
// settles the entry count from the depth, so a 4-bit image with colors_used 0 or 200 has 16
// entries and one with 10 has 10. dib_color_table_size turns that count into bytes, dib_bits steps
// over header and table by it, and dib_block_is_sound adds the rows and compares the sum with the
// block's real size.
uint32_t dib_num_colors(const DibHeader* h) {
  uint32_t b = h->bit_count;
  uint32_t u = h->colors_used;
  if (b > 8) return 0;
  if (b == 1) return 2;
  if (b <= 4) return (u > 0 && u < 16) ? u : 16;
  return (u > 0 && u < 256) ? u : 256;
}

// With bit fields, three 32-bit masks stand in the table's place, hence 12 bytes.
uint16_t dib_color_table_size(const DibHeader* h) {
  if (h->compression == DIB_BITFIELDS) return 12;
  return static_cast<uint16_t>(4 * dib_num_colors(h));
}

uint8_t* dib_bits(DibHeader* h) {
  return reinterpret_cast<uint8_t*>(h) + h->size + dib_color_table_size(h);
}

const uint8_t* dib_bits(const DibHeader* h) {
  return reinterpret_cast<const uint8_t*>(h) + h->size + dib_color_table_size(h);
}

// Width 10 at 24 bits is 240 bits, which rounds up to 8 words, or 32 bytes. The sum runs in 64
// bits and stops at 0xFFFFFFFF instead of wrapping to a small size.
uint32_t dib_row_bytes(int32_t width, uint32_t bit_count) {
  uint64_t bits = static_cast<uint64_t>(width < 0 ? -static_cast<int64_t>(width) : width) * bit_count;
  uint64_t bytes = (bits + 31) / 32 * 4;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

uint32_t dib_image_size(const DibHeader* h) {
  if (h->image_size != 0) return h->image_size;
  uint64_t rows = h->height < 0 ? -static_cast<int64_t>(h->height) : h->height;
  uint64_t size = static_cast<uint64_t>(dib_row_bytes(h->width, h->bit_count)) * rows;
  // Run-length data can be larger than the rows it codes: allow half again.
  if (h->compression != DIB_RGB && h->compression != DIB_BITFIELDS) size += size / 2;
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

// A COLORREF keeps red in its low byte, while a colour-table entry starts with blue.
void dib_rgb_to_quad(win::COLORREF rgb, void* quad) {
  auto* q = static_cast<uint8_t*>(quad);
  q[0] = static_cast<uint8_t>(rgb >> 16);
  q[1] = static_cast<uint8_t>(rgb >> 8);
  q[2] = static_cast<uint8_t>(rgb);
  q[3] = 0;
}

win::HGLOBAL dib_logpalette_from_quads(const DibQuad* quads, uint32_t count) {
  // The palette head stores its count in 16 bits.
  if (count > 0xFFFF) return nullptr;
  win::HGLOBAL block = mem_alloc(sizeof(LogPaletteHead) + 4 * count, MEM_MOVABLE_ZERO);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  LogPaletteHead head{LOGPALETTE_VERSION, static_cast<uint16_t>(count)};
  std::memcpy(p, &head, sizeof head);
  for (uint32_t i = 0; i < count; ++i) {
    PaletteEntry e{quads[i].red, quads[i].green, quads[i].blue, 0};
    std::memcpy(p + sizeof head + 4 * i, &e, 4);
  }
  mem_unlock(block);
  return block;
}

bool dib_block_is_sound(win::HGLOBAL block) {
  if (!block) return false;
  uint64_t have = mem_get_size(block);
  if (have < sizeof(DibHeader)) return false;
  const auto* h = static_cast<const DibHeader*>(mem_lock(block));
  if (!h) return false;
  bool ok = h->size >= sizeof(DibHeader) && h->size <= have && h->width > 0 && h->height != 0 &&
            h->height != INT32_MIN && h->planes == 1;
  switch (h->bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      ok = false;
  }
  // The size sum waits for the header checks, because it relies on a height other than INT32_MIN
  // and a known depth. It runs in 64 bits so that huge dimensions can't wrap and seem to fit.
  if (ok) {
    uint64_t start = static_cast<uint64_t>(h->size) + dib_color_table_size(h);
    uint64_t rows = h->height < 0 ? -static_cast<int64_t>(h->height) : h->height;
    uint64_t data = (h->compression == DIB_RGB || h->compression == DIB_BITFIELDS)
                        ? static_cast<uint64_t>(dib_row_bytes(h->width, h->bit_count)) * rows
                        : h->image_size;
    ok = start + data <= have;
  }
  mem_unlock(block);
  return ok;
}
