// Imported pages stored into the piece: the first page into the icon's
// display record (its word index rebuilt), further pages into new display
// icons linked after it and titled after the document or the first icon,
// and the first page into the display open for editing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "display/screen_w.h"
#include "expr/embed.h"
#include "find_test_util.h"
#include "frame/waitcurs.h"
#include "frame/wnd_w.h"
#include "rtf_test_util.h"
#include "shell/pending.h"
#include "shell/therm_w.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "text/edpack.h"
#include "text/rtfdlg.h"
#include "text/rtffmt.h"
#include "text/rtfimport.h"
#include "text/rtfread.h"
#include "text/rtfstore.h"
#include "text/scroll.h"
#include "text/wordidx.h"
#include "toolbox/image.h"
#include "toolbox/tbedit.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

namespace {

// The first text item of an icon's stored picture, unpacked (or none).
struct FirstText {
  PigPlayContext play;  // first: the callback reaches the rest from its address
  TextHandle text;
  StoredTextFrame frame;
};
StoredTextFrame g_frame{};
int32_t take_text(PigContext* c) {
  auto* f = reinterpret_cast<FirstText*>(c);
  if (!f->text)
    ed_stored_frame(c->item + PIG_TEXT_HEAD, static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD),
                    &f->frame);
  if (!f->text)
    f->text = ed_unpack_ptr(c->item + PIG_TEXT_HEAD, static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD), 1,
                            win::HWND{});
  return 1;
}
TextHandle stored_text(IconId icon) {
  const RecordId id = nd_graphics_record(icon);
  win::HGLOBAL picture = id ? rm_get_record(id) : win::HGLOBAL{};
  if (!picture) return TextHandle();
  auto* f = new FirstText{};
  if (pig_draw_begin(&f->play, picture, 1) == PIG_OK) {
    pig_state_table(&f->play.table);
    f->play.table.entry[PIG_TEXT] = take_text;
    pig_draw_run(&f->play);
    pig_draw_end(&f->play);
  }
  rm_release_record(id, 0);
  g_frame = f->frame;
  const TextHandle t = f->text;
  delete f;
  return t;
}

std::string fixture(const char* name) {
  std::ifstream in(std::string(Q5_TEXT_FIXTURES) + "/rtf/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RtfStoreTest : find_test::FindPiece {
  void SetUp() override {
    FindPiece::SetUp();
    ASSERT_EQ(rtf_load_words(), 1);
    map = add(root, ND_MAP, "Lesson");
  }
  void TearDown() override {
    rtf_import_hooks() = {};
    rtf_free_words();
    FindPiece::TearDown();
  }
  int import(IconId icon, const std::string& data, int16_t flags) {
    job = RtfImportJob{};
    job.icon = icon;
    job.flags = flags;
    return rtf_import(TextHandle(), data.data(), static_cast<int32_t>(data.size()), win::POINT{320, 240},
                      &job);
  }
  // The titles of the map's icons in flowline order.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (IconId i = nd_first_child(map); i; i = nd_next_sibling(i)) out.push_back(title(i));
    return out;
  }
  static std::string shown(IconId icon) {
    std::string s;
    EXPECT_TRUE(fc_display_text(icon, 0, &s)) << title(icon);
    return s;
  }
  IconId map = 0;
  RtfImportJob job{};
};

const char kThreePages[] = "{\\rtf1 {\\b one}\\page two\\page three}";

TEST_F(RtfStoreTest, TwoPageBreaksMakeThreeIcons) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {"old text"});
  const IconId after = display(map, ND_DISPLAY, "After", {"x"});
  EXPECT_EQ(import(first, kThreePages, 0), RTF_IMPORT_DONE);
  // The new icons follow the first, before what came after it.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Intro", "Intro : 2", "Intro : 3", "After"}));
  const IconId second = nd_next_sibling(first), third = nd_next_sibling(second);
  EXPECT_EQ(nd_icon_type(second), ND_DISPLAY);
  EXPECT_EQ(shown(first), "one\r");
  EXPECT_EQ(shown(second), "two\r");
  EXPECT_EQ(shown(third), "three");
  EXPECT_EQ(job.stored_icon, third);
  EXPECT_EQ(job.page_number, 3);
  EXPECT_EQ(nd_next_sibling(third), after);
  // The replaced display's words are indexed afresh.
  WordIndex* index = wi_open(first);
  EXPECT_EQ(wi_query(index, first, "one", true), 1);
  // A word set answers absent or unknown, never present, for a word gone.
  EXPECT_LE(wi_query(index, first, "old", true), 0);
  wi_close(index, true);
}

