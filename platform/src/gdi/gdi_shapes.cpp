// Lines and shapes with the platform's rasterisation: lines that leave out
// their last pixel, rectangles whose null-pen fill stops one pixel short,
// ellipses, rounded rectangles, arcs, pies, chords, polygons in both fill
// modes, wide pens centred on the line, and flood fills. Each shape is
// rasterised into a coverage mask first so that every pixel takes the
// raster operation once.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "gdi/gdi_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

// Running total of the work done by line_pixels (one per pixel visited) and by stamp (one per pen
// row). Nothing here resets it, so a reader compares two readings.
uint64_t g_line_steps = 0;

constexpr double kPi = 3.14159265358979323846;

// A pen as the shapes need it, in device pixels. The defaults describe a null pen, so an early
// return from pen_of means that no outline is drawn.
struct PenInfo {
  bool null = true;
  uint32_t color = 0;
  int width = 1;
  int style = PS_SOLID;
  bool inside = false;
};

PenInfo pen_of(Dc* d, Surface* s) {
  PenInfo p;
  Object* o = object(d->st.pen);
  // A handle without an object, an object marked null and the PS_NULL style all count as the null
  // pen.
  if (!o || o->null_object || (o->style & PS_STYLE_MASK) == PS_NULL) return p;
  p.null = false;
  COLORREF c = o->color;
  // The stock DC pen takes its colour from the DC's state, not from the pen object.
  if (d->st.pen == HPEN(stock(DC_PEN).v)) c = d->st.dc_pen;
  p.color = device_color(d, s, c);
  p.style = static_cast<int>(o->style & PS_STYLE_MASK);
  // Noted before the style is folded to PS_SOLID below; afterwards this flag is the one sign of an
  // inside-frame pen.
  p.inside = p.style == PS_INSIDEFRAME;
  // Widths 0 and 1 stay one pixel at every scale. Wider pens scale with x but never fall below one
  // pixel.
  int w = o->pen_width <= 1 ? 1 : std::max(1, scale_x(d, o->pen_width));
  p.width = w;
  // The test uses the scaled width: a dashed pen 3 wide that scales down to 1 keeps its dashes,
  // while one still wider than a pixel is drawn solid.
  if (p.style >= PS_DASH && p.style <= PS_DASHDOTDOT && w > 1) p.style = PS_SOLID;
  if (p.inside) p.style = PS_SOLID;
  return p;
}

// Takes a logical point to surface pixels: the DC's mapping first, then the offset of its origin.
// Masks and clip tests work in these surface coordinates.
POINT to_surface(Dc* d, POINT p) {
  POINT q = lp_to_dp(d, p);
  return {q.x + d->dc_org.x, q.y + d->dc_org.y};
}

// The pixels of a line from a to b, the last one left out, as f(x, y, k)
// with k the pixel's place along the line; f answers false to stop. Only
// the pixels within margin of box are visited: a line between far-off
// points (a metafile can scale its coordinates a thousandfold) costs what
// its part near the surface does, not its billions of pixels. The pixels
// visited are those the whole line would have; the count of the whole
// line's pixels is returned.
int64_t line_pixels(POINT a, POINT b, const RECT& box, int64_t margin,
                    const std::function<bool(int, int, int64_t)>& f) {
  // The differences are taken in 64 bits because two int coordinates can lie further apart than an
  // int holds, such as -2000000000 and 2000000000.
  const int64_t dx = std::llabs(int64_t{b.x} - a.x), dy = std::llabs(int64_t{b.y} - a.y);
  const bool along_x = dx >= dy;
  const int64_t major = along_x ? dx : dy, minor = along_x ? dy : dx;
  // A line from a point to itself has no pixel besides its last, so f is not called. A dot at that
  // place has to come from the caller's own stamp.
  if (major == 0) return 0;
  const int64_t from = along_x ? a.x : a.y, across = along_x ? a.y : a.x;
  const int step = (along_x ? a.x < b.x : a.y < b.y) ? 1 : -1;
  const int side = (along_x ? a.y < b.y : a.x < b.x) ? 1 : -1;
  // Along the major axis, the steps within margin of the box's sides.
  const int64_t lo = int64_t{along_x ? box.left : box.top} - margin,
                hi = int64_t{along_x ? box.right : box.bottom} - 1 + margin;
  // Turns the allowed positions into step numbers. From x = -1000 rightwards, with the box
  // starting at 0 and a margin of 2, lo is -2 and the first step is 998.
  int64_t first = step > 0 ? lo - from : from - hi, last = step > 0 ? hi - from : from - lo;
  first = std::max<int64_t>(first, 0);
  // Step number major would be the end point itself, so stopping at major - 1 is what leaves out
  // the last pixel.
  last = std::min<int64_t>(last, major - 1);
  {
    // And the steps whose point on the true line lies within margin of the
    // box's circle (the walk keeps within a pixel of that line).
    using F = long double;
    // The move per step along the true line: 1 in size on the major axis, and at most 1 on the
    // other.
    const F ux = along_x ? step : F(side) * F(minor) / F(major),
            uy = along_x ? F(side) * F(minor) / F(major) : step;
    const F cx = (F(box.left) + F(box.right)) / 2, cy = (F(box.top) + F(box.bottom)) / 2;
    // Half the box's diagonal reaches its corners from the centre. The margin and 3 spare pixels
    // take up the pen's reach and the rounding of the walk.
    const F radius = F(margin) + std::hypot(F(box.right - box.left), F(box.bottom - box.top)) / 2 + 3;
    const F ox = F(a.x) - cx, oy = F(a.y) - cy;
    // Coefficients of the quadratic in k for the points where the line, k steps from a, crosses
    // the circle.
    const F qa = ux * ux + uy * uy, qb = 2 * (ox * ux + oy * uy), qc = ox * ox + oy * oy - radius * radius;
    const F disc = qb * qb - 4 * qa * qc;
    // No real root means the line passes the circle by. The full length is still returned so that
    // a dash pattern keeps its phase.
    if (disc < 0) return major;
    const F root = std::sqrt(disc);
    const F k0 = std::floor((-qb - root) / (2 * qa)) - 2, k1 = std::ceil((-qb + root) / (2 * qa)) + 2;
    // Compared and clamped as floating point first, so the casts below see only values between
    // first and last.
    if (k1 < F(first) || k0 > F(last)) return major;
    first = std::max<int64_t>(first, static_cast<int64_t>(std::max<F>(k0, F(first))));
    last = std::min<int64_t>(last, static_cast<int64_t>(std::min<F>(k1, F(last))));
  }
  if (first > last) return major;
  // Where Bresenham's walk stands after `first` steps: its minor steps so
  // far and its error term.
  const auto taken =
      static_cast<int64_t>((static_cast<__int128>(2 * minor) * first + major - 1) / (2 * major));
  // With major 5, minor 2 and first 3, taken is (4 * 3 + 4) / 10 = 1 and err is 4 * 4 - 5 - 10 =
  // 1, just what three steps from the start value of -1 give. The products need 128 bits because 2
  // * minor * first can come near 2 to the 65th.
  auto err =
      static_cast<__int128>(2 * minor) * (first + 1) - major - static_cast<__int128>(2 * major) * taken;
  int64_t p = from + step * first, q = across + side * taken;
  for (int64_t k = first; k <= last; ++k) {
    ++g_line_steps;
    const bool go = along_x ? f(static_cast<int>(p), static_cast<int>(q), k)
                            : f(static_cast<int>(q), static_cast<int>(p), k);
    if (!go) break;
    // The minor step follows the pixel it was decided on, and an error of exactly 0 does not step:
    // the line from (0,0) to (2,1) visits (0,0) and (1,0).
    if (err > 0) {
      q += side;
      err -= 2 * major;
    }
    err += 2 * minor;
    p += step;
  }
  // The length of the whole line, even when f stopped the walk early.
  return major;
}

