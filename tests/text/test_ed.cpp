// Text objects: creation, and the insertions, typed characters, deletions
// and replacements with the way each moves runs, ranges and the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/str.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/pending.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace {

using namespace win;

// Rows leave one member out: set() writes 0 into the TextRun member between start and style, and
// runs() does not read it back, so a test does not notice a change there.
struct RunRow {
  int start, style, flags;
  bool operator==(const RunRow&) const = default;
};
// The last RangeEntry member is left out in the same way; set() fills it with 0 and ranges() drops
// it.
struct RangeRow {
  int start, end, value, kind;
  bool operator==(const RangeRow&) const = default;
};
// The test library finds this printer through the row's own namespace, so it has to stay beside
// the struct for a failed comparison to show readable rows.
std::ostream& operator<<(std::ostream& o, const RunRow& r) {
  return o << "(" << r.start << "," << r.style << "," << r.flags << ")";
}
std::ostream& operator<<(std::ostream& o, const RangeRow& r) {
  return o << "[" << r.start << "," << r.end << " v" << r.value << " k" << r.kind << "]";
}

// Each test gets a fresh object with an empty text. Most tests then call set() to put text, runs
// and ranges in a known state, perform one edit, and compare the rows read back.
class TextObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    str_init_text("E");
    // The rectangles start at left 10 and top 20 rather than 0, so a line position that was never
    // filled in cannot pass for a right one.
    RECT display{10, 20, 210, 120}, layout{10, 20, 210, 120};
    ed_ = ed_create(&display, &layout, 1, HWND());
    ASSERT_TRUE(ed_);
  }
  void TearDown() override { ed_destroy(ed_); }

  // Text, runs and ranges set directly.
  void set(const std::string& text, const std::vector<RunRow>& runs,
           const std::vector<RangeRow>& ranges = {}) {
    // Selecting everything and deleting it leaves the caret at 0, which is where the insertion
    // below then puts the new text.
    ed_set_selection(ed_, HDC(), 0, ed_text_length(ed_));
    ed_delete_selection(ed_);
    ed_insert_text(ed_, text.data(), static_cast<int>(text.size()));
    auto* r = static_cast<TextObject*>(GlobalLock(ed_));
    // The block is resized while this function holds no pointer into it, because a moveable block
    // may change its address; the pointer is taken on the next line.
    ASSERT_TRUE(GlobalReAlloc(r->run_block, sizeof(TextRun) * (runs.size() + 1), GMEM_MOVEABLE));
    auto* t = static_cast<TextRun*>(GlobalLock(r->run_block));
    for (size_t i = 0; i < runs.size(); ++i)
      t[i] = TextRun{static_cast<int16_t>(runs[i].start), 0, static_cast<int16_t>(runs[i].style),
                     static_cast<int16_t>(runs[i].flags)};
    GlobalUnlock(r->run_block);
    r->run_count = static_cast<int16_t>(runs.size());
    // The insertion above has already moved runs and noted a change. Clearing the counts and marks
    // here makes whatever a test reads later the result of its own edit.
    r->range_count = 0;
    r->ranges_changed = 0;
    r->first_changed = ED_LAYOUT_NONE;
    GlobalUnlock(ed_);
    // Ranges go in through the object's own call after the record is unlocked, in the order
    // listed, so the first row becomes range 1.
    for (const RangeRow& g : ranges) {
      RangeEntry e{static_cast<int16_t>(g.start), static_cast<int16_t>(g.end), g.value,
                   static_cast<int8_t>(g.kind), 0};
      ASSERT_TRUE(ed_add_range(ed_, &e));
    }
  }
  std::string text() {
    // One byte more than the longest text leaves room for a closing 0; the string is built from
    // the returned count, not by searching for that 0.
    char buf[ED_MAX_TEXT + 1];
    int n = ed_copy_text_into(ed_, 0, ED_MAX_TEXT, buf);
    return std::string(buf, static_cast<size_t>(n));
  }
  std::vector<RunRow> runs() {
    std::vector<RunRow> out;
    // Runs are numbered from 0, while ranges are numbered from 1.
    for (int i = 0; i < ed_run_count(ed_); ++i) {
      TextRun r;
      ed_get_run(ed_, i, &r);
      out.push_back({r.start, r.style, r.flags});
    }
    return out;
  }
  std::vector<RangeRow> ranges() {
    std::vector<RangeRow> out;
    // Index 0 is not a range, so the loop runs from 1 up to and including the count.
    for (int i = 1; i <= ed_range_count(ed_); ++i) {
      RangeEntry e;
      ed_get_range(ed_, i, &e);
      out.push_back({e.start, e.end, e.value, e.kind});
    }
    return out;
  }
  // Copies the record while it is locked, so its numbers can be compared after later edits.
  // Pointers inside the copy must not be followed, since the tables may be unlocked or moved by
  // then.
  TextObject snapshot() {
    auto* r = static_cast<TextObject*>(GlobalLock(ed_));
    TextObject copy = *r;
    GlobalUnlock(ed_);
    return copy;
  }
  // An empty selection, with start equal to end, is the caret.
  void caret(int pos) { ed_set_selection(ed_, HDC(), pos, pos); }

  TextHandle ed_;
};

