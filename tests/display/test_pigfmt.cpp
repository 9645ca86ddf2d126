// The picture format: the header check, the item size table, the header
// accessors, and damaged items from files stopping the walk with 11 before
// any callback sees them.
#include <gtest/gtest.h>

#include "display/pigfmt.h"
#include "pig_test_util.h"

namespace {

using namespace pig_test;

TEST(PigCheck, HeaderRules) {
  Bytes good = picture({});
  EXPECT_EQ(pig_check_bytes(good.data(), good.size()), 0);
  Bytes mac = good;
  std::memcpy(&mac[6], "MAC", 4);
  EXPECT_EQ(pig_check_bytes(mac.data(), mac.size()), 0);
  Bytes version = good;
  std::memcpy(&version[10], "XYZ", 4);  // never tested
  EXPECT_EQ(pig_check_bytes(version.data(), version.size()), 0);

  // The offsets used below follow the header's layout: opcode at 0, signature at 2, tag at 6,
  // version at 10, item count at 14, data size at 18.
  struct Case {
    const char* what;
    size_t at;
    Bytes value;
  };
  // The good picture is the bare 42-byte header, so a data size of 41 is one too small to cover
  // the header and 43 is one more than the block holds.
  const Case damaged[] = {
      {"opcode", 0, {1, 0}},
      {"signature", 2, {'P', 'I', 'X', 0}},
      {"tag", 6, {'W', 'I', 'M', 0}},
      {"item count 0", 14, {0, 0, 0, 0}},
      {"negative count", 14, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"data size 41", 18, {41, 0, 0, 0}},
      {"data size past the block", 18, {43, 0, 0, 0}},
  };
  for (const Case& c : damaged) {
    // Every case starts from a fresh copy of the good header, so damage does not pile up and each
    // 11 has a single cause.
    Bytes b = good;
    std::copy(c.value.begin(), c.value.end(), b.begin() + static_cast<long>(c.at));
    EXPECT_EQ(pig_check_bytes(b.data(), b.size()), 11) << c.what;
  }
  EXPECT_EQ(pig_check_bytes(good.data(), 41), 11) << "short block";

  EXPECT_EQ(pig_check(win::HGLOBAL()), 11);
  win::HGLOBAL h = block_of(good);
  EXPECT_EQ(pig_check(h), 0);
  mem_free(h);
}

TEST(PigFormat, ItemSizeTable) {
  // A positive entry is the whole size of a fixed item with its opcode: a rectangle is 2 + 4 * 2 =
  // 10. A negative entry is the smallest head of an item that carries its own length: a polygon
  // has opcode 2, length 4, bounds 8 and point count 2, hence -16. Zero means the table gives no
  // head.
  const int8_t* t = pig_item_sizes();
  struct Case {
    uint16_t opcode;
    int8_t size;
  };
  const Case cases[] = {{PIG_HEADER, 42},
                        {PIG_FILL_ON, 2},
                        {PIG_RESERVED_3, 6},
                        {PIG_RESERVED_5, -6},
                        {PIG_FILL_COLOR, 8},
                        {PIG_COMMENT, -8},
                        {PIG_RESERVED_8, 0},
                        {9, 0},
                        {PIG_FILL_PATTERN, 10},
                        {PIG_RESERVED_12, -7},
                        {PIG_PEN_SIZE, 6},
                        {PIG_RESERVED_40, 0},
                        {PIG_ARROWS, 4},
                        {PIG_MODE, 4},
                        {PIG_COLOR_INDEX_MAP, -14},
                        {PIG_COLOR_TABLE, -10},
                        {PIG_BITMAP_RECORD, -74},
                        {PIG_BITMAP, -58},
                        {PIG_RECT, 10},
                        {PIG_RESERVED_121, 10},
                        {PIG_ROUND_RECT, 14},
                        {PIG_PIE, 18},
                        {PIG_ARC, 18},
                        {PIG_POLYGON, -16},
                        {PIG_RESERVED_145, 0},
                        {PIG_TEXT, -14},
                        {PIG_MEDIA, -46},
                        {200, 0}};
  for (const Case& c : cases) EXPECT_EQ(t[c.opcode], c.size) << c.opcode;
}

TEST(PigFormat, HeaderAccessors) {
  Bytes b = picture({});
  // The bounds are four signed 16-bit numbers from byte 26 on, in the order left, top, right,
  // bottom. The -7 catches an unsigned read, which would give 65529.
  le_put16(&b[26], 5);
  le_put16(&b[28], static_cast<uint16_t>(-7));
  le_put16(&b[30], 40);
  le_put16(&b[32], 30);
  win::HGLOBAL h = block_of(b);
  win::RECT r{};
  ASSERT_TRUE(pig_get_bounds(h, 0, &r));
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, -7);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 30);
  // 70000 and -70000 do not fit the header's 16-bit fields. The setter still reports 1 and keeps
  // the low 16 bits, which read back as 4464 and -4464.
  win::RECT origin{1, 2, 70000, -70000};
  EXPECT_EQ(pig_set_recorded_bounds(h, 0, &origin), 1);
  ASSERT_TRUE(pig_get_recorded_bounds(h, 0, &r));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, static_cast<int16_t>(70000));
  EXPECT_EQ(r.bottom, static_cast<int16_t>(-70000));
  mem_free(h);

  // Twenty bytes cannot hold the 42-byte header, so getter and setter both refuse. The 9s put into
  // r beforehand show that a failing getter leaves the caller's rectangle alone.
  win::HGLOBAL short_block = block_of(Bytes(20, 0));
  r = win::RECT{9, 9, 9, 9};
  EXPECT_FALSE(pig_get_bounds(short_block, 0, &r));
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(pig_set_recorded_bounds(short_block, 0, &origin), 0);
  EXPECT_FALSE(pig_get_bounds(win::HGLOBAL(), 0, &r));
  mem_free(short_block);
  // A block that is not a picture is neither read nor written.
  Bytes other = picture({});
  other[2] = 'X';
  win::HGLOBAL not_picture = block_of(other);
  EXPECT_FALSE(pig_get_recorded_bounds(not_picture, 0, &r));
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(pig_set_recorded_bounds(not_picture, 0, &origin), 0);
  EXPECT_EQ(bytes_of(not_picture), other);
  mem_free(not_picture);
}

