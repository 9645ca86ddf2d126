// Shapes: the platform's pixel conventions for lines, rectangles, ellipses,
// parts of ellipses and polygons with thin, wide, null and inside-frame
// pens; binary raster operations; brushes; flood fill.
#include <random>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiShapes = GdiTest;

HPEN select_pen(HDC dc, int style, int width, COLORREF c) {
  HPEN p = CreatePen(style, width, c);
  SelectObject(dc, p);
  return p;
}

TEST_F(GdiShapes, LineToLeavesOutTheLastPixel) {
  struct Case {
    POINT a, b;
    int pixels;
  } cases[] = {
      {{1, 1}, {9, 1}, 8}, {{9, 1}, {1, 1}, 8}, {{2, 0}, {2, 7}, 7}, {{0, 0}, {7, 7}, 7},
      {{7, 0}, {0, 7}, 7}, {{0, 0}, {9, 3}, 9}, {{3, 3}, {3, 3}, 0},
  };
  for (const Case& c : cases) {
    Canvas cv(12, 10);
    MoveToEx(cv.dc, c.a.x, c.a.y, nullptr);
    LineTo(cv.dc, c.b.x, c.b.y);
    EXPECT_EQ(cv.count(RGB(0, 0, 0)), c.pixels) << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
    if (c.pixels) {
      EXPECT_EQ(cv.at(c.a.x, c.a.y), RGB(0, 0, 0));
      EXPECT_EQ(cv.at(c.b.x, c.b.y), RGB(255, 255, 255));
    }
    POINT cur;
    GetCurrentPositionEx(cv.dc, &cur);
    EXPECT_EQ(cur.x, c.b.x);
  }
}

// A line running far past the surface draws there the pixels it would on a
// surface that holds all of it, dashes in the same phase, for thin, dashed
// and wide pens.
TEST_F(GdiShapes, LinesRunningFarOffTheSurfaceDrawTheirVisiblePixels) {
  constexpr int kOff = 400;
  const struct {
    POINT a, b;
  } lines[] = {
      {{-380, 7}, {30, 20}},      {{5, 3}, {390, 200}},     {{20, -300}, {25, 380}},
      {{390, 395}, {-390, -370}}, {{-10, -390}, {30, 390}}, {{-370, 26}, {370, 2}},
  };
  const struct { int style, width; } pens[] = {{PS_SOLID, 1}, {PS_DASHDOT, 1}, {PS_SOLID, 5}, {PS_SOLID, 61}};
  for (const auto& pen : pens)
    for (const auto& l : lines) {
      Canvas small(40, 30), whole(2 * kOff + 40, 2 * kOff + 30);
      for (Canvas* c : {&small, &whole}) {
        const int o = c == &whole ? kOff : 0;
        SetBkMode(c->dc, OPAQUE);
        SetBkColor(c->dc, RGB(0, 200, 0));
        HPEN p = select_pen(c->dc, pen.style, pen.width, RGB(0, 0, 0));
        MoveToEx(c->dc, l.a.x + o, l.a.y + o, nullptr);
        LineTo(c->dc, l.b.x + o, l.b.y + o);
        SelectObject(c->dc, GetStockObject(BLACK_PEN));
        DeleteObject(p);
      }
      int differ = 0;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) differ += small.at(x, y) != whole.at(x + kOff, y + kOff);
      EXPECT_EQ(differ, 0) << pen.style << "/" << pen.width << ": " << l.a.x << "," << l.a.y << " to "
                           << l.b.x << "," << l.b.y;
      EXPECT_LT(small.count(RGB(255, 255, 255)), 40 * 30) << l.a.x << "," << l.a.y;
    }
}

