// The progress window: the bar's messages with their clamps and rescaling,
// its pixels, opening (owner disabled, placement, hidden Cancel), the pump
// reporting a cancel once, the least display time on the driven clock with
// messages answered meanwhile, and a second dialog refused.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/therm_w.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// Fixture for the progress window tests: each test gets one visible owner window, a clock that
// moves only when driven, and an empty history. Tests may leave a dialog open, because TearDown
// closes it.
class Therm : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    // The clock is set before any dialog opens, so a dialog's opening time and the later checks on
    // its display time are read from the same driven clock.
    test::set_tick(100000);
    ASSERT_EQ(therm_register(str_instance()), 1);
    // The history is global and outlives a dialog, so it is emptied here; later tests compare its
    // exact contents and counts.
    therm_history() = ThermHistory{};
    WNDCLASSA wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "ThermOwner";
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "ThermOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400,
                             HWND(), HMENU(), HINSTANCE(), nullptr);
    // therm_open takes no owner argument, yet the tests expect this window to be the one disabled
    // and centred on, so it is made active first.
    SetActiveWindow(owner_);
    // Cleared last, so that nothing received during creation or activation counts in a test's
    // exact list.
    owner_seen().clear();
  }
  void TearDown() override {
    // A dialog left open is closed while the clock is still driven: therm_close may wait out the
    // least display time, and mixing real ticks with a driven opening time would make that wait
    // meaningless.
    if (therm_dialog()) therm_close();
    test::use_real_clock();
    test::reset_user();
  }
  // Static because the window procedure has no fixture pointer; the list is therefore shared by
  // the tests and must be cleared for each.
  static std::vector<UINT>& owner_seen() {
    static std::vector<UINT> v;
    return v;
  }
  static LRESULT owner_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages below WM_USER are left out, so ordinary system traffic such as painting and
    // activation can't disturb the comparisons.
    if (msg >= WM_USER) owner_seen().push_back(msg);
    return DefWindowProcA(w, msg, wp, lp);
  }
  HWND bar() { return therm_bar(); }
  // Position and range are read from the bar window's own long words, which shows what the bar
  // stored rather than what a therm_ call returned.
  int32_t pos() { return static_cast<int32_t>(GetWindowLongA(bar(), THERM_WORD_POS)); }
  int32_t lo() { return static_cast<int32_t>(GetWindowLongA(bar(), THERM_WORD_MIN)); }
  int32_t hi() { return static_cast<int32_t>(GetWindowLongA(bar(), THERM_WORD_MAX)); }
  HWND owner_;
};

