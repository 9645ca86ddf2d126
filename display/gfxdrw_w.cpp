// The drawing primitives: each shape turns its style into a pen, a brush and
// a raster operation (two passes where a pattern's clear pixels must leave
// the destination alone), draws, and leaves the stock black pen and white
// brush selected.
#include "display/gfxdrw_w.h"

#include <cstring>

#include "display/color.h"
#include "display/color_w.h"
#include "display/fx.h"
#include "display/pending.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "fileops/cldisp.h"
#include "fileops/pending.h"
#include "frame/clk.h"
#include "store/node.h"
#include "store/record.h"

namespace {

using win::COLORREF;
using win::HDC;

// Draws styled shapes and lines on a device context and keeps display pictures ready for repeated
// drawing. Shapes go through draw_styled, which runs the caller's drawing call once or twice with
// the pen, brush and raster operation it has set up, then puts back the colours, the raster
// operation and the style's mode. Lines are mostly filled areas and go through fill_area instead.
// Pens and brushes live for one pass. A picture cache is filled by gfx_pic_cache_open or
// gfx_pic_cache_load, drawn as often as needed and ended with gfx_pic_cache_close.
constexpr COLORREF kWhite = 0xFFFFFF;
// White is all ones and black all zeros, and the raster operations below depend on that: XOR with
// white inverts and with black changes nothing, OR with black and AND with white both keep the
// destination.
constexpr COLORREF kBlack = 0x000000;

// Only the low 24 bits of the colour are kept, so a flag already in the high byte is replaced and
// not combined with the new one.
COLORREF rel(COLORREF c) {
  return (c & 0xFFFFFF) | COLOR_PALETTE_RELATIVE;
}

template <class H>
H stock(int index) {
  return win::handle_from<H>(win::GetStockObject(index).v);
}

bool opaque_mode(uint8_t mode) {
  return mode == GFX_MODE_OPAQUE || mode == GFX_MODE_COPY || mode == GFX_MODE_OPAQUE_7;
}

// The colour of outlines and lines.
COLORREF line_colour(const ShapeStyle* s, COLORREF tint) {
  if (s->mode == GFX_MODE_TINTED) return tint;
  // In inverse mode the pen is combined by XOR, so white inverts what lies under the line whatever
  // the style's line colour is.
  if (s->mode == GFX_MODE_INVERSE || gfx_pattern_is_clear(s->line_pattern)) return kWhite;
  return s->line_color;
}

bool has_pen(const ShapeStyle* s) {
  return s->line_on && s->pen_width > 0 && s->pen_height > 0;
}

// What one drawing pass selects.
struct Pass {
  // Stock objects and created ones are used alike; the two flags tell release which of them must
  // be deleted.
  win::HPEN pen;
  win::HBRUSH brush;
  bool own_pen = false, own_brush = false;
};

win::HPEN make_pen(const ShapeStyle* s, COLORREF colour, bool* own) {
  *own = false;
  if (!has_pen(s)) return stock<win::HPEN>(win::NULL_PEN);
  win::HPEN pen = win::CreatePen(win::PS_SOLID, s->pen_width, rel(colour));
  // If the pen cannot be created the shape is still drawn, just without its outline.
  if (!pen) return stock<win::HPEN>(win::NULL_PEN);
  *own = true;
  return pen;
}

// The fill brush; sets the context's text and background colours for a
// pattern brush.
win::HBRUSH make_brush(HDC dc, const ShapeStyle* s, COLORREF tint, bool* own) {
  *own = false;
  if (!s->fill_on) return stock<win::HBRUSH>(win::NULL_BRUSH);
  // A solid fill needs no pattern and so leaves the text and background colours alone. On a raster
  // display the colour is first rounded to one the device can show, so that the brush is a plain
  // colour and not a dithered mix.
  if (opaque_mode(s->mode) && gfx_pattern_is_solid(s->fill_pattern)) {
    COLORREF c = rel(s->fill_fg);
    if (win::GetDeviceCaps(dc, win::TECHNOLOGY) == win::DT_RASDISPLAY) c = win::GetNearestColor(dc, c);
    win::HBRUSH b = win::CreateSolidBrush(c);
    *own = b != win::HBRUSH();
    return b ? b : stock<win::HBRUSH>(win::NULL_BRUSH);
  }
  // A monochrome pattern brush has no colours of its own: its 0 bits are painted in the context's
  // text colour and its 1 bits in the background colour. The branches below therefore set both.
  win::HBRUSH b = gfx_pattern_brush(s->fill_pattern);
  if (!b) return stock<win::HBRUSH>(win::NULL_BRUSH);
  *own = true;
  if (opaque_mode(s->mode)) {
    win::SetTextColor(dc, rel(s->fill_fg));
    win::SetBkColor(dc, rel(s->fill_bg));
  } else if (s->mode == GFX_MODE_TINTED) {
    win::SetTextColor(dc, rel(tint));
    win::SetBkColor(dc, rel(kBlack));
  } else if (s->mode == GFX_MODE_TRANSPARENT && (s->fill_bg & 0xFFFFFF) != kWhite) {
    win::SetTextColor(dc, rel(kWhite));
    win::SetBkColor(dc, rel(s->fill_bg));
  } else {
    // For inverse mode this makes the 0 bits white, which inverts the destination under XOR, and
    // the 1 bits black, which leaves it as it was.
    win::SetTextColor(dc, rel(kWhite));
    win::SetBkColor(dc, rel(kBlack));
  }
  return b;
}

void select(HDC dc, Pass& p) {
  win::SelectObject(dc, p.pen);
  win::SelectObject(dc, p.brush);
}

// The stock objects are selected first because a pen or brush must not be deleted while it is
// still selected in a context.
void release(HDC dc, Pass& p) {
  win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
  win::SelectObject(dc, win::GetStockObject(win::WHITE_BRUSH));
  if (p.own_pen) win::DeleteObject(p.pen);
  if (p.own_brush) win::DeleteObject(p.brush);
}

// How a call draws: one pass, or two passes for the transparent and tinted
// fills; mode 1 draws as mode 4 where its fill covers everything anyway.
enum class Plan { kOnePass, kTwoPass };

Plan plan_of(ShapeStyle* s) {
  // With no fill there are no clear pattern pixels to keep, so the outline needs one pass only.
  if (!s->fill_on) return Plan::kOnePass;
  // Two passes work only with a white background colour, since the second pass ANDs it with the
  // destination. Another background, or a solid pattern without clear pixels, is painted directly.
  if (s->mode == GFX_MODE_TRANSPARENT)
    return (gfx_pattern_is_solid(s->fill_pattern) || (s->fill_bg & 0xFFFFFF) != kWhite) ? Plan::kOnePass
                                                                                        : Plan::kTwoPass;
  return s->mode == GFX_MODE_TINTED ? Plan::kTwoPass : Plan::kOnePass;
}

// Draws a shape with the style: `draw` makes the call on the (inset) geometry.
template <class Draw>
void draw_styled(HDC dc, ShapeStyle* s, COLORREF tint, Draw draw) {
  uint8_t saved_mode = s->mode;
  Plan plan = plan_of(s);
  // The mode is changed in the caller's own style so that make_brush uses the opaque colours, and
  // it is put back at the end. This is why the style cannot be const.
  if (s->mode == GFX_MODE_TRANSPARENT && plan == Plan::kOnePass) s->mode = GFX_MODE_COPY;
  COLORREF old_text = win::GetTextColor(dc), old_bk = win::GetBkColor(dc);
  int old_rop = win::GetROP2(dc);
  if (plan == Plan::kOnePass) {
    Pass p;
    p.pen = make_pen(s, line_colour(s, tint), &p.own_pen);
    p.brush = make_brush(dc, s, tint, &p.own_brush);
    // XOR lets an inverse shape be removed by drawing it a second time in the same place.
    win::SetROP2(dc, s->mode == GFX_MODE_INVERSE ? win::R2_XORPEN : win::R2_COPYPEN);
    select(dc, p);
    draw();
    release(dc, p);
  } else {
    // Pass one: the shape's set pixels turn white, its clear pixels (black
    // in the brush) keep the destination.
    Pass one;
    one.pen = make_pen(s, kWhite, &one.own_pen);
    one.brush = make_brush(dc, s, tint, &one.own_brush);
    // These must follow make_brush, which sets the text and background colours for the style's
    // mode and would overwrite them.
    win::SetTextColor(dc, rel(kWhite));
    win::SetBkColor(dc, rel(kBlack));
    // MERGEPEN is OR. Over a destination of 0x204060, a 0 bit of the pattern gives 0xFFFFFF and a
    // 1 bit leaves 0x204060.
    win::SetROP2(dc, win::R2_MERGEPEN);
    select(dc, one);
    draw();
    release(dc, one);
    // Pass two: masking with the real colours paints the white pixels and
    // keeps the rest (the background of the pattern is white).
    Pass two;
    two.pen = make_pen(s, line_colour(s, tint), &two.own_pen);
    two.brush = make_brush(dc, s, tint, &two.own_brush);
    // Copies: the style's fields may not have their type's alignment.
    bool tinted = s->mode == GFX_MODE_TINTED;
    COLORREF fg = s->fill_fg, bg = s->fill_bg;
    win::SetTextColor(dc, rel(tinted ? tint : fg));
    win::SetBkColor(dc, rel(tinted ? kWhite : bg));
    // MASKPEN is AND. Where pass one left 0xFFFFFF the result is the drawing colour itself, so
    // 0x0000FF stays 0x0000FF; where it left 0x204060 the white background gives 0x204060 again.
    win::SetROP2(dc, win::R2_MASKPEN);
    select(dc, two);
    draw();
    release(dc, two);
  }
  win::SetROP2(dc, old_rop);
  win::SetTextColor(dc, old_text);
  win::SetBkColor(dc, old_bk);
  s->mode = saved_mode;
}

// The rectangle is taken by value, so the caller's bounds stay whole and can be inset again for
// another pass or style.
win::RECT inset(const ShapeStyle* s, win::RECT r) {
  gfx_inset_for_pen(s, &r);
  return r;
}

// Ovals and rounded rectangles in inverse mode with a thin outline: the
// fill alone one pixel in, then the outline alone, so no pixel is inverted
// twice.
template <class Draw>
bool draw_inverse_split(HDC dc, ShapeStyle* s, const win::RECT& bounds, COLORREF tint, Draw draw) {
  // False means nothing was drawn and the caller must draw the shape the ordinary way. The split
  // is used only when outline and fill are both on.
  if (!(s->mode == GFX_MODE_INVERSE && s->line_on && s->fill_on && s->pen_height == 1)) return false;
  ShapeStyle fill = *s;
  fill.line_on = 0;
  // Bounds of 10, 10, 50, 50 give the fill 11, 11, 49, 49, while the outline below still starts
  // from the full bounds. Both are then adjusted by inset for their own style.
  win::RECT in{bounds.left + 1, bounds.top + 1, bounds.right - 1, bounds.bottom - 1};
  win::RECT fr = inset(&fill, in);
  draw_styled(dc, &fill, tint, [&] { draw(fr); });
  ShapeStyle line = *s;
  line.fill_on = 0;
  win::RECT lr = inset(&line, bounds);
  draw_styled(dc, &line, tint, [&] { draw(lr); });
  return true;
}

}  // namespace

