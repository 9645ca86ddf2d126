// The current attributes: collecting what mixed selections share, applying
// changes with one undo step, the fill colour rule, the Text menu's changes
// reaching the current set, and the settings record kept with the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "display/gfxutil.h"
#include "display/groupobj.h"
#include "display/objrect.h"
#include "display/objshape.h"
#include "fileops/open.h"
#include "fileops/respat.h"
#include "pointer_test_util.h"
#include "store/fgroup.h"
#include "store/node.h"
#include "text/font.h"
#include "text/tstyle.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbshape.h"

namespace {

// Fields of packed records are copied out before a check binds a
// reference to them.
template <class T>
T val(T v) {
  return v;
}

using toolbox_test::EditingTest;

// Reads the style from the bytes straight after the DisplayObject header, where both rectangles
// and lines keep it. Do not use it on a group, whose record is of another kind. The result is a
// copy, so a change takes effect only through set_style_at.
ShapeStyle style_at(int n) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(EditingTest::nth(n)) + sizeof(DisplayObject), sizeof s);
  return s;
}
// Writes into the record directly, past the toolbox, so it records no undo step. Tests use it to
// prepare objects without disturbing what tb_can_undo reports.
void set_style_at(int n, const ShapeStyle& s) {
  std::memcpy(reinterpret_cast<uint8_t*>(EditingTest::nth(n)) + sizeof(DisplayObject), &s, sizeof s);
}

// Gives each test objects 0 to 2 as rectangles and object 3 as a line, with nothing selected and
// nothing to undo. The tests address objects by these positions, so a change to the order here
// breaks them.
struct AttrTest : EditingTest {
  void SetUp() override {
    EditingTest::SetUp();
    open({{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}});
    // A line after the three rectangles.
    ShapeStyle s{};
    // The line is built from the current attributes, which is why later tests can expect it to
    // start with width 1 and colour 0.
    tb_current_attrs(&s, nullptr);
    LineObject line;
    dobj_init_line(&line, {10, 50}, {60, 80}, &s, 0);
    line.head.message = tb_line_message;
    ASSERT_NE(tb_add_object(&line.head), 0u);
    tb_end_undo_step(1);
    // The step that added the line is closed first and then forgotten. Otherwise the tests that
    // expect tb_can_undo to be false would see this addition.
    tb_forget_undo();
    tb_deselect_all();
  }
  static void width_at(int n, int16_t w) {
    ShapeStyle s = style_at(n);
    // Width and height are set together, so the pen is square in each prepared object.
    s.pen_width = s.pen_height = w;
    set_style_at(n, s);
  }
};

TEST_F(AttrTest, ObjectsOpenedForEditingCarryTheShapeToolsFunctions) {
  EXPECT_EQ(val(nth(0)->message), tb_rect_message);
  EXPECT_EQ(val(nth(3)->message), tb_line_message);
}

TEST_F(AttrTest, CollectingReportsWhatTheSelectionShares) {
  width_at(0, 2);
  width_at(1, 2);
  width_at(2, 1);
  width_at(3, 2);
  struct Case {
    std::vector<int> selected;
    uint32_t asked;
    uint32_t alike;  // expected answer
    int16_t width;   // reported line width
  } cases[] = {
      // Two of width 2, one of width 1: not alike, the first one's width.
      {{0, 1, 2}, TBA_LINE_WIDTH | TBA_LINE_COLOUR, TBA_LINE_COLOUR, 2},
      {{2, 0}, TBA_LINE_WIDTH, 0, 2},  // the first in list order
      {{0, 1}, TBA_LINE_WIDTH | TBA_NOT_LINE, TBA_LINE_WIDTH | TBA_NOT_LINE, 2},
      // A line among rectangles: the line-free bit and the fill kind go.
      {{0, 3}, TBA_LINE_WIDTH | TBA_NOT_LINE | TBA_FILL_KIND, TBA_LINE_WIDTH, 2},
      {{3}, TBA_LINE_WIDTH | TBA_FILL_COLOUR, TBA_LINE_WIDTH | TBA_FILL_COLOUR, 2},
  };
  // The value is checked as well as the mask, because a width is reported even when its bit drops
  // out of the answer. For objects 0, 1 and 2 the widths are 2, 2 and 1: the width bit goes, yet
  // pen_width still reads 2.
  for (const Case& c : cases) {
    select_only(c.selected);
    ShapeStyle s{};
    EXPECT_EQ(tb_get_selection_attrs(c.asked, &s, nullptr, nullptr), c.alike) << c.selected.size();
    EXPECT_EQ(val(s.pen_width), c.width) << c.selected.size();
  }
}

