// The English stemmer: its rules on the cases they were made for, the whole
// irregular table, and its bounds over a real word list.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "frame/str.h"
#include "text/stem.h"

namespace {

// Runs the stemmer through a fixture that sets up the text module for "E" and loads the stemming
// tables before each test, then releases them. The tests reach stem_word mostly through stem(),
// which supplies the buffer and checks the return code. They cover fixed word pairs, a walk of the
// irregular table that feeds each form back through lookup and stemmer, the rules without tables,
// and the output length over a system word list.
struct StemTest : ::testing::Test {
  void SetUp() override {
    str_init_text("E");
    ASSERT_TRUE(stem_init());
  }
  void TearDown() override { stem_shutdown(); }

  // The buffer has room for the word, one more letter and the terminator: "hoping" gets 8 bytes.
  // The 0x7f fill makes a missing terminator show up as stray characters in the result.
  static std::string stem(const std::string& word) {
    std::string out(word.size() + 2, '\x7f');
    EXPECT_EQ(stem_word(out.data(), word.c_str()), 0);
    return std::string(out.c_str());
  }
};

TEST_F(StemTest, SuffixRulesFinalTouchesAndIrregularForms) {
  // A stem need not be a word: "bled" loses its "ed" and leaves "bl", while "loving", "loves" and
  // "love" all meet in "lofe".
  const std::pair<const char*, const char*> cases[] = {
      {"a", "a"},           {"Is", "is"},          {"ate", "ate"},
      {"ran", "ran"},       {"saw", "saw"},        {"was", "was"},
      {"dog's", "dog"},     {"John's", "john"},    {"bled", "bl"},
      {"Running", "run"},   {"adding", "add"},     {"missing", "miss"},
      {"hoping", "hope"},   {"hoped", "hope"},     {"hopes", "hope"},
      {"hope", "hope"},     {"loving", "lofe"},    {"loves", "lofe"},
      {"love", "lofe"},     {"boxes", "box"},      {"churches", "church"},
      {"ponies", "pony"},   {"children", "child"}, {"ridden", "rid"},
      {"tried", "try"},     {"dying", "die"},      {"lying", "lie"},
      {"sing", "sing"},     {"bring", "bring"},    {"string", "string"},
      {"agreed", "agreed"}, {"dogs", "dog"},       {"grass", "grass"},
      {"ball", "bal"},      {"mice", "mouse"},     {"feet", "foot"},
      {"glasses", "glass"}, {"buzzes", "buzz"},    {"wishes", "wish"},
      {"stopped", "stop"},  {"stuffed", "stuff"},  {"ALWAYS", "alway"},
      {"rate", "rate"},     {"create", "creat"},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(stem(word), want) << word;
}

TEST_F(StemTest, TheGeneratedTableHoldsEveryFormInOrder) {
  ASSERT_EQ(stem_irregular_count(), 330);
  ASSERT_EQ(stem_base_count(), 237);
  const char* previous = "";
  int tried = 0;
  for (int i = 0; i < stem_irregular_count(); ++i) {
    const char* base = nullptr;
    const char* form = stem_irregular_form(i, &base);
    ASSERT_TRUE(form && base) << i;
    // Equal neighbours are allowed, since "ridden" has more than one entry.
    EXPECT_LE(std::strcmp(previous, form), 0) << form;
    previous = form;
    // Found by the lookup: ridden meets rid's entry first.
    const char* found = stem_lookup_irregular(form);
    ASSERT_TRUE(found) << form;
    if (std::strcmp(form, "ridden") == 0) {
      EXPECT_STREQ(found, "rid");
    } else {
      EXPECT_STREQ(found, base) << form;
    }
    // A form of four letters or more that no suffix rule takes stems to its
    // base form.
    const size_t n = std::strlen(form);
    // "feet" has four letters and none of these endings, so it must stem to its base; "bled" ends
    // in "ed" and is left out.
    const bool ruled = (n >= 2 && std::strcmp(form + n - 2, "ed") == 0) ||
                       (n >= 5 && std::strcmp(form + n - 3, "ing") == 0) ||
                       (form[n - 1] == 's' && form[n - 2] != 's');
    if (n >= 4 && !ruled) {
      EXPECT_EQ(stem(form), found) << form;
      ++tried;
    }
  }
  // Keeps the loop from passing with nearly every form left out as ruled.
  EXPECT_GT(tried, 250);
  EXPECT_EQ(stem_lookup_irregular("ride"), nullptr);
  EXPECT_EQ(stem_lookup_irregular("abcdefghijklmnopq"), nullptr);
}

TEST_F(StemTest, WithoutTheTablesOnlyTheRulesWork) {
  // TearDown calls this again, so a second shutdown must do no harm.
  stem_shutdown();
  EXPECT_EQ(stem("children"), "children");
  EXPECT_EQ(stem("hoping"), "hope");
}

TEST_F(StemTest, NoStemOutgrowsItsWordByMoreThanOneLetter) {
  std::ifstream list("/usr/share/dict/american-english");
  ASSERT_TRUE(list) << "the wamerican word list";
  std::string word;
  int words = 0;
  while (std::getline(list, word)) {
    if (word.empty() || word.size() > 63) continue;
    ++words;
    std::string out(word.size() + 2, '\x7f');
    // For a six-letter word the caller's room is bytes 0 to 7 and the guard is byte 8.
    out.push_back('#');  // a guard byte behind the room the caller gives
    stem_word(out.data(), word.c_str());
    ASSERT_EQ(out.back(), '#') << word;
    ASSERT_LE(std::strlen(out.c_str()), word.size() + 1) << word;
  }
  EXPECT_GT(words, 100000);
}

}  // namespace
