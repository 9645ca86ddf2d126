// The bitmap region controls: grid cells with and without a gap, the
// region added last winning, tracking clamped into the region it began
// in, the list growing by ten and a failed growth, and the frames drawn.
#include <gtest/gtest.h>

#include <string>

#include "controls_test_util.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace {

using namespace win;

class CusBit : public ::testing::Test {
 protected:
  void SetUp() override { parent_ = make_recording_parent(); }
  void TearDown() override { test::reset_user(); }
  HWND make(const char* cls, DWORD style_bits) {
    HWND w = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style_bits, 0, 0, 120, 100, parent_,
                             HMENU(9), HINSTANCE(), nullptr);
    EXPECT_TRUE(w);
    return w;
  }
  std::vector<Notice> posted() {
    deliver_posted();
    return notices();
  }
  HWND parent_;
};

// Presses at points of a 4-column grid; the cell chosen (0: none).
TEST_F(CusBit, GridCellsWithoutAndWithGap) {
  struct Case {
    const char* cls;
    int x, y, cell;
  };
  HWND plain = make(CUSBIT_CLASS, 0);
  CusbitGrid g{{10, 10, 90, 50}, 20, 20, 1, 1, RGB(255, 0, 0)};
  SendMessageA(plain, CBB_ADD_GRID, 3, reinterpret_cast<LPARAM>(&g));
  HWND old = make(O_CUSBIT_CLASS, 0);
  OCusbitGrid og{{10, 10, 104, 54}, 20, 20, 2};  // columns (94 - 2) / 22 = 4
  SendMessageA(old, CBB_ADD_GRID, 4, reinterpret_cast<LPARAM>(&og));
  const Case cases[] = {
      {CUSBIT_CLASS, 10, 10, 1},   {CUSBIT_CLASS, 29, 29, 1},    {CUSBIT_CLASS, 30, 10, 2},
      {CUSBIT_CLASS, 89, 49, 8},   {CUSBIT_CLASS, 10, 30, 5},    {O_CUSBIT_CLASS, 11, 11, 0},
      {O_CUSBIT_CLASS, 12, 12, 1}, {O_CUSBIT_CLASS, 33, 12, 1},  {O_CUSBIT_CLASS, 34, 12, 2},
      {O_CUSBIT_CLASS, 12, 34, 5}, {O_CUSBIT_CLASS, 103, 12, 0},  // right margin: no cell
  };
  for (const Case& c : cases) {
    HWND w = std::string(c.cls) == CUSBIT_CLASS ? plain : old;
    SendMessageA(w, CBB_SELECT, w == plain ? 3 : 4, 0);
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(c.x, c.y));
    EXPECT_EQ(SendMessageA(w, CBB_GET_VALUE, 0, 0), c.cell) << c.cls << " at " << c.x << "," << c.y;
  }
  // Every press on a region posts notice 1 with the region id.
  const std::vector<Notice> n = posted();
  ASSERT_EQ(n.size(), std::size(cases));
  EXPECT_EQ(n[0], (Notice{1, 3, plain}));
  EXPECT_EQ(n[5], (Notice{1, 4, old}));
}

TEST_F(CusBit, RegionAddedLastWinsAndRectanglesGiveTheirId) {
  HWND w = make(CUSBIT_CLASS, 0);
  RECT a{0, 0, 60, 60}, b{40, 40, 100, 100};
  SendMessageA(w, CBB_ADD_RECT, 11, reinterpret_cast<LPARAM>(&a));
  SendMessageA(w, CBB_ADD_RECT, 12, reinterpret_cast<LPARAM>(&b));
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(50, 50));
  EXPECT_EQ(SendMessageA(w, CBB_GET_VALUE, 0, 0), 12);
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
  EXPECT_EQ(SendMessageA(w, CBB_GET_VALUE, 0, 0), 11);
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(110, 10));  // on no region
  const std::vector<Notice> n = posted();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].id, 12);
  EXPECT_EQ(n[1].id, 11);
  // Selecting an id nobody has makes the first region current.
  SendMessageA(w, CBB_SELECT, 99, 0);
  EXPECT_EQ(SendMessageA(w, CBB_GET_VALUE, 0, 0), 11);
}