win::HBRUSH gfx_pattern_brush(const uint8_t pattern[8]) {
  // Monochrome bitmap rows are padded to 16 bits.
  uint8_t rows[16] = {};
  // Each row takes two bytes and only the first holds pixels: pattern[3] goes to rows[6], and
  // rows[7] stays 0 as padding.
  for (int i = 0; i < 8; ++i) rows[2 * i] = pattern[i];
  win::HBITMAP bm = win::CreateBitmap(8, 8, 1, 1, rows);
  if (!bm) return win::HBRUSH();
  win::HBRUSH b = win::CreatePatternBrush(bm);
  // The brush keeps its own copy of the pattern, so the bitmap can go at once.
  win::DeleteObject(bm);
  return b;
}

void gfx_draw_shape_rect(HDC dc, ShapeStyle* s, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         COLORREF tint) {
  // The inset is worked out once, before draw_styled, so that both passes of a two-pass fill cover
  // exactly the same pixels.
  win::RECT r = inset(s, win::RECT{left, top, right, bottom});
  draw_styled(dc, s, tint, [&] { win::Rectangle(dc, r.left, r.top, r.right, r.bottom); });
}

void gfx_draw_shape_oval(HDC dc, ShapeStyle* s, const win::RECT* bounds, COLORREF tint) {
  auto ellipse = [&](const win::RECT& r) { win::Ellipse(dc, r.left, r.top, r.right, r.bottom); };
  // The split does all the drawing when it applies; going on after it would invert the oval a
  // second time.
  if (draw_inverse_split(dc, s, *bounds, tint, ellipse)) return;
  win::RECT r = inset(s, *bounds);
  draw_styled(dc, s, tint, [&] { ellipse(r); });
}

