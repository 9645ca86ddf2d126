// Drawing objects and device contexts: the handle tables, stock objects,
// selection, the saved-state stack, colours and modes, mapping modes, and
// brushes realised for a surface.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

// One instance holds the object table, the DC table and the stock handles. The stock array stores
// plain handles into the object table, so clearing that table leaves them dangling until they are
// reset or rebuilt.
struct Tables {
  user::HandleTable<Object> objects;
  user::HandleTable<Dc> dcs;
  HGDIOBJ stock[20];
};

// Built on first use and left allocated, so the tables stay usable for code that runs during
// static destruction.
Tables& tables() {
  static Tables* t = new Tables;
  return *t;
}

std::unique_ptr<Object> make(DWORD type, bool is_stock = false) {
  auto o = std::make_unique<Object>();
  o->type = type;
  o->stock = is_stock;
  return o;
}

// Goes through add_object() and not stock(), because stock() calls this function and would
// recurse. Each object is flagged as stock, which makes DeleteObject() leave it alone.
void make_stock() {
  Tables& t = tables();
  auto brush = [](COLORREF c, bool null_brush) {
    auto o = make(OBJ_BRUSH, true);
    o->color = c;
    o->null_object = null_brush;
    o->style = null_brush ? BS_NULL : BS_SOLID;
    return add_object(std::move(o));
  };
  auto pen = [](COLORREF c, bool null_pen) {
    auto o = make(OBJ_PEN, true);
    o->color = c;
    o->null_object = null_pen;
    o->style = null_pen ? PS_NULL : PS_SOLID;
    return add_object(std::move(o));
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
  // Index 9 is a gap in the stock numbering, so GetStockObject(9) answers a null handle.
  t.stock[9] = HGDIOBJ();
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
    auto o = make(OBJ_FONT, true);
    o->hatch = i;  // which stock font
    t.stock[i] = add_object(std::move(o));
  }
  {
    // The default palette: the 20 static colours.
    auto o = make(OBJ_PAL, true);
    o->palette = std::make_unique<PaletteData>();
    static const uint32_t kDef[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                      0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                      0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // Entries are written as 0xRRGGBB and split into red, green and blue bytes: 0xA6CAF0 becomes
    // {0xA6, 0xCA, 0xF0, 0}.
    for (uint32_t c : kDef)
      o->palette->entries.push_back(
          {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0});
    t.stock[DEFAULT_PALETTE] = add_object(std::move(o));
  }
  // The white stored here is a placeholder for drawing: realize_brush() recognises this handle and
  // takes the DC's own dc_brush colour instead.
  t.stock[DC_BRUSH] = brush(RGB(255, 255, 255), false);
  t.stock[DC_PEN] = pen(RGB(0, 0, 0), false);
}

// Gives up one selection. When the last one goes, an object that DeleteObject() had to leave in
// place is removed here, so any Object pointer to it is dead after this call. Null or stale
// handles are ignored.
void release(HGDIOBJ h) {
  Object* o = object(h);
  if (!o) return;
  if (o->selected > 0) o->selected--;
  if (o->selected == 0 && o->delete_pending) tables().objects.remove(h.v);
}

// The count covers both current and saved DC states. Each hold needs one matching release(), or a
// deferred deletion would come too early or not at all.
void hold(HGDIOBJ h) {
  if (Object* o = object(h)) o->selected++;
}

// Takes one hold for each object handle in a DcState. A handle field added to the state that
// should keep its object alive has to be listed both here and in release_state().
void hold_state(const DcState& s) {
  hold(s.brush);
  hold(s.pen);
  hold(s.font);
  hold(s.bitmap);
  hold(s.palette);
}

void release_state(const DcState& s) {
  release(s.brush);
  release(s.pen);
  release(s.font);
  release(s.bitmap);
  release(s.palette);
}

// a * b / c rounded half away from zero, in 64 bits.
long long muldiv64(long long a, long long b, long long c) {
  if (c == 0) return 0;
  long long n = a * b;
  bool neg = (n < 0) != (c < 0);
  long long an = n < 0 ? -n : n, ac = c < 0 ? -c : c;
  long long q = (an + ac / 2) / ac;
  return neg ? -q : q;
}

// Makes both axes use the same scale by changing the viewport extent and leaving the window extent
// alone. With window 100x200 and viewport 300x300 the scales are 3 and 1.5, so the viewport width
// becomes 300 * 100 / 200 = 150. Signs are put back afterwards, so a flipped axis stays flipped.
void fix_isotropic(DcState& s) {
  if (s.map_mode != MM_ISOTROPIC || !s.win_ext.cx || !s.win_ext.cy || !s.vp_ext.cx || !s.vp_ext.cy) return;
  long long vx = s.vp_ext.cx, vy = s.vp_ext.cy, wx = s.win_ext.cx, wy = s.win_ext.cy;
  long long ax = vx < 0 ? -vx : vx, ay = vy < 0 ? -vy : vy, awx = wx < 0 ? -wx : wx, awy = wy < 0 ? -wy : wy;
  // Compare |vx/wx| with |vy/wy| and shrink the larger scale to the smaller.
  if (ax * awy < ay * awx) {
    long long ny = muldiv64(ax, awy, awx);
    s.vp_ext.cy = static_cast<LONG>(vy < 0 ? -ny : ny);
  } else if (ax * awy > ay * awx) {
    long long nx = muldiv64(ay, awx, awy);
    s.vp_ext.cx = static_cast<LONG>(vx < 0 ? -nx : nx);
  }
}

}  // namespace

// The table takes ownership; callers keep just the handle and look the object up again through
// object().
HGDIOBJ add_object(std::unique_ptr<Object> o) {
  return HGDIOBJ(tables().objects.add(std::move(o)));
}

