// The bitmap-sequence importer library through its exports: series written
// by ffmpeg numbered from 0001 and from 0000, the name rule and the header
// checks with their messages, and frames that do not match the first file.
#include <cstdlib>

#include "imm_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace immtest;

// Drives the bitmap-sequence importer as a host would, on small files that Bmp builds byte by byte
// and on series made by ffmpeg. A test writes its files into the fixture's folder, opens a Session
// on one of them and steps through the frames, checking the record, the error code and the message
// boxes. The boxes are gathered in one shared list, so it is cleared before a case that counts
// them. Files must be in place before open, which sets the frame count.
constexpr const char* kLibrary = "Q5DIBS32.imm";
constexpr const char* kCaption = "Q5W Bitmap Sequence Movie Importer";

// The defaults describe a file the importer accepts; a test changes one field to break one rule.
// Header fields are written as given, even when they contradict the layout, which keeps its pixels
// at 1078 = 14 + 40 + 256 x 4.
struct Bmp {
  int w = 6, h = 3;
  uint16_t bits = 8, planes = 1;
  uint32_t info_size = 40, compression = 0, colors_used = 0, off_bits = 1078;
  int seed = 0;
  int cut = 0;  // bytes left off the end

  std::vector<uint8_t> bytes() const {
    // Rows are padded to four bytes: 6 pixels of 8 bits are 48 bits, (48 + 31) / 32 = 2 words, so
    // 8 bytes. The default file is thus 1078 + 3 x 8 = 1102 bytes.
    const uint32_t row = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
    std::vector<uint8_t> b(1078 + row * h, 0);
    auto p16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    auto p32 = [&](size_t at, uint32_t v) { p16(at, v & 0xFFFF), p16(at + 2, v >> 16); };
    b[0] = 'B', b[1] = 'M';
    p32(2, static_cast<uint32_t>(b.size()));
    p32(10, off_bits);
    p32(14, info_size);
    p32(18, static_cast<uint32_t>(w));
    p32(22, static_cast<uint32_t>(h));
    p16(26, planes);
    p16(28, bits);
    p32(30, compression);
    p32(46, colors_used);
    // Only the blue byte of a colour is set, so two files with different seeds differ in their
    // palettes as well as their pixels.
    for (int i = 0; i < 256; ++i) b[54 + i * 4] = static_cast<uint8_t>(i + seed);
    for (size_t i = 1078; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    // The cut comes after the size field was written, so a shortened file still claims its full
    // length. It must not exceed the size, or the subtraction wraps.
    b.resize(b.size() - static_cast<size_t>(cut));
    return b;
  }
};

// Members are destroyed in reverse order, so the library is unloaded before the folder goes. A
// Session in a test body ends earlier still and can call close while the library is loaded.
struct DibseqTest : ::testing::Test {
  TempFolder folder{"dibs"};
  Importer imp{kLibrary};
  void SetUp() override { win::test::clear_message_boxes(); }
  std::string put(const char* name, const Bmp& b) {
    write_file(folder.dir / name, b.bytes());
    return win_path(folder.dir / name);
  }
  // A file that cannot be opened gives an empty vector, so check the size before indexing.
  std::vector<uint8_t> read(const char* name) {
    std::ifstream in(folder.dir / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // A series written by ffmpeg from its test picture, 8-bit with a palette.
  void ffmpeg_series(int frames, int start) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=30x20:rate=5 -frames:v " +
                                std::to_string(frames) + " -pix_fmt pal8 -start_number " +
                                std::to_string(start) + " '" + (folder.dir / "SHOT%04d.BMP").string() + "'";
    // A failed assertion here leaves only this helper; the calling test goes on, and then fails at
    // its own open.
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
};

TEST_F(DibseqTest, ExportsDescribeTwoTypes) {
  ASSERT_TRUE(imp.bound());
  EXPECT_EQ(imp.get_info(), 0x05040002u);
  const char* extensions[] = {"", "bmp", "dib", ""};
  for (int t = 0; t <= 3; ++t) {
    // Both buffers start as "x", so an empty result for types 0 and 3 shows that the importer
    // wrote to them.
    char ext[MIR_EXTENSION_SIZE] = "x", desc[32] = "x";
    imp.get_type(t, ext, desc, sizeof desc);
    EXPECT_STREQ(ext, extensions[t]) << t;
    EXPECT_STREQ(desc, t == 1 || t == 2 ? "Bitmap Sequence" : "") << t;
  }
}

TEST_F(DibseqTest, SeriesFromAnyChosenFileStartsAtItsFirst) {
  struct Series {
    int start;
    const char* chosen;
    int frames;
  };
  // The chosen file lies inside the series in both cases: picking SHOT0003 must still begin at
  // SHOT0001, and picking SHOT0004 at SHOT0000.
  for (const Series& c : {Series{1, "SHOT0003.BMP", 5}, Series{0, "SHOT0004.BMP", 6}}) {
    SCOPED_TRACE(c.start);
    // Clears out the previous series, so that the frame count depends on the files of this round
    // alone.
    fs::remove_all(folder.dir);
    fs::create_directories(folder.dir);
    ffmpeg_series(c.frames, c.start);
    Session s(imp, win_path(folder.dir / c.chosen));
    ASSERT_EQ(s.open(), 1);
    EXPECT_EQ(s.r.frame_count, c.frames);
    // Session sets 30 beforehand and ffmpeg was told 5, so 15 can only come from the importer.
    EXPECT_DOUBLE_EQ(s.r.frame_rate, 15.0);
    EXPECT_EQ(s.r.header.width, 30);
    EXPECT_EQ(s.r.header.height, 20);
    for (int i = 0; i < c.frames; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(s.next(), 1);
      char name[16];
      std::snprintf(name, sizeof name, "SHOT%04d.BMP", i + c.start);
      const std::vector<uint8_t> file = read(name);
      // Guards the comparisons below, which read up to byte 1078 + 640; 30 pixels take a 32-byte
      // row.
      ASSERT_GE(file.size(), 1078u + 32u * 20u);
      EXPECT_TRUE(s.r.flags & MIR_HOST_FREES);
      EXPECT_NE(s.r.bits_handle, 0u);
      ASSERT_EQ(s.r.bits_size, 32u * 20u);  // row bytes x height, whatever follows
      EXPECT_TRUE(std::equal(s.r.bits, s.r.bits + s.r.bits_size, file.begin() + 1078));
      EXPECT_EQ(std::memcmp(s.r.colors, &file[54], 1024), 0);
    }
    // The end of the series returns 0 with no error, which is what sets it apart from a failed
    // frame.
    EXPECT_EQ(s.next(), 0);
    EXPECT_EQ(s.r.error, 0);
  }
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// The files exist, so the refusal is due to their names: two digits, five digits, and four at the
// end with a fifth digit earlier in the name.
TEST_F(DibseqTest, NamesWithoutFourDigitsAreRefused) {
  put("SHOT05.BMP", Bmp{});
  put("SHOT00005.BMP", Bmp{});
  put("SH0T0005.BMP", Bmp{});
  for (const char* name : {"SHOT05.BMP", "SHOT00005.BMP", "SH0T0005.BMP"}) {
    SCOPED_TRACE(name);
    win::test::clear_message_boxes();
    Session s(imp, win_path(folder.dir / name));
    EXPECT_EQ(s.open(), 0);
    EXPECT_EQ(s.r.error, MIR_ERR_OPEN);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    const auto& box = win::test::message_boxes()[0];
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.text, "Unable to import.  File names must have 4 digits at the end, like ABCD0001.BMP.");
    EXPECT_TRUE(box.type & win::MB_SYSTEMMODAL);
  }
  // Digits in the folder's name do not count; a missing chosen file cannot
  // be opened.
  fs::create_directories(folder.dir / "take2");
  Session s(imp, win_path(folder.dir / "take2" / "SHOT0001.BMP"));
  EXPECT_EQ(s.open(), 0);
  EXPECT_EQ(s.r.error, MIR_ERR_OPEN);
}

TEST_F(DibseqTest, HeaderChecks) {
  struct Check {
    const char* name;
    Bmp bmp;
    const char* message;  // null: none shown
  };
  auto with = [](auto edit) {
    Bmp b;
    edit(b);
    return b;
  };
  // The last case calls bytes() while cut is still 0, gets 1102, and so leaves a file of 10 bytes.
  // It and the misplaced pixels fail without a box.
  const Check checks[] = {
      {"core header", with([](Bmp& b) { b.info_size = 12; }),
       "Unable to import a non-Windows format dib file."},
      {"compressed", with([](Bmp& b) { b.compression = 1; }),
       "Unable to import this compression scheme, bitmaps must be 8-bit uncompressed."},
      {"24-bit", with([](Bmp& b) { b.bits = 24; }),
       "Unable to import this bit depth, bitmaps must be 8-bit uncompressed."},
      {"two planes", with([](Bmp& b) { b.planes = 2; }),
       "Unable to import this bit depth, bitmaps must be 8-bit uncompressed."},
      {"16 colours", with([](Bmp& b) { b.colors_used = 16; }),
       "Unable to import a file without a complete color table."},
      {"pixels elsewhere", with([](Bmp& b) { b.off_bits = 1078 + 4; }), nullptr},
      {"under 14 bytes", with([](Bmp& b) { b.cut = static_cast<int>(b.bytes().size()) - 10; }), nullptr},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.name);
    win::test::clear_message_boxes();
    Session s(imp, put("CLIP0001.BMP", c.bmp));
    EXPECT_EQ(s.open(), 0);
    EXPECT_EQ(s.r.error, MIR_ERR_BAD_FILE);
    EXPECT_EQ(imp.get_error(), MIR_ERR_BAD_FILE);
    if (c.message) {
      // An assertion rather than an expectation, because the next lines index the first box.
      ASSERT_EQ(win::test::message_boxes().size(), 1u);
      EXPECT_EQ(win::test::message_boxes()[0].text, c.message);
      EXPECT_EQ(win::test::message_boxes()[0].caption, kCaption);
    } else {
      EXPECT_TRUE(win::test::message_boxes().empty());
    }
  }
  // 256 colours used is a complete table.
  Bmp full;
  full.colors_used = 256;
  Session s(imp, put("FULL0001.BMP", full));
  EXPECT_EQ(s.open(), 1);
}

TEST_F(DibseqTest, FramesUnlikeTheFirstAreBadFiles) {
  struct Bad {
    const char* name;
    Bmp second;
    int messages;
  };
  auto with = [](auto edit) {
    Bmp b;
    b.seed = 9;
    edit(b);
    return b;
  };
  // The wider frame is the subtle one: 8 pixels also fill an 8-byte row, so the file is as long as
  // the first and only the width in its header differs. The short frame lacks the last byte of its
  // last row.
  const Bad bad[] = {
      {"short frame", with([](Bmp& b) { b.cut = 1; }), 0},
      {"wider frame", with([](Bmp& b) { b.w = 8; }), 0},
      {"24-bit frame", with([](Bmp& b) { b.bits = 24; }), 1},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    win::test::clear_message_boxes();
    put("ANIM0002.BMP", c.second);
    Session s(imp, put("ANIM0001.BMP", Bmp{}));
    // Opening succeeds although the second file is bad: it is counted here, and its contents are
    // rejected only when its turn comes.
    ASSERT_EQ(s.open(), 1);
    ASSERT_EQ(s.r.frame_count, 2);
    ASSERT_EQ(s.next(), 1);
    EXPECT_EQ(s.next(), 0);
    EXPECT_EQ(s.r.error, MIR_ERR_BAD_FILE);
    EXPECT_EQ(s.r.bits, nullptr);
    EXPECT_EQ(win::test::message_boxes().size(), static_cast<size_t>(c.messages));
  }
  // A longer file gives only its rows; new colours are flagged.
  Bmp longer;
  longer.seed = 3;
  std::vector<uint8_t> b = longer.bytes();
  // The extra bytes follow the 24 pixel bytes and must not reach bits_size.
  b.insert(b.end(), 100, 0xEE);
  write_file(folder.dir / "ANIM0002.BMP", b);
  Session s(imp, put("ANIM0001.BMP", Bmp{}));
  ASSERT_EQ(s.open(), 1);
  ASSERT_EQ(s.next(), 1);
  ASSERT_EQ(s.next(), 1);
  EXPECT_EQ(s.r.bits_size, 8u * 3u);
  EXPECT_TRUE(s.r.flags & MIR_NEW_COLORS);
  // Colour 0 has blue 0 + 3 here and 0 in the first file, so the new palette was really taken
  // over.
  EXPECT_EQ(s.r.colors[0].blue, 3);
}

TEST_F(DibseqTest, ASeriesWithoutFirstFileIsEmpty) {
  Session s(imp, put("LONE0007.BMP", Bmp{}));
  EXPECT_EQ(s.open(), 0);
  EXPECT_EQ(s.r.error, MIR_ERR_BAD_FILE);
  // Close succeeds after a failed open and leaves the error code as it was. Clearing opened
  // afterwards keeps the Session destructor from closing a second time.
  EXPECT_EQ(imp.close(&s.r), 1);
  s.opened = false;
  EXPECT_EQ(s.r.error, MIR_ERR_BAD_FILE);
}

}  // namespace
