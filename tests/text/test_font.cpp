// Text styles and stored font records: size rules, the three stored
// versions, byte order, platforms and the default fonts of the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/flexmem.h"
#include "frame/le.h"
#include "text/font.h"
#include "text_test_util.h"
#include "win/kernel.h"

namespace {

// Checks how a TextStyle gets its sizes and how it is read from and written to stored records.
// Most tests start with font_style_init, set a few fields by hand and look at what the font calls
// make of the Windows and Mac halves, which hold separate sizes and measures. The record tests
// share stored, which lays out the bytes of one version, so its offsets must agree with the layout
// that font_style_from_stored and font_swap_stored expect.
TEST(FontUnits, ConvertAtNinetySixDotsWithHalvesRoundedUp) {
  // Pixels times 72/96 give points and points times 96/72 give pixels: 2 pixels are 1.5 points and
  // become 2, 20 points are 26.67 pixels and become 27, 16 points are 21.33 pixels and become 21.
  struct Case {
    int32_t in, points_from_pixels, pixels_from_points;
  } cases[] = {{16, 12, 21}, {20, 15, 27}, {2, 2, 3}, {1, 1, 1}, {0, 0, 0}, {12, 9, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(font_points_from_pixels(c.in), c.points_from_pixels) << c.in;
    EXPECT_EQ(font_pixels_from_points(c.in), c.pixels_from_points) << c.in;
  }
}

TEST(FontStyle, SizeRuleSetsHeightAndPoints) {
  struct Case {
    // A positive size is in points and gives a negative height, 12 points being -16; the height
    // stops at -0x4000, which 0x3000 points reach exactly, while the point size is kept as given.
    // A negative size is taken as the height itself, so -20 gives 15 points, and size 0 gives
    // height -1 with 0 points.
    int16_t size, height, points;
  } cases[] = {
      {12, -16, 12}, {0x3000, -0x4000, 0x3000}, {0x7FFF, -0x4000, 0x7FFF}, {-20, -20, 15}, {0, -1, 0}};
  for (const Case& c : cases) {
    TextStyle s;
    font_style_init(&s);
    font_set_face_and_size(&s, "Arial", c.size);
    EXPECT_EQ(s.win.char_height, c.height) << c.size;
    EXPECT_EQ(s.win.point_size, c.points) << c.size;
    EXPECT_EQ(s.mac.size, 0);
  }
}

TEST(FontStyle, SettingAWindowsSizeMeasuresAndDropsTheMacSize) {
  TextStyle s;
  font_style_init(&s);
  EXPECT_EQ(s.flags, FONT_FLAG_WIN);
  s.mac.size = 14;
  s.mac.valid = 1;
  font_set_face_and_size(&s, "Arial", 12);
  EXPECT_EQ(s.mac.size, 0);
  EXPECT_EQ(s.mac.valid, 0);
  EXPECT_EQ(s.win.measured, 1);
  EXPECT_GT(s.win.cell_height, 12);
  // The cell less its internal leading is the character height, 16 pixels for 12 points.
  EXPECT_EQ(s.win.cell_height - s.win.internal_leading, 16);
  EXPECT_GT(s.win.probe_width, 0);
  EXPECT_GT(s.win.bold_probe_width, s.win.probe_width);
  EXPECT_EQ(s.win.scalable, 1);
  EXPECT_EQ(font_style_line_height(&s, 0), s.win.ascent + s.win.descent + s.win.external_leading);
  char face[8];
  EXPECT_STREQ(font_style_face_name(&s, face, sizeof face), "Arial");
}

TEST(FontStyle, HeightComesFromTheMacSizeWhenNotSet) {
  TextStyle s;
  font_style_init(&s);
  std::strcpy(s.face, "Arial");
  s.mac.size = 9;
  font_style_refresh(&s, 0);
  EXPECT_EQ(s.win.point_size, 9);
  // 9 points from the Mac half make 9 * 96 / 72 = 12 pixels, stored negative.
  EXPECT_EQ(s.win.char_height, -12);
}

TEST(FontStyle, PointSizeIsComputedFromTheBlockOnce) {
  TextStyle s;
  font_style_init(&s);
  s.win.char_height = -16;
  s.win.cell_height = 19;
  s.win.internal_leading = 3;
  // 19 - 3 = 16 pixels are 12 points, and the result is kept in the block.
  EXPECT_EQ(font_style_point_size(&s), 12);
  EXPECT_EQ(s.win.point_size, 12);
  s.win.point_size = 0;
  // -1 is the height that size 0 gives, so the answer is 0 points although the cell height and
  // leading still say 16 pixels.
  s.win.char_height = -1;
  EXPECT_EQ(font_style_point_size(&s), 0);
}

// A stored record of a version, with recognisable fields.
std::vector<uint8_t> stored(int version) {
  std::vector<uint8_t> r(font_stored_size(version), 0);
  le_put16(&r[0], static_cast<uint16_t>(version));
  le_put16(&r[2], FONT_BOLD | FONT_ITALIC);
  le_put16(&r[4], 0x0120);  // neither platform flag, and a bit above 0xF0
  le_put16(&r[6], 10);      // Mac size
  r[8] = 1;                 // Mac valid
  r[9] = 0xA1;
  le_put16(&r[12], 0x1234);
  le_put16(&r[16], 9);  // Mac ascent
  le_put16(&r[18], 3);
  le_put16(&r[20], 1);
  // Versions 2 and 3 have a reserved word at offset 24, which moves the Windows block to 26; the
  // offsets counted from w are the same in all three versions.
  size_t w = version == 1 ? 24 : 26;
  le_put16(&r[w + 0], static_cast<uint16_t>(-16));
  r[w + 2] = 1;              // measured
  le_put16(&r[w + 10], 19);  // cell height
  le_put16(&r[w + 12], 15);
  le_put16(&r[w + 14], 4);
  le_put16(&r[w + 16], 3);  // internal leading
  le_put16(&r[w + 32], 0x0777);
  // Version 3 alone stores the point size. It is 11 here while the heights would give 12, so the
  // tests can tell a stored size from a computed one.
  if (version == 3) le_put16(&r[w + 34], 11);
  return r;
}

TEST(FontStored, EveryVersionReadsIntoTheCurrentStyle) {
  struct Case {
    int version;
    int16_t points;
  } cases[] = {{1, 12}, {2, 12}, {3, 11}};
  for (const Case& c : cases) {
    std::vector<uint8_t> r = stored(c.version);
    TextStyle s;
    font_style_init(&s);
    std::strcpy(s.face, "Arial");
    ASSERT_TRUE(font_style_from_stored(r.data(), r.size(), 0, &s)) << c.version;
    EXPECT_EQ(s.style_bits, FONT_BOLD | FONT_ITALIC);
    EXPECT_EQ(s.flags, 0x0120) << "flags kept as they are";
    EXPECT_EQ(font_style_platform(&s, 0), FONT_PLATFORM_WIN);
    EXPECT_EQ(s.mac.size, 10);
    EXPECT_EQ(s.mac.bytes[0], 0xA1);
    EXPECT_EQ(s.mac.words[0], 0x1234);
    EXPECT_EQ(s.mac.reserved, 0);
    EXPECT_EQ(s.win.char_height, -16) << c.version;
    EXPECT_EQ(s.win.point_size, c.points) << c.version;
    EXPECT_EQ(s.face[0], 0) << "no font name table yet: no face";

    FlexBuffer buf;
    ASSERT_TRUE(flex_begin(&buf, 16, 16));
    ASSERT_TRUE(font_style_to_stored(&s, &buf));
    uint32_t size = 0;
    win::HGLOBAL block = flex_finish(&buf, &size);
    // Whatever version was read, version 3 is written: 26 bytes ahead of the Windows block and 36
    // in it.
    ASSERT_EQ(size, 62u);
    auto* out = static_cast<uint8_t*>(win::GlobalLock(block));
    EXPECT_EQ(le_get16(out), 3);
    EXPECT_EQ(le_get16(out + 4), 0x20) << "only bits 0x10 to 0x80 are written";
    EXPECT_EQ(le_get16s(out + 6), 10);
    EXPECT_EQ(le_get16s(out + 26), -16);
    EXPECT_EQ(le_get16s(out + 26 + 34), c.points);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int is_mac = 1;
    EXPECT_EQ(font_stored_point_size(out, size, &is_mac), c.points);
    EXPECT_EQ(is_mac, 0);
    win::GlobalUnlock(block);
    win::GlobalFree(block);
  }
}

TEST(FontStored, PointSizeOfARecordWithoutConverting) {
  std::vector<uint8_t> v1 = stored(1);
  int is_mac = 0;
  EXPECT_EQ(font_stored_point_size(v1.data(), v1.size(), &is_mac), 12);
  le_put16(&v1[4], FONT_FLAG_MAC);
  EXPECT_EQ(font_stored_point_size(v1.data(), v1.size(), &is_mac), 10);
  EXPECT_EQ(is_mac, 1);
  EXPECT_EQ(font_stored_point_size(v1.data(), 40, &is_mac), 0) << "short record";
}

TEST(FontStored, UnknownVersionsAndShortRecordsAreRefused) {
  std::vector<uint8_t> r = stored(3);
  le_put16(&r[0], 4);
  TextStyle s;
  font_style_init(&s);
  EXPECT_FALSE(font_stored_version_ok(r.data(), r.size()));
  EXPECT_FALSE(font_style_from_stored(r.data(), r.size(), 0, &s));
  EXPECT_EQ(font_stored_size(4), 62u) << "a table walk keeps its stride";
  EXPECT_EQ(font_stored_size(0), 62u);
  EXPECT_EQ(font_stored_size(2), 60u);
  std::vector<uint8_t> before = r;
  // A refused record returns 0 and keeps all its bytes, so the caller is not left with one half
  // turned.
  EXPECT_EQ(font_swap_stored(r.data(), r.size(), 0), 0);
  EXPECT_EQ(r, before);
  std::vector<uint8_t> v3 = stored(3);
  EXPECT_FALSE(font_style_from_stored(v3.data(), 61, 0, &s));
  EXPECT_EQ(font_swap_stored(v3.data(), 61, 0), 0);
}

TEST(FontStored, ByteOrderConversionTurnsEveryWordAndNoByte) {
  for (int version : {1, 2, 3}) {
    std::vector<uint8_t> r = stored(version), original = r;
    // The last argument tells which way to turn: with 0 the version is read before the words are
    // turned, with 1 the record comes in turned and is put back, so the two calls together restore
    // it.
    EXPECT_EQ(font_swap_stored(r.data(), r.size(), 0), version);
    size_t w = version == 1 ? 24 : 26;
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], version);
    EXPECT_EQ(r[12], 0x12) << "a Mac word";
    EXPECT_EQ(r[9], 0xA1) << "a Mac byte";
    EXPECT_EQ(r[w + 2], 1) << "the measured byte";
    EXPECT_EQ(r[w + 32], 0x07);
    EXPECT_EQ(r[w + 33], 0x77);
    if (version > 1) {
      EXPECT_EQ(le_get16(&r[24]), le_get16(&original[24])) << "reserved word left";
    }
    EXPECT_EQ(font_swap_stored(r.data(), r.size(), 1), version);
    EXPECT_EQ(r, original) << version;
  }
}

