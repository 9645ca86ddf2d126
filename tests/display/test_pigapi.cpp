// Picture recording: a scripted drawing recorded byte for byte, state items
// written only where a drawing item needs a changed value, the variable
// items' layouts, text bounds, bitmaps inline and in records of their own,
// and a failed write leaving no picture.
#include <gtest/gtest.h>

#include "dib_test_util.h"
#include "display/dibmsk_w.h"
#include "pig_test_util.h"
#include "store/store_test_util.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;

// from must not exceed b.size(); nothing here checks it. Tests pass 42, the size of the picture
// header, to get at the items alone.
Bytes tail(const Bytes& b, size_t from) {
  return Bytes(b.begin() + static_cast<long>(from), b.end());
}

// Setters only note a pending value; the next drawing call writes the items it needs in front of
// its own. The header at 14 counts itself, so six items give 7, and at 18 it holds the whole size
// in bytes.
TEST(PigRecord, ScriptedDrawingByteForByte) {
  Recorder r;
  pig_set_fill_color(&r.c, 0x0000FF);
  pig_set_fill_color(&r.c, 0x0000FF);
  win::RECT box{10, 20, 30, 40};
  EXPECT_EQ(pig_record_rect(&r.c, &box), 0);
  pig_set_line_off(&r.c);
  pig_set_pen_size(&r.c, 3, 2);
  EXPECT_EQ(pig_record_line(&r.c, 0, 0, 50, 0), 0);
  win::POINT pts[3] = {{5, 5}, {60, 5}, {30, 70}};
  win::RECT pb{5, 5, 60, 70};
  // The item's length field covers the opcode and itself: 2 + 4 + 8 for the bounds + 2 for the
  // count + 3 points of 4 bytes = 28. Each coordinate is stored in 16 bits.
  EXPECT_EQ(pig_record_polygon(&r.c, &pb, 3, pts), 0);
  win::HGLOBAL h = r.close();
  ASSERT_TRUE(h);
  Bytes b = bytes_of(h);

  const Bytes items = {
      6,   0, 0xFF, 0, 0,  0, 0,  0,                             // fill colour: red, once
      113, 0, 10,   0, 20, 0, 30, 0, 40, 0,                      // rectangle
      34,  0,                                                    // line off
      35,  0, 3,    0, 2,  0,                                    // pen 3 by 2
      117, 0, 0,    0, 0,  0, 50, 0, 0,  0,                      // line
      141, 0, 28,   0, 0,  0, 5,  0, 5,  0, 60, 0, 70, 0, 3, 0,  // polygon head
      5,   0, 5,    0, 60, 0, 5,  0, 30, 0, 70, 0,
  };
  // Stops the test on a wrong size, since the checks below index straight into the bytes.
  ASSERT_EQ(b.size(), 42 + items.size());
  EXPECT_EQ(tail(b, 42), items);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 14),
            (Bytes{0, 0, 'P', 'I', 'G', 0, 'W', 'I', 'N', 0, '0', '0', '1', 0}));
  EXPECT_EQ(le_get32(&b[14]), 7u);
  EXPECT_EQ(le_get32(&b[18]), b.size());
  EXPECT_EQ(le_get32(&b[22]), 0u);
  // The line's bounds are grown for the 3-pixel pen: (-1, -1, 52, 2).
  win::RECT bounds = pig_get_rect(&b[26]), origin = pig_get_rect(&b[34]);
  // Left and top come from the line, right and bottom from the polygon. The polygon's own
  // rectangle is taken as given: it is recorded with the same 3-pixel pen, yet right stays 60 and
  // bottom 70.
  EXPECT_EQ(bounds.left, -1);
  EXPECT_EQ(bounds.top, -1);
  EXPECT_EQ(bounds.right, 60);
  EXPECT_EQ(bounds.bottom, 70);
  EXPECT_EQ(std::memcmp(&origin, &bounds, sizeof bounds), 0);
  EXPECT_EQ(pig_check(h), 0);
  mem_free(h);
}

