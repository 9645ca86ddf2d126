// Word indexes of a piece built through the store: every display's stems
// less the ignored words, queries as a whole-word search asks them, the
// ignored-words file as it is read and found.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../display/pig_test_util.h"
#include "../store/test_icon_util.h"
#include "frame/charmap.h"
#include "frame/str.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "text/stem.h"
#include "text/wordidx.h"
#include "text/wordset.h"
#include "win/kernel_testing.h"

namespace {

using store_test::Bytes;
namespace fs = std::filesystem;

// Builds pieces with real displays in a test store, has the wi_ calls index their text, and checks
// the stored sets and the answers to queries. The fixture starts the stemmer and the character map
// that indexing uses and makes file 1 the current one. A test writes its displays, rebuilds, and
// only then opens a WordIndex to query, closing it at the end. Sets are also read back directly,
// so a wrong answer can be traced to the build or to the query.
struct WordIndexTest : icon_test::IconStoreTest {
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    str_init_text("E");
    ASSERT_TRUE(stem_init());
    ASSERT_EQ(charmap_init(), 0);
    // The program path points into the test's host folder, where the ignored-words files written
    // by these tests lie.
    win::test::set_program_path(host("q5w32").string().c_str());
    ASSERT_EQ(create(1, "piece.q5p"), 0);
    nd_file_hooks().current_file = [] { return 1; };
  }
  void TearDown() override {
    nd_file_hooks().current_file = nullptr;
    charmap_shutdown();
    stem_shutdown();
    win::test::set_program_path(nullptr);
    // One test switches to a double-byte code page, so the page is put back first and
    // str_init_text then runs again to pick it up.
    win::test::set_code_page(1252);
    str_init_text("E");
    icon_test::IconStoreTest::TearDown();
  }

  static IconId root() { return nd_make_id(1, 1); }

  // An icon under the root whose display holds one text object per text.
  static IconId display(int16_t type, const std::vector<std::string>& texts) {
    const IconId id = nd_create_icon(1, type, "", 0);
    EXPECT_NE(id, 0u);
    nd_link_at(id, root(), ND_LIST_MAIN, 10000);
    // With no texts the loop adds nothing, but the icon still gets a graphics record: a display
    // without words, unlike an icon that has no display.
    pig_test::Recorder r(1);
    for (const std::string& t : texts) {
      const Bytes record = pig_test::stored_text({0, 0, 200, 40}, 0, 0, 0, t);
      const win::RECT box{0, 0, 200, 40};
      EXPECT_EQ(pig_record_text(&r.c, &box, record.data(), static_cast<uint32_t>(record.size())), 0);
    }
    win::HGLOBAL h = r.close();
    EXPECT_TRUE(h);
    const RecordId record = nd_new_graphics_record(id);
    EXPECT_NE(record, 0u);
    EXPECT_EQ(rm_put_record(record, 52, h, mem_get_size(h)), 0);
    rm_release_record(record, 0);
    return id;
  }

  // Copies the stored set out of its global block, then unlocks and frees the block, which belongs
  // to the caller. An icon without a set gives an empty vector.
  static Bytes stored(IconId icon) {
    uint32_t length = 0;
    win::HGLOBAL h = itext_get(icon, &length, 0);
    if (!h) return {};
    const auto* p = static_cast<const uint8_t*>(win::GlobalLock(h));
    Bytes out(p, p + length);
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return out;
  }
  // Looks the stem up exactly as given, without stemming it, so "run" can be a member while
  // "running" is not.
  static int member(IconId icon, const char* stem) {
    const Bytes b = stored(icon);
    return ws_contains(b.data(), static_cast<uint32_t>(b.size()), stem);
  }
  static std::vector<std::string> file_words() {
    std::vector<std::string> words;
    // The callback captures nothing and gets the vector through the user pointer, as a plain
    // function pointer requires.
    wi_read_ignored_file(
        [](const char* w, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(w); }, &words);
    return words;
  }
};

