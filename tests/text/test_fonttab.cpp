// The font name table and the font table: lookups, stored forms of both
// versions and byte orders, and entries found again when read twice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/flexmem.h"
#include "frame/le.h"
#include "frame/str.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "win/kernel.h"

namespace {

// Copies the finished block out of global memory so the tests can index plain bytes. The handle is
// unlocked and freed here, so callers own only the vector. A null handle skips the copy, since
// there is nothing to lock.
std::vector<uint8_t> finish(FlexBuffer* buf) {
  uint32_t size = 0;
  win::HGLOBAL h = flex_finish(buf, &size);
  std::vector<uint8_t> out(size);
  if (h) {
    std::memcpy(out.data(), win::GlobalLock(h), size);
    win::GlobalUnlock(h);
    win::GlobalFree(h);
  }
  return out;
}

// The buffer starts uninitialised, so this relies on tfn_get_name ending the string even when the
// entry has no name; the checks against "" depend on that.
std::string name(int n, int platform) {
  char buf[32];
  tfn_get_name(n, platform, buf, sizeof buf);
  return buf;
}

// Both tables outlive a single test, so TearDown frees them; that is why the first entry added in
// a test can be expected to get number 1.
class FontTables : public ::testing::Test {
 protected:
  void SetUp() override { str_init_text("E"); }
  void TearDown() override {
    tft_free();
    tfn_free();
  }
  // The helpers check with EXPECT because the ASSERT macros cannot be used in a function that
  // returns a value.
  std::vector<uint8_t> written_names() {
    FlexBuffer buf;
    EXPECT_TRUE(flex_begin(&buf, 64, 256));
    EXPECT_TRUE(tfn_write(&buf));
    return finish(&buf);
  }
  std::vector<uint8_t> written_fonts() {
    FlexBuffer buf;
    EXPECT_TRUE(flex_begin(&buf, 64, 256));
    EXPECT_TRUE(tft_write(&buf));
    return finish(&buf);
  }
};

TEST_F(FontTables, NamesAreAddedAndFoundWithoutCase) {
  // An empty name is refused with 0, which leaves 0 free to mean "no entry"; the next name still
  // gets number 1.
  EXPECT_EQ(tfn_add("", 1), 0);
  EXPECT_EQ(tfn_add("Arial", FONT_PLATFORM_WIN), 1);
  EXPECT_EQ(tfn_add("Geneva", FONT_PLATFORM_MAC), 2);
  EXPECT_EQ(tfn_find(FONT_PLATFORM_WIN, "ARIAL"), 1);
  EXPECT_EQ(tfn_find(FONT_PLATFORM_MAC, "geneva"), 2);
  EXPECT_EQ(tfn_find(FONT_PLATFORM_WIN, "Geneva"), 0);
  EXPECT_EQ(tfn_find(7, "arial"), 1) << "any other platform searches Windows names";
  EXPECT_EQ(tfn_entry_flags(1), TFN_FROM_WIN);
  EXPECT_EQ(name(1, FONT_PLATFORM_WIN), "Arial");
  EXPECT_EQ(name(1, FONT_PLATFORM_MAC), "");
  EXPECT_EQ(name(0, FONT_PLATFORM_WIN), "");
  // Unlike tfn_find, which treated platform 7 as Windows, reading a name for platform 3 gives an
  // empty string.
  EXPECT_EQ(name(1, 3), "");
  EXPECT_EQ(name(2, FONT_PLATFORM_WIN), "") << "no font map: nothing to supply the name";
  EXPECT_EQ(tfn_flags(2), TFN_FROM_MAC) << "and nothing changed";
  // This fills the missing side of a Mac entry. The flags below still say the entry came from the
  // Mac, but the new Windows name can be searched for.
  tfn_set_name(2, FONT_PLATFORM_WIN, "Arial Narrow", 0);
  EXPECT_EQ(name(2, FONT_PLATFORM_WIN), "Arial Narrow");
  EXPECT_EQ(tfn_entry_flags(2), TFN_FROM_MAC);
  EXPECT_EQ(tfn_find(FONT_PLATFORM_WIN, "arial narrow"), 2);
}

TEST_F(FontTables, StoredNamesReadBackOnceOnly) {
  tfn_add("Arial", FONT_PLATFORM_WIN);
  tfn_set_name(1, FONT_PLATFORM_MAC, "Helvetica", 0);
  tfn_add("Chicago", FONT_PLATFORM_MAC);
  tfn_add("Times", FONT_PLATFORM_WIN);
  // Clearing the flags leaves entry 3 without a side, so that writing has to choose one.
  tfn_set_flags(3, 0);
  std::vector<uint8_t> block = written_names();
  // A 128-byte header comes first, then 128 bytes an entry, so entry n starts at 128 * n. Inside
  // an entry the Mac name is at 0, the Windows name at 32 and the flags at 64.
  ASSERT_EQ(block.size(), 128u + 3 * 128u);
  EXPECT_EQ(le_get16(&block[0]), 0xFFFF);
  EXPECT_EQ(le_get16(&block[2]), 1);
  EXPECT_EQ(le_get16(&block[4]), 3);
  EXPECT_EQ(le_get16(&block[6]), 128);
  EXPECT_EQ(le_get16(&block[128 * 3 + 64]), TFN_FROM_WIN) << "an entry without a side is given Windows";
  // Writing also changes the table in memory: the side chosen for the stored entry is now set on
  // the live one.
  EXPECT_EQ(tfn_entry_flags(3), TFN_FROM_WIN);
  // With the table emptied, round one has to add the entries and round two has to find them.
  tfn_free();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(tfn_read_entry(1, block.data(), block.size()), 1);
    EXPECT_EQ(tfn_read_entry(2, block.data(), block.size()), 2);
    EXPECT_EQ(tfn_read_entry(3, block.data(), block.size()), 3);
    EXPECT_EQ(tfn_count(), 3) << "found, not added, the second time";
  }
  EXPECT_EQ(name(1, FONT_PLATFORM_MAC), "Helvetica");
  EXPECT_EQ(name(2, FONT_PLATFORM_MAC), "Chicago");
  EXPECT_EQ(tfn_entry_flags(2), TFN_FROM_MAC);
  EXPECT_EQ(tfn_read_entry(0, block.data(), block.size()), 0);
  EXPECT_EQ(tfn_read_entry(4, block.data(), block.size()), 0);
  // Entry 3 covers bytes 384 to 511, but only 394 bytes are given, so just its first 10 are
  // present.
  EXPECT_EQ(tfn_read_entry(3, block.data(), 128 + 2 * 128 + 10), 0) << "a cut block";
}

