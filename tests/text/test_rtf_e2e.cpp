// Rich text end to end: documents a document converter and a word processor
// wrote import with the expected characters, pages and style runs; and a
// selection we export reads back in those programs and a text-only
// converter with the same text (and in the word processor with the same
// runs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rtf_test_util.h"
#include "text/edcaret.h"
#include "text/rtfexport.h"

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// callers notice it only through their own checks.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string fixture(const char* name) {
  return read(std::string(Q5_TEXT_FIXTURES) + "/rtf/" + name);
}
// The shell's exit status is 0 only when it can find the tool.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}
// The standard output of a command, through a file beside the test's
// others.
std::string output_of(const std::string& command) {
  // One fixed file name serves every call, so the output is read back at once, before the next
  // command overwrites it. A failing command gives an empty string, and the searches on it then
  // fail.
  const std::string file = testing::TempDir() + "q5_rtf_e2e_output.txt";
  if (std::system((command + " > '" + file + "'").c_str()) != 0) return "";
  return read(file);
}

// These are globals because the page hook is a lambda without captures and has no other way to
// hand its pages to the test.
std::vector<std::string> g_pages;
// This runs parallel to g_pages: the first index is the page, the second the character within it.
std::vector<std::vector<rtf_test::Attrs>> g_page_attrs;

class RtfEndToEndTest : public rtf_test::RtfTest {
 protected:
  void SetUp() override {
    RtfTest::SetUp();
    g_pages.clear();
    g_page_attrs.clear();
    // The importer calls this for each page it finishes. Text and attributes are copied out here,
    // so the tests never need the page handle afterwards.
    rtf_import_hooks().store_page = [](RtfImportJob*, TextHandle page, int) {
      g_pages.push_back(rtf_test::text_of(page));
      std::vector<rtf_test::Attrs> attrs;
      // One entry is kept for every character, so an offset found in the page's text indexes the
      // attributes directly.
      for (int i = 0; i < ed_text_length(page); ++i) attrs.push_back(rtf_test::attrs_at(page, i));
      g_page_attrs.push_back(attrs);
      return 0;
    };
  }
  // Returns the importer's own result, 0 on success. The pages arrive through the hook and are
  // added to whatever the globals already hold.
  int import_pages(const std::string& data) {
    RtfImportJob job{};
    job.file = 1;
    return rtf_import(TextHandle(), data.data(), static_cast<int32_t>(data.size()), {}, &job);
  }
  // Gives the attributes of the first character of the first occurrence, so the words must be
  // distinctive on their page. If they are missing, the failure is recorded and index 0 is used,
  // since npos would make at() throw.
  static rtf_test::Attrs of(size_t page, const std::string& words) {
    const size_t p = g_pages.at(page).find(words);
    EXPECT_NE(p, std::string::npos) << words;
    return g_page_attrs.at(page).at(p == std::string::npos ? 0 : p);
  }
  std::string temp_dir() {
    const std::string dir = testing::TempDir() + "q5_rtf_e2e_" +
                            std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    // With -p an existing directory is no error, so a leftover from an earlier run does no harm.
    std::system(("mkdir -p '" + dir + "'").c_str());
    return dir;
  }
};

