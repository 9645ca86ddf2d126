// Picture copying: redundant state items vanish while every drawing item
// plays back as before, bounds and origin come from the source, refused and
// damaged items stop the copy, and bitmap records are stored again in the
// destination's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dib_test_util.h"
#include "display/pigcopy.h"
#include "pig_test_util.h"
#include "store/store_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;

// Takes a copy through begin, run and end. End is called even when run fails, so the caller gets
// the picture made up to that point and has to free it. from and to are the file numbers of source
// and destination, with 0 for none. If begin fails, *run keeps its old value, which is why callers
// start it at -1.
PigPicture copy_of(win::HGLOBAL source, int from, int to, int* run = nullptr) {
  PigCopyContext copy;
  int r = pig_copy_begin(&copy, source, from, to);
  EXPECT_EQ(r, 0);
  if (r != 0) return {nullptr, 0};
  r = pig_copy_run(&copy);
  if (run) *run = r;
  return pig_copy_end(&copy);
}

// Each int becomes one byte, so 16-bit fields are spelled low byte first: an opcode is followed by
// 0. Opcodes can stand beside plain numbers without casts.
Bytes item(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

// length counts the 6 bytes of opcode and length field, so it must be at least 6 or resize would
// cut them off. A length of 9 leaves 3 filler bytes.
Bytes framed(uint16_t opcode, size_t length) {
  Bytes b;
  add16(b, opcode);
  add32(b, static_cast<int64_t>(length));
  b.resize(length, 0x44);
  return b;
}

// The copy tracks state as the recorder does and writes it only in front of a drawing item that
// needs it. Comparing both playbacks shows that dropping state items changes nothing that is
// drawn.
TEST(PigCopy, CompactsStateAndKeepsEveryDrawingItem) {
  Bytes poly;
  add16(poly, PIG_POLYGON);
  // The head takes 16 bytes and the two points 4 bytes each.
  add32(poly, 16 + 8);
  add_rect(poly, 0, 0, 9, 9);
  add16(poly, 2);
  for (int v : {0, 0, 9, 9}) add16(poly, v);
  Bytes comment;
  add16(comment, PIG_COMMENT);
  add32(comment, 10);
  add16(comment, 77);
  comment.insert(comment.end(), {'o', 'k'});
  Bytes text_item;
  Bytes text = stored_text({0, 0, 50, 20}, 1, 0, 0, "Hi");
  add16(text_item, PIG_TEXT);
  add32(text_item, 14 + static_cast<int64_t>(text.size()));
  add_rect(text_item, 0, 0, 50, 20);
  text_item.insert(text_item.end(), text.begin(), text.end());
  const std::vector<Bytes> items = {
      item({PIG_FILL_COLOR, 0, 9, 9, 9, 0, 0, 0}),
      item({PIG_FILL_COLOR, 0, 1, 2, 3, 0, 0, 0}),  // set twice: written once
      item({PIG_LINE_OFF, 0}),
      item({PIG_LINE_ON, 0}),  // cancelled: not written
      item({PIG_RECT, 0, 1, 0, 2, 0, 3, 0, 4, 0}),
      item({PIG_MODE, 0, 4, 0}),
      item({PIG_GROUP_BEGIN, 0}),
      poly,
      item({PIG_MARK, 0}),
      comment,
      framed(PIG_RESERVED_8, 9),  // no effect: left out
      framed(PIG_RESERVED_5, 8),
      item({PIG_GROUP_END, 0}),
      text_item,
      item({PIG_PEN_SIZE, 0, 4, 0, 4, 0}),
      item({PIG_LINE, 0, 0, 0, 0, 0, 5, 0, 5, 0}),
      item({PIG_ARROWS, 0, 2, 0}),  // after the last drawing item: vanishes
  };
  win::HGLOBAL src = block_of(picture(items));
  int run = -1;
  PigPicture made = copy_of(src, 0, 0, &run);
  EXPECT_EQ(run, 0);
  ASSERT_TRUE(made.picture);
  Bytes b = bytes_of(made.picture);
  // Line off and on cancel out, the arrowheads have no drawing item after them, and the reserved
  // items are dropped. The mode was set before the group began but appears inside it, because the
  // polygon is the first item to need it.
  EXPECT_EQ(opcodes(b), (std::vector<uint16_t>{PIG_HEADER, PIG_FILL_COLOR, PIG_RECT, PIG_GROUP_BEGIN,
                                               PIG_MODE, PIG_POLYGON, PIG_MARK, PIG_COMMENT, PIG_GROUP_END,
                                               PIG_TEXT, PIG_PEN_SIZE, PIG_LINE}));
  EXPECT_EQ(pig_check(made.picture), 0);
  // Eleven items and the header itself.
  EXPECT_EQ(le_get32(&b[14]), 12u);
  EXPECT_EQ(le_get32(&b[18]), b.size());

  std::vector<Seen> before, after;
  ASSERT_EQ(trace(src, &before), 0);
  ASSERT_EQ(trace(made.picture, &after), 0);
  // Equal counts also show that the reserved items missing from the copy were not reported when
  // the source was played.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].item, before[i].item) << i;
    // Groups, marks and comments take no state: a change before them is
    // written in front of the next drawing item.
    uint16_t op = before[i].opcode;
    if (op == PIG_GROUP_BEGIN || op == PIG_GROUP_END || op == PIG_MARK || op == PIG_COMMENT) continue;
    EXPECT_EQ(std::memcmp(&after[i].style, &before[i].style, sizeof(ShapeStyle)), 0) << i;
  }
  mem_free(src);
  mem_free(made.picture);
}

