// Text-entry fields: typing under the character limit and the height
// bound, auto-entry, action keys, ForceCaps, a failed try leaving the text
// selected, pastes that take only what fits, and SetKeyboardFocus giving
// the field the focus back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "display/dispobj.h"
#include "display/screen_w.h"
#include "engine/exentry.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "input_test_util.h"
#include "shell/cmddisp.h"
#include "store/ndworld.h"
#include "text/tstyle.h"

namespace {

using engine_test::InputTest;

// Fixture with one interaction whose only ready-made response accepts "abc". The calculation
// "init" sets n to 0 and the one under the response adds 1, so n counts accepted entries: a test
// reads "0" while nothing has matched and "1" after one match.
struct EntryTest : InputTest {
  IconId quiz = 0;
  IconId right = 0;
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    declare("n");
    add(root(), ND_CALC, "init", "n := 0");
    quiz = add(root(), ND_INTERACTION, "quiz");
    right = response(quiz, ANS_TEXT_ENTRY, "abc");
    add(right, ND_CALC, "count", "n := n + 1");
  }
  // Stops the piece first, while the style table is still open, then undoes SetUp in reverse
  // order: table, text styles, base fixture.
  void TearDown() override {
    ex_stop();
    ts_close_table(1);
    txtstyle_shutdown();
    InputTest::TearDown();
  }
  // Stores the character limit on the interaction as expression text, with the auto-entry switch
  // beside it. The tests call it before begin(), so the field is made with both in place. A failed
  // ASSERT here leaves only this helper; the test body that called it goes on.
  void limit(int n, bool automatic) {
    ASSERT_EQ(ex_store_icon_expr(quiz, EX_ENTRY_LIMIT_EXPR, std::to_string(n).c_str(), 0), 0);
    nd_set_attr(quiz, EX_ENTRY_AUTO, automatic);
  }
  // Runs the piece until it waits at the interaction, and checks that the field object exists
  // before a test types into it.
  void begin() {
    start();
    settle();
    ASSERT_EQ(ex_current_icon(), quiz);
    ASSERT_TRUE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  }
  // Enough for short entries only, as the buffer holds 1024 bytes. The tests that paste thousands
  // of characters read the field through long_text().
  std::string text() const {
    char out[1024] = {};
    ex_entry_text(quiz, out, sizeof out);
    return out;
  }
  // Sizes the string by the length ex_entry_text returns. The max with 0 matters: a negative
  // result cast to size_t would ask resize for an enormous string.
  std::string long_text() const {
    std::string out(8192, '\0');
    out.resize(
        static_cast<size_t>(std::max(0, ex_entry_text(quiz, out.data(), static_cast<int>(out.size())))));
    return out;
  }
};

TEST_F(EntryTest, AutoEntrySubmitsAtTheLimitWithoutReturn) {
  limit(3, true);
  begin();
  type("ab");
  EXPECT_EQ(value("n"), "0");
  // The third character reaches the limit of 3 and is submitted in the same step: "abc" matches
  // and n becomes 1 with no Return pressed.
  type("c");
  EXPECT_EQ(value("n"), "1");
}

TEST_F(EntryTest, WithoutAutoEntryTheLimitRefusesAndReturnSubmits) {
  limit(3, false);
  begin();
  // The fourth letter is refused, so "abc" remains. That n is still 0 afterwards shows a full
  // field alone does not submit when auto-entry is off.
  type("abcd");
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(value("n"), "0");
  press(13);
  EXPECT_EQ(value("n"), "1");
}

TEST_F(EntryTest, ReturnSubmitsTabIsNeverTypedAndAFailedTryIsSelected) {
  begin();
  type("ab");
  press(9);
  type("x");
  EXPECT_EQ(text(), "abx") << "Tab is no character of the field";
  press(13);
  EXPECT_EQ(value("n"), "0") << "a wrong entry matches nothing";
  // Starting from -1 keeps a selection that was never written from passing as the expected start
  // of 0.
  int s = -1, e = -1;
  ex_entry_selection(quiz, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 3) << "the failed try leaves the text selected";
  type("abc");
  EXPECT_EQ(text(), "abc") << "typing replaced the selection";
  press(13);
  EXPECT_EQ(value("n"), "1");
}

TEST_F(EntryTest, ActionKeysSubmitWithoutBeingTyped) {
  set_keys(quiz, "x|Enter");
  begin();
  type("abc");
  type("x");
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(text(), "abc") << "the action key's character is not typed";
}