TEST_F(Therm, BarStartsAtZeroOfAHundred) {
  HWND parent =
      CreateWindowExA(0, "ThermOwner", "", WS_POPUP, 0, 0, 100, 50, HWND(), HMENU(), HINSTANCE(), nullptr);
  // The bar is created directly, without therm_open, so the values read are the class's own
  // defaults and not a range set by a dialog.
  HWND b = CreateWindowExA(0, THERM_CLASS, "", WS_CHILD, 0, 0, 80, 12, parent, HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(GetWindowLongA(b, THERM_WORD_POS), 0);
  EXPECT_EQ(GetWindowLongA(b, THERM_WORD_MIN), 0);
  EXPECT_EQ(GetWindowLongA(b, THERM_WORD_MAX), 100);
  EXPECT_EQ(therm_register(str_instance()), 1) << "an existing class is accepted";
}

// The steps build on each other: 50 of 0..100 is rescaled to 100 of 0..200, -5 and 999 clamp to
// the ends, 200 - 30 gives 170, and adding 1000 clamps to 200 again.
TEST_F(Therm, BarMessagesClampAndRescale) {
  ASSERT_EQ(therm_open("Working", 0, 100, 1, THERM_TEMPLATE_PLAIN), 1);
  SendMessageA(bar(), THM_SETPOS, 0, 50);
  int32_t range[2] = {200, 0};  // either order
  // The range travels as a pointer to two 32-bit values; a local array is enough because
  // SendMessageA returns only after the bar has handled it.
  SendMessageA(bar(), THM_SETRANGE, 0, reinterpret_cast<LPARAM>(range));
  EXPECT_EQ(lo(), 0);
  EXPECT_EQ(hi(), 200);
  EXPECT_EQ(pos(), 100) << "50 of 0..100 becomes 100 of 0..200";
  SendMessageA(bar(), THM_SETPOS, 0, -5);
  EXPECT_EQ(pos(), 0);
  SendMessageA(bar(), THM_SETPOS, 0, 999);
  EXPECT_EQ(pos(), 200);
  SendMessageA(bar(), THM_DELTAPOS, 0, -30);
  EXPECT_EQ(pos(), 170);
  SendMessageA(bar(), THM_DELTAPOS, 0, 1000);
  EXPECT_EQ(pos(), 200);
  SendMessageA(bar(), THM_SETPOS, 0, 20);
  SendMessageA(bar(), THM_RUNTOEND, 0, 0);
  EXPECT_EQ(pos(), 199) << "runs up to one short of the maximum";
}

TEST_F(Therm, RescalingLargeRangesDoesNotOverflow) {
  // Ranges of large files: 32-bit products of position and span overflow.
  EXPECT_EQ(therm_rescale(1500000000, 0, 2000000000, 0, 2000000000), 1500000000);
  // The arguments are position, old range, new range. Here 1000000 * 2000000000 is 2e15, far
  // beyond 32 bits, before the division by 2000000 gives 1000000000.
  EXPECT_EQ(therm_rescale(1000000, 0, 2000000, 0, 2000000000), 1000000000);
  // The full span is 4294967295, too large for a signed 32-bit value, and the product of two such
  // spans is too large even for a signed 64-bit one.
  EXPECT_EQ(therm_rescale(INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX), INT_MAX);
  EXPECT_EQ(therm_rescale(5, 5, 5, 0, 10), 0) << "an empty old span counts as 1";
  // With the old span counted as 1, (7 - 5) * 10 / 1 is 20, which is then clamped to 10.
  EXPECT_EQ(therm_rescale(7, 5, 5, 0, 10), 10) << "clamped to the new range";
  ASSERT_EQ(therm_open("Copying", 0, 2000000, 0, THERM_TEMPLATE_PLAIN), 1);
  SendMessageA(bar(), THM_SETPOS, 0, 1500000);
  ASSERT_EQ(therm_set_range(0, 2000000000), 1);
  EXPECT_EQ(pos(), 1500000000);
}

// The fill is the width times the position's share of the range, rounded down and kept within
// 0..width: 97 * 1 / 3 gives 32. An empty range (3..3) counts as full, unlike in therm_rescale,
// where a position at the old minimum maps to the new minimum.
TEST_F(Therm, FillWidthFollowsThePosition) {
  struct Case {
    int width;
    int32_t pos, lo, hi;
    int fill;
  } cases[] = {
      {100, 50, 0, 100, 50},
      {100, 0, 0, 100, 0},
      {100, 100, 0, 100, 100},
      {100, 3, 3, 3, 100},
      {100, 2000000000, 0, 2000000000, 100},
      {97, 1, 0, 3, 32},
      {100, -10, 0, 100, 0},
      {0, 5, 0, 10, 0},
      {100, 150, 0, 100, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(therm_fill_width(c.width, c.pos, c.lo, c.hi), c.fill)
        << c.pos << " of " << c.lo << ".." << c.hi;
}

TEST_F(Therm, BarPixelsStayInsideTheFrame) {
  ASSERT_EQ(therm_open("Painting", 0, 2000, 1, THERM_TEMPLATE_PLAIN), 1);
  therm_set_pos(1000, nullptr);
  // Messages are pumped before the pixels are read, so that pending painting has been done.
  test::pump_messages();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(bar(), &px, &w, &h));
  const uint32_t blue = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF holds red in its low byte while the pixels hold blue there, so red and blue are
  // swapped before comparing.
  const uint32_t rgb_blue = ((blue & 0xFF) << 16) | (blue & 0xFF00) | ((blue >> 16) & 0xFF);
  // The middle row avoids the top and bottom frame. Four columns are not fillable: one of frame
  // and one of margin at each side.
  const int row = h / 2, inner = w - 4;
  int filled = 0;
  for (int x = 0; x < w; ++x) filled += px[static_cast<size_t>(row * w + x)] == rgb_blue;
  EXPECT_EQ(filled, inner / 2);
  EXPECT_EQ(px[static_cast<size_t>(row * w)], 0u) << "black frame without the 3-D library";
  therm_set_pos(5000, nullptr);  // clamped: the fill stops at the margin
  test::pump_messages();
  ASSERT_TRUE(test::window_pixels(bar(), &px, &w, &h));
  // At full fill the columns run: 0 frame, 1 margin, 2 to w - 3 fill, w - 2 margin, w - 1 frame.
  EXPECT_EQ(px[static_cast<size_t>(row * w + w - 1)], 0u);
  EXPECT_NE(px[static_cast<size_t>(row * w + w - 2)], rgb_blue) << "the margin is left";
  EXPECT_EQ(px[static_cast<size_t>(row * w + w - 3)], rgb_blue);
  EXPECT_NE(px[static_cast<size_t>(row * w + 1)], rgb_blue);
  EXPECT_EQ(px[static_cast<size_t>(row * w + 2)], rgb_blue);
}

TEST_F(Therm, OpeningDisablesCentresAndFillsTheLines) {
  ASSERT_EQ(therm_open("Saving the piece", 10, 60, 1, THERM_TEMPLATE_PLAIN), 1);
  HWND d = therm_dialog();
  ASSERT_TRUE(d);
  EXPECT_FALSE(IsWindowEnabled(owner_));
  EXPECT_TRUE(IsWindowVisible(d));
  char text[128];
  GetDlgItemTextA(d, THERM_ITEM_MESSAGE, text, sizeof text);
  EXPECT_STREQ(text, "Saving the piece");
  GetWindowTextA(d, text, sizeof text);
  EXPECT_STREQ(text, "Quillon");
  EXPECT_EQ(lo(), 10);
  EXPECT_EQ(hi(), 60);
  // The position starts at the range's minimum, not at 0.
  EXPECT_EQ(pos(), 10);
  RECT o, r;
  GetWindowRect(owner_, &o);
  GetWindowRect(d, &r);
  // One pixel of tolerance covers the rounding when a width or height is odd.
  EXPECT_NEAR((r.left + r.right) / 2, (o.left + o.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (o.top + o.bottom) / 2, 1);
  therm_set_text("%d of %s", 3, "five");
  GetDlgItemTextA(d, THERM_ITEM_STATUS, text, sizeof text);
  EXPECT_STREQ(text, "3 of five");
  therm_set_pos(30, "Icon %d", 7);
  GetDlgItemTextA(d, THERM_ITEM_STATUS, text, sizeof text);
  EXPECT_STREQ(text, "Icon 7");
  EXPECT_EQ(pos(), 30);
  therm_set_caption("Packaging");
  GetWindowTextA(d, text, sizeof text);
  EXPECT_STREQ(text, "Packaging");
  therm_close();
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_FALSE(IsWindow(d));
  EXPECT_FALSE(therm_dialog());
  // The history is read after the close, as the bar that held the position is gone by then.
  EXPECT_EQ(therm_history().opened, (std::vector<std::string>{"Saving the piece"}));
  EXPECT_EQ(therm_history().last_position, 30);
}

TEST_F(Therm, TheOtherTemplateSaysStop) {
  ASSERT_EQ(therm_open("Printing", 0, 10, 1, THERM_TEMPLATE_PROGRESS), 1);
  char text[32];
  GetWindowTextA(therm_dialog(), text, sizeof text);
  EXPECT_STREQ(text, "Progress");
  GetDlgItemTextA(therm_dialog(), THERM_ITEM_CANCEL, text, sizeof text);
  EXPECT_STREQ(text, "Stop");
}

TEST_F(Therm, StatusTextIsCutAt127Characters) {
  ASSERT_EQ(therm_open("", 0, 10, 1, THERM_TEMPLATE_PLAIN), 1);
  const std::string long_text(300, 'x');
  therm_set_text("%s", long_text.c_str());
  // The buffer is larger than the 300 characters sent, so the cut at 127 can't come from reading
  // the text back.
  char text[400];
  GetDlgItemTextA(therm_dialog(), THERM_ITEM_STATUS, text, sizeof text);
  EXPECT_EQ(std::string(text).size(), 127u);
}

TEST_F(Therm, HiddenCancelShrinksTheDialogAndCloseStillCancels) {
  ASSERT_EQ(therm_open("With", 0, 10, 1, THERM_TEMPLATE_PLAIN), 1);
  RECT with;
  GetWindowRect(therm_dialog(), &with);
  // The first dialog has to be closed before the second can open, since an open is refused while
  // one is showing.
  therm_close();
  ASSERT_EQ(therm_open("Without", 0, 10, 0, THERM_TEMPLATE_PLAIN), 1);
  HWND d = therm_dialog();
  RECT without, button;
  GetWindowRect(d, &without);
  GetWindowRect(GetDlgItem(d, THERM_ITEM_CANCEL), &button);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, THERM_ITEM_CANCEL)));
  EXPECT_LT(without.bottom - without.top, with.bottom - with.top);
  // The hidden button keeps its place, so it can still be measured: the dialog now ends just below
  // where the button's top was, leaving 4 pixels plus the frame and border.
  EXPECT_EQ(without.bottom - without.top,
            button.top - without.top + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYBORDER) + 4);
  // Windows uses the low four bits of a WM_SYSCOMMAND parameter itself; the added 2 checks that
  // the command is recognised with those bits set.
  PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE | 2, 0);
  EXPECT_EQ(therm_pump(), 1);
  EXPECT_TRUE(IsWindow(d)) << "the progress dialog outlives its Close until therm_close";
}

