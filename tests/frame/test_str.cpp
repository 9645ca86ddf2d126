// Strings with double-byte characters kept whole, string-table texts and
// choice lists, with the double-byte rules off and under code page 932.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "win/kernel_testing.h"

namespace {

// Single-byte rules: code page 1252, language 'E'.
class StrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::set_code_page(1252);
    str_init_text("E");
  }
  void TearDown() override {
    win::test::set_code_page(1252);
    str_init_text("E");
  }
};

// The double-byte model: code page 932 in Japanese mode.
class StrDbcsTest : public StrTest {
 protected:
  void SetUp() override {
    win::test::set_code_page(932);
    str_init_text("J");
  }
};

// Shift-JIS texts used below: 0x835C (katakana "so") has the trail byte of a
// backslash; 0x82A0 is hiragana; 0x8254 and 0x8252 are full-width 5 and 3.
const char kSo[] = "\x83\x5c";

TEST_F(StrTest, InitReadsTheLanguageTextAndCodePage) {
  str_init(7);  // "E" in the string table
  EXPECT_EQ(str_language_letter(), 'E');
  EXPECT_EQ(str_double_byte(), 0);
  EXPECT_EQ(str_japanese_mode(), 0);
  str_init_text("E2");  // a second character '2' forces the double-byte flag
  EXPECT_EQ(str_double_byte(), 1);
  str_init_text("");
  EXPECT_EQ(str_language_letter(), 'E');
}

TEST_F(StrDbcsTest, CodePage932TurnsOnDoubleByteAndJapaneseMode) {
  EXPECT_EQ(str_code_page_is_double_byte(), 1);
  EXPECT_EQ(str_system_font_is_sjis(), 1);
  EXPECT_EQ(str_double_byte(), 1);
  EXPECT_EQ(str_japanese_mode(), 1);
}

