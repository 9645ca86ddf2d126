// The scrolling list box: geometry snapped to rows, the scroll bar shown
// only when rows do not fit, rows painted by the owner's callback into the
// host window, hit tests, and scrolling that draws only uncovered rows.
#include <gtest/gtest.h>

#include <vector>

#include "display/slb.h"
#include "win/user_testing.h"

namespace {

// Drives one list box in a plain host window and checks it from two sides: what the owner's
// callback was asked to draw, and which pixels ended up in the window. The callback cannot reach
// the fixture, so it appends a Call to one shared list, which SetUp clears and the tests clear
// again before a step they measure. Each row's colour follows from its number, so a pixel tells
// which row was drawn there.
struct Call {
  int32_t first, count;
  win::RECT rect;
  int flag;
};

std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

// The colours repeat after seven rows, so row 8 looks like row 1, but neighbouring rows differ and
// a shift by one row shows.
win::COLORREF row_colour(int32_t row) {
  static const win::COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                          0xFF00FF, 0xFFFF00, 0x008080};
  return colours[row % 7];
}

// Fills each row with its colour, as an owner would draw its rows.
void draw_rows(ScrollingListBox /*box*/, int32_t first, int32_t count, const win::RECT* r, win::HDC dc,
               int flag, intptr_t value) {
  EXPECT_EQ(value, 77);
  calls().push_back({first, count, *r, flag});
  // The rectangle is that of the first row, not of the whole block: with a top of 11 and a height
  // of 10, the third row starts at 31.
  for (int32_t i = 0; i < count; ++i) {
    win::RECT row = *r;
    win::OffsetRect(&row, 0, i * (r->bottom - r->top));
    win::HBRUSH b = win::CreateSolidBrush(row_colour(first + i));
    win::FillRect(dc, &row, b);
    win::DeleteObject(b);
  }
}

class ListBox : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    ssb_reset();
    calls().clear();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    // Room for window word 0, where the geometry test stores the host's horizontal offset.
    wc.cbWndExtra = 4;
    wc.lpszClassName = "SlbHost";
    win::RegisterClassA(&wc);
    host_ = win::CreateWindowExA(0, "SlbHost", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 300, 200,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(host_);
    box_ = slb_create(host_, 20, 10, 120, 100, draw_rows, 77);
    ASSERT_TRUE(box_);
  }
  void TearDown() override {
    slb_destroy(box_);
    win::DestroyWindow(host_);
    win::test::reset_user();
  }
  uint32_t pixel(int x, int y) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(win::test::window_pixels(host_, &px, &w, &h));
    return px[static_cast<size_t>(y) * w + x];
  }
  std::vector<uint32_t> all_pixels() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    win::test::window_pixels(host_, &px, &w, &h);
    return px;
  }
  void paint() {
    win::HDC dc = win::GetDC(host_);
    slb_paint(box_, dc);
    win::ReleaseDC(host_, dc);
  }
  // Swaps red and blue, since a COLORREF is 0x00BBGGRR and the window's pixels are 0x00RRGGBB:
  // 0xFF0000 becomes 0x0000FF.
  static uint32_t rgb(win::COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }
  win::HWND host_{};
  ScrollingListBox box_{};
};