TEST(FontPlatform, KeepingAPlatformDropsTheOtherOnlyWhenComplete) {
  TextStyle s;
  font_style_init(&s);
  s.mac.size = 12;
  s.mac.valid = 1;
  s.flags = 0x0123;
  TextStyle before = s;
  font_style_keep_platform(&s, FONT_PLATFORM_WIN);
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "never measured: unchanged";
  font_style_keep_platform(&s, FONT_PLATFORM_MAC);
  // Keeping one platform sets the flags to that platform's flag alone; the other bits of 0x0123
  // go, unlike in font_style_set_platform, which changes just the platform bits.
  EXPECT_EQ(s.flags, FONT_FLAG_MAC);
  EXPECT_EQ(s.win.char_height, 0);

  font_set_face_and_size(&s, "Arial", 10);
  s.mac.size = 12;
  s.mac.valid = 1;
  font_style_keep_platform(&s, FONT_PLATFORM_WIN);
  EXPECT_EQ(s.mac.size, 0);
  EXPECT_EQ(s.flags, FONT_FLAG_WIN);
  font_style_keep_platform(&s, 7);
  EXPECT_EQ(s.flags, FONT_FLAG_WIN);
}

TEST(FontPlatform, MacIsRefusedWithoutAMacSize) {
  TextStyle s;
  font_style_init(&s);
  s.flags = 0x0123;
  EXPECT_EQ(font_style_set_platform(&s, 1), 0);
  EXPECT_EQ(s.flags, 0x0123);
  s.mac.size = 9;
  s.mac.ascent = 7;
  s.mac.descent = 2;
  s.mac.leading = 1;
  s.win.ascent = 20;
  EXPECT_EQ(font_style_set_platform(&s, 1), 1);
  // 0x20 gives way to 0x10 and the bits of 0x0103 stay.
  EXPECT_EQ(s.flags, 0x0113);
  EXPECT_TRUE(font_style_not_windows(&s));
  EXPECT_EQ(font_style_platform(&s, 0), FONT_PLATFORM_MAC);
  EXPECT_EQ(font_style_line_height(&s, 0), 10);
  EXPECT_EQ(font_style_ascent(&s, FONT_PLATFORM_WIN), 20);
  EXPECT_EQ(font_style_ascent(&s, 3), 0);
  EXPECT_EQ(font_style_set_platform(&s, 0), 1);
  EXPECT_EQ(s.flags, 0x0123);
}

