// Scrolling text: the scroll range and bar geometry after layout, the lines
// moved by the bar, page keys, the caret revealed after typing, the bar's
// mouse handling with whole-line alignment, the bar drawn, moves that lay
// out nothing, and the accessors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_test_util.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/scroll.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/user_testing.h"

namespace {

using namespace win;
using layout_test::kLeft;
using layout_test::kTop;
using layout_test::LayoutTest;

std::vector<RECT> g_redrawn;
void note_redraw(TextHandle, const RECT* rect, void*) {
  g_redrawn.push_back(*rect);
}

// Twelve one-line paragraphs "l00" .. "l11" (four characters each with the
// carriage return) in a scrolling text that shows three lines.
class ScrollTest : public LayoutTest {
 protected:
  // The bar's sizes read the system's version once, into a block kept for
  // the program's life: read it before the tests count blocks.
  static void SetUpTestSuite() { ssb_min_height(); }
  void SetUp() override {
    LayoutTest::SetUp();
    p_ = pitch(height(mono_));
    visible_ = 3 * p_;
    ASSERT_GE(visible_, ssb_min_height());
    RECT layout{kLeft, kTop, kLeft + 10 * w_ + w_ / 2, kTop + visible_};
    ed_set_layout_rect(ed_, &layout);
    ed_set_scrolling(ed_, 1);
    g_redrawn.clear();
    ed_set_redraw_callback(ed_, note_redraw, nullptr);
    ASSERT_EQ(ed_make_scrolling(ed_, visible_, nullptr), 1);
    std::string text;
    for (int i = 0; i < 12; ++i)
      text += (i ? "\rl" : "l") + std::string(i < 10 ? "0" : "") + std::to_string(i);
    set(text);
    ASSERT_EQ(starts().size(), 13u);
    ASSERT_EQ(lines()[1].top - lines()[0].top, p_);
  }
  void relayout(HDC dc = HDC()) { ed_layout(ed_, dc, nullptr, 1, 0, 1); }
  RECT layout_rect() {
    RECT r{};
    ed_get_layout_rect(ed_, &r);
    return r;
  }
  std::pair<int, int> selection() {
    int s = 0, e = 0;
    ed_get_selection(ed_, &s, &e);
    return {s, e};
  }
  int32_t visible_bottom() { return kTop + visible_; }

  int32_t p_ = 0, visible_ = 0;
};

TEST_F(ScrollTest, LayoutSetsTheRangeAndTheBarStandsAtTheRightEdge) {
  const RECT layout = layout_rect();
  EXPECT_EQ(layout.bottom, kTop + 12 * p_) << "the layout rectangle grows to the text";
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), visible_ - 12 * p_);
  EXPECT_TRUE(ed_needs_scroll_bar(ed_));
  auto* bar = static_cast<ScrollBarState*>(GlobalLock(ed_scroll_bar(ed_)));
  EXPECT_EQ(bar->maximum, 9 * p_);
  EXPECT_EQ(bar->page, visible_);
  EXPECT_EQ(bar->small_step, 5);
  EXPECT_EQ(bar->large_step, 30);
  GlobalUnlock(ed_scroll_bar(ed_));
  ed_place_scroll_bar(ed_);
  RECT rc{};
  ed_scroll_bar_rect(ed_, &rc);
  EXPECT_EQ(rc.left, layout.right);
  EXPECT_EQ(rc.right, layout.right + ED_SCROLL_BAR_WIDTH);
  EXPECT_EQ(rc.top, kTop - 1);
  EXPECT_EQ(rc.bottom, visible_bottom() + 1);
  RECT content{};
  ed_get_content_rect(ed_, &content);
  EXPECT_EQ(content.right, layout.right + ED_SCROLL_BAR_WIDTH);
  EXPECT_EQ(content.bottom, visible_bottom());
  // Setting the content rectangle back is the inverse.
  ed_set_content_rect(ed_, &content);
  EXPECT_EQ(layout_rect().right, layout.right);
  EXPECT_EQ(layout_rect().bottom, layout.bottom);

  // Cut to two lines the text fits: no bar is needed, the area stays.
  ed_scroll_to(ed_, 2 * p_, 0);
  ed_set_selection(ed_, HDC(), 7, 47);
  ed_delete_selection(ed_);
  relayout();
  EXPECT_EQ(ed_text_length(ed_), 7);
  EXPECT_FALSE(ed_needs_scroll_bar(ed_));
  EXPECT_EQ(ed_scroll_position(ed_), 0) << "the range shrank under the position";
  EXPECT_EQ(lines()[0].top, kTop);
  EXPECT_EQ(ed_scroll_bar_area(ed_), ED_SCROLL_BAR_WIDTH);
  ed_get_content_rect(ed_, &content);
  EXPECT_EQ(content.right, layout.right + ED_SCROLL_BAR_WIDTH);
  EXPECT_EQ(content.bottom, visible_bottom()) << "the visible frame stays";
}