TEST_F(AttrTest, NothingSelectedReportsTheCurrentValues) {
  // Taken before the apply, so that the later check can show that the object kept its own width.
  const int16_t stored = style_at(0).pen_width;
  ShapeStyle current{};
  tb_current_attrs(&current, nullptr);
  current.pen_width = current.pen_height = 5;
  tb_apply_attrs(TBA_LINE_WIDTH, &current, nullptr, nullptr);
  ShapeStyle s{};
  // With an empty selection there is nothing to disagree, so each bit asked for comes back and the
  // values are those just applied.
  EXPECT_EQ(tb_get_selection_attrs(TBA_LINE_WIDTH | TBA_MODE, &s, nullptr, nullptr),
            TBA_LINE_WIDTH | TBA_MODE);
  EXPECT_EQ(val(s.pen_width), 5);
  EXPECT_EQ(tb_pen_width(), 5);
  // Nothing was selected: no object changed and there is nothing to undo.
  EXPECT_EQ(val(style_at(0).pen_width), stored);
  EXPECT_FALSE(tb_can_undo());
}

TEST_F(AttrTest, ApplyingChangesTheSelectionAsOneUndoStep) {
  width_at(0, 1);
  width_at(1, 1);
  // Object 1 stays out as the control: it keeps width 1 while its neighbours go to 4.
  select_only({0, 2, 3});
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  s.pen_width = s.pen_height = 4;
  s.line_color = 0x0000FF;
  s.fill_fg = 0x00FF00;
  tb_apply_attrs(TBA_LINE_WIDTH | TBA_LINE_COLOUR | TBA_FILL_COLOUR, &s, nullptr, nullptr);
  EXPECT_EQ(val(style_at(0).pen_width), 4);
  EXPECT_EQ(val(style_at(1).pen_width), 1) << "not selected";
  EXPECT_EQ(val(style_at(3).pen_width), 4);
  EXPECT_EQ(val(style_at(3).line_color), 0x0000FFu);
  EXPECT_EQ(val(style_at(3).fill_fg), 0u) << "a line takes no fill";
  EXPECT_EQ(val(style_at(2).fill_fg), 0x00FF00u);
  // A single Undo must take back width, line colour and fill colour on all three objects together.
  // The checks read objects 0 and 3, the first and the last changed.
  tb_undo();
  EXPECT_EQ(val(style_at(0).pen_width), 1);
  EXPECT_EQ(val(style_at(3).pen_width), 1);
  EXPECT_EQ(val(style_at(3).line_color), 0u);
  tb_undo();
  EXPECT_EQ(val(style_at(2).pen_width), 4) << "a second Undo redoes";
}

TEST_F(AttrTest, NegativeWidthsApplyAsNoLine) {
  select_only({0, 3});
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  // A width of -3 is stored as 0. One check reads the width of a rectangle and the other the
  // height of the line, so both fields and both kinds are covered.
  s.pen_width = s.pen_height = -3;
  tb_apply_attrs(TBA_LINE_WIDTH, &s, nullptr, nullptr);
  EXPECT_EQ(val(style_at(0).pen_width), 0);
  EXPECT_EQ(val(style_at(3).pen_height), 0);
}

