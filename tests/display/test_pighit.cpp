// Picture hit testing: shapes by their line and fill state, items that never
// count, bitmaps by mode through their masks and pixels (at the edges of a
// mask), bitmaps in records, and the pixel test over every depth and the
// run-length forms.
#include <gtest/gtest.h>

#include <functional>

#include "dib_test_util.h"
#include "display/dibrle.h"
#include "display/pighit.h"
#include "pig_test_util.h"
#include "store/store_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;

// Builds a 3 by 3 pixel area centred on the point, since right and bottom edges are exclusive. A
// dark pixel one step away from (x, y) therefore still counts, which is why the expected edges in
// the bitmap tests lie one pixel outside the marks themselves.
int hit(win::HGLOBAL picture, int x, int y, int skip_text = 1, int file = 0) {
  win::RECT area{x - 1, y - 1, x + 2, y + 2};
  return pig_hit_test(picture, file, x, y, &area, skip_text);
}

// Each case records its shape into a picture of its own and asks about one point. 13 is the answer
// for a hit and 0 for a miss; the "never" cases probe points on or inside the shape, so their 0
// comes from the kind of item and not from the position.
TEST(PigHit, ShapesByTheirLineAndFillState) {
  using Build = std::function<void(Recorder&)>;
  // The build lambdas hold this by reference, so it must outlive the loop that runs them. Its
  // centre is (30, 25), the point most cases use.
  win::RECT box{10, 10, 50, 40};
  struct Case {
    const char* what;
    Build build;
    int x, y, skip_text, want;
  };
  const Case cases[] = {
      {"filled rect inside", [&](Recorder& r) { pig_record_rect(&r.c, &box); }, 30, 25, 1, 13},
      {"outside", [&](Recorder& r) { pig_record_rect(&r.c, &box); }, 60, 25, 1, 0},
      {"unfilled rect inside", [&](Recorder& r) { pig_set_fill_off(&r.c), pig_record_rect(&r.c, &box); }, 30,
       25, 1, 0},
      {"unfilled rect on its outline",
       [&](Recorder& r) { pig_set_fill_off(&r.c), pig_record_rect(&r.c, &box); }, 10, 25, 1, 13},
      {"unfilled round rect on its outline",
       [&](Recorder& r) { pig_set_fill_off(&r.c), pig_record_round_rect(&r.c, &box, 4, 4); }, 30, 40, 1, 13},
      {"filled oval centre", [&](Recorder& r) { pig_record_oval(&r.c, &box); }, 30, 25, 1, 13},
      {"filled oval corner", [&](Recorder& r) { pig_record_oval(&r.c, &box); }, 11, 11, 1, 0},
      {"line on it", [&](Recorder& r) { pig_record_line(&r.c, 0, 0, 40, 40); }, 20, 20, 1, 13},
      {"line beside it", [&](Recorder& r) { pig_record_line(&r.c, 0, 0, 40, 40); }, 30, 10, 1, 0},
      {"filled triangle",
       [&](Recorder& r) {
         // The hypotenuse runs along x + y = 40. The point (8, 8) sums to 16 and is well inside.
         const win::POINT p[3] = {{0, 0}, {40, 0}, {0, 40}};
         win::RECT b{0, 0, 40, 40};
         pig_record_polygon(&r.c, &b, 3, p);
       },
       8, 8, 1, 13},
      {"triangle outside its hypotenuse",
       [&](Recorder& r) {
         // Here (34, 34) sums to 68, past the hypotenuse but still inside the 40 by 40 bounds. A
         // test by bounds alone would wrongly answer 13.
         const win::POINT p[3] = {{0, 0}, {40, 0}, {0, 40}};
         win::RECT b{0, 0, 40, 40};
         pig_record_polygon(&r.c, &b, 3, p);
       },
       34, 34, 1, 0},
      {"filled pie never", [&](Recorder& r) { pig_record_pie(&r.c, &box, 50, 25, 30, 10); }, 40, 20, 1, 0},
      {"arc never", [&](Recorder& r) { pig_record_arc(&r.c, &box, 50, 25, 30, 10); }, 50, 25, 1, 0},
      {"text skipped",
       [&](Recorder& r) {
         Bytes t = stored_text(box, 0, 0, 0, "x");
         pig_record_text(&r.c, &box, t.data(), static_cast<uint32_t>(t.size()));
       },
       30, 25, 1, 0},
      {"text counted",
       [&](Recorder& r) {
         // The same item and point as the case before; only skip_text differs, so the change from
         // 0 to 13 is due to that argument alone.
         Bytes t = stored_text(box, 0, 0, 0, "x");
         pig_record_text(&r.c, &box, t.data(), static_cast<uint32_t>(t.size()));
       },
       30, 25, 0, 13},
      {"OLE object", [&](Recorder& r) { pig_record_ole(&r.c, &box, "o", 1); }, 30, 25, 1, 13},
      {"media never", [&](Recorder& r) { pig_record_media(&r.c, &box, 0, &box, "m", 1); }, 30, 25, 1, 0},
  };
  for (const Case& k : cases) {
    // A fresh recorder for each case keeps a setting such as fill off from reaching the next one.
    Recorder r;
    k.build(r);
    win::HGLOBAL h = r.close();
    ASSERT_TRUE(h) << k.what;
    EXPECT_EQ(hit(h, k.x, k.y, k.skip_text), k.want) << k.what;
    mem_free(h);
  }
  // With no picture the null area must not matter either: the answer is PIG_ERR_NONE.
  EXPECT_EQ(pig_hit_test(win::HGLOBAL(), 0, 0, 0, nullptr, 1), PIG_ERR_NONE);
}