TEST_F(ScrollTest, TheBarMovesTheLinesAndAsksForARedraw) {
  g_redrawn.clear();
  const int32_t by = 2 * p_ + 3;
  ed_scroll_to(ed_, by, 0);
  EXPECT_EQ(ed_scroll_position(ed_), by);
  EXPECT_EQ(lines()[0].top, kTop - by);
  EXPECT_EQ(lines()[12].top, kTop + 12 * p_ - by);
  RECT display{};
  ed_get_display_rect(ed_, &display);
  EXPECT_EQ(display.top, kTop - by);
  ASSERT_EQ(g_redrawn.size(), 1u);
  const RECT layout = layout_rect();
  EXPECT_EQ(g_redrawn[0].left, layout.left);
  EXPECT_EQ(g_redrawn[0].right, layout.right + ED_SCROLL_BAR_WIDTH);
  EXPECT_EQ(g_redrawn[0].top, kTop);
  EXPECT_EQ(g_redrawn[0].bottom, visible_bottom());
  // A full layout keeps the view.
  ed_invalidate_layout(ed_);
  relayout();
  EXPECT_EQ(lines()[0].top, kTop - by);

  TextObject* r = lock();
  int first = 0, last = 0;
  ed_visible_lines(r, &first, &last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);
  ed_scroll_to_line(r, 8);  // below: its bottom comes to the last line's
  unlock();
  EXPECT_EQ(ed_scroll_position(ed_), by + 4 * p_);
  r = lock();
  ed_visible_lines(r, &first, &last);
  ed_scroll_to_line(r, first - 2);  // above: its top comes to the first line's
  unlock();
  EXPECT_EQ(ed_scroll_position(ed_), by + 2 * p_);
  ed_scroll_to(ed_, 1000, 0);
  EXPECT_EQ(ed_scroll_position(ed_), 9 * p_) << "clamped to the range";
}

TEST_F(ScrollTest, PageKeysMoveTheViewAndTheCaretToTheFirstWholeLine) {
  ed_activate(ed_, probe_dc_, 1);
  ed_set_selection(ed_, probe_dc_, 1, 1);
  struct Step {
    int32_t key;
    int32_t position;
    std::pair<int, int> selection;
  } steps[] = {
      {ED_KEY_PAGE_DOWN, 3, {12, 12}},
      {ED_KEY_PAGE_DOWN, 6, {24, 24}},
      {ED_KEY_SHIFT | ED_KEY_PAGE_UP, 3, {12, 24}},
      {ED_KEY_PAGE_UP, 0, {0, 0}},
      {ED_KEY_PAGE_UP, 0, {0, 0}},
      {ED_KEY_SHIFT | ED_KEY_PAGE_DOWN, 3, {0, 12}},
      {ED_KEY_PAGE_DOWN, 6, {24, 24}},
      {ED_KEY_PAGE_DOWN, 9, {36, 36}},
      {ED_KEY_PAGE_DOWN, 9, {36, 36}},  // the end of the range
  };
  for (const Step& s : steps) {
    ed_key(ed_, probe_dc_, s.key);
    EXPECT_EQ(ed_scroll_position(ed_), s.position * p_) << std::hex << s.key;
    EXPECT_EQ(selection(), s.selection) << std::hex << s.key;
  }
  // Moving the caret below the view scrolls to its line.
  ed_key(ed_, probe_dc_, ED_KEY_PAGE_UP);
  ed_key(ed_, probe_dc_, ED_KEY_PAGE_UP);
  ASSERT_EQ(ed_scroll_position(ed_), 3 * p_);
  for (int i = 0; i < 3; ++i) ed_key(ed_, probe_dc_, ED_KEY_DOWN);
  EXPECT_EQ(selection(), (std::pair<int, int>{24, 24}));
  EXPECT_EQ(ed_scroll_position(ed_), 4 * p_);
  ed_activate(ed_, probe_dc_, 0);
}