// How far from a mask's box the centre of a stamp of a pen w wide can lie
// and still reach into it.
int64_t pen_margin(int w) {
  return w / 2 + 2;
}

// Dash patterns of one-pixel pens: on and off run lengths.
const std::vector<int>& dashes(int style) {
  // Runs alternate, starting with an on run, so an even index means on. The empty list for solid
  // pens gives stroke a total of 0, which turns the pattern logic off.
  static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6}, kDashDotDot{9, 3, 3, 3, 3, 3},
      kSolid{};
  switch (style) {
    case PS_DASH:
      return kDash;
    case PS_DOT:
      return kDot;
    case PS_DASHDOT:
      return kDashDot;
    case PS_DASHDOTDOT:
      return kDashDotDot;
    default:
      return kSolid;
  }
}

// Sets the pixels of a pen w wide centred on (cx, cy), row by row; true
// when they cover the whole of the mask's box, so that further stamps
// change nothing.
bool stamp(Mask& m, int cx, int cy, int w) {
  // A one-pixel pen never reports the box as covered, so its walk goes on to the end of the
  // visited part.
  if (w <= 1) {
    m.set(cx, cy);
    return false;
  }
  // Offsets of the pen's first and last pixel from its centre pixel. Width 5 gives -2 to 2; width
  // 4 gives -2 to 1, with the disc's middle c at -0.5.
  const int lo = -(w / 2), hi = w - 1 - w / 2;
  const double c = (lo + hi) / 2.0, r2 = (w / 2.0) * (w / 2.0);
  // The small tolerance keeps pixels whose centres lie exactly on the circle. At width 3 the
  // corners have 1 + 1 = 2 against 2.25, so that pen is a full 3 by 3 square.
  auto inside = [&](int64_t dx, int64_t dy) {
    return (dx - c) * (dx - c) + (dy - c) * (dy - c) <= r2 + 1e-9;
  };
  const int64_t left = int64_t{m.box.left} - cx, right = int64_t{m.box.right} - 1 - cx;
  const int64_t top = int64_t{m.box.top} - cy, bottom = int64_t{m.box.bottom} - 1 - cy;
  // A disc is convex, so when it holds the four corner pixels it holds the whole box.
  if (inside(left, top) && inside(right, top) && inside(left, bottom) && inside(right, bottom)) {
    for (int y = m.box.top; y < m.box.bottom; ++y) m.span(y, m.box.left, m.box.right);
    return true;
  }
  // Only the part of the pen that lands in the mask is visited: a pen far
  // wider than the surface would otherwise cost its whole area.
  const int64_t y0 = std::max<int64_t>(lo, top), y1 = std::min<int64_t>(hi, bottom);
  const int64_t x0 = std::max<int64_t>(lo, left), x1 = std::min<int64_t>(hi, right);
  for (int64_t dy = y0; dy <= y1; ++dy) {
    ++g_line_steps;
    const double rest = r2 + 1e-9 - (dy - c) * (dy - c);
    if (rest < 0) continue;
    // The row's run of the disc, settled by the same test at its ends.
    const double half = std::sqrt(rest);
    // The square root gives only an estimate. The loops below shift both ends until they agree
    // with inside(), so that rounding cannot make a row differ from the corner test above.
    int64_t from = static_cast<int64_t>(std::ceil(c - half)), to = static_cast<int64_t>(std::floor(c + half));
    while (from - 1 >= lo && inside(from - 1, dy)) --from;
    while (from <= to && !inside(from, dy)) ++from;
    while (to + 1 <= hi && inside(to + 1, dy)) ++to;
    while (to >= from && !inside(to, dy)) --to;
    // Clipped to the mask only after the ends are settled, because the loops above work within the
    // pen's own extent, lo to hi.
    from = std::max(from, x0);
    to = std::min(to, x1);
    if (from <= to)
      m.span(static_cast<int>(cy + dy), static_cast<int>(cx + from), static_cast<int>(cx + to + 1));
  }
  return false;
}

// The pixel box of a path, grown by the pen's reach and one spare pixel. It reads pts[0], so the
// path must not be empty; stroke has turned away paths of fewer than two points.
RECT path_box(const std::vector<POINT>& pts, int w) {
  RECT b{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1};
  for (const POINT& p : pts) b = rect_union(b, {p.x, p.y, p.x + 1, p.y + 1});
  int g = w / 2 + 1;
  return {b.left - g, b.top - g, b.right + g, b.bottom + g};
}