TEST_F(WordIndexTest, RebuildingKeepsEveryStemLessTheIgnoredWords) {
  // The words are parted by a line end and a tab, and one is a capital, so separators and case are
  // both put to the test.
  write_file("Ignored.txt", {'t', 'h', 'e', '\r', '\n', 'o', 'f', '\t', 'A', '\n'});
  win::test::set_program_path(host("q5w32").string().c_str());
  const IconId d1 = display(ND_DISPLAY, {"running dogs", "Hoping, children!"});
  const IconId d2 = display(ND_DISPLAY, {"The end of it"});
  const IconId i1 = display(ND_INTERACTION, {"It's a boxes' tale"});
  const IconId empty = display(ND_DISPLAY, {});
  const IconId calc = nd_create_icon(1, ND_CALC, "", 0);
  nd_link_at(calc, root(), ND_LIST_MAIN, 10000);
  // The ignored words are stored before the rebuild because the build leaves them out. The answer
  // 1 reports a change, and the second call finds none.
  ASSERT_EQ(wi_update_ignored_words(true), 1);
  EXPECT_EQ(wi_update_ignored_words(false), 0);  // stored and file agree
  int steps = 0;
  // A static pointer lets the lambda reach the counter without a capture.
  static int* counter = &steps;
  ASSERT_EQ(wi_rebuild_all(root(), [](int n) { *counter += n; }), 1);
  // Five icons hang under the root, counting the empty display and the one without any, and the
  // reported steps add up to five.
  EXPECT_EQ(steps, 5);

  struct Expect {
    IconId icon;
    std::vector<const char*> in, out;
  };
  const Expect expects[] = {
      {d1, {"run", "dog", "hope", "child"}, {"running", "dogs", "children"}},
      {d2, {"it"}, {"the", "of"}},
      {i1, {"it", "tale"}, {"a", "it's"}},
  };
  for (const Expect& e : expects) {
    for (const char* s : e.in) EXPECT_EQ(member(e.icon, s), WS_MEMBER) << s;
    for (const char* s : e.out) EXPECT_EQ(member(e.icon, s), WS_NOT_MEMBER) << s;
  }
  // With two members the coded block holds values below 346578 only: "end"
  // (492545) is beyond its last bucket and unknown, never absent.
  EXPECT_EQ(member(d2, "end"), WS_UNKNOWN);
  // No words means no set at all, not an empty one, so queries on these icons answer 0 instead of
  // -1.
  EXPECT_TRUE(stored(empty).empty());
  EXPECT_TRUE(stored(calc).empty());

  // A second build gives the same bytes.
  const Bytes first = stored(d1);
  ASSERT_EQ(wi_rebuild_all(root(), nullptr), 1);
  EXPECT_EQ(stored(d1), first);

  WordIndex* index = wi_open(0);
  ASSERT_TRUE(index);
  struct Query {
    IconId icon;
    const char* text;
    int answer;
  };
  // The answer 1 means all words are present, -1 that at least one is surely absent, and 0 that
  // the set cannot tell. Absence outweighs doubt: "end" alone gives 0 in d2, but "end cat" gives
  // -1.
  const Query queries[] = {
      {d1, "dog runs", 1}, {d1, "Children hoped", 1}, {d1, "cat", -1},
      {d1, "dog cat", -1}, {d2, "the", -1},           {d2, "it", 1},
      {d2, "end", 0},      {d2, "end cat", -1},       {empty, "end", 0},
      {calc, "end", 0},
  };
  for (const Query& q : queries) EXPECT_EQ(wi_query(index, q.icon, q.text, true), q.answer) << q.text;
  EXPECT_EQ(wi_is_ignored(index, "The", true), 1);
  EXPECT_EQ(wi_is_ignored(index, "end", true), 0);
  wi_close(index, false);
}

TEST_F(WordIndexTest, TheIgnoredFileIsReadInPiecesAndLongWordsAreCut) {
  std::string text = std::string(64, 'x') + "yz\n";
  // The first line takes 67 characters, so 442 spaces bring the text to 509 and "abc" fills the
  // last three places of a 512-byte piece.
  text += std::string(512 - text.size() - 3, ' ') + "abcdef more";  // "abcdef" straddles the piece end
  write_file("Ignored.txt", Bytes(text.begin(), text.end()));
  // A word holds at most 63 characters: the 64th x ends it and is itself dropped, and "yz" follows
  // as a new word. The piece end likewise splits "abcdef" in two.
  const std::vector<std::string> want = {std::string(63, 'x'), "yz", "abc", "def", "more"};
  EXPECT_EQ(file_words(), want);
  EXPECT_EQ(wi_file_has_word("MORE"), 1);
  EXPECT_EQ(wi_file_has_word("mores"), 1);  // the same stem
  EXPECT_EQ(wi_file_has_word("less"), 0);
}

