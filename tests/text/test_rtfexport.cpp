// The rich text writer: the header, tables and page format, the format
// changes between runs, escapes and line breaks, and export then import
// giving back the characters and the attributes of every position.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "rtf_test_util.h"
#include "text/edcaret.h"
#include "text/rtfexport.h"

namespace {

using rtf_test::Attrs;

// Every test builds text in ed_, sets attributes through the selection and exports from there.
// Checks of exact words run on the output without line breaks, while the round trip tests read it
// into a second text object and compare.
class RtfExportTest : public rtf_test::RtfTest {
 protected:
  // Moves the selection of ed_ to a..b and leaves it there. The block belongs to the caller, so
  // the bytes are copied before it is unlocked and freed. The length comes from size, not from a
  // terminating NUL, and a null handle becomes the empty string.
  std::string exported(int a, int b) {
    select(a, b);
    uint32_t size = 0;
    win::HGLOBAL h = rtf_export_selection(ed_, &size);
    if (!h) return "";
    std::string out(static_cast<const char*>(win::GlobalLock(h)), size);
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return out;
  }
  std::string all() { return exported(0, ed_text_length(ed_)); }
  // The output without its line breaks.
  static std::string flat(std::string s) {
    // Each search starts again at the front, so a pair that forms when an erase joins its
    // neighbours is removed too.
    for (size_t p; (p = s.find("\r\n")) != std::string::npos;) s.erase(p, 2);
    return s;
  }
  static size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  }
  // Imports the data into a second text object of the same layout.
  TextHandle reimport(const std::string& data) {
    // The same left edge and width of 300 keep the paragraph measures comparable with those of
    // ed_. The caller owns the result and must pass it to ed_destroy.
    win::RECT display{kLeft, 20, kLeft + 300, ED_OPEN_HEIGHT}, layout{kLeft, 20, kLeft + 300, 400};
    TextHandle other = ed_create(&display, &layout, 1, win::HWND());
    win::HGLOBAL b = rtf_test::block_of(data);
    EXPECT_EQ(rtf_import_block(other, b, 0, 0), 0);
    win::GlobalFree(b);
    return other;
  }
  // The mask covers all style bits, so bits has to name the full set wanted for the range: bold
  // with italic goes in as one value, not as two calls.
  void style(int a, int b, uint32_t bits) {
    select(a, b);
    ed_set_selection_style_bits(ed_, TS_STYLE_BITS, bits);
  }
};

TEST_F(RtfExportTest, ThreePlainLettersGiveTheHeaderTablesPageFormatAndText) {
  text("abc");
  const std::string out = flat(all());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(out.rfind("{\\rtf1\\ansi {\\fonttbl{\\f0 ", 0), 0u) << out;
  EXPECT_NE(out.find(";}}{\\colortbl\\red0\\green0\\blue0;}{\\stylesheet}"), std::string::npos) << out;
  // 300 + 80 by 380 + 80 pixels, margins of 40, at 96 pixels per inch.
  EXPECT_NE(out.find("\\paperw5700\\paperh6900\\margl600\\margr600\\margt600\\margb600"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\\pard\\plain"), std::string::npos);
  // The blank before abc ends the last control word and is no part of the text.
  EXPECT_EQ(out.substr(out.size() - 5), " abc}") << out;
  EXPECT_TRUE(exported(1, 1).empty()) << "an empty selection exports nothing";
}

TEST_F(RtfExportTest, FormatChangesBetweenRunsAndEscapes) {
  text("redblue\\{}\xe9");
  select(0, 3);
  // Red is the low byte of a colour: 255 is pure red and 0xFF0000 pure blue.
  ed_set_selection_color(ed_, 255);
  select(3, 7);
  ed_set_selection_color(ed_, 0xFF0000);
  const std::string out = flat(all());
  EXPECT_NE(out.find("\\red255\\green0\\blue0;\\red0\\green0\\blue255;"), std::string::npos) << out;
  // The three runs are red at 0 to 3, blue at 3 to 7 and the default colour from 7 on.
  EXPECT_EQ(count(out, "\\cf"), 3u) << "the full first format, then one change a run: " << out;
  EXPECT_NE(out.find("\\\\\\{\\}\\'E9}"), std::string::npos) << out;
  // A selection starting inside the blue run establishes blue first.
  const std::string part = flat(exported(4, 6));
  EXPECT_NE(part.find("\\colortbl\\red255\\green0\\blue0;\\red0\\green0\\blue255;"), std::string::npos)
      << part;
  // Entries count from 0 and red stays in the table although only blue is selected, so blue is
  // \cf1.
  EXPECT_NE(part.find("\\plain\\f0\\fs20\\cf1"), std::string::npos) << part;
  EXPECT_EQ(part.substr(part.size() - 4), " lu}") << part;
}

TEST_F(RtfExportTest, ATabStopChangeForcesAResetAndEveryWordAgain) {
  text("one\rtwo");
  style(0, 7, TS_BOLD);
  select(4, 4);
  // A negative stop is a decimal tab. At 15 twips a pixel, 48 gives \tx720 and -96 gives
  // \tqdec\tx1440.
  const int32_t stops[] = {48, -96};
  ed_set_paragraph_tabs(ed_, 2, stops);
  const std::string out = flat(all());
  EXPECT_EQ(count(out, "\\pard\\plain"), 2u) << out;
  EXPECT_NE(out.find("\\pard\\plain\\tx720\\tqdec\\tx1440"), std::string::npos) << out;
  // The lookahead keeps \blue0 in the colour table, and \b0, from counting as bold.
  const std::regex bold(R"(\\b(?![a-z0-9]))");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), bold), std::sregex_iterator()), 2)
      << "bold is written again after the reset: " << out;
}

