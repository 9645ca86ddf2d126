// Text drawing, compared by pixels: the background, runs in their colours,
// placeholder runs and emptied values, raised runs, tab stops, justified gaps and marked areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "layout_test_util.h"
#include "text/eddraw.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using namespace win;
using layout_test::kLeft;
using layout_test::kTop;
using layout_test::LayoutTest;
using layout_test::Para;

// Draws text into a memory bitmap and judges the result by reading pixels back. Each draw first
// floods the bitmap with kOutside, so a pixel that edc_draw left alone can be told from the white
// background and from ink. The tests then count ink per character cell, which turns a glyph's
// position into a column number, or sample single pixels for fills.
constexpr int kWidth = 240, kHeight = 160;
constexpr COLORREF kOutside = RGB(0, 0, 255);

class DrawTest : public LayoutTest {
 protected:
  // By GDI's rules a new memory DC holds a one-pixel monochrome bitmap, so the bitmap is made
  // compatible with the screen DC instead; otherwise the colour checks would have no colours to
  // read.
  void SetUp() override {
    LayoutTest::SetUp();
    HDC screen = GetDC(HWND());
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(HWND(), screen);
    old_ = SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    LayoutTest::TearDown();
  }
  void draw(const RECT* clip = nullptr) {
    RECT all{0, 0, kWidth, kHeight};
    HBRUSH b = CreateSolidBrush(kOutside);
    FillRect(dc_, &all, b);
    DeleteObject(b);
    TextObject* r = lock();
    // The text object borrows the DC for this one call and gives it up before unlock, so it does
    // not keep a handle that TearDown deletes.
    r->dc = dc_;
    edc_draw(r, clip);
    r->dc = HDC();
    unlock();
  }
  // Pixels in the rectangle that are neither the background nor the outside.
  int ink(int left, int top, int right, int bottom, COLORREF background = RGB(255, 255, 255)) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        if (c != background && c != kOutside) ++n;
      }
    return n;
  }
  // Ink in character cell `column` of line `line`.
  int cell(int line, int column, int span = 1) {
    // The last line has a successor too, since the table ends with a sentinel entry. Columns are
    // plain multiples of w_ from kLeft, so they fit left-aligned text in one fixed-width size.
    const std::vector<TextLine> l = lines();
    return ink(kLeft + column * w_, l[line].top, kLeft + (column + span) * w_, l[line + 1].top);
  }
  // Scans the full height row by row and returns the first y with ink, or -1 for none, so it suits
  // text of a single line.
  int top_of_ink(int left, int right) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = left; x < right; ++x) {
        const COLORREF c = GetPixel(dc_, x, y);
        if (c != RGB(255, 255, 255) && c != kOutside) return y;
      }
    return -1;
  }

  HDC dc_{};
  HBITMAP bitmap_{};
  HGDIOBJ old_{};
};

TEST_F(DrawTest, EmptyTextPaintsItsBackgroundOnlyWhenOpaque) {
  TextObject* r = lock();
  r->background = 0x00FF00;
  unlock();
  set("");
  draw();
  EXPECT_EQ(GetPixel(dc_, kLeft + 2, kTop + 2), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc_, kLeft - 2, kTop + 2), kOutside) << "outside the layout rectangle";
  lock()->draw_mode = 1;
  unlock();
  draw();
  EXPECT_EQ(GetPixel(dc_, kLeft + 2, kTop + 2), kOutside);
}

