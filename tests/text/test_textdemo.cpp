// A text object as an author builds it: three styles and a tab ruler in a
// 300-pixel column, drawn, edited with scripted keys and mouse, stored and
// reloaded, its pixels checked at each step against what the step must
// change and against the same text built directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layout_test_util.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using namespace win;
using layout_test::LayoutTest;

constexpr int kX = 10, kY = 20, kColumn = 300, kW = 330, kH = 260, kTab = 150;
constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255);

struct Pixels {
  std::vector<COLORREF> p;
  COLORREF at(int x, int y) const { return p[static_cast<size_t>(y * kW + x)]; }
};

// Where two drawings differ: the bounding box (empty when none).
struct Diff {
  int left = kW, top = kH, right = 0, bottom = 0, count = 0;
};
Diff diff(const Pixels& a, const Pixels& b) {
  Diff d;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        ++d.count;
        d.left = std::min(d.left, x);
        d.top = std::min(d.top, y);
        d.right = std::max(d.right, x + 1);
        d.bottom = std::max(d.bottom, y + 1);
      }
  return d;
}

const std::string kText =
    "Name\tScore\rAda\t12\rGrace\t7\rA longer paragraph wraps within the column of three hundred pixels.";

class TextDemoTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    HDC screen = GetDC(HWND());
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(HWND(), screen);
    old_ = SelectObject(dc_, bitmap_);
  }
  void TearDown() override {
    for (TextHandle h : made_) ed_destroy(h);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    LayoutTest::TearDown();
  }
  TextHandle object(const std::string& text) {
    RECT display{kX, kY, kX + kColumn, ED_OPEN_HEIGHT}, layout{kX, kY, kX + kColumn, kH - 10};
    TextHandle h = ed_create(&display, &layout, 1, HWND());
    made_.push_back(h);
    ed_insert_text(h, text.data(), static_cast<int>(text.size()));
    return h;
  }
  static int find(TextHandle h, const std::string& what) {
    std::string t(static_cast<size_t>(ed_text_length(h)) + 1, '\0');
    ed_copy_text_into(h, 0, ed_text_length(h), t.data());
    return static_cast<int>(t.find(what));
  }
  // The three styles and the ruler, placed by the words they cover: bold
  // over the first paragraph, red over a name, a larger face over a word.
  void style(TextHandle h) {
    if (!bold_) {
      bold_ = LayoutTest::style(10, TS_BOLD);
      red_ = LayoutTest::style(10);
      ts_set_color(red_, 1, 0xFF0000);  // red, as a style keeps colours
      large_ = LayoutTest::style(14);
    }
    const int all = ed_text_length(h);
    ed_set_selection(h, HDC(), 0, all);
    ed_set_selection_style(h, mono_);
    const int32_t tabs[] = {kTab};
    ed_set_paragraph_tabs(h, 1, tabs);
    ed_set_selection(h, HDC(), 0, find(h, "\r"));
    ed_set_selection_style(h, bold_);
    const int grace = find(h, "Grace");
    ed_set_selection(h, HDC(), grace, grace + 5);
    ed_set_selection_style(h, red_);
    const int longer = find(h, "longer");
    ed_set_selection(h, HDC(), longer, longer + 6);
    ed_set_selection_style(h, large_);
    ed_set_selection(h, HDC(), 0, 0);
  }
  Pixels draw(TextHandle h) {
    RECT all{0, 0, kW, kH};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc_, &all, b);
    DeleteObject(b);
    ed_layout(h, dc_, nullptr, 0, 0, 0);
    ed_draw(h, dc_, &all);
    return read();
  }
  Pixels read() {
    Pixels px;
    px.p.resize(static_cast<size_t>(kW * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) px.p[static_cast<size_t>(y * kW + x)] = GetPixel(dc_, x, y);
    return px;
  }
  static std::vector<TextLine> lines_of(TextHandle h) {
    auto* r = static_cast<TextObject*>(GlobalLock(h));
    ed_lock_tables(r);
    std::vector<TextLine> out(r->lines, r->lines + r->line_count + 1);
    ed_unlock_tables(r);
    GlobalUnlock(h);
    return out;
  }
  static int ink(const Pixels& px, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += px.at(x, y) != kWhite && px.at(x, y) != RGB(0, 0, 255);
    return n;
  }
  static int count(const Pixels& px, COLORREF c, int left = 0, int top = 0, int right = kW, int bottom = kH) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += px.at(x, y) == c;
    return n;
  }
  // The width of a piece in the style at a position, as the font gives it.
  int width(TextHandle h, int pos, const std::string& piece) {
    ed_layout(h, dc_, nullptr, 0, 0, 0);
    return ts_text_width(dc_, ed_style_at(h, pos), 1, piece.data(), static_cast<int>(piece.size()));
  }
  static std::pair<int, int> selection(TextHandle h) {
    int s = 0, e = 0;
    ed_get_selection(h, &s, &e);
    return {s, e};
  }
  static Pixels reload_and_draw(TextHandle h, bool other_order, TextDemoTest* t) {
    uint32_t size = 0;
    HGLOBAL block = ed_pack_range(h, 0, 0x7FFF, 0, &size);
    EXPECT_TRUE(block);
    std::vector<uint8_t> b(size);
    std::memcpy(b.data(), GlobalLock(block), size);
    GlobalUnlock(block);
    GlobalFree(block);
    if (other_order) {
      EXPECT_EQ(ed_stored_convert_order(b.data(), size, 0), ED_STORED_OK);
      EXPECT_EQ(ed_stored_convert_order(b.data(), size, 1), ED_STORED_OK);
    }
    TextHandle again = ed_unpack_ptr(b.data(), size, 1, HWND());
    EXPECT_TRUE(again);
    if (!again) return {};
    t->made_.push_back(again);
    return t->draw(again);
  }

  int bold_ = 0, red_ = 0, large_ = 0;
  HDC dc_{};
  HBITMAP bitmap_{};
  HGDIOBJ old_{};
  std::vector<TextHandle> made_;
};