// Builds the stock set on first use, and again when the white brush handle is null or no longer
// resolves, as after reset(). An index outside 0 to 19 gives a null handle.
HGDIOBJ stock(int i) {
  Tables& t = tables();
  if (!t.stock[WHITE_BRUSH] || !t.objects.get(t.stock[WHITE_BRUSH].v)) make_stock();
  return (i >= 0 && i < 20) ? t.stock[i] : HGDIOBJ();
}

// Rectangles are half-open, and touching or disjoint ones come back as all zeros and not as an
// inverted rectangle, so callers can test with rect_empty().
RECT rect_intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (rect_empty(r)) return {};
  return r;
}

// An empty side is ignored, so a loop can start from a zeroed rectangle and gather a bounding box
// without pulling in the point (0, 0).
RECT rect_union(const RECT& a, const RECT& b) {
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// ---------------------------------------------------------------------------
// Objects and device contexts

Object* object(HGDIOBJ h) {
  return h ? tables().objects.get(h.v) : nullptr;
}

Dc* dc(HDC h) {
  return h ? tables().dcs.get(h.v) : nullptr;
}

// Copies the template, then replaces its brush, pen, font and palette with the stock defaults. A
// bitmap in the template is kept and gets its hold along with the rest; a null one is skipped by
// hold().
HDC make_dc(const Dc& init) {
  auto d = std::make_unique<Dc>(init);
  d->st.brush = HBRUSH(stock(WHITE_BRUSH).v);
  d->st.pen = HPEN(stock(BLACK_PEN).v);
  d->st.font = HFONT(stock(SYSTEM_FONT).v);
  d->st.palette = HPALETTE(stock(DEFAULT_PALETTE).v);
  hold_state(d->st);
  return HDC(tables().dcs.add(std::move(d)));
}

void free_dc(HDC h) {
  Dc* d = dc(h);
  if (!d) return;
  // The bitmap's back link must be cleared before release_state(), which may destroy the bitmap if
  // its deletion was pending. Without this, SelectObject() would go on refusing the bitmap to
  // other DCs.
  if (Object* b = object(d->st.bitmap); b && b->bitmap) b->bitmap->selected_in = HDC();
  std::unique_ptr<Dc> owned = tables().dcs.remove(h.v);
  release_state(owned->st);
  // Each saved state took its own holds in SaveDC(), so each has to give them back, even where it
  // names the same objects as the current state.
  for (const DcState& s : owned->saved) release_state(s);
}

// Finds the surface a DC draws on. A memory DC uses its selected bitmap, or its private surface
// while none is selected. Info and metafile DCs have no surface, so callers must be ready for
// null.
Surface* target(Dc* d) {
  if (!d) return nullptr;
  switch (d->kind) {
    case DcKind::Window:
      return d->surface_of ? user::surface_for(d->surface_of) : nullptr;
    case DcKind::Memory: {
      Object* o = object(d->st.bitmap);
      if (o && o->bitmap) {
        // A section's pixels are also reachable through its bits pointer, so dib_pull() runs
        // before the surface is handed out; touched() makes the matching dib_push() call after
        // drawing. Drawing code should therefore fetch the surface here for each operation.
        if (o->bitmap->section) dib_pull(o->bitmap.get());
        return o->bitmap->surface.get();
      }
      return d->own.get();
    }
    default:
      return nullptr;
  }
}

// Has to follow every change to a surface's pixels: it marks the area and, for a surface tied to a
// DIB, passes the same area to dib_push(). An empty rectangle means nothing was drawn and is
// ignored.
void touched(Dc* d, Surface* s, const RECT& r) {
  if (!s || rect_empty(r)) return;
  s->mark(r);
  if (s->dib) dib_push(s->dib, r);
  (void)d;
}

// The result is in surface coordinates. A window DC starts from its own clip region cut to the
// surface, other kinds from the whole surface, and the selected clip narrows that further.
Region effective_clip(Dc* d, Surface* s) {
  RECT bounds{0, 0, s->width, s->height};
  Region r = d->kind == DcKind::Window ? d->clip : Region::of(bounds);
  if (d->kind == DcKind::Window) r.intersect(bounds);
  if (d->st.has_clip) {
    // The selected clip is relative to the DC origin, so a copy is shifted before combining. With
    // dc_org (10, 20), a clip of (0, 0, 5, 5) becomes (10, 20, 15, 25), while the stored clip
    // stays as it was.
    Region c = d->st.clip;
    c.offset(d->dc_org.x, d->dc_org.y);
    r = combine(r, c, RgnOp::And);
  }
  return r;
}

// The result is relative to the DC origin; dc_org is not added here. In MM_LOMETRIC at 96 dpi,
// with zero origins, logical (254, 254) becomes (96, -96), as the vertical extent is negative.
POINT lp_to_dp(const Dc* d, POINT p) {
  const DcState& s = d->st;
  if (s.map_mode == MM_TEXT) return {p.x - s.win_org.x + s.vp_org.x, p.y - s.win_org.y + s.vp_org.y};
  // The point is widened before the origin is subtracted, so the difference of two large 32-bit
  // values can't overflow.
  long long x = muldiv64(static_cast<long long>(p.x) - s.win_org.x, s.vp_ext.cx, s.win_ext.cx) + s.vp_org.x;
  long long y = muldiv64(static_cast<long long>(p.y) - s.win_org.y, s.vp_ext.cy, s.win_ext.cy) + s.vp_org.y;
  return {static_cast<LONG>(x), static_cast<LONG>(y)};
}

// Swaps the roles of the window and viewport values in lp_to_dp(). Both directions round, so a
// round trip need not be exact: at 254 units to 96 pixels, logical 1 maps to pixel 0 and back to
// logical 0.
POINT dp_to_lp(const Dc* d, POINT p) {
  const DcState& s = d->st;
  if (s.map_mode == MM_TEXT) return {p.x - s.vp_org.x + s.win_org.x, p.y - s.vp_org.y + s.win_org.y};
  long long x = muldiv64(static_cast<long long>(p.x) - s.vp_org.x, s.win_ext.cx, s.vp_ext.cx) + s.win_org.x;
  long long y = muldiv64(static_cast<long long>(p.y) - s.vp_org.y, s.win_ext.cy, s.vp_ext.cy) + s.win_org.y;
  return {static_cast<LONG>(x), static_cast<LONG>(y)};
}

// Converts a length and not a position, so origins play no part and the result is made positive
// even when the axis is flipped. MM_TEXT returns the length with its sign unchanged.
int scale_x(const Dc* d, int len) {
  if (d->st.map_mode == MM_TEXT) return len;
  long long v = muldiv64(len, d->st.vp_ext.cx, d->st.win_ext.cx);
  return static_cast<int>(v < 0 ? -v : v);
}

int scale_y(const Dc* d, int len) {
  if (d->st.map_mode == MM_TEXT) return len;
  long long v = muldiv64(len, d->st.vp_ext.cy, d->st.win_ext.cy);
  return static_cast<int>(v < 0 ? -v : v);
}

uint32_t device_color(Dc* d, const Surface* s, COLORREF c) {
  // The top byte picks how the colour is read: 1 is an index into the DC's palette (PALETTEINDEX)
  // and 2 asks for the nearest entry of that palette (PALETTERGB). Kind 2 without a palette falls
  // through to the plain colour path.
  uint32_t kind = c >> 24;
  uint32_t rgb = pixel_from_colorref(c & 0xFFFFFF);
  Object* po = d ? object(d->st.palette) : nullptr;
  PaletteData* pal = po ? po->palette.get() : nullptr;
  if (kind == 1 || (kind == 2 && pal)) {
    if (!pal || pal->entries.empty()) return s->from_rgb(0);
    size_t idx;
    if (kind == 1) {
      idx = c & 0xFFFF;
      // An index past the end of the palette falls back to entry 0, which exists because empty
      // palettes returned earlier.
      if (idx >= pal->entries.size()) idx = 0;
    } else {
      std::vector<uint32_t> t;
      for (const PALETTEENTRY& e : pal->entries)
        t.push_back((uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue);
      idx = static_cast<size_t>(nearest_index(t.data(), static_cast<int>(t.size()), rgb));
    }
    if (s->system_palette) {
      // A realized palette has a map from its entries to device slots, and that slot number is
      // itself the pixel value. Without one, the entry's RGB value is matched by the surface
      // instead.
      if (pal->realized && idx < pal->map.size()) return static_cast<uint32_t>(pal->map[idx]);
    }
    const PALETTEENTRY& e = pal->entries[idx];
    rgb = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    return s->from_rgb(rgb);
  }
  if (s->system_palette) {
    // A plain colour on a palette device matches only the static colours.
    const Display& dp = display();
    static const int kIdx[20] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,
                                 246, 247, 248, 249, 250, 251, 252, 253, 254, 255};
    uint32_t t[20];
    int n = 0;
    int map[20];
    // The candidate colours are packed into t with their real slot numbers kept in map, since
    // nearest_index() answers a position in the packed list. If just slots 0, 1 and 246 qualify,
    // position 2 stands for slot 246.
    for (int i : kIdx)
      if (dp.used[static_cast<size_t>(i)] == 1) {
        map[n] = i;
        t[n++] = dp.syspal[static_cast<size_t>(i)];
      }
    if (n == 0) return s->from_rgb(rgb);
    return static_cast<uint32_t>(map[nearest_index(t, n, rgb)]);
  }
  return s->from_rgb(rgb);
}

// Reduces a brush to one RGB pixel without needing a DC, so hatches and patterns are not
// considered. It returns false, leaving the output untouched, for null brushes, other object types
// and dead handles.
bool brush_pixel(HBRUSH brush, uint32_t* out) {
  uint32_t v = brush.v;
  // Small handle values are not table entries but a system colour index plus one, the usual window
  // class background form: 6 means COLOR_WINDOW, which is 5.
  if (v >= 1 && v <= static_cast<uint32_t>(COLOR_COUNT)) {
    *out = pixel_from_colorref(GetSysColor(static_cast<int>(v - 1)));
    return true;
  }
  Object* o = object(brush);
  if (!o || o->type != OBJ_BRUSH || o->null_object) return false;
  *out = pixel_from_colorref(o->sys_color >= 0 ? GetSysColor(o->sys_color) : o->color);
  return true;
}

namespace {

bool hatch_bit(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 7;
    case HS_VERTICAL:
      return x == 7;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x + y == 7;
    case HS_CROSS:
      return x == 7 || y == 7;
    case HS_DIAGCROSS:
      return x == y || x + y == 7;
    default:
      return false;
  }
}

}  // namespace