void gfx_draw_shape_roundrect(HDC dc, ShapeStyle* s, const win::RECT* bounds, int32_t cw, int32_t ch,
                              COLORREF tint) {
  auto round = [&](const win::RECT& r) { win::RoundRect(dc, r.left, r.top, r.right, r.bottom, cw, ch); };
  if (draw_inverse_split(dc, s, *bounds, tint, round)) return;
  win::RECT r = inset(s, *bounds);
  draw_styled(dc, s, tint, [&] { round(r); });
}

void gfx_draw_shape_pie(HDC dc, ShapeStyle* s, const win::RECT* bounds, win::POINT a, win::POINT b,
                        COLORREF tint) {
  // Only the bounds are inset. The two points just give the directions of the pie's straight edges
  // from its centre, so they can lie off the curve.
  win::RECT r = inset(s, *bounds);
  draw_styled(dc, s, tint, [&] { win::Pie(dc, r.left, r.top, r.right, r.bottom, a.x, a.y, b.x, b.y); });
}

void gfx_draw_shape_arc(HDC dc, ShapeStyle* s, const win::RECT* bounds, win::POINT a, win::POINT b,
                        COLORREF tint) {
  // Arc strokes a curve and cannot fill, so the fill is drawn first as a pie. Its outline is
  // switched off, as otherwise the two straight edges would be stroked too.
  if (s->fill_on) {
    ShapeStyle fill = *s;
    fill.line_on = 0;
    gfx_draw_shape_pie(dc, &fill, bounds, a, b, tint);
  }
  ShapeStyle line = *s;
  line.fill_on = 0;
  win::RECT r = inset(&line, *bounds);
  draw_styled(dc, &line, tint, [&] { win::Arc(dc, r.left, r.top, r.right, r.bottom, a.x, a.y, b.x, b.y); });
}