// What counts is the difference between the value last written and the value at the moment of
// drawing. A setting that was changed and changed back, or set to its default, costs no item.
TEST(PigRecord, StateItemsOnlyWhereTheValueChanged) {
  Recorder r;
  win::RECT box{0, 0, 4, 4};
  pig_set_fill_color(&r.c, 0x00FF00);
  pig_set_fill_color(&r.c, 0);  // back to the emitted black: nothing to write
  pig_set_mode(&r.c, 0);        // the default mode
  pig_set_pen_size(&r.c, 1, 1);
  EXPECT_EQ(pig_record_rect(&r.c, &box), 0);
  pig_set_attr_b_on(&r.c);
  pig_set_arrows(&r.c, 3);
  pig_set_mode(&r.c, 4);
  EXPECT_EQ(pig_record_oval(&r.c, &box), 0);
  EXPECT_EQ(pig_record_oval(&r.c, &box), 0);  // same style: no state items
  pig_set_arrows(&r.c, 0);
  pig_set_fill_color(&r.c, 0x123456);  // set after the last drawing item: never written
  // Both changes above are still pending here, so this oval is preceded by PIG_NO_ARROWS and then
  // PIG_FILL_COLOR. An arrowhead value of 0 has its own opcode instead of PIG_ARROWS with a zero.
  EXPECT_EQ(pig_record_oval(&r.c, &box), 0);
  win::HGLOBAL h = r.close();
  // Fixed order of the flush: mode, attribute B, arrowheads.
  EXPECT_EQ(opcodes(bytes_of(h)),
            (std::vector<uint16_t>{PIG_HEADER, PIG_RECT, PIG_MODE, PIG_ATTR_B_ON, PIG_ARROWS, PIG_OVAL,
                                   PIG_OVAL, PIG_NO_ARROWS, PIG_FILL_COLOR, PIG_OVAL}));
  // A changed bit whose value equals the emitted one stays set.
  EXPECT_EQ(r.pending.changed & PIG_CHANGED_PEN_WIDTH, PIG_CHANGED_PEN_WIDTH);
  mem_free(h);
}

// Closing without drawing still gives a picture: a bare header that counts 1 item and 42 bytes,
// with zero bounds and origin. A null context is answered with 3 by setters and recorders alike.
TEST(PigRecord, EmptyPictureAndMissingContext) {
  Recorder r;
  win::HGLOBAL h = r.close();
  Bytes b = bytes_of(h);
  ASSERT_EQ(b.size(), 42u);
  EXPECT_EQ(le_get32(&b[14]), 1u);
  EXPECT_EQ(le_get32(&b[18]), 42u);
  EXPECT_EQ(Bytes(b.begin() + 26, b.end()), Bytes(16, 0));
  mem_free(h);

  win::RECT box{0, 0, 1, 1};
  EXPECT_EQ(pig_record_rect(nullptr, &box), 3);
  EXPECT_EQ(pig_set_fill_on(nullptr), 3);
  EXPECT_EQ(pig_record_mark(nullptr), 3);
}