TEST_F(StrTest, BoundedCopyAndAppend) {
  char buf[8];
  EXPECT_EQ(str_copy_bounded(buf, "abcdef", 4), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(str_copy_bounded(buf, "xy", 8), 2);
  EXPECT_STREQ(buf, "xy");
  buf[0] = 'q';
  EXPECT_EQ(str_copy_bounded(buf, "abc", 0), 0);
  EXPECT_EQ(buf[0], 'q');  // size < 1 writes nothing
  std::strcpy(buf, "ab");
  str_append_bounded(buf, "cdefghij", 6);
  EXPECT_STREQ(buf, "abcde");
  str_append_bounded(buf, "z", 6);  // already full
  EXPECT_STREQ(buf, "abcde");
}

TEST_F(StrDbcsTest, BoundedCopiesNeverCutADoubleByteCharacter) {
  char buf[8];
  // The limit of 3 bytes falls inside the character at bytes 3 and 4.
  EXPECT_EQ(str_copy_bounded(buf,
                             "ab\x82\xa0"
                             "cd",
                             4),
            2);
  EXPECT_STREQ(buf, "ab");
  std::strcpy(buf, "a");
  str_append_bounded(buf, "\x82\xa0\x82\xa0", 5);  // room for one character
  EXPECT_STREQ(buf, "a\x82\xa0");
  EXPECT_EQ(str_prefix_bytes("a\x82\xa0", 3), 1);
  EXPECT_EQ(str_prefix_bytes("a\x82\xa0", 4), 3);
}

TEST_F(StrTest, PrefixBytesAndEllipsis) {
  EXPECT_EQ(str_prefix_bytes("abc", 3), 2);
  EXPECT_EQ(str_prefix_bytes("abc", 5), 3);
  char text[16] = "abcdefgh";
  str_cut_with_ellipsis(text, 6);
  EXPECT_STREQ(text, "abc...");
  char short_text[16] = "abc";
  str_cut_with_ellipsis(short_text, 6);
  EXPECT_STREQ(short_text, "abc");
}

TEST_F(StrDbcsTest, SteppingOverLeadBytesAtTheEndOfTheText) {
  // A lead byte with the NUL behind it is one byte on its own.
  const char text[] = "ab\x82";
  EXPECT_EQ(str_char_count(text), 3);
  EXPECT_EQ(str_next_char(text + 2), text + 3);
  EXPECT_EQ(str_char_class(text + 2), 8);
  EXPECT_EQ(str_is_single_byte(text + 2), 1);
  // A whole character at the end, and a length that cuts it.
  const char whole[] = "a\x82\xa0";
  EXPECT_EQ(str_char_count(whole), 2);
  EXPECT_EQ(str_prev_char(whole, whole + 3, 0), whole + 1);
  EXPECT_EQ(str_prev_char(whole, whole + 1, 0), whole);
  EXPECT_EQ(str_prev_char(whole, whole, 0), whole);
  EXPECT_EQ(str_chars_for_bytes(whole, 0, 2), 1);
  EXPECT_EQ(str_chars_for_bytes(whole, 0, 3), 2);
  EXPECT_EQ(str_bytes_for_chars(whole, 0, 2), 3);
  EXPECT_EQ(str_bytes_for_chars(whole, 0, 0), 0);
  EXPECT_EQ(str_bytes_for_chars(whole, 0, 9), 9);  // above the length: n itself
  EXPECT_EQ(str_count_by_width(whole, 3, 1), 1);
  EXPECT_EQ(str_count_by_width(whole, 3, 0), 1);
  EXPECT_EQ(str_count_by_width(whole, 2, 0), 0);  // the limit cuts the character
}

TEST_F(StrTest, CaseMappingTakesTheCodePagesLetters) {
  char text[] = "abc \xe9\xe7\xff\x9a x\xf7\xdf";
  str_upper(text);
  EXPECT_STREQ(text, "ABC \xc9\xc7\x9f\x8a X\xf7\xdf");  // no capital for the division sign or sharp s
  str_lower(text);
  EXPECT_STREQ(text, "abc \xe9\xe7\xff\x9a x\xf7\xdf");
}

TEST_F(StrDbcsTest, CaseMappingLeavesDoubleByteCharactersAlone) {
  char text[] = "a\x82\x61z";  // the trail byte of 0x8261 is an 'a'
  str_upper(text);
  EXPECT_STREQ(text, "A\x82\x61Z");
}

TEST_F(StrDbcsTest, SearchesNeverMatchATrailByte) {
  std::string text = std::string(kSo) + "x\\y";
  EXPECT_EQ(str_find_char(text.c_str(), '\\'), text.c_str() + 3);
  EXPECT_EQ(str_find_last_char(text.c_str(), '\\'), text.c_str() + 3);
  EXPECT_EQ(str_find_any_char(text.c_str(), "\\y"), text.c_str() + 3);
  std::string trail_only = kSo;
  EXPECT_EQ(str_find_char(trail_only.c_str(), '\\'), nullptr);
  EXPECT_EQ(str_find_substring(trail_only.c_str(), "\\"), nullptr);
  char replaced[8];
  std::strcpy(replaced, (std::string(kSo) + "\\").c_str());
  str_replace_char(replaced, '\\', '/');
  EXPECT_STREQ(replaced, (std::string(kSo) + "/").c_str());
}

TEST_F(StrTest, SearchesAndTokens) {
  const char* t = "a,b;c";
  EXPECT_EQ(str_find_char(t, ';'), t + 3);
  const char* dots = "a.b.c";
  EXPECT_EQ(str_find_last_char(dots, '.'), dots + 3);
  EXPECT_EQ(str_find_substring(t, "b;"), t + 2);
  char list[] = " one, two ,three";
  std::string got;
  for (char* tok = str_tokenize(list, " ,"); tok; tok = str_tokenize(nullptr, " ,"))
    got += std::string("[") + tok + "]";
  EXPECT_EQ(got, "[one][two][three]");
}

TEST_F(StrTest, ComparisonTable) {
  struct Case {
    const char* a;
    const char* b;
    int sign;         // str_compare
    int sign_nocase;  // str_compare_nocase
  } cases[] = {
      {"abc", "abd", -1, -1},
      {"abc", "ABC", 1, 0},
      {"abc", "abc", 0, 0},
      {"ab", "abc", -1, -1},
      {"\xe9t\xe9", "ete", 1, 1},        // accents after plain letters
      {"\xe9", "f", -1, -1},             // but letters first: e-acute before f
      {"\xc9T\xc9", "\xe9t\xe9", 1, 0},  // capitals after small letters
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(str_compare(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(sign(str_compare_nocase(c.a, c.b)), c.sign_nocase) << c.a << " / " << c.b;
  }
  EXPECT_GT(str_compare_plain("\xe9", "f"), 0);  // bytes only
  EXPECT_EQ(str_compare_nocase_plain("aBc", "AbC"), 0);
  EXPECT_EQ(str_compare_n("abcx", "abcy", 3), 0);
  EXPECT_LT(str_compare_n("ab\xe9", "abe", 3), 0);  // signed characters
  EXPECT_EQ(str_compare_n("ab", "ab", 10), 0);      // stops after the shared NUL
  EXPECT_EQ(str_first_char_equal("abc", "axe"), 1);
  EXPECT_EQ(str_first_char_equal("", "a"), 0);
}

TEST_F(StrDbcsTest, FirstCharacterAndSetsCompareWholeCharacters) {
  EXPECT_EQ(str_first_char_equal("\x82\xa0x", "\x82\xa0y"), 1);
  EXPECT_EQ(str_first_char_equal("\x82\xa0", "\x82\xa1"), 0);
  EXPECT_EQ(str_first_char_equal("\x82", "\x82\xa0"), 0);  // single against double
  EXPECT_EQ(str_char_in_set("\x82\xa0", "a\x82\xa0"), 1);
  EXPECT_EQ(str_char_in_set("\xa0", "a\x82\xa0"), 0);
}

TEST_F(StrTest, ToIntAndParseLong) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"  -42x", -42}, {"+7", 7}, {"x", 0}, {"\t\r\n 12", 12}, {"-", 0}, {"4294967297", 1}};
  for (const Case& c : cases) EXPECT_EQ(str_to_int(c.text), c.value) << c.text;
  const char* end = nullptr;
  const char* t = "0x1Fz";
  EXPECT_EQ(str_parse_long(t, &end, 16), 31);
  EXPECT_EQ(end, t + 4);
  EXPECT_EQ(str_parse_long("99999999999", nullptr, 10), INT32_MAX);
}