TEST_F(AttrTest, AFillColourFirstFillsUnfilledShapesAndOneUndoTakesTheFillAway) {
  uint8_t solid[8] = {1};
  ASSERT_TRUE(res_pattern(6, solid));
  EXPECT_TRUE(gfx_pattern_is_solid(solid));
  for (int i = 0; i < 3; ++i) {
    ShapeStyle s = style_at(i);
    // Both the fill switch and the pattern are cleared, as the colour change has to put both back.
    s.fill_on = 0;
    std::memcpy(s.fill_pattern, GFX_PATTERN_CLEAR, 8);
    set_style_at(i, s);
  }
  select_only({0, 1});
  // Called with 1, tb_set_colour sets fill_fg; the later call with 2 sets fill_bg. Both selected
  // shapes are unfilled here, so the call also turns the fill on and gives them the solid pattern.
  tb_set_colour(0x0000FF, 1);
  for (int i : {0, 1}) {
    EXPECT_EQ(val(style_at(i).fill_on), 1);
    EXPECT_TRUE(gfx_pattern_is_solid(style_at(i).fill_pattern));
    EXPECT_EQ(val(style_at(i).fill_fg), 0x0000FFu);
  }
  EXPECT_EQ(val(style_at(2).fill_on), 0);
  tb_undo();
  for (int i : {0, 1}) {
    EXPECT_EQ(val(style_at(i).fill_on), 0);
    EXPECT_TRUE(gfx_pattern_is_clear(style_at(i).fill_pattern));
  }
  // Filled shapes of differing kinds take only the colour.
  select_only({0, 1});
  ShapeStyle filled = style_at(0);
  // Object 0 now has fill_on 2 and object 1 has 0. Because the selection is no longer uniformly
  // unfilled, object 1 takes the new colour but stays unfilled, unlike in the first half of the
  // test.
  filled.fill_on = 2;
  set_style_at(0, filled);
  tb_set_colour(0x00FF00, 2);
  EXPECT_EQ(val(style_at(1).fill_on), 0);
  EXPECT_EQ(val(style_at(1).fill_bg), 0x00FF00u);
}

TEST(AttrMerge, StyleBitsFontAndFlagsMergeBitByBit) {
  TextAttrs dst{}, src{};
  dst.style_bits = 0x05;  // bold, underline
  src.style_bits = 0x02;  // italic
  std::memset(src.font, 'x', sizeof src.font);
  src.flags = TBA_FLAG_SCROLLING | TBA_FLAG_ANTIALIAS;
  dst.flags = TBA_FLAG_TEXT;
  // Only bits named in the mask move from src to dst. Mask 0x03 covers the two lowest style bits,
  // so 0x05 keeps 0x04, takes 0x02 from the source and ends as 0x06. The shape pointers may be
  // null here since the mask asks for no shape attribute.
  tb_merge_attrs(0x03 | TBA_FONT | TBA_SCROLLING | TBA_TEXT_FLAG, nullptr, nullptr, &dst, &src, nullptr,
                 nullptr);
  EXPECT_EQ(val(dst.style_bits), 0x06) << "bold cleared, italic set, underline kept";
  EXPECT_EQ(std::strlen(dst.font), 31u) << "the name ends inside its field";
  EXPECT_EQ(val(dst.flags), TBA_FLAG_SCROLLING) << "text flag cleared, anti-aliasing not asked";
}

TEST_F(AttrTest, TheTextMenuWithNothingSelectedChangesOnlyTheCurrentAttributes) {
  tb_editor_set_attribute(1, 0x01, 0x01, nullptr);
  tb_editor_set_attribute(512, 24, 512, nullptr);
  TextAttrs t{};
  tb_current_attrs(nullptr, &t);
  // Each value is read back by two routes, the current set and the editor's own queries, which
  // have to agree.
  EXPECT_EQ(t.style_bits & 1, 1);
  EXPECT_EQ(val(t.size), 24);
  EXPECT_EQ(tb_editor_text_style() & 1, 1);
  EXPECT_EQ(tb_editor_text_size(), 24);
  EXPECT_FALSE(tb_can_undo());
}

