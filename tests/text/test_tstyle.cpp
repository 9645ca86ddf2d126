// The text style table: a new table's default styles, slots and their
// reuse, setters, tab stops, paragraph fitting, the stored record written
// and read back (also from the other byte order and through a saved piece),
// and damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/le.h"
#include "store/ndheader.h"
#include "style_test_util.h"

namespace {

using style_test::g_current;
using style_test::StyleTest;

// Drives the style tables through the ts_ calls, which address a style by its number and the
// number of its file. A test opens or reads a table, changes styles, then checks the getters or
// the raw slot, since a getter may resolve or mask what the slot holds. The record tests fill a
// table, pack it, sometimes damage or swap the bytes, and read the result into another file number
// so that both tables can be compared. g_current is shared with the fixture and names the current
// piece, so a test sets it before the call that depends on it.
TEST_F(StyleTest, NewTableHasDefaultProgramAndButtonStyles) {
  ASSERT_EQ(ts_open_table(4), 0);
  const StyleSlot d = slot(1, 4);
  EXPECT_EQ(d.kind, TS_KIND_DEFINED);
  EXPECT_EQ(d.flags, TS_IN_USE | TS_FONTS_ENTERED);
  EXPECT_EQ(d.mask, 0x301300u | TS_DEFAULT_FULL_MASK);
  EXPECT_EQ(d.number_format, 0x8802u);
  EXPECT_EQ(d.left_margin, 5);
  EXPECT_EQ(d.right_margin, 5);
  EXPECT_EQ(d.point_size, 10);
  EXPECT_EQ(name(1, 4), "(Default Style)");
  char face[32];
  ts_style_font_name(1, 4, face, sizeof face);
  EXPECT_STREQ(face, "System");
  // Slot 2 holds every attribute of the default style.
  const StyleSlot p = slot(2, 4);
  EXPECT_EQ(p.kind, TS_KIND_PROGRAM);
  EXPECT_EQ(p.mask, d.mask);
  EXPECT_EQ(ts_compare_slots(&d, &p), 0u);
  EXPECT_EQ(ts_button_style(4), 3);
  EXPECT_EQ(ts_style_mask(3, 4), TS_FONT | TS_SIZE);
  // Slots 1 to 3 are taken as soon as the table opens, so the first style a test adds to a new
  // table gets number 4; later tests rely on that.
  EXPECT_EQ(ts_style_count(4), 3);
}

TEST_F(StyleTest, FileOpenedBesideCurrentPieceTakesItsDefaultStyle) {
  ASSERT_EQ(ts_open_table(1), 0);
  // The current piece has to be chosen, and its style 1 changed, before table 2 is opened, because
  // the default style is taken over during ts_open_table.
  g_current = 1;
  ts_add_tab(1, 1, 40);
  ts_set_cursor(1, 1, 6);
  ts_set_color(1, 1, 0x0000FF);
  ASSERT_EQ(ts_open_table(2), 0);
  EXPECT_EQ(ts_style_color(1, 2), 0x0000FFu);
  EXPECT_TRUE(tabs(1, 2).empty()) << "without tab stops";
  // Cursor 6 stays behind in file 1 just as the tab stop does, while the colour comes across.
  EXPECT_EQ(slot(1, 2).cursor, 0);
  EXPECT_EQ(tabs(1, 1), std::vector<int32_t>{40}) << "the current piece keeps its own";
}

TEST_F(StyleTest, FreedSlotsKeepTheirNumbersUntilReused) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int a = ts_new_style(TS_KIND_EDIT_CHAR, 1), b = ts_new_edit_style(TS_KIND_EDIT_CHAR, 1);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_TRUE(slot(b, 1).flags & TS_EDIT);
  // This stop gives slot 4 something to lose: when the slot is handed out again, the empty tab
  // list and zero mask show that nothing of the old style remains.
  ts_add_tab(a, 1, 10);
  ts_release_style(a, 1);
  EXPECT_FALSE(ts_style_exists(a, 1));
  EXPECT_EQ(ts_next_style(3, 1), 5) << "the walk skips the free slot";
  EXPECT_EQ(ts_next_style(5, 1), 0);
  // Passing 0 starts the walk and an answer of 0 ends it, which works because no style has the
  // number 0.
  EXPECT_EQ(ts_next_style(0, 1), 1);
  EXPECT_EQ(ts_new_style(TS_KIND_DEFINED, 1), 4) << "the first free slot is taken first";
  EXPECT_EQ(slot(4, 1).mask, 0u) << "and is cleared";
  EXPECT_TRUE(tabs(4, 1).empty());
  // Numbers outside the table do nothing.
  ts_set_color(99, 1, 5);
  EXPECT_EQ(ts_style_color(99, 1), 0u);
  EXPECT_FALSE(ts_style_exists(0, 1));
}