// Turns a brush into pixels in the target surface's own format. The result depends on the DC's
// colours, modes and origins at this moment, so it should not be kept across changes to them.
// Unknown, null or non-brush handles return the pattern before its null flag is cleared, which
// paint_mask_brush() treats as nothing to draw.
Pattern realize_brush(Dc* d, const Surface* s, HBRUSH brush) {
  Pattern p;
  uint32_t v = brush.v;
  Object* o = (v >= 1 && v <= static_cast<uint32_t>(COLOR_COUNT)) ? nullptr : object(brush);
  if (!o && !(v >= 1 && v <= static_cast<uint32_t>(COLOR_COUNT))) return p;
  if (o && (o->type != OBJ_BRUSH || o->null_object)) return p;
  p.null = false;
  // The tile is anchored to the DC origin plus the brush origin, so the pattern moves along with a
  // window and does not stay fixed to the surface.
  p.ox = d->dc_org.x + d->st.brush_org.x;
  p.oy = d->dc_org.y + d->st.brush_org.y;
  if (!o) {
    p.color = device_color(d, s, GetSysColor(static_cast<int>(v - 1)));
    return p;
  }
  if (o->pattern) {
    p.solid = false;
    p.w = o->pattern->width;
    p.h = o->pattern->height;
    // A pattern without any area could not be tiled, so it becomes a null brush before any pixels
    // are allocated.
    if (p.w <= 0 || p.h <= 0) {
      p.null = true;
      return p;
    }
    p.px.resize(static_cast<size_t>(p.w * p.h));
    // A monochrome pattern has no colours of its own: set bits take the background colour and
    // clear bits the text colour. Colour patterns copy raw pixel values just when depth and table
    // match the surface, and otherwise go through RGB.
    uint32_t fg = device_color(d, s, d->st.text_color), bg = device_color(d, s, d->st.bk_color);
    std::vector<uint32_t> conv(o->pattern->px.size());
    for (size_t i = 0; i < p.px.size(); ++i) {
      uint32_t pv = o->pattern->px[i];
      if (o->pattern_mono)
        p.px[i] = pv ? bg : fg;
      else if (o->pattern->bpp == s->bpp && o->pattern->table() == s->table() && !s->system_palette)
        p.px[i] = pv;
      else
        p.px[i] = s->from_rgb(o->pattern->to_rgb(pv));
    }
    return p;
  }
  // A system colour brush is looked up at each use, so it follows changes to the system colours
  // without being created anew.
  COLORREF c = o->sys_color >= 0 ? GetSysColor(o->sys_color) : o->color;
  if (brush == HBRUSH(stock(DC_BRUSH).v)) c = d->st.dc_brush;
  if (o->style == BS_HATCHED) {
    p.solid = false;
    p.w = p.h = 8;
    p.px.resize(64);
    uint32_t fg = device_color(d, s, c), bg = device_color(d, s, d->st.bk_color);
    bool opaque = d->st.bk_mode == OPAQUE;
    // In transparent mode the gaps between hatch lines must leave the destination alone. The extra
    // array records which cells are on; px still gets a background value for the gaps.
    if (!opaque) p.opaque.assign(64, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool on = hatch_bit(static_cast<int>(o->hatch), x, y);
        p.px[static_cast<size_t>(y * 8 + x)] = on ? fg : bg;
        if (!opaque) p.opaque[static_cast<size_t>(y * 8 + x)] = on;
      }
    return p;
  }
  p.color = device_color(d, s, c);
  return p;
}

