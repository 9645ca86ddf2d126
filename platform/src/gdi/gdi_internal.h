// Inside the drawing layer: surfaces and their pixel formats, regions,
// drawing objects and device contexts, shared with the window services.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/user.h"

namespace win::gdi {

struct Bitmap;

// A surface holds one device value per pixel. Indexed formats (1, 4 and 8
// bits) hold an index into a colour table; direct formats hold 0x00RRGGBB
// at 24 and 32 bits and a 5-6-5 (or, for 16-bit DIB sections, 5-5-5) word at
// 16 bits. Raster operations work on these device values, as on a real
// device.
struct Surface {
  int width = 0;
  int height = 0;
  int bpp = 32;
  bool r565 = true;              // 16 bits: 5-6-5 rather than 5-5-5
  bool system_palette = false;   // indexed by the display's system palette
  bool dib_colors = false;       // a DIB's pixels: 1-bit ones use their table
  std::vector<uint32_t> colors;  // colour table of an indexed surface
  std::vector<uint32_t> px;
  bool dirty = false;
  RECT dirty_rect{};
  Bitmap* dib = nullptr;  // the DIB section whose bytes mirror these pixels

  Surface();  // in the display's format
  Surface(int w, int h, int bits);

  void resize(int w, int h);  // keeps the overlapping pixels
  void mark(const RECT& r);   // adds r to the dirty area
  bool indexed() const { return bpp <= 8; }
  uint32_t mask() const { return bpp >= 24 ? 0xFFFFFFu : (1u << bpp) - 1u; }
  uint32_t* row(int y) { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint32_t* row(int y) const { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  // Device value to 0x00RRGGBB and back (nearest colour for indexed ones).
  uint32_t to_rgb(uint32_t v) const;
  uint32_t from_rgb(uint32_t rgb) const;
  const std::vector<uint32_t>& table() const;
  // 0x00RRGGBB of every pixel (the surface itself when it is 32-bit).
  const uint32_t* rgb_pixels(std::vector<uint32_t>* scratch) const;
};

inline uint32_t pixel_from_colorref(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline COLORREF colorref_from_pixel(uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}
// The index of the nearest colour (squared distance, the first on a tie).
int nearest_index(const uint32_t* table, int n, uint32_t rgb);

// A set of pixels as y-x banded rectangles: bands sorted by y, rectangles
// in a band sorted by x, touching bands with equal spans merged.
struct Region {
  std::vector<RECT> rects;

  static Region of(const RECT& r);
  bool empty() const { return rects.empty(); }
  void intersect(const RECT& r);
  void subtract(const RECT& r);
  void offset(int dx, int dy);
  bool contains(int x, int y) const;
  RECT bounds() const;
  int kind() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
};

enum class RgnOp { And, Or, Xor, Diff };
Region combine(const Region& a, const Region& b, RgnOp op);
// Rows of spans [x0, x1) to a region.
struct Spans {
  int top = 0;
  std::vector<std::vector<std::pair<int, int>>> rows;
};
Region region_from_spans(const Spans& s);

// Rectangle helpers (right and bottom exclusive).
inline bool rect_empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
RECT rect_intersect(const RECT& a, const RECT& b);
RECT rect_union(const RECT& a, const RECT& b);
inline RECT rect_offset(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}
inline RECT rect_normal(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

struct PaletteData {
  std::vector<PALETTEENTRY> entries;
  std::vector<int> map;  // logical entry to system index once realised
  bool realized = false;
};

struct Bitmap {
  std::shared_ptr<Surface> surface;
  bool discardable = false;
  int planes = 1;
  // DIB sections: the caller's bytes in DIB layout, kept equal to the
  // surface by pulling before and pushing after each drawing call.
  bool section = false;
  std::vector<uint8_t> header;  // BITMAPINFOHEADER, masks, colour table
  uint8_t* bits = nullptr;
  size_t bits_size = 0;
  int section_bits = 0;
  bool top_down = false;
  HDC selected_in;
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap() {
    if (section) std::free(bits);
  }
};

struct MetaFile;

struct Object {
  DWORD type = 0;  // OBJ_BRUSH, OBJ_PEN, OBJ_FONT ...
  bool stock = false;
  bool delete_pending = false;
  int selected = 0;          // in how many device contexts
  COLORREF color = 0;        // brushes and pens
  int sys_color = -1;        // a system colour brush follows that colour
  bool null_object = false;  // NULL_BRUSH, NULL_PEN
  int pen_width = 1;
  UINT style = 0;                    // pen style, brush style
  LONG hatch = 0;                    // hatch index
  std::shared_ptr<Surface> pattern;  // pattern brushes (a copy)
  bool pattern_mono = false;         // 0 bits take the text colour, 1 bits the background
  std::unique_ptr<Bitmap> bitmap;
  std::unique_ptr<PaletteData> palette;
  std::unique_ptr<Region> region;
  std::shared_ptr<MetaFile> metafile;
  std::vector<uint8_t> font;  // LOGFONTA bytes
};

// The part of a device context that SaveDC keeps.
struct DcState {
  HBRUSH brush;
  HPEN pen;
  HFONT font;
  HBITMAP bitmap;
  HPALETTE palette;
  POINT vp_org{};
  SIZE vp_ext{1, 1};
  POINT win_org{};
  SIZE win_ext{1, 1};
  int map_mode = 1;  // MM_TEXT
  COLORREF text_color = 0;
  COLORREF bk_color = RGB(255, 255, 255);
  int bk_mode = 2;       // OPAQUE
  int rop2 = 13;         // R2_COPYPEN
  int fill_mode = 1;     // ALTERNATE
  int stretch_mode = 1;  // BLACKONWHITE
  POINT brush_org{};
  POINT cur{};
  UINT text_align = 0;
  int char_extra = 0;
  COLORREF dc_brush = RGB(255, 255, 255);
  COLORREF dc_pen = 0;
  bool has_clip = false;  // SelectClipRgn and the clip-rect calls set
  Region clip;            // in device units of the DC (not surface)
  int arc_dir = 1;        // AD_COUNTERCLOCKWISE
};

enum class DcKind { Window, Memory, Info, Meta };

struct Dc {
  DcKind kind = DcKind::Window;
  HWND wnd;         // the window, null for the screen
  HWND surface_of;  // the top-level window whose surface it draws on
  bool window_dc = false;
  bool paint_dc = false;
  POINT dc_org{};  // where the DC's area starts on the surface
  Region clip;     // the visible area, surface coordinates
  DcState st;
  std::vector<DcState> saved;
  std::shared_ptr<Surface> own;  // a memory DC's default 1x1 mono surface
  std::shared_ptr<MetaFile> meta;
  std::string meta_path;              // a disk metafile's file
  std::vector<HGDIOBJ> meta_objects;  // a metafile DC's object table
  bool realize_foreground = true;
};

constexpr UINT GDI_ERROR_U = 0xFFFFFFFFu;

// A metafile: its bytes, header first.
struct MetaFile {
  std::vector<uint16_t> words;
};

// Objects and device contexts by handle.
Object* object(HGDIOBJ h);
Dc* dc(HDC h);
HGDIOBJ add_object(std::unique_ptr<Object> o);
HGDIOBJ stock(int i);
// A device context for a window's surface (see GetDC and BeginPaint).
HDC make_dc(const Dc& init);
void free_dc(HDC h);
// The surface a DC draws on (pulls a DIB section's bytes first).
Surface* target(Dc* d);
// After drawing into r (surface coordinates): marks it and pushes a DIB
// section's bytes.
void touched(Dc* d, Surface* s, const RECT& r);
// The area drawing may touch, in surface coordinates: the visible area and
// the clipping region, within the surface.
Region effective_clip(Dc* d, Surface* s);
// Logical to device (the DC's own device units) and the offset from those to
// surface coordinates.
POINT lp_to_dp(const Dc* d, POINT p);
POINT dp_to_lp(const Dc* d, POINT p);
int scale_x(const Dc* d, int len);  // a horizontal logical length in device units
int scale_y(const Dc* d, int len);
inline POINT surface_origin(const Dc* d) {
  return d->dc_org;
}
// A COLORREF (with PALETTEINDEX and PALETTERGB forms) as a device value of s.
uint32_t device_color(Dc* d, const Surface* s, COLORREF c);
// The brush's colour as a surface pixel; false for a null brush or a bad
// handle. Accepts COLOR_x + 1.
bool brush_pixel(HBRUSH brush, uint32_t* out);
// A brush realised for one surface: w x h device values, aligned to the
// brush origin; a transparent hatch leaves the 0 entries of mask alone.
struct Pattern {
  bool null = true;
  bool solid = true;
  uint32_t color = 0;
  int w = 1, h = 1;
  std::vector<uint32_t> px;
  std::vector<uint8_t> opaque;  // empty: every pixel drawn
  int ox = 0, oy = 0;           // the surface point where pattern (0, 0) lies
  uint32_t at(int x, int y) const {
    if (solid) return color;
    int i = ((x - ox) % w + w) % w, j = ((y - oy) % h + h) % h;
    return px[static_cast<size_t>(j * w + i)];
  }
  bool drawn(int x, int y) const {
    if (opaque.empty()) return true;
    int i = ((x - ox) % w + w) % w, j = ((y - oy) % h + h) % h;
    return opaque[static_cast<size_t>(j * w + i)] != 0;
  }
};
Pattern realize_brush(Dc* d, const Surface* s, HBRUSH brush);
// Fills a rectangle given in surface coordinates, clipped by the DC.
void fill_device_rect(Dc* d, const RECT& r, uint32_t pixel);
// Applies a binary raster operation (R2_x - 1 as a four-bit table).
inline uint32_t rop2_apply(int rop2, uint32_t p, uint32_t dst, uint32_t mask) {
  uint32_t r = 0, code = static_cast<uint32_t>(rop2 - 1) & 15;
  if (code & 1) r |= ~p & ~dst;
  if (code & 2) r |= ~p & dst;
  if (code & 4) r |= p & ~dst;
  if (code & 8) r |= p & dst;
  return r & mask;
}
// A ternary raster operation by its index byte.
inline uint32_t rop3_apply(uint32_t idx, uint32_t p, uint32_t s, uint32_t dst) {
  uint32_t r = 0;
  if (idx & 0x01) r |= ~p & ~s & ~dst;
  if (idx & 0x02) r |= ~p & ~s & dst;
  if (idx & 0x04) r |= ~p & s & ~dst;
  if (idx & 0x08) r |= ~p & s & dst;
  if (idx & 0x10) r |= p & ~s & ~dst;
  if (idx & 0x20) r |= p & ~s & dst;
  if (idx & 0x40) r |= p & s & ~dst;
  if (idx & 0x80) r |= p & s & dst;
  return r;
}
// Shapes: a coverage mask in surface coordinates, painted once per pixel.
struct Mask {
  RECT box{};
  std::vector<uint8_t> bits;
  void init(const RECT& r);
  void set(int x, int y) {
    if (x < box.left || y < box.top || x >= box.right || y >= box.bottom) return;
    bits[static_cast<size_t>((y - box.top) * (box.right - box.left) + (x - box.left))] = 1;
  }
  void span(int y, int x0, int x1);  // [x0, x1)
  bool get(int x, int y) const {
    if (x < box.left || y < box.top || x >= box.right || y >= box.bottom) return false;
    return bits[static_cast<size_t>((y - box.top) * (box.right - box.left) + (x - box.left))] != 0;
  }
};
// Paints the mask's pixels with a pen colour through the DC's ROP2.
void paint_mask_color(Dc* d, Surface* s, const Mask& m, uint32_t color);
// Paints the mask's pixels with the brush through the DC's ROP2.
void paint_mask_brush(Dc* d, Surface* s, const Mask& m, const Pattern& p);
// A system-colour brush whose colour changed.
void set_sys_brush_color(HBRUSH brush, COLORREF color);
HBRUSH make_sys_brush(int index, COLORREF color);
// The display: depth, dpi, system palette.
struct Display {
  int bits = 32;
  int dpi = 96;
  std::vector<uint32_t> syspal;  // 0x00RRGGBB, 256 entries on a palette device
  std::vector<uint8_t> used;     // 0 free, 1 static, 2 realised
  UINT syspal_use = 1;           // SYSPAL_STATIC
  HPALETTE foreground;
  uint32_t generation = 1;  // bumps when the system palette changes
};
Display& display();
void reset_display();
void init_syspal(Display& d);
// Realises a palette for a DC; answers the number of entries changed.
UINT realize(Dc* d, HPALETTE pal);
// The DIB section's bytes to its surface and back.
void dib_pull(Bitmap* b);
void dib_push(Bitmap* b, const RECT& r);
// Records a call on a metafile DC (see gdi_metafile.cpp).
bool meta_record(Dc* d, WORD func, std::initializer_list<int> params);
void meta_record_raw(Dc* d, WORD func, const std::vector<uint16_t>& params);
// A metafile DC records object creation and selection.
void meta_select(Dc* d, HGDIOBJ obj);
// The 1x1 monochrome bitmap a fresh memory DC holds.
HGDIOBJ stock_bitmap();
// A system bitmap (OBM_x) drawn by the layer.
HBITMAP system_bitmap(int id);
// Records StretchDIBits on a metafile DC.
struct DibFormat;
int meta_stretch_dib(Dc* d, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                     const BITMAPINFO* info, UINT usage, DWORD rop, const DibFormat& f);
// Fonts and text records of metafiles (the text services).
HGDIOBJ meta_font(const uint16_t* p, size_t n);
void meta_play_text(HDC h, WORD func, const uint16_t* p, size_t n);
// GetObject for fonts.
int font_object_data(Object* o, int size, void* out);
// Shapes given in surface coordinates (for regions and paths).
void ellipse_spans(const RECT& r, Spans* out);
void polygon_spans(const POINT* pts, const int* counts, int polys, int mode, Spans* out);
void roundrect_spans(const RECT& r, int cw, int ch, Spans* out);
// A cursor's picture as 0xAARRGGBB pixels (for a real pointer).
bool cursor_rgba(HCURSOR c, int* w, int* h, POINT* hot, std::vector<uint32_t>* argb);
void reset_pictures();
// Holds a screen point inside the rectangle ClipCursor set; true when it
// had to move.
bool clip_cursor_point(POINT* p);
// Drops every object and device context (tests).
void reset();

}  // namespace win::gdi
