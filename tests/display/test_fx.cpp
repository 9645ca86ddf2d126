// The built-in transitions between two surfaces and their pacing under the
// driven clock: what each step shows, the shift register's walk, Escape.
#include <gtest/gtest.h>

#include "display/fx.h"
#include "fx_test_util.h"
#include "win/user_messages.h"

namespace {

using namespace fx_test;

struct FxTest : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    // Keys go to the focus window.
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "FxTestWindow";
    win::RegisterClassA(&wc);
    window_ = win::CreateWindowExA(0, "FxTestWindow", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 50, 50,
                                   win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    win::SetFocus(window_);
    win::test::set_tick(100000);
    fx_reset_pacing();
    fx_hooks() = FxHooks{};
  }
  void TearDown() override {
    fx_hooks() = FxHooks{};
    win::DestroyWindow(window_);
    win::test::reset_user();
    win::test::use_real_clock();
  }
  static bool key_down_waiting() {
    win::MSG m{};
    return win::PeekMessageA(&m, win::HWND(), win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_NOREMOVE) != 0;
  }
  win::HWND window_{};
};

// Pacing waits for messages until each step's due time less the drawing
// estimate; with the driven clock the wait moves the clock there at once.
TEST_F(FxTest, PacingWaitsUntilEachDueTime) {
  const uint32_t start = 100000;
  // Step 1 of 4 over 1000 ms is due at 250; no estimate for a first step.
  ASSERT_EQ(fx_pace(start, 1000, 4, 1), 1);
  EXPECT_EQ(win::GetTickCount(), start + 250);
  // Drawing took 20 ms: the next wait ends twice that before the due time.
  win::test::advance_tick(20);
  ASSERT_EQ(fx_pace(start, 1000, 4, 2), 1);
  EXPECT_EQ(win::GetTickCount(), start + 500 - 40);
  // A step already late draws at once.
  win::test::set_tick(start + 900);
  ASSERT_EQ(fx_pace(start, 1000, 4, 3), 1);
  EXPECT_EQ(win::GetTickCount(), start + 900);
  // Duration 0, Escape-only steps and a clock before the start never wait;
  // a count of 0 counts as 1.
  const struct {
    uint32_t start, duration;
    int count, step;
  } at_once[] = {{start, 0, 4, 1}, {start, 1000, 4, -1}, {start, 1000, 4, -2}, {start + 5000, 1000, 4, 1}};
  for (const auto& c : at_once) {
    const uint32_t before = win::GetTickCount();
    EXPECT_EQ(fx_pace(c.start, c.duration, c.count, c.step), 1);
    EXPECT_EQ(win::GetTickCount(), before);
  }
  fx_reset_pacing();
  win::test::set_tick(start);
  ASSERT_EQ(fx_pace(start, 300, 0, 1), 1);
  EXPECT_EQ(win::GetTickCount(), start + 300);
}

// Escape is taken from the queue and ends the transition; other keys stay;
// the sound is polled on every call.
TEST_F(FxTest, PacingTakesEscapeAndLeavesOtherKeys) {
  static int polls = 0;
  polls = 0;
  fx_hooks().poll_sound = [] { ++polls; };
  win::test::key_event('A', true);
  EXPECT_EQ(fx_pace(100000, 0, 1, -1), 1);
  EXPECT_TRUE(key_down_waiting()) << "another key is left for its reader";
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND(), win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE)) {
  }
  win::test::key_event(win::VK_ESCAPE, true);
  EXPECT_EQ(fx_pace(100000, 1000, 4, 1), 0);
  EXPECT_FALSE(key_down_waiting());
  EXPECT_EQ(polls, 1) << "no sound poll once Escape ended the step";
  // Escape pressed while a step waits ends the wait at once.
  bool pressed = false;
  WaitObserver press([&] {
    if (!pressed) win::test::key_event(win::VK_ESCAPE, true);
    pressed = true;
  });
  const uint32_t start = win::GetTickCount();
  EXPECT_EQ(fx_pace(start, 30000, 2, 1), 0);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(win::GetTickCount(), start + 15000) << "one wait, ended by the key";
  EXPECT_FALSE(key_down_waiting());
}

// Every built-in over odd sizes and both chunk ends: each wait shows
// exactly the copies the geometry gives so far, the end shows all of B
// inside the covered rectangle and nothing of it outside.
struct CoverCase {
  int w, h;
  bool each_step;  // else only the end is looked at, with no waiting
};

void run_cover_table(const CoverCase& size) {
  for (int chunk : {1, 128, 10})
    for (int number : kBuiltins) {
      SCOPED_TRACE("transition " + std::to_string(number) + " " + std::to_string(size.w) + "x" +
                   std::to_string(size.h) + " chunk " + std::to_string(chunk));
      const int margin = 2;
      Surface dst(size.w + 2 * margin, size.h + 2 * margin, false, size.each_step),
          src(dst.w, dst.h, true, size.each_step);
      const win::RECT cover{margin, margin, margin + size.w, margin + size.h};
      const uint32_t first = seed_fade(77, fade_m(chunk));
      const uint32_t duration = size.each_step ? 5000 : 0;
      const std::vector<Copy> copies = model(number, cover, chunk, duration, first);
      const uint32_t start = win::GetTickCount();
      int bad_steps = 0;
      std::string where;
      WaitObserver look([&] {
        const Mask m = cover_before(copies, win::GetTickCount() - start, dst.w, dst.h);
        if (mismatches([&](int x, int y) { return dst.at(x, y); }, m, &where)) ++bad_steps;
      });
      EXPECT_EQ(fx_run_builtin(number, dst.dc, src.dc, &cover, chunk, duration), 1);
      EXPECT_EQ(bad_steps, 0) << where;
      dst.snapshot();
      Mask all(dst.w, dst.h);
      all.add(cover);
      where.clear();
      EXPECT_EQ(mismatches([&](int x, int y) { return dst.at(x, y); }, all, &where), 0) << where;
      EXPECT_TRUE(cover_before(copies, 0, dst.w, dst.h, true).full_over(cover));
      bool waits = false;
      for (const Copy& c : copies) waits |= c.due > 0 && c.due != kAfterAll;
      if (waits) {
        EXPECT_GT(look.calls, 0) << "the steps were looked at";
      }
    }
}

