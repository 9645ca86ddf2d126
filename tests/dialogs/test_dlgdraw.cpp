// The 3-D frame's pixels by style, state and line count, the bevel's fill
// and the etched line.
#include <gtest/gtest.h>

#include "dialogs/dlgdraw.h"
#include "frame/version.h"
#include "win/gdi.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

constexpr COLORREF kBack = RGB(0, 0, 255);

class DlgDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    HDC screen = GetDC(HWND());
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, 40, 40);
    ReleaseDC(HWND(), screen);
    old_ = SelectObject(dc_, bitmap_);
    clear();
    ASSERT_TRUE(ut_3d_look());
  }
  void clear() {
    const RECT all{0, 0, 40, 40};
    HBRUSH b = CreateSolidBrush(kBack);
    FillRect(dc_, &all, b);
    DeleteObject(b);
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  COLORREF at(int x, int y) { return GetPixel(dc_, x, y); }
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST_F(DlgDraw, FrameLinesTakeTheirColourByStyleStateAndCount) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                 light = GetSysColor(COLOR_BTNHIGHLIGHT), frame = GetSysColor(COLOR_WINDOWFRAME);
  ASSERT_NE(shadow, light);
  ASSERT_NE(frame, face);
  struct Case {
    int style;
    bool enabled, twice;
    COLORREF outer_tl, inner_tl, inner_br, outer_br;
  };
  const Case cases[] = {
      {0, true, true, shadow, frame, face, light},      // the sunken well of a swatch
      {1, true, true, frame, light, shadow, frame},     // raised
      {1, true, false, face, kBack, kBack, frame},      // raised, one line a side
      {0, false, true, shadow, shadow, shadow, light},  // sunken, disabled
      {1, false, true, shadow, light, shadow, shadow},  // raised, disabled
  };
  const RECT r{10, 10, 30, 26};  // l, t, r, b
  for (const Case& c : cases) {
    clear();
    dlg_draw_frame3d(dc_, r, c.style, c.enabled, c.twice);
    SCOPED_TRACE(testing::Message() << "style " << c.style << " enabled " << c.enabled << " twice "
                                    << c.twice);
    EXPECT_EQ(at(10, 10), c.outer_tl);  // the corner belongs to the top-left line
    EXPECT_EQ(at(29, 10), c.outer_tl);  // the top line reaches r - 1
    EXPECT_EQ(at(10, 24), c.outer_tl);  // the left line stops above b - 1
    EXPECT_EQ(at(10, 25), c.outer_br);
    EXPECT_EQ(at(29, 25), c.outer_br);
    EXPECT_EQ(at(30, 10), kBack);  // nothing at r or b
    EXPECT_EQ(at(10, 26), kBack);
    EXPECT_EQ(at(11, 11), c.inner_tl);
    EXPECT_EQ(at(27, 24), c.inner_br);
    EXPECT_EQ(at(15, 15), kBack);  // the inside is left alone
  }
}

TEST_F(DlgDraw, ABevelFillsInsideItsFrameOnlyWhenAsked) {
  const RECT r{10, 10, 30, 26};
  dlg_draw_bevel(dc_, r, 0, true, true, false, RGB(255, 0, 0));
  EXPECT_EQ(at(15, 15), kBack);
  dlg_draw_bevel(dc_, r, 0, true, true, true, RGB(255, 0, 0));
  EXPECT_EQ(at(12, 12), RGB(255, 0, 0));  // two in at the left and top
  EXPECT_EQ(at(28, 24), RGB(255, 0, 0));  // one in at the right and bottom
  EXPECT_EQ(at(11, 11), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(at(10, 10), GetSysColor(COLOR_BTNSHADOW));
}

TEST_F(DlgDraw, AnEtchedLineIsShadowThenHighlight) {
  dlg_draw_etched_line(dc_, RECT{5, 5, 35, 20}, false);
  EXPECT_EQ(at(5, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(at(34, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(at(5, 6), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(5, 7), kBack);
  dlg_draw_etched_line(dc_, RECT{20, 22, 30, 38}, true);
  EXPECT_EQ(at(20, 22), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(at(21, 37), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(22, 30), kBack);
}

}  // namespace
