// Text layout: word wrap, tab and decimal tab positions, line pitch, raised
// runs, alignment, points mapped to characters and back, relayout after an
// edit, and the line table's limit.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "layout_test_util.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/font.h"
#include "text/pending.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;
using layout_test::kLeft;
using layout_test::kTop;
using layout_test::LayoutTest;
using layout_test::Para;

// Lays out short texts and compares the line table, carets and hits with positions worked out in
// units of w_ and the line pitch. The table that lines() returns ends with a sentinel, whose first
// is the text length and whose top is the bottom of the text. Tests reach the object's fields
// between lock() and unlock(), and its runs between ed_lock_tables and ed_unlock_tables. Through
// first_changed they order a full layout or a move. Layouts after edits are checked against a full
// layout of the same text.
TEST_F(LayoutTest, WordWrapBreaksLinesAtBlanksAndSplitsLongWords) {
  struct Case {
    const char* text;
    // A line keeps its trailing blank: aaaa bbbb cccc breaks after ten characters, so the starts
    // are 0 and 10 and the sentinel is 14. A final carriage return opens an empty line, which
    // starts where the sentinel does, as in 0, 4, 4.
    std::vector<int> starts;  // with the sentinel's
  } cases[] = {
      {"", {0, 0}},
      {"abc\r", {0, 4, 4}},
      {"aaaa bbbb cccc", {0, 10, 14}},
      {"aaaa bbbbbb cccccc", {0, 5, 12, 18}},
      {"aaaa      bbbb", {0, 10, 14}},
      {"abcdefghijklmnop", {0, 10, 16}},
      {"ab\r\rcd", {0, 3, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The extra half character keeps rounding out of it: ten characters fit and an eleventh does
    // not.
    make(10 * w_ + w_ / 2);
    set(c.text);
    EXPECT_EQ(starts(), c.starts);
  }
  make(w_ / 2);
  set("abc");
  EXPECT_EQ(starts(), (std::vector<int>{0, 1, 2, 3}))
      << "a character wider than the line has a line of its own";
}

TEST_F(LayoutTest, EmptyTextHasOneLineWithTheCaretAtTheIndent) {
  // The paragraph is indented by 2 characters and its first line by 3 more, so the caret stands at
  // 5.
  const int s = style(10, 0, Para{0, 3 * w_, 2 * w_, 0, {}});
  TextObject* r = lock();
  ed_lock_tables(r);
  // An empty text still has one run, from which the line takes its height.
  r->runs[0] = TextRun{0, 0, static_cast<int16_t>(s), 0};
  r->run_count = 1;
  ed_unlock_tables(r);
  const int32_t bottom = edc_layout(r, nullptr, 0, 0);
  unlock();
  EXPECT_EQ(bottom, kTop + pitch(height(s)));
  EXPECT_EQ(caret(0).left, kLeft + 5 * w_);
  EXPECT_EQ(caret(0).top, kTop);
  EXPECT_EQ(caret(0).bottom, bottom);
}

TEST_F(LayoutTest, TabStopsPlaceTextAndDecimalTabsAlignAtThePoint) {
  struct Case {
    // Pixels from the layout's left: a positive value is a left stop, a negative one a decimal
    // stop at its absolute value. With -6 * w_, the 12 of 12.5 ends at column 6 and starts at 4.
    std::vector<int32_t> tabs;
    const char* text;
    int pos;
    int left;  // caret left relative to the layout's left
  } cases[] = {
      {{}, "a\tb", 2, 2 * w_},                      // no stops: a tab is one blank
      {{40}, "a\tb", 2, 40},                        // a left stop
      {{10 * w_ + w_}, "a\tb", 2, 2 * w_},          // the only stop lies past the right x
      {{-6 * w_}, "x\t12.5", 2, 4 * w_},            // text before the point ends at the stop
      {{-6 * w_}, "x\t12 5", 2, 4 * w_},            // a blank ends it too
      {{-(w_ + 5)}, "x\t123456", 2, w_ + 3},        // but it starts at least 3 pixels on
      {{3 * w_, -7 * w_}, "a\tb\t1.5", 4, 6 * w_},  // the second stop from the x after the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pos));
    make(10 * w_ + w_ / 2);
    set(c.text, {{0, style(10, 0, Para{0, 0, 0, 0, c.tabs})}});
    EXPECT_EQ(caret(c.pos).left - kLeft, c.left);
  }
}

TEST_F(LayoutTest, TabAfterTheLastUsableStopBeginsTheNextLine) {
  set("a\tb\tc", {{0, style(10, 0, Para{0, 0, 0, 0, {3 * w_}})}});
  EXPECT_EQ(starts(), (std::vector<int>{0, 3, 5}));
  const std::vector<TextLine> l = lines();
  EXPECT_EQ(caret(3).top, l[0].top) << "a caret before the wrapped tab stays on the line before";
  EXPECT_EQ(caret(3).left, kLeft + 4 * w_);
}

TEST_F(LayoutTest, LinePitchFollowsTheSpacingValue) {
  const int h = height(mono_);
  struct Case {
    // ED_SINGLE_SPACING, 0x7001 and 0x7002 give two, three and four half heights, each half
    // rounded up: a height of 15 gives 16, 24 and 32. The small values are pixels added to the
    // height, so 15 with -2 gives 13.
    int16_t spacing;
    int pitch;
  } cases[] = {{ED_SINGLE_SPACING, 2 * ((h + 1) / 2)},
               {0x7001, 3 * ((h + 1) / 2)},
               {0x7002, 4 * ((h + 1) / 2)},
               {5, h + 5},
               {0, h},
               {-2, h - 2},
               // Spacing that would move the next line above this one (a
               // damaged record) still lays the lines downwards.
               {-30000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    make(10 * w_);
    lock()->line_spacing = c.spacing;
    unlock();
    set("a\rb\rc");
    const std::vector<TextLine> l = lines();
    EXPECT_EQ(l[1].top - l[0].top, c.pitch);
    EXPECT_EQ(l[2].top - l[1].top, c.pitch);
    EXPECT_EQ(l[0].baseline, kTop + ascent(mono_));
  }
}

TEST_F(LayoutTest, RaisedAndLoweredRunsShiftByHalfAnAscent) {
  const int sup = style(10, TS_SUPERSCRIPT), sub = style(10, TS_SUBSCRIPT), big = style(24);
  const int a = ascent(mono_);
  set("xy", {{0, sup}, {1, mono_}});
  TextObject* r = lock();
  ed_lock_tables(r);
  EXPECT_EQ(r->runs[0].shift, a / 2) << "at the start of the text it is raised by half its own ascent";
  ed_unlock_tables(r);
  unlock();
  // Raising the run makes the line taller above the baseline, so the baseline itself moves down by
  // the shift.
  EXPECT_EQ(lines()[0].baseline, kTop + a + a / 2);

  make(10 * w_);
  set("ab", {{0, big}, {1, sub}});
  r = lock();
  ed_lock_tables(r);
  EXPECT_EQ(r->runs[1].shift, -(ascent(big) / 2)) << "lowered by half the ascent of the run before it";
  ed_unlock_tables(r);
  unlock();
  const int big_descent = height(big) - ascent(big);
  const int sub_descent = height(sub) - ascent(sub) + ascent(big) / 2;
  EXPECT_EQ(lines()[1].top - kTop, pitch(ascent(big) + std::max(big_descent, sub_descent)));
}

TEST_F(LayoutTest, LineStartingAtARunCountsTheRunBefore) {
  const int big = style(48);
  set("BB\rsmall\rsmall", {{0, big}, {3, mono_}});
  const std::vector<TextLine> l = lines();
  EXPECT_EQ(l[1].top - l[0].top, pitch(height(big)));
  EXPECT_EQ(l[2].top - l[1].top, pitch(height(big))) << "the second line begins at the run's start";
  EXPECT_EQ(l[3].top - l[2].top, pitch(height(mono_)));
}

TEST_F(LayoutTest, AlignmentPlacesTheLine) {
  const int width = 10 * w_ + w_ / 2;
  struct Case {
    // Alignments 0 to 3 are left, centred, right and justified. In the fourth case the two indents
    // add up to 0, yet the negative first-line indent still moves the right-aligned line: 10.5 - 2
    // - 1 puts it at 7.5 characters.
    int alignment, indent;
    int left;
  } cases[] = {{0, 0, 0},
               {1, 0, (width - 2 * w_) / 2},
               {2, 0, width - 2 * w_},
               {2, -w_, width - 2 * w_ - w_},
               {3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    make(width);
    set("ab", {{0, style(10, 0, Para{c.alignment, c.indent, c.indent < 0 ? -c.indent : 0, 0, {}})}});
    EXPECT_EQ(lines()[0].left - kLeft, c.left);
  }
}

TEST_F(LayoutTest, PointsMapToCharactersByMode) {
  set("abcd efgh ijkl\rxy");  // lines: "abcd efgh " / "ijkl\r" / "xy"
  ASSERT_EQ(starts(), (std::vector<int>{0, 10, 15, 17}));
  const std::vector<TextLine> l = lines();
  const int y0 = l[0].top + 1, y1 = l[1].top + 1;
  struct Case {
    // The field after is 1 when the point is in the right half of a cell, so the position returned
    // lies behind the character hit: 1.75 characters in gives 2. Above and below the text, strict
    // mode returns -1, while nearest mode returns 0 and the text's end, 17; l[3] is the sentinel.
    int x, y, mode, expected, after;
  } cases[] = {
      {kLeft + w_ / 4, y0, EDC_HIT_STRICT, 0, 0},
      {kLeft + w_ + w_ / 4, y0, EDC_HIT_NEAREST, 1, 0},
      {kLeft + w_ + 3 * w_ / 4, y0, EDC_HIT_NEAREST, 2, 1},  // nearer the right of the cell
      {kLeft - 3, y0, EDC_HIT_STRICT, -1, 0},
      {kLeft - 3, y0, EDC_HIT_NEAREST, 0, 0},
      {kLeft + 10 * w_, y1, EDC_HIT_STRICT, -1, 0},
      {kLeft + 10 * w_, y1, EDC_HIT_NEAREST, 14, 0},  // before the carriage return
      {kLeft, kTop - 5, EDC_HIT_STRICT, -1, 0},
      {kLeft, kTop - 5, EDC_HIT_NEAREST, 0, 0},
      {kLeft, l[3].top + 5, EDC_HIT_NEAREST, 17, 0},
      {kLeft, l[3].top + 5, EDC_HIT_STRICT, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(hit(c.x, c.y, c.mode), c.expected);
    // This reports on the latest hit, so it has to be read before the next one.
    EXPECT_EQ(edc_last_hit_after(), c.after);
  }
}

TEST_F(LayoutTest, HitAtTheEndOfAWrappedLineKeepsTheCaretOnThatLine) {
  set("abcd efgh ijkl");
  const std::vector<TextLine> l = lines();
  EXPECT_EQ(hit(kLeft + 10 * w_ + w_ / 4, l[0].top + 1, EDC_HIT_NEAREST), 10);
  EXPECT_EQ(lock()->line_end_preference, 1);
  unlock();
  const RECT rc = caret(10);
  EXPECT_EQ(rc.top, l[0].top);
  EXPECT_EQ(rc.left, kLeft + 10 * w_);
  hit(kLeft, l[1].top + 1, EDC_HIT_NEAREST);
  EXPECT_EQ(caret(10).top, l[1].top) << "without the flag the position begins the next line";
}

TEST_F(LayoutTest, JustifiedLinesSpreadTheirGapsForHitsAndCarets) {
  make(10 * w_);
  set("ab cd ef gh ij", {{0, style(10, 0, Para{3, 0, 0, 0, {}})}});  // "ab cd ef " then "gh ij"
  ASSERT_EQ(starts(), (std::vector<int>{0, 9, 14}));
  // Two gaps before the trailing blank share the 2 characters left over.
  EXPECT_EQ(caret(3, 1).left, kLeft + 4 * w_);
  // Both gaps before position 6 are one character wider, so its column 6 becomes 8, and the hit
  // below has to undo the same spread.
  EXPECT_EQ(caret(6, 1).left, kLeft + 8 * w_);
  EXPECT_EQ(caret(6, 0).left, kLeft + 6 * w_) << "without justified measuring";
  const int y = lines()[0].top + 1;
  EXPECT_EQ(hit(kLeft + 8 * w_ + w_ / 4, y, EDC_HIT_NEAREST), 6);
  EXPECT_EQ(caret(11, 1).left, kLeft + 2 * w_) << "a paragraph's last line is not spread";
}

TEST(LayoutGaps, SharesAddUpToTheWidth) {
  struct Case {
    int gaps, width;
    std::vector<int> shares;
  } cases[] = {{3, 7, {2, 3, 2, 0}}, {1, 5, {5, 0}}, {4, 0, {0}}, {0, 9, {0}}, {2, 1, {1, 0}}};
  for (const Case& c : cases) {
    // The state counts down with each call. Three gaps for 7 pixels get 7/3 rounded to 2, then 5/2
    // rounded up to 3, then the 2 left. Once the gaps are used up, or when there were none, the
    // share is 0.
    EdcGapState s{c.gaps, c.width};
    std::vector<int> got;
    for (size_t i = 0; i < c.shares.size(); ++i) got.push_back(edc_gap_width(&s));
    EXPECT_EQ(got, c.shares) << c.gaps << " gaps, " << c.width;
  }
}

TEST_F(LayoutTest, RelayoutAfterAnEditMatchesAFullLayout) {
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  set(text);
  ed_set_selection(ed_, HDC(), 20, 20);
  ed_replace_selection(ed_, "XXXXXXX ", 8);
  RECT update{};
  TextObject* r = lock();
  ASSERT_NE(r->first_changed, ED_LAYOUT_NONE);
  const int32_t bottom = edc_layout(r, &update, 0, 0);
  EXPECT_EQ(r->first_changed, ED_LAYOUT_NONE);
  unlock();
  const std::vector<TextLine> incremental = lines();
  EXPECT_GT(update.top, kTop) << "lines before the change are not redrawn";
  EXPECT_GE(update.bottom, bottom);

  std::string edited = text;
  edited.insert(20, "XXXXXXX ");
  // A new object has no earlier lines to reuse, so its table can serve as the measure for the
  // incremental one.
  ed_destroy(ed_);
  ed_ = nullptr;
  make(10 * w_ + w_ / 2);
  set(edited);
  const std::vector<TextLine> full = lines();
  ASSERT_EQ(incremental.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(incremental[i].first, full[i].first) << i;
    EXPECT_EQ(incremental[i].top, full[i].top) << i;
    EXPECT_EQ(incremental[i].left, full[i].left) << i;
  }
}

TEST_F(LayoutTest, MovePendingShiftsEveryLine) {
  set("ab\rcd");
  const std::vector<TextLine> before = lines();
  TextObject* r = lock();
  r->move_x = 4;
  r->move_y = 7;
  // A pending move shifts the present lines by move_x and move_y; the value returned is the
  // sentinel's old top plus 7.
  r->first_changed = ED_MOVE_PENDING;
  RECT update{};
  EXPECT_EQ(edc_layout(r, &update, 0, 0), before.back().top + 7);
  unlock();
  const std::vector<TextLine> after = lines();
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].top, before[i].top + 7);
    EXPECT_EQ(after[i].left, before[i].left + 4);
  }
  EXPECT_EQ(update.top, before[0].top + 7);
}

TEST_F(LayoutTest, TooManyLinesFailsWithTheMessageAndKeepsTheOldTable) {
  set("abc");
  const std::vector<TextLine> before = lines();
  test::clear_message_boxes();
  const std::string crs(5000, '\r');
  ed_set_selection(ed_, HDC(), 3, 3);
  ed_insert_text(ed_, crs.data(), static_cast<int>(crs.size()));
  TextObject* r = lock();
  r->first_changed = ED_LAYOUT_ALL;
  // With 5,001 lines the layout fails and returns the bottom of the table it kept. It also leaves
  // nothing pending.
  EXPECT_EQ(edc_layout(r, nullptr, 0, 0), before.back().top);
  EXPECT_EQ(edc_last_error(), EDC_ERR_TOO_MANY_LINES);
  EXPECT_EQ(r->first_changed, ED_LAYOUT_NONE);
  unlock();
  EXPECT_EQ(lines().size(), before.size());
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("8000"), std::string::npos) << test::message_boxes()[0].text;
}

TEST_F(LayoutTest, AFailedLayoutCutsTheOldTableAtTheEndOfAShorterText) {
  // 3,000 lines of seven characters, replaced by a shorter text of more
  // lines than a table holds: the table kept must not reach past the text.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "abcdef\r";
  set(many);
  const std::vector<TextLine> before = lines();
  const std::string crs(5000, '\r');
  ed_replace_range(ed_, crs.c_str(), 0, static_cast<int>(many.size()));
  test::clear_message_boxes();
  TextObject* r = lock();
  edc_layout(r, nullptr, 0, 0);
  EXPECT_EQ(edc_last_error(), EDC_ERR_TOO_MANY_LINES);
  unlock();
  const std::vector<TextLine> l = lines();
  // Old lines start at multiples of 7. Those from 0 to 4998 lie inside the 5,000 characters, which
  // makes 715 lines, and the sentinel makes 716, or 714 + 2.
  ASSERT_EQ(l.size(), 5000u / 7 + 2) << "the lines that start inside the text, and the end";
  for (size_t i = 0; i + 1 < l.size(); ++i) {
    EXPECT_EQ(l[i].first, before[i].first) << i;
    EXPECT_EQ(l[i].top, before[i].top) << i;
  }
  EXPECT_EQ(l.back().first, 5000);
  // The sentinel takes the old top of the first line cut off, so the last line kept has its old
  // height.
  EXPECT_EQ(l.back().top, before[l.size() - 1].top);
  // Hits and carets on the last line stay inside the text.
  const int y = l[l.size() - 2].top + 1;
  // The last line starts at 4998 and used to hold seven characters, up to 5005; nine columns in
  // must now stop at 5000.
  for (int mode : {EDC_HIT_NEAREST, EDC_HIT_STRICT}) EXPECT_LE(hit(kLeft + 9 * w_, y, mode), 5000) << mode;
  EXPECT_EQ(caret(5000).top, l[l.size() - 2].top);
}

TEST_F(LayoutTest, LineTableWithoutMemoryFailsWithTheMessage) {
  set("abc");
  const std::vector<TextLine> before = lines();
  std::string many;
  for (int i = 0; i < 30; ++i) many += "line\r";
  ed_insert_text(ed_, many.data(), static_cast<int>(many.size()));
  test::clear_message_boxes();
  TextObject* r = lock();
  r->first_changed = ED_LAYOUT_ALL;
  // Set directly before the layout so that the failure falls on the layout's allocation, and
  // cleared after it so that none is left to fail later.
  win::test::fail_next_allocations(1);
  EXPECT_EQ(edc_layout(r, nullptr, 0, 0), before.back().top);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(edc_last_error(), EDC_ERR_MEMORY);
  unlock();
  EXPECT_EQ(lines().size(), before.size());
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("computer memory"), std::string::npos);
  r = lock();
  r->first_changed = ED_LAYOUT_ALL;
  edc_layout(r, nullptr, 0, 0);
  EXPECT_EQ(edc_last_error(), 0);
  // Thirty carriage returns make 31 lines; line_count leaves out the sentinel.
  EXPECT_EQ(r->line_count, 31);
  unlock();
}