bool file_changed(IconId icon) {
  return (nd_file_entry(nd_id_file(icon))->flags & ND_FILE_CHANGED) != 0;
}
// Run before each case, since a mark left by an earlier one would hide a case that changes
// nothing.
void clear_file_changed(IconId icon) {
  nd_file_entry(nd_id_file(icon))->flags &= ~ND_FILE_CHANGED;
}

TEST_F(AttrTest, OnlyAChangeSomeSelectedObjectTakesMarksTheDisplayChanged) {
  select_only({0, 1});
  tb_group();
  ASSERT_EQ(selection().size(), 1u) << "the new group stands selected";
  const int group = selection()[0];
  // Grouping moved the objects: find the ungrouped rectangle and the line.
  int rect = -1, line = -1;
  const std::vector<uint16_t> f = flags();
  for (int i = 0; i < static_cast<int>(f.size()); ++i) {
    // Entries that are not visible are passed over, so an index found here belongs to a live
    // object. With two of the four objects grouped, one loose rectangle and one line remain.
    if (!(f[i] & DOBJ_VISIBLE)) continue;
    const DisplayMessageFn fn = nth(i)->message;
    if (fn == tb_rect_message) rect = i;
    if (fn == tb_line_message) line = i;
  }
  ASSERT_GE(rect, 0);
  ASSERT_GE(line, 0);
  struct Case {
    std::vector<int> selected;
    uint32_t mask;
    bool changes;
  } cases[] = {
      {{rect}, TBA_STYLE_BITS | TBA_SIZE, false},  // a rectangle has no text
      {{line}, TBA_FILL_COLOUR, false},            // a line has no fill
      {{group}, TBA_SIZE, false},                  // nor have the group's rectangles
      {{line}, TBA_LINE_WIDTH, true},
      {{group}, TBA_LINE_WIDTH, true},  // a member took it
      {{rect}, TBA_FILL_COLOUR | TBA_NO_UNDO, true},
  };
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  s.pen_width = s.pen_height = 5;
  s.fill_fg = 0x00FF00;
  TextAttrs t{};
  tb_current_attrs(nullptr, &t);
  t.size = 30;
  t.style_bits = 1;
  for (const Case& c : cases) {
    select_only(c.selected);
    clear_file_changed(icon);
    // The undo step is dropped along with the changed mark, so both answers below come from this
    // case's apply alone.
    tb_forget_undo();
    tb_apply_attrs(c.mask, &s, &t, nullptr);
    EXPECT_EQ(file_changed(icon), c.changes) << std::hex << c.mask;
    // The two results can differ: with TBA_NO_UNDO the rectangle takes the fill and the file is
    // marked changed, yet there is nothing to undo.
    EXPECT_EQ(tb_can_undo() != 0, c.changes && !(c.mask & TBA_NO_UNDO)) << std::hex << c.mask;
  }
}

// Grouped shapes carry the editing functions while the display is open;
// the group is written with its members' kinds and reopens with them.
TEST_F(AttrTest, AGroupedRectangleAndLineCommitAndReopenAsThemselves) {
  select_only({0, 3});
  tb_group();
  ASSERT_EQ(selection().size(), 1u);
  ASSERT_EQ(img_commit_edit(), 1);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  std::vector<std::pair<DisplayMessageFn, uint16_t>> members;
  DisplayList* list = tb_edit_list();
  // The outer list stays locked while its objects are walked, and each group's inner list is
  // locked and unlocked within that. Object pointers are used only between lock and unlock; what
  // the test needs later is copied into members.
  ASSERT_TRUE(dml_lock(list));
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->message != grp_message) continue;
    DisplayList* inner = dml_group_list(o);
    ASSERT_TRUE(dml_lock(inner));
    for (DisplayObject* m = dml_first(inner); m; m = dml_next(m)) {
      // The fields go into locals first because emplace_back takes references, which must not bind
      // to packed fields.
      const DisplayMessageFn fn = m->message;
      const uint16_t length = m->length;
      members.emplace_back(fn, length);
    }
    dml_unlock(inner);
  }
  dml_unlock(list);
  ASSERT_EQ(members.size(), 2u);
  // The length is compared together with the function, so a member that came back with the right
  // function but the wrong record size would fail too. The search accepts the members in either
  // order.
  const std::pair<DisplayMessageFn, uint16_t> rect{tb_rect_message, sizeof(ShapeObject)},
      line{tb_line_message, sizeof(LineObject)};
  EXPECT_NE(std::find(members.begin(), members.end(), rect), members.end()) << "the rectangle is a rectangle";
  EXPECT_NE(std::find(members.begin(), members.end(), line), members.end());
}

