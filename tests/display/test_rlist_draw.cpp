// Update lists on device contexts: clipping to a list (in device units under
// a window origin), copying and filling its rectangles.
#include <gtest/gtest.h>

#include "display/rlist.h"
#include "display_test_util.h"

namespace {

using display_test::Canvas;
using display_test::str;

// Checks update lists by their effect on pixels: each test builds a list from 0 with rl_add_rect,
// clips, copies or fills through it on small canvases, then counts or probes the coloured pixels.
// The fixture empties the list pool before and after each test, so no list outlives its test.
constexpr win::COLORREF kRed = 0x0000FF;

class UpdateListDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    rl_free_pool();
  }
  void TearDown() override { rl_free_pool(); }
  static void fill_all(Canvas& cv, win::COLORREF c) {
    win::HBRUSH b = win::CreateSolidBrush(c);
    // Larger than the canvases on every side, so only the clip region limits what is painted.
    win::RECT r{-100, -100, 200, 200};
    win::FillRect(cv.dc, &r, b);
    win::DeleteObject(b);
    win::SelectClipRgn(cv.dc, win::HRGN());  // read every pixel back
  }
};

TEST_F(UpdateListDraw, ClipRegionIsTheUnionShiftedByTheWindowOrigin) {
  Canvas cv(40, 40);
  win::RECT a{10, 10, 15, 15}, b{40, 40, 45, 45};  // scene coordinates, far apart
  UpdateList list = rl_add_rect(rl_add_rect(0, &a), &b);
  ASSERT_EQ(rl_count(list), 2);
  win::SetWindowOrgEx(cv.dc, 10, 10, nullptr);
  ASSERT_EQ(rl_clip_to_list(list, nullptr, cv.dc), 1);
  // The clip region is held in device units, so resetting the origin does not move it.
  win::SetWindowOrgEx(cv.dc, 0, 0, nullptr);
  fill_all(cv, kRed);
  // Two 5 by 5 squares, at 0,0 and 30,30 after the shift; their bounding box would give 1225.
  EXPECT_EQ(cv.count(kRed), 50);
  EXPECT_EQ(cv.at(0, 0), kRed);
  EXPECT_EQ(cv.at(30, 30), kRed);
  EXPECT_EQ(cv.at(5, 5), 0xFFFFFFu);
}

TEST_F(UpdateListDraw, ClipWithARectangleThatMeetsNothingKeepsTheOldClip) {
  Canvas cv(40, 40);
  win::RECT a{0, 0, 10, 10};
  UpdateList list = rl_add_rect(0, &a);
  win::IntersectClipRect(cv.dc, 20, 20, 30, 30);
  win::RECT away{50, 50, 60, 60};
  EXPECT_EQ(rl_clip_to_list(list, &away, cv.dc), 0);
  fill_all(cv, kRed);
  EXPECT_EQ(str(cv.ink()), "20,20,30,30");
  // A rectangle that meets the entry clips to their intersection.
  win::RECT part{5, 5, 30, 30};
  Canvas cv2(40, 40);
  EXPECT_EQ(rl_clip_to_list(list, &part, cv2.dc), 1);
  fill_all(cv2, kRed);
  EXPECT_EQ(str(cv2.ink()), "5,5,10,10");
}

TEST_F(UpdateListDraw, BlitAndFillEachRectangle) {
  Canvas src(30, 30, kRed), dst(30, 30);
  win::RECT a{1, 1, 4, 4}, b{25, 25, 28, 29};
  UpdateList list = rl_add_rect(rl_add_rect(0, &a), &b);
  rl_blit(list, src.dc, dst.dc);
  // 3 by 3 pixels for a, 3 by 4 for b.
  EXPECT_EQ(dst.count(kRed), 9 + 12);
  Canvas filled(30, 30);
  rl_fill_color(list, filled.dc, 0x00FF00);
  EXPECT_EQ(filled.count(0x00FF00), 21);
}

}  // namespace