TEST_F(TextDemoTest, StyledTextIsDrawnEditedStoredAndReloaded) {
  TextHandle h = object(kText);
  style(h);
  const Pixels first = draw(h);
  std::vector<TextLine> l = lines_of(h);
  ASSERT_GE(l.size(), 6u) << "the last paragraph wraps";

  // Drawn: the tab ruler puts the column at the stop, nothing between.
  const int ada = find(h, "Ada"), grace = find(h, "Grace");
  const int ada_w = width(h, ada, "Ada"), digits_w = width(h, ada, "12"), grace_w = width(h, grace, "Grace");
  ASSERT_GT(ada_w, 0);
  EXPECT_EQ(ink(first, kX + ada_w + 1, l[1].top, kX + kTab - 1, l[2].top), 0);
  EXPECT_GT(ink(first, kX + kTab, l[1].top, kX + kTab + digits_w, l[2].top), 0);
  // The coloured word is the only red, within its cells.
  const int red = count(first, kRed);
  EXPECT_GT(red, 0);
  EXPECT_EQ(count(first, kRed, kX, l[2].top, kX + grace_w, l[3].top), red);
  // Nothing right of the column, and the larger face makes its line taller.
  EXPECT_EQ(ink(first, kX + kColumn, 0, kW, kH), 0);
  EXPECT_GT(l[4].top - l[3].top, l[2].top - l[1].top);

  // Edited: a click after "Ada", a typed letter, End and Backspace, a digit.
  // The owner lays the object out after each edit, as a window would.
  ed_mouse_down(h, HDC(), kX + ada_w + 1, (l[1].top + l[2].top) / 2, 0, 0);
  EXPECT_EQ(selection(h), std::make_pair(ada + 3, ada + 3));
  ed_type_char(h, HDC(), 'm');
  ed_layout(h, dc_, nullptr, 0, 0, 0);
  ed_key(h, HDC(), ED_KEY_END);
  EXPECT_EQ(selection(h), std::make_pair(ada + 7, ada + 7));
  ed_key(h, HDC(), ED_KEY_BACKSPACE);
  ed_type_char(h, HDC(), '9');
  const Pixels typed = draw(h);
  const Diff d1 = diff(first, typed);
  EXPECT_GT(d1.count, 0);
  // Only the edited line changes, from the typed letter to the second digit.
  EXPECT_GE(d1.top, l[1].top);
  EXPECT_LE(d1.bottom, l[2].top);
  EXPECT_GE(d1.left, kX + ada_w - 1);
  EXPECT_LE(d1.right, kX + kTab + digits_w + 1);
  EXPECT_EQ(lines_of(h).size(), l.size());

  // A double-clicked word replaced by a shorter one: the wrapped paragraph
  // changes from that line down, everything above stays.
  const int word = find(h, "paragraph");
  const std::vector<TextLine> before = lines_of(h);
  int line = 0;
  while (line + 1 < static_cast<int>(before.size()) && before[line + 1].first <= word) ++line;
  const int32_t y = (before[line].top + before[line + 1].top) / 2;
  // A click at the line's left puts the caret at its first character.
  ed_mouse_down(h, HDC(), before[line].left + 1, y, 0, 0);
  EXPECT_EQ(selection(h).first, before[line].first);
  RECT caret{};
  {
    auto* r = static_cast<TextObject*>(GlobalLock(h));
    edc_char_to_point(r, word + 1, &caret, 0);
    GlobalUnlock(h);
  }
  ed_mouse_down(h, HDC(), caret.left + 1, y, 0, 1);
  ASSERT_EQ(selection(h), std::make_pair(word, word + 9));
  ed_type_text(h, HDC(), "text");
  const Pixels replaced = draw(h);
  const Diff d2 = diff(typed, replaced);
  EXPECT_GT(d2.count, 0);
  EXPECT_GE(d2.top, before[line].top);

  // Built directly, the edited text draws the same pixels.
  const std::string edited =
      "Name\tScore\rAdam\t19\rGrace\t7\rA longer text wraps within the column of three hundred pixels.";
  TextHandle direct = object(edited);
  style(direct);
  const Pixels reference = draw(direct);
  EXPECT_EQ(diff(replaced, reference).count, 0);
  EXPECT_EQ(lines_of(direct).size(), lines_of(h).size());

  // Stored and reloaded, in this byte order and through the other one, and
  // drawn as a picture's text item: the same pixels again.
  for (bool other : {false, true}) {
    SCOPED_TRACE(other ? "through the other byte order" : "this byte order");
    EXPECT_EQ(diff(reload_and_draw(h, other, this), replaced).count, 0);
  }
  uint32_t size = 0;
  HGLOBAL block = ed_pack_range(h, 0, 0x7FFF, 0, &size);
  ASSERT_TRUE(block);
  RECT all{0, 0, kW, kH};
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc_, &all, b);
  DeleteObject(b);
  EXPECT_EQ(ed_stored_draw(dc_, GlobalLock(block), size, &all, nd_make_id(1, 0), 0), ED_STORED_OK);
  GlobalUnlock(block);
  GlobalFree(block);
  EXPECT_EQ(diff(read(), replaced).count, 0);
}

}  // namespace