// The mask has one byte per pixel of the box, row by row, starting at zero. An empty box is stored
// as all zeros with no bytes, which makes span() reject any row.
void Mask::init(const RECT& r) {
  box = r;
  if (rect_empty(r)) {
    box = {};
    bits.clear();
    return;
  }
  bits.assign(static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top), 0);
}

// Sets pixels x0 up to but not including x1, clipped to the box. With a box from 10 to 20, span(y,
// 5, 13) sets the first three bytes of that row. Overlapping spans are harmless, as they set the
// same byte again.
void Mask::span(int y, int x0, int x1) {
  if (y < box.top || y >= box.bottom) return;
  x0 = std::max<int>(x0, box.left);
  x1 = std::min<int>(x1, box.right);
  if (x0 >= x1) return;
  std::fill_n(bits.begin() + static_cast<long>((y - box.top) * (box.right - box.left) + (x0 - box.left)),
              x1 - x0, 1);
}

// The mask box is in surface coordinates, like the clip. Each set pixel is combined with the
// destination through the DC's ROP2 mode and limited to the surface's valid bits.
void paint_mask_color(Dc* d, Surface* s, const Mask& m, uint32_t color) {
  if (rect_empty(m.box)) return;
  Region clip = effective_clip(d, s);
  uint32_t mask = s->mask();
  int rop = d->st.rop2;
  RECT touched_r{};
  // The clip rectangles must not overlap: a pixel visited twice would go through the raster
  // operation twice, which under R2_XORPEN undoes the drawing.
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, m.box);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y) {
      uint32_t* row = s->row(y);
      const uint8_t* mb = m.bits.data() + static_cast<size_t>((y - m.box.top) * (m.box.right - m.box.left));
      for (int x = a.left; x < a.right; ++x)
        if (mb[x - m.box.left]) row[x] = rop2_apply(rop, color, row[x], mask);
    }
    touched_r = rect_union(touched_r, a);
  }
  touched(d, s, touched_r);
}

void paint_mask_brush(Dc* d, Surface* s, const Mask& m, const Pattern& p) {
  if (p.null || rect_empty(m.box)) return;
  // Solid brushes take the single-colour loop; what remains needs a colour per pixel, and drawn()
  // to skip the holes of a transparent hatch.
  if (p.solid) return paint_mask_color(d, s, m, p.color);
  Region clip = effective_clip(d, s);
  uint32_t mask = s->mask();
  int rop = d->st.rop2;
  RECT touched_r{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, m.box);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y) {
      uint32_t* row = s->row(y);
      const uint8_t* mb = m.bits.data() + static_cast<size_t>((y - m.box.top) * (m.box.right - m.box.left));
      for (int x = a.left; x < a.right; ++x)
        if (mb[x - m.box.left] && p.drawn(x, y)) row[x] = rop2_apply(rop, p.at(x, y), row[x], mask);
    }
    touched_r = rect_union(touched_r, a);
  }
  touched(d, s, touched_r);
}