TEST_F(ScrollTest, TypingPastTheVisibleBottomScrollsAtTheNextLayout) {
  ed_activate(ed_, probe_dc_, 1);
  ed_set_selection(ed_, probe_dc_, 11, 11);  // the end of the last line shown
  ed_type_char(ed_, probe_dc_, 13);
  EXPECT_EQ(ed_scroll_position(ed_), 0) << "not before the layout";
  relayout(probe_dc_);
  EXPECT_EQ(ed_scroll_position(ed_), p_);
  const RECT c = caret(12);
  EXPECT_GE(c.top, kTop);
  EXPECT_LE(c.bottom, visible_bottom()) << "the caret shows";
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), visible_ - 13 * p_) << "the text grew by a line";
  // A layout with nothing to reveal leaves the view alone.
  ed_scroll_to(ed_, 0, 0);
  relayout(probe_dc_);
  EXPECT_EQ(ed_scroll_position(ed_), 0);
  ed_activate(ed_, probe_dc_, 0);
}

TEST_F(ScrollTest, BarPressesScrollAndAlignWholeLines) {
  const RECT layout = layout_rect();
  ed_scroll_to(ed_, 5, 0);
  // Below the thumb: a page down, then the bottom line ends at the bottom.
  const int x = layout.right + 8, y = visible_bottom() - 17;
  test::mouse_move(x, y);
  EXPECT_EQ(ed_scroll_bar_mouse(ed_, probe_dc_, x, y), 1);
  EXPECT_EQ(ed_scroll_position(ed_), 4 * p_);
  // The upper arrow: 12 pixels up, then the top line starts at the top.
  test::mouse_move(x, kTop + 4);
  EXPECT_EQ(ed_scroll_bar_mouse(ed_, probe_dc_, x, kTop + 4), 1);
  EXPECT_EQ(ed_scroll_position(ed_), 3 * p_);
  EXPECT_EQ(ed_scroll_bar_mouse(ed_, probe_dc_, layout.right - 2, kTop + 4), 0) << "beside the bar";
}

TEST_F(ScrollTest, TheBarIsDrawnWithAThumbOnlyWhenTheTextDoesNotFit) {
  HDC screen = GetDC(HWND());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 120);
  ReleaseDC(HWND(), screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT layout = layout_rect();
  const int x = layout.right + 8;
  ed_place_scroll_bar(ed_);
  ed_draw_scroll_bar(ed_, dc);
  const RECT bar_top{layout.right, kTop - 1, layout.right + 16, kTop};
  EXPECT_EQ(GetPixel(dc, x, bar_top.top), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(GetPixel(dc, x, kTop + 15 + 8), GetSysColor(COLOR_SCROLLBAR)) << "the track below the thumb";
  ed_set_selection(ed_, HDC(), 3, 47);
  ed_delete_selection(ed_);
  relayout();
  ed_draw_scroll_bar(ed_, dc);
  EXPECT_EQ(GetPixel(dc, x, kTop + 15 + 8), RGB(255, 255, 255)) << "no track when the text fits";
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(ScrollTest, VisibleHeightIsRaisedToTheBarsMinimumAndSnapsToLines) {
  const RECT layout = layout_rect();
  ed_set_visible_height(ed_, 5, 0, 0);
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), kTop + ssb_min_height() - layout.bottom);
  ed_set_visible_height(ed_, 3 * p_ + 5, 1, 0);
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), kTop + 3 * p_ - layout.bottom) << "down to the last whole line";
  ed_set_visible_height(ed_, 3 * p_ + 5, 1, 1);
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), kTop + 4 * p_ - layout.bottom) << "up to the line reaching it";
  ed_set_visible_height(ed_, 12 * p_ + 5, 1, 0);
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), p_) << "past the text: by steps of the last line";
  EXPECT_FALSE(ed_needs_scroll_bar(ed_));
}