class FontDefaults : public text_test::SettingsTest {};

TEST_F(FontDefaults, ValuesAreCutAtTheComma) {
  // The number after the comma may follow a blank; without a number, or with 0 or letters, the
  // size is 12.
  struct Case {
    const char* value;
    const char* face;
    int size;
  } cases[] = {{"Arial,14", "Arial", 14},
               {"Arial, 9", "Arial", 9},
               {"Times New Roman", "Times New Roman", 12},
               {"Courier,0", "Courier", 12},
               {"Courier,abc", "Courier", 12}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ini_write_string("Fonts", "DefaultFont", c.value));
    char face[32];
    EXPECT_EQ(font_read_default(face, sizeof face, 0), c.size) << c.value;
    EXPECT_STREQ(face, c.face);
  }
}

TEST_F(FontDefaults, AnEmptyValueIsReplacedBySystemTen) {
  char face[32];
  EXPECT_EQ(font_read_default(face, sizeof face, 1), 10);
  EXPECT_STREQ(face, "System");
  char text[32];
  ini_read_string(text, sizeof text, "Fonts", "DefaultFont", "");
  // One reading with an empty value fills in both settings, the buttons' and the general one.
  EXPECT_STREQ(text, "System,10");
  ini_read_string(text, sizeof text, "Fonts", "DefaultButtonFont", "");
  EXPECT_STREQ(text, "System,10");

  font_write_default("Arial", 18);
  EXPECT_EQ(font_read_default(face, sizeof face, 0), 18);
  EXPECT_EQ(font_read_default(face, sizeof face, 1), 10) << "buttons keep theirs";
  TextStyle s;
  font_default_style(&s);
  EXPECT_STREQ(s.face, "Arial");
  EXPECT_EQ(s.win.point_size, 18);
  EXPECT_EQ(s.win.char_height, -24);
}

}  // namespace