TEST(PigRecord, VariableItemLayouts) {
  Recorder r;
  uint8_t idx[3] = {7, 8, 9};
  // 2 + 4 + 4 for the count + 4 for the id + 3 indices = 17, stored as 18. The comment item below
  // is not padded: 2 + 4 + 2 + 3 = 11 stays odd, so the item after it starts at an odd offset.
  EXPECT_EQ(pig_record_index_map(&r.c, 3, 0xCAFEBABE, idx), 0);
  EXPECT_EQ(pig_record_comment(&r.c, 3, 0x1234, "abc"), 0);
  uint8_t quads[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  EXPECT_EQ(pig_record_color_table(&r.c, 8, 2, quads), 0);
  EXPECT_EQ(pig_record_color_table(&r.c, 8, 2, nullptr), 2);
  win::RECT er{1, 2, 3, 4}, src{5, 6, 7, 8};
  // The fixed part is 48 bytes: 2 + 4 + 8 for the rectangle + 2 for the number 9 + 8 for the
  // source rectangle + 22 reserved + 2 data bytes.
  EXPECT_EQ(pig_record_media(&r.c, &er, 9, &src, "xy", 2), 0);
  EXPECT_EQ(pig_record_ole(&r.c, &er, "q", 1), 0);
  EXPECT_EQ(pig_group_begin(&r.c), 0);
  EXPECT_EQ(pig_record_mark(&r.c), 0);
  EXPECT_EQ(pig_group_end(&r.c), 0);
  // The count is kept in a signed 16-bit field, so 32767 is the largest that fits. Counts outside
  // the range are refused with 2 before anything is written, which is why the expected bytes end
  // with the group end.
  EXPECT_EQ(pig_record_polygon(&r.c, &er, -1, nullptr), 2);
  EXPECT_EQ(pig_record_polygon(&r.c, &er, 32768, nullptr), 2);
  win::HGLOBAL h = r.close();
  Bytes b = tail(bytes_of(h), 42);
  Bytes expect = {
      84,  0, 18, 0, 0, 0, 3,    0,    0,   0,   0xBE, 0xBA, 0xFE, 0xCA, 7, 8, 9, 0,  // odd count padded
      7,   0, 11, 0, 0, 0, 0x34, 0x12, 'a', 'b', 'c',                                 // comment
      86,  0, 18, 0, 0, 0, 2,    0,    0,   0,   1,    2,    3,    0,    4, 5, 6, 0,  // colour table
      154, 0, 48, 0, 0, 0, 1,    0,    2,   0,   3,    0,    4,    0,    9, 0, 5, 0, 6, 0, 7, 0, 8, 0,
  };
  expect.resize(expect.size() + 22, 0);  // the media item's reserved bytes
  expect.insert(expect.end(),
                {'x', 'y', 153, 0, 15, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 'q', 64, 0, 4, 0, 65, 0});
  EXPECT_EQ(b, expect);
  // Marks, groups, comments and colour items widen nothing.
  win::RECT bounds{};
  // Only er of the media and OLE items counts. Had the media source rectangle {5, 6, 7, 8} been
  // included, right would be 7 instead of 3.
  pig_get_bounds(h, 0, &bounds);
  EXPECT_EQ(bounds.left, 1);
  EXPECT_EQ(bounds.right, 3);
  mem_free(h);
}

// Bounds are worked out from the rectangle inside the stored text and its settings, not from the
// rectangle passed by the caller. A border of 2 adds 1 on each side; the third case gains 16 at
// the right and 12 at the bottom.
TEST(PigRecord, TextItemsAndTheirBounds) {
  struct Case {
    int border, adjust, scroll;
    win::RECT bounds;
  };
  const Case cases[] = {
      {1, 0, 0, {10, 20, 110, 60}},
      {2, 0, 0, {9, 19, 111, 61}},
      {1, 12, 1, {10, 20, 126, 72}},
  };
  for (const Case& k : cases) {
    Recorder r;
    Bytes text = stored_text({10, 20, 110, 60}, k.border, k.adjust, k.scroll, "Hello");
    win::RECT where{0, 0, 5, 5};
    win::HGLOBAL th = block_of(text);
    EXPECT_EQ(pig_record_item(&r.c, &where, th, static_cast<uint32_t>(text.size())), 0);
    // The block is freed before the picture is closed and read, so the item must hold its own copy
    // of the text.
    mem_free(th);
    win::HGLOBAL h = r.close();
    Bytes b = bytes_of(h);
    // The text item is a 14-byte head (opcode, length, rectangle) followed by the text block
    // unchanged, so the text starts at 42 + 14 = 56.
    ASSERT_EQ(b.size(), 42 + 14 + text.size());
    EXPECT_EQ(le_get16(&b[42]), PIG_TEXT);
    EXPECT_EQ(le_get32(&b[44]), 14 + text.size());
    EXPECT_EQ(tail(b, 56), text);
    win::RECT got = pig_get_rect(&b[26]);
    EXPECT_EQ(std::memcmp(&got, &k.bounds, sizeof got), 0) << k.border << "," << k.scroll;
    mem_free(h);
  }
  Recorder r;
  win::RECT where{0, 0, 5, 5};
  // Five bytes cannot be a stored text block, and the call refuses them with 2. The recorder is
  // still closed afterwards, because it owns a picture that has to be freed.
  EXPECT_EQ(pig_record_text(&r.c, &where, "short", 5), 2);
  mem_free(r.close());
}

// A failed write is final for the recorder: later items return 4 as well, and closing yields a
// null handle. The block count is taken before the recorder exists, so an unreleased partial
// picture would show up at the end.
TEST(PigRecord, FailedWriteLeavesNoPicture) {
  size_t live = win::test::live_block_count();
  Recorder r;
  win::RECT box{0, 0, 4, 4};
  EXPECT_EQ(pig_record_rect(&r.c, &box), 0);
  // 2000 points make an item of 16 + 4 * 2000 = 8016 bytes, large enough that writing it has to
  // allocate and so meets the injected failure.
  std::vector<win::POINT> many(2000, win::POINT{1, 1});
  win::test::fail_next_allocations(1);
  EXPECT_EQ(pig_record_polygon(&r.c, &box, 2000, many.data()), 4);
  win::test::fail_next_allocations(0);
  // Allocation works again by now; the 4 comes from the failure the recorder remembers.
  EXPECT_EQ(pig_record_rect(&r.c, &box), 4);
  EXPECT_EQ(pig_close(&r.c).picture, win::HGLOBAL());
  EXPECT_EQ(win::test::live_block_count(), live);
}

// ---- Bitmaps ----

using display_test::indexed_block;
using display_test::rgb_block;

// A 24-bit block w by h, white with a black pixel in the middle.
win::HGLOBAL rgb_of(int w, int h) {
  std::vector<std::vector<win::COLORREF>> rows(h, std::vector<win::COLORREF>(w, 0xFFFFFF));
  // For 16 by 84 the black pixel is at row 42, column 8. The caller frees the returned block.
  rows[h / 2][w / 2] = 0;
  return rgb_block(rows);
}

// Turns an 8-bit block of two colours into a 1-bit one with colour count 0.
win::HGLOBAL one_bit(int w, int h) {
  // Rows are padded to 4 bytes, so 8 pixels take 4 bytes rather than 1, and an 8 by 2 block holds
  // 8 bytes of pixels.
  uint32_t stride = dib_row_bytes(w, 1);
  win::HGLOBAL b = mem_alloc(40 + 8 + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  // A colour count of 0 in a 1-bit header means the full table of two entries, which is why 8
  // bytes are reserved between header and pixels.
  DibHeader hd{40, w, h, 1, 1, 0, 0, 0, 0, 0, 0};
  std::memcpy(p, &hd, 40);
  dib_rgb_to_quad(0, p + 40);
  dib_rgb_to_quad(0xFFFFFF, p + 44);
  // A pattern that differs from both table colours lets a test tell where the pixels begin in the
  // recorded item.
  std::memset(p + 48, 0x5A, stride * h);
  mem_unlock(b);
  return b;
}

// Bitmap tests need the record store as well as palettes and other user objects, so the user state
// is reset before the store fixture sets itself up.
class PigBitmaps : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    StoreTest::SetUp();
  }
};

