// The list control: its scroll range, sorting, selection by click and
// Shift-click, the marquee threshold, the right button left to the owner,
// and painting through the owner's callback.
#include <gtest/gtest.h>

#include <vector>

#include "shell/wlistctl.h"
#include "win/controls.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

// Shared by all the tests through record(). SetUp empties it, and a test that clears it midway can
// read g_events[0] as the first event since then.
std::vector<WlistEvent> g_events;
// The answer record() gives to a click. SetUp puts it back to 1, so a test that sets 0 does not
// affect the next one.
int g_click_answer = 1;

// Keeps a copy of each event, so a test can read it after the callback has returned.
// WLIST_EV_OTHER is left out so that it cannot shift the indices the tests rely on.
int record(WlistEvent* e, win::LRESULT*) {
  if (e->code != WLIST_EV_OTHER) g_events.push_back(*e);
  return e->code == WLIST_EV_CLICK ? g_click_answer : 1;
}

// Three-way compare built from two comparisons, since subtracting the values could overflow. For 3
// and 5 it gives 0 - 1 = -1; a nonzero arg turns that into 1 and so reverses the order.
int by_value(const WlistItem* a, const WlistItem* b, int32_t arg) {
  const int r = (a->value > b->value) - (a->value < b->value);
  return arg ? -r : r;
}

struct ListControlTest : ::testing::Test {
  win::HWND parent_{};
  win::HWND list_{};
  static constexpr int kRow = 20;

