// The non-client area the platform draws: captions in their active and
// inactive looks (and WM_NCACTIVATE's answer respected), frames, the boxes
// where hit testing finds them, and the menu bar with its selected item.
#include <functional>
#include <vector>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

// Reads single pixels back through a window's own DC and compares them with system colours, so
// what is checked is the painting itself. A box's place is not assumed: the tests ask WM_NCHITTEST
// along a row through the caption and sample inside the span that answers. Changes that repaint
// through the queue are followed by a message pump before the next read. Where a modal loop runs
// inside that pump, an idle hook takes the reading and feeds the input that ends the loop.
class NcPaintTest : public UserTest {
 protected:
  // The window DC has its origin at the window's outer corner, so x and y count from the frame and
  // not from the client area.
  COLORREF at(HWND w, int x, int y) {
    HDC dc = GetWindowDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
  }
  // The window-relative span of x where WM_NCHITTEST answers `hit` on row y.
  bool span_of(HWND w, LRESULT hit, int y, int* left, int* right) {
    // The row y is window-relative while WM_NCHITTEST takes screen coordinates, hence the added
    // window origin. The span is half-open: answers at x 270 to 287 give left 270 and right 288.
    // Without a match left stays -1 and right is not written, so callers assert the result first.
    RECT wr;
    GetWindowRect(w, &wr);
    *left = -1;
    for (int x = 0; x < wr.right - wr.left; ++x) {
      LRESULT h = SendMessageA(w, WM_NCHITTEST, 0,
                               MAKELPARAM(static_cast<WORD>(wr.left + x), static_cast<WORD>(wr.top + y)));
      if (h == hit) {
        if (*left < 0) *left = x;
        *right = x + 1;
      }
    }
    return *left >= 0;
  }
};

}  // namespace