// Overwrites pixels directly, ignoring the ROP2 mode. The rectangle is in surface coordinates,
// with neither mapping nor the DC origin applied, and the colour is an RGB pixel and not a
// COLORREF.
void fill_device_rect(Dc* d, const RECT& r, uint32_t pixel) {
  Surface* s = target(d);
  if (!s) return;
  uint32_t v = s->from_rgb(pixel);
  // On a palette surface the colour goes through device_color(), so a fill picks the same static
  // slot as a brush of that colour.
  if (s->system_palette) v = device_color(d, s, colorref_from_pixel(pixel));
  Region clip = effective_clip(d, s);
  RECT t{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(r, c);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y) std::fill_n(s->row(y) + a.left, a.right - a.left, v);
    t = rect_union(t, a);
  }
  touched(d, s, t);
}

// Flagged as stock so that a program passing this shared brush to DeleteObject() gets TRUE while
// the brush stays alive.
HBRUSH make_sys_brush(int index, COLORREF color) {
  auto o = make(OBJ_BRUSH, true);
  o->color = color;
  o->sys_color = index;
  return HBRUSH(add_object(std::move(o)).v);
}

void set_sys_brush_color(HBRUSH brush, COLORREF color) {
  if (Object* o = object(brush)) o->color = color;
}

// Drops everything at once. DCs go without releasing their selections, which is fine because the
// objects are cleared right after. Stock handles are zeroed so that the next stock() call rebuilds
// them.
void reset() {
  Tables& t = tables();
  t.dcs.clear();
  t.objects.clear();
  for (HGDIOBJ& h : t.stock) h = HGDIOBJ();
  reset_display();
  reset_pictures();
  // Copied after reset_display(), so the screen record gets the depth the display has after its
  // reset.
  user::screen().bits = display().bits;
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

// Returns -1 both for a zero divisor and for a result that does not fit in an int, so callers
// can't tell these apart from a true -1. MulDiv(5, 3, 2) is 7.5 rounded to 8.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long q = muldiv64(a, b, c);
  if (q > 0x7FFFFFFFLL || q < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<int>(q);
}

// The device name counts just when driver is null, and the two listed spellings are the accepted
// ones. The result is what GetDC() gives for a null window.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void*) {
  const char* name = driver ? driver : device;
  if (!name || (std::strcmp(name, "DISPLAY") != 0 && std::strcmp(name, "display") != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HDC();
  }
  return GetDC(HWND());
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const void*) {
  const char* name = driver ? driver : device;
  if (!name || (std::strcmp(name, "DISPLAY") != 0 && std::strcmp(name, "display") != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HDC();
  }
  Dc d;
  // target() has no surface for this kind, so the DC serves for queries and settings while drawing
  // has nowhere to go.
  d.kind = DcKind::Info;
  return make_dc(d);
}

// A null handle is accepted, but a non-null one must name a live DC. Nothing is copied from the
// source: the new DC starts with default state and a private 1x1 monochrome surface, which
// target() uses until a bitmap is selected.
HDC CreateCompatibleDC(HDC h) {
  Dc* src = h ? dc(h) : nullptr;
  if (h && !src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HDC();
  }
  Dc d;
  d.kind = DcKind::Memory;
  d.own = std::make_shared<Surface>(1, 1, 1);
  d.own->px[0] = 1;  // white
  return make_dc(d);
}

BOOL DeleteDC(HDC h) {
  Dc* d = dc(h);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  free_dc(h);
  return TRUE;
}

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
  // A selected object is still named by some DC state, current or saved, so it is just marked and
  // release() removes it later. Until then its handle still resolves, though SelectObject()
  // refuses it.
  if (o->selected > 0) {
    o->delete_pending = true;
    return TRUE;
  }
  // The display remembers the foreground palette by handle, so that reference is dropped before
  // the palette is removed.
  if (o->type == OBJ_PAL && display().foreground == HPALETTE(h.v)) display().foreground = HPALETTE();
  tables().objects.remove(h.v);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
  // The raw value is tried as a DC first, as DCs live in a separate table from the drawing
  // objects.
  if (Dc* d = dc(HDC(h.v))) {
    if (d->kind == DcKind::Memory) return OBJ_MEMDC;
    if (d->kind == DcKind::Meta) return OBJ_METADC;
    return OBJ_DC;
  }
  Object* o = object(h);
  return o ? o->type : 0;
}

// Swaps the object into the field its type belongs to and moves the holds along: the new object
// gains one and the old one loses one. Selecting the current object again leaves its count
// unchanged. Palettes are not accepted here and end in the default case.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  Dc* d = dc(h);
  Object* o = object(obj);
  if (!d || !o || o->delete_pending) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HGDIOBJ();
  }
  if (d->kind == DcKind::Meta) meta_select(d, obj);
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
    case OBJ_REGION:
      // Selecting a region sets the clip and returns the region type code from SelectClipRgn() in
      // place of a previous handle, so this path skips the hold and release below.
      return HGDIOBJ(static_cast<uint32_t>(SelectClipRgn(h, HRGN(obj.v))));
    case OBJ_BITMAP: {
      if (d->kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HGDIOBJ();
      }
      Bitmap* b = o->bitmap.get();
      // A bitmap can be in one memory DC at a time.
      if (!b || (b->selected_in && b->selected_in != h)) return HGDIOBJ();
      old = d->st.bitmap ? HGDIOBJ(d->st.bitmap) : HGDIOBJ();
      // The old bitmap is unlinked before the new one is linked. In the other order, selecting the
      // same bitmap again would leave it marked as free while still in use.
      if (Object* ob = object(d->st.bitmap); ob && ob->bitmap) ob->bitmap->selected_in = HDC();
      b->selected_in = h;
      d->st.bitmap = HBITMAP(obj.v);
      hold(obj);
      release(old);
      // A fresh memory DC answers its 1x1 mono bitmap as a stock object.
      return old ? old : stock_bitmap();
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return HGDIOBJ();
  }
  hold(obj);
  release(old);
  return old;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  Dc* d = dc(h);
  if (!d) return HGDIOBJ();
  switch (type) {
    case OBJ_BRUSH:
      return d->st.brush;
    case OBJ_PEN:
      return d->st.pen;
    case OBJ_FONT:
      return d->st.font;
    case OBJ_PAL:
      return d->st.palette;
    case OBJ_BITMAP:
      return d->st.bitmap ? HGDIOBJ(d->st.bitmap) : stock_bitmap();
    default:
      return HGDIOBJ();
  }
}