TEST_F(ListBox, GeometrySnapsToWholeRowsAndTheBarShowsOnlyWhenRowsDoNotFit) {
  EXPECT_EQ(slb_state(box_).left, 190) << "until the geometry is set";
  struct Case {
    int32_t height, rows, row_height;
    int16_t border;
    int32_t snapped, visible;
    bool bar;
  };
  // The snapped height is the whole rows that fit between the borders, plus both borders: for 47
  // with border 1, 45 / 10 gives 4 rows, and 4 * 10 + 2 is 42.
  const Case cases[] = {
      {47, 4, 10, 1, 42, 4, false},  {37, 5, 10, 1, 32, 3, false},  // too low for the bar
      {100, 12, 10, 1, 92, 9, true}, {100, 9, 10, 1, 92, 9, false},  {100, 30, 7, 0, 98, 14, true},
      {5, 3, 10, 2, 4, 0, false},    {100, 12, 0, 1, 92, 90, false},  // row height at least 1, the height
                                                                      // snapped before
  };
  for (const Case& c : cases) {
    // One box goes through the whole table, so the order of the cases matters: this call still
    // works with the row height of the case before. In the last case that height, 10, snaps 100 to
    // 92, and the row height of 0 then counts as 1, which gives 90 rows.
    slb_set_geometry(box_, 20, 10, 120, c.height, c.border);
    slb_set_rows(box_, c.rows, c.row_height);
    const SlbState s = slb_state(box_);
    EXPECT_EQ(s.height, c.snapped) << c.height << "/" << c.row_height;
    EXPECT_EQ(s.visible_rows, c.visible) << c.height << "/" << c.row_height;
    EXPECT_EQ(slb_bar_shown(box_), c.bar ? 1 : 0) << c.height << "/" << c.rows;
    win::RECT inner{};
    slb_inner_rect(box_, &inner);
    // The bar replaces the right border instead of adding to it: the inner right edge is 124 with
    // the bar and 139 with a border of 1.
    EXPECT_EQ(inner.right, 20 + 120 - (c.bar ? 16 : c.border));
    EXPECT_EQ(inner.bottom, 10 + c.snapped - c.border);
    win::RECT bar{};
    ssb_get_rect(s.bar, &bar);
    EXPECT_EQ(bar.bottom - bar.top, c.snapped) << "the bar is as high as the box";
    EXPECT_EQ(bar.left, 20 + 120 - 16);
  }
  slb_set_geometry(box_, 20, 10, 40, 100, 1);
  EXPECT_EQ(slb_state(box_).width, 100) << "at least 100 wide";
  // The host's own horizontal offset is its window word 0.
  win::SetWindowLongA(host_, 0, 30);
  EXPECT_EQ(slb_origin_x(box_), 50);
  win::RECT r{};
  slb_rect(box_, &r);
  EXPECT_EQ(r.left, 50);
  slb_set_left(box_, 5);
  EXPECT_EQ(slb_origin_x(box_), 35);
}

TEST_F(ListBox, RowsArePaintedInsideTheFrameAndTheBar) {
  slb_set_geometry(box_, 20, 10, 120, 100, 1);
  slb_set_rows(box_, 12, 10);
  paint();
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].first, 0);
  EXPECT_EQ(calls()[0].count, 9);
  EXPECT_EQ(calls()[0].flag, 0);
  EXPECT_EQ(pixel(20, 10), rgb(win::GetSysColor(win::COLOR_WINDOWFRAME))) << "the frame";
  EXPECT_EQ(pixel(21, 11), rgb(row_colour(0)));
  // 25 pixels below the top of row 0 is row 2. The next check uses x 123, the last column left of
  // the bar.
  EXPECT_EQ(pixel(60, 11 + 25), rgb(row_colour(2)));
  EXPECT_EQ(pixel(20 + 120 - 17, 11 + 85), rgb(row_colour(8)));
  EXPECT_NE(pixel(20 + 120 - 8, 40), rgb(row_colour(2))) << "the bar covers the right 16 pixels";
  EXPECT_EQ(pixel(10, 40), 0xFFFFFFu) << "nothing outside the box";

  // Redrawing draws the rows with flag 1 and an outline.
  calls().clear();
  win::HDC dc = win::GetDC(host_);
  slb_redraw_rows(box_, dc);
  win::ReleaseDC(host_, dc);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].flag, 1);
  EXPECT_EQ(pixel(20 + 119, 10 + 50), 0u) << "the outline's right edge one pixel in";
  EXPECT_EQ(pixel(60, 10 + 91), 0u) << "and its bottom";
}

