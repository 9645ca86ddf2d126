// A course of twenty framework pages run by idle steps with the learner's
// mouse: each page's hot word "Next" goes to the next page; the framework's
// entry pane holds hot spots whose navigate icons open Find Word and Recent
// Pages. A click on the hot word shows its page; "lantern" typed into Find
// Word and Find lists the pages holding it in title order; Go to Page shows
// one with the word highlighted in the piece's colour (pixels); Recent
// Pages lists the visited pages newest first.
#include <gtest/gtest.h>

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
  click(335, 25);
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

  click(335, 65);
  ASSERT_TRUE(ex_recent_pages_window());
  EXPECT_EQ(entries(win::GetDlgItem(ex_recent_pages_window(), 3)),
            (Names{"Finch", "Lynx", "Heron", "Otter"}));
}

}  // namespace