TEST_F(StyleTest, NextStyleAnyWalksActiveTablesInFileOrder) {
  ASSERT_EQ(ts_open_table(2), 0);
  ASSERT_EQ(ts_open_table(5), 0);
  ASSERT_EQ(ts_open_table(7), 0);
  g_current = 5;
  ts_release_style(2, 5);
  std::vector<std::pair<int, int>> seen;
  int file = 0;
  // The file number travels through the pointer while n carries the style, so both must be handed
  // back unchanged for the next step. Tables 2 and 7 are open yet give nothing, and style 2 of
  // file 5 was released, which leaves 1 and 3.
  for (int n = ts_next_style_any(0, &file); n; n = ts_next_style_any(n, &file)) seen.emplace_back(file, n);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 1}, {5, 3}})) << "only the current piece is active";
}

TEST_F(StyleTest, SettersSetValuesAndMaskBits) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int s = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  // The third argument says which bits to touch and the fourth gives their values. Italic is
  // touched but off, so it appears in the mask and not in the bits; 0x100 is dropped from both.
  ts_set_style_bits(s, 1, TS_BOLD | TS_ITALIC | 0x100, TS_BOLD | 0x100);
  EXPECT_EQ(ts_style_bits(s, 1), TS_BOLD);
  EXPECT_EQ(ts_style_mask(s, 1), TS_BOLD | TS_ITALIC) << "only style bits count";
  ts_set_style_bits(s, 1, TS_BOLD, 0);
  EXPECT_EQ(ts_style_bits(s, 1), 0u);
  ts_set_font(s, 1, "Arial", 0);
  ts_set_size(s, 1, 14);
  EXPECT_GT(ts_style_font_record(s, 1), 0);
  ts_set_size(s, 1, 16);
  // The raw slot is read here because ts_style_font_record would look the font up again and hide
  // the zero. A stale record would keep the text at size 14.
  EXPECT_EQ(slot(s, 1).font_record, 0) << "a new size is resolved again";
  const int record = ts_style_font_record(s, 1);
  // Handing the resolved record back must leave the style at the size that record was made for,
  // 16.
  ts_set_font_record(s + 0, 1, record);
  EXPECT_EQ(ts_style_size(s, 1), 16);
  // A second style is needed because s already has a size, and this case is about a font name set
  // with none.
  const int unsized = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  ts_set_font(unsized, 1, "Arial", 1);
  EXPECT_GT(ts_style_font_record(unsized, 1), 0);
  EXPECT_EQ(ts_style_size(unsized, 1), 1) << "a font without a size resolves at size 1";
  ts_set_style_icon(s, 1, 9);
  ts_set_cursor(s, 1, 3);
  ts_set_trigger(s, 1, 2);
  ts_set_auto_highlight(s, 1);
  EXPECT_EQ(ts_style_icon(s, 1), 9);
  EXPECT_EQ(ts_style_cursor(s, 1), 3);
  EXPECT_TRUE(ts_style_mask(s, 1) & TS_AUTO_HIGHLIGHT);
  ts_add_tab(s, 1, 30);
  // Clearing must drop the values along with the mask bits: the tab block goes and its count
  // returns to 0, so no pointer is left without a count to match.
  ts_clear_attributes(s, 1, TS_FONT | TS_TABS | TS_ICON | TS_CURSOR);
  const StyleSlot c = slot(s, 1);
  EXPECT_EQ(c.mask & (TS_FONT | TS_TABS | TS_ICON | TS_CURSOR), 0u);
  EXPECT_EQ(c.font_name, 0);
  EXPECT_EQ(c.font_record, 0);
  EXPECT_EQ(c.tab_count, 0);
  EXPECT_EQ(c.tabs, nullptr);
  EXPECT_EQ(ts_style_icon(s, 1), 0) << "the icon is read through the mask";
  // The name field takes 40 bytes, so a longer name is cut to 39 characters and the terminator.
  ts_set_name(s, 1, "A name that is far longer than thirty-nine characters");
  EXPECT_EQ(std::strlen(slot(s, 1).name), 39u);
  ts_set_keep(s, 1, true);
  ts_set_keep(2, 1, true);
  ts_set_keep(0, 1, true);
  EXPECT_TRUE(ts_style_keep(s, 1));
  // Style 0 with false clears the keep mark throughout the table: s and 2 were both marked above,
  // and both lose it through this one call.
  ts_set_keep(0, 1, false);
  EXPECT_FALSE(ts_style_keep(s, 1));
  EXPECT_FALSE(ts_style_keep(2, 1));
}