// Strokes a path with the pen; closed paths draw their last vertex too.
void stroke(Dc* d, Surface* s, const PenInfo& pen, const std::vector<POINT>& pts, bool closed,
            int* dash_pos) {
  if (pen.null || pts.size() < 2) return;
  RECT box = rect_intersect(path_box(pts, pen.width), {0, 0, s->width, s->height});
  if (rect_empty(box)) {
    // Still advance nothing: the path lies outside the surface.
    return;
  }
  Mask on, off;
  on.init(box);
  const std::vector<int>& pat = dashes(pen.style);
  // Gaps are painted only in OPAQUE background mode; otherwise the pixels between dashes keep what
  // they had.
  bool gaps = !pat.empty() && d->st.bk_mode == OPAQUE;
  if (gaps) off.init(box);
  int total = 0;
  for (int v : pat) total += v;
  // dash_pos carries the phase in and out. With null the pattern starts at its beginning and the
  // final phase is dropped.
  int pos = dash_pos ? *dash_pos : 0;
  if (total) pos %= total;
  size_t n = pts.size();
  bool full = false;
  for (size_t i = 0; i + 1 < n && !full; ++i) {
    const int64_t length =
        line_pixels(pts[i], pts[i + 1], box, pen_margin(pen.width), [&](int x, int y, int64_t at) {
          bool draw = true;
          if (total) {
            // Finds the run that holds this pixel. For {9, 6, 3, 6} at place 16, taking off 9 and
            // 6 leaves 1 in run 2, which is even and so drawn.
            int k = static_cast<int>((pos + at) % total), j = 0;
            while (k >= pat[static_cast<size_t>(j)]) k -= pat[static_cast<size_t>(j++)];
            draw = (j % 2) == 0;
          }
          if (draw)
            full = stamp(on, x, y, pen.width);
          else if (gaps)
            off.set(x, y);
          // Once a stamp has covered the whole box, both this walk and the loop over the segments
          // end.
          return !full;
        });
    // The dash pattern goes on along the whole line, seen or not.
    if (total) pos = static_cast<int>((pos + length) % total);
  }
  // Each segment leaves out its last pixel, and the next one starts on it, so only the path's very
  // end is missing. Open one-pixel lines stay without it; closed paths and wide pens get it here.
  if (closed || pen.width > 1) stamp(on, pts[n - 1].x, pts[n - 1].y, pen.width);
  if (dash_pos) *dash_pos = pos;
  // The gaps go first, so the pen is painted second where a path crosses itself and a pixel is in
  // both masks.
  if (gaps) paint_mask_color(d, s, off, device_color(d, s, d->st.bk_color));
  paint_mask_color(d, s, on, pen.color);
}

// A box with rounded corners: pixel (x, y) is inside when its distance
// from the inner rectangle, scaled by the corner radii grown by g, is at
// most 1.
struct RoundShape {
  double l, t, r, b;  // pixel centres of the outermost columns and rows
  double rx, ry;
  // dx and dy are how far the point lies beyond the inner rectangle, and 0 within it, so along the
  // straight sides only one of them counts. A negative g shrinks the shape, which gives the inner
  // edge of a wide outline.
  bool inside(double x, double y, double g) const {
    double ex = rx + g, ey = ry + g;
    double dx = std::max({0.0, (l + rx) - x, x - (r - rx)});
    double dy = std::max({0.0, (t + ry) - y, y - (b - ry)});
    // The division below needs positive radii, so a radius of zero, or one shrunk away by a
    // negative g, is handled as a plain box test.
    if (rx <= 0 || ry <= 0 || ex <= 0 || ey <= 0) {
      // Square corners.
      return dx <= std::max(0.0, g) + 1e-9 && dy <= std::max(0.0, g) + 1e-9 &&
             (g >= 0 || (x >= l - g && x <= r + g && y >= t - g && y <= b + g));
    }
    return (dx / ex) * (dx / ex) + (dy / ey) * (dy / ey) <= 1.0 + 1e-9;
  }
};

// Turns a half-open box and corner diameters into pixel centres and radii. A box from 0 to 10 with
// a corner of 10 gives centres 0 to 9 and radius 4.5; growth by 0.5 then reaches the pixels' outer
// edges. Larger corners are cut to half the box.
RoundShape round_shape(const RECT& r, int cw, int ch) {
  RoundShape s;
  s.l = r.left;
  s.t = r.top;
  s.r = r.right - 1;
  s.b = r.bottom - 1;
  s.rx = std::clamp((cw - 1) / 2.0, 0.0, (s.r - s.l) / 2.0);
  s.ry = std::clamp((ch - 1) / 2.0, 0.0, (s.b - s.t) / 2.0);
  return s;
}

// The angle of a point seen from the centre, from 0 up to a full turn. Surface y grows downwards,
// so it is negated: a point straight above the centre gives a quarter turn.
double angle_of(double x, double y, double cx, double cy) {
  double a = std::atan2(-(y - cy), x - cx);
  return a < 0 ? a + 2 * kPi : a;
}

// True when angle a lies counter-clockwise from s to e.
bool in_sweep(double a, double s, double e) {
  // Equal start and end angles mean the whole turn, so radials in the same direction give the full
  // ellipse.
  if (std::fabs(s - e) < 1e-12) return true;
  // Wraps past zero: from 270 to 90 degrees the span is -180 + 360 = 180, and an angle of 0 lies
  // 90 into it, so it is inside.
  double span = e - s;
  if (span < 0) span += 2 * kPi;
  double off = a - s;
  if (off < 0) off += 2 * kPi;
  return off <= span + 1e-9;
}

enum class ArcKind { Arc, Pie, Chord, Full };