// A converter's document with a hard page break makes two display icons
// whose stored texts keep their runs.
TEST_F(RtfStoreTest, AConvertersDocumentBecomesDisplayIcons) {
  const IconId first = display(map, ND_DISPLAY, "Lesson 1", {});
  ASSERT_EQ(import(first, fixture("pandoc_md.rtf"), 0), RTF_IMPORT_DONE);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Lesson 1", "Lesson  : 2"}));
  EXPECT_EQ(shown(nd_next_sibling(first)), "Page two begins here.\r");
  TextHandle t = stored_text(first);
  ASSERT_TRUE(t);
  const std::string chars = rtf_test::text_of(t);
  ASSERT_EQ(chars.rfind("Lesson one\r", 0), 0u) << chars;
  EXPECT_EQ(rtf_test::attrs_at(t, 0).bits, static_cast<uint32_t>(TS_BOLD));
  EXPECT_EQ(rtf_test::attrs_at(t, 0).size, 18);
  const size_t italic = chars.find("italic words");
  ASSERT_NE(italic, std::string::npos);
  EXPECT_EQ(rtf_test::attrs_at(t, static_cast<int>(italic)).bits, static_cast<uint32_t>(TS_ITALIC));
  EXPECT_EQ(rtf_test::attrs_at(t, static_cast<int>(chars.find("code"))).face, "Courier");
  ed_destroy(t);
}

// Pages of a library's display go first in the library's list.
TEST_F(RtfStoreTest, FurtherPagesOfALibraryDisplayLeadItsList) {
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  ASSERT_EQ(ts_open_table(2), 0);
  ASSERT_TRUE(nd_file_is_library(2));
  const IconId library = nd_make_id(2, 2);
  ASSERT_TRUE(nd_is_valid_icon(library));
  const IconId kept = nd_create_icon(2, ND_DISPLAY, "Kept", 0);
  nd_link_at(kept, library, ND_LIST_MAIN, 1);
  const IconId first = nd_create_icon(2, ND_DISPLAY, "Shared", 0);
  nd_link_at(first, library, ND_LIST_MAIN, 2);
  EXPECT_EQ(import(first, kThreePages, 0), RTF_IMPORT_DONE);
  std::vector<std::string> order;
  for (IconId i = nd_first_child(library); i; i = nd_next_sibling(i)) order.push_back(title(i));
  EXPECT_EQ(order, (std::vector<std::string>{"Shared : 3", "Shared : 2", "Kept", "Shared"}));
  ts_close_table(2);
}

TEST_F(RtfStoreTest, IgnoringPageBreaksGivesOneTextWithCarriageReturns) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {});
  EXPECT_EQ(import(first, kThreePages, RTF_IGNORE_PAGE_BREAKS), RTF_IMPORT_DONE);
  EXPECT_EQ(titles(), std::vector<std::string>{"Intro"});
  EXPECT_EQ(shown(first), "one\rtwo\rthree");
}

