// Cursors by number: references, showing and hiding, the choice of the
// running piece, handles from stored items, cursor files and previews.
#include <gtest/gtest.h>

#include "curs_test_util.h"
#include "display/curs.h"
#include "display/cursfile.h"
#include "display_test_util.h"
#include "expr/ev_sfunc.h"
#include "expr/evxvert.h"
#include "frame/le.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using curs_test::Bytes;
using curs_test::cursor_file;

// Checks cursors from their numbers to the pixels they draw. A number becomes a reference of kind
// and value, the reference finds a handle, and the handle is what the emulated user32 shows.
// Stored items are built by hand or read from cursor files, then turned into handles, the
// cross-platform form or a drawn preview. The current cursor, the chosen cursor and the hide count
// are global, so tests using this fixture start from a reset user layer and a fresh curs_init. The
// tests of references and file bytes need neither.
class Cursors : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    ASSERT_EQ(curs_init(), 1);
  }
  void TearDown() override { curs_shutdown(); }
};

// A stored cursor item of a size, its planes filled with a pattern.
Bytes item_of(int width, int height, int hot_x = 1, int hot_y = 2) {
  // Room for the head and two planes of one bit a pixel, the AND plane first and the XOR plane
  // after it. At 32 by 32 each takes 32 / 8 * 32 = 128 bytes. The width has to be a multiple of 8.
  Bytes b(CURS_ITEM_HEAD + 2 * static_cast<size_t>(width / 8 * height));
  le_put16(b.data(), static_cast<uint16_t>(hot_x));
  le_put16(b.data() + 2, static_cast<uint16_t>(hot_y));
  le_put16(b.data() + 4, static_cast<uint16_t>(width));
  le_put16(b.data() + 6, static_cast<uint16_t>(height));
  le_put16(b.data() + 8, 1);
  // As 37 is odd, no value repeats within 256 bytes, so a shifted, swapped or flipped plane does
  // not compare equal.
  for (size_t i = CURS_ITEM_HEAD; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37);
  return b;
}

TEST(CursorRefs, NumbersAndReferences) {
  struct {
    int file, number;
    CursorRef ref;
    int back;
  } cases[] = {
      {2, 53, {1, 2 * 65536 + 3}, 53},
      {2, 51, {1, 2 * 65536 + 1}, 51},
      {7, 20, {0, 0}, 0},  // between the standard and the custom numbers: the arrow
      {7, 50, {0, 0}, 0},
      {7, 6, {0, 6}, 6},
      {0, 0, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    // Custom numbers start at 51. The value packs the file into the high word and the number less
    // 50 into the low word: 53 in file 2 gives 2 * 65536 + 3.
    const CursorRef r = curs_ref_from_number(c.file, c.number);
    EXPECT_TRUE(curs_same_ref(r, c.ref)) << c.file << " " << c.number << ": " << r.kind << " " << r.value;
    // The way back does not need the file. Numbers that fell back to the arrow come back as 0 and
    // not as they were given.
    EXPECT_EQ(curs_number_from_index(r.kind, r.value), c.back) << c.number;
  }
  // The kind counts as well as the value: custom 3 and standard 3 are different cursors.
  EXPECT_FALSE(curs_same_ref({1, 3}, {0, 3}));
}

TEST_F(Cursors, StandardCursorsShowByNumberAndAnswerThePreviousOne) {
  for (int n = 0; n < CURS_STANDARD_COUNT; ++n) EXPECT_TRUE(curs_handle(0, n)) << n;
  // The answer is the number shown before the call, here the arrow's 0. Setting the same cursor
  // again answers its own number, 5.
  EXPECT_EQ(curs_set_cursor(CURS_WAIT), 0);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_WAIT));
  EXPECT_EQ(curs_set_cursor(CURS_WAIT), 5);
  EXPECT_EQ(curs_set_cursor(CURS_HAND), 5);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_HAND));
  // Another number is a resource id: the busy cursor's first frame.
  EXPECT_EQ(curs_set_cursor(101), 6);
  EXPECT_EQ(win::GetCursor(), win::LoadCursorA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(101)));
  EXPECT_EQ(curs_number_from_index(curs_current_ref().kind, curs_current_ref().value), 101);
}

