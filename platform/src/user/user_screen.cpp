// The one monitor, its display device, and the system parameters.
#include "win/user_screen.h"

#include <cstring>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"

namespace win {
using namespace win::user;

namespace {

// Models a desktop with exactly one monitor, whose single handle is this constant. The queries
// answer from the shared state behind screen(), and changes go through SystemParametersInfoA. A
// change is checked first and then stored; where it alters frame sizes the windows are laid out
// again, and last the top-level windows are told if the caller asked for it.
const HMONITOR kMonitor{1u};

RECT screen_box() {
  return RECT{0, 0, screen().width, screen().height};
}

// With one monitor, the nearest and the primary are the same. Only a place off the screen with
// neither default asked for gives a null handle.
HMONITOR by_flags(bool on_screen, DWORD flags) {
  if (on_screen || flags == MONITOR_DEFAULTTOPRIMARY || flags == MONITOR_DEFAULTTONEAREST) return kMonitor;
  return HMONITOR();
}

// After a change of the non-client sizes, every window's frame is worked
// out again.
void frames_changed() {
  for (HWND t : top_levels()) {
    std::vector<HWND> all{t};
    // The list grows while it is walked, so children of children are reached too. It goes by index
    // because inserting may move the storage.
    for (size_t i = 0; i < all.size(); ++i)
      if (Window* w = wnd(all[i])) all.insert(all.end(), w->children.begin(), w->children.end());
    // Handles are kept instead of pointers and checked again before use, as a window may be gone
    // by the time its turn comes.
    for (HWND h : all)
      if (wnd(h))
        SetWindowPos(h, HWND(), 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The message is sent, not posted, so each window has handled it before the call returns.
void tell_change(UINT action, UINT win_ini) {
  if (!(win_ini & SPIF_SENDCHANGE)) return;
  for (HWND t : top_levels()) send(t, WM_SETTINGCHANGE, action, 0);
}

}  // namespace

HMONITOR MonitorFromPoint(POINT p, DWORD flags) {
  RECT s = screen_box();
  return by_flags(PtInRect(&s, p), flags);
}

HMONITOR MonitorFromRect(const RECT* r, DWORD flags) {
  // A missing rectangle counts as lying off the screen, and so does an empty one, for which
  // IntersectRect fails.
  if (!r) return by_flags(false, flags);
  RECT s = screen_box(), meet;
  return by_flags(IntersectRect(&meet, &s, r), flags);
}

HMONITOR MonitorFromWindow(HWND h, DWORD flags) {
  Window* w = wnd(h);
  if (!w) return by_flags(false, flags);
  RECT r = screen_rect(w);
  // Tested before the rectangle is used, because a minimized window's rectangle need not meet the
  // screen.
  if (w->style & WS_MINIMIZE) return kMonitor;  // minimized windows stay on their screen
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoA(HMONITOR m, MONITORINFO* info) {
  // cbSize tells which of the two structures the caller passed. Any other size is refused before
  // anything is written.
  if (m != kMonitor || !info ||
      (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = screen_box();
  info->rcWork = screen().work;
  info->dwFlags = MONITORINFOF_PRIMARY;
  if (info->cbSize == sizeof(MONITORINFOEXA)) {
    auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
    std::memset(ex->szDevice, 0, sizeof ex->szDevice);
    std::strcpy(ex->szDevice, "\\\\.\\DISPLAY1");
  }
  return TRUE;
}

// The callback gets the part of the screen inside clip: on an 800x600 screen, a clip of (700, 500,
// 900, 700) gives (700, 500, 800, 600). No overlap is a success without a call. The callback's
// result is not needed, as there is no second monitor to stop before.
BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  RECT s = screen_box(), r = s;
  if (clip && !IntersectRect(&r, &s, clip)) return TRUE;
  proc(kMonitor, HDC(), &r, param);
  return TRUE;
}

// Works on two levels: without a device name it describes the adapter, and with the adapter's name
// the monitor attached to it. Each level has just index 0.
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD) {
  if (!out || out->cb < sizeof(DISPLAY_DEVICEA) || index != 0) return FALSE;
  // The caller's size is saved over the clearing and put back.
  DWORD cb = out->cb;
  std::memset(out, 0, sizeof *out);
  out->cb = cb;
  out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
  if (!device) {
    std::strcpy(out->DeviceName, "\\\\.\\DISPLAY1");
    std::strcpy(out->DeviceString, "Display");
    return TRUE;
  }
  if (!equal_nocase(device, "\\\\.\\DISPLAY1")) return FALSE;
  std::strcpy(out->DeviceName, "\\\\.\\DISPLAY1\\Monitor0");
  std::strcpy(out->DeviceString, "Monitor");
  return TRUE;
}

// Cases return TRUE on success; a break leads to the shared error exit at the end.
BOOL SystemParametersInfoA(UINT action, UINT uparam, LPVOID param, UINT win_ini) {
  Screen& s = screen();
  switch (action) {
    case SPI_GETWORKAREA:
      if (!param) break;
      *static_cast<RECT*>(param) = s.work;
      return TRUE;
    case SPI_SETWORKAREA: {
      RECT all = screen_box(), r = param ? *static_cast<RECT*>(param) : all, meet;
      // The area must be non-empty and lie wholly on the screen, that is, equal its own
      // intersection with it. On 800x600, (0, 0, 800, 570) passes, while (0, 0, 801, 600) is cut
      // to 800 and refused. A null param resets it to the full screen.
      if (!IntersectRect(&meet, &r, &all) || !EqualRect(&meet, &r)) break;
      s.work = r;
      tell_change(action, win_ini);
      return TRUE;
    }
    case SPI_GETBORDER:
      if (!param) break;
      *static_cast<int*>(param) = s.border_width;
      return TRUE;
    case SPI_SETBORDER:
      if (uparam < 1 || uparam > 50) break;
      s.border_width = static_cast<int>(uparam);
      // Frames are worked out again before the notice goes out, so handlers of WM_SETTINGCHANGE
      // find them already updated.
      frames_changed();
      tell_change(action, win_ini);
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* n = static_cast<NONCLIENTMETRICSA*>(param);
      // The structure is accepted in two sizes, the longer one having a 4-byte field at its end.
      if (!n || (n->cbSize != sizeof(NONCLIENTMETRICSA) && n->cbSize != sizeof(NONCLIENTMETRICSA) + 4)) break;
      // Clearing the structure wipes cbSize, so the caller's value is held here and restored
      // below.
      UINT size = n->cbSize;
      *n = NONCLIENTMETRICSA{};
      if (size > sizeof(NONCLIENTMETRICSA))  // the padded border: none here
        std::memset(static_cast<unsigned char*>(param) + sizeof(NONCLIENTMETRICSA), 0, 4);
      n->cbSize = size;
      n->iBorderWidth = s.border_width;
      n->iScrollWidth = s.scroll_w;
      n->iScrollHeight = s.scroll_h;
      n->iCaptionWidth = s.caption_w;
      n->iCaptionHeight = s.caption_h;
      n->lfCaptionFont = nc_standard_font(s.caption_font, FW_BOLD);
      n->iSmCaptionWidth = s.sm_caption_w;
      n->iSmCaptionHeight = s.sm_caption_h;
      n->lfSmCaptionFont = nc_standard_font(s.sm_caption_font, FW_BOLD);
      n->iMenuWidth = s.menu_w;
      n->iMenuHeight = s.menu_h;
      n->lfMenuFont = nc_standard_font(s.menu_font, FW_NORMAL);
      n->lfStatusFont = nc_standard_font(s.status_font, FW_NORMAL);
      n->lfMessageFont = nc_standard_font(s.message_font, FW_NORMAL);
      return TRUE;
    }
    case SPI_SETNONCLIENTMETRICS: {
      auto* n = static_cast<const NONCLIENTMETRICSA*>(param);
      if (!n || (n->cbSize != sizeof(NONCLIENTMETRICSA) && n->cbSize != sizeof(NONCLIENTMETRICSA) + 4)) break;
      auto fits = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
      // Everything is checked before anything is stored, so a refused call leaves the old metrics
      // whole.
      if (!fits(n->iBorderWidth, 1, 50) || !fits(n->iScrollWidth, 8, 100) ||
          !fits(n->iScrollHeight, 8, 100) || !fits(n->iCaptionWidth, 8, 100) ||
          !fits(n->iCaptionHeight, 8, 100) || !fits(n->iSmCaptionWidth, 8, 100) ||
          !fits(n->iSmCaptionHeight, 8, 100) || !fits(n->iMenuWidth, 8, 100) || !fits(n->iMenuHeight, 8, 100))
        break;
      s.border_width = n->iBorderWidth;
      s.scroll_w = n->iScrollWidth;
      s.scroll_h = n->iScrollHeight;
      s.caption_w = n->iCaptionWidth;
      s.caption_h = n->iCaptionHeight;
      s.sm_caption_w = n->iSmCaptionWidth;
      s.sm_caption_h = n->iSmCaptionHeight;
      s.menu_w = n->iMenuWidth;
      s.menu_h = n->iMenuHeight;
      s.caption_font = n->lfCaptionFont;
      s.sm_caption_font = n->lfSmCaptionFont;
      s.menu_font = n->lfMenuFont;
      s.status_font = n->lfStatusFont;
      s.message_font = n->lfMessageFont;
      frames_changed();
      tell_change(action, win_ini);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      // uparam may be 0 or the exact structure size.
      if (!param || (uparam && uparam != sizeof(LOGFONTA))) break;
      *static_cast<LOGFONTA*>(param) = nc_standard_font(s.message_font, FW_NORMAL);
      return TRUE;
    case SPI_GETSCREENSAVEACTIVE:
      if (!param) break;
      *static_cast<BOOL*>(param) = s.screen_saver ? TRUE : FALSE;
      return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
      s.screen_saver = uparam != 0;
      tell_change(action, win_ini);
      return TRUE;
    case SPI_GETKEYBOARDSPEED:
    case SPI_GETKEYBOARDDELAY:
    case SPI_GETWHEELSCROLLLINES:
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETSHOWSOUNDS: {
      if (!param) break;
      // These settings are fixed answers and have no matching set action here.
      UINT v = action == SPI_GETKEYBOARDSPEED      ? 31
               : action == SPI_GETKEYBOARDDELAY    ? 1
               : action == SPI_GETWHEELSCROLLLINES ? 3
               : action == SPI_GETDRAGFULLWINDOWS  ? 1
                                                   : 0;
      if (action == SPI_GETWHEELSCROLLLINES)
        *static_cast<UINT*>(param) = v;
      else
        *static_cast<BOOL*>(param) = static_cast<BOOL>(v);
      return TRUE;
    }
    default:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace win
