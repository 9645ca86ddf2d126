// Drawing: device contexts, pens and brushes, shapes, raster operations and
// mapping modes. Bitmaps, DIBs and palettes are in gdi_bitmap.h, regions and
// clipping in gdi_region.h, metafiles in gdi_metafile.h; this header brings
// them all in.
#pragma once

#include "win/types.h"

namespace win {

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr int GDI_ERROR = -1;
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) {
  return 0x02000000u | RGB(r, g, b);
}
constexpr COLORREF PALETTEINDEX(WORD i) {
  return 0x01000000u | i;
}

// Stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Object kinds (GetObjectType)
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_METAFILE = 9;
constexpr DWORD OBJ_MEMDC = 10;

// ---------------------------------------------------------------------------
// Device contexts

// "DISPLAY" gives a DC on the whole screen; an information context answers
// queries and draws nothing.
WINAPI_EXPORT HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
WINAPI_EXPORT HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init);
// A memory DC starts with a 1x1 monochrome bitmap selected.
WINAPI_EXPORT HDC CreateCompatibleDC(HDC dc);
WINAPI_EXPORT BOOL DeleteDC(HDC dc);

// The saved level (1 for the first save), 0 on failure. A negative level
// restores relative to the current one (-1 the last save).
WINAPI_EXPORT int SaveDC(HDC dc);
WINAPI_EXPORT BOOL RestoreDC(HDC dc, int saved);

// Stock objects are shared: DeleteObject on them succeeds and does nothing.
WINAPI_EXPORT HGDIOBJ GetStockObject(int index);
// An object still selected into a device context is deleted when it is
// taken out of it.
WINAPI_EXPORT BOOL DeleteObject(HGDIOBJ obj);
WINAPI_EXPORT DWORD GetObjectType(HGDIOBJ obj);
// Brushes, pens, fonts and bitmaps answer the object of that kind selected
// before; a region answers its kind (NULLREGION ...) after becoming the
// clipping region.
WINAPI_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
WINAPI_EXPORT HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// Copies the object's description (LOGPEN, LOGBRUSH, BITMAP, LOGFONTA, a
// palette's entry count as a WORD); with a null buffer answers the size.
WINAPI_EXPORT int GetObjectA(HGDIOBJ obj, int size, void* out);
// Resets a palette's realisation (or a brush's origin) for the next select.
WINAPI_EXPORT BOOL UnrealizeObject(HGDIOBJ obj);

// Colours and modes
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
WINAPI_EXPORT COLORREF SetTextColor(HDC dc, COLORREF c);
WINAPI_EXPORT COLORREF GetTextColor(HDC dc);
WINAPI_EXPORT COLORREF SetBkColor(HDC dc, COLORREF c);
WINAPI_EXPORT COLORREF GetBkColor(HDC dc);
WINAPI_EXPORT int SetBkMode(HDC dc, int mode);
WINAPI_EXPORT int GetBkMode(HDC dc);
WINAPI_EXPORT COLORREF SetDCBrushColor(HDC dc, COLORREF c);
WINAPI_EXPORT COLORREF SetDCPenColor(HDC dc, COLORREF c);

constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
WINAPI_EXPORT int SetROP2(HDC dc, int rop2);
WINAPI_EXPORT int GetROP2(HDC dc);

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
WINAPI_EXPORT int SetStretchBltMode(HDC dc, int mode);
WINAPI_EXPORT int GetStretchBltMode(HDC dc);

constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
WINAPI_EXPORT int SetPolyFillMode(HDC dc, int mode);
WINAPI_EXPORT int GetPolyFillMode(HDC dc);

// In device units.
WINAPI_EXPORT BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
WINAPI_EXPORT BOOL GetBrushOrgEx(HDC dc, POINT* out);

// ---------------------------------------------------------------------------
// Mapping modes

constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
WINAPI_EXPORT int SetMapMode(HDC dc, int mode);
WINAPI_EXPORT int GetMapMode(HDC dc);
// Viewport origin: where logical (0, 0) lies in the device context.
WINAPI_EXPORT BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
WINAPI_EXPORT BOOL GetViewportOrgEx(HDC dc, POINT* out);
WINAPI_EXPORT BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
WINAPI_EXPORT BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
WINAPI_EXPORT BOOL GetWindowOrgEx(HDC dc, POINT* out);
WINAPI_EXPORT BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
// Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC; the isotropic mode
// shrinks one viewport extent so that both axes scale alike.
WINAPI_EXPORT BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
WINAPI_EXPORT BOOL GetViewportExtEx(HDC dc, SIZE* out);
WINAPI_EXPORT BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
WINAPI_EXPORT BOOL GetWindowExtEx(HDC dc, SIZE* out);
WINAPI_EXPORT BOOL ScaleViewportExtEx(HDC dc, int xn, int xd, int yn, int yd, SIZE* old);
WINAPI_EXPORT BOOL ScaleWindowExtEx(HDC dc, int xn, int xd, int yn, int yd, SIZE* old);
WINAPI_EXPORT BOOL LPtoDP(HDC dc, POINT* pts, int count);
WINAPI_EXPORT BOOL DPtoLP(HDC dc, POINT* pts, int count);

