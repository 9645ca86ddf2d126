// A piece run by idle steps in a real presentation window under the
// hand-driven clock, with the learner's mouse: a motion icon drives a
// display along a path over two seconds, a display movable on a path is
// dragged onto a target area, and a hot spot with highlight on match is
// clicked; the trace, ObjectMoved and the window's pixels along the way,
// and the objects in place after the state is saved and resumed.
#include <gtest/gtest.h>

#include <algorithm>

#include "motion_piece_util.h"

namespace {

using motion_piece::kGreenPx;
using motion_piece::kRedPx;
using motion_piece::kWhitePx;
using motion_piece::MotionPieceTest;

TEST_F(MotionPieceTest, DriveDragDropClickSaveAndResume) {
  start();
  idle();
  ASSERT_EQ(ex_current_icon(), drive);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT) << "waits until the motion is done";
  engine_test::Pixels p = pixels();
  EXPECT_EQ(p.at(20, 20), kGreenPx);
  EXPECT_EQ(p.at(20, 200), kRedPx);

  win::test::advance_tick(1000);
  idle();
  p = pixels();
  EXPECT_EQ(p.at(120, 20), kGreenPx) << "half way at one second";
  EXPECT_EQ(p.at(20, 20), kWhitePx);
  EXPECT_EQ(ex_current_icon(), drive);

  win::test::advance_tick(1000);
  idle();
  p = pixels();
  EXPECT_EQ(p.at(220, 20), kGreenPx) << "at the path's end after two seconds";
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_EQ(ex_kernel_state(), EXK_WAIT);

  // The learner drags the piece along its path onto the target.
  move(20, 200);
  button(true, 20, 200);
  idle(2);
  EXPECT_EQ(ex_tracking_mode(), EXTR_DRAG);
  move(100, 150);
  idle(2);
  win::POINT at{};
  ASSERT_TRUE(ex_object_position(piece, 0, &at));
  EXPECT_EQ(at.x, 100) << "kept on its path";
  EXPECT_EQ(at.y, 200);
  move(220, 215);
  button(false, 220, 215);
  idle();
  ASSERT_TRUE(ex_object_position(piece, 0, &at));
  EXPECT_EQ(at.x, 220);
  EXPECT_EQ(at.y, 200);
  EXPECT_EQ(moved(), "piece");
  p = pixels();
  EXPECT_EQ(p.at(220, 200), kRedPx);
  EXPECT_EQ(p.at(20, 200), kWhitePx);
  EXPECT_EQ(ex_current_icon(), quiz) << "the target tries again";

  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  idle(2);
  ASSERT_TRUE(ex_object_position(car, 0, &at));
  EXPECT_EQ(at.x, 220);
  EXPECT_EQ(at.y, 20);
  ASSERT_TRUE(ex_object_position(piece, 0, &at));
  EXPECT_EQ(at.x, 220);
  EXPECT_EQ(at.y, 200);
  p = pixels();
  EXPECT_EQ(p.at(220, 200), kRedPx);
  EXPECT_EQ(p.at(220, 20), kGreenPx);

  // A click on the hot spot: highlighted while held, then matched.
  const uint32_t plain = p.at(130, 120);
  move(130, 120);
  button(true, 130, 120);
  idle(1);
  EXPECT_NE(engine_test::stage_pixels(window).at(130, 120), plain) << "highlighted";
  button(false, 130, 120);
  idle();
  EXPECT_EQ(value("finished"), "1");
  EXPECT_EQ(story(), (std::vector<std::string>{"car", "piece", "drive", "quiz", "matched target", "target",
                                               "matched spot", "spot", "done"}));
}

// A target area that puts the dropped object back: after the match the
// object glides to where it stood before the drag, and the flow waits
// until it is there; the same for a target accepting any object, which
// puts back the object that was dropped.
TEST_F(MotionPieceTest, APutBackTargetReturnsTheDroppedObject) {
  for (const bool any : {false, true}) {
    SCOPED_TRACE(any ? "any object" : "its target object");
    if (any) {
      TearDown();
      SetUp();
      nd_delete_block(target, RT_TARGETS);
      nd_set_attr(target, RO_ANY_OBJECT, 1);
    }
    nd_set_attr(target, RO_DROP_MODE, 1);
    start();
    idle();
    win::test::advance_tick(2000);
    idle();
    ASSERT_EQ(ex_current_icon(), quiz);
    move(20, 200);
    button(true, 20, 200);
    idle(2);
    move(220, 215);
    button(false, 220, 215);
    idle();
    win::POINT at{};
    ASSERT_TRUE(ex_object_position(piece, 0, &at));
    EXPECT_EQ(at.x, 20) << "back where it was";
    EXPECT_EQ(at.y, 200);
    const std::vector<std::string> seen = story();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "matched target"), seen.end()) << "the drop matched";
    const engine_test::Pixels p = pixels();
    EXPECT_EQ(p.at(20, 200), kRedPx);
    EXPECT_EQ(p.at(220, 200), kWhitePx);
    EXPECT_FALSE(ex_get_motion(piece, 0, nullptr)) << "no longer moving";
  }
}

}  // namespace