TEST_F(EntryTest, ForceCapsUpperCasesTypedLetters) {
  begin();
  ex_set_force_caps(quiz, 1);
  type("ab1");
  // The digit passes through unchanged. After the switch is turned off only new letters are
  // affected: "AB1" keeps its capitals and "c" is added in lower case.
  EXPECT_EQ(text(), "AB1");
  ex_set_force_caps(quiz, 0);
  type("c");
  EXPECT_EQ(text(), "AB1c");
}

TEST_F(EntryTest, APasteTakesOnlyWhatFits) {
  limit(5, false);
  begin();
  type("abc");
  // Three of five places are taken, so "de" goes in and "fgh" is dropped. The call still answers
  // true, as it does below when nothing fits at all.
  ASSERT_TRUE(ex_entry_paste_text(quiz, "defgh"));
  EXPECT_EQ(text(), "abcde") << "cut at the limit";
  ASSERT_TRUE(ex_entry_paste_text(quiz, "zz"));
  EXPECT_EQ(text(), "abcde") << "nothing more fits";
}

TEST_F(EntryTest, APasteStopsAtTheHeightBound) {
  begin();
  // A second line is past the bound of a one-line field.
  ASSERT_TRUE(ex_entry_paste_text(quiz, "abc\rdef"));
  EXPECT_EQ(text(), "abc");
}

// Repeats a 12-byte phrase and cuts it to the exact length. A shorter result is therefore a prefix
// of a longer one, which lets words(2998) stand for the start of words(5000).
std::string words(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "lorem ipsum ";
  s.resize(bytes);
  return s;
}

TEST_F(EntryTest, ALongPasteIsCutAtTheLimit) {
  // Left, top, right, bottom: a box 29990 high, so that the character limit and not the height is
  // what cuts the paste.
  const int16_t tall[4] = {10, 10, 630, 30000};
  ASSERT_EQ(nd_put_block(quiz, EX_ENTRY_RECT_TAG, tall, sizeof tall), 0);
  limit(3000, false);
  begin();
  type("ab");
  std::string pasted = words(5000);
  // Put at position 100, well inside the part that is kept. If these two characters used up
  // places, the result would end two letters short of 3000.
  pasted.insert(100, "\n\x01");  // left out, not counted
  ASSERT_TRUE(ex_entry_paste_text(quiz, pasted.c_str()));
  // Two typed characters plus 2998 pasted ones make up the limit of 3000.
  const std::string want = "ab" + words(2998);
  EXPECT_EQ(long_text(), want) << "cut at the limit, control characters left out";
  type("z");
  EXPECT_EQ(long_text(), want) << "the field is full";
}

TEST_F(EntryTest, ALongPasteKeepsAllThatFitsTheHeight) {
  begin();
  const std::string pasted = words(5000);
  ASSERT_TRUE(ex_entry_paste_text(quiz, pasted.c_str()));
  const std::string got = long_text();
  ASSERT_GT(got.size(), 10u);
  // Proves that something was cut. No limit is set in this test, so the height is the bound at
  // work.
  ASSERT_LT(got.size(), pasted.size());
  EXPECT_EQ(got, pasted.substr(0, got.size()));
  // The first character the paste left out, made into a string. Typing it must change nothing;
  // otherwise the paste stopped too early.
  const char next[2] = {pasted[got.size()], 0};
  type(next);
  EXPECT_EQ(long_text(), got) << "the next character would not have fitted either";
}

TEST_F(EntryTest, AOneLetterAutoEntryTakesTheSecondTry) {
  const IconId b = response(quiz, ANS_TEXT_ENTRY, "b");
  // Adds 10 where "abc" adds 1, so the value of n tells which response matched.
  add(b, ND_CALC, "count b", "n := n + 10");
  limit(1, true);
  begin();
  type("z");
  EXPECT_EQ(value("n"), "0") << "no response matches z";
  int s = -1, e = -1;
  ex_entry_selection(quiz, &s, &e);
  ASSERT_EQ(e - s, 1) << "the failed try is selected";
  // The field already holds its one allowed character. The letter gets in because it replaces the
  // selected "z", and the length is 1 again, which submits it.
  type("b");
  EXPECT_EQ(text(), "b");
  EXPECT_EQ(value("n"), "10") << "the letter typed over the selection is submitted";
}

