// Regions as y-x banded rectangles: their algebra, the region calls,
// clipping regions of device contexts and filling or framing regions.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

using Spans1 = std::vector<std::pair<int, int>>;

// The spans of band y (a half-open row range) of a banded region.
struct Band {
  // Rows run from top up to but not including bottom. The spans are half-open as well, sorted by x
  // and not overlapping, which the sweeps below depend on.
  int top, bottom;
  Spans1 spans;
};

// Groups consecutive rectangles with equal top into one band, trusting them to share a bottom too.
// Rectangles (0,0,5,10), (8,0,12,10) and (0,10,12,20) give a band 0 to 10 with two spans and a
// band 10 to 20 with one.
std::vector<Band> bands_of(const Region& r) {
  std::vector<Band> out;
  for (const RECT& x : r.rects) {
    if (out.empty() || out.back().top != x.top) out.push_back({x.top, x.bottom, {}});
    out.back().spans.push_back({x.left, x.right});
  }
  return out;
}

// Between two neighbouring breakpoints membership cannot change, so testing the left end decides
// the whole slice. For 0-10 Xor 5-15 the breakpoints are 0, 5, 10 and 15; the middle slice lies in
// both and drops out, leaving 0-5 and 10-15.
Spans1 combine1(const Spans1& a, const Spans1& b, RgnOp op) {
  // Sweep the x breakpoints of both lists.
  std::vector<int> xs;
  for (auto& s : a) xs.insert(xs.end(), {s.first, s.second});
  for (auto& s : b) xs.insert(xs.end(), {s.first, s.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans1 out;
  // Both indices only move forward, because the slices are visited in rising x and the spans are
  // sorted.
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    int x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].second <= x0) ++ia;
    while (ib < b.size() && b[ib].second <= x0) ++ib;
    bool ina = ia < a.size() && a[ia].first <= x0;
    bool inb = ib < b.size() && b[ib].first <= x0;
    bool in = false;
    switch (op) {
      case RgnOp::And:
        in = ina && inb;
        break;
      case RgnOp::Or:
        in = ina || inb;
        break;
      case RgnOp::Xor:
        in = ina != inb;
        break;
      case RgnOp::Diff:
        in = ina && !inb;
        break;
    }
    if (!in) continue;
    // Adjoining slices are joined, so that equal sets of pixels end up as equal span lists; emit
    // compares the lists directly.
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.push_back({x0, x1});
  }
  return out;
}

// Appends a band, or extends the previous one when it touches and has the same spans. Empty rows
// add nothing and leave a gap. This keeps the stored form minimal: a plain rectangle stays one
// rectangle, as kind() and EqualRgn expect.
void emit(std::vector<RECT>& rects, std::vector<Band>& done, int top, int bottom, Spans1&& spans) {
  if (spans.empty() || top >= bottom) return;
  if (!done.empty() && done.back().bottom == top && done.back().spans == spans) {
    done.back().bottom = bottom;
    return;
  }
  done.push_back({top, bottom, std::move(spans)});
  (void)rects;
}

Region from_bands(const std::vector<Band>& bands) {
  Region r;
  for (const Band& b : bands)
    for (auto& s : b.spans) r.rects.push_back({s.first, b.top, s.second, b.bottom});
  return r;
}

}  // namespace

