// Text output: the draw modes of one piece, compared by pixels; the carriage
// return left undrawn; smoothing through an installed text renderer and its
// font cache; laying out and drawing through the object's entry points.
#include <gtest/gtest.h>

#include <string>

#include "layout_test_util.h"
#include "text/eddraw.h"
#include "text/edout.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_text.h"

namespace {

using namespace win;
using layout_test::kLeft;
using layout_test::kTop;
using layout_test::LayoutTest;

constexpr int kWidth = 200, kHeight = 120;
// Blue is used by no drawing in these tests, so counting it tells how many pixels were left
// untouched.
constexpr COLORREF kGround = RGB(0, 0, 255);

// A renderer that draws nothing and answers a fixed width, counting calls.
struct FakeRenderer {
  // The function table has no place for per-object state, so what the fake is asked and what it
  // answers live in statics. SetUp zeroes the three counters; mode and style keep the last call's
  // values.
  static inline int draws = 0;
  static inline int fail_draw = 0;
  static inline int released = 0;
  static inline int mode = -1;
  static inline EdStyleRef style{};
  // A null context is refused with a non-zero answer. The 1 handed out otherwise is a mere token
  // that the fake never dereferences.
  static int create(HDC dc, void** out) {
    *out = dc.v ? reinterpret_cast<void*>(1) : nullptr;
    return dc.v ? 0 : 1;
  }
  static void release(void*) { ++released; }
  static int drawer(void** out) {
    *out = reinterpret_cast<void*>(2);
    return 0;
  }
  // The width is 7 for each byte whatever the font, so "MM" answers 14. It is written even when
  // fail_draw makes the call fail.
  static int draw(void*, void*, int32_t, int32_t, const char*, int count, EdRendererFontCallback,
                  const EdStyleRef* s, int32_t* width, int m, COLORREF) {
    ++draws;
    mode = m;
    style = *s;
    *width = 7 * count;
    return fail_draw;
  }
  // The same release fills both release slots, so a drawing call that frees its context and its
  // drawer raises released by two.
  static EdTextRenderer table() { return EdTextRenderer{create, release, drawer, release, draw}; }
};

class OutTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    HDC screen = GetDC(HWND());
    dc_ = CreateCompatibleDC(screen);
    // Made from the screen's context because a fresh memory context holds a monochrome bitmap, and
    // a bitmap compatible with that would have no colours to compare.
    bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(HWND(), screen);
    old_ = SelectObject(dc_, bitmap_);
    paint(kGround);
    FakeRenderer::draws = FakeRenderer::fail_draw = FakeRenderer::released = 0;
  }
  void TearDown() override {
    // The hooks may point at a renderer table local to a test, so they are reset before anything
    // else can draw through them.
    ed_out_hooks() = EdOutHooks{};
    ed_release_renderer_font();
    // A bitmap must be out of its context before it is deleted, so the original object goes back
    // in first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    LayoutTest::TearDown();
  }
  void paint(COLORREF c) {
    RECT all{0, 0, kWidth, kHeight};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc_, &all, b);
    DeleteObject(b);
  }
  // One piece in the first run's font at (x, baseline) in the draw mode.
  int32_t segment(int mode, const std::string& text, int32_t x = 10, int32_t baseline = 40) {
    // The object borrows the test's context only for this call. The return value is the x after
    // the text: from 10, "ab" ends at 10 + 2 * w_.
    TextObject* r = lock();
    r->dc = dc_;
    r->draw_mode = static_cast<int16_t>(mode);
    ed_lock_tables(r);
    FontHandleRecord previous{}, font{};
    edc_select_run_font(r, 0, &previous, &font);
    const int32_t after = ed_draw_segment(r, x, baseline, text.data(), static_cast<int>(text.size()), 0);
    // The handle is null when no font was selected. Otherwise the previous font goes back first,
    // since a font still in a context must not be deleted.
    if (font.font) {
      SelectObject(dc_, previous.font);
      fontw_delete_font(&font);
    }
    ed_unlock_tables(r);
    r->dc = HDC();
    unlock();
    return after;
  }
  // Looks at all 200 * 120 = 24,000 pixels. A match must be exact, so a blended edge pixel would
  // be counted under no colour.
  int count(COLORREF c) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += GetPixel(dc_, x, y) == c;
    return n;
  }

  HDC dc_{};
  HBITMAP bitmap_{};
  HGDIOBJ old_{};
};

TEST_F(OutTest, ATrailingCarriageReturnIsNeitherDrawnNorMeasured) {
  set("ab");
  EXPECT_EQ(segment(4, "ab\r"), 10 + 2 * w_);
  EXPECT_EQ(segment(4, "\r"), 10);
  EXPECT_EQ(segment(4, ""), 10);
}

