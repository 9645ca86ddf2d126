// Boolean search texts: programs compiled word by word, errors, both
// evaluators with their short cuts and the positions of confirmed terms,
// and the program area's bound.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame/str.h"
#include "frame/wbs.h"
#include "text/boolsrch.h"
#include "win/kernel_testing.h"

namespace {

using Words = std::vector<uint16_t>;

struct Compiled {
  uint16_t error = 0;
  Words program;
};

Compiled compile(const std::string& text, int capacity = BS_PROGRAM_WORDS) {
  std::vector<uint16_t> area(static_cast<size_t>(capacity) + 8, 0xBEEF);
  Compiled c;
  c.error = bs_compile(text.c_str(), area.data(), capacity);
  for (size_t i = static_cast<size_t>(capacity); i < area.size(); ++i)
    EXPECT_EQ(area[i], 0xBEEF) << "written past the area at " << i;
  if (c.error) return c;
  // The program up to its closing 0, walked by operation (a 0 may also be a
  // term's offset).
  for (size_t i = 0; i < static_cast<size_t>(capacity);) {
    const uint16_t w = area[i];
    const size_t n = w == BS_TERM ? 4 : (w == BS_AND || w == BS_OR) ? 2 : 1;
    c.program.insert(c.program.end(), area.begin() + static_cast<long>(i),
                     area.begin() + static_cast<long>(i + n));
    if (w == BS_END) break;
    i += n;
  }
  return c;
}

TEST(BoolSearchCompile, ProgramsWordByWord) {
  struct Case {
    const char* text;
    uint16_t error;
    Words program;
  } cases[] = {
      {"cat dog", 0, {6, 0, 3, 0, 3, 5, 6, 4, 3, 0, 0}},
      {"cat & dog", 0, {6, 0, 3, 0, 3, 5, 6, 6, 3, 0, 0}},
      {"cat !dog", 0, {6, 0, 3, 0, 3, 7, 7, 6, 5, 3, 0, 5, 0}},
      {"cat & !dog", 0, {6, 0, 3, 0, 3, 7, 7, 6, 7, 3, 0, 5, 0}},
      {"!cat", 0, {7, 6, 1, 3, 0, 5, 0}},
      {"a | b & c", 0, {6, 0, 1, 0, 4, 5, 6, 4, 1, 0, 3, 5, 6, 8, 1, 0, 0}},  // left to right
      {"a | (b & c)", 0, {6, 0, 1, 0, 4, 11, 6, 5, 1, 0, 3, 5, 6, 9, 1, 0, 0}},
      {"(a) !b", 0, {6, 1, 1, 0, 3, 7, 7, 6, 5, 1, 0, 5, 0}},
      {"\"black cat\" | dog", 0, {6, 1, 9, 1, 4, 5, 6, 14, 3, 0, 0}},
      {"\"a & (b)\"", 0, {6, 1, 7, 1, 0}},                // delimiters inside a phrase
      {"a\\&b c", 0, {6, 0, 4, 0, 3, 5, 6, 5, 1, 0, 0}},  // an escaped delimiter stays in the term
      {"\"say \\\"hi\\\"\"", 0, {6, 1, 10, 1, 0}},        // escaped quotes inside a phrase
      {"a &", 0, {6, 0, 1, 0, 3, 1, 0}},                  // an empty operand is accepted
      {"a | !", 0, {6, 0, 1, 0, 4, 1, 0}},                // and so is a "!" before nothing
      {"!", 0, {0}},
      {"cat \"dog", 0, {6, 0, 3, 0, 3, 1, 0}},  // an open phrase is dropped
      {"  cat  ", 0, {6, 2, 3, 0, 0}},
      {"", 0, {0}},
      {"(cat | dog", BS_MISSING_RIGHT_PAREN, {}},
      {"cat)", BS_MISSING_LEFT_PAREN, {}},
      {"cat (dog)", BS_BAD_END, {}},  // "(" after a term is not joined by and
      {"((a)", BS_MISSING_RIGHT_PAREN, {}},
  };
  for (const Case& c : cases) {
    const Compiled got = compile(c.text);
    EXPECT_EQ(got.error, c.error) << c.text;
    if (!c.error) {
      EXPECT_EQ(got.program, c.program) << c.text;
    }
  }
}

// Four words a term and two an operator: 85 terms take 509 words and fit
// the 511-word area, 86 do not; a 409-character text of one-letter terms
// needs 1,229.
TEST(BoolSearchCompile, TheProgramAreaIsBounded) {
  auto terms = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += i ? " a" : "a";
    return t;
  };
  EXPECT_EQ(compile(terms(85)).error, BS_OK);
  EXPECT_EQ(compile(terms(85)).program.size(), 509u);
  EXPECT_EQ(compile(terms(86)).error, BS_SYNTAX_ERROR);
  const std::string longest = terms(205);
  ASSERT_EQ(longest.size(), 409u);
  EXPECT_EQ(compile(longest).error, BS_SYNTAX_ERROR);
  EXPECT_EQ(compile(longest, 1228).error, BS_SYNTAX_ERROR) << "the closing 0 needs its word too";
  EXPECT_EQ(compile(longest, 1229).error, BS_OK);
  EXPECT_EQ(compile("(" + terms(86) + ")").error, BS_SYNTAX_ERROR);
}

// The caller's side: which words an icon holds, and every term asked.
struct Icon {
  std::set<std::string> words;
  std::vector<std::string> asked;
};

bool holds(const char* text, int start, int length, void* state, int) {
  auto* icon = static_cast<Icon*>(state);
  const std::string term(text + start, static_cast<size_t>(length));
  icon->asked.push_back(term);
  return icon->words.count(term) != 0;
}
bool holds_phrase(const char* text, int start, int length, void* state, int collecting) {
  return holds(text, start, length, state, collecting);
}

