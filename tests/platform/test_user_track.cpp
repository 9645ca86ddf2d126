// Moving and sizing windows by their frame and from the keyboard: the
// WM_ENTERSIZEMOVE .. WM_EXITSIZEMOVE sequence, the proposed rectangles of
// WM_SIZING and WM_MOVING within the WM_GETMINMAXINFO limits, cancelling,
// child windows brought to the top, minimized, maximized and restored.
#include <functional>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

class TrackTest : public UserTest {
 protected:
  // A frameless parent at the screen's corner, so that its client
  // coordinates are screen coordinates, with a sizable child.
  void SetUp() override {
    UserTest::SetUp();
    parent_ = top("desk", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 500);
    kid_ = child(parent_, 1, 50, 50, 200, 150,
                 WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_CLIPSIBLINGS);
    hook() = [this](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT*) {
      if (h == kid_ && m == WM_GETMINMAXINFO) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        mmi->ptMinTrackSize = {120, 90};
        mmi->ptMaxTrackSize = {260, 210};
      }
      if (h == kid_ && (m == WM_SIZING || m == WM_MOVING)) proposals_.push_back(*reinterpret_cast<RECT*>(lp));
      return false;
    };
    test::pump_messages();
    log().clear();
  }
  RECT rect_of(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  HWND parent_, kid_;
  std::vector<RECT> proposals_;
};

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(TrackTest, SizingByTheFrameProposesRectanglesWithinTheLimits) {
  // The bottom-right corner of the frame, then out past the largest size,
  // then in past the smallest.
  // Each move is given when the loop waits for the next, as a hand would.
  std::vector<std::function<void()>> script = {
      [] { test::mouse_move(278, 218); }, [] { test::mouse_move(600, 600); },
      [] { test::mouse_move(60, 60); }, [] { test::mouse_move(268, 208); },
      [] { test::mouse_button(0, false, 268, 208); }};
  size_t next = 0;
  test::set_idle_hook([&](WPARAM*) {
    if (next == script.size()) return false;
    script[next++]();
    return true;
  });
  test::mouse_button(0, true, 248, 198);
  test::pump_messages();
  test::set_idle_hook({});
  EXPECT_EQ(next, script.size());
  std::vector<UINT> seq = messages(kid_, {WM_ENTERSIZEMOVE, WM_SIZING, WM_EXITSIZEMOVE});
  ASSERT_EQ(seq.size(), 6u);
  EXPECT_EQ(seq.front(), WM_ENTERSIZEMOVE);
  EXPECT_EQ(seq.back(), WM_EXITSIZEMOVE);
  ASSERT_EQ(proposals_.size(), 4u);
  EXPECT_TRUE(same(proposals_[0], RECT{50, 50, 280, 220}));
  EXPECT_TRUE(same(proposals_[1], RECT{50, 50, 310, 260}));  // the largest size
  EXPECT_TRUE(same(proposals_[2], RECT{50, 50, 170, 140}));  // the smallest
  EXPECT_TRUE(same(rect_of(kid_), RECT{50, 50, 270, 210}));
  for (const Rec& r : records(WM_SIZING)) EXPECT_EQ(r.wp, WMSZ_BOTTOMRIGHT);
  EXPECT_FALSE(GetCapture());
}

TEST_F(TrackTest, EachEdgeMovesOnlyItsOwnSide) {
  struct Case {
    int x, y;  // where the frame is pressed
    WPARAM edge;
    RECT after;  // the pointer moved by (-10, -10)
  };
  const Case cases[] = {
      {51, 120, WMSZ_LEFT, {40, 50, 250, 200}},   {248, 120, WMSZ_RIGHT, {50, 50, 240, 200}},
      {150, 51, WMSZ_TOP, {50, 40, 250, 200}},    {150, 198, WMSZ_BOTTOM, {50, 50, 250, 190}},
      {51, 51, WMSZ_TOPLEFT, {40, 40, 250, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    MoveWindow(kid_, 50, 50, 200, 150, TRUE);
    log().clear();
    test::mouse_button(0, true, c.x, c.y);
    test::mouse_move(c.x - 10, c.y - 10);
    test::mouse_button(0, false, c.x - 10, c.y - 10);
    test::pump_messages();
    auto sizing = records(WM_SIZING, kid_);
    ASSERT_EQ(sizing.size(), 1u);
    EXPECT_EQ(sizing[0].wp, c.edge);
    EXPECT_TRUE(same(rect_of(kid_), c.after));
  }
}

TEST_F(TrackTest, MovingByTheCaptionAndCancellingFromTheKeyboard) {
  HWND other = child(parent_, 2, 100, 100, 200, 150,
                     WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS);
  SetActiveWindow(parent_);
  EXPECT_EQ(GetWindow(parent_, GW_CHILD), other);  // the newer one is on top
  // The caption of the lower window: it comes to the top and moves.
  test::mouse_button(0, true, 100, 60);
  test::mouse_move(130, 80);
  test::mouse_button(0, false, 130, 80);
  test::pump_messages();
  EXPECT_EQ(GetWindow(parent_, GW_CHILD), kid_);
  EXPECT_FALSE(records(WM_CHILDACTIVATE, kid_).empty());
  EXPECT_EQ(messages(kid_, {WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE}),
            (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE}));
  EXPECT_TRUE(same(rect_of(kid_), RECT{80, 70, 280, 220}));

  // From the keyboard (the Move command): arrows move by 8, Escape puts the
  // window back where it was.
  SetFocus(kid_);
  test::key_press(VK_RIGHT);
  test::key_press(VK_RIGHT);
  test::key_press(VK_DOWN);
  test::key_press(VK_ESCAPE);
  proposals_.clear();
  SendMessageA(kid_, WM_SYSCOMMAND, SC_MOVE, 0);
  ASSERT_EQ(proposals_.size(), 3u);
  EXPECT_TRUE(same(proposals_[2], RECT{96, 78, 296, 228}));
  EXPECT_TRUE(same(rect_of(kid_), RECT{80, 70, 280, 220}));
  // Enter keeps the new place.
  test::key_press(VK_LEFT);
  test::key_press(VK_RETURN);
  SendMessageA(kid_, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_TRUE(same(rect_of(kid_), RECT{72, 70, 272, 220}));
  // Sizing from the keyboard: the first arrow picks the edge.
  test::key_press(VK_DOWN);
  test::key_press(VK_DOWN);
  test::key_press(VK_RETURN);
  SendMessageA(kid_, WM_SYSCOMMAND, SC_SIZE, 0);
  EXPECT_TRUE(same(rect_of(kid_), RECT{72, 70, 272, 228}));
}

TEST_F(TrackTest, ChildWindowsMinimizeMaximizeAndRestore) {
  RECT before = rect_of(kid_);
  SendMessageA(kid_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(kid_));
  RECT client;
  GetClientRect(parent_, &client);
  RECT zoomed = rect_of(kid_);
  int frame = GetSystemMetrics(SM_CXFRAME);
  EXPECT_TRUE(same(zoomed, RECT{-frame, -frame, client.right + frame, client.bottom + frame}));
  // A maximized window is neither moved nor sized by its frame.
  SendMessageA(kid_, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(100, 5));
  EXPECT_TRUE(records(WM_ENTERSIZEMOVE).empty());
  SendMessageA(kid_, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(same(rect_of(kid_), before));
  SendMessageA(kid_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(kid_));
  auto sizes = records(WM_SIZE, kid_);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wp, static_cast<WPARAM>(SIZE_MINIMIZED));
  SendMessageA(kid_, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(same(rect_of(kid_), before));
}
