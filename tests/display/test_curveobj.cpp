// The path display object by scripted mouse: hit testing, inserting a point
// on a segment, dragging a point, toggling its curve flag, the update after
// the edit and the owner's notice.
#include <gtest/gtest.h>

#include "display/curveobj.h"
#include "display/rlist.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "win/user_testing.h"

namespace {

struct PathObjectTest : ::testing::Test {
  PathObject object{};
  int notices = 0;
  void SetUp() override {
    win::test::reset_user();
    rl_free_pool();
    MotionPath path{};
    ASSERT_EQ(curve_init(&path), 1);
    ASSERT_EQ(curve_insert_point(&path, 1, 0, 0, 0), 1);
    ASSERT_EQ(curve_insert_point(&path, 2, 100, 0, 0), 1);
    curve_update(&path);
    ASSERT_EQ(curve_object_init(&object, &path, DOBJ_VISIBLE | DOBJ_LAYER_4), 1);
    object.notify_flags = CURVE_NOTIFY;
    object.notify = [](void* argument) { ++*static_cast<int*>(argument); };
    object.notify_argument = &notices;
  }
  void TearDown() override {
    send(CURVE_MSG_FREE, 0, 0);
    rl_free_pool();
  }
  MotionPath now() const { return curve_object_path(&object); }
  win::POINT point(int index) const {
    MotionPath m = now();
    return curve_get_point(&m, index);
  }
  int flag(int index) const {
    MotionPath m = now();
    return curve_get_curve_flag(&m, index);
  }
  int32_t send(int32_t code, int x, int y, int16_t selector = 0, DisplayMessageArgs* out = nullptr) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = x;
    a.y = y;
    a.selector = selector;
    const int32_t r = curve_object_message(&object.head, code, &a);
    if (out) *out = a;
    return r;
  }
};

TEST_F(PathObjectTest, ClicksInsertSelectDragAndToggle) {
  EXPECT_EQ(+object.head.bounds.left, -10);
  EXPECT_EQ(+object.head.bounds.right, 110);
  DisplayMessageArgs got;
  EXPECT_EQ(send(CURVE_MSG_HIT, 50, 2, 0, &got), -1);
  EXPECT_EQ(got.pointer, &object.head);
  EXPECT_EQ(send(CURVE_MSG_HIT, 50, 3), 0) << "3 pixels off the segment";

  // A click on the segment inserts a point at the nearest path point.
  EXPECT_EQ(send(CURVE_MSG_MOUSE_DOWN, 50, 2), 1);
  ASSERT_EQ(now().count, 3);
  EXPECT_EQ(point(2).x, 50);
  EXPECT_EQ(point(2).y, 0);
  EXPECT_EQ(now().current, 2);
  EXPECT_TRUE(scr_update_pending());
  EXPECT_EQ(send(CURVE_MSG_MOUSE_DOWN, 50, 40), 0) << "a miss";

  // A click on the point selects it and drags it.
  EXPECT_EQ(send(CURVE_MSG_MOUSE_DOWN, 51, 1), 1);
  EXPECT_EQ(+object.state, CURVE_STATE_DRAGGING);
  EXPECT_NE(object.head.redraw_list, 0);
  EXPECT_EQ(send(CURVE_MSG_MOUSE_MOVE, 61, 11), 1);
  EXPECT_NE(object.head.invalid_list, 0);
  EXPECT_EQ(send(CURVE_MSG_MOUSE_UP, 61, 31), 1);
  EXPECT_EQ(+object.state, CURVE_STATE_IDLE);
  EXPECT_EQ(point(2).x, 60);
  EXPECT_EQ(point(2).y, 30);
  EXPECT_EQ(send(CURVE_MSG_MOUSE_MOVE, 70, 70), 0) << "no longer dragging";
  EXPECT_EQ(send(CURVE_MSG_MOUSE_UP, 70, 70), 0);

  // The update after the edit: new bounds and the owner's notice; without
  // the act bit nothing is recomputed.
  send(CURVE_MSG_AFTER_EDIT, 0, 0);
  EXPECT_EQ(notices, 0);
  send(CURVE_MSG_AFTER_EDIT, 0, 0, CURVE_AFTER_EDIT_ACT);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(now().length, 67 + 50);  // the two sides of the triangle
  EXPECT_EQ(+object.head.bounds.bottom, 40);

  // With the modifier the point becomes a curve point; its segments turn to arcs.
  EXPECT_EQ(send(CURVE_MSG_MOUSE_DOWN, 60, 30, 1), 1);
  EXPECT_EQ(flag(2), 1);
  EXPECT_NE(+object.state, CURVE_STATE_DRAGGING);
  send(CURVE_MSG_AFTER_EDIT, 0, 0, CURVE_AFTER_EDIT_ACT);
  EXPECT_EQ(notices, 2);
  EXPECT_GT(now().length, 117);
  // A click on a segment next to a curve point inserts a curve point.
  MotionPath edited = now();
  const win::POINT on = curve_point_at(&edited, 0x2000);
  EXPECT_EQ(send(CURVE_MSG_MOUSE_DOWN, on.x, on.y), 1);
  EXPECT_EQ(now().count, 4);
  EXPECT_EQ(flag(2), 1);
}

TEST_F(PathObjectTest, DrawsItsSegmentsWhereItsUpdateListAsks) {
  display_test::Canvas cv(120, 40);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = cv.dc;
  curve_object_message(&object.head, CURVE_MSG_DRAW, &a);
  EXPECT_EQ(cv.at(50, 0), 0xFFFFFFu) << "nothing to draw";
  const win::RECT left{0, 0, 60, 40};
  object.head.redraw_list = rl_add_rect(0, &left);
  curve_object_message(&object.head, CURVE_MSG_DRAW, &a);
  win::SelectClipRgn(cv.dc, win::HRGN{});
  EXPECT_EQ(cv.at(50, 0), 0u);
  EXPECT_EQ(cv.at(80, 0), 0xFFFFFFu) << "outside the update list";
}

}  // namespace
