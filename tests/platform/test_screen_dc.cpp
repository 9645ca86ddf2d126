// The screen's device context: drawing in screen coordinates lands on the
// top-level window it covers, and an inverting draw done twice leaves the
// window as it was.
#include <gtest/gtest.h>

#include <vector>

#include "test_user_util.h"
#include "win/gdi.h"
#include "win/user_testing.h"

namespace {

using namespace win;

class ScreenDcTest : public user_test::UserTest {};

TEST_F(ScreenDcTest, InvertedRectanglesShowOnTheWindowAndASecondDrawRemovesThem) {
  HWND w = top("Covered", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  std::vector<uint32_t> before, after;
  int width = 0, height = 0;
  ASSERT_TRUE(win::test::window_pixels(w, &before, &width, &height));

  HDC dc = GetDC(HWND());
  ASSERT_TRUE(dc);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SetROP2(dc, R2_NOT);
  Rectangle(dc, 110, 60, 150, 90);  // screen coordinates: (10, 10) to (50, 40) of the window
  ASSERT_TRUE(win::test::window_pixels(w, &after, &width, &height));
  auto at = [&](const std::vector<uint32_t>& p, int x, int y) {
    return p[static_cast<size_t>(y * width + x)];
  };
  EXPECT_EQ(at(after, 10, 20), at(before, 10, 20) ^ 0xFFFFFFu) << "the left side, inverted";
  EXPECT_EQ(at(after, 30, 25), at(before, 30, 25)) << "no brush: the inside stays";
  Rectangle(dc, 110, 60, 150, 90);
  ReleaseDC(HWND(), dc);
  ASSERT_TRUE(win::test::window_pixels(w, &after, &width, &height));
  EXPECT_EQ(after, before);
  DestroyWindow(w);
}

}  // namespace