TEST_F(DrawTest, RunsDrawInTheirColoursAndPlaceholdersTakeNoRoom) {
  const int red = style(10);
  // Text colours are written red first, as 0xRRGGBB; the same number read as a COLORREF would be
  // blue.
  ts_set_color(red, 1, 0xFF0000);
  const int hidden = style(10);
  set("MMMM", {{0, mono_}, {1, red}, {2, hidden}, {3, mono_}});
  TextObject* r = lock();
  ed_lock_tables(r);
  // The four letters are a run each. With run 2 taking no room, the letter at position 3 is drawn
  // in column 2 and column 3 stays blank.
  r->runs[2].flags = ED_RUN_PLACEHOLDER;
  ed_unlock_tables(r);
  unlock();
  draw();
  EXPECT_GT(cell(0, 0), 0);
  int reddish = 0;
  const std::vector<TextLine> l = lines();
  for (int y = l[0].top; y < l[1].top; ++y)
    for (int x = kLeft + w_; x < kLeft + 2 * w_; ++x) {
      const COLORREF c = GetPixel(dc_, x, y);
      if (GetRValue(c) > 128 && GetGValue(c) < 100 && GetBValue(c) < 100) ++reddish;
    }
  EXPECT_GT(reddish, 0) << "the second run is red";
  EXPECT_GT(cell(0, 2), 0) << "the run after the placeholder takes its place";
  EXPECT_EQ(cell(0, 3), 0);
}

// A value replaced by nothing inside a run that holds more text: only the
// emptied range may vanish, the text around it stays laid out and drawn.
TEST_F(DrawTest, AnEmptyValueHidesOnlyItsOwnCharacters) {
  struct Case {
    const char* text;
    int start, end;  // the range emptied
    const char* shown;
    std::vector<int> inked;  // columns with ink; the others stay blank
  };
  // In the first case, replacing 1 to 4 by nothing leaves a single { as placeholder: the text is
  // a{b c, but the screen shows ab c, with ink in columns 0, 1 and 3.
  const Case cases[] = {
      {"a{x}b c", 1, 4, "a{b c", {0, 1, 3}}, {"{x}b c", 0, 3, "{b c", {0, 2}}, {"ab{x}", 2, 5, "ab{", {0, 1}},
      {"a\\{b", 1, 2, "a{{b", {0, 1, 2}},  // the escape of a literal brace
      {"ab", 1, 1, "a{b", {0, 1}},         // an empty range emptied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    make(10 * w_ + w_ / 2);
    set(c.text);
    const RangeEntry mark{static_cast<int16_t>(c.start), static_cast<int16_t>(c.end), -1, ED_RANGE_EXPRESSION,
                          0};
    ASSERT_TRUE(ed_add_range(ed_, &mark));
    ed_replace_range(ed_, "", c.start, c.end);
    char buf[32];
    ASSERT_EQ(std::string(buf, static_cast<size_t>(ed_copy_text_into(ed_, 0, 31, buf))), c.shown);
    TextObject* r = lock();
    edc_layout(r, nullptr, 0, 0);
    unlock();
    const int length = static_cast<int>(std::strlen(c.shown));
    EXPECT_EQ(caret(length).left, kLeft + (length - 1) * w_) << "the placeholder alone takes no room";
    draw();
    for (int column = 0; column < 6; ++column) {
      const bool inked = std::find(c.inked.begin(), c.inked.end(), column) != c.inked.end();
      EXPECT_EQ(cell(0, column) > 0, inked) << "column " << column;
    }
  }
  // A value shown later in the emptied place brings back one run's text.
  make(10 * w_ + w_ / 2);
  set("a{x}b c");
  ed_replace_range(ed_, "", 1, 4);
  // The first replacement left a{b c, so the placeholder is 1 to 2. Putting 42 there gives a42b c,
  // whose only blank is column 4.
  ed_replace_range(ed_, "42", 1, 2);
  TextObject* r = lock();
  edc_layout(r, nullptr, 0, 0);
  unlock();
  draw();
  for (int column : {0, 1, 2, 3, 5}) EXPECT_GT(cell(0, column), 0) << "column " << column;
  EXPECT_EQ(cell(0, 4), 0);
}

