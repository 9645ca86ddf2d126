// Surfaces, clipping areas, drawing objects and device contexts.
#include <algorithm>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

struct Tables {
  user::HandleTable<Object> objects;
  user::HandleTable<Dc> dcs;
  HGDIOBJ stock[20];
};

Tables& tables() {
  static Tables* t = new Tables;
  return *t;
}

HGDIOBJ add_object(const Object& o) {
  return HGDIOBJ(tables().objects.add(std::make_unique<Object>(o)));
}

void make_stock() {
  Tables& t = tables();
  auto brush = [](COLORREF c, bool null_brush) {
    Object o;
    o.type = OBJ_BRUSH;
    o.stock = true;
    o.color = c;
    o.null_object = null_brush;
    return add_object(o);
  };
  auto pen = [](COLORREF c, bool null_pen) {
    Object o;
    o.type = OBJ_PEN;
    o.stock = true;
    o.color = c;
    o.null_object = null_pen;
    return add_object(o);
  };
  auto other = [](DWORD type) {
    Object o;
    o.type = type;
    o.stock = true;
    return add_object(o);
  };
  t.stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), false);
  t.stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), false);
  t.stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), false);
  t.stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), false);
  t.stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), false);
  t.stock[NULL_BRUSH] = brush(0, true);
  t.stock[WHITE_PEN] = pen(RGB(255, 255, 255), false);
  t.stock[BLACK_PEN] = pen(RGB(0, 0, 0), false);
  t.stock[NULL_PEN] = pen(0, true);
  t.stock[9] = HGDIOBJ();
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
    t.stock[i] = other(OBJ_FONT);
  t.stock[DEFAULT_PALETTE] = other(OBJ_PAL);
  t.stock[DC_BRUSH] = brush(RGB(255, 255, 255), false);
  t.stock[DC_PEN] = pen(RGB(0, 0, 0), false);
}

HGDIOBJ stock(int i) {
  Tables& t = tables();
  if (!t.stock[WHITE_BRUSH] || !t.objects.get(t.stock[WHITE_BRUSH].v)) make_stock();
  return (i >= 0 && i < 20) ? t.stock[i] : HGDIOBJ();
}

void release(HGDIOBJ h) {
  Object* o = object(h);
  if (!o) return;
  if (o->selected > 0) o->selected--;
  if (o->selected == 0 && o->delete_pending) tables().objects.remove(h.v);
}

void hold(HGDIOBJ h) {
  if (Object* o = object(h)) o->selected++;
}

void hold_state(const DcState& s) {
  hold(s.brush);
  hold(s.pen);
  hold(s.font);
}

void release_state(const DcState& s) {
  release(s.brush);
  release(s.pen);
  release(s.font);
}

Surface* surface_of(Dc* d) {
  return d && d->surface_of ? user::surface_for(d->surface_of) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Surfaces and regions

void Surface::resize(int w, int h) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == width && h == height) return;
  std::vector<uint32_t> next(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFFFFFF);
  int cw = std::min(w, width), ch = std::min(h, height);
  for (int y = 0; y < ch; ++y)
    std::copy_n(px.begin() + static_cast<long>(y) * width, cw, next.begin() + static_cast<long>(y) * w);
  px.swap(next);
  width = w;
  height = h;
  mark({0, 0, w, h});
}

void Surface::mark(const RECT& r) {
  if (rect_empty(r)) return;
  dirty_rect = dirty ? rect_union(dirty_rect, r) : r;
  dirty = true;
}

RECT rect_intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (rect_empty(r)) return {};
  return r;
}

RECT rect_union(const RECT& a, const RECT& b) {
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

Region Region::of(const RECT& r) {
  Region g;
  if (!rect_empty(r)) g.rects.push_back(r);
  return g;
}

void Region::intersect(const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& x : rects) {
    RECT i = rect_intersect(x, r);
    if (!rect_empty(i)) out.push_back(i);
  }
  rects.swap(out);
}

