// The learner-input piece end to end, with keys and clicks as window
// messages: Tab giving the field the focus and never typed, a wrong answer
// judged and left selected, a toggle clicked, a hot spot's shortcut
// checking its mark, a keypress response, the right answer pasted from the
// clipboard over the wrong one (cut at the field's limit), the field
// taking keys again after it, and Enter pressing the default button, and Ctrl+Q quitting without a menu bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "input_piece_util.h"

namespace {

using input_piece::InputPieceTest;

TEST_F(InputPieceTest, ALearnerAnswersThroughTheFieldButtonsAndKeys) {
  start();
  for (int i = 0; i < 50 && !(ex_current_icon() == quiz && ex_kernel_state() == EXK_WAIT); ++i) idle(1);
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_EQ(ex_default_button(), ok);
  ASSERT_TRUE(ex_mark_rect(spot, nullptr));
  EXPECT_EQ(focus_icon(), quiz) << "the field takes the focus when shown";
  EXPECT_EQ(field_text(), "") << "and starts empty";

  ex_set_focus_object(0, 0);
  key(win::VK_TAB);
  EXPECT_EQ(focus_icon(), quiz) << "Tab gives the field the focus";
  key(win::VK_TAB);
  win::test::key_event(win::VK_SHIFT, true);
  win::test::key_press(win::VK_TAB);
  win::test::key_event(win::VK_SHIFT, false);
  idle();
  EXPECT_EQ(focus_icon(), quiz) << "both ways the only field wraps round to itself";
  EXPECT_EQ(field_text(), "") << "Tab is never typed";

  keys("rome");
  EXPECT_EQ(field_text(), "rome");
  key(win::VK_F5);
  EXPECT_EQ(value("answer"), "") << "a wrong answer matches nothing";
  int s = -1, e = -1;
  ex_entry_selection(quiz, &s, &e);
  EXPECT_EQ(e - s, 4) << "and is left selected";

  click(160, 192);
  EXPECT_EQ(value("toggled"), "1");
  EXPECT_TRUE(ex_icon_word(toggle) & RW_CHECKED);
  key(win::VK_F7);
  EXPECT_EQ(value("hinted"), "1");
  EXPECT_TRUE(ex_icon_word(spot) & RW_COUNT) << "the spot's mark shows it matched";
  key(win::VK_F6);
  EXPECT_EQ(value("hinted"), "11");

  put_clipboard("parisian");
  key(win::VK_F8);
  EXPECT_EQ(value("pasted"), "1");
  EXPECT_EQ(field_text(), "paris") << "pasted over the selection, cut at five characters";
  EXPECT_EQ(focus_icon(), quiz) << "the field has the focus back once the paste response is done";
  ex_entry_selection(quiz, &s, &e);
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 5)) << "with its text selected, as on every wait again";
  key(win::VK_END);
  ex_entry_selection(quiz, &s, &e);
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(5, 5)) << "and takes keys";
  key(win::VK_BACK);
  EXPECT_EQ(field_text(), "pari");
  keys("s");
  EXPECT_EQ(field_text(), "paris");
  trace.clear();
  key(win::VK_RETURN);
  EXPECT_EQ(value("answer"), "button") << "Enter pressed the default button";
  EXPECT_EQ(entry_text(), "paris") << "with the typed answer published";
  EXPECT_EQ(entered(ok), 1);
  for (int i = 0; i < 50 && value("finished") != "1"; ++i) idle(1);
  EXPECT_EQ(value("finished"), "1");

  trace.clear();
  win::test::key_event(win::VK_CONTROL, true);
  win::test::key_press('Q');
  win::test::key_event(win::VK_CONTROL, false);
  idle();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "quit 0"), trace.end())
      << "Ctrl+Q quits without a menu bar";
}

}  // namespace
