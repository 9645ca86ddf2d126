// Colours and palettes: the standard colours by depth, the built-in
// palettes, the identity hash, palette fitting around the static colours of
// an emulated 8-bit display, the piece's own colours and SetPalette's options.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/dib.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "store/test_icon_util.h"

namespace {

std::vector<PaletteEntry> entries_of(win::HGLOBAL block) {
  uint32_t n = color_palette_count(block);
  std::vector<PaletteEntry> e(n);
  std::memcpy(e.data(), static_cast<uint8_t*>(mem_deref(block)) + 4, 4 * n);
  return e;
}

win::HGLOBAL palette_of(const std::vector<win::COLORREF>& colours) {
  std::vector<uint8_t> b(4 + 4 * colours.size());
  LogPaletteHead head{LOGPALETTE_VERSION, static_cast<uint16_t>(colours.size())};
  std::memcpy(b.data(), &head, 4);
  for (size_t i = 0; i < colours.size(); ++i) {
    b[4 + 4 * i] = static_cast<uint8_t>(colours[i]);
    b[5 + 4 * i] = static_cast<uint8_t>(colours[i] >> 8);
    b[6 + 4 * i] = static_cast<uint8_t>(colours[i] >> 16);
  }
  return mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
}

win::COLORREF rgb(const PaletteEntry& e) {
  return e.red | e.green << 8 | static_cast<uint32_t>(e.blue) << 16;
}

// The 20 static colours of an 8-bit palette display.
ColorSystemFacts eight_bit_display() {
  ColorSystemFacts f{256, 20, {}};
  const win::COLORREF s[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                               0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                               0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  std::memcpy(f.statics, s, sizeof s);
  return f;
}

TEST(ColorStandard, TablesByScreenDepth) {
  struct Case {
    int bits;
    int index;
    win::COLORREF colour;
  } cases[] = {
      {24, 1, 0x99FFFF}, {8, 1, 0x99FFFF}, {8, 5, 0xFFCC99}, {4, 1, 0x00FFFF},  {4, 4, 0x0000FF},
      {7, 2, 0xFF00FF},  {1, 1, 0xFFFFFF}, {3, 3, 0xFFFFFF}, {24, 0, 0xFFFFFF}, {24, 9, 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(color_standard_for_depth(c.index, c.bits), c.colour) << c.bits;
  EXPECT_EQ(color_standard(1), color_standard_for_depth(1, pal_screen_bits()));
  EXPECT_GT(pal_screen_bits(), 0);
}

TEST(ColorPalettes, BuiltInPalettesHoldTheCubeAndTheStandardSixteen) {
  win::HGLOBAL deep = color_builtin_palette(8);
  ASSERT_TRUE(deep);
  auto e = entries_of(deep);
  ASSERT_EQ(e.size(), 256u);
  EXPECT_EQ(rgb(e[0]), 0xFFFFFFu);
  EXPECT_EQ(rgb(e[1]), 0xCCFFFFu);    // blue changes fastest
  EXPECT_EQ(rgb(e[36]), 0xFFFFCCu);   // red slowest
  EXPECT_EQ(rgb(e[214]), 0x330000u);  // the cube without its black
  EXPECT_EQ(rgb(e[215]), 0x0000EEu);  // the red ramp
  EXPECT_EQ(rgb(e[234]), 0x001100u);  // the green ramp's end
  EXPECT_EQ(rgb(e[245]), 0xEEEEEEu);  // grey
  EXPECT_EQ(rgb(e[255]), 0x000000u);
  for (const auto& x : e) EXPECT_EQ(x.flags, 0);
  win::HGLOBAL few = color_builtin_palette(4);
  auto f = entries_of(few);
  ASSERT_EQ(f.size(), 16u);
  EXPECT_EQ(rgb(f[1]), 0xFFFF00u);  // cyan
  EXPECT_EQ(rgb(f[7]), 0xC0C0C0u);
  EXPECT_EQ(rgb(f[9]), 0x808000u);  // dark cyan
  EXPECT_EQ(rgb(f[15]), 0u);
  mem_free(deep);
  mem_free(few);
}

TEST(ColorPalettes, HashRotatesEveryByteIn) {
  win::HGLOBAL p = palette_of({0x030201});
  // Bytes 00 03 01 00 01 02 03 00: after eight rotations by a byte, bytes
  // 3 and 7 meet in the low byte, 0 and 4 in the next, and so on.
  EXPECT_EQ(color_palette_hash(p), 0x02010100u);
  win::HGLOBAL q = palette_of({0x030202});
  EXPECT_NE(color_palette_hash(q), color_palette_hash(p));
  mem_free(p);
  mem_free(q);
}

TEST(ColorFit, PreservingKeepsTheStaticsAtBothEnds) {
  ColorSystemFacts f = eight_bit_display();
  win::HGLOBAL p = color_builtin_palette(8);
  ASSERT_EQ(color_fit_palette(&p, 1, &f), 1);
  auto e = entries_of(p);
  ASSERT_EQ(e.size(), 256u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rgb(e[i]), f.statics[i]);
    EXPECT_EQ(rgb(e[246 + i]), f.statics[10 + i]);
    EXPECT_EQ(e[i].flags, 0);
  }
  for (int i = 10; i < 246; ++i) EXPECT_EQ(e[i].flags, COLOR_NO_COLLAPSE) << i;
  // None of the palette's own colours repeats a static colour.
  for (int i = 10; i < 246; ++i)
    for (win::COLORREF s : f.statics) EXPECT_NE(rgb(e[i]), s) << i;
  mem_free(p);
}

TEST(ColorFit, NotPreservingKeeps254ColoursBetweenBlackAndWhite) {
  ColorSystemFacts f = eight_bit_display();
  win::HGLOBAL p = color_builtin_palette(8);
  auto before = entries_of(p);
  ASSERT_EQ(color_fit_palette(&p, 0, &f), 1);
  auto e = entries_of(p);
  EXPECT_EQ(rgb(e[0]), 0u);
  EXPECT_EQ(rgb(e[255]), 0xFFFFFFu);
  // The palette's own white (entry 0) and black (255) went; the rest moved up one.
  for (int i = 1; i < 255; ++i) EXPECT_EQ(rgb(e[i]), rgb(before[i])) << i;
  mem_free(p);
}

TEST(ColorFit, StaticColoursTakeNoFreeSlotAndDuplicatesGo) {
  ColorSystemFacts f = eight_bit_display();
  win::HGLOBAL p = palette_of({0x123456, 0xFFFFFF, 0x123456, 0x00FF00, 0x654321});
  ASSERT_EQ(color_fit_palette(&p, 1, &f), 1);
  auto e = entries_of(p);
  ASSERT_EQ(e.size(), 256u);
  EXPECT_EQ(rgb(e[10]), 0x123456u);
  EXPECT_EQ(rgb(e[11]), 0x654321u);
  EXPECT_EQ(rgb(e[12]), 0u);  // the rest of the middle is empty, still no-collapse
  EXPECT_EQ(e[12].flags, COLOR_NO_COLLAPSE);
  mem_free(p);
}

TEST(ColorFit, TooManyColoursLoseThoseNearestTheStatics) {
  ColorSystemFacts f = eight_bit_display();
  // 300 distinct greys and near-greys: 64 must go, the ones nearest a static colour.
  std::vector<win::COLORREF> colours;
  for (int i = 0; i < 300; ++i)
    colours.push_back(static_cast<win::COLORREF>(0x010000 * (i % 256) + 0x0100 * (i / 256) + 7));
  win::HGLOBAL p = palette_of(colours);
  ASSERT_EQ(color_fit_palette(&p, 1, &f), 1);
  auto e = entries_of(p);
  // Kept in their order; the farthest from any static colour are among them.
  int kept = 0;
  for (int i = 10; i < 246; ++i) kept += rgb(e[i]) != 0;
  EXPECT_EQ(kept, 236);
  auto present = [&](win::COLORREF c) {
    for (int i = 10; i < 246; ++i)
      if (rgb(e[i]) == c) return true;
    return false;
  };
  EXPECT_FALSE(present(0x000007));  // 7 from black
  EXPECT_TRUE(present(0x400007));   // 71 from black and from blue 0x80
  mem_free(p);
}

TEST(ColorFit, ScreensWithoutAPaletteLeaveItAlone) {
  ColorSystemFacts none{0, 0, {}};
  win::HGLOBAL p = palette_of({0x123456});
  ASSERT_EQ(color_fit_palette(&p, 1, &none), 1);
  EXPECT_EQ(color_palette_count(p), 1u);
  mem_free(p);
}

TEST(ColorPalettes, DamagedBlocksHaveNoEntries) {
  uint8_t bad[8] = {0x00, 0x03, 0x10, 0x00};  // says 16 entries, holds 1
  win::HGLOBAL b = mem_new_copy(bad, 8);
  EXPECT_EQ(color_palette_count(b), 0u);
  uint8_t version[8] = {0x00, 0x02, 0x01, 0x00};
  win::HGLOBAL v = mem_new_copy(version, 8);
  EXPECT_EQ(color_palette_count(v), 0u);
  mem_free(b);
  mem_free(v);
}

struct ColorFileTest : icon_test::IconStoreTest {
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "colours.q5p"), 0);
  }
  void TearDown() override {
    cur_piece_set_file(0);
    icon_test::IconStoreTest::TearDown();
  }
};