TEST_F(RtfStoreTest, TitlesOfFurtherPages) {
  struct Case {
    const char* icon;
    std::string document;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Trailing digits of the first icon's title are dropped.
      {"Chapter 12", "{\\rtf1 a\\page b}", {"Chapter 12", "Chapter  : 2"}},
      // The document's own title wins, with its digits dropped too.
      {"Intro",
       "{\\rtf1{\\info{\\title Report 7}}a\\page b\\page c}",
       {"Intro", "Report  : 2", "Report  : 3"}},
      // A title longer than 49 characters is cut first.
      {"Intro",
       "{\\rtf1{\\info{\\title " + std::string(60, 'T') + "}}a\\page b}",
       {"Intro", std::string(49, 'T') + " : 2"}},
  };
  for (const Case& c : cases) {
    for (IconId i = nd_first_child(map); i; i = nd_first_child(map)) {
      nd_unlink_icon(i);
      nd_free_icon(i);
    }
    const IconId first = display(map, ND_DISPLAY, c.icon, {});
    EXPECT_EQ(import(first, c.document, 0), RTF_IMPORT_DONE) << c.document;
    EXPECT_EQ(titles(), c.expected) << c.document;
  }
}

TEST_F(RtfStoreTest, BaseTitle) {
  char out[50] = {};
  rtf_base_title("Unit 2000", out, sizeof out);
  EXPECT_STREQ(out, "Unit ");
  rtf_base_title("2000", out, sizeof out);
  EXPECT_STREQ(out, "");
  rtf_base_title(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST_F(RtfStoreTest, PlainTextAndLongTextPagesBecomeIcons) {
  const IconId first = display(map, ND_DISPLAY, "Notes", {});
  EXPECT_EQ(import(first, "line one\r\nline two", 0), RTF_IMPORT_DONE);
  EXPECT_EQ(shown(first), "line one\rline two");
  // Text longer than a page runs on into further icons.
  EXPECT_EQ(import(first, std::string(70000, 'x'), 0), RTF_IMPORT_DONE);
  ASSERT_EQ(titles().size(), 3u);
  size_t total = 0;
  for (IconId i = nd_first_child(map); i; i = nd_next_sibling(i)) total += shown(i).size();
  EXPECT_EQ(total, 70000u);
}

TEST_F(RtfStoreTest, FailuresAreReported) {
  // No icon: nothing can take the page.
  job = RtfImportJob{};
  job.file = 1;
  EXPECT_EQ(rtf_import(TextHandle(), kThreePages, sizeof kThreePages - 1, {}, &job), RTF_IMPORT_STORE_FAILED);
  // Nor is there a working text object without a file.
  EXPECT_EQ(import(0, kThreePages, 0), RTF_IMPORT_MEMORY);
  // An empty document stores nothing.
  const IconId first = display(map, ND_DISPLAY, "Intro", {"kept"});
  EXPECT_EQ(import(first, "{\\rtf1 }", 0), RTF_IMPORT_EMPTY_PAGE);
  EXPECT_EQ(shown(first), "kept");
  EXPECT_EQ(rtf_map_result(RTF_IMPORT_EMPTY_PAGE), 2);
}

TEST_F(RtfStoreTest, EmbeddedExpressionsAreCompiledIntoTheIcon) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {"kept"});
  EXPECT_EQ(import(first, "Score {x + 1} points", 0), RTF_IMPORT_DONE);
  // The compiled code is the icon's, under the first expression tag.
  EXPECT_GT(nd_get_len(first, 2000), 0);
  EXPECT_EQ(nd_get_len(first, 2001), 0);
  EXPECT_EQ(shown(first), "Score 1 points") << "shown with its value";
  // One that does not compile stores nothing.
  const IconId second = display(map, ND_DISPLAY, "Other", {"kept"});
  EXPECT_EQ(import(second, "{\\rtf1 Bad \\{1 +\\}}", 0), RTF_IMPORT_EXPRESSION);
  EXPECT_EQ(rtf_map_result(RTF_IMPORT_EXPRESSION), 17);
  EXPECT_EQ(shown(second), "kept");
  // Nor does the code of the page's good expressions stay in the icon.
  EXPECT_EQ(import(second, "{\\rtf1 Good \\{x\\} bad \\{1 +\\}}", 0), RTF_IMPORT_EXPRESSION);
  EXPECT_EQ(nd_get_len(second, 2000), 0);
  EXPECT_EQ(shown(second), "kept");
}

