// SetPalette's reader over files that the image programs and the palette
// script write, and the function's answers without a presentation window.
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "expr/sfpal.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;

// Cuts the file to SFPAL_READ_LIMIT bytes, so a longer one reaches the reader truncated. A file
// that cannot be opened records a failure but does not stop the test; the bytes are then empty.
std::vector<uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(std::string(Q5_TEST_PALETTES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (all.size() > SFPAL_READ_LIMIT) all.resize(SFPAL_READ_LIMIT);
  return all;
}

// {result, entry count} of a file's first bytes.
std::pair<int, int> read(const std::string& name, std::vector<uint8_t>* out) {
  const std::vector<uint8_t> bytes = file_bytes(name);
  const int r = sfpal_read_palette(bytes.data(), bytes.size(), out);
  // The count is the word at offset 2, low byte first: bytes 0 and 1 give 0 | 1 << 8 = 256. Output
  // too short for the four-byte head counts as 0.
  const int count = out->size() >= 4 ? (*out)[2] | (*out)[3] << 8 : 0;
  return {r, count};
}

TEST(PaletteReader, TheFilesAnswerByTheirKind) {
  const std::tuple<const char*, int, int> cases[] = {
      {"good16.pal", 0, 16},     {"declares300.pal", 4, 0},  {"chunk_first.pal", 4, 0},
      {"short_table.pal", 4, 0}, {"im40_24.bmp", 4, 0},      {"cut_table.bmp", 4, 0},
      {"im40_1.bmp", 0, 2},      {"im108_1.bmp", 0, 2},      {"im40_4.bmp", 0, 16},
      {"im124_4.bmp", 0, 16},    {"im40_8.bmp", 0, 256},     {"im124_8.bmp", 0, 256},
      {"netpbm8.bmp", 0, 256},   {"netpbm8_16.bmp", 0, 256}, {"c256.ppm", 4, 0},
  };
  for (const auto& [name, result, count] : cases) {
    std::vector<uint8_t> out;
    const auto [r, n] = read(name, &out);
    EXPECT_EQ(r, result) << name;
    EXPECT_EQ(n, count) << name;
    if (r == 0) {
      // The output is laid out as a Windows LOGPALETTE: version word, count word, then four bytes
      // an entry. 16 entries make 68 bytes, 256 make 1028.
      EXPECT_EQ(out.size(), 4u + 4u * static_cast<size_t>(n)) << name;
      EXPECT_EQ(out[0] | out[1] << 8, 0x300) << name;
    } else {
      EXPECT_TRUE(out.empty()) << name;
    }
  }
}

TEST(PaletteReader, ABitmapTableGivesRedAndBlueInPlace) {
  // The picture's 256 colours are (i, 255 - i, 7i + 3): red and blue differ
  // in every one, so a table read with the bytes in file order shows.
  std::set<std::tuple<int, int, int>> expected;
  // The mask keeps blue within a byte: i = 36 gives 255, while i = 37 gives 262, which becomes 6.
  for (int i = 0; i < 256; ++i) expected.insert({i, 255 - i, (i * 7 + 3) & 255});
  for (const char* name : {"netpbm8.bmp", "im40_8.bmp", "im124_8.bmp"}) {
    std::vector<uint8_t> out;
    ASSERT_EQ(read(name, &out).first, 0) << name;
    std::set<std::tuple<int, int, int>> got;
    // Starts past the head and leaves out the fourth byte of an entry. Collecting into a set makes
    // the order of the table irrelevant.
    for (size_t i = 4; i + 4 <= out.size(); i += 4) got.insert({out[i], out[i + 1], out[i + 2]});
    EXPECT_EQ(got, expected) << name;
  }
}

TEST(PaletteReader, ARiffPaletteIsPassedOnAsItIs) {
  std::vector<uint8_t> out;
  ASSERT_EQ(read("good16.pal", &out).first, 0);
  const std::vector<uint8_t> bytes = file_bytes("good16.pal");
  // The palette follows the 12-byte RIFF header and the 8-byte chunk header; 4 + 64 is its head
  // and 16 entries.
  EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 20 + 4 + 64));
}

TEST(PaletteReader, OtherHeadSizesAndShortBytesAreRefused) {
  std::vector<uint8_t> bmp = file_bytes("im40_4.bmp");
  std::vector<uint8_t> out;
  for (uint8_t head : {12, 64, 56}) {
    std::vector<uint8_t> b = bmp;
    // Offset 14, just after the bitmap file header, is the low byte of the info header's size.
    b[14] = head;
    EXPECT_EQ(sfpal_read_palette(b.data(), b.size(), &out), 4) << int{head};
  }
  // File header and 40-byte info header end at 54, so 53 is one byte short and 57 stops inside the
  // first colour.
  for (size_t n : {0, 13, 53, 57}) EXPECT_EQ(sfpal_read_palette(bmp.data(), n, &out), 4) << n;
  const std::vector<uint8_t> riff = file_bytes("good16.pal");
  // 20 bytes end before the palette's head; 27 and 30 cut the first and second entries.
  for (size_t n : {0, 20, 27, 30}) EXPECT_EQ(sfpal_read_palette(riff.data(), n, &out), 4) << n;
  EXPECT_EQ(sfpal_read_palette(nullptr, 100, &out), 4);
}

// The reader accepts good16.pal with 0, so the 1 in the second call comes from the missing window
// and not from the file.
TEST_F(ExprPieceTest, SetPaletteWithoutAPresentationWindowIs1) {
  EXPECT_EQ(result("SetPalette()"), "1:1");
  EXPECT_EQ(result("SetPalette(\"" + std::string(Q5_TEST_PALETTES) + "/good16.pal\")"), "1:1");
}

}  // namespace
