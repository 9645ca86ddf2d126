// Drawing: device bitmaps, DIBs at every depth and compression, DIB
// sections, palettes and the system palette of an 8-bit display.
#pragma once

#include "win/types.h"

namespace win {

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;  // rows padded to 2 bytes
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;  // a DIB section's bits, else null
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;  // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPCOREHEADER {
  DWORD bcSize;  // 12
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;  // negative: rows from the top
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD CBM_INIT = 4;

// Device bitmaps: 1 bit (monochrome) or the display's depth.
WINAPI_EXPORT HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data);
WINAPI_EXPORT HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// In the format of the DC's surface (mono for a fresh memory DC).
WINAPI_EXPORT HBITMAP CreateCompatibleBitmap(HDC dc, int cx, int cy);
WINAPI_EXPORT HBITMAP CreateDiscardableBitmap(HDC dc, int cx, int cy);
WINAPI_EXPORT LONG GetBitmapBits(HBITMAP bm, LONG size, void* out);
WINAPI_EXPORT LONG SetBitmapBits(HBITMAP bm, DWORD size, const void* bits);
WINAPI_EXPORT BOOL GetBitmapDimensionEx(HBITMAP bm, SIZE* out);
// The bytes a bitmap really holds in memory here: every device bitmap keeps
// 32 bits per pixel whatever its format (monochrome ones too), a DIB
// section its own bits besides. 0 for anything but a bitmap. GetObject
// reports the format's row length, not this.
WINAPI_EXPORT DWORD bitmap_memory_size(HGDIOBJ bm);
// The same for a device bitmap of the size, before it is made.
WINAPI_EXPORT DWORD device_bitmap_memory_size(int cx, int cy);

// The bytes a DIB's pixels take (rows padded to 4 bytes), 0 for a bad header.
WINAPI_EXPORT DWORD dib_image_size(const BITMAPINFOHEADER* h);
// A packed DIB's colour table length in bytes (masks included), -1 when the
// header is bad or header and table run past avail bytes.
WINAPI_EXPORT int dib_colors_size(const BITMAPINFOHEADER* h, UINT usage, size_t avail);

WINAPI_EXPORT HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                     const BITMAPINFO* info, UINT usage);
// *bits points at the section's pixels in DIB layout; drawing into a DC that
// holds the section and writing the bits directly both stay in step.
WINAPI_EXPORT HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                       HANDLE section, DWORD offset);
// With bits null: fills in the header (biSizeImage too) and, when biBitCount
// was set, the colour table. Answers the lines copied, 0 on failure.
WINAPI_EXPORT int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                            UINT usage);
WINAPI_EXPORT int SetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, const void* bits,
                            const BITMAPINFO* info, UINT usage);
WINAPI_EXPORT int SetDIBitsToDevice(HDC dc, int x, int y, DWORD cx, DWORD cy, int sx, int sy, UINT start,
                                    UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The source rectangle's origin is the DIB's first stored row: the top row
// of a top-down DIB, the bottom row of a bottom-up one (whose rectangle then
// runs upwards from sy).
WINAPI_EXPORT int StretchDIBits(HDC dc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy,
                                const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
WINAPI_EXPORT UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* out);
WINAPI_EXPORT UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);

// Bitmaps built in: OBM_CLOSE and the rest of the system bitmaps.
constexpr int OBM_CLOSE = 32754;
constexpr int OBM_UPARROW = 32753;
constexpr int OBM_DNARROW = 32752;
constexpr int OBM_RGARROW = 32751;
constexpr int OBM_LFARROW = 32750;
constexpr int OBM_REDUCE = 32749;
constexpr int OBM_ZOOM = 32748;
constexpr int OBM_RESTORE = 32747;
constexpr int OBM_REDUCED = 32746;
constexpr int OBM_ZOOMD = 32745;
constexpr int OBM_RESTORED = 32744;
constexpr int OBM_UPARROWD = 32743;
constexpr int OBM_DNARROWD = 32742;
constexpr int OBM_RGARROWD = 32741;
constexpr int OBM_LFARROWD = 32740;
constexpr int OBM_MNARROW = 32739;
constexpr int OBM_COMBO = 32738;
constexpr int OBM_CHECK = 32760;
constexpr int OBM_CHECKBOXES = 32759;
constexpr int OBM_BTNCORNERS = 32758;
constexpr int OBM_SIZE = 32766;
constexpr int OBM_BTSIZE = 32761;
// A bitmap resource (type 2, a DIB without its file header) of the module,
// or with a null module a system bitmap.
WINAPI_EXPORT HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
// A packed DIB in memory as a device bitmap for the display.
WINAPI_EXPORT HBITMAP bitmap_from_packed_dib(const void* packed, size_t size);