TEST_F(StyleTest, TabStopsKeepAscendingAbsoluteOrder) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int s = ts_new_style(TS_KIND_EDIT_PARAGRAPH, 1);
  ts_add_tab(s, 1, 0);
  EXPECT_EQ(tabs(s, 1), std::vector<int32_t>{0}) << "0 on an empty style makes a one-stop block";
  EXPECT_TRUE(ts_style_mask(s, 1) & TS_TABS);
  // Order goes by distance from zero, not by signed value: -20 sorts as 20 and so lands between 0
  // and 35.
  for (int32_t t : {50, -20, 80, 35}) ts_add_tab(s, 1, t);
  EXPECT_EQ(tabs(s, 1), (std::vector<int32_t>{0, -20, 35, 50, 80}));
  ts_add_tab(s, 1, -50);
  EXPECT_EQ(tabs(s, 1), (std::vector<int32_t>{0, -20, 35, 50, 80}))
      << "a present absolute value changes nothing";
  // Removal also matches by absolute value and answers the stop as it was stored, so asking for 20
  // gives -20. An answer of 0 for 21 means that nothing matched.
  EXPECT_EQ(ts_remove_tab(s, 1, 20), -20);
  EXPECT_EQ(ts_remove_tab(s, 1, 21), 0);
  for (int32_t t : {0, 35, 50}) ts_remove_tab(s, 1, t);
  EXPECT_EQ(tabs(s, 1), std::vector<int32_t>{80});
  EXPECT_EQ(ts_remove_tab(s, 1, 80), 80);
  EXPECT_EQ(slot(s, 1).tabs, nullptr) << "the last stop frees the block";
  EXPECT_TRUE(ts_style_mask(s, 1) & TS_TABS) << "the mask bit stays";
  // The most negative stop lies past the most positive one.
  for (int32_t t : {INT32_MIN, INT32_MAX}) ts_add_tab(s, 1, t);
  // The absolute value of INT32_MIN is 2147483648, one more than INT32_MAX and too large for
  // int32_t, so the comparison cannot simply negate the stop. Adding the negative one first makes
  // the second insertion go in front of it.
  EXPECT_EQ(tabs(s, 1), (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
  EXPECT_EQ(ts_remove_tab(s, 1, INT32_MIN), INT32_MIN);
}

TEST_F(StyleTest, ParagraphFittingKeepsTwentyPixelsOfLine) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int s = ts_new_style(TS_KIND_EDIT_PARAGRAPH, 1);
  // Sets all three values for each case, both because fitting skips a style that lacks one and
  // because the previous fit has changed the style.
  auto set = [&](int indent, int left, int right) {
    ts_set_indent(s, 1, indent);
    ts_set_left_margin(s, 1, left);
    ts_set_right_margin(s, 1, right);
  };
  // Text area x0 = 0, w = 200: right edge R = 200 - right margin.
  set(300, 10, 20);
  // R is 200 - 20 = 180, so the largest indent that leaves 20 pixels is 180 - 10 - 20 = 150, and
  // 300 is brought down to it.
  ts_fit_indent(s, 1, 0, 200);
  EXPECT_EQ(ts_style_indent(s, 1), 150) << "R - L - 20";
  set(-40, 10, 20);
  // The first line would start at 10 - 40 = -30, left of x0, so the indent rises to -10 and the
  // line starts at 0.
  ts_fit_indent(s, 1, 0, 200);
  EXPECT_EQ(ts_style_indent(s, 1), -10) << "not left of the area";
  set(30, 190, 20);
  // Here the margin gives way and the indent stays: 180 - 30 - 20 = 130 replaces 190.
  ts_fit_left_margin(s, 1, 0, 200);
  EXPECT_EQ(ts_style_left_margin(s, 1), 130) << "R - I - 20";
  set(0, 100, 150);
  // A right margin of 150 puts the edge at 50, left of the text at 100. The edge moves to 100 + 20
  // = 120, which is a margin of 200 - 120 = 80.
  ts_fit_right_margin(s, 1, 0, 200);
  EXPECT_EQ(ts_style_right_margin(s, 1), 80) << "L + 20 from the left";
  const int other = ts_new_style(TS_KIND_EDIT_PARAGRAPH, 1);
  ts_set_indent(other, 1, 500);
  ts_fit_indent(other, 1, 0, 200);
  EXPECT_EQ(ts_style_indent(other, 1), 500) << "only styles that set all three";
}

