// Drawing: device contexts on 32-bit surfaces, brushes and the few drawing
// calls that window painting needs so far. Pens, fonts, bitmaps, palettes and
// regions have their handle kinds and stock objects already; the calls that
// draw with them come with the full drawing layer.
#pragma once

#include "win/types.h"

namespace win {

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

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

// Stock objects are shared: DeleteObject on them succeeds and does nothing.
WINAPI_EXPORT HGDIOBJ GetStockObject(int index);
// An object still selected into a device context is deleted when it is
// taken out of it.
WINAPI_EXPORT BOOL DeleteObject(HGDIOBJ obj);
WINAPI_EXPORT DWORD GetObjectType(HGDIOBJ obj);
// Brushes, pens and fonts; returns the object of that kind selected before.
WINAPI_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);

WINAPI_EXPORT HBRUSH CreateSolidBrush(COLORREF color);

// The brush may be a brush handle or COLOR_x + 1 (a system colour).
WINAPI_EXPORT int FillRect(HDC dc, const RECT* r, HBRUSH brush);
// The colour set, or CLR_INVALID outside the clipping area.
WINAPI_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
WINAPI_EXPORT COLORREF GetPixel(HDC dc, int x, int y);

// The saved level (1 for the first save), 0 on failure. A negative level
// restores relative to the current one (-1 the last save).
WINAPI_EXPORT int SaveDC(HDC dc);
WINAPI_EXPORT BOOL RestoreDC(HDC dc, int saved);

// Viewport origin: where logical (0, 0) lies in the device context.
WINAPI_EXPORT BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
WINAPI_EXPORT BOOL GetViewportOrgEx(HDC dc, POINT* out);
WINAPI_EXPORT BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);

constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// The bounding box of the clipping area in logical coordinates.
WINAPI_EXPORT int GetClipBox(HDC dc, RECT* out);

constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
// Answers for the configured screen.
WINAPI_EXPORT int GetDeviceCaps(HDC dc, int index);

}  // namespace win