  void SetUp() override {
    win::test::reset_user();
    g_events.clear();
    g_click_answer = 1;
    ASSERT_EQ(wlist_register_class(win::HINSTANCE()), 1);
    ASSERT_EQ(wlist_register_class(win::HINSTANCE()), 1) << "an existing class is accepted";
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ListControlTestParent";
    win::RegisterClassA(&wc);
    parent_ = win::CreateWindowExA(0, "ListControlTestParent", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0,
                                   300, 300, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    // Room for four rows.
    list_ = wlist_create(parent_, 8, {0, 0, 199, 4 * kRow - 1}, kRow, record, by_value);
    ASSERT_TRUE(list_);
    // The rectangle given to wlist_create ends at 79, its last pixel row, while a client
    // rectangle's bottom lies one past the last row. Hence 80 is expected, four rows of 20.
    win::RECT c{};
    win::GetClientRect(list_, &c);
    // The scroll bar takes its width; the height is what counts.
    ASSERT_EQ(c.bottom, 4 * kRow);
  }
  void TearDown() override {
    win::DestroyWindow(parent_);
    win::test::reset_user();
  }
  // Appends in the order given, without sorting. A failed ASSERT in here leaves only this helper,
  // and the calling test goes on.
  void fill(std::initializer_list<int> values) {
    for (int v : values) {
      WlistItem it;
      it.value = v;
      it.state = 0xFFFF;  // cleared when added
      ASSERT_GT(wlist_append(list_, it, false), 0);
    }
  }
  // Reads the items in list order. Positions run from 1 to the count, so the loop includes the
  // count itself.
  std::vector<int> values() {
    std::vector<int> out;
    for (int i = 1; i <= wlist_count(list_); ++i) {
      WlistItem it;
      wlist_get_item(list_, i, &it);
      out.push_back(it.value);
    }
    return out;
  }
  // SendMessageA returns only after the list has handled the message, so the events are recorded
  // by then. The position packs x into the low 16 bits and y above them: (5, 25) becomes 5 + 25 *
  // 65536 = 1638405. Masking x keeps a negative one from spilling into y.
  void press(int x, int y, win::WPARAM keys = 0, win::UINT msg = win::WM_LBUTTONDOWN) {
    win::SendMessageA(list_, msg, keys | win::MK_LBUTTON, (x & 0xFFFF) | (y << 16));
  }
  void move(int x, int y) {
    win::SendMessageA(list_, win::WM_MOUSEMOVE, win::MK_LBUTTON, (x & 0xFFFF) | (y << 16));
  }
  void release(int x, int y, win::UINT msg = win::WM_LBUTTONUP) {
    win::SendMessageA(list_, msg, 0, (x & 0xFFFF) | (y << 16));
  }
  int count_of(int code) {
    int n = 0;
    for (const WlistEvent& e : g_events) n += e.code == code;
    return n;
  }
};

TEST_F(ListControlTest, ScrollRangeFollowsTheItemsAndTheFirstRowReturns) {
  EXPECT_EQ(wlist_visible_count(list_), 4);
  // An empty list still has 1 as its highest first row; 0 - 4 + 1 would give -3.
  EXPECT_EQ(wlist_scroll_max(list_), 1);
  fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(wlist_scroll_min(list_), 1);
  // Ten items in four rows: 10 - 4 + 1 = 7, the first row at which items 7 to 10 fill the view.
  EXPECT_EQ(wlist_scroll_max(list_), 7);
  WlistItem it;
  // The answer is the position itself on success and 0 for one outside 1 to the count, as the
  // calls with 11 and 0 show.
  ASSERT_EQ(wlist_get_item(list_, 3, &it), 3);
  EXPECT_EQ(it.state, 0) << "state is cleared when added";
  EXPECT_EQ(wlist_get_item(list_, 11, &it), 0);
  EXPECT_EQ(wlist_get_item(list_, 0, &it), 0);
  // Scrolling: a line, a page (visible count less one), clamped at the end.
  win::SendMessageA(list_, win::WM_VSCROLL, win::SB_LINEDOWN, 0);
  EXPECT_EQ(wlist_first_visible(list_), 2);
  // A page is 4 - 1 = 3 rows, so 2 becomes 5. The next page would reach 8 and is held at 7.
  win::SendMessageA(list_, win::WM_VSCROLL, win::SB_PAGEDOWN, 0);
  EXPECT_EQ(wlist_first_visible(list_), 5);
  win::SendMessageA(list_, win::WM_VSCROLL, win::SB_PAGEDOWN, 0);
  EXPECT_EQ(wlist_first_visible(list_), 7);
  EXPECT_EQ(wlist_item_top(list_, 7), 0);
  // y is 21, in the second row shown, and the first row shown is item 7, so the hit is item 8.
  EXPECT_EQ(wlist_hit_test(list_, {5, kRow + 1}), 8);
  // Position 1 is deleted each time because the later items move up. Items 8, 9 and 10 remain,
  // which makes position 4 invalid below.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(wlist_delete(list_, 1, true), 1);
  EXPECT_EQ(wlist_delete(list_, 4, true), 0);
  EXPECT_EQ(wlist_scroll_max(list_), 1);
  // Three items fit in four rows, so the first visible row has to come back from 7 to 1.
  EXPECT_EQ(wlist_first_visible(list_), 1);
}

TEST_F(ListControlTest, SortsWithTheCompareFunctionAndInsertsInPlace) {
  fill({5, 3, 9, 1, 7, 2, 8, 6, 4, 10, 12, 11});
  wlist_sort(list_, 0, true);
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  wlist_sort(list_, 1, false);
  EXPECT_EQ(values().front(), 12);
  // Ascending order is restored first, because the sorted inserts below use arg 0 and need a list
  // already in that order.
  wlist_sort(list_, 0, false);
  WlistItem it;
  it.value = 0;
  EXPECT_EQ(wlist_insert_sorted(list_, it, 0, false), 1);
  it.value = 13;
  // With 0 inserted the list holds 13 items, so 13 goes after them at position 14. The values are
  // now 0 to 13, which puts 7 at position 8.
  EXPECT_EQ(wlist_insert_sorted(list_, it, 0, false), 14);
  WlistItem sample;
  sample.value = 7;
  EXPECT_EQ(wlist_find_item(list_, &sample, 0), 8);
  sample.value = 99;
  EXPECT_EQ(wlist_find_item(list_, &sample, 0), 0);
  wlist_clear(list_);
  wlist_sort(list_, 0, true);  // nothing to sort
  EXPECT_EQ(wlist_count(list_), 0);
}

TEST_F(ListControlTest, ClicksSelectAndShiftClicksToggle) {
  fill({10, 20, 30});
  press(5, 5);
  release(5, 5);
  EXPECT_TRUE(wlist_is_selected(list_, 1));
  EXPECT_EQ(wlist_single_selection(list_), 1);
  ASSERT_GE(count_of(WLIST_EV_CLICK), 1);
  // The press is reported before the click, so the first event is the down event and already
  // carries the item under the pointer.
  EXPECT_EQ(g_events[0].code, WLIST_EV_DOWN);
  EXPECT_EQ(g_events[0].item.value, 10);
  press(5, kRow + 5, win::MK_SHIFT);
  release(5, kRow + 5);
  EXPECT_TRUE(wlist_is_selected(list_, 1) && wlist_is_selected(list_, 2));
  EXPECT_EQ(wlist_single_selection(list_), 0) << "two are selected";
  // Shift on a selected item deselects it alone; a plain click keeps one.
  press(5, 5, win::MK_SHIFT);
  release(5, 5);
  EXPECT_FALSE(wlist_is_selected(list_, 1));
  EXPECT_TRUE(wlist_is_selected(list_, 2));
  // Items 2 and 3 are now selected, so the plain click on item 2 has something to deselect.
  wlist_select(list_, 3, true);
  press(5, kRow + 5);
  release(5, kRow + 5);
  EXPECT_EQ(wlist_single_selection(list_), 2);
  // Only items whose bit changed and that are in view are redrawn.
  g_events.clear();
  // Item 2 is already selected, so only items 1 and 3 change and two redraws are expected.
  wlist_select_all(list_, true);
  EXPECT_EQ(count_of(WLIST_EV_REDRAW_SELECTED), 2);
  std::vector<int> seen;
  wlist_for_each_selected(
      list_,
      [](int32_t v, void* u) {
        static_cast<std::vector<int>*>(u)->push_back(v);
        return v == 20 ? 0 : 1;
      },
      &seen);
  EXPECT_EQ(seen, (std::vector<int>{10, 20})) << "the walk stops when the visit answers 0";
  // An owner that declines the click keeps the selection as it was.
  g_click_answer = 0;
  wlist_select_all(list_, false);
  press(5, 5);
  release(5, 5);
  EXPECT_FALSE(wlist_is_selected(list_, 1));
}

TEST_F(ListControlTest, MarqueeStartsAtASquaredDistanceOfTenAndReportsTheRows) {
  fill({1, 2, 3});
  // Empty space below the rows; moved 3 and 0 (9) it stays a press.
  press(50, 3 * kRow + 2);
  move(53, 3 * kRow + 2);
  release(53, 3 * kRow + 2);
  EXPECT_EQ(count_of(WLIST_EV_MARQUEE), 0);
  // Moved 3 and 1 (10): a marquee, whose release reports the rows covered.
  press(50, 3 * kRow + 2);
  move(53, 3 * kRow + 3);
  // Dragging up and to the left checks that the reported rectangle is put in order: x from 50 to
  // 40 gives left 40 and right 50. Here y is 25, which is 5 pixels into row 2, while the press at
  // y 62 lay in row 4, past the three items.
  move(40, kRow + 5);
  release(40, kRow + 5);
  ASSERT_EQ(count_of(WLIST_EV_MARQUEE), 1);
  const WlistEvent& m = g_events.back();
  EXPECT_EQ(m.code, WLIST_EV_MARQUEE);
  EXPECT_EQ(m.first, 2);
  EXPECT_EQ(m.second, 3) << "clamped to the count";
  EXPECT_EQ(m.rect.top, 5);
  EXPECT_EQ(m.rect.bottom, kRow) << "a last row past the count gives the full height";
  EXPECT_EQ(m.rect.left, 40);
  EXPECT_EQ(m.rect.right, 50);
}

TEST_F(ListControlTest, RightButtonIsTheOwnersAndRowsArePaintedByIt) {
  fill({1, 2});
  press(5, 5, win::MK_RBUTTON, win::WM_RBUTTONDOWN);
  // From (5, 5) this is 25 * 25 + 35 * 35 = 1850, far beyond the threshold of 10, so only the
  // button used can explain the missing marquee.
  move(30, 40);
  release(30, 40, win::WM_RBUTTONUP);
  EXPECT_FALSE(wlist_is_selected(list_, 1));
  EXPECT_EQ(count_of(WLIST_EV_MARQUEE), 0);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events[0].code, WLIST_EV_DOWN);
  EXPECT_EQ(g_events[0].right_button, 1);
  // Painting asks for each row in the update area, no more.
  g_events.clear();
  win::InvalidateRect(list_, nullptr, 1);
  win::UpdateWindow(list_);
  ASSERT_EQ(count_of(WLIST_EV_DRAW), 2);
  EXPECT_EQ(g_events[0].y, 0);
  EXPECT_EQ(g_events[1].y, kRow);
  EXPECT_EQ(g_events[1].item.value, 2);
  // The rectangle is relative to the row, so the second row also ends at 20 and not at 40; y tells
  // where the row stands.
  EXPECT_EQ(g_events[1].rect.bottom, kRow);
  g_events.clear();
  // The strip covers y 25 to 27, inside row 2, which starts at 20. The event's top is the offset
  // 25 - 20 = 5, and its bottom is a height, 28 - 25 = 3, not an edge.
  const win::RECT part{0, kRow + 5, 50, kRow + 8};
  win::InvalidateRect(list_, &part, 1);
  win::UpdateWindow(list_);
  ASSERT_EQ(count_of(WLIST_EV_DRAW), 1);
  EXPECT_EQ(g_events[0].first, 2);
  EXPECT_EQ(g_events[0].rect.top, 5);
  EXPECT_EQ(g_events[0].rect.bottom, 3);
}

}  // namespace