TEST_F(CusBit, TrackingKeepsTheNearestCellOfItsRegion) {
  HWND w = make(CUSBIT_CLASS, CUSBIT_TRACK);
  RECT other{0, 60, 120, 100};
  SendMessageA(w, CBB_ADD_RECT, 1, reinterpret_cast<LPARAM>(&other));
  CusbitGrid g{{10, 10, 90, 50}, 20, 20, 0, 1, RGB(0, 0, 0)};
  SendMessageA(w, CBB_ADD_GRID, 2, reinterpret_cast<LPARAM>(&g));
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(15, 15));
  EXPECT_EQ(GetCapture(), w);
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, at(500, -40));  // far right, above
  EXPECT_EQ(SendMessageA(w, CBB_GET_VALUE, 0, 0), 4);
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, at(-30, 80));  // left, over the other region
  EXPECT_EQ(SendMessageA(w, CBB_GET_VALUE, 0, 0), 5);
  SendMessageA(w, WM_LBUTTONUP, 0, at(-30, 80));
  EXPECT_FALSE(GetCapture());
  const std::vector<Notice> n = posted();
  std::vector<int> codes;
  for (const Notice& k : n) {
    codes.push_back(k.code);
    EXPECT_EQ(k.id, 2);
  }
  EXPECT_EQ(codes, (std::vector<int>{2, 2, 2, 1}));  // "cusbit" releases with 1
}

TEST_F(CusBit, ListGrowsByTenAndAFailedGrowthDropsIt) {
  HWND w = make(O_CUSBIT_CLASS, 0);
  RECT r{0, 0, 10, 10};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(SendMessageA(w, CBB_ADD_RECT, i, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(cusbit_region_count(w), 11);
  for (int i = 11; i < 20; ++i) SendMessageA(w, CBB_ADD_RECT, i, reinterpret_cast<LPARAM>(&r));
  test::fail_next_allocations(1);
  EXPECT_EQ(SendMessageA(w, CBB_ADD_RECT, 20, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(cusbit_region_count(w), 0);
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  EXPECT_TRUE(posted().empty());
}

uint32_t pixel(HWND w, int x, int y) {
  std::vector<uint32_t> px;
  int width = 0, height = 0;
  EXPECT_TRUE(test::window_pixels(w, &px, &width, &height));
  return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
}

TEST_F(CusBit, SelectedCellFrames) {
  // A black bitmap under both controls.
  HDC screen = GetDC(HWND());
  HBITMAP black = CreateCompatibleBitmap(screen, 120, 100);
  HBITMAP black2 = CreateCompatibleBitmap(screen, 120, 100);
  ReleaseDC(HWND(), screen);
  for (HBITMAP b : {black, black2}) {
    HDC mem = CreateCompatibleDC(HDC());
    HGDIOBJ before = SelectObject(mem, b);
    RECT all{0, 0, 120, 100};
    FillRect(mem, &all, HBRUSH(GetStockObject(BLACK_BRUSH).v));
    SelectObject(mem, before);
    DeleteDC(mem);
  }
  HWND plain = make(CUSBIT_CLASS, 0);
  SendMessageA(plain, CBB_SET_BITMAP, black.v, 0);
  CusbitGrid g{{10, 10, 90, 50}, 20, 20, 2, 1, RGB(255, 0, 0)};
  SendMessageA(plain, CBB_ADD_GRID, 1, reinterpret_cast<LPARAM>(&g));
  SendMessageA(plain, CBB_SELECT, 1, 2);  // cell 2: x 30..49, y 10..29
  UpdateWindow(plain);
  const uint32_t red = pixel(plain, 32, 20);
  EXPECT_NE(red, 0u);                   // the pen's edge, inset by 2
  EXPECT_EQ(pixel(plain, 31, 20), 0u);  // outside the inset frame
  EXPECT_EQ(pixel(plain, 40, 20), 0u);  // no fill

  HWND old = make(O_CUSBIT_CLASS, 0);
  SendMessageA(old, CBB_SET_BITMAP, black2.v, 0);
  OCusbitGrid og{{10, 10, 100, 54}, 20, 20, 2};
  SendMessageA(old, CBB_ADD_GRID, 1, reinterpret_cast<LPARAM>(&og));
  SendMessageA(old, CBB_SELECT, 1, 1);  // cell 1: x 12..31, y 12..31
  UpdateWindow(old);
  EXPECT_EQ(pixel(old, 10, 20), 0xFFFFFFu);  // white XOR frame in the gap
  EXPECT_EQ(pixel(old, 11, 20), 0xFFFFFFu);
  EXPECT_EQ(pixel(old, 12, 20), 0u);
  // Moving the selection removes the old frame by XOR.
  SendMessageA(old, WM_LBUTTONDOWN, MK_LBUTTON, at(36, 14));
  EXPECT_EQ(pixel(old, 10, 20), 0u);
  EXPECT_EQ(pixel(old, 32, 20), 0xFFFFFFu);
}

}  // namespace
