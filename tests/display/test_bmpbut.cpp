// Bitmap buttons, 3-D frames, pattern brushes and selection handles: the
// button's states and commands for each style, its painting when disabled,
// and the handle square's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "display/bmpbut_w.h"
#include "display_test_util.h"
#include "win/controls.h"
#include "win/user_testing.h"

namespace {

using display_test::Canvas;

// Sends mouse and control messages straight to BmpButt windows, then compares their state, the
// commands their parent receives and the pixels they paint. The commands land in this global
// because a plain window procedure has no access to the fixture; SetUp empties it before each
// button test. The frame, brush and handle tests need no window: they reset the user state
// themselves and draw on small canvases.
std::vector<int> g_commands;

// Keeps only the low word of wParam, which is the control id; the notification code in the high
// word is dropped.
win::LRESULT parent_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_COMMAND) g_commands.push_back(static_cast<int>(wp & 0xFFFF));
  return win::DefWindowProcA(w, msg, wp, lp);
}

// Packs x into the low word and y into the high word, as mouse messages expect: at(300, 5) gives
// 0x0005012C. The 16-bit casts stop a negative x from spilling its sign into y.
win::LPARAM at(int x, int y) {
  return static_cast<win::LPARAM>(static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y))
                                                                 << 16);
}

class BmpButt : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    g_commands.clear();
    ASSERT_EQ(bmpbutt_register(win::HINSTANCE()), 1);
    EXPECT_EQ(bmpbutt_register(win::HINSTANCE()), 1);  // already there
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "BmpButtParent";
    // A class brush given as a system colour is its index plus one, so that index 0 is not taken
    // for no brush.
    wc.hbrBackground = win::handle_from<win::HBRUSH>(win::COLOR_BTNFACE + 1);
    win::RegisterClassA(&wc);
    parent_ = win::CreateWindowExA(0, "BmpButtParent", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0, 400,
                                   400, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(parent_);
  }
  // Destroying the parent destroys its child buttons too, so the tests leave theirs open.
  void TearDown() override {
    win::DestroyWindow(parent_);
    win::test::reset_user();
  }
  // The id travels in the menu parameter, which for a child window is its control id, and returns
  // in WM_COMMAND. The low bits of style also carry a symbol number.
  win::HWND button(uint32_t style, int id, int x = 0, int w = 40, int h = 20) {
    return win::CreateWindowExA(0, "BmpButt", "", win::WS_CHILD | win::WS_VISIBLE | style, x, 0, w, h,
                                parent_, win::handle_from<win::HMENU>(static_cast<uint32_t>(id)),
                                win::HINSTANCE(), nullptr);
  }
  static int state(win::HWND b) { return static_cast<int>(win::SendMessageA(b, BMPBUTT_GET_STATE, 0, 0)); }
  win::HWND parent_;
};

TEST_F(BmpButt, NormalButtonsCommandWhenReleasedInside) {
  win::HWND b = button(0, 7);
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));
  EXPECT_EQ(state(b), 1);
  EXPECT_EQ(win::GetCapture(), b);
  // The button is 40 wide, so x 100 is outside and 6 inside; while the mouse is held, the state
  // follows the pointer.
  win::SendMessageA(b, win::WM_MOUSEMOVE, 0, at(100, 5));  // outside: released
  EXPECT_EQ(state(b), 0);
  win::SendMessageA(b, win::WM_MOUSEMOVE, 0, at(6, 6));
  EXPECT_EQ(state(b), 1);
  win::SendMessageA(b, win::WM_LBUTTONUP, 0, at(6, 6));
  EXPECT_EQ(state(b), 0);
  EXPECT_EQ(g_commands, std::vector<int>{7});
  EXPECT_NE(win::GetCapture(), b);
  // Released outside: no command.
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));
  win::SendMessageA(b, win::WM_LBUTTONUP, 0, at(300, 5));
  EXPECT_EQ(g_commands.size(), 1u);
}

