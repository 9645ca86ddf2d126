// Response and path attributes: attaching icons to interactions and
// decisions, changing a response's type, copying a response with its blocks
// and back-pointers, and removing a response's data.
#include "frame/le.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/ndgroup.h"
#include "test_icon_util.h"

namespace {

using namespace icon_test;

// Builds the small icon trees for these tests in file 1, which each test must create first,
// because root() merely computes an id. attach() passes 0 as the icon number, leaving the choice
// to the store, and links the new icon on the parent's main list.
struct ResponsesTest : IconStoreTest {
  IconId root() const { return nd_make_id(1, 1); }
  IconId attach(IconId parent, int16_t type = ND_MAP) {
    IconId icon = nd_create_icon(1, type, "r", 0);
    nd_link_icon(icon, parent, ND_LIST_MAIN);
    return icon;
  }
};

// The same kind of map icon is attached in different places, and its parent decides what
// ans_reset_response_attrs gives it.
TEST_F(ResponsesTest, NewResponsesAndPathsGetTheirPlacesAttributes) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId inter = attach(root(), ND_INTERACTION);
  EXPECT_EQ(ans_all_perpetual(inter), 0) << "no responses";
  const IconId r = attach(inter);
  EXPECT_EQ(ans_reset_response_attrs(r, 0), 0) << "default attributes were set";
  EXPECT_EQ(nd_icon_subtype(r), ANS_BUTTON_RESPONSE);
  EXPECT_EQ(nd_get_attr(r, ANS_ERASE_MODE), 1);
  EXPECT_EQ(nd_get_attr(r, ANS_BUTTON), 6);
  EXPECT_EQ(nd_get_attr(r, ANS_PERPETUAL), 0);
  EXPECT_EQ(ans_reset_response_attrs(r, 0), 1) << "it has its subtype already";

  // In a framework's entry pane: perpetual, branching Return.
  const IconId frame = attach(root(), ND_FRAMEWORK);
  // attach() links on the main list alone, so the entry interaction is created and linked by hand
  // to land on ND_LIST_ENTRY.
  const IconId entry = nd_create_icon(1, ND_INTERACTION, "e", 0);
  nd_link_icon(entry, frame, ND_LIST_ENTRY);
  const IconId er = attach(entry);
  ans_reset_response_attrs(er, 0);
  EXPECT_EQ(nd_get_attr(er, ANS_PERPETUAL), 1);
  EXPECT_EQ(nd_get_attr(er, ANS_BRANCHING), 3);
  // One response that is perpetual gives 1, while the interaction with no responses above gave 0,
  // so an empty list does not count as all perpetual.
  EXPECT_EQ(ans_all_perpetual(entry), 1);
  // Directly in a framework: nothing.
  const IconId page = attach(frame);
  // The return value is 0 here as well as when defaults were set, so only the subtype check shows
  // that nothing was given.
  EXPECT_EQ(ans_reset_response_attrs(page, 0), 0);
  EXPECT_EQ(nd_icon_subtype(page), 0);

  // A path copies its model's pause.
  const IconId decision = attach(root(), ND_DECISION);
  const IconId p1 = attach(decision);
  EXPECT_EQ(ans_reset_response_attrs(p1, 0), 1);
  EXPECT_EQ(nd_icon_subtype(p1), ANS_PATH);
  // The pause must be set on p1 before p2 is reset, since the reset is what copies it from the
  // model.
  nd_set_attr(p1, ANS_PATH_PAUSE, 1);
  const IconId p2 = attach(decision);
  ans_reset_response_attrs(p2, p1);
  EXPECT_EQ(nd_get_attr(p2, ANS_PATH_PAUSE), 1);
}

