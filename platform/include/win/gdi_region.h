// Drawing: regions, clipping, and filling or framing regions.
#pragma once

#include "win/types.h"

namespace win {

constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR_REGION;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Right and bottom are outside the region.
WINAPI_EXPORT HRGN CreateRectRgn(int left, int top, int right, int bottom);
WINAPI_EXPORT HRGN CreateRectRgnIndirect(const RECT* r);
WINAPI_EXPORT HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
WINAPI_EXPORT HRGN CreateEllipticRgnIndirect(const RECT* r);
WINAPI_EXPORT HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cw, int ch);
WINAPI_EXPORT HRGN CreatePolygonRgn(const POINT* pts, int count, int fill_mode);
WINAPI_EXPORT HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polygons, int fill_mode);
WINAPI_EXPORT BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst may be one of the sources; answers the result's kind.
WINAPI_EXPORT int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
WINAPI_EXPORT int OffsetRgn(HRGN rgn, int dx, int dy);
WINAPI_EXPORT BOOL EqualRgn(HRGN a, HRGN b);
WINAPI_EXPORT BOOL PtInRegion(HRGN rgn, int x, int y);
WINAPI_EXPORT BOOL RectInRegion(HRGN rgn, const RECT* r);
WINAPI_EXPORT int GetRgnBox(HRGN rgn, RECT* out);

struct RGNDATAHEADER {
  DWORD dwSize = 32;
  DWORD iType = 1;  // RDH_RECTANGLES
  DWORD nCount = 0;
  DWORD nRgnSize = 0;
  RECT rcBound{};
};
// The region's rectangles after an RGNDATAHEADER; with a null buffer or
// too small a size answers the size needed.
WINAPI_EXPORT DWORD GetRegionData(HRGN rgn, DWORD size, void* out);

// Region coordinates are logical.
WINAPI_EXPORT BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
WINAPI_EXPORT BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);
WINAPI_EXPORT BOOL InvertRgn(HDC dc, HRGN rgn);
WINAPI_EXPORT BOOL PaintRgn(HDC dc, HRGN rgn);

// The clipping region is in device units; a null region clears it. The
// DC keeps a copy.
WINAPI_EXPORT int SelectClipRgn(HDC dc, HRGN rgn);
WINAPI_EXPORT int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
// Rectangles in logical units.
WINAPI_EXPORT int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
WINAPI_EXPORT int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
WINAPI_EXPORT int OffsetClipRgn(HDC dc, int dx, int dy);
// 1 and a copy in rgn when there is a clipping region, 0 when there is none.
WINAPI_EXPORT int GetClipRgn(HDC dc, HRGN rgn);
// The bounding box of the drawable area in logical coordinates.
WINAPI_EXPORT int GetClipBox(HDC dc, RECT* out);
WINAPI_EXPORT BOOL PtVisible(HDC dc, int x, int y);
WINAPI_EXPORT BOOL RectVisible(HDC dc, const RECT* r);

}  // namespace win