TEST_F(AttrTest, FilledCurvesBeingEditedDoNotClaimTheirWholeBox) {
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  s.fill_on = 1;
  s.mode = GFX_MODE_COPY;
  const win::RECT box{10, 10, 60, 40};
  ShapeObject rect, oval;
  RoundRectObject round;
  dobj_init_rect(&rect, &box, &s, 0);
  dobj_init_oval(&oval, &box, &s, 0);
  dobj_init_round_rect(&round, &box, 20, 20, &s, 0);
  struct Case {
    DisplayObject* object;
    DisplayMessageFn edit;
    int32_t opaque;
  } cases[] = {
      {&rect.head, tb_rect_message, 1},
      {&oval.head, tb_oval_message, 0},
      {&round.head, tb_round_rect_message, 0},
  };
  // A filled rectangle covers its box and answers 1. An oval and a round rectangle leave the
  // corners bare and answer 0. The editing function is called on the same object as the shape's
  // own, so the two answers compare directly.
  for (const Case& c : cases) {
    const DisplayMessageFn own = c.object->message;
    EXPECT_EQ(own(c.object, DM_IS_OPAQUE, nullptr), c.opaque);
    EXPECT_EQ(c.edit(c.object, DM_IS_OPAQUE, nullptr), c.opaque)
        << "answered as the shape's own function does";
  }
}

// Makes file 1 the current piece's file for settings to be saved to and loaded from, and unsets it
// before the base class tears down.
struct SettingsTest : toolbox_test::ToolboxTest {
  void SetUp() override {
    ToolboxTest::SetUp();
    cur_piece_set_file(1);
  }
  void TearDown() override {
    cur_piece_set_file(0);
    ToolboxTest::TearDown();
  }
};

TEST_F(SettingsTest, TheCurrentSetsRoundTripThroughTheFile) {
  ShapeStyle s{};
  TextAttrs t{};
  tb_current_attrs(&s, &t);
  s.pen_width = s.pen_height = 3;
  s.line_color = 0x123456;
  t.style_bits = 1;
  tb_apply_attrs(TBA_LINE_WIDTH | TBA_LINE_COLOUR | 0x01, &s, &t, nullptr);
  ASSERT_EQ(tb_save_settings(), 1);
  const uint16_t number = tb_settings_record(1, 0);
  ASSERT_GE(number, 2);
  // The attributes take 96 bytes, a ShapeStyle followed by a TextAttrs, and the grid flag is kept
  // apart in a 2-byte block.
  EXPECT_EQ(fg_get_len(rm_make_id(1, number), TB_SETTINGS_ATTRS_TAG), 96);
  EXPECT_EQ(fg_get_len(rm_make_id(1, number), TB_SETTINGS_GRID_TAG), 2);
  // Resetting to the defaults first proves that width 3 and the colour come from the file, not
  // from values still in memory.
  tb_default_attrs();
  tb_load_settings();
  ShapeStyle back{};
  tb_current_attrs(&back, nullptr);
  EXPECT_EQ(val(back.pen_width), 3);
  EXPECT_EQ(val(back.line_color), 0x123456u);
  // The style bits come from the file's default style, as the font does.
  TextAttrs text{};
  tb_current_attrs(nullptr, &text);
  EXPECT_EQ(val(text.style_bits), static_cast<int16_t>(ts_style_bits(1, 1) & 0x7F));
  // Saving again writes into the same record.
  ASSERT_EQ(tb_save_settings(), 1);
  EXPECT_EQ(tb_settings_record(1, 0), number);
}