// A page's hot text names its link block in the pending store, a store of
// its own beside the expressions' code in memory: stored, the icon gets the
// link's block (not the code that happens to share its number) and that
// code stays in memory.
TEST_F(RtfStoreTest, AHotTextLinkBlockIsStoredFromThePendingStore) {
  const IconId icon = display(map, ND_DISPLAY, "Intro", {"kept"});
  win::HGLOBAL words = win::GlobalAlloc(win::GMEM_MOVEABLE, 8);
  std::memcpy(win::GlobalLock(words), "capital", 8);
  win::GlobalUnlock(words);
  const int16_t pending = embed_add_pending_block(words);
  win::HGLOBAL code = win::GlobalAlloc(win::GMEM_MOVEABLE, 4);
  ASSERT_EQ(embed_code_add(code), pending) << "both stores hand out the same first number";
  const win::RECT frame{10, 10, 300, ED_OPEN_HEIGHT};
  const TextHandle page = ed_create(&frame, &frame, 1, win::HWND{});
  ed_insert_text(page, "Find the capital", 16);
  RangeEntry link{9, 16, pending, ED_RANGE_LINK2, 0};
  ASSERT_TRUE(ed_add_range(page, &link));
  RtfImportJob j{};
  j.icon = icon;
  EXPECT_EQ(rtf_store_display_page(&j, page, 0), RTF_IMPORT_DONE);
  ed_destroy(page);
  EXPECT_EQ(embed_code_get(pending), code) << "the code sharing the number was freed";

  const TextHandle stored = stored_text(icon);
  ASSERT_TRUE(stored);
  int16_t tag = 0;
  for (int i = 1; i <= ed_range_count(stored); ++i) {
    RangeEntry e{};
    if (ed_get_range(stored, i, &e) && e.kind == ED_RANGE_LINK2) tag = static_cast<int16_t>(e.value);
  }
  ed_destroy(stored);
  ASSERT_GT(tag, 0) << "the range names a block of the icon";
  char kept[16] = {};
  nd_get_str(icon, tag, kept, sizeof kept);
  EXPECT_STREQ(kept, "capital");
  embed_codes_free_all();
  embed_free_pending_blocks();
}

TEST_F(RtfStoreTest, ThePageIsLaidOutAtThePaperLessItsMargins) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {});
  // 4 inches of paper less half an inch either side: 3 inches wide.
  EXPECT_EQ(import(first, "{\\rtf1\\paperw5760\\margl720\\margr720 text}", 0), RTF_IMPORT_DONE);
  const int dpi = rtf_read_resolution();
  EXPECT_EQ(job.rect.right - job.rect.left, 3 * dpi);
  // The stored text is laid out across that width, placed at the
  // insertion point when it fits there.
  if (TextHandle t = stored_text(first)) {
    EXPECT_EQ(g_frame.layout.right - g_frame.layout.left, 3 * dpi);
    EXPECT_EQ(g_frame.layout.left, job.rect.left);
    ed_destroy(t);
  } else {
    ADD_FAILURE() << "no stored text";
  }
  // Without paper the page is the presentation area less 80.
  EXPECT_EQ(import(first, "{\\rtf1 text}", 0), RTF_IMPORT_DONE);
  const win::RECT area = scr_screen_rect();
  const int wide = area.right > area.left ? area.right - area.left : 640;
  EXPECT_EQ(job.rect.right - job.rect.left, wide - 80);
}

// Paper sizes and margins as a document may give them: the stored page is
// never turned inside out and stays within a stored text's coordinates.
TEST_F(RtfStoreTest, OddPaperStillGivesAPageThatFits) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {});
  for (const char* doc : {"{\\rtf1\\paperw100\\margl7200 text}", "{\\rtf1\\paperw0\\paperh0 text}",
                          "{\\rtf1\\paperw99999999\\paperh99999999 text}",
                          "{\\rtf1\\paperw1440\\paperh1440\\margt99999999 text}"}) {
    ASSERT_EQ(import(first, doc, 0), RTF_IMPORT_DONE) << doc;
    TextHandle t = stored_text(first);
    ASSERT_TRUE(t) << doc;
    const win::RECT r = g_frame.layout;
    EXPECT_GT(r.right, r.left) << doc;
    EXPECT_GT(r.bottom, r.top) << doc;
    EXPECT_GE(r.left, 0) << doc;
    EXPECT_LE(r.right, 32767) << doc;
    ed_destroy(t);
  }
}

