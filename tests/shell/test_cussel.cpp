// The selector control: each input event sent to the parent after the
// message words are stored, focus notices, system characters passed on
// and the paint request with the shared draw-item record.
#include <gtest/gtest.h>

#include "controls_test_util.h"
#include "win/controls.h"

namespace {

using namespace win;

HWND g_selector;
// One entry per WM_COMMAND that arrives while g_selector is set, in arrival order, so entry i can
// be compared with the i-th event a test sent.
std::vector<LONG> g_seen_lparam;
DRAWITEMSTRUCT g_drawn;
int g_draw_count = 0;
int g_syschars = 0;

// Reads the stored word while the notice is still being handled, which shows that the control had
// stored it before notifying. A read after the sends would find only the last value.
LRESULT dialog_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && g_selector) g_seen_lparam.push_back(GetWindowLongA(g_selector, CUSSEL_LPARAM));
  if (msg == WM_DRAWITEM) {
    // Copied whole because the pointer is only good during this message; the tests inspect the
    // fields later.
    g_drawn = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    ++g_draw_count;
    return TRUE;
  }
  if (msg == WM_SYSCHAR) {
    ++g_syschars;
    return 0;
  }
  return notice_proc(w, msg, wp, lp);
}

class CusSel : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording_parent();
    g_seen_lparam.clear();
    g_draw_count = 0;
    g_syschars = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = dialog_proc;
    wc.lpszClassName = "SelParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "SelParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
    // The handle is assigned only after creation returns, so a WM_COMMAND sent during creation is
    // not sampled.
    g_selector = CreateWindowExA(0, CUSSEL_CLASS, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20, 100, 80,
                                 parent_, HMENU(25), HINSTANCE(), nullptr);
    ASSERT_TRUE(g_selector);
  }
  void TearDown() override {
    // Cleared first so that a WM_COMMAND arriving during the reset does not query the selector.
    g_selector = HWND();
    test::reset_user();
  }
  HWND parent_;
};

TEST_F(CusSel, ClickNoticesCarryThePosition) {
  SendMessageA(g_selector, WM_LBUTTONDOWN, MK_LBUTTON, at(12, 34));
  SendMessageA(g_selector, WM_MOUSEMOVE, MK_LBUTTON, at(13, 35));
  SendMessageA(g_selector, WM_LBUTTONUP, 0, at(14, 36));
  ASSERT_EQ(notices().size(), 3u);
  EXPECT_EQ(notices()[0], (Notice{CSN_LBUTTONDOWN, 25, g_selector}));
  EXPECT_EQ(notices()[1].code, CSN_MOUSEMOVE);
  EXPECT_EQ(notices()[2].code, CSN_LBUTTONUP);
  EXPECT_EQ(g_seen_lparam, (std::vector<LONG>{static_cast<LONG>(at(12, 34)), static_cast<LONG>(at(13, 35)),
                                              static_cast<LONG>(at(14, 36))}));
  // The button-up message came last with wParam 0, replacing the MK_LBUTTON stored by the two
  // before it.
  EXPECT_EQ(GetWindowLongA(g_selector, CUSSEL_WPARAM), 0);
}

TEST_F(CusSel, KeysFocusAndSystemCharacters) {
  SendMessageA(g_selector, WM_KEYDOWN, 'A', 1);
  SendMessageA(g_selector, WM_CHAR, 'a', 1);
  SendMessageA(g_selector, WM_KEYUP, 'A', 1);
  // The key-up 'A' (65) has overwritten the 'a' (97) of WM_CHAR.
  EXPECT_EQ(GetWindowLongA(g_selector, CUSSEL_WPARAM), 'A');
  SetFocus(g_selector);
  SetFocus(parent_);
  std::vector<int> codes;
  for (const Notice& n : notices()) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<int>{CSN_KEY, CSN_KEY, CSN_KEY, CSN_SETFOCUS, CSN_KILLFOCUS}));
  SendMessageA(g_selector, WM_SYSCHAR, 'x', 0);
  EXPECT_EQ(g_syschars, 1);
}

TEST_F(CusSel, PaintAsksTheParentToDraw) {
  InvalidateRect(g_selector, nullptr, TRUE);
  UpdateWindow(g_selector);
  // Fatal on mismatch, since SetUp resets the count but not g_drawn, which could still hold an
  // earlier record.
  ASSERT_EQ(g_draw_count, 1);
  EXPECT_EQ(g_drawn.CtlType, ODT_BUTTON);
  EXPECT_EQ(g_drawn.CtlID, 25u);
  EXPECT_EQ(g_drawn.itemID, 0u);
  EXPECT_EQ(g_drawn.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(g_drawn.itemState, ODS_FOCUS);
  // The record names the parent window here; the control is identified by CtlID.
  EXPECT_EQ(g_drawn.hwndItem, parent_);
  EXPECT_EQ(g_drawn.rcItem.right - g_drawn.rcItem.left, 100);
  EXPECT_EQ(g_drawn.rcItem.bottom - g_drawn.rcItem.top, 80);
}

}  // namespace
