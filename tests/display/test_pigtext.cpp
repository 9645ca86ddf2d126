// The importer's text service (messages on a text object, their limits and
// the answers without one) and the preview's scale and placement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../text/style_test_util.h"
#include "display/pigtext.h"
#include "text/edcaret.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/rtfread.h"
#include "text/scroll.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

namespace {

// Drives the service as an importer would, through the callback it installs. The text object
// belongs to the service and exists only after message 1.
struct PigTextTest : style_test::StyleTest {
  void SetUp() override {
    StyleTest::SetUp();
    ASSERT_EQ(ts_open_table(1), 0);
    pig_text_service_init(&s_, nd_make_id(1, 1));
  }
  void TearDown() override {
    // A test may already have ended the text with message 3, which clears the pointer. What is
    // left must go before the base class takes its own state down.
    if (s_.text) ed_destroy(s_.text);
    StyleTest::TearDown();
  }
  int call(int message, int32_t value = 0, void* data = nullptr) {
    return s_.callback(&s_, message, value, data);
  }
  std::string text() {
    // One byte more than the length leaves room for a terminator; the second resize cuts the
    // string to the count really copied.
    std::string out(static_cast<size_t>(ed_text_length(s_.text)) + 1, '\0');
    out.resize(static_cast<size_t>(ed_copy_text_into(s_.text, 0, ed_text_length(s_.text), out.data())));
    return out;
  }
  PigTextService s_{};
};

TEST_F(PigTextTest, WithoutATextObjectEveryMessageButCreateAnswers0) {
  EXPECT_EQ(s_.version, PIG_TEXT_SERVICE_VERSION);
  char bytes[4] = "abc";
  // The value and data are valid for a 3-byte insert, so the 0 comes from the missing text object
  // and not from bad arguments.
  for (int m = 2; m <= 22; ++m) EXPECT_EQ(call(m, 3, bytes), 0) << m;
  EXPECT_EQ(call(1), 1);
  EXPECT_TRUE(s_.text);
  EXPECT_EQ(call(3), 1);
  EXPECT_FALSE(s_.text);
}

TEST_F(PigTextTest, MessagesFillAndStyleTheTextObject) {
  ASSERT_EQ(call(1), 1);
  char bytes[] = "Hello there";
  // The count decides, not the terminator: 5 of the 11 characters go in.
  EXPECT_EQ(call(2, 5, bytes), 1);
  EXPECT_EQ(text(), "Hello");
  EXPECT_EQ(call(2, -5, bytes), 1) << "a negative count inserts nothing";
  EXPECT_EQ(call(2, 5, nullptr), 1);
  EXPECT_EQ(text(), "Hello");
  // The style messages act on the selection, so the inserted text is selected first.
  ed_set_selection(s_.text, win::HDC(), 0, 5);
  EXPECT_EQ(call(5, TS_BOLD | TS_ITALIC), 1);
  EXPECT_EQ(call(6, 0x123456), 1);
  // The last field asks for the size to be mapped: 24 * 3 / 4 = 18.
  PigTextFont font{"Courier New", 24, 1};
  EXPECT_EQ(call(4, 0, &font), 1);
  EdCharInfo info{};
  ed_get_selection_style(s_.text, &info, nullptr, nullptr);
  EXPECT_EQ(info.style_bits, TS_BOLD | TS_ITALIC);
  EXPECT_EQ(info.color, 0x123456);
  EXPECT_EQ(info.size, 18) << "a mapped size is three quarters";
  EXPECT_STREQ(info.font_name, "Courier New");
  int32_t stops[3] = {40, -80, 120};
  EXPECT_EQ(call(13, 3, stops), 1);
  // The array holds three stops, so the count must be refused before the data is read.
  EXPECT_EQ(call(13, 100000, stops), 0) << "more stops than a style holds";
  EXPECT_EQ(call(13, 3, nullptr), 0);
  PigTextMeasure m{"Hello", 5, {}};
  EXPECT_EQ(call(16, 0, &m), 1);
  EXPECT_EQ(m.box.left, 0);
  EXPECT_LT(m.box.top, 0);
  EXPECT_GT(m.box.right, 0);
  EXPECT_GE(m.box.bottom, 0);
  int16_t style = 0;
  EXPECT_EQ(call(17, 0, &style), 1);
  EXPECT_GT(style, 0);
  win::RECT r{10, 20, 210, 120};
  EXPECT_EQ(call(20, 0, &r), 1);
  // Packs characters 0 to 5. The record handed back belongs to the caller, who frees it.
  PigTextPack pack{0, 5, {}, 0};
  EXPECT_EQ(call(21, 0, &pack), 1);
  ASSERT_TRUE(pack.record);
  EXPECT_GT(pack.size, 0u);
  win::GlobalFree(pack.record);
  PigTextPack wild{-40, 30000, {}, 0};
  EXPECT_EQ(call(21, 0, &wild), 1) << "a range past the text is cut to it";
  win::GlobalFree(wild.record);
}

// A packed text keeps expression runs only when the options ask for them.
TEST_F(PigTextTest, PackingResolvesExpressionRunsUnlessKept) {
  ASSERT_EQ(call(1), 1);
  char bytes[] = "Score 42";
  ASSERT_EQ(call(2, 8, bytes), 1);
  // Characters 6 and 7, the "42"; the end is exclusive.
  const RangeEntry run{6, 8, 1500, ED_RANGE_EXPRESSION, 0};
  // Unpacks the record into a text object of its own and counts the expression runs there. Range
  // numbers start at 1, and the first one not found ends the loop.
  auto expression_runs = [](win::HGLOBAL record) {
    TextHandle back = ed_unpack(record, 1, win::HWND());
    EXPECT_TRUE(back);
    int runs = 0;
    RangeEntry e{};
    for (int i = 1; back && ed_get_range(back, i, &e); ++i) runs += e.kind == ED_RANGE_EXPRESSION;
    if (back) ed_destroy(back);
    return runs;
  };
  for (const uint32_t options : {PIG_TEXT_KEEP_EXPRESSIONS, 0u}) {
    s_.options = options;
    // Each round adds the run again, so the second pack, without the option, has something to
    // resolve and its 0 is a real result.
    ASSERT_NE(ed_add_range(s_.text, &run), 0);
    PigTextPack pack{0, 8, {}, 0};
    ASSERT_EQ(call(21, 0, &pack), 1);
    EXPECT_EQ(expression_runs(pack.record), options ? 1 : 0) << options;
    win::GlobalFree(pack.record);
  }
  // Packing must leave the service's own text as it was.
  EXPECT_EQ(text(), "Score 42");
}

TEST_F(PigTextTest, AFileImportRunsOnceAndReportsAMissingFile) {
  char path[] = "Q:\\no such folder\\none.rtf";
  // The message answers 1 though the file does not exist: it says that the import ran, while the
  // outcome stays in the service. No text object is needed for it.
  EXPECT_EQ(call(24, 0, path), 1);
  EXPECT_EQ(call(24, 0, path), 0) << "the service holds its result";
}

// Sizes and rectangles as far out as an importer can hand them: held to
// what a style and a stored text keep, with no overflow on the way.
TEST_F(PigTextTest, FontSizesAndRectanglesAreHeldToWhatIsStored) {
  ASSERT_EQ(call(1), 1);
  char bytes[] = "Hello";
  ASSERT_EQ(call(2, 5, bytes), 1);
  ed_set_selection(s_.text, win::HDC(), 0, 5);
  // Three times this size is 3472883712, past the largest 32-bit signed value, so three quarters
  // cannot be taken with a plain 32-bit multiplication first. The result is held to 999.
  PigTextFont huge{nullptr, 1157627904, 1};
  EXPECT_EQ(call(4, 0, &huge), 1);
  EdCharInfo info{};
  ed_get_selection_style(s_.text, &info, nullptr, nullptr);
  EXPECT_EQ(info.size, 999);
  // The width would be 3808233444, which also does not fit in 32 bits; each edge is held to the
  // range of -32767 to 32767.
  win::RECT far{-2056886651, 0, 1751346793, 2000000000};
  EXPECT_EQ(call(20, 0, &far), 1);
  win::RECT layout{};
  ed_get_layout_rect(s_.text, &layout);
  EXPECT_EQ(layout.left, -32767);
  EXPECT_EQ(layout.right, 32767);
  EXPECT_EQ(layout.bottom, 32767);
  // Both edges lie beyond the lower limit, 51 apart; only the answer is checked.
  win::RECT moved{-2056886651, 5, -2056886600, 10};
  EXPECT_EQ(call(20, 0, &moved), 1);
}

TEST_F(PigTextTest, InsertsStopAtTheTextObjectsLimit) {
  ASSERT_EQ(call(1), 1);
  std::string big(40000, 'x');
  // Text that does not fit is cut and the message still answers 1, so an importer cannot tell from
  // the answer that text was lost.
  EXPECT_EQ(call(2, static_cast<int32_t>(big.size()), big.data()), 1);
  EXPECT_EQ(ed_text_length(s_.text), ED_MAX_TEXT);
}

// The scale is a percentage, the smaller of the two ratios and at most 100. For 400 by 200 in a
// 100 by 100 frame the ratios are 25 and 50, so it is drawn 100 by 50 and centred from y 25 to 75.
TEST(PigPreview, ScaleAndPlacement) {
  struct Case {
    int32_t w, h;
    win::RECT frame;
    double scale;
    win::RECT drawn;
  } cases[] = {
      {50, 20, {0, 0, 100, 100}, 100, {25, 40, 75, 60}},  // smaller: 100 %, centred
      {400, 200, {0, 0, 100, 100}, 25, {0, 25, 100, 75}},
      {200, 400, {10, 10, 110, 110}, 25, {35, 10, 85, 110}},
      {100, 100, {0, 0, 100, 100}, 100, {0, 0, 100, 100}},
      {0, 400, {0, 0, 100, 100}, 0, {0, 0, 0, 0}},  // empty one way, larger the other
      {400, 0, {0, 0, 100, 100}, 0, {0, 0, 0, 0}},
      {400, 200, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},  // no frame
  };
  for (const Case& c : cases) {
    win::RECT drawn{};
    // Exact comparison works because 0, 25 and 100 are exact as doubles.
    EXPECT_EQ(pig_preview_layout(c.w, c.h, &c.frame, &drawn), c.scale) << c.w << "x" << c.h;
    EXPECT_TRUE(std::memcmp(&drawn, &c.drawn, sizeof drawn) == 0)
        << c.w << "x" << c.h << ": " << drawn.left << "," << drawn.top << "," << drawn.right << ","
        << drawn.bottom;
  }
}

TEST(PigPreview, NothingDrawnShowsTheMessageOnce) {
  win::test::set_message_box_dialogs(false);
  win::test::clear_message_boxes();
  // Non-zero allows one message. The first failed drawing clears it, so the second call adds no
  // box and the count at the end stays 1.
  int flag = 1;
  win::RECT frame{0, 0, 100, 100};
  win::HDC dc = win::GetDC(win::HWND());
  EXPECT_EQ(pig_preview_draw(dc, &frame, win::HGLOBAL(), 1, 0, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(pig_preview_draw(dc, &frame, win::HGLOBAL(), 1, 0, &flag), 0);
  win::ReleaseDC(win::HWND(), dc);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
}

}  // namespace