TEST_F(TextObjectTest, IsCreatedEmptyWithItsDefaults) {
  TextObject r = snapshot();
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(r.line_spacing, 0x7000);
  EXPECT_EQ(r.draw_mode, 4);
  EXPECT_EQ(r.first_changed, -1);
  EXPECT_EQ(r.background, 0xFFFFFF);
  EXPECT_EQ(r.border, 1);
  EXPECT_EQ(r.file, 1);
  EXPECT_EQ(r.line_count, 1);
  EXPECT_EQ(runs(), (std::vector<RunRow>{{0, 2, 0}}));
  auto* rec = static_cast<TextObject*>(GlobalLock(ed_));
  // Two locks are taken so that the first unlock has to leave the table pointers valid and only
  // the second one clears them.
  ed_lock_tables(rec);
  ed_lock_tables(rec);
  EXPECT_EQ(rec->lines[0].top, 20);
  // With a line count of 1 there is still an entry at index 1: the line table carries one entry
  // beyond its last line.
  EXPECT_EQ(rec->lines[1].left, 10);
  EXPECT_EQ(rec->lines[0].baseline, 20);
  ed_unlock_tables(rec);
  EXPECT_NE(rec->runs, nullptr) << "nested: still locked";
  ed_unlock_tables(rec);
  EXPECT_EQ(rec->runs, nullptr);
  // A third unlock has no matching lock. If the count went below 0, the next lock would no longer
  // be recognised as the first one.
  ed_unlock_tables(rec);
  EXPECT_EQ(rec->lock_count, 0) << "an unlock at 0 does nothing";
  GlobalUnlock(ed_);
  EXPECT_EQ(ed_file_number(ed_), 1);
}

TEST_F(TextObjectTest, CreationFailsCleanlyWithoutMemory) {
  // Budgets that run out at each allocation in turn: every attempt either
  // gives a whole object or none.
  RECT r{0, 0, 10, 10};
  int failed = 0, made = 0;
  // 256 budgets from 0 to 4080 bytes in steps of 16, small enough steps to let creation stop at
  // different allocations.
  for (uint64_t budget = 0; budget < 4096; budget += 16) {
    win::test::set_available_memory(budget);
    TextHandle h = ed_create(&r, &r, 1, HWND());
    // The limit is lifted before the object is used, so the insertion and the destruction below
    // cannot fail for lack of memory.
    win::test::clear_available_memory();
    if (!h) {
      ++failed;
      continue;
    }
    ++made;
    EXPECT_EQ(ed_run_count(h), 1);
    ed_insert_text(h, "ok", 2);
    EXPECT_EQ(ed_text_length(h), 2);
    ed_destroy(h);
  }
  // Both outcomes must occur; otherwise the loop could pass without having tried a failing or a
  // succeeding creation.
  EXPECT_GT(failed, 2);
  EXPECT_GT(made, 0);
}

