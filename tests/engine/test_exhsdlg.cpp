// The navigation windows' labels and rectangles as the piece keeps them
// under its root icon: own texts, defaults, bad lengths and cut texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/exhsdlg.h"
#include "frame/le.h"
#include "frame/str.h"
#include "text/find_test_util.h"

namespace {

using NavTexts = find_test::FindPiece;

TEST_F(NavTexts, LabelsComeFromTheRootWithinTheirLengthElseTheDefault) {
  struct Case {
    int16_t tag;
    std::string stored;  // empty: no tag
    int size;
    int own;
    const char* want;
  } cases[] = {
      {EX_TEXT_FIND, "", 64, 0, "Find"},
      {EX_TEXT_FIND, std::string("Search\0", 7), 64, 1, "Search"},
      {EX_TEXT_FIND, "Seek", 64, 1, "Seek"},                        // no NUL inside the tag: ended there
      {EX_TEXT_CANCEL, std::string("\0junk", 5), 64, 0, "Cancel"},  // empty: the default
      {EX_TEXT_GO_TO_PAGE, std::string("Go\0hidden", 9), 64, 1, "Go"},
      {EX_TEXT_RECENT_TITLE, "Pages seen lately", 6, 1, "Pages"},
      {EX_TEXT_PAUSE, "", 64, 0, "Pause"},
      {EX_TEXT_RESUME, "", 64, 0, "Resume"},
      {EX_TEXT_PAGES, "", 64, 0, "Page:"},
      {59, "", 64, 0, "Recent Pages"},  // any other tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    nd_delete_block(root, c.tag);
    if (!c.stored.empty()) {
      ASSERT_EQ(nd_put_block(root, c.tag, c.stored.data(), static_cast<uint16_t>(c.stored.size())), 0);
    }
    char buffer[64] = "x";
    EXPECT_EQ(ex_nav_text(1, c.tag, buffer, c.size), c.own);
    EXPECT_STREQ(buffer, c.want);
  }
}

TEST_F(NavTexts, ADoubleByteLabelIsCutAtWholeCharacters) {
  win::test::set_code_page(932);
  str_init_text("E2");
  const std::string text = "\x82\xa0\x82\xa2\x82\xa4";
  ASSERT_EQ(nd_put_block(root, EX_TEXT_FIND, text.data(), static_cast<uint16_t>(text.size())), 0);
  char buffer[6];
  EXPECT_EQ(ex_nav_text(1, EX_TEXT_FIND, buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), text.substr(0, 4));
  // A text whose last lead byte lost its trail byte keeps whole characters.
  const std::string cut = "\x82\xa0\x82";
  ASSERT_EQ(nd_put_block(root, EX_TEXT_FIND, cut.data(), static_cast<uint16_t>(cut.size())), 0);
  char wide[16];
  EXPECT_EQ(ex_nav_text(1, EX_TEXT_FIND, wide, sizeof wide), 1);
  EXPECT_EQ(std::string(wide), "\x82\xa0");
  win::test::set_code_page(1252);
  str_init_text("E");
}

TEST_F(NavTexts, RectanglesAreKeptPerWindowAndOnlyWhole) {
  int32_t r[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ex_window_rect_get(1, EX_DIALOG_FIND, r), 0);
  EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0);
  const int32_t kept[4] = {40, 50, 300, 200};
  ASSERT_EQ(ex_window_rect_put(1, EX_DIALOG_RECENT, kept), 0);
  EXPECT_EQ(nd_get_len(root, 52), 16);
  EXPECT_EQ(ex_window_rect_get(1, EX_DIALOG_RECENT, r), 1);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), std::vector<int32_t>(kept, kept + 4));
  EXPECT_EQ(ex_window_rect_get(1, EX_DIALOG_FIND_CONTEXT, r), 0) << "each window its own";
  // A tag of another length is no rectangle.
  uint8_t twelve[12] = {};
  le_put32(twelve + 8, 100);
  ASSERT_EQ(nd_put_block(root, 50, twelve, sizeof twelve), 0);
  EXPECT_EQ(ex_window_rect_get(1, EX_DIALOG_FIND, r), 0);
  // A zero width forgets the rectangle.
  const int32_t empty[4] = {40, 50, 0, 200};
  EXPECT_EQ(ex_window_rect_put(1, EX_DIALOG_RECENT, empty), 0);
  EXPECT_EQ(nd_get_len(root, 52), 0);
  EXPECT_EQ(ex_window_rect_get(1, EX_DIALOG_RECENT, r), 0);
  EXPECT_EQ(ex_window_rect_put(1, 99, kept), -1);
  // Positions and sizes beyond screen coordinates are damage, not a place.
  const int32_t damaged[][4] = {
      {0x7FFFFFF0, 0, 0x7FFFFFF0, 100}, {40, -40000, 300, 200}, {40, 50, 300, 40000}, {-32767, 0, 32767, 10}};
  const int answers[] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    uint8_t bytes[16];
    for (int k = 0; k < 4; ++k) le_put32(bytes + 4 * k, static_cast<uint32_t>(damaged[i][k]));
    ASSERT_EQ(nd_put_block(root, 50, bytes, sizeof bytes), 0);
    EXPECT_EQ(ex_window_rect_get(1, EX_DIALOG_FIND, r), answers[i]) << i;
  }
}

}  // namespace
