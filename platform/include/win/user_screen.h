// The screen as the program sees it: the one monitor and its display
// device, and the system parameters (work area, non-client sizes and the
// rest). Parameters the program changes stay inside the program.
#pragma once

#include "win/gdi_text.h"
#include "win/types.h"

namespace win {

struct MonitorTag {};
using HMONITOR = Handle<MonitorTag>;

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
struct MONITORINFOEXA {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[32];
};
static_assert(sizeof(MONITORINFO) == 40 && sizeof(MONITORINFOEXA) == 72, "monitor records keep their layout");

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM param);

// The screen is the one monitor: points and rectangles on it give it, others
// give it or null by the flags (the nearest is the only one).
WINAPI_EXPORT HMONITOR MonitorFromPoint(POINT p, DWORD flags);
WINAPI_EXPORT HMONITOR MonitorFromRect(const RECT* r, DWORD flags);
WINAPI_EXPORT HMONITOR MonitorFromWindow(HWND w, DWORD flags);
// cbSize tells MONITORINFO (40) from MONITORINFOEXA (72, with the device
// name "\\.\DISPLAY1").
WINAPI_EXPORT BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
// The monitor's part of the clip rectangle (or the screen), once.
WINAPI_EXPORT BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM param);

struct DISPLAY_DEVICEA {
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEA) == 424, "DISPLAY_DEVICEA keeps its layout");
constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
// Device 0 of the adapters (null name) is the one display; device 0 of
// "\\.\DISPLAY1" its monitor.
WINAPI_EXPORT BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags);

inline BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  return GetMonitorInfoA(monitor, info);
}
inline BOOL EnumDisplayDevices(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags) {
  return EnumDisplayDevicesA(device, index, out, flags);
}

// The sizes and fonts of the non-client area: SPI_GETNONCLIENTMETRICS gives
// them, SPI_SETNONCLIENTMETRICS changes them for this program (frames,
// captions and menus follow). cbSize is 340 (or 344 with the padded border,
// which is answered 0 and ignored).
struct NONCLIENTMETRICSA {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
};
static_assert(sizeof(NONCLIENTMETRICSA) == 340, "NONCLIENTMETRICSA keeps its layout");
using NONCLIENTMETRICS = NONCLIENTMETRICSA;

// SystemParametersInfoA actions.
constexpr UINT SPI_GETBORDER = 0x0005;
constexpr UINT SPI_SETBORDER = 0x0006;
constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A;
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPI_GETKEYBOARDDELAY = 0x0016;
constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;
constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_SETNONCLIENTMETRICS = 0x002A;
constexpr UINT SPI_SETWORKAREA = 0x002F;
constexpr UINT SPI_GETSHOWSOUNDS = 0x0038;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;

}  // namespace win
