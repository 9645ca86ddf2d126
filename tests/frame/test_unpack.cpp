// Tests of RLE8 unpacking.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/unpack.h"

namespace {

// Unpacks into a destination of exactly width-rounded-to-4 times rows bytes,
// pre-filled with 0xEE, so that the address sanitizer sees any write past it.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, int32_t width, uint32_t rows, int* result) {
  uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
  std::vector<uint8_t> target(static_cast<size_t>(stride) * rows, 0xEE);
  std::vector<uint8_t> in(packed);  // exact size: reads past it show too
  *result = rle8_unpack(in.data(), static_cast<uint32_t>(in.size()), target.data(),
                        static_cast<uint32_t>(target.size()), width);
  return target;
}

using Bytes = std::vector<uint8_t>;
constexpr uint8_t E = 0xEE;

TEST(Rle8Test, RunsEndOfRowAndEndOfBitmap) {
  int r = 0;
  Bytes out = unpack({0x03, 0x07, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01}, 4, 2, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(out, (Bytes{7, 7, 7, E, 9, 9, E, E}));
}

TEST(Rle8Test, RowsAreFourByteAligned) {
  int r = 0;
  Bytes out = unpack({0x05, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01}, 5, 2, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 1, E, E, E, 2, E, E, E, E, E, E, E}));
}

TEST(Rle8Test, DeltaAndLiteralRuns) {
  int r = 0;
  // Delta right 1 and down 1; three literal bytes and their padding byte; end
  // of row; four literal bytes (even: no padding); end.
  Bytes out = unpack({0x00, 0x02, 0x01, 0x01, 0x00, 0x03, 0xA, 0xB, 0xC,  0x00,
                      0x00, 0x00, 0x00, 0x04, 1,    2,    3,   4,   0x00, 0x01},
                     4, 3, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(out, (Bytes{E, E, E, E, E, 0xA, 0xB, 0xC, 1, 2, 3, 4}));
}

TEST(Rle8Test, LiteralRunAfterPaddingKeepsAlignment) {
  int r = 0;
  Bytes out = unpack({0x00, 0x04, 1, 2, 3, 4, 0x00, 0x03, 5, 6, 7, 0xFF, 0x02, 0x08, 0x00, 0x01}, 12, 1, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 8, E, E, E}));
}

// Streams that try to write past the destination are clipped to it.
TEST(Rle8Test, CraftedStreamsAreClippedToTheTarget) {
  struct Case {
    const char* what;
    Bytes packed;
    Bytes want;
  };
  const Case cases[] = {
      {"a run longer than everything", {0xFF, 0x05, 0x00, 0x01}, {5, 5, 5, 5, 5, 5, 5, 5}},
      {"runs that add up past the end", {0x06, 0x01, 0x06, 0x02, 0x00, 0x01}, {1, 1, 1, 1, 1, 1, 2, 2}},
      {"end-of-row codes past the last row",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0x00, 0x01},
       {E, E, E, E, E, E, E, E}},
      {"a delta far below the rows",
       {0x00, 0x02, 0xFF, 0xFF, 0x04, 0x03, 0x00, 0x01},
       {E, E, E, E, E, E, E, E}},
      {"a delta far right on the last row",
       {0x00, 0x00, 0x00, 0x02, 0xFE, 0x00, 0x02, 0x03, 0x00, 0x01},
       {E, E, E, E, E, E, E, E}},
      {"a literal run past the end",
       {0x00, 0x00, 0x02, 0x07, 0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0x00, 0x01},
       {E, E, E, E, 7, 7, 1, 2}},
      {"a literal run longer than the data", {0x00, 0xFF, 1, 2, 3}, {1, 2, 3, E, E, E, E, E}},
      {"a delta cut short", {0x01, 0x04, 0x00, 0x02, 0x01}, {4, E, E, E, E, E, E, E}},
      {"no end code", {0x02, 0x03}, {3, 3, E, E, E, E, E, E}},
      {"an odd trailing byte", {0x02, 0x03, 0x00}, {3, 3, E, E, E, E, E, E}},
  };
  for (const Case& c : cases) {
    int r = 1;
    Bytes out = unpack(c.packed, 3, 2, &r);
    EXPECT_EQ(r, 0) << c.what;
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(Rle8Test, NothingToWriteInto) {
  int r = 1;
  Bytes out = unpack({0x10, 0x01, 0x00, 0x01}, 4, 0, &r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(out.empty());
  std::vector<uint8_t> target(8, E);
  const uint8_t packed[] = {0x02, 0x01, 0x00, 0x01};
  EXPECT_EQ(rle8_unpack(packed, 4, target.data(), 8, 0), 0);  // no pixels in a row
  EXPECT_EQ(rle8_unpack(packed, 4, target.data(), 8, -5), 0);
  EXPECT_EQ(target, (Bytes(8, E)));
  EXPECT_EQ(rle8_unpack(packed, 0, target.data(), 8, 4), 0);
}

}  // namespace
