// The custom scroll bar: range and position, arrow, rocker, page and thumb
// tracking with auto-repeat on a hand-driven clock, the mouse taken in a
// scrolled presentation window, and the bar's pixels.
#include <gtest/gtest.h>

#include <vector>

#include "display/screen_w.h"
#include "shell/ssb.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;

constexpr int kX = 100, kY = 20, kW = 16, kH = 200;

std::vector<int32_t> g_positions;
std::vector<int> g_flags;

void record(ScrollBar, int32_t position, int flag, intptr_t) {
  g_positions.push_back(position);
  g_flags.push_back(flag);
}

class SsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    test::set_tick(1000);
    g_positions.clear();
    g_flags.clear();
  }
  void TearDown() override {
    ssb_set_tracking_step({});
    if (bar_) ssb_destroy(bar_);
    test::use_real_clock();
  }
  // A text field's bar over 200 pixels more than fits, a page of 100.
  void make(uint32_t style, int32_t count = 201, int32_t unit = 1) {
    bar_ = ssb_create(HWND(), kX, kY, kW, kH, record, 7, HGLOBAL(), style);
    ASSERT_TRUE(bar_);
    ssb_set_range(bar_, count, unit, 100, 5, 30);
    g_positions.clear();
    g_flags.clear();
  }
  const ScrollBarState* state() {
    auto* s = static_cast<ScrollBarState*>(GlobalLock(bar_));
    GlobalUnlock(bar_);
    return s;
  }
  // A press at a point: the button goes down there; `release_after` loop
  // steps later it comes up (at once when 0). Then the mouse moves as the
  // step function says.
  int press(int x, int y, int release_after, std::function<void(int step)> each = {}) {
    test::mouse_move(x, y);
    if (release_after > 0) test::mouse_button(0, true, x, y);
    int step = 0;
    ssb_set_tracking_step([&, release_after] {
      ++step;
      if (each) each(step);
      if (step == release_after) {
        POINT p{};
        GetCursorPos(&p);
        test::mouse_button(0, false, p.x, p.y);
      }
    });
    const int hit = ssb_click(bar_, x, y);
    ssb_set_tracking_step({});
    test::pump_messages();
    return hit;
  }

  ScrollBar bar_{};
};

TEST_F(SsbTest, RangeAndPositionClampAndReport) {
  make(SSB_STYLE_STANDARD);
  EXPECT_EQ(state()->maximum, 200);
  EXPECT_EQ(ssb_set_pos(bar_, 250, 0), 0) << "answers the old position";
  EXPECT_EQ(ssb_get_pos(bar_), 200) << "clamped to the maximum";
  EXPECT_EQ(ssb_set_pos(bar_, -5, 0), 200);
  EXPECT_EQ(ssb_offset(bar_), 0);
  ssb_set_pos(bar_, 100, 0);
  EXPECT_EQ(ssb_thumb_offset(state()), (kH - 37) * 100 / 200);
  // A smaller range pulls the position in and tells the owner.
  g_positions.clear();
  g_flags.clear();
  ssb_set_range(bar_, 51, 1, 100, 5, 30);
  EXPECT_EQ(g_positions, (std::vector<int32_t>{50}));
  EXPECT_EQ(g_flags, (std::vector<int>{0}));
  // Lines of ten units: positions are in lines.
  ssb_set_range(bar_, 21, 10, 5, 1, 1);
  EXPECT_EQ(state()->maximum, 200);
  ssb_set_pos(bar_, 3, 0);
  EXPECT_EQ(ssb_offset(bar_), 30);
  EXPECT_EQ(ssb_get_pos(bar_), 3);
  // An empty range keeps the thumb at the top.
  ssb_set_range(bar_, 1, 1, 100, 5, 30);
  EXPECT_EQ(ssb_offset(bar_), 0);
  EXPECT_EQ(ssb_thumb_offset(state()), 0);
}

