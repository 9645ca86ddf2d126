// Basic types of the Windows-shaped platform layer.
//
// Every handle is a 32-bit opaque value (an index and a generation into one of
// the layer's tables), never an address, so that handle fields stored in
// records and value cells keep 32 bits on this 64-bit build. WPARAM, LPARAM and
// LRESULT are pointer-sized because messages carry addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(Q5_PLATFORM_BUILD)
#define WINAPI_EXPORT __attribute__((visibility("default")))
#else
#define WINAPI_EXPORT
#endif

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using CHAR = char;
using UCHAR = unsigned char;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// A typed 32-bit handle. Tag distinguishes the kinds; Base names the kind a
// handle converts to implicitly (HBRUSH to HGDIOBJ, for example).
template <class Tag, class Base = void>
struct Handle {
  uint32_t v = 0;
  constexpr Handle() = default;
  constexpr Handle(std::nullptr_t) {}
  explicit constexpr Handle(uint32_t x) : v(x) {}
  explicit constexpr operator bool() const { return v != 0; }
  constexpr bool operator==(const Handle&) const = default;
  template <class B = Base, class = std::enable_if_t<!std::is_void_v<B>>>
  constexpr operator Handle<B>() const {
    return Handle<B>(v);
  }
};

struct HandleTag {};
struct GlobalTag {};
struct ModuleTag {};
struct WindowTag {};
struct MenuTag {};
struct AccelTag {};
struct IconTag {};
struct ResourceTag {};
struct DcTag {};
struct GdiTag {};
struct BrushTag {};
struct PenTag {};
struct FontTag {};
struct BitmapTag {};
struct PaletteTag {};
struct RegionTag {};

using HANDLE = Handle<HandleTag>;   // files and other kernel objects
using HGLOBAL = Handle<GlobalTag>;  // movable memory blocks
using HLOCAL = HGLOBAL;
using HMODULE = Handle<ModuleTag>;  // the program and loaded libraries
using HINSTANCE = HMODULE;
using HWND = Handle<WindowTag>;
using HMENU = Handle<MenuTag>;
using HACCEL = Handle<AccelTag>;
using HICON = Handle<IconTag>;
using HCURSOR = HICON;
using HRSRC = Handle<ResourceTag>;
using HDC = Handle<DcTag>;
using HGDIOBJ = Handle<GdiTag>;
using HBRUSH = Handle<BrushTag, GdiTag>;
using HPEN = Handle<PenTag, GdiTag>;
using HFONT = Handle<FontTag, GdiTag>;
using HBITMAP = Handle<BitmapTag, GdiTag>;
using HPALETTE = Handle<PaletteTag, GdiTag>;
using HRGN = Handle<RegionTag, GdiTag>;

// Re-makes a handle of kind H from its stored 32-bit value.
template <class H>
constexpr H handle_from(uint32_t v) {
  return H(v);
}

inline const HANDLE INVALID_HANDLE_VALUE{0xFFFFFFFFu};

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

constexpr WORD LOWORD(uintptr_t v) {
  return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(uintptr_t v) {
  return static_cast<BYTE>(v & 0xFF);
}
constexpr BYTE HIBYTE(uintptr_t v) {
  return static_cast<BYTE>((v >> 8) & 0xFF);
}
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
  return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<LONG>(MAKELONG(lo, hi)));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(MAKELONG(lo, hi));
}
constexpr int GET_X_LPARAM(LPARAM lp) {
  return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
  return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp)));
}
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
  return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
  return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
  return static_cast<BYTE>((c >> 16) & 0xFF);
}

// Resource ids given as numbers travel as small values in a name pointer.
inline LPCSTR MAKEINTRESOURCE(uintptr_t id) {
  return reinterpret_cast<LPCSTR>(id & 0xFFFF);
}
inline bool IS_INTRESOURCE(LPCSTR p) {
  return (reinterpret_cast<uintptr_t>(p) >> 16) == 0;
}

// The thread's last error uses the Windows error numbers.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_BAD_FORMAT = 11,
  ERROR_INVALID_DRIVE = 15,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_SEEK = 25,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_HANDLE_DISK_FULL = 39,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_MOD_NOT_FOUND = 126,
  ERROR_DLL_INIT_FAILED = 1114,
  ERROR_PROC_NOT_FOUND = 127,
  ERROR_NEGATIVE_SEEK = 131,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_BAD_EXE_FORMAT = 193,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_DIRECTORY = 267,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_CLASS_ALREADY_EXISTS = 1410,
  ERROR_CLASS_DOES_NOT_EXIST = 1411,
  ERROR_CANNOT_FIND_WND_CLASS = 1407,
  ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
  ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
  ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};

// Further error numbers of the kernel services.
enum : DWORD {
  ERROR_INVALID_ACCESS = 12,
  ERROR_OUTOFMEMORY = 14,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_GEN_FAILURE = 31,
  ERROR_BAD_NETPATH = 53,
  ERROR_BUFFER_OVERFLOW = 111,
  ERROR_DISCARDED = 157,
  ERROR_NOT_LOCKED = 158,
  ERROR_BAD_PATHNAME = 161,
  ERROR_BUSY = 170,
  ERROR_ENVVAR_NOT_FOUND = 203,
  ERROR_FILE_TOO_LARGE = 223,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_NO_NETWORK = 1222,
  ERROR_CANCELLED = 1223,
};

// Further error numbers of the window services.
enum : DWORD {
  ERROR_INVALID_MENU_HANDLE = 1401,
  ERROR_INVALID_CURSOR_HANDLE = 1402,
  ERROR_INVALID_ACCEL_HANDLE = 1403,
  ERROR_INVALID_DWP_HANDLE = 1405,
  ERROR_TLW_WITH_WSCHILD = 1406,
  ERROR_CLASS_HAS_WINDOWS = 1412,
  ERROR_INVALID_INDEX = 1413,
  ERROR_INVALID_ICON_HANDLE = 1414,
  ERROR_NO_SYSTEM_RESOURCES = 1450,
  ERROR_MENU_ITEM_NOT_FOUND = 1456,
};

}  // namespace win