int GetObjectA(HGDIOBJ h, int size, void* out) {
  Object* o = object(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Shared copy step: a null buffer asks for the full size, otherwise at most size bytes are
  // copied and their number returned. A short buffer gets a truncated structure, not a failure.
  auto give = [&](const void* src, int n) {
    if (!out) return n;
    int k = std::min(n, size);
    if (k <= 0) return 0;
    std::memcpy(out, src, static_cast<size_t>(k));
    return k;
  };
  switch (o->type) {
    case OBJ_PEN: {
      LOGPEN lp;
      lp.lopnStyle = o->null_object ? PS_NULL : o->style;
      lp.lopnWidth = {o->pen_width, 0};
      lp.lopnColor = o->color;
      return give(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      LOGBRUSH lb;
      lb.lbStyle = o->null_object ? BS_NULL : (o->pattern ? BS_PATTERN : o->style);
      lb.lbColor = o->sys_color >= 0 ? GetSysColor(o->sys_color) : o->color;
      lb.lbHatch = static_cast<uintptr_t>(o->hatch);
      return give(&lb, sizeof lb);
    }
    case OBJ_BITMAP: {
      if (!o->bitmap) return 0;
      const Surface& s = *o->bitmap->surface;
      BITMAP bm;
      bm.bmWidth = s.width;
      bm.bmHeight = s.height;
      bm.bmBitsPixel = static_cast<WORD>(s.bpp);
      bm.bmPlanes = 1;
      // Ordinary bitmap rows are padded to 16 bits and section rows to 32. A 10-pixel monochrome
      // row takes 2 bytes in the first case and 4 in the second.
      bm.bmWidthBytes = ((s.width * s.bpp + 15) / 16) * 2;
      if (o->bitmap->section) {
        bm.bmWidthBytes = ((s.width * o->bitmap->section_bits + 31) / 32) * 4;
        bm.bmBitsPixel = static_cast<WORD>(o->bitmap->section_bits);
        bm.bmBits = o->bitmap->bits;
      }
      return give(&bm, sizeof bm);
    }
    case OBJ_PAL: {
      // For a palette the answer is just its entry count, as a WORD, and not the entries.
      WORD n = static_cast<WORD>(o->palette ? o->palette->entries.size() : 0);
      return give(&n, sizeof n);
    }
    case OBJ_FONT:
      return font_object_data(o, size, out);
    default:
      return 0;
  }
}

// Dropping the map sends device_color() back to matching by RGB until the palette is realized
// again. Objects without a palette need no work and still report TRUE.
BOOL UnrealizeObject(HGDIOBJ h) {
  Object* o = object(h);
  if (!o) return FALSE;
  if (o->palette) {
    o->palette->realized = false;
    o->palette->map.clear();
  }
  return TRUE;
}

// Expects the handle parameter to be called h and declares d in the caller's scope. It expands to
// several statements, so it belongs at the top of a function and not under an unbraced if.
#define DC_OR(ret)                      \
  Dc* d = dc(h);                        \
  if (!d) {                             \
    SetLastError(ERROR_INVALID_HANDLE); \
    return ret;                         \
  }

COLORREF SetTextColor(HDC h, COLORREF c) {
  DC_OR(CLR_INVALID);
  // The colour is recorded as two 16-bit halves, low first: 0x00123456 is passed as 0x3456,
  // 0x0012.
  meta_record(d, META_SETTEXTCOLOR, {static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16)});
  COLORREF old = d->st.text_color;
  d->st.text_color = c;
  return old;
}
COLORREF GetTextColor(HDC h) {
  DC_OR(CLR_INVALID);
  return d->st.text_color;
}
COLORREF SetBkColor(HDC h, COLORREF c) {
  DC_OR(CLR_INVALID);
  meta_record(d, META_SETBKCOLOR, {static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16)});
  COLORREF old = d->st.bk_color;
  d->st.bk_color = c;
  return old;
}
COLORREF GetBkColor(HDC h) {
  DC_OR(CLR_INVALID);
  return d->st.bk_color;
}
int SetBkMode(HDC h, int mode) {
  DC_OR(0);
  // Checked before recording, so an invalid mode reaches neither a metafile nor the state. The
  // failure value 0 is not a valid mode, so callers can tell it from a previous one.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  meta_record(d, META_SETBKMODE, {mode});
  int old = d->st.bk_mode;
  d->st.bk_mode = mode;
  return old;
}
int GetBkMode(HDC h) {
  DC_OR(0);
  return d->st.bk_mode;
}
// Used by realize_brush() while the stock DC_BRUSH is the brush being realized. The shared stock
// object itself is not changed, so other DCs are unaffected.
COLORREF SetDCBrushColor(HDC h, COLORREF c) {
  DC_OR(CLR_INVALID);
  COLORREF old = d->st.dc_brush;
  d->st.dc_brush = c;
  return old;
}
COLORREF SetDCPenColor(HDC h, COLORREF c) {
  DC_OR(CLR_INVALID);
  COLORREF old = d->st.dc_pen;
  d->st.dc_pen = c;
  return old;
}
int SetROP2(HDC h, int rop2) {
  DC_OR(0);
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  meta_record(d, META_SETROP2, {rop2});
  int old = d->st.rop2;
  d->st.rop2 = rop2;
  return old;
}
int GetROP2(HDC h) {
  DC_OR(0);
  return d->st.rop2;
}
int SetStretchBltMode(HDC h, int mode) {
  DC_OR(0);
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  meta_record(d, META_SETSTRETCHBLTMODE, {mode});
  int old = d->st.stretch_mode;
  d->st.stretch_mode = mode;
  return old;
}
int GetStretchBltMode(HDC h) {
  DC_OR(0);
  return d->st.stretch_mode;
}
int SetPolyFillMode(HDC h, int mode) {
  DC_OR(0);
  if (mode != ALTERNATE && mode != WINDING) return 0;
  meta_record(d, META_SETPOLYFILLMODE, {mode});
  int old = d->st.fill_mode;
  d->st.fill_mode = mode;
  return old;
}
int GetPolyFillMode(HDC h) {
  DC_OR(0);
  return d->st.fill_mode;
}
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = d->st.brush_org;
  d->st.brush_org = {x, y};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC h, POINT* out) {
  DC_OR(FALSE);
  if (!out) return FALSE;
  *out = d->st.brush_org;
  return TRUE;
}