TEST_F(OutTest, DrawModesColourTheGlyphsAndTheirCells) {
  set("M");
  // Mode 3 is the only case that expects this green, which shows that its glyphs take the file's
  // background colour instead of black.
  ed_out_hooks().file_background = [] { return RGB(0, 255, 0); };
  struct Case {
    int mode;
    bool opaque;     // the cell shows the context's background colour
    COLORREF glyph;  // the glyphs' colour
  } cases[] = {{0, false, RGB(0, 0, 0)}, {1, false, RGB(0, 0, 0)}, {3, false, RGB(0, 255, 0)},
               {4, false, RGB(0, 0, 0)}, {5, true, RGB(0, 0, 0)},  {6, true, RGB(0, 0, 0)},
               {7, false, RGB(0, 0, 0)}, {8, true, RGB(0, 0, 0)},  {12, true, RGB(0, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    paint(kGround);
    // Red is neither the ground nor a glyph colour, so any red pixel comes from a cell filled with
    // the context's background colour.
    SetBkColor(dc_, RGB(255, 0, 0));
    EXPECT_EQ(segment(c.mode, "MM"), 10 + 2 * w_);
    EXPECT_GT(count(c.glyph), 0);
    EXPECT_EQ(count(RGB(255, 0, 0)) > 0, c.opaque);
    EXPECT_EQ(count(kGround) + count(c.glyph) + count(RGB(255, 0, 0)), kWidth * kHeight)
        << "no other colour appears";
  }
}

TEST_F(OutTest, InverseModeInvertsUnderTheGlyphsOnly) {
  set("M");
  paint(RGB(0, 0, 0));
  segment(ED_DRAW_MODE_INVERSE, "MM");
  // On black, the white count is the number of glyph pixels. The same number must turn black over
  // white, which shows that the shape does not depend on the destination.
  const int white = count(RGB(255, 255, 255));
  EXPECT_GT(white, 0) << "white characters over black";
  EXPECT_EQ(white + count(RGB(0, 0, 0)), kWidth * kHeight);
  paint(RGB(255, 255, 255));
  segment(ED_DRAW_MODE_INVERSE, "MM");
  EXPECT_EQ(count(RGB(0, 0, 0)), white) << "black characters over white";
  segment(ED_DRAW_MODE_INVERSE, "MM");
  EXPECT_EQ(count(RGB(255, 255, 255)), kWidth * kHeight) << "drawing twice restores the destination";
}

TEST_F(OutTest, SmoothingUsesTheRendererOnlyWhenNotEditing) {
  set("MM");
  // The hook keeps only a pointer, so the table has to outlive every draw made through it.
  const EdTextRenderer fake = FakeRenderer::table();
  ed_out_hooks().renderer = &fake;
  ed_set_smoothing(ed_, 1);
  EXPECT_EQ(ed_get_smoothing(ed_), 1);
  TextObject* r = lock();
  r->active = 1;
  unlock();
  EXPECT_EQ(segment(4, "MM"), 10 + 2 * w_);
  EXPECT_EQ(FakeRenderer::draws, 0) << "an object being edited is drawn plainly";
  EXPECT_GT(count(RGB(0, 0, 0)), 0);

  lock()->active = 0;
  unlock();
  paint(kGround);
  EXPECT_EQ(segment(2, "MM"), 10 + 14) << "the renderer's width";
  EXPECT_EQ(FakeRenderer::draws, 1);
  EXPECT_EQ(FakeRenderer::mode, 2);
  EXPECT_EQ(FakeRenderer::released, 2) << "drawer and drawing context released";
  EXPECT_EQ(FakeRenderer::style.style, mono_);
  EXPECT_EQ(count(kGround), kWidth * kHeight) << "the renderer drew, not the plain output";

  FakeRenderer::fail_draw = 1;
  // No repaint is needed first: the fake left the bitmap blank, so pixels missing from the ground
  // below come from the plain output.
  EXPECT_EQ(segment(3, "MM"), 10 + 2 * w_) << "a failing renderer falls back to the plain output";
  // Draw mode 3 reaches the renderer as 1, while mode 2 above arrived unchanged.
  EXPECT_EQ(FakeRenderer::mode, 1);
  EXPECT_LT(count(kGround), kWidth * kHeight);
}

TEST_F(OutTest, RendererFontIsCachedPerStyleBitsAndScale) {
  set("M");
  HDC dc = CreateCompatibleDC(dc_);
  const EdStyleRef ref{static_cast<int16_t>(mono_), 1};
  // The first call answers the font that it replaced in the context; it is kept so that it can be
  // selected again at the end.
  FontHandleRecord before = ed_renderer_font(dc, 1.0, &ref);
  const HGDIOBJ first = GetCurrentObject(dc, OBJ_FONT);
  TEXTMETRICA small{};
  GetTextMetricsA(dc, &small);
  ed_renderer_font(dc, 1.0, &ref);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT).v, first.v) << "the same font again";
  ed_renderer_font(dc, 2.0, &ref);
  TEXTMETRICA large{};
  GetTextMetricsA(dc, &large);
  // The bound is one and a half times, not two, because font heights are rounded and need not
  // double exactly.
  EXPECT_GT(large.tmHeight, small.tmHeight * 3 / 2) << "scaled";
  const EdStyleRef none{9999, 1};
  EXPECT_FALSE(ed_renderer_font(dc, 1.0, &none).font) << "a style without a font gives nothing";
  // The cached font has to leave the context before the cache deletes it.
  SelectObject(dc, before.font);
  ed_release_renderer_font();
  DeleteDC(dc);
}