TEST_F(FxTest, EveryStepShowsTheGeometrysCover) {
  for (const CoverCase& size :
       {CoverCase{1, 1, true}, CoverCase{3, 100, true}, CoverCase{100, 3, true}, CoverCase{37, 23, true}})
    run_cover_table(size);
}

TEST_F(FxTest, BigOddAreaEndsAllCovered) {
  run_cover_table(CoverCase{641, 479, false});
}

// The shift register of 2m bits walks every value but 0 once (2^(2m) - 1
// passes over a square of 2^m pixels, one cell each; a walk that ends where
// it started cannot repeat a value), cell (0, 0) last.
TEST_F(FxTest, FadeVisitsEveryCellOnceAndTheCornerLast) {
  for (int m = 2; m <= 7; ++m) {
    SCOPED_TRACE("m = " + std::to_string(m));
    const int s = 1 << m;
    Surface dst(s, s, false), src(s, s, true);
    const win::RECT cover{0, 0, s, s};
    seed_fade(1234 + m, m);
    static int polls = 0;
    static bool corner_early = false;
    static Surface* seen = nullptr;
    polls = 0;
    corner_early = false;
    seen = &dst;
    // Pacing polls the sound as each pass starts and the walk after it.
    fx_hooks().poll_sound = [] {
      ++polls;
      if ((seen->bits[0] & 0xE00000) == 0) corner_early = true;
    };
    ASSERT_EQ(fx_run_builtin(FX_FADE_IN, dst.dc, src.dc, &cover, 1 << m, 0), 1);
    EXPECT_EQ(polls, 2 * (s * s - 1));
    EXPECT_FALSE(corner_early);
    Mask all(s, s);
    all.add(cover);
    EXPECT_EQ(mismatches([&](int x, int y) { return dst.at(x, y); }, all, nullptr), 0);
  }
}

// The Venetian Blind of 100 lines with chunk 10: ten steps of ten lines.
TEST_F(FxTest, VenetianBlindOfAHundredLines) {
  Surface dst(20, 100, false), src(20, 100, true);
  const win::RECT cover{0, 0, 20, 100};
  std::vector<int> lines_per_step;
  WaitObserver look([&] {
    int lines = 0;
    for (int y = 0; y < 100; ++y) lines += dst.at(5, y) == image_b(5, y);
    lines_per_step.push_back(lines);
  });
  ASSERT_EQ(fx_run_builtin(FX_VENETIAN, dst.dc, src.dc, &cover, 10, 1000), 1);
  EXPECT_EQ(lines_per_step, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  for (int y = 0; y < 100; ++y) ASSERT_EQ(dst.at(5, y), image_b(5, y));
}

// Spiral on one column is walked down and back up; on one cell it copies
// that cell once at the end.
TEST_F(FxTest, SpiralOnOneColumnAndOneCell) {
  Surface dst(1, 40, false), src(1, 40, true);
  const win::RECT column{0, 0, 1, 40};
  std::vector<uint32_t> waits;
  {
    WaitObserver look([&] { waits.push_back(win::GetTickCount()); });
    ASSERT_EQ(fx_run_builtin(FX_SPIRAL, dst.dc, src.dc, &column, 4, 400), 1);
  }
  // 4 cells: down 0..2, up 3..1, then the first cell again: 7 copies, the
  // first at once and each later one 100 ms apart.
  EXPECT_EQ(waits.size(), 6u);
  for (int y = 0; y < 40; ++y) ASSERT_EQ(dst.at(0, y), image_b(0, y));
  Surface one_dst(1, 1, false), one_src(1, 1, true);
  const win::RECT cell{0, 0, 1, 1};
  ASSERT_EQ(fx_run_builtin(FX_SPIRAL, one_dst.dc, one_src.dc, &cell, 1, 400), 1);
  EXPECT_EQ(one_dst.at(0, 0), image_b(0, 0));
}

// An empty rectangle: every built-in answers 1 and copies nothing.
TEST_F(FxTest, EmptyRectangleCopiesNothing) {
  Surface dst(10, 10, false), src(10, 10, true);
  for (const win::RECT& r : {win::RECT{3, 3, 3, 9}, win::RECT{2, 5, 8, 5}, win::RECT{6, 6, 2, 2}})
    for (int number : kBuiltins) {
      EXPECT_EQ(fx_run_builtin(number, dst.dc, src.dc, &r, 8, 500), 1) << number;
      Mask none(10, 10);
      EXPECT_EQ(mismatches([&](int x, int y) { return dst.at(x, y); }, none, nullptr), 0) << number;
    }
  EXPECT_EQ(win::GetTickCount(), 100000u) << "nothing waited";
  // Numbers without a routine of their own give 0: the player copies.
  const win::RECT all{0, 0, 10, 10};
  for (int number : {0, 1, 2, 3, 4, 5, 7, 21, 200})
    EXPECT_EQ(fx_run_builtin(number, dst.dc, src.dc, &all, 8, 0), 0);
}

}  // namespace
