// The Find Word and Recent Pages windows over a piece of framework pages:
// the piece's own labels, a search typed and found with the pages listed in
// title order, Pause and Resume, the rectangle remembered, and the recent
// pages newest first up to the piece's count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dlgrun.h"
#include "engine/exeval.h"
#include "engine/exhsdlg.h"
#include "engine/exhylk.h"
#include "engine/exkey.h"
#include "engine/exsearch.h"
#include "engine/xv.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "nav_window_util.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "text/find_test_util.h"
#include "text/hyper.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

// A result list that takes its time over each entry, so that the window's
// own search runs in several slices on the driven clock.
win::WNDPROC g_list_proc = nullptr;
win::LRESULT slow_list(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::LB_INSERTSTRING) win::test::advance_tick(40);
  return win::CallWindowProcA(g_list_proc, w, msg, wp, lp);
}

struct NavWindows : find_test::FindPiece {
  win::HWND main{};
  win::HCURSOR cursor{};
  IconId book = 0, nav = 0;
  std::vector<IconId> pages;
  void SetUp() override {
    cursor = win::GetCursor();
    FindPiece::SetUp();
    ASSERT_EQ(task_init(), 1);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "NavWindowsMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "NavWindowsMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 900, 700,
                                win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    ex_search_reset();
    book = add(root, ND_FRAMEWORK, "Book");
    // Titles out of order; "lantern" on three pages, twice on one.
    const char* titles[] = {"Zebra", "apple", "Mango", "kiwi", "Banana", "cherry"};
    const char* texts[] = {"a lantern here", "nothing",     "lantern and lantern",
                           "plain",          "the Lantern", "none"};
    for (int i = 0; i < 6; ++i) {
      pages.push_back(add(book, ND_MAP, titles[i]));
      display(pages.back(), ND_DISPLAY, std::string("text ") + titles[i], {texts[i]});
    }
    nav = add(pages[1], ND_NAVIGATE, "find");
  }
  void TearDown() override {
    ex_close_nav_windows();
    ex_search_reset();
    EngineMessage release;
    release.code = EM_FREE;
    ex_history_module(&release);
    dlg_shutdown();
    wl_shutdown();
    wnd_set_main_window(win::HWND{});
    win::DestroyWindow(main);
    task_free_all();
    FindPiece::TearDown();
    win::SetCursor(cursor);
  }
  HyperLink record(int type) const {
    HyperLink r{};
    r.owner = r.settings = nav;
    r.type = static_cast<int16_t>(type);
    return r;
  }
  static std::string text_of(win::HWND w, int item) {
    char buffer[256] = "";
    win::GetDlgItemTextA(w, item, buffer, sizeof buffer);
    return buffer;
  }
  static std::vector<std::string> entries(win::HWND list) { return nav_window_test::entries(list); }
  static void press(win::HWND w, int item) { nav_window_test::press(w, item); }
};

TEST_F(NavWindows, FindWordListsThePagesInTitleOrderAndPauses) {
  const char own[] = "Look up";
  ASSERT_EQ(nd_put_block(root, EX_TEXT_FIND, own, sizeof own), 0);
  const HyperLink r = record(HYPER_SEARCH);
  ex_open_find_word(&r);
  const win::HWND w = ex_find_word_window();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, 1), "Look up") << "the piece's own label";
  EXPECT_EQ(text_of(w, 5), "Go to Page");
  EXPECT_EQ(text_of(w, 2), "Cancel");
  // An empty field finds nothing.
  press(w, 1);
  EXPECT_EQ(entries(win::GetDlgItem(w, 4)).size(), 0u);
  EXPECT_FALSE(ex_search_running());

  // Pause and Resume while a background search runs: one kept running by
  // a collector that lets the driven clock run on.
  for (int i = 0; i < 60; ++i) display(root, ND_DISPLAY, "loose " + std::to_string(i), {"lantern"});
  win::test::set_tick(1000);
  auto slow = [](const FindState*, const ExFoundEntry* match, void*) {
    if (match) win::test::advance_tick(30);
    return 1;
  };
  ex_find_text("lantern", 0, EX_SEARCH_TEXT, 0, 0, 0, 1, slow, nullptr, 0);
  ASSERT_TRUE(ex_search_running());
  press(w, 6);
  EXPECT_EQ(text_of(w, 6), "Resume");
  press(w, 6);
  EXPECT_EQ(text_of(w, 6), "Pause");

  win::SetDlgItemTextA(w, 3, "lantern");
  press(w, 1);
  for (int i = 0; i < 200 && ex_search_running(); ++i) task_run_all_due();
  EXPECT_FALSE(ex_search_running());
  // One entry per page, however often the page matches, in title order.
  EXPECT_EQ(entries(win::GetDlgItem(w, 4)), (std::vector<std::string>{"Banana", "Mango", "Zebra"}));
  EXPECT_EQ(ex_found_count(), 3);
  EXPECT_EQ(text_of(w, 7), "100%");

  // Closing remembers the window's rectangle in the piece.
  win::SetWindowPos(w, win::HWND{}, 30, 40, 320, 260, win::SWP_NOZORDER);
  press(w, 2);
  EXPECT_FALSE(ex_find_word_window());
  int32_t rect[4];
  ASSERT_EQ(ex_window_rect_get(1, EX_DIALOG_FIND, rect), 1);
  EXPECT_EQ(rect[0], 30);
  EXPECT_EQ(rect[1], 40);
  EXPECT_GE(rect[2], 320);
  // Opened again, it comes back there.
  ex_open_find_word(&r);
  win::RECT at{};
  win::GetWindowRect(ex_find_word_window(), &at);
  EXPECT_EQ(at.left, 30);
  EXPECT_EQ(at.top, 40);
}