// ---------------------------------------------------------------------------
// Palettes

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
constexpr BYTE PC_RESERVED = 1;
constexpr BYTE PC_EXPLICIT = 2;
constexpr BYTE PC_NOCOLLAPSE = 4;

struct LOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

constexpr UINT SYSPAL_ERROR = 0;
constexpr UINT SYSPAL_STATIC = 1;
constexpr UINT SYSPAL_NOSTATIC = 2;
constexpr UINT SYSPAL_NOSTATIC256 = 3;

WINAPI_EXPORT HPALETTE CreatePalette(const LOGPALETTE* lp);
WINAPI_EXPORT HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL background);
// On a palette display: the number of system palette entries that changed;
// a foreground change sends WM_PALETTECHANGED to every top-level window.
WINAPI_EXPORT UINT RealizePalette(HDC dc);
WINAPI_EXPORT UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
WINAPI_EXPORT UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
WINAPI_EXPORT BOOL ResizePalette(HPALETTE pal, UINT count);
// Changes PC_RESERVED entries and, where realised, the screen at once.
WINAPI_EXPORT BOOL AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
WINAPI_EXPORT UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);
WINAPI_EXPORT COLORREF GetNearestColor(HDC dc, COLORREF c);
WINAPI_EXPORT UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* out);
WINAPI_EXPORT UINT GetSystemPaletteUse(HDC dc);
WINAPI_EXPORT UINT SetSystemPaletteUse(HDC dc, UINT use);
WINAPI_EXPORT int UpdateColors(HDC dc);

}  // namespace win

namespace win::test {
// The display's depth (1, 4, 8, 16, 24 or 32 bits) and dpi; at 8 bits a
// palette device with 20 static colours. Window surfaces made afterwards
// use the depth. False for an unsupported depth.
WINAPI_EXPORT bool set_display(int bits, int dpi = 96);
// Transfers take their fast paths (the default) or, when off, only the
// general per-pixel one, so that tests can compare the two.
WINAPI_EXPORT void set_blit_fast_paths(bool on);
// The pixels lines have walked and the rows wide pens have stamped since the
// program started: the work drawing a line took, which tests compare with the
// surface it is bounded by.
WINAPI_EXPORT uint64_t line_steps();
}  // namespace win::test

namespace win {

// ---------------------------------------------------------------------------
// Icons and cursors as pictures

struct ICONINFO {
  BOOL fIcon = TRUE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  HBITMAP hbmMask;   // mono; twice the height (AND above XOR) without colour
  HBITMAP hbmColor;  // null for a monochrome icon or cursor
};

// The picture's bitmaps are copied.
WINAPI_EXPORT HICON CreateIconIndirect(const ICONINFO* info);
// From AND and XOR planes of rows padded to 2 bytes.
WINAPI_EXPORT HCURSOR CreateCursor(HINSTANCE instance, int x_hot, int y_hot, int width, int height,
                                   const void* and_plane, const void* xor_plane);
WINAPI_EXPORT HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bits,
                               const BYTE* and_plane, const BYTE* xor_plane);
// Copies of the bitmaps, which the caller deletes.
WINAPI_EXPORT BOOL GetIconInfo(HICON icon, ICONINFO* out);
constexpr UINT DI_MASK = 1;
constexpr UINT DI_IMAGE = 2;
constexpr UINT DI_NORMAL = 3;
constexpr UINT DI_DEFAULTSIZE = 8;
// The mask is ANDed onto the target, then the image XORed: transparent
// where the mask is 1 and the image 0, inverting where both are 1.
WINAPI_EXPORT BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker,
                              UINT flags);
WINAPI_EXPORT BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// A .cur or .ico file (Windows path); every size and offset is checked
// against the file's bytes. Null when the file is damaged.
WINAPI_EXPORT HCURSOR LoadCursorFromFileA(LPCSTR path);
// The same from bytes in memory.
WINAPI_EXPORT HICON icon_from_file_bytes(const void* bytes, size_t size, bool cursor);
// The pointer stays inside r (screen coordinates); null frees it.
WINAPI_EXPORT BOOL ClipCursor(const RECT* r);
WINAPI_EXPORT BOOL GetClipCursor(RECT* out);

}  // namespace win