void Region::subtract(const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& x : rects) {
    RECT i = rect_intersect(x, r);
    if (rect_empty(i)) {
      out.push_back(x);
      continue;
    }
    // Up to four pieces around the hole: above, below, left, right.
    if (x.top < i.top) out.push_back({x.left, x.top, x.right, i.top});
    if (i.bottom < x.bottom) out.push_back({x.left, i.bottom, x.right, x.bottom});
    if (x.left < i.left) out.push_back({x.left, i.top, i.left, i.bottom});
    if (i.right < x.right) out.push_back({i.right, i.top, x.right, i.bottom});
  }
  rects.swap(out);
}

void Region::offset(int dx, int dy) {
  for (RECT& r : rects) r = rect_offset(r, dx, dy);
}

bool Region::contains(int x, int y) const {
  for (const RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

RECT Region::bounds() const {
  RECT b{};
  for (const RECT& r : rects) b = rect_union(b, r);
  return b;
}

// ---------------------------------------------------------------------------
// Objects and device contexts

Object* object(HGDIOBJ h) {
  return h ? tables().objects.get(h.v) : nullptr;
}

Dc* dc(HDC h) {
  return h ? tables().dcs.get(h.v) : nullptr;
}

HDC make_dc(const Dc& init) {
  auto d = std::make_unique<Dc>(init);
  d->st.brush = HBRUSH(stock(WHITE_BRUSH).v);
  d->st.pen = HPEN(stock(BLACK_PEN).v);
  d->st.font = HFONT(stock(SYSTEM_FONT).v);
  hold_state(d->st);
  return HDC(tables().dcs.add(std::move(d)));
}

void free_dc(HDC h) {
  std::unique_ptr<Dc> d = tables().dcs.remove(h.v);
  if (!d) return;
  release_state(d->st);
  for (const DcState& s : d->saved) release_state(s);
}

bool brush_pixel(HBRUSH brush, uint32_t* out) {
  uint32_t v = brush.v;
  if (v >= 1 && v <= static_cast<uint32_t>(COLOR_COUNT)) {
    *out = pixel_from_colorref(GetSysColor(static_cast<int>(v - 1)));
    return true;
  }
  Object* o = object(brush);
  if (!o || o->type != OBJ_BRUSH || o->null_object) return false;
  *out = pixel_from_colorref(o->sys_color >= 0 ? GetSysColor(o->sys_color) : o->color);
  return true;
}

void fill_device_rect(Dc* d, const RECT& r, uint32_t pixel) {
  Surface* s = surface_of(d);
  if (!s) return;
  RECT bounds{0, 0, s->width, s->height};
  for (const RECT& c : d->clip.rects) {
    RECT a = rect_intersect(rect_intersect(r, c), bounds);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y)
      std::fill_n(s->px.begin() + static_cast<long>(y) * s->width + a.left, a.right - a.left, pixel);
    s->mark(a);
  }
}

HBRUSH make_sys_brush(int index, COLORREF color) {
  Object o;
  o.type = OBJ_BRUSH;
  o.stock = true;
  o.color = color;
  o.sys_color = index;
  return HBRUSH(add_object(o).v);
}

void set_sys_brush_color(HBRUSH brush, COLORREF color) {
  if (Object* o = object(brush)) o->color = color;
}

void reset() {
  Tables& t = tables();
  t.dcs.clear();
  t.objects.clear();
  for (HGDIOBJ& h : t.stock) h = HGDIOBJ();
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

HGDIOBJ GetStockObject(int index) {
  return stock(index);
}

BOOL DeleteObject(HGDIOBJ h) {
  Object* o = object(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;
  if (o->selected > 0) {
    o->delete_pending = true;
    return TRUE;
  }
  tables().objects.remove(h.v);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
  if (dc(HDC(h.v))) return OBJ_DC;
  Object* o = object(h);
  return o ? o->type : 0;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  Dc* d = dc(h);
  Object* o = object(obj);
  if (!d || !o || o->delete_pending) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HGDIOBJ();
  }
  HGDIOBJ old;
  switch (o->type) {
    case OBJ_BRUSH:
      old = d->st.brush;
      d->st.brush = HBRUSH(obj.v);
      break;
    case OBJ_PEN:
      old = d->st.pen;
      d->st.pen = HPEN(obj.v);
      break;
    case OBJ_FONT:
      old = d->st.font;
      d->st.font = HFONT(obj.v);
      break;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return HGDIOBJ();
  }
  hold(obj);
  release(old);
  return old;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Object o;
  o.type = OBJ_BRUSH;
  o.color = color & 0x00FFFFFF;
  return HBRUSH(add_object(o).v);
}

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
  Dc* d = dc(h);
  if (!d || !r) return 0;
  uint32_t pixel;
  // A null brush paints nothing; a bad handle fails.
  if (!brush_pixel(brush, &pixel)) return object(brush) ? 1 : 0;
  int ox = d->dc_org.x + d->st.vp_org.x, oy = d->dc_org.y + d->st.vp_org.y;
  fill_device_rect(d, rect_offset(*r, ox, oy), pixel);
  return 1;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  Dc* d = dc(h);
  if (!d) return CLR_INVALID;
  int dx = x + d->dc_org.x + d->st.vp_org.x, dy = y + d->dc_org.y + d->st.vp_org.y;
  gdi::Surface* s = surface_of(d);
  if (!s || !d->clip.contains(dx, dy) || dx < 0 || dy < 0 || dx >= s->width || dy >= s->height)
    return CLR_INVALID;
  s->px[static_cast<size_t>(dy) * static_cast<size_t>(s->width) + static_cast<size_t>(dx)] =
      pixel_from_colorref(color);
  s->mark({dx, dy, dx + 1, dy + 1});
  return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC h, int x, int y) {
  Dc* d = dc(h);
  if (!d) return CLR_INVALID;
  int dx = x + d->dc_org.x + d->st.vp_org.x, dy = y + d->dc_org.y + d->st.vp_org.y;
  gdi::Surface* s = surface_of(d);
  if (!s || !d->clip.contains(dx, dy) || dx < 0 || dy < 0 || dx >= s->width || dy >= s->height)
    return CLR_INVALID;
  return colorref_from_pixel(
      s->px[static_cast<size_t>(dy) * static_cast<size_t>(s->width) + static_cast<size_t>(dx)]);
}

int SaveDC(HDC h) {
  Dc* d = dc(h);
  if (!d) return 0;
  hold_state(d->st);
  d->saved.push_back(d->st);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  int level = static_cast<int>(d->saved.size());
  int target = saved < 0 ? level + saved + 1 : saved;
  if (target < 1 || target > level) return FALSE;
  while (static_cast<int>(d->saved.size()) > target) {
    release_state(d->saved.back());
    d->saved.pop_back();
  }
  release_state(d->st);
  d->st = d->saved.back();  // the saved state's holds pass to the current one
  d->saved.pop_back();
  return TRUE;
}

BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (old) *old = d->st.vp_org;
  d->st.vp_org = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC h, POINT* out) {
  Dc* d = dc(h);
  if (!d || !out) return FALSE;
  *out = d->st.vp_org;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (old) *old = d->st.vp_org;
  d->st.vp_org.x += dx;
  d->st.vp_org.y += dy;
  return TRUE;
}

int GetClipBox(HDC h, RECT* out) {
  Dc* d = dc(h);
  if (!d || !out) return ERROR_REGION;
  RECT b = d->clip.bounds();
  int ox = d->dc_org.x + d->st.vp_org.x, oy = d->dc_org.y + d->st.vp_org.y;
  *out = rect_empty(b) ? RECT{} : rect_offset(b, -ox, -oy);
  if (d->clip.rects.empty()) return NULLREGION;
  return d->clip.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int GetDeviceCaps(HDC h, int index) {
  if (!dc(h)) return 0;
  const user::Screen& s = user::screen();
  switch (index) {
    case HORZRES:
      return s.width;
    case VERTRES:
      return s.height;
    case HORZSIZE:
      return s.width * 254 / (s.dpi * 10);
    case VERTSIZE:
      return s.height * 254 / (s.dpi * 10);
    case BITSPIXEL:
      return s.bits;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return s.dpi;
    case SIZEPALETTE:
      return 0;
    case NUMRESERVED:
      return 0;
    default:
      return 0;
  }
}

}  // namespace win