TEST_F(RtfStoreTest, ScrollingPagesAreStoredAsScrollingTexts) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {});
  EXPECT_EQ(import(first, kThreePages, RTF_SCROLLING | RTF_IGNORE_PAGE_BREAKS), RTF_IMPORT_DONE);
  EXPECT_EQ(shown(first), "one\rtwo\rthree");
  TextHandle t = stored_text(first);
  ASSERT_TRUE(t);
  // The record says so (a scroll state is made again only in a window).
  EXPECT_EQ(g_frame.has_scroll, 1);
  ed_destroy(t);
  // Without the option the text does not scroll.
  EXPECT_EQ(import(first, kThreePages, RTF_IGNORE_PAGE_BREAKS), RTF_IMPORT_DONE);
  t = stored_text(first);
  ASSERT_TRUE(t);
  EXPECT_EQ(g_frame.has_scroll, 0);
  ed_destroy(t);
}

// The RTF Import dialog as the author meets it: what it preselects from the
// root icon, the clicks, and OK or Cancel.
struct Script {
  std::vector<int> clicks;
  bool ignore_at_open = false, scrolling_at_open = false, opened = false;
  win::RECT box{};
};
Script* g_script = nullptr;

int32_t scripted_dialog(int event, DialogEvent* e) {
  const int32_t answer = rtf_import_dialog_event(event, e);
  if (event == DLGE_OPENED && g_script) {
    g_script->opened = true;
    win::GetWindowRect(e->window, &g_script->box);
    g_script->ignore_at_open = dlg_button_checked(e->window, RTF_ITEM_IGNORE);
    g_script->scrolling_at_open = dlg_button_checked(e->window, RTF_ITEM_SCROLLING);
    EXPECT_NE(dlg_button_checked(e->window, RTF_ITEM_IGNORE),
              dlg_button_checked(e->window, RTF_ITEM_NEW_ICON));
    for (int item : g_script->clicks)
      win::PostMessageA(win::GetDlgItem(e->window, item), win::BM_CLICK, 0, 0);
  }
  return answer;
}

struct RtfDialogTest : RtfStoreTest {
  void SetUp() override {
    RtfStoreTest::SetUp();
    win::test::reset_user();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "RtfMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "RtfMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 800,
                                600, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    dlg_set_handler(RTF_IMPORT_DIALOG, scripted_dialog);
  }
  void TearDown() override {
    dlg_set_handler(RTF_IMPORT_DIALOG, nullptr);
    g_script = nullptr;
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main);
    dlg_shutdown();
    wl_shutdown();
    win::test::reset_user();
    RtfStoreTest::TearDown();
  }
  int run(Script* script, int16_t* flags) {
    g_script = script;
    win::SetActiveWindow(main);
    return rtf_import_dialog_choice(root, flags);
  }
  win::HWND main{};
};

TEST_F(RtfDialogTest, TheChoiceIsKeptInTheRootIconAndPreselected) {
  Script first{{RTF_ITEM_IGNORE, RTF_ITEM_SCROLLING, win::IDOK}};
  int16_t flags = 0;
  EXPECT_EQ(run(&first, &flags), 1);
  EXPECT_TRUE(first.opened);
  EXPECT_FALSE(first.ignore_at_open);
  EXPECT_FALSE(first.scrolling_at_open);
  EXPECT_EQ(flags, RTF_IGNORE_PAGE_BREAKS | RTF_SCROLLING);
  // It opened centred over the window it belongs to (here the main one).
  win::RECT over{};
  win::GetWindowRect(main, &over);
  EXPECT_NEAR((first.box.left + first.box.right) / 2, (over.left + over.right) / 2, 8);
  EXPECT_NEAR((first.box.top + first.box.bottom) / 2, (over.top + over.bottom) / 2, 16);
  EXPECT_GT(first.box.right - first.box.left, 212) << "212 dialog units wide";
  EXPECT_EQ(nd_get_attr(root, RTF_ATTR_IGNORE_BREAKS), 1);
  EXPECT_EQ(nd_get_attr(root, RTF_ATTR_SCROLLING), 1);
  // Cancel after changing both leaves the kept choice as it was.
  Script second{{RTF_ITEM_NEW_ICON, RTF_ITEM_STANDARD, win::IDCANCEL}};
  EXPECT_EQ(run(&second, &flags), 0);
  EXPECT_TRUE(second.ignore_at_open);
  EXPECT_TRUE(second.scrolling_at_open);
  EXPECT_EQ(nd_get_attr(root, RTF_ATTR_IGNORE_BREAKS), 1);
  EXPECT_EQ(nd_get_attr(root, RTF_ATTR_SCROLLING), 1);
}

