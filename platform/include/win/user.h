// Windows, messages, input, menus, accelerators, icons and cursors, message
// boxes and system metrics of the platform layer.
//
// Everything runs on the program's one thread. Texts are code page 1252.
// Window procedures are called directly (SendMessageA nests); posted messages,
// injected or host input, WM_QUIT, WM_PAINT and WM_TIMER are taken from the
// queue in that order. Top-level windows own a 32-bit drawing surface each
// (win/gdi.h); child windows draw into the surface of their top-level window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/gdi.h"
#include "win/types.h"
#include "win/user_messages.h"

namespace win {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---------------------------------------------------------------------------
// Window classes

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or COLOR_x + 1
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;  // a name, or an atom from RegisterClassA
};
using WNDCLASS = WNDCLASSA;

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
using WNDCLASSEX = WNDCLASSEXA;

// Class names match without regard to case. A class is found by name and
// instance, then among the global classes (CS_GLOBALCLASS), then by name
// alone. ERROR_CLASS_ALREADY_EXISTS when the instance has the name already.
WINAPI_EXPORT ATOM RegisterClassA(const WNDCLASSA* wc);
WINAPI_EXPORT ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
WINAPI_EXPORT BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
WINAPI_EXPORT BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out);
WINAPI_EXPORT BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out);
WINAPI_EXPORT int GetClassNameA(HWND w, LPSTR buffer, int size);

constexpr int GCL_MENUNAME = -8;
constexpr int GCL_HBRBACKGROUND = -10;
constexpr int GCL_HCURSOR = -12;
constexpr int GCL_HICON = -14;
constexpr int GCL_HMODULE = -16;
constexpr int GCL_CBWNDEXTRA = -18;
constexpr int GCL_CBCLSEXTRA = -20;
constexpr int GCL_WNDPROC = -24;
constexpr int GCL_STYLE = -26;
constexpr int GCW_ATOM = -32;
constexpr int GCL_HICONSM = -34;
constexpr int GCLP_MENUNAME = GCL_MENUNAME;
constexpr int GCLP_HBRBACKGROUND = GCL_HBRBACKGROUND;
constexpr int GCLP_HCURSOR = GCL_HCURSOR;
constexpr int GCLP_HICON = GCL_HICON;
constexpr int GCLP_HMODULE = GCL_HMODULE;
constexpr int GCLP_WNDPROC = GCL_WNDPROC;
constexpr int GCLP_HICONSM = GCL_HICONSM;

// Procedures do not fit in 32 bits: the LONG forms of GCL_WNDPROC and
// GWL_WNDPROC give and take a 32-bit procedure token that CallWindowProcA
// (and the LONG_PTR forms) understand. The LONG_PTR forms give the address.
// GCLP_MENUNAME gives the name pointer (the LONG form only a menu number).
WINAPI_EXPORT DWORD GetClassLongA(HWND w, int index);
WINAPI_EXPORT DWORD SetClassLongA(HWND w, int index, LONG value);
WINAPI_EXPORT uintptr_t GetClassLongPtrA(HWND w, int index);
WINAPI_EXPORT uintptr_t SetClassLongPtrA(HWND w, int index, LONG_PTR value);
WINAPI_EXPORT WORD GetClassWord(HWND w, int index);
WINAPI_EXPORT WORD SetClassWord(HWND w, int index, WORD value);

// ---------------------------------------------------------------------------
// Windows

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};

struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

inline const HWND HWND_DESKTOP{};
inline const HWND HWND_TOP{};
inline const HWND HWND_BOTTOM{1u};
inline const HWND HWND_TOPMOST{0xFFFFFFFFu};
inline const HWND HWND_NOTOPMOST{0xFFFFFFFEu};
inline const HWND HWND_MESSAGE{0xFFFFFFFDu};
inline const HWND HWND_BROADCAST{0xFFFFu};

