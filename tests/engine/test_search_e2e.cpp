// A course of twenty framework pages run by idle steps with the learner's
// mouse: each page's hot word "Next" goes to the next page; the framework's
// entry pane holds hot spots whose navigate icons open Find Word and Recent
// Pages. A click on the hot word shows its page; "lantern" typed into Find
// Word and Find lists the pages holding it in title order; Go to Page shows
// one with the word highlighted in the piece's colour (pixels); Recent
// Pages lists the visited pages newest first.
#include <gtest/gtest.h>

#include "engine/exedsel.h"
#include "engine/exsearch.h"
#include "search_piece_util.h"

namespace {

using Names = std::vector<std::string>;
using search_piece::kHotBox;
struct SearchE2e : search_piece::SearchPieceTest {};

TEST_F(SearchE2e, HotWordsFindWordAndRecentPages) {
  start();
  idle();
  ASSERT_EQ(page(), "Otter");
  // The hot word goes on to the next page, twice.
  click(kHotBox.left + 4, kHotBox.top + 6);
  EXPECT_EQ(page(), "Heron");
  click(kHotBox.left + 4, kHotBox.top + 6);
  EXPECT_EQ(page(), "Lynx");

  EXPECT_EQ(highlighted(), 0) << "nothing found yet";
  click(285, 25);
  const win::HWND w = ex_find_word_window();
  ASSERT_TRUE(w) << "the navigate icon opens Find Word";
  win::SetDlgItemTextA(w, 3, "lantern");
  press(w, 1);
  idle();
  EXPECT_FALSE(ex_search_running());
  EXPECT_EQ(entries(win::GetDlgItem(w, 4)), (Names{"Adder", "Finch", "Lynx"}));

  EXPECT_GT(highlighted(), 0) << "the word on the page shown";
  // Go to Page: Finch, with the word highlighted.
  win::SendDlgItemMessageA(w, 4, win::LB_SETCURSEL, 1, 0);
  press(w, 5);
  idle();
  EXPECT_EQ(page(), "Finch");
  EXPECT_GT(highlighted(), 0) << "the found word in the piece's colour";

  click(285, 65);
  ASSERT_TRUE(ex_recent_pages_window());
  EXPECT_EQ(entries(win::GetDlgItem(ex_recent_pages_window(), 3)),
            (Names{"Finch", "Lynx", "Heron", "Otter"}));

  // Paused and selected for editing, the page shows the outlines of the
  // entry pane's perpetual hot spots.
  ex_close_nav_windows();
  auto grey_on_edge = [&] {
    const engine_test::Pixels p = engine_test::stage_pixels(stage);
    int n = 0;
    for (int x = 272; x < 298; ++x) n += p.at(x, 10) == 0x7F7F7Fu || p.at(x, 39) == 0x7F7F7Fu;
    return n;
  };
  EXPECT_EQ(grey_on_edge(), 0);
  ex_set_running(0);
  ex_select_for_editing(1, 0);
  ex_flush_pending_update();
  EXPECT_GT(grey_on_edge(), 10) << "the Find Word hot spot's outline";
}

}  // namespace
