// Caret, selection and keys: movement and extension tables, deletion keys,
// word selection with the mouse, the inverted highlight moved by pixels,
// the caret's place, and the hit and width queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_test_util.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_text.h"

namespace {

using namespace win;
using layout_test::kLeft;
using layout_test::kTop;
using layout_test::LayoutTest;

// Modifier bits, combined with a key code by or before it is passed to ed_key.
constexpr int S = ED_KEY_SHIFT, C = ED_KEY_CONTROL;

class CaretTest : public LayoutTest {
 protected:
  std::pair<int, int> selection() {
    int s = 0, e = 0;
    ed_get_selection(ed_, &s, &e);
    return {s, e};
  }
  std::string text() {
    // One byte more than the text is provided for a closing 0, and the string is cut back to the
    // text afterwards.
    std::string out(static_cast<size_t>(ed_text_length(ed_)) + 1, '\0');
    ed_copy_text_into(ed_, 0, ed_text_length(ed_), out.data());
    out.resize(static_cast<size_t>(ed_text_length(ed_)));
    return out;
  }
  // One pixel short of the middle of a character cell, so the point still lies in the left half of
  // that column.
  int32_t mid_x(int column) { return kLeft + column * w_ + w_ / 2 - 1; }
  int32_t line_y(int line) { return lines()[line].top + 2; }
  void relayout() {
    TextObject* r = lock();
    edc_layout(r, nullptr, 0, 0);
    unlock();
  }
};

// Ten and a half characters wide: "aaaa bbbb " and "cccc dddd" on two lines.
TEST_F(CaretTest, MovementAndExtensionKeys) {
  set("aaaa bbbb cccc dddd");
  // The last entry is the text's end, so this means two lines starting at 0 and 10. The table
  // below depends on that break: Down goes from 2 to 12, and End on the first line gives 9, since
  // 10 already belongs to the second.
  ASSERT_EQ(starts(), (std::vector<int>{0, 10, 19}));
  // Keys are pressed in order and the selection is compared after the last one. Shift keeps the
  // end it started from: from 2, two steps right give 2..4, and a jump to the start then crosses
  // over to 0..2. Without shift the selection collapses first, so Up from 3..4 works from 3.
  struct Case {
    int start, end;
    std::vector<int32_t> keys;
    int want_start, want_end;
  } cases[] = {
      {0, 0, {ED_KEY_RIGHT}, 1, 1},
      {2, 4, {ED_KEY_RIGHT}, 5, 5},  // from the selection's end
      {2, 4, {ED_KEY_LEFT}, 1, 1},
      {0, 0, {ED_KEY_LEFT}, 0, 0},
      {0, 0, {C | ED_KEY_RIGHT}, 5, 5},
      {6, 6, {C | ED_KEY_RIGHT}, 10, 10},
      {7, 7, {C | ED_KEY_LEFT}, 5, 5},
      {5, 5, {C | ED_KEY_LEFT}, 0, 0},
      {12, 12, {ED_KEY_HOME}, 10, 10},
      {2, 2, {ED_KEY_END}, 9, 9},
      {12, 12, {ED_KEY_END}, 19, 19},
      {12, 12, {C | ED_KEY_END}, 19, 19},  // the length, not 0x7FFF
      {12, 12, {C | ED_KEY_HOME}, 0, 0},
      {2, 2, {ED_KEY_DOWN}, 12, 12},
      {12, 12, {ED_KEY_UP}, 2, 2},
      {2, 2, {ED_KEY_UP}, 2, 2},  // the first line stays
      {12, 12, {ED_KEY_DOWN}, 12, 12},
      {2, 2, {ED_KEY_PAGE_DOWN}, 2, 2},  // no scroll state
      {0, 0, {S | ED_KEY_RIGHT, S | ED_KEY_RIGHT}, 0, 2},
      {0, 0, {S | ED_KEY_RIGHT, S | ED_KEY_RIGHT, S | ED_KEY_LEFT}, 0, 1},
      {3, 3, {S | ED_KEY_LEFT, S | ED_KEY_LEFT, S | ED_KEY_RIGHT}, 2, 3},
      {19, 19, {S | ED_KEY_RIGHT}, 19, 19},
      {2, 2, {S | C | ED_KEY_END}, 2, 19},
      {2, 2, {S | ED_KEY_RIGHT, S | ED_KEY_RIGHT, S | C | ED_KEY_HOME}, 0, 2},  // ends cross
      {2, 2, {S | ED_KEY_DOWN}, 2, 12},
      {12, 12, {S | ED_KEY_UP, S | ED_KEY_DOWN}, 12, 12},
      {3, 3, {S | ED_KEY_RIGHT, ED_KEY_UP}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " key " << std::hex << c.keys.back());
    ed_set_selection(ed_, HDC(), c.start, c.end);
    // 0 reports that the text was not changed, which holds for movement keys even when the
    // selection moved.
    for (int32_t k : c.keys) EXPECT_EQ(ed_key(ed_, HDC(), k), 0);
    EXPECT_EQ(selection(), std::make_pair(c.want_start, c.want_end));
  }
  EXPECT_EQ(text(), "aaaa bbbb cccc dddd") << "movement changes nothing";
}

TEST_F(CaretTest, UpAndDownInOneLineKeepTheLine) {
  set("abc");
  ed_set_selection(ed_, HDC(), 2, 2);
  ed_key(ed_, HDC(), ED_KEY_UP);
  EXPECT_EQ(selection(), std::make_pair(2, 2));
  ed_key(ed_, HDC(), ED_KEY_DOWN);
  EXPECT_EQ(selection(), std::make_pair(2, 2));
}

TEST_F(CaretTest, DeletionKeys) {
  const int other = style(10, TS_BOLD);
  set("abcdef", {{0, mono_}, {3, other}});
  ed_set_selection(ed_, HDC(), 0, 0);
  EXPECT_EQ(ed_key(ed_, HDC(), ED_KEY_BACKSPACE), 0) << "nothing before the start";
  ed_set_selection(ed_, HDC(), 6, 6);
  EXPECT_EQ(ed_key(ed_, HDC(), ED_KEY_DELETE), 0) << "nothing after the end";
  // Letters and the carriage return are left to the typing call; ed_key reports 0 and inserts
  // nothing.
  EXPECT_EQ(ed_key(ed_, HDC(), 'a'), 0) << "typed characters are not keys";
  EXPECT_EQ(ed_key(ed_, HDC(), 13), 0);
  EXPECT_EQ(text(), "abcdef");

  ed_set_selection(ed_, HDC(), 3, 3);
  // The character before the caret, "c", goes and the caret drops to 2; Delete then takes the "d"
  // behind it without moving the caret.
  EXPECT_EQ(ed_key(ed_, HDC(), ED_KEY_BACKSPACE), 1);
  EXPECT_EQ(text(), "abdef");
  EXPECT_EQ(selection(), std::make_pair(2, 2));
  EXPECT_EQ(ed_key(ed_, HDC(), ED_KEY_DELETE), 1);
  EXPECT_EQ(text(), "abef");

  // By now the text is "abef" with the bold run starting at 2. Removing "be" takes a character
  // from each run, so the second must start at 1 and keep its style.
  ed_set_selection(ed_, HDC(), 1, 3);  // across the two runs
  EXPECT_EQ(ed_key(ed_, HDC(), ED_KEY_DELETE), 1);
  EXPECT_EQ(text(), "af");
  ASSERT_EQ(ed_run_count(ed_), 2);
  TextRun second{};
  ed_get_run(ed_, 1, &second);
  EXPECT_EQ(second.start, 1);
  EXPECT_EQ(second.style, other);
}

TEST_F(CaretTest, DoubleClickSelectsWordsAndDraggingExtendsByWords) {
  set("ab cd ef");
  // Column 4 is the "d" of "cd", and the final 1 makes this a double click, so the whole word 3..5
  // is taken.
  ed_mouse_down(ed_, HDC(), mid_x(4), line_y(0), 0, 1);
  EXPECT_EQ(selection(), std::make_pair(3, 5));
  ed_mouse_drag(ed_, HDC(), mid_x(0), line_y(0));
  EXPECT_EQ(selection(), std::make_pair(0, 5)) << "backwards by whole words, the word kept";
  // Dragging back to the other side starts again from the word first chosen, not from the extended
  // 0..5.
  ed_mouse_drag(ed_, HDC(), mid_x(7), line_y(0));
  EXPECT_EQ(selection(), std::make_pair(3, 8));

  ed_mouse_down(ed_, HDC(), kLeft + 2 * w_, line_y(0), 0, 0);
  EXPECT_EQ(selection(), std::make_pair(2, 2));
  ed_mouse_drag(ed_, HDC(), kLeft + 6 * w_, line_y(0));
  EXPECT_EQ(selection(), std::make_pair(2, 6));
  // The selection is 2..6 with its middle at 4. Position 1 lies before that, so the start moves;
  // the next click at 7 lies behind the middle of 1..6, so the end does.
  ed_mouse_down(ed_, HDC(), kLeft + 1 * w_, line_y(0), 1, 0);
  EXPECT_EQ(selection(), std::make_pair(1, 6)) << "shift-click before the middle moves the start";
  ed_mouse_down(ed_, HDC(), kLeft + 7 * w_, line_y(0), 1, 0);
  EXPECT_EQ(selection(), std::make_pair(1, 7)) << "after the middle moves the end";
  ed_mouse_drag(ed_, HDC(), kLeft + 4 * w_, line_y(0));
  EXPECT_EQ(selection(), std::make_pair(1, 4)) << "dragging keeps the start it anchored";
}

TEST_F(CaretTest, WordBoundaries) {
  set("ab  cd");
  TextObject* r = lock();
  struct Case {
    // Each blank counts as a unit of its own. At 3, between the two blanks, the start looks back
    // to 2 and the end looks on to 4; at 6, the text's end, the last word is found.
    int at, start, end;
  } cases[] = {{0, 0, 2}, {1, 0, 2}, {2, 2, 3}, {3, 2, 4}, {4, 4, 6}, {6, 4, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(edc_word_start(r, c.at), c.start);
    EXPECT_EQ(edc_word_end(r, c.at), c.end);
  }
  unlock();
}

// Draws into a memory bitmap, so the highlight can be checked pixel by pixel without a visible
// window.
class HighlightTest : public CaretTest {
 protected:
  static constexpr int kW = 200, kH = 80;
  void SetUp() override {
    CaretTest::SetUp();
    HDC screen = GetDC(HWND());
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(HWND(), screen);
    // The bitmap the context came with is kept, because ours can be deleted only after it has been
    // selected out again.
    old_ = SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    // The caret is taken down first, while the object still exists.
    ed_show_caret(ed_, 0);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    CaretTest::TearDown();
  }
  std::vector<COLORREF> pixels() {
    std::vector<COLORREF> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out.push_back(GetPixel(dc_, x, y));
    return out;
  }
  // One pixel inside the cell's top left corner, where the letter leaves the background showing:
  // white means plain, black means inverted.
  COLORREF at_column(int column) { return GetPixel(dc_, kLeft + column * w_ + 1, kTop + 1); }
  HDC dc_{};
  HBITMAP bitmap_{};
  HGDIOBJ old_{};
};

TEST_F(HighlightTest, SelectionChangesMoveTheInvertedHighlight) {
  set("MMMMMMMMMMMMMMM");  // two lines
  ed_draw(ed_, dc_, nullptr);
  const std::vector<COLORREF> plain = pixels();
  ed_set_selection(ed_, dc_, 0, 15);
  EXPECT_EQ(pixels(), plain) << "selecting all of an inactive object does not draw";
  // The object is still inactive, so the new selection becomes visible only through the activation
  // that follows.
  ed_set_selection(ed_, dc_, 1, 3);
  ed_activate(ed_, dc_, 1);
  EXPECT_EQ(at_column(0), RGB(255, 255, 255));
  EXPECT_EQ(at_column(1), RGB(0, 0, 0));
  EXPECT_EQ(at_column(2), RGB(0, 0, 0));
  EXPECT_EQ(at_column(3), RGB(255, 255, 255));
  ed_key(ed_, dc_, S | ED_KEY_RIGHT);
  EXPECT_EQ(at_column(3), RGB(0, 0, 0)) << "extended by one";
  // Columns 2 and 3 are selected before and after, and inverting a pixel twice restores it, so the
  // part common to both selections must not be inverted again.
  ed_set_selection(ed_, dc_, 2, 12);  // onto the second line: three rectangles
  EXPECT_EQ(at_column(1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc_, kLeft + 9 * w_ + 1, kTop + 1), RGB(0, 0, 0));
  // The selection covers two characters of the second line: the last pixel before column 2 is
  // inverted and the one just past that edge is not.
  EXPECT_EQ(GetPixel(dc_, kLeft + 2 * w_ - 1, lines()[1].top + 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc_, kLeft + 2 * w_ + 1, lines()[1].top + 1), RGB(255, 255, 255));
  ed_draw(ed_, dc_, nullptr);
  EXPECT_EQ(at_column(2), RGB(0, 0, 0)) << "drawing keeps the highlight";
  ed_activate(ed_, dc_, 0);
  EXPECT_EQ(pixels(), plain) << "deactivating removes the highlight";
}

TEST_F(HighlightTest, TheCaretStandsAtAnEmptySelectionOfTheActiveObject) {
  set("MMMMMMMMMMMMMMM");
  HWND w = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), HMENU(), HINSTANCE(),
                           nullptr);
  ASSERT_TRUE(w);
  lock()->window = w;
  unlock();
  // An empty selection alone is not enough for a caret; the object must also be active, as the two
  // checks around the activation show.
  ed_set_selection(ed_, dc_, 3, 3);
  EXPECT_FALSE(lock()->caret_shown);
  unlock();
  ed_activate(ed_, dc_, 1);
  ASSERT_TRUE(lock()->caret_shown);
  unlock();
  POINT p{};
  GetCaretPos(&p);
  EXPECT_EQ(p.x, kLeft + 3 * w_);
  EXPECT_EQ(p.y, kTop);
  ed_key(ed_, dc_, ED_KEY_DOWN);
  GetCaretPos(&p);
  EXPECT_EQ(p.y, lines()[1].top);
  ed_set_selection(ed_, dc_, 3, 5);
  EXPECT_FALSE(lock()->caret_shown) << "no caret over a selection";
  unlock();
  // Position 10 is both the end of the first line and the start of the second.
  ed_set_selection(ed_, dc_, 10, 10);
  GetCaretPos(&p);
  EXPECT_EQ(p.x, kLeft) << "a soft line break shows at the next line's start";
  EXPECT_EQ(p.y, lines()[1].top);
  EXPECT_EQ(ed_caret_window(), w);
  ed_activate(ed_, dc_, 0);
  EXPECT_FALSE(lock()->caret_shown);
  unlock();
  EXPECT_FALSE(ed_caret_window());
  // The object forgets the window before it is destroyed, since the teardown still calls into the
  // object.
  lock()->window = HWND();
  unlock();
  DestroyWindow(w);
}