TEST_F(StrDbcsTest, ToIntTakesFullWidthDigitsSignsAndSpace) {
  EXPECT_EQ(str_to_int("\x81\x40\x82\x54\x82\x52"), 53);
  EXPECT_EQ(str_to_int("\x81\x7c\x82\x50"), -1);
  EXPECT_EQ(str_to_int("\x81\x7b"
                       "7"),
            7);
}

TEST_F(StrTest, QuoteUnquote) {
  char text[32] = "a\"b";
  str_quote(text, sizeof text);
  EXPECT_STREQ(text, "\"a\\\"b\"");
  str_unquote(text);
  EXPECT_STREQ(text, "a\"b");
  char tight[6] = "abcd";
  str_quote(tight, sizeof tight);  // room for three characters and the quotes
  EXPECT_STREQ(tight, "\"abc\"");
  char plain[8] = "abc";
  str_unquote(plain);  // no leading quote: unchanged
  EXPECT_STREQ(plain, "abc");
}

TEST_F(StrTest, EscapeCountsAndNeverWritesPastItsCapacity) {
  const char* chars = "\r\t\"\\";
  const char* letters = "rt\"\\";
  int count = 0;
  char text[16] = "a\"b\tc";
  EXPECT_EQ(str_escape(text, sizeof text, chars, letters, &count, 1), 1);
  EXPECT_EQ(count, 4);  // two escapes and the two quotes
  EXPECT_STREQ(text, "a\"b\tc");

  // The escaped text "a\"b\tc" needs 7 bytes and its NUL: a buffer of 7 is
  // refused untouched, and the bytes behind it stay as they were.
  char guarded[12];
  std::memset(guarded, '#', sizeof guarded);
  std::strcpy(guarded, "a\"b\tc");
  EXPECT_EQ(str_escape(guarded, 7, chars, letters, nullptr, 0), 0);
  EXPECT_STREQ(guarded, "a\"b\tc");
  EXPECT_EQ(guarded[7], '#');
  EXPECT_EQ(guarded[11], '#');

  // Exactly enough for the escapes, not for the quotes: escaped, unquoted.
  EXPECT_EQ(str_escape(guarded, 8, chars, letters, nullptr, 1), 1);
  EXPECT_STREQ(guarded, "a\\\"b\\tc");
  EXPECT_EQ(guarded[8], '#');

  char roomy[16] = "x\\";
  EXPECT_EQ(str_escape(roomy, sizeof roomy, chars, letters, nullptr, 1), 1);
  EXPECT_STREQ(roomy, "\"x\\\\\"");
}

