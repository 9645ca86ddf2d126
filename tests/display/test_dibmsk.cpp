// Masks: key colours by colour table and by pixel at every depth, mattes
// that keep key-coloured insides, polarity, 8-bit to 1-bit conversion and
// reduced packed masks.
#include <gtest/gtest.h>

#include "dib_test_util.h"
#include "display/dibmsk_w.h"
#include "display/dibrle.h"
#include "win/user_testing.h"

namespace {

using display_test::header_of;
using display_test::indexed_block;
using display_test::mono_pixel;
using display_test::rgb_block;

// Builds small images in memory blocks, turns them into 1-bit masks, and checks single pixels,
// header fields and colour table entries. A key-coloured pixel is expected as bit 0 and an opaque
// one as bit 1, whichever polarity is asked for. The mask calls leave their source block with the
// caller, so inputs and outputs are freed separately. The reduction tests pass a finished colour
// mask on to the reducer, and the last one unpacks the result with the run-length decoder to look
// at its bits.
constexpr win::COLORREF kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF;

// 12 by 12 white with a black square ring from 2 to 9.
std::vector<std::vector<uint8_t>> ring_rows() {
  // Index 0 fills both the margin and the inside of the ring, so the two areas differ only in
  // whether they connect to the border.
  std::vector<std::vector<uint8_t>> rows(12, std::vector<uint8_t>(12, 0));
  for (int i = 2; i <= 9; ++i) rows[2][i] = rows[9][i] = rows[i][2] = rows[i][9] = 1;
  return rows;
}

// Reads colour table entry i, which lies after the 40-byte header at four bytes an entry: entry 1
// starts at byte 44. The quad is copied out, so it stays valid after the unlock.
DibQuad entry(win::HGLOBAL mask, int i) {
  auto* p = static_cast<uint8_t*>(mem_lock(mask));
  DibQuad q;
  std::memcpy(&q, p + 40 + 4 * i, 4);
  mem_unlock(mask);
  return q;
}

class Masks : public ::testing::Test {
 protected:
  void SetUp() override { win::test::reset_user(); }
};

TEST_F(Masks, MatteKeepsTheKeyColourInsideTheOutline) {
  win::HGLOBAL img = indexed_block({kWhite, kBlack}, ring_rows());
  win::HGLOBAL matte = nullptr;
  ASSERT_EQ(dib_matte_mask(img, &matte, kWhite, DIB_MASK_POLARITY_WHITE), 0);
  ASSERT_TRUE(matte);
  DibHeader h = header_of(matte);
  EXPECT_EQ(h.width, 12);
  EXPECT_EQ(h.height, 12);
  EXPECT_EQ(h.bit_count, 1);
  EXPECT_EQ(mono_pixel(matte, 0, 0), 0);  // outside: transparent
  EXPECT_EQ(mono_pixel(matte, 11, 5), 0);
  EXPECT_EQ(mono_pixel(matte, 2, 2), 1);  // the ring
  EXPECT_EQ(mono_pixel(matte, 5, 5), 1);  // white inside the ring stays opaque
  EXPECT_EQ(mono_pixel(matte, 10, 10), 0);
  // With white polarity the opaque bit 1 shows white and the transparent bit 0 black.
  DibQuad q0 = entry(matte, 0), q1 = entry(matte, 1);
  EXPECT_EQ(q0.red, 0);
  EXPECT_EQ(q1.red, 0xFF);

  // As a colour mask every white pixel is transparent.
  win::HGLOBAL colour = nullptr;
  // Same image and key as the matte, so pixel (5, 5) alone tells the two kinds apart: 1 there, 0
  // here.
  ASSERT_EQ(dib_color_mask(img, &colour, kWhite, DIB_MASK_POLARITY_WHITE), 0);
  EXPECT_EQ(mono_pixel(colour, 5, 5), 0);
  EXPECT_EQ(mono_pixel(colour, 2, 2), 1);
  EXPECT_EQ(mono_pixel(colour, 0, 0), 0);
  for (win::HGLOBAL g : {img, matte, colour}) mem_free(g);
}

TEST_F(Masks, NoKeyOnTheBorderMeansNoMatte) {
  std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(6, 1));
  rows[3][3] = 0;  // white only inside
  win::HGLOBAL img = indexed_block({kWhite, kBlack}, rows);
  // Starting from a live handle proves the call writes null itself. The block is still owned
  // through img, which frees it below.
  win::HGLOBAL matte = img;  // must be cleared
  EXPECT_EQ(dib_matte_mask(img, &matte, kWhite, DIB_MASK_POLARITY_WHITE), 0);
  EXPECT_EQ(matte, nullptr);
  mem_free(img);
}