TEST_F(EntryTest, ASavedFieldResumesWithItsTextAndKeys) {
  set_keys(quiz, "x|Enter");
  begin();
  type("ab");
  // Saved while the field holds "ab" and before ex_stop, so the records describe the waiting
  // interaction.
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  settle();
  ASSERT_TRUE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  EXPECT_EQ(text(), "ab");
  type("c");
  EXPECT_EQ(text(), "abc");
  type("x");
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(value("n"), "1") << "the action keys came back with the field";
}

// The author's attribute changes go to the whole field and into block 17,
// so the field made again from the block has them; without a field the
// setters and getters answer nothing.
TEST_F(EntryTest, AttributesSetByTheAuthorAreStoredWithTheField) {
  EXPECT_EQ(ex_entry_set_font_size(quiz, 18), 0);
  EXPECT_EQ(ex_entry_font_size(quiz), 0);
  begin();
  type("ab");
  // Clears the changed mark so that the check after the setters shows they set it again.
  nd_file_set_changed(1, false);
  ASSERT_EQ(ex_entry_set_font_name(quiz, "DejaVu Sans"), 1);
  ASSERT_EQ(ex_entry_set_font_size(quiz, 18), 1);
  ASSERT_EQ(ex_entry_set_text_color(quiz, 0x0000FF), 1);
  ASSERT_EQ(ex_entry_set_back_color(quiz, 0x00FF00), 1);
  ASSERT_EQ(ex_entry_set_style_bits(quiz, 0xFFFF, 1), 1);
  ASSERT_EQ(ex_entry_set_draw_mode(quiz, 3), 1);
  EXPECT_TRUE(nd_file_is_changed(1));
  int start = -1, end = -1;
  ex_entry_selection(quiz, &start, &end);
  EXPECT_EQ(start, 2) << "the learner's caret stays where it was";
  EXPECT_EQ(end, 2);
  // Size 0 and an empty name are refused. The 18 and "DejaVu Sans" read back below show that the
  // stored values were left alone.
  EXPECT_EQ(ex_entry_set_font_size(quiz, 0), 0);
  EXPECT_EQ(ex_entry_set_font_name(quiz, ""), 0);

  // The field made again from the stored block.
  ex_erase_object(quiz, EX_ENTRY_OBJECT);
  ASSERT_FALSE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  ex_show_entry_field(quiz);
  ASSERT_TRUE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  char face[64] = {};
  ex_entry_font_name(quiz, face, sizeof face);
  EXPECT_STREQ(face, "DejaVu Sans");
  EXPECT_EQ(ex_entry_font_size(quiz), 18);
  EXPECT_EQ(ex_entry_attribute(quiz, EX_ENTRY_TEXT_COLOR), 0x0000FF);
  EXPECT_EQ(ex_entry_attribute(quiz, EX_ENTRY_BACK_COLOR), 0x00FF00);
  EXPECT_EQ(ex_entry_attribute(quiz, EX_ENTRY_DRAW_MODE), 3);
  EXPECT_EQ(ex_entry_text_style(quiz) == 0, false) << "a style of the text stays";
}

// While the interaction waits, the Text menu's style, size and
// anti-aliasing commands reach its field, and the menus read its look.
TEST_F(EntryTest, TheTextMenuReachesTheWaitingField) {
  ExEntryFieldAttrs attrs;
  EXPECT_EQ(ex_entry_field_shown(), 0u);
  EXPECT_EQ(ex_entry_field_attrs(&attrs), 0);
  begin();
  type("ab");
  ASSERT_EQ(ex_entry_field_shown(), quiz);
  cmd_reset_target_hooks();
  const int size = ex_entry_font_size(quiz);
  ASSERT_GT(size, 0);
  EXPECT_EQ(cmd_dispatch(CMD_STYLE_PLAIN + 1), 1);  // Bold
  EXPECT_EQ(ex_entry_text_style(quiz) & 0x7f, 1);
  EXPECT_EQ(cmd_dispatch(CMD_STYLE_SUBSCRIPT - 1), 1);  // Superscript keeps Bold
  // The mask keeps the low seven bits: 1 is Bold and 0x20 Superscript, so both give 0x21. Choosing
  // Bold again switches it off and leaves 0x20.
  EXPECT_EQ(ex_entry_text_style(quiz) & 0x7f, 0x21);
  EXPECT_EQ(cmd_dispatch(CMD_STYLE_PLAIN + 1), 1);
  EXPECT_EQ(ex_entry_text_style(quiz) & 0x7f, 0x20);
  EXPECT_EQ(cmd_dispatch(CMD_SIZE_UP), 1);
  EXPECT_EQ(ex_entry_font_size(quiz), size + 1);
  // Read beforehand because the command toggles: the expected value is the opposite of whatever
  // the field started with.
  const int smooth = ex_entry_field_antialiased();
  EXPECT_EQ(cmd_dispatch(CMD_ANTIALIAS), 1);
  EXPECT_EQ(ex_entry_field_antialiased(), smooth ? 0 : 1);
  ASSERT_EQ(ex_entry_field_attrs(&attrs), 1);
  EXPECT_EQ(attrs.size, size + 1);
  EXPECT_EQ(attrs.style & 0x7f, 0x20);
  EXPECT_NE(attrs.font[0], 0);
  EXPECT_EQ(text(), "ab") << "the learner's text stays";
}