// Scaled a millionfold by the mapping, as a metafile from outside may ask, a
// line of a billion device pixels costs what its visible part does.
TEST_F(GdiShapes, ALineOfABillionPixelsDrawsAtOnce) {
  Canvas c(40, 30);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 1, 1, nullptr);
  SetViewportExtEx(c.dc, 32767, 32767, nullptr);
  HPEN dashed = select_pen(c.dc, PS_DOT, 1, RGB(0, 0, 0));
  const uint64_t before = test::line_steps();
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 30000, 1);
  POINT zig[3] = {{-30000, 0}, {0, 0}, {30000, 30000}};
  Polyline(c.dc, zig, 3);
  // Walked pixel by pixel, these lines are three billion steps long.
  EXPECT_LT(test::line_steps() - before, 1000u);
  SetMapMode(c.dc, MM_TEXT);
  // The row the line runs along, in dots of three.
  for (int x = 0; x < 40; ++x) EXPECT_EQ(c.at(x, 0) == RGB(0, 0, 0), x % 6 < 3) << x;
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dashed);

  // A pen 60,000 pixels wide along such lines: across the surface, and
  // passing so far off that only the edge of its stroke reaches in, 30,000
  // pixels above the middle of the surface: its top half.
  for (int y : {0, -30}) {
    Canvas w(40, 30);
    SetMapMode(w.dc, MM_ANISOTROPIC);
    SetWindowExtEx(w.dc, 1, 1, nullptr);
    SetViewportExtEx(w.dc, 1000, 1000, nullptr);
    SetViewportOrgEx(w.dc, 0, 15, nullptr);
    HPEN wide = select_pen(w.dc, PS_SOLID, 60, RGB(0, 0, 0));
    const uint64_t begin = test::line_steps();
    MoveToEx(w.dc, -100, y, nullptr);
    LineTo(w.dc, 100, y);
    EXPECT_LT(test::line_steps() - begin, 100000u) << y;
    SetMapMode(w.dc, MM_TEXT);
    SetViewportOrgEx(w.dc, 0, 0, nullptr);
    EXPECT_EQ(w.count(RGB(0, 0, 0)), y == 0 ? 40 * 30 : 40 * 15) << y;
    EXPECT_EQ(w.at(20, 14), RGB(0, 0, 0)) << y;
    SelectObject(w.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
  }
}

// A pen far wider than the surface still covers what it should, both when
// the line crosses the surface and when only the pen's edge reaches in.
TEST_F(GdiShapes, PensWiderThanTheSurfaceCoverWhatTheyReach) {
  Canvas cv(16, 12);
  HPEN p = select_pen(cv.dc, PS_SOLID, 4001, RGB(0, 0, 0));
  MoveToEx(cv.dc, 2, 2, nullptr);
  LineTo(cv.dc, 30, 9);
  EXPECT_EQ(cv.count(RGB(0, 0, 0)), 16 * 12);
  DeleteObject(SelectObject(cv.dc, GetStockObject(BLACK_PEN)));

  Canvas edge(16, 12);
  p = select_pen(edge.dc, PS_SOLID, 21, RGB(0, 0, 0));
  MoveToEx(edge.dc, -10, -100, nullptr);
  LineTo(edge.dc, -10, 100);  // the pen's right half reaches x 0 to 0
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(edge.at(0, y), RGB(0, 0, 0)) << y;
    EXPECT_EQ(edge.at(1, y), RGB(255, 255, 255)) << y;
  }
  DeleteObject(SelectObject(edge.dc, GetStockObject(BLACK_PEN)));
  (void)p;
}

TEST_F(GdiShapes, RectangleOutlineAndFillConventions) {
  // Rectangle(2, 2, 10, 8) with each pen: the box of drawn pixels.
  struct Case {
    int style, width;
    RECT box;
    COLORREF inside;  // at (5, 4)
  } cases[] = {
      {PS_SOLID, 1, {2, 2, 10, 8}, RGB(255, 0, 0)},       {PS_NULL, 1, {2, 2, 9, 7}, RGB(255, 0, 0)},
      {PS_SOLID, 3, {1, 1, 11, 9}, RGB(255, 0, 0)},  // centred on the outline
      {PS_INSIDEFRAME, 3, {2, 2, 10, 8}, RGB(0, 0, 255)}, {PS_SOLID, 2, {1, 1, 10, 8}, RGB(255, 0, 0)},
  };
  for (const Case& c : cases) {
    Canvas cv(14, 12);
    HPEN p = select_pen(cv.dc, c.style, c.width, RGB(0, 0, 255));
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(cv.dc, b);
    Rectangle(cv.dc, 2, 2, 10, 8);
    EXPECT_EQ(str(cv.ink()), str(c.box)) << c.style << " width " << c.width;
    EXPECT_EQ(cv.at(5, 4), c.inside) << c.style << " width " << c.width;
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(p);
    DeleteObject(b);
  }
}