// A table with font, size, tabs (one negative), a linked icon and a gap.
void fill(int file) {
  // On a newly opened table the three styles made here get the numbers 4, 5 and 6, and the record
  // tests use those numbers and the offsets that follow from them.
  const int a = ts_new_style(TS_KIND_DEFINED, file);
  ts_set_name(a, file, "Heading");
  ts_set_font(a, file, "Arial", 1);
  ts_set_size(a, file, 18);
  ts_set_style_bits(a, file, TS_BOLD | TS_UNDERLINE, TS_BOLD);
  ts_set_color(a, file, 0x123456);
  for (int32_t t : {20, -45, 90}) ts_add_tab(a, file, t);
  const int b = ts_new_style(TS_KIND_EDIT_CHAR, file);
  ts_set_number_format(b, file, 0x4401);
  const int c = ts_new_style(TS_KIND_EDIT_PARAGRAPH, file);
  ts_set_alignment(c, file, 2);
  ts_set_indent(c, file, -12);
  ts_set_keep(c, file, true);
  ts_mark_changed(c, file, 2);
  // Releasing b last is what makes the gap: freed any earlier, its slot 5 would have been taken by
  // c.
  ts_release_style(b, file);
}

TEST_F(StyleTest, RecordWrittenAndReadBackEntryByEntry) {
  ASSERT_EQ(ts_open_table(1), 0);
  fill(1);
  std::vector<uint8_t> r = pack(1);
  ASSERT_GE(r.size(), TS_HEADER_SIZE);
  EXPECT_EQ(le_get16(r.data()), 19);
  EXPECT_EQ(le_get16(r.data() + 2), 5) << "styles 1, 2, 3, 4 and 6";
  EXPECT_EQ(le_get16(r.data() + 18), 3);
  // Entries: 84 bytes each, the heading's three stops add 6.
  size_t at = TS_HEADER_SIZE, sizes[5] = {};
  // Entries vary in length, so each is found by stepping over the ones before it: 84 fixed bytes
  // plus 2 for each stop, with the stop count at offset 30 of the entry.
  for (int i = 0; i < 5; ++i) {
    sizes[i] = 84 + 2 * le_get16(r.data() + at + 30);
    at += sizes[i];
  }
  EXPECT_EQ(sizes[3], 90u);
  // Styles 1 to 3 have no stops, so the fourth entry starts exactly 3 * 84 bytes past the header.
  // An entry opens with its own style number, which is how the gap at 5 survives.
  EXPECT_EQ(le_get16(r.data() + TS_HEADER_SIZE + 84 * 3), 4) << "the style numbers";
  EXPECT_EQ(le_get16(r.data() + TS_HEADER_SIZE + 84 * 3 + 90), 6);
  EXPECT_EQ(le_get32(r.data() + 6), at) << "the font table follows the entries";
  // The entries and the two lengths at offsets 10 and 14 account for every byte, so nothing may
  // trail the record.
  EXPECT_EQ(at + le_get32(r.data() + 14) + le_get32(r.data() + 10), r.size());
  EXPECT_TRUE(ts_table_flags(1) & 1);
  // Table 2 was not opened beforehand; reading the record sets it up.
  ASSERT_EQ(ts_read_record(2, r.data(), r.size()), 0);
  expect_same_tables(1, 2);
  EXPECT_FALSE(ts_style_exists(5, 2)) << "the skipped number is a free slot";
  EXPECT_EQ(ts_new_style(TS_KIND_EDIT_CHAR, 2), 5) << "and is reused";
  // Stops are stored in 16 bits, so -45 is written as 0xFFD3 and would come back as 65491 if it
  // were not sign-extended.
  EXPECT_EQ(tabs(4, 2), (std::vector<int32_t>{20, -45, 90})) << "negative stops keep their sign";
  EXPECT_TRUE(ts_table_flags(2) & 1) << "a change mark read sets the table flag";
}