void gfx_draw_shape_poly(HDC dc, ShapeStyle* s, const win::POINT* pts, int count, COLORREF tint) {
  if (count < 2) return;
  // Closed means that the last point repeats the first; three corners alone count as an open path.
  bool closed = pts[0].x == pts[count - 1].x && pts[0].y == pts[count - 1].y;
  // Polygon joins the last point to the first by itself. That is harmless when there is no outline
  // or the path is closed already, so fill and outline can share one call.
  if (!s->line_on || closed) {
    draw_styled(dc, s, tint, [&] { win::Polygon(dc, pts, count); });
    return;
  }
  // For an open path the fill still needs Polygon, but its outline is left to Polyline. With
  // (0,0), (10,0), (10,10), Polygon would also stroke the edge from (10,10) back to (0,0).
  if (s->fill_on) {
    ShapeStyle fill = *s;
    fill.line_on = 0;
    draw_styled(dc, &fill, tint, [&] { win::Polygon(dc, pts, count); });
  }
  ShapeStyle line = *s;
  line.fill_on = 0;
  draw_styled(dc, &line, tint, [&] { win::Polyline(dc, pts, count); });
}

namespace {

// Lines are drawn as filled areas with no outline, in the line's colour.
void fill_area(HDC dc, const ShapeStyle* s, COLORREF colour, bool polygon, const win::RECT& r,
               const win::POINT* pts, int n) {
  win::HBRUSH brush = win::CreateSolidBrush(rel(colour));
  if (!brush) return;
  int old_rop = win::GetROP2(dc);
  win::SetROP2(dc, s->mode == GFX_MODE_INVERSE ? win::R2_XORPEN : win::R2_COPYPEN);
  // With the null pen Rectangle fills one pixel less at the right and at the bottom: 0, 0, 11, 6
  // covers 10 by 5 pixels.
  win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
  win::SelectObject(dc, brush);
  if (polygon)
    win::Polygon(dc, pts, n);
  else
    win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
  win::SelectObject(dc, win::GetStockObject(win::WHITE_BRUSH));
  // The brush can be deleted only now that the stock brush has taken its place in the context.
  win::DeleteObject(brush);
  win::SetROP2(dc, old_rop);
}

void draw_arrow_head(HDC dc, const ShapeStyle* s, const ArrowHead& head) {
  // The head is drawn from a copy, so the line's own fill settings survive. The copy fills with
  // the line colour and has no outline that would make the head larger.
  ShapeStyle a = *s;
  a.fill_on = 1;
  a.line_on = 0;
  a.fill_fg = s->line_color;
  // Zero bits take the foreground colour, so an all-zero pattern is a solid fill in the line
  // colour set above.
  std::memset(a.fill_pattern, 0, 8);
  if (a.mode == GFX_MODE_TRANSPARENT) a.mode = GFX_MODE_COPY;
  gfx_draw_shape_poly(dc, &a, head.points, 4, kBlack);
}

}  // namespace

