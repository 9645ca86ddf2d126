// Word boundaries and the double-byte line-breaking classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/str.h"
#include "text/edbreak.h"
#include "win/kernel_testing.h"

namespace {

int next(const std::string& t, int pos, int flags) {
  return edc_next_break(t.c_str(), pos, static_cast<int>(t.size()), flags);
}

// The two offsets name neighbouring characters, so they lie two bytes apart when the first one is
// a double-byte character.
int allowed(const std::string& t, int a, int b, int flags = EDC_BREAK_DOUBLE_BYTE) {
  return edc_break_allowed(t.c_str(), a, b, static_cast<int>(t.size()), flags);
}

TEST(WordBreaks, SingleByteWordsEndAtBlanks) {
  str_init_text("E");
  // Break tables outlive a test, so classes loaded by another one are dropped first.
  edc_reset_break_tables();
  std::string t = "hello  world x";
  // "hello" is 0..5, the blanks 5 and 6, "world" 7..12, "x" 13..14. A search starting on a blank
  // runs over the blanks and the next word to 12 unless the flag makes it stop at 7; at the end,
  // 14, it stays there.
  struct Case {
    int pos, flags, result;
  } cases[] = {{0, 0, 5},  {0, EDC_BREAK_SKIP_BLANKS, 7},
               {5, 0, 12}, {5, EDC_BREAK_AFTER_BLANKS, 7},
               {2, 0, 5},  {13, 0, 14},
               {14, 0, 14}};
  for (const Case& c : cases) EXPECT_EQ(next(t, c.pos, c.flags), c.result) << c.pos << "/" << c.flags;
  EXPECT_EQ(next(t, 0, 0), 5) << "never between two letters";
  const char* s = t.c_str();
  EXPECT_EQ(edc_prev_break(s, 12, 0, 0), 6) << "the blank before the word";
  EXPECT_EQ(edc_prev_break(s, 7, 0, 0), 0) << "back over the blanks and the word to the limit";
  EXPECT_EQ(edc_prev_break(s, 12, 8, 0), 8) << "never below the limit";
  EXPECT_EQ(edc_prev_break(s, 9, 0, EDC_BREAK_FROM_HERE), 6);
  EXPECT_EQ(edc_prev_break(s, 6, 0, EDC_BREAK_FROM_HERE), 5) << "a blank after a blank starts one back";
  EXPECT_EQ(edc_break_class(s, 0, 14), 0) << "no tables in single-byte mode";
}

// The six optional texts of a test, in Shift-JIS.
const char* g_texts[6];
int texts(int index, char* buffer, int size) {
  const char* t = g_texts[index] ? g_texts[index] : "";
  std::strncpy(buffer, t, static_cast<size_t>(size) - 1);
  // strncpy writes no closing 0 when the text fills the buffer, so one is set here; the length
  // returned is that of the shortened copy.
  buffer[size - 1] = 0;
  return static_cast<int>(std::strlen(buffer));
}

class BreakDbcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::set_code_page(932);
    str_init_text("J");
    // The pointers left by the previous test refer to its local strings, which are gone, so they
    // are cleared before the source is installed.
    for (auto& t : g_texts) t = nullptr;
    edc_set_break_text_source(texts);
  }
  void TearDown() override {
    // The source is detached before the mode changes, so later tests do not read these texts.
    edc_set_break_text_source(nullptr);
    win::test::set_code_page(1252);
    str_init_text("E");
  }
};

// These characters have trail bytes such as 0x7E that are also ordinary ASCII codes, so reading
// the text byte by byte would class them wrongly.
const std::string kKanjiA = "\x88\x9F", kKanjiB = "\x88\xA0", kYen = "\x89\x7E";
const std::string kComma = "\x81\x41", kOpen = "\x81\x75", kWideOne = "\x82\x50";

TEST_F(BreakDbcsTest, WithoutTextsKanjiBreakAndLettersDoNot) {
  std::string t = kKanjiA + kKanjiB + "ab";
  // Offsets are 0 and 2 for the kanji, 4 and 5 for the letters, and the length is 6.
  EXPECT_TRUE(allowed(t, 0, 2));
  EXPECT_TRUE(allowed(t, 2, 4)) << "kanji then a letter";
  EXPECT_FALSE(allowed(t, 4, 5)) << "two letters";
  EXPECT_EQ(next(t, 0, EDC_BREAK_DOUBLE_BYTE), 2);
  EXPECT_EQ(next(t, 4, EDC_BREAK_DOUBLE_BYTE), 6);
  EXPECT_EQ(edc_prev_break(t.c_str(), 6, 0, EDC_BREAK_DOUBLE_BYTE), 4);
  EXPECT_EQ(edc_break_class("1", 0, 1), EDC_DIGIT) << "the digits are classed anyway";
  EXPECT_EQ(edc_break_class(kWideOne.c_str(), 0, 2), EDC_DIGIT);
  EXPECT_EQ(edc_break_class(kKanjiA.c_str(), 0, 2), 0);
  EXPECT_EQ(edc_break_class("", 0, 1), 0);
}

