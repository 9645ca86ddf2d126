// The selection for editing in the paused presentation: a response's
// editing outline shown, taken down again by another selection, an
// interaction outlining every area response, and the handles of the
// outline once the author's tool selects it.
#include <gtest/gtest.h>

#include "display/screen_w.h"
#include "display_test_util.h"
#include "engine/exbutton.h"
#include "engine/exedsel.h"
#include "engine/exobj.h"
#include "engine/xv.h"
#include "input_test_util.h"
#include "toolbox/tbarea.h"
#include "toolbox/tbedit.h"

namespace {

using engine_test::InputTest;

struct EditSelection : InputTest {
  IconId quiz = 0;
  void SetUp() override {
    InputTest::SetUp();
    quiz = add(root(), ND_INTERACTION, "quiz");
  }
  void TearDown() override {
    ex_select_for_editing(0, 0);
    ex_stop();
    InputTest::TearDown();
  }
  IconId area(int16_t type, const char* title, NdRect r) {
    const IconId a = response(quiz, type, title);
    nd_set_attr(a, RO_BRANCH, 0);
    nd_set_response_rect(a, &r);
    return a;
  }
  // Black pixels in a 7 by 7 box around a point.
  static int black_near(const engine_test::Pixels& p, int x, int y) {
    int n = 0;
    for (int j = y - 3; j <= y + 3; ++j)
      for (int i = x - 3; i <= x + 3; ++i) n += p.at(i, j) == 0;
    return n;
  }
};

TEST_F(EditSelection, AResponseShowsItsOutlineUntilAnotherSelection) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  const IconId drop = area(ANS_TARGET_AREA, "drop", {160, 40, 260, 100});
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "no outline while nothing is selected";

  ex_select_for_editing(3, spot);
  EXPECT_TRUE(ex_object_exists(spot, 1));
  EXPECT_FALSE(ex_object_exists(drop, 1));
  EXPECT_EQ(ex_editing_kind(), 3);
  EXPECT_EQ(ex_editing_selected_icon(), spot);
  const int before = ex_display_object_count();
  ex_select_for_editing(3, spot);
  EXPECT_EQ(ex_display_object_count(), before) << "the same selection again adds nothing";

  ex_select_for_editing(3, drop);
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "the old outline is taken down";
  EXPECT_TRUE(ex_object_exists(drop, 1));

  ex_select_for_editing(3, quiz);
  EXPECT_TRUE(ex_object_exists(spot, 1));
  EXPECT_TRUE(ex_object_exists(drop, 1));

  ex_select_for_editing(0, quiz);
  EXPECT_EQ(ex_editing_selected_icon(), 0u);
  EXPECT_FALSE(ex_object_exists(spot, 1));
  EXPECT_FALSE(ex_object_exists(drop, 1));
}

TEST_F(EditSelection, TheSelectedOutlineDrawsItsHandles) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ex_flush_pending_update();
  const int plain = black_near(engine_test::stage_pixels(stage), 140, 100);
  DisplayObject* o = ex_find_object(spot, 1);
  ASSERT_TRUE(o);
  EXPECT_EQ(tb_select_object(o, 1), 1);
  ex_unlock_objects();
  ex_flush_pending_update();
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_GT(black_near(p, 140, 100), plain + 4) << "the corner handle";
  EXPECT_GT(black_near(p, 40, 40), 4) << "the opposite corner's handle";
}

// The author changes the area while the outline shows: the outline moves
// there, and the old frame's pixels are cleared.
TEST_F(EditSelection, TheOutlineFollowsTheChangedArea) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ex_flush_pending_update();
  const auto grey = [](const engine_test::Pixels& p, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += p.at(x, y) == 0x7F7F7Fu;
    return n;
  };
  ASSERT_GT(grey(engine_test::stage_pixels(stage), 99, 60, 130), 10) << "the bottom edge before";
  const NdRect moved{40, 40, 200, 150};
  nd_set_response_rect(spot, &moved);
  ex_refresh_response_outline(spot);
  ex_flush_pending_update();
  win::RECT shown{};
  ASSERT_TRUE(ex_object_rect(spot, 1, &shown));
  EXPECT_EQ(shown.right, 200);
  EXPECT_EQ(shown.bottom, 150);
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(grey(p, 99, 60, 130), 0) << "the old bottom edge is cleared";
  EXPECT_GT(grey(p, 149, 60, 190), 10) << "the new bottom edge";
}

// A stopped and started piece keeps no selection from the run before: the
// same selection made again shows its outline.
TEST_F(EditSelection, AStoppedPieceKeepsNoSelection) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ASSERT_TRUE(ex_object_exists(spot, 1));
  ex_stop();
  EXPECT_EQ(ex_editing_kind(), 0);
  EXPECT_EQ(ex_editing_selected_icon(), 0u);
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  ex_select_for_editing(3, spot);
  EXPECT_TRUE(ex_object_exists(spot, 1)) << "the new run shows the outline";
}

// The outlines belong to the paused presentation: playing on takes them
// down, and pausing again selects and shows them anew.
TEST_F(EditSelection, ResumingTakesTheOutlinesDown) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_set_running(0);
  ex_select_for_editing(1, quiz);
  ASSERT_TRUE(ex_object_exists(spot, 1));
  ex_set_running(1);
  settle();
  EXPECT_FALSE(ex_object_exists(spot, 1)) << "no outline over the running piece";
  EXPECT_EQ(ex_editing_kind(), 0);
  ex_set_running(0);
  ex_select_for_editing(1, quiz);
  EXPECT_TRUE(ex_object_exists(spot, 1)) << "paused again, the outline shows";
}

// Dragged by the pointer tool, the outline goes with the pointer at each
// move, not only when the button is let go.
TEST_F(EditSelection, TheOutlineFollowsADrag) {
  const IconId spot = area(ANS_HOT_SPOT, "spot", {40, 40, 140, 100});
  start();
  settle();
  ex_select_for_editing(3, spot);
  ASSERT_EQ(tb_area_mouse_down(spot, 60, 60, 1), 1);
  ASSERT_EQ(tb_area_mouse_move(spot, 90, 70), 1);
  win::RECT shown{};
  ASSERT_TRUE(ex_object_rect(spot, 1, &shown));
  EXPECT_EQ(shown.left, 70);
  EXPECT_EQ(shown.top, 50);
  EXPECT_EQ(shown.right, 170);
  EXPECT_EQ(shown.bottom, 110);
  tb_area_mouse_up(spot, 90, 70);
  tb_area_reset();
}

}  // namespace
