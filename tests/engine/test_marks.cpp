// Marks of hot spots: one object per interaction draws an empty box beside
// each marked spot, and a checked one once the spot has matched.
#include <gtest/gtest.h>

#include "display_test_util.h"
#include "engine/exmark.h"
#include "engine/exobj.h"
#include "input_test_util.h"

namespace {

using engine_test::InputTest;

struct MarksTest : InputTest {
  void SetUp() override {
    InputTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
  }
  void TearDown() override {
    ex_erase_all();
    InputTest::TearDown();
  }
  static std::vector<uint32_t> box(const engine_test::Pixels& p, const win::RECT& r) {
    std::vector<uint32_t> out;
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
  EXPECT_EQ(mark.left, 40 + 14 - 12);
  EXPECT_EQ(mark.top, 60 - 12);
  EXPECT_FALSE(ex_mark_rect(plain, nullptr)) << "no mark without the option";
  ex_flush_pending_update();
  const auto before = box(engine_test::stage_pixels(stage), mark);
  press('m');
  ex_flush_pending_update();
  const auto after = box(engine_test::stage_pixels(stage), mark);
  EXPECT_NE(before, after) << "the box is checked once the spot matched";
  uint32_t icon = 0;
  int object = 0;
  ex_hit_test(mark.left + 12, mark.top + 12, 0, &icon, &object);
  EXPECT_FALSE(icon == quiz && object == EX_MARKS_OBJECT) << "marks take no clicks";
}

}  // namespace
