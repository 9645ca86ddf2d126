// The drawing primitives: shapes and lines in a ShapeStyle on a device
// context (pens, brushes and raster operations chosen by the style's mode,
// two-pass fills, arrowheads, thick lines), and the small device-context
// helpers beside them.
#pragma once

#include <cstdint>

#include "display/gfxutil.h"
#include "win/gdi.h"

// Shapes take the device context, the style, the geometry and the colour
// that mode 3 (tinted) draws in.
void gfx_draw_shape_rect(win::HDC dc, ShapeStyle* style, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, win::COLORREF tint);
void gfx_draw_shape_oval(win::HDC dc, ShapeStyle* style, const win::RECT* bounds, win::COLORREF tint);
void gfx_draw_shape_roundrect(win::HDC dc, ShapeStyle* style, const win::RECT* bounds, int32_t corner_w,
                              int32_t corner_h, win::COLORREF tint);
void gfx_draw_shape_arc(win::HDC dc, ShapeStyle* style, const win::RECT* bounds, win::POINT start,
                        win::POINT end, win::COLORREF tint);
void gfx_draw_shape_pie(win::HDC dc, ShapeStyle* style, const win::RECT* bounds, win::POINT start,
                        win::POINT end, win::COLORREF tint);
void gfx_draw_shape_poly(win::HDC dc, ShapeStyle* style, const win::POINT* points, int count,
                         win::COLORREF tint);
void gfx_draw_line(win::HDC dc, ShapeStyle* style, win::POINT start, win::POINT end, win::COLORREF tint);

// Outlines with the current pen and no fill.
void gfx_frame_rect(win::HDC dc, const win::RECT* r);
void gfx_frame_oval(win::HDC dc, const win::RECT* bounds);
void gfx_frame_roundrect(win::HDC dc, const win::RECT* bounds, int32_t corner_w, int32_t corner_h);

void gfx_set_pixel(win::HDC dc, void* unused, int32_t x, int32_t y, win::COLORREF color);
int gfx_blit(win::HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, win::HDC src, int32_t sx, int32_t sy,
             uint32_t rop);
// A brush of an 8 by 8 monochrome pattern, one byte a row (set bits take the
// background colour); none on failure. The caller deletes it.
win::HBRUSH gfx_pattern_brush(const uint8_t pattern[8]);

// Copies the rectangle from the source context in four patterned steps (a
// quarter, half, three quarters, all of the pixels) over the duration; 1
// when it ran to the end, 0 when interrupted.
int gfx_dissolve(win::HDC dc, win::HDC src, const win::RECT* r, uint32_t duration);

void gfx_set_window_origin(win::HDC dc, int32_t x, int32_t y);
win::POINT gfx_get_window_origin(win::HDC dc);
void gfx_offset_window_origin(win::HDC dc, int32_t dx, int32_t dy);

// A display's picture made ready to be drawn again and again: either drawn
// once into a bitmap of its size (the record is then released), or the
// picture kept, its record held, and played into each rectangle asked for.
struct GfxPicCache {
  win::HDC dc;  // as a bitmap: the memory context holding it
  win::HBITMAP bitmap;
  win::HGDIOBJ old_bitmap;
  win::HPALETTE old_palette;
  uint32_t record;  // held while the picture is kept (0: the caller's picture)
  win::HGLOBAL picture;
  int32_t file;
  uint32_t icon;
  int32_t mode;      // the embedding mode the picture's values are drawn in
  win::RECT bounds;  // the recorded bounds moved to the origin
};

// Prepares drawing the icon's display picture; 1 on success, 0 when the
// icon has no picture or it cannot be read or drawn (the cache is then
// empty).
int gfx_pic_cache_open(uint32_t icon, GfxPicCache* cache, int as_bitmap);
// The same for a picture at hand, of the file, drawn in the embedding mode;
// without the bitmap the cache keeps the caller's picture, which must
// outlive it.
int gfx_pic_cache_load(win::HGLOBAL picture, int32_t file, int32_t mode, GfxPicCache* cache, int as_bitmap);
// Draws the picture scaled into the rectangle.
void gfx_pic_cache_draw(win::HDC dc, const win::RECT* r, GfxPicCache* cache);
// Frees the bitmap or releases the record; the cache is empty afterwards.
void gfx_pic_cache_close(GfxPicCache* cache);