// 20 by 10 white, with a black 2 by 2 square at columns 8-9, rows 4-5.
win::HGLOBAL square_image() {
  std::vector<std::vector<win::COLORREF>> rows(10, std::vector<win::COLORREF>(20, 0xFFFFFF));
  for (int y = 4; y < 6; ++y)
    for (int x = 8; x < 10; ++x) rows[y][x] = 0;
  return display_test::rgb_block(rows);
}

// A 1-bit mask of the same size whose set bits are columns 0 to 4.
win::HGLOBAL left_mask() {
  // Rows of a DIB are padded to 4 bytes, so 20 one-bit pixels take 4 bytes and the block is 48 + 4
  // * 10 = 88 bytes. The 48 are the 40-byte header and two 4-byte colour entries.
  uint32_t stride = dib_row_bytes(20, 1);
  win::HGLOBAL m = mem_alloc(48 + stride * 10, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(m));
  DibHeader hd{40, 20, 10, 1, 1, 0, 0, 0, 0, 2, 0};
  std::memcpy(p, &hd, 40);
  dib_rgb_to_quad(0, p + 40);
  dib_rgb_to_quad(0xFFFFFF, p + 44);
  // 0xF8 is 11111000 and the leftmost pixel is the highest bit, so columns 0 to 4 are set; the
  // zeroed block leaves the rest clear. All rows are alike, so the bottom-up row order makes no
  // difference.
  for (int y = 0; y < 10; ++y) p[48 + y * stride] = 0xF8;
  mem_unlock(m);
  return m;
}

// The caller frees the returned picture and keeps its image and mask, which are used again for
// later pictures. A failed recording is only noted here; callers check the handle where it
// matters.
win::HGLOBAL bitmap_picture(uint8_t mode, win::HGLOBAL image, win::HGLOBAL mask, int file = 0,
                            int scale = 1) {
  Recorder r(file);
  // The mode has to be recorded before the bitmap, because it applies to the items that follow it.
  pig_set_mode(&r.c, mode);
  // The bitmap's column c starts at x = 100 + c * scale and its row r at y = 50 + r * scale. A
  // source position taken for a picture position would therefore show up as a miss.
  win::RECT src{0, 0, 20, 10}, dst{100, 50, 100 + 20 * scale, 50 + 10 * scale};
  EXPECT_EQ(pig_record_bitmap(&r.c, image, mask, &src, &dst), 0);
  return r.close();
}

