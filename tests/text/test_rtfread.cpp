// The rich text reader: its word table, tokens over byte strings, the codes
// it gives itself, Unicode characters and input that does not fit its
// buffers or ends early.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frame/str.h"
#include "text/rtfread.h"

namespace {

// A copy of what the reader holds after one token, as the next call moves it on. Equality compares
// every field, so those that do not apply to a kind must keep their defaults.
struct Token {
  uint32_t kind;
  uint32_t code = 0;
  int32_t parameter = 0;
  uint32_t has_parameter = 0;
  std::string text;
  bool operator==(const Token&) const = default;
};

// Lets a failed comparison print the tokens in readable form.
std::ostream& operator<<(std::ostream& o, const Token& t) {
  return o << "{" << t.kind << " code " << t.code << " p " << t.parameter << "/" << t.has_parameter << " '"
           << t.text << "'}";
}

// The flag has to be 1 when digits were written: word(8, 0, 1) is \b0, while word(8) is \b, and
// both have the parameter 0.
Token word(uint32_t code, int32_t p = 0, uint32_t has = 0) {
  return Token{RTF_CONTROL, code, p, has, ""};
}
Token text(const std::string& t) {
  return Token{RTF_TEXT, 0, 0, 0, t};
}
const Token kOpen{RTF_GROUP_OPEN, 0, 0, 0, ""}, kClose{RTF_GROUP_CLOSE, 0, 0, 0, ""},
    kEnd{RTF_END, 0, 0, 0, ""};

// Loads the word table before each test and frees it afterwards. The tests state the expected
// token lists and compare them with what the reader gives for a byte string.
struct RtfReadTest : ::testing::Test {
  void SetUp() override {
    str_init_text("E");
    // Without the table every word has code 0, so a failed load ends the test before its body
    // runs.
    ASSERT_EQ(rtf_load_words(), 1);
  }
  void TearDown() override { rtf_free_words(); }

  // Every token up to and including the end; the code only of control words.
  static std::vector<Token> tokens(const std::string& data, RtfReader* keep = nullptr) {
    RtfReader local;
    RtfReader* r = keep ? keep : &local;
    rtf_reader_init(r, data.data(), static_cast<int32_t>(data.size()));
    std::vector<Token> out;
    // Bounds the loop in case the reader never reports the end. The list then lacks kEnd and the
    // comparison fails instead of hanging.
    for (int guard = 0; guard < 100000; ++guard) {
      const uint32_t k = rtf_next_token(r);
      Token t{k, 0, 0, 0, ""};
      // For other kinds the three fields stay 0, whatever the reader still holds, so the expected
      // lists need not mention it.
      if (k == RTF_CONTROL) {
        t.code = r->code;
        t.parameter = r->parameter;
        t.has_parameter = r->has_parameter;
      }
      if (k == RTF_TEXT) t.text.assign(r->text, static_cast<size_t>(r->text_count));
      // The reader must remember the same kind it has just returned.
      EXPECT_EQ(r->last_token, k);
      out.push_back(t);
      if (k == RTF_END) break;
    }
    return out;
  }
};

TEST_F(RtfReadTest, TheWordTableHoldsEveryWordInOrder) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"annotation", 56}, {"xe", 56},      {"ansi", 6},    {"b", 8},       {"cs", 99},
      {"ds", 99},         {"s", 99},       {"par", 78},    {"row", 78},    {"ul", 117},
      {"uldb", 117},      {"ulnone", 115}, {"title", 140}, {"margr", 139}, {"tqdec", 106},
      {"pagebb", 77},     {"rtf", 85},     {"info", 55},   {"qc", 1},      {"qr", 4},
      {"zzz", 0},         {"", 0},         {"a", 0},       {"bb", 0},      {"u", 0},
  };
  for (const auto& [w, code] : cases) EXPECT_EQ(rtf_lookup_word(w), code) << w;
  // TearDown frees the table again, so rtf_free_words must accept a call with nothing loaded.
  rtf_free_words();
  EXPECT_EQ(rtf_lookup_word("par"), 0u) << "without the table every word is unknown";
}