void gfx_draw_line(HDC dc, ShapeStyle* s, win::POINT start, win::POINT end, COLORREF tint) {
  int32_t w = s->pen_width, h = s->pen_height;
  if (!s->line_on || w == 0 || h == 0) return;
  LinePlan plan = gfx_plan_line(start, end, w, s->arrowheads);
  // The heads are drawn from the plan before its start and end replace the given points; the shaft
  // below runs only between the planned ends.
  if (plan.arrows & GFX_ARROW_START) draw_arrow_head(dc, s, plan.start_head);
  if (plan.arrows & GFX_ARROW_END) draw_arrow_head(dc, s, plan.end_head);
  start = plan.start;
  end = plan.end;
  COLORREF colour = line_colour(s, tint);
  // Horizontal and vertical lines are plain rectangles. A line whose ends coincide also comes
  // here, so the code below meets slanted lines only.
  if (start.x == end.x || start.y == end.y) {
    fill_area(dc, s, colour, false, gfx_straight_line_rect(start, end, w, h), nullptr, 0);
    return;
  }
  if (w == 1) {
    // A slanted line one pixel wide is too thin for the polygon method, so it is stroked with a
    // real pen.
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, rel(colour));
    int old_rop = win::GetROP2(dc);
    win::SetROP2(dc, s->mode == GFX_MODE_INVERSE ? win::R2_XORPEN : win::R2_COPYPEN);
    win::SelectObject(dc, pen);
    win::MoveToEx(dc, start.x, start.y, nullptr);
    win::LineTo(dc, end.x, end.y);
    win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::DeleteObject(pen);
    win::SetROP2(dc, old_rop);
    // LineTo leaves out the last pixel: draw it alone.
    fill_area(dc, s, colour, false, gfx_straight_line_rect(end, end, 1, 1), nullptr, 0);
    return;
  }
  win::POINT area[6];
  // A w by h rectangle moved along a slanted line sweeps out a six-sided area, hence the six
  // points, filled here in one call.
  gfx_thick_line_polygon(start, end, w, h, area);
  fill_area(dc, s, colour, true, win::RECT{}, area, 6);
}

