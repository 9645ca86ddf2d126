// Text matching: wildcards, escapes, words, and typed answers against
// answer patterns, in single-byte text and under the double-byte model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/set.h"
#include "frame/str.h"
#include "text/match.h"
#include "win/kernel_testing.h"

namespace {

// The end of the match of pattern at the start of text, -1 for none.
int match(const char* text, const char* pattern, int ignore_case = 0, int skip_punct = 0, int longest = 1) {
  // The matcher takes an explicit end and returns a pointer just past the match. Turning that into
  // an offset lets a table hold plain numbers, with 0 free to mean an empty match.
  const char* end = text + std::strlen(text);
  const char* r = mt_match_at(text, end, pattern, ignore_case, skip_punct, longest);
  return r ? static_cast<int>(r - text) : -1;
}

class MatchTest : public ::testing::Test {
 protected:
  // The text model is global state, so it is set before each test and not assumed from an earlier
  // one.
  void SetUp() override { str_init_text("E"); }
};

TEST_F(MatchTest, WildcardsMatchAtTheStart) {
  // The end is where the match stops. For "rodeod" and "r*d" the longest match runs to the last d
  // and gives 6, the shortest stops at the first d and gives 3. In "abcbd" the star must give
  // characters back to end at the c, so the result is 3. A pattern ending in a lone backslash
  // matches nothing.
  struct Case {
    const char* text;
    const char* pattern;
    int ignore_case, longest, end;
  } cases[] = {
      {"cats", "c?t", 0, 1, 3},  {"cu", "cu*", 0, 1, 2},      {"cup", "cu*", 0, 1, 3},
      {"cups", "cu*", 0, 1, 4},  {"rodeod", "r*d", 0, 1, 6},  {"rodeod", "r*d", 0, 0, 3},
      {"x*y", "x\\*y", 0, 1, 3}, {"xaby", "x\\*y", 0, 1, -1}, {"xzy", "x\\*y", 0, 1, -1},
      {"CAT", "cat", 1, 1, 3},   {"CAT", "cat", 0, 1, -1},    {"cat", "c\\", 0, 1, -1},
      {"ca", "cat", 0, 1, -1},   {"abc", "*", 0, 1, 3},       {"abcbc", "a**c", 0, 1, 5},
      {"abcbd", "a*c", 0, 1, 3}, {"a", "a*", 0, 1, 1},        {"ab", "a*b*", 0, 1, 2},
      {"ab", "?", 0, 1, 1},      {"dog", "cat", 1, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(match(c.text, c.pattern, c.ignore_case, 0, c.longest), c.end) << c.text << " ~ " << c.pattern;
}

TEST_F(MatchTest, PunctuationMayBePassedOver) {
  // The apostrophe is passed over but still counts in the end offset, hence 5 and not 4.
  EXPECT_EQ(match("don't", "dont", 0, 1), 5);
  EXPECT_EQ(match("don't", "dont", 0, 0), -1);
  // Had the full stop been skipped first, the '?' would have taken the b and the end would be 3.
  EXPECT_EQ(match("a.b", "a?", 0, 1), 2) << "'?' takes the punctuation itself";
}

TEST_F(MatchTest, WholeWordsNeedABoundaryAfterTheMatch) {
  const char* t = "cats and dogs";
  const char* end = t + std::strlen(t);
  const char* r = mt_match_at(t, end, "c?t", 0, 0, 1);
  ASSERT_NE(r, nullptr);
  // The match "cat" is followed by an s, so it is only part of a word.
  EXPECT_FALSE(mt_whole_word_ok(t, t, r));
  r = mt_match_at(t + 5, end, "and", 0, 0, 1);
  EXPECT_TRUE(mt_whole_word_ok(t, t + 5, r));
  // "dogs" reaches the end of the text, which counts as a boundary just as a space does.
  EXPECT_TRUE(mt_whole_word_ok(t, t + 9, end));
  EXPECT_FALSE(mt_whole_word_ok(t, t + 4, t + 4)) << "an empty match";
}

TEST_F(MatchTest, CharacterTests) {
  for (const char* c : {" ", "\t", "\r", "\n"}) EXPECT_TRUE(mt_is_space(c));
  EXPECT_FALSE(mt_is_space("a"));
  EXPECT_FALSE(mt_is_space(nullptr));
  EXPECT_TRUE(mt_is_punct("!"));
  EXPECT_TRUE(mt_is_punct("~"));
  EXPECT_FALSE(mt_is_punct("a"));
  // A byte above ASCII, here an accented letter in code page 1252, must not be taken for
  // punctuation.
  EXPECT_FALSE(mt_is_punct("\xE9"));
  EXPECT_TRUE(mt_is_boundary(""));
  // Null is a boundary, although it is not a space: the end of the text closes a word without
  // being a blank.
  EXPECT_TRUE(mt_is_boundary(nullptr));
  EXPECT_TRUE(mt_is_boundary(","));
  EXPECT_FALSE(mt_is_boundary("x"));
  EXPECT_TRUE(mt_is_basic_char("\xE9"));
  EXPECT_TRUE(mt_all_punct("!?.", 3));
  EXPECT_TRUE(mt_all_punct("", 0));
  EXPECT_FALSE(mt_all_punct("!a", 2));
}

TEST_F(MatchTest, EscapesAndCharacters) {
  char t[64];
  // The escaped dashes lose their backslashes and stay, while the bare pair starts a comment that
  // is cut off with everything after it. The space before the comment is kept.
  std::strcpy(t, "a\\-\\-b -- note");
  mt_strip_escapes(t);
  EXPECT_STREQ(t, "a--b ");
  std::strcpy(t, "x\\\\y");
  mt_strip_escapes(t);
  EXPECT_STREQ(t, "x\\y");
  std::string long_text(500, 'z');
  std::strcpy(t, "");
  char big[600];
  std::strcpy(big, long_text.c_str());
  mt_strip_escapes(big);
  // Overlong text is cut to 409 characters, even without any escape or comment in it.
  EXPECT_EQ(std::strlen(big), 409u);

  const char* s = "a\\|b|c";
  // The bar at index 2 follows a backslash and is passed over, so the one at index 4 is found.
  EXPECT_EQ(mt_find_unescaped(s, '|'), s + 4);
  EXPECT_EQ(mt_find_unescaped("a\\|", '|'), nullptr);
  std::strcpy(t, "a-b--c");
  mt_remove_char(t, '-');
  EXPECT_STREQ(t, "abc");
  const char* w = "xAyaz";
  EXPECT_EQ(mt_find_char(w, w + 5, 'a', 0), w + 3);
  EXPECT_EQ(mt_find_char(w, w + 5, 'a', 1), w + 1);
  // The z at index 4 lies beyond the end given, so the search must not reach it.
  EXPECT_EQ(mt_find_char(w, w + 2, 'z', 0), nullptr);
}

TEST_F(MatchTest, WordsAreSplitAtWhiteSpace) {
  EXPECT_EQ(mt_count_words("  one two\tthree\r\n"), 3);
  EXPECT_EQ(mt_count_words("   "), 0);
  const char* t = "  hello world";
  int len = 0;
  const char* p = mt_next_word(t, t + std::strlen(t), &len);
  EXPECT_EQ(p, t + 2);
  EXPECT_EQ(len, 5);
  p = mt_next_word(p + len, t + std::strlen(t), &len);
  EXPECT_EQ(p, t + 8);
  // Each call resumes just past the previous word, and null after the last word ends the loop.
  EXPECT_EQ(mt_next_word(p + len, t + std::strlen(t), &len), nullptr);
}

// A fresh set for each call keeps words used up by one case from affecting the next.
int words(const char* typed, const char* pattern, MatchOptions o) {
  KeySet used = set_create();
  int n = mt_match_words(typed, static_cast<int>(std::strlen(typed)), pattern, 0, used, &o);
  set_free(used);
  return n;
}

// The options are, in order, ignore case, pass over punctuation, allow surplus words and any word
// order. The result is the number of words matched, 0 for an empty entry, and -1 when a typed word
// finds no place. "red red" fails against "red" because a pattern word can be used only once; in
// "don't stop !!!" the bare punctuation is not counted.
TEST_F(MatchTest, TypedAnswersAgainstPatterns) {
  struct Case {
    const char* typed;
    const char* pattern;
    MatchOptions options;
    int result;
  } cases[] = {
      {"blue sky", "sky blue", {0, 0, 0, 0}, -1},
      {"blue sky", "sky blue", {0, 0, 0, 1}, 2},
      {"the blue sky", "blue sky", {0, 0, 0, 0}, -1},
      {"the blue sky", "blue sky", {0, 0, 1, 0}, 2},
      {"Blue SKY", "blue sky", {1, 0, 0, 0}, 2},
      {"don't stop !!!", "dont stop", {0, 1, 0, 0}, 2},
      {"don't stop !!!", "dont stop", {0, 0, 0, 0}, -1},
      {"red red", "red", {0, 0, 0, 0}, -1},
      {"red red", "red red", {0, 0, 0, 0}, 2},
      {"reds", "red*", {0, 0, 0, 0}, 1},
      {"", "red", {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(words(c.typed, c.pattern, c.options), c.result) << c.typed;
}

TEST_F(MatchTest, UsedWordsAreKeptPerGroup) {
  KeySet used = set_create();
  // The result is the word's position in the pattern counted from 1, so 0 is free to mean not
  // found.
  EXPECT_EQ(mt_match_word("sky", 3, "sky blue sky", 2, used, 0, 0), 1);
  mt_mark_word_used(used, 2, 1);
  EXPECT_EQ(mt_match_word("sky", 3, "sky blue sky", 2, used, 0, 0), 3) << "the next unused one";
  EXPECT_EQ(mt_match_word("sky", 3, "sky blue sky", 1, used, 0, 0), 1) << "another group";
  // 63 and 1023 are the largest values that fit in six and ten bits, so this tries the top of both
  // ranges at once.
  mt_mark_word_used(used, 63, 1023);
  EXPECT_TRUE(mt_word_is_used(used, 63, 1023));
  // Word 3 was found above but never marked: matching only looks, and the caller must mark.
  EXPECT_FALSE(mt_word_is_used(used, 2, 3));
  EXPECT_EQ(mt_count_used(used, 2), 1);
  EXPECT_EQ(mt_count_used(used, 63), 1);
  EXPECT_EQ(mt_count_used(used, 0), 0);
  EXPECT_EQ(mt_match_word("cloud", 5, "sky blue", 0, used, 0, 0), 0);
  set_free(used);
}

class MatchDbcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::set_code_page(932);
    str_init_text("J");
  }
  // The code page is global and MatchTest does not set it, so it has to be put back here along
  // with the text model.
  void TearDown() override {
    win::test::set_code_page(1252);
    str_init_text("E");
  }
};

// Shift-JIS: a kanji whose trail byte is a backslash, the full-width
// space and exclamation mark, and two kanji.
constexpr const char* kTrailBackslash = "\x95\x5C";
// The trail bytes of these two characters are '@' and 'I' in ASCII, so a test that looked at
// single bytes would misjudge them.
constexpr const char* kWideSpace = "\x81\x40";
constexpr const char* kWideBang = "\x81\x49";

TEST_F(MatchDbcsTest, DoubleByteCharactersAreNeverWildcardsOrEscapes) {
  // Four bytes but three characters: a, the kanji and b.
  std::string t = std::string("a") + kTrailBackslash + "b";
  EXPECT_EQ(match(t.c_str(), "a?b"), 4) << "'?' takes both bytes";
  EXPECT_EQ(match(t.c_str(), t.c_str()), 4) << "the trail byte escapes nothing";
  std::string star = std::string("\x88\x9F") + "*";  // a kanji and a star
  EXPECT_EQ(match("\x88\x9F\x88\xA0", star.c_str()), 4);
  EXPECT_EQ(mt_find_char(t.c_str(), t.c_str() + t.size(), '\\', 0), nullptr) << "no trail bytes";
  std::string s = t + "|x";
  EXPECT_EQ(mt_find_unescaped(s.c_str(), '|'), s.c_str() + 4);
  char r[16];
  std::strcpy(r, t.c_str());
  // Removing the trail byte would leave a lone lead byte that swallows the b, so the string must
  // come back unchanged.
  mt_remove_char(r, '\\');
  EXPECT_EQ(std::string(r), t);
}

TEST_F(MatchDbcsTest, WideBlanksAndPunctuation) {
  EXPECT_TRUE(mt_is_space(kWideSpace));
  EXPECT_TRUE(mt_is_punct(kWideBang));
  EXPECT_FALSE(mt_is_punct("\x88\x9F"));
  EXPECT_TRUE(mt_is_boundary("\x88\x9F"));
  EXPECT_TRUE(mt_is_basic_char("\x82\x60")) << "a full-width letter";
  EXPECT_FALSE(mt_is_basic_char("\x88\x9F")) << "a kanji";
  std::string t = std::string("one") + kWideSpace + "two";
  EXPECT_EQ(mt_count_words(t.c_str()), 2);
}

TEST_F(MatchDbcsTest, WholeWordsNeedAChangeOfClass) {
  std::string t = std::string("\x88\x9F\x88\xA0") + "ab";  // two kanji, two letters
  const char* s = t.c_str();
  EXPECT_TRUE(mt_whole_word_ok(s, s, s + 4)) << "kanji then letters";
  EXPECT_FALSE(mt_whole_word_ok(s, s, s + 2)) << "a kanji follows a kanji";
  // The letter a is followed by b, which is of the same class, so the word is not finished.
  EXPECT_FALSE(mt_whole_word_ok(s, s + 4, s + 5));
  EXPECT_TRUE(mt_whole_word_ok(s, s + 4, s + 6));
  // The length is passed because a string built from the bare literal would stop at the first NUL.
  std::string nul(
      "ab\0\0"
      "cd",
      6);
  EXPECT_TRUE(mt_whole_word_ok(nul.c_str(), nul.c_str() + 4, nul.c_str() + 6))
      << "NULs inside are stepped over";
}

}  // namespace
