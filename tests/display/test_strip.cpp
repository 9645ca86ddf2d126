// The scrolling text strip: its height from the lines (MMX lines left out
// without MMX), the frame and the first view, scrolling a pixel a step on
// the driven clock, and the messages that stop it or not (a quit message
// survives).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/strip.h"
#include "frame/dll_w.h"
#include "frame/ini_w.h"
#include "test_folder.h"
#include "text/fontstk.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

// Builds text strips from lists of lines and compares their own bitmap, read through the strip's
// device context, with the pixels of a 200 by 150 window. strip_scroll runs until a message stops
// it, so the tests act from inside through a step hook: it posts messages and takes samples at
// chosen steps. Time comes from a clock the test sets, which makes the waiting exact. The window
// folder, the processor answer, the fonts and the clock are shared by the whole program, so
// TearDown puts them back.
class Strip : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    // The processor setting is written to WIN.INI: a Windows folder of the
    // test's own, so that test programs running beside it never see it.
    folder_ = std::filesystem::temp_directory_path() / ("q5strip" + test_folder_suffix());
    std::filesystem::create_directories(folder_);
    win::test::set_windows_folder(folder_.string().c_str());
    // Comes after the folder is switched, so that the processor setting is read afresh from the
    // test's own folder.
    cpu_reset_for_test();
    ASSERT_TRUE(fstk_startup());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "StripHost";
    win::RegisterClassA(&wc);
    window_ = win::CreateWindowExA(0, "StripHost", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 200, 150,
                                   win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(window_);
    dc_ = win::GetDC(window_);
    win::UpdateWindow(window_);
    // Empties the queue of what creating and showing the window left there, so that a scroll meets
    // just the messages a test posts.
    win::test::pump_messages();
    win::test::set_tick(1000);
  }
  void TearDown() override {
    // The hooks capture local variables of the test by reference, and those are gone by now.
    strip_set_step_hook({});
    if (strip_) strip_free(strip_);
    win::ReleaseDC(window_, dc_);
    win::DestroyWindow(window_);
    fstk_shutdown();
    win::test::use_real_clock();
    win::test::set_windows_folder(nullptr);
    cpu_reset_for_test();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    win::test::reset_user();
  }
  static void set_mmx(bool on) {
    ini_write_string("MMXTechnology", "MMXEnableCheck", on ? "1" : "0");
    // Drops the remembered answer; without this the setting just written would not be looked at.
    cpu_reset_for_test();
  }
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(win::test::window_pixels(window_, &px, &w, &h));
    return px;
  }
  // The strip's rows s .. s+h-1 shown at the window's rows d ..
  bool shows(const StripState& st, int d, int s, int h) {
    const auto px = pixels();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < st.width; ++x) {
        const win::COLORREF c = win::GetPixel(st.dc, x, s + y);
        const uint32_t want = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        // 200 is the window's width, so this index holds just for the window made in SetUp.
        if (px[static_cast<size_t>(d + y) * 200 + st.rect.left + x] != want) return false;
      }
    return true;
  }
  // Counts the rows from "from" up to but not including "to" that have at least one pixel that is
  // not white.
  static int ink_rows(const StripState& st, int from, int to) {
    int n = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < st.width; ++x)
        if (win::GetPixel(st.dc, x, y) != 0xFFFFFF) {
          ++n;
          break;
        }
    return n;
  }
  std::filesystem::path folder_;
  win::HWND window_{};
  win::HDC dc_{};
  TextStrip strip_{};
};

// Each line ends with a zero, and the literal's own closing zero makes the empty line that ends
// the list. That gives six lines, three of them a single space for spacing.
const char kLines[] = "Quillon\0 \0MMX(tm) technology\0 \0 \0Credits\0";

TEST_F(Strip, HeightComesFromTheLinesAndMmxLinesGoWithoutMmx) {
  const win::RECT r{20, 30, 140, 90};
  const int h9 = fstk_line_height(9), h10 = fstk_line_height(10);
  ASSERT_GT(h9, 0);
  ASSERT_GT(h10, 0);
  strip_ = strip_create(window_, &r, "Title\0 \0");
  ASSERT_TRUE(strip_);
  StripState st = strip_state(strip_);
  // A spacing line takes the height of size 9 and a text line that of size 10, on top of a fixed
  // 16.
  EXPECT_EQ(st.total_height, 16 + h9 + h10);
  EXPECT_EQ(st.lines, 2);
  EXPECT_EQ(st.text_lines, 1);
  EXPECT_EQ(st.width, 120);
  // The first line stands one line height below the top.
  EXPECT_EQ(ink_rows(st, 0, h10), 0);
  EXPECT_GT(ink_rows(st, h10, 2 * h10), 0);
  strip_free(strip_);

  set_mmx(true);
  // Switching the setting on does not give a processor MMX, so the counts with the MMX line are
  // checked just where it is reported.
  const bool mmx = cpu_has_mmx() != 0;
  strip_ = strip_create(window_, &r, kLines);
  st = strip_state(strip_);
  if (mmx) {
    EXPECT_EQ(st.lines, 6);
    EXPECT_EQ(st.text_lines, 3);
  }
  strip_free(strip_);
  set_mmx(false);
  strip_ = strip_create(window_, &r, kLines);
  st = strip_state(strip_);
  EXPECT_EQ(st.lines, 3) << "the MMX line and the two spacing lines after it are left out";
  EXPECT_EQ(st.text_lines, 2);
  EXPECT_EQ(st.total_height, 16 + h9 + 2 * h10);
}