// For a child window `menu` is its id (use child_id_menu); for a top-level
// window a menu, or null for the class menu. WM_GETMINMAXINFO (windows with a
// caption or a sizing frame), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE
// and WM_MOVE are sent; -1 from WM_CREATE destroys the window again and gives
// null.
WINAPI_EXPORT HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                                   int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(0, class_name, title, style, x, y, cx, cy, parent, menu, instance, param);
}
// The menu argument of CreateWindowExA that carries a child window's id.
inline HMENU child_id_menu(UINT id) {
  return HMENU(id);
}

// Owned windows first; then WM_DESTROY to the window and its descendants
// (parents first), WM_NCDESTROY (children first). The window's menu is
// destroyed with it.
WINAPI_EXPORT BOOL DestroyWindow(HWND w);
// FALSE for null, destroyed and stale handles.
WINAPI_EXPORT BOOL IsWindow(HWND w);
WINAPI_EXPORT HWND GetDesktopWindow();

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWLP_WNDPROC = GWL_WNDPROC;
constexpr int GWLP_HINSTANCE = GWL_HINSTANCE;
constexpr int GWLP_HWNDPARENT = GWL_HWNDPARENT;
constexpr int GWLP_ID = GWL_ID;
constexpr int GWLP_USERDATA = GWL_USERDATA;

// Extra bytes are read at offsets 0 .. cbWndExtra-4 (cbWndExtra-8 for the
// LONG_PTR forms, cbWndExtra-2 for the WORD forms); others fail with
// ERROR_INVALID_INDEX. GWL_USERDATA holds a LONG_PTR (the LONG form gives
// its low 32 bits). GWL_STYLE sends WM_STYLECHANGING and WM_STYLECHANGED.
WINAPI_EXPORT LONG GetWindowLongA(HWND w, int index);
WINAPI_EXPORT LONG SetWindowLongA(HWND w, int index, LONG value);
WINAPI_EXPORT LONG_PTR GetWindowLongPtrA(HWND w, int index);
WINAPI_EXPORT LONG_PTR SetWindowLongPtrA(HWND w, int index, LONG_PTR value);
WINAPI_EXPORT WORD GetWindowWord(HWND w, int index);
WINAPI_EXPORT WORD SetWindowWord(HWND w, int index, WORD value);

