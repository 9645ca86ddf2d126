// BitmapBlock layout: colour counts, table and image sizes, the bits'
// address, colour-table entries and logical palettes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "display/dib.h"
#include "display/pigfmt.h"
#include "frame/mem32_w.h"

namespace {

// Checks the layout arithmetic of bitmap blocks: how depth and colours used fix the colour table,
// where the bits start after it, how large the image is, and which blocks are refused as unsound.
// Most tests build a 40-byte header here, change a field or two and compare with sizes worked out
// by hand. Uncompressed rows are padded to whole 4-byte units.
DibHeader header(uint16_t bits, uint32_t used, int32_t width = 13, int32_t height = 10,
                 uint32_t compression = 0) {
  DibHeader h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bit_count = bits;
  h.compression = compression;
  h.colors_used = used;
  return h;
}

TEST(DibLayout, ColourCountsFollowDepthAndColoursUsed) {
  // At 1 bit there are 2 colours whatever the header says. At 4 and 8 bits the count used applies
  // up to the depth's maximum, and 0 or a larger count gives that maximum: 40 at 4 bits gives 16.
  struct Case {
    uint16_t bits;
    uint32_t used;
    uint32_t colors;
  } cases[] = {
      {1, 0, 2},   {1, 7, 2},     {4, 0, 16},  {4, 7, 7},   {4, 16, 16}, {4, 40, 16}, {2, 3, 3},
      {8, 0, 256}, {8, 300, 256}, {8, 17, 17}, {5, 0, 256}, {16, 5, 0},  {24, 0, 0},  {32, 9, 0},
  };
  for (const Case& c : cases) {
    DibHeader h = header(c.bits, c.used);
    EXPECT_EQ(dib_num_colors(&h), c.colors) << c.bits << " bits, " << c.used << " used";
    EXPECT_EQ(dib_color_table_size(&h), 4 * c.colors);
  }
  DibHeader fields = header(16, 0, 13, 10, DIB_BITFIELDS);
  // Three 4-byte colour masks take the table's place, though 16 bits has no colours to list.
  EXPECT_EQ(dib_color_table_size(&fields), 12);
}

TEST(DibLayout, BitsFollowHeaderAndTable) {
  alignas(4) uint8_t block[40 + 1024 + 16] = {};
  auto* h = reinterpret_cast<DibHeader*>(block);
  *h = header(24, 0);
  EXPECT_EQ(dib_bits(h), block + 40);
  *h = header(8, 7);
  EXPECT_EQ(dib_bits(h), block + 40 + 28);
  h->size = 52;  // readers go by the header's own size
  EXPECT_EQ(dib_bits(h), block + 52 + 28);
}

TEST(DibLayout, ImageSizeWithAndWithoutCompression) {
  DibHeader h = header(8, 0, 13, 10);
  // 13 bytes pad to 16, times 10 rows. Compressed without a stated size, the answer is 240, half
  // as much again.
  EXPECT_EQ(dib_image_size(&h), 160u);
  h.compression = DIB_RLE8;
  EXPECT_EQ(dib_image_size(&h), 240u);
  h.image_size = 77;
  EXPECT_EQ(dib_image_size(&h), 77u);
  DibHeader top_down = header(1, 0, 33, -5);
  // 33 bits need 5 bytes, padded to 8; the negative height counts as 5 rows.
  EXPECT_EQ(dib_image_size(&top_down), 40u);
  DibHeader huge = header(32, 0, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(dib_image_size(&huge), 0xFFFFFFFFu);  // saturates instead of wrapping
}

TEST(DibLayout, QuadsAndLogicalPalettes) {
  uint8_t q[4] = {9, 9, 9, 9};
  dib_rgb_to_quad(0x00332211, q);
  EXPECT_EQ(q[0], 0x33);
  EXPECT_EQ(q[1], 0x22);
  EXPECT_EQ(q[2], 0x11);
  EXPECT_EQ(q[3], 0);
  // The 99 must not reach the palette, whose fourth byte holds flags and is 0. Blue, green, red
  // turns into red, green, blue.
  DibQuad quads[2] = {{1, 2, 3, 99}, {4, 5, 6, 99}};
  win::HGLOBAL pal = dib_logpalette_from_quads(quads, 2);
  ASSERT_TRUE(pal);
  auto* p = static_cast<uint8_t*>(mem_lock(pal));
  const uint8_t expected[] = {0x00, 0x03, 2, 0, 3, 2, 1, 0, 6, 5, 4, 0};
  EXPECT_EQ(std::memcmp(p, expected, sizeof expected), 0);
  mem_unlock(pal);
  mem_free(pal);
}

TEST(DibLayout, SoundBlocksHoldTheirWholeImage) {
  DibHeader h = header(8, 2, 5, 3);
  // Header 40, two colours 8, three rows of 5 padded to 8: 72 bytes. One byte less is refused.
  uint32_t whole = 40 + 8 + 8 * 3;
  win::HGLOBAL ok = mem_alloc(whole, MEM_MOVABLE_ZERO);
  std::memcpy(mem_lock(ok), &h, sizeof h);
  mem_unlock(ok);
  EXPECT_TRUE(dib_block_is_sound(ok));
  win::HGLOBAL short_block = mem_alloc(whole - 1, MEM_MOVABLE_ZERO);
  std::memcpy(mem_lock(short_block), &h, sizeof h);
  mem_unlock(short_block);
  EXPECT_FALSE(dib_block_is_sound(short_block));
  DibHeader bad_depth = h;
  bad_depth.bit_count = 7;
  std::memcpy(mem_lock(ok), &bad_depth, sizeof h);
  mem_unlock(ok);
  EXPECT_FALSE(dib_block_is_sound(ok));
  // A compressed bitmap of height -2^31 (no row count) is refused by both
  // readers, whatever its image size says.
  DibHeader lowest = h;
  lowest.compression = DIB_RLE8;
  lowest.image_size = 4;
  lowest.height = INT32_MIN;
  std::memcpy(mem_lock(ok), &lowest, sizeof h);
  mem_unlock(ok);
  EXPECT_FALSE(dib_block_is_sound(ok));
  EXPECT_FALSE(pig_dib_header_sound(&lowest));
  EXPECT_FALSE(dib_block_is_sound(nullptr));
  mem_free(ok);
  mem_free(short_block);
}

}  // namespace