// One response passes through a chain of types, so each step starts from what the step before left
// behind.
TEST_F(ResponsesTest, ChangingTheTypeResetsWhatTheNewTypeCannotKeep) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId inter = attach(root(), ND_INTERACTION);
  const IconId r = attach(inter);
  ans_set_type(r, ANS_HOT_SPOT);
  nd_set_attr(r, ANS_PERPETUAL, 1);
  nd_set_attr(r, ANS_BRANCHING, 3);
  nd_set_attr(r, ANS_JUDGE, 2);
  nd_set_attr(r, ANS_ERASE_MODE, 2);
  const NdRect area{10, 20, 110, 70};
  nd_set_response_rect(r, &area);
  nd_set_attr(r, ans_bits(11, 7, 7), 1);
  ASSERT_EQ(nd_put_block(r, 1040, "xy", 2), 0);
  ASSERT_EQ(nd_put_block(r, 10, "zz", 2), 0);

  // To a button: the common attributes and the area survive.
  ans_set_type(r, ANS_BUTTON_RESPONSE);
  NdRect got{};
  ASSERT_TRUE(nd_get_response_rect(r, &got));
  EXPECT_EQ(got.right, 110);
  EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), 3);
  // This is a different bit from the one set while the response was a hot spot: 7 was set there, 6
  // is read here.
  EXPECT_EQ(nd_get_attr(r, ans_bits(11, 6, 6)), 1);
  EXPECT_EQ(nd_get_len(r, 1040), 0) << "the type-change blocks go";
  EXPECT_GT(nd_get_len(r, 10), 0);

  // To a keypress: perpetual and Return are cleared, tag 10 goes.
  ans_set_type(r, ANS_KEYPRESS);
  EXPECT_EQ(nd_get_attr(r, ANS_PERPETUAL), 0);
  EXPECT_EQ(nd_get_attr(r, ANS_BRANCHING), 0);
  EXPECT_EQ(nd_get_len(r, 10), 0);

  // To text entry: four options on, erase and judge kept.
  ans_set_type(r, ANS_TEXT_ENTRY);
  for (int bit : {7, 6, 4, 3}) EXPECT_EQ(nd_get_attr(r, ans_bits(1, bit, bit)), 1) << bit;
  EXPECT_EQ(nd_get_attr(r, ans_bits(1, 5, 5)), 0);
  // Judge and erase mode were set to 2 under the first hot spot and have now come through three
  // type changes.
  EXPECT_EQ(nd_get_attr(r, ANS_JUDGE), 2);
  EXPECT_EQ(nd_get_attr(r, ANS_ERASE_MODE), 2);

  // A perpetual conditional matches automatically (2).
  ans_set_type(r, ANS_HOT_SPOT);
  // The change to a keypress cleared perpetual, so it has to be set again before the change to a
  // conditional.
  nd_set_attr(r, ANS_PERPETUAL, 1);
  ans_set_type(r, ANS_CONDITIONAL);
  EXPECT_EQ(nd_get_attr(r, ans_bits(1, 6, 7)), 2);
}

TEST_F(ResponsesTest, CopyingAndRemovingAResponsesData) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId inter = attach(root(), ND_INTERACTION);
  const IconId shown = attach(root(), ND_DISPLAY);
  const IconId a = attach(inter);
  const IconId b = attach(inter);
  // The two types differ, so the copy has to change the target's type as well as its values.
  ans_set_type(a, ANS_TARGET_AREA);
  ans_set_type(b, ANS_HOT_SPOT);
  nd_set_attr(a, ans_bits(9, 6, 7), 3);
  const NdRect area{1, 2, 3, 4};
  nd_set_response_rect(a, &area);
  uint8_t list[4] = {};
  // The first two bytes hold the number of the shown icon, low byte first, and the other two stay
  // zero. This reference is what the copy must register.
  le_put16(list, nd_id_number(shown));
  ASSERT_EQ(nd_put_block(a, 39, list, 4), 0);
  ASSERT_EQ(nd_put_block(a, 10, "t", 1), 0);
  ASSERT_EQ(nd_put_block(b, 1040, "old", 3), 0);
  nd_set_attr(a, 2, 1);

  ASSERT_EQ(ans_copy_response(a, b), 1);
  EXPECT_EQ(nd_icon_subtype(b), ANS_TARGET_AREA);
  EXPECT_EQ(nd_get_attr(b, ans_bits(9, 6, 7)), 3);
  NdRect got{};
  ASSERT_TRUE(nd_get_response_rect(b, &got));
  EXPECT_EQ(got.bottom, 4);
  EXPECT_EQ(nd_get_len(b, 39), 4);
  EXPECT_EQ(nd_get_len(b, 1040), 0) << "a block the source lacks is removed";
  RefRecord k;
  ref_key_init(&k, REF_ICON, shown);
  // Both responses now hold the tag 39 block, yet the count is 1: the source's block was stored
  // directly with nd_put_block, and the copy is the one that registered a referrer.
  EXPECT_EQ(bk_count_referrers(&k), 1) << "the copy's back-pointer was added";

  EXPECT_EQ(ans_delete_icon_data(b, 0), 1);
  EXPECT_EQ(nd_get_len(b, 39), 0);
  EXPECT_GT(nd_get_len(b, 10), 0) << "tag 10 stays without the all flag";
  EXPECT_EQ(nd_icon_subtype(b), ANS_PATH);
  // The second call finds most of the data already gone and still returns 1; its flag makes the
  // difference for tag 10.
  EXPECT_EQ(ans_delete_icon_data(b, 1), 1);
  EXPECT_EQ(nd_get_len(b, 10), 0);
}

}  // namespace