TEST_F(Therm, ACancelClickIsReportedOnce) {
  ASSERT_EQ(therm_open("Cancel me", 0, 10, 1, THERM_TEMPLATE_PLAIN), 1);
  EXPECT_EQ(therm_pump(), 0);
  HWND cancel = GetDlgItem(therm_dialog(), THERM_ITEM_CANCEL);
  test::mouse_click_client(cancel, 5, 5);
  EXPECT_EQ(therm_pump(), 1);
  // Reporting the cancel also clears it, so a caller must act on the first 1 it gets from
  // therm_pump.
  EXPECT_EQ(therm_pump(), 0);
  PostMessageA(owner_, WM_USER + 7, 0, 0);
  EXPECT_EQ(therm_pump(), 0);
  EXPECT_EQ(owner_seen(), (std::vector<UINT>{WM_USER + 7})) << "other windows' messages are dispatched";
}

TEST_F(Therm, CancelCanBeGreyed) {
  ASSERT_EQ(therm_open("Greyed", 0, 10, 1, THERM_TEMPLATE_PLAIN), 1);
  HWND cancel = GetDlgItem(therm_dialog(), THERM_ITEM_CANCEL);
  therm_enable_cancel(0);
  EXPECT_FALSE(IsWindowEnabled(cancel));
  // The system menu's Close cancels just as the button does, so both must be greyed together.
  EXPECT_EQ(GetMenuState(GetSystemMenu(therm_dialog(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED,
            MF_GRAYED);
  therm_enable_cancel(1);
  EXPECT_TRUE(IsWindowEnabled(cancel));
  therm_show_cancel(0);
  EXPECT_FALSE(IsWindowVisible(cancel));
}

TEST_F(Therm, CloseWaitsTheLeastTimeAnsweringMessages) {
  ASSERT_EQ(therm_open("Quick", 0, 10, 0, THERM_TEMPLATE_PLAIN), 1);
  const DWORD opened = GetTickCount();
  test::advance_tick(40);  // the work took 40 ms
  PostMessageA(owner_, WM_USER + 9, 0, 0);
  therm_close();
  // The test itself moves the clock by only 40 ms; the rest of the difference is the time
  // therm_close spent waiting.
  const DWORD shown = GetTickCount() - opened;
  EXPECT_GE(shown, THERM_MIN_SHOWN_MS);
  EXPECT_LT(shown, THERM_MIN_SHOWN_MS + 20) << "the wait sleeps in short steps";
  EXPECT_EQ(owner_seen(), (std::vector<UINT>{WM_USER + 9})) << "windows are answered while it waits";
  ASSERT_EQ(therm_open("Slow", 0, 10, 0, THERM_TEMPLATE_PLAIN), 1);
  test::advance_tick(1000);
  const DWORD before = GetTickCount();
  therm_close();
  EXPECT_EQ(GetTickCount(), before) << "no wait once the least time has passed";
}

// A refused open returns 0 and leaves the first dialog's range, position and history entry as they
// were: the maximum stays 10, not 99.
TEST_F(Therm, ASecondOpenIsRefused) {
  ASSERT_EQ(therm_open("First", 0, 10, 1, THERM_TEMPLATE_PLAIN), 1);
  HWND first = therm_dialog();
  therm_set_pos(4, nullptr);
  EXPECT_EQ(therm_open("Second", 0, 99, 1, THERM_TEMPLATE_PLAIN), 0);
  EXPECT_EQ(therm_dialog(), first);
  EXPECT_EQ(hi(), 10);
  EXPECT_EQ(pos(), 4);
  EXPECT_EQ(therm_history().opened.size(), 1u);
}

// Without a dialog the calls return 0 instead of failing, so callers need not check first, and a
// close with nothing open isn't counted in the history.
TEST_F(Therm, NothingHappensWithoutADialog) {
  EXPECT_EQ(therm_set_pos(5, "x"), 0);
  EXPECT_EQ(therm_step(1), 0);
  EXPECT_EQ(therm_set_range(0, 5), 0);
  EXPECT_EQ(therm_run_to_end(), 0);
  EXPECT_EQ(therm_set_text("x"), 0);
  EXPECT_EQ(therm_set_text_res(1154, 0), 0);
  EXPECT_EQ(therm_enable_cancel(1), 0);
  EXPECT_EQ(therm_show_cancel(1), 0);
  EXPECT_EQ(therm_set_caption("x"), 0);
  EXPECT_EQ(therm_pump(), 0);
  therm_close();
  EXPECT_EQ(therm_history().closed, 0);
  // A template that can't be loaded must not leave the owner disabled, or the user would be left
  // with a window that takes no input.
  EXPECT_EQ(therm_open("Bad template", 0, 10, 1, 9999), 0);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

}  // namespace
