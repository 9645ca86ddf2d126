// The geometry store: restoring where and how large a kind was left, the
// size delta with and without a base, the minimum size, and tab pages.
#include <gtest/gtest.h>

#include "dialog_test_util.h"
#include "dialogs/dlggeo.h"
#include "dialogs/dlgitems.h"
#include "shell/custtab.h"

namespace {

using namespace win;

constexpr int kKind = 140;
int g_fake_page = 0;

// Stands for the tab control: only answers which page it shows.
LRESULT fake_tabs_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == TCM_GET_CURRENT) return g_fake_page;
  return DefWindowProcA(w, msg, wp, lp);
}

RECT rect_of(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

class DlgGeo : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    reset_recording();
    dlg_geo_free();
    dlg_set_handler(kKind, recording_handler);
    // Event 0 places the dialog as the default does.
    recorded_answer() = [](int event, DialogEvent* r) -> int32_t {
      if (event == DLGE_PLACE) SetWindowPos(r->window, HWND{}, r->a, r->b, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      return 0;
    };
  }
  void TearDown() override {
    dlg_set_handler(kKind, nullptr);
    dlg_geo_free();
    test::reset_user();
  }
  DialogEvent event_for(HWND w) { return dlg_make_event(kKind, w, 0); }
};

TEST_F(DlgGeo, FirstOpeningMakesTheEntryAndSendsNothing) {
  HWND w = make_plain_window(30, 40, 200, 150);
  DialogEvent e = event_for(w);
  dlg_geo_restore(&e);
  DlgGeometry g{};
  ASSERT_TRUE(dlg_geo_entry(kKind, &g));
  EXPECT_EQ(g.x, 30);
  EXPECT_EQ(g.y, 40);
  EXPECT_EQ(g.width, 200);
  EXPECT_EQ(g.height, 150);
  EXPECT_EQ(g.first_width, 200);
  EXPECT_EQ(g.first_height, 150);
  EXPECT_EQ(g.base_flag, 0);
  dlg_geo_restore(&e);  // the same geometry again: nothing to restore
  EXPECT_TRUE(seen_events().empty());
}

TEST_F(DlgGeo, NextOpeningRestoresPlaceAndSizeAndTheDeltaIsTheEnlargement) {
  HWND first = make_plain_window(30, 40, 200, 150);
  DialogEvent e = event_for(first);
  dlg_geo_restore(&e);
  // The author moves and enlarges it, then closes it.
  SetWindowPos(first, HWND{}, 70, 90, 260, 190, SWP_NOZORDER);
  dlg_geo_store(&e);
  DestroyWindow(first);

  HWND again = make_plain_window(30, 40, 200, 150);  // opens at its template geometry
  DialogEvent e2 = event_for(again);
  dlg_geo_restore(&e2);
  ASSERT_EQ(seen_codes(), std::vector<int>{DLGE_PLACE});
  EXPECT_EQ(seen_events()[0].record.a, 70);
  EXPECT_EQ(seen_events()[0].record.b, 90);
  EXPECT_EQ(seen_events()[0].record.window, again);
  const RECT r = rect_of(again);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.right - r.left, 260);
  EXPECT_EQ(r.bottom - r.top, 190);
  int32_t dx = -1, dy = -1;
  dlg_geo_size_delta(&e2, &dx, &dy);
  EXPECT_EQ(dx, 60);
  EXPECT_EQ(dy, 40);
  // The minimum tracking size is the size of the first opening.
  POINT min{1, 1};
  e2.data = &min;
  dlg_geo_min_size(&e2);
  EXPECT_EQ(min.x, 200);
  EXPECT_EQ(min.y, 150);
}

TEST_F(DlgGeo, TheSizeBaseReplacesTheEntrySizeUntilTheSizeIsStored) {
  HWND w = make_plain_window(0, 0, 200, 150);
  DialogEvent e = event_for(w);
  dlg_geo_restore(&e);
  SetWindowPos(w, HWND{}, 0, 0, 230, 170, SWP_NOMOVE | SWP_NOZORDER);
  dlg_geo_set_size_base(&e);
  SetWindowPos(w, HWND{}, 0, 0, 240, 175, SWP_NOMOVE | SWP_NOZORDER);
  int32_t dx = 0, dy = 0;
  dlg_geo_size_delta(&e, &dx, &dy);
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 5);
  dlg_geo_store_size(&e);  // the base is dropped; the entry holds 240 by 175
  SetWindowPos(w, HWND{}, 0, 0, 250, 180, SWP_NOMOVE | SWP_NOZORDER);
  dlg_geo_size_delta(&e, &dx, &dy);
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 5);
  DlgGeometry g{};
  ASSERT_TRUE(dlg_geo_entry(kKind, &g));
  EXPECT_EQ(g.base_flag, 0);
  EXPECT_EQ(g.width, 240);
}

TEST_F(DlgGeo, CallsForAKindNeverRestoredChangeNothing) {
  HWND w = make_plain_window(10, 10, 120, 80);
  DialogEvent e = event_for(w);
  dlg_geo_store(&e);
  dlg_geo_set_size_base(&e);
  EXPECT_FALSE(dlg_geo_entry(kKind, nullptr));
  int32_t dx = 5, dy = 5;
  dlg_geo_size_delta(&e, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  POINT min{3, 4};
  e.data = &min;
  dlg_geo_min_size(&e);
  EXPECT_EQ(min.x, 3);
  EXPECT_EQ(min.y, 4);
}

TEST_F(DlgGeo, AStoredTabPageIsShownAgainThroughEvent58) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = fake_tabs_proc;
  wc.lpszClassName = "DlgTestTabs";
  RegisterClassA(&wc);
  auto open = [] {
    HWND w = make_plain_window(0, 0, 200, 150);
    CreateWindowExA(0, "DlgTestTabs", "", WS_CHILD, 0, 0, 100, 20, w, HMENU(DLG_TAB_ITEM), HINSTANCE(),
                    nullptr);
    return w;
  };
  g_fake_page = 1;
  HWND first = open();
  DialogEvent e = event_for(first);
  dlg_geo_restore(&e);
  EXPECT_EQ(dlg_current_page(first), 1);
  g_fake_page = 3;  // the author picks the third page
  dlg_geo_store(&e);
  DestroyWindow(first);

  g_fake_page = 1;
  HWND again = open();
  DialogEvent e2 = event_for(again);
  dlg_geo_restore(&e2);
  ASSERT_EQ(seen_codes(), std::vector<int>{DLGE_SHOW_PAGE});
  EXPECT_EQ(seen_events()[0].record.value, (1 << 16) | 3);
  // Without a tab control there is no page to restore.
  reset_recording();
  HWND plain = make_plain_window(0, 0, 200, 150);
  DialogEvent e3 = event_for(plain);
  dlg_geo_restore(&e3);
  EXPECT_TRUE(seen_events().empty());
  EXPECT_EQ(dlg_current_page(plain), 0);
}

}  // namespace
