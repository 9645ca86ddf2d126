// Tests of styles inside text objects: style ranges applied and removed over
// selections and at the caret, and the runs rebuilt from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ed_style_fixture.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/pending.h"

namespace {

using namespace win;

// Style ranges are what a text object stores, and runs are worked out from them. The tests add or
// remove ranges, by selection commands or directly in the locked record, then check the ranges
// left and the runs that result. A range change reaches the runs through ranges_changed, and
// first_changed tells how much must be laid out again. Styles chosen at a caret wait in a pending
// set until text is typed.
class EdStyleTest : public style_test::TextObjectStyleTest {
 protected:
  // The resolved style's bits at each character.
  std::string bits(uint32_t bit) {
    // Asking for a run's style first brings the runs up to date with the ranges, so the loop reads
    // resolved styles.
    ed_run_style(ed_, 0, nullptr);
    std::string out;
    for (int p = 0; p < ed_text_length(ed_); ++p)
      out += (ts_style_bits(ed_style_at(ed_, p), 1) & bit) ? 'x' : '.';
    return out;
  }
  // The bit is in the mask either way, so switching off is a request of its own and not the lack
  // of one.
  void set_bits(uint32_t bit, bool on) { ed_set_selection_style_bits(ed_, bit, on ? bit : 0); }
  int defined(uint32_t bits) {
    const int s = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_style_bits(s, 1, bits, bits);
    return s;
  }
  // The pointer holds only until unlock(), so a test locks again after a command instead of
  // keeping the old pointer.
  TextObject* lock() { return static_cast<TextObject*>(GlobalLock(ed_)); }
  void unlock() { GlobalUnlock(ed_); }
};

TEST_F(EdStyleTest, BoldWordAndPlainAgain) {
  text("one two three");
  select(4, 7);
  set_bits(TS_BOLD, true);
  auto rs = ranges();
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].kind, ED_RANGE_STYLE);
  EXPECT_EQ(rs[0].start, 4);
  EXPECT_EQ(rs[0].end, 7);
  EXPECT_EQ(ts_style_kind(rs[0].value, 1), TS_KIND_EDIT_CHAR);
  EXPECT_EQ(bits(TS_BOLD), "....xxx......");
  // Bold again changes nothing; plain removes the edit's own range.
  set_bits(TS_BOLD, true);
  EXPECT_EQ(ranges().size(), 1u);
  set_bits(TS_BOLD, false);
  EXPECT_TRUE(ranges().empty());
  EXPECT_EQ(bits(TS_BOLD), ".............");
}

TEST_F(EdStyleTest, PlainOverADefinedStyleWritesAnOffStyle) {
  text("one two three");
  const int bold = defined(TS_BOLD | TS_ITALIC);
  select(0, 13);
  ed_add_selection_style(ed_, bold);
  select(4, 7);
  set_bits(TS_BOLD, false);
  auto rs = ranges();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].value, bold);  // a defined style's range is never cut
  EXPECT_EQ(rs[0].start, 0);
  EXPECT_EQ(rs[0].end, 13);
  EXPECT_EQ(ts_style_kind(rs[1].value, 1), TS_KIND_EDIT_CHAR_OFF);
  // The off style's mask has bold alone, so italic from the defined style still shows through at 4
  // to 6.
  EXPECT_EQ(ts_style_mask(rs[1].value, 1), TS_BOLD);
  EXPECT_EQ(bits(TS_BOLD), "xxxx...xxxxxx");
  EXPECT_EQ(bits(TS_ITALIC), "xxxxxxxxxxxxx");
}

TEST_F(EdStyleTest, BoldAtTheCaretGoesToTheNextTypedTextOnly) {
  text("ab");
  // Moving the caret away forgets the pending bold.
  select(1, 1);
  set_bits(TS_BOLD, true);
  EXPECT_TRUE(ranges().empty());
  // The pending bold belonged to the caret at 1. Going to 0 drops it, so the typed "w" is plain.
  select(0, 0);
  type("w");
  EXPECT_EQ(bits(TS_BOLD), "...");
  select(2, 2);
  set_bits(TS_BOLD, true);
  EXPECT_TRUE(ranges().empty());
  type("XY");
  EXPECT_EQ(bits(TS_BOLD), "..xx.");
  type("Z");  // typing on at the end of bold text stays bold
  EXPECT_EQ(bits(TS_BOLD), "..xxx.");
}

TEST_F(EdStyleTest, BoldSwitchedOffAtTheCaretInsideBoldText) {
  text("abcd");
  select(0, 4);
  set_bits(TS_BOLD, true);
  select(2, 2);
  // At a caret the command changes only what is typed next. The four bold characters keep their
  // style, and the two dashes part them into bold 0 to 2 and 4 to 6.
  set_bits(TS_BOLD, false);
  type("--");
  EXPECT_EQ(bits(TS_BOLD), "xx..xx");
}