TEST_F(StyleTest, RecordFromTheOtherByteOrderReadsTheSame) {
  ASSERT_EQ(ts_open_table(1), 0);
  fill(1);
  std::vector<uint8_t> r = pack(1);
  std::vector<uint8_t> other = r;
  // The last argument gives the direction: 0 turns a record of this byte order into the other, 1
  // turns it back. The swap works in place, hence the copy.
  ASSERT_EQ(ts_swap_record(other.data(), other.size(), 0), 1);
  EXPECT_NE(other, r);
  EXPECT_EQ(other[0], 0) << "the version is big-endian now";
  // Version 19 is 0x0013; with its bytes exchanged it reads as 0x1300, so the reader takes the
  // record for another version and answers 1 rather than the damage error.
  EXPECT_EQ(ts_read_record(3, other.data(), other.size()), 1) << "unreadable before conversion";
  ASSERT_EQ(ts_swap_record(other.data(), other.size(), 1), 1);
  EXPECT_EQ(other, r);
  ASSERT_EQ(ts_read_record(3, other.data(), other.size()), 0);
  expect_same_tables(1, 3);
  std::vector<uint8_t> v18 = r;
  le_put16(v18.data(), 18);
  EXPECT_EQ(ts_swap_record(v18.data(), v18.size(), 0), 0) << "another version is left alone";
  EXPECT_EQ(le_get16(v18.data()), 18);
}

TEST_F(StyleTest, SelectionDropsLinkedIconsWholeTableKeepsThem) {
  ASSERT_EQ(ts_open_table(24), 0);
  const int s = ts_new_style(TS_KIND_DEFINED, 24);
  ts_set_style_icon(s, 24, 77);
  const int t = ts_new_style(TS_KIND_DEFINED, 24);
  ts_set_style_icon(t, 24, 78);
  KeySet only = set_create();
  set16_add(only, static_cast<int16_t>(s));
  std::vector<uint8_t> part = pack(24, only);
  set_free(only);
  // The set names one style, so its entry comes first and the icon field sits at offset 36
  // straight after the header.
  EXPECT_EQ(le_get16(part.data() + 2), 1);
  EXPECT_EQ(le_get16(part.data() + TS_HEADER_SIZE + 36), 0) << "the written icon";
  std::vector<uint8_t> whole = pack(24);
  ASSERT_EQ(ts_read_record(25, whole.data(), whole.size()), 0);
  EXPECT_EQ(ts_style_icon(s, 25), 77) << "files 24 and 25 keep links unchecked";
  // The same bytes are read into an ordinary file number, where the link is checked: icon 77 is
  // not found, and both the value and its mask bit are dropped.
  ASSERT_EQ(ts_read_record(6, whole.data(), whole.size()), 0);
  EXPECT_EQ(ts_style_icon(s, 6), 0) << "no such navigate icon in file 6";
  EXPECT_FALSE(ts_style_mask(s, 6) & TS_ICON);
}

TEST_F(StyleTest, StoredFixesKindsNamesAndDefaultHotText) {
  ASSERT_EQ(ts_open_table(24), 0);
  ts_set_cursor(1, 24, 4);
  ts_set_trigger(1, 24, 1);
  // The next three styles are given kinds that disagree with their attributes. On reading, a left
  // margin makes a paragraph style, a paragraph style with only a colour becomes a character
  // style, and a kept program style becomes a character style.
  const int para = ts_new_style(TS_KIND_EDIT_CHAR, 24);
  ts_set_left_margin(para, 24, 8);
  const int kept = ts_new_style(TS_KIND_PROGRAM, 24);
  ts_set_keep(kept, 24, true);
  const int plain = ts_new_style(TS_KIND_EDIT_PARAGRAPH, 24);
  ts_set_color(plain, 24, 1);
  std::vector<uint8_t> r = pack(24);
  // Fill a name to the end of its field with no terminator.
  size_t at = TS_HEADER_SIZE + 84 * (para - 1);
  // The name starts at offset 42 of the entry and fills 40 bytes, ending at 82, so the fill stays
  // inside the 84-byte entry and spoils the terminator alone.
  std::memset(r.data() + at + 42, 'x', 40);
  ASSERT_EQ(ts_read_record(25, r.data(), r.size()), 0);
  EXPECT_EQ(ts_style_mask(1, 25) & TS_HOT_TEXT, 0u) << "the default style never carries hot text";
  EXPECT_EQ(ts_style_kind(para, 25), TS_KIND_EDIT_PARAGRAPH);
  EXPECT_EQ(ts_style_kind(kept, 25), TS_KIND_EDIT_CHAR);
  EXPECT_EQ(ts_style_kind(plain, 25), TS_KIND_EDIT_CHAR);
  EXPECT_EQ(std::string(slot(para, 25).name), std::string(39, 'x'));
}

