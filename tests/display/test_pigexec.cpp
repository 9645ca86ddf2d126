// Picture playback: a recorded drawing played back through a tracing table
// call for call with the state it was drawn in, the walk's framing rules
// (opcode limit, results that stop it, item counts, exact ends), colour
// tables and index maps, and big-endian pictures: their framing turned by
// the walk and every item's fields by the item conversion, both ways.
#include <gtest/gtest.h>

#include "display/color.h"
#include "display/color_w.h"
#include "pig_test_util.h"
#include "win/user_testing.h"

namespace {

using namespace pig_test;

// One step of a scripted drawing: the style to draw in and the shape.
struct Step {
  uint16_t opcode;
  std::vector<int32_t> numbers;  // the item's numbers after its opcode
  uint32_t fill, line;
  int16_t pen;
  uint8_t mode;
  bool fill_on;
};

TEST(PigPlay, RecordedDrawingPlaysBackCallForCall) {
  const std::vector<Step> script = {
      {PIG_RECT, {0, 0, 10, 10}, 0x0000FF, 0, 1, 0, true},
      {PIG_OVAL, {5, 5, 25, 15}, 0x0000FF, 0x00FF00, 1, 4, true},
      {PIG_LINE, {0, 0, 40, 40}, 0x0000FF, 0x00FF00, 4, 4, false},
      {PIG_ROUND_RECT, {1, 2, 30, 20, 6, 4}, 0xABCDEF, 0x00FF00, 4, 1, false},
      {PIG_ARC, {0, 0, 20, 20, 10, 0, 0, 10}, 0xABCDEF, 0, 2, 1, true},
      {PIG_PIE, {-5, -5, 20, 20, 10, 0, 0, 10}, 0xABCDEF, 0, 2, 2, true},
      {PIG_RECT, {100, 100, 200, 150}, 0, 0, 1, 0, true},
  };
  Recorder r;
  for (const Step& s : script) {
    pig_set_fill_color(&r.c, s.fill);
    pig_set_line_color(&r.c, s.line);
    pig_set_pen_size(&r.c, s.pen, s.pen);
    pig_set_mode(&r.c, s.mode);
    if (s.fill_on) {
      pig_set_fill_on(&r.c);
    } else {
      pig_set_fill_off(&r.c);
    }
    const auto& n = s.numbers;
    win::RECT box{n[0], n[1], n[2], n[3]};
    switch (s.opcode) {
      case PIG_RECT:
        pig_record_rect(&r.c, &box);
        break;
      case PIG_OVAL:
        pig_record_oval(&r.c, &box);
        break;
      case PIG_LINE:
        pig_record_line(&r.c, n[0], n[1], n[2], n[3]);
        break;
      case PIG_ROUND_RECT:
        pig_record_round_rect(&r.c, &box, n[4], n[5]);
        break;
      case PIG_ARC:
        pig_record_arc(&r.c, &box, n[4], n[5], n[6], n[7]);
        break;
      case PIG_PIE:
        pig_record_pie(&r.c, &box, n[4], n[5], n[6], n[7]);
        break;
    }
  }
  win::HGLOBAL h = r.close();
  ASSERT_TRUE(h);
  std::vector<Seen> seen;
  ASSERT_EQ(trace(h, &seen), 0);
  ASSERT_EQ(seen.size(), script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    const Step& s = script[i];
    const Seen& got = seen[i];
    EXPECT_EQ(got.opcode, s.opcode) << i;
    ASSERT_EQ(got.item.size(), 2 + 2 * s.numbers.size()) << i;
    for (size_t k = 0; k < s.numbers.size(); ++k)
      EXPECT_EQ(le_get16s(&got.item[2 + 2 * k]), s.numbers[k]) << i;
    // The style is packed: its fields are compared as copies.
    const auto fill = got.style.fill_fg, line = got.style.line_color;
    const auto pen_w = got.style.pen_width, pen_h = got.style.pen_height;
    const auto mode = got.style.mode;
    const auto fill_on = got.style.fill_on;
    EXPECT_EQ(fill, s.fill) << i;
    EXPECT_EQ(line, s.line) << i;
    EXPECT_EQ(pen_w, s.pen) << i;
    EXPECT_EQ(pen_h, s.pen) << i;
    EXPECT_EQ(mode, s.mode) << i;
    EXPECT_EQ(fill_on, s.fill_on ? 1 : 0) << i;
  }
  mem_free(h);
}

struct Counting {
  PigPlayContext play;
  int calls;
};

int32_t count_call(PigContext* c) {
  ++reinterpret_cast<Counting*>(c)->calls;
  return 0;
}

int walk(const Bytes& b, uint16_t opcode, PigCallback cb, int* calls, int limit = PIG_PLAY_LIMIT) {
  Counting t{};
  win::HGLOBAL h = block_of(b);
  pig_draw_begin(&t.play, h, 0);
  if (cb) t.play.table.entry[opcode] = cb;
  int r = pig_play(&t.play.context, &t.play.table, limit);
  pig_draw_end(&t.play);
  mem_free(h);
  if (calls) *calls = t.calls;
  return r;
}

Bytes framed(uint16_t opcode, size_t length) {
  Bytes b;
  add16(b, opcode);
  add32(b, static_cast<int64_t>(length));
  b.resize(length, 0x33);
  return b;
}

Bytes rect_item() {
  Bytes b;
  add16(b, PIG_RECT);
  add_rect(b, 1, 2, 3, 4);
  return b;
}

TEST(PigPlay, WalkRules) {
  int calls = 0;
  EXPECT_EQ(walk(picture({}), PIG_HEADER, count_call, &calls), 0);
  EXPECT_EQ(calls, 1) << "the header is item 0";
  EXPECT_EQ(walk(picture({rect_item(), framed(PIG_RESERVED_8, 9)}), 0, nullptr, &calls), 0)
      << "a table with no entries walks the whole picture";

  // Opcodes above the limit are skipped by their length, entry or not.
  Bytes b = picture({framed(160, 12), framed(200, 7), rect_item()});
  EXPECT_EQ(walk(b, 160, count_call, &calls), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(walk(b, PIG_RECT, count_call, &calls), 0);
  EXPECT_EQ(calls, 1);
  // Under a higher limit 160 is an item without a head of its own.
  EXPECT_EQ(walk(b, 160, count_call, &calls, 255), 0);
  EXPECT_EQ(calls, 1);

  // Opcodes 8 and 40 carry a length field, as every variable item does.
  EXPECT_EQ(walk(picture({framed(PIG_RESERVED_8, 11), framed(PIG_RESERVED_40, 6), rect_item()}), PIG_RECT,
                 count_call, &calls),
            0);
  EXPECT_EQ(calls, 1);

  // A result other than 0 stops the walk at once.
  auto stop = [](PigContext* c) -> int32_t {
    ++reinterpret_cast<Counting*>(c)->calls;
    return 13;
  };
  EXPECT_EQ(walk(picture({rect_item(), rect_item()}), PIG_RECT, stop, &calls), 13);
  EXPECT_EQ(calls, 1);

  // Counts: smaller stops early, larger runs into the data's end.
  Bytes three = picture({rect_item(), rect_item(), rect_item()});
  EXPECT_EQ(walk(picture({rect_item(), rect_item(), rect_item()}, 2), PIG_RECT, count_call, &calls), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(walk(picture({rect_item(), rect_item()}, 4), PIG_RECT, count_call, &calls), 11);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(walk(three, PIG_RECT, count_call, &calls), 0);
  EXPECT_EQ(calls, 3) << "the last item ends exactly at the data size";
  // An item running past the data size stops the walk; those before it ran.
  EXPECT_EQ(walk(picture({rect_item(), rect_item()}, -1, 42 + 15), PIG_RECT, count_call, &calls), 11);
  EXPECT_EQ(calls, 1);
}

TEST(PigPlay, StateCallbacksFollowTheItems) {
  Bytes pen, color, pattern, mode;
  add16(pen, PIG_PEN_SIZE);
  add16(pen, 7);
  add16(pen, 3);
  color = {PIG_LINE_BACK_COLOR, 0, 0x11, 0x22, 0x33, 9, 9, 9};
  pattern = {PIG_FILL_PATTERN, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  mode = {PIG_MODE, 0, 6, 0};
  std::vector<Seen> seen;
  win::HGLOBAL h = block_of(picture({pen,
                                     color,
                                     pattern,
                                     mode,
                                     {PIG_ATTR_B_ON, 0},
                                     {PIG_ARROWS, 0, 2, 0},
                                     {PIG_FILL_OFF, 0},
                                     {PIG_LINE_OFF, 0},
                                     {PIG_ATTR_A, 0, 9, 0},
                                     rect_item(),
                                     {PIG_NO_ARROWS, 0},
                                     rect_item()}));
  ASSERT_EQ(trace(h, &seen), 0);
  ASSERT_EQ(seen.size(), 2u);
  const ShapeStyle& s = seen[0].style;
  EXPECT_EQ(s.pen_width, 7);
  EXPECT_EQ(s.pen_height, 3);
  EXPECT_EQ(uint32_t{s.line_bg}, 0x332211u) << "bytes 5 to 7 are ignored";
  EXPECT_EQ(Bytes(s.fill_pattern, s.fill_pattern + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(s.mode, 6);
  EXPECT_EQ(s.attr_b, 1);
  EXPECT_EQ(s.arrowheads, 2);
  EXPECT_EQ(s.fill_on, 0);
  EXPECT_EQ(s.line_on, 0);
  EXPECT_EQ(s.attr_a, 9);
  EXPECT_EQ(seen[1].style.arrowheads, 0);
  mem_free(h);
}

Bytes table_item(std::vector<DibQuad> q) {
  Bytes b;
  add16(b, PIG_COLOR_TABLE);
  add32(b, 10 + 4 * static_cast<int64_t>(q.size()));
  add32(b, static_cast<int64_t>(q.size()));
  for (const DibQuad& e : q) b.insert(b.end(), {e.blue, e.green, e.red, 0});
  return b;
}

Bytes map_item(uint32_t identity, std::vector<uint8_t> indices) {
  Bytes b;
  add16(b, PIG_COLOR_INDEX_MAP);
  add32(b, static_cast<int64_t>((14 + indices.size() + 1) & ~size_t{1}));
  add32(b, static_cast<int64_t>(indices.size()));
  add32(b, identity);
  b.insert(b.end(), indices.begin(), indices.end());
  if (b.size() % 2) b.push_back(0);
  return b;
}

// Plays a picture through the state table and hands back its colour table.
Bytes played_table(const Bytes& picture_bytes, int16_t* indices) {
  PigPlayContext play;
  win::HGLOBAL h = block_of(picture_bytes);
  pig_draw_begin(&play, h, 0);
  pig_state_table(&play.table);
  EXPECT_EQ(pig_draw_run(&play), 0);
  Bytes t = play.second.color_table ? bytes_of(play.second.color_table) : Bytes{};
  *indices = play.second.palette_indices;
  pig_draw_end(&play);
  mem_free(h);
  return t;
}

class PigPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    ASSERT_TRUE(win::test::set_display(8));
    ASSERT_EQ(color_init(), 1);
    ASSERT_EQ(color_install_palette(nullptr, 1), 1);
  }
  void TearDown() override {
    color_deactivate();
    color_free_palettes();
    win::test::set_display(32);
    win::test::reset_user();
  }
};

TEST_F(PigPalette, ColourTablesAndIndexMaps) {
  const uint32_t hash = color_current_palette_hash();
  ASSERT_NE(hash, 0u);
  const std::vector<DibQuad> q = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  int16_t indices = -1;
  Bytes t = played_table(picture({table_item(q)}), &indices);
  ASSERT_EQ(t.size(), 40u + 4 * 256);
  EXPECT_EQ(le_get32(&t[0]), 40u);
  EXPECT_EQ(le_get16(&t[12]), 1);
  EXPECT_EQ(le_get16(&t[14]), 8);
  EXPECT_EQ(le_get32(&t[32]), 3u);
  EXPECT_EQ((Bytes{t[44], t[45], t[46]}), (Bytes{4, 5, 6}));
  EXPECT_EQ(indices, 0);

  // Made for the installed palette: entries become 16-bit palette indices.
  t = played_table(picture({table_item(q), map_item(hash, {200, 17, 3})}), &indices);
  EXPECT_EQ(indices, 1);
  EXPECT_EQ(le_get16(&t[40]), 200);
  EXPECT_EQ(le_get16(&t[42]), 17);
  EXPECT_EQ(le_get16(&t[44]), 3);
  // A map of more entries than its table replaces only the table's.
  t = played_table(picture({table_item(q), map_item(hash, {1, 2, 3, 4, 5})}), &indices);
  EXPECT_EQ(le_get16(&t[44]), 3);
  EXPECT_EQ((Bytes{t[52], t[53]}), (Bytes{0, 0}));

  // Another palette's map, identity 0, or a map without a table: no change.
  for (const Bytes& pic : {picture({table_item(q), map_item(hash + 1, {9, 9, 9})}),
                           picture({table_item(q), map_item(0, {9, 9, 9})})}) {
    t = played_table(pic, &indices);
    EXPECT_EQ(indices, 0);
    EXPECT_EQ(t[40], 1);
  }
  t = played_table(picture({map_item(hash, {9})}), &indices);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(indices, 0);
  // A later table resets the flag and grows the block when it needs to.
  t = played_table(picture({table_item(q), map_item(hash, {9, 9, 9}), table_item(q)}), &indices);
  EXPECT_EQ(indices, 0);
  EXPECT_EQ(t[40], 1);
}

TEST(PigPlay, IndexMapsIgnoredOffPaletteScreens) {
  win::test::reset_user();
  const std::vector<DibQuad> q = {{1, 2, 3, 0}};
  int16_t indices = -1;
  Bytes t = played_table(picture({table_item(q), map_item(color_current_palette_hash() | 1, {5})}), &indices);
  EXPECT_EQ(indices, 0);
  EXPECT_EQ(t[40], 1);
}

// The big-endian form of a small picture, its geometry in the other
// platform's order: only the opcode and length fields are turned by the walk.
TEST(PigPlay, ForeignFramingConvertsBothWays) {
  const Bytes foreign = {
      0, 0,   'P', 'I', 'G', 0,  'M', 'A', 'C', 0,   '0', '0', '1', 0,  // header
      0, 0,   0,   4,                                                   // item count 4
      0, 0,   0,   72,                                                  // data size
      0, 0,   0,   0,                                                   // reserved
      0, 2,   0,   1,   0,   4,  0,   3,                                // bounds (top, left, ...)
      0, 2,   0,   1,   0,   4,  0,   3,                                // origin
      0, 113, 0,   2,   0,   1,  0,   4,   0,   3,                      // rectangle
      0, 7,   0,   0,   0,   10, 0,   9,   'h', 'i',                    // comment of kind 9
      0, 200, 0,   0,   0,   10, 1,   2,   3,   4,                      // unknown, skipped
  };
  struct Trace {
    PigPlayContext play;
    std::vector<std::pair<uint16_t, int32_t>>* seen;
  };
  std::vector<std::pair<uint16_t, int32_t>> seen;
  auto note = [](PigContext* c) -> int32_t {
    reinterpret_cast<Trace*>(c)->seen->push_back({le_get16(c->item), c->item_length});
    return 0;
  };
  win::HGLOBAL h = block_of(foreign);
  Trace t{};
  pig_draw_begin(&t.play, h, 0);
  t.seen = &seen;
  t.play.context.item_count = 4;  // the header's numbers, as a converter reads them
  t.play.context.data_size = 72;
  for (uint16_t op : {PIG_HEADER, PIG_RECT, PIG_COMMENT}) t.play.table.entry[op] = note;
  EXPECT_EQ(pig_play_ex(&t.play.context, &t.play.table, PIG_PLAY_LIMIT, 1, 1), 0);
  pig_draw_end(&t.play);
  EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, int32_t>>{{0, 42}, {113, 10}, {7, 10}}));
  Bytes native = bytes_of(h);
  EXPECT_EQ(le_get16(&native[52]), PIG_COMMENT);
  EXPECT_EQ(le_get32(&native[54]), 10u);
  EXPECT_EQ(le_get32(&native[64]), 10u) << "skipped items are framed natively too";

  // Back into the other order: the framing is as it came.
  Trace back{};
  pig_draw_begin(&back.play, h, 0);
  back.seen = &seen;
  back.play.context.item_count = 4;
  back.play.context.data_size = 72;
  EXPECT_EQ(pig_play_ex(&back.play.context, &back.play.table, PIG_PLAY_LIMIT, 1, 0), 0);
  pig_draw_end(&back.play);
  EXPECT_EQ(bytes_of(h), foreign);
  mem_free(h);
}

}  // namespace

namespace {

struct Converting {
  PigPlayContext play;
  bool from_foreign;
};

int32_t convert_item(PigContext* c) {
  auto* t = reinterpret_cast<Converting*>(c);
  return pig_convert_item(const_cast<uint8_t*>(c->item), c->item_length, t->from_foreign);
}

// Walks the picture converting every item's fields; the walk's result.
int convert(win::HGLOBAL h, bool from_foreign, int32_t count, int32_t size) {
  Converting t{};
  t.from_foreign = from_foreign;
  pig_draw_begin(&t.play, h, 0);
  t.play.context.item_count = count;
  t.play.context.data_size = size;
  for (PigCallback& e : t.play.table.entry) e = convert_item;
  int r = pig_play_ex(&t.play.context, &t.play.table, PIG_PLAY_LIMIT, 1, from_foreign ? 1 : 0);
  pig_draw_end(&t.play);
  return r;
}

// The same drawing recorded here and as the other platform stores it:
// big-endian, points as (vertical, horizontal), rectangles as top, left,
// bottom, right.
TEST(PigByteOrder, FixturesInBothOrdersConvertIntoEachOther) {
  Recorder r;
  pig_set_pen_size(&r.c, 3, 2);
  win::RECT box{10, 20, 30, 40}, pb{5, 5, 60, 70}, rr{0, 0, 8, 9}, arc{0, 0, 20, 20};
  pig_record_rect(&r.c, &box);
  pig_record_line(&r.c, 1, 2, 50, 60);
  win::POINT pts[2] = {{5, 6}, {60, 7}};
  pig_record_polygon(&r.c, &pb, 2, pts);
  pig_record_comment(&r.c, 2, 0x0102, "ab");
  pig_record_round_rect(&r.c, &rr, 2, 3);
  pig_record_arc(&r.c, &arc, 10, 0, 0, 10);
  win::HGLOBAL native = r.close();
  const Bytes native_bytes = bytes_of(native);
  const Bytes foreign = {
      0, 0,   'P', 'I', 'G', 0,  'W', 'I', 'N', 0,   '0', '0', '1', 0,                // header
      0, 0,   0,   8,   0,   0,  0,   134, 0,   0,   0,   0,                          // count, size, reserved
      0, 0,   0,   0,   0,   70, 0,   60,  0,   0,   0,   0,   0,   70, 0, 60,        // bounds, origin
      0, 35,  0,   3,   0,   2,                                                       // pen size
      0, 113, 0,   20,  0,   10, 0,   40,  0,   30,                                   // rectangle
      0, 117, 0,   2,   0,   1,  0,   60,  0,   50,                                   // line
      0, 141, 0,   0,   0,   24, 0,   5,   0,   5,   0,   70,  0,   60, 0, 2,         // polygon
      0, 6,   0,   5,   0,   7,  0,   60,                                             //   its points
      0, 7,   0,   0,   0,   10, 1,   2,   'a', 'b',                                  // comment
      0, 129, 0,   0,   0,   0,  0,   9,   0,   8,   0,   2,   0,   3,                // round rectangle
      0, 137, 0,   0,   0,   0,  0,   20,  0,   20,  0,   0,   0,   10, 0, 10, 0, 0,  // arc
  };
  ASSERT_EQ(native_bytes.size(), foreign.size());

  win::HGLOBAL h = block_of(foreign);
  EXPECT_EQ(convert(h, true, 8, 134), 0);
  EXPECT_EQ(bytes_of(h), native_bytes);
  EXPECT_EQ(convert(h, false, 8, 134), 0);
  EXPECT_EQ(bytes_of(h), foreign);
  mem_free(h);
  mem_free(native);
}

TEST(PigByteOrder, BitmapItemsRoundTrip) {
  win::test::reset_user();
  Recorder r;
  auto make = [](int bits) {
    uint32_t stride = dib_row_bytes(8, static_cast<uint32_t>(bits));
    win::HGLOBAL b = mem_alloc(40 + 8 + stride * 2, MEM_MOVABLE_ZERO);
    auto* p = static_cast<uint8_t*>(mem_lock(b));
    DibHeader hd{40, 8, 2, 1, static_cast<uint16_t>(bits), 0, 0, 0, 0, 2, 0};
    std::memcpy(p, &hd, 40);
    std::memset(p + 48, 0x3C, stride * 2);
    mem_unlock(b);
    return b;
  };
  win::HGLOBAL bm = make(1), mask = make(1);
  win::RECT src{0, 0, 8, 2};
  ASSERT_EQ(pig_record_bitmap(&r.c, bm, mask, &src, &src), 0);
  Bytes record_item(74 + 56, 0);
  le_put16(&record_item[0], PIG_BITMAP_RECORD);
  le_put32(&record_item[2], 74 + 56);
  le_put32(&record_item[42], 0xFFFFFFFFu);
  le_put32(&record_item[50], 20);
  std::memcpy(&record_item[74], mem_lock(mask), 56);
  mem_unlock(mask);
  win::HGLOBAL h = r.close();
  Bytes b = bytes_of(h);
  b.insert(b.end(), record_item.begin(), record_item.end());
  le_put32(&b[14], le_get32(&b[14]) + 1);
  le_put32(&b[18], static_cast<uint32_t>(b.size()));
  win::HGLOBAL whole = block_of(b);
  const int32_t count = le_get32s(&b[14]), size = static_cast<int32_t>(b.size());
  EXPECT_EQ(convert(whole, false, count, size), 0);
  Bytes there = bytes_of(whole);
  const size_t bitmap = 42 + 18;
  EXPECT_EQ(there[bitmap + 58 + 56 + 7], 8) << "the bitmap header's width, big-endian";
  EXPECT_EQ(there[bitmap + 58 + 7], 8) << "the mask's header too";
  EXPECT_EQ(there[bitmap + 30 + 3], 24) << "the mask offset";
  EXPECT_EQ(there[b.size() - 56 + 7], 8) << "the inline bitmap's header";
  EXPECT_EQ(there[b.size() - 56 + 40], b[b.size() - 56 + 40]) << "colours and bits stay";
  EXPECT_EQ(convert(whole, true, count, size), 0);
  EXPECT_EQ(bytes_of(whole), b);
  mem_free(whole);
  mem_free(h);
  mem_free(bm);
  mem_free(mask);
}

TEST(PigByteOrder, ConversionFollowsNoOffsetOutOfTheItem) {
  Bytes poly;
  add16(poly, PIG_POLYGON);
  add32(poly, 20);
  add_rect(poly, 0, 0, 5, 5);
  add16(poly, 50);  // 50 points in a 20-byte item
  add16(poly, 1);
  add16(poly, 2);
  Bytes copy = poly;
  EXPECT_EQ(pig_convert_item(copy.data(), 20, false), 11);
  EXPECT_EQ(copy, poly) << "left as it was";
  Bytes bm(58, 0);
  le_put16(&bm[0], PIG_BITMAP);
  le_put32(&bm[34], 1000);  // a header far past the item
  EXPECT_EQ(pig_convert_item(bm.data(), 58, false), 11);
  // A mask whose header overlaps the bitmap's header (found by fuzzing: the
  // round trip did not give the bytes back).
  Bytes overlap(58 + 42 + 40, 0);
  le_put16(&overlap[0], PIG_BITMAP);
  le_put32(&overlap[30], 24);
  le_put32(&overlap[34], 22);  // the bitmap header at 60, the mask's at 58
  Bytes before = overlap;
  EXPECT_EQ(pig_convert_item(overlap.data(), static_cast<int32_t>(overlap.size()), false), 11);
  EXPECT_EQ(overlap, before);
}

}  // namespace