// The bitmap's colours go into a PIG_COLOR_TABLE item in front, while the mask keeps its table
// inside its own block. In the bitmap item the 58-byte head is followed by the mask, then the
// bitmap header, then the pixels.
TEST_F(PigBitmaps, OneBitBitmapInlineWithItsColourTable) {
  Recorder r;
  win::HGLOBAL bm = one_bit(8, 2);
  win::HGLOBAL mask = one_bit(8, 2);
  win::RECT src{0, 0, 8, 2}, dst{3, 4, 11, 6};
  EXPECT_EQ(pig_record_bitmap(&r.c, bm, mask, &src, &dst), 0);
  win::HGLOBAL h = r.close();
  Bytes b = bytes_of(h);
  EXPECT_EQ(opcodes(b), (std::vector<uint16_t>{PIG_HEADER, PIG_COLOR_TABLE, PIG_BITMAP}));
  EXPECT_EQ(le_get32(&b[44]), 18u);  // two entries
  // The colour table item takes 10 + 2 * 4 = 18 bytes, so the bitmap item starts at 60. The mask
  // is 40 + 8 + 8 = 56 bytes.
  const size_t at = 42 + 18, m = 40 + 8 + 8;
  EXPECT_EQ(le_get32(&b[at + 2]), 58 + m + 40 + 8);
  EXPECT_EQ(le_get32(&b[at + 6]), m);
  EXPECT_EQ(pig_get_rect(&b[at + 18]).left, 3);
  // Each offset counts from the end of its own 4-byte field. The mask is at 34 + 24 = 58, and the
  // bitmap header at 38 + 56 + 20 = 114, right behind the mask.
  EXPECT_EQ(le_get32(&b[at + 30]), 24u);
  EXPECT_EQ(le_get32(&b[at + 34]), m + 20);
  // The header's zero colour count is made explicit; the caller's is left.
  DibHeader stored;
  std::memcpy(&stored, &b[at + 58 + m], 40);
  EXPECT_EQ(stored.colors_used, 2u);
  EXPECT_EQ(stored.colors_important, 2u);
  EXPECT_EQ(display_test::header_of(bm).colors_used, 0u);
  // Pixels follow the 40-byte header directly, as the colour table was moved to its own item.
  EXPECT_EQ(b[at + 58 + m + 40], 0x5A);
  EXPECT_EQ(b.size(), at + 58 + m + 48);
  std::vector<Seen> seen;
  EXPECT_EQ(trace(h, &seen), 0);
  mem_free(h);
  mem_free(bm);
  mem_free(mask);
}