TEST_F(EdStyleTest, TypingOverASelectionKeepsItsStyle) {
  text("one two three");
  select(4, 7);
  set_bits(TS_ITALIC, true);
  select(4, 7);
  // The X replaces all three italic characters, so it has to take over their style although none
  // of the styled text is left.
  type("X");
  EXPECT_EQ(bits(TS_ITALIC), "....x......");
}

TEST_F(EdStyleTest, RetypingInsideStyledTextKeepsTheRunsAndRelayoutLocal) {
  text("one two three");
  select(4, 7);
  set_bits(TS_BOLD, true);
  EXPECT_EQ(bits(TS_BOLD), "....xxx......");  // runs resolved
  TextObject* r = lock();
  // Clearing the mark first means that the value read below comes from this one edit.
  r->first_changed = ED_LAYOUT_NONE;
  unlock();
  select(5, 6);
  type("W");
  r = lock();
  // Replacing a character within one style leaves the runs valid, so nothing is marked for
  // resolving and layout restarts at 5, the replaced character, rather than at the start of the
  // text.
  EXPECT_EQ(r->ranges_changed, 0);
  EXPECT_EQ(r->first_changed, 5);
  unlock();
  EXPECT_EQ(bits(TS_BOLD), "....xxx......");
}

TEST_F(EdStyleTest, RangesOfOneStyleMergeAndRemovalSplits) {
  text("0123456789");
  const int s = defined(TS_UNDERLINE);
  TextObject* r = lock();
  RangeEntry a{1, 4, s, ED_RANGE_STYLE, 0}, b{3, 6, s, ED_RANGE_STYLE, 0};
  ed_record_add_range(r, &a);
  ed_record_add_range(r, &b);
  // The new range shares only the boundary 6 with the second, and the first two overlap from 3 to
  // 4. All three must end as one range from 1 to 8.
  ed_add_style_range(r, s, 6, 8);  // touches the second
  unlock();
  auto rs = ranges();
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].start, 1);
  EXPECT_EQ(rs[0].end, 8);
  select(3, 5);
  // The style is named here, so even a defined style's range is cut, unlike when a single
  // attribute is switched off. Taking 3 to 5 out of 1 to 8 leaves 1 to 3 and 5 to 8.
  ed_remove_selection_style(ed_, s);
  EXPECT_EQ(bits(TS_UNDERLINE), ".xx..xxx..");
  ASSERT_EQ(ranges().size(), 2u);
}

TEST_F(EdStyleTest, ResolvedRuns) {
  // No ranges: one run of the default style.
  text("plain");
  TextObject* r = lock();
  // The flag is set by hand so that the resolve call rebuilds the runs.
  r->ranges_changed = 1;
  ed_resolve_runs(r);
  unlock();
  ASSERT_EQ(ed_run_count(ed_), 1);
  EXPECT_EQ(ed_style_at(ed_, 0), ED_DEFAULT_STYLE);

  // An expression inside bold text keeps its characters in one run although
  // another range starts inside it.
  text("0123456789AB");
  const int bold = defined(TS_BOLD), italic = defined(TS_ITALIC);
  r = lock();
  // The ranges have edges at 0, 1, 2, 3, 5, 7, 10 and 12. The mark's edges 1 and 2 start no run, 5
  // is inside the expression, and 12 is the end of the text, which leaves 0, 3, 7 and 10.
  RangeEntry b{0, 10, bold, ED_RANGE_STYLE, 0}, x{3, 7, 0, ED_RANGE_EXPRESSION, 0},
      i{5, 12, italic, ED_RANGE_STYLE, 0}, m{1, 2, 0xFF, ED_RANGE_MARK, 0};
  for (RangeEntry* e : {&b, &x, &i, &m}) ed_record_add_range(r, e);
  r->ranges_changed = 1;
  ed_resolve_runs(r);
  // A full resolve asks for the whole text to be laid out again, in contrast to the local mark
  // left by typing.
  EXPECT_EQ(r->first_changed, ED_LAYOUT_ALL);
  EXPECT_EQ(r->ranges_changed, 0);
  unlock();
  std::vector<int> starts;
  for (int k = 0; k < ed_run_count(ed_); ++k) {
    TextRun run{};
    ed_get_run(ed_, k, &run);
    starts.push_back(run.start);
  }
  // The runs at 3 and 7 are both bold and italic, yet stay apart because an expression keeps a run
  // to itself.
  EXPECT_EQ(starts, (std::vector<int>{0, 3, 7, 10}));
  EXPECT_EQ(bits(TS_BOLD), "xxxxxxxxxx..");
  // The expression's characters show in one style: what is in force at its end.
  EXPECT_EQ(bits(TS_ITALIC), "...xxxxxxxxx");
}

