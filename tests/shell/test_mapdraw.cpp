// Flowline map drawing into a memory surface: the flowline's column and
// marks, cut titles, branch lines, the level label, a paint that cannot
// get its entry block, and the redraw requests' rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "map_test_util.h"
#include "shell/mapdraw.h"
#include "store/ndlib.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace {

using namespace map_test;

struct MapDrawTest : MapPiece {
  void SetUp() override {
    MapPiece::SetUp();
    win::test::clear_message_boxes();
    screen_ = win::GetDC(win::HWND());
    dc_ = win::CreateCompatibleDC(screen_);
    bitmap_ = win::CreateCompatibleBitmap(screen_, kW, kH);
    old_ = win::SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    win::SelectObject(dc_, old_);
    win::DeleteObject(bitmap_);
    win::DeleteDC(dc_);
    win::ReleaseDC(win::HWND(), screen_);
    map_free_pens();
    MapPiece::TearDown();
  }
  bool paint() {
    const win::RECT all{0, 0, kW, kH};
    win::FillRect(dc_, &all, win::HBRUSH(win::GetStockObject(win::GRAY_BRUSH).v));
    return map_draw_view(view, dc_, {0, 0, 360, 243}, 0);
  }
  bool dark(int x, int y) { return (win::GetPixel(dc_, x, y) & 0xFFFFFF) == 0; }
  int dark_in_column(int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += dark(x, y);
    return n;
  }
  static constexpr int kW = 400, kH = 260;
  win::HDC screen_{}, dc_{};
  win::HBITMAP bitmap_{};
  win::HGDIOBJ old_{};
};

TEST_F(MapDrawTest, FlowlineRunsBetweenIconsAndStopsUnderTryAgain) {
  IconId a = add(map, ND_DISPLAY, "a");
  IconId b = add(map, ND_WAIT, "b");
  IconId k = add(map, ND_INTERACTION, "loops");
  for (int i = 0; i < 2; ++i) response(k, 7, 0);
  IconId after = add(map, ND_CALC, "c");
  ASSERT_TRUE(paint());
  const int x = g_map_metrics.FlowX;
  win::RECT ra, rb, rk, rc;
  map_symbol_rect(a, &ra);
  map_symbol_rect(b, &rb);
  map_symbol_rect(k, &rk);
  map_symbol_rect(after, &rc);
  // The line between a and b is drawn whole (the arrowhead sits on b's top).
  EXPECT_EQ(dark_in_column(x, ra.bottom, rb.top - 4), rb.top - 4 - ra.bottom);
  // Below an interaction whose responses all try again, no line comes down
  // to the next icon.
  EXPECT_EQ(dark_in_column(x, rk.top + g_map_metrics.ContainerDepth + 2, rc.top - 4), 0);
  // The branch line runs at the branch height to the columns.
  const int yb = rk.top + g_map_metrics.BranchY;
  EXPECT_TRUE(dark(x + g_map_metrics.BranchStartX + 2, yb));
  EXPECT_TRUE(dark(x + g_map_metrics.ColumnPitch + 13, yb));
}

TEST_F(MapDrawTest, TitlesAreCutWithAnEllipsis) {
  char out[64];
  const char* title = "A title far too long for the space it is given here";
  map_fit_title(win::HDC(), 1, title, 60, out, sizeof out);
  const int n = static_cast<int>(std::strlen(out));
  ASSERT_GT(n, 3);
  EXPECT_STREQ(out + n - 3, "...");
  const int prefix = n - 3;
  // The longest fitting prefix, less three characters.
  EXPECT_LE(fstk_text_width(win::HDC(), 1, title, prefix + 3), 60);
  EXPECT_GT(fstk_text_width(win::HDC(), 1, title, prefix + 4), 60);
  map_fit_title(win::HDC(), 1, "short", 60, out, sizeof out);
  EXPECT_STREQ(out, "short");
}

// An icon linked to a library (here a link whose library is not open) has
// its title measured and drawn in font 12; others in font 1. The painted
// titles are compared with each font's own drawing of the text.
TEST_F(MapDrawTest, LinkedIconsTitlesAreInFontTwelve) {
  const std::string title = "Wandering linked title";
  IconId plain = add(map, ND_DISPLAY, title);
  IconId linked = add(map, ND_DISPLAY, title);
  nd_set_library_link(linked, 1);
  const int n = static_cast<int>(title.size());
  EXPECT_EQ(map_title_font(plain), 1);
  EXPECT_EQ(map_title_font(linked), 12);
  EXPECT_EQ(map_title_width(plain), fstk_text_width(win::HDC(), 1, title.c_str(), n));
  EXPECT_EQ(map_title_width(linked), fstk_text_width(win::HDC(), 12, title.c_str(), n));
  ASSERT_TRUE(paint());
  win::HDC ref = win::CreateCompatibleDC(screen_);
  win::HBITMAP bits = win::CreateCompatibleBitmap(screen_, kW, kH);
  win::HGDIOBJ old = win::SelectObject(ref, bits);
  // Pixels whose darkness differs from the font's drawing of the title.
  auto differing = [&](IconId icon, int font) {
    win::RECT r;
    map_title_rect(icon, &r);
    const win::RECT all{0, 0, kW, kH};
    win::FillRect(ref, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
    fstk_text_out_top(ref, font, r.left, r.top, title.c_str(), n);
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.left + 200; ++x)
        count += dark(x, y) != ((win::GetPixel(ref, x, y) & 0xFFFFFF) == 0);
    return count;
  };
  EXPECT_EQ(differing(plain, 1), 0);
  EXPECT_GT(differing(plain, 12), 20);
  // The linked title differs from font 12's only by its broken-link mark.
  const int as12 = differing(linked, 12), as1 = differing(linked, 1);
  EXPECT_GT(as12, 0);
  EXPECT_GT(as1, as12 + 20);
  win::SelectObject(ref, old);
  win::DeleteObject(bits);
  win::DeleteDC(ref);
}

