// Scrolling a window's client area: its pixels moved by ScrollDC, the
// uncovered area answered and invalidated, children moved along.
#include "gdi/gdi_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win {

// Moves client pixels through ScrollDC, which also reports the uncovered area as a region and a
// box, then moves children and invalidates that area as the flags ask. The return value is the
// kind of the uncovered region.
int ScrollWindowEx(HWND w, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* update_rect, UINT flags) {
  if (!IsWindow(w)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ERROR_REGION;
  }
  RECT client;
  GetClientRect(w, &client);
  RECT area = scroll ? *scroll : client;
  // A caller without a region gets a temporary one, which is deleted at the end.
  HRGN own = update ? update : CreateRectRgn(0, 0, 0, 0);
  HDC dc = GetDC(w);
  RECT upd{};
  ScrollDC(dc, dx, dy, &area, clip ? clip : &client, own, &upd);
  ReleaseDC(w, dc);
  if (flags & SW_SCROLLCHILDREN) {
    // Children inside the scrolled area move with it.
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(c, &r);
      POINT p{r.left, r.top};
      ScreenToClient(w, &p);
      // With a scroll rectangle, a child moves only if its top left corner lies inside it.
      if (!scroll || PtInRect(&area, p))
        SetWindowPos(c, HWND(), p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (flags & SW_INVALIDATE) InvalidateRgn(w, own, (flags & SW_ERASE) ? TRUE : FALSE);
  if (update_rect) *update_rect = upd;
  RECT box;
  int kind = GetRgnBox(own, &box);
  if (!update) DeleteObject(own);
  return kind;
}

BOOL ScrollWindow(HWND w, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Children move along only when the whole client area scrolls.
  return ScrollWindowEx(w, dx, dy, scroll, clip, HRGN(), nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR_REGION;
}

}  // namespace win
