// Icon properties by symbol, posted points and sizes, SaveFile, and the
// framework page functions.
#include <gtest/gtest.h>

#include "display/fxplugin.h"
#include "engine/exkey.h"
#include "engine/exsearch.h"
#include "engine/pending_sf.h"
#include "engine/xv.h"
#include "expr/sfconst_prop.h"
#include "frame/le.h"
#include "host/pending_vok.h"
#include "shell/symdim.h"
#include "store/iconprop.h"
#include "store/itext.h"
#include "store/title.h"
#include "target_test_util.h"

namespace {

// The tests build a small icon tree, drive the icon, page and file functions by evaluating
// expression text, and compare the string that result() gives back: "1:" comes before an integer
// and "0:" before text. SetUp runs for each test and leaves a map holding a display and an
// interaction; tests add further icons below these through add(). Several tests also write tags,
// history entries or found entries straight into the engine, then check that the functions read
// them. The registered properties, the plug-in service and the search state outlive a single
// expression, so TearDown stops or releases them before the base fixture goes down.
struct SfpropTest : expr_test::TargetTest {
  IconId map = 0, display = 0, question = 0;
  void SetUp() override {
    TargetTest::SetUp();
    ASSERT_EQ(register_icon_properties(), 1);
    vok_registry_clear();
    fx_service_init(fx_service());
    ASSERT_EQ(fx_service_start(fx_service()), 0);
    // The map comes first because the two icons after it are linked below it by its id.
    map = add(ND_MAP, "Map", nd_make_id(1, 1));
    display = add(ND_DISPLAY, "Welcome", map);
    question = add(ND_INTERACTION, "Question", map);
  }
  void TearDown() override {
    fx_service_stop(fx_service());
    iprop_release();
    ex_search_reset();
    TargetTest::TearDown();
  }
  static IconId add(int16_t type, const char* title, IconId parent) {
    const IconId id = nd_create_icon(1, type, title, 0);
    // A function that returns a value can't use ASSERT_NE, since a fatal gtest assertion needs a
    // void return. A zero id is therefore recorded as a failure and the linking still runs.
    EXPECT_NE(id, 0u);
    nd_link_at(id, parent, ND_LIST_MAIN, 10000);
    return id;
  }
  static std::string id(IconId icon) { return std::to_string(icon); }
};

// Only the first row is a valid pair. The others break one thing each: an unknown transition, an
// empty or unknown category, a repeated key, a wrong key, or a plain string in place of the list.
TEST_F(SfpropTest, TransitionsAreSetAndReadByCategoryAndName) {
  const std::string icon = id(display);
  struct Case {
    std::string value;
    const char* result;
  } cases[] = {
      {R"([#category: "[internal]", #transition: "iris in"])", "1:1"},
      {R"([#category: "[Internal]", #transition: "No Such Wipe"])", "1:0"},
      {R"([#category: "", #transition: "Iris In"])", "1:0"},
      {R"([#category: "Wipes", #transition: "Iris In"])", "1:0"},  // no such plug-in
      {R"([#category: "[internal]", #category: "[internal]"])", "1:0"},
      {R"([#colour: "[internal]", #transition: "Iris In"])", "1:0"},
      {R"("Iris In")", "1:0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(result("SetIconProperty(" + icon + ", #qnIconTransition, " + c.value + ")"), c.result)
        << c.value;
  // The rows refused after the first one left the stored value alone. It was set as "iris in" and
  // reads back as "Iris In", so the name is matched without regard to case and returned in its
  // registered spelling.
  EXPECT_EQ(result("GetIconProperty(" + icon + ", #qnIconTransition)"),
            result(R"([#category: "[internal]", #transition: "Iris In"])"));
  // An unknown property answers 0 when set but empty text when read.
  EXPECT_EQ(result("SetIconProperty(" + icon + ", #noSuchProperty, 1)"), "1:0");
  EXPECT_EQ(result("GetIconProperty(" + icon + ", #noSuchProperty)"), "0:");
}

TEST_F(SfpropTest, OptionSymbolsMapThroughTheOptionWords) {
  const std::string icon = id(question);
  EXPECT_EQ(result("SetIconProperty(" + icon + ", #qnEraseWhen, #uponExit)"), "1:1");
  EXPECT_EQ(result("GetIconProperty(" + icon + ", #qnEraseWhen)"), result("#uponExit"));
  // A symbol outside this property's words and a bare number are both refused, and the last read
  // shows that #uponExit survived them.
  EXPECT_EQ(result("SetIconProperty(" + icon + ", #qnEraseWhen, #never)"), "1:0");
  EXPECT_EQ(result("SetIconProperty(" + icon + ", #qnEraseWhen, 2)"), "1:0");
  EXPECT_EQ(result("GetIconProperty(" + icon + ", #qnEraseWhen)"), result("#uponExit"));
}

// Posted data is read at its layout's size: a shorter tag is no position.
TEST_F(SfpropTest, PostedDataShorterThanItsLayoutReadsAsAbsent) {
  const IconId movie = add(ND_MOVIE, "Movie", map);
  // What makes these maps responses is their place under the interaction; the subtype then selects
  // the kind, 2 for the entry field and 9 for the timer.
  const IconId entry = add(ND_MAP, "Entry", question);
  ASSERT_TRUE(nd_set_subtype(entry, 2));
  const IconId timer = add(ND_MAP, "Timer", question);
  ASSERT_TRUE(nd_set_subtype(timer, 9));
  // The bytes are little-endian 16-bit words: 10, 20, 30, 40, 0, 0, 320 and 200. The movie size in
  // tag 28 comes from offset 12, where 64 + 1 * 256 = 320. Those words lie within the first 16
  // bytes, yet a 16-byte tag still reads as absent because the layout is 46 bytes long.
  const uint8_t bytes[46] = {10, 0, 20, 0, 30, 0, 40, 0, 0, 0, 0, 0, 64, 1, 200, 0};
  struct Case {
    IconId icon;
    int16_t tag;
    uint16_t length;
    const char* which;
    bool size;
    bool found;
    int32_t a, b;
  } cases[] = {
      {display, 5, 4, "display", false, true, 10, 20},
      {display, 5, 3, "display", false, false, 0, 0},
      {display, 75, 4, "display", true, true, 10, 20},
      {display, 75, 2, "display", true, false, 0, 0},
      {question, 13, 8, "response", false, false, 0, 0},  // not a response
      {entry, 0, 0, "response", false, true, 150, 150},   // no field: the default
      {entry, 0, 0, "response", true, true, 170, 18},
      {movie, 28, 46, "display", true, true, 320, 200},
      {movie, 28, 16, "display", true, false, 0, 0},
      {movie, 33, 16, "display", true, true, 30, 40},
      {movie, 33, 11, "display", true, false, 0, 0},
      {timer, 7, 4, "response", false, true, 10 - sym_hotspot_x(51), 20 - sym_hotspot_y(51)},
      {timer, 7, 2, "response", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Every tag the table uses is removed from every icon first, or a block written by an earlier
    // row could answer for a later one.
    for (IconId i : {display, question, movie, entry, timer})
      for (int16_t t : {5, 7, 13, 28, 33, 75}) nd_delete_block(i, t);
    uint8_t data[46];
    std::memcpy(data, bytes, sizeof data);
    // Tag 33 keeps its size at offset 8, where the shared bytes hold zeros, so 30 and 40 are put
    // there. The pair ends at byte 12, which is why the row of length 11 finds nothing.
    if (c.tag == 33) {
      le_put16(data + 8, 30);
      le_put16(data + 10, 40);
    }
    // Length 0 marks the rows that test the default, so no block is written for them.
    if (c.length) {
      ASSERT_EQ(nd_put_block(c.icon, c.tag, data, c.length), 0);
    }
    int32_t a = -1, b = -1;
    const int found =
        c.size ? sfprop_post_size(c.icon, c.which, &a, &b) : sfprop_post_point(c.icon, c.which, &a, &b);
    EXPECT_EQ(found != 0, c.found) << "tag " << c.tag << " length " << c.length;
    if (c.found) {
      EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.a, c.b)) << "tag " << c.tag;
    }
  }
  // The functions give a point value, or the empty string.
  nd_delete_block(display, 5);
  EXPECT_EQ(result("GetPostPoint(" + id(display) + ", #display)"), "0:");
  EXPECT_EQ(result("GetPostPoint(" + id(entry) + ", #response)"), result("point(150, 150)"));
}

TEST_F(SfpropTest, SetPostPointAndSizeMoveAndSizeWhatTheyMay) {
  const IconId entry = add(ND_MAP, "Entry", question);
  ASSERT_TRUE(nd_set_subtype(entry, 2));
  // SetPostPoint and SetPostSize answer 0 even where nothing changes, as for the display's size
  // below, so each call is checked by reading the state back.
  EXPECT_EQ(result("SetPostPoint(" + id(display) + ", #display, point(7, 9))"), "1:0");
  EXPECT_EQ(result("GetPostPoint(" + id(display) + ", #display)"), result("point(7, 9)"));
  // A display icon's size is its content's: it stays.
  EXPECT_EQ(result("SetPostSize(" + id(display) + ", #display, point(70, 90))"), "1:0");
  EXPECT_EQ(nd_get_len(display, 75), 0);
  // The entry field moves with its size kept, then takes a new size.
  EXPECT_EQ(result("SetPostPoint(" + id(entry) + ", #response, point(10, 20))"), "1:0");
  // No field was posted before the move, so the size kept is the default 170 by 18.
  EXPECT_EQ(result("GetPostSize(" + id(entry) + ", #response)"), result("point(170, 18)"));
  EXPECT_EQ(result("SetPostSize(" + id(entry) + ", #response, point(50, 30))"), "1:0");
  NdRect r{};
  // The entry's rectangle is stored on the parent interaction, as edges and not as a size: 10 + 50
  // = 60 on the right and 20 + 30 = 50 at the bottom.
  ASSERT_EQ(nd_get_rect(question, 13, &r), 1);
  EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}), std::vector<int32_t>({10, 20, 60, 50}));
}