TEST_F(ScrollTest, RemovingTheStateGivesBackAPlainText) {
  ed_scroll_to(ed_, 2 * p_, 0);
  ed_remove_scrolling(ed_);
  EXPECT_FALSE(ed_scroll_bar(ed_));
  EXPECT_EQ(ed_scroll_bar_width(ed_), 0);
  EXPECT_EQ(ed_scroll_position(ed_), 0);
  EXPECT_FALSE(ed_has_scroll_state(ed_));
  relayout();
  EXPECT_EQ(lines()[0].top, kTop);
  // A stored state comes back with its view.
  const EdStoredScroll stored{visible_ - 12 * p_, 1, p_};
  RECT display{};
  ed_get_display_rect(ed_, &display);
  display.top = kTop - p_;
  ed_set_display_rect(ed_, &display);
  ASSERT_EQ(ed_make_scrolling(ed_, 0, &stored), 1);
  relayout();
  EXPECT_EQ(ed_scroll_position(ed_), p_);
  EXPECT_EQ(lines()[0].top, kTop - p_);
  EXPECT_EQ(ed_get_scroll_adjustment(ed_), visible_ - 12 * p_);
}

TEST_F(ScrollTest, AStoredRecordKeepsTheScrollStateAndTheView) {
  const int32_t by = 2 * p_ + 3;
  ed_scroll_to(ed_, by, 0);
  const auto unpacked = [&](uint32_t* size) {
    HGLOBAL record = ed_pack_range(ed_, 0, ed_text_length(ed_), 0, size);
    EXPECT_TRUE(record);
    TextHandle copy = ed_unpack_ptr(GlobalLock(record), *size, 1, HWND());
    GlobalUnlock(record);
    GlobalFree(record);
    return copy;
  };
  uint32_t size = 0;
  TextHandle copy = unpacked(&size);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(ed_has_scroll_state(copy));
  EXPECT_EQ(ed_scroll_position(copy), by);
  EXPECT_EQ(ed_get_scroll_adjustment(copy), ed_get_scroll_adjustment(ed_));
  ed_layout(copy, HDC(), nullptr, 1, 1, 1);
  TextObject* r = static_cast<TextObject*>(GlobalLock(copy));
  ed_lock_tables(r);
  EXPECT_EQ(r->lines[0].top, kTop - by) << "laid out again at the same view";
  EXPECT_EQ(r->layout.bottom, kTop + 12 * p_);
  ed_unlock_tables(r);
  GlobalUnlock(copy);
  ed_destroy(copy);
  // Without a state the record says so and the copy makes none.
  ed_remove_scrolling(ed_);
  relayout();
  copy = unpacked(&size);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(ed_has_scroll_state(copy));
  EXPECT_TRUE(ed_is_scrolling(copy));
  ed_destroy(copy);
}