TEST_F(Strip, TheFrameAndTheFirstView) {
  const win::RECT r{20, 30, 140, 90};
  strip_ = strip_create(window_, &r, kLines);
  ASSERT_TRUE(strip_);
  win::RECT all{0, 0, 200, 150};
  win::HBRUSH b = win::CreateSolidBrush(0x00FF00);
  // Green ground shows what the frame leaves alone: row 28 must stay green, so the frame is one
  // pixel thick.
  win::FillRect(dc_, &all, b);
  win::DeleteObject(b);
  strip_draw_frame(dc_, strip_);
  const StripState st = strip_state(strip_);
  const auto px = pixels();
  EXPECT_EQ(px[29 * 200 + 19], 0x7E7E7Eu) << "the grey frame one pixel outside";
  EXPECT_EQ(px[90 * 200 + 140], 0x7E7E7Eu);
  EXPECT_EQ(px[28 * 200 + 19], 0x00FF00u);
  EXPECT_TRUE(shows(st, 30, 0, 60));
}

TEST_F(Strip, ScrollsAPixelAStepUntilAClickWhichIsConsumed) {
  const win::RECT r{20, 30, 140, 60};
  strip_ = strip_create(window_, &r, kLines);
  ASSERT_TRUE(strip_);
  const StripState st = strip_state(strip_);
  strip_draw_frame(dc_, strip_);
  const int total = st.total_height;
  ASSERT_GT(total, 30);
  struct Seen {
    int step;
    bool ok;
  };
  std::vector<Seen> seen;
  // Far enough past the end to see the strip leave at the top and come in again from the bottom.
  const int stop = total + 12;
  strip_set_step_hook([&](int step) {
    // Before step k the window shows the state after step k - 1.
    const int done = step - 1;
    if (done == 5) seen.push_back({done, shows(st, 30, 5, 30)});
    // One step before the end, the strip's last row is alone at the top of the view. Four steps
    // after the end, its first four rows fill window rows 56 to 59.
    if (done == total - 1) seen.push_back({done, shows(st, 30, total - 1, 1)});
    // After the end the strip comes in again from the bottom.
    if (done == total + 4) seen.push_back({done, shows(st, 60 - 4, 0, 4)});
    // Mouse moves, key releases and timers do not stop it.
    if (step == 3) win::PostMessageA(window_, win::WM_MOUSEMOVE, 0, 0);
    if (step == 4) win::PostMessageA(window_, win::WM_KEYUP, 0, 0);
    if (step == 6) win::PostMessageA(window_, win::WM_TIMER, 1, 0);
    if (step == 7) win::PostMessageA(window_, win::WM_NCMOUSEMOVE, 0, 0);
    if (step == stop) win::PostMessageA(window_, win::WM_LBUTTONDOWN, 0, 0);
  });
  const win::DWORD start = win::GetTickCount();
  strip_scroll(dc_, strip_, 50);
  // The click is posted in the hook of step "stop" and ends the scroll before that step's wait, so
  // stop - 1 waits of 50 have passed. An earlier message that stopped it would make this shorter.
  EXPECT_EQ(win::GetTickCount() - start, static_cast<win::DWORD>(50 * (stop - 1)))
      << "each step waited its delay on the driven clock";
  // Without this count, a sample that was never taken would go unnoticed in the loop below.
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) EXPECT_TRUE(s.ok) << "after step " << s.step;
  win::MSG m{};
  EXPECT_FALSE(win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) << "the click was consumed";
}

TEST_F(Strip, AKeyStopsItAndAQuitMessageIsPostedAgain) {
  const win::RECT r{20, 30, 140, 60};
  strip_ = strip_create(window_, &r, kLines);
  ASSERT_TRUE(strip_);
  int steps = 0;
  strip_set_step_hook([&](int step) {
    steps = step;
    if (step == 2) win::PostMessageA(window_, win::WM_KEYDOWN, 'A', 0);
  });
  strip_scroll(dc_, strip_, 50);
  EXPECT_EQ(steps, 2);

  strip_set_step_hook([&](int step) {
    steps = step;
    if (step == 3) win::PostQuitMessage(4);
  });
  strip_scroll(dc_, strip_, 50);
  // Steps count from 1 again in a second scroll. Reaching 3 also shows that the key of the first
  // one is no longer queued, as it would have stopped this one sooner.
  EXPECT_EQ(steps, 3);
  win::MSG m{};
  ASSERT_TRUE(win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<win::UINT>(win::WM_QUIT)) << "the program can still quit";
  EXPECT_EQ(m.wParam, 4u);
}

}  // namespace