// The navigate icon's preset text fills the field; with "search at once"
// the window finds it as it opens.
TEST_F(NavWindows, APresetTextIsSearchedAtOnceWhenTheIconAsks) {
  ASSERT_EQ(ex_store_icon_expr(nav, 1046, "\"lan\" ^ \"tern\"", 0), 0);
  HyperLink r = record(HYPER_SEARCH);
  ex_open_find_word(&r);
  const win::HWND w = ex_find_word_window();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, 3), "lantern");
  EXPECT_EQ(entries(win::GetDlgItem(w, 4)).size(), 0u) << "not asked to search at once";
  ex_close_nav_windows();

  r.search_immediately = 1;
  ex_open_find_word(&r);
  for (int i = 0; i < 200 && ex_search_running(); ++i) task_run_all_due();
  EXPECT_EQ(entries(win::GetDlgItem(ex_find_word_window(), 4)),
            (std::vector<std::string>{"Banana", "Mango", "Zebra"}));
}

// Entries of results in context show an excerpt behind the page's title,
// cut at blanks to the entry's width; the selected entry is drawn in the
// highlight colours. Without context only the title is drawn.
TEST_F(NavWindows, EntriesInContextShowAnExcerptBehindTheTitle) {
  // Dark pixels of the first entry's row right of x, and its background at
  // the right end.
  struct Row {
    int ink = 0;
    uint32_t back = 0;
  };
  auto first_row = [](win::HWND list, int from_x) {
    std::vector<uint32_t> rgb;
    int wd = 0, ht = 0;
    EXPECT_TRUE(win::test::window_pixels(list, &rgb, &wd, &ht));
    Row row;
    const int high = static_cast<int>(win::SendMessageA(list, win::LB_GETITEMHEIGHT, 0, 0));
    for (int y = 0; y < high && y < ht; ++y)
      for (int x = from_x; x < wd - 20; ++x) row.ink += (rgb[static_cast<size_t>(y * wd + x)] & 0xFF) < 0x60;
    if (ht > 1 && wd > 30) row.back = rgb[static_cast<size_t>(1 * wd + wd - 25)];
    return row;
  };
  auto search = [&](int context) {
    HyperLink r = record(HYPER_SEARCH);
    r.show_in_context = context;
    ex_open_find_word(&r);
    const win::HWND w = ex_find_word_window();
    EXPECT_TRUE(w);
    win::SetDlgItemTextA(w, 3, "lantern");
    press(w, 1);
    for (int i = 0; i < 200 && ex_search_running(); ++i) task_run_all_due();
    const win::HWND list = win::GetDlgItem(w, 4);
    win::UpdateWindow(w);
    return list;
  };
  win::HWND list = search(0);
  ASSERT_EQ(entries(list).front(), "Banana");
  const Row plain = first_row(list, 60);
  EXPECT_EQ(plain.ink, 0) << "the title alone";
  ex_close_nav_windows();

  list = search(1);
  ASSERT_EQ(entries(list).front(), "Banana");
  const Row context = first_row(list, 60);
  EXPECT_GT(context.ink, 20) << "the excerpt behind the title";
  win::SendMessageA(list, win::LB_SETCURSEL, 0, 0);
  win::UpdateWindow(ex_find_word_window());
  const win::COLORREF h = win::GetSysColor(win::COLOR_HIGHLIGHT);
  const uint32_t want = (h & 0xFF) << 16 | (h & 0xFF00) | (h >> 16 & 0xFF);
  EXPECT_EQ(first_row(list, 60).back, want) << "the selected entry";
}

