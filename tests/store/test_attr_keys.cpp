// Icon attributes by key across their classes, the derived codes and the
// response-area accessors.
#include <gtest/gtest.h>

#include "test_icon_util.h"

namespace {

using icon_test::IconStoreTest;

// One icon for each kind of attribute area. The plain map m stays unlinked, as the counterpart to
// r, a map used as a response, and path, a map used as a decision path: several keys work on only
// one of these.
struct AttrTest : IconStoreTest {
  IconId d = 0, i = 0, r = 0, dec = 0, path = 0, m = 0, mv = 0, freed = 0;
  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "attr.q5"), 0);
    d = nd_create_icon(1, ND_DISPLAY, "", 0);
    i = nd_create_icon(1, ND_INTERACTION, "", 0);
    r = nd_create_icon(1, ND_MAP, "", 0);
    dec = nd_create_icon(1, ND_DECISION, "", 0);
    path = nd_create_icon(1, ND_MAP, "", 0);
    m = nd_create_icon(1, ND_MAP, "", 0);
    mv = nd_create_icon(1, ND_MOVIE, "", 0);
    freed = nd_create_icon(1, ND_CALC, "", 0);
    // Freed after the last icon is created, so no later creation in the set-up can take the slot
    // over and the id keeps naming a free one.
    nd_free_icon(freed);
    nd_link_icon(r, i, ND_LIST_MAIN);
    ASSERT_TRUE(nd_set_subtype(r, 7));  // a button response
    nd_link_icon(path, dec, ND_LIST_MAIN);
    ASSERT_TRUE(nd_set_subtype(path, 1));
  }
};

TEST_F(AttrTest, KeysReadBackWhatTheirFieldKeeps) {
  struct Case {
    const char* what;
    // A pointer to member, resolved against the fixture inside the loop; null selects icon 1 of
    // the file, whose root area is longer than a display's type area.
    IconId AttrTest::*icon;
    IconAttrKey key;
    int32_t value;
    int16_t expect;
  };
  // Keys of classes 1 and 2 hold, from the top byte down, the class, a byte offset, a shift and a
  // mask; classes 3 and 4 end in a byte count instead. So 0x20604f0 is type byte 6, shift 4, mask
  // 0xf0: 15 becomes 0xf0 and reads back as 15, while 16 becomes 0x100, is masked to 0 and reads
  // 0. Small numbers such as 8 are derived codes.
  const Case cases[] = {
      {"subtype bit 7 keeps only its bit", &AttrTest::r, 0x1010780, 3, 1},
      {"subtype bits 2-3", &AttrTest::r, 0x100020c, 2, 2},
      {"subtype key on an icon without subtype", &AttrTest::d, 0x1000102, 1, 0},
      {"type bit 0", &AttrTest::d, 0x2000001, 1, 1},
      {"type nibble at its top", &AttrTest::d, 0x20604f0, 15, 15},
      {"type nibble drops bits outside the mask", &AttrTest::d, 0x20604f0, 16, 0},
      {"type key past the type area", &AttrTest::d, 0x2070001, 1, 0},
      {"type key on a free slot", &AttrTest::freed, 0x2000001, 1, 0},
      {"two type bytes, little-endian", &AttrTest::i, 0x4040002, 0x1234, 0x1234},
      {"two type bytes read signed", &AttrTest::i, 0x4040002, -2, -2},
      {"one type byte", &AttrTest::i, 0x4080001, 300, 44},
      {"eight bytes are not a value", &AttrTest::r, 0x3010008, 5, 0},
      {"subtype bytes", &AttrTest::r, 0x30c0002, 777, 777},
      {"a class above 4", &AttrTest::d, 0x5000000, 1, 0},
      {"an undefined derived code", &AttrTest::d, 20, 1, 0},
      {"attached calculation", &AttrTest::m, 1, 1, 1},
      {"colour keeps four bits", &AttrTest::d, 8, 17, 1},
      {"references", &AttrTest::d, 2, 1, 1},
      {"referred to", &AttrTest::d, 3, 1, 1},
      {"pause branching on a decision path", &AttrTest::path, 4, 1, 1},
      {"pause branching on a map", &AttrTest::m, 4, 1, 0},
      {"positioning of a display", &AttrTest::d, 5, 3, 3},
      {"positioning of a map", &AttrTest::m, 5, 3, 0},
      {"erase mode of a response", &AttrTest::r, 7, 2, 2},
      {"prevent erase of a movie", &AttrTest::mv, 9, 1, 1},
      {"prevent erase of a map is header bit 21", &AttrTest::m, 9, 1, 1},
      {"direct to screen of an interaction", &AttrTest::i, 10, 1, 1},
      {"name-table flag without a name table", &AttrTest::d, 6, 1, 0},
      {"last byte of the root area of icon 1", nullptr, 0x2130102, 1, 1},
      {"past the root area", nullptr, 0x2140001, 1, 0},
  };
  // The written values stay in the icons, so the order of the cases matters: the checks after the
  // loop read what the last write to a field left there.
  for (const Case& c : cases) {
    IconId id = c.icon ? this->*c.icon : nd_make_id(1, 1);
    nd_set_attr(id, c.key, c.value);
    EXPECT_EQ(nd_get_attr(id, c.key), c.expect) << c.what;
  }
  // Redirected codes are the keys they stand for.
  EXPECT_EQ(nd_get_attr(d, 0x20604f0), 3);
  // Code 4 wrote this bit: byte 0 of the subtype area, shift 5, mask 0x20. The lines below do the
  // same for codes 7, 9 and 10.
  EXPECT_EQ(nd_get_attr(path, 0x1000520), 1);
  EXPECT_EQ(nd_get_attr(r, 0x10006c0), 2);
  EXPECT_EQ(nd_get_attr(mv, 0x2030410), 1);
  EXPECT_EQ((nd_header_word(m) >> 21) & 1, 1u);
  EXPECT_EQ(nd_get_attr(i, 0x2080102), 1);
  // Still the 7 from the set-up, although the cases above wrote into the subtype area of this
  // icon.
  EXPECT_EQ(nd_get_attr(r, 0), 7);  // code 0 is the subtype
  nd_set_attr(r, 0, 3);
  EXPECT_EQ(nd_icon_subtype(r), 3);
  // Nothing spills into the neighbour's header.
  EXPECT_EQ(nd_icon_type(i), ND_INTERACTION);
  EXPECT_EQ(nd_get_attr(nd_make_id(1, 0), 5), 0);
}

