// The shape tools: presses, drags and releases building lines, ellipses,
// rectangles and rounded rectangles (empty boxes refused, zero-length lines
// kept, Shift and the straight line's constraint), the buttons' double
// clicks, and the objects' own editing: the exact-line rule, the end-handle
// anchors and the rounded rectangle's corner handle with its clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/objrect.h"
#include "display/objshape.h"
#include "pointer_test_util.h"
#include "shell/cmddisp.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbshape.h"

namespace {

// Fields of packed records are copied out before a check binds a
// reference to them.
template <class T>
T val(T v) {
  return v;
}

using toolbox_test::EditingTest;

// Each test starts with one live box, object 0, at 200,150 - 240,190. That is why count() is 1
// before anything is drawn and 2 after one shape has been kept.
struct ShapeToolTest : EditingTest {
  void SetUp() override {
    EditingTest::SetUp();
    open({{200, 150, 240, 190}});
    // Opening the display should leave nothing on the undo side, so that a tb_undo in a test takes
    // back a step the test itself made.
    tb_forget_undo();
  }
  static void use(int tool) { ASSERT_EQ(tb_select_tool(tool), 1); }
  static size_t count() { return edited().size(); }
  // The place given to nth() comes from edited(true), not from count(): the two lists can differ
  // in length once something has been undone. Tests call this again after tb_undo instead of
  // keeping the old pointer.
  static DisplayObject* last() { return nth(static_cast<int>(edited(true).size()) - 1); }
  // The pointer hovers first, as a mouse does: the cursor it gets decides
  // whether the press is the drawing tool's or the pointer's.
  static void press(win::POINT at, int shift = 0) {
    send(TK_MOVE, at.x, at.y, shift);
    send(TK_PRESS, at.x, at.y, shift);
  }
  // Sends a whole drag: hover and press at the start, four evenly spaced moves, and the release at
  // the end point, which the fourth move has already reached.
  static void move_path(win::POINT from, win::POINT to, int shift = 0) {
    press(from, shift);
    // Multiplying before dividing keeps short distances: from 30 to 31 the moves give 30, 30, 30,
    // 31, while 1 / 4 taken first would stay at 30. From 20,30 to 80,70 they pass 35,40, 50,50 and
    // 65,60.
    for (int i = 1; i <= 4; ++i)
      send(TK_MOVE, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4, shift);
    send(TK_RELEASE, to.x, to.y, shift);
  }
  // Aims at the middle of the tool's button, in the toolbox window's coordinates and not the
  // display's, and returns what the tool message answered.
  static int click_button(int tool, int kind) {
    const win::RECT b = tb_tool_table()[tool].button;
    ToolEvent e{};
    e.x = (b.left + b.right) / 2;
    e.y = (b.top + b.bottom) / 2;
    return tb_send_tool_message(tb_window_state().toolbox, &e, kind);
  }
};

TEST_F(ShapeToolTest, EachToolBuildsItsObjectSelectedFromTheDragAndUndoTakesItAway) {
  struct Case {
    int tool;
    DisplayMessageFn fn;
    uint16_t length;
  } cases[] = {
      {TB_OVAL_TOOL, tb_oval_message, sizeof(ShapeObject)},
      {TB_RECT_TOOL, tb_rect_message, sizeof(ShapeObject)},
      {TB_ROUND_RECT_TOOL, tb_round_rect_message, sizeof(RoundRectObject)},
  };
  for (const Case& c : cases) {
    // Box 0 is selected first so that the selection check below shows the new shape replacing the
    // old selection, not merely joining an empty one. The drag starts far from the box, so the
    // press is still the drawing tool's.
    select_only({0});
    use(c.tool);
    const size_t before = count();
    move_path({20, 30}, {80, 70});
    ASSERT_EQ(count(), before + 1) << c.tool;
    DisplayObject* o = last();
    EXPECT_EQ(val(o->message), c.fn);
    EXPECT_EQ(val(o->length), c.length);
    // selection() is compared with a place in the full list, where the new object is the last one.
    EXPECT_EQ(selection(), std::vector<int>{static_cast<int>(edited(true).size()) - 1})
        << "the new object alone is selected";
    const win::RECT r = obj_rect_get(o->bounds);
    // A one-pixel pen: the box runs from the anchor to the point's pixel.
    EXPECT_EQ(val(r.left), 20);
    EXPECT_EQ(val(r.top), 30);
    EXPECT_EQ(val(r.right), 81);
    EXPECT_EQ(val(r.bottom), 71);
    if (c.tool == TB_ROUND_RECT_TOOL) {
      const auto* rr = reinterpret_cast<RoundRectObject*>(o);
      // 30 by 30 is the corner a rounded rectangle has before its handle is dragged; the corner
      // tests below start from it.
      EXPECT_EQ(val(rr->corner_w), 30);
      EXPECT_EQ(val(rr->corner_h), 30);
    }
    ASSERT_TRUE(tb_can_undo());
    tb_undo();
    EXPECT_EQ(count(), before);
  }
}

TEST_F(ShapeToolTest, DrawnShapesAreStoredWhenTheDisplayCommits) {
  use(TB_RECT_TOOL);
  move_path({20, 30}, {80, 70});
  tb_deselect_all();
  use(TB_LINE_TOOL);
  move_path({100, 20}, {140, 60});
  use(TB_OVAL_TOOL);
  move_path({20, 100}, {60, 130});
  use(TB_ROUND_RECT_TOOL);
  move_path({100, 100}, {160, 140});
  // The shape just drawn is still selected and its handle sits half a corner in from the top left,
  // at 100 + 30 / 2 = 115. The drag therefore changes the corner and adds nothing: the first box
  // and four drawn shapes make the five stored below.
  move_path({115, 115}, {300, 300});  // its corner handle
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<win::RECT> back = stored(icon);
  ASSERT_EQ(back.size(), 5u);
  EXPECT_TRUE(toolbox_test::same(back[1], {20, 30, 81, 71}));
  // A line's box stops at its end point, 140,60, without the extra pixel that gives the rectangle
  // above 81,71 for a drag to 80,70.
  EXPECT_TRUE(toolbox_test::same(back[2], {100, 20, 140, 60}));
}

TEST_F(ShapeToolTest, ClicksAndFlatDragsMakeNoBoxButALineOfLengthZero) {
  // Three ways to get a box with no area: a plain click, a drag with no height and a drag with no
  // width. Each must leave the display with box 0 alone.
  for (int tool : {TB_OVAL_TOOL, TB_RECT_TOOL, TB_ROUND_RECT_TOOL}) {
    use(tool);
    press({50, 50});
    send(TK_RELEASE, 50, 50);
    move_path({50, 50}, {90, 50});
    move_path({50, 50}, {50, 90});
    EXPECT_EQ(count(), 1u) << tool;
    // A refused shape has to end its drag as well, or the next press would begin with the old drag
    // still under way.
    EXPECT_EQ(val(tb_tool_state().drag_state), 0);
  }
  use(TB_LINE_TOOL);
  press({50, 50});
  send(TK_RELEASE, 50, 50);
  ASSERT_EQ(count(), 2u);
  const auto* line = reinterpret_cast<LineObject*>(last());
  EXPECT_EQ(val(line->head.message), tb_line_message);
  EXPECT_EQ(val(line->start_x), line->end_x);
  EXPECT_EQ(val(line->start_y), line->end_y);
}

// The press falls inside box 0, which is selected, so the hover hands it to the pointer although
// the rectangle tool is current. The drag of 10 across and 10 down then moves the box from 200,150
// to 210,160.
TEST_F(ShapeToolTest, APressOnASelectedObjectGoesToThePointer) {
  select_only({0});
  use(TB_RECT_TOOL);
  move_path({220, 170}, {230, 180});
  EXPECT_EQ(count(), 1u) << "nothing drawn";
  const win::RECT r = edited()[0];
  EXPECT_EQ(val(r.left), 210);
  EXPECT_EQ(val(r.top), 160);
}

TEST_F(ShapeToolTest, TheStraightLineIsAlwaysConstrainedAndTheDiagonalOnlyWithShift) {
  struct Case {
    int tool;
    int shift;
    // Where the drag ends and where the line must end. Every case starts at 10,10, and a slanted
    // line takes the longer distance both ways: 40 across and 20 down becomes 40 by 40, which ends
    // at 50,50.
    win::POINT to, end;
  } cases[] = {
      {TB_STRAIGHT_LINE_TOOL, 0, {50, 30}, {50, 50}},  // slanted: onto 45 degrees
      {TB_STRAIGHT_LINE_TOOL, 0, {60, 14}, {60, 10}},  // nearly flat: horizontal
      {TB_STRAIGHT_LINE_TOOL, 0, {12, 70}, {10, 70}},  // nearly upright: vertical
      {TB_LINE_TOOL, 0, {50, 30}, {50, 30}},          {TB_LINE_TOOL, 1, {50, 30}, {50, 50}},
  };
  for (const Case& c : cases) {
    // The last line stays selected at the same start: a press there would
    // be the pointer's.
    tb_deselect_all();
    use(c.tool);
    move_path({10, 10}, c.to, c.shift);
    const auto* line = reinterpret_cast<LineObject*>(last());
    EXPECT_EQ(val(line->start_x), 10);
    EXPECT_EQ(val(line->start_y), 10);
    EXPECT_EQ(val(line->end_x), c.end.x) << c.tool << " " << c.to.x;
    EXPECT_EQ(val(line->end_y), c.end.y) << c.tool << " " << c.to.x;
    // Both tools build a LineObject, so the message function is what tells a straight line from a
    // diagonal one once it is drawn, and with it the rules for later resizing.
    EXPECT_EQ(val(line->head.message),
              c.tool == TB_STRAIGHT_LINE_TOOL ? tb_straight_line_message : tb_line_message);
  }
}

TEST_F(ShapeToolTest, NewShapesTakeTheCurrentStyle) {
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  s.line_color = 0x00FF00;
  s.fill_on = 1;
  // The style is read whole and two fields are changed; the mask names just those two.
  tb_apply_attrs(TBA_LINE_COLOUR | TBA_FILL_KIND, &s, nullptr, nullptr);
  use(TB_RECT_TOOL);
  move_path({20, 30}, {80, 70});
  ShapeStyle got;
  // The style lies directly behind the common DisplayObject head. It is copied out by bytes
  // because the record is packed.
  std::memcpy(&got, reinterpret_cast<uint8_t*>(last()) + sizeof(DisplayObject), sizeof got);
  EXPECT_EQ(val(got.line_color), 0x00FF00u);
  EXPECT_EQ(val(got.fill_on), 1);
}

TEST_F(ShapeToolTest, ButtonDoubleClicksOpenTheirPalettes) {
  struct Case {
    int tool, command;
  } cases[] = {{TB_STRAIGHT_LINE_TOOL, 572},
               {TB_LINE_TOOL, 572},
               {TB_OVAL_TOOL, 575},
               {TB_RECT_TOOL, 573},
               {TB_ROUND_RECT_TOOL, 573}};
  for (const Case& c : cases) {
    // Several cases expect the same command, so a log left from the case before could pass the
    // check for a button that sent nothing.
    cmd_dispatch_log_clear();
    click_button(c.tool, TK_CLICK);
    // The double click follows a click on the same button, as it does from a mouse. The log is
    // searched for the command, so other commands sent along the way do no harm.
    click_button(c.tool, TK_DOUBLE_CLICK);
    const std::vector<int>& log = cmd_dispatch_log();
    EXPECT_NE(std::find(log.begin(), log.end(), c.command), log.end()) << c.tool;
  }
}

TEST_F(ShapeToolTest, TheToolsAnswerTheDispatchersQuestions) {
  ToolEvent e{};
  struct Case {
    ToolHandler h;
    int tool, kind, answer;
  } cases[] = {
      {tb_line_tool, TB_STRAIGHT_LINE_TOOL, TK_DRAWS_SHAPE, 0},
      {tb_line_tool, TB_STRAIGHT_LINE_TOOL, TK_ALWAYS_CONSTRAIN, 1},
      {tb_line_tool, TB_LINE_TOOL, TK_ALWAYS_CONSTRAIN, 0},
      {tb_line_tool, TB_LINE_TOOL, TK_CONSTRAINT_TYPE, 2},
      {tb_oval_tool, TB_OVAL_TOOL, TK_DRAWS_SHAPE, 1},
      {tb_rect_tool, TB_RECT_TOOL, TK_CONSTRAINT_TYPE, 1},
      {tb_round_rect_tool, TB_ROUND_RECT_TOOL, TK_ALWAYS_CONSTRAIN, 0},
  };
  for (const Case& c : cases) {
    // The handlers are called directly, so the event must name the tool. tb_line_tool serves both
    // line tools and answers TK_ALWAYS_CONSTRAIN with 1 for the straight line and 0 for the
    // diagonal by this field alone.
    e.tool = static_cast<int16_t>(c.tool);
    EXPECT_EQ(c.h(&e, c.kind), c.answer) << c.tool << " " << c.kind;
  }
}

TEST_F(ShapeToolTest, AStraightLineKeepsExactAndItsEndHandlesAnchorTheOtherEnd) {
  use(TB_STRAIGHT_LINE_TOOL);
  move_path({30, 20}, {31, 80});  // vertical
  auto* line = reinterpret_cast<LineObject*>(last());
  ASSERT_EQ(val(line->start_x), line->end_x);
  DisplayObject* o = &line->head;
  // The bounds are saved before they are set, as at the start of a drag. With no arguments there
  // is no undo recorder.
  dobj_send(o, DM_SAVE_BOUNDS, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = 5;
  a.rect = win::RECT{30, 20, 31, 100};  // the box handle adds a pixel
  dobj_send(o, DM_SET_BOUNDS, &a);
  EXPECT_EQ(val(line->start_x), line->end_x) << "still vertical";
  // The new box runs from 20 to 100, so the length follows the handle to 80 while the added pixel
  // of width is ignored.
  EXPECT_EQ(std::abs(line->end_y - line->start_y), 80);
  EXPECT_EQ(dobj_send(o, DM_CONSTRAINED_RESIZE, nullptr), 1);
  EXPECT_EQ(dobj_send(o, DM_CONSTRAINT_MODE, nullptr), 2);
  dobj_clear_args(&a);
  a.selector = DOBJ_LINE_START_HANDLE;
  // The answer comes back in a.x and a.y, not in the result: with the start handle held, the point
  // that stays put is the line's end.
  EXPECT_EQ(dobj_send(o, DM_ANCHORED_OPPOSITE, &a), 0);
  EXPECT_EQ(val(a.x), line->end_x);
  EXPECT_EQ(val(a.y), line->end_y);
  // A diagonal line is not kept exact and not constrained.
  use(TB_LINE_TOOL);
  // This line is upright only because it was drawn so. The same box handle with the same extra
  // pixel therefore tilts it, and its ends come to lie 101 - 100 = 1 apart.
  move_path({100, 20}, {100, 60});
  DisplayObject* d = last();
  EXPECT_EQ(dobj_send(d, DM_CONSTRAINED_RESIZE, nullptr), 0);
  dobj_send(d, DM_SAVE_BOUNDS, nullptr);
  dobj_clear_args(&a);
  a.selector = 5;
  a.rect = win::RECT{100, 20, 101, 60};
  dobj_send(d, DM_SET_BOUNDS, &a);
  const auto* dl = reinterpret_cast<LineObject*>(d);
  EXPECT_EQ(std::abs(dl->end_x - dl->start_x), 1);
}

TEST_F(ShapeToolTest, ALineMovedByUndoComesBackToItsEnds) {
  use(TB_LINE_TOOL);
  move_path({10, 10}, {50, 30});
  auto* line = reinterpret_cast<LineObject*>(last());
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // The recorder goes in with DM_SAVE_BOUNDS, so the old ends are recorded before DM_SET_BOUNDS
  // overwrites them. tb_end_undo_step then closes the step, which keeps it apart from the drawing
  // of the line.
  a.pointer = reinterpret_cast<void*>(&tb_undo_recorder);
  dobj_send(&line->head, DM_SAVE_BOUNDS, &a);
  dobj_clear_args(&a);
  // The line's own end handles take a point in a.x and a.y, where the box handles above take a
  // whole rectangle in a.rect.
  a.selector = DOBJ_LINE_END_HANDLE;
  a.x = 90;
  a.y = 90;
  dobj_send(&line->head, DM_SET_BOUNDS, &a);
  tb_end_undo_step(1);
  ASSERT_EQ(val(line->end_x), 90);
  tb_undo();
  line = reinterpret_cast<LineObject*>(last());
  EXPECT_EQ(val(line->end_x), 50);
  EXPECT_EQ(val(line->end_y), 30);
  // The box does not tell which of its diagonals the line follows, so the direction has to come
  // back too; it is 1 for this line, running right and down.
  EXPECT_EQ(val(line->direction), 1);
}

TEST_F(ShapeToolTest, TheCornerHandleShowsWithItsToolAndClampsAtBothEdgesAndTheCentre) {
  use(TB_ROUND_RECT_TOOL);
  move_path({20, 20}, {99, 59});  // box 20,20 - 100,60: centre 60,40
  auto* rr = reinterpret_cast<RoundRectObject*>(last());
  DisplayObject* o = &rr->head;
  ASSERT_TRUE(o->flags & DOBJ_SELECTED);
  // The handle lies half the corner's size in from the box's top left: 20 + 30 / 2 = 35 both ways.
  const win::POINT handle = tb_corner_handle_point(obj_rect_get(o->bounds), rr->corner_w, rr->corner_h);
  EXPECT_EQ(val(handle.x), 35);
  EXPECT_EQ(val(handle.y), 35);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = handle.x;
  a.y = handle.y;
  EXPECT_EQ(dobj_send(o, DM_HIT_HANDLES, &a), TB_CORNER_HANDLE);
  // The box's own top left corner, where the pointer finds resize handle 1 at the end of this
  // test.
  a.x = 20;
  a.y = 20;
  EXPECT_EQ(dobj_send(o, DM_HIT_HANDLES, &a), 0) << "only the corner handle while its tool is current";
  // The corner becomes twice the handle's distance from the top left, held between 0 and the box's
  // 80 by 40. For 30,25 that is 2 * 10 by 2 * 5; for 70,5 the width 100 is cut to 80 and the
  // height, above the box, becomes 0. The point is absolute, so no case depends on the one before.
  struct Case {
    win::POINT to;
    int32_t w, h;
  } cases[] = {
      {{200, 200}, 80, 40},  // past the centre: the box's size
      {{0, 0}, 0, 0},        // above and left of the box
      {{30, 25}, 20, 10},
      {{70, 5}, 80, 0},
  };
  for (const Case& c : cases) {
    dobj_clear_args(&a);
    a.selector = TB_CORNER_HANDLE;
    a.x = c.to.x;
    a.y = c.to.y;
    dobj_send(o, DM_SET_BOUNDS, &a);
    EXPECT_EQ(val(rr->corner_w), c.w) << c.to.x;
    EXPECT_EQ(val(rr->corner_h), c.h) << c.to.x;
  }
  use(TB_POINTER);
  dobj_clear_args(&a);
  a.x = 20;
  a.y = 20;
  EXPECT_EQ(dobj_send(o, DM_HIT_HANDLES, &a), 1) << "the eight resize handles are back";
}

TEST_F(ShapeToolTest, TheCornerHandleDraggedWithTheToolCurrentStopsAtTheCentre) {
  use(TB_ROUND_RECT_TOOL);
  move_path({20, 20}, {99, 59});
  const size_t made = count();
  // The press on the corner handle is the pointer's: it drags the handle.
  move_path({35, 35}, {300, 300});
  EXPECT_EQ(count(), made) << "no second rounded rectangle";
  auto* rr = reinterpret_cast<RoundRectObject*>(last());
  EXPECT_EQ(val(rr->corner_w), 80);
  EXPECT_EQ(val(rr->corner_h), 40);
  // One undo takes back the whole drag, though the handle passed through several points, and
  // leaves the shape itself drawn.
  tb_undo();
  rr = reinterpret_cast<RoundRectObject*>(last());
  EXPECT_EQ(val(rr->corner_w), 30);
}

TEST_F(ShapeToolTest, ACornerChangeIsOneUndoStep) {
  use(TB_ROUND_RECT_TOOL);
  move_path({20, 20}, {99, 59});
  auto* rr = reinterpret_cast<RoundRectObject*>(last());
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = reinterpret_cast<void*>(&tb_undo_recorder);
  dobj_send(&rr->head, DM_SAVE_BOUNDS, &a);
  dobj_clear_args(&a);
  a.selector = TB_CORNER_HANDLE;
  a.x = 25;
  a.y = 25;
  dobj_send(&rr->head, DM_SET_BOUNDS, &a);
  tb_end_undo_step(1);
  // Twice the handle's distance from the box's edge: 2 * (25 - 20) = 10.
  ASSERT_EQ(val(rr->corner_w), 10);
  tb_undo();
  rr = reinterpret_cast<RoundRectObject*>(last());
  EXPECT_EQ(val(rr->corner_w), 30);
  EXPECT_EQ(val(rr->corner_h), 30);
}

// A block whose style is all zero bytes, as a program that saved before
// setting its attributes wrote it: its text is taken, but new shapes keep
// an outline and draw it.
TEST_F(ShapeToolTest, AnUnsetStyleFromTheFileLeavesNewShapesOutlined) {
  uint8_t block[96] = {};
  TextAttrs t{};
  t.size = 24;
  // The block holds the shape style first and the text attributes straight after it. The style's
  // bytes stay zero, which read literally would mean no outline and a pen of width 0.
  std::memcpy(block + sizeof(ShapeStyle), &t, sizeof t);
  ASSERT_TRUE(tb_take_settings_block(block, 96));
  ShapeStyle s{};
  TextAttrs gt{};
  tb_current_attrs(&s, &gt);
  EXPECT_EQ(val(gt.size), 24);
  EXPECT_EQ(val(s.line_on), 1);
  EXPECT_EQ(val(s.pen_width), 1);

  use(TB_RECT_TOOL);
  move_path({20, 30}, {80, 70});
  DisplayObject* o = last();
  ASSERT_TRUE(o);
  // Drawn as the screen draws it, onto a white surface.
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  win::HBITMAP bm = win::CreateBitmap(120, 100, 1, 32, nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  win::RECT all{0, 0, 120, 100};
  win::FillRect(dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  // The object is drawn by hand here, outside a screen pass, so it needs a redraw list of its own
  // covering the whole surface.
  o->redraw_list = rl_add_rect(0, &all);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  dobj_send(o, DM_DRAW, &a);
  // The list was lent for this one draw; an object of the edit list must not keep one past it.
  o->redraw_list = 0;
  // The box is 20,30 - 81,71, so the three points lie on its left edge, on its top edge and well
  // inside. The mask leaves the colour bytes alone for comparison.
  EXPECT_EQ(win::GetPixel(dc, 20, 50) & 0xFFFFFF, 0u);         // its left edge
  EXPECT_EQ(win::GetPixel(dc, 50, 30) & 0xFFFFFF, 0u);         // its top edge
  EXPECT_EQ(win::GetPixel(dc, 50, 50) & 0xFFFFFF, 0xFFFFFFu);  // not filled
  // The old bitmap goes back in first, because GDI does not delete a bitmap that is still selected
  // into a device context.
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  win::DeleteObject(bm);
  // The block replaced the toolbox's current attributes, the text size of 24 among them; the
  // defaults go back so that they do not carry over into a later test.
  tb_default_attrs();
}

}  // namespace