TEST_F(WordIndexTest, TheIgnoredFileNamedByThePieceMustBeAPlainName) {
  write_file("Mine.txt", {'w', 'o', 'r', 'd'});
  const IconId r = root();
  // Parent steps, a drive, and subfolders with either slash are all refused, although Mine.txt
  // exists, so the name in a piece cannot lead to another folder.
  for (const char* bad : {"..\\Mine.txt", "R:\\Mine.txt", "sub\\Mine.txt", "sub/Mine.txt", ".."}) {
    ASSERT_EQ(nd_put_str(r, WI_TAG_IGNORED_NAME, bad), 0) << bad;
    FilePath* p = nullptr;
    EXPECT_EQ(wi_find_ignored_file(r, &p), 0) << bad;
    fsp_free(p);
    EXPECT_TRUE(file_words().empty()) << bad;
  }
  ASSERT_EQ(nd_put_str(r, WI_TAG_IGNORED_NAME, "Mine.txt"), 0);
  FilePath* p = nullptr;
  EXPECT_NE(wi_find_ignored_file(r, &p), 0);
  ASSERT_TRUE(p);
  EXPECT_NE(std::string(p->Text()).find("Mine.txt"), std::string::npos);
  fsp_free(p);
  EXPECT_EQ(file_words(), (std::vector<std::string>{"word"}));
  // A missing file with a set stored differs; the set stays.
  ASSERT_EQ(wi_update_ignored_words(true), 1);
  fs::remove(host("Mine.txt"));
  EXPECT_EQ(wi_update_ignored_words(true), 1);
  // The set of ignored words is kept on the root icon, in the same form as the sets of the
  // displays.
  EXPECT_FALSE(stored(r).empty());
}

TEST_F(WordIndexTest, HighCharactersAreAskedAgainThroughTheCharacterMap) {
  // The other platform's e acute; three members keep both forms' values
  // inside the coded block.
  const IconId d = display(ND_DISPLAY, {"caf\x8E open day"});
  ASSERT_EQ(wi_rebuild_icon(d), 1);
  // The map is changed after the build, so the set holds only the stored form 0x8E. The query with
  // 0xE9 misses at first and succeeds when asked again as 0x8E.
  cmap_table(g_charmap, CMAP_WIN, CMAP_MAC)[0xE9] = 0x8E;
  WordIndex* index = wi_open(0);
  ASSERT_TRUE(index);
  EXPECT_EQ(wi_query(index, d, "caf\xE9", true), 1);
  // The query words are the text as asked.
  EXPECT_STREQ(index->query_words, "caf\xE9");
  // Neither form of this word is in the set, so the second attempt must not turn a miss into a
  // hit.
  EXPECT_EQ(wi_query(index, d, "th\xE9", true), -1);
  wi_close(index, false);
}

TEST_F(WordIndexTest, DoubleByteAnswers) {
  const IconId d = display(ND_DISPLAY, {"word"});
  // The display is made while the code page is still single-byte; str_init_text must follow the
  // change, since that is when the double-byte state is taken up.
  win::test::set_code_page(932);
  str_init_text("E");
  ASSERT_TRUE(str_double_byte());
  EXPECT_EQ(wi_open(d), nullptr);
  // wi_open gives no index here, so a zeroed one is passed to the calls that need one. Each
  // returns its fixed answer, and the last check shows that none of them stored a set.
  WordIndex dummy{};
  EXPECT_EQ(wi_query(&dummy, d, "word", true), -1);
  EXPECT_EQ(wi_update_ignored_words(true), 0);
  EXPECT_EQ(wi_rebuild_icon(d), 0);
  EXPECT_EQ(wi_add_word(&dummy, d, "word"), 0);
  EXPECT_EQ(wi_store_set(d, reinterpret_cast<const uint8_t*>("\0\0\0"), 3), 0);
  EXPECT_EQ(wi_close(nullptr, false), 1);
  EXPECT_EQ(wi_release_set(&dummy, false), 1);
  EXPECT_EQ(wi_select(&dummy, d, WI_MODE_BUILD), 1);
  EXPECT_EQ(wi_mark_rebuild(nullptr, d), 1);
  EXPECT_EQ(wi_is_ignored(&dummy, "word", false), 1);
  FilePath* p = nullptr;
  EXPECT_EQ(wi_find_ignored_file(root(), &p), 0);
  EXPECT_TRUE(stored(d).empty());
}

}  // namespace
