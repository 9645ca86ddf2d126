// Picture utilities: one-bitmap pictures and opacity, deleting a picture's
// bitmap records (also for a freed icon's stored picture), copying a stored
// picture with its bitmap records into another file or its own, stored
// sizes, checksums and the deepest bitmap.
#include <gtest/gtest.h>

#include "dib_test_util.h"
#include "display/pigengine.h"
#include "display/pigutil.h"
#include "pig_test_util.h"
#include "store/ndhooks.h"
#include "store/store_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;

// True colour, white with a dark square; `big` puts it above the inline
// limit.
win::HGLOBAL image(bool big, win::COLORREF dark = 0x102030) {
  // At 24 bits the large image has 60 * 3 * 40 = 7200 bytes of pixels and the small one 24 * 6 =
  // 144. The square covers columns 2 to 4 and rows 2 to 3 in both.
  const int w = big ? 60 : 8, h = big ? 40 : 6;
  std::vector<std::vector<win::COLORREF>> rows(h, std::vector<win::COLORREF>(w, 0xFFFFFF));
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 5; ++x) rows[y][x] = dark;
  return display_test::rgb_block(rows);
}

// Stores pictures as records and looks into them byte by byte, so the tests can follow a picture
// to the bitmap record it names.
class PigUtil : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    StoreTest::SetUp();
  }
  // A one-bitmap picture stored as a record of file 1; its record id.
  RecordId stored_picture(win::HGLOBAL bm, win::HGLOBAL* picture = nullptr) {
    DibHeader hd = display_test::header_of(bm);
    // After the frame come the file, the mode and whether a bitmap record may be made. Here it is
    // file 1, mode 4, allowed, so a large image goes into a record and a small one stays inline.
    PigBitmapSpec spec{{0, 0, hd.width, hd.height}, 1, 4, 1};
    PigPicture p = pig_from_bitmap(bm, &spec);
    EXPECT_TRUE(p.picture);
    // The picture itself goes to the record store below, so the test gets a copy, which it must
    // free.
    if (picture) *picture = mem_dup(p.picture);
    uint16_t n = rm_free_record_number(rm_make_id(1, 2));
    RecordId id = rm_make_id(1, n);
    EXPECT_EQ(rm_put_record(id, PIG_RECORD_TYPE, p.picture, mem_get_size(p.picture)), 0);
    rm_release_record(id, 0);
    return id;
  }
  // Walks the items to the first bitmap record item and returns the number stored 10 bytes into
  // it, or 0 when there is none.
  static uint32_t bitmap_record_number(win::HGLOBAL picture) {
    Bytes b = bytes_of(picture);
    // The items begin after the 42-byte header.
    size_t pos = 42;
    while (pos < b.size() && le_get16(&b[pos]) != PIG_BITMAP_RECORD) {
      int8_t size = pig_item_sizes()[le_get16(&b[pos])];
      // A positive table entry is the item's whole size. Otherwise the item carries its size as 32
      // bits after its 2-byte opcode.
      pos += size > 0 ? static_cast<size_t>(size) : le_get32(&b[pos + 2]);
    }
    return pos < b.size() ? le_get32(&b[pos + 10]) : 0;
  }
  // Returns a copy, so the record can be released at once and compared later even if it has been
  // changed or deleted. A missing record gives no bytes.
  static Bytes record_bytes(RecordId id) {
    win::HGLOBAL h = rm_get_record(id);
    if (!h) return {};
    Bytes b = bytes_of(h);
    rm_release_record(id, 0);
    return b;
  }
};