TEST_F(AttrTest, DerivedReferencesReadOneWithoutAStampTable) {
  IconFileEntry* e = nd_file_entry(1);
  win::HGLOBAL stamps = e->stamps;
  // The table is only detached, and its handle must go back into the entry before the test ends so
  // that the file owns the block again.
  e->stamps = win::HGLOBAL();
  EXPECT_EQ(nd_get_attr(d, 2), 1);
  nd_set_attr(d, 8, 5);  // nowhere to keep it
  e->stamps = stamps;
  // With the table back the colour is still 0: the write made without it was dropped, not kept for
  // later.
  EXPECT_EQ(nd_get_attr(d, 8), 0);
}

TEST_F(AttrTest, ByteRunsNeedTheirArea) {
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(nd_get_attr_bytes(d, 0x3010008, buf));  // no subtype area
  EXPECT_FALSE(nd_get_attr_bytes(d, 0x2000001, buf));  // not a byte key
  EXPECT_FALSE(nd_get_attr_bytes(freed, 0x4000002, buf));
  // The refused reads left the caller's buffer alone.
  EXPECT_EQ(buf[0], 1);
  // A display's type area is 7 bytes long, so 7 bytes from offset 0 just fit.
  EXPECT_TRUE(nd_set_attr_bytes(d, 0x4000007, buf));
  uint8_t back[7] = {};
  EXPECT_TRUE(nd_get_attr_bytes(d, 0x4000007, back));
  EXPECT_EQ(back[6], 7);
  EXPECT_FALSE(nd_set_attr_bytes(d, 0x4000008, buf));  // one byte past the area
}

TEST_F(AttrTest, ResponseAreasAreClampedAndOrdered) {
  // Left and right are pulled into -1000 to 2000. The bottom, 1, lies above the top, 5, and is
  // raised to 5, which leaves an area of no height.
  NdRect wild{-3000, 5, 2500, 1};
  nd_set_response_rect(r, &wild);
  EXPECT_TRUE(nd_file_is_changed(1));
  NdRect got{};
  EXPECT_NE(nd_get_response_rect(r, &got), 0);
  EXPECT_EQ(got.left, -1000);
  EXPECT_EQ(got.top, 5);
  EXPECT_EQ(got.right, 2000);
  EXPECT_EQ(got.bottom, 5);
  // Null takes the area away, after which reading reports 0.
  nd_set_response_rect(r, nullptr);
  EXPECT_EQ(nd_get_response_rect(r, &got), 0);
  NdRect untouched{1, 2, 3, 4};
  EXPECT_EQ(nd_get_response_rect(path, &untouched), 0);  // a path has no area
  EXPECT_EQ(untouched.left, 1);

  EXPECT_EQ(nd_response_area_computed(r), 0);
  nd_set_response_area_computed(r, 1);
  EXPECT_EQ(nd_response_area_computed(r), 1);
  EXPECT_EQ(nd_get_attr(r, 0x10b0520), 1);
  nd_set_response_area_computed(path, 1);
  EXPECT_EQ(nd_response_area_computed(path), 0);
}

TEST_F(AttrTest, GraphicsRecordsBelongToDisplaysInteractionsAndSprites) {
  EXPECT_EQ(nd_graphics_record(d), 0u);
  RecordId g = nd_new_graphics_record(d);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(nd_new_graphics_record(d), g);  // the existing one
  // The record number is kept in type bytes 4 and 5. Attributes read as signed 16-bit values, so
  // the cast is needed to compare numbers above 32767.
  EXPECT_EQ(static_cast<uint16_t>(nd_get_attr(d, 0x4040002)), rm_id_number(g));
  EXPECT_EQ(nd_new_graphics_record(m), 0u);
  nd_free_graphics_record(d);
  EXPECT_EQ(nd_graphics_record(d), 0u);
  EXPECT_FALSE(rm_record_info(g, nullptr));
}

}  // namespace