TEST_F(BmpButt, StickyButtonsCommandAtOnceAndStayPressed) {
  win::HWND b = button(BMPBUTT_STICKY, 8);
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));
  // Checked before the button-up message is sent, so the command can only come from the press.
  EXPECT_EQ(g_commands, std::vector<int>{8});
  EXPECT_NE(win::GetCapture(), b);
  win::SendMessageA(b, win::WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(state(b), 1);
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));  // already pressed: stays
  EXPECT_EQ(state(b), 1);
}

TEST_F(BmpButt, GroupedStickyButtonsClearTheirGroupAndSendNothing) {
  win::HWND a = button(BMPBUTT_STICKY | BMPBUTT_GROUPED, 1, 0);  // the three make one group
  win::HWND b = button(BMPBUTT_STICKY | BMPBUTT_GROUPED, 2, 50);
  win::HWND c = button(BMPBUTT_STICKY | BMPBUTT_GROUPED, 3, 100);
  // The two outer buttons are pressed through different messages, so the group must clear a state
  // set by either one.
  win::SendMessageA(a, BMPBUTT_SET_STATE, 1, 0);
  win::SendMessageA(c, win::BM_SETCHECK, 1, 0);
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));
  win::SendMessageA(b, win::WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(win::SendMessageA(b, win::BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(state(a), 0);
  EXPECT_EQ(state(c), 0);
}

TEST_F(BmpButt, PictureOnlyButtonsIgnoreTheMouse) {
  win::HWND b = button(BMPBUTT_PICTURE_ONLY, 4);
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));
  win::SendMessageA(b, win::WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(state(b), 0);
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(BmpButt, DisabledButtonsAreGreyedInTheirTopLeft128Pixels) {
  // The size exceeds 128 both ways, which leaves an ungreyed strip on the right and at the bottom
  // to compare with.
  win::HWND b = button(win::WS_DISABLED, 5, 0, 200, 150);
  win::UpdateWindow(parent_);
  win::InvalidateRect(b, nullptr, win::TRUE);
  win::UpdateWindow(b);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win::test::window_pixels(b, &px, &w, &h));
  ASSERT_EQ(w, 200);
  auto pixel = [&](int x, int y) { return px[y * w + x] & 0xFFFFFF; };
  // The face is the button-face colour; greying turns every other pixel white.
  uint32_t face = pixel(150, 75);
  EXPECT_NE(face, 0xFFFFFFu);
  int white_in = 0, white_out = 0;
  // Row 60 is sampled at x 40 to 47, inside the greyed square, where alternate pixels give 4
  // whites, and at 140 to 147, beyond it, where none may be white.
  for (int x = 40; x < 48; ++x) {
    white_in += pixel(x, 60) == 0xFFFFFF;
    white_out += pixel(x + 100, 60) == 0xFFFFFF;
  }
  EXPECT_EQ(white_in, 4);
  EXPECT_EQ(white_out, 0);
  EXPECT_EQ(pixel(130, 60), face);
  EXPECT_EQ(pixel(60, 140), face);
}

TEST_F(BmpButt, TextIsCentredAndMovesWhenPressed) {
  win::HWND b =
      win::CreateWindowExA(0, "BmpButt", "Go", win::WS_CHILD | win::WS_VISIBLE | BMPBUTT_STICKY, 0, 0, 120,
                           60, parent_, win::handle_from<win::HMENU>(9u), win::HINSTANCE(), nullptr);
  // A COLORREF holds red in its low byte; the scan accepts the ink with red and blue either way
  // round.
  uint32_t ink = win::GetSysColor(win::COLOR_BTNTEXT) & 0xFFFFFF;
  // The bounds of the text-coloured pixels inside the frame.
  auto bounds = [&]() {
    win::InvalidateRect(b, nullptr, win::TRUE);
    win::UpdateWindow(b);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(win::test::window_pixels(b, &px, &w, &h));
    // Starts inverted so that the first match sets all four edges. Right and bottom are exclusive,
    // and with no ink left stays above right, which the assertion on the result catches.
    win::RECT r{w, h, -1, -1};
    for (int y = 4; y < h - 4; ++y)
      for (int x = 4; x < w - 4; ++x)
        if ((px[y * w + x] & 0xFFFFFF) == ((ink >> 16) | (ink & 0xFF00) | ((ink & 0xFF) << 16)) ||
            (px[y * w + x] & 0xFFFFFF) == ink) {
          r.left = std::min<win::LONG>(r.left, x);
          r.top = std::min<win::LONG>(r.top, y);
          r.right = std::max<win::LONG>(r.right, x + 1);
          r.bottom = std::max<win::LONG>(r.bottom, y + 1);
        }
    return r;
  };
  win::RECT up = bounds();
  ASSERT_LT(up.left, up.right);  // the text was drawn
  // Compares the left margin with the right one: ink from 52 to 69 would leave 52 and 51, within
  // the tolerance.
  EXPECT_LE(std::abs((up.left - 0) - (120 - up.right)), 2);
  EXPECT_LE(std::abs((up.top - 0) - (60 - up.bottom)), 4);
  win::SendMessageA(b, win::WM_LBUTTONDOWN, 0, at(5, 5));
  ASSERT_EQ(state(b), 1);
  win::RECT down = bounds();
  EXPECT_EQ(down.left, up.left + 1);
  EXPECT_EQ(down.top, up.top + 1);
}

TEST_F(BmpButt, SymbolNumbersBySecondParameter) {
  win::HWND b = button(12, 6);
  EXPECT_EQ(win::GetWindowWord(b, 0), 12);
  EXPECT_EQ(win::GetWindowWord(b, 2), 12);
  // The second parameter picks the word: 1 sets the one at offset 2, 0 the one at offset 0, and
  // 0x10000 both. Its low word is zero, so it must be read in full width.
  win::SendMessageA(b, BMPBUTT_SET_SYMBOL, 30, 1);
  EXPECT_EQ(win::GetWindowWord(b, 2), 30);
  EXPECT_EQ(win::GetWindowWord(b, 0), 12);
  win::SendMessageA(b, BMPBUTT_SET_SYMBOL, 31, 0);
  EXPECT_EQ(win::GetWindowWord(b, 0), 31);
  win::SendMessageA(b, BMPBUTT_SET_SYMBOL, 44, 0x10000);
  EXPECT_EQ(win::GetWindowWord(b, 0), 44);
  EXPECT_EQ(win::GetWindowWord(b, 2), 44);
}

TEST(Frames, RaisedAndSunkenEdges) {
  win::test::reset_user();
  win::COLORREF shadow = win::GetSysColor(win::COLOR_BTNSHADOW);
  // The green fill matches neither edge colour, so a pixel the frame left alone can be told apart.
  Canvas raised(10, 10, 0x00FF00), sunken(10, 10, 0x00FF00);
  win::RECT r{0, 0, 10, 10};
  frame_3d(raised.dc, &r, 0, 2);
  frame_3d(sunken.dc, &r, 1, 2);
  EXPECT_EQ(raised.at(0, 5), 0xFFFFFFu);
  EXPECT_EQ(raised.at(1, 5), 0xFFFFFFu);
  EXPECT_EQ(raised.at(2, 5), 0x00FF00u);
  EXPECT_EQ(raised.at(9, 5), shadow);
  EXPECT_EQ(raised.at(8, 5), shadow);
  EXPECT_EQ(raised.at(5, 9), shadow);
  EXPECT_EQ(sunken.at(0, 5), shadow);
  EXPECT_EQ(sunken.at(1, 5), 0x00FF00u);  // one line when pressed
  EXPECT_EQ(sunken.at(9, 5), 0xFFFFFFu);
  Canvas face(10, 10);
  button_face(face.dc, &r, 0, 1);
  EXPECT_EQ(face.at(0, 0), 0u);  // the black frame
  EXPECT_EQ(face.at(1, 5), 0xFFFFFFu);
  EXPECT_EQ(face.at(5, 5), win::GetSysColor(win::COLOR_BTNFACE));
}

TEST(Frames, PatternBrushRowsComeTwoBytesAtATime) {
  win::test::reset_user();
  Canvas cv(8, 8);
  win::HBRUSH b = pattern_brush(0x0F00FF00);  // bytes 00 FF 00 0F: rows 00, 00, ...
  // A monochrome brush paints clear bits in the text colour and set bits in the background colour,
  // so both must be set before the fill. Zero rows therefore turn all 64 pixels black.
  win::SetTextColor(cv.dc, 0);
  win::SetBkColor(cv.dc, 0xFFFFFF);
  win::RECT r{0, 0, 8, 8};
  win::FillRect(cv.dc, &r, b);
  win::DeleteObject(b);
  // Rows take bytes 0 and 2 of the value in turn: 0x00 then 0x00.
  EXPECT_EQ(cv.count(0), 64);
  Canvas cv2(8, 8);
  win::HBRUSH c = pattern_brush(0x55AA55AA);  // rows 0xAA, 0xAA (bytes 0 and 2)
  win::SetTextColor(cv2.dc, 0);
  win::SetBkColor(cv2.dc, 0xFFFFFF);
  win::FillRect(cv2.dc, &r, c);
  win::DeleteObject(c);
  // 0xAA is 10101010 with the leftmost pixel in the top bit: x 0 is white and x 1 black. Each row
  // repeats this, giving vertical stripes.
  EXPECT_EQ(cv2.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(cv2.at(1, 0), 0u);
  EXPECT_EQ(cv2.at(0, 1), 0xFFFFFFu);
}

TEST(Handles, HitSquareAndReversibleDrawing) {
  win::test::reset_user();
  auto point = [](int x, int y) {
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) | static_cast<uint32_t>(static_cast<uint16_t>(y))
                                                                 << 16;
  };
  // The hit square runs from 3 below the centre up to, but not including, 3 above it: 47 to 52
  // hit, 46 and 53 miss.
  struct Case {
    int x, y, hit;
  } cases[] = {{52, 50, 1}, {53, 50, 0}, {47, 50, 1}, {46, 50, 0}, {50, 47, 1}, {50, 53, 0}, {52, 52, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(dobj_handle_box(win::HDC(), 50, 50, DOBJ_HANDLE_HIT, point(c.x, c.y), 0), c.hit)
        << c.x << "," << c.y;
  // The point is the centre, well inside the square, so the 0 comes from the code 7 and not from
  // the position.
  EXPECT_EQ(dobj_handle_box(win::HDC(), 50, 50, 7, point(50, 50), 0), 0);
  Canvas cv(20, 20, 0x123456);
  dobj_handle_box(cv.dc, 10, 10, DOBJ_HANDLE_DRAW, 0, 0);
  // The same half-open extent as the hit test: 10 - 3 = 7 up to 10 + 3 = 13.
  EXPECT_EQ(display_test::str(cv.ink(0x123456)), "7,7,13,13");
  EXPECT_EQ(cv.at(7, 7), 0u);
  EXPECT_EQ(cv.at(10, 10), 0xC0C0C0u);
  Canvas x(20, 20, 0x123456);
  dobj_handle_box(x.dc, 10, 10, DOBJ_HANDLE_XOR, 0, 1);
  // Proves the first call drew something; otherwise the restored count of 20 * 20 = 400 after the
  // second would mean nothing.
  EXPECT_NE(x.count(0x123456), 400);
  dobj_handle_box(x.dc, 10, 10, DOBJ_HANDLE_XOR, 0, 1);
  EXPECT_EQ(x.count(0x123456), 400);
}

}  // namespace