TEST_F(Masks, PolarityZeroShowsTransparentPixelsWhite) {
  win::HGLOBAL img = indexed_block({kWhite, kBlack}, ring_rows());
  win::HGLOBAL m = nullptr;
  ASSERT_EQ(dib_color_mask(img, &m, kWhite, 0), 0);
  EXPECT_EQ(entry(m, 0).red, 0xFF);  // bit 0, transparent: white
  EXPECT_EQ(entry(m, 1).red, 0x00);
  // Polarity swaps the two table colours and leaves the bits alone: the corner is still 0, as with
  // white polarity.
  EXPECT_EQ(mono_pixel(m, 0, 0), 0);
  win::HGLOBAL matte = nullptr;
  ASSERT_EQ(dib_matte_mask(img, &matte, kWhite, 0), 0);
  EXPECT_EQ(entry(matte, 0).red, 0xFF);
  for (win::HGLOBAL g : {img, m, matte}) mem_free(g);
}

TEST_F(Masks, DeepImagesCompareWholeColours) {
  // Pure white is the key; near white is not.
  win::HGLOBAL img = rgb_block({{kWhite, 0xFEFFFF, kRed}, {kWhite, kWhite, kWhite}});
  win::HGLOBAL m = nullptr;
  ASSERT_EQ(dib_color_mask(img, &m, kWhite, DIB_MASK_POLARITY_WHITE), 0);
  EXPECT_EQ(mono_pixel(m, 0, 0), 0);
  EXPECT_EQ(mono_pixel(m, 1, 0), 1);
  EXPECT_EQ(mono_pixel(m, 2, 0), 1);
  EXPECT_EQ(mono_pixel(m, 2, 1), 0);
  mem_free(m);
  mem_free(img);

  // 16-bit pixels: 0x7FFF widens to pure white, 0x7FFE does not; a 32-bit
  // pixel's fourth byte is ignored; a top-down image's rows run the other way.
  struct Case {
    // In the 16-bit case row0 holds 0x7FFF, 0x7FFE and row1 holds 0, 0x7FFF, low byte first.
    // Height 2 puts row1 on top, hence {1, 0} above {0, 1}. The two 32-bit cases share their
    // bytes, and the negative height alone swaps the expected rows.
    uint16_t bits;
    std::vector<uint8_t> row0, row1;
    int32_t height;
    int expect[2][2];
  } cases[] = {
      {16, {0xFF, 0x7F, 0xFE, 0x7F}, {0x00, 0x00, 0xFF, 0x7F}, 2, {{1, 0}, {0, 1}}},
      {32,
       {0xFF, 0xFF, 0xFF, 0x55, 0, 0, 0xFF, 0},
       {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xAA},
       2,
       {{0, 0}, {0, 1}}},
      {32,
       {0xFF, 0xFF, 0xFF, 0x55, 0, 0, 0xFF, 0},
       {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xAA},
       -2,
       {{0, 1}, {0, 0}}},
  };
  for (const Case& c : cases) {
    // Stored rows: row0 first (the bottom row of a bottom-up image).
    uint32_t stride = dib_row_bytes(2, c.bits);
    // These depths carry no colour table here, so the rows follow the header directly. Two 16-bit
    // pixels make a 4-byte stride and a 48-byte block.
    std::vector<uint8_t> block(40 + 2 * stride, 0);
    DibHeader h{40, 2, c.height, 1, c.bits, 0, 0, 0, 0, 0, 0};
    std::memcpy(block.data(), &h, 40);
    std::memcpy(block.data() + 40, c.row0.data(), c.row0.size());
    std::memcpy(block.data() + 40 + stride, c.row1.data(), c.row1.size());
    win::HGLOBAL b = mem_new_copy(block.data(), static_cast<uint32_t>(block.size()));
    win::HGLOBAL mask = nullptr;
    ASSERT_EQ(dib_color_mask(b, &mask, kWhite, DIB_MASK_POLARITY_WHITE), 0) << c.bits;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        EXPECT_EQ(mono_pixel(mask, x, y), c.expect[y][x]) << c.bits << " " << x << "," << y;
    mem_free(mask);
    mem_free(b);
  }
}