TEST_F(PigBitmaps, TrueColourHasNoTableAndMaskOffsetZero) {
  Recorder r;
  win::HGLOBAL bm = rgb_of(4, 4);
  win::RECT src{0, 0, 4, 4};
  EXPECT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &src), 0);
  // A missing bitmap is refused with 2 and adds nothing, so the opcode list below has one bitmap
  // item.
  EXPECT_EQ(pig_record_bitmap(&r.c, win::HGLOBAL(), win::HGLOBAL(), &src, &src), 2);
  win::HGLOBAL h = r.close();
  Bytes b = bytes_of(h);
  EXPECT_EQ(opcodes(b), (std::vector<uint16_t>{PIG_HEADER, PIG_BITMAP}));
  EXPECT_EQ(le_get32(&b[42 + 6]), 0u);
  EXPECT_EQ(le_get32(&b[42 + 30]), 0u);
  // With no mask the header moves up: 38 + 20 = 58.
  EXPECT_EQ(le_get32(&b[42 + 34]), 20u);
  EXPECT_EQ(le_get32(&b[42 + 58]), 40u);  // the header starts at 58
  mem_free(h);
  mem_free(bm);
}

TEST_F(PigBitmaps, EightBitWithAPaletteWritesAnIndexMap) {
  Recorder r;
  win::HGLOBAL bm = indexed_block({0x0000FF, 0x00FF00, 0xFF0000}, {{0, 1, 2, 1}});
  // A palette whose entries are in the reverse order.
  DibQuad q[3] = {{0xFF, 0, 0, 0}, {0, 0xFF, 0, 0}, {0, 0, 0xFF, 0}};
  win::HGLOBAL lp = dib_logpalette_from_quads(q, 3);
  win::HPALETTE pal = win::CreatePalette(static_cast<const win::LOGPALETTE*>(mem_lock(lp)));
  mem_unlock(lp);
  pig_set_palette(&r.c, pal, 0x5150);
  win::RECT src{0, 0, 4, 1};
  EXPECT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &src), 0);
  win::HGLOBAL h = r.close();
  Bytes b = bytes_of(h);
  EXPECT_EQ(opcodes(b),
            (std::vector<uint16_t>{PIG_HEADER, PIG_COLOR_TABLE, PIG_COLOR_INDEX_MAP, PIG_BITMAP}));
  // The colour table item has 10 bytes of head and 3 entries of 4 bytes, which puts the index map
  // at 64.
  const size_t map = 42 + 10 + 12;
  EXPECT_EQ(le_get32(&b[map + 2]), 18u);  // 14 + 3, made even
  EXPECT_EQ(le_get32(&b[map + 10]), 0x5150u);
  // Colour 0 of the bitmap is red, and red is entry 2 of the palette; green stays at 1 and blue
  // moves to 0.
  EXPECT_EQ((Bytes{b[map + 14], b[map + 15], b[map + 16]}), (Bytes{2, 1, 0}));
  win::DeleteObject(pal);
  mem_free(lp);
  mem_free(h);
  mem_free(bm);
}

