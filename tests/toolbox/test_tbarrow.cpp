// The pointer tool: the selection a press leaves and the mode it starts,
// the release click, moves and handle resizes as outlines and live with the
// hold and rest delays, Shift constraints, the marquee, and drag entries
// kept apart for ids that share their low bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exdisp.h"
#include "pointer_test_util.h"
#include "shell/wind_a.h"

namespace {

using toolbox_test::EditingTest;
using toolbox_test::same;

std::string text(const win::RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Three 20 by 20 boxes in a row with gaps of 10; the numbers given to select_only, nth and edited
// count them from 0, left to right. So (20, 20) is the middle of box 0, (50, 20) of box 1, (80,
// 20) of box 2, and (50, 60) lies below them in empty space.
struct PointerTest : EditingTest {
  void SetUp() override {
    EditingTest::SetUp();
    open({{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}});
  }
};

TEST_F(PointerTest, APressSelectsByTheRuleAndStartsTheModeThatFollows) {
  struct Case {
    const char* what;
    std::vector<int> before;
    win::POINT at;
    int shift;
    std::vector<int> after;
    // 0 for no drag, 1 for moving or resizing the selection, 3 for a marquee.
    int mode;
  } cases[] = {
      {"body of an unselected object", {}, {20, 20}, 0, {0}, 1},
      {"another object: it alone", {0}, {50, 20}, 0, {1}, 1},
      {"a selected object keeps the others until the release", {0, 1}, {20, 20}, 0, {0, 1}, 1},
      {"Shift adds", {0}, {50, 20}, 1, {0, 1}, 1},
      {"Shift on a selected body removes it, no drag", {0, 1}, {20, 20}, 1, {1}, 0},
      {"Shift on a handle keeps it selected for resizing", {0}, {30, 30}, 1, {0}, 1},
      {"empty space deselects and starts a marquee", {0, 2}, {50, 60}, 0, {}, 3},
      {"Shift on empty space keeps the selection", {0, 2}, {50, 60}, 1, {0, 2}, 3},
  };
  for (const Case& c : cases) {
    select_only(c.before);
    EXPECT_EQ(send(TK_PRESS, c.at.x, c.at.y, c.shift), 1) << c.what;
    EXPECT_EQ(selection(), c.after) << c.what;
    EXPECT_EQ(tb_pointer_state().mode, c.mode) << c.what;
    // No release is sent in this table, so the reset ends the press; otherwise the next row would
    // start inside a drag or marquee.
    tb_pointer_reset();
  }
  // A Shift press on a handle reports the handle, not the body.
  select_only({0});
  send(TK_PRESS, 30, 30, 1);
  // Handle 5 is the bottom right corner, at (30, 30) on box 0; a hit on the body would read -1.
  EXPECT_EQ(tb_pointer_state().hit, 5);
  tb_pointer_reset();
}

// An editor closed while the button is down (another window activated,
// no release) leaves no drag, delay or marquee for the next session.
TEST_F(PointerTest, ClosingMidPressLeavesNothingForTheNextSession) {
  // The first point lies on box 0 and starts a drag, the second lies in empty space and starts a
  // marquee. The second round works in the session reopened at the end of the first.
  for (const win::POINT at : {win::POINT{20, 20}, win::POINT{50, 60}}) {
    SCOPED_TRACE(at.x);
    ASSERT_EQ(send(TK_PRESS, at.x, at.y), 1);
    ASSERT_NE(tb_pointer_state().mode, 0);
    // The commit comes with the button still down: no release is sent before or after it.
    ASSERT_EQ(img_commit_edit(), 1);
    EXPECT_EQ(tb_pointer_state().mode, 0);
    EXPECT_EQ(tb_pointer_state().marquee, nullptr);
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    win::SetActiveWindow(tb_window_state().toolbox);
    // With the boxes selected again, a drag left over from the last session would have something
    // to move.
    tb_select_list(tb_edit_list(), 1);
    // Lets time pass before the move, so that a hold or rest delay still pending would get its
    // chance to act.
    wait(2000);
    send(TK_MOVE, 90, 90);
    EXPECT_EQ(tb_object_rect(nth(0)).left, 10) << "no drag goes on without a press";
  }
}

TEST_F(PointerTest, WithTheEditorNotInChargeEmptySpaceTakesNoPress) {
  // With this hook answering 0 the press is refused (0 is returned and no marquee starts), yet the
  // selection is still cleared.
  tb_editor_hooks().current = [] { return 0; };
  select_only({0});
  EXPECT_EQ(send(TK_PRESS, 50, 60), 0);
  EXPECT_EQ(tb_pointer_state().mode, 0);
  EXPECT_TRUE(selection().empty());
}

TEST_F(PointerTest, AReleaseWithoutMovingLeavesOnlyThePressedObjectSelected) {
  select_only({0, 1, 2});
  // Box 1 is already selected, so the press keeps all three; it is the release at the same point
  // that narrows the selection to box 1.
  send(TK_PRESS, 50, 20);
  send(TK_RELEASE, 50, 20);
  EXPECT_EQ(selection(), std::vector<int>{1});
  EXPECT_EQ(tb_pointer_state().mode, 0);
  // With Shift the release changes nothing.
  select_only({0, 1});
  // Shift already took box 1 out of the selection at the press, which leaves box 0 for the release
  // to keep.
  send(TK_PRESS, 50, 20, 1);
  send(TK_RELEASE, 50, 20, 1);
  EXPECT_EQ(selection(), std::vector<int>{0});
  EXPECT_FALSE(tb_can_undo());
}

TEST_F(PointerTest, AQuickDragMovesOutlinesAndAppliesOnRelease) {
  select_only({0, 1});
  send(TK_PRESS, 20, 20);
  send(TK_MOVE, 25, 28);
  EXPECT_TRUE(tb_pointer_state().outline);
  EXPECT_TRUE(same(edited()[0], {10, 10, 30, 30})) << "outlines only while dragging";
  send(TK_MOVE, 27, 29);
  send(TK_RELEASE, 27, 29);
  // From (20, 20) to (27, 29) is an offset of (7, 9), so left 10 becomes 17 and top 10 becomes 19.
  // Box 1 moves by the same offset; box 2 was not selected and stays.
  EXPECT_TRUE(same(edited()[0], {17, 19, 37, 39})) << text(edited()[0]);
  EXPECT_TRUE(same(edited()[1], {47, 19, 67, 39})) << text(edited()[1]);
  EXPECT_TRUE(same(edited()[2], {70, 10, 90, 30}));
  EXPECT_EQ(tb_pointer_state().mode, 0);
}

TEST_F(PointerTest, HoldingBeforeMovingDragsLiveAndRestingAppliesAnOutlineDrag) {
  select_only({2});
  send(TK_PRESS, 80, 20);
  // The delay has to run out before the first move: that is what turns the outline off and makes
  // the drag live.
  wait(TB_HOLD_DELAY);
  EXPECT_FALSE(tb_pointer_state().outline);
  send(TK_MOVE, 84, 23);
  // The offset is (4, 3): left 70 becomes 74 and top 10 becomes 13 before the release.
  EXPECT_TRUE(same(edited()[2], {74, 13, 94, 33})) << "live: moved at once, " << text(edited()[2]);
  send(TK_RELEASE, 84, 23);
  EXPECT_TRUE(same(edited()[2], {74, 13, 94, 33}));

  // An outline drag that rests for the rest delay is applied; the next move
  // starts from there.
  send(TK_PRESS, 80, 20);
  send(TK_MOVE, 90, 20);
  EXPECT_TRUE(tb_pointer_state().outline);
  EXPECT_TRUE(same(edited()[2], {74, 13, 94, 33}));
  wait(TB_REST_DELAY);
  // The ten pixels dragged are now in the rectangle: 74 + 10 = 84.
  EXPECT_TRUE(same(edited()[2], {84, 13, 104, 33})) << text(edited()[2]);
  EXPECT_EQ(tb_pointer_state().feedback, 0);
  send(TK_MOVE, 92, 20);
  send(TK_RELEASE, 92, 20);
  // Only the two pixels moved since the rest are added, 84 + 2 = 86. Counting the whole drag of 12
  // from the new place would give 96.
  EXPECT_TRUE(same(edited()[2], {86, 13, 106, 33})) << text(edited()[2]);
}

TEST_F(PointerTest, ShiftConstrainsAMoveToAnAxis) {
  select_only({0});
  send(TK_PRESS, 20, 20);
  send(TK_MOVE, 30, 22, 1);
  send(TK_RELEASE, 30, 22, 1);
  // Of the offset (10, 2) the larger part, 10 across, is kept and the 2 down is dropped.
  EXPECT_TRUE(same(edited()[0], {20, 10, 40, 30})) << text(edited()[0]);
}

// Handles run clockwise from the top left corner: odd numbers are corners and move two sides, even
// numbers are edges and move one. Handle 7, bottom left, dragged by (6, 4) takes left from 10 to
// 16 and bottom from 30 to 34.
TEST_F(PointerTest, EachHandleMovesItsOwnSidesAndAStillDragChangesNothing) {
  const win::RECT box{10, 10, 30, 30};
  struct Case {
    int handle;
    win::RECT want;  // after dragging the handle by (6, 4)
  } cases[] = {
      {1, {16, 14, 30, 30}}, {2, {10, 14, 30, 30}}, {3, {10, 14, 36, 30}}, {4, {10, 10, 36, 30}},
      {5, {10, 10, 36, 34}}, {6, {10, 10, 30, 34}}, {7, {16, 10, 30, 34}}, {8, {16, 10, 30, 30}},
  };
  for (const Case& c : cases) {
    DisplayObject* o = nth(0);
    // The drag of the row before changed the box, so it is put back before the handle's point is
    // worked out.
    obj_rect_set(o->bounds, box);
    select_only({0});
    const win::POINT h = dobj_handle_point(&box, c.handle);
    send(TK_PRESS, h.x, h.y);
    EXPECT_EQ(tb_pointer_state().hit, c.handle);
    // One pixel out and back makes it a real drag with no net offset; the box must come out
    // exactly as it was, with no pixel gained or lost.
    send(TK_MOVE, h.x + 1, h.y);
    send(TK_MOVE, h.x, h.y);
    send(TK_RELEASE, h.x, h.y);
    EXPECT_TRUE(same(edited()[0], box)) << "handle " << c.handle << " still: " << text(edited()[0]);
    drag(h, {h.x + 6, h.y + 4});
    EXPECT_TRUE(same(edited()[0], c.want)) << "handle " << c.handle << ": " << text(edited()[0]);
  }
}

TEST_F(PointerTest, TheDispatcherRemembersThePressesHitCode) {
  select_only({0});
  const win::RECT box{10, 10, 30, 30};
  struct Case {
    win::POINT at;
    // 1 to 8 for a handle, -1 for an object's body, 0 for empty space.
    int hit;
  } cases[] = {
      {dobj_handle_point(&box, 3), 3}, {{20, 20}, -1}, {dobj_handle_point(&box, 7), 7}, {{200, 200}, 0}};
  for (const Case& c : cases) {
    send(TK_PRESS, c.at.x, c.at.y);
    EXPECT_EQ(tb_tool_state().last_hit, c.hit) << c.at.x << "," << c.at.y;
    send(TK_RELEASE, c.at.x, c.at.y);
    EXPECT_EQ(tb_tool_state().last_hit, c.hit) << "kept past the release";
    select_only({0});
  }
}

TEST_F(PointerTest, ShiftOnACornerKeepsTheProportionsOfTheStartingRectangle) {
  obj_rect_set(nth(0)->bounds, win::RECT{10, 10, 30, 50});
  select_only({0});
  const win::RECT start{10, 10, 30, 50};
  const win::POINT h = dobj_handle_point(&start, 5);
  drag(h, {h.x + 10, h.y + 3}, 1);
  const win::RECT r = edited()[0];
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_NE(r.right, 30) << "the corner moved";
  // The pull of 10 across decides the size, not the 3 down: a height of 43 at this 1 to 2
  // proportion would give a width of only about 21.
  EXPECT_GT(r.right - r.left, 25) << text(r);
  // Kept between the corner pixels the pen stands on: one pixel either way.
  EXPECT_NEAR(r.bottom - r.top, 2 * (r.right - r.left), 1) << text(r);
}

TEST_F(PointerTest, AMarqueeSelectsWhatLiesWhollyInsideIt) {
  select_only({2});
  send(TK_PRESS, 5, 5);
  EXPECT_EQ(tb_pointer_state().mode, 3);
  send(TK_MOVE, 65, 40);
  send(TK_RELEASE, 65, 40);
  // Box 2, selected before, is dropped: a marquee without Shift replaces the selection.
  EXPECT_EQ(selection(), (std::vector<int>{0, 1}));
  EXPECT_EQ(tb_pointer_state().marquee, nullptr);
  // Edges count as inside; a box cut by the marquee does not.
  send(TK_PRESS, 9, 9);
  // No move is sent in between, so the release point alone sets the far corner. It falls exactly
  // on box 0's right and bottom, both 30.
  send(TK_RELEASE, 30, 30);
  EXPECT_EQ(selection(), std::vector<int>{0});
  send(TK_PRESS, 5, 5);
  // Box 0 ends at 30, one pixel past the marquee's right side at 29, so it is left out.
  send(TK_RELEASE, 29, 40);
  EXPECT_TRUE(selection().empty());
}

// Dragging two objects whose ids differ only above the low 16 bits: each
// follows from its own starting place.
TEST(PointerEntries, ObjectsWhoseIdsShareTheirLowBitsKeepTheirOwnPlaces) {
  DisplayList list{};
  ASSERT_TRUE(dml_create(&list));
  const win::RECT boxes[2] = {{0, 0, 10, 10}, {100, 100, 120, 130}};
  // Both ids end in 0x0005; entries looked up by 16 bits would fall together.
  const uint32_t ids[2] = {0x00010005u, 0x00020005u};
  for (int i = 0; i < 2; ++i) {
    DisplayObject o{};
    o.length = sizeof o;
    o.message = dobj_default_message;
    o.flags = TB_SELECTED_LIVE;
    obj_rect_set(o.bounds, boxes[i]);
    ASSERT_TRUE(dml_append(&list, &o));
  }
  // The list stays locked while the object pointers taken from it are in use, up to the unlock at
  // the end.
  ASSERT_TRUE(dml_lock(&list));
  DisplayObject* objects[2] = {dml_first(&list), nullptr};
  objects[1] = dml_next(objects[0]);
  objects[0]->id = ids[0];
  objects[1]->id = ids[1];
  TbDragEntries entries;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // Live steps (outline off): each step moves from the starting rectangle.
  for (int step = 0; step < 3; ++step)
    for (DisplayObject* o : objects) tb_drag_object(&entries, o, &a, 5 + step, 5, 0, 0, -1, 0, 0, step);
  // Six calls leave two entries: the first step makes one per object and the later steps find it
  // again.
  EXPECT_EQ(entries.size(), 2u);
  // The last step's offset is (7, 5), counted from the start at (0, 0). Adding the steps up would
  // give 5 + 6 + 7 = 18 across.
  EXPECT_TRUE(same(obj_rect_get(objects[0]->bounds), {7, 5, 17, 15}))
      << text(obj_rect_get(objects[0]->bounds));
  EXPECT_TRUE(same(obj_rect_get(objects[1]->bounds), {107, 105, 127, 135}))
      << text(obj_rect_get(objects[1]->bounds));
  dml_unlock(&list);
  dml_free(&list);
}

// What a double click reached: windows opened and the edited object's
// double-click messages.
std::vector<std::string> g_reached;
// The box's own handler, to which recording_box passes messages on; it must be set before
// recording_box is installed.
DisplayMessageFn g_box_message = nullptr;

// Notes a double click that comes with arguments, then hands the message to the box's own handler,
// so the box goes on behaving as before.
int32_t recording_box(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_ACTIVATE && a)
    g_reached.push_back("object " + std::to_string(a->x) + "," + std::to_string(a->y) + " handle " +
                        std::to_string(a->selector));
  return g_box_message(o, code, a);
}

TEST_F(PointerTest, ADoubleClickOpensTheObjectsIconOrItsPropertiesOrReachesTheEditedObject) {
  // Another display on the screen beside the edited one.
  const IconId other = display("other", {{200, 200, 240, 240}});
  ex_display_icon(other, 0);
  ASSERT_TRUE(ex_has_display(other));
  // Stands in for opening windows: it notes the kind and the icon asked for and returns a null
  // window.
  wind_set_open_fake([](int kind, uint32_t icon, const win::POINT*, win::HWND) {
    g_reached.push_back("open " + std::to_string(kind) + " " + std::to_string(icon));
    return win::HWND{};
  });
  g_box_message = nth(0)->message;
  nth(0)->message = recording_box;
  const std::string edited = std::to_string(icon), shown = std::to_string(other);
  // The expected kinds come from the same lookups the shell offers, so the rows check which icon
  // and which sort of window is chosen, not particular numbers.
  const std::string properties = std::to_string(wind_properties_dialog_for_icon(icon));
  const std::string editor = std::to_string(wind_kind_for_icon(other));
  struct Case {
    const char* what;
    win::POINT at;
    int control;
    std::vector<std::string> reached;
  } cases[] = {
      {"an edited object gets the double click", {20, 20}, 0, {"object 20,20 handle 1"}},
      {"Control: the edited icon's properties", {20, 20}, 1, {"open " + properties + " " + edited}},
      {"another icon's object opens that icon", {220, 220}, 0, {"open " + editor + " " + shown}},
      {"Control on it: that icon's properties",
       {220, 220},
       1,
       {"open " + std::to_string(wind_properties_dialog_for_icon(other)) + " " + shown}},
      {"empty space: nothing", {150, 150}, 0, {}},
  };
  for (const Case& c : cases) {
    g_reached.clear();
    send(TK_DOUBLE_PRESS, c.at.x, c.at.y, 0, c.control);
    EXPECT_EQ(g_reached, c.reached) << c.what;
    tb_pointer_reset();
  }
  // While a drag is under way a double press opens nothing.
  g_reached.clear();
  send(TK_PRESS, 20, 20);
  // The move makes the press a drag under way; the double press that follows must reach neither
  // the object nor a window.
  send(TK_MOVE, 25, 25);
  send(TK_DOUBLE_PRESS, 25, 25);
  EXPECT_TRUE(g_reached.empty());
  tb_pointer_reset();
  // Gives the box its own handler back before the fixture is torn down.
  nth(0)->message = g_box_message;
}

}  // namespace