TEST_F(EntryTest, ALayoutWidthOfTwoIsFive) {
  ASSERT_EQ(ex_store_icon_expr(quiz, 1038, "2", 0), 0);
  begin();
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(quiz, EX_ENTRY_OBJECT, &r));
  EXPECT_EQ(r.right - r.left, 5);
}

// From any icon inside the interaction upwards, SetKeyboardFocus finds the
// interaction and gives its field the focus; from one outside, nothing.
TEST_F(EntryTest, SetKeyboardFocusGivesTheFieldTheFocus) {
  const IconId count = nd_first_child(right);
  ASSERT_NE(count, 0u);
  begin();
  // Returns icon and object number as a pair, so one comparison checks both.
  auto focus = [] {
    uint32_t icon = 0;
    int16_t number = 0;
    ex_get_focus_object(&icon, &number);
    return std::make_pair(icon, number);
  };
  ASSERT_EQ(focus(), std::make_pair(uint32_t{quiz}, int16_t{EX_ENTRY_OBJECT}));
  // The field has had the focus since begin(). Taking it away first means that a later match can
  // only come from SetKeyboardFocus.
  ex_set_focus_object(0, 0);
  // Called on the root, the function reports no error, yet the focus stays empty.
  EXPECT_EQ(result("SetKeyboardFocus(" + std::to_string(nd_make_id(1, 1)) + ")", true).find("error"),
            std::string::npos);
  EXPECT_EQ(focus().first, 0u) << "the root is no interaction";
  EXPECT_EQ(result("SetKeyboardFocus(" + std::to_string(count) + ")", true).find("error"), std::string::npos);
  EXPECT_EQ(focus(), std::make_pair(uint32_t{quiz}, int16_t{EX_ENTRY_OBJECT}));
  type("ab");
  EXPECT_EQ(text(), "ab") << "typing reaches the field again";
}

// A field taller than its text keeps the author's box through the screen's
// repaint: it is hit and drawn there, and a second line fits in it.
TEST_F(EntryTest, ATallFieldKeepsItsBoxThroughARepaint) {
  const int16_t block[4] = {50, 50, 150, 110};
  nd_put_block(quiz, EX_ENTRY_RECT_TAG, block, sizeof block);
  begin();
  const win::RECT authored{50, 50, 150, 110};
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(quiz, EX_ENTRY_OBJECT, &r));
  EXPECT_TRUE(win::EqualRect(&r, &authored)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  // Repaints the screen and then sends the object DM_GIVE_INVALID; the box is read again after
  // both to show that neither shrank it to the text.
  scr_update();
  DisplayObject* o = ex_find_object(quiz, EX_ENTRY_OBJECT);
  ASSERT_NE(o, nullptr);
  dobj_send(o, DM_GIVE_INVALID, nullptr);
  // Comes after the last use of the pointer from ex_find_object, and before the object is looked
  // up again by its icon and number.
  ex_unlock_objects();
  ASSERT_TRUE(ex_object_rect(quiz, EX_ENTRY_OBJECT, &r));
  EXPECT_TRUE(win::EqualRect(&r, &authored)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  // The same paste stops at "abc" in the one-line field of APasteStopsAtTheHeightBound. This box
  // is 60 high, so the line break and "def" are kept.
  ASSERT_TRUE(ex_entry_paste_text(quiz, "abc\rdef"));
  EXPECT_EQ(text(), "abc\rdef") << "the second line is inside the field";
}

}  // namespace