TEST_F(ScrollTest, ATextTallerThanTheRecordsFieldsKeepsItsView) {
  // 3,000 lines reach past what the record's 16-bit rectangle holds.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "ab\r";
  set(text);
  relayout();
  ASSERT_GT(layout_rect().bottom, INT16_MAX);
  ed_scroll_to(ed_, 100, 0);
  uint32_t size = 0;
  HGLOBAL record = ed_pack_range(ed_, 0, ed_text_length(ed_), 0, &size);
  ASSERT_TRUE(record);
  TextHandle copy = ed_unpack_ptr(GlobalLock(record), size, 1, HWND());
  GlobalUnlock(record);
  GlobalFree(record);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ed_get_scroll_adjustment(copy), ed_get_scroll_adjustment(ed_));
  EXPECT_EQ(ed_scroll_position(copy), 100);
  TextObject* r = static_cast<TextObject*>(GlobalLock(copy));
  ed_lock_tables(r);
  EXPECT_EQ(r->lines[0].top, kTop - 100);
  ed_unlock_tables(r);
  GlobalUnlock(copy);
  ed_destroy(copy);
}

TEST_F(LayoutTest, MovingWithoutResizingOnlyMovesTheLines) {
  set("aaaa bbbb cccc dddd");
  const std::vector<TextLine> before = lines();
  RECT display{};
  ed_get_display_rect(ed_, &display);
  OffsetRect(&display, 5, 7);
  ed_set_display_rect(ed_, &display);
  EXPECT_EQ(lock()->first_changed, ED_MOVE_PENDING);
  unlock();
  ed_layout(ed_, HDC(), nullptr, 0, 0, 0);
  const std::vector<TextLine> after = lines();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_EQ(after[i].top, before[i].top + 7);
    EXPECT_EQ(after[i].left, before[i].left + 5);
  }
  // Two moves before a layout, or a new size, lay out everything.
  OffsetRect(&display, 1, 1);
  ed_set_display_rect(ed_, &display);
  OffsetRect(&display, 1, 1);
  ed_set_display_rect(ed_, &display);
  EXPECT_EQ(lock()->first_changed, ED_LAYOUT_ALL);
  unlock();
  ed_layout(ed_, HDC(), nullptr, 0, 0, 0);
  display.right += 3;
  ed_set_display_rect(ed_, &display);
  EXPECT_EQ(lock()->first_changed, ED_LAYOUT_ALL);
  unlock();
}

TEST_F(LayoutTest, AccessorsClampAndReport) {
  set("one two\rthree");
  const auto copy = [&](int s, int e) {
    HGLOBAL b = ed_copy_text_range(ed_, s, e);
    std::string out = static_cast<const char*>(GlobalLock(b));
    GlobalUnlock(b);
    GlobalFree(b);
    return out;
  };
  EXPECT_EQ(copy(-5, 100), "one two\rthree");
  EXPECT_EQ(copy(4, 9), "two\rt");
  EXPECT_EQ(copy(9, 4), "");
  EXPECT_EQ(ed_run_end(ed_, 3), 13) << "a single run ends at the length";
  TextObject* r = lock();
  EXPECT_EQ(ed_line_at_y(r, kTop - 50), 0);
  EXPECT_EQ(ed_line_at_y(r, kTop + 5000), r->line_count - 1);
  EXPECT_EQ(ed_line_of_char(r, 10), 1);
  unlock();
  RECT outer{};
  ed_set_border(ed_, 0);
  EXPECT_EQ(ed_get_border(ed_), 1) << "never below 1";
  ed_set_border(ed_, 2);
  ed_outer_bounds(ed_, &outer);
  RECT layout{};
  ed_get_layout_rect(ed_, &layout);
  EXPECT_EQ(outer.left, layout.left - 1);
  EXPECT_EQ(outer.bottom, layout.bottom + 1);
  EXPECT_FALSE(ed_has_selection(ed_)) << "inactive";
  EXPECT_EQ(ed_scroll_bar_area(ed_), 0) << "not scrolling";
  EXPECT_TRUE(ed_uses_own_metrics(ed_));
  ed_set_own_metrics(ed_, 0);
  EXPECT_FALSE(ed_uses_own_metrics(ed_));
  ed_set_back_color(ed_, 0x123456);
  EXPECT_EQ(ed_get_back_color(ed_), 0x123456);
  EXPECT_EQ(ed_selection_alignment(ed_), EDC_ALIGN_LEFT);
  EXPECT_EQ(ed_selection_left(ed_), layout.left);
}

}  // namespace