void gfx_frame_rect(HDC dc, const win::RECT* r) {
  // Rectangle always fills with the selected brush, so the null brush is needed to keep the inside
  // untouched. The caller's brush is put back afterwards, and the pen is whatever the caller
  // selected.
  win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  win::Rectangle(dc, r->left, r->top, r->right, r->bottom);
  win::SelectObject(dc, old);
}

void gfx_frame_oval(HDC dc, const win::RECT* r) {
  win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  win::Ellipse(dc, r->left, r->top, r->right, r->bottom);
  win::SelectObject(dc, old);
}

void gfx_frame_roundrect(HDC dc, const win::RECT* r, int32_t cw, int32_t ch) {
  win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  win::RoundRect(dc, r->left, r->top, r->right, r->bottom, cw, ch);
  win::SelectObject(dc, old);
}

void gfx_set_pixel(HDC dc, void*, int32_t x, int32_t y, COLORREF color) {
  win::SetPixel(dc, x, y, color);
}

int gfx_blit(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy,
             uint32_t rop) {
  return win::BitBlt(dst, x, y, w, h, src, sx, sy, rop) ? 1 : 0;
}

void gfx_set_window_origin(HDC dc, int32_t x, int32_t y) {
  win::SetWindowOrgEx(dc, x, y, nullptr);
}

win::POINT gfx_get_window_origin(HDC dc) {
  // The point starts at zero, so a failed query answers 0, 0.
  win::POINT p{};
  win::GetWindowOrgEx(dc, &p);
  return p;
}

void gfx_offset_window_origin(HDC dc, int32_t dx, int32_t dy) {
  win::OffsetWindowOrgEx(dc, dx, dy, nullptr);
}

int gfx_dissolve(HDC dc, HDC src, const win::RECT* r, uint32_t duration) {
  // The two bytes are the even and odd rows. In each 8 by 2 block they set 4, 8, 12 and then 16 of
  // the 16 pixels, and every pattern contains the one before it, so a pixel once copied is copied
  // again and never reverts.
  static const uint8_t kRows[4][2] = {{0xAA, 0x00}, {0xAA, 0x55}, {0xFF, 0x55}, {0xFF, 0xFF}};
  win::HBRUSH brushes[4];
  // The brushes are made before the clock is read, so making them takes nothing from the duration.
  for (int i = 0; i < 4; ++i) {
    uint8_t pattern[8];
    for (int row = 0; row < 8; ++row) pattern[row] = kRows[i][row & 1];
    brushes[i] = gfx_pattern_brush(pattern);
  }
  uint32_t start = clk_get_millis();
  // Set pattern bits must read as all ones: 0 bits take the text colour.
  COLORREF old_text = win::SetTextColor(dc, 0x000000);
  COLORREF old_bk = win::SetBkColor(dc, 0xFFFFFF);
  win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  int done = 1;
  for (int step = 1; step <= 4; ++step) {
    // An interruption leaves the loop but not the function: the context still has to be restored
    // and the brushes deleted.
    if (!fx_pace(start, duration, 4, step)) {
      done = 0;
      break;
    }
    if (!brushes[step - 1]) continue;
    win::SelectObject(dc, brushes[step - 1]);
    // The pattern chooses for each pixel: white takes the source, black keeps the destination. The
    // same left and top are used in both contexts, so the source must hold its image at the same
    // coordinates.
    win::BitBlt(dc, r->left, r->top, r->right - r->left, r->bottom - r->top, src, r->left, r->top,
                0x00CA0749);
  }
  // The original brush goes back before the loop below deletes the four, one of which may still be
  // selected.
  win::SelectObject(dc, old);
  win::SetTextColor(dc, old_text);
  win::SetBkColor(dc, old_bk);
  for (win::HBRUSH b : brushes)
    if (b) win::DeleteObject(b);
  return done;
}