// A sound 8 by 2 1-bit bitmap item without a mask.
Bytes bitmap_item() {
  Bytes b;
  add16(b, PIG_BITMAP);
  add32(b, 58 + 40 + 8);
  add32(b, 0);              // mask size
  add_rect(b, 0, 0, 8, 2);  // source
  add_rect(b, 0, 0, 8, 2);  // destination
  add16(b, 1);
  add16(b, 1);
  add32(b, 0);   // mask offset
  // Each offset counts from the end of its own field. This one sits at bytes 34 to 37, so 20 leads
  // to 38 + 20 = 58, right behind the item's fixed head. With a mask in between, the mask's size
  // is added to the 20.
  add32(b, 20);  // header offset
  b.resize(58, 0);
  for (int64_t v : {40, 8, 2}) add32(b, v);
  add16(b, 1);
  add16(b, 1);
  for (int64_t v : {0, 8, 0, 0, 2, 2}) add32(b, v);
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(0xA0 + i));
  return b;
}

// n is the count the item claims, entries is how many are really there, and the length field
// follows entries. With (3, 2) the item is 18 bytes long while three colours would need 22.
Bytes color_table_item(int32_t n, int entries) {
  Bytes b;
  add16(b, PIG_COLOR_TABLE);
  add32(b, 10 + 4 * entries);
  add32(b, n);
  b.resize(b.size() + 4 * static_cast<size_t>(entries), 0x11);
  return b;
}

Bytes rect_item() {
  Bytes b;
  add16(b, PIG_RECT);
  add_rect(b, 1, 2, 3, 4);
  return b;
}

TEST(PigFormat, SoundFixturesPlayWhole) {
  Bytes poly;
  add16(poly, PIG_POLYGON);
  add32(poly, 16 + 4 * 2);
  add_rect(poly, 0, 0, 5, 5);
  add16(poly, 2);
  for (int v : {0, 0, 5, 5}) add16(poly, v);
  std::vector<Seen> seen;
  win::HGLOBAL h = block_of(picture({color_table_item(2, 2), bitmap_item(), poly, rect_item()}));
  EXPECT_EQ(trace(h, &seen), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].opcode, PIG_BITMAP);
  EXPECT_EQ(seen[2].opcode, PIG_RECT);
  mem_free(h);
}