TEST_F(FontTables, VersionZeroNamesHave64ByteEntriesAndNoFlags) {
  // Version 0 has a 4-byte header whose first word is the count, where version 1 stores 0xFFFF.
  // Each entry is a 32-byte Mac name followed by a 32-byte Windows name.
  std::vector<uint8_t> b(4 + 2 * 64, 0);
  le_put16(&b[0], 2);
  le_put16(&b[2], 999);  // the entry size is not trusted
  std::memcpy(&b[4], "Helvetica", 9);
  std::memcpy(&b[4 + 32], "Arial", 5);
  std::memcpy(&b[4 + 64], "Chicago", 7);
  EXPECT_EQ(tfn_read_entry(1, b.data(), b.size()), 1);
  EXPECT_EQ(tfn_read_entry(2, b.data(), b.size()), 2);
  EXPECT_EQ(name(1, FONT_PLATFORM_WIN), "Arial");
  EXPECT_EQ(name(1, FONT_PLATFORM_MAC), "Helvetica");
  // With no stored flags the side follows from the names: entry 1 has both and counts as Windows,
  // entry 2 has only a Mac name.
  EXPECT_EQ(tfn_entry_flags(1), TFN_FROM_WIN);
  EXPECT_EQ(name(2, FONT_PLATFORM_MAC), "Chicago");
  EXPECT_EQ(tfn_entry_flags(2), TFN_FROM_MAC);
  std::vector<uint8_t> swapped = b;
  // The last argument is 0 for a block in little-endian order and 1 for one already swapped. The
  // count 2 goes from bytes 02 00 to 00 02.
  EXPECT_EQ(tfn_swap(swapped.data(), swapped.size(), 0), 1);
  EXPECT_EQ(swapped[1], 2);
  EXPECT_EQ(tfn_swap(swapped.data(), swapped.size(), 1), 1);
  EXPECT_EQ(swapped, b);
}

