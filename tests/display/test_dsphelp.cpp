// The small helpers: number texts (with the 32-bit wrap of long texts),
// integer comparison, title paths and the location path of an icon.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/dsphelp.h"
#include "frame/fsp_w.h"
#include "frame/rect.h"
#include "store/ndgroup.h"
#include "store/test_icon_util.h"
#include "store/title.h"

namespace {

TEST(DisplayHelpers, NumberTexts) {
  struct Case {
    const char* text;
    int hex;
    int32_t value;
  };
  const Case cases[] = {
      {"1F", 1, 31},
      {"1 2", 0, 102},
      {"-12", 0, -12},
      {"1-2", 0, 102},  // a minus after a digit makes the number positive again
      {"-1-2", 0, 102},
      {"--5", 0, -5},
      {"12-", 0, 120},
      {"", 0, 0},
      {"-", 0, 0},
      {"ff", 1, 255},
      {"aB", 1, 171},
      {"1F", 0, 10},  // letters are no digits in decimal
      {"-1", 1, 1},   // nor is the minus a sign in hexadecimal
      {"FFFFFFFF", 1, -1},
      {"2147483647", 0, 2147483647},
      {"2147483648", 0, INT32_MIN},
      {"4294967296", 0, 0},
      {"99999999999", 0, 1215752191},
      {"123456789012345678901234567890", 0, 1312754386},
      {"-99999999999", 0, -1215752191},
  };
  for (const Case& c : cases) EXPECT_EQ(num_from_text(c.text, c.hex), c.value) << c.text << " hex " << c.hex;
  EXPECT_EQ(num_from_text(nullptr, 0), 0);
}

TEST(DisplayHelpers, IntegerComparisonSorts) {
  const int32_t a = -5, b = 7, c = 7;
  EXPECT_EQ(int_compare(&a, &b), -1);
  EXPECT_EQ(int_compare(&b, &a), 1);
  EXPECT_EQ(int_compare(&b, &c), 0);
  int32_t values[] = {3, INT32_MIN, 0, INT32_MAX, -1};
  std::qsort(values, 5, sizeof(int32_t), int_compare);
  const int32_t sorted[] = {INT32_MIN, -1, 0, 3, INT32_MAX};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], sorted[i]);
}

TEST(DisplayHelpers, RectOffset) {
  win::RECT r{1, 2, 11, 22};
  rect_offset(-3, 5, &r);
  EXPECT_EQ(r.left, -2);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 27);
}

struct TitlePaths : icon_test::IconStoreTest {};

TEST_F(TitlePaths, TitlesFromTheTopJoinedByColons) {
  ASSERT_EQ(create(1, "titles.q5"), 0);
  const IconId root = nd_make_id(1, 1);
  // Under an untitled top the path starts with the first title.
  const IconId early = nd_create_icon(1, ND_DISPLAY, "Early", 0);
  nd_link_at(early, root, 2, 1);
  char first[32];
  EXPECT_EQ(icon_title_path(early, first, sizeof first), 5);
  EXPECT_STREQ(first, "Early");
  // The top's title is the piece's.
  TitleHooks hooks{};
  hooks.file_title = [](int /*file*/, char* b, int n) { std::snprintf(b, static_cast<size_t>(n), "Top"); };
  title_set_hooks(hooks);
  char root_title[64];
  title_get(root, root_title, sizeof root_title);
  const IconId group = nd_create_icon(1, ND_MAP, "Group", 0);
  nd_link_at(group, root, 2, 2);
  const IconId leaf = nd_create_icon(1, ND_DISPLAY, "Leaf", 0);
  nd_link_at(leaf, group, 2, 1);
  char buffer[128];
  const std::string top(root_title);
  EXPECT_EQ(icon_title_path(root, buffer, sizeof buffer), static_cast<int>(top.size()));
  EXPECT_EQ(buffer, top);
  EXPECT_EQ(icon_title_path(group, buffer, sizeof buffer), static_cast<int>(top.size() + 6));
  EXPECT_EQ(buffer, top + ":Group");
  EXPECT_EQ(icon_title_path(leaf, buffer, sizeof buffer), static_cast<int>(top.size() + 11));
  EXPECT_EQ(buffer, top + ":Group:Leaf");
  // The buffer size limits every part; a full parent path leaves the rest out.
  const int size = static_cast<int>(top.size() + 4);
  EXPECT_EQ(icon_title_path(leaf, buffer, size), size - 1);
  EXPECT_EQ(buffer, top + ":Gr");
  EXPECT_EQ(icon_title_path(leaf, buffer, static_cast<int>(top.size() + 1)), static_cast<int>(top.size()));
  EXPECT_EQ(buffer, top);
  EXPECT_EQ(icon_title_path(0, buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], '\0');
  // Without an icon or a path there is no location.
  FilePath* path = fs_new_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(icon_location_path(0, 1, path), 8004);
  EXPECT_EQ(icon_location_path(leaf, 1, path), 8004);
  fs_release_path(path);
  title_set_hooks(TitleHooks{});
}

}  // namespace
