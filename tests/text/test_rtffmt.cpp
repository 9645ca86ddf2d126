// Rich text formatting onto styles: every dispatch code's effect on the
// imported text, the tables of the document, the width bound, the style
// sheet with its next styles, and groups that are skipped.
#include <gtest/gtest.h>

#include <string>

#include "rtf_test_util.h"
#include "text/rtffmt.h"

namespace {

using rtf_test::Attrs;

// Imports short documents into ed_ and looks attributes up by marker letters, so a test need not
// count positions. It can also run the token loop itself to see how many groups are left open.
class RtfFormatTest : public rtf_test::RtfTest {
 protected:
  // The attributes of the first occurrence of a marker character.
  // The page loop over the data; the stack's top where the data ends.
  int top_after(const std::string& data) {
    // One state object serves all calls, so each result relies on rtf_format_begin starting it
    // afresh.
    static RtfImportState st;
    text("");
    EXPECT_TRUE(rtf_format_begin(&st, ed_, data.data(), static_cast<int32_t>(data.size()), -1));
    for (;;) {
      const uint32_t k = rtf_next_token(&st.reader);
      if (k == RTF_END) break;
      if (k == RTF_GROUP_OPEN) rtf_push_group(&st);
      if (k == RTF_GROUP_CLOSE) rtf_pop_group(&st);
      if (k == RTF_TEXT) rtf_flush_text(&st);
      // A control word may read further tokens itself, for instance to skip a group, and can meet
      // the end of the data there; the loop must then stop as well.
      if (k == RTF_CONTROL && rtf_control_word(&st, 1) == RTF_END) break;
      st.reader.parameter = 0;
    }
    // Taken before rtf_format_end closes the state. The base counts as 0 and every open group adds
    // one, so "{\rtf1 a" gives 1.
    const int top = st.top;
    rtf_format_end(&st);
    return top;
  }
  // Walks the style list from 0 until 0 comes back and adds one for each style of kind
  // TS_KIND_DEFINED. Tests compare the count before and after an import, since the list may
  // already hold styles.
  static int named_styles() {
    int n = 0;
    for (int s = ts_next_style(0, 1); s; s = ts_next_style(s, 1)) n += ts_style_kind(s, 1) == TS_KIND_DEFINED;
    return n;
  }
  // Finds the first occurrence, so a marker must not appear earlier in the text. A missing marker
  // fails the test but still looks at position 0, as the function has to return a value and cannot
  // use a fatal assertion.
  Attrs of(char marker) {
    const std::string t = rtf_test::text_of(ed_);
    const size_t p = t.find(marker);
    EXPECT_NE(p, std::string::npos) << marker;
    return at(static_cast<int>(p == std::string::npos ? 0 : p));
  }
};

TEST_F(RtfFormatTest, StyleBitsOnAndOff) {
  ASSERT_EQ(
      import("{\\rtf1 {\\b a}{\\b\\b0 b}{\\i c}{\\ul\\ul0 d}{\\ul e\\ulnone f}{\\uldb g}{\\outl h}{\\shad i}"
             "{\\super j}{\\sub k}{\\up l}{\\dn m}{\\b\\i\\ul\\plain n}o}"),
      0);
  EXPECT_EQ(rtf_test::text_of(ed_), "abcdefghijklmno");
  const std::pair<char, uint32_t> cases[] = {
      {'a', TS_BOLD},
      {'b', 0},
      {'c', TS_ITALIC},
      {'d', 0},
      {'e', TS_UNDERLINE},
      {'f', 0},
      {'g', TS_UNDERLINE},
      {'h', TS_OUTLINE},
      {'i', TS_SHADOW},
      {'j', TS_SUPERSCRIPT},
      {'k', TS_SUBSCRIPT},
      {'l', TS_SUPERSCRIPT},
      {'m', TS_SUBSCRIPT},
      {'n', 0},
      {'o', 0},
  };
  // The whole set of bits is compared, so a style leaking out of a neighbouring group fails too.
  // The letter o stands outside the groups and must be plain.
  for (const auto& [c, bits] : cases) EXPECT_EQ(of(c).bits, bits) << c;
}

TEST_F(RtfFormatTest, SizesAndColours) {
  ASSERT_EQ(import("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                   "{\\fs25 a}{\\fs24 b}{\\fs48 c}{\\fs0 d}{\\fs99999999 e}"
                   "{\\cf1 f}{\\cf2 g}{\\cf7 h}{\\cf-1 i}{\\cf0 j}}"),
            0);
  // \fs counts half points and the half is dropped: 25 gives 12, as 24 does.
  EXPECT_EQ(of('a').size, 12);
  EXPECT_EQ(of('b').size, 12);
  EXPECT_EQ(of('c').size, 24);
  EXPECT_GE(of('d').size, 1) << "a size of 0 points is no size";
  EXPECT_LE(of('e').size, 999);
  // The lone semicolon at the start of the table is entry 0, so \cf1 is red and \cf2 is blue,
  // which is 16711680 or 0xFF0000.
  EXPECT_EQ(of('f').color, 255u);
  EXPECT_EQ(of('g').color, 16711680u);
  EXPECT_EQ(of('h').color, 16711680u) << "past the last entry the last";
  EXPECT_EQ(of('i').color, 0u) << "a negative index is black";
  EXPECT_EQ(of('j').color, 0u);
  // Without a colour table any index is black.
  ASSERT_EQ(import("{\\rtf1{\\cf3 x}}"), 0);
  EXPECT_EQ(at(0).color, 0u);
}

TEST_F(RtfFormatTest, ParagraphMeasuresInPixelsWithinTheWidthBound) {
  // The text object is 300 pixels wide; 96 pixels to the inch.
  ASSERT_EQ(import("{\\rtf1 {\\li1440 a\\par}{\\li-360 b\\par}{\\li5000 c\\par}{\\ri1440 d\\par}"
                   "{\\fi720 e\\par}{\\li99999999 f\\par}{\\qc g\\par}{\\qr h\\par}{\\qj i\\par}"
                   "{\\qc\\li1440\\pard j\\par}{\\tqdec\\tx720\\tx1440\\tx0 k\\par}}"),
            0);
  // One pixel is 15 twips, so 1440 gives 96 and -360 gives -24.
  EXPECT_EQ(of('a').left, 96);
  EXPECT_EQ(of('b').left, -24) << "negative margins are kept";
  // 5000 twips would be 333 pixels; the bound leaves at least 20 pixels for the text.
  EXPECT_EQ(of('c').left, 280) << "300 - 20";
  EXPECT_EQ(of('d').right, 96);
  EXPECT_EQ(of('e').indent, 48);
  // 99999999 times 96 does not fit in 32 bits, so multiplying before dividing needs a wider type.
  // The result is then cut to 280 like any other.
  EXPECT_EQ(of('f').left, 280) << "twips convert without overflow";
  EXPECT_EQ(of('g').alignment, 1);
  EXPECT_EQ(of('h').alignment, 2);
  EXPECT_EQ(of('i').alignment, 3);
  // \pard takes back both the centring and the margin set just before it in the same group.
  EXPECT_EQ(of('j').alignment, 0);
  EXPECT_EQ(of('j').left, 0);
  // \tqdec applies to the next \tx only: 720 becomes -48, 1440 a plain 96, and a stop at 0 is not
  // kept.
  EXPECT_EQ(of('k').tabs, (std::vector<int32_t>{-48, 96}));
}

TEST_F(RtfFormatTest, TheWidthBoundCountsTheOtherMeasures) {
  // The measure set later gives way to the one already there. In the third case \li2880 takes 192
  // pixels, so \ri5000, which would be 333, is cut to 88.
  struct Case {
    const char* words;
    int left, right, indent;
  } cases[] = {
      {"\\fi1440\\li5000", 184, 0, 96},   // 300 - 96 - 20
      {"\\ri1440\\li5000", 184, 96, 0},   // 300 - 96 - 20
      {"\\li2880\\ri5000", 192, 88, 0},   // 300 - 192 - 20
      {"\\fi-720\\li5000", 280, 0, -48},  // a hanging indent does not narrow
  };
  for (const Case& c : cases) {
    ASSERT_EQ(import(std::string("{\\rtf1 ") + c.words + " x}"), 0);
    EXPECT_EQ(at(0).left, c.left) << c.words;
    EXPECT_EQ(at(0).right, c.right) << c.words;
    EXPECT_EQ(at(0).indent, c.indent) << c.words;
  }
}

TEST_F(RtfFormatTest, CharactersOfWords) {
  ASSERT_EQ(
      import("{\\rtf1 a\\tab b\\cell c\\row d\\line e\\bullet\\emdash\\endash\\ldblquote\\rquote\\lquote"
             "\\rdblquote\\~f}"),
      0);
  // \cell gives a tab and \row a paragraph end, while \line and \~ add no character, so d and e
  // meet. The literal is split before f, which would otherwise be read as a further hex digit of
  // \x94.
  EXPECT_EQ(rtf_test::text_of(ed_),
            "a\tb\tc\rde\x95\x97\x96\x93\x92\x91\x94"
            "f");
}

TEST_F(RtfFormatTest, FontTableDefaultFontAndFaces) {
  std::string many =
      "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fmodern{\\*\\panose 0}Courier New;}";
  // Together with \f0 and \f1 this makes 60 entries, of which \f0 to \f49 are kept. \f48 therefore
  // finds its face, and \f55 leaves the base face.
  for (int i = 2; i < 60; ++i) many += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
  many += "}x{\\f1 y}{\\f48 z}{\\f55 w}{\\f1\\plain v}}";
  ASSERT_EQ(import(many), 0);
  EXPECT_EQ(of('x').face, "Times New Roman") << "deff before the table sets the base face";
  EXPECT_EQ(of('y').face, "Courier New") << "a nested group in an entry is passed over";
  EXPECT_EQ(of('z').face, "F48");
  EXPECT_EQ(of('w').face, "Times New Roman") << "the 50th and later fonts are not kept";
  EXPECT_EQ(of('v').face, "Times New Roman") << "plain takes the default font";
}

TEST_F(RtfFormatTest, StyleSheetEntriesBecomeNamedStylesAppliedWithTheirNextStyles) {
  // Made before the count, so that the sheet's Heading is matched by name and adds no style.
  const int heading = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_name(heading, 1, "Heading");
  ts_set_style_bits(heading, 1, TS_BOLD, TS_BOLD);
  const int before = named_styles();
  ASSERT_EQ(
      import("{\\rtf1{\\stylesheet{\\s1\\snext2 Heading;}{\\s2\\i\\sbasedon0 Body;}{\\*\\cs3\\ul Mark;}}"
             "\\s1 one\\par two\\par {\\s3 three}}"),
      0);
  EXPECT_EQ(named_styles(), before + 2) << "Body and Mark are new; Heading is the file's own";
  const int body = ts_find_by_name(1, "Body", 0);
  ASSERT_GT(body, 0);
  EXPECT_EQ(ts_style_kind(body, 1), TS_KIND_DEFINED);
  EXPECT_EQ(ts_style_mask(body, 1) & TS_STYLE_BITS, static_cast<uint32_t>(TS_ITALIC))
      << "a new entry keeps only where it differs from the default style";
  // The range styles over each word.
  auto styles_over = [&](int p) {
    // Ranges are half open, so the position at end belongs to the next one. Style ranges of other
    // kinds over the same text are left out.
    std::vector<int> out;
    for (const RangeEntry& e : ranges())
      if (e.kind == ED_RANGE_STYLE && e.start <= p && p < e.end &&
          ts_style_kind(static_cast<int>(e.value), 1) == TS_KIND_DEFINED)
        out.push_back(static_cast<int>(e.value));
    return out;
  };
  // The text is "one\rtwo\rthree", so the words start at 0, 4 and 8.
  EXPECT_EQ(styles_over(0), std::vector<int>{heading});
  EXPECT_EQ(styles_over(4), std::vector<int>{body}) << "snext2 applies Body from the next paragraph";
  const int mark = ts_find_by_name(1, "Mark", 0);
  // \s3 picks the entry declared with \cs3: both words share one set of numbers.
  EXPECT_EQ(styles_over(8), std::vector<int>{mark}) << "s takes the active entry's style away first";
}

TEST_F(RtfFormatTest, AStyleSheetOf60EntriesKeepsTheFirst50) {
  std::string sheet = "{\\rtf1{\\stylesheet";
  for (int i = 0; i < 60; ++i) sheet += "{\\s" + std::to_string(i) + "\\b Style" + std::to_string(i) + ";}";
  const int before = named_styles();
  ASSERT_EQ(import(sheet + "}a}"), 0);
  // The numbers run from 0, so Style49 is the last one kept, and looking up Style50 gives 0 for
  // not found.
  EXPECT_EQ(named_styles(), before + 50);
  EXPECT_GT(ts_find_by_name(1, "Style49", 0), 0);
  EXPECT_EQ(ts_find_by_name(1, "Style50", 0), 0);
}

TEST_F(RtfFormatTest, SkippedGroupsInsertNothingAndKeepTheStack) {
  ASSERT_EQ(import("{\\rtf1{\\info{\\author Me}{\\title Annual report}}{\\b a{\\*\\unknown hidden{deep}}b}c"
                   "{\\*\\bkmkstart x}{\\pict 0102}{\\header head}d\\*e}"),
            0);
  // The letter e is missing because a lone \* skips the rest of the group it stands in, here the
  // document's own.
  EXPECT_EQ(rtf_test::text_of(ed_), "abcd");
  EXPECT_EQ(of('b').bits, static_cast<uint32_t>(TS_BOLD)) << "the bold group goes on after the skip";
  EXPECT_EQ(of('c').bits, 0u);
  EXPECT_EQ(top_after("{\\rtf1 {\\b a{\\*\\unknown hidden{deep}}b}c"), 1)
      << "only the document's group is open";
  // The braces inside \pict are consumed with it, and its own closing brace ends that group, which
  // leaves the document and the bold group open.
  EXPECT_EQ(top_after("{\\rtf1 {\\b a{\\pict{\\x y}00}"), 2);
}

TEST_F(RtfFormatTest, DeepGroupsFollowTheOuterGroupsAndNeverPopTheBase) {
  std::string deep = "{\\rtf1\\b ";
  for (int i = 0; i < 40; ++i) deep += "{";
  deep += "\\i x";
  for (int i = 0; i < 45; ++i) deep += "}";
  // 41 groups are opened and 45 closed. The 41st brace ends the document, so y is never read, and
  // x has bold from the outermost group and italic from the innermost.
  ASSERT_EQ(import(deep + "y}"), 0);
  EXPECT_EQ(rtf_test::text_of(ed_), "x");
  EXPECT_EQ(at(0).bits, static_cast<uint32_t>(TS_BOLD | TS_ITALIC));
  EXPECT_EQ(top_after(deep), 0);
}

TEST_F(RtfFormatTest, TheTitleIsRead) {
  RtfImportJob job{};
  job.target = ed_;
  const std::string data = "{\\rtf1{\\info{\\title Annual report}}x}";
  // The title reaches the job although \info adds nothing to the text.
  ASSERT_EQ(rtf_import(ed_, data.data(), static_cast<int32_t>(data.size()), {}, &job), 0);
  EXPECT_STREQ(job.title, "Annual report");
  // Data that ends right after the word ends the import as the data's end.
  const std::string cut = "{\\rtf1 a\\title";
  RtfImportJob job2{};
  job2.target = ed_;
  EXPECT_EQ(rtf_import(ed_, cut.data(), static_cast<int32_t>(cut.size()), {}, &job2), 0);
}

}  // namespace