TEST(PigHit, BitmapsByModeThroughMasksAndPixels) {
  win::test::reset_user();
  win::HGLOBAL image = square_image(), mask = left_mask();
  struct Case {
    uint8_t mode;
    bool masked;
    int x, y, want;
    const char* what;
  };
  // The black square lies at x 108-109, y 54-55. From (107, 53) the area spans x 106-108 and y
  // 52-54 and just takes in (108, 54); from (106, 53) it ends at x 107 and misses. The mask covers
  // x 100-104, so the area around x 105 touches it and the one around x 106 does not.
  const Case cases[] = {
      {2, false, 103, 52, 0, "mode 2, all white around the point"},
      {2, false, 107, 53, 13, "mode 2, the corner pixel covers the square"},
      {2, false, 106, 53, 0, "mode 2, one pixel short of the square"},
      {3, false, 109, 55, 13, "mode 3, on the square"},
      {0, false, 103, 52, 13, "mode 0 without a mask: anywhere"},
      {0, true, 105, 52, 13, "mode 0: the area's left column on the mask's last set column"},
      {0, true, 106, 52, 0, "mode 0: one pixel right of the mask"},
      {0, true, 108, 54, 0, "mode 0: black pixels outside the mask do not count"},
      {4, false, 103, 52, 13, "mode 4: the whole rectangle"},
      {7, false, 108, 54, 0, "mode 7: never"},
      {2, false, 95, 52, 0, "outside the rectangle"},
  };
  for (const Case& k : cases) {
    win::HGLOBAL h = bitmap_picture(k.mode, image, k.masked ? mask : win::HGLOBAL(), 0);
    ASSERT_TRUE(h) << k.what;
    EXPECT_EQ(hit(h, k.x, k.y), k.want) << k.what;
    mem_free(h);
  }
  // Drawn three times larger: the area is mapped back to the bitmap's pixels.
  win::HGLOBAL big = bitmap_picture(2, image, win::HGLOBAL(), 0, 3);
  // The point is (125, 63). The square's first pixel is drawn over x 124-126 and y 62-64, exactly
  // the tested area.
  EXPECT_EQ(hit(big, 100 + 8 * 3 + 1, 50 + 4 * 3 + 1), 13);
  // At (112, 62) the area maps back to columns 3-4 and rows 3-4, all white.
  EXPECT_EQ(hit(big, 100 + 4 * 3, 50 + 4 * 3), 0);
  mem_free(big);
  // An 8-bit image without a colour table cannot be tested: it covers.
  {
    Recorder r;
    pig_set_mode(&r.c, 2);
    // 4 by 2 pixels at 8 bits, which makes two rows of 4 bytes and so the 8 bytes of pixels below.
    DibHeader hd{40, 4, 2, 1, 8, 0, 0, 0, 0, 0, 0};
    uint8_t bits[8] = {};
    // Whatever is not assigned below stays zero or null, which is how the item comes to have no
    // colour table.
    PigBitmapParts parts{};
    parts.header = &hd;
    parts.bits = bits;
    parts.bits_size = sizeof bits;
    win::RECT src{0, 0, 4, 2}, dst{0, 0, 4, 2};
    ASSERT_EQ(pig_write_bitmap_item(&r.c, &parts, &src, &dst), 0);
    win::HGLOBAL h = r.close();
    EXPECT_EQ(hit(h, 1, 1), 13);
    mem_free(h);
  }
  mem_free(image);
  mem_free(mask);
}

// Adds an open record store to the hit tests, for bitmaps too large to be kept inside the picture.
class PigHitRecords : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    StoreTest::SetUp();
  }
};

