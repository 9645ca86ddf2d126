// Icon titles and library names: storing, replacing and removing texts that
// others are stored behind, finding by name, unique names, and the titles
// shown for untitled icons; both kept through save and reopen.
#include <gtest/gtest.h>

#include <string>

#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/title.h"
#include "test_icon_util.h"

namespace {

using icon_test::IconStoreTest;

// The buffer is not initialised, so the tests rely on nd_get_title ending the text even for an
// icon without a title, which then reads as "".
std::string title(IconId id) {
  char buffer[ND_TITLE_MAX];
  nd_get_title(id, buffer, sizeof buffer);
  return buffer;
}
std::string alt(IconId id) {
  char buffer[ND_TITLE_MAX];
  nd_get_alt_name(id, buffer, sizeof buffer);
  return buffer;
}

// Each test starts with file 1 newly created, so its body can go straight to making icons.
struct TitleTest : IconStoreTest {
  void SetUp() override {
    IconStoreTest::SetUp();
    str_init_text("E");
    ASSERT_EQ(create(1, "titles.q5"), 0);
  }
};

TEST_F(TitleTest, ReplacingATitleKeepsTheTitlesStoredBehindIt) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "Ab", 0);
  IconId b = nd_create_icon(1, ND_CALC, "Second", 0);
  IconId c = nd_create_icon(1, ND_MAP, "Third one", 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(nd_title_offset(a), 8u);
  // The new text is four characters longer than "Ab", so the two texts stored behind it have to
  // move and their icons must still find them.
  EXPECT_TRUE(nd_set_title(a, "Abcdef"));
  EXPECT_EQ(title(a), "Abcdef");
  EXPECT_EQ(title(b), "Second");
  EXPECT_EQ(title(c), "Third one");
  nd_remove_title(a);
  EXPECT_EQ(title(a), "");
  // The second title now starts at 8, where the first one did: removing a text closes the gap
  // instead of leaving a hole.
  EXPECT_EQ(nd_title_offset(b), 8u);
  EXPECT_EQ(title(c), "Third one");
  EXPECT_TRUE(nd_set_title(a, "Back"));
  // Icon numbers below 7 never keep a title.
  EXPECT_TRUE(nd_set_title(nd_make_id(1, 4), "Nothing"));
  // Setting the title reported success above although nothing was kept, so a true result does not
  // prove that a text was stored.
  EXPECT_EQ(title(nd_make_id(1, 4)), "");

  save_and_reopen(1, "titles.q5");
  EXPECT_EQ(title(a), "Back");
  EXPECT_EQ(title(b), "Second");
  EXPECT_EQ(title(c), "Third one");
}

TEST_F(TitleTest, FindingTitlesIgnoresCaseAndReportsUniqueness) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "Intro", 0);
  IconId b = nd_create_icon(1, ND_DISPLAY, "intro", 0);
  IconId c = nd_create_icon(1, ND_DISPLAY, "Other", 0);
  int unique = -1;
  EXPECT_EQ(nd_find_title(1, "INTRO", 0, &unique), a);
  EXPECT_EQ(unique, 0);
  // The third argument is the icon number to search after. Starting behind the first match leaves
  // a single one, so unique becomes 1 although the file holds two such titles.
  EXPECT_EQ(nd_find_title(1, "intro", nd_id_number(a), &unique), b);
  EXPECT_EQ(unique, 1);
  EXPECT_EQ(nd_find_title(1, "other", 0, &unique), c);
  EXPECT_EQ(unique, 1);
  EXPECT_EQ(nd_find_title(1, "missing", 0, &unique), 0u);
  // No match also gives 0, so unique alone cannot tell a missing title from a repeated one; the
  // returned id must be checked too.
  EXPECT_EQ(unique, 0);
}