TEST_F(SfpropTest, SaveFileReportsThroughIOStatus) {
  auto io = [] { return expr_test::stored_text(SV_IO_STATUS); };
  ExprValue two[2] = {str("a"), str("b")}, out;
  // The call goes straight to the dispatcher with two arguments. The array stays the caller's,
  // which frees both values afterwards.
  sysfunc_dispatch(expr_test::kContext, sysfunc_lookup("SaveFile"), 2, two, &out);
  EXPECT_EQ(text_of(out), "160");
  for (ExprValue& v : two) ev_free_value(&v);
  EXPECT_EQ(result("SaveFile()"), "1:0");
  EXPECT_EQ(io(), "0");
  // The path ends in a backslash and so names no file.
  EXPECT_EQ(result(R"(SaveFile("R:\folder\\"))"), "1:8018");
  EXPECT_EQ(io(), "8018");
  // With no current file the answer is 2; file 1 has to be current again before its entry is
  // flagged below.
  cur_piece_set_file(0);
  EXPECT_EQ(result("SaveFile()"), "1:2");
  cur_piece_set_file(1);
  nd_file_entry(1)->flags |= ND_FILE_UNTITLED;
  EXPECT_EQ(result("SaveFile()"), "1:8018");
  EXPECT_EQ(result(R"(SaveFile("copy.q5"))"), "1:8018");
  // The flag sits in the shared file entry, so it is cleared again before teardown. The cast is
  // there because ~ widens its operand to int.
  nd_file_entry(1)->flags &= static_cast<uint8_t>(~ND_FILE_UNTITLED);
}