TEST_F(NcPaintTest, CaptionsTakeTheLookWmNcActivateAsksForUnlessTheAnswerKeepsIt) {
  HWND desk = top("desk", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
  HWND kid =
      child(desk, 1, 20, 20, 200, 120, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  test::pump_messages();
  int frame = GetSystemMetrics(SM_CXFRAME);
  // Halfway down the caption, below the top frame: a frame of 4 and a caption of 18 would give row
  // 13.
  int mid = frame + GetSystemMetrics(SM_CYCAPTION) / 2;
  EXPECT_EQ(at(kid, 60, mid), GetSysColor(COLOR_INACTIVECAPTION));
  EXPECT_EQ(at(kid, 2, 60), GetSysColor(COLOR_INACTIVEBORDER));
  // No pump follows before the reads, so the caption and border must be redrawn within the message
  // itself.
  SendMessageA(kid, WM_NCACTIVATE, TRUE, 0);
  EXPECT_EQ(at(kid, 60, mid), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(at(kid, 2, 60), GetSysColor(COLOR_ACTIVEBORDER));
  // A procedure that answers by itself keeps the caption as it is.
  hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    // Returning true makes *r the final answer, so the default handling that would redraw the
    // caption does not run. Other messages pass through.
    if (h == kid && m == WM_NCACTIVATE) {
      *r = TRUE;
      return true;
    }
    return false;
  };
  SendMessageA(kid, WM_NCACTIVATE, FALSE, 0);
  EXPECT_EQ(at(kid, 60, mid), GetSysColor(COLOR_ACTIVECAPTION));
  // The colours follow SetSysColors.
  hook() = nullptr;
  int index = COLOR_ACTIVECAPTION;
  COLORREF teal = RGB(0, 128, 128);
  // The child still has its active look, because the FALSE above was swallowed, so changing the
  // active caption colour must show on it.
  SetSysColors(1, &index, &teal);
  test::pump_messages();
  EXPECT_EQ(at(kid, 60, mid), teal);
}

TEST_F(NcPaintTest, AFalseAnswerToDeactivationKeepsTheWindowActive) {
  HWND a = top("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = top("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetActiveWindow(a);
  ASSERT_EQ(GetActiveWindow(), a);
  hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    // Only deactivation (wParam zero) is refused. Activation of the same window still gets the
    // usual answer.
    if (h == a && m == WM_NCACTIVATE && !wp) {
      *r = FALSE;
      return true;
    }
    return false;
  };
  SetActiveWindow(b);
  EXPECT_EQ(GetActiveWindow(), a);
  hook() = nullptr;
  // The same call succeeds once the hook is gone, which shows that the answer alone held the
  // activation back.
  SetActiveWindow(b);
  EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(NcPaintTest, BoxesAreDrawnWhereHitTestingFindsThem) {
  HWND w = top("boxes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  test::pump_messages();
  int frame = GetSystemMetrics(SM_CXFRAME);
  int mid = frame + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (LRESULT hit : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) {
    SCOPED_TRACE(hit);
    int l = 0, r = 0;
    ASSERT_TRUE(span_of(w, hit, mid, &l, &r));
    // Inside the box's raised edge: the button face; beside the boxes, the
    // caption.
    EXPECT_EQ(at(w, l + 4, frame + 4), GetSysColor(COLOR_3DFACE));
  }
  int l = 0, r = 0;
  ASSERT_TRUE(span_of(w, HTCAPTION, mid, &l, &r));
  EXPECT_EQ(at(w, (l + r) / 2, mid), GetSysColor(COLOR_ACTIVECAPTION));
}

HICON solid_icon(COLORREF rgb) {
  // The mask holds one bit per pixel, 2 bytes for each of 16 rows; zero bits let the colour plane
  // replace what is beneath. Colour pixels are stored blue first, so pure red becomes 0, 0, 255,
  // 0. The caller destroys the icon.
  std::vector<uint8_t> and_plane(16 * 2, 0), xor_plane(16 * 16 * 4);
  for (size_t i = 0; i < xor_plane.size(); i += 4) {
    xor_plane[i] = GetBValue(rgb);
    xor_plane[i + 1] = GetGValue(rgb);
    xor_plane[i + 2] = GetRValue(rgb);
  }
  return CreateIcon(HINSTANCE(), 16, 16, 1, 32, and_plane.data(), xor_plane.data());
}

TEST_F(NcPaintTest, TheSystemBoxShowsTheWindowsIcon) {
  HWND w = top("icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  test::pump_messages();
  int frame = GetSystemMetrics(SM_CXFRAME);
  int mid = frame + GetSystemMetrics(SM_CYCAPTION) / 2;
  int l = 0, r = 0;
  ASSERT_TRUE(span_of(w, HTSYSMENU, mid, &l, &r));
  // Kept to compare with the picture that returns after both icons are removed.
  COLORREF before = at(w, (l + r) / 2, mid);

  HICON red = solid_icon(RGB(255, 0, 0)), green = solid_icon(RGB(0, 255, 0));
  // wParam 1 is the big icon and 0 the small one. The message returns the icon it replaces, so 0
  // means none was set.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, 1, static_cast<LPARAM>(green.v)), 0);
  test::pump_messages();
  EXPECT_EQ(at(w, (l + r) / 2, mid), RGB(0, 255, 0));  // the big one when there is no small one
  SendMessageA(w, WM_SETICON, 0, static_cast<LPARAM>(red.v));
  test::pump_messages();
  EXPECT_EQ(at(w, (l + r) / 2, mid), RGB(255, 0, 0));
  EXPECT_EQ(SendMessageA(w, WM_GETICON, 0, 0), static_cast<LRESULT>(red.v));
  EXPECT_EQ(SendMessageA(w, WM_GETICON, 1, 0), static_cast<LRESULT>(green.v));
  // Taken away again, the program picture stands there as before.
  SendMessageA(w, WM_SETICON, 0, 0);
  // Both have to be cleared: with only the small one gone, the green big icon would show again.
  SendMessageA(w, WM_SETICON, 1, 0);
  test::pump_messages();
  EXPECT_EQ(at(w, (l + r) / 2, mid), before);
  EXPECT_NE(before, GetSysColor(COLOR_ACTIVECAPTION));
  DestroyIcon(red);
  DestroyIcon(green);
}

TEST_F(NcPaintTest, TheMenuBarShowsTheItemTheMenuLoopSelects) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 1, "&New");
  AppendMenuA(bar, MF_POPUP, popup_menu_id(file), "&File");
  AppendMenuA(bar, MF_STRING, 2, "&Go");
  HWND w = CreateWindowExA(0, kClass, "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, HWND(), bar,
                           HINSTANCE(), nullptr);
  test::pump_messages();
  RECT item;
  // The item rectangle comes in screen coordinates, so the window origin is subtracted before each
  // pixel read.
  ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &item));
  RECT wr;
  GetWindowRect(w, &wr);
  // A point of the item beside its text, and the text itself in the menu
  // font's colour.
  int x = item.left + 2 - wr.left, y = item.top + 2 - wr.top;
  EXPECT_EQ(at(w, item.right + 40 - wr.left, y), GetSysColor(COLOR_MENU));
  EXPECT_EQ(at(w, x, y), GetSysColor(COLOR_MENU));
  // Counts exact matches only; a pixel blended between text and background is not counted.
  auto ink = [&](COLORREF c) {
    int n = 0;
    for (int yy = item.top; yy < item.bottom; ++yy)
      for (int xx = item.left; xx < item.right; ++xx) n += at(w, xx - wr.left, yy - wr.top) == c;
    return n;
  };
  EXPECT_GT(ink(GetSysColor(COLOR_MENUTEXT)), 10);
  COLORREF during = 0;
  int selected_text = 0;
  // The pump does not return while the menu loop runs, so the selected look must be read from
  // here. The first call samples and presses Escape to end the loop; a nonzero `during` then marks
  // the work as done.
  test::set_idle_hook([&](WPARAM*) {
    if (during) return false;
    during = at(w, x, y);
    selected_text = ink(GetSysColor(COLOR_HIGHLIGHTTEXT));
    test::key_press(VK_ESCAPE);
    return true;
  });
  test::key_press(VK_F10);
  test::pump_messages();
  test::set_idle_hook({});
  EXPECT_EQ(during, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_GT(selected_text, 10);                     // the text turns to the highlight's text colour
  EXPECT_EQ(at(w, x, y), GetSysColor(COLOR_MENU));  // unselected again
}

TEST_F(NcPaintTest, ACaptionBoxActsWhenTheButtonIsReleasedOverIt) {
  HWND w = top("boxes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  test::pump_messages();
  int frame = GetSystemMetrics(SM_CXFRAME);
  int mid = frame + GetSystemMetrics(SM_CYCAPTION) / 2;
  int l = 0, r = 0;
  ASSERT_TRUE(span_of(w, HTMAXBUTTON, mid, &l, &r));
  RECT wr;
  GetWindowRect(w, &wr);
  POINT box{wr.left + (l + r) / 2, wr.top + mid};
  COLORREF pushed = 0;
  // One step runs per idle call while the button is held: sample the edge and drag 60 pixels below
  // the box, then release there.
  std::vector<std::function<void()>> steps = {[&] {
                                                pushed = at(w, l + 2,
                                                            frame + 2);  // the box's edge while it is held
                                                test::mouse_move(box.x, box.y + 60);
                                              },
                                              [&] { test::mouse_button(0, false, box.x, box.y + 60); }};
  size_t next = 0;
  test::set_idle_hook([&](WPARAM*) {
    if (next == steps.size()) return false;
    steps[next++]();
    return true;
  });
  test::mouse_button(0, true, box.x, box.y);
  test::pump_messages();
  // Had a step not run, `pushed` could still be its initial 0 or the button still be down.
  EXPECT_EQ(next, steps.size());
  EXPECT_EQ(pushed, GetSysColor(COLOR_3DSHADOW));                  // sunken while held
  EXPECT_FALSE(IsZoomed(w));                                       // released elsewhere: nothing
  EXPECT_EQ(at(w, l + 2, frame + 2), GetSysColor(COLOR_3DLIGHT));  // raised again

  steps = {[&] { test::mouse_button(0, false, box.x, box.y); }};
  next = 0;
  // Moves the clock on so that this press, at the same point as the first, does not count as the
  // second half of a double click.
  test::set_tick(GetTickCount() + 2000);
  test::mouse_button(0, true, box.x, box.y);
  test::pump_messages();
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  test::set_idle_hook({});
  EXPECT_TRUE(IsZoomed(w));
}