// Rasterises an ellipse, a rounded rectangle or a part of an ellipse.
void draw_round(Dc* d, const RECT& lr, int cw, int ch, ArcKind kind, POINT ps, POINT pe, bool fill) {
  Surface* s = target(d);
  if (!s) return;
  POINT a = to_surface(d, {lr.left, lr.top}), b = to_surface(d, {lr.right, lr.bottom});
  RECT r = rect_normal({a.x, a.y, b.x, b.y});
  int scw = scale_x(d, cw), sch = scale_y(d, ch);
  PenInfo pen = pen_of(d, s);
  Pattern brush = fill ? realize_brush(d, s, d->st.brush) : Pattern{};
  // With no outline, the last column and row are left out of the fill.
  if (pen.null) {
    r.right -= 1;
    r.bottom -= 1;
  } else if (pen.inside && pen.width > 1) {
    // Pulls the box in so that an outline centred on the new edge stays in the given box. A pen 4
    // wide moves left and top by 2, right and bottom by 1.
    int A = pen.width / 2, B = pen.width - 1 - A;
    r = {r.left + A, r.top + A, r.right - B, r.bottom - B};
  }
  if (rect_empty(r)) return;
  if (kind != ArcKind::Full || (cw == 0 && ch == 0)) {
    // Ellipse parts (and ellipses): corner radii of half the box.
  }
  // Corner sizes of zero stand for an ellipse, whose corners are as large as the box. Arcs, pies
  // and chords always take that form.
  RoundShape sh = kind == ArcKind::Full && (cw || ch) ? round_shape(r, scw, sch)
                                                      : round_shape(r, r.right - r.left, r.bottom - r.top);
  double cx = (sh.l + sh.r) / 2, cy = (sh.t + sh.b) / 2;
  // The points where the radials meet the ellipse.
  double as = 0, ae = 0;
  POINT es{}, ee{};
  bool part = kind == ArcKind::Arc || kind == ArcKind::Pie || kind == ArcKind::Chord;
  if (part) {
    // Only the direction of these points from the centre counts; they need not lie on the ellipse.
    POINT sps = to_surface(d, ps), spe = to_surface(d, pe);
    as = angle_of(sps.x, sps.y, cx, cy);
    ae = angle_of(spe.x, spe.y, cx, cy);
    // At least half a pixel, so that a box one pixel wide or high does not divide by zero below.
    double rx = std::max(0.5, sh.rx), ry = std::max(0.5, sh.ry);
    auto on_ellipse = [&](double ang) {
      double c = std::cos(ang), sn = std::sin(ang);
      // The distance from the centre to the ellipse along this angle, from the ellipse equation in
      // polar form.
      double k = 1.0 / std::sqrt((c * c) / (rx * rx) + (sn * sn) / (ry * ry));
      return POINT{static_cast<LONG>(std::lround(cx + k * c)), static_cast<LONG>(std::lround(cy - k * sn))};
    };
    es = on_ellipse(as);
    ee = on_ellipse(ae);
  }
  // Zero stands for the null pen in the pixel loop, where it sends every inside pixel to the fill.
  int w = pen.null ? 0 : pen.width;
  int grow = w / 2 + 2;
  RECT box = rect_intersect({r.left - grow, r.top - grow, r.right + grow, r.bottom + grow},
                            {0, 0, s->width, s->height});
  if (rect_empty(box)) return;
  Mask outline, inner;
  outline.init(box);
  inner.init(box);
  // Which side of the chord the filled part is on.
  double chx = ee.x - es.x, chy = ee.y - es.y;
  // A cross product: its sign tells the side of the line from es to ee, and it is 0 on that line.
  auto chord_side = [&](double x, double y) { return chx * (y - es.y) - chy * (x - es.x); };
  // The arc's middle point marks the side to fill. When the radials coincide, es equals ee and
  // chord_side is 0 for every pixel, so the whole ellipse is filled.
  double mid = as + ((ae > as ? ae - as : ae + 2 * kPi - as) / 2);
  double ref = chord_side(cx + std::cos(mid) * sh.rx, cy - std::sin(mid) * sh.ry);
  auto in_part = [&](int x, int y, bool for_fill) {
    if (!part) return true;
    // Only the fill of a chord is decided by the straight line. Its outline, and both parts of a
    // pie, go by angle.
    if (kind == ArcKind::Chord && for_fill)
      return chord_side(x, y) * ref >= 0 || std::fabs(chord_side(x, y)) < 1e-9;
    return in_sweep(angle_of(x, y, cx, cy), as, ae);
  };
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      bool in_outer, in_inner;
      if (w <= 1) {
        bool here = sh.inside(x, y, 0.5);
        if (!here) continue;
        // A thin outline is made of the inside pixels with at least one of their four neighbours
        // outside.
        bool edge = !sh.inside(x - 1, y, 0.5) || !sh.inside(x + 1, y, 0.5) || !sh.inside(x, y - 1, 0.5) ||
                    !sh.inside(x, y + 1, 0.5);
        in_outer = true;
        in_inner = !edge || w == 0;
        if (w == 0) in_inner = true;
      } else {
        // A wide outline is the ring between the shape grown by half the pen and the shape shrunk
        // by half the pen.
        in_outer = sh.inside(x, y, w / 2.0);
        in_inner = sh.inside(x, y, -w / 2.0);
        if (!in_outer) continue;
      }
      // An outline pixel outside the sweep goes into neither mask, so it stays unpainted.
      if (!in_inner) {
        if (in_part(x, y, false)) outline.set(x, y);
      } else if (fill && kind != ArcKind::Arc && in_part(x, y, true)) {
        inner.set(x, y);
      }
    }
  // The fill goes first because the straight edges of pies and chords, stamped below, overlap it.
  if (fill && kind != ArcKind::Arc) paint_mask_brush(d, s, inner, brush);
  if (!pen.null) {
    // The straight edges go into the arc's own mask, so a pixel they share with the arc takes the
    // raster operation once.
    if (kind == ArcKind::Pie || kind == ArcKind::Chord) {
      POINT c{static_cast<LONG>(std::lround(cx)), static_cast<LONG>(std::lround(cy))};
      std::vector<POINT> path =
          kind == ArcKind::Pie ? std::vector<POINT>{ee, c, es} : std::vector<POINT>{ee, es};
      for (size_t i = 0; i + 1 < path.size(); ++i)
        line_pixels(path[i], path[i + 1], outline.box, pen_margin(w),
                    [&](int x, int y, int64_t) { return !stamp(outline, x, y, w); });
      // line_pixels leaves out the path's last point, so it is stamped here to join the arc.
      stamp(outline, es.x, es.y, w);
    }
    paint_mask_color(d, s, outline, pen.color);
  }
}