// Insertions at p: runs and ranges by the paragraph-start rules.
TEST_F(TextObjectTest, InsertionFollowsTheParagraphStartRules) {
  // In "ab\rcd", inserting at 3 leaves the run start at 3 and the first range at 0..3, so the new
  // character joins the second paragraph and its range grows from 3..5 to 3..6. Inserting at 2,
  // before the carriage return, belongs to the first paragraph: its range becomes 0..4 and the
  // second run moves to 4.
  struct Case {
    const char* name;
    int at;
    std::vector<RunRow> runs_after;
    std::vector<RangeRow> ranges_after;
  } cases[] = {
      // "ab\rcd": paragraphs at 0 and 3; a style range over each.
      {"at 0", 0, {{0, 10, 0}, {4, 20, 0}}, {{0, 4, 7, 1}, {4, 6, 8, 1}}},
      {"mid-paragraph", 1, {{0, 10, 0}, {4, 20, 0}}, {{0, 4, 7, 1}, {4, 6, 8, 1}}},
      {"before the carriage return", 2, {{0, 10, 0}, {4, 20, 0}}, {{0, 4, 7, 1}, {4, 6, 8, 1}}},
      {"second paragraph start", 3, {{0, 10, 0}, {3, 20, 0}}, {{0, 3, 7, 1}, {3, 6, 8, 1}}},
      {"text end", 5, {{0, 10, 0}, {3, 20, 0}}, {{0, 3, 7, 1}, {3, 6, 8, 1}}},
  };
  for (const Case& c : cases) {
    set("ab\rcd", {{0, 10, 0}, {3, 20, 0}}, {{0, 3, 7, 1}, {3, 5, 8, 1}});
    caret(c.at);
    ed_insert_text(ed_, "X", 1);
    EXPECT_EQ(runs(), c.runs_after) << c.name;
    EXPECT_EQ(ranges(), c.ranges_after) << c.name;
    TextObject r = snapshot();
    EXPECT_EQ(r.sel_start, c.at + 1) << c.name;
    EXPECT_EQ(r.sel_end, c.at + 1);
    EXPECT_EQ(r.length, 6);
    // The insertion point itself is recorded, not the character before it; set() cleared the mark
    // for each case, so no earlier edit shows through.
    EXPECT_EQ(r.first_changed, c.at) << c.name;
  }
}

TEST_F(TextObjectTest, TypingAtTheEndOfABoldWordExtendsIt) {
  set("plain bold rest", {{0, 1, 0}, {6, 5, 0}, {10, 1, 0}}, {{6, 10, 5, 1}});
  // Position 10 is both the end of the bold run and the start of the plain one. It is not a
  // paragraph start, so the plain run moves to 11 and the new character falls to the bold run on
  // its left.
  caret(10);
  EXPECT_EQ(ed_type_char(ed_, HDC(), 'X'), 1);
  EXPECT_EQ(text(), "plain boldX rest");
  EXPECT_EQ(runs(), (std::vector<RunRow>{{0, 1, 0}, {6, 5, 0}, {11, 1, 0}}));
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{6, 11, 5, 1}})) << "the range ending at the caret grows";
}

TEST_F(TextObjectTest, TypedControlCharactersAreRefused) {
  set("ab", {{0, 2, 0}});
  caret(1);
  for (int c : {0, 8, 10, 27, 31, 127}) EXPECT_EQ(ed_type_char(ed_, HDC(), c), 0) << c;
  // Tab and carriage return are the two codes below 32 accepted here. Each accepted character
  // moves the caret on, so they pile up in order after the "a".
  for (int c : {9, 13, 32, 0xE9}) EXPECT_EQ(ed_type_char(ed_, HDC(), c), 1) << c;
  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the escape before it.
  EXPECT_EQ(text(),
            "a\t\r \xE9"
            "b");
}