TEST(PigCopy, HeaderOnlyKeepsTheSourceBoundsAndOrigin) {
  // The header values are set by hand, with origin unlike bounds. There are no items to derive
  // them from, so the copy can only have taken them from the source's header.
  Bytes b = picture({});
  le_put16(&b[26], 5);
  le_put16(&b[28], 6);
  le_put16(&b[30], 70);
  le_put16(&b[32], 80);
  le_put16(&b[34], 1);
  le_put16(&b[36], 2);
  le_put16(&b[38], 3);
  le_put16(&b[40], 4);
  win::HGLOBAL src = block_of(b);
  PigPicture made = copy_of(src, 0, 0);
  ASSERT_TRUE(made.picture);
  Bytes c = bytes_of(made.picture);
  ASSERT_EQ(c.size(), 42u);
  EXPECT_EQ(Bytes(c.begin() + 26, c.end()), Bytes(b.begin() + 26, b.end()));
  EXPECT_EQ(le_get32(&c[14]), 1u);
  mem_free(src);
  mem_free(made.picture);

  PigCopyContext copy;
  // A null source is refused with 2, and neither run nor end follows a refused begin.
  EXPECT_EQ(pig_copy_begin(&copy, win::HGLOBAL(), 0, 0), 2);
}

// Items that may not be copied give 5, damaged ones 11. In both cases the copy stops at once but
// still yields a picture: the rectangle before the bad item is there, the one after it is not.
TEST(PigCopy, RefusedAndDamagedItemsStopTheCopy) {
  const Bytes rect = item({PIG_RECT, 0, 1, 0, 2, 0, 3, 0, 4, 0});
  struct Case {
    const char* what;
    Bytes bad;
    int result;
  };
  const Case cases[] = {
      {"reserved 44", framed(PIG_RESERVED_44, 7), 5},
      {"reserved 16", item({PIG_RESERVED_16, 0}), 5},
      {"colour table of 300",
       [] {
         Bytes t;
         add16(t, PIG_COLOR_TABLE);
         add32(t, 10);
         // The item claims 300 entries while its length of 10 bytes has room for none; they would
         // need 1200 bytes.
         add32(t, 300);
         return t;
       }(),
       11},
  };
  for (const Case& k : cases) {
    win::HGLOBAL src = block_of(picture({rect, k.bad, rect}));
    int run = -1;
    PigPicture made = copy_of(src, 0, 0, &run);
    EXPECT_EQ(run, k.result) << k.what;
    ASSERT_TRUE(made.picture) << k.what;
    EXPECT_EQ(opcodes(bytes_of(made.picture)), (std::vector<uint16_t>{PIG_HEADER, PIG_RECT})) << k.what;
    mem_free(src);
    mem_free(made.picture);
  }
}

class PigCopyFiles : public store_test::StoreTest {
 protected:
  void SetUp() override {
    win::test::reset_user();
    StoreTest::SetUp();
    ASSERT_EQ(open(1, "one.q5"), 0);
    ASSERT_EQ(open(2, "two.q5"), 0);
  }
  // The files are closed before the store itself is torn down.
  void TearDown() override {
    rm_close_file(1);
    rm_close_file(2);
    StoreTest::TearDown();
  }
};

