// The clipboard: standard and registered formats, delayed rendering, shared
// between running copies of the program and, for text, with the desktop.
//
// Memory formats (CF_TEXT, CF_DIB, registered formats and the other
// formats held in GlobalAlloc blocks), bitmaps, palettes and metafile
// pictures are seen by every running copy of the program (the handle
// formats are written out as bytes and made again for the reader); the
// enhanced-metafile, display and GDI-object ranges only by the copy that put
// them there. The clipboard makes some formats from others that are there,
// listed after them: Unicode text from text and back (code page 1252), a
// DIB from a bitmap and back. A copy that opens the clipboard holds it
// until it closes it: OpenClipboard in any other window or copy fails
// meanwhile. Data read from another copy, or made from another format, is
// the clipboard's own: it stays valid until the clipboard changes and is
// not to be freed. Under the SDL2 backend CF_TEXT (CR LF line ends, code
// page 1252) is mirrored to and from the desktop's clipboard.
#pragma once

#include "win/types.h"

namespace win {

enum : DWORD {
  ERROR_CLIPBOARD_NOT_OPEN = 1418,
};

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_SYLK = 4;
constexpr UINT CF_DIF = 5;
constexpr UINT CF_TIFF = 6;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
constexpr UINT CF_PENDATA = 10;
constexpr UINT CF_RIFF = 11;
constexpr UINT CF_WAVE = 12;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_ENHMETAFILE = 14;
constexpr UINT CF_HDROP = 15;
constexpr UINT CF_LOCALE = 16;
constexpr UINT CF_OWNERDISPLAY = 0x0080;
constexpr UINT CF_DSPTEXT = 0x0081;
constexpr UINT CF_DSPBITMAP = 0x0082;
constexpr UINT CF_DSPMETAFILEPICT = 0x0083;
constexpr UINT CF_DSPENHMETAFILE = 0x008E;
constexpr UINT CF_PRIVATEFIRST = 0x0200;
constexpr UINT CF_PRIVATELAST = 0x02FF;
constexpr UINT CF_GDIOBJFIRST = 0x0300;
constexpr UINT CF_GDIOBJLAST = 0x03FF;

// A null window opens the clipboard for the program without an owner
// (delayed rendering then has no one to ask). ERROR_ACCESS_DENIED when
// another window or copy holds it open.
WINAPI_EXPORT BOOL OpenClipboard(HWND owner);
// Publishes what was set to the other copies and lets them open it.
WINAPI_EXPORT BOOL CloseClipboard();
// Frees the data (GlobalFree for memory formats, DeleteObject for bitmaps
// and palettes), sends WM_DESTROYCLIPBOARD to the owner before (in this or
// another copy) and makes the window that opened the clipboard its owner.
WINAPI_EXPORT BOOL EmptyClipboard();
// The clipboard takes the block or object. A null handle promises the
// format: the owner is sent WM_RENDERFORMAT when it is asked for (and may
// call SetClipboardData then without opening), WM_RENDERALLFORMATS when it
// is destroyed with promises left. Only the owner sets data (after its
// EmptyClipboard), else ERROR_CLIPBOARD_NOT_OPEN.
WINAPI_EXPORT HANDLE SetClipboardData(UINT format, HANDLE data);
inline HANDLE SetClipboardData(UINT format, HGLOBAL data) {
  return SetClipboardData(format, HANDLE(data.v));
}
inline HANDLE SetClipboardData(UINT format, HGDIOBJ data) {
  return SetClipboardData(format, HANDLE(data.v));
}
// Null when the format is not there (or its promise was not kept).
WINAPI_EXPORT HANDLE GetClipboardData(UINT format);
inline HGLOBAL clipboard_block(HANDLE h) {
  return HGLOBAL(h.v);
}
// Formats in the order they were set; 0 after the last (last error 0) or
// when the clipboard is not open (ERROR_CLIPBOARD_NOT_OPEN).
WINAPI_EXPORT UINT EnumClipboardFormats(UINT format);
WINAPI_EXPORT int CountClipboardFormats();
WINAPI_EXPORT BOOL IsClipboardFormatAvailable(UINT format);
// The first of the list that is there; 0 for an empty clipboard, -1 when
// none of them is.
WINAPI_EXPORT int GetPriorityClipboardFormat(const UINT* formats, int count);
// The same number for the same name (without regard to case) in every
// running copy, 0xC000 and up; shared with RegisterWindowMessageA.
WINAPI_EXPORT UINT RegisterClipboardFormatA(LPCSTR name);
// The name of a registered format; 0 for the standard ones.
WINAPI_EXPORT int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size);
// This copy's owner window (null when the owner is in another copy).
WINAPI_EXPORT HWND GetClipboardOwner();
WINAPI_EXPORT HWND GetOpenClipboardWindow();

inline UINT RegisterClipboardFormat(LPCSTR name) {
  return RegisterClipboardFormatA(name);
}
inline int GetClipboardFormatName(UINT format, LPSTR buffer, int size) {
  return GetClipboardFormatNameA(format, buffer, size);
}

}  // namespace win