TEST_F(TextObjectTest, TypingReplacesTheSelection) {
  set("hello world", {{0, 2, 0}});
  ed_set_selection(ed_, HDC(), 0, 5);
  EXPECT_EQ(ed_type_text(ed_, HDC(), "goodbye"), 1);
  // An empty text reports 0 and leaves both text and caret alone, so the caret is still at 7,
  // behind "goodbye".
  EXPECT_EQ(ed_type_text(ed_, HDC(), ""), 0);
  EXPECT_EQ(text(), "goodbye world");
  ed_set_selection(ed_, HDC(), 7, 13);
  ed_replace_selection(ed_, "!", 1);
  EXPECT_EQ(text(), "goodbye!");
  ed_set_selection(ed_, HDC(), 0, 4);
  // The count decides, not the string: with a length of 0 the "x" is ignored and the call simply
  // deletes "good".
  ed_replace_selection(ed_, "x", 0);
  EXPECT_EQ(text(), "bye!");
}

TEST_F(TextObjectTest, TextTypedAfterADeletionKeepsTheDeletedStyle) {
  set("abcdef", {{0, 2, 0}}, {{0, 3, 9, 1}});
  ed_set_selection(ed_, HDC(), 0, 3);
  ed_delete_selection(ed_);
  EXPECT_EQ(ranges(), std::vector<RangeRow>{}) << "the emptied range is removed";
  // Deleting "abc" empties its range, but value 9 is kept as the pending style for whatever is
  // typed next at that place.
  EXPECT_EQ(snapshot().pending_valid, 1);
  ed_type_char(ed_, HDC(), 'X');
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{0, 1, 9, 1}})) << "the pending style was filled here";
  EXPECT_EQ(snapshot().pending_valid, 0);

  set("abcdef", {{0, 2, 0}}, {{0, 3, 9, 1}});
  ed_set_selection(ed_, HDC(), 0, 3);
  ed_delete_selection(ed_);
  // The caret ends where it started, yet the move itself has to drop the pending style; comparing
  // positions alone would miss this.
  caret(1);
  caret(0);
  ed_type_char(ed_, HDC(), 'X');
  EXPECT_EQ(ranges(), std::vector<RangeRow>{}) << "the caret moved: no pending style";
}

TEST_F(TextObjectTest, DeletionMovesRunsAndRangesBack) {
  // Deleting 1..4 takes out "b\rc": the run at 3 lands on 1 and the ranges shrink to 0..1 and
  // 1..2. When all is deleted both runs fall on 0 and the later one, style 20, remains. Deleting
  // 3..5 leaves the second run at the text's end with nothing to cover, so it goes, as does its
  // emptied range.
  struct Case {
    int start, end;
    const char* text;
    std::vector<RunRow> runs_after;
    std::vector<RangeRow> ranges_after;
  } cases[] = {
      {1, 4, "ad", {{0, 10, 0}, {1, 20, 0}}, {{0, 1, 7, 1}, {1, 2, 8, 1}}},
      {0, 5, "", {{0, 20, 0}}, {}},
      {3, 5, "ab\r", {{0, 10, 0}}, {{0, 3, 7, 1}}},
      {2, 2, "ab\rcd", {{0, 10, 0}, {3, 20, 0}}, {{0, 3, 7, 1}, {3, 5, 8, 1}}},
  };
  for (const Case& c : cases) {
    set("ab\rcd", {{0, 10, 0}, {3, 20, 0}}, {{0, 3, 7, 1}, {3, 5, 8, 1}});
    ed_set_selection(ed_, HDC(), c.start, c.end);
    ed_delete_selection(ed_);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(runs(), c.runs_after) << c.start << ".." << c.end;
    EXPECT_EQ(ranges(), c.ranges_after) << c.start << ".." << c.end;
    int s, e;
    // The caret must collapse to the deletion's start, also for the empty selection, where nothing
    // was removed.
    ed_get_selection(ed_, &s, &e);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.start);
  }
}