// `proc` is an address or a procedure token (see GetClassLongA).
WINAPI_EXPORT LRESULT CallWindowProcA(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT LRESULT DefWindowProcA(HWND w, UINT msg, WPARAM wp, LPARAM lp);

WINAPI_EXPORT BOOL SetWindowTextA(HWND w, LPCSTR text);
WINAPI_EXPORT int GetWindowTextA(HWND w, LPSTR buffer, int size);
WINAPI_EXPORT int GetWindowTextLengthA(HWND w);

// The parent of a child window, the owner of a pop-up, else null.
WINAPI_EXPORT HWND GetParent(HWND w);
WINAPI_EXPORT HWND SetParent(HWND w, HWND parent);

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;
// Siblings run from the top of the z-order down.
WINAPI_EXPORT HWND GetWindow(HWND w, UINT relation);
WINAPI_EXPORT HWND GetTopWindow(HWND w);
inline HWND GetNextWindow(HWND w, UINT relation) {
  return GetWindow(w, relation);
}

constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
WINAPI_EXPORT HWND GetAncestor(HWND w, UINT flags);

// Class and title match without regard to case; null matches any.
WINAPI_EXPORT HWND FindWindowA(LPCSTR class_name, LPCSTR title);
// The next window after `after` (null: the first) that matches: with a
// parent, among its direct children; without one, among this copy's
// top-level windows and then, for each other running copy, the first of
// its top-level windows that matches.
WINAPI_EXPORT HWND FindWindowExA(HWND parent, HWND after, LPCSTR class_name, LPCSTR title);
WINAPI_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
WINAPI_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
WINAPI_EXPORT BOOL IsChild(HWND parent, HWND w);
// Visible when the window and all its ancestors have WS_VISIBLE.
WINAPI_EXPORT BOOL IsWindowVisible(HWND w);
WINAPI_EXPORT BOOL IsWindowEnabled(HWND w);
// Returns TRUE when the window was disabled before. Sends WM_ENABLE.
WINAPI_EXPORT BOOL EnableWindow(HWND w, BOOL enable);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// Returns TRUE when the window was visible before. Maximized top-level
// windows fill the work area of the screen (their frame lies outside it).
WINAPI_EXPORT BOOL ShowWindow(HWND w, int command);
WINAPI_EXPORT BOOL IsZoomed(HWND w);
WINAPI_EXPORT BOOL IsIconic(HWND w);
WINAPI_EXPORT BOOL GetWindowPlacement(HWND w, WINDOWPLACEMENT* out);
WINAPI_EXPORT BOOL SetWindowPlacement(HWND w, const WINDOWPLACEMENT* placement);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_DRAWFRAME = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOREPOSITION = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;
// Set in WM_WINDOWPOSCHANGED when the client area did not change size or
// place; DefWindowProcA sends WM_SIZE and WM_MOVE only when it did.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;
// Set while minimizing, maximizing or restoring.
constexpr UINT SWP_STATECHANGED = 0x8000;

// Without SWP_NOACTIVATE a visible top-level window is activated and a child
// window gets WM_CHILDACTIVATE. Owned windows stay above their owner.
WINAPI_EXPORT BOOL SetWindowPos(HWND w, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
WINAPI_EXPORT BOOL MoveWindow(HWND w, int x, int y, int cx, int cy, BOOL repaint);
WINAPI_EXPORT BOOL BringWindowToTop(HWND w);

// Deferred positioning: the positions are applied one after the other by
// EndDeferWindowPos.
struct DeferTag {};
using HDWP = Handle<DeferTag>;
WINAPI_EXPORT HDWP BeginDeferWindowPos(int count);
WINAPI_EXPORT HDWP DeferWindowPos(HDWP info, HWND w, HWND insert_after, int x, int y, int cx, int cy,
                                  UINT flags);
WINAPI_EXPORT BOOL EndDeferWindowPos(HDWP info);

// The window rectangle in screen coordinates.
WINAPI_EXPORT BOOL GetWindowRect(HWND w, RECT* out);
// (0, 0, width, height) of the client area.
WINAPI_EXPORT BOOL GetClientRect(HWND w, RECT* out);
WINAPI_EXPORT BOOL ClientToScreen(HWND w, POINT* p);
WINAPI_EXPORT BOOL ScreenToClient(HWND w, POINT* p);
// Null windows mean the screen. Returns the offset: x in the low word, y in
// the high word.
WINAPI_EXPORT int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The window rectangle whose client area is `r` for the style.
WINAPI_EXPORT BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu);
WINAPI_EXPORT BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style);

// The deepest visible, enabled window under a screen point. Where the host
// shows another program's window there (above this program's), the layer
// cannot name it and answers null, as for a point over no window.
WINAPI_EXPORT HWND WindowFromPoint(POINT p);
// A child of `parent` under a point in its client coordinates, the parent
// itself when none, null outside the parent.
WINAPI_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT p);
constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
WINAPI_EXPORT HWND ChildWindowFromPointEx(HWND parent, POINT p, UINT flags);

// Activation, focus and capture. Activating sends WM_ACTIVATEAPP (when the
// program had no active window), WM_NCACTIVATE and WM_ACTIVATE; the focus
// change sends WM_KILLFOCUS and WM_SETFOCUS.
WINAPI_EXPORT HWND SetActiveWindow(HWND w);
WINAPI_EXPORT HWND GetActiveWindow();
WINAPI_EXPORT BOOL SetForegroundWindow(HWND w);
WINAPI_EXPORT HWND GetForegroundWindow();
WINAPI_EXPORT HWND SetFocus(HWND w);
WINAPI_EXPORT HWND GetFocus();
WINAPI_EXPORT HWND SetCapture(HWND w);
WINAPI_EXPORT BOOL ReleaseCapture();
WINAPI_EXPORT HWND GetCapture();
// The owned pop-up that was active last, or the window itself.
WINAPI_EXPORT HWND GetLastActivePopup(HWND w);