TEST_F(EdStyleTest, PlaceholderRunsKeepTheirFlag) {
  text("ab{cd");
  TextObject* r = lock();
  // The run table is written directly, so it is locked around the changes. The three runs stand
  // for "ab", the placeholder "{" and "cd".
  ed_lock_tables(r);
  r->runs[0] = TextRun{0, 0, ED_DEFAULT_STYLE, 0};
  r->runs[1] = TextRun{2, 0, ED_DEFAULT_STYLE, ED_RUN_PLACEHOLDER};
  r->runs[2] = TextRun{3, 0, ED_DEFAULT_STYLE, 0};
  r->run_count = 3;
  ed_unlock_tables(r);
  // The expression covers just the placeholder, so resolving makes a run at 2 again. That run must
  // take its flag from the old one, since the range carries none.
  RangeEntry x{2, 3, 0, ED_RANGE_EXPRESSION, 0};
  ed_record_add_range(r, &x);
  r->ranges_changed = 1;
  ed_resolve_runs(r);
  unlock();
  ASSERT_EQ(ed_run_count(ed_), 3);
  TextRun run{};
  ed_get_run(ed_, 1, &run);
  EXPECT_EQ(run.start, 2);
  EXPECT_EQ(run.flags, ED_RUN_PLACEHOLDER);
  ed_get_run(ed_, 2, &run);
  EXPECT_EQ(run.flags, 0);
}

TEST_F(EdStyleTest, RangesPastTheTextGiveRunsWithinIt) {
  text("abcd");
  const int bold = defined(TS_BOLD);
  TextObject* r = lock();
  // The range begins before the text and ends far beyond its 4 characters. A single run shows that
  // neither end made a run of its own.
  RangeEntry e{-3, 50, bold, ED_RANGE_STYLE, 0};
  ed_record_add_range(r, &e);
  r->ranges_changed = 1;
  ed_resolve_runs(r);
  unlock();
  ASSERT_EQ(ed_run_count(ed_), 1);
  EXPECT_EQ(bits(TS_BOLD), "xxxx");
}

TEST_F(EdStyleTest, PendingSetOfAPosition) {
  text("0123456789");
  const int a = defined(TS_BOLD), b = defined(TS_ITALIC), c = defined(TS_UNDERLINE);
  TextObject* r = lock();
  // The third range is empty, at the point where the second ends.
  RangeEntry ra{0, 2, a, ED_RANGE_STYLE, 0}, rb{2, 5, b, ED_RANGE_STYLE, 0}, rc{5, 5, c, ED_RANGE_STYLE, 0};
  for (RangeEntry* e : {&ra, &rb, &rc}) ed_record_add_range(r, e);
  struct Case {
    int p;
    std::vector<int> want;
  };
  // A range counts when it starts before the position and ends at or after it, so 2 gives the
  // first range and not the second, and 5 leaves out the empty one. At 0 nothing comes before, and
  // the range starting there is used.
  for (const Case& k : {Case{0, {a}}, Case{2, {a}}, Case{3, {b}}, Case{5, {b}}, Case{6, {}}}) {
    // Each call replaces the set, so no style from the previous position may remain.
    ed_fill_pending(r, k.p);
    std::vector<int> got;
    for (int i = 1; i <= set_entry_count(r->pending_styles); ++i)
      got.push_back(set16_get(r->pending_styles, i));
    EXPECT_EQ(got, k.want) << "at " << k.p;
    EXPECT_EQ(r->pending_valid, 1);
  }
  unlock();
}

TEST_F(EdStyleTest, PastedParagraphsKeepWholeParagraphStyles) {
  // "aa\r" then a pasted "bb\rcc" at 3..8, then "\rdd"; a centred range
  // reaching from the first paragraph into the paste is cut back to the
  // pasted paragraph starts.
  text("aa\rbb\rcc\rdd");
  const int centred = ts_new_style(TS_KIND_EDIT_PARAGRAPH, 1);
  ts_set_alignment(centred, 1, 1);
  TextObject* r = lock();
  // The paragraphs start at 0, 3, 6 and 9. The range begins at 4, inside the second, which it
  // therefore does not cover whole, so its start moves on to 6. Its end, 9, is already a paragraph
  // start and stays.
  RangeEntry e{4, 9, centred, ED_RANGE_STYLE, 0};
  ed_record_add_range(r, &e);
  ed_repair_pasted_paragraphs(r, 4, 9);
  unlock();
  auto rs = ranges();
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].start, 6);
  EXPECT_EQ(rs[0].end, 9);
}

}  // namespace
