// Tests of the style commands and queries of text objects: the selection's
// style, paragraph commands, the ruler, hot text, the summary and callbacks.
#include <gtest/gtest.h>

#include <cstring>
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

// Each test sets a short text in the object held by ed_, selects part of it, gives a style or
// ruler command, and reads the outcome back as style ranges, paragraph metrics or callback
// records. The commands act on the current selection, so the order of select() and command matters
// throughout. Positions count characters from 0 and ends are exclusive, while ruler positions are
// window x values measured from kLeft.
class EdStyleCmdTest : public style_test::TextObjectStyleTest {
 protected:
  // The stops of the paragraph holding p, as window x (negative: second kind).
  std::vector<int> stops_at(int p) {
    // The query works on the selection, so this moves the caret to p. A test must select again
    // before its next command.
    select(p, p);
    ParagraphMetrics pm{};
    ed_get_selection_style(ed_, nullptr, &pm, nullptr);
    std::vector<int> out;
    // Stops are numbered from 1 to tab_count inclusive.
    for (int i = 1; i <= pm.tab_count; ++i) {
      int second = 0;
      const int x = ed_tab_stop_x(ed_, &pm, i, &second);
      out.push_back(second ? -x : x);
    }
    // The metrics query hands its caller the block of tabs, so the caller frees it once the stops
    // are read.
    if (pm.tabs) GlobalFree(pm.tabs);
    return out;
  }
};

TEST_F(EdStyleCmdTest, SelectionStyleReportsUniformAttributesAndTheAnchorsStyle) {
  text("one two");
  select(0, 3);
  ed_set_selection_style_bits(ed_, TS_BOLD, TS_BOLD);
  EdCharInfo ci{};
  select(2, 5);  // dragged forwards: the anchor is its first character
  // Characters 2 to 4 are one bold and two plain, so the bold bit is clear. Italic is off on all
  // three, which still counts as uniform: the result says where the characters agree, not what is
  // switched on.
  uint32_t uniform = ed_get_selection_style(ed_, &ci, nullptr, nullptr);
  EXPECT_FALSE(uniform & TS_BOLD);
  EXPECT_TRUE(uniform & TS_ITALIC);
  EXPECT_EQ(ci.style_bits & TS_BOLD, static_cast<int16_t>(TS_BOLD));
  // Dragged backwards: the anchor is the end, its character the one before.
  TextObject* r = static_cast<TextObject*>(GlobalLock(ed_));
  // Both anchor ends go to 5, the end of the selection 2 to 5, so the style comes from character
  // 4, the plain "t", and no longer from the bold character 2.
  r->anchor_start = r->anchor_end = 5;
  GlobalUnlock(ed_);
  ed_get_selection_style(ed_, &ci, nullptr, nullptr);
  EXPECT_EQ(ci.style_bits & TS_BOLD, 0);
  // A caret holds no characters that could disagree, so every attribute is reported uniform. All
  // three output pointers may be null.
  select(1, 1);
  EXPECT_EQ(ed_get_selection_style(ed_, nullptr, nullptr, nullptr), ED_ALL_ATTRIBUTES);
}

TEST_F(EdStyleCmdTest, FontAndSizeTogether) {
  text("abc");
  select(0, 3);
  ASSERT_EQ(ed_set_selection_font_size(ed_, "Arial", 14), 1);
  EdCharInfo ci{};
  EXPECT_EQ(ed_get_selection_style(ed_, &ci, nullptr, nullptr) & (TS_FONT | TS_SIZE), TS_FONT | TS_SIZE);
  EXPECT_STREQ(ci.font_name, "Arial");
  EXPECT_EQ(ci.size, 14);
  // An empty font name makes the command return 0, even with a usable size beside it.
  EXPECT_EQ(ed_set_selection_font_size(ed_, "", 14), 0);
}

TEST_F(EdStyleCmdTest, ParagraphCommandsCoverWholeParagraphs) {
  text("one\rtwo three\rfour");
  // Characters 6 and 7 lie inside the second paragraph. The range grows to 4, just after the first
  // return, and to 14, which takes in the paragraph's own return at 13.
  select(6, 8);
  ed_set_paragraph_alignment(ed_, 2);
  auto rs = ranges();
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].start, 4);
  EXPECT_EQ(rs[0].end, 14);
  EXPECT_EQ(ts_style_kind(rs[0].value, 1), TS_KIND_EDIT_PARAGRAPH);
  EXPECT_EQ(ts_style_alignment(rs[0].value, 1), 2);
  // A caret in an empty last paragraph makes a pending paragraph style that
  // typing writes over the paragraph.
  text("ab\r");
  // Position 3 is the end of the text, after the return, so there is no character yet for a range
  // to cover.
  select(3, 3);
  ed_set_paragraph_alignment(ed_, 1);
  EXPECT_TRUE(ranges().empty());
  type("cd");
  rs = ranges();
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].start, 3);
  EXPECT_EQ(rs[0].end, 5);
  EXPECT_EQ(ts_style_alignment(rs[0].value, 1), 1);
}