TEST_F(NavWindows, RecentPagesListsTheNewestFirstUpToThePiecesCount) {
  EngineMessage init;
  init.code = EM_INIT;
  ASSERT_EQ(ex_history_module(&init), 0);
  for (IconId p : pages) ex_history_push(p);
  const HyperLink r = record(HYPER_RECENT);
  ex_open_recent_pages(&r);
  ASSERT_TRUE(ex_recent_pages_window());
  const win::HWND list = win::GetDlgItem(ex_recent_pages_window(), 3);
  EXPECT_EQ(entries(list), (std::vector<std::string>{"cherry", "Banana", "kiwi", "Mango", "apple", "Zebra"}));
  ex_close_nav_windows();
  nd_set_attr(root, nd_attr_key(4, 5, 0, 2), 5);
  ex_open_recent_pages(&r);
  EXPECT_EQ(entries(win::GetDlgItem(ex_recent_pages_window(), 3)),
            (std::vector<std::string>{"cherry", "Banana", "kiwi", "Mango", "apple"}));
}

// Pausing the piece stops a background search where it is, clears its list
// and closes the navigation windows: nothing walks or paints the piece.
TEST_F(NavWindows, PausingThePieceStopsTheSearchClearsTheListAndCloses) {
  for (int i = 0; i < 60; ++i) display(root, ND_DISPLAY, "loose " + std::to_string(i), {"lantern"});
  const HyperLink find = record(HYPER_SEARCH), recent = record(HYPER_RECENT);
  ex_open_find_word(&find);
  ex_open_recent_pages(&recent);
  ASSERT_TRUE(ex_find_word_window());
  ASSERT_TRUE(ex_recent_pages_window());
  win::test::set_tick(1000);
  struct Heard {
    int matches = 0, ends = 0;
  } heard;
  auto slow = [](const FindState* state, const ExFoundEntry* match, void* data) {
    auto* h = static_cast<Heard*>(data);
    if (match) {
      win::test::advance_tick(30);
      ++h->matches;
      ex_found_add(match);
    } else if (!state) {
      ++h->ends;
    }
    return 1;
  };
  ex_find_text("lantern", 0, EX_SEARCH_TEXT, 0, 1, 0, 1, slow, &heard, 0);
  ASSERT_TRUE(ex_search_running());
  ASSERT_GT(ex_found_count(), 0);
  EngineMessage pause;
  pause.code = EM_PAUSE;
  EXPECT_EQ(exhylk_manager(&pause), 0);
  EXPECT_FALSE(ex_search_running());
  EXPECT_EQ(heard.ends, 1);
  EXPECT_EQ(ex_found_count(), 0);
  EXPECT_FALSE(ex_find_word_window());
  EXPECT_FALSE(ex_recent_pages_window());
  const int matches = heard.matches;
  for (int i = 0; i < 20; ++i) task_run_all_due();
  EXPECT_EQ(heard.matches, matches) << "no slice runs after the pause";
  EXPECT_EQ(ex_found_count(), 0);
}

// The window hears when its search ends: replaced by the piece's own
// search while paused, and over in its first slice.
TEST_F(NavWindows, FindWordIsToldWhenItsSearchEnds) {
  const HyperLink r = record(HYPER_SEARCH);
  ex_open_find_word(&r);
  const win::HWND w = ex_find_word_window();
  ASSERT_TRUE(w);
  const win::HWND list = win::GetDlgItem(w, 4);
  g_list_proc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtrA(list, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(slow_list)));
  win::test::set_tick(1000);
  win::SetDlgItemTextA(w, 3, "lantern");
  press(w, 1);
  ASSERT_TRUE(ex_search_running());
  press(w, 6);
  ASSERT_EQ(text_of(w, 6), "Resume");
  ex_find_text("nothing", 0, EX_SEARCH_TEXT, 0, 0, 0, 0, nullptr, nullptr, 0);
  EXPECT_EQ(text_of(w, 6), "Pause");
  EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(w, 6)));
  EXPECT_NE(text_of(w, 7), "100%") << "a search replaced did not finish";

  // Without the slow list the whole search fits in one slice.
  win::SetWindowLongPtrA(list, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(g_list_proc));
  win::SetDlgItemTextA(w, 7, "");
  press(w, 1);
  EXPECT_FALSE(ex_search_running());
  EXPECT_EQ(text_of(w, 7), "100%");
  EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(w, 6)));
  EXPECT_EQ(entries(list), (std::vector<std::string>{"Banana", "Mango", "Zebra"}));
}

}  // namespace