TEST_F(ColorFileTest, ColoursOfThePiece) {
  cur_piece_set_file(0);
  EXPECT_EQ(color_file_background(), 0xFFFFFFu);
  EXPECT_EQ(color_file_key_color(), 0xFF00FFu);
  cur_piece_set_file(1);
  IconId root = icon(1, 1);
  EXPECT_EQ(color_file_background(), 0xFFFFFFu);  // absent tags
  EXPECT_EQ(color_file_key_color(), 0xFF00FFu);
  ASSERT_EQ(nd_put_long(root, COLOR_TAG_BACKGROUND, static_cast<int32_t>(0x7F123456)), 0);
  ASSERT_EQ(nd_put_long(root, COLOR_TAG_KEY, 0x00ABCDEF), 0);
  EXPECT_EQ(color_file_background(), 0x123456u);
  EXPECT_EQ(color_file_key_color(), 0xABCDEFu);
  nd_set_attr(root, COLOR_ATTR_SYSTEM_WINDOW_COLOR, 1);
  EXPECT_EQ(color_file_background(), win::GetSysColor(win::COLOR_WINDOW));
  EXPECT_EQ(color_file_stored_background(), 0x123456u);
}

TEST_F(ColorFileTest, SetPaletteOptionsAndTheFilesPalette) {
  cur_piece_set_file(1);
  IconId root = icon(1, 1);
  EXPECT_EQ(color_preserve_for_options(8, 0), 1);  // "Preserve System Colors" checked
  nd_set_attr(root, COLOR_ATTR_NO_PRESERVE, 1);
  EXPECT_EQ(color_preserve_for_options(8, 1), 0);
  EXPECT_EQ(color_preserve_for_options(1 | 4, 1), 0);
  EXPECT_EQ(color_preserve_for_options(4 | 8, 0), 1);
  EXPECT_EQ(color_preserve_for_options(0, 1), 1);
  EXPECT_EQ(color_preserve_for_options(2, 0), 0);

  // The file's own palette is the default on deep screens only.
  win::HGLOBAL own = palette_of({0x010203, 0x040506});
  ASSERT_EQ(nd_put_hand(root, COLOR_TAG_PALETTE, own, static_cast<uint16_t>(mem_get_size(own))), 0);
  mem_free(own);
  win::HGLOBAL deep = color_default_palette(8);
  EXPECT_EQ(color_palette_count(deep), 2u);
  win::HGLOBAL shallow = color_default_palette(4);
  EXPECT_EQ(color_palette_count(shallow), 16u);
  mem_free(deep);
  mem_free(shallow);
  color_set_icon_color(root, 3);
  EXPECT_EQ(color_of_icon(root), color_standard(3));
}

}  // namespace