TEST_F(StrTest, UnescapeTurnsBothLineLettersIntoCarriageReturns) {
  char text[32] = "\"a\\rb\\nc\\td\\\"e\\\\\"";
  str_unescape(text, "rnt\"\\", "\r\r\t\"\\", 1);
  EXPECT_STREQ(text, "a\rb\rc\td\"e\\");
  char kept[16] = "\\q";
  str_unescape(kept, "rn", "\r\r", 0);  // an unknown letter stays
  EXPECT_STREQ(kept, "\\q");
}

TEST_F(StrTest, LineEnds) {
  char text[16] = "a\r\nb\nc";
  str_crlf_to_cr(text, 0);
  EXPECT_STREQ(text, "a\rb\nc");
  std::strcpy(text, "a\r\nb\nc");
  str_crlf_to_cr(text, 1);
  EXPECT_STREQ(text, "a\rb\rc");
  EXPECT_EQ(str_crlf_to_cr(nullptr, 1), nullptr);
  char grow[8] = "a\rb\rc";
  str_cr_to_crlf(grow, 7);  // room for one line feed only
  EXPECT_STREQ(grow, "a\r\nb\rc");
  EXPECT_EQ(str_count_cr("a\rb\r"), 2);
}

TEST_F(StrTest, ReplaceCharWithNulCutsAtTheFirstOnly) {
  char text[16] = "a.b.c";
  str_replace_char(text, '.', '\0');
  EXPECT_STREQ(text, "a");
  EXPECT_EQ(text[3], '.');
  std::strcpy(text, "a.b.c");
  str_replace_char(text, '.', '-');
  EXPECT_STREQ(text, "a-b-c");
}

TEST_F(StrTest, ReplaceSpan) {
  char text[16] = "abcdef";
  EXPECT_EQ(str_replace_span(text, "XYZ", 1, 2, sizeof text), text);
  EXPECT_STREQ(text, "aXYZdef");
  EXPECT_EQ(str_replace_span(text, "Q", 3, 2, sizeof text), nullptr);  // last before first
  EXPECT_EQ(str_replace_span(text, "0123456789", 0, 0, 12), nullptr);  // would not fit
  EXPECT_STREQ(text, "aXYZdef");
  char tail[8] = "abc";
  EXPECT_EQ(str_replace_span(tail, "Z", 1, 7, 8), tail);  // a span past the end takes the rest
  EXPECT_STREQ(tail, "aZ");
}

TEST_F(StrTest, NewHandles) {
  win::HGLOBAL h = str_new_handle("hello");
  ASSERT_TRUE(h);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(h)), "hello");
  mem_free(h);
  h = str_new_handle_n("hello", 3);
  ASSERT_TRUE(h);
  EXPECT_EQ(mem_get_size(h) >= 4u, true);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(h)), "hel");
  mem_free(h);
  h = str_new_handle_n("hi", 5);  // a text shorter than n is not read past its end
  ASSERT_TRUE(h);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(h)), "hi");
  mem_free(h);
}