TEST_F(StyleTest, DamagedRecordsAnswerErrorsAndKeepSoundStyles) {
  ASSERT_EQ(ts_open_table(1), 0);
  fill(1);
  const std::vector<uint8_t> r = pack(1);
  const size_t heading = TS_HEADER_SIZE + 84 * 3;  // style 4, with three stops
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the heading's offset
    // comes in as the second argument.
    void (*damage)(std::vector<uint8_t>&, size_t);
    int result;
    int sound;  // styles still read
  };
  // A sound count of 3 means reading stopped at the heading, the fourth entry; 5 means every entry
  // was read before the fault showed. With -1 the table is not examined.
  const Case cases[] = {
      {"short header", [](std::vector<uint8_t>& b, size_t) { b.resize(10); }, TS_ERR_DAMAGED, -1},
      {"other version", [](std::vector<uint8_t>& b, size_t) { le_put16(b.data(), 20); }, 1, -1},
      {"count past the entries", [](std::vector<uint8_t>& b, size_t) { le_put16(b.data() + 2, 9); },
       TS_ERR_DAMAGED, 5},
      {"tab count past the record",
       [](std::vector<uint8_t>& b, size_t h) { le_put16(b.data() + h + 30, 60000); }, TS_ERR_DAMAGED, 3},
      {"numbers falling", [](std::vector<uint8_t>& b, size_t h) { le_put16(b.data() + h, 2); },
       TS_ERR_DAMAGED, 3},
      {"font table outside", [](std::vector<uint8_t>& b, size_t) { le_put32(b.data() + 6, 0x7FFFFFF0); },
       TS_ERR_DAMAGED, 5},
      {"truncated", [](std::vector<uint8_t>& b, size_t h) { b.resize(h + 50); }, TS_ERR_DAMAGED, 3},
      {"cut inside a style number", [](std::vector<uint8_t>& b, size_t h) { b.resize(h + 1); },
       TS_ERR_DAMAGED, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = r;
    c.damage(b, heading);
    // Copied before the read so that the conversion below starts from the damaged bytes
    // themselves.
    std::vector<uint8_t> swapped = b;
    EXPECT_EQ(ts_read_record(2, b.data(), b.size()), c.result);
    if (c.sound >= 0) {
      EXPECT_EQ(ts_style_count(2), c.sound);
      EXPECT_TRUE(ts_style_exists(ts_button_style(2), 2)) << "a button style is always there";
    }
    ts_close_table(2);
    // The conversion refuses the same records and leaves them whole.
    if (c.result == TS_ERR_DAMAGED && ts_swap_record(swapped.data(), swapped.size(), 0) == 0) {
      // The swap in the condition has already run on this copy, so equality shows that a
      // conversion answering 0 wrote nothing, not even to the entries ahead of the damage.
      EXPECT_EQ(swapped, b);
    }
  }
}

TEST_F(StyleTest, TableSurvivesSaveAndReopen) {
  ASSERT_EQ(create(2, "styles.q5p"), 0);
  ASSERT_TRUE(ts_table_exists(2)) << "a new file gets its table";
  fill(2);
  ts_set_keep(6, 2, true);
  // A copy of the table as it stands, to compare with after the reopen.
  std::vector<uint8_t> before = pack(2);
  // The copy goes to file number 9 because closing file 2 ends its table, and there would be
  // nothing left to compare with.
  ASSERT_EQ(ts_read_record(9, before.data(), before.size()), 0);
  save_and_reopen(2, "styles.q5p");
  // A nonzero number in the file header shows that the table was stored as a record of its own and
  // can be found again on opening.
  const uint16_t number = nd_open_file_header(2, NdHeaderRecord::StyleTable);
  EXPECT_NE(number, 0);
  ASSERT_TRUE(ts_table_exists(2));
  expect_same_tables(9, 2);
  ASSERT_EQ(nd_file_close(2), 0);
  EXPECT_FALSE(ts_table_exists(2)) << "closing the file ends its table";
}

}  // namespace