TEST_F(RtfEndToEndTest, ConverterDocumentImportsWithPagesAndRuns) {
  ASSERT_EQ(import_pages(fixture("pandoc_md.rtf")), 0);
  ASSERT_EQ(g_pages.size(), 2u);
  // Paragraphs end in a carriage return and the accented letter is a single byte. The comparison
  // is exact, so the empty paragraph at the end of the page counts too.
  EXPECT_EQ(g_pages[0],
            "Lesson one\rPlain words, then bold words, italic words and a caf\xe9.\r"
            "Second paragraph with code and both.\r\r");
  EXPECT_EQ(g_pages[1], "Page two begins here.\r");
  // The whole set of bits is compared here, so a stray italic or underline would fail as well.
  EXPECT_EQ(of(0, "Lesson").bits, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(of(0, "Lesson").size, 18);
  EXPECT_EQ(of(0, "Plain").bits, 0u);
  EXPECT_EQ(of(0, "Plain").size, 12);
  EXPECT_EQ(of(0, "Plain").face, "Helvetica");
  EXPECT_EQ(of(0, "bold words").bits, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(of(0, "italic words").bits, static_cast<uint32_t>(TS_ITALIC));
  EXPECT_EQ(of(0, "code").face, "Courier");
  EXPECT_EQ(of(0, "both").bits, static_cast<uint32_t>(TS_BOLD | TS_ITALIC));
  EXPECT_EQ(of(1, "Page two").bits, 0u);
}

TEST_F(RtfEndToEndTest, WordProcessorDocumentsImportWithTheirRuns) {
  ASSERT_EQ(import_pages(fixture("office_md_docx.rtf")), 0);
  ASSERT_EQ(g_pages.size(), 1u);
  const std::string& t = g_pages[0];
  EXPECT_NE(t.find("Lesson one\r"), std::string::npos) << t;
  EXPECT_NE(t.find("Plain words, then bold words, italic words and a caf\xe9."), std::string::npos) << t;
  // Only the bit under test is compared, which leaves other style bits free to differ in this
  // program's output.
  EXPECT_EQ(of(0, "bold words").bits & TS_BOLD, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(of(0, "italic words").bits & TS_ITALIC, static_cast<uint32_t>(TS_ITALIC));
  EXPECT_EQ(of(0, "Plain").bits & (TS_BOLD | TS_ITALIC), 0u);
  // The heading's size is compared with the body text and not with a fixed number.
  EXPECT_GT(of(0, "Lesson").size, of(0, "Plain").size) << "the heading is larger";

  // The hook appends, so without clearing, the pages of the first document would still be there
  // and the count below would be 2.
  g_pages.clear();
  g_page_attrs.clear();
  ASSERT_EQ(import_pages(fixture("office_html_odt.rtf")), 0);
  ASSERT_EQ(g_pages.size(), 1u);
  // The converter that made the .odt keeps the title, bold, italic and
  // underline of the HTML, not its inline colours, sizes and alignments.
  EXPECT_NE(g_pages[0].find("Styled sample\rNormal bold italic under red large\r"), std::string::npos)
      << g_pages[0];
  EXPECT_EQ(of(0, "Styled").alignment, 1);
  EXPECT_EQ(of(0, "Styled").size, 28);
  EXPECT_EQ(of(0, "Styled").bits & TS_BOLD, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(of(0, "bold").bits & TS_BOLD, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(of(0, "italic").bits & TS_ITALIC, static_cast<uint32_t>(TS_ITALIC));
  EXPECT_EQ(of(0, "under").bits & TS_UNDERLINE, static_cast<uint32_t>(TS_UNDERLINE));
  EXPECT_EQ(of(0, "Normal").bits & (TS_BOLD | TS_UNDERLINE), 0u);
  // This word was centred by inline markup only, which did not survive the conversion, while the
  // title above is still centred with alignment 1.
  EXPECT_EQ(of(0, "Centred").alignment, 0);
}

TEST_F(RtfEndToEndTest, OurExportReadsBackInOtherPrograms) {
  if (!have("soffice") || !have("pandoc") || !have("unrtf"))
    GTEST_SKIP() << "scripts/deps installs the readers";
  // The selections below count into this string: "bold" is 6 to 10, "italic" 11 to 17, "red" 18 to
  // 21. The carriage return is at 21, so the second paragraph starts at 22.
  text("Plain bold italic red\rcaf\xe9 centred");
  select(6, 10);
  ed_set_selection_style_bits(ed_, TS_STYLE_BITS, TS_BOLD);
  select(11, 17);
  ed_set_selection_style_bits(ed_, TS_STYLE_BITS, TS_ITALIC);
  select(18, 21);
  // Colours have red in the lowest byte, so this is pure red and comes out as #ff0000 in the HTML.
  ed_set_selection_color(ed_, 0x0000FF);
  ed_set_selection_font_size(ed_, "Courier New", 20);
  // An empty selection is enough here, because alignment belongs to the paragraph holding the
  // caret and not to characters.
  select(22, 22);
  ed_set_paragraph_alignment(ed_, 1);
  select(0, ed_text_length(ed_));
  uint32_t size = 0;
  win::HGLOBAL h = rtf_export_selection(ed_, &size);
  ASSERT_TRUE(h);
  const std::string dir = temp_dir();
  {
    // The inner block closes the file, and so flushes it, before any other program reads it.
    std::ofstream out(dir + "/ours.rtf", std::ios::binary);
    // The number of bytes written is the size the export reported, not the size of the memory
    // block, which may be larger.
    out.write(static_cast<const char*>(win::GlobalLock(h)), size);
    win::GlobalUnlock(h);
  }
  // The exported handle belongs to the caller, who frees it once the bytes are on disk.
  win::GlobalFree(h);

  const std::string text_only = output_of("unrtf --text '" + dir + "/ours.rtf' 2>/dev/null");
  EXPECT_NE(text_only.find("Plain bold italic red"), std::string::npos) << text_only;
  EXPECT_NE(text_only.find("centred"), std::string::npos) << text_only;

  // Despite the variable's name this is plain text. Pandoc writes UTF-8, so the single byte E9
  // comes back as the pair C3 A9.
  const std::string json = output_of("pandoc -f rtf -t plain '" + dir + "/ours.rtf' 2>/dev/null");
  EXPECT_NE(json.find("Plain bold italic red"), std::string::npos) << json;
  EXPECT_NE(json.find("caf\xc3\xa9 centred"), std::string::npos) << json;

  // A profile directory of its own keeps this run apart from the user's settings and from an
  // instance already open. The exit status is not looked at; the HTML file read next shows whether
  // the conversion worked.
  std::system(("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
               "/profile --headless --convert-to html --outdir '" + dir + "' ours.rtf >/dev/null 2>&1")
                  .c_str());
  const std::string html = read(dir + "/ours.html");
  ASSERT_FALSE(html.empty()) << "the word processor converted nothing";
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
  // The exact nesting matters: the spans around the italic word switch underline and bold off
  // explicitly, which shows that the bold run before it has ended.
  EXPECT_NE(html.find("<i><span style=\"text-decoration: none\"><span style=\"font-weight: normal\">italic"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("Courier New"), std::string::npos) << html;
  EXPECT_NE(html.find("#ff0000"), std::string::npos) << html;
  EXPECT_NE(html.find("center"), std::string::npos) << html;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