TEST_F(TextObjectTest, OverlappingRangesOfOneStyleMergeAfterADeletion) {
  set("abcdefgh", {{0, 2, 0}}, {{0, 3, 4, 1}, {2, 6, 4, 1}, {1, 5, 6, 1}, {0, 8, 0xFF, 6}});
  // Removing one character turns 2..6 into an unchanged range and 0..8 into 0..7. The two ranges
  // of value 4 overlap and join to 0..6, while 1..5 stays separate because its value is 6.
  ed_set_selection(ed_, HDC(), 6, 7);
  ed_delete_selection(ed_);
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{0, 6, 4, 1}, {1, 5, 6, 1}, {0, 7, 0xFF, 6}}));
}

TEST_F(TextObjectTest, SameStyleRunsMergeAfterADeletion) {
  set("aaBBaa", {{0, 3, 0}, {2, 4, 0}, {4, 3, 0}});
  // With "BB" gone the middle run is empty and the last one moves from 4 to 2, next to a run of
  // the same style 3; the two become one.
  ed_set_selection(ed_, HDC(), 2, 4);
  ed_delete_selection(ed_);
  EXPECT_EQ(runs(), (std::vector<RunRow>{{0, 3, 0}}));
}

TEST_F(TextObjectTest, AnEmptyValueLeavesAPlaceholder) {
  set("Value: 42!", {{0, 2, 0}, {7, 30, 0}, {9, 2, 0}}, {{7, 9, 77, 4}, {9, 10, 5, 1}});
  ed_set_selection(ed_, HDC(), 9, 10);
  // An empty value still needs a character to carry its style and range, so "{" takes its place
  // and the run is flagged. The length changes by -1, which moves the "!" range from 9..10 to 8..9
  // and the selection with it.
  ed_replace_range(ed_, "", 7, 9);
  EXPECT_EQ(text(), "Value: {!");
  EXPECT_EQ(runs(), (std::vector<RunRow>{{0, 2, 0}, {7, 30, ED_RUN_PLACEHOLDER}, {8, 2, 0}}));
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{7, 8, 77, 4}, {8, 9, 5, 1}}));
  TextObject r = snapshot();
  EXPECT_EQ(r.sel_start, 8);
  EXPECT_EQ(r.sel_end, 9);
  // A replacement marks the character before its start as changed: 7 gives 6.
  EXPECT_EQ(r.first_changed, 6);

  // Real text over the placeholder clears the run's flag. Four characters for one shift everything
  // behind by 3, so the run at 8 goes to 11.
  ed_replace_range(ed_, "1234", 7, 8);
  EXPECT_EQ(text(), "Value: 1234!");
  EXPECT_EQ(runs(), (std::vector<RunRow>{{0, 2, 0}, {7, 30, 0}, {11, 2, 0}}));
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{7, 11, 77, 4}, {11, 12, 5, 1}}));
  // At the text's start there is no character before, so the mark stays at 0 and does not go to
  // -1.
  ed_replace_range(ed_, "x", 0, 0);
  EXPECT_EQ(snapshot().first_changed, 0);
}

TEST_F(TextObjectTest, AReplacementAppliesAPendingMoveFirst) {
  set("abc", {{0, 2, 0}});
  auto* r = static_cast<TextObject*>(GlobalLock(ed_));
  // first_changed doubles as the marker for a pending move. The replacement overwrites it with a
  // text position, so the offsets must be added to the lines first or they would be lost: top 20 +
  // 5, left 10 + 3.
  r->first_changed = ED_MOVE_PENDING;
  r->move_x = 3;
  r->move_y = 5;
  GlobalUnlock(ed_);
  ed_replace_range(ed_, "X", 2, 3);
  // The record is locked anew because a pointer from before the edit may no longer be valid.
  r = static_cast<TextObject*>(GlobalLock(ed_));
  ed_lock_tables(r);
  EXPECT_EQ(r->lines[0].top, 25);
  EXPECT_EQ(r->lines[0].left, 13);
  ed_unlock_tables(r);
  EXPECT_EQ(r->first_changed, 1);
  GlobalUnlock(ed_);
}