// ---------------------------------------------------------------------------
// Rectangles

WINAPI_EXPORT BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
WINAPI_EXPORT BOOL SetRectEmpty(RECT* r);
WINAPI_EXPORT BOOL CopyRect(RECT* dst, const RECT* src);
WINAPI_EXPORT BOOL IsRectEmpty(const RECT* r);
WINAPI_EXPORT BOOL PtInRect(const RECT* r, POINT p);
WINAPI_EXPORT BOOL OffsetRect(RECT* r, int dx, int dy);
WINAPI_EXPORT BOOL InflateRect(RECT* r, int dx, int dy);
// FALSE (and an empty result) when the rectangles do not meet.
WINAPI_EXPORT BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
WINAPI_EXPORT BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
WINAPI_EXPORT BOOL EqualRect(const RECT* a, const RECT* b);

// ---------------------------------------------------------------------------
// Screen, metrics and system colours

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYKANJIWINDOW = 18;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_DEBUG = 22;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;
constexpr int SM_MENUDROPALIGNMENT = 40;
constexpr int SM_PENWINDOWS = 41;
constexpr int SM_DBCSENABLED = 42;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
constexpr int SM_SECURE = 44;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXMINSPACING = 47;
constexpr int SM_CYMINSPACING = 48;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXSMSIZE = 52;
constexpr int SM_CYSMSIZE = 53;
constexpr int SM_CXMENUSIZE = 54;
constexpr int SM_CYMENUSIZE = 55;
constexpr int SM_ARRANGE = 56;
constexpr int SM_CXMINIMIZED = 57;
constexpr int SM_CYMINIMIZED = 58;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_NETWORK = 63;
constexpr int SM_CLEANBOOT = 67;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_SHOWSOUNDS = 70;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_SLOWMACHINE = 73;
constexpr int SM_MIDEASTENABLED = 74;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_SAMEDISPLAYFORMAT = 81;

// From the configured screen (1024 by 768 at 96 dpi unless a test or the
// environment variable Q5W_SCREEN="WIDTHxHEIGHT" says otherwise).
WINAPI_EXPORT int GetSystemMetrics(int index);

constexpr UINT SPI_GETWORKAREA = 0x0030;
// The actions of win/user_screen.h; a change stays inside the program (with
// SPIF_SENDCHANGE WM_SETTINGCHANGE goes to the top-level windows) and the
// platform's own frames and captions follow it. ERROR_INVALID_PARAMETER for
// others.
WINAPI_EXPORT BOOL SystemParametersInfoA(UINT action, UINT uparam, LPVOID param, UINT win_ini);

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_COUNT = 31;

// The standard Windows colours until SetSysColors changes them.
WINAPI_EXPORT DWORD GetSysColor(int index);
// A brush of the colour that follows SetSysColors; it is not to be deleted.
WINAPI_EXPORT HBRUSH GetSysColorBrush(int index);
// Sends WM_SYSCOLORCHANGE to every top-level window and repaints them.
WINAPI_EXPORT BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors);
// The brush argument of FillRect and of a class background for a colour.
inline HBRUSH sys_color_brush_value(int index) {
  return HBRUSH(static_cast<uint32_t>(index + 1));
}

