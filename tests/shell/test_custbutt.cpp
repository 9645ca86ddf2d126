// The custom push button: its requests, the click posted on release over
// the button only, click on press, the mouse notices in order, Space, and
// a press whose capture is taken away.
#include <gtest/gtest.h>

#include "controls_test_util.h"

namespace {

using namespace win;

// Each test makes its own button as a child of one recording parent, sends it window messages
// directly, and reads back the state or the notices that reached the parent.
class CustButt : public ::testing::Test {
 protected:
  void SetUp() override { parent_ = make_recording_parent(); }
  void TearDown() override { test::reset_user(); }
  HWND make(DWORD style_bits) {
    HWND b = CreateWindowExA(0, CUSTBUTT_CLASS, "Play", WS_CHILD | WS_VISIBLE | style_bits, 10, 10, 60, 20,
                             parent_, HMENU(5), HINSTANCE(), nullptr);
    EXPECT_TRUE(b);
    return b;
  }
  // Clicks made with the mouse are posted, so the queue is pumped before the list is read. The
  // list is not emptied here: a second call returns the earlier codes as well.
  std::vector<int> codes() {
    deliver_posted();
    std::vector<int> c;
    for (const Notice& n : notices()) c.push_back(n.code);
    return c;
  }
  HWND parent_;
};

TEST_F(CustButt, RequestsKeepTheirValues) {
  HWND b = make(0);
  SendMessageA(b, CBM_SET_NUMBER, 7, 0);
  SendMessageA(b, CBM_SET_ON, 1, 0);
  SendMessageA(b, CBM_SET_OPTION, 3, 0);
  SendMessageA(b, CBM_SET_STATE, 2, 0);
  EXPECT_EQ(SendMessageA(b, CBM_GET_NUMBER, 0, 0), 7);
  EXPECT_EQ(SendMessageA(b, CBM_GET_ON, 0, 0), 1);
  EXPECT_EQ(SendMessageA(b, CBM_GET_OPTION, 0, 0), 3);
  EXPECT_EQ(custbutt_state(b), 2);
  // The 9 is no new state: after a clear the state is 0 whatever value came with the request.
  SendMessageA(b, CBM_CLEAR_STATE, 9, 0);
  EXPECT_EQ(custbutt_state(b), 0);
}

TEST_F(CustButt, ClickOnReleaseOverTheButtonOnly) {
  HWND b = make(0);
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  EXPECT_EQ(GetCapture(), b);
  EXPECT_EQ(custbutt_state(b), 2);  // pressed look
  SendMessageA(b, WM_LBUTTONUP, 0, at(30, 10));
  EXPECT_EQ(custbutt_state(b), 0);
  EXPECT_EQ(codes(), (std::vector<int>{CBN_CLICK}));
  EXPECT_EQ(notices()[0].control, b);
  // The button was created with id 5, yet the notice carries 0, so the control handle is what
  // names the sender.
  EXPECT_EQ(notices()[0].id, 0);

  // Without this the first click would still be listed and the emptiness check below would fail.
  notices().clear();
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  // x = 200 lies beyond the 60-pixel width. The release still ends the capture but posts no click.
  SendMessageA(b, WM_LBUTTONUP, 0, at(200, 10));  // left the button first
  EXPECT_TRUE(codes().empty());
  EXPECT_FALSE(GetCapture());
}

TEST_F(CustButt, ClickOnPressWithStyleBit0) {
  HWND b = make(CUSTBUTT_CLICK_ON_PRESS);
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  EXPECT_EQ(codes(), (std::vector<int>{CBN_CLICK}));
  EXPECT_FALSE(GetCapture());
  SendMessageA(b, WM_LBUTTONUP, 0, at(5, 5));
  // The list still holds the press's click, so one code in all means that the release added none.
  EXPECT_EQ(codes(), (std::vector<int>{CBN_CLICK}));
}

TEST_F(CustButt, MouseNoticesWithStyleBit1) {
  HWND b = make(CUSTBUTT_MOUSE_NOTICES);
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  SendMessageA(b, WM_MOUSEMOVE, MK_LBUTTON, at(6, 5));
  SendMessageA(b, WM_LBUTTONUP, 0, at(6, 5));
  // The release notice comes before the click that it causes.
  EXPECT_EQ(codes(), (std::vector<int>{CBN_PRESS, CBN_MOVE, CBN_RELEASE, CBN_CLICK}));
}

TEST_F(CustButt, SpaceSendsTheClickAtOnce) {
  HWND b = make(0);
  SetFocus(b);
  SendMessageA(b, WM_KEYDOWN, VK_SPACE, 0);
  // Sent, not posted: there before any message is pumped.
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0].code, CBN_CLICK);
  EXPECT_EQ(custbutt_state(b), 0);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(CustButt, LostCaptureEndsThePressWithoutAClick) {
  HWND b = make(0);
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  // Moving the capture to the parent ends the press at once, so the release below, though over the
  // button, has no press to complete.
  SetCapture(parent_);
  EXPECT_EQ(custbutt_state(b), 0);
  SendMessageA(b, WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_TRUE(codes().empty());
}

}  // namespace