TEST_F(OutTest, LayoutWithoutAContextMeasuresWithTheScreens) {
  ed_insert_text(ed_, "MMMMMMMMMMMMMMMMMMMM", 20);
  TextObject* r = lock();
  ed_lock_tables(r);
  r->runs[0].style = static_cast<int16_t>(mono_);
  ed_unlock_tables(r);
  unlock();
  RECT update{};
  const int32_t bottom = ed_layout(ed_, HDC(), &update, 0, 1, 0);
  EXPECT_GT(bottom, kTop);
  // Ten characters fit on a line, so twenty make two lines; the third entry is the one that closes
  // the table.
  EXPECT_EQ(lines().size(), 3u) << "twenty characters in a column of ten and a half";
  EXPECT_FALSE(lock()->dc.v) << "the lent context is cleared";
  unlock();
}

TEST_F(OutTest, DrawingAnActiveObjectKeepsItsSelectionHighlighted) {
  set("MMMM");
  ed_draw(ed_, dc_, nullptr);
  // One pixel inside the first cell's corner, where the M has no ink, so the sample shows the
  // cell's background.
  const COLORREF plain = GetPixel(dc_, kLeft + 1, kTop + 1);
  EXPECT_EQ(plain, RGB(255, 255, 255));
  TextObject* r = lock();
  r->active = 1;
  r->sel_start = 1;
  r->sel_end = 3;
  unlock();
  ed_draw(ed_, dc_, nullptr);
  EXPECT_EQ(GetPixel(dc_, kLeft + 1, kTop + 1), plain) << "outside the selection";
  EXPECT_EQ(GetPixel(dc_, kLeft + w_ + 1, kTop + 1), RGB(0, 0, 0)) << "inverted within it";
  // The fourth character starts at position 3, which is sel_end, and the end is not part of the
  // selection.
  EXPECT_EQ(GetPixel(dc_, kLeft + 3 * w_ + 1, kTop + 1), plain);
  EXPECT_EQ(GetPixel(dc_, kLeft - 2, kTop + 1), kGround) << "clipped to the layout rectangle";
  EXPECT_FALSE(lock()->dc.v);
  unlock();
}

TEST_F(OutTest, RuleIsDrawnBelowTheBaselineOnlyWhenItHasLength) {
  // The colour is written red first: 0xFF0000 comes out as RGB(255, 0, 0), whereas the same number
  // as a COLORREF would be blue.
  ed_draw_rule(dc_, 0xFF0000, 0, 10, 30, 50);
  EXPECT_EQ(GetPixel(dc_, 10, 51), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 29, 51), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 30, 51), kGround);
  EXPECT_EQ(GetPixel(dc_, 15, 50), kGround);
  ed_draw_rule(dc_, 0xFF0000, 0, 40, 40, 60);
  ed_draw_rule(HDC(), 0xFF0000, 0, 10, 30, 60);
  // One row from 10 up to but not including 30 gives 20 pixels. The rule without length and the
  // one without a context add none.
  EXPECT_EQ(count(RGB(255, 0, 0)), 20);
}

TEST_F(OutTest, FillRectPaintsExactlyTheRectangle) {
  TextObject* r = lock();
  r->dc = dc_;
  const RECT rc{5, 6, 15, 10};
  ed_fill_rect(r, &rc, 0x00FF00);
  const RECT empty{30, 30, 30, 40};
  ed_fill_rect(r, &empty, 0x00FF00);
  r->dc = HDC();
  unlock();
  // 10 wide by 4 high, with the right and bottom edges left out; the rectangle of zero width adds
  // nothing.
  EXPECT_EQ(count(RGB(0, 255, 0)), 40);
  EXPECT_EQ(GetPixel(dc_, 5, 6), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc_, 15, 9), kGround);
}

}  // namespace