// Works like combine1 but on rows: all band edges of both regions cut the plane into strips, and
// in each strip the two span lists are combined. The result is built apart from the inputs, so a
// caller may assign it over either of them.
Region combine(const Region& a, const Region& b, RgnOp op) {
  std::vector<Band> ba = bands_of(a), bb = bands_of(b);
  std::vector<int> ys;
  for (auto& x : ba) ys.insert(ys.end(), {x.top, x.bottom});
  for (auto& x : bb) ys.insert(ys.end(), {x.top, x.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Band> done;
  std::vector<RECT> unused;
  size_t ia = 0, ib = 0;
  static const Spans1 kNone;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    int y0 = ys[i], y1 = ys[i + 1];
    while (ia < ba.size() && ba[ia].bottom <= y0) ++ia;
    while (ib < bb.size() && bb[ib].bottom <= y0) ++ib;
    // A strip that falls in a gap or beyond the last band contributes an empty span list, so Or,
    // Xor and Diff still see the other region.
    const Spans1& sa = (ia < ba.size() && ba[ia].top <= y0) ? ba[ia].spans : kNone;
    const Spans1& sb = (ib < bb.size() && bb[ib].top <= y0) ? bb[ib].spans : kNone;
    emit(unused, done, y0, y1, combine1(sa, sb, op));
  }
  return from_bands(done);
}

// Turns spans given row by row into a banded region; row i lies at s.top + i. The rows may be
// unsorted and overlapping. Spans 8-12, 0-5 and 4-8 are sorted and joined to 0-12, and emit then
// folds identical neighbouring rows into one band.
Region region_from_spans(const Spans& s) {
  std::vector<Band> done;
  std::vector<RECT> unused;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    Spans1 row = s.rows[i];
    std::sort(row.begin(), row.end());
    Spans1 merged;
    for (auto& p : row) {
      if (p.first >= p.second) continue;
      // Touching spans are joined as well as overlapping ones, to match the form combine1
      // produces.
      if (!merged.empty() && p.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, p.second);
      else
        merged.push_back(p);
    }
    int y = s.top + static_cast<int>(i);
    emit(unused, done, y, y + 1, std::move(merged));
  }
  return from_bands(done);
}

Region Region::of(const RECT& r) {
  Region g;
  // An empty rectangle gives a region without rectangles, so empty ones never enter the list from
  // here.
  if (!rect_empty(r)) g.rects.push_back(r);
  return g;
}

void Region::intersect(const RECT& r) {
  *this = combine(*this, of(r), RgnOp::And);
}

void Region::subtract(const RECT& r) {
  *this = combine(*this, of(r), RgnOp::Diff);
}

void Region::offset(int dx, int dy) {
  // Moving all rectangles by the same amount keeps their order and banding, so nothing has to be
  // rebuilt.
  for (RECT& r : rects) r = rect_offset(r, dx, dy);
}