TEST_F(PigUtil, OneBitmapPicturesAndOpacity) {
  ASSERT_EQ(open(1, "util.q5"), 0);
  win::HGLOBAL small = image(false), big = image(true);
  struct Case {
    const char* what;
    win::HGLOBAL bm;
    int file, mode, allow;
    uint16_t opcode;
    int opaque;
  };
  const Case cases[] = {
      {"mode 4 inline", small, 0, 4, 1, PIG_BITMAP, 1},
      {"mode 0 with its matte mask", small, 0, 0, 1, PIG_BITMAP, 0},
      {"mode 4 in a record", big, 1, 4, 1, PIG_BITMAP_RECORD, 1},
      {"records not allowed", big, 1, 4, 0, PIG_BITMAP, 1},
      {"mode 2", small, 0, 2, 1, PIG_BITMAP, 0},
  };
  for (const Case& k : cases) {
    DibHeader hd = display_test::header_of(k.bm);
    PigBitmapSpec spec{{0, 0, hd.width, hd.height}, k.file, k.mode, k.allow};
    PigPicture p = pig_from_bitmap(k.bm, &spec);
    ASSERT_TRUE(p.picture) << k.what;
    // The bitmap is the last item recorded, whatever settings come before it.
    EXPECT_EQ(opcodes(bytes_of(p.picture)).back(), k.opcode) << k.what;
    EXPECT_EQ(pig_is_opaque(p.picture, p.file), k.opaque) << k.what;
    // Deletes the bitmap record that the record case made in the file. It has to run before the
    // picture is freed, since the picture holds the record's number.
    pig_play_standard(p.picture, p.file, 0);
    mem_free(p.picture);
  }
  // Rectangles: filled over the whole frame in mode 4, or mode 1 solid.
  const uint8_t half[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  struct RectCase {
    uint8_t mode;
    const uint8_t* pattern;
    bool fill;
    int opaque;
  };
  // A half-set pattern leaves gaps in mode 1 but covers in mode 4, which draws the clear bits too.
  // Without a fill only the outline is drawn, and mode 0 does not count as covering even with a
  // solid pattern.
  const RectCase rects[] = {{1, GFX_PATTERN_SOLID, true, 1},
                            {1, half, true, 0},
                            {4, half, true, 1},
                            {4, GFX_PATTERN_SOLID, false, 0},
                            {0, GFX_PATTERN_SOLID, true, 0}};
  for (const RectCase& k : rects) {
    Recorder r;
    pig_set_mode(&r.c, k.mode);
    pig_set_fill_pattern(&r.c, k.pattern);
    if (!k.fill) pig_set_fill_off(&r.c);
    // The small rectangle comes first and covers only part of the frame, so the search must go on
    // to the second item to find the covering one.
    win::RECT frame{0, 0, 30, 20}, inner{5, 5, 10, 10};
    pig_record_rect(&r.c, &inner);
    pig_record_rect(&r.c, &frame);
    win::HGLOBAL h = r.close();
    EXPECT_EQ(pig_is_opaque(h, 0), k.opaque) << int(k.mode) << " fill " << k.fill;
    mem_free(h);
  }
  mem_free(small);
  mem_free(big);
  EXPECT_EQ(rm_close_file(1), 0);
}

TEST_F(PigUtil, DeletingAPicturesBitmapRecords) {
  ASSERT_EQ(open(1, "util.q5"), 0);
  win::HGLOBAL big = image(true), small = image(false);
  win::HGLOBAL picture = nullptr;
  RecordId id = stored_picture(big, &picture);
  const uint32_t number = bitmap_record_number(picture);
  // Without a bitmap record the checks below would prove nothing.
  ASSERT_NE(number, 0u);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(1, number), &info));
  // A picture without bitmap records deletes nothing; nor does one without
  // a file.
  win::HGLOBAL plain = nullptr;
  RecordId plain_id = stored_picture(small, &plain);
  EXPECT_EQ(pig_play_standard(plain, 1, 0), 0);
  // The same picture that does name a record, but with file 0: there is no file to delete from, so
  // the record must still be there afterwards.
  EXPECT_EQ(pig_play_standard(picture, 0, 0), 0);
  EXPECT_TRUE(rm_record_info(rm_make_id(1, number), &info));
  EXPECT_TRUE(rm_record_info(plain_id, &info));
  // The freed icon's stored picture: its bitmap record goes, the picture
  // record is left to the caller.
  pig_play_stored_picture(1, 0, id);
  EXPECT_FALSE(rm_record_info(rm_make_id(1, number), &info));
  // The record id is still valid here; deleting the picture record itself is up to the caller.
  EXPECT_TRUE(rm_record_info(id, &info));
  EXPECT_EQ(pig_play_standard(win::HGLOBAL(), 1, 0), 0);
  mem_free(picture);
  mem_free(plain);
  mem_free(big);
  mem_free(small);
  EXPECT_EQ(rm_close_file(1), 0);
}