TEST_F(RtfDialogTest, AnInteractiveImportAsksFirst) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {"kept"});
  // Cancel: nothing is read or stored.
  Script cancel{{win::IDCANCEL}};
  g_script = &cancel;
  EXPECT_EQ(import(first, kThreePages, RTF_INTERACTIVE), RTF_IMPORT_CANCELLED);
  EXPECT_EQ(rtf_map_result(RTF_IMPORT_CANCELLED), -2);
  EXPECT_EQ(shown(first), "kept");
  // "Create New Display Icon" and OK: three icons, whatever the job said.
  Script ok{{RTF_ITEM_NEW_ICON, RTF_ITEM_STANDARD, win::IDOK}};
  g_script = &ok;
  EXPECT_EQ(import(first, kThreePages, RTF_INTERACTIVE | RTF_IGNORE_PAGE_BREAKS), RTF_IMPORT_DONE);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Intro", "Intro : 2", "Intro : 3"}));
  EXPECT_EQ(nd_get_attr(root, RTF_ATTR_IGNORE_BREAKS), 0);
  // Its progress showed in the progress dialog, closed again at the end.
  ASSERT_FALSE(therm_history().opened.empty());
  EXPECT_EQ(therm_history().opened.back(), "Text Import");
  EXPECT_EQ(therm_history().last_maximum, static_cast<int32_t>(sizeof kThreePages - 1));
  EXPECT_EQ(therm_history().last_position, therm_history().last_maximum);
  EXPECT_FALSE(therm_dialog());
  EXPECT_EQ(waitcurs_depth(), 0);
  // An expression refused is told to the author, and that page is not stored.
  win::test::set_message_box_dialogs(false);
  win::test::clear_message_boxes();
  Script again{{win::IDOK}};
  g_script = &again;
  EXPECT_EQ(import(first, "{\\rtf1 Bad \\{1 +\\}}", RTF_INTERACTIVE), RTF_IMPORT_EXPRESSION);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Please correct your expression."), std::string::npos)
      << win::test::message_boxes()[0].text;
  EXPECT_EQ(shown(first), "one\r");
}

// Cancel in the progress dialog, pressed while the first page is stored:
// that page stays, the page being read next is dropped.
TEST_F(RtfDialogTest, CancelInTheProgressDialogKeepsThePagesStored) {
  const IconId first = display(map, ND_DISPLAY, "Intro", {});
  Script ok{{RTF_ITEM_NEW_ICON, win::IDOK}};
  g_script = &ok;
  rtf_import_hooks().store_page = [](RtfImportJob* job, TextHandle page, int index) {
    if (win::HWND progress = therm_dialog())
      win::PostMessageA(win::GetDlgItem(progress, THERM_ITEM_CANCEL), win::BM_CLICK, 0, 0);
    return rtf_store_display_page(job, page, index);
  };
  EXPECT_EQ(import(first, kThreePages, RTF_INTERACTIVE), RTF_IMPORT_DONE);
  EXPECT_EQ(titles(), std::vector<std::string>{"Intro"});
  EXPECT_EQ(shown(first), "one\r");
  EXPECT_FALSE(therm_dialog());
}

}  // namespace