TEST_F(ListBox, HitTests) {
  slb_set_geometry(box_, 20, 10, 120, 100, 1);
  slb_set_rows(box_, 12, 10);
  // Starting at row 2 tells row numbers from positions in the view: y 95 is (95 - 11) / 10 = 8
  // rows down, which is row 10.
  slb_scroll_to_row(box_, 2, 0);
  ASSERT_EQ(slb_first_visible_row(box_), 2);
  struct Case {
    int x, y;
    int answer, part;
    int32_t row;
  };
  // The box owns its left edge but not its right: x 20 answers 1, though the frame is no part, and
  // x 140 answers 0. On the bar the row comes back as the first visible one, 2, not the one level
  // with y 50.
  const Case cases[] = {
      {19, 50, 0, SLB_PART_NONE, -1}, {20 + 120, 50, 0, SLB_PART_NONE, -1}, {60, 9, 0, SLB_PART_NONE, -1},
      {60, 11, 1, SLB_PART_ROW, 2},   {60, 20, 1, SLB_PART_ROW, 2},         {60, 21, 1, SLB_PART_ROW, 3},
      {60, 95, 1, SLB_PART_ROW, 10},  {130, 50, 1, SLB_PART_BAR, 2},        {20, 50, 1, SLB_PART_NONE, -1},
  };
  for (const Case& c : cases) {
    int part = -1;
    int32_t row = -1;
    win::RECT r{};
    EXPECT_EQ(slb_hit_test(box_, c.x, c.y, &part, &row, &r), c.answer) << c.x << "," << c.y;
    EXPECT_EQ(part, c.part) << c.x << "," << c.y;
    if (c.row >= 0) {
      EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
    if (c.part == SLB_PART_ROW) {
      EXPECT_EQ(r.top, 11 + (c.row - 2) * 10);
      EXPECT_EQ(r.bottom - r.top, 10);
    }
  }
  // Below the last row inside the box: 1 with part 0.
  slb_set_rows(box_, 3, 10);
  slb_scroll_to_row(box_, 0, 0);
  int part = -1;
  // Three rows end at y 41, so y 60 is on no row. The row and rectangle pointers may be null.
  EXPECT_EQ(slb_hit_test(box_, 60, 60, &part, nullptr, nullptr), 1);
  EXPECT_EQ(part, SLB_PART_NONE);
  win::RECT clipped{}, whole{};
  slb_row_rects(box_, 1, &clipped, &whole);
  EXPECT_EQ(whole.top, 21);
  EXPECT_EQ(clipped.right, 20 + 120 - 1);
}

TEST_F(ListBox, ScrollingOneRowDrawsOnlyTheUncoveredRow) {
  slb_set_geometry(box_, 20, 10, 120, 100, 1);
  slb_set_rows(box_, 12, 10);
  // Scrolling moves pixels that are already in the window, so a full paint has to come first.
  paint();
  calls().clear();
  slb_scroll_to_row(box_, 1, 1);
  EXPECT_EQ(slb_first_visible_row(box_), 1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].first, 9);
  EXPECT_EQ(calls()[0].count, 1);
  const auto scrolled = all_pixels();
  paint();
  EXPECT_EQ(all_pixels(), scrolled) << "the moved pixels and the new row equal a fresh paint";
  // Back up a row: the top row is uncovered.
  calls().clear();
  slb_scroll_to_row(box_, 0, 1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].first, 0);
  EXPECT_EQ(calls()[0].count, 1);
  // Without redraw nothing is drawn.
  calls().clear();
  slb_scroll_to_row(box_, 3, 0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(slb_first_visible_row(box_), 3);
  EXPECT_EQ(slb_state(box_).scroll, 30) << "the last rows at the bottom: the most it scrolls";
  // With 9 of 12 rows visible the first row cannot go beyond 3, so 9 is clamped.
  slb_scroll_to_row(box_, 9, 0);
  EXPECT_EQ(slb_first_visible_row(box_), 3);
  // A click on the bar's lower arrow scrolls one row.
  slb_scroll_to_row(box_, 1, 0);
  win::RECT bar{};
  ssb_get_rect(slb_state(box_).bar, &bar);
  // Starting from row 1 leaves room below the limit of 3, so the click can move the view;
  // slb_mouse answers with the new first row, 2.
  const int32_t before = slb_first_visible_row(box_);
  win::test::mouse_move(bar.left + 8, bar.bottom - 4);
  EXPECT_EQ(slb_mouse(box_, bar.left + 8, bar.bottom - 4), before + 1);
}

}  // namespace