TEST_F(TextObjectTest, TheTextIsCappedAt32766Bytes) {
  // Four bytes short of the limit: of the ten digits inserted at 3, only "0123" fits.
  std::string big(ED_MAX_TEXT - 4, 'a');
  set(big, {{0, 2, 0}});
  caret(3);
  ed_insert_text(ed_, "0123456789", 10);
  EXPECT_EQ(ed_text_length(ed_), ED_MAX_TEXT);
  EXPECT_EQ(text().substr(0, 8), "aaa0123a");
  ed_insert_text(ed_, "x", 1);
  EXPECT_EQ(ed_text_length(ed_), ED_MAX_TEXT) << "nothing inserted";
  // A typed character is reported as taken even when the full text has no room for it, so the
  // return value does not prove an insertion.
  EXPECT_EQ(ed_type_char(ed_, HDC(), 'y'), 1);
  EXPECT_EQ(ed_text_length(ed_), ED_MAX_TEXT);
  // Replacing one character frees one byte, so one letter of "longer" goes in.
  ed_replace_range(ed_, "longer", 0, 1);
  EXPECT_EQ(ed_text_length(ed_), ED_MAX_TEXT);
  EXPECT_EQ(text().substr(0, 4), "laa0") << "the replacement is cut to the room";
}

TEST_F(TextObjectTest, AnInsertionThatCannotGrowTheTextChangesNothing) {
  set("abc", {{0, 10, 0}, {1, 20, 0}});
  caret(1);
  TextObject before = snapshot();
  std::string big(4000, 'z');
  // 100 bytes cannot hold the 4000 wanted, so both calls fail while growing the text, before any
  // run or selection has been moved.
  win::test::set_available_memory(100);
  ed_insert_text(ed_, big.data(), static_cast<int>(big.size()));
  ed_replace_range(ed_, big.c_str(), 0, 1);
  win::test::set_available_memory(0);
  ed_replace_range(ed_, "", 2, 2);  // its placeholder needs a longer run table
  win::test::clear_available_memory();
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(runs(), (std::vector<RunRow>{{0, 10, 0}, {1, 20, 0}}));
  TextObject after = snapshot();
  EXPECT_EQ(after.sel_start, before.sel_start);
  EXPECT_EQ(after.first_changed, before.first_changed);
}

TEST_F(TextObjectTest, RangesAreAddedReadChangedAndMarked) {
  set("abcdef", {{0, 2, 0}});
  RangeEntry e{1, 3, 42, ED_RANGE_LINK, 0};
  EXPECT_EQ(ed_add_range(ed_, &e), 1);
  RangeEntry other{2, 4, 43, ED_RANGE_STYLE, 0};
  EXPECT_EQ(ed_add_range(ed_, &other), 2);
  RangeEntry out;
  EXPECT_EQ(ed_get_range(ed_, 3, &out), 0);
  EXPECT_EQ(ed_get_range(ed_, 0, &out), 0);
  RangeEntry change{1, 3, 99, ED_RANGE_LINK, 0};
  // The value is changed where the given start and end match the stored ones. The second attempt
  // names end 4 instead of 3, so 55 is ignored.
  ed_set_range_value(ed_, 1, &change);
  RangeEntry wrong{1, 4, 55, ED_RANGE_LINK, 0};
  ed_set_range_value(ed_, 1, &wrong);
  // The end at 100 is cut to the text length 6, and an empty area such as 4..4 adds no range.
  ed_mark_area(ed_, 2, 100, 1, 0x00FF00);
  ed_mark_area(ed_, 4, 4, 1, 0x0000FF);
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{1, 3, 99, 2}, {2, 4, 43, 1}, {2, 6, 0x00FF00, 6}}));
  ed_mark_area(ed_, 0, 5, 0, 0);
  EXPECT_EQ(ranges().size(), 3u) << "the marked area reaches past 5";
  ed_mark_area(ed_, 0, 6, 0, 0);
  ed_delete_range(ed_, 1);
  // An index beyond the count is ignored.
  ed_delete_range(ed_, 7);
  EXPECT_EQ(ranges(), (std::vector<RangeRow>{{2, 4, 43, 1}}));
}