TEST_F(MapDrawTest, HiddenColumnsMarkBothEndsOfTheBranchLine) {
  // A framework: no branch symbols stand over the marks.
  IconId k = add(map, ND_FRAMEWORK, "nine");
  for (int i = 0; i < 9; ++i) add(k, ND_MAP, "page");
  map_set_attached_top(k, 2);
  ASSERT_TRUE(paint());
  const int x = g_map_metrics.FlowX, yb = map_icon_y(k) + g_map_metrics.BranchY;
  // Symbol 31 is a one-pixel frame at both ends; the line between them.
  EXPECT_TRUE(dark(x + g_map_metrics.BranchStartX, yb));
  EXPECT_TRUE(dark(x + 5 * g_map_metrics.ColumnPitch + 2, yb));
  EXPECT_TRUE(dark(x + 3 * g_map_metrics.ColumnPitch + 12, yb));
}

TEST_F(MapDrawTest, PaintWithoutItsEntryBlockPaintsBackgroundAndTellsOnce) {
  add(map, ND_DISPLAY, "a");
  win::test::fail_next_allocations(1);
  EXPECT_FALSE(paint());
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("computer memory"), std::string::npos);
  EXPECT_EQ(dark_in_column(g_map_metrics.FlowX, 0, 243), 0);
  win::test::fail_next_allocations(1);
  EXPECT_FALSE(paint());
  EXPECT_EQ(win::test::message_boxes().size(), 1u);  // not again while it keeps failing
  EXPECT_TRUE(paint());
  EXPECT_GT(dark_in_column(g_map_metrics.FlowX, 0, 243), 10);
  EXPECT_EQ(map_paint_memory_failures() >= 2, true);
}

TEST_F(MapDrawTest, PrintingAClosedMapLendsItTitleListsOnly) {
  IconId shown = add(map, ND_DECISION, "shown");
  for (int i = 0; i < 8; ++i) add(shown, ND_DISPLAY, "p" + std::to_string(i));
  map_set_attached_top(shown, 3);
  IconId closed = add(map, ND_MAP, "closed");
  IconId k = add(closed, ND_DECISION, "k");
  add(k, ND_DISPLAY, "row");
  const win::RECT all{0, 0, kW, kH};
  win::FillRect(dc_, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  const win::SIZE size = map_draw_into(dc_, closed, 1);
  EXPECT_EQ(size.cx, g_map_metrics.MapWidth);
  EXPECT_FALSE(map_attached_known(k));  // the lent entry is gone again
  win::RECT list;
  map_title_list_rect_in(k, MapView{closed, 0, 0, {}}, map_icon_y(k), &list);
  int ink = 0;
  for (int y = list.top; y < list.bottom; ++y) {
    for (int x = list.left; x < list.right; ++x) ink += dark(x, y);
  }
  EXPECT_GT(ink, 0);  // its row title was drawn
  map_draw_into(dc_, map, 1);
  EXPECT_TRUE(map_attached_known(shown));
  EXPECT_EQ(map_attached_top(shown), 3);  // a shown list keeps its first row
  EXPECT_EQ(map_draw_into(dc_, map, 0).cx, g_map_metrics.MapWidth);
}

TEST_F(MapDrawTest, RedrawRequestsInvalidateTheirBands) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "MapDrawTestWindow";
  win::RegisterClassA(&wc);
  win::HWND w = win::CreateWindowExA(0, "MapDrawTestWindow", "", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE,
                                     0, 0, 400, 300, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(w);
  view.window = w;
  map_view_set(view);
  add(map, ND_DISPLAY, "a");
  IconId d = add(map, ND_DECISION, "d");
  add(d, ND_MAP, "p");
  win::ValidateRect(w, nullptr);
  map_redraw_icon_area(w, d);
  win::RECT r;
  ASSERT_TRUE(win::GetUpdateRect(w, &r, false));
  const int32_t x = map_icon_x(d), top = map_icon_y(d);
  EXPECT_EQ(r.left, x - 13);
  EXPECT_EQ(r.right, x + 13);
  EXPECT_EQ(r.top, top - g_map_metrics.RedrawMargin);
  EXPECT_EQ(r.bottom, top + g_map_metrics.ContainerDepth + g_map_metrics.RedrawMargin);
  win::ValidateRect(w, nullptr);
  map_redraw_branches(d);
  ASSERT_TRUE(win::GetUpdateRect(w, &r, false));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, map_branch_end_x(d) + g_map_metrics.RedrawMargin + 1);
  EXPECT_EQ(r.top, top + g_map_metrics.BandTop - g_map_metrics.RedrawMargin);
  // A title's redraw covers its title rect; an attached icon's, the title list.
  const int m = g_map_metrics.RedrawMargin;
  struct Case {
    IconId icon;
    IconId rect_of;
    bool list;
  } cases[] = {{d, d, false}, {nd_first_child(d), d, true}};
  for (const Case& c : cases) {
    win::ValidateRect(w, nullptr);
    map_redraw_icon_title(c.icon);
    win::RECT want;
    if (c.list) {
      map_title_list_rect(c.rect_of, &want);
    } else {
      map_title_rect(c.rect_of, &want);
    }
    ASSERT_TRUE(win::GetUpdateRect(w, &r, false));
    EXPECT_EQ(r.left, want.left - m);
    EXPECT_EQ(r.top, want.top - m);
    EXPECT_EQ(r.right, want.right + m);
    EXPECT_EQ(r.bottom, want.bottom + m);
  }
  win::DestroyWindow(w);
}

}  // namespace