// Finds, row by row, where the edges cross the line through the pixel centres, and passes the
// filled runs to span from left to right. Only the rows are limited to box; the run ends are not
// clipped.
void polygon_rows(const std::vector<std::vector<POINT>>& polys, int mode, const RECT& box,
                  const std::function<void(int, int, int)>& span) {
  // Stored with y0 above y1; dir keeps the direction in which the polygon ran along the edge, for
  // the winding count.
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  for (const auto& p : polys) {
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
      // The index wraps, so the last point joins the first and the polygon is always closed.
      POINT a = p[i], b = p[(i + 1) % n];
      // A level edge never crosses a row's centre line, and its zero height would divide by zero
      // below.
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), 1});
      else
        edges.push_back({double(b.x), double(b.y), double(a.x), double(a.y), -1});
    }
  }
  std::vector<std::pair<double, int>> xs;
  for (int y = box.top; y < box.bottom; ++y) {
    // Vertices are whole numbers and centres lie at .5, so a vertex never falls on the scan line
    // and no crossing is counted twice.
    double yc = y + 0.5;
    xs.clear();
    for (const Edge& e : edges)
      if (yc >= e.y0 && yc < e.y1) xs.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    if (xs.empty()) continue;
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // WINDING adds up directions, the other mode counts crossings. For a square within a square
      // drawn the same way round, the count in the middle is 2: filled in WINDING mode, a hole in
      // the other.
      wind += mode == WINDING ? xs[i].second : 1;
      bool in = mode == WINDING ? wind != 0 : (wind & 1) != 0;
      if (!in) continue;
      // Pixels whose centres lie in [xa, xb).
      int x0 = static_cast<int>(std::ceil(xs[i].first - 0.5)),
          x1 = static_cast<int>(std::ceil(xs[i + 1].first - 0.5));
      // x1 is exclusive: crossings at 2.0 and 5.0 give pixels 2 to 4. Shapes that share an edge
      // therefore neither overlap nor leave a gap.
      if (x0 < x1) span(y, x0, x1);
    }
  }
}

// Each point counts as one whole pixel. The flag keeps the initial box at (0,0) from being joined
// in; with no points that empty box is returned.
RECT points_box(const std::vector<std::vector<POINT>>& polys) {
  RECT b{};
  bool first = true;
  for (const auto& p : polys)
    for (const POINT& q : p) {
      RECT r{q.x, q.y, q.x + 1, q.y + 1};
      b = first ? r : rect_union(b, r);
      first = false;
    }
  return b;
}

// Fills all polygons through one mask, so the fill mode decides where they overlap, then outlines
// each on its own above the fill. The points are taken by value because they are converted in
// place.
void draw_polygons(Dc* d, std::vector<std::vector<POINT>> polys) {
  Surface* s = target(d);
  if (!s) return;
  for (auto& p : polys)
    for (POINT& q : p) q = to_surface(d, q);
  Pattern brush = realize_brush(d, s, d->st.brush);
  if (!brush.null) {
    RECT box = rect_intersect(points_box(polys), {0, 0, s->width, s->height});
    if (!rect_empty(box)) {
      Mask m;
      m.init(box);
      polygon_rows(polys, d->st.fill_mode, box, [&](int y, int x0, int x1) { m.span(y, x0, x1); });
      paint_mask_brush(d, s, m, brush);
    }
  }
  PenInfo pen = pen_of(d, s);
  for (auto& p : polys) {
    if (p.size() < 2) continue;
    std::vector<POINT> path = p;
    // The first point is repeated to close the outline. With no dash position passed, the pattern
    // starts anew for each polygon.
    path.push_back(p[0]);
    stroke(d, s, pen, path, true, nullptr);
  }
}

}  // namespace

void ellipse_spans(const RECT& r, Spans* out) {
  // The region of an ellipse: the pixels of Ellipse with a null pen drawn
  // in the box grown by one at the right and bottom, that is the box itself.
  out->rows.clear();
  out->top = r.top;
  if (rect_empty(r)) return;
  RoundShape sh =
      round_shape({r.left, r.top, r.right - 1, r.bottom - 1}, r.right - r.left - 1, r.bottom - r.top - 1);
  for (int y = r.top; y < r.bottom - 1; ++y) {
    std::vector<std::pair<int, int>> row;
    // Start values that leave x0 above x1 when no pixel of the row is inside. The shape is convex,
    // so one run per row is enough.
    int x0 = INT32_MAX, x1 = INT32_MIN;
    for (int x = r.left; x < r.right - 1; ++x)
      if (sh.inside(x, y, 0.5)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
      }
    if (x0 < x1) row.push_back({x0, x1});
    // Pushed even when empty, so that rows[i] always belongs to y = top + i.
    out->rows.push_back(row);
  }
}

// The scan of ellipse_spans with the caller's corner sizes. A corner size of 1 or less gives a
// radius of 0 and so square corners.
void roundrect_spans(const RECT& r, int cw, int ch, Spans* out) {
  out->rows.clear();
  out->top = r.top;
  if (rect_empty(r)) return;
  RoundShape sh = round_shape({r.left, r.top, r.right - 1, r.bottom - 1}, cw, ch);
  for (int y = r.top; y < r.bottom - 1; ++y) {
    std::vector<std::pair<int, int>> row;
    int x0 = INT32_MAX, x1 = INT32_MIN;
    for (int x = r.left; x < r.right - 1; ++x)
      if (sh.inside(x, y, 0.5)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
      }
    if (x0 < x1) row.push_back({x0, x1});
    out->rows.push_back(row);
  }
}

// The polygons' points follow each other in pts, and a negative count is taken as 0. A row can get
// several runs, from left to right.
void polygon_spans(const POINT* pts, const int* counts, int polys, int mode, Spans* out) {
  std::vector<std::vector<POINT>> ps;
  const POINT* p = pts;
  for (int i = 0; i < polys; ++i) {
    int n = std::max(0, counts[i]);
    ps.emplace_back(p, p + n);
    p += n;
  }
  RECT box = points_box(ps);
  out->top = box.top;
  // The box includes the pixel row of the lowest vertex, which no scan line crosses, so the last
  // row stays empty.
  out->rows.assign(static_cast<size_t>(std::max(0L, static_cast<long>(box.bottom - box.top))), {});
  polygon_rows(ps, mode, box, [&](int y, int x0, int x1) {
    out->rows[static_cast<size_t>(y - box.top)].push_back({x0, x1});
  });
}

}  // namespace win::gdi

namespace win::test {
uint64_t line_steps() {
  return gdi::g_line_steps;
}
}  // namespace win::test

