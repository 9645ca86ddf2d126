// BackDoor's maintenance selectors over a real piece: the answers of absent
// or wrongly typed arguments, the record manager's limits, and the bounded
// operations that touch memory and stored data.
#include <cstring>
#include <string>
#include <vector>

#include "display/screen_w.h"
#include "expr/sfback.h"
#include "expr_piece_util.h"
#include "frame/cache.h"
#include "store/fgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/rmlru.h"
#include "store/tag.h"
#include "text/font.h"
#include "text/fonttab.h"

namespace {

using expr_test::ExprPieceTest;

// result() gives a value as its kind, a colon and its text, so "1:0" is the integer 0 and "0:" an
// empty string. The selectors change settings that outlive a test, which is why the fixture saves
// two of them and puts them back.
struct BackDoorTest : ExprPieceTest {
  uint32_t saved_budget = 0;
  int32_t saved_limit = 0;
  void SetUp() override {
    ExprPieceTest::SetUp();
    saved_budget = g_mem_budget;
    saved_limit = rm_purge_limit();
  }
  // The budget and the purge limit return to their saved values, the cache is closed and the
  // buffering is set to 3 while the piece is still there. Without this a test's settings would
  // carry over into the next one.
  void TearDown() override {
    g_mem_budget = saved_budget;
    rm_set_purge_limit(saved_limit);
    cache_shutdown();
    scr_set_buffering(3);
    ExprPieceTest::TearDown();
  }
};

TEST_F(BackDoorTest, SelectorsOutsideTheTableAndMissingArgumentsDoNothing) {
  // A refusal does not look the same for every selector: most rows give the integer 0, selector 6
  // gives -1, and 8, 9 and 18 give an empty string. The rows for 16 and 20 answer 1.
  const std::pair<const char*, const char*> cases[] = {
      {"BackDoor(0)", "1:0"},        {"BackDoor(21)", "1:0"},          {"BackDoor(27)", "1:0"},
      {"BackDoor(-3)", "1:0"},       {"BackDoor(1)", "1:0"},           {"BackDoor(1, 2.0)", "1:0"},
      {"BackDoor(6)", "1:-1"},       {"BackDoor(6, \"4\")", "1:-1"},   {"BackDoor(7)", "1:0"},
      {"BackDoor(14, 27)", "1:0"},   {"BackDoor(14)", "1:0"},          {"BackDoor(22)", "1:0"},
      {"BackDoor(22, 9)", "1:0"},    {"BackDoor(24, 1, 100)", "1:0"},  {"BackDoor(18, 9)", "0:"},
      {"BackDoor(3, 99999)", "1:0"}, {"BackDoor(16, 1, 1)", "1:1"},    {"BackDoor(20, 0)", "1:1"},
      {"BackDoor(8, 12, 12)", "0:"}, {"BackDoor(8, \"Arial\")", "0:"}, {"BackDoor(9)", "0:"},
      {"BackDoor(23, 1)", "1:0"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(result(call), expected) << call;
}

TEST_F(BackDoorTest, SelectorOneChangesTheBuffersOnlyForAnInteger) {
  const int before = scr_buffering();
  EXPECT_EQ(result("BackDoor(1, 2.0)"), "1:0");
  EXPECT_EQ(scr_buffering(), before);
  // The expected answer is whatever scr_buffering() reports after the call, not 7, so the test
  // does not depend on which mode the screen takes up.
  const std::string both = result("BackDoor(1, 7)");
  EXPECT_EQ(both, "1:" + std::to_string(scr_buffering()));
  EXPECT_EQ(result("BackDoor(2)"), both);
  EXPECT_EQ(result("BackDoor(1, 1)"), "1:1") << "mode 1 keeps no buffer";
}

// A size above zero leaves a cache in existence and zero leaves none. Both calls answer 1, so
// cache_exists() is what tells them apart.
TEST_F(BackDoorTest, SelectorSixRemakesOrFreesTheObjectCache) {
  EXPECT_EQ(result("BackDoor(6, 10)"), "1:1");
  EXPECT_EQ(cache_exists(), 1);
  EXPECT_EQ(result("BackDoor(6, 0)"), "1:1");
  EXPECT_EQ(cache_exists(), 0);
}

// The limit is kept within 0 to 1000: 5000 becomes 1000 and -4 becomes 0.
TEST_F(BackDoorTest, SelectorFiveClampsTheKeptHandleLimit) {
  result("BackDoor(5, 5000)");
  EXPECT_EQ(rm_purge_limit(), 1000);
  result("BackDoor(5, -4)");
  EXPECT_EQ(rm_purge_limit(), 0);
  EXPECT_EQ(rm_purge_count(), 0u) << "every kept handle is released";
  // Cutting 2.5 down to 2 would have changed the limit, so the 0 that remains shows that the call
  // set nothing.
  EXPECT_EQ(result("BackDoor(5, 2.5)"), "0:");
  EXPECT_EQ(rm_purge_limit(), 0) << "a real is not an integer argument";
}

TEST_F(BackDoorTest, SelectorSevenAddsToTheBudgetUpToThePhysicalMemory) {
  // A fixed start makes the sums exact: 100000 + 1000 = 101000, and the quoted "1000" brings it to
  // 102000.
  g_mem_budget = 100000;
  EXPECT_EQ(result("BackDoor(7, 1000)"), "1:101000");
  EXPECT_EQ(result("BackDoor(7, \"1000\")"), "1:102000") << "the number is converted";
  win::MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  win::GlobalMemoryStatus(&ms);
  // The budget is a 32-bit number, so on a machine with more memory than that can express the
  // bound is 0xFFFFFFFF.
  const uint64_t physical = ms.dwTotalPhys > 0xFFFFFFFFull ? 0xFFFFFFFFull : ms.dwTotalPhys;
  // Four raises ask for 8000000000 bytes, more than 32 bits hold, so the bound is reached whatever
  // memory the machine has.
  for (int i = 0; i < 4; ++i) result("BackDoor(7, 2000000000)");
  EXPECT_EQ(g_mem_budget, physical) << "a raise past the machine\"s memory stops there";
  // The answer is the budget as a 32-bit integer.
  const uint64_t lowered = physical > 2147483647u ? physical - 2147483647u : 0;
  // With a budget of 4294967295 the call leaves 2147483648, which reads as -2147483648 in a signed
  // 32-bit answer. The cast builds the same wrapped number for the comparison.
  EXPECT_EQ(result("BackDoor(7, -2147483647)"), "1:" + std::to_string(static_cast<int32_t>(lowered)));
  EXPECT_EQ(g_mem_budget, lowered);
  // Each call takes off almost half of the 32-bit range, so three more would pass zero from any
  // starting value.
  for (int i = 0; i < 3; ++i) result("BackDoor(7, -2147483647)");
  EXPECT_EQ(g_mem_budget, 0u) << "the budget does not wrap round below zero";
}

TEST_F(BackDoorTest, FillingAddsRecordsThatTheDirectoryCounts) {
  const std::string before = result("BackDoor(22, 1)");
  ASSERT_EQ(before.substr(0, 2), "1:");
  // The first two characters are the kind and the colon, and the number of records follows them.
  const int n = std::stoi(before.substr(2));
  // Selector 24 takes the file, the size of a record and how many to add. It answers 0 whether or
  // not it adds anything, so selector 22's count is the evidence: it rises by 10 here and stays
  // put for a size of 0 or a count of -1.
  EXPECT_EQ(result("BackDoor(24, 1, 100, 10)"), "1:0");
  EXPECT_EQ(result("BackDoor(22, 1)"), "1:" + std::to_string(n + 10));
  EXPECT_EQ(result("BackDoor(24, 1, 0, 10)"), "1:0");
  EXPECT_EQ(result("BackDoor(24, 1, 100, -1)"), "1:0");
  EXPECT_EQ(result("BackDoor(22, 1)"), "1:" + std::to_string(n + 10));
}

TEST_F(BackDoorTest, FillingStopsAtItsBoundInAll) {
  const int n = std::stoi(result("BackDoor(22, 1)").substr(2));
  const uint32_t size = 16u << 20;
  // Five records of 16 MiB ask for 80 MiB in all. Integer division of the limit by the size gives
  // the whole records that fit, and the count may rise by only that many.
  EXPECT_EQ(result("BackDoor(24, 1, " + std::to_string(size) + ", 5)"), "1:0");
  EXPECT_EQ(result("BackDoor(22, 1)"), "1:" + std::to_string(n + SFBACK_FILL_LIMIT / size));
}

TEST_F(BackDoorTest, StatisticsAndBackPointers) {
  const std::string text = result("BackDoor(15)");
  EXPECT_NE(text.find("MaxUsableMem"), std::string::npos) << text;
  EXPECT_EQ(result("BackDoor(14, 1)"), "1:1");
}

// Icon 1 of the piece with tables 87 and 86 of two entries.
struct MoveTablesTest : BackDoorTest {
  // The icon that carries both tables. Zero means that none has been found yet, which also keeps
  // the search in SetUp going.
  IconId holder = 0;
  void SetUp() override {
    BackDoorTest::SetUp();
    // Takes the lowest valid icon number from 1 to 6, since the tests need some existing icon and
    // not a particular one.
    for (uint32_t n = 1; n <= 6 && !holder; ++n)
      if (nd_is_valid_icon(nd_make_id(1, n))) holder = nd_make_id(1, n);
    ASSERT_NE(holder, 0u);
    // Tag 501 is in both tables and 502 only in table 87, so the move meets an entry with a
    // counterpart and one without.
    put_table(87, {{501, "first"}, {502, "second"}});
    put_table(86, {{501, "alt"}});
  }
  // Builds a tag list from the pairs and stores it on the icon under the given tag. The list is
  // still this method's own after the put, so it is freed here.
  void put_table(int16_t tag, const std::vector<std::pair<int16_t, std::string>>& entries) {
    win::HGLOBAL list = tag_new_list();
    for (const auto& [t, text] : entries) ASSERT_TRUE(tag_put_str(list, t, text.c_str()));
    ASSERT_EQ(nd_put_hand(holder, tag, list, static_cast<uint16_t>(tag_hand_size(list))), 0);
    tag_free_list(list);
  }
  // Reads one string from the file record of a type, found through the file's index slot. A slot
  // of 0 means that there is no such record and gives an empty string.
  static std::string entry(int16_t type, int16_t tag) {
    const uint32_t number = nd_index_slot(1, type);
    if (!number) return "";
    char buffer[64];
    fg_get_str(rm_make_id(1, number), tag, buffer, sizeof buffer);
    return buffer;
  }
};

TEST_F(MoveTablesTest, TheTablesMoveIntoTheFileRecords) {
  EXPECT_EQ(result("BackDoor(19, 1)"), "0:");
  // Table 87 ends up in the record of type 12 and table 86 in that of type 11, under the same
  // tags. Only then are the icon's own tables gone, which the zero lengths show.
  EXPECT_EQ(entry(12, 501), "first");
  EXPECT_EQ(entry(12, 502), "second");
  EXPECT_EQ(entry(11, 501), "alt");
  EXPECT_EQ(nd_get_len(holder, 87), 0);
  EXPECT_EQ(nd_get_len(holder, 86), 0);
}

TEST_F(MoveTablesTest, AFailedWriteKeepsTheIconsTables) {
  // The file's record of type 11 is damaged, so the second write of the
  // first entry fails after the first has gone into record 12.
  const uint16_t number = rm_free_record_number(rm_make_id(1, 2));
  ASSERT_NE(number, 0);
  win::HGLOBAL junk = mem_alloc(16, MEM_MOVABLE_ZERO);
  std::memset(mem_lock(junk), 0x7F, 16);
  mem_unlock(junk);
  ASSERT_EQ(rm_put_record(rm_make_id(1, number), 11, junk, 16), 0);
  rm_release_record(rm_make_id(1, number), 0);
  // Selector 19 finds its target through this slot, so pointing it at the junk record makes the
  // write to type 11 fail while type 12 still works.
  nd_set_index_slot(1, 11, number);
  // The answer is not checked. What matters is which data is left: 501 in record 12 and both
  // tables on the icon.
  result("BackDoor(19, 1)");
  EXPECT_EQ(entry(12, 501), "first") << "what was written stays";
  EXPECT_GT(nd_get_len(holder, 87), 0) << "the tables are not deleted after a failure";
  EXPECT_GT(nd_get_len(holder, 86), 0);
}

}  // namespace

// Selector 8 over the program's font tables: a font found by its Windows
// name without case, its record by point size, and the record's mapping
// state changed only to a block the record has.
TEST_F(BackDoorTest, SelectorEightAnswersOfTheFontRecordOfAFontAndSize) {
  const int arial = tfn_add("Arial", FONT_PLATFORM_WIN);
  ASSERT_GT(arial, 0);
  // Each point size of a font has a record of its own, so 12 and 14 can be given different states
  // below.
  const int twelve = tft_add_font(arial, 12);
  ASSERT_GT(twelve, 0);
  const int fourteen = tft_add_font(arial, 14);
  ASSERT_GT(fourteen, 0);
  // Which record measured as an outline font is the display's business:
  // set it, one of each.
  TextStyle* style = tft_lock_entry(fourteen);
  ASSERT_NE(style, nullptr);
  style->win.scalable = 0;
  tft_unlock(fourteen);
  style = tft_lock_entry(twelve);
  ASSERT_NE(style, nullptr);
  style->win.scalable = 1;
  tft_unlock(twelve);

  // The fourth argument picks the question: 0 or none asks outline or bitmap, 1 which block is in
  // use, 2 the Mac size, and 3 has no answer. The name matches without case and a size may come as
  // text, but a size or font without a record gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"BackDoor(8, \"arial\", 12)", "0:outline"}, {"BackDoor(8, \"Arial\", \"12\", 0)", "0:outline"},
      {"BackDoor(8, \"Arial\", 14)", "0:bitmap"},  {"BackDoor(8, \"Arial\", 12, 1)", "0:win"},
      {"BackDoor(8, \"Arial\", 12, 2)", "1:0"},    {"BackDoor(8, \"Arial\", 12, 3)", "0:"},
      {"BackDoor(8, \"Arial\", 13)", "0:"},        {"BackDoor(8, \"Arial\", 70000)", "0:"},
      {"BackDoor(8, \"Helvetica\", 12)", "0:"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(result(call), expected) << call;

  EXPECT_EQ(result("BackDoor(8, \"Arial\", 12, 101)"), "0:");
  EXPECT_EQ(result("BackDoor(8, \"Arial\", 12, 1)"), "0:win") << "no Mac size: the Mac block cannot count";
  // Once the Mac block has a size, the same call with 101 that had no effect above switches the
  // record to it.
  style = tft_lock_entry(twelve);
  style->mac.size = 12;
  tft_unlock(twelve);
  EXPECT_EQ(result("BackDoor(8, \"Arial\", 12, 2)"), "1:12");
  result("BackDoor(8, \"Arial\", 12, 101)");
  EXPECT_EQ(result("BackDoor(8, \"Arial\", 12, 1)"), "0:mac");
  // Exactly one of the two flags is set after the switch: the Mac one replaces the Windows one
  // instead of joining it.
  EXPECT_EQ(tft_flags(twelve) & (FONT_FLAG_MAC | FONT_FLAG_WIN), FONT_FLAG_MAC);
  // 100 is the way back to the Windows block, as 101 is the way to the Mac one.
  result("BackDoor(8, \"Arial\", 12, 100)");
  EXPECT_EQ(result("BackDoor(8, \"Arial\", 12, 1)"), "0:win");
  EXPECT_EQ(result("BackDoor(8, \"Arial\", 14, 1)"), "0:win") << "the other size's record is its own";
  // The size records go first, since they were made from the font number that the name table gave
  // out.
  tft_free();
  tfn_free();
}