namespace {

// An owner may end the list, or empty it, from the click it is told of.
int destroy_on_click(WlistEvent* e, win::LRESULT*) {
  // The window goes away while the list is still waiting for this callback. The answer 1 accepts
  // the click, so the list must notice the loss before it goes on to select.
  if (e->code == WLIST_EV_CLICK) win::DestroyWindow(e->window);
  return 1;
}
int clear_on_click(WlistEvent* e, win::LRESULT*) {
  if (e->code == WLIST_EV_CLICK) wlist_clear(e->window);
  return 1;
}

TEST_F(ListControlTest, AnOwnerEndingOrEmptyingTheListOnAClickIsSafe) {
  for (WlistCallback callback : {destroy_on_click, clear_on_click}) {
    // Uses id 9 because the fixture's own list already has id 8 under the same parent.
    win::HWND list = wlist_create(parent_, 9, {0, 0, 199, 4 * kRow - 1}, kRow, callback, by_value);
    ASSERT_TRUE(list);
    for (int v : {1, 2, 3}) {
      WlistItem it;
      it.value = v;
      wlist_append(list, it, false);
    }
    // y is 45, in the third and last row. Once the owner has cleared the list, the position that
    // was clicked no longer exists.
    win::SendMessageA(list, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 5 | ((2 * kRow + 5) << 16));
    win::SendMessageA(list, win::WM_LBUTTONUP, 0, 5 | ((2 * kRow + 5) << 16));
    if (callback == destroy_on_click) {
      EXPECT_FALSE(win::IsWindow(list));
    } else {
      EXPECT_EQ(wlist_count(list), 0);
      EXPECT_EQ(wlist_single_selection(list), 0);
      win::DestroyWindow(list);
    }
  }
}

}  // namespace