TEST_F(SsbTest, StepsOfLargeUnitsStopAtTheEndsInsteadOfWrapping) {
  // Two lines of 2^30 units: the range reaches the largest position.
  make(SSB_STYLE_STANDARD, 3, 1 << 30);
  const int32_t most = state()->maximum;
  ASSERT_EQ(most, INT32_MAX);
  ssb_set_pos(bar_, 3, 0);
  EXPECT_EQ(ssb_offset(bar_), most) << "lines past the end";
  ssb_set_pos(bar_, -3, 0);
  EXPECT_EQ(ssb_offset(bar_), 0) << "lines before the start";
  press(kX + 8, kY + kH - 20, 0);  // a page below the thumb
  EXPECT_EQ(ssb_offset(bar_), most);
  press(kX + 8, kY + 16, 0);  // and one above it
  EXPECT_EQ(ssb_offset(bar_), 0);
  // Dragging the thumb to the end and letting go there.
  press(kX + 8, ssb_thumb_rect(state()).top + 1, 2, [&](int step) {
    if (step == 1) test::mouse_move(kX + 8, kY + kH + 50);
  });
  EXPECT_EQ(ssb_offset(bar_), most / (1 << 30) * (1 << 30));
}

TEST_F(SsbTest, ArrowClickStepsAndRepeatsAfterTheDelay) {
  make(SSB_STYLE_STANDARD);
  // A click on the lower arrow: one step of (30 - 5) / 2.
  EXPECT_EQ(press(kX + 8, kY + kH - 8, 0), 1);
  EXPECT_EQ(ssb_offset(bar_), 12);
  EXPECT_EQ(g_flags.back(), 1) << "the end of the press is told";
  // Held for 150 ms: still one step.
  press(kX + 8, kY + kH - 8, 150);
  EXPECT_EQ(ssb_offset(bar_), 24);
  // Held for 205 loops of 1 ms: a step every loop once 200 ms have passed
  // (loops 202 to 205), after the first.
  press(kX + 8, kY + kH - 8, 205);
  EXPECT_EQ(ssb_offset(bar_), 24 + 12 * 5);
  // The upper arrow goes back; a press outside the bar is not taken.
  press(kX + 8, kY + 8, 0);
  EXPECT_EQ(ssb_offset(bar_), 24 + 12 * 4);
  EXPECT_EQ(press(kX - 1, kY + 8, 0), 0);
}

TEST_F(SsbTest, RockerSpeedGrowsWithTheDistanceFromItsCentre) {
  make(SSB_STYLE_ROCKER);
  const int top = kY + kH - 20, centre = (top + kY + kH - 1) / 2;
  struct Case {
    int dy;
    int32_t moved;
  } cases[] = {{1, 5}, {2, 5}, {9, 30}, {0, 0}, {5, 5 + 25 * 3 / 7}};
  for (const Case& c : cases) {
    ssb_set_pos(bar_, 100, 0);
    press(kX + 8, centre + c.dy, 0);
    EXPECT_EQ(ssb_offset(bar_), 100 + c.moved) << c.dy << " below the centre";
  }
  ssb_set_pos(bar_, 100, 0);
  press(kX + 8, centre - 9, 0);
  EXPECT_EQ(ssb_offset(bar_), 70) << "above the centre moves up";
  // Held while the mouse goes far below: the speed stops at 9, the large
  // step, for the repeats of loops 202 to 205.
  ssb_set_pos(bar_, 0, 0);
  press(kX + 8, centre + 1, 205, [&](int step) {
    if (step == 1) test::mouse_move(kX + 8, centre + 40);
  });
  EXPECT_EQ(ssb_offset(bar_), 5 + 4 * 30);
}

TEST_F(SsbTest, RockerReleaseLandsOnAWholeLine) {
  make(SSB_STYLE_ROCKER, 21, 10);  // lines of 10, steps of 5 and 30
  const int centre = (kY + kH - 20 + kY + kH - 1) / 2;
  press(kX + 8, centre + 1, 0);  // 5: half a line
  EXPECT_EQ(ssb_offset(bar_), 10) << "moving down rounds up";
  press(kX + 8, centre - 1, 0);  // 5
  EXPECT_EQ(ssb_offset(bar_), 0) << "moving up rounds down";
}