TEST_F(Masks, BytesToMonoSetsEveryNonZeroByte) {
  // The byte value decides, not its colour: indexes 1 and 2 both give a set bit though one is
  // white and the other red.
  win::HGLOBAL img = indexed_block({kBlack, kWhite, kRed}, {{0, 1, 2, 0}, {2, 0, 0, 1}});
  win::HGLOBAL m = dib_bytes_to_mono(img);
  ASSERT_TRUE(m);
  const int want[2][4] = {{0, 1, 1, 0}, {1, 0, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mono_pixel(m, x, y), want[y][x]);
  EXPECT_EQ(dib_bytes_to_mono(m), nullptr);  // not an 8-bit block
  mem_free(m);
  mem_free(img);
}

TEST_F(Masks, ReducedMasksHalveOnlyWhenBothHalvesReachEight) {
  struct Case {
    int w, h;
    // 20 by 14 would become 10 by 7, and 7 is under eight, so neither side shrinks. 16 by 16 lands
    // exactly on 8 by 8 and is halved.
    win::RECT out;
  } cases[] = {
      {20, 14, {0, 0, 20, 14}}, {100, 60, {0, 0, 50, 30}}, {16, 16, {0, 0, 8, 8}}, {15, 40, {0, 0, 15, 40}}};
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> rows(c.h, std::vector<uint8_t>(c.w, 0));
    rows[0][0] = 1;
    win::HGLOBAL img = indexed_block({kWhite, kBlack}, rows);
    win::HGLOBAL mask = nullptr;
    ASSERT_EQ(dib_color_mask(img, &mask, kWhite, DIB_MASK_POLARITY_WHITE), 0);
    // The offset of 5 must not reach the result: for 100 by 60 the right edge is expected at 50,
    // not 55.
    win::RECT display{5, 5, 5 + c.w, 5 + c.h}, out{};
    win::HGLOBAL packed = nullptr;
    ASSERT_EQ(dib_reduce_mask(mask, &display, &packed, &out), 0);
    ASSERT_TRUE(packed);
    EXPECT_EQ(out.right, c.out.right) << c.w << "x" << c.h;
    EXPECT_EQ(out.bottom, c.out.bottom);
    DibHeader ph = header_of(packed);
    EXPECT_EQ(ph.width, c.out.right);
    EXPECT_EQ(ph.height, c.out.bottom);
    EXPECT_EQ(ph.bit_count, 1);
    mem_free(packed);
    mem_free(mask);
    mem_free(img);
  }
  win::HGLOBAL sentinel = mem_alloc(8, MEM_MOVABLE);
  // A non-null start shows that a null mask still clears the output handle. The block itself
  // remains held by sentinel.
  win::HGLOBAL none = sentinel;
  win::RECT d{0, 0, 10, 10}, o{};
  EXPECT_EQ(dib_reduce_mask(win::HGLOBAL(), &d, &none, &o), 0);
  EXPECT_EQ(none, nullptr);
  mem_free(sentinel);
}

TEST_F(Masks, ReducingKeepsOpaquePixelsWhereTheyMerge) {
  // One opaque pixel in each 2 by 2 cell survives the halving.
  std::vector<std::vector<uint8_t>> rows(128, std::vector<uint8_t>(128, 0));
  for (int y = 0; y < 128; y += 2)
    for (int x = 0; x < 128; x += 2) rows[y][x] = 1;
  win::HGLOBAL img = indexed_block({kWhite, kBlack}, rows);
  win::HGLOBAL mask = nullptr;
  ASSERT_EQ(dib_color_mask(img, &mask, kWhite, DIB_MASK_POLARITY_WHITE), 0);
  win::RECT d{0, 0, 128, 128}, o{};
  win::HGLOBAL packed = nullptr;
  ASSERT_EQ(dib_reduce_mask(mask, &d, &packed, &o), 0);
  DibHeader ph = header_of(packed);
  ASSERT_EQ(ph.width, 64);
  // All opaque: rows of 0xFF bytes, packed as 8-bit runs.
  ASSERT_EQ(ph.compression, DIB_MASK_1BIT_RLE8);
  auto* p = static_cast<uint8_t*>(mem_lock(packed));
  // The reduced mask is 64 pixels wide, or 8 bytes a row, over 64 rows. Starting from zeros means
  // each 0xFF must come from the packed data.
  std::vector<uint8_t> frame(8 * 64, 0);
  // The header keeps the true width in pixels, but the runs count whole bytes. The decoder
  // therefore gets a copy describing 8-bit pixels, 8 to a row.
  DibHeader as8 = ph;
  as8.bit_count = 8;
  as8.width = 8;
  // The data starts at byte 48, past the 40-byte header and two 4-byte table entries.
  EXPECT_EQ(dib_rle_decode(p + 48, ph.image_size, frame.data(), static_cast<uint32_t>(frame.size()), &as8),
            1);
  mem_unlock(packed);
  EXPECT_EQ(frame, std::vector<uint8_t>(8 * 64, 0xFF));
  for (win::HGLOBAL g : {img, mask, packed}) mem_free(g);
}

}  // namespace