TEST_F(GdiShapes, EllipseStaysInItsBoxAndIsSymmetric) {
  for (int style : {PS_SOLID, PS_NULL}) {
    Canvas cv(24, 20);
    select_pen(cv.dc, style, 1, RGB(0, 0, 0));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(cv.dc, 2, 3, 19, 14);
    RECT want = style == PS_NULL ? RECT{2, 3, 18, 13} : RECT{2, 3, 19, 14};
    EXPECT_EQ(str(cv.ink()), str(want));
    // Mirror symmetry about the box's centre lines.
    for (int y = want.top; y < want.bottom; ++y)
      for (int x = want.left; x < want.right; ++x) {
        int mx = want.left + want.right - 1 - x, my = want.top + want.bottom - 1 - y;
        ASSERT_EQ(cv.at(x, y), cv.at(mx, y)) << x << "," << y;
        ASSERT_EQ(cv.at(x, y), cv.at(x, my)) << x << "," << y;
      }
    // The corners stay empty.
    EXPECT_EQ(cv.at(want.left, want.top), RGB(255, 255, 255));
  }
}

TEST_F(GdiShapes, EllipseOutlineIsClosedAndOnePixelThin) {
  Canvas cv(30, 30);
  SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
  Ellipse(cv.dc, 1, 1, 28, 20);
  // Every row between the top and bottom has exactly two outline runs, and
  // the middle row has two single pixels.
  for (int y = 2; y < 18; ++y) {
    int runs = 0;
    for (int x = 0; x < 30; ++x)
      if (cv.at(x, y) == 0 && (x == 0 || cv.at(x - 1, y) != 0)) ++runs;
    EXPECT_EQ(runs, 2) << "row " << y;
  }
  int mid = 0;
  for (int x = 0; x < 30; ++x) mid += cv.at(x, 10) == 0;
  EXPECT_EQ(mid, 2);
}

TEST_F(GdiShapes, PolygonFillModes) {
  // A five-pointed star: its centre is outside with ALTERNATE, inside with
  // WINDING.
  POINT star[5] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas cv(40, 40);
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(cv.dc, mode);
    Polygon(cv.dc, star, 5);
    EXPECT_EQ(cv.at(20, 20), mode == WINDING ? RGB(0, 0, 0) : RGB(255, 255, 255));
    EXPECT_EQ(cv.at(20, 6), RGB(0, 0, 0));  // a point of the star
  }
}

TEST_F(GdiShapes, PolygonSquareCoversItsPixels) {
  POINT sq[4] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  Canvas a(16, 16), b(16, 16);
  SelectObject(a.dc, GetStockObject(NULL_PEN));
  SelectObject(a.dc, GetStockObject(BLACK_BRUSH));
  Polygon(a.dc, sq, 4);
  EXPECT_EQ(str(a.ink()), "2,2,12,12");  // the fill: 10 x 10
  SelectObject(b.dc, GetStockObject(NULL_BRUSH));
  Polygon(b.dc, sq, 4);
  EXPECT_EQ(str(b.ink()), "2,2,13,13");  // the closed outline reaches every vertex
  EXPECT_EQ(b.count(RGB(0, 0, 0)), 40);
}

TEST_F(GdiShapes, PieChordAndArcTakeTheirCounterClockwiseSweep) {
  // A quarter from 3 o'clock to 12 o'clock: only the top-right quadrant.
  for (int kind = 0; kind < 3; ++kind) {
    Canvas cv(40, 40);
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    if (kind == 0) Pie(cv.dc, 4, 4, 36, 36, 36, 20, 20, 0);
    if (kind == 1) Chord(cv.dc, 4, 4, 36, 36, 36, 20, 20, 0);
    if (kind == 2) Arc(cv.dc, 4, 4, 36, 36, 36, 20, 20, 0);
    RECT ink = cv.ink();
    EXPECT_GE(ink.left, 19) << kind << "\n" << cv.grid();
    EXPECT_LE(ink.bottom, 22) << kind;
    EXPECT_EQ(cv.at(10, 30), RGB(255, 255, 255)) << kind;
    // The pie holds the point inside the quarter; the chord does not hold
    // the centre; the arc is only an outline.
    EXPECT_EQ(cv.at(29, 11), kind == 2 ? RGB(255, 255, 255) : RGB(0, 0, 0)) << kind;
    if (kind == 1) {
      EXPECT_EQ(cv.at(22, 18), RGB(255, 255, 255));
    }
  }
}