TEST_F(RtfReadTest, TokensOfShortDocuments) {
  // Each list is the full sequence of tokens, so a missing or additional one fails as well.
  // "{\li-360 x}" gives the opening brace, code 58 with -360, the text x without the blank, the
  // closing brace and the end. A starred unknown word arrives as the single code 56, and a lone \*
  // as 126. The data holding a NUL is built with its length, because a plain literal would stop at
  // that byte.
  struct Case {
    const char* name;
    std::string data;
    std::vector<Token> expect;
  } cases[] = {
      {"hello", "{\\rtf1\\ansi Hello}", {kOpen, word(85, 1, 1), word(6), text("Hello"), kClose, kEnd}},
      {"hex inside a word continues the text", "{caf\\'e9s}", {kOpen, text("caf\xe9s"), kClose, kEnd}},
      {"hex in upper case", "{\\'C4}", {kOpen, text("\xc4"), kClose, kEnd}},
      {"b0 and b", "{\\b0\\b x}", {kOpen, word(8, 0, 1), word(8), text("x"), kClose, kEnd}},
      {"negative parameter", "{\\li-360 x}", {kOpen, word(58, -360, 1), text("x"), kClose, kEnd}},
      {"a minus without digits stays", "{\\li-x}", {kOpen, word(58), text("-x"), kClose, kEnd}},
      {"ignorable destination", "{\\*\\unknownword stuff}", {kOpen, word(56), text("stuff"), kClose, kEnd}},
      {"starred info is ignorable", "{\\*\\info x}", {kOpen, word(56), text("x"), kClose, kEnd}},
      {"starred known word keeps its code",
       "{\\*\\cs15 x}",
       {kOpen, word(99, 15, 1), text("x"), kClose, kEnd}},
      {"one blank belongs to the word",
       "{\\par \\par  x}",
       {kOpen, word(78), word(78), text(" x"), kClose, kEnd}},
      {"other delimiters are read", "{\\b;x}", {kOpen, word(8), text(";x"), kClose, kEnd}},
      {"line ends are skipped", "{a\r\nb}", {kOpen, text("ab"), kClose, kEnd}},
      {"backslash and line end", "{a\\\nb}", {kOpen, text("a"), word(78), text("b"), kClose, kEnd}},
      {"own codes", "{\\|\\~\\*x}", {kOpen, word(43), word(125), word(126), text("x"), kClose, kEnd}},
      {"escaped symbols",
       "{\\\\\\{\\}\\-\\_\\:}",
       {kOpen, text("\\"), text("{"), text("}"), text("-"), text("_"), text(":"), kClose, kEnd}},
      {"text after the outermost group is never read", "{a}b{c}", {kOpen, text("a"), kClose, kEnd}},
      {"an unclosed group ends with the data", "{\\b x", {kOpen, word(8), text("x"), kEnd}},
      {"a NUL ends the data", std::string("{a\0b}", 5), {kOpen, text("a"), kEnd}},
      {"a final backslash is dropped", "{ab\\", {kOpen, text("ab"), kEnd}},
      {"a short hex escape reads nothing past the data", "{ab\\'4", {kOpen, text("ab4"), kEnd}},
      {"a hex escape without hex digits is dropped", "{\\'zz}", {kOpen, text("zz"), kClose, kEnd}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.data), c.expect) << c.name;
}

TEST_F(RtfReadTest, LongTextArrivesInTokensOf999Bytes) {
  const std::string run(2500, 'x');
  const auto got = tokens("{" + run + "}");
  // 2500 letters make texts of 999, 999 and 502 bytes; with the two braces and the end that is 6
  // tokens. The assertion is fatal because the lines below index the list.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1], text(std::string(999, 'x')));
  EXPECT_EQ(got[2], text(std::string(999, 'x')));
  EXPECT_EQ(got[3], text(std::string(502, 'x')));
}

TEST_F(RtfReadTest, OverlongWordsAndNumbersAreCutAndConsumed) {
  // A word of 1500 letters is read whole (as an unknown word) and the text
  // after it is text, not the rest of the word.
  EXPECT_EQ(tokens("{\\" + std::string(1500, 'b') + " x}"),
            (std::vector<Token>{kOpen, word(0), text("x"), kClose, kEnd}));
  // Parameters saturate at the 32-bit range, however many digits.
  const struct {
    // 2147483648 is one too many and is cut to INT_MAX, while -2147483648 fits exactly. Of the 120
    // zeros and the 7, only the first 99 digits count, all zeros, so the value is 0.
    std::string digits;
    int32_t value;
  } numbers[] = {
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},
      {std::string(150, '9'), INT_MAX},
      {std::string(120, '0') + "7", 0},  // the digits past 99 are consumed, not kept
  };
  // The text has to be x alone: a digit left unread would turn up in front of it. The flag stays 1
  // even when the value was cut.
  for (const auto& n : numbers)
    EXPECT_EQ(tokens("{\\fs" + n.digits + " x}"),
              (std::vector<Token>{kOpen, word(41, n.value, 1), text("x"), kClose, kEnd}))
        << n.digits;
}

TEST_F(RtfReadTest, UnicodeCharactersTakeTheirCodePageFormAndSkipTheFallback) {
  const struct {
    const char* name;
    std::string data;
    std::string text;
  } cases[] = {
      {"e acute", "{caf\\u233?}", "caf\xe9"},
      {"euro sign, above Latin-1", "{\\u8364?5}",
       "\x80"
       "5"},
      {"negative values count from 65536", "{\\u-8172?}", "?"},  // 57364: no code page form
      {"no code page form keeps the fallback", "{\\u1046?x}", "?x"},
      {"a hex fallback counts as one character", "{\\u233\\'e9x}", "\xe9x"},
      {"uc2 skips two", "{\\uc2\\u233ab!}", "\xe9!"},
      {"uc0 skips none", "{\\uc0\\u233x}", "\xe9x"},
      {"words beginning with u are still words", "{\\ul\\up x}", "x"},
  };
  for (const auto& c : cases) {
    // All text tokens are joined, because only the characters matter here and not where the reader
    // divides them.
    std::string got;
    for (const Token& t : tokens(c.data))
      if (t.kind == RTF_TEXT) got += t.text;
    EXPECT_EQ(got, c.text) << c.name;
  }
  // \u continues the text token it is in.
  EXPECT_EQ(tokens("{na\\u239?ve}"), (std::vector<Token>{kOpen, text("na\xefve"), kClose, kEnd}));
  // The em dash has the byte 0x97 in the code page. The result -1 means that a character has no
  // form there, as for 0x81, and 0 could not say this as clearly since it is a byte value itself.
  EXPECT_EQ(rtf_cp1252_of(0x2014), 0x97);
  EXPECT_EQ(rtf_cp1252_of(0x81), -1);
}

}  // namespace
