// Floating palettes: hiding while the application is inactive and coming
// back without the activation, the author's hide, a minimised owner,
// message boxes, the main window's caption, the close box and the caption
// delta.
#include <gtest/gtest.h>

#include <vector>

#include "frame/message.h"
#include "frame/version.h"
#include "shell/windoid.h"
#include "win/user_hooks.h"
#include "win/user_messages.h"
#include "win/user_screen.h"
#include "win/user_testing.h"

namespace {

// Each test gets one owner window and two palettes owned by it, then drives them with window
// messages and windoid calls and checks visibility, properties and sizes. Two window procedures
// feed the globals here: the owner's logs each WM_NCACTIVATE before it is answered, and the
// palettes' notes their state when WM_CLOSE arrives. The globals outlive a test, so SetUp clears
// the log and the closed flag before the windows exist, and the log again once they are ready.
std::vector<win::WPARAM> g_owner_nc;  // WM_NCACTIVATE the owner received
// Starts true, so the close test can find false here only after a WM_CLOSE has met a hidden
// window.
bool g_visible_at_close = true;
bool g_closed = false;

win::LRESULT palette_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CLOSE) {
    // Sampled before the default handling below, which may destroy the window.
    g_visible_at_close = win::IsWindowVisible(w);
    g_closed = true;
  }
  return windoid_default_proc(w, msg, wp, lp);
}

win::LRESULT owner_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_NCACTIVATE) {
    // Logged before the early return, so a deactivation that the palette code answers itself is
    // counted too.
    g_owner_nc.push_back(wp);
    win::LRESULT r = 0;
    // Returning here keeps the message from DefWindowProcA, which would otherwise draw the caption
    // inactive.
    if (windoid_keeps_main_active(w, wp, lp, &r)) return r;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

struct WindoidTest : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    g_owner_nc.clear();
    g_closed = false;
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "WindoidOwner";
    win::RegisterClassA(&wc);
    wc.lpfnWndProc = palette_proc;
    wc.lpszClassName = "WindoidPalette";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "WindoidOwner", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 800, 600, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    win::SetActiveWindow(main_);
    a_ = palette();
    b_ = palette();
    // Activating the owner and creating the palettes can already have logged caption messages;
    // tests count from an empty log.
    g_owner_nc.clear();
  }
  win::HWND palette() {
    // For a popup the parent argument names the owner, so main_ must exist before this is called.
    win::HWND p = win::CreateWindowExA(win::WS_EX_TOOLWINDOW, "WindoidPalette", "Lines",
                                       win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 50, 50, 120, 90,
                                       main_, win::HMENU(), win::HINSTANCE(), nullptr);
    // SW_SHOWNA shows the palette without activating it, so main_ stays the active window.
    win::ShowWindow(p, win::SW_SHOWNA);
    return p;
  }
  // Sends WM_ACTIVATEAPP by hand, to a_ and then b_; the owner does not get it.
  void app(bool active) {
    for (win::HWND p : {a_, b_}) win::SendMessageA(p, win::WM_ACTIVATEAPP, active ? 1 : 0, 0);
  }
  bool shown(win::HWND w) { return win::IsWindowVisible(w) != 0; }
  win::HWND main_{}, a_{}, b_{};
};

TEST_F(WindoidTest, PalettesCarryTheirPropertiesFromCreationToDestruction) {
  EXPECT_TRUE(windoid_is_palette(a_));
  EXPECT_EQ(win::GetPropA(a_, WINDOID_ACTIVE).v, 1u);
  EXPECT_FALSE(windoid_is_palette(main_));
  windoid_show(a_, false);
  EXPECT_EQ(win::GetPropA(a_, WINDOID_HIDDEN).v, 1u);
  win::DestroyWindow(a_);
  EXPECT_FALSE(windoid_is_palette(a_));
  EXPECT_EQ(windoid_default_proc(a_, win::WM_ACTIVATEAPP, 1, 0), 0) << "a window that is gone is answered 0";
}