TEST_F(DrawTest, TabsJumpToTheirStops) {
  set("a\tb", {{0, style(10, 0, Para{0, 0, 0, 0, {6 * w_}})}});
  draw();
  EXPECT_GT(cell(0, 0), 0);
  EXPECT_EQ(cell(0, 1, 5), 0) << "nothing between the tab and its stop";
  EXPECT_GT(cell(0, 6), 0);
}

TEST_F(DrawTest, JustifiedLinesWidenTheirGapsButNotTheLastLine) {
  make(10 * w_);
  set("ab cd ef gh ij", {{0, style(10, 0, Para{3, 0, 0, 0, {}})}});
  draw();
  // The line holds ab cd ef with two characters to spare, one for each gap, so the words start in
  // columns 0, 4 and 8. Unspread, ef would lie in columns 6 and 7.
  EXPECT_GT(cell(0, 8, 2), 0) << "the last word of a justified line ends at the right";
  EXPECT_EQ(cell(0, 6, 2), 0);
  EXPECT_GT(cell(1, 3, 2), 0) << "the paragraph's last line is left-aligned";
  EXPECT_EQ(cell(1, 5, 5), 0);
}

TEST_F(DrawTest, RaisedRunsDrawHigher) {
  set("MM", {{0, mono_}, {1, style(10, TS_SUPERSCRIPT)}});
  draw();
  const int plain = top_of_ink(kLeft, kLeft + w_), raised = top_of_ink(kLeft + w_, kLeft + 2 * w_);
  // Both letters are the same, so their ink tops differ by the shift alone; a -1 above would mean
  // that one was not drawn.
  ASSERT_GE(plain, 0);
  ASSERT_GE(raised, 0);
  EXPECT_EQ(plain - raised, ascent(mono_) / 2);
}

TEST_F(DrawTest, MarkedAreasFillTheirRanges) {
  set("a    b\rc    d\re    f");  // three lines, blanks in the middle of each
  ed_mark_area(ed_, 2, 4, 1, 0xFF0000);
  ed_mark_area(ed_, 5, 5, 1, 0x00FF00);
  draw();
  const std::vector<TextLine> l = lines();
  const int mid0 = (l[0].top + l[1].top) / 2;
  EXPECT_EQ(GetPixel(dc_, kLeft + 3 * w_, mid0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, kLeft + 4 * w_ + w_ / 2, mid0), RGB(255, 255, 255)) << "the range ends at 4";

  ed_mark_area(ed_, 0, 21, 0, 0);
  ed_mark_area(ed_, 3, 17, 1, 0x0000FF);
  draw();
  const int mid1 = (l[1].top + l[2].top) / 2, mid2 = (l[2].top + l[3].top) / 2;
  EXPECT_EQ(GetPixel(dc_, kLeft + 4 * w_, mid0), RGB(0, 0, 255)) << "the first line from the start";
  EXPECT_EQ(GetPixel(dc_, kLeft + w_ / 2, mid0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc_, kLeft + 9 * w_, mid1), RGB(0, 0, 255)) << "the band between spans the width";
  EXPECT_EQ(GetPixel(dc_, kLeft + 2 * w_, mid2), RGB(0, 0, 255)) << "the last line up to the end";
  EXPECT_EQ(GetPixel(dc_, kLeft + 4 * w_, mid2), RGB(255, 255, 255));
}

TEST_F(DrawTest, ClipLimitsWhatIsDrawn) {
  set("a\rb\rc");
  const std::vector<TextLine> l = lines();
  RECT clip{0, l[1].top, kWidth, l[2].top};
  draw(&clip);
  EXPECT_EQ(cell(0, 0), 0);
  EXPECT_GT(cell(1, 0), 0);
  EXPECT_EQ(cell(2, 0), 0);
  // This clip misses the text, so not even the background is painted.
  RECT empty{0, 0, 5, 5};
  draw(&empty);
  EXPECT_EQ(GetPixel(dc_, kLeft + 2, kTop + 2), kOutside);
}

}  // namespace