TEST_F(TitleTest, HashesUnicityAndReservedNames) {
  // The formula below would leave an empty text at 0, but the function gives 1.
  EXPECT_EQ(nd_title_hash(""), 1);
  EXPECT_EQ(nd_title_hash("Intro"), nd_title_hash("INTRO"));
  // h = c + 4h + (h >> 14) over the lower-cased characters.
  uint16_t h = 0;
  // For "ab", 'a' gives 97 and 'b' gives 98 + 4 * 97 + 0 = 486. The cast to int16_t makes the
  // shift signed, so a value from 0x8000 up adds -1 or -2, and the result is cut to 16 bits.
  for (char ch : std::string("ab")) h = static_cast<uint16_t>(ch + 4 * h + (static_cast<int16_t>(h) >> 14));
  EXPECT_EQ(nd_title_hash("AB"), h);
  for (const char* reserved :
       {"untitled", "Calcs from Map", "DELETEDICON", "DeletedFunction", "deletedvariable"})
    EXPECT_TRUE(title_is_reserved(reserved)) << reserved;
  // Case is ignored but the whole text must match, so one trailing space is enough to make the
  // name free.
  EXPECT_FALSE(title_is_reserved("Untitled "));

  nd_create_icon(1, ND_DISPLAY, "Photo", 0);
  nd_create_icon(1, ND_DISPLAY, "Photo3", 0);
  char name[40] = "Photo";
  title_unique(1, name, sizeof name);
  // The number is one above the highest in use, not the first gap: Photo and Photo3 give Photo4,
  // although Photo2 is free.
  EXPECT_STREQ(name, "Photo4");
  char other[40] = "Slide12";
  title_unique(1, other, sizeof other);
  // Trailing digits are dropped before numbering. No title here starts with Slide, so counting
  // begins at 2, and an empty name becomes just that number.
  EXPECT_STREQ(other, "Slide2");
  char empty[40] = "";
  title_unique(1, empty, sizeof empty);
  EXPECT_STREQ(empty, "2");
}

TEST_F(TitleTest, BlankTitlesDisplayTheTypeAndId) {
  // Spaces alone count as no title. Asking for number 7 makes the id in the text predictable: file
  // 1 is the upper half, so 1 * 65536 + 7 = 65543.
  IconId blank = nd_create_icon(1, ND_DISPLAY, "   ", 7);
  ASSERT_EQ(blank, nd_make_id(1, 7));
  char shown[ND_TITLE_MAX];
  title_display(blank, shown, sizeof shown);
  EXPECT_STREQ(shown, "Display icon with ID 65543");
  IconId named = nd_create_icon(1, ND_CALC, "Score", 0);
  title_display(named, shown, sizeof shown);
  EXPECT_STREQ(shown, "Score");
}

TEST_F(TitleTest, LibraryNamesAndLinks) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "A", 0);
  IconId b = nd_create_icon(1, ND_DISPLAY, "B", 0);
  IconId c = nd_create_icon(1, ND_SOUND, "C", 0);
  IconId nav = nd_create_icon(1, ND_NAVIGATE, "N", 0);
  nd_set_alt_name(a, "Ph");
  nd_set_alt_name(b, "Photo3");
  nd_set_alt_name(c, "Photo");
  nd_set_alt_name(nd_make_id(1, 5), "ignored");
  EXPECT_EQ(alt(nd_make_id(1, 5)), "");
  // Growing the first name moves the later ones; each still reads its own.
  nd_set_alt_name(a, "Photo");
  EXPECT_EQ(alt(a), "Photo");
  EXPECT_EQ(alt(b), "Photo3");
  EXPECT_EQ(alt(c), "Photo");
  char name[40] = "Photo";
  nd_unique_alt_name(1, ND_DISPLAY, name, sizeof name);
  EXPECT_STREQ(name, "Photo4");
  char sound[40] = "Photo";
  // Names are unique per icon type: the sound icon has only Photo to avoid and gets Photo2, while
  // Photo3 on a display icon pushed the display name to Photo4.
  nd_unique_alt_name(1, ND_SOUND, sound, sizeof sound);
  EXPECT_STREQ(sound, "Photo2");
  EXPECT_EQ(nd_find_alt_name(1, ND_DISPLAY, "PHOTO", 0), a);
  // The search starts after the first icon. Photo3 is no match and the other Photo belongs to a
  // sound icon, so nothing is found.
  EXPECT_EQ(nd_find_alt_name(1, ND_DISPLAY, "photo", nd_id_number(a)), 0u);
  EXPECT_EQ(nd_find_alt_name(1, ND_SOUND, "photo", 0), c);
  nd_remove_alt_name(a);
  EXPECT_EQ(alt(a), "");
  EXPECT_EQ(alt(b), "Photo3");

  nd_set_library_link(a, 3);
  EXPECT_EQ(nd_library_link(a), 3);
  nd_set_library_link(nav, 9);
  // A navigate icon does not keep a library link; the 9 is dropped and the link reads 0.
  EXPECT_EQ(nd_library_link(nav), 0);
  nd_set_media_linked(c, true);
  EXPECT_TRUE(nd_media_is_linked(c));
  nd_set_media_linked(c, false);
  EXPECT_FALSE(nd_media_is_linked(c));

  save_and_reopen(1, "titles.q5");
  EXPECT_EQ(alt(b), "Photo3");
  EXPECT_EQ(alt(c), "Photo");
  EXPECT_EQ(nd_library_link(a), 3);
}

