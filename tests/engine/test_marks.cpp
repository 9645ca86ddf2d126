// Marks of hot spots: one object per interaction draws an empty box beside
// each marked spot, and a checked one once the spot has matched.
#include <gtest/gtest.h>

#include "display_test_util.h"
#include "engine/exmark.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "input_test_util.h"

namespace {

using engine_test::InputTest;

// Builds interactions whose hot spots carry the mark option, runs the piece on a shown stage
// window and checks the marks as an object of the interaction. Each test adds its icons first,
// then calls start and settle, and only then presses keys and looks at objects or pixels. One test
// follows a mark's place and picture through a match, the other its removal.
struct MarksTest : InputTest {
  void SetUp() override {
    InputTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
  }
  void TearDown() override {
    // Displays are erased before the base fixture is torn down, the reverse of the order in SetUp.
    ex_erase_all();
    InputTest::TearDown();
  }
  static std::vector<uint32_t> box(const engine_test::Pixels& p, const win::RECT& r) {
    std::vector<uint32_t> out;
    // Row by row, with right and bottom excluded, so two boxes taken from one rectangle compare
    // pixel by pixel.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(p.at(x, y));
    return out;
  }
};

TEST_F(MarksTest, AMatchedSpotShowsItsMarkChecked) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId marked = response(quiz, ANS_HOT_SPOT, "marked");
  const NdRect area{40, 40, 140, 80};
  nd_set_response_rect(marked, &area);
  nd_set_attr(marked, RO_MARK_ON_MATCH, 1);
  set_keys(marked, "m");
  const IconId plain = response(quiz, ANS_HOT_SPOT, "plain");
  const NdRect other{40, 120, 140, 160};
  nd_set_response_rect(plain, &other);
  start();
  settle();
  ASSERT_TRUE(ex_object_exists(quiz, EX_MARKS_OBJECT));
  win::RECT mark{};
  ASSERT_TRUE(ex_mark_rect(marked, &mark));
  // The mark is centred 14 pixels in from the spot's left edge and at its middle height, (40 + 80)
  // / 2 = 60, which puts its corner at (42, 48).
  EXPECT_EQ(mark.left, 40 + 14 - 12);
  EXPECT_EQ(mark.top, 60 - 12);
  EXPECT_FALSE(ex_mark_rect(plain, nullptr)) << "no mark without the option";
  // Pending drawing is carried out before each reading, otherwise the pixels could be those from
  // before the change.
  ex_flush_pending_update();
  const auto before = box(engine_test::stage_pixels(stage), mark);
  press('m');
  ex_flush_pending_update();
  const auto after = box(engine_test::stage_pixels(stage), mark);
  EXPECT_NE(before, after) << "the box is checked once the spot matched";
  uint32_t icon = 0;
  int object = 0;
  // This is the mark's centre, (54, 60), which also lies inside the spot, so a hit on something
  // else there is allowed.
  ex_hit_test(mark.left + 12, mark.top + 12, 0, &icon, &object);
  EXPECT_FALSE(icon == quiz && object == EX_MARKS_OBJECT) << "marks take no clicks";
}

// The marks go with the interaction's display when it is left, and with a
// perpetual marked spot when the region that holds it is left.
TEST_F(MarksTest, MarksGoWithTheInteractionAndWithTheirPerpetualSpot) {
  declare("n");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  nd_set_attr(quiz, 7, 2);  // erased upon exit
  const IconId leave = response(quiz, ANS_HOT_SPOT, "leave", 1);
  const NdRect area{40, 40, 140, 80};
  nd_set_response_rect(leave, &area);
  nd_set_attr(leave, RO_MARK_ON_MATCH, 1);
  set_keys(leave, "l");
  const IconId tools = add(root(), ND_INTERACTION, "tools");
  nd_set_attr(tools, 7, 3);  // its display and marks are never erased with it
  const IconId note = response(tools, ANS_HOT_SPOT, "note", 3, true);
  const NdRect corner{200, 10, 260, 40};
  nd_set_response_rect(note, &corner);
  nd_set_attr(note, RO_MARK_ON_MATCH, 1);
  set_keys(response(tools, ANS_HOT_SPOT, "on", 1), "o");
  // A key response that is not pressed keeps the piece waiting here, so the current icon can be
  // checked.
  const IconId last = add(root(), ND_INTERACTION, "last");
  response(last, ANS_KEYPRESS, "z");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_TRUE(ex_object_exists(quiz, EX_MARKS_OBJECT));
  press('l');
  ASSERT_EQ(ex_current_icon(), tools);
  EXPECT_FALSE(ex_object_exists(quiz, EX_MARKS_OBJECT)) << "left with erase upon exit";
  ASSERT_TRUE(ex_object_exists(tools, EX_MARKS_OBJECT));
  press('o');
  ASSERT_EQ(ex_current_icon(), last);
  ASSERT_TRUE(ex_is_perpetual_listed(note));
  // The root holds tools and with it the note, so the spot falls within the region being left.
  ex_remove_perpetuals_within(root());
  EXPECT_FALSE(ex_object_exists(tools, EX_MARKS_OBJECT)) << "taken down with its perpetual spot";
}

}  // namespace
