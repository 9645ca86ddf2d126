// Device-independent bitmaps in one movable block (BitmapBlock): the header
// layout, colour counts and sizes, the address of the bits, colour-table
// entries and logical palettes made from them.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/types.h"

// The bitmap information header, the first 40 bytes of every BitmapBlock.
struct DibHeader {
  uint32_t size;  // 40 in blocks this program makes; readers go by this field
  int32_t width;
  int32_t height;  // positive: rows stored bottom-up
  uint16_t planes;
  uint16_t bit_count;  // 1, 4, 8, 16, 24 or 32
  uint32_t compression;
  uint32_t image_size;  // bytes of pixel data; may be 0 when uncompressed
  int32_t x_pels_per_meter;
  int32_t y_pels_per_meter;
  uint32_t colors_used;
  uint32_t colors_important;
};
static_assert(sizeof(DibHeader) == 40);

// Compression codes of the header. The packed-mask codes reuse 3 to 6.
constexpr uint32_t DIB_RGB = 0;
constexpr uint32_t DIB_RLE8 = 1;
constexpr uint32_t DIB_RLE4 = 2;
constexpr uint32_t DIB_BITFIELDS = 3;
constexpr uint32_t DIB_MASK_1BIT_RLE4 = 3;
constexpr uint32_t DIB_MASK_1BIT_RLE8 = 4;
constexpr uint32_t DIB_MASK_24BIT_RLE4 = 5;
constexpr uint32_t DIB_MASK_24BIT_RLE8 = 6;

// Conversions back from this program's monochrome device bitmaps (one row
// taller than their image) pass this flag to drop the added row.
constexpr uint32_t DIB_DROP_LAST_ROW = 0x8000;

// One colour-table entry: blue, green, red, 0.
struct DibQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};
static_assert(sizeof(DibQuad) == 4);

// A logical palette block: version 0x300, count, then red, green, blue, flags.
struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};
struct LogPaletteHead {
  uint16_t version;
  uint16_t count;
};
static_assert(sizeof(PaletteEntry) == 4 && sizeof(LogPaletteHead) == 4);
constexpr uint16_t LOGPALETTE_VERSION = 0x300;

uint32_t dib_num_colors(const DibHeader* h);
uint16_t dib_color_table_size(const DibHeader* h);
uint8_t* dib_bits(DibHeader* h);
const uint8_t* dib_bits(const DibHeader* h);
// Bytes of one stored row: width times bits per pixel, rounded up to 32 bits.
uint32_t dib_row_bytes(int32_t width, uint32_t bit_count);
uint32_t dib_image_size(const DibHeader* h);
void dib_rgb_to_quad(win::COLORREF rgb, void* quad);
// A new block holding a logical palette of the entries; none when out of memory.
win::HGLOBAL dib_logpalette_from_quads(const DibQuad* quads, uint32_t count);

// Checks that a block holds a whole BitmapBlock: a header of at least 40
// bytes, the colour table and, for uncompressed bitmaps, every row; for
// compressed ones at least image-size bytes of data. Blocks come from files
// and the clipboard, so every reader checks before it trusts the header.
bool dib_block_is_sound(win::HGLOBAL block);