// The saved copy takes its own holds, so objects in it survive being deselected and deleted before
// the matching RestoreDC(). The result is the new depth, which serves as a 1-based level for
// RestoreDC().
int SaveDC(HDC h) {
  DC_OR(0);
  meta_record(d, META_SAVEDC, {});
  hold_state(d->st);
  d->saved.push_back(d->st);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
  DC_OR(FALSE);
  int level = static_cast<int>(d->saved.size());
  // Negative values count back from the top: at depth 3, -1 means level 3 and -3 means level 1,
  // while -4 gives 0 and fails. Restoring level 1 also discards levels 2 and 3.
  int target_level = saved < 0 ? level + saved + 1 : saved;
  if (d->kind == DcKind::Meta) {
    meta_record(d, META_RESTOREDC, {saved});
    if (target_level < 1 || target_level > level) return FALSE;
  }
  if (target_level < 1 || target_level > level) return FALSE;
  while (static_cast<int>(d->saved.size()) > target_level) {
    release_state(d->saved.back());
    d->saved.pop_back();
  }
  HBITMAP before = d->st.bitmap;
  // Safe to do before the copy, since the saved state has holds of its own on any object both
  // states share. The old bitmap may be destroyed here, so it is looked up again by handle below.
  release_state(d->st);
  d->st = d->saved.back();  // the saved state's holds pass to the current one
  d->saved.pop_back();
  // selected_in lives in the bitmap and not in the DC state, so copying the state back does not
  // update it. Both ends are relinked by hand whenever the bitmap changed.
  if (before != d->st.bitmap) {
    if (Object* o = object(before); o && o->bitmap && o->bitmap->selected_in == h)
      o->bitmap->selected_in = HDC();
    if (Object* o = object(d->st.bitmap); o && o->bitmap) o->bitmap->selected_in = h;
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Mapping modes

int SetMapMode(HDC h, int mode) {
  DC_OR(0);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  meta_record(d, META_SETMAPMODE, {mode});
  int old = d->st.map_mode;
  DcState& s = d->st;
  int dpi = display().dpi;
  s.map_mode = mode;
  switch (mode) {
    case MM_TEXT:
      s.win_ext = {1, 1};
      s.vp_ext = {1, 1};
      break;
    case MM_LOMETRIC:
      // 254 tenths of a millimetre make an inch, so at 96 dpi a length of 127 units becomes 127 *
      // 96 / 254 = 48 pixels.
      s.win_ext = {254, 254};
      s.vp_ext = {dpi, -dpi};
      break;
    case MM_HIMETRIC:
      s.win_ext = {2540, 2540};
      s.vp_ext = {dpi, -dpi};
      break;
    case MM_LOENGLISH:
      s.win_ext = {100, 100};
      s.vp_ext = {dpi, -dpi};
      break;
    case MM_HIENGLISH:
      s.win_ext = {1000, 1000};
      s.vp_ext = {dpi, -dpi};
      break;
    case MM_TWIPS:
      s.win_ext = {1440, 1440};
      s.vp_ext = {dpi, -dpi};
      break;
    case MM_ISOTROPIC:
      // Coming from a fixed mode, or from MM_ISOTROPIC itself, the extents already have equal
      // scales and are kept. From the other two modes they may not, so they start from the
      // MM_LOMETRIC values.
      if (old == MM_TEXT || old == MM_ANISOTROPIC) {
        s.win_ext = {254, 254};
        s.vp_ext = {dpi, -dpi};
      }
      break;
    default:
      break;
  }
  return old;
}

int GetMapMode(HDC h) {
  DC_OR(0);
  return d->st.map_mode;
}

BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  DC_OR(FALSE);
  // Metafile records store parameters in reverse order, so y goes before x here and in the other
  // origin and extent calls.
  meta_record(d, META_SETVIEWPORTORG, {y, x});
  if (old) *old = d->st.vp_org;
  d->st.vp_org = {x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC h, POINT* out) {
  DC_OR(FALSE);
  if (!out) return FALSE;
  *out = d->st.vp_org;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  DC_OR(FALSE);
  meta_record(d, META_OFFSETVIEWPORTORG, {dy, dx});
  if (old) *old = d->st.vp_org;
  d->st.vp_org.x += dx;
  d->st.vp_org.y += dy;
  return TRUE;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) {
  DC_OR(FALSE);
  meta_record(d, META_SETWINDOWORG, {y, x});
  if (old) *old = d->st.win_org;
  d->st.win_org = {x, y};
  return TRUE;
}

BOOL GetWindowOrgEx(HDC h, POINT* out) {
  DC_OR(FALSE);
  if (!out) return FALSE;
  *out = d->st.win_org;
  return TRUE;
}

BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* old) {
  DC_OR(FALSE);
  meta_record(d, META_OFFSETWINDOWORG, {dy, dx});
  if (old) *old = d->st.win_org;
  d->st.win_org.x += dx;
  d->st.win_org.y += dy;
  return TRUE;
}

// The stored extent can differ from the one passed in: under MM_ISOTROPIC with a 254x254 window,
// asking for 200x-100 stores 100x-100. GetViewportExtEx() reports the adjusted value.
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* old) {
  DC_OR(FALSE);
  meta_record(d, META_SETVIEWPORTEXT, {y, x});
  if (old) *old = d->st.vp_ext;
  // Modes with fixed extents ignore the request but still report success, and the old extent has
  // already been filled in.
  if (d->st.map_mode != MM_ISOTROPIC && d->st.map_mode != MM_ANISOTROPIC) return TRUE;
  // Extents act as divisors in one mapping direction or the other, so zero is refused.
  if (x == 0 || y == 0) return FALSE;
  d->st.vp_ext = {x, y};
  fix_isotropic(d->st);
  return TRUE;
}