TEST_F(SsbTest, PageClickStopsWhenTheThumbPassesTheMouse) {
  make(SSB_STYLE_STANDARD, 1001);  // 1000 pixels of range, pages of 100
  const int32_t length = kH - 37;
  // The thumb's bottom passes y after 2 pages: at offset L * 200 / 1000.
  const int y = kY + 15 + length * 250 / 1000;
  press(kX + 8, y, 600);  // held long enough for many repeats
  EXPECT_EQ(ssb_offset(bar_), 300);
  EXPECT_GE(ssb_thumb_rect(state()).bottom, y);
  // Above the thumb pages up, one page for a click.
  press(kX + 8, kY + 16, 0);
  EXPECT_EQ(ssb_offset(bar_), 200);
}

TEST_F(SsbTest, ThumbFollowsTheMouseAndSnapsToTheNearerLine) {
  make(SSB_STYLE_STANDARD, 21, 10);  // 20 lines of 10
  const int32_t length = kH - 37;
  const RECT thumb = ssb_thumb_rect(state());
  const int grab_y = thumb.top + 2;
  // Dragged by 44 pixels: offset 44 is position ceil(44 * 200 / L).
  const int32_t dragged = (44 * 200 + length - 1) / length;
  int32_t during = -1;
  press(kX + 8, grab_y, 3, [&](int step) {
    if (step == 1) test::mouse_move(kX + 8, grab_y + 44);
    if (step == 2) during = ssb_offset(bar_);
  });
  EXPECT_EQ(during, dragged);
  EXPECT_EQ(ssb_offset(bar_), (dragged + 5) / 10 * 10) << "released between lines: the nearer one";
  // Dragged past the track's end: the maximum.
  press(kX + 8, ssb_thumb_rect(state()).top + 1, 2, [&](int step) {
    if (step == 1) test::mouse_move(kX + 8, kY + kH + 50);
  });
  EXPECT_EQ(ssb_offset(bar_), 200);
}

LRESULT plain_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, msg, wp, lp);
}

TEST_F(SsbTest, InAScrolledPresentationWindowTheMouseIsTakenInTheScene) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "SsbStage";
  RegisterClassA(&wc);
  HWND stage = CreateWindowExA(0, "SsbStage", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, HWND(), HMENU(),
                               HINSTANCE(), nullptr);
  ASSERT_TRUE(stage);
  scr_attach_window(stage);
  scr_set_scroll_origin(0, 40);
  bar_ = ssb_create(stage, kX, kY + 40, kW, kH, record, 7, HGLOBAL(), SSB_STYLE_STANDARD);
  ssb_set_range(bar_, 21, 10, 5, 1, 1);
  const int32_t length = kH - 37;
  // The press comes in scene coordinates, the mouse in the window's.
  const int grab = ssb_thumb_rect(state()).top + 2;
  test::mouse_move(kX + 8, grab - 40);
  test::mouse_button(0, true, kX + 8, grab - 40);
  int step = 0;
  ssb_set_tracking_step([&] {
    if (++step == 1) test::mouse_move(kX + 8, grab - 40 + 44);
    if (step == 3) test::mouse_button(0, false, kX + 8, grab - 40 + 44);
  });
  EXPECT_EQ(ssb_click(bar_, kX + 8, grab), 1);
  const int32_t dragged = (44 * 200 + length - 1) / length;
  EXPECT_EQ(ssb_offset(bar_), (dragged + 5) / 10 * 10);
  ssb_destroy(bar_);
  bar_ = ScrollBar();
  scr_set_scroll_origin(0, 0);
  scr_reset_for_test();
  DestroyWindow(stage);
}