TEST_F(FontTables, StoredNameTablesConvertBetweenByteOrders) {
  tfn_add("Arial", FONT_PLATFORM_WIN);
  tfn_add("Geneva", FONT_PLATFORM_MAC);
  std::vector<uint8_t> block = written_names(), original = block;
  EXPECT_EQ(tfn_swap(block.data(), block.size(), 0), 1);
  EXPECT_EQ(block[4], 0);
  EXPECT_EQ(block[5], 2);
  EXPECT_EQ(block[128 + 64], 0);
  EXPECT_EQ(block[128 + 65], TFN_FROM_WIN);
  EXPECT_EQ(std::memcmp(&block[128 + 32], "Arial", 5), 0) << "names are bytes";
  EXPECT_EQ(tfn_swap(block.data(), block.size(), 1), 1);
  EXPECT_EQ(block, original);
  // Two entries need 384 bytes and 228 are given. The refusal must come before any word is
  // swapped, or the next comparison would fail.
  EXPECT_EQ(tfn_swap(block.data(), 128 + 100, 0), 0) << "entries past the bytes";
  EXPECT_EQ(block, original);
}

TEST_F(FontTables, FontsAreFoundBySizeAndReadBackOnce) {
  int f = tfn_add("Arial", FONT_PLATFORM_WIN);
  EXPECT_EQ(tft_add_font(f, 12), 1);
  EXPECT_EQ(tft_add_font(f, 18), 2);
  EXPECT_EQ(tft_find(f, 12), 1);
  EXPECT_EQ(tft_find(f, 18), 2);
  EXPECT_EQ(tft_find(f, 14), 0);
  EXPECT_EQ(tft_find(f + 1, 12), 0);
  EXPECT_EQ(tft_size(1, FONT_PLATFORM_WIN), 12);
  EXPECT_EQ(tft_size(3, FONT_PLATFORM_WIN), 0);
  EXPECT_EQ(tft_next(1), 2);
  EXPECT_EQ(tft_next(2), 0);
  TextStyle* s = tft_lock_entry(1);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->face, "Arial");
  // 12 points are 16 pixels at 96 to the inch (12 * 96 / 72); the minus sign marks a character
  // height, not a cell height.
  EXPECT_EQ(s->win.char_height, -16);
  tft_unlock(1);

  std::vector<uint8_t> block = written_fonts();
  // Each record is a 2-byte font name number and a 62-byte style, after a 4-byte header with the
  // count and record size.
  ASSERT_EQ(block.size(), 4u + 2 * 64u);
  EXPECT_EQ(le_get16(&block[2]), 64);
  EXPECT_EQ(le_get16(&block[4]), f);
  tft_free();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(tft_read_entry(block.data(), block.size(), 1, f), 1);
    EXPECT_EQ(tft_read_entry(block.data(), block.size(), 2, f), 2);
    EXPECT_EQ(tft_count(), 2);
  }
  EXPECT_EQ(tft_size(2, FONT_PLATFORM_WIN), 18);
  EXPECT_EQ(tft_font_name(2), f);
  s = tft_lock_entry(2);
  EXPECT_STREQ(s->face, "Arial") << "the face comes from the font name table";
  tft_unlock(2);
  EXPECT_EQ(tft_read_entry(block.data(), block.size(), 3, f), 0);
  EXPECT_EQ(tft_read_entry(block.data(), 4 + 64 + 30, 2, f), 0) << "a cut record";
}