BOOL GetViewportExtEx(HDC h, SIZE* out) {
  DC_OR(FALSE);
  if (!out) return FALSE;
  *out = d->st.vp_ext;
  return TRUE;
}

BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* old) {
  DC_OR(FALSE);
  meta_record(d, META_SETWINDOWEXT, {y, x});
  if (old) *old = d->st.win_ext;
  if (d->st.map_mode != MM_ISOTROPIC && d->st.map_mode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  d->st.win_ext = {x, y};
  // This shrinks the viewport and does not grow it back. With viewport 300x300, a 100x200 window
  // gives 150x300, and a later 100x100 window gives 150x150 and not 300x300. Under MM_ISOTROPIC,
  // set the window extent before the viewport extent.
  fix_isotropic(d->st);
  return TRUE;
}

BOOL GetWindowExtEx(HDC h, SIZE* out) {
  DC_OR(FALSE);
  if (!out) return FALSE;
  *out = d->st.win_ext;
  return TRUE;
}

BOOL ScaleViewportExtEx(HDC h, int xn, int xd, int yn, int yd, SIZE* old) {
  DC_OR(FALSE);
  if (old) *old = d->st.vp_ext;
  if (d->st.map_mode != MM_ISOTROPIC && d->st.map_mode != MM_ANISOTROPIC) return TRUE;
  if (!xd || !yd) return FALSE;
  int x = MulDiv(d->st.vp_ext.cx, xn, xd), y = MulDiv(d->st.vp_ext.cy, yn, yd);
  // Scaling down can round to zero, as 1 * 1 / 3 does. That is refused and the old extent kept,
  // for the same reason zero is refused in SetViewportExtEx().
  if (!x || !y) return FALSE;
  d->st.vp_ext = {x, y};
  fix_isotropic(d->st);
  return TRUE;
}

BOOL ScaleWindowExtEx(HDC h, int xn, int xd, int yn, int yd, SIZE* old) {
  DC_OR(FALSE);
  if (old) *old = d->st.win_ext;
  if (d->st.map_mode != MM_ISOTROPIC && d->st.map_mode != MM_ANISOTROPIC) return TRUE;
  if (!xd || !yd) return FALSE;
  int x = MulDiv(d->st.win_ext.cx, xn, xd), y = MulDiv(d->st.win_ext.cy, yn, yd);
  if (!x || !y) return FALSE;
  d->st.win_ext = {x, y};
  fix_isotropic(d->st);
  return TRUE;
}

BOOL LPtoDP(HDC h, POINT* pts, int count) {
  DC_OR(FALSE);
  // A null array is accepted with a count of zero. Points are converted in place, one at a time.
  if (!pts && count) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = lp_to_dp(d, pts[i]);
  return TRUE;
}

BOOL DPtoLP(HDC h, POINT* pts, int count) {
  DC_OR(FALSE);
  if (!pts && count) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = dp_to_lp(d, pts[i]);
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  DC_OR(0);
  const Display& disp = display();
  const user::Screen& scr = user::screen();
  int bits = disp.bits;
  // A memory DC reports the depth of its selected bitmap, so a fresh one answers 1 whatever the
  // display uses.
  if (d->kind == DcKind::Memory)
    if (Surface* s = target(d)) bits = s->bpp;
  // An 8-bit memory bitmap counts as a palette device just when the display is 8-bit too; on a
  // deeper display its RC_PALETTE bit stays clear.
  bool palette_dev = bits == 8 && d->kind != DcKind::Memory;
  if (d->kind == DcKind::Memory && bits == 8 && disp.bits == 8) palette_dev = true;
  switch (index) {
    case DRIVERVERSION:
      return 0x400;
    case TECHNOLOGY:
      return d->kind == DcKind::Meta ? DT_METAFILE : DT_RASDISPLAY;
    case HORZRES:
      return scr.width;
    case VERTRES:
      return scr.height;
    case HORZSIZE:
      // Pixels to millimetres at 25.4 per inch, scaled by ten to stay in integers: 1024 pixels at
      // 96 dpi give 1024 * 254 / 960, rounded to 271.
      return MulDiv(scr.width, 254, disp.dpi * 10);
    case VERTSIZE:
      return MulDiv(scr.height, 254, disp.dpi * 10);
    case BITSPIXEL:
      return bits;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
      return -1;
    case NUMFONTS:
      return 0;
    case NUMCOLORS:
      if (bits == 8) return 20;
      if (bits <= 4) return 1 << bits;
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_FLOODFILL |
             RC_STRETCHDIB | (palette_dev ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return disp.dpi;
    case SIZEPALETTE:
      return palette_dev ? 256 : (bits <= 4 ? 1 << bits : 0);
    case NUMRESERVED:
      return palette_dev ? 20 : 0;
    case COLORRES:
      return palette_dev ? 18 : (bits >= 24 ? 24 : bits);
    default:
      return 0;
  }
}

}  // namespace win
