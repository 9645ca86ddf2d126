// The run-time search over a piece built through the store: page results,
// context, kinds and scopes; blanks and the length cut; progress values;
// a background search sliced on the driven clock, paused and replaced;
// excerpts (double-byte text too); the restored result list; highlights.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/exsearch.h"
#include "engine/exvalues.h"
#include "frame/le.h"
#include "frame/str.h"
#include "frame/task.h"
#include "store/ndattr.h"
#include "text/find_test_util.h"
#include "win/user.h"

namespace {

using find_test::FindPiece;

constexpr int kLastSearchString = 8378, kSearchPercent = 8377, kMatchCount = 8359;

struct SearchPiece : FindPiece {
  IconId book = 0, p1 = 0, p2 = 0, p3 = 0, outside = 0;
  win::HCURSOR cursor{};
  void SetUp() override {
    // A foreground search shows the busy cursor and then the arrow: the
    // cursor is put back for the tests after these.
    cursor = win::GetCursor();
    FindPiece::SetUp();
    ASSERT_EQ(task_init(), 1);
    ex_search_reset();
    book = add(root, ND_FRAMEWORK, "Book");
    p1 = add(book, ND_MAP, "Cats");
    p2 = add(book, ND_MAP, "Dogs");
    p3 = add(book, ND_MAP, "Words");
    display(p1, ND_DISPLAY, "cat one", {"the cat sat", "another cat here"});
    display(p2, ND_DISPLAY, "dog one", {"a dog barks"});
    keywords(add(p3, ND_CALC, "tagged"), {"cat"});
    outside = display(root, ND_DISPLAY, "cat outside", {"a stray cat"});
  }
  void TearDown() override {
    ex_search_reset();
    task_free_all();
    FindPiece::TearDown();
    win::SetCursor(cursor);
  }
  static std::vector<std::string> found_titles(bool pages) {
    std::vector<std::string> out;
    for (int n = 1; n <= ex_found_count(); ++n) {
      ExFoundEntry e{};
      EXPECT_EQ(ex_found_get(&e, n), 1);
      out.push_back(title(pages ? e.page : e.icon));
    }
    return out;
  }
  int32_t variable(int number) {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(root, number, 0, &v);
    ev_convert_value(&v, VK_INTEGER);
    const int32_t n = ev_integer(&v);
    ev_free_value(&v);
    return n;
  }
  std::string last_search() {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(root, kLastSearchString, 0, &v);
    std::string s = ev_value_as_text(&v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(SearchPiece, KindsPagesAndContextDecideTheResults) {
  struct Case {
    const char* text;
    int kind, context, pages;
    uint32_t scope_index;  // 0 whole piece, 1 the framework
    std::vector<std::string> want;
  } cases[] = {
      // Two matches on one page make one result; the display outside every
      // page is skipped.
      {"cat", EX_SEARCH_BOTH, 0, 1, 0, {"Cats", "Words"}},
      // Without pages each icon once, however often it matches.
      {"cat", EX_SEARCH_TEXT, 0, 0, 0, {"cat one", "cat outside"}},
      // Context keeps every match.
      {"cat", EX_SEARCH_TEXT, 1, 0, 0, {"cat one", "cat one", "cat outside"}},
      {"cat", EX_SEARCH_BOTH, 1, 1, 0, {"Cats", "Cats", "Words"}},
      {"cat", EX_SEARCH_KEYWORDS, 0, 0, 0, {"tagged"}},
      // A scope searches its own flowline, not the icon after it.
      {"cat", EX_SEARCH_TEXT, 0, 0, 1, {"cat one"}},
      {"  \t dog", EX_SEARCH_BOTH, 0, 1, 0, {"Dogs"}},
      {"ca", EX_SEARCH_TEXT, 0, 0, 0, {}},  // whole words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind) + " context " +
                 std::to_string(c.context) + " pages " + std::to_string(c.pages));
    const uint32_t scope = c.scope_index ? book : 0;
    const int32_t found = ex_find_text(c.text, scope, c.kind, 0, c.context, c.pages, 0, nullptr, nullptr, 0);
    EXPECT_EQ(found_titles(c.pages), c.want);
    EXPECT_GE(found, ex_found_count());
    EXPECT_EQ(variable(kMatchCount), ex_found_count());
    EXPECT_EQ(variable(kSearchPercent), 100);
  }
  // A pattern finds part of a word.
  ex_find_text("ca*", 0, EX_SEARCH_TEXT, 1, 0, 0, 0, nullptr, nullptr, 0);
  EXPECT_EQ(found_titles(false), (std::vector<std::string>{"cat one", "cat outside"}));
}

TEST_F(SearchPiece, BlankTextChangesNothingAndLongTextIsCut) {
  ASSERT_GT(ex_find_text("dog", 0, EX_SEARCH_BOTH, 0, 0, 1, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(last_search(), "dog");
  for (const char* blank : {"", "   ", " \t\r\n"}) {
    EXPECT_EQ(ex_find_text(blank, 0, EX_SEARCH_BOTH, 0, 0, 1, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(last_search(), "dog");
    EXPECT_EQ(found_titles(true), (std::vector<std::string>{"Dogs"}));
  }
  // Only the first 409 characters are searched for: a word of 409 letters
  // matches a search of 500.
  const std::string word(409, 'q');
  display(p2, ND_DISPLAY, "long", {"x " + word + " y"});
  EXPECT_EQ(
      ex_find_text((word + std::string(91, 'r')).c_str(), 0, EX_SEARCH_TEXT, 0, 0, 0, 0, nullptr, nullptr, 0),
      1);
  EXPECT_EQ(found_titles(false), (std::vector<std::string>{"long"}));
}

// A collector of its own, as the Find Word window has: it lets the driven
// clock run on with each match, so slices end.
struct Collected {
  int matches = 0, slice_ends = 0, search_ends = 0;
};
int timed_collector(const FindState* state, const ExFoundEntry* match, void* data) {
  auto* c = static_cast<Collected*>(data);
  if (!state) {
    ++c->search_ends;
    return 1;
  }
  if (!match) {
    ++c->slice_ends;
    return 1;
  }
  ++c->matches;
  win::test::advance_tick(30);
  ExFoundEntry e = *match;
  ex_found_add(&e);
  return 1;
}

TEST_F(SearchPiece, BackgroundSearchRunsInSlicesPausesAndIsReplaced) {
  win::test::set_tick(1000);
  for (int i = 0; i < 150; ++i) display(root, ND_DISPLAY, "more " + std::to_string(i), {"one more cat"});
  Collected a;
  const int32_t first = ex_find_text("cat", 0, EX_SEARCH_TEXT, 0, 0, 0, 1, timed_collector, &a, 0);
  ASSERT_TRUE(ex_search_running());
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 153);
  EXPECT_LT(ex_search_percent(), 100);
  EXPECT_EQ(a.slice_ends, 1);
  // Paused, the idle passes leave it where it is.
  EXPECT_EQ(ex_search_pause(), -1);
  task_run_all_due();
  EXPECT_EQ(a.matches, first);
  EXPECT_EQ(ex_search_pause(), 1);
  for (int i = 0; i < 400 && ex_search_running(); ++i) task_run_all_due();
  EXPECT_FALSE(ex_search_running());
  // "cat one" matches in both its texts; the list keeps the icon once.
  EXPECT_EQ(a.matches, 153);
  EXPECT_EQ(ex_found_count(), 152);
  EXPECT_GT(a.slice_ends, 2);
  EXPECT_EQ(a.search_ends, 1);
  EXPECT_EQ(ex_search_percent(), 100);
  EXPECT_EQ(ex_search_pause(), 0);
  EXPECT_LE(ex_search_longest_slice(), FC_LATER_SLICE_MS + 30);

  // A new search stops the running one first: its collector hears the end.
  Collected b, c;
  ex_find_text("cat", 0, EX_SEARCH_TEXT, 0, 0, 0, 1, timed_collector, &b, 0);
  ASSERT_TRUE(ex_search_running());
  ex_find_text("dog", 0, EX_SEARCH_TEXT, 0, 0, 0, 1, timed_collector, &c, 0);
  EXPECT_EQ(b.search_ends, 1);
  EXPECT_FALSE(ex_search_running());
  EXPECT_EQ(found_titles(false), (std::vector<std::string>{"dog one"}));
  EXPECT_EQ(ex_search_percent(), 100);
  EXPECT_EQ(c.search_ends, 1) << "one slice was enough, and its end is told too";
}

TEST(SearchExcerpt, IsCutAtWordBreaksAroundTheMatch) {
  str_init_text("E");
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  struct Case {
    std::string text;
    int start, end, room;
    const char* want;
  } cases[] = {
      {fox, 16, 18, 20, "quick brown fox"},
      {fox, 16, 18, 14, "brown fox"},
      {fox, 16, 18, 100, "The quick brown fox jumps over the lazy dog"},
      {fox, 0, 2, 12, "The quick"},
      {fox, 40, 42, 12, "lazy dog"},
      {fox, 4, 18, 6, "quick"},  // a match that does not fit: its start
      {"line one\r\nline two", 10, 13, 30, "line one  line two"},
      {fox, 16, 18, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string got = ex_search_excerpt(c.text, c.start, c.end, c.room);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(static_cast<int>(got.size()), c.room > 0 ? c.room - 1 : 0);
  }
}

TEST(SearchExcerpt, CountsADoubleByteCharacterAsOne) {
  win::test::set_code_page(932);
  str_init_text("E2");
  ASSERT_TRUE(str_double_byte());
  // Six double-byte characters, a blank, the match, a blank, six more.
  const std::string six = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9";
  const std::string text = six + " cat " + six;
  const std::string got = ex_search_excerpt(text, 13, 15, 12);
  // Eleven characters at most: whole words, never half a character.
  EXPECT_EQ(got, six + " cat");
  EXPECT_EQ(ex_search_excerpt(text, 13, 15, 30), text);
  const std::string cut = ex_search_excerpt(six + six, 0, 23, 4);
  EXPECT_EQ(cut, six.substr(0, 6)) << "three whole characters";
  win::test::set_code_page(1252);
  str_init_text("E");
}

TEST_F(SearchPiece, ContextExcerptsAndTheirRangeChecks) {
  ASSERT_EQ(ex_find_text("cat", 0, EX_SEARCH_TEXT, 0, 1, 0, 0, nullptr, nullptr, 0), 3);
  int length = 0;
  win::HGLOBAL h = ex_found_context(1, 3, 3 * 12, &length);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(h))), "the cat sat\ranother cat\ra stray cat");
  EXPECT_EQ(length, 35);
  mem_unlock(h);
  mem_free(h);
  for (auto [first, last] : {std::pair{0, 1}, {1, 4}, {3, 2}})
    EXPECT_FALSE(ex_found_context(first, last, 100, &length)) << first << ".." << last;
  // Without context the excerpt is found in the display again.
  ex_find_text("stray", 0, EX_SEARCH_TEXT, 0, 0, 0, 0, nullptr, nullptr, 0);
  h = ex_found_context(1, 1, 50, &length);
  ASSERT_TRUE(h);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(h))), "a stray cat");
  mem_unlock(h);
  mem_free(h);
}

TEST_F(SearchPiece, RestoredListKeepsWholeEntriesOfThisPiece) {
  auto entry = [](uint32_t page, uint32_t icon) {
    ExFoundEntry e{};
    e.page = page;
    e.icon = icon;
    e.text = -1;
    std::vector<uint8_t> b(EX_FOUND_ENTRY_SIZE);
    ex_found_pack(e, b.data());
    return b;
  };
  std::vector<uint8_t> bytes;
  for (const auto& e : {entry(p1, p1), entry(nd_make_id(1, 9999), p1),
                        entry(nd_make_id(2, 3), nd_make_id(2, 3)), entry(p2, 0), entry(p3, p3)})
    bytes.insert(bytes.end(), e.begin(), e.end());
  bytes.resize(bytes.size() + 7, 0xAB);  // half an entry at the end
  EXPECT_EQ(ex_found_restore(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 2);
  EXPECT_EQ(found_titles(true), (std::vector<std::string>{"Cats", "Words"}));
  EXPECT_EQ(ex_found_restore(bytes.data(), EX_FOUND_ENTRY_SIZE - 1, 0), 0);
  EXPECT_EQ(ex_found_count(), 0);
  EXPECT_EQ(ex_found_page(1), 0u);
}

TEST_F(SearchPiece, FoundWordsAreHighlightedWhenThePieceAsksInItsColour) {
  EXPECT_EQ(ex_highlight_colour(), 0x00FF00u);
  ex_find_text("cat", 0, EX_SEARCH_TEXT, 0, 0, 0, 0, nullptr, nullptr, 0);
  EXPECT_FALSE(ex_highlight_shown());
  nd_set_attr(root, nd_attr_key(2, 8, 4, 0x10), 1);
  ex_find_text("cat", 0, EX_SEARCH_TEXT, 0, 0, 0, 0, nullptr, nullptr, 0);
  EXPECT_TRUE(ex_highlight_shown());
  ex_highlight_check();
  EXPECT_TRUE(ex_highlight_shown()) << "the setting is still on";
  ex_find_text("nothing", 0, EX_SEARCH_TEXT, 0, 0, 0, 0, nullptr, nullptr, 0);
  EXPECT_FALSE(ex_highlight_shown()) << "a search that finds nothing clears it";
  uint8_t colour[4];
  le_put32(colour, 0x123456);
  ASSERT_EQ(nd_put_block(root, EX_TAG_HIGHLIGHT_COLOUR, colour, 4), 0);
  EXPECT_EQ(ex_highlight_colour(), 0x123456u);
  ASSERT_EQ(nd_put_block(root, EX_TAG_HIGHLIGHT_COLOUR, colour, 3), 0);
  EXPECT_EQ(ex_highlight_colour(), 0x00FF00u) << "a colour of other than four bytes";
}

}  // namespace