TEST_F(SettingsTest, TheGridShownFlagRoundTripsAndARecordWithoutItOpensWithNoGrid) {
  tb_set_grid_shown(1);
  ASSERT_EQ(tb_save_settings(), 1);
  const RecordId id = rm_make_id(1, tb_settings_record(1, 0));
  // Turned off between saving and loading, so that only the stored flag can turn it on again.
  tb_set_grid_shown(0);
  tb_load_settings();
  EXPECT_EQ(tb_grid_shown(), 1);
  EXPECT_EQ(tb_settings_grid_shown(), 1);
  // A record written before the grid was kept holds the attributes only.
  ASSERT_EQ(fg_delete_block(id, TB_SETTINGS_GRID_TAG), 0);
  ASSERT_EQ(fg_get_len(id, TB_SETTINGS_GRID_TAG), 0);
  tb_load_settings();
  EXPECT_EQ(tb_grid_shown(), 0);
  ShapeStyle back{};
  tb_current_attrs(&back, nullptr);
  EXPECT_EQ(val(back.pen_width), 1) << "the attributes are still taken";
  tb_grid_reset();
}

TEST_F(SettingsTest, AFileWithoutARecordOpensWithTheDefaultsAndTheDefaultStylesFont) {
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  // Width 7 differs from the default 1, so the load has to replace it for the test to pass.
  s.pen_width = s.pen_height = 7;
  tb_apply_attrs(TBA_LINE_WIDTH, &s, nullptr, nullptr);
  ASSERT_EQ(tb_settings_record(1, 0), 0);
  tb_load_settings();
  ShapeStyle back{};
  TextAttrs t{};
  tb_current_attrs(&back, &t);
  EXPECT_EQ(val(back.pen_width), 1);
  EXPECT_EQ(val(back.mode), GFX_MODE_COPY);
  EXPECT_EQ(val(back.fill_bg), 0xFFFFFFu);
  EXPECT_EQ(val(t.style_value), static_cast<int32_t>(ts_style_number_format(1, 1)));
  char face[64] = {};
  ts_style_font_name(1, 1, face, sizeof face);
  // A default style may name no font; the expected face is then the default font, as the loaded
  // attributes must show.
  if (!face[0]) font_read_default(face, sizeof face, 0);
  EXPECT_STREQ(t.font, face);
  EXPECT_EQ(val(t.text_value), 1);
}

TEST(SettingsBlock, OnlyAWhole96ByteBlockIsTakenAndItsFieldsAreBounded) {
  tb_default_attrs();
  // One byte longer than a valid block, so the call with length 97 stays inside the buffer.
  uint8_t block[97] = {};
  EXPECT_FALSE(tb_take_settings_block(block, 95));
  EXPECT_FALSE(tb_take_settings_block(block, 97));
  ShapeStyle s{};
  gfx_shape_init(&s);
  s.pen_width = -5;
  s.pen_height = -1;
  TextAttrs t{};
  std::memset(t.font, 'A', sizeof t.font);  // no NUL in the field
  t.flags = TBA_FLAG_TEXT | TBA_FLAG_SCROLLING;
  std::memcpy(block, &s, sizeof s);
  std::memcpy(block + sizeof s, &t, sizeof t);
  ASSERT_TRUE(tb_take_settings_block(block, 96));
  ShapeStyle gs{};
  TextAttrs gt{};
  tb_current_attrs(&gs, &gt);
  // Bounded on loading: widths -5 and -1 become 0, the unterminated name is cut to 31 characters,
  // and the text flag is dropped while scrolling stays.
  EXPECT_EQ(val(gs.pen_width), 0);
  EXPECT_EQ(val(gs.pen_height), 0);
  EXPECT_EQ(std::strlen(gt.font), 31u);
  EXPECT_EQ(val(gt.flags), TBA_FLAG_SCROLLING);
  // The current attributes outlive the test, and no fixture resets them here, so the defaults are
  // put back by hand.
  tb_default_attrs();
}

}  // namespace