TEST_F(PigBitmaps, InlineUnlessInAFileAndAboveTheLimit) {
  ASSERT_EQ(open(1, "pict.q5"), 0);
  win::HGLOBAL exact = rgb_of(16, 83), over = rgb_of(16, 84);
  DibHeader he = display_test::header_of(exact), ho = display_test::header_of(over);
  // A row of 16 pixels takes 48 bytes, so 83 rows with the header are 4024 bytes and the estimate
  // lies 72 above that. 4096 still goes inline; one more row gives 4144 and a record.
  EXPECT_EQ(pig_bitmap_inline_estimate(&he, 4), 4096u);
  EXPECT_EQ(pig_bitmap_inline_estimate(&ho, 4), 4144u);
  // A 1-bit mask's size is added for the opaque and transparent modes.
  EXPECT_EQ(pig_bitmap_inline_estimate(&he, 0), 4096u + 40 + 8 + 4 * 83);
  win::RECT src{0, 0, 16, 84};

  {
    Recorder in_file(1);
    pig_set_mode(&in_file.c, 4);
    EXPECT_EQ(pig_record_bitmap(&in_file.c, exact, win::HGLOBAL(), &src, &src), 0);
    win::HGLOBAL h = in_file.close();
    EXPECT_EQ(opcodes(bytes_of(h)), (std::vector<uint16_t>{PIG_HEADER, PIG_MODE, PIG_BITMAP}));
    mem_free(h);
  }
  {
    // The same bitmap that is over the limit stays inline here, because without a file there is
    // nowhere to store a record.
    Recorder no_file(0);
    pig_set_mode(&no_file.c, 4);
    EXPECT_EQ(pig_record_bitmap(&no_file.c, over, win::HGLOBAL(), &src, &src), 0);
    win::HGLOBAL h = no_file.close();
    EXPECT_EQ(opcodes(bytes_of(h)), (std::vector<uint16_t>{PIG_HEADER, PIG_MODE, PIG_BITMAP}));
    mem_free(h);
  }
  {
    // Mode 4: in a record without a reduced mask.
    Recorder in_file(1);
    pig_set_mode(&in_file.c, 4);
    EXPECT_EQ(pig_record_bitmap(&in_file.c, over, win::HGLOBAL(), &src, &src), 0);
    win::HGLOBAL h = in_file.close();
    Bytes b = bytes_of(h);
    // The mode item before the bitmap takes 4 bytes.
    const size_t at = 42 + 4;
    ASSERT_EQ(opcodes(b), (std::vector<uint16_t>{PIG_HEADER, PIG_MODE, PIG_BITMAP_RECORD}));
    EXPECT_EQ(le_get32(&b[at + 2]), 74u);
    uint32_t number = le_get32(&b[at + 10]);
    EXPECT_GE(number, 2u);
    EXPECT_EQ(le_get32s(&b[at + 42]), -1);
    EXPECT_EQ(le_get32(&b[at + 46]), 0u);
    EXPECT_EQ(le_get32(&b[at + 50]), 0u);
    RecordInfo info{};
    ASSERT_TRUE(rm_record_info(rm_make_id(1, number), &info));
    EXPECT_EQ(info.type, PIG_BITMAP_RECORD_TYPE);
    Bytes rec = get(rm_make_id(1, number));
    // The record holds header and pixels without a mask: 40 + 48 * 84 = 4072 bytes.
    ASSERT_EQ(rec.size(), 40u + 48 * 84);
    EXPECT_EQ(le_get32(&rec[0]), 40u);
    EXPECT_EQ(le_get32(&rec[8]), 84u);
    mem_free(h);
  }
  {
    // Mode 1: the colour mask of the white pixels, reduced, kept inline.
    Recorder in_file(1);
    pig_set_mode(&in_file.c, 1);
    EXPECT_EQ(pig_record_bitmap(&in_file.c, over, win::HGLOBAL(), &src, &src), 0);
    win::HGLOBAL h = in_file.close();
    Bytes b = bytes_of(h);
    const size_t at = 42 + 4;
    ASSERT_EQ(le_get16(&b[at]), PIG_BITMAP_RECORD);
    // Counted from the end of its field at 54, the offset 20 leads to 74, the end of the fixed
    // part, where the reduced mask begins.
    EXPECT_EQ(le_get32(&b[at + 50]), 20u);
    win::RECT third = pig_get_rect(&b[at + 30]);
    // The mask is half the bitmap in each direction: 16 by 84 becomes 8 by 42.
    EXPECT_EQ(third.right, 8);
    EXPECT_EQ(third.bottom, 42);
    // 48 bytes are a 1-bit header and its two colours, so a greater length proves that mask pixels
    // follow.
    EXPECT_GT(le_get32(&b[at + 2]), 74u + 48);
    EXPECT_EQ(le_get16(&b[at + 74 + 14]), 1);  // a 1-bit bitmap
    EXPECT_NE(le_get32(&b[at + 10]), 0u);
    std::vector<Seen> seen;
    // The file number is passed along so that playback can find the bitmap record.
    EXPECT_EQ(trace(h, &seen, 1), 0);
    mem_free(h);
  }
  mem_free(exact);
  mem_free(over);
  EXPECT_EQ(rm_close_file(1), 0);
}