// The two functions answer in opposite senses: title_conflicts is true for a clash, title_check is
// true when the title may be used.
TEST_F(TitleTest, NamingRulesForIconsReferredToByName) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "Score", 0);
  IconId b = nd_create_icon(1, ND_DISPLAY, "Other", 0);
  // Nobody refers to either by name: any title goes.
  EXPECT_FALSE(title_conflicts(b, "Score"));
  EXPECT_TRUE(title_check(b, "untitled"));
  // From here on the first icon is referred to by name, which restricts both sides: others may not
  // take its title, and it may not take theirs or a reserved one.
  nd_set_attr(a, 3, 1);                      // an expression reads a variable of a by its title
  EXPECT_TRUE(title_conflicts(b, "score"));  // the other icon must stay unique
  EXPECT_FALSE(title_check(b, "SCORE"));
  EXPECT_TRUE(title_conflicts(a, "Untitled"));  // reserved
  EXPECT_TRUE(title_conflicts(a, "other"));     // this icon must be unique
  EXPECT_FALSE(title_conflicts(a, "Fresh"));
  EXPECT_FALSE(title_conflicts(a, "Score"));  // its own title is no clash
}

TEST_F(TitleTest, FreedIconsGiveUpTheirTitleText) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "First title", 0);
  IconId b = nd_create_icon(1, ND_DISPLAY, "Second", 0);
  // The offset is read before the free, because the later text is expected to move down once the
  // first title is gone.
  const uint32_t b_offset = nd_title_offset(b);
  nd_free_icon(a);
  EXPECT_LT(nd_title_offset(b), b_offset);
  EXPECT_EQ(title(b), "Second");
  EXPECT_EQ(nd_find_title(1, "First title", 0, nullptr), 0u);
}

TEST_F(TitleTest, NavigateIconsWithoutATitleOfTheirOwn) {
  TitleHooks hooks{};
  // This supplies the title for as long as the attribute tested below is 0. Storing a text sets it
  // to 1, and storing an empty one returns it to 0 and brings this title back.
  hooks.navigate_auto_title = [](IconId, char* buffer, int size) {
    str_copy_bounded(buffer, "Navigate to somewhere", size);
  };
  title_set_hooks(hooks);
  IconId nav = nd_create_icon(1, ND_NAVIGATE, "", 0);
  EXPECT_EQ(nd_get_attr(nav, 0x2030520), 0);
  EXPECT_EQ(title(nav), "Navigate to somewhere");
  EXPECT_TRUE(nd_set_title(nav, "Go on"));
  EXPECT_EQ(nd_get_attr(nav, 0x2030520), 1);
  EXPECT_EQ(title(nav), "Go on");
  EXPECT_TRUE(nd_set_title(nav, ""));
  EXPECT_EQ(nd_get_attr(nav, 0x2030520), 0);
  EXPECT_EQ(title(nav), "Navigate to somewhere");
  // The hooks are not part of the fixture, so they are emptied here to keep them from serving
  // later tests.
  title_set_hooks(TitleHooks{});
}

TEST_F(TitleTest, TitlesThatAreNotStored) {
  TitleHooks hooks{};
  hooks.file_title = [](int, char* buffer, int size) { str_copy_bounded(buffer, "TITLES.Q5", size); };
  hooks.style_icon_title = [](int, IconId, char* buffer, int size) {
    str_copy_bounded(buffer, "Text Style: Body", size);
  };
  title_set_hooks(hooks);
  char shown[ND_TITLE_MAX];
  title_get(nd_make_id(1, 1), shown, sizeof shown);
  EXPECT_STREQ(shown, "TITLES.Q5");
  IconId style = nd_create_icon(1, ND_MAP, "ignored", 0);
  nd_link_at(style, nd_make_id(1, 3), 2, 1);
  // The hook's title depends on the icon's place under icon 3, so the parent is confirmed first.
  // The text given at creation must not show through.
  ASSERT_EQ(nd_id_number(nd_parent(style)), 3);
  title_get(style, shown, sizeof shown);
  EXPECT_STREQ(shown, "Text Style: Body");
  title_set_hooks(TitleHooks{});
}