TEST_F(BreakDbcsTest, TheWideBlankIsABlank) {
  std::string t = kKanjiA + "\x81\x40" + kKanjiB;
  EXPECT_TRUE(edc_is_blank(t.c_str(), 2, 6));
  // The kanji ends at 2 and the wide blank takes two bytes, so skipping it leads to 4.
  EXPECT_EQ(next(t, 0, EDC_BREAK_DOUBLE_BYTE | EDC_BREAK_SKIP_BLANKS), 4);
}

TEST_F(BreakDbcsTest, ClassesFromTheTextsForbidBreaks) {
  // The last two texts are read side by side, character by character, and "0" stands for the
  // digits in general: the full-width one is held to the yen sign although only "0" is listed.
  std::string before = kComma, after = kOpen, first = "0" + kKanjiA + "0", second = kYen + "0" + "0";
  g_texts[0] = before.c_str();
  g_texts[2] = after.c_str();
  // Pairs: (0, yen) a digit rule, (kanji A, 0) the other, (0, 0) both.
  g_texts[4] = first.c_str();
  g_texts[5] = second.c_str();
  std::string t = kKanjiA + kComma;
  EXPECT_FALSE(allowed(t, 0, 2)) << "no break before the comma";
  t = kOpen + kKanjiA;
  EXPECT_FALSE(allowed(t, 0, 2)) << "no break after the opening bracket";
  t = kWideOne + kYen;
  EXPECT_FALSE(allowed(t, 0, 2)) << "no break between a digit and the yen sign";
  t = kKanjiB + kYen;
  // Yen is bound only to a digit before it, so it may start a line after a kanji.
  EXPECT_TRUE(allowed(t, 0, 2));
  t = kKanjiA + kWideOne;
  EXPECT_FALSE(allowed(t, 0, 2)) << "no break between kanji A and a digit";
  t = kKanjiA + kComma;
  EXPECT_TRUE(allowed(t, 0, 2, 0)) << "without flag 0x01 the classes do not count";
  t = kKanjiB + kKanjiA;
  EXPECT_TRUE(allowed(t, 0, 2, 0));
}

TEST_F(BreakDbcsTest, ListedPairsNeverBreakInEitherWidth) {
  // Two pairs are listed, kanji A with kanji B and "A" with "B". The letters are given in
  // single-byte form but must match their full-width forms too.
  std::string first = kKanjiA + "A", second = kKanjiB + "B";
  g_texts[4] = first.c_str();
  g_texts[5] = second.c_str();
  std::string t = kKanjiA + kKanjiB;
  EXPECT_FALSE(allowed(t, 0, 2));
  t = kKanjiB + kKanjiA;
  EXPECT_TRUE(allowed(t, 0, 2)) << "the pair in the other order";
  // "A" then "B", full-width and then half-width, next to kanji so that
  // only the pair rule can forbid the break.
  t = "\x82\x60\x82\x61";
  EXPECT_FALSE(allowed(t, 0, 2));
  EXPECT_NE(edc_break_class("A", 0, 1) & EDC_PAIR_FIRST, 0);
  EXPECT_NE(edc_break_class("\x82\x60", 0, 2) & EDC_PAIR_FIRST, 0);
}

TEST_F(BreakDbcsTest, KindChangesBreakWithFlagEight) {
  std::string t = "ab" + kKanjiA + "\x81\x49";  // letters, a kanji, a wide '!'
  EXPECT_FALSE(allowed(t, 0, 1, EDC_BREAK_KIND_CHANGE));
  EXPECT_TRUE(allowed(t, 1, 2, EDC_BREAK_KIND_CHANGE));
  // A letter followed by a symbol counts as a change of kind; the symbols flag takes that away,
  // and the wide pair below behaves alike.
  EXPECT_TRUE(allowed("a-", 0, 1, EDC_BREAK_KIND_CHANGE));
  EXPECT_FALSE(allowed("a-", 0, 1, EDC_BREAK_KIND_CHANGE | EDC_BREAK_SYMBOLS));
  std::string w = "\x82\x60\x81\x49";  // a wide letter and a wide '!'
  EXPECT_TRUE(allowed(w, 0, 2, EDC_BREAK_KIND_CHANGE));
  EXPECT_FALSE(allowed(w, 0, 2, EDC_BREAK_KIND_CHANGE | EDC_BREAK_SYMBOLS));
}

}  // namespace
