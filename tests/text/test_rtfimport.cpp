// Rich text and plain text import: plain text told from rich text, pages at
// the limit and at hard page breaks, Cancel in the progress dialog, results
// and their mapping, and copy and paste carrying the rich text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/clp.h"
#include "rtf_test_util.h"
#include "text/edcaret.h"
#include "text/edclip.h"
#include "text/rtffmt.h"
#include "text/scroll.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

namespace {

std::vector<std::string> g_pages;
int g_store_answer = 0;
int g_polls = 0, g_cancel_at = -1;

class RtfImportTest : public rtf_test::RtfTest {
 protected:
  void SetUp() override {
    RtfTest::SetUp();
    g_pages.clear();
    g_store_answer = 0;
    g_polls = 0;
    g_cancel_at = -1;
    rtf_import_hooks().store_page = [](RtfImportJob*, TextHandle page, int) {
      g_pages.push_back(rtf_test::text_of(page));
      return g_store_answer;
    };
    rtf_import_hooks().cancelled = [] { return g_cancel_at >= 0 && ++g_polls > g_cancel_at; };
  }
  // An import without a target text object: the pages go to the hook.
  int pages(const std::string& data, int16_t flags = 0) {
    RtfImportJob job{};
    job.file = 1;
    job.flags = flags;
    return rtf_import(TextHandle(), data.data(), static_cast<int32_t>(data.size()), {}, &job);
  }
};

TEST_F(RtfImportTest, HardPageBreaksEndPagesUnlessIgnored) {
  const std::string doc = "{\\rtf1 one\\page two\\page three}";
  EXPECT_EQ(pages(doc), 0);
  EXPECT_EQ(g_pages, (std::vector<std::string>{"one\r", "two\r", "three"}));
  g_pages.clear();
  EXPECT_EQ(pages(doc, RTF_IGNORE_PAGE_BREAKS), 0);
  EXPECT_EQ(g_pages, std::vector<std::string>{"one\rtwo\rthree"});
  // The page break before a paragraph is no hard page break.
  g_pages.clear();
  EXPECT_EQ(pages("{\\rtf1 one\\par\\pard\\pagebb two}"), 0);
  EXPECT_EQ(g_pages, std::vector<std::string>{"one\rtwo"});
  // A document ending in a page break leaves no failing empty page.
  g_pages.clear();
  EXPECT_EQ(pages("{\\rtf1 one\\page}"), 0);
  EXPECT_EQ(g_pages, std::vector<std::string>{"one\r"});
}

TEST_F(RtfImportTest, LongTextIsSplitIntoPagesAtTheLimit) {
  for (const bool rich : {true, false}) {
    g_pages.clear();
    const std::string body(70000, 'x');
    EXPECT_EQ(pages(rich ? "{\\rtf1 " + body + "}" : body), 0) << rich;
    ASSERT_EQ(g_pages.size(), 3u) << rich;
    size_t total = 0;
    for (const std::string& p : g_pages) {
      EXPECT_LE(p.size(), static_cast<size_t>(ED_MAX_TEXT)) << rich;
      total += p.size();
    }
    EXPECT_GT(g_pages[0].size(), static_cast<size_t>(RTF_PAGE_LIMIT)) << rich;
    EXPECT_EQ(total, body.size()) << rich;
  }
}

TEST_F(RtfImportTest, PlainTextKeepsCarriageReturnsAndDropsLineFeeds) {
  EXPECT_EQ(pages(std::string("one\r\ntwo\nthree\0four", 19)), 0);
  EXPECT_EQ(g_pages, std::vector<std::string>{"one\rtwothree"});
  // Braces alone or an unknown first word are plain text too.
  g_pages.clear();
  EXPECT_EQ(pages("{\\b x}"), 0);
  EXPECT_EQ(g_pages, std::vector<std::string>{"{\\b x}"});
}

TEST_F(RtfImportTest, CancelDropsThePageBeingReadAndKeepsThoseStored) {
  g_cancel_at = 5;  // during the second page
  EXPECT_EQ(pages("{\\rtf1 one\\page two\\page three}"), 0);
  EXPECT_EQ(g_pages, std::vector<std::string>{"one\r"});
  g_pages.clear();
  g_polls = 0;
  g_cancel_at = 0;
  EXPECT_EQ(pages("plain"), 0);
  EXPECT_TRUE(g_pages.empty());
}

TEST_F(RtfImportTest, ResultsAndTheirMapping) {
  const std::pair<int, int> map[] = {{0, 0}, {1, -2}, {2, 3}, {3, -1}, {4, 2}, {5, 17}, {6, -1}};
  for (const auto& [result, mapped] : map) EXPECT_EQ(rtf_map_result(result), mapped) << result;
  EXPECT_EQ(pages(""), RTF_IMPORT_EMPTY_PAGE);
  EXPECT_EQ(pages("{\\rtf1 {\\*\\x y}}"), RTF_IMPORT_EMPTY_PAGE);
  g_store_answer = RTF_IMPORT_MEMORY;
  EXPECT_EQ(pages("{\\rtf1 a\\page b}"), RTF_IMPORT_MEMORY);
  EXPECT_EQ(g_pages.size(), 1u) << "a memory failure ends the import";
  // Through the block entry point an interactive import says so.
  win::test::set_message_box_dialogs(false);
  win::test::clear_message_boxes();
  rtf_import_hooks().store_page = [](RtfImportJob*, TextHandle, int) { return int(RTF_IMPORT_MEMORY); };
  win::HGLOBAL b = rtf_test::block_of("{\\rtf1 x}");
  EXPECT_EQ(rtf_import_block(TextHandle(), b, 0, RTF_INTERACTIVE), 3);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(rtf_import_block(TextHandle(), b, 0, 0), 3);
  EXPECT_EQ(win::test::message_boxes().size(), 1u) << "only an interactive import reports";
  win::GlobalFree(b);
}

TEST_F(RtfImportTest, ImportIntoTheTargetInsertsAtItsSelection) {
  text("<>");
  select(1, 1);
  win::HGLOBAL b = rtf_test::block_of("{\\rtf1 {\\b bold} plain}");
  EXPECT_EQ(rtf_import_block(ed_, b, 0, 0), 0);
  win::GlobalFree(b);
  EXPECT_EQ(rtf_test::text_of(ed_), "<bold plain>");
  EXPECT_EQ(at(1).bits, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(at(6).bits, 0u);
  // With the scrolling option the target's layout ends where its text does.
  win::RECT before{};
  ed_get_layout_rect(ed_, &before);
  ASSERT_EQ(before.bottom, 400);
  b = rtf_test::block_of("{\\rtf1 more}");
  EXPECT_EQ(rtf_import_block(ed_, b, 0, RTF_SCROLLING), 0);
  win::GlobalFree(b);
  win::RECT after{};
  ed_get_layout_rect(ed_, &after);
  EXPECT_GT(after.bottom, before.top);
  EXPECT_LT(after.bottom, 100) << "one line high";
}

}  // namespace