// Each damaged item stops the walk with 11: the rectangle before it is seen,
// the damaged item and the rectangle after it are not.
TEST(PigFormat, DamagedItemsStopTheWalk) {
  auto patch32 = [](Bytes b, size_t at, int64_t v) {
    le_put32(&b[at], static_cast<uint32_t>(v));
    return b;
  };
  auto patch16 = [](Bytes b, size_t at, int v) {
    le_put16(&b[at], static_cast<uint16_t>(v));
    return b;
  };
  Bytes map;
  add16(map, PIG_COLOR_INDEX_MAP);
  // 257 one-byte indices are padded to an even 258, so the length is right for the count and only
  // the limit of 256 entries is broken.
  add32(map, 14 + 258);
  add32(map, 257);
  add32(map, 1);
  map.resize(14 + 258, 0);
  Bytes poly;
  add16(poly, PIG_POLYGON);
  add32(poly, 20);
  add_rect(poly, 0, 0, 5, 5);
  add16(poly, 2);  // two points need 24 bytes
  add16(poly, 0);
  add16(poly, 0);
  Bytes record;
  add16(record, PIG_BITMAP_RECORD);
  add32(record, 74);
  record.resize(74, 0);
  // All ones in the mask offset stands for no mask. The bitmap offset at 50 leads to 54 + 20 = 74,
  // which is exactly where the item ends.
  le_put32(&record[42], 0xFFFFFFFFu);
  le_put32(&record[50], 20);  // an inline bitmap that is not there
  Bytes zero_length;
  // Opcode 200 is skipped by its length field alone, so a length of 0, if accepted, would keep the
  // walk on the same item for ever.
  add16(zero_length, 200);
  add32(zero_length, 0);
  Bytes short_text;
  add16(short_text, PIG_TEXT);
  add32(short_text, 14 + 75);
  add_rect(short_text, 0, 0, 5, 5);
  short_text.resize(14 + 75, 0);
  Bytes short_head;
  add16(short_head, PIG_COMMENT);
  add32(short_head, 6);

  struct Case {
    const char* what;
    Bytes item;
  };
  const Bytes bm = bitmap_item();
  // The bitmap header starts at byte 58 of the item: width at + 4, height at + 8, bit count at +
  // 14, colour count at + 32. The oversized mask sets both 4000 and 4000 + 20, so the header
  // offset rule still holds and the mask's size is what fails. A colour count of 3 is too many for
  // 1 bit, which tells only 2 apart.
  const Case cases[] = {
      {"colour table of 257", color_table_item(257, 257)},
      {"negative colour count", color_table_item(-1, 0)},
      {"colour table longer than its item", color_table_item(3, 2)},
      {"index map of 257", map},
      {"polygon points past the item", poly},
      {"negative polygon count", patch16(poly, 14, -1)},
      {"mask past the item", patch32(patch32(bm, 6, 4000), 34, 4020)},
      {"header offset not mask size + 20", patch32(bm, 34, 24)},
      {"bits past the item", patch32(bm, 58 + 8, 3)},
      {"bitmap colour count 300", patch32(bm, 58 + 32, 300)},
      {"colour count above 2^bits", patch32(bm, 58 + 32, 3)},
      {"bit count 3", patch16(bm, 58 + 14, 3)},
      {"zero width", patch32(bm, 58 + 4, 0)},
      {"header size 12", patch32(bm, 58, 12)},
      {"mask offset without a mask", patch32(bm, 30, 24)},
      {"inline bitmap missing", record},
      {"bitmap record mask offset 5", patch32(record, 42, 5)},
      {"text record shorter than its header", short_text},
      {"length 0", zero_length},
      {"length shorter than the head", short_head},
  };
  for (const Case& c : cases) {
    std::vector<Seen> seen;
    win::HGLOBAL h = block_of(picture({rect_item(), c.item, rect_item()}));
    EXPECT_EQ(trace(h, &seen), 11) << c.what;
    EXPECT_EQ(seen.size(), 1u) << c.what;
    mem_free(h);
  }
}

TEST(PigFormat, DataSizePastTheBlockIsDamaged) {
  Bytes b = picture({rect_item(), rect_item()});
  le_put32(&b[18], static_cast<uint32_t>(b.size() + 100));
  std::vector<Seen> seen;
  win::HGLOBAL h = block_of(b);
  EXPECT_EQ(pig_check(h), 11);
  Bytes cut = b;
  // The picture is 62 bytes and the cut one 58, so the second rectangle, at 52, keeps 6 of its 10
  // bytes. The header still claims 162, so the walk must go by the block's real size.
  cut.resize(b.size() - 4);  // the second rectangle is cut short
  win::HGLOBAL hc = block_of(cut);
  EXPECT_EQ(trace(hc, &seen), 11);
  EXPECT_EQ(seen.size(), 1u);
  mem_free(h);
  mem_free(hc);

  win::HGLOBAL tiny = block_of(Bytes(10, 0));
  EXPECT_EQ(trace(tiny, &seen), 11);
  mem_free(tiny);
}

}  // namespace