namespace win {
using namespace win::gdi;

BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (old) *old = d->st.cur;
  d->st.cur = {x, y};
  // The position is set in the DC as well as recorded, so later calls that read it agree with the
  // record. Arguments are listed in reverse order, y before x.
  meta_record(d, META_MOVETO, {y, x});
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, POINT* out) {
  Dc* d = dc(h);
  if (!d || !out) return FALSE;
  *out = d->st.cur;
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  POINT from = d->st.cur;
  d->st.cur = {x, y};
  // The current position has already moved, so it is kept up to date whether the line is recorded
  // or drawn.
  if (meta_record(d, META_LINETO, {y, x})) return TRUE;
  Surface* s = target(d);
  if (!s) return TRUE;
  stroke(d, s, pen_of(d, s), {to_surface(d, from), to_surface(d, {x, y})}, false, nullptr);
  return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int count) {
  Dc* d = dc(h);
  if (!d || !pts || count < 2) return FALSE;
  if (d->kind == DcKind::Meta) {
    // The record holds the count, then x and y of each point, each as its low 16 bits.
    std::vector<uint16_t> p{static_cast<uint16_t>(count)};
    for (int i = 0; i < count; ++i) {
      p.push_back(static_cast<uint16_t>(pts[i].x));
      p.push_back(static_cast<uint16_t>(pts[i].y));
    }
    meta_record_raw(d, META_POLYLINE, p);
    return TRUE;
  }
  Surface* s = target(d);
  if (!s) return TRUE;
  std::vector<POINT> path;
  for (int i = 0; i < count; ++i) path.push_back(to_surface(d, pts[i]));
  int pos = 0;
  stroke(d, s, pen_of(d, s), path, false, &pos);
  return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* pts, int count) {
  Dc* d = dc(h);
  if (!d || !pts || count < 1) return FALSE;
  // The old position becomes the first point and must be copied before it is replaced below. With
  // count at least 1, Polyline gets the two points it asks for.
  std::vector<POINT> all{d->st.cur};
  all.insert(all.end(), pts, pts + count);
  d->st.cur = pts[count - 1];
  return Polyline(h, all.data(), static_cast<int>(all.size()));
}

BOOL Polygon(HDC h, const POINT* pts, int count) {
  Dc* d = dc(h);
  if (!d || !pts || count < 2) return FALSE;
  if (d->kind == DcKind::Meta) {
    std::vector<uint16_t> p{static_cast<uint16_t>(count)};
    for (int i = 0; i < count; ++i) {
      p.push_back(static_cast<uint16_t>(pts[i].x));
      p.push_back(static_cast<uint16_t>(pts[i].y));
    }
    meta_record_raw(d, META_POLYGON, p);
    return TRUE;
  }
  draw_polygons(d, {std::vector<POINT>(pts, pts + count)});
  return TRUE;
}

BOOL PolyPolygon(HDC h, const POINT* pts, const int* counts, int polys) {
  Dc* d = dc(h);
  if (!d || !pts || !counts || polys <= 0) return FALSE;
  std::vector<std::vector<POINT>> ps;
  const POINT* p = pts;
  for (int i = 0; i < polys; ++i) {
    // Checked before anything is drawn or recorded, so one polygon that is too short makes the
    // whole call fail without output.
    if (counts[i] < 2) return FALSE;
    ps.emplace_back(p, p + counts[i]);
    p += counts[i];
  }
  // A metafile gets one polygon record for each polygon.
  if (d->kind == DcKind::Meta) {
    for (auto& q : ps) Polygon(h, q.data(), static_cast<int>(q.size()));
    return TRUE;
  }
  draw_polygons(d, ps);
  return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_RECTANGLE, {b, r, t, l})) return TRUE;
  Surface* s = target(d);
  if (!s) return TRUE;
  POINT p0 = to_surface(d, {l, t}), p1 = to_surface(d, {r, b});
  RECT rr = rect_normal({p0.x, p0.y, p1.x, p1.y});
  PenInfo pen = pen_of(d, s);
  Pattern brush = realize_brush(d, s, d->st.brush);
  RECT bounds{0, 0, s->width, s->height};
  // The fill stops one pixel short at the right and bottom: a box from 0 to 10 fills pixels 0 to
  // 8.
  if (pen.null) {
    RECT f{rr.left, rr.top, rr.right - 1, rr.bottom - 1};
    Mask m;
    m.init(rect_intersect(f, bounds));
    for (int y = m.box.top; y < m.box.bottom; ++y) m.span(y, m.box.left, m.box.right);
    paint_mask_brush(d, s, m, brush);
    return TRUE;
  }
  int w = pen.width, A = w / 2, B = w - 1 - A;
  RECT outer, inner;
  if (pen.inside) {
    // An inside-frame pen keeps its whole width within the box.
    outer = rr;
    inner = {rr.left + w, rr.top + w, rr.right - w, rr.bottom - w};
  } else {
    // The band is centred on the box's edge pixels, with the same split as in stamp. For a box
    // from 0 to 10 and a pen 3 wide, outer is -1 to 11 and inner 2 to 8, so the left band is
    // pixels -1 to 1 around 0.
    outer = {rr.left - A, rr.top - A, rr.right + B, rr.bottom + B};
    inner = {rr.left + B + 1, rr.top + B + 1, rr.right - 1 - A, rr.bottom - 1 - A};
  }
  if (rect_empty(rr)) return TRUE;
  // A pen wide enough to meet itself leaves no interior, and nothing is filled.
  if (!rect_empty(inner)) {
    Mask m;
    m.init(rect_intersect(inner, bounds));
    for (int y = m.box.top; y < m.box.bottom; ++y) m.span(y, m.box.left, m.box.right);
    paint_mask_brush(d, s, m, brush);
  }
  // pen_of leaves dashes only on one-pixel pens, so the frame can be stroked as a path through the
  // edge pixels, with the pattern running on around the corners.
  if (pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME) {
    std::vector<POINT> path{{rr.left, rr.top},
                            {rr.right - 1, rr.top},
                            {rr.right - 1, rr.bottom - 1},
                            {rr.left, rr.bottom - 1},
                            {rr.left, rr.top}};
    int pos = 0;
    stroke(d, s, pen, path, true, &pos);
    return TRUE;
  }
  Mask m;
  m.init(rect_intersect(outer, bounds));
  for (int y = m.box.top; y < m.box.bottom; ++y) {
    // Rows above or below the interior, or every row when there is none, are pen from side to
    // side.
    if (y < inner.top || y >= inner.bottom || rect_empty(inner)) {
      m.span(y, outer.left, outer.right);
    } else {
      m.span(y, outer.left, inner.left);
      m.span(y, inner.right, outer.right);
    }
  }
  paint_mask_color(d, s, m, pen.color);
  return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_ELLIPSE, {b, r, t, l})) return TRUE;
  draw_round(d, {l, t, r, b}, 0, 0, ArcKind::Full, {}, {}, true);
  return TRUE;
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int cw, int ch) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_ROUNDRECT, {ch, cw, b, r, t, l})) return TRUE;
  // A zero corner size means square corners here. It must not reach draw_round, which takes two
  // zeros as a request for an ellipse.
  if (cw <= 0 || ch <= 0) return Rectangle(h, l, t, r, b);
  draw_round(d, {l, t, r, b}, cw, ch, ArcKind::Full, {}, {}, true);
  return TRUE;
}