class SsbPixels : public SsbTest {
 protected:
  void SetUp() override {
    SsbTest::SetUp();
    HDC screen = GetDC(HWND());
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, 160, 240);
    ReleaseDC(HWND(), screen);
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, 160, 240};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc_, &all, b);
    DeleteObject(b);
  }
  void TearDown() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    SsbTest::TearDown();
  }
  COLORREF at(int x, int y) { return GetPixel(dc_, x, y); }
  HDC dc_{};
  HBITMAP bitmap_{};
  HGDIOBJ old_{};
};

TEST_F(SsbPixels, StandardBarDrawsFrameTrackThumbAndArrows) {
  make(SSB_STYLE_STANDARD);
  ssb_set_pos(bar_, 100, 0);
  ssb_draw(bar_, dc_);
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME), track = GetSysColor(COLOR_SCROLLBAR);
  EXPECT_EQ(at(kX, kY + 100), frame) << "outline";
  EXPECT_EQ(at(kX + kW - 1, kY + 100), frame);
  EXPECT_EQ(at(kX - 1, kY + 100), RGB(0, 0, 255)) << "nothing outside";
  const RECT thumb = ssb_thumb_rect(state());
  EXPECT_EQ(thumb.top, kY + 15 + (kH - 37) / 2);
  EXPECT_EQ(at(kX + 8, thumb.top - 2), track) << "track above the thumb";
  EXPECT_EQ(at(kX + 8, thumb.bottom + 2), track) << "track below the thumb";
  EXPECT_EQ(at(kX + 1, thumb.top), frame) << "thumb outline";
  EXPECT_EQ(at(kX + 8, (thumb.top + thumb.bottom) / 2), RGB(192, 192, 192)) << "thumb face";
  // The arrows: face, a dark mark in the middle, a line towards the track.
  EXPECT_EQ(at(kX + 2, kY + 3), RGB(192, 192, 192));
  EXPECT_EQ(at(kX + 7, kY + 8), RGB(0, 0, 0)) << "the upper arrow's mark";
  EXPECT_EQ(at(kX + 7, kY + kH - 9), RGB(0, 0, 0)) << "the lower arrow's mark";
  EXPECT_EQ(at(kX + 2, kY + 15), RGB(0, 0, 0));
  // Without the thumb the track is not drawn: white inside the frame.
  ssb_show_thumb(bar_, 0);
  ssb_draw(bar_, dc_);
  EXPECT_EQ(at(kX + 8, kY + 100), RGB(255, 255, 255));
  EXPECT_EQ(at(kX + 7, kY + 8), RGB(0, 0, 0)) << "the arrows stay";
}

TEST_F(SsbPixels, PressedArrowIsDrawnWhileTrackedAndTheRockerHasTwoHalves) {
  make(SSB_STYLE_STANDARD);
  COLORREF pressed = 0, upper = 0;
  press(kX + 8, kY + kH - 8, 2, [&](int step) {
    if (step != 1) return;
    ssb_draw(bar_, dc_);
    pressed = at(kX + 2, kY + kH - 4);
    upper = at(kX + 2, kY + 4);
  });
  EXPECT_EQ(pressed, RGB(128, 128, 128)) << "the lower arrow pressed";
  EXPECT_EQ(upper, RGB(192, 192, 192));
  ssb_draw(bar_, dc_);
  EXPECT_EQ(at(kX + 2, kY + kH - 4), RGB(192, 192, 192)) << "normal after the release";

  ssb_destroy(bar_);
  make(SSB_STYLE_ROCKER);
  ssb_draw(bar_, dc_);
  const int top = kY + kH - 20;
  EXPECT_EQ(at(kX + 2, top - 1), GetSysColor(COLOR_WINDOWFRAME)) << "the line across the rocker's top";
  EXPECT_EQ(at(kX + 2, top + 9), RGB(0, 0, 0)) << "between the halves";
  EXPECT_EQ(at(kX + 2, top + 2), RGB(192, 192, 192));
  EXPECT_EQ(at(kX + 8, kY + 3), GetSysColor(COLOR_SCROLLBAR)) << "the track starts at the top";
}

}  // namespace