TEST_F(EdStyleCmdTest, RulerMovesATabOnlyWhereItWas) {
  text("aa\rbb\rcc");
  // A negative entry is a stop of the second kind: -30 stands 30 from the left and comes back from
  // stops_at() as -(kLeft + 30).
  const int32_t p1[] = {50, 100}, p2[] = {100}, p3[] = {-30};
  struct P {
    int at;
    const int32_t* tabs;
    int count;
  };
  for (const P& p : {P{0, p1, 2}, P{3, p2, 1}, P{6, p3, 1}}) {
    select(p.at, p.at + 1);
    ed_set_paragraph_tabs(ed_, p.count, p.tabs);
  }
  EXPECT_EQ(stops_at(0), (std::vector<int>{kLeft + 50, kLeft + 100}));
  // The selection touches all three paragraphs, but only the first two have a stop at 100. The
  // third must come through unchanged instead of gaining one at 120.
  select(1, 7);
  ed_ruler_move_tab(ed_, kLeft + 100, kLeft + 120);
  EXPECT_EQ(stops_at(0), (std::vector<int>{kLeft + 50, kLeft + 120}));
  EXPECT_EQ(stops_at(4), (std::vector<int>{kLeft + 120}));
  EXPECT_EQ(stops_at(7), (std::vector<int>{-(kLeft + 30)}));
  // Kind changes and removal in the caret's paragraph only.
  select(1, 1);
  ed_ruler_set_tab_kind(ed_, kLeft + 50, 1);
  ed_ruler_remove_tab(ed_, kLeft + 120);
  ed_ruler_add_tab(ed_, kLeft + 200, 0);
  EXPECT_EQ(stops_at(0), (std::vector<int>{-(kLeft + 50), kLeft + 200}));
  EXPECT_EQ(stops_at(4), (std::vector<int>{kLeft + 120}));
}

TEST_F(EdStyleCmdTest, RulerMarginsStayConsistent) {
  text("abc");
  select(0, 0);
  // A left margin near the area's right pushes the right margin out and the
  // indent back.
  ed_ruler_indent(ed_, 40, kLeft, kLeft + 300);
  // A left margin at 280 leaves exactly 20 pixels before the area's end at 300. The right margin
  // therefore goes to 300, and the earlier indent of 40 has to drop to 0.
  ed_ruler_left(ed_, kLeft + 280, kLeft, kLeft + 300);
  ParagraphMetrics pm{};
  select(1, 1);
  ed_get_selection_style(ed_, nullptr, &pm, nullptr);
  EXPECT_EQ(pm.left_x, kLeft + 280);
  EXPECT_EQ(pm.right_x, kLeft + 300);
  EXPECT_EQ(pm.first_indent, 0);
  if (pm.tabs) GlobalFree(pm.tabs);
}

TEST_F(EdStyleCmdTest, Limits) {
  struct Case {
    int l, r, i, x0, w, indent, right, left;
  };
  // A first line keeps at least 20 pixels. In the first row the indent stops at 200 - 10 - 20 =
  // 170. In the fourth the indent gives 200 - 150 - 20 = 30, the right margin 150 + 50 + 20 = 220
  // and the left 200 - 20 - 50 = 130. In the third the 20 pixels do not fit, and the indent stops
  // at -10, where the line starts at x0.
  for (const Case& c : {Case{10, 200, 500, 0, 300, 170, 300, 0}, Case{10, 200, -50, 0, 300, -10, 200, 50},
                        Case{10, 15, 30, 0, 300, -10, 60, 0}, Case{150, 200, 50, 0, 300, 30, 220, 130},
                        Case{100, 200, -40, 0, 60, -40, 60, 60}}) {
    // The number names the failing row: left 10 with indent 500 shows as 10500.
    SCOPED_TRACE(c.l * 1000 + c.i);
    EXPECT_EQ(ed_limit_indent(c.l, c.r, c.i, c.x0), c.indent);
    EXPECT_EQ(ed_limit_right(c.l, c.r, c.i, c.x0, c.w), c.right);
    EXPECT_EQ(ed_limit_left(c.l, c.r, c.i, c.x0, c.w), c.left);
  }
}

TEST_F(EdStyleCmdTest, FirstIndentNeverStartsLeftOfTheLayout) {
  const int s = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_left_margin(s, 1, 10);
  ts_set_right_margin(s, 1, 0);
  ts_set_indent(s, 1, -50);
  ParagraphMetrics pm{};
  TextObject* r = static_cast<TextObject*>(GlobalLock(ed_));
  ed_para_metrics_of_style(r, s, &pm);
  EXPECT_EQ(pm.left_x + pm.first_indent, kLeft);
  // With only 15 pixels, keeping 20 for the line would push the start out past the left edge. The
  // left edge has to win.
  r->layout.right = r->layout.left + 15;  // narrower than the 20-pixel minimum line
  ts_set_indent(s, 1, 5);
  ed_para_metrics_of_style(r, s, &pm);
  EXPECT_GE(pm.left_x + pm.first_indent, kLeft);
  GlobalUnlock(ed_);
}

