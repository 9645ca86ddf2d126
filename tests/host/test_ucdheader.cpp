// Readers of the function descriptions a user-code library carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ucdheader.h"

namespace {

// Copies by the string's length, so embedded zero bytes are kept and no terminator is added.
std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(UcdHeader, AliasesSplitAtTheFirstEqualsAndCutTo40) {
  struct Case {
    const char* entry;
    std::string name, exported;
  };
  const std::string long_name(45, 'n');
  const std::string entry_long = "F= \t" + std::string(45, 'e');
  // Blanks after the equals sign are skipped before the cut, so entry_long still yields 40 letters
  // e. Later equals signs belong to the entry part, and an empty name before the sign is allowed.
  const Case cases[] = {
      {"Plain", "Plain", ""},
      {"Name=Entry", "Name", "Entry"},
      {"Name= \t Entry", "Name", "Entry"},
      {"A=B=C", "A", "B=C"},
      {long_name.c_str(), std::string(40, 'n'), ""},
      {entry_long.c_str(), "F", std::string(40, 'e')},
      {"=X", "", "X"},
  };
  for (const Case& c : cases) {
    std::string name, exported;
    ucd_split_alias(c.entry, &name, &exported);
    EXPECT_EQ(name, c.name) << c.entry;
    EXPECT_EQ(exported, c.exported) << c.entry;
  }
}

TEST(UcdHeader, AliasListIsSearchedWithoutCaseWithinItsSize) {
  // sizeof counts the literal's closing zero, so "Four=after_end" is properly terminated. It goes
  // unfound only because the empty entry before it ends the list.
  static const char raw[] = "One\0Two=two_impl\0Three= @12\0\0Four=after_end";
  const auto list = bytes(std::string(raw, sizeof raw));
  std::string e;
  EXPECT_TRUE(ucd_header_alias(list.data(), list.size(), "TWO", &e));
  EXPECT_EQ(e, "two_impl");
  EXPECT_TRUE(ucd_header_alias(list.data(), list.size(), "three", &e));
  EXPECT_EQ(e, "@12");
  EXPECT_FALSE(ucd_header_alias(list.data(), list.size(), "One", &e));   // no entry part
  EXPECT_FALSE(ucd_header_alias(list.data(), list.size(), "Four", &e));  // after the empty entry
  EXPECT_EQ(e, "");

  // An entry whose terminator lies past the resource is not read.
  const auto cut = bytes("Two=two_impl");
  // bytes() added no terminator, so these 12 bytes match the name but have no zero inside the
  // given size.
  EXPECT_FALSE(ucd_header_alias(cut.data(), cut.size(), "Two", &e));
  EXPECT_FALSE(ucd_header_alias(nullptr, 0, "Two", &e));
}

TEST(UcdHeader, FunctionResourceNeedsFourTerminatedStrings) {
  // The closing zero counted by sizeof ends the help text, the fourth string. Without it the whole
  // resource would be refused.
  static const char raw[] = "other.u32\0L\0LS\0Help\r\nline two";
  const std::string whole(raw, sizeof raw);
  UcdHeaderFunction f;
  ASSERT_TRUE(ucd_header_function(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), &f));
  EXPECT_EQ(f.library, "other.u32");
  EXPECT_EQ(f.result, 'L');
  EXPECT_EQ(f.arguments, "LS");
  EXPECT_EQ(f.help, "Help\r\nline two");
  EXPECT_EQ(ucd_header_signature(f), "LLS");

  // Every shorter cut leaves some string unterminated.
  for (size_t n = 0; n < whole.size(); ++n) {
    EXPECT_FALSE(ucd_header_function(reinterpret_cast<const uint8_t*>(whole.data()), n, &f)) << n;
    // f still held a good function when the loop began, so this shows that a failed read also
    // clears the old signature.
    EXPECT_EQ(ucd_header_signature(f), "");
  }
}

TEST(UcdHeader, SignaturesWithUnknownLettersOrTooManyArgumentsAreDropped) {
  struct Case {
    char result;
    std::string arguments, signature;
  };
  // The limit of 32 leaves out a leading A, so "A" plus 32 letters passes while 33 plain letters
  // don't. An empty argument list gives no signature here, though the piece's own records accept a
  // bare "L".
  const Case cases[] = {
      {'L', "LS", "LLS"},
      {'V', "V", "VV"},
      {'S', "ASSSSSS", "SASSSSSS"},
      {'L', "", ""},    // no argument letters: no signature
      {'A', "L", ""},   // A is no result
      {'L', "LZ", ""},  // unknown letter
      {'L', "LA", ""},  // host block not first
      {'L', "VL", ""},  // V not alone
      {'X', "whatever", ""},
      {'L', std::string(32, 'D'), "L" + std::string(32, 'D')},
      {'L', std::string(33, 'D'), ""},
      {'L', "A" + std::string(32, 'D'), "LA" + std::string(32, 'D')},
  };
  for (const Case& c : cases) {
    UcdHeaderFunction f;
    f.result = c.result;
    f.arguments = c.arguments;
    EXPECT_EQ(ucd_header_signature(f), c.signature) << c.result << c.arguments;
  }
}

}  // namespace