TEST_F(StrTest, LineNumbersAndPlainNumbers) {
  char text[] = "10 first\n20\tsecond\n";
  int32_t n = 0;
  char* rest = str_next_line_number(text, &n);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(n, 10);
  EXPECT_STREQ(rest, "first");
  rest = str_next_line_number(nullptr, &n);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(n, 20);
  EXPECT_STREQ(rest, "second");
  EXPECT_EQ(str_next_line_number(nullptr, &n), nullptr);

  intl_init();
  char plain[16];
  str_number_to_plain(plain, sizeof plain, "-1,234.5 kg");
  EXPECT_STREQ(plain, "-1234.5");
  str_number_to_plain(plain, 4, "-1,234.5");
  EXPECT_STREQ(plain, "-12");
  char grouped[16] = "1,234,567";
  str_remove_thousands(grouped);
  EXPECT_STREQ(grouped, "1234567");
}

TEST_F(StrTest, CharacterClassesOutsideJapaneseMode) {
  EXPECT_EQ(str_char_class("a"), 1);
  EXPECT_EQ(str_char_class("7"), 65);
  EXPECT_EQ(str_char_class(" "), 7);
  EXPECT_EQ(str_char_class("+"), 3);
  EXPECT_EQ(str_char_class("\xe9"), 8);
  EXPECT_EQ(str_char_class(""), 0);
  EXPECT_EQ(str_char_class(nullptr), 0);
}

TEST_F(StrDbcsTest, CharacterClassesInJapaneseMode) {
  struct Case {
    const char* text;
    int cls;
  } cases[] = {
      {"a", 1},          {"5", 65},         {"\xb1", 4},       {"\xa1", 3},       {"\xde", 3},
      {"\x81\x40", 135}, {"\x81\x42", 131}, {"\x82\x60", 129}, {"\x82\x81", 129}, {"\x82\x50", 193},
      {"\x82\xa0", 133}, {"\x83\x41", 132}, {"\x83\x97", 131}, {"\x84\x40", 131}, {"\x85\x40", 136},
      {"\x88\x9f", 134}, {"\xe0\x40", 134},
  };
  for (const Case& c : cases) EXPECT_EQ(str_char_class(c.text), c.cls) << std::hex << (c.text[0] & 0xFF);
}

TEST_F(StrDbcsTest, WidthConversionsOfCharacters) {
  EXPECT_EQ(str_char_full_width("a", STR_WIDTH_LETTERS), 0x82 | (0x60 << 8));
  EXPECT_EQ(str_char_full_width("A", STR_WIDTH_LETTERS), 0x82 | (0x60 << 8));
  EXPECT_EQ(str_char_full_width("7", STR_WIDTH_DIGITS), 0x82 | (0x56 << 8));
  EXPECT_EQ(str_char_full_width("\"", STR_WIDTH_SYMBOLS), 0x81 | (0x67 << 8));  // the first pair wins
  EXPECT_EQ(str_char_full_width("\xb1", STR_WIDTH_KATAKANA), 0x83 | (0x41 << 8));
  EXPECT_EQ(str_char_full_width("\xb0", STR_WIDTH_KATAKANA), 0xb0);  // the sound mark stays
  EXPECT_EQ(str_char_full_width("a", STR_WIDTH_DIGITS), 'a');        // class not selected
  EXPECT_EQ(str_char_half_width("\x82\x81", STR_WIDTH_LETTERS), 'a');
  EXPECT_EQ(str_char_half_width("\x82\x81", STR_WIDTH_DIGITS), 0x82 | (0x81 << 8));
  EXPECT_EQ(str_char_half_width("\x82\x60", STR_WIDTH_LETTERS), 'A');
  EXPECT_EQ(str_char_half_width("\x82\x58", STR_WIDTH_DIGITS), '9');
  EXPECT_EQ(str_char_half_width("\x81\x68", STR_WIDTH_SYMBOLS), '"');  // both quotes come back
  EXPECT_EQ(str_char_half_width("\x81\x67", STR_WIDTH_SYMBOLS), '"');
  EXPECT_EQ(str_char_half_width("\x83\x92", STR_WIDTH_KATAKANA), 0xa6);
  EXPECT_EQ(str_char_half_width("\x83\x93", STR_WIDTH_KATAKANA), 0xdd);
}

