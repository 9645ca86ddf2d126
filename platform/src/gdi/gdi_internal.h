// Inside the drawing layer: surfaces, clipping areas, drawing objects and
// device contexts, shared with the window services.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "win/gdi.h"
#include "win/user.h"

namespace win::gdi {

// A 32-bit surface: one pixel is 0x00RRGGBB.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> px;
  bool dirty = false;
  RECT dirty_rect{};

  void resize(int w, int h);  // keeps the overlapping pixels
  void mark(const RECT& r);   // adds r to the dirty area
};

inline uint32_t pixel_from_colorref(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline COLORREF colorref_from_pixel(uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// A set of non-overlapping rectangles.
struct Region {
  std::vector<RECT> rects;

  static Region of(const RECT& r);
  bool empty() const { return rects.empty(); }
  void intersect(const RECT& r);
  void subtract(const RECT& r);
  void offset(int dx, int dy);
  bool contains(int x, int y) const;
  RECT bounds() const;
};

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

struct Object {
  DWORD type = 0;  // OBJ_BRUSH, OBJ_PEN, OBJ_FONT ...
  bool stock = false;
  bool delete_pending = false;
  int selected = 0;          // in how many device contexts
  COLORREF color = 0;        // brushes and pens
  int sys_color = -1;        // a system colour brush follows that colour
  bool null_object = false;  // NULL_BRUSH, NULL_PEN
  int pen_width = 1;
};

// The part of a device context that SaveDC keeps.
struct DcState {
  HBRUSH brush;
  HPEN pen;
  HFONT font;
  POINT vp_org{};
  COLORREF text_color = 0;
  COLORREF bk_color = RGB(255, 255, 255);
  int bk_mode = 2;  // OPAQUE
};

struct Dc {
  HWND wnd;         // the window, null for the screen
  HWND surface_of;  // the top-level window whose surface it draws on
  bool window_dc = false;
  bool paint_dc = false;
  POINT dc_org{};  // where the DC's area starts on the surface
  Region clip;     // surface coordinates
  DcState st;
  std::vector<DcState> saved;
};

// Objects and device contexts by handle.
Object* object(HGDIOBJ h);
Dc* dc(HDC h);
// A device context for a window's surface (see GetDC and BeginPaint).
HDC make_dc(const Dc& init);
void free_dc(HDC h);
// The brush's colour as a surface pixel; false for a null brush or a bad
// handle. Accepts COLOR_x + 1.
bool brush_pixel(HBRUSH brush, uint32_t* out);
// Fills a rectangle given in surface coordinates, clipped by the DC.
void fill_device_rect(Dc* d, const RECT& r, uint32_t pixel);
// A system-colour brush whose colour changed.
void set_sys_brush_color(HBRUSH brush, COLORREF color);
HBRUSH make_sys_brush(int index, COLORREF color);
// Drops every object and device context (tests).
void reset();

}  // namespace win::gdi
