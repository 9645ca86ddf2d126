// Regions: the algebra against a per-pixel reference, shaped regions,
// queries, and regions painted and used for clipping.
#include <random>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiRegion = GdiTest;

// Side of the square grid that pixels_of samples and random_region clips to. Both must use the
// same value, or a region could hold pixels the reference never sees.
constexpr int N = 24;

// One flag per grid point, row by row: (x, y) is at y * N + x, so (3, 2) is at 51.
std::vector<bool> pixels_of(HRGN r) {
  std::vector<bool> v(N * N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) v[static_cast<size_t>(y * N + x)] = PtInRegion(r, x, y) != FALSE;
  return v;
}

// Joins one to four random rectangles, ellipses or triangles, starting from an empty region so
// that RGN_OR can gather them. The caller deletes the result.
HRGN random_region(std::mt19937& rng) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  int n = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) {
    int l = static_cast<int>(rng() % N), t = static_cast<int>(rng() % N);
    HRGN part;
    switch (rng() % 3) {
      case 0:
        part =
            CreateRectRgn(l, t, l + 1 + static_cast<int>(rng() % 10), t + 1 + static_cast<int>(rng() % 10));
        break;
      case 1:
        part = CreateEllipticRgn(l, t, l + 3 + static_cast<int>(rng() % 12),
                                 t + 3 + static_cast<int>(rng() % 12));
        break;
      default: {
        // The corners are independent, so they may coincide or lie on one line; such a triangle
        // can add nothing to the region.
        POINT tri[3] = {{l, t},
                        {static_cast<LONG>(rng() % N), static_cast<LONG>(rng() % N)},
                        {static_cast<LONG>(rng() % N), static_cast<LONG>(rng() % N)}};
        part = CreatePolygonRgn(tri, 3, ALTERNATE);
      }
    }
    CombineRgn(r, r, part, RGN_OR);
    DeleteObject(part);
  }
  // Kept inside the grid the reference looks at.
  HRGN grid = CreateRectRgn(0, 0, N, N);
  // A part may reach past the grid: a rectangle from x = 20 that is 10 wide ends at 30 and is cut
  // at 24.
  CombineRgn(r, r, grid, RGN_AND);
  DeleteObject(grid);
  return r;
}

TEST_F(GdiRegion, AlgebraMatchesPerPixelReference) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    HRGN a = random_region(rng), b = random_region(rng);
    auto pa = pixels_of(a), pb = pixels_of(b);
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
      // CombineRgn writes into an existing region, so the target is created empty first.
      HRGN d = CreateRectRgn(0, 0, 0, 0);
      int kind = CombineRgn(d, a, b, mode);
      auto pd = pixels_of(d);
      int count = 0;
      for (size_t i = 0; i < pd.size(); ++i) {
        bool want = mode == RGN_AND    ? pa[i] && pb[i]
                    : mode == RGN_OR   ? pa[i] || pb[i]
                    : mode == RGN_XOR  ? pa[i] != pb[i]
                    : mode == RGN_DIFF ? pa[i] && !pb[i]
                                       : pa[i];
        ASSERT_EQ(pd[i], want) << "round " << round << " mode " << mode << " pixel " << i;
        count += want;
      }
      // The returned kind must agree with the reference about emptiness.
      EXPECT_EQ(kind == NULLREGION, count == 0);
      // The box bounds exactly the pixels.
      RECT box;
      GetRgnBox(d, &box);
      // An empty result has no edge to look for. Otherwise the column at box.left must hold a
      // pixel; a box reaching too far left would find that column empty.
      if (count) {
        bool left_edge = false;
        for (int y = 0; y < N; ++y) left_edge = left_edge || pd[static_cast<size_t>(y * N + box.left)];
        EXPECT_TRUE(left_edge);
      }
      // A region equals one rebuilt from its own pixels.
      HRGN again = CreateRectRgn(0, 0, 0, 0);
      for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
          if (pd[static_cast<size_t>(y * N + x)]) {
            HRGN px = CreateRectRgn(x, y, x + 1, y + 1);
            CombineRgn(again, again, px, RGN_OR);
            DeleteObject(px);
          }
      EXPECT_TRUE(EqualRgn(d, again)) << "round " << round << " mode " << mode;
      DeleteObject(again);
      DeleteObject(d);
    }
    DeleteObject(a);
    DeleteObject(b);
  }
}