TEST_F(PigBitmaps, RecordNumbersUsedUpFailWith15) {
  win::HGLOBAL over = rgb_of(16, 84);
  win::RECT src{0, 0, 16, 84};
  Recorder unopened(7);  // a slot with no file: the record cannot be stored
  pig_set_mode(&unopened.c, 4);
  EXPECT_EQ(pig_record_bitmap(&unopened.c, over, win::HGLOBAL(), &src, &src), 15);
  win::HGLOBAL h = unopened.close();
  // Even the pending mode is missing: the record is stored before any state is written, so a
  // refused bitmap leaves the picture as it was. Unlike a failed write, the result 15 still lets
  // the recorder close normally.
  EXPECT_EQ(opcodes(bytes_of(h)), (std::vector<uint16_t>{PIG_HEADER}));
  mem_free(h);
  mem_free(over);
}

}  // namespace

namespace {

// A picture with a shape, a text and a bitmap kept in a record, stored as a
// record of its file, saved, and read back after the file is opened again.
TEST_F(PigBitmaps, StoredPicturesReadBackByteForByte) {
  ASSERT_EQ(open(1, "stored.q5"), 0);
  win::HGLOBAL over = rgb_of(16, 84);
  win::RECT src{0, 0, 16, 84}, box{1, 2, 3, 4};
  Bytes text = stored_text({0, 0, 40, 12}, 1, 0, 0, "Stored");
  Recorder r(1);
  pig_set_line_color(&r.c, 0x00FF00);
  ASSERT_EQ(pig_record_rect(&r.c, &box), 0);
  ASSERT_EQ(pig_record_text(&r.c, &box, text.data(), static_cast<uint32_t>(text.size())), 0);
  pig_set_mode(&r.c, 4);
  ASSERT_EQ(pig_record_bitmap(&r.c, over, win::HGLOBAL(), &src, &src), 0);
  win::HGLOBAL pic = r.close();
  // The bytes are copied now because rm_put_record takes over the block; pic is not freed in this
  // test.
  const Bytes recorded = bytes_of(pic);
  std::vector<Seen> before;
  ASSERT_EQ(trace(pic, &before, 1), 0);
  const RecordId id = rm_make_id(1, 40);
  ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, pic, static_cast<uint32_t>(recorded.size())), 0);
  rm_release_record(id, 0);
  ASSERT_EQ(rm_commit(1, 0), 0);
  ASSERT_EQ(rm_close_file(1), 0);

  // The same slot has to be used, since record ids and the playback below both carry file number
  // 1.
  ASSERT_EQ(open(1, "stored.q5"), 0);
  win::HGLOBAL back = rm_get_record(id);
  ASSERT_TRUE(back);
  EXPECT_EQ(bytes_of(back), recorded);
  EXPECT_EQ(pig_check(back), 0);
  std::vector<Seen> after;
  EXPECT_EQ(trace(back, &after, 1), 0);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].item, before[i].item) << i;
    EXPECT_EQ(std::memcmp(&after[i].style, &before[i].style, sizeof(ShapeStyle)), 0) << i;
  }
  // The bitmap's own record came back with the file.
  uint32_t number = le_get32(&after.back().item[10]);
  RecordInfo info{};
  EXPECT_TRUE(rm_record_info(rm_make_id(1, number), &info));
  EXPECT_EQ(info.type, PIG_BITMAP_RECORD_TYPE);
  // The block belongs to the store and is released there, not freed.
  rm_release_record(id, 0);
  mem_free(over);
  EXPECT_EQ(rm_close_file(1), 0);
}

}  // namespace