namespace {

// Fills the cache from a picture; the record, when there is one, is held by
// the caller and kept in the cache only while the picture is.
int pic_cache_fill(GfxPicCache* c, win::HGLOBAL picture, int32_t file, int32_t mode, uint32_t icon,
                   uint32_t record, int as_bitmap) {
  win::RECT origin{};
  // Nothing in the cache has been set yet at this point. Later failures can leave some fields
  // filled, so both callers reset the whole cache when the answer is 0.
  if (!picture || !pig_get_recorded_bounds(picture, file, &origin)) return 0;
  const int32_t w = origin.right - origin.left, h = origin.bottom - origin.top;
  if (w <= 0 || h <= 0) return 0;
  // The size is kept and the position dropped: recorded bounds of 20, 30, 120, 80 become 0, 0,
  // 100, 50. Drawing relies on this by reading right and bottom as width and height.
  c->bounds = win::RECT{0, 0, w, h};
  c->file = file;
  c->icon = icon;
  c->mode = mode;
  // Keeping the picture means keeping its record held as well; gfx_pic_cache_close releases it.
  if (!as_bitmap) {
    c->picture = picture;
    c->record = record;
    return 1;
  }
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC mem = win::CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen and not with the memory context, which starts
  // out with a one-pixel monochrome bitmap and would give a monochrome result.
  win::HBITMAP bitmap = mem ? win::CreateCompatibleBitmap(screen, w, h) : win::HBITMAP();
  win::ReleaseDC(win::HWND(), screen);
  if (!bitmap) {
    if (mem) win::DeleteDC(mem);
    return 0;
  }
  c->dc = mem;
  c->bitmap = bitmap;
  // The context's first bitmap is remembered because it must be selected again before ours can be
  // deleted.
  c->old_bitmap = win::SelectObject(mem, bitmap);
  if (win::HPALETTE palette = color_current_palette()) {
    c->old_palette = win::SelectPalette(mem, palette, win::FALSE);
    win::RealizePalette(mem);
  }
  // A new bitmap's contents are undefined, and the picture need not cover all of it.
  win::FillRect(mem, &c->bounds, stock<win::HBRUSH>(win::WHITE_BRUSH));
  // Items that cannot be drawn (a missing media record, say) leave their
  // place white; the rest of the picture is still worth showing.
  pig_draw_to_dc(picture, file, mem, 0, icon, mode, &c->bounds);
  return 1;
}

}  // namespace

int gfx_pic_cache_open(uint32_t icon, GfxPicCache* cache, int as_bitmap) {
  // The cache is overwritten without being freed, so one that is already open must be closed
  // before it is opened again.
  if (!cache) return 0;
  *cache = GfxPicCache{};
  const RecordId record = cl_display_record(icon);
  if (!record) return 0;
  // The record is held from here on, and each path below either releases it or leaves it in the
  // cache for gfx_pic_cache_close.
  win::HGLOBAL picture = rm_get_record(record);
  if (!picture) return 0;
  const int ok = pic_cache_fill(cache, picture, nd_id_file(icon), 0, icon, record, as_bitmap);
  // A bitmap needs the record no more; a failure leaves nothing held.
  if (!ok || as_bitmap) rm_release_record(record, 0);
  if (!ok) *cache = GfxPicCache{};
  return ok;
}

