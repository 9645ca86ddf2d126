// Palette helpers at each emulated depth: the screen's depth, copies and
// duplicates of logical palettes, entry colours, and the nearest system
// palette entry on palette, 16-colour and true-colour screens.
#include <gtest/gtest.h>

#include <vector>

#include "frame/mem32_w.h"
#include "shell/scrpal.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using namespace win;

class Palettes : public ::testing::Test {
 protected:
  void TearDown() override { test::set_display(32); }
};

HPALETTE make_palette(int n) {
  std::vector<uint8_t> bytes(4 + 4 * n);
  auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(n);
  for (int i = 0; i < n; ++i)
    lp->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
  return CreatePalette(lp);
}

TEST_F(Palettes, ScreenBitsAtEachDepth) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    ASSERT_TRUE(test::set_display(bits));
    EXPECT_EQ(pal_screen_bits(), bits);
  }
}

TEST_F(Palettes, CopyDuplicateAndEntries) {
  HPALETTE p = make_palette(256);
  EXPECT_EQ(pal_entry_count(p), 256);
  EXPECT_EQ(pal_entry_count(HPALETTE{}), 0);
  HGLOBAL block = pal_copy_entries(p);
  ASSERT_TRUE(block);
  EXPECT_EQ(mem_get_size(block), 4u + 256u * 4u);
  const auto* lp = static_cast<const LOGPALETTE*>(mem_lock(block));
  EXPECT_EQ(lp->palVersion, 0x300);
  EXPECT_EQ(lp->palNumEntries, 256);
  EXPECT_EQ(lp->palPalEntry[10].peGreen, 245);
  mem_unlock(block);
  mem_free(block);
  HPALETTE copy = pal_duplicate(p);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, p);
  EXPECT_EQ(pal_entry_count(copy), 256);
  // Red in the low byte, green in the second, blue in the third.
  EXPECT_EQ(pal_get_entry_rgb(copy, 20), 0x000AEB14u);
  EXPECT_EQ(pal_duplicate(HPALETTE{}), HPALETTE{});
  EXPECT_EQ(pal_copy_entries(HPALETTE{}), HGLOBAL{});
  DeleteObject(copy);
  DeleteObject(p);
}

TEST_F(Palettes, NearestSystemIndexByScreen) {
  ASSERT_TRUE(test::set_display(24));
  EXPECT_EQ(pal_nearest_system_index(RGB(255, 0, 0)), -1);
  // A 16-colour screen without a palette device: its 16 fixed colours.
  ASSERT_TRUE(test::set_display(4));
  EXPECT_EQ(pal_nearest_system_index(RGB(250, 5, 5)), 9);
  EXPECT_EQ(pal_nearest_system_index(RGB(0, 0, 120)), 4);
  // A palette device: white is its last static colour.
  ASSERT_TRUE(test::set_display(8));
  EXPECT_EQ(pal_nearest_system_index(RGB(255, 255, 255)), 255);
  EXPECT_EQ(pal_nearest_system_index(RGB(0, 0, 0)), 0);
}

}  // namespace
