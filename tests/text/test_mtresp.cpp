// Text-entry responses decided against entries: alternatives, try
// restrictions, negation, the ignore options, minimum words, incremental
// matching over tries and double-byte words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exeval.h"
#include "expr/expr_piece_util.h"
#include "frame/set.h"
#include "frame/str.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "text/mtresp.h"
#include "win/kernel_testing.h"

namespace {

struct MatchResponseTest : expr_test::ExprPieceTest {
  IconId response = 0;
  void SetUp() override {
    ExprPieceTest::SetUp();
    str_init_text("E");
    const IconId interaction = nd_create_icon(1, ND_INTERACTION, "i", 0);
    nd_link_at(interaction, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    response = nd_create_icon(1, ND_MAP, "r", 0);
    ASSERT_NE(response, 0u);
    nd_link_at(response, interaction, ND_LIST_MAIN, 1);
    ans_set_type(response, ANS_TEXT_ENTRY);
    ASSERT_EQ(nd_icon_subtype(response), ANS_TEXT_ENTRY);
  }
  void TearDown() override {
    str_init_text("E");
    ExprPieceTest::TearDown();
  }
  // Options by letter: c case, s spaces, w surplus words, p punctuation,
  // o word order, i incremental.
  void set(const char* pattern, const char* options, const char* minimum = nullptr) {
    ASSERT_TRUE(nd_set_title(response, pattern));
    const std::string o = options;
    nd_set_attr(response, MT_OPT_IGNORE_CASE, o.find('c') != std::string::npos);
    nd_set_attr(response, MT_OPT_IGNORE_SPACES, o.find('s') != std::string::npos);
    nd_set_attr(response, MT_OPT_SURPLUS_WORDS, o.find('w') != std::string::npos);
    nd_set_attr(response, MT_OPT_SURPLUS_PUNCT, o.find('p') != std::string::npos);
    nd_set_attr(response, MT_OPT_ANY_ORDER, o.find('o') != std::string::npos);
    nd_set_attr(response, MT_OPT_INCREMENTAL, o.find('i') != std::string::npos);
    if (minimum) {
      ASSERT_EQ(ex_store_icon_expr(response, MT_TAG_MIN_WORDS, minimum, 0), 0);
    }
  }
};

TEST_F(MatchResponseTest, PatternsAndOptions) {
  struct Case {
    const char* pattern;
    const char* options;
    const char* entry;
    int try_number;
    int expected;
  } cases[] = {
      {"red|blue", "", "blue", 1, 1},
      {"red|blue", "", "green", 1, 0},
      {"#2yes|no", "", "yes", 2, 1},
      {"#2yes|no", "", "yes", 1, 0},
      {"#2yes|no", "", "no", 1, 1},
      {"#23yes", "", "yes", 2, 1},  // only the first digit counts
      {"#23yes", "", "yes", 23, 0},
      {"#yes", "", "yes", 1, 1},  // "#" without a digit is passed over
      {"~stop", "w", "go", 1, 1},
      {"~stop", "w", "stop", 1, 0},
      {"~stop", "", "go", 1, 0},  // go is a word the alternative cannot place
      {"cat -- a comment|dog", "", "dog", 1, 0},
      {"cat -- a comment|dog", "", "cat", 1, 1},
      {"a\\|b", "", "a|b", 1, 1},  // an escaped bar is no separator
      {"Paris", "c", "paris", 1, 1},
      {"Paris", "", "paris", 1, 0},
      {"ice cream", "", "icecream", 1, 0},
      {"icecream", "s", "ice cream", 1, 1},
      {"red car", "", "red big car", 1, 0},
      {"red car", "w", "red big car", 1, 1},
      {"hello", "", "hello!", 1, 0},
      {"hello", "p", "hello !", 1, 1},
      {"red car", "", "car red", 1, 0},
      {"red car", "o", "car red", 1, 1},
  };
  for (const Case& c : cases) {
    set(c.pattern, c.options);
    EXPECT_EQ(mt_match_response(response, c.entry, c.try_number, nullptr), c.expected)
        << c.pattern << " [" << c.options << "] " << c.entry << " try " << c.try_number;
  }
}

TEST_F(MatchResponseTest, AtLeastSoManyWords) {
  set("red green blue", "wo", "2");
  EXPECT_EQ(mt_match_response(response, "blue red", 1, nullptr), 1);
  EXPECT_EQ(mt_match_response(response, "blue", 1, nullptr), 0);
  set("red green blue", "wo", "0");
  EXPECT_EQ(mt_match_response(response, "blue red", 1, nullptr), 0) << "0 asks for every word";
  EXPECT_EQ(mt_match_response(response, "green blue red", 1, nullptr), 1);
}

TEST_F(MatchResponseTest, IncrementalMatchingCountsEarlierTries) {
  set("red green blue", "woi");
  KeySet state = set_create();
  ASSERT_TRUE(state);
  EXPECT_EQ(mt_match_response(response, "red", 1, state), 0);
  EXPECT_EQ(mt_match_response(response, "green", 2, state), 0);
  EXPECT_EQ(mt_match_response(response, "blue", 3, state), 1) << "three tries gave all three words";
  set_free(state);

  set("red green blue", "wo");  // without incremental matching a set changes nothing
  state = set_create();
  EXPECT_EQ(mt_match_response(response, "red green", 1, state), 0);
  EXPECT_EQ(mt_match_response(response, "blue", 2, state), 0);
  set_free(state);
}

TEST_F(MatchResponseTest, DoubleByteWords) {
  win::test::set_code_page(932);
  str_init_text("J");
  const std::string kanji = "\x88\x9F\x88\xA0";
  const std::string other = "\x88\xA1";
  const std::string pattern = other + "|" + kanji;
  set(pattern.c_str(), "");
  EXPECT_EQ(mt_match_response(response, kanji.c_str(), 1, nullptr), 1);
  EXPECT_EQ(mt_match_response(response, "\x88\x9F", 1, nullptr), 0);
  // A lead byte whose trail byte is "|" is one character, not a separator.
  const std::string joined = std::string("\x81|") + "x";
  set(joined.c_str(), "");
  EXPECT_EQ(mt_match_response(response, "x", 1, nullptr), 0);
  EXPECT_EQ(mt_match_response(response, joined.c_str(), 1, nullptr), 1);
  win::test::set_code_page(1252);
}

// A used set that cannot take another key: full, with keys of groups no
// alternative uses.
KeySet full_set() {
  KeySet set = set_create();
  for (int i = 1; i <= SET16_MAX_KEYS; ++i)
    if (!set16_insert_at(set, i, static_cast<int16_t>((32 << 10) + i - 1))) break;
  return set;
}

TEST_F(MatchResponseTest, AnAlternativeThatCannotMarkItsWordsDecidesNothing) {
  // Incremental: with no room for the marks a negated alternative would
  // see no word matched and accept the very word it excludes.
  set("~red|blue", "wi");
  KeySet state = full_set();
  ASSERT_EQ(set_entry_count(state), SET16_MAX_KEYS);
  EXPECT_EQ(mt_match_response(response, "red", 1, state), 0);
  set_free(state);
  // Without incremental matching a word left unmarked would be counted
  // twice; a set that cannot be made skips to the next alternative.
  set("red blue|green", "o");
  EXPECT_EQ(mt_match_response(response, "red red", 1, nullptr), 0);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(mt_match_response(response, "green", 1, nullptr), 1) << "the second alternative still decides";
}

TEST_F(MatchResponseTest, LongTitlesAndEntries) {
  // The pattern ends at the stored title's limit: a word past it is none.
  std::string title(MT_PATTERN_MAX - 4, 'a');
  title += "|yes|no";
  set(title.c_str(), "");
  EXPECT_EQ(mt_match_response(response, "yes", 1, nullptr), 1) << "the last alternative within the limit";
  EXPECT_EQ(mt_match_response(response, "no", 1, nullptr), 0) << "past the limit";
  // An entry far longer than any pattern, spaces ignored.
  set("abc", "s");
  std::string entry;
  for (int i = 0; i < 2000; ++i) entry += "a b c ";
  EXPECT_EQ(mt_match_response(response, entry.c_str(), 1, nullptr), 0);
  EXPECT_EQ(mt_match_response(response, " a b  c ", 1, nullptr), 1);
}

}  // namespace