namespace {

// After a failed write every later item fails too; a bitmap record stored
// for an item that then cannot be written is deleted again.
TEST_F(PigBitmaps, ARecordWhoseItemFailsIsDeletedAgain) {
  ASSERT_EQ(open(1, "failing.q5"), 0);
  win::HGLOBAL over = rgb_of(16, 84);
  win::RECT src{0, 0, 16, 84};
  Recorder r(1);
  pig_set_mode(&r.c, 4);
  std::vector<win::POINT> many(2000, win::POINT{1, 1});
  win::test::fail_next_allocations(1);
  EXPECT_EQ(pig_record_polygon(&r.c, &src, 2000, many.data()), 4);
  win::test::fail_next_allocations(0);
  // Counted after the recorder has failed but before the bitmap is tried. The bitmap is over the
  // inline limit, so its record is stored first and must be gone once the item returns 4.
  const uint32_t records = rm_record_count(1);
  EXPECT_EQ(pig_record_bitmap(&r.c, over, win::HGLOBAL(), &src, &src), 4);
  EXPECT_EQ(rm_record_count(1), records);
  EXPECT_EQ(pig_close(&r.c).picture, win::HGLOBAL());
  mem_free(over);
  EXPECT_EQ(rm_close_file(1), 0);
}

}  // namespace