TEST_F(PigHitRecords, BitmapsInRecordsAndMissingRecords) {
  ASSERT_EQ(open(1, "hit.q5"), 0);
  // 60 by 40 true colour is above the inline limit.
  std::vector<std::vector<win::COLORREF>> rows(40, std::vector<win::COLORREF>(60, 0xFFFFFF));
  // A single red pixel. It shows that mode 2 counts colours other than black, and the area around
  // (31, 21) reaches it only with its upper left corner.
  rows[20][30] = 0x0000FF;
  win::HGLOBAL image = display_test::rgb_block(rows);
  // The recorder needs the file number so that it can put the bitmap into a record of that file.
  Recorder r(1);
  pig_set_mode(&r.c, 2);
  win::RECT src{0, 0, 60, 40}, dst{0, 0, 60, 40};
  ASSERT_EQ(pig_record_bitmap(&r.c, image, win::HGLOBAL(), &src, &dst), 0);
  win::HGLOBAL h = r.close();
  // Copied now because the bitmap record's number is read from it further down: 42 bytes of
  // header, 4 of the mode item, then 10 bytes into the bitmap item.
  Bytes b = bytes_of(h);
  ASSERT_EQ(opcodes(b)[2], PIG_BITMAP_RECORD);
  EXPECT_EQ(hit(h, 31, 21, 1, 1), 13);
  EXPECT_EQ(hit(h, 10, 10, 1, 1), 0);
  // The reduced mask kept in the item answers without the record, and a
  // missing record does not stop the walk.
  ASSERT_EQ(rm_delete_record(rm_make_id(1, le_get32(&b[42 + 4 + 10]))), 0);
  EXPECT_EQ(hit(h, 31, 21, 1, 1), 13);
  // The miss matters as much as the hit above: without its record the bitmap must not simply count
  // as covering its rectangle.
  EXPECT_EQ(hit(h, 10, 10, 1, 1), 0);
  mem_free(h);
  mem_free(image);
  EXPECT_EQ(rm_close_file(1), 0);
}

// A bitmap block of the given depth, white but for one black pixel at
// (x, y), top row first; 1, 4 and 8 bits carry a black and white table.
win::HGLOBAL one_dark_pixel(uint16_t bits, int w, int h, int x, int y) {
  uint32_t colours = bits <= 8 ? 2 : 0;
  uint32_t stride = dib_row_bytes(w, bits);
  // The zeroed block already means white up to 8 bits, where index 0 is white. Deeper formats hold
  // colours directly and are filled with white below.
  win::HGLOBAL b = mem_alloc(40 + 4 * colours + stride * h, MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  DibHeader hd{40, w, h, 1, bits, 0, 0, 0, 0, colours, 0};
  std::memcpy(p, &hd, 40);
  if (colours) {
    dib_rgb_to_quad(0xFFFFFF, p + 40);  // index 0 white
    dib_rgb_to_quad(0, p + 44);         // index 1 black
  }
  uint8_t* bitsp = p + 40 + 4 * colours;
  if (bits > 8) std::memset(bitsp, 0xFF, stride * h);
  // White in 5-5-5 pixels is 0x7FFF with the top bit clear, so the 0xFFFF left by the fill is
  // replaced.
  if (bits == 16) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) le_put16(bitsp + r * stride + 2 * c, 0x7FFF);
  }
  // The positive height means the bottom row is stored first: y = 9 of 32 rows is stored row 22.
  uint8_t* row = bitsp + (h - 1 - y) * stride;
  switch (bits) {
    case 1:
      // The leftmost pixel is the highest bit. For x = 41 this is byte 5, bit 0x40.
      row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      break;
    case 4:
      // The even pixel of a pair sits in the high four bits. For x = 41 this is the low half of
      // byte 20.
      row[x / 2] |= static_cast<uint8_t>(x % 2 ? 0x01 : 0x10);
      break;
    case 8:
      row[x] = 1;
      break;
    case 16:
      // Each of the three colour parts is 30 out of 31, so the smallest step away from white has
      // to count.
      le_put16(row + 2 * x, 0x7BDE);  // a light grey, not white
      break;
    default:
      // Only the three colour bytes are cleared; at 32 bits the fourth stays 0xFF.
      std::memset(row + (bits / 8) * x, 0, 3);
  }
  mem_unlock(b);
  return b;
}