TEST_F(SfpropTest, PageHistoryAndFoundPagesListTitles) {
  // Titles are cut at "--", so the first page lists as "A " with its space. Hyphens escaped by
  // backslashes don't cut, and the second lists as "B--two".
  const IconId frame = add(ND_FRAMEWORK, "Frame", map);
  const IconId a = add(ND_MAP, "A -- first", frame), b = add(ND_MAP, "B\\-\\-two", frame);
  const IconId c = add(ND_MAP, "C", frame), untitled = add(ND_MAP, "", frame);
  // The engine's own page history, oldest first.
  EngineMessage init;
  // The history module has to be initialised before its id array is filled by hand, and the
  // EM_FREE message at the end releases it.
  init.code = EM_INIT;
  ASSERT_EQ(ex_history_module(&init), 0);
  const IconId visited[] = {a, b, untitled, c};
  for (int i = 0; i < 4; ++i) ex_history_ids()[i] = visited[i];
  ex_history_set_count(4);
  EXPECT_EQ(result("PageHistoryID(0)"), "1:0");
  // Numbers count back from the newest page, so 1 is the last entry written, c, and 2 is the
  // untitled page.
  EXPECT_EQ(result("PageHistoryID(1)"), "1:" + id(c));
  EXPECT_EQ(result("PageHistoryID(9)"), "1:0");
  // The untitled page adds nothing to the list, not even a carriage return.
  EXPECT_EQ(result("PageHistoryTitle(1, 4)"), "0:C\rB--two\rA \r");
  EXPECT_EQ(result("PageHistoryTitle(2)"), "0:");
  EXPECT_EQ(result("PageHistoryTitle(3, 2)"), "0:");
  EXPECT_EQ(result("PageHistoryTitle(-2147483647, 1)"), "0:C\r") << "numbers before 1 hold nothing";
  // Found results as a restored engine state gives them back.
  std::vector<uint8_t> found;
  // Repeated pages stay separate entries, numbered 1 to 5 in the order given, unlike the history.
  for (const IconId page : {a, b, c, a, b}) {
    ExFoundEntry e{};
    e.page = e.icon = page;
    e.text = -1;
    uint8_t bytes[EX_FOUND_ENTRY_SIZE];
    ex_found_pack(e, bytes);
    found.insert(found.end(), bytes, bytes + sizeof bytes);
  }
  ASSERT_EQ(ex_found_restore(found.data(), static_cast<uint32_t>(found.size()), 0), 5);
  EXPECT_EQ(result("PageFoundID(2)"), "1:" + id(b));
  // The range stops at the last entry: 4 to 9 gives entries 4 and 5.
  EXPECT_EQ(result("PageFoundTitle(4, 9)"), "0:A \rB--two\r");
  // The pages hold no text: empty excerpts, one carriage return between each.
  EXPECT_EQ(result("GetTextContaining(2)"), "0:\r\r\r");
  EXPECT_EQ(result("GetTextContaining(4, 5, 3)"), "0:\r");
  EXPECT_EQ(result("GetTextContaining(0)"), "0:");
  // An end past the last entry gives empty text here, where PageFoundTitle above shortens the
  // range.
  EXPECT_EQ(result("GetTextContaining(2, 6)"), "0:");
  EXPECT_EQ(result("GetTextContaining(3, 2)"), "0:");
  EXPECT_EQ(result("PurgePageHistory()"), "1:0");
  EXPECT_EQ(result("PageHistoryID(1)"), "1:0");
  EXPECT_EQ(ex_history_count(), 0);
  EngineMessage release;
  release.code = EM_FREE;
  ex_history_module(&release);
}

