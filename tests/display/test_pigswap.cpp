// Picture byte-order conversion as a whole: a hand-written big-endian picture
// turned into the same bytes as the native one and back (the reserved header
// field untouched, a polygon without points), index maps remade for the
// current palette, and a damaged item stopping the conversion where it lies.
#include <gtest/gtest.h>

#include "display/color_w.h"
#include "display/pigengine.h"
#include "display/pigswap.h"
#include "frame/swap.h"
#include "pig_test_util.h"
#include "win/gdi.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;

Bytes native_fixture() {
  Bytes rect;
  add16(rect, PIG_RECT);
  add_rect(rect, 10, 20, 30, 40);
  Bytes poly;
  add16(poly, PIG_POLYGON);
  add32(poly, 16);
  add_rect(poly, 5, 5, 60, 70);
  add16(poly, 0);
  Bytes b = picture({rect, poly});
  le_put32(&b[22], 0x11223344);
  return b;
}

// The same as the other platform stores it: big-endian, rectangles as top,
// left, bottom, right.
const Bytes kForeign = {
    0,    0,    'P',  'I',  'G', 0,  'W', 'I', 'N', 0,  '0', '0', '1', 0,         // header
    0,    0,    0,    3,    0,   0,  0,   68,                                     // count, size
    0x44, 0x33, 0x22, 0x11,                                                       // reserved, as it stands
    0,    0,    0,    0,    0,   0,  0,   0,   0,   0,  0,   0,   0,   0,  0, 0,  // bounds, origin
    0,    113,  0,    20,   0,   10, 0,   40,  0,   30,                           // rectangle
    0,    141,  0,    0,    0,   16, 0,   5,   0,   5,  0,   70,  0,   60, 0, 0,  // polygon, no points
};

TEST(PigConvert, ForeignPicturesBecomeNativeAndBack) {
  win::test::reset_user();
  const Bytes native = native_fixture();
  ASSERT_EQ(native.size(), kForeign.size());
  win::HGLOBAL h = block_of(kForeign);
  EXPECT_EQ(pig_convert(h, 0, 1), 0);
  EXPECT_EQ(bytes_of(h), native);
  EXPECT_EQ(pig_check(h), 0);
  EXPECT_EQ(pig_convert(h, 0, 0), 0);
  EXPECT_EQ(bytes_of(h), kForeign);
  mem_free(h);
  EXPECT_EQ(pig_convert(win::HGLOBAL(), 0, 1), PIG_ERR_CONTEXT);
}

TEST(PigConvert, IndexMapsAreMadeAgainForTheCurrentPalette) {
  win::test::reset_user();
  const uint8_t quads[3][4] = {{0, 0, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0}, {0xFF, 0, 0, 0}};  // red, white, blue
  const uint8_t stale[3] = {7, 7, 7};
  Recorder r;
  ASSERT_EQ(pig_record_color_table(&r.c, sizeof quads, 3, quads), 0);
  ASSERT_EQ(pig_record_index_map(&r.c, 3, 0xABCD, stale), 0);
  win::RECT box{1, 2, 3, 4};
  pig_record_rect(&r.c, &box);
  win::HGLOBAL h = r.close();
  const Bytes before = bytes_of(h);
  win::HPALETTE palette{};
  const uint32_t id = color_file_palette(&palette);
  ASSERT_TRUE(palette);
  ASSERT_EQ(pig_convert(h, 0, 0), 0);
  ASSERT_EQ(pig_convert(h, 0, 1), 0);
  Bytes want = before;
  const size_t map = 42 + PIG_COLOR_TABLE_HEAD + sizeof quads;
  ASSERT_EQ(le_get16(&want[map]), PIG_COLOR_INDEX_MAP);
  le_put32(&want[map + 10], id);
  const win::COLORREF colours[3] = {0x0000FF, 0xFFFFFF, 0xFF0000};
  for (int i = 0; i < 3; ++i)
    want[map + PIG_INDEX_MAP_HEAD + i] =
        static_cast<uint8_t>(win::GetNearestPaletteIndex(palette, colours[i]));
  EXPECT_EQ(bytes_of(h), want);
  EXPECT_NE(want[map + PIG_INDEX_MAP_HEAD], want[map + PIG_INDEX_MAP_HEAD + 1]);
  win::DeleteObject(palette);
  mem_free(h);
}

TEST(PigConvert, ADamagedItemStopsTheConversionWhereItLies) {
  win::test::reset_user();
  Bytes foreign = kForeign;
  foreign[51 + 16 - 1] = 200;  // the polygon counts 200 points it does not hold
  win::HGLOBAL h = block_of(foreign);
  EXPECT_EQ(pig_convert(h, 0, 1), PIG_ERR_DAMAGED);
  const Bytes after = bytes_of(h);
  const Bytes native = native_fixture();
  // Header and rectangle turned; the polygon's fields left as they were.
  EXPECT_TRUE(std::equal(native.begin(), native.begin() + 52, after.begin()));
  EXPECT_TRUE(std::equal(foreign.begin() + 58, foreign.end(), after.begin() + 58));
  mem_free(h);
}

TEST(PigConvert, PictureRecordsOfTheOtherOrderAreTurnedByTheRecordStore) {
  win::test::reset_user();
  pig_engine_start();
  win::HGLOBAL h = block_of(kForeign);
  SwapRecord rec{PIG_RECORD_TYPE, h, static_cast<uint32_t>(kForeign.size()), 0};
  EXPECT_EQ(swap_convert_record(&rec, 1), 0);
  EXPECT_EQ(bytes_of(h), native_fixture());
  le_put16(static_cast<uint8_t*>(mem_lock(h)) + 66, 200);  // points the polygon does not hold
  mem_unlock(h);
  EXPECT_EQ(swap_convert_record(&rec, 0), 5000);
  pig_engine_stop();
  mem_free(h);
}

}  // namespace