int gfx_pic_cache_load(win::HGLOBAL picture, int32_t file, int32_t mode, GfxPicCache* cache, int as_bitmap) {
  if (!cache) return 0;
  *cache = GfxPicCache{};
  // The record is passed as 0, so closing this cache never releases anything of the caller's.
  const int ok = pic_cache_fill(cache, picture, file, mode, 0, 0, as_bitmap);
  if (!ok) *cache = GfxPicCache{};
  return ok;
}

void gfx_pic_cache_draw(HDC dc, const win::RECT* r, GfxPicCache* cache) {
  if (!dc || !r || !cache) return;
  const int32_t w = cache->bounds.right, h = cache->bounds.bottom;
  const int32_t rw = r->right - r->left, rh = r->bottom - r->top;
  // An empty cache has zero bounds and stops here, so drawing after a failed open does nothing.
  if (w <= 0 || h <= 0 || rw <= 0 || rh <= 0) return;
  if (cache->bitmap) {
    // Surplus rows and columns are dropped when shrinking, not combined with their neighbours,
    // which would distort the colours. The caller's stretch mode is put back afterwards.
    const int old = win::SetStretchBltMode(dc, win::COLORONCOLOR);
    win::StretchBlt(dc, r->left, r->top, rw, rh, cache->dc, 0, 0, w, h, win::SRCCOPY);
    win::SetStretchBltMode(dc, old);
    return;
  }
  if (!cache->picture) return;
  // The picture's bounds mapped onto the rectangle for the one playback.
  // The viewport alone places it, at the rectangle's corner in the device's
  // own terms (as the bitmap lands), from a window origin of 0.
  win::POINT corner{r->left, r->top};
  // The conversion must come before the mapping changes below, since it uses the mapping in which
  // the caller gave the rectangle.
  win::LPtoDP(dc, &corner, 1);
  win::SIZE window_ext{}, viewport_ext{};
  win::POINT viewport_org{};
  // The extents set next take effect only in a mode that allows them, and this one lets width and
  // height scale separately.
  const int old_mode = win::SetMapMode(dc, win::MM_ANISOTROPIC);
  win::SetWindowExtEx(dc, w, h, &window_ext);
  // A picture of 100 by 50 in a rectangle of 200 by 150 is scaled by 2 across and 3 down, so its
  // point 50, 25 lands 100, 75 from the corner.
  win::SetViewportExtEx(dc, rw, rh, &viewport_ext);
  win::SetViewportOrgEx(dc, corner.x, corner.y, &viewport_org);
  win::POINT window_org{};
  win::SetWindowOrgEx(dc, 0, 0, &window_org);
  pig_draw_to_dc(cache->picture, cache->file, dc, 0, cache->icon, cache->mode, &cache->bounds);
  win::SetWindowOrgEx(dc, window_org.x, window_org.y, nullptr);
  win::SetViewportOrgEx(dc, viewport_org.x, viewport_org.y, nullptr);
  // The extents go back while the anisotropic mode is still on, because a fixed mode would ignore
  // them; the caller's mapping mode is therefore restored last.
  win::SetViewportExtEx(dc, viewport_ext.cx, viewport_ext.cy, nullptr);
  win::SetWindowExtEx(dc, window_ext.cx, window_ext.cy, nullptr);
  win::SetMapMode(dc, old_mode);
}

void gfx_pic_cache_close(GfxPicCache* cache) {
  if (!cache) return;
  if (cache->dc) {
    // The palette and bitmap that the context came with are selected again first, so that ours are
    // free when the context and the bitmap are deleted.
    if (cache->old_palette) win::SelectPalette(cache->dc, cache->old_palette, win::TRUE);
    win::SelectObject(cache->dc, cache->old_bitmap);
    win::DeleteDC(cache->dc);
  }
  if (cache->bitmap) win::DeleteObject(cache->bitmap);
  // The record is nonzero only when gfx_pic_cache_open kept the picture. The reset that follows
  // clears it, so closing twice does not release it twice.
  if (cache->record) rm_release_record(cache->record, 0);
  *cache = GfxPicCache{};
}