TEST_F(LayoutTest, ParagraphsPageDownAndExtents) {
  const int indented = style(10, 0, Para{0, -w_, 2 * w_, w_, {}});
  set("ab\rcd\ref", {{0, mono_}, {3, indented}});
  TextObject* r = lock();
  EXPECT_EQ(edc_para_start(r, 4), 3);
  EXPECT_EQ(edc_para_end(r, 4), 6);
  int32_t left = 0, right = 0;
  edc_range_extent(r, 0, 5, &left, &right);
  EXPECT_EQ(left, kLeft);
  // The range touches two paragraphs, so the wider one sets the extent. On its own, the second
  // runs from 2 - 1 = 1 character to 10.5 - 1 = 9.5, its right indent being one character.
  EXPECT_EQ(right, kLeft + 10 * w_ + w_ / 2);
  edc_range_extent(r, 3, 5, &left, &right);
  EXPECT_EQ(left, kLeft + w_);
  EXPECT_EQ(right, kLeft + 9 * w_ + w_ / 2);
  unlock();
  const int h = height(mono_);
  lock()->layout.bottom = kTop + 2 * pitch(h);
  unlock();
  // The layout now has room for two lines, so a page down from 0 reaches the third, which starts
  // at 6. From the end of the text the result is 0.
  EXPECT_EQ(edc_char_page_down(ed_, 0), 6);
  EXPECT_EQ(edc_char_page_down(ed_, 8), 0);
}

}  // namespace