TEST_F(GdiShapes, Rop2TableOnEveryCode) {
  const COLORREF pen = RGB(0x0F, 0x33, 0x55), dst = RGB(0x35, 0x0F, 0xF0);
  auto p = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  for (int code = R2_BLACK; code <= R2_WHITE; ++code) {
    Canvas cv(4, 1);
    SetPixel(cv.dc, 1, 0, dst);
    select_pen(cv.dc, PS_SOLID, 1, pen);
    SetROP2(cv.dc, code);
    MoveToEx(cv.dc, 1, 0, nullptr);
    LineTo(cv.dc, 2, 0);
    // Reference: bit by bit, bit (code - 1) >> (pen << 1 | dst).
    uint32_t P = p(pen), D = p(dst), want = 0;
    for (int bit = 0; bit < 24; ++bit) {
      int pb = (P >> bit) & 1, db = (D >> bit) & 1;
      want |= static_cast<uint32_t>(((code - 1) >> (pb << 1 | db)) & 1) << bit;
    }
    EXPECT_EQ(p(cv.at(1, 0)), want) << "R2 code " << code;
  }
}

TEST_F(GdiShapes, XorDrawingTwiceLeavesTheSurface) {
  Canvas cv(40, 30);
  std::mt19937 rng(7);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(cv.dc, x, y, rng() & 0xFFFFFF);
  auto before = cv.pixels();
  HPEN pen = select_pen(cv.dc, PS_SOLID, 3, RGB(0x12, 0x34, 0x56));
  HBRUSH br = CreateSolidBrush(RGB(0x65, 0x43, 0x21));
  SelectObject(cv.dc, br);
  SetROP2(cv.dc, R2_XORPEN);
  POINT tri[3] = {{3, 3}, {35, 10}, {10, 27}};
  for (int pass = 0; pass < 2; ++pass) {
    Rectangle(cv.dc, 2, 2, 20, 15);
    Ellipse(cv.dc, 5, 5, 35, 25);
    RoundRect(cv.dc, 1, 1, 30, 28, 8, 8);
    Polygon(cv.dc, tri, 3);
    Pie(cv.dc, 0, 0, 40, 30, 40, 15, 0, 15);
    MoveToEx(cv.dc, 0, 29, nullptr);
    LineTo(cv.dc, 39, 0);
    RECT fr{4, 4, 30, 20};
    DrawFocusRect(cv.dc, &fr);
  }
  EXPECT_EQ(cv.pixels(), before);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(br);
}

TEST_F(GdiShapes, DashedPensAndTheirGaps) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    Canvas cv(30, 1);
    select_pen(cv.dc, PS_DOT, 1, RGB(0, 0, 0));
    SetBkMode(cv.dc, mode);
    SetBkColor(cv.dc, RGB(255, 0, 0));
    MoveToEx(cv.dc, 0, 0, nullptr);
    LineTo(cv.dc, 30, 0);
    std::string got;
    for (int x = 0; x < 12; ++x) got += cv.at(x, 0) == 0 ? '#' : cv.at(x, 0) == RGB(255, 0, 0) ? 'r' : '.';
    EXPECT_EQ(got, mode == OPAQUE ? "###rrr###rrr" : "###...###...");
  }
}

