// Styles merged, compared, matched by value and by name, copied between
// files and brought in from stored records, described, and marked by their
// references and changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style_test_util.h"

namespace {

using style_test::StyleTest;

// Builds small style tables, addressed by file number, and checks what the style functions make of
// them. A test opens its table, creates styles, sets attributes on them, then merges, compares,
// searches, copies or describes them and reads the slots back. Each style carries a mask of the
// attributes it sets beside their values, and most expectations turn on that mask: an attribute
// outside it is not merged, and one set on a single side counts as a difference. A table must
// exist before styles are made in it.
TEST_F(StyleTest, MergeCopiesOnlyWhatTheSourceSets) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int bold = ts_new_style(TS_KIND_EDIT_CHAR, 1), italic = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  ts_set_style_bits(bold, 1, TS_BOLD, TS_BOLD);
  ts_set_color(bold, 1, 0x00FF00);
  ts_set_style_bits(italic, 1, TS_ITALIC, TS_ITALIC);
  // The source comes first and the target second. Bold keeps its own bit and colour because italic
  // sets neither of them.
  ts_merge_style(italic, bold, 1);
  EXPECT_EQ(ts_style_bits(bold, 1), TS_BOLD | TS_ITALIC);
  EXPECT_EQ(ts_style_mask(bold, 1), TS_BOLD | TS_ITALIC | TS_COLOR);
  EXPECT_EQ(ts_style_color(bold, 1), 0x00FF00u);
  // Turning a bit off is an attribute too.
  const int off = ts_new_style(TS_KIND_EDIT_CHAR_OFF, 1);
  // The mask names bold while the value leaves it 0, so this style sets bold to off. Merging it
  // takes the target from bold and italic to italic alone.
  ts_set_style_bits(off, 1, TS_BOLD, 0);
  ts_merge_style(off, bold, 1);
  EXPECT_EQ(ts_style_bits(bold, 1), TS_ITALIC);
  // Font and size together carry the font record; one alone clears it.
  const int sized = ts_new_style(TS_KIND_EDIT_CHAR, 1), big = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  ts_set_font(sized, 1, "Arial", 1);
  ts_set_size(sized, 1, 12);
  const int record = ts_style_font_record(sized, 1);
  ts_merge_style(sized, bold, 1);
  EXPECT_EQ(slot(bold, 1).font_record, record);
  ts_set_size(big, 1, 30);
  // Here only a size arrives. The record held Arial at 12, which no longer fits a style of size
  // 30, so it falls to 0 while the new size stays.
  ts_merge_style(big, bold, 1);
  EXPECT_EQ(slot(bold, 1).font_record, 0);
  EXPECT_EQ(ts_style_size(bold, 1), 30);
  // Tab stops are copied, not shared.
  ts_add_tab(italic, 1, 25);
  ts_merge_style(italic, bold, 1);
  EXPECT_EQ(tabs(bold, 1), std::vector<int32_t>{25});
  // With one shared tab list, changing or freeing the tabs of either style would reach into the
  // other.
  EXPECT_NE(slot(bold, 1).tabs, slot(italic, 1).tabs);
  KeySet list = set_create();
  set16_add(list, static_cast<int16_t>(off));
  set16_add(list, static_cast<int16_t>(sized));
  const int target = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  ts_merge_list(list, target, 1);
  set_free(list);
  // Bold is in the mask although its value is off: the first style in the list sets it to off, and
  // the second adds font and size.
  EXPECT_EQ(ts_style_mask(target, 1), TS_BOLD | TS_FONT | TS_SIZE);
}