TEST_F(StrTest, WidthConversionsAreCopiesOutsideJapaneseMode) {
  EXPECT_EQ(str_char_full_width("a", STR_WIDTH_LETTERS), 'a');
  char out[8];
  str_to_full_width("abcdefgh", out, sizeof out, 15);
  EXPECT_STREQ(out, "abcdef");  // at most size - 2 characters
}

TEST_F(StrDbcsTest, WholeTextWidthConversionsKeepTheNulInside) {
  char out[8];
  str_to_full_width("Ab1", out, sizeof out, STR_WIDTH_LETTERS | STR_WIDTH_DIGITS);
  EXPECT_STREQ(out, "\x82\x60\x82\x61\x82\x50");  // small letters become the capitals' forms
  str_to_full_width("Ab1", out, 5, STR_WIDTH_LETTERS | STR_WIDTH_DIGITS);
  EXPECT_STREQ(out, "\x82\x60\x82\x61");  // the third would leave no room for the NUL
  str_to_half_width("\x82\x60\x82\x81\x82\x50x", out, sizeof out, 15);
  EXPECT_STREQ(out, "Aa1x");
  char same[16] = "ab";
  str_to_full_width(same, same, sizeof same, STR_WIDTH_LETTERS);  // in place
  EXPECT_STREQ(same, "\x82\x60\x82\x61");
}

TEST_F(StrTest, StringTableTexts) {
  char buf[16];
  EXPECT_EQ(str_load_resource(buf, sizeof buf, 7, 0), 1);
  EXPECT_STREQ(buf, "E");
  EXPECT_EQ(str_load_resource(buf, sizeof buf, 1500, 4), 7);  // 1504
  EXPECT_STREQ(buf, "Q5W.INI");
  EXPECT_EQ(str_load_resource(buf, 4, 1504, 0), 3);
  EXPECT_STREQ(buf, "Q5W");
  EXPECT_EQ(str_load_resource(buf, sizeof buf, 0xFFF0, 0x0F), 0);  // 65535: none
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(str_load_resource(buf, sizeof buf, 0x10007, 0), 1);  // taken as 16 bits: 7
}

TEST_F(StrTest, ChoiceLists) {
  const char* list = "0fixed|1fullScreen|2variable";
  char buf[32];
  EXPECT_EQ(str_choice_text_in(list, 1, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "fullScreen");
  EXPECT_EQ(str_choice_text_in(list, 3, buf, sizeof buf), 0);
  EXPECT_EQ(str_choice_text_in(list, 2, buf, 4), 1);
  EXPECT_STREQ(buf, "var");
  int n = -1;
  EXPECT_EQ(str_choice_number_in(list, &n, "full"), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(str_choice_number_in(list, &n, "none"), 0);

  const char* spaced = " 12 twelve|x|7";
  int len = static_cast<int>(std::strlen(spaced));
  int pos = 0;
  EXPECT_EQ(str_choice_next(spaced, len, &pos, &n, buf, sizeof buf), 1);
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(buf, " twelve");
  EXPECT_EQ(str_choice_next(spaced, len, &pos, &n, buf, sizeof buf), 0);  // no number
  EXPECT_EQ(pos, 13);
  EXPECT_EQ(str_choice_next(spaced, len, &pos, &n, buf, sizeof buf), 0);  // empty text
  EXPECT_EQ(n, 7);
  EXPECT_EQ(pos, len);
}

}  // namespace