TEST_F(TitleTest, TitleKeySetsAreKeptSortedAndGiveUpTheirRecordWhenEmpty) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "A", 0);
  IconId b = nd_create_icon(1, ND_DISPLAY, "B", 0);
  // The icons are added in the reverse of their creation order, and both must still be found,
  // before and after reopening.
  nd_add_to_title_set(b, 2);
  nd_add_to_title_set(a, 2);
  EXPECT_EQ(nd_title_in_set(a, 2), 1);
  EXPECT_NE(nd_index_slot(1, ND_IX_TITLE_SET_OTHER), 0u);
  save_and_reopen(1, "titles.q5");
  EXPECT_EQ(nd_title_in_set(a, 2), 1);
  EXPECT_EQ(nd_title_in_set(b, 2), 1);
  EXPECT_EQ(nd_title_in_set(a, 1), 0);
  // Storing a title takes the icon out of set 2; the emptied set goes.
  EXPECT_TRUE(nd_set_title(a, "A2"));
  EXPECT_EQ(nd_title_in_set(a, 2), 0);
  nd_remove_title(b);
  EXPECT_EQ(nd_title_in_set(b, 2), 0);
  // Storing a title took out one member and removing a title took out the other, so the slot drops
  // to 0 and has to stay so after the save.
  EXPECT_EQ(nd_index_slot(1, ND_IX_TITLE_SET_OTHER), 0u);
  save_and_reopen(1, "titles.q5");
  EXPECT_EQ(title(a), "A2");
  EXPECT_EQ(nd_index_slot(1, ND_IX_TITLE_SET_OTHER), 0u);
}

TEST_F(TitleTest, HashedLookUpAgreesWithTheWalk) {
  IconId a = nd_create_icon(1, ND_DISPLAY, "Alpha", 0);
  // Both icons are linked under icon 1 so that the walk further down, which starts there, can
  // reach them.
  nd_link_at(a, nd_make_id(1, 1), 2, 1);
  IconId b = nd_create_icon(1, ND_DISPLAY, "Beta", 0);
  nd_link_at(b, nd_make_id(1, 1), 2, 2);
  ASSERT_EQ(nd_load_title_hashes(1), 1);
  nd_build_title_hashes(1);
  EXPECT_EQ(nd_find_title(1, "BETA", 0, nullptr), b);
  nd_release_title_hashes(1);
  // With the hashes released, the same question must get the same answer without them.
  EXPECT_EQ(nd_find_title(1, "BETA", 0, nullptr), b);
  EXPECT_EQ(nd_find_title(1, "alpha", 0, nullptr), a);
  int visited = 0;
  nd_walk_titles(
      nd_make_id(1, 1), 1,
      [](IconId, const char* t, void* user) {
        *static_cast<int*>(user) += std::string(t) == "Alpha" || std::string(t) == "Beta";
        // Returning 1 keeps the walk going. Only the two expected titles add to the count, so any
        // other title passed in does not disturb the result.
        return 1;
      },
      &visited);
  EXPECT_EQ(visited, 2);
  ASSERT_EQ(nd_load_title_hashes(1), 1);
}

TEST_F(TitleTest, RenamingATextEntryResponseSetsItsMatchingFlag) {
  IconId interaction = nd_create_icon(1, ND_INTERACTION, "Question", 0);
  IconId response = nd_create_icon(1, ND_MAP, "yes", 0);
  nd_link_at(response, interaction, 2, 1);
  ASSERT_TRUE(nd_set_subtype(response, 2));
  // A static can be used by the lambda without a capture. It is set to 0 separately, since its
  // initial value would not return if the test ran twice in one process.
  static int refreshed;
  refreshed = 0;
  TitleHooks hooks{};
  hooks.refresh_map_icon = [](IconId) { ++refreshed; };
  title_set_hooks(hooks);
  nd_set_attr(response, 0x1010410, 1);
  struct Case {
    const char* title;
    int flag;
  };
  // A lone star, a lone "--" and a star followed by "--" set the flag, while a star directly
  // followed by other text does not.
  for (const Case& c : {Case{"* -- any", 1}, Case{"yes", 0}, Case{"*", 1}, Case{"--", 1}, Case{"*no", 0}}) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(title_rename_icon(response, c.title), 0);
    EXPECT_EQ(nd_get_attr(response, 0x1010102), c.flag);
    EXPECT_EQ(title(response), c.title);
  }
  // Five renames give four refreshes, matching the changes of the flag: 0 to 1, 1 to 0, 0 to 1, no
  // change for "--", then 1 to 0.
  EXPECT_EQ(refreshed, 4);
  title_set_hooks(TitleHooks{});
}

}  // namespace