TEST_F(StyleTest, ComparingReportsEachDifferingAttribute) {
  ASSERT_EQ(ts_open_table(1), 0);
  struct Case {
    const char* what;
    void (*left)(int);
    void (*right)(int);
    // The exact set of attributes expected to differ, so an extra reported bit fails the case as
    // well as a missing one.
    uint32_t diff;
  };
  const Case cases[] = {
      {"equal", [](int s) { ts_set_color(s, 1, 5); }, [](int s) { ts_set_color(s, 1, 5); }, 0},
      {"set by one only", [](int s) { ts_set_color(s, 1, 5); }, [](int) {}, TS_COLOR},
      {"values differ", [](int s) { ts_set_indent(s, 1, 4); }, [](int s) { ts_set_indent(s, 1, 5); },
       TS_INDENT},
      {"style bits", [](int s) { ts_set_style_bits(s, 1, TS_BOLD | TS_ITALIC, TS_BOLD); },
       [](int s) { ts_set_style_bits(s, 1, TS_BOLD | TS_ITALIC, TS_BOLD | TS_ITALIC); }, TS_ITALIC},
      {"tabs", [](int s) { ts_add_tab(s, 1, 10); }, [](int s) { ts_add_tab(s, 1, -10); }, TS_TABS},
      {"auto highlight counts by mask", [](int s) { ts_set_auto_highlight(s, 1); },
       [](int s) { ts_set_auto_highlight(s, 1); }, 0},
      {"values not in both masks", [](int s) { ts_set_color(s, 1, 1); },
       [](int s) {
         ts_set_color(s, 1, 2);
         // Clearing takes colour out of the right style's mask, so only the left one still sets
         // it. The difference must come from the masks, whatever value the slot still holds.
         ts_clear_attributes(s, 1, TS_COLOR);
       },
       TS_COLOR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int l = ts_new_style(TS_KIND_EDIT_CHAR, 1), r = ts_new_style(TS_KIND_EDIT_CHAR, 1);
    c.left(l);
    c.right(r);
    EXPECT_EQ(ts_compare_styles(l, 1, r, 1), c.diff);
  }
  // Links of different files name different icons: no difference.
  ASSERT_EQ(ts_open_table(2), 0);
  const int a = ts_new_style(TS_KIND_DEFINED, 1), b = ts_new_style(TS_KIND_DEFINED, 2);
  ts_set_style_icon(a, 1, 10);
  ts_set_style_icon(b, 2, 11);
  EXPECT_EQ(ts_compare_styles(a, 1, b, 2), 0u);
  const int c = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_style_icon(c, 1, 11);
  EXPECT_EQ(ts_compare_styles(a, 1, c, 1), TS_ICON) << "within one file they differ";
}

TEST_F(StyleTest, NextNameCountsUpTheTrailingNumber) {
  // The size includes the terminator. With 8, "abcdefgh" may keep 7 characters, so it is cut to
  // "abcdef" before the "2"; with 9, "abcdef99" gives up its "f" to the third digit of 100. A
  // trailing 0 counts like no number and leads to 2, and an empty name starts from a default one.
  const struct {
    const char* in;
    int size;
    const char* out;
  } cases[] = {
      {"Title", 40, "Title2"},
      {"Title2", 40, "Title3"},
      {"Title9", 40, "Title10"},
      {"Title0", 40, "Title2"},
      {"2", 40, "3"},
      {"", 40, "Pasted style2"},
      {"Chapter 41", 40, "Chapter 42"},
      {"abcdefgh", 8, "abcdef2"},
      {"abcdef99", 9, "abcde100"},
  };
  for (const auto& c : cases) {
    // The name is advanced in place, so each case works on a copy in a buffer larger than any size
    // passed.
    char buf[64];
    str_copy_bounded(buf, c.in, sizeof buf);
    ts_next_name(buf, c.size);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST_F(StyleTest, FindingStylesByValueAndName) {
  ASSERT_EQ(ts_open_table(1), 0);
  const int a = ts_new_style(TS_KIND_EDIT_CHAR, 1), b = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  ts_set_color(a, 1, 9);
  ts_set_color(b, 1, 9);
  EXPECT_EQ(ts_find_equal(b, 1), a);
  // With a flagged, b is the only other style of that colour, so the 0 below also shows that a
  // style is not reported as its own equal.
  ts_set_edit_flag(a, 1, true);
  EXPECT_EQ(ts_find_equal(b, 1), 0) << "styles of one edit are not offered";
  const int named = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_name(named, 1, "Caption");
  EXPECT_EQ(ts_find_by_name(1, "CAPTION", 0), named);
  // The last argument is a style to leave out of the search, here the only one with that name.
  EXPECT_EQ(ts_find_by_name(1, "caption", named), 0);
  EXPECT_EQ(ts_find_by_name(1, "(default STYLE)", 0), 1);
  ts_set_kind(a, 1, TS_KIND_EDIT_CHAR);
  ts_set_name(a, 1, "Caption");
  // The named style is left out again, so only a could match, and its kind rules it out.
  EXPECT_EQ(ts_find_by_name(1, "Caption", named), 0) << "only defined styles have names";
}

TEST_F(StyleTest, CopiedStyleMeetsNamesakeInTarget) {
  ASSERT_EQ(ts_open_table(1), 0);
  ASSERT_EQ(ts_open_table(2), 0);
  auto defined = [](int file, const char* name, uint32_t color) {
    const int s = ts_new_style(TS_KIND_DEFINED, file);
    ts_set_name(s, file, name);
    ts_set_color(s, file, color);
    return s;
  };
  // Names meet without regard to case. "Body" has an equal namesake in file 2, "Note" one of
  // another colour, and "Aside" none.
  const int same = defined(1, "Body", 1);
  const int clash = defined(1, "Note", 2);
  const int fresh = defined(1, "Aside", 3);
  const int body = defined(2, "body", 1);
  defined(2, "Note", 7);
  const int note2 = defined(2, "Note2", 8);
  const int note3 = defined(2, "Note3", 2);
  EXPECT_TRUE(ts_defined_styles_conflict(1, 2));
  // Starts as true so that the false expected after the first copy must have been written by the
  // call.
  bool made = true;
  EXPECT_EQ(ts_copy_style(same, 1, 2, 2, &made), body) << "an equal namesake is reused";
  EXPECT_FALSE(made);
  // The search goes on through the numbered names: Note has colour 7, Note2 has 8, and Note3 has
  // the wanted 2.
  EXPECT_EQ(ts_copy_style(clash, 1, 2, 2, &made), note3) << "Note2 differs; Note3 is equal";
  EXPECT_FALSE(made);
  const int count = ts_slot_count(2);
  // Mode 1 settles for the name alone: the colours are 2 and 7, yet the style already there is
  // returned.
  EXPECT_EQ(ts_copy_style(clash, 1, 2, 1, &made), ts_find_by_name(2, "Note", 0)) << "mode 1: the namesake";
  const int copied = ts_copy_style(fresh, 1, 2, 2, &made);
  EXPECT_TRUE(made);
  EXPECT_EQ(name(copied, 2), "Aside");
  EXPECT_EQ(ts_style_color(copied, 2), 3u);
  EXPECT_LE(ts_slot_count(2), count + 1) << "released slots are reused";
  // A differing namesake with no free number nearby gets a new name.
  ts_set_color(note3, 2, 9);
  ts_set_color(note2, 2, 9);
  // File 2 now holds Note with colour 7 and Note2 and Note3 with 9. None equals colour 2, so the
  // copy takes the next number.
  const int renamed = ts_copy_style(clash, 1, 2, 2, &made);
  EXPECT_TRUE(made);
  EXPECT_EQ(name(renamed, 2), "Note4");
  // No style 99 exists in file 1, and the result is 0 instead of a style number.
  EXPECT_EQ(ts_copy_style(99, 1, 2, 2, &made), 0);
  ts_set_keep(fresh, 1, true);
  EXPECT_TRUE(ts_style_keep(ts_copy_style(fresh, 1, 2, 0, &made), 2)) << "keep travels";
}

TEST_F(StyleTest, StoredRecordMergesIntoAFile) {
  ASSERT_EQ(ts_open_table(24), 0);
  const int named = ts_new_style(TS_KIND_DEFINED, 24);
  ts_set_name(named, 24, "Quote");
  ts_set_style_bits(named, 24, TS_ITALIC, TS_ITALIC);
  const int plain = ts_new_style(TS_KIND_EDIT_CHAR, 24);
  ts_set_color(plain, 24, 0xFF);
  ts_add_tab(plain, 24, 12);
  std::vector<uint8_t> r = pack(24);
  ASSERT_EQ(ts_open_table(2), 0);
  const int quote = ts_new_style(TS_KIND_DEFINED, 2);
  ts_set_name(quote, 2, "quote");
  ts_set_style_bits(quote, 2, TS_ITALIC, TS_ITALIC);
  // The map leads from style numbers in the record to those in file 2. The caller owns it and
  // frees it.
  KeySet map = ts_merge_record(r.data(), r.size(), 2);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(ts_map_get(map, 1), 1) << "the default style";
  // Name and attributes agree apart from case, so the record's style lands on the one already
  // there. The unnamed style below has no equal and gets a new slot.
  EXPECT_EQ(ts_map_get(map, named), quote);
  const int got = ts_map_get(map, plain);
  EXPECT_GT(got, quote);
  EXPECT_EQ(ts_style_color(got, 2), 0xFFu);
  EXPECT_EQ(tabs(got, 2), std::vector<int32_t>{12});
  EXPECT_EQ(ts_map_get(map, 99), 0);
  set_free(map);
  // Damage keeps what came before it; another version gives no map.
  std::vector<uint8_t> cut(r.begin(), r.begin() + TS_HEADER_SIZE + 84 * 4 + 10);
  map = ts_merge_record(cut.data(), cut.size(), 2);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(set_entry_count(map), 4);
  set_free(map);
  r[0] = 18;
  EXPECT_EQ(ts_merge_record(r.data(), r.size(), 2), nullptr);
}

TEST_F(StyleTest, DescriptionsNameTheSetAttributes) {
  ASSERT_EQ(ts_open_table(1), 0);
  const struct {
    void (*set)(int);
    const char* text;
  } cases[] = {
      {[](int) {}, ""},
      {[](int s) {
         ts_set_font(s, 1, "Arial", 1);
         ts_set_size(s, 1, 12);
         // Four bits are in the mask and two of them are on. Italic is reported as off, but
         // superscript, also off, gets no word beside the subscript that is on.
         ts_set_style_bits(s, 1, TS_BOLD | TS_ITALIC | TS_SUPERSCRIPT | TS_SUBSCRIPT, TS_BOLD | TS_SUBSCRIPT);
       },
       "Arial 12 Bold Italic=Off Subscript"},
      {[](int s) {
         // White and black have words of their own; another value, such as 0x80 below, reads only
         // "Color".
         ts_set_color(s, 1, 0xFFFFFF);
         ts_set_number_format(s, 1, 1);
       },
       "White NumericFormat"},
      {[](int s) { ts_set_color(s, 1, 0); }, "Black"},
      {[](int s) { ts_set_color(s, 1, 0x80); }, "Color"},
      {[](int s) { ts_set_style_bits(s, 1, TS_OUTLINE | TS_SHADOW | TS_UNDERLINE, TS_SHADOW); },
       "Underline=Off Outline=Off Shadow"},
  };
  for (const auto& c : cases) {
    const int s = ts_new_style(TS_KIND_EDIT_CHAR, 1);
    c.set(s);
    EXPECT_EQ(name(s, 1), c.text);
  }
  const int s = ts_new_style(TS_KIND_EDIT_CHAR, 1);
  ts_set_color(s, 1, 0);
  // Room for three letters and the terminator, so "Black" must be cut.
  char small[4];
  StyleSlot sl = slot(s, 1);
  ts_describe_style(&sl, small, sizeof small);
  EXPECT_STREQ(small, "Bla") << "never beyond the buffer";
  const int d = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_name(d, 1, "Hot");
  ts_set_style_icon(d, 1, 12);
  char title[64];
  ts_link_title(nd_make_id(1, 12), title, sizeof title);
  EXPECT_STREQ(title, "Text Style: Hot");
  // No style is linked to icon 13, so the title is the prefix with no name after it.
  ts_link_title(nd_make_id(1, 13), title, sizeof title);
  EXPECT_STREQ(title, "Text Style: ");
}

TEST_F(StyleTest, ReferenceMarkingFreesOnlyUnreferencedEditStyles) {
  ASSERT_EQ(create(2, "refs.q5p"), 0);
  const int plain = ts_new_style(TS_KIND_EDIT_CHAR, 2);
  const int kept = ts_new_style(TS_KIND_EDIT_CHAR, 2);
  ts_set_keep(kept, 2, true);
  if (StyleSlot* s = ts_lock_slot(kept, 2)) {
    // Sets a leftover mark by hand, to show that marking starts afresh: the flag must be gone
    // afterwards while the keep setting still holds the style.
    s->flags |= TS_REFERENCED;
    ts_unlock(2);
  }
  const int named = ts_new_style(TS_KIND_DEFINED, 2);
  ts_mark_references(2);
  EXPECT_FALSE(ts_style_exists(plain, 2));
  EXPECT_TRUE(ts_style_exists(kept, 2));
  EXPECT_FALSE(slot(kept, 2).flags & TS_REFERENCED) << "no references: only the mark goes";
  // Styles 1 and 2, the button style and defined styles stay even though nothing refers to them.
  for (int s : {1, 2, ts_button_style(2), named}) EXPECT_TRUE(ts_style_exists(s, 2)) << s;
}

TEST_F(StyleTest, ChangeMarksAndFontUses) {
  ASSERT_EQ(ts_open_table(3), 0);
  // The reformatting call takes no file number, so file 3 has to be the current one.
  style_test::g_current = 3;
  const int s = ts_new_style(TS_KIND_EDIT_CHAR, 3);
  ts_mark_changed(s, 3, 2);
  EXPECT_EQ(ts_change_bits(s, 3), 2);
  EXPECT_TRUE(ts_table_flags(3) & 1);
  // Marks add up: 2 followed by 1 gives 3.
  ts_mark_changed(s, 3, 1);
  EXPECT_EQ(ts_change_bits(s, 3), 3);
  EXPECT_EQ(ts_reformat_changed(false), 1);
  EXPECT_EQ(ts_change_bits(s, 3), 3) << "no icon uses the style: nothing laid out";
  // Both calls return 1, so only the change bits tell whether the marks were dealt with. Passing
  // true clears them, and the table's flag with them, even with no icon using the style.
  EXPECT_EQ(ts_reformat_changed(true), 1);
  EXPECT_EQ(ts_change_bits(s, 3), 0) << "marks clear once laid out";
  EXPECT_FALSE(ts_table_flags(3) & 1);
  ts_set_font(s, 3, "Courier New", 1);
  ts_set_size(s, 3, 9);
  // Both numbers are taken now, because once the font attribute is cleared the style no longer
  // leads to them.
  const int font = ts_style_font_name_number(s, 3);
  const int record = ts_style_font_record(s, 3);
  EXPECT_TRUE(ts_font_name_in_use(font));
  EXPECT_TRUE(ts_font_record_in_use(record, true));
  ts_clear_attributes(s, 3, TS_FONT);
  EXPECT_FALSE(ts_font_name_in_use(font));
  EXPECT_EQ(ts_style_font_record(s, 3), 0) << "no font set: no record";
  // The counts are rebuilt from the styles here, so this must run after the font is cleared and
  // before they are read.
  tfn_count_uses();
  EXPECT_EQ(tfn_use_count(font), 0);
  EXPECT_GE(tfn_use_count(ts_style_font_name_number(1, 3)), 1) << "the default style's font is counted";
}

}  // namespace