TEST_F(FontTables, StoredFontsWithoutAPlatformBecomeWindowsFonts) {
  // The style starts at byte 6, after the header and the name number. Its Windows block is 26
  // bytes in, and the point size 34 bytes into that.
  std::vector<uint8_t> b(4 + 64, 0);
  le_put16(&b[0], 1);
  le_put16(&b[2], 64);
  le_put16(&b[6], 3);   // version
  le_put16(&b[10], 0);  // flags: neither side
  le_put16(&b[6 + 26], static_cast<uint16_t>(-13));
  le_put16(&b[6 + 26 + 34], 10);
  int f = tfn_add("Arial", FONT_PLATFORM_WIN);
  // The stored name number is 0, yet the font is found under f: the number passed in is the one
  // that counts.
  ASSERT_EQ(tft_read_entry(b.data(), b.size(), 1, f), 1);
  EXPECT_EQ(tft_flags(1), FONT_FLAG_WIN);
  EXPECT_EQ(tft_find(f, 10), 1);
}

TEST_F(FontTables, MixedRecordVersionsAreWalkedWithTheirOwnStrides) {
  // A version-2 record (60 bytes) and a version-3 record (62 bytes).
  std::vector<uint8_t> b(4 + 2 + 60 + 2 + 62, 0);
  le_put16(&b[0], 2);
  le_put16(&b[2], 64);
  le_put16(&b[4], 7);
  le_put16(&b[6], 2);
  le_put16(&b[6 + 26], 0x1234);
  // The second record starts at 66. Using the header's 64 as the stride would look for it at 68,
  // so the length has to come from each record's version.
  size_t second = 4 + 2 + 60;
  le_put16(&b[second], 8);
  le_put16(&b[second + 2], 3);
  // This word is the last one of a version-3 style, at bytes 60 and 61; a version-2 style ends
  // just before it.
  le_put16(&b[second + 2 + 26 + 34], 0x0A0B);
  std::vector<uint8_t> original = b;
  EXPECT_EQ(tft_swap(b.data(), b.size(), 0), 1);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 2);
  EXPECT_EQ(b[6 + 26], 0x12);
  EXPECT_EQ(b[second + 1], 8);
  EXPECT_EQ(b[second + 3], 3) << "the second record was found after 62 bytes";
  EXPECT_EQ(b[second + 2 + 26 + 34], 0x0A);
  EXPECT_EQ(tft_swap(b.data(), b.size(), 1), 1);
  EXPECT_EQ(b, original);
}

TEST_F(FontTables, KeepingAPlatformClearsTheOtherNames) {
  tfn_add("Arial", FONT_PLATFORM_WIN);
  tfn_set_name(1, FONT_PLATFORM_MAC, "Helvetica", 0);
  tfn_add("Chicago", FONT_PLATFORM_MAC);
  // The two extra flags are set so that the check below can show only TFN_FROM_MAC remaining.
  tfn_set_flags(2, TFN_FROM_MAC | TFN_MAPPED | TFN_TRANSLATE);
  tfn_keep_platform_all(FONT_PLATFORM_WIN);
  EXPECT_EQ(name(1, FONT_PLATFORM_MAC), "");
  EXPECT_EQ(tfn_entry_flags(1), TFN_FROM_WIN);
  EXPECT_EQ(name(2, FONT_PLATFORM_MAC), "Chicago") << "no Windows name: kept";
  EXPECT_EQ(tfn_entry_flags(2), TFN_FROM_MAC);
  EXPECT_EQ(tfn_next_used(0), 0) << "no style uses a font yet";
}

}  // namespace