// Relayout after edits stops at a paragraph past them and keeps the old
// lines moved; the table must equal a full layout of the same text.
TEST_F(LayoutTest, RelayoutStoppingPastTheEditsMatchesAFullLayout) {
  struct Case {
    const char* name;
    // Applied in order, each offset counted in the text as the edits before it left it. In "two
    // edits" the first adds one character, so 24 to 28 is then the second carriage return and the
    // ggg behind it, and two paragraphs join.
    std::vector<std::tuple<int, int, std::string>> edits;  // start, end, replacement
    bool lines_below_unmoved;                              // so the update stops short
  };
  const std::string text = "aaa bbb ccc ddd\reee fff\rggg hhh iii jjj kkk\rlll\rmmm nnn ooo";
  const std::vector<Case> cases = {
      {"replace one character", {{1, 2, "x"}}, true},
      {"insert that wraps", {{4, 4, "zzzz zzzz "}}, false},
      {"delete that unwraps", {{4, 12, ""}}, false},
      {"delete a carriage return", {{15, 16, ""}}, true},
      {"insert a carriage return", {{19, 19, "\r"}}, false},
      {"replace across paragraphs", {{13, 27, "qq\rrr ss tt uu"}}, true},
      {"two edits", {{1, 2, "xy"}, {24, 28, ""}}, false},
      {"in the taller paragraph", {{25, 26, "G"}}, true},
      {"in a later paragraph", {{44, 45, "L"}}, true},
      {"at the end", {{59, 59, " ppp qqq"}}, false},
      {"the whole text", {{0, 59, "new"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(10 * w_ + w_ / 2);
    // The third paragraph, 24 to 44, is taller. A line at a run's start also counts the run
    // before, so heights at both borders depend on the neighbouring paragraph.
    const int tall = style(14);
    set(text, {{0, mono_}, {24, tall}, {44, mono_}});
    const int32_t old_bottom = lines().back().top;
    for (const auto& [s, e, t] : c.edits) {
      ed_set_selection(ed_, HDC(), s, e);
      if (t.empty())
        ed_delete_selection(ed_);
      else
        ed_replace_selection(ed_, t.data(), static_cast<int>(t.size()));
    }
    RECT update{};
    TextObject* r = lock();
    edc_layout(r, &update, 0, 0);
    unlock();
    const std::vector<TextLine> early = lines();
    if (c.lines_below_unmoved)
      EXPECT_LT(update.bottom, old_bottom) << "the unchanged lines below are not redrawn";
    else
      EXPECT_GE(update.bottom, early.back().top);

    r = lock();
    // The same object is laid out again from the start, so text, styles and width are the same for
    // both tables.
    r->first_changed = ED_LAYOUT_ALL;
    edc_layout(r, nullptr, 0, 0);
    unlock();
    const std::vector<TextLine> full = lines();
    ASSERT_EQ(early.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ(early[i].first, full[i].first) << i;
      EXPECT_EQ(early[i].top, full[i].top) << i;
      EXPECT_EQ(early[i].left, full[i].left) << i;
      EXPECT_EQ(early[i].baseline, full[i].baseline) << i;
    }
  }
}