TEST_F(Cursors, ShowCursorSetsTheHideCountRatherThanCountingIt) {
  curs_fn_set_cursor(CURS_CROSS);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_CROSS));
  curs_fn_show_cursor(0);
  curs_fn_show_cursor(0);
  // Two hides leave -1, where the Windows ShowCursor counter would stand at -2. One show is
  // therefore enough to bring the pointer back.
  EXPECT_EQ(curs_hide_count(), -1);
  EXPECT_FALSE(win::GetCursor());
  curs_fn_show_cursor(1);
  EXPECT_EQ(curs_hide_count(), 0);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_CROSS));
  // While hidden a new choice waits for the pointer to show again.
  curs_hide();
  curs_fn_set_cursor(CURS_PLUS);
  // The choice is recorded while the count is below zero, but no cursor is put up until curs_show.
  EXPECT_FALSE(win::GetCursor());
  curs_show();
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_PLUS));
}

TEST_F(Cursors, SetCursorLeavesATemporaryCursorAlone) {
  curs_fn_set_cursor(CURS_IBEAM);
  // A response area shows its own cursor.
  curs_set_cursor(CURS_HAND);
  curs_fn_set_cursor(CURS_CROSS);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_HAND));
  // What is chosen and what is shown are kept apart: the cross is already the choice while the
  // hand stays on screen.
  EXPECT_EQ(curs_chosen_ref().value, CURS_CROSS);
  // Leaving the area restores the chosen cursor.
  curs_restore();
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_CROSS));
}

TEST_F(Cursors, HandlesFromStoredItemsAreCheckedAgainstTheirLength) {
  Bytes good = item_of(32, 32);
  win::HCURSOR h = curs_item_handle(good.data(), static_cast<uint32_t>(good.size()));
  ASSERT_TRUE(h);
  Bytes want(good.begin() + CURS_ITEM_HEAD, good.end());
  // Reading the planes back from the handle shows that the bits arrive unchanged and in order, not
  // merely that some cursor was made.
  EXPECT_EQ(curs_test::handle_planes(h), want);
  // The handle was made for this caller and belongs to no table here, so the test destroys it.
  win::DestroyCursor(h);
  struct {
    const char* what;
    int at, value;
    size_t cut;
  } damaged[] = {
      {"wider than its bytes", 4, 64, 0},
      {"taller than its bytes", 6, 40, 0},
      {"8 bits a pixel", 8, 8, 0},
      {"a negative width", 4, -32, 0},
      {"cut short", 0, 1, 20},
      {"only a head", 0, 1, 256},
  };
  for (const auto& d : damaged) {
    Bytes b = good;
    // Each row spoils one field of a good item or shortens it. A width of 64 would need 2 * 8 * 32
    // = 512 bytes of planes and a height of 40 would need 320, where the item has 256. The two
    // rows that cut write back the hot spot already there, so only the length differs.
    le_put16(b.data() + d.at, static_cast<uint16_t>(d.value));
    b.resize(b.size() - d.cut);
    EXPECT_FALSE(curs_item_handle(b.data(), static_cast<uint32_t>(b.size()))) << d.what;
  }
  // Nine bytes end in the middle of the depth field at offset 8, so not even the head can be read.
  EXPECT_FALSE(curs_item_handle(good.data(), 9));
}

TEST_F(Cursors, ACustomReferenceWithoutAHandleShowsTheArrow) {
  curs_set_cursor(CURS_WAIT);
  curs_set_ref(1, 3 * 65536 + 4);  // file 3 has no cursors loaded
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_ARROW));
  // The reference is kept as asked for although the arrow stands in for it.
  EXPECT_TRUE(curs_same_ref(curs_current_ref(), {1, 3 * 65536 + 4}));
}

TEST_F(Cursors, ForEachVisitsTheStandardCursorsUntilAsked) {
  struct Seen {
    int count = 0;
  } seen;
  // The callback answers 1 to go on and 0 to stop. It stops at value 3, after four calls, and the
  // reference it stopped at is returned. A missing handle would stop it sooner and spoil the
  // count.
  const CursorRef stop = curs_for_each(
      [](int32_t, int32_t value, win::HCURSOR h, void* user) {
        ++static_cast<Seen*>(user)->count;
        return h && value < 3 ? 1 : 0;
      },
      &seen, false, 0);
  EXPECT_EQ(seen.count, 4);
  EXPECT_TRUE(curs_same_ref(stop, {0, 3}));
}