// Calls the pixel test directly on a block of header, colour table and pixels, with no picture
// around it. The block must be at least as large as its header and table, since the size passed on
// is what remains after them.
int pixels(win::HGLOBAL b, win::RECT area) {
  auto* p = static_cast<const uint8_t*>(mem_lock(b));
  DibHeader h;
  std::memcpy(&h, p, 40);
  uint32_t table = 4 * dib_num_colors(&h);
  int r = pig_hit_pixels(&area, p, p + 40 + table, mem_get_size(b) - 40 - table);
  mem_unlock(b);
  return r;
}

TEST(PigHit, PixelTestOverEveryDepthAndTheRunLengthForms) {
  win::test::reset_user();
  const int w = 64, h = 32, x = 41, y = 9;
  // The first area has the dark pixel at its centre, the second begins one column to its right,
  // and the third lies in the opposite part of the image. The second catches a reader that is off
  // by one pixel.
  const win::RECT on{x - 1, y - 1, x + 2, y + 2}, near{x + 1, y - 1, x + 4, y + 2}, far{0, 0, 3, 3};
  struct Form {
    const char* what;
    std::function<win::HGLOBAL()> make;
    uint32_t compression;
  };
  const Form forms[] = {
      {"1 bit", [&] { return one_dark_pixel(1, w, h, x, y); }, DIB_RGB},
      {"4 bits", [&] { return one_dark_pixel(4, w, h, x, y); }, DIB_RGB},
      {"8 bits", [&] { return one_dark_pixel(8, w, h, x, y); }, DIB_RGB},
      {"16 bits", [&] { return one_dark_pixel(16, w, h, x, y); }, DIB_RGB},
      {"24 bits", [&] { return one_dark_pixel(24, w, h, x, y); }, DIB_RGB},
      {"32 bits", [&] { return one_dark_pixel(32, w, h, x, y); }, DIB_RGB},
      {"8-bit runs", [&] { return dib_pack_rle(one_dark_pixel(8, w, h, x, y)); }, DIB_RLE8},
      {"4-bit runs", [&] { return dib_pack_rle(one_dark_pixel(4, w, h, x, y)); }, DIB_RLE4},
      {"packed 1 bit", [&] { return dib_pack_mask(one_dark_pixel(1, w, h, x, y)); }, 0xFFFF},
  };
  for (const Form& f : forms) {
    win::HGLOBAL b = f.make();
    DibHeader hd = display_test::header_of(b);
    // Makes sure that the packed forms really are packed; otherwise they would only repeat the
    // plain tests. 0xFFFF marks the mask form, which may come out as either of two compressions.
    if (f.compression != 0xFFFF) {
      ASSERT_EQ(hd.compression, f.compression) << f.what;
    } else {
      ASSERT_TRUE(hd.compression == DIB_MASK_1BIT_RLE4 || hd.compression == DIB_MASK_1BIT_RLE8) << f.what;
    }
    EXPECT_EQ(pixels(b, on), 13) << f.what;
    EXPECT_EQ(pixels(b, near), 0) << f.what;
    EXPECT_EQ(pixels(b, far), 0) << f.what;
    mem_free(b);
  }
  win::HGLOBAL b = one_dark_pixel(8, 4, 4, 1, 1);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  le_put32(p + 16, 9);  // an unknown compression
  mem_unlock(b);
  // The area takes in the whole image with its dark pixel, so a reader that ignored the
  // compression would answer 13 and not the error.
  win::RECT all{0, 0, 4, 4};
  EXPECT_EQ(pixels(b, all), PIG_ERR_DAMAGED);
  mem_free(b);
}

}  // namespace