TEST(BoolSearchEvaluate, ShortCutsAndCollectedPositions) {
  struct Case {
    const char* text;
    std::set<std::string> words;
    bool result;
    std::vector<std::string> asked;      // by bs_evaluate
    std::vector<std::string> positions;  // recorded by bs_evaluate_collect
  } cases[] = {
      {"a | b", {"a", "b"}, true, {"a"}, {"b", "a"}},
      {"a | b", {"b"}, true, {"a", "b"}, {"b"}},
      {"cat dog", {"cat", "dog"}, true, {"cat", "dog"}, {"dog", "cat"}},
      {"cat dog", {"dog"}, false, {"cat"}, {"dog"}},
      {"!cat", {}, true, {"cat"}, {}},
      {"cat & !dog", {"cat", "dog"}, false, {"cat", "dog"}, {}},
      {"cat & !dog", {"cat"}, true, {"cat", "dog"}, {"cat"}},
      {"(a | b) & c", {"b", "c"}, true, {"a", "b", "c"}, {"b", "c"}},
      {"(a & b) | c", {"a", "c"}, true, {"a", "b", "c"}, {"c"}},  // a made nothing true
      {"\"black cat\" | dog", {"black cat"}, true, {"black cat"}, {"black cat"}},
      {"", {"a"}, false, {}, {}},
      {"a |", {}, false, {"a"}, {}},  // an empty operand changes nothing
      {"a |", {"a"}, true, {"a"}, {"a"}},
      {"x | !", {}, false, {"x"}, {}},  // found by fuzzing: a "!" before nothing negated the left side
      {"cd  |cba\"l '", {}, false, {"cd"}, {}},  // found by fuzzing: an open phrase as the operand
  };
  for (const Case& c : cases) {
    uint16_t program[BS_PROGRAM_WORDS];
    ASSERT_EQ(bs_compile(c.text, program), BS_OK) << c.text;
    Icon icon{c.words, {}};
    EXPECT_EQ(bs_evaluate(c.text, program, holds, holds_phrase, &icon), c.result) << c.text;
    EXPECT_EQ(icon.asked, c.asked) << c.text;

    Icon all{c.words, {}};
    HandleArray positions{};
    ASSERT_EQ(wbs_create(&positions, 4, nullptr), 1);
    EXPECT_EQ(bs_evaluate_collect(c.text, program, holds, holds_phrase, &all, &positions), c.result)
        << c.text;
    std::vector<std::string> recorded;
    for (uint32_t i = 1; i <= wbs_count(&positions); ++i) {
      uint16_t at[2] = {};
      wbs_get(&positions, i, at);
      recorded.emplace_back(c.text + at[0], at[1]);
    }
    EXPECT_EQ(recorded, c.positions) << c.text;
    wbs_free(&positions);
  }
}

// Short cuts never change the answer: over many texts of the grammar's
// characters both evaluators agree.
TEST(BoolSearchEvaluate, BothEvaluatorsAgreeOverGeneratedTexts) {
  std::mt19937 random(1234);
  const char alphabet[] = "ab c&|!()\"\\ ";
  const std::set<std::string> words = {"a", "c", "b c"};
  int compiled = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    uint16_t program[BS_PROGRAM_WORDS];
    if (bs_compile(text.c_str(), program) != BS_OK) continue;
    ++compiled;
    Icon plain{words, {}}, all{words, {}};
    HandleArray positions{};
    ASSERT_EQ(wbs_create(&positions, 4, nullptr), 1);
    EXPECT_EQ(bs_evaluate(text.c_str(), program, holds, holds_phrase, &plain),
              bs_evaluate_collect(text.c_str(), program, holds, holds_phrase, &all, &positions))
        << "[" << text << "]";
    wbs_free(&positions);
  }
  EXPECT_GT(compiled, 5000);
}

TEST(BoolSearchEvaluate, PhrasesGoToThePhraseFunction) {
  uint16_t program[BS_PROGRAM_WORDS];
  const char* text = "\"black cat\" dog";
  ASSERT_EQ(bs_compile(text, program), BS_OK);
  static std::vector<std::string> phrases;
  phrases.clear();
  auto phrase = [](const char* t, int start, int length, void*, int) {
    phrases.emplace_back(t + start, static_cast<size_t>(length));
    return true;
  };
  auto plain = [](const char*, int, int, void*, int) { return true; };
  EXPECT_TRUE(bs_evaluate(text, program, plain, phrase, nullptr));
  EXPECT_EQ(phrases, (std::vector<std::string>{"black cat"}));
}

// A full-width "&" where a token starts is and; inside a term only the
// single-byte delimiters end it.
TEST(BoolSearchScan, FullWidthOperatorsInJapaneseMode) {
  win::test::set_code_page(932);
  str_init_text("J");
  EXPECT_EQ(compile("a \x81\x95 b").program, (Words{6, 0, 1, 0, 3, 5, 6, 5, 1, 0, 0}));
  EXPECT_EQ(compile("a\x81\x95"
                    "b")
                .program,
            (Words{6, 0, 4, 0, 0}));
  // A trail byte that is a backslash does not escape the space after it.
  EXPECT_EQ(compile("\x95\x5C b").program, (Words{6, 0, 2, 0, 3, 5, 6, 3, 1, 0, 0}));
  win::test::set_code_page(1252);
  str_init_text("E");
}

TEST(BoolSearch, ButtonIdsCompareByteForByte) {
  EXPECT_TRUE(btn_same_id(0x01020304u, 0x01020304u));
  EXPECT_FALSE(btn_same_id(0x01020304u, 0x04030201u));
}

}  // namespace