// a * b / c rounded half away from zero, -1 when c is 0 or on overflow.
WINAPI_EXPORT int MulDiv(int a, int b, int c);

// ---------------------------------------------------------------------------
// Pens and brushes

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_STYLE_MASK = 0x0F;

struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth{};
  COLORREF lopnColor = 0;
};

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  uintptr_t lbHatch = 0;
};

// Width 0 is one pixel; dashed styles are drawn only one pixel wide, their
// gaps in the background colour when the background mode is OPAQUE.
WINAPI_EXPORT HPEN CreatePen(int style, int width, COLORREF color);
WINAPI_EXPORT HPEN CreatePenIndirect(const LOGPEN* lp);
WINAPI_EXPORT HBRUSH CreateSolidBrush(COLORREF color);
WINAPI_EXPORT HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The brush keeps a copy of the bitmap (8x8 or larger, tiled). A mono
// pattern's 0 bits take the text colour, its 1 bits the background colour.
WINAPI_EXPORT HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A packed DIB (header, colours, bits) in memory.
WINAPI_EXPORT HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT usage);
WINAPI_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);

// ---------------------------------------------------------------------------
// Shapes

WINAPI_EXPORT BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
WINAPI_EXPORT BOOL GetCurrentPositionEx(HDC dc, POINT* out);
// Draws from the current position to (x, y), leaving out the last pixel.
WINAPI_EXPORT BOOL LineTo(HDC dc, int x, int y);
WINAPI_EXPORT BOOL Polyline(HDC dc, const POINT* pts, int count);
WINAPI_EXPORT BOOL PolylineTo(HDC dc, const POINT* pts, int count);
WINAPI_EXPORT BOOL Polygon(HDC dc, const POINT* pts, int count);
WINAPI_EXPORT BOOL PolyPolygon(HDC dc, const POINT* pts, const int* counts, int polygons);
// The outline runs through left..right-1 and top..bottom-1; with a null pen
// the fill stops one pixel short at the right and bottom.
WINAPI_EXPORT BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
WINAPI_EXPORT BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
WINAPI_EXPORT BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cw, int ch);
// Counter-clockwise from the start radial to the end radial.
WINAPI_EXPORT BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
WINAPI_EXPORT BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
WINAPI_EXPORT BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
// The colour set, or CLR_INVALID outside the clipping area.
WINAPI_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
WINAPI_EXPORT BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
WINAPI_EXPORT COLORREF GetPixel(HDC dc, int x, int y);
// The brush may be a brush handle or COLOR_x + 1 (a system colour).
WINAPI_EXPORT int FillRect(HDC dc, const RECT* r, HBRUSH brush);
WINAPI_EXPORT int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
WINAPI_EXPORT BOOL InvertRect(HDC dc, const RECT* r);
// A dotted frame drawn with XOR: drawing it twice removes it.
WINAPI_EXPORT void DrawFocusRect(HDC dc, const RECT* r);

constexpr UINT FLOODFILLBORDER = 0;
constexpr UINT FLOODFILLSURFACE = 1;
// Fills the 4-connected area around (x, y): up to the border colour, or all
// of the given surface colour.
WINAPI_EXPORT BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type);
WINAPI_EXPORT BOOL FloodFill(HDC dc, int x, int y, COLORREF color);

// ---------------------------------------------------------------------------
// Raster operations

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Every ternary operation by its index byte (bits 16 to 23 of rop). Between
// a monochrome and a colour surface, 0 bits become the text colour and 1
// bits the background colour; colour to mono makes the background colour 1.
WINAPI_EXPORT BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop);
WINAPI_EXPORT BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx,
                              int scy, DWORD rop);
WINAPI_EXPORT BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop);
// Scrolls a DC's pixels; the uncovered area goes to update (a region whose
// contents are replaced) and its box to *update_rect.
WINAPI_EXPORT BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                            RECT* update_rect);

// ---------------------------------------------------------------------------
// The display

constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_METAFILE = 5;
constexpr int RC_BITBLT = 1;
constexpr int RC_BANDING = 2;
constexpr int RC_SCALING = 4;
constexpr int RC_BITMAP64 = 8;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_FLOODFILL = 0x1000;
constexpr int RC_STRETCHDIB = 0x2000;
// Answers for the configured display (see test::set_display); a memory DC
// answers for its bitmap's depth.
WINAPI_EXPORT int GetDeviceCaps(HDC dc, int index);

}  // namespace win

#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"
#include "win/gdi_region.h"
#include "win/gdi_text.h"

namespace win {

constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;
// Scrolls a window's client area (the scroll rectangle, else all of it,
// within clip); the uncovered area goes to update and *update_rect and,
// with SW_INVALIDATE, into the update area. Answers the update region's
// kind.
WINAPI_EXPORT int ScrollWindowEx(HWND w, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                                 RECT* update_rect, UINT flags);
WINAPI_EXPORT BOOL ScrollWindow(HWND w, int dx, int dy, const RECT* scroll, const RECT* clip);

}  // namespace win
