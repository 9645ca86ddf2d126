// The About box and the start-up splash on the driven clock: the layout
// read from its resource, the splash closing after its seconds, the credits
// scrolling after the first tick and a click closing the box, and the
// picture chosen by the screen's depth.
#include <gtest/gtest.h>

#include <vector>

#include "frame/str.h"
#include "shell/about.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/resource.h"
#include "win/user_testing.h"

namespace {

// The screen is pinned to 24 bits and the tick to 100000 before each test, so the times measured
// below do not hang on the machine's clock. TearDown puts the real clock back, and the depth as
// well, because one test lowers it to 4.
struct AboutTest : ::testing::Test {
  void SetUp() override {
    win::test::set_display(24);
    win::test::set_tick(100000);
    about_show_log_clear();
  }
  void TearDown() override {
    win::test::use_real_clock();
    win::test::set_display(24);
  }
};

// Rows follow one another with width entries each: at width 600 the point (185, 340) is entry 340
// * 600 + 185 = 204185. Nothing is checked here; look() tests the window's size before it asks.
uint32_t pixel(const std::vector<uint32_t>& rgb, int width, int x, int y) {
  return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

TEST_F(AboutTest, LayoutResourceHoldsTheBoxsValues) {
  win::HRSRC r = win::FindResourceA(str_instance(), win::MAKEINTRESOURCE(ABOUT_LAYOUT_NAME),
                                    win::MAKEINTRESOURCE(ABOUT_LAYOUT_TYPE));
  ASSERT_TRUE(r);
  win::HGLOBAL loaded = win::LoadResource(str_instance(), r);
  AboutLayout l;
  ASSERT_TRUE(about_parse_layout(win::LockResource(loaded), win::SizeofResource(str_instance(), r), &l));
  EXPECT_EQ(l.width, 600);
  EXPECT_EQ(l.height, 400);
  EXPECT_EQ(l.version.x, 8);
  EXPECT_EQ(l.version.y, 383);
  EXPECT_EQ(l.text.left, 8);
  EXPECT_EQ(l.text.bottom, 349);
  EXPECT_EQ(l.credits.left, 185);
  EXPECT_EQ(l.credits.top, 305);
  EXPECT_EQ(l.credits.right, 366);
  EXPECT_EQ(l.credits.bottom, 382);
  EXPECT_EQ(l.splash_seconds, 6);
  ASSERT_GT(l.credit_bytes, 2u);
  EXPECT_EQ(l.credit_lines[0], ' ') << "the first credit line is a heading";
  // Too short for the values: refused.
  EXPECT_FALSE(about_parse_layout(win::LockResource(loaded), 20, &l));
  win::FreeResource(loaded);
}

// What a timer procedure saw while the box was up.
struct Seen {
  // -2 differs from the -1 the tests expect while no credits scroll, so a timer procedure that
  // never ran cannot pass for one that saw a still box.
  int scroll = -2;
  int client_w = 0, client_h = 0;
  uint32_t version_dark = 0;  // dark pixels on the version line
  uint32_t frame = 0;         // the credits rectangle's frame
  uint32_t sky = 0;           // a pixel of the picture
  bool credits_inked = false;
};
Seen g_seen_early, g_seen;

// Called from timer procedures while about_show() has not yet returned. The scroll offset is read
// even without a window; a missing or too small window leaves the other fields at their defaults,
// which then fail the expectations.
void look(Seen* s) {
  s->scroll = about_scroll_offset();
  win::HWND w = about_window();
  if (!w) return;
  std::vector<uint32_t> rgb;
  int width = 0, height = 0;
  if (!win::test::window_pixels(w, &rgb, &width, &height)) return;
  s->client_w = width;
  s->client_h = height;
  if (width < 600 || height < 400) return;
  // Text is told from the picture by the low byte of a pixel. The picture's 0x102060 has 0x60
  // there, which is not below the limit, so the background is not counted as text.
  for (int y = 383; y < 397; ++y)
    for (int x = 8; x < 120; ++x)
      if ((pixel(rgb, width, x, y) & 0xFF) < 0x60) ++s->version_dark;
  s->frame = pixel(rgb, width, 185, 340);
  s->sky = pixel(rgb, width, 590, 1);
  // The area starts one pixel inside the credits rectangle (185, 305, 366, 382), so that its frame
  // does not count as ink.
  for (int y = 306; y < 381; ++y)
    for (int x = 186; x < 365; ++x)
      if (pixel(rgb, width, x, y) != 0xFFFFFF) s->credits_inked = true;
}

TEST_F(AboutTest, SplashClosesAfterItsSecondsOnTheTimersTicks) {
  const uint32_t start = win::GetTickCount();
  // A lambda without captures can serve as the timer procedure, hence the result in a global. The
  // timer kills itself, so the box is looked at once.
  win::SetTimer(win::HWND{}, 0, 1000, [](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    look(&g_seen);
    win::KillTimer(win::HWND{}, id);
  });
  about_show(1);
  const uint32_t waited = win::GetTickCount() - start;
  EXPECT_GE(waited, 6000u);
  EXPECT_LT(waited, 9000u) << "closed at the tick after 6 seconds";
  EXPECT_EQ(about_window(), win::HWND{});
  EXPECT_EQ(about_show_log(), std::vector<int>{1});
  EXPECT_EQ(g_seen.client_w, 600);
  EXPECT_EQ(g_seen.client_h, 400);
  EXPECT_GT(g_seen.version_dark, 20u) << "the version line is drawn";
  EXPECT_EQ(g_seen.sky, 0x102060u) << "the 256-colour picture";
  EXPECT_EQ(g_seen.scroll, -1) << "no credits in the splash";
}

TEST_F(AboutTest, SixteenColourScreenTakesTheOtherPicture) {
  win::test::set_display(4);
  g_seen = Seen{};
  win::SetTimer(win::HWND{}, 0, 1000, [](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    look(&g_seen);
    win::KillTimer(win::HWND{}, id);
    // The key is posted rather than sent: the look is finished and the timer procedure can return
    // before the box handles it and closes.
    win::PostMessageA(about_window(), win::WM_KEYDOWN, win::VK_SPACE, 0);
  });
  about_show(1);
  EXPECT_EQ(g_seen.sky, 0x000080u);
}

TEST_F(AboutTest, CreditsScrollAfterTheFirstTickAndAClickCloses) {
  g_seen_early = Seen{};
  g_seen = Seen{};
  win::SetTimer(win::HWND{}, 0, 2900, [](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    look(&g_seen_early);
    win::KillTimer(win::HWND{}, id);
  });
  win::SetTimer(win::HWND{}, 0, 5000, [](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    look(&g_seen);
    win::KillTimer(win::HWND{}, id);
    win::PostMessageA(about_window(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, 0);
  });
  const uint32_t start = win::GetTickCount();
  about_show(0);
  EXPECT_EQ(about_window(), win::HWND{}) << "the click closed the box";
  EXPECT_LT(win::GetTickCount() - start, 6000u);
  EXPECT_EQ(g_seen_early.scroll, -1) << "still before the first tick";
  EXPECT_FALSE(g_seen_early.credits_inked) << "the credits start below the rectangle";
  // 2 seconds of 50-millisecond steps after the tick at 3 seconds.
  EXPECT_GE(g_seen.scroll, 35);
  // The second look comes 2000 ms after the first tick, and 2000 / 50 = 40 steps; the range 35 to
  // 41 allows for steps that fall at the edges.
  EXPECT_LE(g_seen.scroll, 41);
  EXPECT_TRUE(g_seen.credits_inked);
  EXPECT_EQ(g_seen.frame, 0x7E7E7Eu);
}

TEST_F(AboutTest, AKeyClosesTheSplashAtOnce) {
  win::SetTimer(win::HWND{}, 0, 10, [](win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    win::KillTimer(win::HWND{}, id);
    win::PostMessageA(about_window(), win::WM_KEYDOWN, 'A', 0);
  });
  const uint32_t start = win::GetTickCount();
  about_show(1);
  EXPECT_LT(win::GetTickCount() - start, 3000u);
}

}  // namespace