TEST_F(EdStyleCmdTest, HotTextIsTheUnionOfItsRanges) {
  text("0123456789");
  const int hot = ts_new_style(TS_KIND_DEFINED, 1);
  // The trigger's value is 0, so hot text is known by the bit in the style's mask, not by a
  // nonzero value.
  ts_set_trigger(hot, 1, 0);
  ASSERT_TRUE(ts_style_mask(hot, 1) & TS_TRIGGER);
  RangeEntry a{2, 5, hot, ED_RANGE_STYLE, 0}, b{4, 8, hot, ED_RANGE_STYLE, 0};
  ed_add_range(ed_, &a);
  ed_add_range(ed_, &b);
  int s = 0, e = 0;
  // Position 4 lies in both ranges, so the answer runs from the first one's start to the second
  // one's end.
  EXPECT_TRUE(ed_hot_text_at(ed_, 4, &s, &e));
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 8);
  // The end 8 is exclusive. A miss still writes both outputs, setting them to the position asked
  // about.
  EXPECT_FALSE(ed_hot_text_at(ed_, 8, &s, &e));
  EXPECT_EQ(s, 8);
  EXPECT_EQ(e, 8);
}

// Filled in by the two callbacks through their context pointer: changed and mask by the style
// change callback, summaries and summary by the selection styles callback.
struct Calls {
  int changed = 0;
  uint32_t mask = 0;
  int summaries = 0;
  std::vector<uint8_t> summary;
};

TEST_F(EdStyleCmdTest, StyleCallbacks) {
  text("centred\rleft bold");
  select(0, 1);
  ed_set_paragraph_alignment(ed_, 1);
  select(13, 17);
  ed_set_selection_style_bits(ed_, TS_BOLD, TS_BOLD);
  Calls calls;
  // The caret is in the centred paragraph when the callback is set, so the later move to 10
  // differs from the style first taken in alignment alone.
  select(2, 2);
  ed_set_style_change_callback(
      ed_,
      [](TextHandle, uint32_t mask, void* c) {
        ++static_cast<Calls*>(c)->changed;
        static_cast<Calls*>(c)->mask = mask;
      },
      &calls);
  EXPECT_EQ(calls.changed, 0);  // the first style is taken silently
  select(10, 10);
  ed_run_style_callbacks(ed_);
  EXPECT_EQ(calls.changed, 1);
  EXPECT_EQ(calls.mask, TS_ALIGNMENT);
  select(15, 15);  // plain to bold: no paragraph attribute changed
  ed_run_style_callbacks(ed_);
  EXPECT_EQ(calls.changed, 1);

  ed_set_selection_styles_callback(
      ed_,
      [](TextHandle, HGLOBAL summary, void* c) {
        auto* calls = static_cast<Calls*>(c);
        ++calls->summaries;
        const auto* b = static_cast<const uint8_t*>(GlobalLock(summary));
        int16_t n = 0;
        // The block starts with a 16-bit count, followed by one byte for each style slot. The
        // bytes are copied because the test reads them after the callback has unlocked the block.
        std::memcpy(&n, b, 2);
        calls->summary.assign(b + 2, b + 2 + n);
        GlobalUnlock(summary);
      },
      &calls);
  const int bold = ranges().back().value;
  ASSERT_EQ(ts_style_bits(bold, 1) & TS_BOLD, TS_BOLD);
  select(14, 15);
  ed_run_style_callbacks(ed_);
  ASSERT_EQ(calls.summaries, 1);
  ASSERT_EQ(static_cast<int>(calls.summary.size()), ts_slot_count(1));
  // Style numbers start at 1, so a style's byte is at its number less one. It is 1 when the whole
  // selection has the style, 2 when only part has it and 0 when none has.
  EXPECT_EQ(calls.summary[bold - 1], 1);
  // Characters 11 and 12 are plain, 13 and 14 bold, so bold is now only partly present.
  select(11, 15);
  ed_run_style_callbacks(ed_);
  EXPECT_EQ(calls.summary[bold - 1], 2);
  select(8, 8);  // a paragraph start examines the character after it
  ed_run_style_callbacks(ed_);
  EXPECT_EQ(calls.summary[bold - 1], 0);
  // At a caret with a pending set, its styles are the ones used.
  select(10, 10);
  ed_set_selection_style_bits(ed_, TS_ITALIC, TS_ITALIC);  // runs the callbacks
  // The command may have made a new style, so the size is checked again before the italic style's
  // number is used as an index.
  ASSERT_EQ(calls.summary.size(), static_cast<size_t>(ts_slot_count(1)));
  TextObject* r = static_cast<TextObject*>(GlobalLock(ed_));
  ASSERT_EQ(set_entry_count(r->pending_styles), 1);
  const int italic = set16_get(r->pending_styles, 1);
  GlobalUnlock(ed_);
  EXPECT_EQ(calls.summary[italic - 1], 1);
  EXPECT_EQ(calls.summary[bold - 1], 0);
  ed_set_style_change_callback(ed_, nullptr, nullptr);
}

}  // namespace
