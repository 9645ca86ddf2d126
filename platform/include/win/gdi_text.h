// Drawing: fonts from FreeType with faces found by fontconfig, text
// metrics and extents, text output, DrawText, and the caret.
#pragma once

#include "win/types.h"

namespace win {

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight = 0;  // < 0: character height, > 0: cell height
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  CHAR lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONTA) == 60);

constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;  // smoothed glyphs
constexpr BYTE CLEARTYPE_QUALITY = 5;    // smoothed glyphs (greyscale here)

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
// tmPitchAndFamily bits: note that TMPF_FIXED_PITCH set means variable pitch.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

struct PANOSE {
  BYTE bytes[10];
};
struct OUTLINETEXTMETRICA {
  UINT otmSize;
  TEXTMETRICA otmTextMetrics;
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  uintptr_t otmpFamilyName;  // offsets from the structure's start
  uintptr_t otmpFaceName;
  uintptr_t otmpStyleName;
  uintptr_t otmpFullName;
};

struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};

// Face names map to the installed metric-compatible faces: "Arial",
// "Helv", "MS Sans Serif" and the other sans faces to Liberation Sans;
// "Times New Roman", "Times", "Tms Rmn" to Liberation Serif; "Courier New",
// "Courier" to Liberation Mono; a face not installed falls back by pitch
// and family. The name is read up to 31 characters whether or not it ends.
WINAPI_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* lf);
WINAPI_EXPORT HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                                DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                                DWORD out_precision, DWORD clip_precision, DWORD quality,
                                DWORD pitch_and_family, LPCSTR face);
WINAPI_EXPORT BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* out);
// With a null buffer, the size needed.
WINAPI_EXPORT UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* out);
// The Windows face name of the selected font; answers the length copied.
WINAPI_EXPORT int GetTextFaceA(HDC dc, int size, LPSTR out);
// Widths include the character extra.
WINAPI_EXPORT BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* out);
WINAPI_EXPORT BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE* out);
// The number of characters that fit in max_extent, and each one's end.
WINAPI_EXPORT BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int max_extent, int* fit, int* dx,
                                         SIZE* out);
WINAPI_EXPORT BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int* out);
WINAPI_EXPORT BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* out);
WINAPI_EXPORT BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* out);

constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
using FONTENUMPROCA = int (*)(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM data);
// Without a family: one call per family. With one: a call per style, or
// per size for a raster face. Stops when the procedure answers 0 and
// answers its last answer.
WINAPI_EXPORT int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
WINAPI_EXPORT int EnumFontFamiliesExA(HDC dc, const LOGFONTA* lf, FONTENUMPROCA proc, LPARAM data,
                                      DWORD flags);
WINAPI_EXPORT int EnumFontsA(HDC dc, LPCSTR face, FONTENUMPROCA proc, LPARAM data);

// Text output
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
WINAPI_EXPORT UINT SetTextAlign(HDC dc, UINT align);
WINAPI_EXPORT UINT GetTextAlign(HDC dc);
WINAPI_EXPORT int SetTextCharacterExtra(HDC dc, int extra);
WINAPI_EXPORT int GetTextCharacterExtra(HDC dc);

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
// Glyphs are drawn 1-bit in the text colour (smoothed for a font asking
// for ANTIALIASED_QUALITY or CLEARTYPE_QUALITY); an OPAQUE background mode
// fills each character cell with the background colour first.
WINAPI_EXPORT BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
WINAPI_EXPORT BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                               const int* dx);
// Answers MAKELONG(width, height) of the text; tabs at positions (one
// value: every so many pixels; none: every 8 average widths) from origin.
WINAPI_EXPORT LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int ntabs, const int* tabs,
                                  int origin);
WINAPI_EXPORT DWORD GetTabbedTextExtentA(HDC dc, LPCSTR text, int count, int ntabs, const int* tabs);

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_TABSTOP = 0x0080;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_EXTERNALLEADING = 0x0200;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_INTERNAL = 0x1000;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_MODIFYSTRING = 0x10000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
constexpr UINT DT_HIDEPREFIX = 0x100000;
constexpr UINT DT_PREFIXONLY = 0x200000;
// Answers the height of the text (with DT_VCENTER or DT_BOTTOM, from the
// rectangle's top to the text's bottom); with DT_CALCRECT only measures,
// setting the rectangle's right and bottom.
WINAPI_EXPORT int DrawTextA(HDC dc, LPCSTR text, int count, RECT* r, UINT format);

using GRAYSTRINGPROC = BOOL (*)(HDC dc, LPARAM data, int count);
// With a null procedure, data is the text; it is drawn through a 50% grey
// pattern in the brush's colour (the grey-text colour for a null brush).
WINAPI_EXPORT BOOL GrayStringA(HDC dc, HBRUSH brush, GRAYSTRINGPROC proc, LPARAM data, int count, int x,
                               int y, int cx, int cy);

// The caret: one for the program, drawn by inverting the screen.
WINAPI_EXPORT BOOL CreateCaret(HWND w, HBITMAP bitmap, int width, int height);  // bitmap 1: grey
WINAPI_EXPORT BOOL DestroyCaret();
WINAPI_EXPORT BOOL SetCaretPos(int x, int y);
WINAPI_EXPORT BOOL GetCaretPos(POINT* out);
// Hiding counts: ShowCaret undoes one HideCaret.
WINAPI_EXPORT BOOL ShowCaret(HWND w);
WINAPI_EXPORT BOOL HideCaret(HWND w);
WINAPI_EXPORT UINT GetCaretBlinkTime();
WINAPI_EXPORT BOOL SetCaretBlinkTime(UINT ms);

}  // namespace win

namespace win::test {
// The file fontconfig chose for a font and FreeType's own figures for it:
// units per em, OS/2 Windows ascent and descent, average width, and the
// pixels per em used.
struct FontFileFigures {
  char path[512];
  int units_per_em, win_ascent, win_descent, avg_width, ppem;
};
WINAPI_EXPORT bool font_file_figures(HDC dc, FontFileFigures* out);
// Whether the caret is drawn on the screen at this moment.
WINAPI_EXPORT bool caret_drawn();
// Bytes of coverage that every font's rendered glyphs hold, and the most
// they may hold before they are dropped.
WINAPI_EXPORT size_t glyph_cover_bytes();
WINAPI_EXPORT size_t glyph_cover_budget();
}  // namespace win::test