TEST_F(PigUtil, CopyingIntoAnotherFileAndIntoItsOwn) {
  ASSERT_EQ(open(1, "from.q5"), 0);
  ASSERT_EQ(open(2, "to.q5"), 0);
  win::HGLOBAL big = image(true);
  win::HGLOBAL picture = nullptr;
  RecordId id = stored_picture(big, &picture);
  const uint32_t number = bitmap_record_number(picture);
  // Taken before any copying, so that both the copies and the untouched source can be compared
  // with them.
  const Bytes source = record_bytes(id), bitmap = record_bytes(rm_make_id(1, number));

  RecordId copy = pig_copy_to_file(id, 2);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(rm_id_slot(copy), 2);
  win::HGLOBAL copied = rm_get_record(copy);
  ASSERT_TRUE(copied);
  // The copied picture must name a record of file 2. The number may differ from the source's, so
  // it is read from the copy.
  const uint32_t copied_number = bitmap_record_number(copied);
  EXPECT_EQ(record_bytes(rm_make_id(2, copied_number)), bitmap);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(2, copied_number), &info));
  EXPECT_EQ(info.type, PIG_BITMAP_RECORD_TYPE);
  rm_release_record(copy, 0);
  // The new number is written into the copy only; the source picture keeps its bytes.
  EXPECT_EQ(record_bytes(id), source);

  // Into its own file: the bitmap record is duplicated under a new number.
  RecordId twin = pig_copy_to_file(id, 1);
  ASSERT_NE(twin, 0u);
  win::HGLOBAL twin_block = rm_get_record(twin);
  const uint32_t twin_number = bitmap_record_number(twin_block);
  rm_release_record(twin, 0);
  // Two pictures sharing one bitmap record would lose it together when either is deleted, so the
  // copy needs its own.
  EXPECT_NE(twin_number, number);
  EXPECT_EQ(record_bytes(rm_make_id(1, twin_number)), bitmap);
  EXPECT_EQ(record_bytes(rm_make_id(1, number)), bitmap);

  // A source whose bitmap record is gone: no copy, nothing left behind.
  ASSERT_EQ(rm_delete_record(rm_make_id(1, number)), 0);
  // The next free number serves as a trace: if the failed copy had left a record in file 2, it
  // would change.
  const uint16_t next = rm_free_record_number(rm_make_id(2, 2));
  EXPECT_EQ(pig_copy_to_file(id, 2), 0u);
  EXPECT_EQ(rm_free_record_number(rm_make_id(2, 2)), next);
  // Id 0 names no record and gives no copy.
  EXPECT_EQ(pig_copy_to_file(0, 2), 0u);
  mem_free(picture);
  mem_free(big);
  EXPECT_EQ(rm_close_file(2), 0);
  EXPECT_EQ(rm_close_file(1), 0);
}

TEST_F(PigUtil, StoredSizeChecksumAndDeepestBitmap) {
  ASSERT_EQ(open(1, "util.q5"), 0);
  win::HGLOBAL big = image(true);
  win::HGLOBAL picture = nullptr;
  RecordId id = stored_picture(big, &picture);
  RecordInfo pi{}, bi{};
  ASSERT_TRUE(rm_record_info(id, &pi));
  ASSERT_TRUE(rm_record_info(rm_make_id(1, bitmap_record_number(picture)), &bi));
  // The stored size is that of the picture's record plus that of the bitmap record it names.
  EXPECT_EQ(pig_stored_size(id, 0), pi.stored_size + bi.stored_size);
  EXPECT_EQ(pig_max_bit_depth(picture, 1), 24u);

  // The checksum follows the bitmap's bytes, in a record or inline.
  Bytes rec = record_bytes(rm_make_id(1, bitmap_record_number(picture)));
  uint32_t want = 0;
  // Adds the record as little-endian 32-bit words, wrapping on overflow. The count is (size - 1) /
  // 4, so the last one to four bytes stay out: 8 bytes give one word and 10 give two.
  for (size_t i = 0; i < (rec.size() - 1) / 4; ++i) want += le_get32(&rec[4 * i]);
  EXPECT_EQ(pig_bitmap_checksum(picture, 1), want);
  // The two images differ by one step of red in the dark square, and that alone must change the
  // checksum.
  win::HGLOBAL a = image(false), b = image(false, 0x102031);
  // File 0 with no record allowed keeps both bitmaps inline, the other place the checksum has to
  // read from.
  PigBitmapSpec spec{{0, 0, 8, 6}, 0, 4, 0};
  PigPicture pa = pig_from_bitmap(a, &spec), pb = pig_from_bitmap(b, &spec);
  EXPECT_NE(pig_bitmap_checksum(pa.picture, 0), 0u);
  EXPECT_NE(pig_bitmap_checksum(pa.picture, 0), pig_bitmap_checksum(pb.picture, 0));

  Recorder r;
  win::RECT box{0, 0, 4, 4};
  pig_record_rect(&r.c, &box);
  win::HGLOBAL none = r.close();
  // A picture without bitmaps answers 0 for both the checksum and the depth.
  EXPECT_EQ(pig_bitmap_checksum(none, 0), 0u);
  EXPECT_EQ(pig_max_bit_depth(none, 0), 0u);
  mem_free(none);
  mem_free(pa.picture);
  mem_free(pb.picture);
  mem_free(a);
  mem_free(b);
  mem_free(picture);
  mem_free(big);
  EXPECT_EQ(rm_close_file(1), 0);
}

}  // namespace

namespace {

// The store calls the picture code through this hook when it deletes an icon's stored picture.
// Stopping must clear it to null, so that nothing is called after the engine is gone.
TEST(PigEngine, StartInstallsTheDeletionHookAndStopRemovesIt) {
  pig_init();
  EXPECT_EQ(nd_file_hooks().play_stored_picture, &pig_play_stored_picture);
  pig_shutdown();
  EXPECT_EQ(nd_file_hooks().play_stored_picture, nullptr);
}

}  // namespace