TEST_F(SfpropTest, FindTextSearchesOnlyAScopeThatCanHoldPages) {
  // Keywords are NUL-terminated strings closed by an extra NUL. The size passed drops only the NUL
  // the compiler adds, leaving 6 bytes.
  const char words[] = "word\0\0";
  win::HGLOBAL h = mem_new_copy(words, sizeof words - 1);
  ASSERT_EQ(itext_write(display, h, sizeof words - 1), 1);
  mem_free(h);
  EXPECT_EQ(result(R"(FindText("word", )" + id(display) + ", 1)"), "1:0");
  EXPECT_EQ(ex_found_count(), 0);
  // Keywords of the map's display: found, as the icon (no pages asked).
  EXPECT_EQ(result(R"(FindText("word", )" + id(map) + ", 1)"), "1:1");
  EXPECT_EQ(ex_found_page(1), display);
  // The last argument chooses whether keywords are searched: with 0 the same word in the same
  // scope finds nothing.
  EXPECT_EQ(result(R"(FindText("word", )" + id(map) + ", 0)"), "1:0") << "text only";
}

TEST_F(SfpropTest, KeywordsAndPageContaining) {
  const char words[] = "alpha\0beta gamma\0delta\0\0";
  win::HGLOBAL h = mem_new_copy(words, sizeof words - 1);
  ASSERT_EQ(itext_write(display, h, sizeof words - 1), 1);
  mem_free(h);
  // Entries are joined by single spaces, so "beta gamma", one keyword, can't be told from two in
  // the result.
  EXPECT_EQ(result("Keywords(" + id(display) + ")"), "0:alpha beta gamma delta");
  EXPECT_EQ(result("Keywords(" + id(map) + ")"), "0:");
  const IconId frame = add(ND_FRAMEWORK, "Frame", map);
  const IconId page = add(ND_MAP, "Page", frame);
  const IconId inner = add(ND_DISPLAY, "Inner", page);
  // A page counts as its own container, and an icon inside it climbs to the same page. The
  // optional second argument must be the framework holding that page: the map above it gives 0, as
  // does an icon with no framework above it.
  EXPECT_EQ(result("PageContaining(" + id(page) + ")"), "1:" + id(page));
  EXPECT_EQ(result("PageContaining(" + id(inner) + ")"), "1:" + id(page));
  EXPECT_EQ(result("PageContaining(" + id(inner) + ", " + id(frame) + ")"), "1:" + id(page));
  EXPECT_EQ(result("PageContaining(" + id(inner) + ", " + id(map) + ")"), "1:0");
  EXPECT_EQ(result("PageContaining(" + id(display) + ")"), "1:0");
}

}  // namespace