TEST(CursorFiles, TheFirstImageMustBeA32By32MonochromeCursor) {
  const Bytes frame = cursor_file("frame.cur");
  // A cursor file of this form has 22 bytes of directory, a 40-byte bitmap head, 8 bytes of colour
  // table and 256 of planes, 326 in all. The offsets in the refusal table below rest on this
  // layout.
  ASSERT_GT(frame.size(), 300u) << "the build makes the cursor files with icotool";
  Bytes item;
  ASSERT_TRUE(curs_read_cursor_bytes(frame.data(), frame.size(), &item));
  ASSERT_EQ(item.size(), CURS_ITEM_HEAD + 256);
  EXPECT_EQ(le_get16(item.data()), 20);
  EXPECT_EQ(le_get16(item.data() + 2), 25);
  EXPECT_EQ(le_get16(item.data() + 4), 32);
  EXPECT_EQ(le_get16(item.data() + 8), 1);
  EXPECT_EQ(Bytes(item.begin() + CURS_ITEM_HEAD, item.end()), curs_test::file_planes(frame));

  // Of two images the first is read.
  const Bytes pair = cursor_file("pair.cur"), ring = cursor_file("ring.cur");
  Bytes first, alone;
  ASSERT_TRUE(curs_read_cursor_bytes(pair.data(), pair.size(), &first));
  ASSERT_TRUE(curs_read_cursor_bytes(ring.data(), ring.size(), &alone));
  EXPECT_EQ(first, alone);

  const Bytes deep = cursor_file("deep.cur");
  // Without this check a missing file would also be refused, and the depth would go untested.
  ASSERT_FALSE(deep.empty());
  EXPECT_FALSE(curs_read_cursor_bytes(deep.data(), deep.size(), &item)) << "32 bits a pixel";
  // A refusal empties the output, which still held the item read earlier, so a caller is not left
  // with old bytes.
  EXPECT_TRUE(item.empty());

  struct {
    const char* what;
    size_t at;
    uint32_t value;
    int width;  // bytes written
  } refused[] = {
      {"an icon file", 2, 1, 2},
      {"no image", 4, 0, 2},
      {"16 pixels wide", 6, 16, 1},
      {"4 colours", 8, 4, 1},
      {"an image beyond the file", 18, 0x10000, 4},
      {"an image longer than the file", 14, 0x10000, 4},
      {"a 12-byte head", 22, 12, 4},
      {"a 124-byte head", 22, 124, 4},
      {"a bitmap 128 rows tall", 22 + 8, 128, 4},
      {"4 bits a pixel", 22 + 14, 4, 2},
      {"16 colours in the table", 22 + 32, 16, 4},
  };
  for (const auto& r : refused) {
    Bytes b = frame;
    // Writes the value low byte first over a fresh copy, so one field is wrong at a time. For
    // example, 0x10000 in four bytes becomes 00 00 01 00.
    for (int i = 0; i < r.width; ++i) b[r.at + i] = static_cast<uint8_t>(r.value >> (8 * i));
    EXPECT_FALSE(curs_read_cursor_bytes(b.data(), b.size(), &item)) << r.what;
  }
  // The image's bytes must all be in the file.
  Bytes cut(frame.begin(), frame.end() - 1);
  EXPECT_FALSE(curs_read_cursor_bytes(cut.data(), cut.size(), &item));
  // One byte less than the 22 needed for the file's head and its first directory entry.
  EXPECT_FALSE(curs_read_cursor_bytes(frame.data(), 21, &item));
}

TEST(CursorFiles, TheCrossPlatformFormKeepsTheTopLeftCorner) {
  const Bytes frame = cursor_file("frame.cur");
  Bytes item, xp;
  ASSERT_TRUE(curs_read_cursor_bytes(frame.data(), frame.size(), &item));
  ASSERT_TRUE(curs_xp_form(item.data(), static_cast<uint32_t>(item.size()), &xp));
  // Two 16 by 16 planes of 32 bytes each and four bytes of hot spot make 68.
  ASSERT_EQ(xp.size(), CURS_ITEM_HEAD + 68);
  EXPECT_EQ(le_get16(xp.data() + 4), 16);
  EXPECT_EQ(le_get16(xp.data() + 6), 16);
  // The hot spot (20, 25) becomes (16, 16), in the other byte order.
  const uint8_t* bits = xp.data() + CURS_ITEM_HEAD;
  EXPECT_EQ(bits[64] << 8 | bits[65], 16);
  EXPECT_EQ(bits[66] << 8 | bits[67], 16);
  // Transparent, black, white and inverting pixels keep their look.
  Bytes one = item_of(16, 16);
  uint8_t* and_plane = one.data() + CURS_ITEM_HEAD;
  uint8_t* xor_plane = and_plane + 32;
  // The pair of AND and XOR bits decides the look: 1 and 0 is transparent, 1 and 1 inverts, 0 and
  // 0 is black, 0 and 1 is white. With 1100 over 0101 the first four pixels show one of each, in
  // the order transparent, inverting, black, white.
  and_plane[0] = 0xC0;  // pixels 0 and 1 transparent or inverting
  xor_plane[0] = 0x50;  // pixel 1 inverting, pixel 3 white
  ASSERT_TRUE(curs_xp_form(one.data(), static_cast<uint32_t>(one.size()), &xp));
  bits = xp.data() + CURS_ITEM_HEAD;
  // The shift keeps the first four pixels. The mask is set where the AND bit is clear, 0011. The
  // image is set where both bits agree, 0110.
  EXPECT_EQ(bits[32] >> 4, 0x3) << "the mask covers pixels 2 and 3";
  EXPECT_EQ(bits[0] >> 4, 0x6) << "pixels 1 and 2 in the image: inverting and black";
}

