// The grid: snapping of points, presses, drags and resize handles; the
// marks drawn over an update list in the colour the background asks for;
// View > Grid and View > Snap To Grid through the command dispatcher and the
// menus' questions; the paste point the pointer's presses set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/color.h"
#include "display/rlist.h"
#include "fileops/open.h"
#include "frame/wndpt.h"
#include "pointer_test_util.h"
#include "shell/cmddisp.h"
#include "shell/menustat.h"
#include "store/ndworld.h"
#include "toolbox/tbclip.h"
#include "toolbox/tbgrid.h"

namespace {

using toolbox_test::EditingTest;
using toolbox_test::same;

std::string text(const win::RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(GridSnap, PointsSnapToSixteenTruncatingTowardZeroOnlyWhileSnapIsOn) {
  tb_grid_reset();
  win::POINT p{7, 9};
  tb_snap_point(&p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  tb_set_snap(1);
  struct Case {
    int32_t in, want;
  } cases[] = {{-9, 0}, {-8, 0}, {-23, 0}, {-24, -16}, {7, 0}, {8, 16}, {23, 16}, {24, 32}, {0, 0}};
  for (const Case& c : cases) {
    win::POINT q{c.in, c.in};
    tb_snap_point(&q);
    EXPECT_EQ(q.x, c.want) << c.in;
    EXPECT_EQ(q.y, c.want) << c.in;
  }
  tb_grid_reset();
}

struct GridTest : EditingTest {
  void SetUp() override {
    EditingTest::SetUp();
    tb_grid_reset();
    open({{10, 10, 30, 30}, {40, 40, 60, 60}});
    // The background colour and the changed mark are the current piece's.
    cur_piece_set_file(nd_id_file(root()));
  }
  void TearDown() override {
    cur_piece_set_file(0);
    tb_grid_reset();
    EditingTest::TearDown();
  }
};

TEST_F(GridTest, ADragMovesByWholeGridStepsAndAHandleLandsOnTheGrid) {
  tb_set_snap(1);
  select_only({0});
  // Pressed at (20, 20) -> (16, 16), released at (37, 29) -> (32, 32).
  drag({20, 20}, {37, 29});
  EXPECT_TRUE(same(edited()[0], {26, 26, 46, 46})) << text(edited()[0]);

  // The bottom-right handle's pixel (59, 59) of the second box snaps to
  // (64, 64) and follows the snapped pen to (80, 80).
  select_only({1});
  drag({59, 59}, {83, 77});
  const win::RECT r = edited()[1];
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - 1, 80) << text(r);
  EXPECT_EQ(r.bottom - 1, 80) << text(r);

  // Without snapping the same drag follows the pen pixel for pixel.
  tb_set_snap(0);
  select_only({0});
  drag({30, 30}, {33, 35});
  EXPECT_TRUE(same(edited()[0], {29, 31, 49, 51})) << text(edited()[0]);
}

TEST_F(GridTest, ANewShapeStartsAndEndsOnTheGrid) {
  tb_set_snap(1);
  ASSERT_EQ(tb_select_tool(5), 1);  // the rectangle tool
  // The pointer hovers first, as a mouse does, so that the cursor makes the
  // press the drawing tool's.
  send(TK_MOVE, 100, 101);
  drag({100, 101}, {141, 133});
  const std::vector<win::RECT> after = edited();
  ASSERT_EQ(after.size(), 3u);
  const win::RECT r = after[2];
  EXPECT_EQ(r.left, 96) << text(r);
  EXPECT_EQ(r.top, 96) << text(r);
  EXPECT_EQ(r.right - 1, 144) << text(r);
  EXPECT_EQ(r.bottom - 1, 128) << text(r);
}

// The next paste lands at the last press: the snapped point of each of the
// pointer's own presses, not of a press it takes over from a drawing tool.
// Opening a display unsets it; unset, it defaults to the stage's centre and
// each paste moves it 16 on, unset again past the stage.
TEST_F(GridTest, PointerPressesSetThePastePointOnTheGrid) {
  EXPECT_EQ(tb_kept_paste_point().x, -1) << "opening a display unsets it";
  win::RECT stage{};
  wnd_presentation_rect(&stage);
  const int w = stage.right - stage.left, h = stage.bottom - stage.top;
  win::POINT p = tb_paste_point();
  EXPECT_EQ(p.x, w / 2);
  EXPECT_EQ(p.y, h / 2);

  tb_set_snap(1);
  send(TK_PRESS, 45, 53);
  send(TK_RELEASE, 45, 53);
  p = tb_kept_paste_point();
  EXPECT_EQ(p.x, 48);
  EXPECT_EQ(p.y, 48);
  tb_set_snap(0);
  send(TK_PRESS, 100, 101);
  send(TK_RELEASE, 100, 101);
  EXPECT_EQ(tb_kept_paste_point().x, 100);
  EXPECT_EQ(tb_kept_paste_point().y, 101);

  // The rectangle tool's press on a selected box goes to the pointer: no
  // new point.
  ASSERT_EQ(tb_select_tool(5), 1);
  select_only({0});
  send(TK_MOVE, 15, 15);
  send(TK_PRESS, 15, 15);
  send(TK_RELEASE, 15, 15);
  ASSERT_EQ(edited().size(), 2u) << "the pointer took the press";
  EXPECT_EQ(tb_kept_paste_point().x, 100);
  ASSERT_EQ(tb_select_tool(TB_POINTER), 1);

  tb_advance_paste_point();
  EXPECT_EQ(tb_kept_paste_point().x, 116);
  EXPECT_EQ(tb_kept_paste_point().y, 117);
  tb_set_paste_point(win::POINT{w - 10, 20});
  tb_advance_paste_point();
  EXPECT_EQ(tb_kept_paste_point().x, -1) << "past the stage's right edge";
  tb_advance_paste_point();
  EXPECT_EQ(tb_kept_paste_point().x, -1) << "an unset point stays unset";

  tb_set_paste_point(win::POINT{5, 5});
  ASSERT_EQ(img_commit_edit(), 1);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(tb_kept_paste_point().y, -1);
}

// Draws the grid over a white or coloured 100 by 100 surface through an
// update list; the pixels are read back.
struct Surface {
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  win::HBITMAP bm = win::CreateBitmap(100, 100, 1, 32, nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  explicit Surface(win::COLORREF fill) {
    win::RECT all{0, 0, 100, 100};
    win::HBRUSH b = win::CreateSolidBrush(fill);
    win::FillRect(dc, &all, b);
    win::DeleteObject(b);
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
  void draw(const win::RECT& r) {
    UpdateList list = rl_add_rect(0, &r);
    tb_draw_grid(list, dc);
    rl_free_pool();
  }
  win::COLORREF at(int x, int y) { return win::GetPixel(dc, x, y) & 0xFFFFFF; }
};

TEST_F(GridTest, MarksAreCrossesEveryThirtyTwoPixelsInsideTheUpdateList) {
  const win::COLORREF white = 0xFFFFFF;
  {
    Surface s(white);
    s.draw({0, 0, 100, 100});
    EXPECT_EQ(s.at(34, 32), white) << "nothing while the grid is not shown";
  }
  tb_set_grid_shown(1);
  Surface s(white);
  s.draw({0, 0, 100, 100});
  struct Pixel {
    int x, y;
    bool set;
  } pixels[] = {
      {32, 32, true},
      {33, 32, false},
      {34, 32, true},
      {36, 32, true},
      {37, 32, false},
      {30, 32, true},
      {28, 32, true},
      {27, 32, false},
      {32, 34, true},
      {32, 36, true},
      {32, 30, true},
      {32, 28, true},
      {33, 33, false},
      {64, 64, true},
      {66, 64, true},
      // The edges: no centre at 0, arms from 1 to 3 inwards.
      {0, 0, false},
      {1, 0, true},
      {3, 0, true},
      {4, 0, false},
      {0, 1, true},
      {0, 3, true},
      {0, 4, false},
      {1, 32, true},
      {3, 32, true},
      {32, 1, true},
      {32, 0, false},
      {16, 16, false},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(s.at(p.x, p.y), p.set ? TB_GRID_GREY : white) << p.x << "," << p.y;

  // Only what the update list holds is drawn.
  Surface part(white);
  part.draw({63, 63, 100, 100});
  EXPECT_EQ(part.at(32, 32), white);
  EXPECT_EQ(part.at(64, 64), TB_GRID_GREY);
  EXPECT_EQ(part.at(66, 64), TB_GRID_GREY);
  EXPECT_EQ(part.at(64, 62), white) << "the up arm lies outside";
  EXPECT_EQ(part.at(62, 64), white) << "the left arm lies outside";
}

TEST_F(GridTest, AMidGreyBackgroundGetsBlackMarksAndWhiteOrBlackGetGrey) {
  tb_set_grid_shown(1);
  struct Case {
    win::COLORREF background, mark;
  } cases[] = {{0xFFFFFF, TB_GRID_GREY}, {0x000000, TB_GRID_GREY}, {0x808080, 0}, {0x408080, TB_GRID_GREY}};
  for (const Case& c : cases) {
    ASSERT_EQ(nd_put_long(root(), COLOR_TAG_BACKGROUND, static_cast<int32_t>(c.background)), 0);
    ASSERT_EQ(color_file_background(), c.background);
    Surface s(0x00FF00);
    s.draw({0, 0, 100, 100});
    EXPECT_EQ(s.at(32, 32), c.mark) << std::hex << c.background;
  }
}

TEST_F(GridTest, TheViewCommandsToggleTheGridAndSnapAndTheMenusCheckThem) {
  menu_reset_queries();
  nd_file_set_changed(cur_piece_file(), false);
  scr_update();
  EXPECT_FALSE(menu_queries().editor_grid());
  EXPECT_FALSE(menu_queries().editor_snap());
  EXPECT_EQ(cmd_dispatch(144), 1);
  EXPECT_EQ(tb_grid_shown(), 1);
  EXPECT_TRUE(menu_queries().editor_grid());
  EXPECT_TRUE(nd_file_is_changed(cur_piece_file())) << "the grid is kept with the file";
  EXPECT_TRUE(scr_update_pending()) << "the stage is drawn again with the marks";
  EXPECT_EQ(tb_snap_on(), 0) << "the settings are independent";

  EXPECT_EQ(cmd_dispatch(145), 1);
  EXPECT_TRUE(menu_queries().editor_snap());
  EXPECT_EQ(cmd_dispatch(145), 1);
  EXPECT_FALSE(menu_queries().editor_snap());
  EXPECT_EQ(cmd_dispatch(144), 1);
  EXPECT_FALSE(menu_queries().editor_grid());
  for (int c : cmd_later_log()) EXPECT_TRUE(c != 144 && c != 145) << c;
}

TEST(GridShown, WithNoDisplayOpenOnlyTheFlagChanges) {
  tb_grid_reset();
  ASSERT_FALSE(tb_window_state().toolbox);
  tb_set_grid_shown(1);
  EXPECT_EQ(tb_grid_shown(), 1);
  EXPECT_FALSE(scr_update_pending());
  tb_grid_reset();
}

}  // namespace