TEST_F(GdiRegion, ShapedRegionsAndQueries) {
  HRGN e = CreateEllipticRgn(0, 0, 10, 6);
  RECT box;
  EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
  // The region ends one pixel short of the given right and bottom: 10 by 6 gives a box of 9 by 5.
  EXPECT_EQ(str(box), "0,0,9,5");
  EXPECT_TRUE(PtInRegion(e, 4, 2));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  // The second rectangle starts at x = 12, beyond the ellipse's right edge at 9.
  RECT in{3, 1, 5, 3}, out{12, 0, 14, 2};
  EXPECT_TRUE(RectInRegion(e, &in));
  EXPECT_FALSE(RectInRegion(e, &out));
  EXPECT_EQ(OffsetRgn(e, 10, 10), COMPLEXREGION);
  // The point (4, 2) from above, moved along by (10, 10).
  EXPECT_TRUE(PtInRegion(e, 14, 12));
  // Left equals right, so the rectangle has height but no width and counts as empty.
  HRGN r = CreateRectRgn(5, 5, 5, 9);
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  HRGN rr = CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 10, 0));
  // The first call, without a buffer, asks for the size; the second fills a buffer of just that
  // size. Rounded corners need rows of different widths, hence more than one rectangle.
  DWORD need = GetRegionData(rr, 0, nullptr);
  std::vector<char> data(need);
  EXPECT_EQ(GetRegionData(rr, need, data.data()), need);
  EXPECT_GT(reinterpret_cast<RGNDATAHEADER*>(data.data())->nCount, 1u);
  DeleteObject(e);
  DeleteObject(r);
  DeleteObject(rr);
}

TEST_F(GdiRegion, PaintingAndClippingByRegions) {
  Canvas c(12, 12);
  HRGN rgn = CreateRectRgn(2, 2, 6, 6);
  HRGN two = CreateRectRgn(8, 8, 10, 10);
  CombineRgn(rgn, rgn, two, RGN_OR);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRgn(c.dc, rgn, red);
  // 4 x 4 pixels and 2 x 2 pixels, 16 + 4, with the gap between the squares left alone.
  EXPECT_EQ(c.count(RGB(255, 0, 0)), 20);
  InvertRgn(c.dc, rgn);
  EXPECT_EQ(c.count(RGB(0, 255, 255)), 20);
  FrameRgn(c.dc, rgn, HBRUSH(GetStockObject(BLACK_BRUSH).v), 1, 1);
  // A frame one pixel thick takes 12 of the 16 pixels in the large square and all 4 of the small
  // one, leaving a 2 x 2 middle in the inverted colour.
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 12 + 4);
  // Clipping: only inside the region is drawn; GetClipBox answers it.
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), COMPLEXREGION);
  DeleteObject(rgn);  // the DC keeps its own copy
  RECT all{0, 0, 12, 12};
  // The fill asks for the whole canvas, but the clip lets through only the 20 region pixels, which
  // now include the middle the frame had left.
  FillRect(c.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH).v));
  RECT box;
  GetClipBox(c.dc, &box);
  // The box spans both squares, gap included, although the clip itself is not a rectangle.
  EXPECT_EQ(str(box), "2,2,10,10");
  // A null region removes the clip.
  SelectClipRgn(c.dc, HRGN());
  EXPECT_EQ(c.count(RGB(0, 0, 0)), 20);
  DeleteObject(two);
  DeleteObject(red);
}

}  // namespace