// ---------------------------------------------------------------------------
// Messages and the queue

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Window filter: the window and its descendants; HWND(-1) thread messages
// only. Range filter: first..last, both 0 for all.
WINAPI_EXPORT BOOL PostMessageA(HWND w, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT BOOL PostThreadMessageA(DWORD thread, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT LRESULT SendMessageA(HWND w, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT BOOL SendNotifyMessageA(HWND w, UINT msg, WPARAM wp, LPARAM lp);
WINAPI_EXPORT void PostQuitMessage(int exit_code);
// 0 for WM_QUIT, -1 for a window filter that is not a window.
WINAPI_EXPORT BOOL GetMessageA(MSG* msg, HWND w, UINT first, UINT last);
WINAPI_EXPORT BOOL PeekMessageA(MSG* msg, HWND w, UINT first, UINT last, UINT remove);
// Posts WM_CHAR / WM_DEADCHAR (WM_SYSCHAR / WM_SYSDEADCHAR) for a key-down
// from the keyboard layout; TRUE when it posted a character.
WINAPI_EXPORT BOOL TranslateMessage(const MSG* msg);
WINAPI_EXPORT LRESULT DispatchMessageA(const MSG* msg);
WINAPI_EXPORT LONG GetMessageTime();
// x in the low word, y in the high word (screen coordinates).
WINAPI_EXPORT DWORD GetMessagePos();
WINAPI_EXPORT LPARAM GetMessageExtraInfo();
WINAPI_EXPORT BOOL WaitMessage();
WINAPI_EXPORT BOOL InSendMessage();
WINAPI_EXPORT BOOL ReplyMessage(LRESULT result);
// The dialog's keyboard interface (win/dialogs.h): TRUE when the message was
// for the dialog or one of its controls; it has been handled then.
WINAPI_EXPORT BOOL IsDialogMessageA(HWND dialog, MSG* msg);
// The same number for the same name (without regard to case), 0xC000 and up.
WINAPI_EXPORT UINT RegisterWindowMessageA(LPCSTR name);

constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
// High word: kinds in the queue now; low word: kinds added since the last call.
WINAPI_EXPORT DWORD GetQueueStatus(UINT flags);
// TRUE when key or mouse-button input waits.
WINAPI_EXPORT BOOL GetInputState();
// Waits until the queue holds something of the wake mask's kinds
// (WAIT_OBJECT_0 + count) or the time-out has passed (WAIT_TIMEOUT). There
// are no waitable kernel objects here: a count other than 0 fails with
// ERROR_INVALID_PARAMETER. While a test drives the clock by hand, the wait
// advances it by the time-out and returns at once, as Sleep does.
WINAPI_EXPORT DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                              DWORD timeout, DWORD wake_mask);

// ---------------------------------------------------------------------------
// Timers

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
// WM_TIMER is made when a timer is due by GetTickCount; a timer has at most
// one WM_TIMER pending. With a null window the id is made up and returned.
WINAPI_EXPORT UINT_PTR SetTimer(HWND w, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
WINAPI_EXPORT BOOL KillTimer(HWND w, UINT_PTR id);

// ---------------------------------------------------------------------------
// Painting (the update area of a window is kept as one rectangle: the union
// of what was invalidated)

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // TRUE when WM_ERASEBKGND left the background to the painter
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

WINAPI_EXPORT BOOL InvalidateRect(HWND w, const RECT* r, BOOL erase);
// Regions come with the drawing functions: any region invalidates the whole
// client area for now.
WINAPI_EXPORT BOOL InvalidateRgn(HWND w, HRGN rgn, BOOL erase);
WINAPI_EXPORT BOOL ValidateRect(HWND w, const RECT* r);
WINAPI_EXPORT BOOL ValidateRgn(HWND w, HRGN rgn);
// Sends WM_PAINT at once to the window (then its children) when it has an
// update area.
WINAPI_EXPORT BOOL UpdateWindow(HWND w);
WINAPI_EXPORT BOOL GetUpdateRect(HWND w, RECT* out, BOOL erase);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
WINAPI_EXPORT BOOL RedrawWindow(HWND w, const RECT* r, HRGN rgn, UINT flags);

// Sends WM_ERASEBKGND when an erase is pending; the DC is clipped to the
// update area, which is validated.
WINAPI_EXPORT HDC BeginPaint(HWND w, PAINTSTRUCT* ps);
WINAPI_EXPORT BOOL EndPaint(HWND w, const PAINTSTRUCT* ps);

// Device contexts of windows: the client area (origin at the client's
// top-left corner), the whole window; clipped to the window and its
// ancestors (and its children with WS_CLIPCHILDREN). GetDC(null) is the
// screen, on which drawing is not kept.
WINAPI_EXPORT HDC GetDC(HWND w);
WINAPI_EXPORT HDC GetWindowDC(HWND w);
WINAPI_EXPORT int ReleaseDC(HWND w, HDC dc);
WINAPI_EXPORT HWND WindowFromDC(HDC dc);

// ---------------------------------------------------------------------------
// Keyboard

constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SELECT = 0x29;
constexpr UINT VK_PRINT = 0x2A;
constexpr UINT VK_EXECUTE = 0x2B;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their own virtual-key codes.
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_NUMPAD1 = 0x61;
constexpr UINT VK_NUMPAD2 = 0x62;
constexpr UINT VK_NUMPAD3 = 0x63;
constexpr UINT VK_NUMPAD4 = 0x64;
constexpr UINT VK_NUMPAD5 = 0x65;
constexpr UINT VK_NUMPAD6 = 0x66;
constexpr UINT VK_NUMPAD7 = 0x67;
constexpr UINT VK_NUMPAD8 = 0x68;
constexpr UINT VK_NUMPAD9 = 0x69;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F3 = 0x72;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F6 = 0x75;
constexpr UINT VK_F7 = 0x76;
constexpr UINT VK_F8 = 0x77;
constexpr UINT VK_F9 = 0x78;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F11 = 0x7A;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_F13 = 0x7C;
constexpr UINT VK_F24 = 0x87;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_LMENU = 0xA4;
constexpr UINT VK_RMENU = 0xA5;
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"
constexpr UINT VK_OEM_102 = 0xE2;

// Key messages' lParam: repeat count (bits 0-15), scan code (16-23), the
// extended-key flag (24), Alt held (29), previous state (30), transition (31).
constexpr LPARAM KF_EXTENDED_BIT = 1 << 24;

// High bit: down; low bit: toggled. Reflects the key messages taken from the
// queue so far; GetAsyncKeyState reflects the input as it arrives.
WINAPI_EXPORT SHORT GetKeyState(int vk);
WINAPI_EXPORT SHORT GetAsyncKeyState(int vk);
WINAPI_EXPORT BOOL GetKeyboardState(BYTE* state256);
WINAPI_EXPORT BOOL SetKeyboardState(const BYTE* state256);
// Low byte: the key, high byte: 1 Shift, 2 Ctrl, 4 Alt; -1 when no key types
// the character.
WINAPI_EXPORT SHORT VkKeyScanA(CHAR ch);
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VK_TO_CHAR = 2;
constexpr UINT MAPVK_VSC_TO_VK_EX = 3;
WINAPI_EXPORT UINT MapVirtualKeyA(UINT code, UINT map_type);
// 1 (one character), 2 (a dead key's accent and the character), 0 (none) or
// -1 (a dead key, now pending). Shares the dead-key state with
// TranslateMessage.
WINAPI_EXPORT int ToAscii(UINT vk, UINT scan, const BYTE* state256, WORD* out, UINT flags);
WINAPI_EXPORT int GetKeyNameTextA(LONG lparam, LPSTR buffer, int size);

// ---------------------------------------------------------------------------
// Mouse

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

WINAPI_EXPORT UINT GetDoubleClickTime();
WINAPI_EXPORT BOOL SetDoubleClickTime(UINT ms);
WINAPI_EXPORT BOOL GetCursorPos(POINT* out);
// Moves the pointer (a mouse move follows).
WINAPI_EXPORT BOOL SetCursorPos(int x, int y);

// ---------------------------------------------------------------------------
// Accelerators

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

WINAPI_EXPORT HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
WINAPI_EXPORT HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
WINAPI_EXPORT BOOL DestroyAcceleratorTable(HACCEL accel);
WINAPI_EXPORT int CopyAcceleratorTableA(HACCEL accel, ACCEL* out, int count);
// Virtual-key entries match WM_KEYDOWN and WM_SYSKEYDOWN with exactly their
// Shift, Ctrl and Alt state; character entries match WM_CHAR (WM_SYSCHAR
// with FALT). Sends WM_COMMAND (HIWORD(wParam) 1), or WM_SYSCOMMAND for a
// command of the window's system menu, and returns TRUE. A command whose item
// in the window's menu is grayed or disabled is not sent (still TRUE).
WINAPI_EXPORT int TranslateAcceleratorA(HWND w, HACCEL accel, MSG* msg);

// ---------------------------------------------------------------------------
// Icons and cursors

inline LPCSTR IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline LPCSTR IDI_HAND = MAKEINTRESOURCE(32513);
inline LPCSTR IDI_QUESTION = MAKEINTRESOURCE(32514);
inline LPCSTR IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline LPCSTR IDI_ASTERISK = MAKEINTRESOURCE(32516);
inline LPCSTR IDI_WINLOGO = MAKEINTRESOURCE(32517);
inline LPCSTR IDI_WARNING = IDI_EXCLAMATION;
inline LPCSTR IDI_ERROR = IDI_HAND;
inline LPCSTR IDI_INFORMATION = IDI_ASTERISK;

inline LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR IDC_IBEAM = MAKEINTRESOURCE(32513);
inline LPCSTR IDC_WAIT = MAKEINTRESOURCE(32514);
inline LPCSTR IDC_CROSS = MAKEINTRESOURCE(32515);
inline LPCSTR IDC_UPARROW = MAKEINTRESOURCE(32516);
inline LPCSTR IDC_SIZE = MAKEINTRESOURCE(32640);
inline LPCSTR IDC_ICON = MAKEINTRESOURCE(32641);
inline LPCSTR IDC_SIZENWSE = MAKEINTRESOURCE(32642);
inline LPCSTR IDC_SIZENESW = MAKEINTRESOURCE(32643);
inline LPCSTR IDC_SIZEWE = MAKEINTRESOURCE(32644);
inline LPCSTR IDC_SIZENS = MAKEINTRESOURCE(32645);
inline LPCSTR IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline LPCSTR IDC_NO = MAKEINTRESOURCE(32648);
inline LPCSTR IDC_HAND = MAKEINTRESOURCE(32649);
inline LPCSTR IDC_APPSTARTING = MAKEINTRESOURCE(32650);
inline LPCSTR IDC_HELP = MAKEINTRESOURCE(32651);

// A null instance gives the stock icons and cursors; otherwise the module's
// RT_GROUP_ICON / RT_GROUP_CURSOR resource must exist. The same resource
// gives the same handle.
WINAPI_EXPORT HICON LoadIconA(HINSTANCE instance, LPCSTR name);
WINAPI_EXPORT HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Loaded icons and cursors are shared: destroying them does nothing.
WINAPI_EXPORT BOOL DestroyIcon(HICON icon);
WINAPI_EXPORT BOOL DestroyCursor(HCURSOR cursor);
WINAPI_EXPORT HCURSOR SetCursor(HCURSOR cursor);
WINAPI_EXPORT HCURSOR GetCursor();
// The display counter: the pointer is shown while it is 0 or more.
WINAPI_EXPORT int ShowCursor(BOOL show);

// ---------------------------------------------------------------------------
// Message boxes

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_MODEMASK = 0x00003000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Headless: the box is recorded for tests, written to stderr as one line and
// answered by a test's answer or else its default button.
WINAPI_EXPORT int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
WINAPI_EXPORT BOOL MessageBeep(UINT type);

// ---------------------------------------------------------------------------
// The A-less names

inline ATOM RegisterClass(const WNDCLASSA* wc) {
  return RegisterClassA(wc);
}
inline ATOM RegisterClassEx(const WNDCLASSEXA* wc) {
  return RegisterClassExA(wc);
}
inline BOOL UnregisterClass(LPCSTR name, HINSTANCE instance) {
  return UnregisterClassA(name, instance);
}
inline BOOL GetClassInfo(HINSTANCE instance, LPCSTR name, WNDCLASSA* out) {
  return GetClassInfoA(instance, name, out);
}
inline BOOL GetClassInfoEx(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out) {
  return GetClassInfoExA(instance, name, out);
}
inline HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int cx,
                           int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(ex_style, class_name, title, style, x, y, cx, cy, parent, menu, instance, param);
}
inline LONG GetWindowLong(HWND w, int index) {
  return GetWindowLongA(w, index);
}
inline LONG SetWindowLong(HWND w, int index, LONG value) {
  return SetWindowLongA(w, index, value);
}
inline LONG_PTR GetWindowLongPtr(HWND w, int index) {
  return GetWindowLongPtrA(w, index);
}
inline LONG_PTR SetWindowLongPtr(HWND w, int index, LONG_PTR value) {
  return SetWindowLongPtrA(w, index, value);
}
inline DWORD GetClassLong(HWND w, int index) {
  return GetClassLongA(w, index);
}
inline DWORD SetClassLong(HWND w, int index, LONG value) {
  return SetClassLongA(w, index, value);
}
inline LRESULT CallWindowProc(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcA(proc, w, msg, wp, lp);
}
inline LRESULT DefWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, msg, wp, lp);
}
inline BOOL SetWindowText(HWND w, LPCSTR text) {
  return SetWindowTextA(w, text);
}
inline int GetWindowText(HWND w, LPSTR buffer, int size) {
  return GetWindowTextA(w, buffer, size);
}
inline int GetWindowTextLength(HWND w) {
  return GetWindowTextLengthA(w);
}
inline HWND FindWindow(LPCSTR class_name, LPCSTR title) {
  return FindWindowA(class_name, title);
}
inline HWND FindWindowEx(HWND parent, HWND after, LPCSTR class_name, LPCSTR title) {
  return FindWindowExA(parent, after, class_name, title);
}
inline BOOL PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return PostMessageA(w, msg, wp, lp);
}
inline LRESULT SendMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return SendMessageA(w, msg, wp, lp);
}
inline BOOL GetMessage(MSG* msg, HWND w, UINT first, UINT last) {
  return GetMessageA(msg, w, first, last);
}
inline BOOL PeekMessage(MSG* msg, HWND w, UINT first, UINT last, UINT remove) {
  return PeekMessageA(msg, w, first, last, remove);
}
inline LRESULT DispatchMessage(const MSG* msg) {
  return DispatchMessageA(msg);
}
inline BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  return IsDialogMessageA(dialog, msg);
}
inline UINT RegisterWindowMessage(LPCSTR name) {
  return RegisterWindowMessageA(name);
}
inline BOOL SystemParametersInfo(UINT action, UINT uparam, LPVOID param, UINT win_ini) {
  return SystemParametersInfoA(action, uparam, param, win_ini);
}
inline SHORT VkKeyScan(CHAR ch) {
  return VkKeyScanA(ch);
}
inline UINT MapVirtualKey(UINT code, UINT map_type) {
  return MapVirtualKeyA(code, map_type);
}
inline HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  return LoadAcceleratorsA(instance, name);
}
inline HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  return CreateAcceleratorTableA(entries, count);
}
inline int TranslateAccelerator(HWND w, HACCEL accel, MSG* msg) {
  return TranslateAcceleratorA(w, accel, msg);
}
inline HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  return LoadIconA(instance, name);
}
inline HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  return LoadCursorA(instance, name);
}
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return MessageBoxA(owner, text, caption, type);
}

}  // namespace win

// The window services' further areas.
#include "win/clipboard.h"
#include "win/shell.h"
#include "win/user_hooks.h"
#include "win/user_ime.h"
#include "win/user_menu.h"
#include "win/user_peers.h"
#include "win/user_screen.h"