TEST_F(RtfExportTest, LinesAreBrokenAfter80CharactersNeverInsideAWord) {
  std::string t;
  for (int i = 0; i < 60; ++i) t += "word" + std::to_string(i) + " ";
  text(t);
  // Steps of 7 alternate italic and bold and cut through the words, so format changes also fall
  // inside them.
  for (int i = 0; i < 300; i += 7) style(i, i + 3, i % 2 ? TS_BOLD : TS_ITALIC);
  const std::string out = all();
  size_t start = 0;
  int lines = 0;
  while (start < out.size()) {
    size_t end = out.find("\r\n", start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    // A line may pass 80 by the word under way when the limit is reached; 20 more characters leave
    // room for it.
    EXPECT_LE(line.size(), 80u + 20u) << line;
    start = end + 2;
    ++lines;
  }
  EXPECT_GT(lines, 5);
  TextHandle back = reimport(out);
  EXPECT_EQ(rtf_test::text_of(back), t);
  ed_destroy(back);
}

TEST_F(RtfExportTest, ExportThenImportGivesBackCharactersAndAttributes) {
  text(
      "Bold italic under out shad up dn\tplain\rCentred para\rRight with tabs\tx\rJust indented\r"
      "caf\xe9 {braces} back\\slash");
  const uint32_t all_bits[] = {TS_BOLD,   TS_ITALIC,      TS_UNDERLINE, TS_OUTLINE,
                               TS_SHADOW, TS_SUPERSCRIPT, TS_SUBSCRIPT};
  int p = 0;
  // The ranges start at 0, 5, 10 and so on up to 30, three characters each, and do not follow the
  // words that name the styles.
  for (uint32_t bit : all_bits) {
    style(p, p + 3, bit | (bit == TS_BOLD ? TS_ITALIC : 0));
    p += 5;
  }
  select(0, 10);
  ed_set_selection_font_size(ed_, "Courier New", 18);
  select(12, 20);
  // The three bytes differ, so swapped red and blue would show. The range 12 to 20 also overlaps
  // the underlined and outlined ones, giving runs with several attributes.
  ed_set_selection_color(ed_, 0x336699);
  // An empty selection picks the paragraph around it. The paragraphs start at 0, 39, 52, 70 and
  // 84, so 40, 55 and 72 lie in the second, third and fourth.
  select(40, 40);
  ed_set_paragraph_alignment(ed_, 1);
  select(55, 55);
  ed_set_paragraph_alignment(ed_, 2);
  const int32_t stops[] = {48, -120};
  ed_set_paragraph_tabs(ed_, 2, stops);
  select(72, 72);
  ed_set_paragraph_alignment(ed_, 3);
  // Left and right are positions in the layout, here margins of 30 and 24 pixels, while the indent
  // is a distance.
  ed_set_paragraph_left(ed_, kLeft + 30);
  ed_set_paragraph_right(ed_, kLeft + 300 - 24);
  ed_set_paragraph_indent(ed_, 12);
  const std::string out = all();
  TextHandle back = reimport(out);
  // The loop below uses the same index in both objects, so differing texts must end the test here.
  ASSERT_EQ(rtf_test::text_of(back), rtf_test::text_of(ed_)) << out;
  for (int i = 0; i < ed_text_length(ed_); ++i) {
    Attrs want = at(i), got = rtf_test::attrs_at(back, i);
    EXPECT_EQ(got, want) << "at " << i << "\n" << out;
    if (got != want) break;
  }
  ed_destroy(back);
}

}  // namespace