BOOL Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_ARC, {ye, xe, ys, xs, b, r, t, l})) return TRUE;
  // No fill is asked for, so the DC's brush is not even realised.
  draw_round(d, {l, t, r, b}, 0, 0, ArcKind::Arc, {xs, ys}, {xe, ye}, false);
  return TRUE;
}

BOOL Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_PIE, {ye, xe, ys, xs, b, r, t, l})) return TRUE;
  draw_round(d, {l, t, r, b}, 0, 0, ArcKind::Pie, {xs, ys}, {xe, ye}, true);
  return TRUE;
}

BOOL Chord(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_CHORD, {ye, xe, ys, xs, b, r, t, l})) return TRUE;
  draw_round(d, {l, t, r, b}, 0, 0, ArcKind::Chord, {xs, ys}, {xe, ye}, true);
  return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  Dc* d = dc(h);
  if (!d) return CLR_INVALID;
  // The colour takes two words of the record, the low 16 bits first.
  if (meta_record(d, META_SETPIXEL, {static_cast<int>(color & 0xFFFF), static_cast<int>(color >> 16), y, x}))
    return color & 0xFFFFFF;
  Surface* s = target(d);
  if (!s) return CLR_INVALID;
  POINT p = to_surface(d, {x, y});
  // The clip is tested before the pixel is reached directly through its row; the same holds in
  // GetPixel.
  if (!effective_clip(d, s).contains(p.x, p.y)) return CLR_INVALID;
  uint32_t v = device_color(d, s, color);
  // Written straight to the surface, so the DC's raster operation plays no part.
  s->row(p.y)[p.x] = v;
  touched(d, s, {p.x, p.y, p.x + 1, p.y + 1});
  // Converted back from the stored value, so the caller learns the colour the surface really
  // holds, which can differ from the one asked for.
  return colorref_from_pixel(s->to_rgb(v));
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF color) {
  return SetPixel(h, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC h, int x, int y) {
  Dc* d = dc(h);
  if (!d) return CLR_INVALID;
  Surface* s = target(d);
  if (!s) return CLR_INVALID;
  POINT p = to_surface(d, {x, y});
  if (!effective_clip(d, s).contains(p.x, p.y)) return CLR_INVALID;
  return colorref_from_pixel(s->to_rgb(s->row(p.y)[p.x]));
}

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
  Dc* d = dc(h);
  if (!d || !r) return 0;
  uint32_t v = brush.v;
  // Small handle values name system colours and are not looked up as objects.
  bool sys = v >= 1 && v <= static_cast<uint32_t>(COLOR_COUNT);
  Object* o = sys ? nullptr : object(brush);
  if (!sys && (!o || o->type != OBJ_BRUSH)) return 0;
  Surface* s = target(d);
  if (!s) return 1;
  Pattern p = realize_brush(d, s, brush);
  if (p.null) return 1;
  POINT a = to_surface(d, {r->left, r->top}), b = to_surface(d, {r->right, r->bottom});
  RECT dr = rect_intersect(rect_normal({a.x, a.y, b.x, b.y}), {0, 0, s->width, s->height});
  if (rect_empty(dr)) return 1;
  // Solid brushes skip the mask and write each clip rectangle's rows directly. The changed area is
  // gathered in t and reported once at the end.
  if (p.solid) {
    Region clip = effective_clip(d, s);
    RECT t{};
    for (const RECT& c : clip.rects) {
      RECT x = rect_intersect(dr, c);
      if (rect_empty(x)) continue;
      for (int y = x.top; y < x.bottom; ++y) std::fill_n(s->row(y) + x.left, x.right - x.left, p.color);
      t = rect_union(t, x);
    }
    touched(d, s, t);
    return 1;
  }
  Mask m;
  m.init(dr);
  std::fill(m.bits.begin(), m.bits.end(), 1);
  int saved = d->st.rop2;
  // The fill must replace the pixels whatever raster operation the DC has, so that mode is swapped
  // out for this one call and put back.
  d->st.rop2 = R2_COPYPEN;
  paint_mask_brush(d, s, m, p);
  d->st.rop2 = saved;
  return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
  Dc* d = dc(h);
  if (!d || !r) return 0;
  if (r->right <= r->left || r->bottom <= r->top) return 1;
  // The side strips leave out the top and bottom rows, so corners are not painted twice. In a
  // frame one unit high the sides are empty and are skipped below.
  RECT parts[4] = {{r->left, r->top, r->right, r->top + 1},
                   {r->left, r->bottom - 1, r->right, r->bottom},
                   {r->left, r->top + 1, r->left + 1, r->bottom - 1},
                   {r->right - 1, r->top + 1, r->right, r->bottom - 1}};
  for (const RECT& p : parts)
    if (!rect_empty(p) && !FillRect(h, &p, brush)) return 0;
  return 1;
}