TEST_F(GdiShapes, BrushesSolidHatchedAndMonoPattern) {
  // A mono pattern: 0 bits take the text colour, 1 bits the background.
  uint16_t rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pb = CreatePatternBrush(pat);
  Canvas cv(16, 8);
  SetTextColor(cv.dc, RGB(255, 0, 0));
  SetBkColor(cv.dc, RGB(0, 0, 255));
  RECT r{0, 0, 16, 8};
  FillRect(cv.dc, &r, pb);
  EXPECT_EQ(cv.at(0, 0), RGB(0, 0, 255));  // bit 7 of 0xAA is 1
  EXPECT_EQ(cv.at(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(cv.at(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(cv.at(8, 0), cv.at(0, 0));  // tiled
  // The brush origin shifts the pattern.
  SetBrushOrgEx(cv.dc, 1, 0, nullptr);
  FillRect(cv.dc, &r, pb);
  EXPECT_EQ(cv.at(1, 0), RGB(0, 0, 255));
  // A transparent hatch leaves the gaps.
  Canvas h(8, 8);
  HBRUSH hb = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SetBkMode(h.dc, TRANSPARENT);
  RECT all{0, 0, 8, 8};
  FillRect(h.dc, &all, hb);
  EXPECT_EQ(h.count(RGB(0, 0, 0)), 15);
  EXPECT_EQ(h.count(RGB(255, 255, 255)), 49);
  DeleteObject(pb);
  DeleteObject(hb);
  DeleteObject(pat);
}

TEST_F(GdiShapes, FloodFillIsFourConnected) {
  Canvas cv(10, 10);
  // A diagonal wall of black pixels: the fill does not pass it.
  for (int i = 0; i < 10; ++i) SetPixel(cv.dc, i, 9 - i, RGB(0, 0, 0));
  SelectObject(cv.dc, CreateSolidBrush(RGB(0, 255, 0)));
  EXPECT_TRUE(ExtFloodFill(cv.dc, 0, 0, RGB(255, 255, 255), FLOODFILLSURFACE));
  EXPECT_EQ(cv.count(RGB(0, 255, 0)), 45);
  EXPECT_EQ(cv.at(9, 9), RGB(255, 255, 255));
  // Starting on a pixel of another colour fails.
  EXPECT_FALSE(ExtFloodFill(cv.dc, 9, 0, RGB(255, 255, 255), FLOODFILLSURFACE));
  // Border mode: up to the border colour.
  EXPECT_TRUE(ExtFloodFill(cv.dc, 9, 9, RGB(0, 0, 0), FLOODFILLBORDER));
  EXPECT_EQ(cv.at(9, 9), RGB(0, 255, 0));
  DeleteObject(SelectObject(cv.dc, GetStockObject(WHITE_BRUSH)));
}

TEST_F(GdiShapes, SelectObjectAnswersThePreviousOneAndObjectsDescribeThemselves) {
  Canvas cv(4, 4);
  HPEN p = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  EXPECT_EQ(SelectObject(cv.dc, p), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(cv.dc, GetStockObject(BLACK_PEN)), HGDIOBJ(p));
  LOGPEN lp;
  ASSERT_EQ(GetObjectA(p, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  BITMAP bm;
  ASSERT_GT(GetObjectA(cv.bm, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(GetObjectType(cv.dc), OBJ_MEMDC);
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_FALSE(DeleteObject(p));
}

TEST_F(GdiShapes, MappingModes) {
  Canvas cv(200, 200);
  SetMapMode(cv.dc, MM_HIMETRIC);
  POINT pt{2540, -2540};
  LPtoDP(cv.dc, &pt, 1);
  EXPECT_EQ(pt.x, 96);
  EXPECT_EQ(pt.y, 96);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 10, 10, nullptr);
  SetViewportExtEx(cv.dc, 100, 50, nullptr);
  SetWindowOrgEx(cv.dc, 5, 5, nullptr);
  pt = {6, 7};
  LPtoDP(cv.dc, &pt, 1);
  EXPECT_EQ(pt.x, 10);
  EXPECT_EQ(pt.y, 10);
  DPtoLP(cv.dc, &pt, 1);
  EXPECT_EQ(pt.x, 6);
  // Isotropic: the larger scale shrinks to the smaller.
  SetMapMode(cv.dc, MM_ISOTROPIC);
  SetWindowExtEx(cv.dc, 10, 10, nullptr);
  SetViewportExtEx(cv.dc, 100, 50, nullptr);
  SIZE vp;
  GetViewportExtEx(cv.dc, &vp);
  EXPECT_EQ(vp.cx, 50);
  EXPECT_EQ(vp.cy, 50);
  // Drawing goes through the mapping.
  SetWindowOrgEx(cv.dc, 0, 0, nullptr);
  RECT r{1, 1, 2, 2};
  FillRect(cv.dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH).v));
  SetMapMode(cv.dc, MM_TEXT);
  EXPECT_EQ(str(cv.ink()), "5,5,10,10");
  EXPECT_EQ(MulDiv(7, 3, 2), 11);
  EXPECT_EQ(MulDiv(-7, 3, 2), -11);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST_F(GdiShapes, SaveAndRestoreState) {
  Canvas cv(4, 4);
  SetTextColor(cv.dc, RGB(1, 1, 1));
  int level = SaveDC(cv.dc);
  EXPECT_EQ(level, 1);
  SetTextColor(cv.dc, RGB(2, 2, 2));
  SetViewportOrgEx(cv.dc, 3, 3, nullptr);
  SaveDC(cv.dc);
  SetTextColor(cv.dc, RGB(3, 3, 3));
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_EQ(GetTextColor(cv.dc), RGB(2, 2, 2));
  EXPECT_TRUE(RestoreDC(cv.dc, 1));
  EXPECT_EQ(GetTextColor(cv.dc), RGB(1, 1, 1));
  POINT o;
  GetViewportOrgEx(cv.dc, &o);
  EXPECT_EQ(o.x, 0);
  EXPECT_FALSE(RestoreDC(cv.dc, 1));
}

}  // namespace
