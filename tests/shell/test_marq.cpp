// The marquee: its frame's pixels at each phase of the pattern, redraws of
// only the difference equal to whole redraws, the animation's timed task,
// and a window destroyed before its marquee.
#include <gtest/gtest.h>

#include <vector>

#include "frame/task.h"
#include "shell/marq.h"
#include "win/gdi.h"
#include "win/kernel_testing.h"
#include "win/user_messages.h"
#include "win/user_testing.h"

namespace {

struct MarqTest : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    win::test::set_screen(800, 600);
    win::test::set_tick(1000);
    ASSERT_TRUE(task_init());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MarqTestWindow";
    wc.hbrBackground = win::HBRUSH(static_cast<uint32_t>(win::COLOR_WINDOW + 1));
    win::RegisterClassA(&wc);
    w_ = make_window();
  }
  void TearDown() override {
    if (win::IsWindow(w_)) win::DestroyWindow(w_);
    task_free_all();
  }
  win::HWND make_window() {
    win::HWND w = win::CreateWindowExA(0, "MarqTestWindow", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 300,
                                       200, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    win::UpdateWindow(w);
    return w;
  }
  std::vector<uint32_t> pixels(win::HWND w) {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    EXPECT_TRUE(win::test::window_pixels(w, &px, &width, &height));
    width_ = width;
    return px;
  }
  // Whether the pixel differs from the white background.
  bool inked(const std::vector<uint32_t>& px, int x, int y) {
    return (px[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF) != 0xFFFFFF;
  }
  win::HWND w_{};
  int width_ = 0;
};

// The frame's pixels, 2 thick, around the spanned rectangle with one pixel
// past its right and bottom; each inverted where the pattern row's bit is
// set (bit 7 the leftmost pixel of each 8).
bool expected_ink(int x, int y, int l, int t, int r, int b, const uint8_t rows[8]) {
  const bool outer = x >= l && x <= r + 1 && y >= t && y <= b + 1;
  const bool inner = x >= l + 2 && x <= r - 1 && y >= t + 2 && y <= b - 1;
  if (!outer || inner) return false;
  return (rows[y % 8] >> (7 - x % 8)) & 1;
}

TEST_F(MarqTest, TheFrameShowsThePatternAtEachPhaseAndErasesCleanly) {
  const std::vector<uint32_t> before = pixels(w_);
  Marquee* m = marq_create(w_, 130, 90, 20, 15);  // corner above and left: normalised
  ASSERT_TRUE(m);
  for (int phase = 0; phase < 8; ++phase) {
    SCOPED_TRACE(phase);
    const int expected_phase = (8 - phase) % 8;  // each step goes back by one
    ASSERT_EQ(m->phase, expected_phase);
    uint8_t rows[8];
    marq_pattern_rows(MARQ_FULL_PATTERN, m->phase, rows);
    const std::vector<uint32_t> px = pixels(w_);
    int wrong = 0, ink = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        const bool want = expected_ink(x, y, 20, 15, 130, 90, rows);
        ink += want;
        wrong += inked(px, x, y) != want;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ink, 300);
    marq_step(m);
  }
  EXPECT_NE(pixels(w_), before);
  marq_destroy(m);
  EXPECT_EQ(pixels(w_), before) << "created, stepped and destroyed: the window is as it was";
}

TEST_F(MarqTest, ResizingDrawsOnlyTheDifferenceAndMatchesAWholeDraw) {
  struct Move {
    int32_t x, y;
  };
  // Growing, shrinking, crossing the anchor, collapsing to a line and a
  // point, and back.
  const Move moves[] = {{200, 150}, {60, 50},  {10, 5},  {10, 180}, {11, 181}, {40, 40},
                        {40, 40},   {41, 100}, {40, 41}, {250, 30}, {200, 150}};
  win::HWND other = make_window();
  Marquee* m = marq_create(w_, 40, 40, 120, 100);
  int steps = 0;
  for (const Move& mv : moves) {
    SCOPED_TRACE(testing::Message() << mv.x << "," << mv.y);
    if (++steps % 3 == 0) marq_step(m);  // odd phases too
    marq_resize(m, mv.x, mv.y);
    // The same frame drawn whole on a fresh window, at the same phase.
    win::InvalidateRect(other, nullptr, true);
    win::UpdateWindow(other);
    Marquee* whole = marq_create(other, 40, 40, mv.x, mv.y);
    while (whole->phase != m->phase) marq_step(whole);
    EXPECT_EQ(pixels(w_), pixels(other));
    // marq_destroy would erase it; the other window is repainted instead.
    delete whole;
  }
  marq_destroy(m);
  win::DestroyWindow(other);
}

TEST_F(MarqTest, TheAnimationStepsFromItsTimedTaskAndEndsWithTheWindow) {
  const std::vector<uint32_t> before = pixels(w_);
  const int tasks = task_count();
  Marquee* m = marq_create_animated(w_, 30, 30, 100, 80);
  ASSERT_TRUE(m);
  EXPECT_EQ(task_count(), tasks + 1);
  // The task system runs a task a little before its period is up.
  win::test::advance_tick(10);
  task_run_due(TASK_ALL_KINDS);
  EXPECT_EQ(m->phase, 0) << "not due yet";
  win::test::advance_tick(MARQ_STEP_PERIOD);
  task_run_due(TASK_ALL_KINDS);
  EXPECT_EQ(m->phase, 7);
  // A resize first runs the steps that are due.
  win::test::advance_tick(MARQ_STEP_PERIOD + 5);
  marq_resize_animated(m, 90, 70);
  EXPECT_EQ(m->phase, 6);
  marq_destroy_animated(m);
  task_run_due(TASK_ALL_KINDS);  // sweeps the ended task
  EXPECT_EQ(task_count(), tasks);
  EXPECT_EQ(pixels(w_), before);

  // The window goes first; a window made next may get the same handle.
  m = marq_create_animated(w_, 30, 30, 100, 80);
  win::DestroyWindow(w_);
  w_ = make_window();
  const std::vector<uint32_t> fresh = pixels(w_);
  for (int n = 0; n < 3; ++n) {
    win::test::advance_tick(MARQ_STEP_PERIOD + 1);
    task_run_due(TASK_ALL_KINDS);
  }
  EXPECT_EQ(m->task, 0) << "the task ended with its window";
  task_run_due(TASK_ALL_KINDS);
  EXPECT_EQ(task_count(), tasks);
  EXPECT_EQ(pixels(w_), fresh) << "nothing drawn on the new window";
  marq_resize(m, 120, 120);
  marq_destroy_animated(m);
  EXPECT_EQ(pixels(w_), fresh);
}

TEST_F(MarqTest, NoMarqueeForAWindowThatIsNone) {
  EXPECT_EQ(marq_create(win::HWND(), 0, 0, 10, 10), nullptr);
  EXPECT_EQ(marq_create_animated(win::HWND(12345u), 0, 0, 10, 10), nullptr);
}

}  // namespace