TEST_F(PigCopyFiles, BitmapRecordsAreStoredAgainInTheDestination) {
  std::vector<std::vector<win::COLORREF>> rows(84, std::vector<win::COLORREF>(16, 0xFFFFFF));
  rows[40][8] = 0x123456;
  win::HGLOBAL bm = display_test::rgb_block(rows);
  win::RECT src{0, 0, 16, 84};
  Recorder r(1);
  // In mode 1 a bitmap over the inline limit also gets a reduced mask inside its item, so the copy
  // has to carry both a record and inline data.
  pig_set_mode(&r.c, 1);
  ASSERT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &src), 0);
  win::HGLOBAL pic = r.close();
  // Kept as the reference for the comparisons below, as is the record's content, which is
  // overwritten later in the test.
  Bytes original = bytes_of(pic);
  const size_t at = 42 + 4;
  ASSERT_EQ(le_get16(&original[at]), PIG_BITMAP_RECORD);
  RecordId source_record = rm_make_id(1, le_get32(&original[at + 10]));
  Bytes source_bytes = get(source_record);

  PigPicture made = copy_of(pic, 1, 2);
  ASSERT_TRUE(made.picture);
  EXPECT_EQ(made.file, 2);
  Bytes copied = bytes_of(made.picture);
  // Checked before the fixed offsets into copied are used, and needed for the comparison of the
  // whole picture.
  ASSERT_EQ(copied.size(), original.size());
  uint32_t number = le_get32(&copied[at + 10]);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(2, number), &info));
  EXPECT_EQ(info.type, PIG_BITMAP_RECORD_TYPE);
  EXPECT_EQ(get(rm_make_id(2, number)), source_bytes);
  EXPECT_EQ(get(source_record), source_bytes) << "the source record is untouched";
  // Apart from the record number the item is the same, inline mask included.
  le_put32(&copied[at + 10], le_get32(&original[at + 10]));
  EXPECT_EQ(copied, original);

  // Without the source's file the record cannot be found.
  int run = -1;
  PigPicture lost = copy_of(pic, 0, 2, &run);
  EXPECT_EQ(run, 15);
  mem_free(lost.picture);
  // A record too short for the header its item promises is damaged.
  Bytes shortened(source_bytes.begin(), source_bytes.begin() + 60);
  ASSERT_EQ(put(source_record, PIG_BITMAP_RECORD_TYPE, shortened), 0);
  PigPicture damaged = copy_of(pic, 1, 2, &run);
  EXPECT_EQ(run, 11);
  mem_free(damaged.picture);

  mem_free(pic);
  mem_free(made.picture);
  mem_free(bm);
}

TEST_F(PigCopyFiles, InlineBitmapsCopyWithTheirColourItems) {
  win::HGLOBAL bm = display_test::indexed_block({0x0000FF, 0x00FF00}, {{0, 1, 1, 0}, {1, 0, 0, 1}});
  win::RECT src{0, 0, 4, 2}, dst{10, 10, 14, 12};
  Recorder r(1);
  ASSERT_EQ(pig_record_bitmap(&r.c, bm, win::HGLOBAL(), &src, &dst), 0);
  win::HGLOBAL pic = r.close();
  PigPicture made = copy_of(pic, 1, 2);
  ASSERT_TRUE(made.picture);
  // No state item is redundant here and no record is involved, so the copy matches the source in
  // full, header and colour table included.
  EXPECT_EQ(bytes_of(made.picture), bytes_of(pic));
  mem_free(pic);
  mem_free(made.picture);
  mem_free(bm);
}

}  // namespace

namespace {

// The fuzz target's seeds and what it found: each plays to its end or to
// 11, and a copy that ran through is a sound picture that plays whole.
TEST(PigCopy, KeptFuzzInputsPlayAndCopySoundly) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(Q5_DISPLAY_TEST_DATA) / ".." / ".." / ".." / "fuzz" / "corpus" / "pig";
  int files = 0, whole = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++files;
    win::HGLOBAL h = block_of(b);
    std::vector<Seen> seen;
    int played = trace(h, &seen);
    EXPECT_TRUE(played == 0 || played == 11) << entry.path();
    // Counts inputs that both play to the end and pass the check; the final expectation relies on
    // it.
    whole += played == 0 && pig_check(h) == 0;
    int run = -1;
    PigPicture made = copy_of(h, 0, 0, &run);
    // A copy that stopped early is not judged further, as damaged input may end it at any item.
    // Its picture is still freed below.
    if (run == 0) {
      ASSERT_TRUE(made.picture) << entry.path();
      EXPECT_EQ(pig_check(made.picture), 0) << entry.path();
      std::vector<Seen> again;
      EXPECT_EQ(trace(made.picture, &again), 0) << entry.path();
    }
    mem_free(made.picture);
    mem_free(h);
  }
  // Without a lower limit, an empty corpus directory would let the test pass with nothing checked.
  EXPECT_GE(files, 9);
  EXPECT_GE(whole, 7) << "the seeds of every item kind are sound pictures";
}

}  // namespace