class TextObjectDbcsTest : public TextObjectTest {
 protected:
  void SetUp() override {
    win::test::set_code_page(932);
    str_init_text("J");
    TextObjectTest::SetUp();
    // The base setup switches the text mode back to "E", so it has to be switched again after it.
    str_init_text("J");
  }
  // The object is destroyed while its own code page is still in force; the settings then go back
  // because they outlast this test.
  void TearDown() override {
    TextObjectTest::TearDown();
    win::test::set_code_page(1252);
    str_init_text("E");
  }
};

// After each edit the text from edit_end on is the text laid out last from
// edit_end - edit_delta on.
TEST_F(TextObjectTest, EditsRecordWhereTheChangedTextEnds) {
  set("abcdefghijklmnopqrst", {{0, 2, 0}});
  // The steps build on each other with no layout between them. Inserting 3 at 5 gives end 8, delta
  // 3; deleting 2 before that end gives 6 and 1; adding 2 at 15 moves the end out to 17 with delta
  // 3; deleting the first character gives 16 and 2.
  struct Step {
    int start, end;  // the selection replaced
    const char* with;
    int edit_end, delta;
  };
  for (const Step& s :
       {Step{5, 5, "XYZ", 8, 3}, Step{2, 4, "", 6, 1}, Step{15, 15, "++", 17, 3}, Step{0, 1, "", 16, 2}}) {
    ed_set_selection(ed_, HDC(), s.start, s.end);
    ed_replace_selection(ed_, s.with, static_cast<int>(std::string(s.with).size()));
    auto* r = static_cast<TextObject*>(GlobalLock(ed_));
    EXPECT_EQ(r->edit_end, s.edit_end) << s.start;
    EXPECT_EQ(r->edit_delta, s.delta) << s.start;
    GlobalUnlock(ed_);
  }
  // The rule put to use: the text from 16 on equals the starting text from 16 - 2 = 14 on.
  EXPECT_EQ(text().substr(16), std::string("abcdefghijklmnopqrst").substr(14));
}

TEST_F(TextObjectTest, AnEditWhileAMoveIsPendingKeepsBoth) {
  set("abc", {{0, 2, 0}});
  auto* r = static_cast<TextObject*>(GlobalLock(ed_));
  const int32_t top = r->display.top;
  r->first_changed = ED_MOVE_PENDING;
  r->move_y = 7;
  GlobalUnlock(ed_);
  ed_set_selection(ed_, HDC(), 1, 1);
  ed_insert_text(ed_, "x", 1);
  r = static_cast<TextObject*>(GlobalLock(ed_));
  // The edit's own position replaces the marker, while the line tops already include the 7 pixels
  // of the move.
  EXPECT_EQ(r->first_changed, 1);
  ed_lock_tables(r);
  EXPECT_EQ(r->lines[0].top, top + 7);
  ed_unlock_tables(r);
  GlobalUnlock(ed_);
}

TEST_F(TextObjectDbcsTest, ALeadByteWaitsForItsTrailByte) {
  set("ab", {{0, 2, 0}});
  caret(1);
  // The lead byte is accepted, hence the 1, but held back, so the text does not contain half a
  // character.
  EXPECT_EQ(ed_type_char(ed_, HDC(), 0x88), 1);
  EXPECT_EQ(text(), "ab") << "the first byte changes nothing";
  EXPECT_EQ(ed_type_char(ed_, HDC(), 0x9F), 1);
  EXPECT_EQ(text(),
            "a\x88\x9F"
            "b");
  int s, e;
  ed_get_selection(ed_, &s, &e);
  // The caret passes both bytes at once: 1 + 2 = 3.
  EXPECT_EQ(s, 3);
  ed_type_char(ed_, HDC(), 'c');
  EXPECT_EQ(text(),
            "a\x88\x9F"
            "cb");
}

}  // namespace