bool Region::contains(int x, int y) const {
  for (const RECT& r : rects) {
    // Rectangles are ordered by top, so none after this one can reach row y.
    if (r.top > y) break;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

RECT Region::bounds() const {
  RECT b{};
  for (const RECT& r : rects) b = rect_union(b, r);
  return b;
}

int Region::kind() const {
  if (rects.empty()) return NULLREGION;
  // Counting is enough because adjoining parts have already been merged.
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

namespace {

Region* rgn(HRGN h) {
  Object* o = object(h);
  return o && o->type == OBJ_REGION ? o->region.get() : nullptr;
}

// Hands the region to a new object; the handle is then the way to reach it.
HRGN new_region(Region r) {
  auto o = std::make_unique<Object>();
  o->type = OBJ_REGION;
  o->region = std::make_unique<Region>(std::move(r));
  return HRGN(add_object(std::move(o)).v);
}

Region logical_to_surface(Dc* d, const Region& r) {
  // Regions are in logical units; with MM_TEXT only an offset applies, else
  // each rectangle's corners are mapped.
  Region out;
  for (const RECT& x : r.rects) {
    POINT a = lp_to_dp(d, {x.left, x.top}), b = lp_to_dp(d, {x.right, x.bottom});
    // A mapping can flip an axis, for example with y growing upwards, so the mapped corners are
    // put in order again.
    RECT m = rect_normal({a.x, a.y, b.x, b.y});
    // Mapping may reverse the order of the rectangles or round them into each other. Adding them
    // one by one with Or restores the banded form.
    out = combine(out, Region::of(rect_offset(m, d->dc_org.x, d->dc_org.y)), RgnOp::Or);
  }
  return out;
}

// Expects the region in surface coordinates, as logical_to_surface returns it.
void paint_region(Dc* d, const Region& r, const Pattern& p, int rop2) {
  Surface* s = target(d);
  if (!s || p.null || r.empty()) return;
  RECT box = r.bounds();
  Mask m;
  m.init(box);
  for (const RECT& x : r.rects)
    for (int y = x.top; y < x.bottom; ++y) m.span(y, x.left, x.right);
  // The brush painter is given the raster operation through the context's state, so it is swapped
  // in for this call and put back afterwards.
  int saved = d->st.rop2;
  d->st.rop2 = rop2;
  paint_mask_brush(d, s, m, p);
  d->st.rop2 = saved;
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  // Corners may be given in either order. Zero width or height still yields a handle, to an empty
  // region.
  return new_region(Region::of(rect_normal({l, t, r, b})));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) return HRGN();
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  Spans s;
  ellipse_spans(rect_normal({l, t, r, b}), &s);
  return new_region(region_from_spans(s));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  if (!r) return HRGN();
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int cw, int ch) {
  Spans s;
  roundrect_spans(rect_normal({l, t, r, b}), cw, ch, &s);
  return new_region(region_from_spans(s));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
  // With a point array, a count of 0 or 1 gives an empty region; a null array or a negative count
  // gives a null handle.
  if (!pts || count < 2) return count >= 0 && pts ? new_region({}) : HRGN();
  Spans s;
  polygon_spans(pts, &count, 1, mode, &s);
  return new_region(region_from_spans(s));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polys, int mode) {
  if (!pts || !counts || polys <= 0) return HRGN();
  Spans s;
  polygon_spans(pts, counts, polys, mode, &s);
  return new_region(region_from_spans(s));
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  Region* g = rgn(h);
  if (!g) return FALSE;
  *g = Region::of(rect_normal({l, t, r, b}));
  return TRUE;
}

// The destination must already exist, and it may also be one of the sources. RGN_COPY returns
// before the second source is looked up, so that handle may be null.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Region* d = rgn(dst);
  Region* ra = rgn(a);
  if (!d || !ra) return ERROR_REGION;
  if (mode == RGN_COPY) {
    *d = *ra;
    return d->kind();
  }
  Region* rb = rgn(b);
  if (!rb) return ERROR_REGION;
  RgnOp op;
  switch (mode) {
    case RGN_AND:
      op = RgnOp::And;
      break;
    case RGN_OR:
      op = RgnOp::Or;
      break;
    case RGN_XOR:
      op = RgnOp::Xor;
      break;
    case RGN_DIFF:
      op = RgnOp::Diff;
      break;
    default:
      return ERROR_REGION;
  }
  *d = combine(*ra, *rb, op);
  return d->kind();
}

int OffsetRgn(HRGN h, int dx, int dy) {
  Region* g = rgn(h);
  if (!g) return ERROR_REGION;
  g->offset(dx, dy);
  return g->kind();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Region *ra = rgn(a), *rb = rgn(b);
  if (!ra || !rb) return ERROR_REGION;
  // Comparing the lists pairwise is enough because the same area is always split into the same
  // bands and spans.
  if (ra->rects.size() != rb->rects.size()) return FALSE;
  for (size_t i = 0; i < ra->rects.size(); ++i)
    if (std::memcmp(&ra->rects[i], &rb->rects[i], sizeof(RECT)) != 0) return FALSE;
  return TRUE;
}

BOOL PtInRegion(HRGN h, int x, int y) {
  Region* g = rgn(h);
  return g && g->contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, const RECT* r) {
  Region* g = rgn(h);
  if (!g || !r) return FALSE;
  RECT n = rect_normal(*r);
  // Some area must be shared; a rectangle that only touches an edge does not count.
  for (const RECT& x : g->rects)
    if (!rect_empty(rect_intersect(x, n))) return TRUE;
  return FALSE;
}

int GetRgnBox(HRGN h, RECT* out) {
  Region* g = rgn(h);
  if (!g || !out) return ERROR_REGION;
  *out = g->bounds();
  return g->kind();
}

DWORD GetRegionData(HRGN h, DWORD size, void* out) {
  Region* g = rgn(h);
  if (!g) return 0;
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + g->rects.size() * sizeof(RECT));
  // A null or too small buffer is left untouched and the required size is returned, so callers can
  // ask first and allocate after.
  if (!out || size < need) return need;
  RGNDATAHEADER hd;
  hd.nCount = static_cast<DWORD>(g->rects.size());
  hd.nRgnSize = static_cast<DWORD>(g->rects.size() * sizeof(RECT));
  hd.rcBound = g->bounds();
  std::memcpy(out, &hd, sizeof hd);
  if (!g->rects.empty())
    std::memcpy(static_cast<char*>(out) + sizeof hd, g->rects.data(), g->rects.size() * sizeof(RECT));
  return need;
}

BOOL FillRgn(HDC h, HRGN r, HBRUSH brush) {
  Dc* d = dc(h);
  Region* g = rgn(r);
  if (!d || !g) return FALSE;
  Surface* s = target(d);
  // Without a surface there is nothing to paint: an information context reports failure, other
  // contexts report success.
  if (!s) return d->kind == DcKind::Info ? FALSE : TRUE;
  paint_region(d, logical_to_surface(d, *g), realize_brush(d, s, brush), R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN r) {
  Dc* d = dc(h);
  Region* g = rgn(r);
  if (!d || !g) return FALSE;
  Surface* s = target(d);
  if (!s) return TRUE;
  paint_region(d, logical_to_surface(d, *g), realize_brush(d, s, d->st.brush), d->st.rop2);
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN r) {
  Dc* d = dc(h);
  Region* g = rgn(r);
  if (!d || !g) return FALSE;
  Surface* s = target(d);
  if (!s) return TRUE;
  Pattern p;
  // The pattern must not be null or paint_region would return early. Its colour has no effect,
  // since R2_NOT inverts the destination alone.
  p.null = false;
  p.color = 0;
  paint_region(d, logical_to_surface(d, *g), p, R2_NOT);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN r, HBRUSH brush, int w, int hgt) {
  Dc* d = dc(h);
  Region* g = rgn(r);
  if (!d || !g || w < 0 || hgt < 0) return FALSE;
  Surface* s = target(d);
  if (!s) return TRUE;
  // The frame: the region less the region shrunk by w and h, that is less
  // the pixels whose neighbourhood lies wholly inside.
  Region sr = logical_to_surface(d, *g);
  // At least one pixel each way: a shift of 0 would make the inner region equal to the whole and
  // leave no frame.
  int fw = std::max(1, scale_x(d, w)), fh = std::max(1, scale_y(d, hgt));
  // Intersecting with copies shifted both ways trims each side. For columns 0-10 and a width of 1
  // the copies cover -1 to 9 and 1 to 11, the inner part is 1-9, and columns 0 and 9 remain as the
  // frame.
  Region inner = sr;
  for (int dx : {-fw, fw}) {
    Region t = sr;
    t.offset(dx, 0);
    inner = combine(inner, t, RgnOp::And);
  }
  for (int dy : {-fh, fh}) {
    Region t = sr;
    t.offset(0, dy);
    inner = combine(inner, t, RgnOp::And);
  }
  paint_region(d, combine(sr, inner, RgnOp::Diff), realize_brush(d, s, brush), R2_COPYPEN);
  return TRUE;
}

int SelectClipRgn(HDC h, HRGN r) {
  return ExtSelectClipRgn(h, r, RGN_COPY);
}

int ExtSelectClipRgn(HDC h, HRGN r, int mode) {
  Dc* d = dc(h);
  if (!d) return ERROR_REGION;
  Region* g = rgn(r);
  // A null handle removes clipping altogether and is accepted only with RGN_COPY. It differs from
  // an empty region, which clips everything away.
  if (!r) {
    if (mode != RGN_COPY) return ERROR_REGION;
    d->st.has_clip = false;
    d->st.clip = {};
  } else {
    if (!g) return ERROR_REGION;
    if (mode == RGN_COPY) {
      // The region is copied, so later changes to the caller's region do not affect the context.
      d->st.clip = *g;
    } else {
      // Without a clip region a very large rectangle stands in, so that Diff and Xor have
      // something to cut from.
      Region cur = d->st.has_clip ? d->st.clip : Region::of({-0x3FFFFFF, -0x3FFFFFF, 0x3FFFFFF, 0x3FFFFFF});
      RgnOp op = mode == RGN_AND   ? RgnOp::And
                 : mode == RGN_OR  ? RgnOp::Or
                 : mode == RGN_XOR ? RgnOp::Xor
                                   : RgnOp::Diff;
      if (mode < RGN_AND || mode > RGN_DIFF) return ERROR_REGION;
      d->st.clip = combine(cur, *g, op);
    }
    d->st.has_clip = true;
  }
  RECT box;
  // The result describes the area that can really be painted, which may be simpler or smaller than
  // the region just set.
  return GetClipBox(h, &box);
}

namespace {

// The result is relative to the context's own origin, like the stored clip region; dc_org is not
// added.
RECT logical_rect_to_device(Dc* d, int l, int t, int r, int b) {
  POINT a = lp_to_dp(d, {l, t}), c = lp_to_dp(d, {r, b});
  return rect_normal({a.x, a.y, c.x, c.y});
}

Region current_clip(Dc* d) {
  if (d->st.has_clip) return d->st.clip;
  // No clipping region yet: the whole device area.
  Surface* s = target(d);
  RECT all{0, 0, 0x3FFFFFF, 0x3FFFFFF};
  if (d->kind == DcKind::Window) {
    RECT b = d->clip.bounds();
    // The window clip is held in surface coordinates and is moved back to the context's origin.
    // Bounds (20,30,120,130) with origin (20,30) become (0,0,100,100).
    all = rect_offset(b, -d->dc_org.x, -d->dc_org.y);
    all.left = std::min<LONG>(all.left, 0);
    all.top = std::min<LONG>(all.top, 0);
  } else if (s) {
    all = {0, 0, s->width, s->height};
  }
  return Region::of(all);
}

}  // namespace

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  Dc* d = dc(h);
  if (!d) return ERROR_REGION;
  meta_record(d, META_EXCLUDECLIPRECT, {b, r, t, l});
  Region cur = current_clip(d);
  // If no clip was set, this fixes the present device area as the clip region, less the rectangle.
  cur.subtract(logical_rect_to_device(d, l, t, r, b));
  d->st.clip = cur;
  d->st.has_clip = true;
  RECT box;
  return GetClipBox(h, &box);
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  Dc* d = dc(h);
  if (!d) return ERROR_REGION;
  meta_record(d, META_INTERSECTCLIPRECT, {b, r, t, l});
  Region cur = current_clip(d);
  cur.intersect(logical_rect_to_device(d, l, t, r, b));
  d->st.clip = cur;
  d->st.has_clip = true;
  RECT box;
  return GetClipBox(h, &box);
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  Dc* d = dc(h);
  if (!d) return ERROR_REGION;
  // Mapping two points and taking the difference cancels the mapping's origin. At scale 2 and
  // origin 100, x 0 maps to 100 and x 5 to 110, so the clip moves by 10.
  POINT a = lp_to_dp(d, {0, 0}), b = lp_to_dp(d, {dx, dy});
  if (d->st.has_clip) d->st.clip.offset(b.x - a.x, b.y - a.y);
  RECT box;
  return GetClipBox(h, &box);
}

int GetClipRgn(HDC h, HRGN r) {
  Dc* d = dc(h);
  Region* g = rgn(r);
  if (!d || !g) return -1;
  // 0 means that no clip region is set, and the caller's region is left as it was; 1 means it was
  // overwritten.
  if (!d->st.has_clip) return 0;
  *g = d->st.clip;
  return 1;
}

int GetClipBox(HDC h, RECT* out) {
  Dc* d = dc(h);
  if (!d || !out) return ERROR_REGION;
  Surface* s = target(d);
  Region area;
  if (s) {
    area = effective_clip(d, s);
  } else if (d->kind == DcKind::Window && !d->surface_of && !d->wnd) {
    area = Region::of({0, 0, user::screen().width, user::screen().height});
  }
  RECT b = area.bounds();
  if (rect_empty(b)) {
    *out = {};
    return NULLREGION;
  }
  // Goes back from surface to device to logical units, the reverse of logical_to_surface.
  b = rect_offset(b, -d->dc_org.x, -d->dc_org.y);
  POINT a = dp_to_lp(d, {b.left, b.top}), c = dp_to_lp(d, {b.right, b.bottom});
  *out = rect_normal({a.x, a.y, c.x, c.y});
  return area.kind();
}

BOOL PtVisible(HDC h, int x, int y) {
  Dc* d = dc(h);
  if (!d) return -1;
  Surface* s = target(d);
  if (!s) return FALSE;
  POINT p = lp_to_dp(d, {x, y});
  // The effective clip is in surface coordinates, so the context's origin is added to the mapped
  // point.
  return effective_clip(d, s).contains(p.x + d->dc_org.x, p.y + d->dc_org.y);
}

BOOL RectVisible(HDC h, const RECT* r) {
  Dc* d = dc(h);
  if (!d || !r) return FALSE;
  Surface* s = target(d);
  if (!s) return FALSE;
  RECT dr =
      rect_offset(logical_rect_to_device(d, r->left, r->top, r->right, r->bottom), d->dc_org.x, d->dc_org.y);
  // One shared pixel with any clip rectangle is enough.
  for (const RECT& c : effective_clip(d, s).rects)
    if (!rect_empty(rect_intersect(c, dr))) return TRUE;
  return FALSE;
}

}  // namespace win