TEST_F(CaretTest, HitInformationAndContentWidth) {
  set("ab cd\rgh ijkl");
  // The starting values differ from the expected results, so a passing check shows that the
  // outputs were really written.
  int line = -1, para = -1;
  char word[4] = "xx";
  // Lines and paragraphs are counted from 1. Column 4 of the second line is the "j" of "ijkl", and
  // the four-byte buffer holds three letters and the closing 0.
  EXPECT_EQ(ed_hit_info(ed_, HDC(), mid_x(4), line_y(1), &line, &para, word, sizeof word), 1);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(para, 2);
  EXPECT_STREQ(word, "ijk") << "cut to the buffer";
  EXPECT_EQ(ed_hit_info(ed_, HDC(), mid_x(1), line_y(0), &line, &para, word, sizeof word), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(para, 1);
  EXPECT_STREQ(word, "ab");
  // Column 9 lies past the five characters of the first line, so nothing is hit.
  EXPECT_EQ(ed_hit_info(ed_, HDC(), mid_x(9), line_y(0), &line, &para, word, sizeof word), 0);
  EXPECT_EQ(line, 0);
  EXPECT_STREQ(word, "") << "outputs cleared";
  // The longest line decides: "gh ijkl" with seven characters, not "ab cd" with five.
  EXPECT_EQ(ed_content_right(ed_), kLeft + 7 * w_);
  TextObject* r = lock();
  // The position given is included: the carriage return at 5 counts for 5 but not for 4.
  EXPECT_EQ(ed_count_chars_upto(r, 5, "\r"), 1);
  EXPECT_EQ(ed_count_chars_upto(r, 4, "\r"), 0);
  // The string is a set of characters, so one "d" and one "j" make 2; a position past the end
  // counts the whole text.
  EXPECT_EQ(ed_count_chars_upto(r, 99, "dj"), 2);
  unlock();
}

}  // namespace