TEST_F(Cursors, DrawingAnItemCropsToItsVisiblePixelsAndCentres) {
  // A 16 by 16 item whose only visible pixels are a black 2 by 3 block at
  // (4, 6); the rest transparent.
  Bytes item = item_of(16, 16);
  uint8_t* and_plane = item.data() + CURS_ITEM_HEAD;
  uint8_t* xor_plane = and_plane + 32;
  std::fill(and_plane, and_plane + 32, 0xFF);
  std::fill(xor_plane, xor_plane + 32, 0x00);
  // Rows are two bytes wide, so row y starts at byte 2 * y. 0xF3 is 11110011, which clears the AND
  // bits of pixels 4 and 5.
  for (int y = 6; y < 9; ++y) and_plane[2 * y] = 0xF3;  // pixels 4 and 5 opaque black
  display_test::Canvas cv(20, 21);
  const win::RECT room{0, 0, 20, 21};
  curs_draw_item(cv.dc, and_plane, xor_plane, 16, 16, 1, &room);
  const win::RECT ink = cv.ink();
  // The visible 2 by 3 block is centred by itself: (20 - 2) / 2 = 9 and (21 - 3) / 2 = 9. Centring
  // the whole 16 by 16 item would have put it at (6, 8).
  EXPECT_EQ(ink.left, 9);
  EXPECT_EQ(ink.top, 9);
  EXPECT_EQ(ink.right - ink.left, 2);
  EXPECT_EQ(ink.bottom - ink.top, 3);
  EXPECT_EQ(cv.at(9, 9), 0u);
  // Inverting pixels invert what is there.
  cv.clear(0x00FF00);
  // Sets the XOR bits of pixels 4 and 5 in row 6, the block's top row. Their AND bits are still
  // clear, so the green is first blackened and then inverted.
  xor_plane[2 * 6] = 0x0C;
  curs_draw_item(cv.dc, and_plane, xor_plane, 16, 16, 1, &room);
  EXPECT_EQ(cv.at(9, 9), 0xFFFFFFu) << "black then inverted: white";
}

TEST_F(Cursors, TheArrowPreviewIsTheProgramsBitmap) {
  display_test::Canvas cv(40, 20);
  const win::RECT room{0, 0, 40, 20};
  curs_draw_preview(cv.dc, 0, CURS_ARROW, &room);
  const win::RECT ink = cv.ink();
  EXPECT_EQ(ink.right - ink.left, 27);
  EXPECT_EQ(ink.bottom - ink.top, 12);
  // (40 - 27) / 2 is 6.5, rounded down.
  EXPECT_EQ(ink.left, 6);
  // Another cursor by its handle: the cross is drawn, centred.
  cv.clear(0xFFFFFF);
  curs_draw_preview(cv.dc, 0, CURS_CROSS, &room);
  EXPECT_EQ(cv.at(19, 3), 0u) << "the cross hair's upright";
}

}  // namespace

namespace {

TEST_F(Cursors, SetCursorAndShowCursorRunThroughTheSystemFunctionTable) {
  // Dispatching goes through this table, so it has to be filled first. It is freed again at the
  // end of the test.
  ASSERT_NE(sysfunc_table_init(), 0);
  ExprValue arg{}, result{};
  ev_set_integer(CURS_HAND, &arg);
  sysfunc_dispatch(0, 31016, 1, &arg, &result);
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_HAND));
  ev_set_integer(0, &arg);
  sysfunc_dispatch(0, 31070, 1, &arg, &result);
  // Numbers and hide count change just as with the direct calls, which shows that the table
  // reaches the same functions.
  EXPECT_EQ(curs_hide_count(), -1);
  EXPECT_FALSE(sysfunc_is_placeholder(31016));
  EXPECT_FALSE(sysfunc_is_placeholder(31070));
  sysfunc_table_free();
}

}  // namespace