BOOL InvertRect(HDC h, const RECT* r) {
  Dc* d = dc(h);
  if (!d || !r) return FALSE;
  // Inverting the same rectangle a second time brings the old pixels back.
  return PatBlt(h, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

void DrawFocusRect(HDC h, const RECT* r) {
  Dc* d = dc(h);
  if (!d || !r) return;
  Surface* s = target(d);
  if (!s) return;
  POINT a = to_surface(d, {r->left, r->top}), b = to_surface(d, {r->right, r->bottom});
  RECT dr = rect_normal({a.x, a.y, b.x, b.y});
  if (rect_empty(dr)) return;
  Mask m;
  m.init(rect_intersect(dr, {0, 0, s->width, s->height}));
  // Every other pixel of the frame, aligned to the DC's origin.
  auto dot = [&](int x, int y) {
    // A chequer pattern counted from the DC's origin, so the dots keep their place relative to it
    // when it moves on the surface.
    if (((x - d->dc_org.x) + (y - d->dc_org.y)) % 2 == 0) m.set(x, y);
  };
  for (int x = dr.left; x < dr.right; ++x) {
    dot(x, dr.top);
    if (dr.bottom - 1 > dr.top) dot(x, dr.bottom - 1);
  }
  for (int y = dr.top + 1; y < dr.bottom - 1; ++y) {
    dot(dr.left, y);
    if (dr.right - 1 > dr.left) dot(dr.right - 1, y);
  }
  int saved = d->st.rop2;
  // With XOR, drawing the same rectangle again removes it.
  d->st.rop2 = R2_XORPEN;
  paint_mask_color(d, s, m, s->mask());
  d->st.rop2 = saved;
}

BOOL ExtFloodFill(HDC h, int x, int y, COLORREF color, UINT type) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  Surface* s = target(d);
  if (!s) return FALSE;
  POINT p = to_surface(d, {x, y});
  Region clip = effective_clip(d, s);
  if (!clip.contains(p.x, p.y)) return FALSE;
  uint32_t ref = device_color(d, s, color);
  // FLOODFILLSURFACE spreads over pixels of the given colour; otherwise the fill spreads until it
  // meets that colour.
  auto fillable = [&](int px, int py) {
    uint32_t v = s->row(py)[px];
    return type == FLOODFILLSURFACE ? v == ref : v != ref;
  };
  if (!fillable(p.x, p.y)) return FALSE;
  RECT cb = clip.bounds();
  // The mask is both the result and the record of visited pixels. The surface stays unchanged
  // during the search, so the brush's own colour cannot affect where the fill spreads.
  Mask m;
  m.init(cb);
  std::vector<POINT> stack{p};
  while (!stack.empty()) {
    POINT q = stack.back();
    stack.pop_back();
    // A pixel can be pushed several times before it is reached, so it is tested again when popped.
    if (m.get(q.x, q.y) || !clip.contains(q.x, q.y) || !fillable(q.x, q.y)) continue;
    // Fill the run left and right, then look above and below.
    int x0 = q.x, x1 = q.x;
    // The clip test stands before fillable because fillable reads the surface directly.
    while (x0 - 1 >= cb.left && !m.get(x0 - 1, q.y) && clip.contains(x0 - 1, q.y) && fillable(x0 - 1, q.y))
      --x0;
    while (x1 + 1 < cb.right && !m.get(x1 + 1, q.y) && clip.contains(x1 + 1, q.y) && fillable(x1 + 1, q.y))
      ++x1;
    m.span(q.y, x0, x1 + 1);
    for (int ny : {q.y - 1, q.y + 1}) {
      if (ny < cb.top || ny >= cb.bottom) continue;
      for (int nx = x0; nx <= x1; ++nx)
        if (!m.get(nx, ny) && clip.contains(nx, ny) && fillable(nx, ny)) stack.push_back({nx, ny});
    }
  }
  Pattern brush = realize_brush(d, s, d->st.brush);
  int saved = d->st.rop2;
  d->st.rop2 = R2_COPYPEN;
  paint_mask_brush(d, s, m, brush);
  d->st.rop2 = saved;
  return TRUE;
}

BOOL FloodFill(HDC h, int x, int y, COLORREF color) {
  return ExtFloodFill(h, x, y, color, FLOODFILLBORDER);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  int st = style & PS_STYLE_MASK;
  // Styles outside the range from PS_SOLID to PS_INSIDEFRAME give a null handle and set the last
  // error.
  if (st < PS_SOLID || st > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HPEN();
  }
  auto o = std::make_unique<Object>();
  o->type = OBJ_PEN;
  o->style = static_cast<UINT>(st);
  o->null_object = st == PS_NULL;
  // Negative widths become 0, which pen_of draws as one pixel.
  o->pen_width = std::max(0, width);
  o->color = color;
  return HPEN(add_object(std::move(o)).v);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return HPEN();
  // Only the x member of the width is used.
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<Object>();
  o->type = OBJ_BRUSH;
  o->style = BS_SOLID;
  o->color = color;
  return HBRUSH(add_object(std::move(o)).v);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return HBRUSH();
  auto o = std::make_unique<Object>();
  o->type = OBJ_BRUSH;
  o->style = BS_HATCHED;
  o->hatch = hatch;
  o->color = color;
  return HBRUSH(add_object(std::move(o)).v);
}

HBRUSH CreatePatternBrush(HBITMAP bm) {
  Object* b = object(bm);
  if (!b || !b->bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HBRUSH();
  }
  // Runs before the copy below, since the brush does not come back to the bitmap later.
  if (b->bitmap->section) dib_pull(b->bitmap.get());
  auto o = std::make_unique<Object>();
  o->type = OBJ_BRUSH;
  o->style = BS_PATTERN;
  // The brush gets a Surface object of its own, so it does not depend on the bitmap's handle
  // staying alive.
  o->pattern = std::make_shared<Surface>(*b->bitmap->surface);
  // The copied pointer is cleared so that the pattern does not refer to the source bitmap's DIB.
  o->pattern->dib = nullptr;
  o->pattern_mono = o->pattern->bpp == 1;
  return HBRUSH(add_object(std::move(o)).v);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return HBRUSH();
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
      // Returns the shared stock brush; no new object is made.
      return HBRUSH(stock(NULL_BRUSH).v);
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
      // For pattern brushes lbHatch carries the bitmap's handle.
      return CreatePatternBrush(HBITMAP(static_cast<uint32_t>(lb->lbHatch)));
    default:
      return HBRUSH();
  }
}

}  // namespace win