TEST_F(WindoidTest, SwitchingApplicationsHidesAndShowsWithoutActivating) {
  // With b_ hidden beforehand, a_ is the only visible palette when the application goes inactive,
  // which is why one 0 is expected in the log.
  windoid_show(b_, false);  // the author hid this one
  app(false);
  EXPECT_FALSE(shown(a_));
  EXPECT_FALSE(shown(b_));
  EXPECT_EQ(g_owner_nc, std::vector<win::WPARAM>{0})
      << "the owner's caption is told once, by the visible one";
  app(true);
  EXPECT_TRUE(shown(a_));
  EXPECT_FALSE(shown(b_)) << "hidden by the author: stays hidden";
  EXPECT_EQ(win::GetActiveWindow(), main_) << "shown without the activation";
  // Switching back while the owner is minimised shows nothing.
  app(false);
  win::ShowWindow(main_, win::SW_MINIMIZE);
  app(true);
  EXPECT_FALSE(shown(a_));
  win::ShowWindow(main_, win::SW_RESTORE);
  // Restoring the owner is followed by a fresh activation message, because the previous one
  // arrived while it was minimised.
  app(true);
  EXPECT_TRUE(shown(a_));
  windoid_show(b_, true);
  EXPECT_TRUE(shown(b_));
  EXPECT_EQ(win::GetPropA(b_, WINDOID_HIDDEN).v, 0u);
}

TEST_F(WindoidTest, MessageBoxesHideThePalettesWhileTheyAreUp) {
  windoid_install_hooks();
  windoid_show(b_, false);
  ASSERT_TRUE(msg_hooks().show_palettes);
  msg_hooks().show_palettes(0);
  EXPECT_FALSE(shown(a_));
  msg_hooks().show_palettes(1);
  EXPECT_TRUE(shown(a_));
  EXPECT_FALSE(shown(b_));
  // The hook table is shared by the whole process, so the entry is emptied for the tests that
  // follow.
  msg_hooks().show_palettes = nullptr;
}

TEST_F(WindoidTest, ActivatingAPaletteLeavesTheMainCaptionActive) {
  win::SetActiveWindow(a_);
  ASSERT_FALSE(g_owner_nc.empty());
  EXPECT_EQ(g_owner_nc.front(), 0u);
  win::LRESULT r = 0;
  // The last window argument is the one gaining activation. For a palette the call answers 1 and
  // sets r to 1, the result owner_proc then returns.
  EXPECT_EQ(windoid_keeps_main_active(main_, 0, static_cast<win::LPARAM>(a_.v), &r), 1);
  EXPECT_EQ(r, 1);
  win::HWND other = win::CreateWindowExA(0, "WindoidOwner", "other", win::WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                         win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  // Losing activation to an ordinary window is not intercepted, so 0 sends it on to the default
  // procedure.
  EXPECT_EQ(windoid_keeps_main_active(main_, 0, static_cast<win::LPARAM>(other.v), &r), 0);
  // A wParam of 1 means the caption is turning active, so there is nothing to hold back even with
  // a palette named.
  EXPECT_EQ(windoid_keeps_main_active(main_, 1, static_cast<win::LPARAM>(a_.v), &r), 0);
  // The palette's own caption keeps its look too.
  EXPECT_EQ(win::SendMessageA(a_, win::WM_NCACTIVATE, 0, 0), 1);
  EXPECT_EQ(win::GetPropA(a_, WINDOID_ACTIVE).v, 1u);
}

TEST_F(WindoidTest, TheCloseBoxHidesBeforeTheWindowCloses) {
  win::SendMessageA(a_, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
  EXPECT_TRUE(g_closed);
  EXPECT_FALSE(g_visible_at_close);
  EXPECT_FALSE(win::IsWindow(a_)) << "a palette that does not handle its close is destroyed";
}

TEST_F(WindoidTest, ShowingAgainAddsTheCaptionGrowthOnce) {
  ASSERT_TRUE(ut_has_v4_shell());
  windoid_reset_caption_delta();
  // The first update after a reset takes the current caption height as its base, hence a delta of
  // 0.
  windoid_update_caption_delta();
  EXPECT_EQ(windoid_caption_delta(), 0);
  win::NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  // Four more pixels of small caption give a delta of 4, so a palette 90 high would become 94 when
  // shown again.
  ncm.iSmCaptionHeight += 4;
  ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_SETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  windoid_update_caption_delta();
  EXPECT_EQ(windoid_caption_delta(), 4);
  win::RECT before{}, after{}, again{};
  win::GetWindowRect(a_, &before);
  windoid_show(a_, false);
  windoid_show(a_, true);
  win::GetWindowRect(a_, &after);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 4);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  windoid_show(a_, true);
  win::GetWindowRect(a_, &again);
  EXPECT_EQ(again.bottom - again.top, after.bottom - after.top) << "a second showing changes nothing";
  // The delta is kept outside the fixture, so it is cleared for later tests.
  windoid_reset_caption_delta();
}

}  // namespace
